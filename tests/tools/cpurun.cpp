/*
 * cpurun: runs a raw program on one of the project's CPU cores over a flat
 * 64 KB RAM, with no machine around it. For test programs that report
 * through a loop to themselves or through trapped addresses.
 *
 *   cpurun --cpu 6502|z80 --load FILE@ADDR [--load FILE@ADDR ...] --pc ADDR
 *          [--trap ADDR:ACTION ...] [--expect ADDR=BYTE ...] [--poke ADDR=BYTE ...]
 *          [--max-cycles N]
 *
 * --poke stores a byte after the files are loaded (CP/M's BDOS jump, say).
 * FILE@prg loads a C64 PRG file at its own load address. Addresses and bytes
 * are hexadecimal ("$" or "0x" may stand before them). A trap is taken when
 * PC reaches its address, before the opcode there runs: pass (stop, exit 0),
 * fail (stop, exit 1), print (print A as PETSCII converted to ASCII, then
 * return as RTS does), rts (return as RTS does); with --cpu z80 the last two
 * are bdos (CP/M's console calls: C=2 prints E, C=9 prints the "$"-ended
 * string at DE; then return as RET does) and ret. For the Z80 the cycles
 * are T-states and a HALT counts as a loop to itself. Each --expect is checked
 * when a pass trap stops the run; a byte that differs fails it.
 *
 * Exit codes: 0 pass, 1 fail (a fail trap, a loop to itself elsewhere, a
 * JAM, a failed expectation), 2 more than --max-cycles, 3 bad arguments.
 * The last line is "PC=$xxxx cycles=N".
 */
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/charset.h"
#include "machine/6502core.h"
#include "z80/z80core.h"

namespace {

enum TrapAction : uint8_t { TRAP_NONE = 0, TRAP_PASS, TRAP_FAIL, TRAP_PRINT, TRAP_RTS, TRAP_BDOS, TRAP_RET };

enum ExitCode { EXIT_PASS = 0, EXIT_FAIL = 1, EXIT_CYCLES = 2, EXIT_USAGE = 3 };

struct Expectation {
    uint16_t address;
    uint8_t value;
};

// The flat RAM: the guard page and indexing past $FFFF land on zero page,
// exactly as 16-bit addresses do.
uint8_t ram[0x10000];
uint64_t cycles_high; // cycles beyond the 32-bit clock, counted at the wrap
uint32_t clk;
uint32_t last_opcode_info;
bool mid_line; // print output without its newline yet

// The clock and the opcode word are the traits' own: the run keeps them in
// host registers.
struct FlatTraits {
    static constexpr bool HAS_V_HOOKS = false;

    uint32_t clk = 0;
    uint32_t opinfo_word = 0;
    bool jammed = false;

    CPU6502_INLINE void clk_add(uint32_t n) { clk += n; }
    CPU6502_INLINE uint32_t &opinfo() { return opinfo_word; }
    CPU6502_INLINE void set_rmw(int) {}
    CPU6502_INLINE uint8_t read(uint32_t addr) { return ram[addr & 0xffff]; }
    CPU6502_INLINE void store(uint32_t addr, uint8_t value) { ram[addr & 0xffff] = value; }
    CPU6502_INLINE uint8_t zero_read(uint32_t addr) { return ram[addr & 0xff]; }
    CPU6502_INLINE void zero_store(uint32_t addr, uint8_t value) { ram[addr & 0xff] = value; }
    CPU6502_INLINE uint8_t *stack_page() { return ram + 0x100; }
    CPU6502_INLINE void jump(CpuRegs6502 &r, uint32_t pc) { r.pc = pc; }
    CPU6502_INLINE int brk(CpuRegs6502 &, uint32_t *)
    {
        clk += 7;
        return CPU6502_BRK_REAL;
    }
    CPU6502_INLINE void jam(CpuRegs6502 &) { jammed = true; }
    CPU6502_INLINE void v_test(CpuRegs6502 &) {}
    CPU6502_INLINE void v_clear(CpuRegs6502 &) {}
};

uint64_t z80_clk;

// The clock and the opcode word are the traits' own, as for the 6502.
struct FlatZ80Traits {
    uint64_t clk = 0;
    uint32_t opinfo_word = 0;

    Z80_INLINE void clk_add(uint32_t n) { clk += n; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(clk); }
    Z80_INLINE uint32_t &opinfo() { return opinfo_word; }
    Z80_INLINE uint8_t read(uint32_t addr) { return ram[addr & 0xffff]; }
    Z80_INLINE void store(uint32_t addr, uint8_t value) { ram[addr & 0xffff] = value; }
    // one load below the top of RAM
    Z80_INLINE uint32_t fetch4(uint32_t pc)
    {
        if (pc <= 0xfffc) [[likely]] {
            const uint8_t *p = ram + pc;
            return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        return ram[pc] | ram[(pc + 1) & 0xffff] << 8 | ram[(pc + 2) & 0xffff] << 16
               | static_cast<uint32_t>(ram[(pc + 3) & 0xffff]) << 24;
    }
    Z80_INLINE uint8_t in(uint32_t) { return 0xff; }
    Z80_INLINE void out(uint32_t, uint8_t) {}
};

void usage_error(const char *what, const char *argument)
{
    fprintf(stderr, "cpurun: %s%s%s\n", what, argument ? ": " : "", argument ? argument : "");
    fprintf(stderr, "usage: cpurun --cpu 6502|z80 --load FILE@ADDR [--load FILE@ADDR ...] --pc ADDR\n"
                    "              [--trap ADDR:pass|fail|print|rts|bdos|ret ...] [--expect ADDR=BYTE ...]\n"
                    "              [--poke ADDR=BYTE ...]\n"
                    "              [--max-cycles N]\n");
}

bool parse_hex(const std::string &text, uint32_t limit, uint32_t *out)
{
    const char *s = text.c_str();
    if (*s == '$') {
        s++;
    } else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
    }
    if (*s == '\0' || strlen(s) > 8) {
        return false;
    }
    uint32_t value = 0;
    for (; *s; s++) {
        int digit;
        if (*s >= '0' && *s <= '9') {
            digit = *s - '0';
        } else if (*s >= 'a' && *s <= 'f') {
            digit = *s - 'a' + 10;
        } else if (*s >= 'A' && *s <= 'F') {
            digit = *s - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (value > limit) {
        return false;
    }
    *out = value;
    return true;
}

bool parse_count(const char *text, uint64_t *out)
{
    if (*text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// Reads the whole file, bounded by what fits in the address space.
bool read_file(const std::string &name, std::vector<uint8_t> *data)
{
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) {
        return false;
    }
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data->insert(data->end(), buffer, buffer + n);
        if (data->size() > 0x10002) {
            break;
        }
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool load(const std::string &spec)
{
    size_t at = spec.rfind('@');
    if (at == std::string::npos || at == 0) {
        usage_error("--load needs FILE@ADDR", spec.c_str());
        return false;
    }
    std::string name = spec.substr(0, at);
    std::string where = spec.substr(at + 1);
    std::vector<uint8_t> data;
    if (!read_file(name, &data)) {
        usage_error("cannot read", name.c_str());
        return false;
    }
    uint32_t address;
    size_t offset = 0;
    if (where == "prg") {
        if (data.size() < 2) {
            usage_error("no load address in", name.c_str());
            return false;
        }
        address = data[0] | (data[1] << 8);
        offset = 2;
    } else if (!parse_hex(where, 0xffff, &address)) {
        usage_error("bad load address", where.c_str());
        return false;
    }
    size_t size = data.size() - offset;
    if (address + size > sizeof ram) {
        usage_error("does not fit below $10000", name.c_str());
        return false;
    }
    if (size > 0) {
        memcpy(ram + address, data.data() + offset, size);
    }
    return true;
}

bool parse_trap(const char *text, TrapAction *traps)
{
    std::string spec = text;
    size_t colon = spec.find(':');
    uint32_t address;
    if (colon == std::string::npos || !parse_hex(spec.substr(0, colon), 0xffff, &address)) {
        usage_error("--trap needs ADDR:ACTION", text);
        return false;
    }
    std::string action = spec.substr(colon + 1);
    if (action == "pass") {
        traps[address] = TRAP_PASS;
    } else if (action == "fail") {
        traps[address] = TRAP_FAIL;
    } else if (action == "print") {
        traps[address] = TRAP_PRINT;
    } else if (action == "rts") {
        traps[address] = TRAP_RTS;
    } else if (action == "bdos") {
        traps[address] = TRAP_BDOS;
    } else if (action == "ret") {
        traps[address] = TRAP_RET;
    } else {
        usage_error("unknown trap action", action.c_str());
        return false;
    }
    return true;
}

bool parse_expect(const char *text, std::vector<Expectation> *expect)
{
    std::string spec = text;
    size_t equals = spec.find('=');
    uint32_t address;
    uint32_t value;
    if (equals == std::string::npos || !parse_hex(spec.substr(0, equals), 0xffff, &address)
        || !parse_hex(spec.substr(equals + 1), 0xff, &value)) {
        usage_error("--expect needs ADDR=BYTE", text);
        return false;
    }
    expect->push_back({static_cast<uint16_t>(address), static_cast<uint8_t>(value)});
    return true;
}

uint64_t total_cycles(void) { return cycles_high + clk; }

// Inlined: the loop's registers stay out of memory.
__attribute__((always_inline)) inline void return_as_rts(FlatTraits &t, CpuRegs6502 &r)
{
    uint32_t lo = cpu6502_pull(t, r);
    uint32_t hi = cpu6502_pull(t, r);
    r.pc = ((lo | (hi << 8)) + 1) & 0xffff;
    t.clk += 6;
}

// Runs until a stop; the exit code. Inlined into run, so that the
// registers are a local there: byte stores to RAM may alias anything in
// memory and would reload them after every store.
__attribute__((always_inline)) inline int run_registers(FlatTraits &t, CpuRegs6502 &r, const TrapAction *traps,
                                                        const std::vector<Expectation> &expect,
                                                        uint64_t max_cycles)
{
    // below this clock neither the wrap nor the cycle bound is near: one
    // compare per instruction
    uint32_t check_clk = 0;
    for (;;) {
        if (t.clk >= check_clk) [[unlikely]] {
            if (t.clk >= 0x80000000u) {
                cycles_high += t.clk;
                t.clk = 0;
            }
            if (cycles_high + t.clk > max_cycles) {
                fprintf(stderr, "cpurun: more than %" PRIu64 " cycles\n", max_cycles);
                return EXIT_CYCLES;
            }
            uint64_t left = max_cycles - (cycles_high + t.clk); // the clock may go up to clk + left
            check_clk = left < 0x80000000u - t.clk ? static_cast<uint32_t>(t.clk + left + 1) : 0x80000000u;
        }
        uint32_t pc = r.pc & 0xffff;
        r.pc = pc;
        if (traps[pc] != TRAP_NONE) [[unlikely]] switch (traps[pc]) {
        case TRAP_NONE:
            break;
        case TRAP_PASS:
            for (const Expectation &e : expect) {
                if (ram[e.address] != e.value) {
                    fprintf(stderr, "cpurun: $%04X holds $%02X, expected $%02X\n", e.address,
                            ram[e.address], e.value);
                    return EXIT_FAIL;
                }
            }
            return EXIT_PASS;
        case TRAP_FAIL:
            fprintf(stderr, "cpurun: fail trap at $%04X\n", pc);
            return EXIT_FAIL;
        case TRAP_PRINT:
        {
            uint8_t c = charset_petscii_to_ascii(r.a, 0);
            putchar(c);
            mid_line = c != '\n';
        }
            return_as_rts(t, r);
            continue;
        case TRAP_RTS:
        case TRAP_BDOS: // refused for the 6502 by main
        case TRAP_RET:
            return_as_rts(t, r);
            continue;
        }
        uint32_t opcode = ram[pc];
        uint32_t op1 = ram[(pc + 1) & 0xffff];
        uint32_t op2 = ram[(pc + 2) & 0xffff];
        t.opinfo_word = opcode;
        cpu6502_execute(t, r, opcode, op1, op2);
        if (t.jammed) {
            fprintf(stderr, "cpurun: JAM at $%04X\n", pc);
            return EXIT_FAIL;
        }
        if ((r.pc & 0xffff) == pc) {
            fprintf(stderr, "cpurun: loop to itself at $%04X\n", pc);
            return EXIT_FAIL;
        }
    }
}

int run(CpuRegs6502 &regs, const TrapAction *traps, const std::vector<Expectation> &expect, uint64_t max_cycles)
{
    CpuRegs6502 r = regs;
    FlatTraits t;
    int status = run_registers(t, r, traps, expect, max_cycles);
    regs = r;
    clk = t.clk;
    return status;
}

bool check_expectations(const std::vector<Expectation> &expect)
{
    for (const Expectation &e : expect) {
        if (ram[e.address] != e.value) {
            fprintf(stderr, "cpurun: $%04X holds $%02X, expected $%02X\n", e.address, ram[e.address], e.value);
            return false;
        }
    }
    return true;
}

Z80_INLINE void z80_return_as_ret(Z80State &s, FlatZ80Traits &t)
{
    uint32_t lo = ram[s.sp];
    uint32_t hi = ram[(s.sp + 1) & 0xffff];
    s.sp = static_cast<uint16_t>(s.sp + 2);
    s.pc = static_cast<uint16_t>(lo | (hi << 8));
    t.clk += 10;
}

__attribute__((noinline)) void z80_print(uint8_t c)
{
    putchar(c);
    mid_line = c != '\n';
}

// CP/M's console output calls, the only ones test programs need.
Z80_INLINE void z80_bdos(Z80State &s, FlatZ80Traits &t)
{
    if (s.c == 2) {
        z80_print(s.e);
    } else if (s.c == 9) {
        uint32_t address = (s.d << 8) | s.e;
        for (uint32_t n = 0; n < 0x10000 && ram[address] != '$'; n++) {
            z80_print(ram[address]);
            address = (address + 1) & 0xffff;
        }
    }
    z80_return_as_ret(s, t);
}

// The registers, clock and opcode word are locals of one flattened loop:
// byte stores to RAM may alias anything whose address escapes, and would
// reload them after every store.
__attribute__((flatten)) int run_z80_registers(Z80State &regs, const TrapAction *traps,
                                               const std::vector<Expectation> &expect, uint64_t max_cycles)
{
    // a page without a trap is passed with one look at its flag
    bool trap_page[0x100] = {};
    for (uint32_t a = 0; a < 0x10000; a++) {
        trap_page[a >> 8] |= traps[a] != TRAP_NONE;
    }
    Z80State s = regs;
    FlatZ80Traits t;
    Z80Core<FlatZ80Traits> core{s, t};
    int status;
    for (;;) {
        if (t.clk > max_cycles) {
            fprintf(stderr, "cpurun: more than %" PRIu64 " cycles\n", max_cycles);
            status = EXIT_CYCLES;
            break;
        }
        uint32_t pc = s.pc;
        if (trap_page[pc >> 8] && traps[pc] != TRAP_NONE) [[unlikely]] {
            TrapAction action = traps[pc];
            if (action == TRAP_PASS) {
                status = check_expectations(expect) ? EXIT_PASS : EXIT_FAIL;
                break;
            }
            if (action == TRAP_FAIL) {
                fprintf(stderr, "cpurun: fail trap at $%04X\n", pc);
                status = EXIT_FAIL;
                break;
            }
            if (action == TRAP_PRINT) {
                z80_print(s.a);
                z80_return_as_ret(s, t);
            } else if (action == TRAP_BDOS) {
                z80_bdos(s, t);
            } else { // rts, ret
                z80_return_as_ret(s, t);
            }
            continue;
        }
        core.step();
        // a block instruction repeats on its own address; anything else
        // that stays there (a HALT, a jump to itself) never leaves
        if (s.pc == pc && ram[pc] != 0xed) [[unlikely]] {
            fprintf(stderr, "cpurun: loop to itself at $%04X\n", pc);
            status = EXIT_FAIL;
            break;
        }
    }
    regs = s;
    z80_clk = t.clk;
    last_opcode_info = t.opinfo_word;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    static TrapAction traps[0x10000];
    std::vector<Expectation> expect;
    std::vector<Expectation> pokes;
    std::string cpu;
    bool have_pc = false;
    bool have_load = false;
    uint32_t start_pc = 0;
    uint64_t max_cycles = UINT64_MAX;

    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        bool takes_value = option == "--cpu" || option == "--load" || option == "--pc"
                           || option == "--trap" || option == "--expect" || option == "--poke"
                           || option == "--max-cycles";
        if (!takes_value) {
            usage_error("unknown option", argv[i]);
            return EXIT_USAGE;
        }
        if (i + 1 >= argc) {
            usage_error("missing value of", argv[i]);
            return EXIT_USAGE;
        }
        const char *value = argv[++i];
        if (option == "--cpu") {
            cpu = value;
        } else if (option == "--load") {
            if (!load(value)) {
                return EXIT_USAGE;
            }
            have_load = true;
        } else if (option == "--pc") {
            if (!parse_hex(value, 0xffff, &start_pc)) {
                usage_error("bad --pc", value);
                return EXIT_USAGE;
            }
            have_pc = true;
        } else if (option == "--trap") {
            if (!parse_trap(value, traps)) {
                return EXIT_USAGE;
            }
        } else if (option == "--expect") {
            if (!parse_expect(value, &expect)) {
                return EXIT_USAGE;
            }
        } else if (option == "--poke") {
            if (!parse_expect(value, &pokes)) {
                return EXIT_USAGE;
            }
        } else if (!parse_count(value, &max_cycles)) {
            usage_error("bad --max-cycles", value);
            return EXIT_USAGE;
        }
    }
    if (cpu != "6502" && cpu != "z80") {
        usage_error(cpu.empty() ? "--cpu is missing" : "unknown CPU", cpu.empty() ? nullptr : cpu.c_str());
        return EXIT_USAGE;
    }
    if (!have_load || !have_pc) {
        usage_error(have_load ? "--pc is missing" : "--load is missing", nullptr);
        return EXIT_USAGE;
    }

    // both CPUs run over the same RAM: the pokes go in before either starts
    for (const Expectation &p : pokes) {
        ram[p.address] = p.value;
    }
    if (cpu == "z80") {
        Z80State s = {};
        s.pc = static_cast<uint16_t>(start_pc);
        s.sp = 0xffff;
        int status = run_z80_registers(s, traps, expect, max_cycles);
        fflush(stdout);
        if (mid_line) {
            putchar('\n');
        }
        printf("PC=$%04X cycles=%" PRIu64 "\n", static_cast<unsigned int>(s.pc), z80_clk);
        return status;
    }

    for (uint32_t a = 0; a < 0x10000; a++) {
        if (traps[a] == TRAP_BDOS || traps[a] == TRAP_RET) {
            usage_error("bdos and ret are Z80 trap actions", nullptr);
            return EXIT_USAGE;
        }
    }

    CpuRegs6502 r = {};
    r.pc = start_pc;
    r.sp = 0xff;
    r.p = CPU6502_P_I;
    r.z_source = 1;
    int status = run(r, traps, expect, max_cycles);
    fflush(stdout);
    if (mid_line) {
        putchar('\n');
    }
    printf("PC=$%04X cycles=%" PRIu64 "\n", static_cast<unsigned int>(r.pc & 0xffff), total_cycles());
    return status;
}
