# The virtual drive: BAM, directory, files, commands and relative files on
# images it formats itself, images of cc1541 and cbmconvert as independent
# peers (those tests skip when the tools are missing), the attach layer,
# fliplists and image contents. Write safety: failed writes and a process
# killed after any sector write, checked against the peers.
nubo_test(vdrive_tests
    serial/vdrive/vdrivetest.cpp
    serial/vdrive/vdrive_test.cpp
    serial/vdrive/tools_test.cpp
    serial/vdrive/rel_test.cpp
    serial/vdrive/writesafety_test.cpp)

# The attach layer on the whole machine, with the KERNAL images of the
# serial tests; fliplists, image contents and the format tool.
nubo_test(vdrive_machine_tests
    serial/vdrive/vdrivetest.cpp
    serial/vdrive/attach_test.cpp)
add_dependencies(vdrive_machine_tests serial_kernals)
nubo_use_test_roms(vdrive_machine_tests)
target_compile_definitions(vdrive_machine_tests PRIVATE
    SERIAL_KERNAL_C128="${CMAKE_CURRENT_BINARY_DIR}/serial/kernal-c128.bin"
    SERIAL_KERNAL_C64="${CMAKE_CURRENT_BINARY_DIR}/serial/kernal-c64.bin")

# A refused relative file's reproducers under LeakSanitizer (the sanitizer
# build's AddressSanitizer finds leaks on its own).
nubo_test(vdrive_leak_tests
    serial/vdrive/vdrivetest.cpp
    serial/vdrive/relleak_test.cpp)
if(NOT NUBO_SANITIZE AND NOT NUBO_FUZZ)
    target_link_options(vdrive_leak_tests PRIVATE -fsanitize=leak)
endif()
