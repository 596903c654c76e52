// The peer for the Z80 figures: libz80ex (Debian's libz80ex-dev) running
// the zexdoc exerciser over a flat 64 KB array, as cpurun runs it for the
// suite (BDOS at $0005 returns at once, the run ends at PC 0). Prints the
// emulated MHz (T-states per host second); an optional argument bounds the
// run to that many million T-states, as cpurun's --max-cycles does, so that
// both run the same part of the exerciser. Never part of the emulator.

#include <z80ex/z80ex.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef NUBO_TESTDATA_DIR
#define NUBO_TESTDATA_DIR ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

uint8_t ram[0x10000];

Z80EX_BYTE mem_read(Z80EX_CONTEXT *, Z80EX_WORD addr, int, void *) { return ram[addr]; }
void mem_write(Z80EX_CONTEXT *, Z80EX_WORD addr, Z80EX_BYTE value, void *) { ram[addr] = value; }
Z80EX_BYTE port_read(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xff; }
void port_write(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
Z80EX_BYTE int_read(Z80EX_CONTEXT *, void *) { return 0xff; }

// Reads the exerciser to $0100; false when the file is absent or empty.
bool load(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    size_t n = fread(ram + 0x100, 1, sizeof ram - 0x100, f);
    fclose(f);
    return n > 0;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t millions = argc > 1 ? strtoull(argv[1], nullptr, 10) : 0;
    const uint64_t bound = millions ? millions * 1000000 : UINT64_MAX;
    std::string path = std::string(NUBO_TESTDATA_DIR) + "/z80/zexdoc.com";
    if (!load(path)) {
        printf("z80ex_bench: SKIP, %s is absent\n", path.c_str());
        return 77;
    }
    // BDOS: a jump to $F000, taken as a return before it runs
    ram[5] = 0xc3;
    ram[6] = 0x00;
    ram[7] = 0xf0;
    Z80EX_CONTEXT *cpu = z80ex_create(mem_read, nullptr, mem_write, nullptr, port_read, nullptr, port_write,
                                      nullptr, int_read, nullptr);
    if (!cpu) {
        fprintf(stderr, "z80ex_bench: libz80ex gave no CPU\n");
        return 1;
    }
    z80ex_reset(cpu);
    z80ex_set_reg(cpu, regPC, 0x0100);
    z80ex_set_reg(cpu, regSP, 0xffff);
    uint64_t tstates = 0;
    bool finished = false;
    auto start = Clock::now();
    while (tstates <= bound) {
        Z80EX_WORD pc = z80ex_get_reg(cpu, regPC);
        if (pc == 0x0005) {
            Z80EX_WORD sp = z80ex_get_reg(cpu, regSP);
            z80ex_set_reg(cpu, regPC, static_cast<Z80EX_WORD>(ram[sp] | ram[(sp + 1) & 0xffff] << 8));
            z80ex_set_reg(cpu, regSP, static_cast<Z80EX_WORD>(sp + 2));
            tstates += 10;
            continue;
        }
        if (pc == 0x0000) {
            finished = true;
            break;
        }
        tstates += static_cast<uint64_t>(z80ex_step(cpu));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    z80ex_destroy(cpu);
    printf("z80ex_bench libz80ex on zexdoc: %8.1f MHz (%" PRIu64 " T-states in %.2f s%s)\n",
           static_cast<double>(tstates) / seconds / 1e6, tstates, seconds,
           finished ? ", whole run" : ", a part of the run only");
    return 0;
}
