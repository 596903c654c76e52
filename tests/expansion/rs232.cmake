# RS-232: the devices against peers of the test's own (TCP on 127.0.0.1, a
# pipe, a file, a pseudo terminal), the ACIA cartridge and the user port.
nubo_test(rs232_tests
    expansion/rs232drv_test.cpp
    expansion/acia_test.cpp
    expansion/rsuser_test.cpp)
