# The storage expansions: the IDE64 interface and the MMC64 card reader on
# temporary images.
nubo_test(storage_expansion_tests
    expansion/ide64_test.cpp
    expansion/mmc64_test.cpp)
