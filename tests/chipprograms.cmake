# Test programs of our own for the chip tests on the whole machine, assembled
# at build time with ca65/ld65 into <build>/tests/programs/<name>.bin (loaded
# at $2000, tests/support/testprogram.cfg); the test target gets the folder
# as NUBO_TEST_PROGRAMS_DIR.
set(NUBO_TEST_PROGRAMS_DIR "${CMAKE_CURRENT_BINARY_DIR}/programs")
file(MAKE_DIRECTORY "${NUBO_TEST_PROGRAMS_DIR}")
function(nubo_test_programs target)
    set(outputs "")
    foreach(source IN LISTS ARGN)
        get_filename_component(name "${source}" NAME_WE)
        # the .inc files beside a program are its includes
        get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}/${source}" DIRECTORY)
        file(GLOB includes "${folder}/*.inc")
        set(out "${NUBO_TEST_PROGRAMS_DIR}/${name}.bin")
        add_custom_command(OUTPUT "${out}"
            COMMAND "${NUBO_CA65}" -t none -I "${folder}" -o "${NUBO_TEST_PROGRAMS_DIR}/${name}.o"
                    "${CMAKE_CURRENT_SOURCE_DIR}/${source}"
            COMMAND "${NUBO_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/support/testprogram.cfg" -o "${out}"
                    "${NUBO_TEST_PROGRAMS_DIR}/${name}.o"
            DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}" "${CMAKE_CURRENT_SOURCE_DIR}/support/testprogram.cfg"
                    ${includes}
            VERBATIM)
        list(APPEND outputs "${out}")
    endforeach()
    add_custom_target(${target}_programs DEPENDS ${outputs})
    add_dependencies(${target} ${target}_programs)
    target_compile_definitions(${target} PRIVATE NUBO_TEST_PROGRAMS_DIR="${NUBO_TEST_PROGRAMS_DIR}")
endfunction()

# The VIC-IIe's raster compare and collision registers.
target_sources(vicii_tests PRIVATE video/vicii/vicii_program_test.cpp)
nubo_test_programs(vicii_tests video/vicii/rastercompare.s video/vicii/collisions.s video/vicii/skipframes.s
                   video/vicii/linefold.s video/vicii/quietlines.s)

# The SID's voice 3 read back with sound on, off and with a failing device.
target_sources(sound_e2e_tests PRIVATE sound/sidread_test.cpp)
nubo_test_programs(sound_e2e_tests sound/sidread.s)

# C64 mode across snapshots, and a print job sent on the serial lines as the
# KERNAL sends it (also for the serial tests).
target_sources(machine_tests PRIVATE machine/c64snapshot_test.cpp)
nubo_test_programs(machine_tests machine/c64mode.s)
add_dependencies(serial_tests machine_tests_programs)
target_compile_definitions(serial_tests PRIVATE NUBO_TEST_PROGRAMS_DIR="${NUBO_TEST_PROGRAMS_DIR}")
