# Both SID engines end to end: the machine booted from the test ROM set plays
# a tone into the "wav" device.
nubo_test(sound_e2e_tests sound/engines_e2e_test.cpp)
nubo_use_test_roms(sound_e2e_tests)
