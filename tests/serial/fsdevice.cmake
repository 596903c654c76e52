# The host-directory drive and the host file access for CBM files.
nubo_test(fsdevice_tests
    serial/fsdevice/fileio_test.cpp
    serial/fsdevice/fsdevice_test.cpp)
