/*
 * Screens a command line word by word with a caller's test, and tears down and rebuilds the
 * monitor around an input. Finishing an input runs the whole fresh start first, so the last
 * shutdown meets a newly initialised monitor.
 */
#include "fuzz/fuzz-monitor.h"

#include <cstring>

#include "drive/drive.h"
#include "machine/maincpu.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"

namespace fuzz {

bool monitor_words_pass(const std::string &line, bool (*forbidden)(const std::string &word))
{
    for (size_t p = 0; p < line.size(); p++) {
        if (p > 0 && !strchr(" \t;:\"", line[p - 1])) {
            continue;
        }
        size_t end = line.find_first_of(" \t", p);
        std::string word = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
        // For "m;x 1" the test sees "m;x" and then "m"; with no separator inside, find_first_of
        // gives npos and it sees the whole word twice.
        if (forbidden(word) || forbidden(word.substr(0, word.find_first_of(";:\"")))) {
            return false;
        }
    }
    return true;
}

void monitor_start_afresh(void)
{
    static MonitorCpuType cpu_6502;
    static MonitorCpuType cpu_z80;
    static MonitorCpuType *cpu_types[] = {&cpu_6502, &cpu_z80, nullptr};
    MonitorInterface *drives[4];
    for (int i = 0; i < 4; i++) {
        drives[i] = drivecpu_monitor_interface_get(i);
    }
    mon_shutdown();
    mon_cputype_6502_setup(&cpu_6502);
    mon_cputype_z80_setup(&cpu_z80);
    mon_init(maincpu_monitor_interface, drives, cpu_types);
    mon_exit_flag = 0;
    mon_process_line(nullptr);
    mon_capture_clear_output();
}

void monitor_finish(void)
{
    monitor_start_afresh();
    mon_shutdown();
}

} // namespace fuzz
