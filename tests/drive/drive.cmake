# True drive emulation: the VIA core, the drive CPU's catch-up and fetch
# window, the disk rotation, the units' rules, and a 1541 running the test
# DOS of drive/roms (assembled here) against D64 and G64 images.
set(drive_rom_dir "${CMAKE_CURRENT_BINARY_DIR}/drive/roms")
set(NUBO_DRIVE_TEST_ROMS_DIR "${drive_rom_dir}" CACHE INTERNAL "the built test DOS")
file(MAKE_DIRECTORY "${drive_rom_dir}")
add_custom_command(OUTPUT "${drive_rom_dir}/dos1541"
    COMMAND "${NUBO_CA65}" -t none -o "${drive_rom_dir}/testdos.o" "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.cfg" -o "${drive_rom_dir}/dos1541"
            "${drive_rom_dir}/testdos.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.s" "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.cfg"
    VERBATIM)
add_custom_target(drive_test_roms DEPENDS "${drive_rom_dir}/dos1541")

nubo_test(drive_tests
    drive/drivetest.cpp
    drive/via_test.cpp
    drive/drivecpu_test.cpp
    drive/rotation_test.cpp
    drive/drive_test.cpp
    drive/drive1541_test.cpp
    drive/via_ports_test.cpp
    drive/driverom_test.cpp
    drive/drivemachine_test.cpp)
add_dependencies(drive_tests drive_test_roms)
nubo_use_test_roms(drive_tests)
target_compile_definitions(drive_tests PRIVATE NUBO_DRIVE_TEST_ROMS_DIR="${drive_rom_dir}")
