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
nubo_test_kernals(tape_kernals "${tape_kernal_dir}" "${CMAKE_CURRENT_SOURCE_DIR}/serial/tape/tapekernal.s"
    "${CMAKE_CURRENT_SOURCE_DIR}/serial/serialkernal.cfg")
add_dependencies(tape_tests tape_kernals)
target_compile_definitions(tape_tests PRIVATE
    TAPE_KERNAL_C128="${tape_kernal_dir}/kernal-c128.bin"
    TAPE_KERNAL_C64="${tape_kernal_dir}/kernal-c64.bin")
