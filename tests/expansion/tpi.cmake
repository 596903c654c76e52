# The TPI 6525 core and the IEEE-488 interface cartridge on the IEEE-488 bus.
nubo_test(expansion_tpi_tests
    expansion/tpi_core_test.cpp)
