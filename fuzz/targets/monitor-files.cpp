/*
 * Monitor command files and label files, against the machine of the test
 * ROM set with a populated D64 on unit 8 (the virtual drive) and host files
 * in the target's folder: the input is played back (`pb`) or loaded as
 * labels (`ll`), and command files may load and save host files (`load`,
 * `bload`, `save`, `bsave`, `save_labels`, `record`), work the disk (`@`,
 * `block_read`, `block_write`, `load` and `save` through unit 8) and play
 * files back, themselves included: a file that plays itself back must
 * neither hang nor recurse.
 *
 * Nothing reaches outside the folder: lines that hold '/', '~' or "..",
 * and lines whose commands leave the monitor or change its folder (exit,
 * quit, cd), are left out of a command file and of a label file, which
 * `ll` plays back as commands as well.
 *
 * The first byte picks the use (bit 0: label file, else command file) and
 * whether the disk is write-protected (bit 1); the rest is the file.
 */
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "core/resources.h"
#include "drive/drive.h"
#include "fuzz/fuzz-disks.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-monitor.h"
#include "fuzz/fuzz.h"
#include "machine/maincpu.h"
#include "monitor/mon-lexer.h"
#include "monitor/mon-output.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"
#include "serial/attach.h"

static std::string disk_path;
static const int most_prints = 2048;

// The first letters, either case, of the names and abbreviations of the
// commands that leave the folder: a command word is found by its name, its
// abbreviation or a word its abbreviation starts, all with the same first
// letter, so a word that starts with none of them is no such command.
static bool leaving_initial[256];

static void note_leaving_initials(void)
{
    for (int i = 0; mon_command_table[i].token != -1; i++) {
        const MonitorCommand &c = mon_command_table[i];
        if (c.token != CMD_EXIT && c.token != CMD_QUIT && c.token != CMD_CHDIR) {
            continue;
        }
        for (const char *text : {c.name, c.abbreviation}) {
            const unsigned char first = static_cast<unsigned char>(text[0]);
            if (first) {
                leaving_initial[tolower(first)] = true;
                leaving_initial[toupper(first)] = true;
            }
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    if (!maincpu_monitor_interface) {
        maincpu_monitor_interface_new();
    }
    if (attach_resources_init() < 0) {
        fprintf(stderr, "monitor-files: the attach settings failed\n");
        abort();
    }
    fuzz::machine_start();
    attach_init();
    // the virtual drive serves unit 8, without a true drive unit
    resources_set_int("DriveTrueEmulation", 0);
    resources_set_int("Drive8Type", 0);
    // a restore keeps the true drive off
    fuzz::machine_rebase();
    note_leaving_initials();
    fuzz::populated_disks();
    disk_path = fuzz::folder() + "/monitor.d64";
    mon_capture_start(80, 25);
    return 0;
}

static bool leaves_the_folder(const std::string &word)
{
    if (word.empty() || !leaving_initial[static_cast<unsigned char>(word[0])]) {
        return false;
    }
    int match = 0;
    int row = mon_command_find(word.c_str(), &match);
    if (row < 0) {
        return false;
    }
    switch (mon_command_table[row].token) {
    case CMD_EXIT:
    case CMD_QUIT:
    case CMD_CHDIR:
        return true;
    default:
        return false;
    }
}

// The command file with the lines that could reach outside the folder left out.
static std::string filtered(const std::string &text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.find_first_of("/~") != std::string::npos || line.find("..") != std::string::npos
            || line.find('\0') != std::string::npos || !fuzz::monitor_words_pass(line, leaves_the_folder)) {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

static void host_files(void)
{
    fuzz::write_text(fuzz::folder() + "/prog.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
    fuzz::write_text(fuzz::folder() + "/data.bin", std::string(300, '\x5a'));
    fuzz::write_text(fuzz::folder() + "/labels.lbl", "al C:1000 .start\nal C:2000 .data\n");
    fuzz::write_text(fuzz::folder() + "/more.mon", "m 1000 1010\nd 1000\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384) {
        return 0;
    }
    const bool labels = data[0] & 1;
    // a label file is played back as commands too: the same lines left out
    const std::string text = filtered(std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    fuzz::machine_restore(0);
    host_files();
    const std::string file = fuzz::folder() + (labels ? "/input.lbl" : "/input.mon");
    fuzz::write_text(file, text);
    fuzz::write_text(disk_path, fuzz::populated_disks()[0].image);
    resources_set_int("AttachDevice8Readonly", (data[0] >> 1) & 1);
    attach_disk_image(8, disk_path.c_str());

    fuzz::monitor_start_afresh();
    // the output stops after that many prints, as the user's Esc stops a
    // listing: the few inputs that list or disassemble all of memory would
    // take most of the time
    mon_capture_interrupt_after(most_prints);
    mon_process_line(str_dup(labels ? "ll \"input.lbl\"" : "pb \"input.mon\""));
    if (mon_asm_mode) {
        mon_process_line(str_dup(""));
    }
    if (getenv("NUBO_FUZZ_VERBOSE")) {
        fputs(mon_capture_output(), stderr);
    }
    attach_detach_disk_image(8);
    fuzz::monitor_finish();
    return 0;
}
