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

# The printer files of data/PRINTER are what scripts/make-printer-data.py
# draws from our own glyphs: written again into a scratch folder, they match.
find_program(NUBO_PYTHON3 python3)
if(NUBO_PYTHON3)
    set(printer_data_check "${CMAKE_CURRENT_BINARY_DIR}/expansion/printer-data")
    add_test(NAME PrinterData.FilesAreTheGeneratorsOutput
        COMMAND sh -c "rm -rf \"$1\" && \"$0\" \"$2/scripts/make-printer-data.py\" \"$1\" && for f in nl10-cbm mps803 mps803.ypl; do cmp \"$1/$f\" \"$2/data/PRINTER/$f\" || exit 1; done && echo 'printer files match their generator'"
            "${NUBO_PYTHON3}" "${printer_data_check}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(PrinterData.FilesAreTheGeneratorsOutput PROPERTIES LABELS unit)
endif()
