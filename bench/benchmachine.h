/* Whole-machine benchmarks: the common start of the C128 machine layer. */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arch/platform.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"

constexpr double BENCH_REAL_HZ = 985248.0;
constexpr uint16_t BENCH_MAGIC = 0x0380; // the test KERNAL runs the program found here
constexpr uint16_t BENCH_PROGRAM = 0x2000;

namespace benchmachine {

inline int fake_ticks;
inline int32_t fake_now(void) { return fake_ticks++; }
inline void fake_sleep(int32_t ticks) { fake_ticks += ticks; }
inline void quiet(const char *text) { (void)text; }

} // namespace benchmachine

// The first half of the machine's start: the log silenced, the resources
// and command line, the context, the main alarms and the interrupt status.
// The caller then registers and sets its resources and calls
// machine_c128_init().
inline bool bench_machine_begin(void)
{
    platform_set_debug_hook(benchmachine::quiet); // the log's copy for a debugger
    log_close_all();
    machine_c128_reset_state();
    if (resources_init("C128") < 0 || cmdline_init() < 0) {
        return false;
    }
    sysfile_init("C128");
    machine_c128_setup_context();
    machine_main_alarms_init();
    maincpu_int_status_create();
    maincpu_int_status_init();
    return true;
}

// Frame pacing on a fake clock, in warp mode.
inline void bench_machine_warp(void)
{
    vsync_set_timer_hooks(benchmachine::fake_now, benchmachine::fake_sleep, 1000000);
    vsync_set_warp_mode(1, nullptr);
}

// Places a program at BENCH_PROGRAM with the mark the test KERNAL starts.
inline void bench_load_program(const uint8_t *program, size_t size)
{
    memcpy(c128mem_ram + BENCH_PROGRAM, program, size);
    memcpy(c128mem_ram + BENCH_MAGIC, "NTPG", 4);
    c128mem_ram[BENCH_MAGIC + 4] = BENCH_PROGRAM & 0xff;
    c128mem_ram[BENCH_MAGIC + 5] = BENCH_PROGRAM >> 8;
}

// The number of frames from the optional first argument (at least one).
inline uint32_t bench_frames_arg(int argc, char **argv, uint32_t fallback)
{
    uint32_t frames = argc > 1 ? static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)) : fallback;
    return frames == 0 ? 1 : frames;
}
