# The TPI 6525 core and the IEEE-488 interface cartridge on the whole
# machine: the interface's lines on the IEEE-488 bus, the machine snapshot,
# and directory reads from the trap level and from an 8050 running the test
# DOS of expansion/roms, by the test and by a program of the computer's
# (both assembled here).
set(tpi_rom_dir "${CMAKE_CURRENT_BINARY_DIR}/expansion/ieeeroms")
file(MAKE_DIRECTORY "${tpi_rom_dir}")
add_custom_command(OUTPUT "${tpi_rom_dir}/dos1001"
    COMMAND "${NUBO_CA65}" -t none -o "${tpi_rom_dir}/ieeedos.o" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedos.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedos.cfg" -o "${tpi_rom_dir}/dos1001"
            "${tpi_rom_dir}/ieeedos.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedos.s"
            "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedos.cfg"
    VERBATIM)
add_custom_command(OUTPUT "${tpi_rom_dir}/ieeedir"
    COMMAND "${NUBO_CA65}" -t none -o "${tpi_rom_dir}/ieeedir.o" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedir.s"
    COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedir.cfg" -o "${tpi_rom_dir}/ieeedir"
            "${tpi_rom_dir}/ieeedir.o"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedir.s"
            "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ieeedir.cfg"
    VERBATIM)
add_custom_target(tpi_test_roms DEPENDS "${tpi_rom_dir}/dos1001" "${tpi_rom_dir}/ieeedir")

nubo_test(expansion_tpi_tests
    expansion/tpi_core_test.cpp
    expansion/tpi_ieee488_test.cpp)
add_dependencies(expansion_tpi_tests tpi_test_roms)
nubo_use_test_roms(expansion_tpi_tests)
target_compile_definitions(expansion_tpi_tests PRIVATE NUBO_TPI_TEST_ROMS_DIR="${tpi_rom_dir}")
