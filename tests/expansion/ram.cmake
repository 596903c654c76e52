# The RAM expansions (REU, GEORAM, RAMCART) on the whole machine: register
# tables, images and snapshots, and programs of the computer's (assembled
# here) that use them.
set(ram_prog_dir "${CMAKE_CURRENT_BINARY_DIR}/expansion/ramprogs")
file(MAKE_DIRECTORY "${ram_prog_dir}")
set(ram_progs)
foreach(prog reuff00 georam ramcart)
    add_custom_command(OUTPUT "${ram_prog_dir}/${prog}"
        COMMAND "${NUBO_CA65}" -t none -o "${ram_prog_dir}/${prog}.o" "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/${prog}.s"
        COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ramprog.cfg" -o "${ram_prog_dir}/${prog}"
                "${ram_prog_dir}/${prog}.o"
        DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/${prog}.s"
                "${CMAKE_CURRENT_SOURCE_DIR}/expansion/roms/ramprog.cfg"
        VERBATIM)
    list(APPEND ram_progs "${ram_prog_dir}/${prog}")
endforeach()
add_custom_target(ram_test_progs DEPENDS ${ram_progs})

nubo_test(expansion_ram_tests
    expansion/reu_test.cpp
    expansion/georam_ramcart_test.cpp)
add_dependencies(expansion_ram_tests ram_test_progs)
nubo_use_test_roms(expansion_ram_tests)
target_compile_definitions(expansion_ram_tests PRIVATE NUBO_RAM_TEST_PROGS_DIR="${ram_prog_dir}")
