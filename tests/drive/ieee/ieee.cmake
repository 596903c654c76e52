# The IEEE-488 drives: the RIOT core, the bus with the emulated devices'
# handshake against the trap level, and the drive family with its disk
# controller running pattern ROMs the tests build themselves.
nubo_test(drive_ieee_tests
    drive/ieee/riot_test.cpp
    drive/ieee/ieee488_test.cpp
    drive/ieee/ieeedrive_test.cpp)
nubo_use_test_roms(drive_ieee_tests)
