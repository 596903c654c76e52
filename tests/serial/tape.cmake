# The tape unit: T64 archives and the KERNAL tape traps, TAP images and
# their decoder, the datasette and its pulse reader, and the snapshot
# modules.
nubo_test(tape_tests
    serial/tape/tap_test.cpp
    serial/tape/tape_test.cpp
    serial/tape/datasette_test.cpp
    serial/tape/snapshot_test.cpp)
nubo_use_test_roms(tape_tests)

# KERNAL images with the tape entries the traps expect (C128 and C64 mode).
set(tape_kernal_dir "${CMAKE_CURRENT_BINARY_DIR}/serial/tape")
file(MAKE_DIRECTORY "${tape_kernal_dir}")
set(tape_kernal_src "${CMAKE_CURRENT_SOURCE_DIR}/serial/tape/tapekernal.s")
set(tape_kernal_cfg "${CMAKE_CURRENT_SOURCE_DIR}/serial/serialkernal.cfg")
foreach(variant c128 c64)
    if(variant STREQUAL "c64")
        set(defines -D C64=1)
    else()
        set(defines "")
    endif()
    add_custom_command(OUTPUT "${tape_kernal_dir}/kernal-${variant}.bin"
        COMMAND "${NUBO_CA65}" -t none ${defines} -o "${tape_kernal_dir}/kernal-${variant}.o" "${tape_kernal_src}"
        COMMAND "${NUBO_LD65}" -C "${tape_kernal_cfg}" -o "${tape_kernal_dir}/kernal-${variant}.bin"
                "${tape_kernal_dir}/kernal-${variant}.o"
        DEPENDS "${tape_kernal_src}" "${tape_kernal_cfg}"
        VERBATIM)
endforeach()
add_custom_target(tape_kernals DEPENDS "${tape_kernal_dir}/kernal-c128.bin" "${tape_kernal_dir}/kernal-c64.bin")
add_dependencies(tape_tests tape_kernals)
target_compile_definitions(tape_tests PRIVATE
    TAPE_KERNAL_C128="${tape_kernal_dir}/kernal-c128.bin"
    TAPE_KERNAL_C64="${tape_kernal_dir}/kernal-c64.bin")
