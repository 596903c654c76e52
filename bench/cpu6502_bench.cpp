// Emulated speed of the 6502 core over flat RAM, in emulated MHz (cycles
// per host second) and as a multiple of the C128's real 985248 Hz.
//
// Two instances of the same core: the 8502 loop itself (alarm check, pending
// word, direct fetch, memory through the page tables of the flat-RAM
// test memory map), and the bare core over a flat array with no tables.
// The workload is the 6502 functional test of ../shared/testdata when it is
// there, else a built-in loop. An optional argument repeats the workload.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/interrupt.h"
#include "core/machine.h"
#include "machine/6502core.h"
#include "machine/c128mem.h"
#include "machine/mmu.h"
#include "machine/maincpu.h"

#ifndef NUBO_TESTDATA_DIR
#define NUBO_TESTDATA_DIR ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = 985248.0;
constexpr uint16_t FUNCTIONAL_START = 0x0400;
constexpr uint16_t FUNCTIONAL_SUCCESS = 0x3469;
constexpr uint64_t BUILTIN_INSTRUCTIONS = 60000000;

// A loop over the common modes: indexed loads and stores, (zp),Y, zero-page
// read-modify-write, a branch, JSR/RTS and JMP.
const uint8_t builtin_program[] = {
    0xa2, 0x00,       // $0400 LDX #$00
    0xa0, 0x03,       //       LDY #$03
    0xbd, 0x00, 0x10, // $0404 LDA $1000,X
    0x18,             //       CLC
    0x69, 0x01,       //       ADC #$01
    0x9d, 0x00, 0x20, //       STA $2000,X
    0x51, 0x10,       //       EOR ($10),Y
    0x85, 0x30,       //       STA $30
    0xe6, 0x31,       //       INC $31
    0xca,             //       DEX
    0xd0, 0xee,       //       BNE $0404
    0x20, 0x1c, 0x04, //       JSR $041C
    0x4c, 0x00, 0x04, //       JMP $0400
    0x4e, 0x00, 0x20, // $041C LSR $2000
    0x60,             //       RTS
};

struct Workload {
    std::vector<uint8_t> image; // 64 KB
    uint16_t start;
    bool functional;
    uint64_t instructions; // run exactly this many: the functional test up to its success loop
};

Workload make_workload(void)
{
    Workload w;
    w.image.assign(0x10000, 0);
    std::string path = std::string(NUBO_TESTDATA_DIR) + "/6502/6502_functional_test.bin";
    FILE *f = fopen(path.c_str(), "rb");
    if (f) {
        size_t n = fread(w.image.data(), 1, w.image.size(), f);
        fclose(f);
        if (n == w.image.size()) {
            w.start = FUNCTIONAL_START;
            w.functional = true;
            return w;
        }
    }
    w.image.assign(0x10000, 0);
    memcpy(w.image.data() + 0x400, builtin_program, sizeof builtin_program);
    w.image[0x10] = 0x00;
    w.image[0x11] = 0x30;
    w.start = 0x400;
    w.functional = false;
    return w;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- the 8502 loop

bool main_loop_ready;

void main_loop_setup(void)
{
    if (main_loop_ready) {
        return;
    }
    maincpu_int_status_create();
    maincpu_int_status_init();
    machine_main_alarms_init();
    main_loop_ready = true;
}

// Cycles run; *seconds the host time.
uint64_t run_main_loop(const Workload &w, double *seconds)
{
    // All RAM in bank 0 (CR $3F): the image goes straight into the RAM, so
    // that its bytes at $FF00-$FF04 do not reach the MMU registers.
    c128mem_initialize_memory();
    mmu_store(0xd500, 0x3f);
    memcpy(c128mem_ram, w.image.data(), 0x10000);
    maincpu_regs = CpuRegs6502{};
    maincpu_regs.pc = w.start;
    maincpu_regs.sp = 0xff;
    maincpu_regs.p = CPU6502_P_I;
    maincpu_regs.z_source = 1;
    maincpu_clk = 0;

    uint64_t cycles = 0;
    uint64_t done = 0;
    const uint64_t chunk = 100000;
    Clock::time_point start = Clock::now();
    while (done < w.instructions) {
        uint32_t n = static_cast<uint32_t>(w.instructions - done < chunk ? w.instructions - done : chunk);
        uint32_t before = maincpu_clk;
        maincpu_run_passes(n);
        cycles += maincpu_clk - before;
        done += n;
        if (maincpu_clk >= 0x40000000u) {
            maincpu_clk = 0; // no alarms pending: nothing else keeps clocks
        }
    }
    if (w.functional && (maincpu_regs.pc & 0xffff) != FUNCTIONAL_SUCCESS) {
        fprintf(stderr, "cpu6502_bench: the 8502 loop is not at the success loop (PC=$%04X)\n",
                static_cast<unsigned int>(maincpu_regs.pc & 0xffff));
        exit(1);
    }
    *seconds = seconds_since(start);
    return cycles;
}

// --- the bare core over a flat array

uint8_t flat[0x10000];
uint32_t flat_clk;
uint32_t flat_opinfo;

struct FlatTraits {
    static constexpr bool HAS_V_HOOKS = false;
    CPU6502_INLINE void clk_add(uint32_t n) { flat_clk += n; }
    CPU6502_INLINE uint32_t &opinfo() { return flat_opinfo; }
    CPU6502_INLINE void set_rmw(int) {}
    CPU6502_INLINE uint8_t read(uint32_t addr) { return flat[addr & 0xffff]; }
    CPU6502_INLINE void store(uint32_t addr, uint8_t value) { flat[addr & 0xffff] = value; }
    CPU6502_INLINE uint8_t zero_read(uint32_t addr) { return flat[addr & 0xff]; }
    CPU6502_INLINE void zero_store(uint32_t addr, uint8_t value) { flat[addr & 0xff] = value; }
    CPU6502_INLINE uint8_t *stack_page() { return flat + 0x100; }
    CPU6502_INLINE void jump(CpuRegs6502 &r, uint32_t pc) { r.pc = pc; }
    CPU6502_INLINE int brk(CpuRegs6502 &, uint32_t *)
    {
        flat_clk += 7;
        return CPU6502_BRK_REAL;
    }
    CPU6502_INLINE void jam(CpuRegs6502 &) { flat_clk += 1; }
    CPU6502_INLINE void v_test(CpuRegs6502 &) {}
    CPU6502_INLINE void v_clear(CpuRegs6502 &) {}
};

__attribute__((noinline)) CpuRegs6502 flat_run(CpuRegs6502 r, uint32_t instructions)
{
    FlatTraits t;
    while (instructions-- > 0) {
        uint32_t pc = r.pc & 0xffff;
        r.pc = pc;
        flat_opinfo = flat[pc];
        cpu6502_execute(t, r, flat[pc], flat[(pc + 1) & 0xffff], flat[(pc + 2) & 0xffff]);
    }
    return r;
}

uint64_t run_flat_core(const Workload &w, double *seconds)
{
    memcpy(flat, w.image.data(), sizeof flat);
    CpuRegs6502 r{};
    r.pc = w.start;
    r.sp = 0xff;
    r.p = CPU6502_P_I;
    r.z_source = 1;
    flat_clk = 0;
    uint64_t cycles = 0;
    uint64_t done = 0;
    const uint64_t chunk = 100000;
    Clock::time_point start = Clock::now();
    while (done < w.instructions) {
        uint32_t n = static_cast<uint32_t>(w.instructions - done < chunk ? w.instructions - done : chunk);
        uint32_t before = flat_clk;
        r = flat_run(r, n);
        cycles += flat_clk - before;
        done += n;
        if (flat_clk >= 0x40000000u) {
            flat_clk = 0;
        }
    }
    if (w.functional && (r.pc & 0xffff) != FUNCTIONAL_SUCCESS) {
        fprintf(stderr, "cpu6502_bench: the bare core is not at the success loop (PC=$%04X)\n",
                static_cast<unsigned int>(r.pc & 0xffff));
        exit(1);
    }
    *seconds = seconds_since(start);
    return cycles;
}

// The functional test's length: the bare core stepped one instruction at a
// time until the PC first reaches the success loop (untimed).
bool measure_functional_length(Workload *w)
{
    memcpy(flat, w->image.data(), sizeof flat);
    CpuRegs6502 r{};
    r.pc = w->start;
    r.sp = 0xff;
    r.p = CPU6502_P_I;
    r.z_source = 1;
    uint64_t n = 0;
    while ((r.pc & 0xffff) != FUNCTIONAL_SUCCESS) {
        r = flat_run(r, 1);
        if (++n > (uint64_t(1) << 32)) {
            return false;
        }
    }
    w->instructions = n;
    return true;
}

void report(const char *what, uint64_t cycles, double seconds)
{
    double mhz = static_cast<double>(cycles) / seconds / 1e6;
    printf("cpu6502_bench: %-40s %11llu cycles in %7.3f s: %8.1f MHz emulated, %7.1f x real time\n", what,
           static_cast<unsigned long long>(cycles), seconds, mhz, mhz * 1e6 / REAL_HZ);
}

} // namespace

int main(int argc, char **argv)
{
    int repeats = argc > 1 ? atoi(argv[1]) : 3;
    if (repeats < 1) {
        repeats = 1;
    }
    Workload w = make_workload();
    w.instructions = BUILTIN_INSTRUCTIONS;
    if (w.functional && !measure_functional_length(&w)) {
        fprintf(stderr, "cpu6502_bench: the functional test never reached its success loop\n");
        return 1;
    }
    printf("cpu6502_bench: workload: %s, best of %d\n",
           w.functional ? "6502 functional test to its success loop" : "built-in loop (no testdata)", repeats);

    main_loop_setup();
    double best = 1e30;
    uint64_t cycles = 0;
    for (int i = 0; i < repeats; i++) {
        double seconds;
        cycles = run_main_loop(w, &seconds);
        best = seconds < best ? seconds : best;
    }
    report("8502 loop, C128 memory map, all RAM:", cycles, best);

    best = 1e30;
    for (int i = 0; i < repeats; i++) {
        double seconds;
        cycles = run_flat_core(w, &seconds);
        best = seconds < best ? seconds : best;
    }
    report("bare core over a flat array:", cycles, best);
    return 0;
}
