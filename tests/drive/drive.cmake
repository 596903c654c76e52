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
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.s" "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.inc"
            "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.cfg"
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
    drive/drivemachine_test.cpp
    drive/rotation_trace_test.cpp)
add_dependencies(drive_tests drive_test_roms)
nubo_use_test_roms(drive_tests)
target_compile_definitions(drive_tests PRIVATE NUBO_DRIVE_TEST_ROMS_DIR="${drive_rom_dir}")

# The parallel cable, the PIA, Professional DOS and the drive snapshot.
nubo_test(drive_state_tests
    drive/drivetest.cpp
    drive/parallel_cable_test.cpp
    drive/drive_snapshot_test.cpp)
add_dependencies(drive_state_tests drive_test_roms)
nubo_use_test_roms(drive_state_tests)
target_compile_definitions(drive_state_tests PRIVATE NUBO_DRIVE_TEST_ROMS_DIR="${drive_rom_dir}")

# The 1571 and 1581: their CIAs, the WD1770, the fast serial link, and the
# test DOSes of drive/roms (assembled here into a folder of their own: the
# 1541 tests need one without a 1571 ROM).
set(drive_iec_rom_dir "${CMAKE_CURRENT_BINARY_DIR}/drive/iecroms")
file(MAKE_DIRECTORY "${drive_iec_rom_dir}")
foreach(model 1571 1581)
    add_custom_command(OUTPUT "${drive_iec_rom_dir}/dos${model}"
        COMMAND "${NUBO_CA65}" -t none -o "${drive_iec_rom_dir}/testdos${model}.o"
                "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos${model}.s"
        COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos32k.cfg"
                -o "${drive_iec_rom_dir}/dos${model}" "${drive_iec_rom_dir}/testdos${model}.o"
        DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos${model}.s"
                "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.inc"
                "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos32k.cfg"
        VERBATIM)
endforeach()
# the 1571CR's copy tells itself apart by its model byte
add_custom_command(OUTPUT "${drive_iec_rom_dir}/d1571cr"
    COMMAND "${NUBO_CA65}" -t none -D MODEL=115 -o "${drive_iec_rom_dir}/testdos1571cr.o"
            "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos1571.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos32k.cfg"
            -o "${drive_iec_rom_dir}/d1571cr" "${drive_iec_rom_dir}/testdos1571cr.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos1571.s"
            "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos.inc"
            "${CMAKE_CURRENT_SOURCE_DIR}/drive/roms/testdos32k.cfg"
    VERBATIM)
add_custom_target(drive_iec_test_roms DEPENDS "${drive_iec_rom_dir}/dos1571" "${drive_iec_rom_dir}/dos1581"
    "${drive_iec_rom_dir}/d1571cr")
nubo_test(drive_iec_tests
    drive/drivetest.cpp
    drive/wd1770_test.cpp
    drive/drive1571_test.cpp
    drive/drive1581_test.cpp)
add_dependencies(drive_iec_tests drive_iec_test_roms)
nubo_use_test_roms(drive_iec_tests)
target_compile_definitions(drive_iec_tests PRIVATE NUBO_DRIVE_IEC_TEST_ROMS_DIR="${drive_iec_rom_dir}"
    NUBO_DRIVE_TEST_ROMS_DIR="${drive_rom_dir}")
include(${CMAKE_CURRENT_SOURCE_DIR}/drive/ieee/ieee.cmake)

# The drive snapshot with the 1571 and the 1581.
nubo_test(drive_snapshot_iec_tests
    drive/drivetest.cpp
    drive/drive_snapshot_iec_test.cpp)
add_dependencies(drive_snapshot_iec_tests drive_iec_test_roms drive_test_roms)
nubo_use_test_roms(drive_snapshot_iec_tests)
target_compile_definitions(drive_snapshot_iec_tests PRIVATE NUBO_DRIVE_IEC_TEST_ROMS_DIR="${drive_iec_rom_dir}"
    NUBO_DRIVE_TEST_ROMS_DIR="${drive_rom_dir}")
