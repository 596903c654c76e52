// Emulated speed of the whole machine: the machine layer initialised over
// the project's test ROM set, every chip on its alarms (VIC-IIe with its
// line drawing, VDC, CIAs), frame pacing in warp mode, and the 8502 running
// a program from RAM. Workloads: the screen off, the text screen on (bad
// lines), and the text screen with all eight sprites. Prints emulated MHz,
// frames per host second and the multiple of real time. An optional
// argument sets the number of frames, a second one runs only the workload
// of that name.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arch/platform.h"
#include "bench/benchframes.h"
#include "bench/benchmachine.h"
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
#include "video/vicii.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = BENCH_REAL_HZ;
constexpr uint16_t PROGRAM = BENCH_PROGRAM;

struct Workload {
    const char *name;
    uint8_t d011;     // $1B: text screen on; $0B: off
    uint8_t sprites;  // $D015
};

bool set_up(void)
{
    if (!bench_machine_begin()) {
        return false;
    }
    if (sysfile_resources_init() < 0 || machine_resources_register() < 0 || resources_set_defaults() < 0
        || resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR ":$$") < 0
        // the SID and its devices are machine_sound_bench's: without a host
        // audio device sound would otherwise play on through "dummy"
        || resources_set_int("Sound", 0) < 0) {
        return false;
    }
    if (machine_c128_init() < 0) {
        return false;
    }
    bench_machine_warp();
    return true;
}

// The program: the screen and sprites as the workload says, then a busy loop
// over loads, stores, read-modify-write and JSR/RTS.
void load_program(const Workload &w)
{
    const uint8_t program[] = {
        0xa9, w.d011, 0x8d, 0x11, 0xd0, // LDA #d011, STA $D011
        0xa9, w.sprites, 0x8d, 0x15, 0xd0, // LDA #sprites, STA $D015
        0xa2, 0x0e,                   // LDX #14: each sprite n at X = 16n + $30, Y = 8n + $50
        0x8a, 0x0a, 0x0a, 0x0a,       // place: TXA, ASL x3
        0x69, 0x30, 0x9d, 0x00, 0xd0, //   ADC #$30, STA $D000,X
        0x8a, 0x0a, 0x0a,             //   TXA, ASL x2
        0x69, 0x50, 0x9d, 0x01, 0xd0, //   ADC #$50, STA $D001,X
        0xca, 0xca, 0x10, 0xeb,       //   DEX, DEX, BPL place
        0xa2, 0x00,                   // loop: LDX #0
        0xbd, 0x00, 0x30,             //   LDA $3000,X
        0x18, 0x69, 0x01,             //   CLC, ADC #1
        0x9d, 0x00, 0x31,             //   STA $3100,X
        0xe6, 0x30,                   //   INC $30
        0xca, 0xd0, 0xf2,             //   DEX, BNE
        0x20, 0x37, 0x20,             //   JSR sub
        0x4c, 0x21, 0x20,             //   JMP loop
        0x4e, 0x00, 0x31,             // sub: LSR $3100
        0x60,                         //   RTS
    };
    bench_load_program(program, sizeof program);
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
    if (w.sprites) {
        for (int n = 0; n < 8; n++) {
            if (vicii_peek(static_cast<uint16_t>(0xd000 + 2 * n)) != 16 * n + 0x30
                || vicii_peek(static_cast<uint16_t>(0xd001 + 2 * n)) != 8 * n + 0x50) {
                printf("machine_bench %-16s sprite %d is not where the program put it\n", w.name, n);
                return;
            }
        }
    }
    double hz = static_cast<double>(cycles) / seconds;
    printf("machine_bench %-16s %8.1f emulated MHz  %8.0f frames/s  %6.1fx real time\n", w.name, hz / 1e6,
           frames / seconds, hz / REAL_HZ);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t frames = bench_frames_arg(argc, argv, 2000);
    if (!set_up()) {
        fprintf(stderr, "machine_bench: the machine did not start over the test ROM set\n");
        return 1;
    }
    const Workload workloads[] = {
        {"screen off", 0x0b, 0x00},
        {"text screen", 0x1b, 0x00},
        {"eight sprites", 0x1b, 0xff},
    };
    const char *only = argc > 2 ? argv[2] : nullptr;
    for (const Workload &w : workloads) {
        if (only == nullptr || strcmp(only, w.name) == 0) {
            run(w, frames);
        }
    }
    return 0;
}
