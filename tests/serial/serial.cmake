# The serial bus: device table, traps, emulated-device protocol, IEC lines
# and line-level devices, the IEEE-488 trap level, real drives and the CBM
# DOS utilities.

# KERNAL images with the serial entries the traps expect (C128 and C64 mode).
set(serial_kernal_dir "${CMAKE_CURRENT_BINARY_DIR}/serial")
nubo_test_kernals(serial_kernals "${serial_kernal_dir}" "${CMAKE_CURRENT_SOURCE_DIR}/serial/serialkernal.s"
    "${CMAKE_CURRENT_SOURCE_DIR}/serial/serialkernal.cfg")

nubo_test(serial_tests
    serial/cbmdos_test.cpp
    serial/serial_test.cpp
    serial/serialtrap_test.cpp
    serial/iecbus_test.cpp
    serial/realdevice_test.cpp
    serial/parallel_test.cpp)
add_dependencies(serial_tests serial_kernals)
nubo_use_test_roms(serial_tests)
target_compile_definitions(serial_tests PRIVATE
    SERIAL_KERNAL_C128="${serial_kernal_dir}/kernal-c128.bin"
    SERIAL_KERNAL_C64="${serial_kernal_dir}/kernal-c64.bin")

# A stand-in for the opencbm library that records the calls made to it.
add_library(fake_opencbm SHARED serial/fakeopencbm.cpp)
add_dependencies(serial_tests fake_opencbm)
target_compile_definitions(serial_tests PRIVATE FAKE_OPENCBM="$<TARGET_FILE:fake_opencbm>")

# The whole program with "-device8 2", with and without the stand-in library.
nubo_test(serial_program_tests serial/program_test.cpp)
add_dependencies(serial_program_tests nubo fake_opencbm)
nubo_use_test_roms(serial_program_tests)
target_compile_definitions(serial_program_tests PRIVATE FAKE_OPENCBM="$<TARGET_FILE:fake_opencbm>")

# Autostart on the whole machine (disk, tape, TAP, program and snapshot
# files), and `nubo <file>` as a whole program.
nubo_test(autostart_tests serial/autostart_test.cpp serial/vdrive/vdrivetest.cpp)
nubo_use_test_roms(autostart_tests)
nubo_test(autostart_program_tests serial/autostart_program_test.cpp)
add_dependencies(autostart_program_tests nubo)
nubo_use_test_roms(autostart_program_tests)
