// Emulated speed of the whole machine: the machine layer initialised over
// the project's test ROM set, every chip on its alarms (VIC-IIe with its
// line drawing, VDC, CIAs), frame pacing in warp mode, and a program from
// RAM. Every program first calls the editor's note routine ($C020), which
// puts text on both screens; the bench then checks a colour of the note in
// a shown frame of each screen it names, so that a row measures what it
// says. Rows: the VIC-IIe's screen off, the text screen, the text screen
// with eight sprites, the VDC's RAM rewritten without end, 2 MHz with the
// VIC-IIe's screen blank and shown, and the Z80 running. The rows run in
// interleaved rounds; each prints the median and range of the multiple of
// real time. Arguments: frames per row, a row's name (or "all"), rounds.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arch/platform.h"
#include "bench/benchframes.h"
#include "bench/benchmachine.h"
#include "bench/benchrounds.h"
#include "bench/benchscreens.h"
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
#include "video/raster/raster.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "video/video.h"
#include "z80/z80.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = BENCH_REAL_HZ;
constexpr uint16_t PROGRAM = BENCH_PROGRAM;
constexpr uint16_t SPRITE_DATA = 0x3800; // pointer $E0 of VIC bank 0
constexpr uint16_t SPRITE_POINTERS = 0x0bf8; // the note's screen is at $0800
constexpr uint16_t Z80_GO = 0x3ff0;      // set by the bench: the 8502 hands the bus over
constexpr uint16_t Z80_PROGRAM = 0x3c00;
// sprite X to the VIC-IIe's draw buffer: X = 24 is window pixel 32, which
// has 104 off-screen pixels before it
constexpr int SPRITE_X_TO_BUFFER = 104 + 32 - 24;

enum Body { BUSY, VDC_REWRITE, Z80_RUNS };

struct Workload {
    const char *name;
    uint8_t d011;    // $1B: text screen on; $0B: off
    uint8_t sprites; // $D015
    uint8_t d030;    // 1: 2 MHz
    Body body;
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

// A few 6502 instructions with backward branches to labels.
struct Code {
    std::vector<uint8_t> bytes;

    uint16_t here() const { return static_cast<uint16_t>(PROGRAM + bytes.size()); }
    void op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
    void abs(uint8_t opcode, uint16_t address) { op({opcode, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)}); }
    void lda(uint8_t value) { op({0xa9, value}); }
    void ldx(uint8_t value) { op({0xa2, value}); }
    void ldy(uint8_t value) { op({0xa0, value}); }
    void sta(uint16_t address) { abs(0x8d, address); }
    void branch(uint8_t opcode, uint16_t target)
    {
        int offset = target - (here() + 2);
        op({opcode, static_cast<uint8_t>(offset)});
    }
    void jmp(uint16_t target) { abs(0x4c, target); }
    void jsr(uint16_t target) { abs(0x20, target); }
    // X = register, A = value, as the editor stores them
    void vdc_store(uint8_t reg, uint8_t value)
    {
        ldx(reg);
        lda(value);
        abs(0x8e, 0xd600); // STX $D600
        uint16_t wait = here();
        abs(0x2c, 0xd600); // BIT $D600: bit 7, ready
        branch(0x10, wait);
        sta(0xd601);
    }
};

// The note, the screen and sprites as the workload says, then its body.
// Returns the range of the body's loop.
void load_program(const Workload &w, uint16_t *loop_start, uint16_t *loop_end)
{
    Code c;
    c.jsr(BENCH_NOTE);
    c.lda(w.d011);
    c.sta(0xd011);
    if (w.sprites) {
        // data $FF, pointers $E0, colours 1-8; sprite n at X = 16n + $30,
        // Y = 8n + $50
        c.ldx(62);
        c.lda(0xff);
        uint16_t fill = c.here();
        c.abs(0x9d, SPRITE_DATA); // STA data,X
        c.op({0xca});             // DEX
        c.branch(0x10, fill);
        c.ldx(7);
        uint16_t each = c.here();
        c.lda(SPRITE_DATA / 64);
        c.abs(0x9d, SPRITE_POINTERS); // STA pointers,X
        c.op({0x8a, 0x18, 0x69, 0x01}); // TXA, CLC, ADC #1
        c.abs(0x9d, 0xd027);            // STA $D027,X
        c.op({0xca});
        c.branch(0x10, each);
        c.ldx(14);
        uint16_t place = c.here();
        c.op({0x8a, 0x0a, 0x0a, 0x0a, 0x69, 0x30}); // TXA, ASL x3, ADC #$30
        c.abs(0x9d, 0xd000);
        c.op({0x8a, 0x0a, 0x0a, 0x69, 0x50}); // TXA, ASL x2, ADC #$50
        c.abs(0x9d, 0xd001);
        c.op({0xca, 0xca});
        c.branch(0x10, place);
    }
    // a reset leaves the VIC-IIe's registers as the last row set them
    c.lda(w.sprites);
    c.sta(0xd015);
    c.lda(w.d030);
    c.sta(0xd030);
    switch (w.body) {
    case BUSY: {
        // loads, stores, read-modify-write and JSR/RTS
        *loop_start = c.here();
        c.ldx(0);
        uint16_t inner = c.here();
        c.abs(0xbd, 0x3000);         // LDA $3000,X
        c.op({0x18, 0x69, 0x01});    // CLC, ADC #1
        c.abs(0x9d, 0x3100);         // STA $3100,X
        c.op({0xe6, 0x30, 0xca});    // INC $30, DEX
        c.branch(0xd0, inner);
        uint16_t call = c.here();
        c.jsr(static_cast<uint16_t>(call + 6));
        c.jmp(*loop_start);
        c.abs(0x4e, 0x3100); // sub: LSR $3100
        c.op({0x60});
        *loop_end = c.here();
        break;
    }
    case VDC_REWRITE: {
        // the two blank rows above the note, spaces over spaces through the
        // data register, for ever
        *loop_start = c.here();
        c.vdc_store(18, 0x00);
        c.vdc_store(19, 0x00);
        c.vdc_store(31, 0x20);
        c.ldy(159);
        uint16_t more = c.here();
        c.abs(0x2c, 0xd600);
        c.branch(0x10, more);
        c.sta(0xd601);
        c.op({0x88}); // DEY
        c.branch(0xd0, more);
        c.jmp(*loop_start);
        *loop_end = c.here();
        break;
    }
    case Z80_RUNS: {
        // wait for the bench, then select the Z80 (bit 0 of $D505 low)
        uint16_t wait = c.here();
        c.abs(0xad, Z80_GO);
        c.branch(0xf0, wait);
        c.lda(0xb0);
        c.sta(0xd505);
        *loop_start = c.here();
        c.jmp(*loop_start);
        *loop_end = c.here();
        break;
    }
    }
    bench_load_program(c.bytes.data(), c.bytes.size());
}

// The Z80's loop: loads, stores and read-modify-write over a page.
const uint8_t z80_program[] = {
    0x21, 0x00, 0x30, // LD HL,$3000
    0x7e,             // loop: LD A,(HL)
    0x3c,             //   INC A
    0x77,             //   LD (HL),A
    0x23,             //   INC HL
    0x34,             //   INC (HL)
    0x2c,             //   INC L
    0x20, 0xf8,       //   JR NZ,loop
    0x18, 0xf3,       // JR start
};

// What the shown frames hold; empty when they show the workload.
std::string check_screens(const Workload &w)
{
    std::string note = bench_check_note((w.d011 & 0x10) != 0);
    if (!note.empty()) {
        return note;
    }
    if (vicii_peek(0xd015) != w.sprites) {
        return "other sprites than the workload's are on";
    }
    for (int n = 0; n < 8; n++) {
        if (!(w.sprites & (1 << n))) {
            continue;
        }
        if (vicii_peek(static_cast<uint16_t>(0xd000 + 2 * n)) != 16 * n + 0x30
            || vicii_peek(static_cast<uint16_t>(0xd001 + 2 * n)) != 8 * n + 0x50) {
            return "sprite " + std::to_string(n) + " is not where the program put it";
        }
        // right of the next sprite's start and below the last one's end
        const VideoDrawBuffer *db = vicii_get_canvas()->draw_buffer;
        unsigned int x = static_cast<unsigned int>(16 * n + 0x30 + 20 + SPRITE_X_TO_BUFFER);
        unsigned int line = static_cast<unsigned int>(8 * n + 0x50 + 18);
        if (bench_buffer_pixel(db, line, x) != n + 1) {
            return "sprite " + std::to_string(n) + " does not show in its colour";
        }
    }
    return "";
}

std::string run(const Workload &w, uint32_t frames, double *seconds)
{
    uint16_t loop_start = 0;
    uint16_t loop_end = 0;
    load_program(w, &loop_start, &loop_end);
    c128mem_ram[Z80_GO] = 0;
    memcpy(c128mem_ram + Z80_PROGRAM, z80_program, sizeof z80_program);
    bench_clear_screens();
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    // the reset, the note and the start of the program
    maincpu_run_passes(200000);
    uint16_t pc = static_cast<uint16_t>(maincpu_regs.pc);
    if (pc < PROGRAM || pc >= loop_end) {
        char text[48];
        snprintf(text, sizeof text, "the program did not start (PC $%04X)", pc);
        return text;
    }
    if (w.body == Z80_RUNS) {
        z80_regs.pc = Z80_PROGRAM;
        c128mem_ram[Z80_GO] = 1;
    }

    auto start = Clock::now();
    bench_run_pal_frames(frames);
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();

    if (w.body == Z80_RUNS) {
        if (!z80_loop_suspended() || z80_regs.pc < Z80_PROGRAM || z80_regs.pc >= Z80_PROGRAM + sizeof z80_program) {
            return "the Z80 is not running its program";
        }
    } else {
        pc = static_cast<uint16_t>(maincpu_regs.pc);
        if (pc < loop_start || pc >= loop_end + 3) {
            return "the program is not running";
        }
    }
    return check_screens(w);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t frames = bench_frames_arg(argc, argv, 2000);
    const char *only = argc > 2 && strcmp(argv[2], "all") != 0 ? argv[2] : nullptr;
    const unsigned int rounds = bench_rounds_arg(argc, argv, 3, 5);
    if (!set_up()) {
        fprintf(stderr, "machine_bench: the machine did not start over the test ROM set\n");
        return 1;
    }
    const std::vector<Workload> all = {
        {"screen off", 0x0b, 0x00, 0, BUSY},
        {"text screen", 0x1b, 0x00, 0, BUSY},
        {"eight sprites", 0x1b, 0xff, 0, BUSY},
        {"VDC RAM rewritten", 0x1b, 0x00, 0, VDC_REWRITE},
        {"2 MHz, VIC-IIe blank", 0x0b, 0x00, 1, BUSY},
        {"2 MHz, VIC-IIe shown", 0x1b, 0x00, 1, BUSY},
        {"Z80 running", 0x1b, 0x00, 0, Z80_RUNS},
    };
    std::vector<Workload> workloads;
    std::vector<BenchRow> rows;
    for (const Workload &w : all) {
        if (only == nullptr || strcmp(only, w.name) == 0) {
            workloads.push_back(w);
            rows.push_back(BenchRow{w.name, {}, ""});
        }
    }
    bench_run_rounds(rows, rounds, [&](size_t i, double *seconds) { return run(workloads[i], frames, seconds); });
    const double cycles = static_cast<double>(frames) * BENCH_PAL_FRAME;
    for (const BenchRow &row : rows) {
        if (!row.failure.empty()) {
            printf("machine_bench %-22s %s\n", row.name.c_str(), row.failure.c_str());
        } else {
            printf("machine_bench %-22s %s\n", row.name.c_str(), bench_realtime_text(row, cycles, REAL_HZ).c_str());
        }
    }
    return 0;
}
