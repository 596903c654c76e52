/*
 * One monitor command line through the lexer, the parser and the commands,
 * against the memory of a machine initialised over the test ROM set, with
 * the capture front end (the output is thrown away). Each input starts from
 * the baseline snapshot and a monitor set up afresh.
 *
 * Lines whose commands reach host files, the disk drive or the end of the
 * monitor are left out: any word where a command can start (at the line's
 * start, after a blank, ';', ':' or '"') that names load, save, bload,
 * bsave, dump, undump, load_labels, save_labels, record, playback, cd, @,
 * block_read, block_write, exit or quit, by name or abbreviation.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "drive/drive.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-monitor.h"
#include "fuzz/fuzz.h"
#include "machine/maincpu.h"
#include "monitor/mon-lexer.h"
#include "monitor/mon-output.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"


extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    // the machine hands this interface to the monitor at its init
    if (!maincpu_monitor_interface) {
        maincpu_monitor_interface_new();
    }
    fuzz::machine_start();
    mon_capture_start(80, 25);
    return 0;
}

static bool forbidden_token(int token)
{
    switch (token) {
    case CMD_DISK:
    case CMD_CHDIR:
    case CMD_EXIT:
    case CMD_QUIT:
    case CMD_BLOCK_READ:
    case CMD_BLOCK_WRITE:
        return true;
    default:
        return false;
    }
}

// The command a word would be taken for, as the lexer looks it up.
static bool names_forbidden_command(const std::string &word)
{
    if (word.empty()) {
        return false;
    }
    if (word[0] == '@') {
        return true;
    }
    int match = 0;
    int row = mon_command_find(word.c_str(), &match);
    if (row < 0) {
        return false;
    }
    const MonitorCommand &c = mon_command_table[row];
    return c.param_kind == 1 || forbidden_token(c.token);
}

static bool line_allowed(const std::string &line) { return fuzz::monitor_words_pass(line, names_forbidden_command); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512 || memchr(data, '\0', size) || memchr(data, '\n', size) || memchr(data, '\r', size)) {
        return 0;
    }
    std::string line(reinterpret_cast<const char *>(data), size);
    if (!line_allowed(line)) {
        return 0;
    }
    fuzz::machine_restore(0);
    fuzz::monitor_start_afresh();
    mon_process_line(str_dup(line.c_str()));
    // an assembly line left open takes the next line as an instruction
    if (mon_asm_mode) {
        mon_process_line(str_dup("nop"));
        mon_process_line(str_dup(""));
    }
    if (getenv("NUBO_FUZZ_VERBOSE")) {
        fputs(mon_capture_output(), stderr);
    }
    mon_capture_clear_output();
    mon_exit_flag = 0;
    return 0;
}
