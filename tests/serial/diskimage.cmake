# Disk images: geometry, the host-file back end with type detection and
# creation, G64 images, the GCR codec, and images of independent tools
# (cc1541, cbmconvert; those tests skip when the tools are missing).
nubo_test(diskimage_tests
    serial/diskimage/imagetest.cpp
    serial/diskimage/gcr_test.cpp
    serial/diskimage/diskimage_test.cpp
    serial/diskimage/fsimage_test.cpp
    serial/diskimage/g64_test.cpp
    serial/diskimage/tools_test.cpp)
