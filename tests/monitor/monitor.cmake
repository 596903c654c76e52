# The machine-language monitor: lexer, parser and commands through the
# capture front end over fake memory; the disassembler and assembler; the
# checkpoints on the real CPU loops; the terminal through the program.
nubo_test(monitor_tests
    monitor/lexer_test.cpp
    monitor/commands_test.cpp
    monitor/cpu_test.cpp
    monitor/checkpoint_test.cpp
    monitor/disasm_view_test.cpp
    monitor/terminal_test.cpp
    monitor/keybuf_test.cpp
    monitor/z80_text_test.cpp
    monitor/drivecmd_test.cpp
    monitor/drivespace_test.cpp)
nubo_use_test_roms(monitor_tests)
add_dependencies(monitor_tests nubo)
target_compile_definitions(monitor_tests PRIVATE NUBO_MONITOR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/monitor/data")
