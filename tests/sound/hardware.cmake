# The reSID adapter and the hardware SID drivers (against a fake port table).
nubo_test(sound_hardware_tests sound/hardware_test.cpp)
