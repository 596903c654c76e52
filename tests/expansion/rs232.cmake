# RS-232: the devices against peers of the test's own (TCP on 127.0.0.1, a
# pipe, a file, a pseudo terminal), the ACIA cartridge and the user port;
# terminal programs of our own (rs232/rs232prog.s) talk to an echo server
# through the ACIA and the user port in the whole machine.
set(NUBO_RS232PROG_DIR "${CMAKE_CURRENT_BINARY_DIR}/expansion/rs232")
file(MAKE_DIRECTORY "${NUBO_RS232PROG_DIR}")
add_custom_command(OUTPUT "${NUBO_RS232PROG_DIR}/rs232prog.bin"
    COMMAND "${NUBO_CA65}" -t none -o "${NUBO_RS232PROG_DIR}/rs232prog.o"
            "${CMAKE_CURRENT_SOURCE_DIR}/expansion/rs232/rs232prog.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/rs232/rs232prog.cfg"
            -o "${NUBO_RS232PROG_DIR}/rs232prog.bin" "${NUBO_RS232PROG_DIR}/rs232prog.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/rs232/rs232prog.s"
            "${CMAKE_CURRENT_SOURCE_DIR}/expansion/rs232/rs232prog.cfg"
    VERBATIM)
add_custom_target(expansion_rs232prog DEPENDS "${NUBO_RS232PROG_DIR}/rs232prog.bin")

nubo_test(rs232_tests
    expansion/rs232drv_test.cpp
    expansion/acia_test.cpp
    expansion/rsuser_test.cpp
    expansion/rs232run_test.cpp)
nubo_use_test_roms(rs232_tests)
add_dependencies(rs232_tests expansion_rs232prog)
target_compile_definitions(rs232_tests PRIVATE NUBO_RS232PROG="${NUBO_RS232PROG_DIR}/rs232prog.bin")
