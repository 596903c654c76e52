# The sound core over a scripted engine and fake devices.
nubo_test(sound_core_tests sound/core_test.cpp)
