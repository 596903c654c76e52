// Emulated speed of the whole machine: the machine layer initialised over
// the project's test ROM set, every chip on its alarms (VIC-IIe with its
// line drawing, VDC, CIAs), frame pacing in warp mode, and the 8502 running
// a program from RAM. Workloads: the screen off, the text screen on (bad
// lines), and the text screen with all eight sprites. Prints emulated MHz,
// frames per host second and the multiple of real time. An optional
// argument sets the number of frames.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arch/platform.h"
#include "bench/benchframes.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = 985248.0;
constexpr uint16_t MAGIC = 0x0380; // the test KERNAL runs the program found here
constexpr uint16_t PROGRAM = 0x2000;

int fake_ticks;
int32_t fake_now(void) { return fake_ticks++; }
void fake_sleep(int32_t ticks) { fake_ticks += ticks; }

struct Workload {
    const char *name;
    uint8_t d011;     // $1B: text screen on; $0B: off
    uint8_t sprites;  // $D015
};

void quiet(const char *text) { (void)text; }

bool set_up(void)
{
    platform_set_debug_hook(quiet); // the log's copy for a debugger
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
    if (sysfile_resources_init() < 0 || machine_resources_register() < 0 || resources_set_defaults() < 0
        || resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR ":$$") < 0) {
        return false;
    }
    if (machine_c128_init() < 0) {
        return false;
    }
    vsync_set_timer_hooks(fake_now, fake_sleep, 1000000);
    vsync_set_warp_mode(1, nullptr);
    return true;
}

// The program: the screen and sprites as the workload says, then a busy loop
// over loads, stores, read-modify-write and JSR/RTS.
void load_program(const Workload &w)
{
    const uint8_t program[] = {
        0xa9, w.d011, 0x8d, 0x11, 0xd0, // LDA #d011, STA $D011
        0xa9, w.sprites, 0x8d, 0x15, 0xd0, // LDA #sprites, STA $D015
        0xa9, 0x64, 0x8d, 0x00, 0xd0, // sprite 0 X
        0x8d, 0x01, 0xd0,             // sprite 0 Y
        0xa2, 0x00,                   // loop: LDX #0
        0xbd, 0x00, 0x30,             //   LDA $3000,X
        0x18, 0x69, 0x01,             //   CLC, ADC #1
        0x9d, 0x00, 0x31,             //   STA $3100,X
        0xe6, 0x30,                   //   INC $30
        0xca, 0xd0, 0xf2,             //   DEX, BNE
        0x20, 0x28, 0x20,             //   JSR sub
        0x4c, 0x12, 0x20,             //   JMP loop
        0x4e, 0x00, 0x31,             // sub: LSR $3100
        0x60,                         //   RTS
    };
    memcpy(c128mem_ram + PROGRAM, program, sizeof program);
    memcpy(c128mem_ram + MAGIC, "NTPG", 4);
    c128mem_ram[MAGIC + 4] = PROGRAM & 0xff;
    c128mem_ram[MAGIC + 5] = PROGRAM >> 8;
}

void run(const Workload &w, uint32_t frames)
{
    load_program(w);
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    // the reset and the start of the program
    maincpu_run_passes(20000);

    auto start = Clock::now();
    uint64_t cycles = bench_run_pal_frames(frames);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    uint16_t pc = static_cast<uint16_t>(maincpu_regs.pc);
    if (pc < PROGRAM || pc >= PROGRAM + 0x40) {
        printf("machine_bench %-16s the program is not running (PC $%04X)\n", w.name, pc);
        return;
    }
    double hz = static_cast<double>(cycles) / seconds;
    printf("machine_bench %-16s %8.1f emulated MHz  %8.0f frames/s  %6.1fx real time\n", w.name, hz / 1e6,
           frames / seconds, hz / REAL_HZ);
}

} // namespace

int main(int argc, char **argv)
{
    uint32_t frames = argc > 1 ? static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)) : 2000;
    if (frames == 0) {
        frames = 1;
    }
    if (!set_up()) {
        fprintf(stderr, "machine_bench: the machine did not start over the test ROM set\n");
        return 1;
    }
    const Workload workloads[] = {
        {"screen off", 0x0b, 0x00},
        {"text screen", 0x1b, 0x00},
        {"eight sprites", 0x1b, 0xff},
    };
    for (const Workload &w : workloads) {
        run(w, frames);
    }
    return 0;
}
