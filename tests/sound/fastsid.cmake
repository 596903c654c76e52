nubo_test(sound_fastsid_tests sound/fastsid_test.cpp)
