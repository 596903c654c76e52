# The SID front end and its snapshot modules, in the machine booted from the test ROM set.
nubo_test(sound_sid_tests sound/sid_test.cpp)
nubo_use_test_roms(sound_sid_tests)
