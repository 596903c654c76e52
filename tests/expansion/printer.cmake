# The printers: the core, the three drivers, the two outputs and the
# interfaces on the whole machine with the project's printer files; the
# serial printers reached through the KERNAL traps (the serial tests'
# KERNAL images) and on the IEC lines, and the user-port printer.
nubo_test(expansion_printer_tests
    expansion/printer/printer_core_test.cpp
    expansion/printer/printer_nl10_test.cpp
    expansion/printer/printer_interface_test.cpp)
nubo_use_test_roms(expansion_printer_tests)
add_dependencies(expansion_printer_tests serial_kernals)
target_compile_definitions(expansion_printer_tests PRIVATE
    PRINTER_SERIAL_KERNAL_C128="${CMAKE_CURRENT_BINARY_DIR}/serial/kernal-c128.bin"
    PRINTER_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/expansion/printer/fixtures")
