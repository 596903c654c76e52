# The expansion port: the cartridge port, CRT files and the generic
# cartridges, over the real memory map and the test ROM set; a C64 game
# cartridge of our own (cartprog.s) boots in the machine and in the program,
# and a bank-switching one (bankprog.s) runs through its banks.
set(NUBO_CARTPROG_DIR "${CMAKE_CURRENT_BINARY_DIR}/expansion")
file(MAKE_DIRECTORY "${NUBO_CARTPROG_DIR}")
add_custom_command(OUTPUT "${NUBO_CARTPROG_DIR}/cartprog.bin"
    COMMAND "${NUBO_CA65}" -t none -o "${NUBO_CARTPROG_DIR}/cartprog.o" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.cfg" -o "${NUBO_CARTPROG_DIR}/cartprog.bin"
            "${NUBO_CARTPROG_DIR}/cartprog.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.s" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.cfg"
    VERBATIM)
add_custom_command(OUTPUT "${NUBO_CARTPROG_DIR}/bankprog.bin"
    COMMAND "${NUBO_CA65}" -t none -o "${NUBO_CARTPROG_DIR}/bankprog.o" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/bankprog.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.cfg" -o "${NUBO_CARTPROG_DIR}/bankprog.bin"
            "${NUBO_CARTPROG_DIR}/bankprog.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/bankprog.s" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/cartprog.cfg"
    VERBATIM)
add_custom_target(expansion_cartprog DEPENDS "${NUBO_CARTPROG_DIR}/cartprog.bin" "${NUBO_CARTPROG_DIR}/bankprog.bin")

nubo_test(expansion_tests
    expansion/cartridge_test.cpp
    expansion/crt_test.cpp
    expansion/cartboot_test.cpp
    expansion/cartsnapshot_test.cpp
    expansion/cartvideo_test.cpp
    expansion/banked_test.cpp
    expansion/freezer_test.cpp
    expansion/freezerun_test.cpp)
nubo_use_test_roms(expansion_tests)
add_dependencies(expansion_tests nubo expansion_cartprog)
target_compile_definitions(expansion_tests PRIVATE NUBO_CARTPROG="${NUBO_CARTPROG_DIR}/cartprog.bin"
    NUBO_BANKPROG="${NUBO_CARTPROG_DIR}/bankprog.bin")
include(${CMAKE_CURRENT_LIST_DIR}/ide64.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/rs232.cmake OPTIONAL)
