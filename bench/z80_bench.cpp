// Emulated speed of the Z80 core on the zexdoc exerciser, in emulated MHz
// (T-states per host second).
//
// Two instances of the same core: over a flat 64 KB array, and through the
// machine's Z80 page tables (configuration 4: RAM bank 0). The workload is
// ../shared/testdata/z80/zexdoc.com run whole (about a minute per instance),
// its console output dropped; an optional argument bounds the run to that
// many million T-states (a part of the exerciser only).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/c128mem.h"
#include "z80/z80core.h"
#include "z80/z80mem.h"

#ifndef NUBO_TESTDATA_DIR
#define NUBO_TESTDATA_DIR ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

uint8_t flat[0x10000];
uint64_t tstates;
uint32_t opinfo_word;

struct FlatTraits {
    Z80_INLINE void clk_add(uint32_t n) { tstates += n; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(tstates); }
    Z80_INLINE uint32_t &opinfo() { return opinfo_word; }
    Z80_INLINE uint8_t read(uint32_t a) { return flat[a]; }
    Z80_INLINE void store(uint32_t a, uint8_t v) { flat[a] = v; }
    Z80_INLINE uint8_t in(uint32_t) { return 0xff; }
    Z80_INLINE void out(uint32_t, uint8_t) {}
};

struct TableTraits {
    Z80_INLINE void clk_add(uint32_t n) { tstates += n; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(tstates); }
    Z80_INLINE uint32_t &opinfo() { return opinfo_word; }
    Z80_INLINE uint8_t read(uint32_t a) { return z80mem_read(a); }
    Z80_INLINE void store(uint32_t a, uint8_t v) { z80mem_store(a, v); }
    Z80_INLINE uint8_t in(uint32_t) { return 0xff; }
    Z80_INLINE void out(uint32_t, uint8_t) {}
};

// zexdoc's BDOS calls return at once; the run stops at PC 0 or the bound.
template <class T> double run(T &t, uint8_t *(*poke)(uint32_t), uint64_t bound, bool *finished)
{
    Z80State s{};
    s.pc = 0x0100;
    s.sp = 0xf000;
    Z80Core<T> core{s, t};
    tstates = 0;
    auto start = Clock::now();
    while (tstates < bound) {
        if (s.pc == 0x0005) {
            uint32_t lo = t.read(s.sp);
            uint32_t hi = t.read((s.sp + 1) & 0xffff);
            s.sp = static_cast<uint16_t>(s.sp + 2);
            s.pc = static_cast<uint16_t>(lo | (hi << 8));
            tstates += 10;
            continue;
        }
        if (s.pc == 0x0000) {
            *finished = true;
            break;
        }
        core.step();
    }
    (void)poke;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(tstates) / seconds / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t millions = argc > 1 ? strtoull(argv[1], nullptr, 10) : 0;
    const uint64_t bound = millions ? millions * 1000000 : UINT64_MAX;
    std::string path = std::string(NUBO_TESTDATA_DIR) + "/z80/zexdoc.com";
    std::vector<uint8_t> program(0x10000 - 0x100);
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "z80_bench: %s is absent\n", path.c_str());
        return 77;
    }
    size_t n = fread(program.data(), 1, program.size(), f);
    fclose(f);

    memset(flat, 0, sizeof flat);
    memcpy(flat + 0x100, program.data(), n);
    flat[5] = 0xc3;
    flat[6] = 0x00;
    flat[7] = 0xf0;
    bool finished = false;
    FlatTraits ft;
    double flat_mhz = run(ft, nullptr, bound, &finished);
    printf("z80 core, flat RAM:     %8.1f MHz (%" "llu T-states%s)\n", flat_mhz,
           static_cast<unsigned long long>(tstates), finished ? ", whole run" : ", a part of the run only");

    c128mem_initialize_memory();
    z80mem_initialize();
    z80mem_config_set(4);
    // straight into RAM bank 0 (page zero and page one are not relocated):
    // stores through the tables would reach the MMU at $FF00-$FF04
    memset(flat, 0, sizeof flat);
    memcpy(flat + 0x100, program.data(), n);
    flat[5] = 0xc3;
    flat[6] = 0x00;
    flat[7] = 0xf0;
    memcpy(c128mem_ram, flat, sizeof flat);
    finished = false;
    TableTraits tt;
    double table_mhz = run(tt, nullptr, bound, &finished);
    printf("z80 core, page tables:  %8.1f MHz (%" "llu T-states%s)\n", table_mhz,
           static_cast<unsigned long long>(tstates), finished ? ", whole run" : ", a part of the run only");
    return 0;
}
