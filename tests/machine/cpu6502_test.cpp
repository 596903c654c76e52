// The 6502 instruction set, run through a recording instance of the core:
// every access is logged with its cycle (clock minus the clock at the
// opcode fetch), so access order, dummy accesses and cycle counts can be
// compared against the hardware's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/6502core.h"

namespace {

// 'R' and 'W' go through the page tables, 'r' and 'w' are zero page.
struct Access {
    int offset; // -1: any cycle (zero-page reads have no side effects)
    char kind;
    // Wider than 16 bits on purpose: the address is logged as the core passed it, so an indexed
    // read past $FFFF shows up as $10010 and not as the $0010 it is served from.
    uint32_t addr;
    // The state of the flag at the moment of the access. It defaults to false so that table rows
    // name it only for the store of a read-modify-write opcode; the reads of such an opcode are
    // expected with the flag clear.
    bool rmw = false;
};

// Renders a log for failure messages. {3, 'R', 0x1200} becomes " R@+3:$1200", and a row whose
// cycle is left open, {-1, 'r', 0x40}, becomes " r@*:$40".
std::string describe(const std::vector<Access> &list)
{
    std::ostringstream out;
    for (const Access &a : list) {
        out << " " << a.kind << "@";
        if (a.offset < 0) {
            out << "*";
        } else {
            out << "+" << a.offset;
        }
        // The stream goes back to decimal after the address, because the base is sticky and the
        // next entry's offset would otherwise print in hex.
        out << ":$" << std::hex << a.addr << std::dec << (a.rmw ? "(rmw)" : "");
    }
    return out.str();
}

// Compares entry by entry, so a missing, additional or reordered access fails as much as a wrong
// address. The two arguments are not interchangeable: a negative offset works as a wildcard only
// in expected.
bool matches(const std::vector<Access> &expected, const std::vector<Access> &got)
{
    if (expected.size() != got.size()) {
        return false;
    }
    for (size_t i = 0; i < expected.size(); i++) {
        const Access &e = expected[i];
        const Access &g = got[i];
        if (e.kind != g.kind || e.addr != g.addr || e.rmw != g.rmw
            || (e.offset >= 0 && e.offset != g.offset)) {
            return false;
        }
    }
    return true;
}

// The machine state that the traits, step() and the tests share. It outlives the traits object,
// which step() builds anew for each instruction, so a test can run several instructions on one
// TestCpu and look at registers and memory in between.
struct TestCpu {
    uint8_t mem[0x10000];
    CpuRegs6502 r;
    uint32_t clk;
    // Clock at the start of the current instruction, set by step(). Both the logged offsets and
    // cycles() are relative to it, so they describe the last instruction only.
    uint32_t t0;
    // The last-opcode word: the opcode in the low byte, with the interrupt timing marks above it.
    // step() reloads it, so marks found after a step were made by that instruction.
    uint32_t opinfo;
    int rmw;
    std::vector<Access> log;
    // What the brk hook answers. CPU6502_BRK_REAL lets the core push and go through the vector;
    // CPU6502_BRK_REPLACE makes it run the bytes in brk_replacement instead.
    int brk_how = CPU6502_BRK_REAL;
    // Opcode in bits 0-7, then the two operand bytes, low one first: LDA $1234 is packed as
    // $1234AD.
    uint32_t brk_replacement = 0;
    // The three counters below are not reset by step(); they add up over the life of a TestCpu, so
    // a test that expects exact counts needs a fresh one for each case.
    int jams = 0;
    int v_tests = 0;
    int v_clears = 0;
};

// The memory, clock and hook interface the core is instantiated with. It holds nothing but a
// pointer, so whatever the core does through it lands in the TestCpu. V_HOOKS reaches the core as
// a compile-time constant, which gives two separate instances of the instruction set.
template <bool V_HOOKS> struct RecordingTraits {
    static constexpr bool HAS_V_HOOKS = V_HOOKS;
    TestCpu *c;

    void clk_add(uint32_t n) { c->clk += n; }
    // Returned by reference because the core also writes to this word: the interrupt marks the
    // tests look for are set through it.
    uint32_t &opinfo() { return c->opinfo; }
    void set_rmw(int on) { c->rmw = on; }
    // Accepts addresses up to the end of the guard page and serves them from the bottom of memory:
    // $10010 returns mem[$0010]. EXPECT_LE does not stop the test, so the mask also keeps the
    // index inside the array after a failed check.
    uint8_t read(uint32_t addr)
    {
        EXPECT_LE(addr, CPU6502_GUARD_END) << "past the guard page";
        c->log.push_back({static_cast<int>(c->clk - c->t0), 'R', addr, c->rmw != 0});
        return c->mem[addr & 0xffff];
    }
    void store(uint32_t addr, uint8_t value)
    {
        EXPECT_LE(addr, CPU6502_GUARD_END) << "past the guard page";
        c->log.push_back({static_cast<int>(c->clk - c->t0), 'W', addr, c->rmw != 0});
        c->mem[addr & 0xffff] = value;
    }
    // Zero-page accesses are logged in lower case and have to arrive already wrapped: for $F0,X
    // with X = $20 the core must pass $10. An address of $110 fails the check, and the mask merely
    // keeps the lookup in range.
    uint8_t zero_read(uint32_t addr)
    {
        EXPECT_LE(addr, 0xffu);
        c->log.push_back({static_cast<int>(c->clk - c->t0), 'r', addr, c->rmw != 0});
        return c->mem[addr & 0xff];
    }
    void zero_store(uint32_t addr, uint8_t value)
    {
        EXPECT_LE(addr, 0xffu);
        c->log.push_back({static_cast<int>(c->clk - c->t0), 'w', addr, c->rmw != 0});
        c->mem[addr & 0xff] = value;
    }
    // Hands out a raw pointer to page 1, so pushes and pulls bypass the log. That is why PHA, PLA
    // and RTI expect an empty access list and JSR lists just its operand read.
    uint8_t *stack_page() { return c->mem + 0x100; }
    // The target is stored as it comes, without a mask, so the core has to wrap it to 16 bits
    // before calling.
    void jump(CpuRegs6502 &r, uint32_t pc)
    {
        EXPECT_LE(pc, 0xffffu);
        r.pc = pc;
    }
    int brk(CpuRegs6502 &, uint32_t *replacement)
    {
        // The hook charges the seven cycles itself, ahead of the core's vector reads. Both reads
        // are therefore logged at offset 7, unlike other reads, which come before the last cycle
        // is added.
        c->clk += 7;
        *replacement = c->brk_replacement;
        return c->brk_how;
    }
    // Counts and nothing else: neither the clock nor pc moves, which is what the JAM test relies
    // on.
    void jam(CpuRegs6502 &) { c->jams++; }
    void v_test(CpuRegs6502 &) { c->v_tests++; }
    void v_clear(CpuRegs6502 &) { c->v_clears++; }
};

// Runs one instruction at c.r.pc. The opcode and its two following bytes are taken straight from
// mem, not through read(), so instruction fetches do not appear in the log. The clock and the
// registers carry on from the step before; the log and the opcode word start over.
template <bool V_HOOKS = false> void step(TestCpu &c)
{
    RecordingTraits<V_HOOKS> t{&c};
    uint32_t pc = c.r.pc;
    c.t0 = c.clk;
    c.log.clear();
    c.opinfo = c.mem[pc & 0xffff];
    // Three bytes are passed whatever the instruction's length. Each address is masked separately,
    // so an instruction at $FFFF takes its operands from $0000 and $0001.
    cpu6502_execute(t, c.r, c.mem[pc & 0xffff], c.mem[(pc + 1) & 0xffff], c.mem[(pc + 2) & 0xffff]);
}

// A fresh CPU at $1000 with the clock at 100, all registers 0, SP $FF.
std::unique_ptr<TestCpu> make_cpu()
{
    // make_unique value-initialises the object, which also zeroes opinfo and rmw; no line below
    // sets them. It also keeps the 64 KB memory array off the test's stack.
    auto c = std::make_unique<TestCpu>();
    memset(c->mem, 0, sizeof c->mem);
    c->r = CpuRegs6502{};
    c->r.pc = 0x1000;
    c->r.sp = 0xff;
    // Z is held as a source value and counts as set when that value is 0, so a CPU with Z clear
    // needs something nonzero here.
    c->r.z_source = 1;
    c->clk = 100;
    return c;
}

// Wraps at the top of memory: two bytes put at $FFFF land at $FFFF and $0000.
void put(TestCpu &c, uint32_t addr, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        c.mem[addr++ & 0xffff] = b;
    }
}

uint32_t cycles(const TestCpu &c) { return c.clk - c.t0; }
// N and Z come from two separate source bytes, so both can be set at once, as after pulling a
// status of $82. C and V are plain bits in p.
bool flag_n(const CpuRegs6502 &r) { return (r.n_source & 0x80) != 0; }
bool flag_z(const CpuRegs6502 &r) { return r.z_source == 0; }
bool flag_c(const CpuRegs6502 &r) { return (r.p & CPU6502_P_C) != 0; }
bool flag_v(const CpuRegs6502 &r) { return (r.p & CPU6502_P_V) != 0; }

// --- access order per addressing-mode class

struct PatternCase {
    const char *name;
    std::vector<uint8_t> code; // at $1000
    uint8_t x, y;
    std::vector<std::pair<uint8_t, uint8_t>> zp; // zero-page bytes
    // Only what goes through the traits' access functions is listed. Instruction fetches and stack
    // traffic are absent, which leaves the list empty for JMP abs or PHA.
    std::vector<Access> expected;
    uint32_t cycles;
};

TEST(Cpu6502AccessOrder, EachAddressingModeClassAccessesAtItsCycles)
{
    // The same pointer twice, because the two indirect modes look in different places: (zp),Y
    // takes it from $40, while (zp,X) with X = 2 takes it from $42.
    const std::vector<std::pair<uint8_t, uint8_t>> ptr1234
        = {{0x40, 0x34}, {0x41, 0x12}, {0x42, 0x34}, {0x43, 0x12}};
    // Points at the last byte of a page, so Y = 1 crosses: the first read goes to $1200, the carry
    // not yet applied, and the next access to $1300.
    const std::vector<std::pair<uint8_t, uint8_t>> ptr12ff = {{0x40, 0xff}, {0x41, 0x12}};
    // Reads are logged before their cycle is added and stores after it. The last read of an
    // N-cycle instruction therefore stands at N - 1 and its store at N: LDA abs reads at 3 of 4,
    // STA abs stores at 4 of 4. Indexed stores read first even without a crossing, so STA abs,X
    // takes 5 cycles with X = 0 as well.
    const PatternCase cases[] = {
        {"implied NOP", {0xea}, 0, 0, {}, {}, 2},
        {"immediate LDA #", {0xa9, 0x12}, 0, 0, {}, {}, 2},
        {"zp read LDA $40", {0xa5, 0x40}, 0, 0, {}, {{-1, 'r', 0x40}}, 3},
        {"zp read BIT $40", {0x24, 0x40}, 0, 0, {}, {{-1, 'r', 0x40}}, 3},
        {"zp store STA $40", {0x85, 0x40}, 0, 0, {}, {{3, 'w', 0x40}}, 3},
        {"zp rmw INC $40", {0xe6, 0x40}, 0, 0, {}, {{-1, 'r', 0x40}, {5, 'w', 0x40, true}}, 5},
        {"zp,X read wraps in page 0", {0xb5, 0xf0}, 0x20, 0, {}, {{-1, 'r', 0x10}}, 4},
        {"zp,X store", {0x95, 0xf0}, 0x20, 0, {}, {{4, 'w', 0x10}}, 4},
        {"zp,X rmw ASL", {0x16, 0xf0}, 0x20, 0, {}, {{-1, 'r', 0x10}, {6, 'w', 0x10, true}}, 6},
        {"zp,Y read LDX", {0xb6, 0xf0}, 0, 0x20, {}, {{-1, 'r', 0x10}}, 4},
        {"zp,Y store STX", {0x96, 0xf0}, 0, 0x20, {}, {{4, 'w', 0x10}}, 4},
        {"abs read", {0xad, 0x34, 0x12}, 0, 0, {}, {{3, 'R', 0x1234}}, 4},
        {"abs store", {0x8d, 0x34, 0x12}, 0, 0, {}, {{4, 'W', 0x1234}}, 4},
        {"abs rmw INC", {0xee, 0x34, 0x12}, 0, 0, {}, {{3, 'R', 0x1234}, {6, 'W', 0x1234, true}}, 6},
        {"abs,X read no crossing", {0xbd, 0x34, 0x12}, 1, 0, {}, {{3, 'R', 0x1235}}, 4},
        {"abs,X read X=0", {0xbd, 0xff, 0x12}, 0, 0, {}, {{3, 'R', 0x12ff}}, 4},
        {"abs,X read crossing", {0xbd, 0xff, 0x12}, 1, 0, {}, {{3, 'R', 0x1200}, {4, 'R', 0x1300}}, 5},
        {"abs,Y read crossing", {0xb9, 0xff, 0x12}, 0, 1, {}, {{3, 'R', 0x1200}, {4, 'R', 0x1300}}, 5},
        {"abs,X store X=0 reads first",
         {0x9d, 0xff, 0x12},
         0,
         0,
         {},
         {{3, 'R', 0x12ff}, {5, 'W', 0x12ff}},
         5},
        {"abs,X store crossing", {0x9d, 0xff, 0x12}, 1, 0, {}, {{3, 'R', 0x1200}, {5, 'W', 0x1300}}, 5},
        {"abs,Y store crossing", {0x99, 0xff, 0x12}, 0, 1, {}, {{3, 'R', 0x1200}, {5, 'W', 0x1300}}, 5},
        {"abs,X rmw crossing",
         {0xfe, 0xff, 0x12},
         1,
         0,
         {},
         {{3, 'R', 0x1200}, {4, 'R', 0x1300}, {7, 'W', 0x1300, true}},
         7},
        {"abs,X rmw no crossing",
         {0x1e, 0x34, 0x12},
         1,
         0,
         {},
         {{3, 'R', 0x1235}, {4, 'R', 0x1235}, {7, 'W', 0x1235, true}},
         7},
        {"abs,Y rmw SLO",
         {0x1b, 0xff, 0x12},
         0,
         1,
         {},
         {{3, 'R', 0x1200}, {4, 'R', 0x1300}, {7, 'W', 0x1300, true}},
         7},
        {"(zp,X) read", {0xa1, 0x40}, 2, 0, ptr1234, {{-1, 'r', 0x42}, {-1, 'r', 0x43}, {5, 'R', 0x1234}}, 6},
        {"(zp,X) store",
         {0x81, 0x40},
         2,
         0,
         ptr1234,
         {{-1, 'r', 0x42}, {-1, 'r', 0x43}, {6, 'W', 0x1234}},
         6},
        {"(zp,X) rmw SLO",
         {0x03, 0x40},
         2,
         0,
         ptr1234,
         {{-1, 'r', 0x42}, {-1, 'r', 0x43}, {5, 'R', 0x1234}, {8, 'W', 0x1234, true}},
         8},
        {"(zp,X) pointer wraps in page 0",
         {0xa1, 0xff},
         0,
         0,
         {{0xff, 0x34}, {0x00, 0x12}},
         {{-1, 'r', 0xff}, {-1, 'r', 0x00}, {5, 'R', 0x1234}},
         6},
        {"(zp),Y read no crossing",
         {0xb1, 0x40},
         0,
         1,
         ptr1234,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1235}},
         5},
        {"(zp),Y read crossing",
         {0xb1, 0x40},
         0,
         1,
         ptr12ff,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1200}, {5, 'R', 0x1300}},
         6},
        {"(zp),Y store",
         {0x91, 0x40},
         0,
         1,
         ptr1234,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1235}, {6, 'W', 0x1235}},
         6},
        {"(zp),Y store crossing",
         {0x91, 0x40},
         0,
         1,
         ptr12ff,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1200}, {6, 'W', 0x1300}},
         6},
        {"(zp),Y rmw DCP",
         {0xd3, 0x40},
         0,
         1,
         ptr12ff,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1200}, {5, 'R', 0x1300}, {8, 'W', 0x1300, true}},
         8},
        {"LDA ($FF),Y takes the pointer from $FF and $00",
         {0xb1, 0xff},
         0,
         0,
         {{0xff, 0x34}, {0x00, 0x12}},
         {{-1, 'r', 0xff}, {-1, 'r', 0x00}, {4, 'R', 0x1234}},
         5},
        {"NOOP zp", {0x04, 0x40}, 0, 0, {}, {}, 3},
        {"NOOP zp,X", {0x14, 0x40}, 1, 0, {}, {}, 4},
        {"NOOP abs", {0x0c, 0x34, 0x12}, 0, 0, {}, {{3, 'R', 0x1234}}, 4},
        {"NOOP abs,X crossing", {0x1c, 0xff, 0x12}, 1, 0, {}, {{3, 'R', 0x1200}, {4, 'R', 0x1300}}, 5},
        {"LDA $FFF0,X reaches zero page through the guard page",
         {0xbd, 0xf0, 0xff},
         0x20,
         0,
         {},
         {{3, 'R', 0xff10}, {4, 'R', 0x10010}},
         5},
        {"JMP ($10FF) takes its high byte from $1000",
         {0x6c, 0xff, 0x10},
         0,
         0,
         {},
         {{3, 'R', 0x10ff}, {4, 'R', 0x1000}},
         5},
        {"JMP abs", {0x4c, 0x34, 0x12}, 0, 0, {}, {}, 3},
        {"PHA", {0x48}, 0, 0, {}, {}, 3},
        {"PLA", {0x68}, 0, 0, {}, {}, 4},
        {"PHP", {0x08}, 0, 0, {}, {}, 3},
        {"PLP", {0x28}, 0, 0, {}, {}, 4},
        {"JSR reads its high byte last", {0x20, 0x45, 0x23}, 0, 0, {}, {{5, 'R', 0x1002}}, 6},
        {"RTI", {0x40}, 0, 0, {}, {}, 6},
        {"BRK reads the vector high byte first",
         {0x00, 0x00},
         0,
         0,
         {},
         {{7, 'R', 0xffff}, {7, 'R', 0xfffe}},
         7},
    };
    for (const PatternCase &pc : cases) {
        auto c = make_cpu();
        for (size_t i = 0; i < pc.code.size(); i++) {
            c->mem[0x1000 + i] = pc.code[i];
        }
        // Written after the code and before the step; addresses are bytes, so these entries cannot
        // touch the program at $1000.
        for (auto [addr, value] : pc.zp) {
            c->mem[addr] = value;
        }
        c->r.x = pc.x;
        c->r.y = pc.y;
        step(*c);
        EXPECT_TRUE(matches(pc.expected, c->log))
            << pc.name << "\n  expected:" << describe(pc.expected) << "\n  got:     " << describe(c->log);
        EXPECT_EQ(cycles(*c), pc.cycles) << pc.name;
        // A flag left set would mark the accesses of the next instruction as read-modify-write
        // too.
        EXPECT_EQ(c->rmw, 0) << pc.name << ": the flag stays set";
    }
}

// The pointer's low byte is incremented without a carry into the high byte, so the target is $78
// from $10FF and $6C from $1000. With a carry it would be $9978.
TEST(Cpu6502AccessOrder, JmpIndirectWrapsThePointerWithinItsPage)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0x6c, 0xff, 0x10});
    c->mem[0x10ff] = 0x78;
    c->mem[0x1100] = 0x99; // the wrong high byte
    c->mem[0x1000] = 0x6c;  // $1000 is the high byte: the opcode itself
    step(*c);
    EXPECT_EQ(c->r.pc, 0x6c78u);
}

// $FFF0 + $20 is $10010. The first read uses the high byte without the carry, $FF10, and its $11
// is dropped; the second goes through the guard page to $0010. The two different values show which
// read ended up in A.
TEST(Cpu6502AccessOrder, IndexedReadPastFfffIsMadeThroughTheGuardPage)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0xbd, 0xf0, 0xff}); // LDA $FFF0,X
    c->mem[0x10] = 0x5a;
    c->mem[0xff10] = 0x11;
    c->r.x = 0x20;
    step(*c);
    EXPECT_EQ(c->r.a, 0x5a);
    EXPECT_EQ(cycles(*c), 5u);
}

// --- read-modify-write

TEST(Cpu6502ReadModifyWrite, StoresOnceWithTheFlagSetDuringTheStore)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> code;
        uint8_t before, after;
    };
    // C is clear at the start of each case, so the rotates bring in a 0: ROL $81 gives $02 and ROR
    // $81 gives $40. The combined opcodes leave the same byte in memory as their plain
    // counterparts, for instance SLO as ASL.
    const Case cases[] = {
        {"INC $D019", {0xee, 0x19, 0xd0}, 0x81, 0x82},
        {"DEC $D019", {0xce, 0x19, 0xd0}, 0x00, 0xff},
        {"ASL $D019", {0x0e, 0x19, 0xd0}, 0x81, 0x02},
        {"LSR $D019", {0x4e, 0x19, 0xd0}, 0x81, 0x40},
        {"ROL $D019", {0x2e, 0x19, 0xd0}, 0x81, 0x02},
        {"ROR $D019", {0x6e, 0x19, 0xd0}, 0x81, 0x40},
        {"SLO $D019", {0x0f, 0x19, 0xd0}, 0x81, 0x02},
        {"RLA $D019", {0x2f, 0x19, 0xd0}, 0x81, 0x02},
        {"SRE $D019", {0x4f, 0x19, 0xd0}, 0x81, 0x40},
        {"RRA $D019", {0x6f, 0x19, 0xd0}, 0x81, 0x40},
        {"DCP $D019", {0xcf, 0x19, 0xd0}, 0x81, 0x80},
        {"ISB $D019", {0xef, 0x19, 0xd0}, 0x81, 0x82},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        for (size_t i = 0; i < k.code.size(); i++) {
            c->mem[0x1000 + i] = k.code[i];
        }
        c->mem[0xd019] = k.before;
        step(*c);
        // Real NMOS hardware writes the unmodified value back before the result. Here that write
        // is no access of its own: a single store is expected, at the last cycle and with the flag
        // set.
        std::vector<Access> expected = {{3, 'R', 0xd019}, {6, 'W', 0xd019, true}};
        EXPECT_TRUE(matches(expected, c->log)) << k.name << ":" << describe(c->log);
        EXPECT_EQ(c->mem[0xd019], k.after) << k.name;
        EXPECT_EQ(c->rmw, 0) << k.name;
    }
}

// --- control flow

TEST(Cpu6502Branch, CostsTwoThreeOrFourCyclesAndMarksTheSamePageCase)
{
    struct Case {
        const char *name;
        uint32_t pc;
        uint8_t opcode, offset;
        uint8_t z_source;
        uint32_t cycles;
        uint32_t pc_after;
        // Whether the opcode word must carry CPU6502_OPINFO_DELAYS_INTERRUPT. Only a taken branch
        // that stays in its page sets it; an untaken one and one that changes page do not.
        bool delays;
        std::vector<Access> expected;
    };
    // Displacements count from the byte after the branch. From $10F0, $20 leads to $10F2 + $20 =
    // $1112: a dummy read of the next opcode at $10F2, another at $1012 where the high byte is
    // still the old one, 4 cycles in all. From $0000, $80 means -128, and $0002 - $80 wraps to
    // $FF82.
    const Case cases[] = {
        {"not taken", 0x1000, 0xd0, 0x10, 0, 2, 0x1002, false, {}},
        {"taken in the page", 0x1000, 0xd0, 0x10, 1, 3, 0x1012, true, {{2, 'R', 0x1002}}},
        {"taken backwards in the page", 0x1080, 0xf0, 0xf0, 0, 3, 0x1072, true, {{2, 'R', 0x1082}}},
        {"taken to the next page",
         0x10f0,
         0xd0,
         0x20,
         1,
         4,
         0x1112,
         false,
         {{2, 'R', 0x10f2}, {3, 'R', 0x1012}}},
        {"taken to the page before",
         0x1000,
         0xd0,
         0x80,
         1,
         4,
         0x0f82,
         false,
         {{2, 'R', 0x1002}, {3, 'R', 0x1082}}},
        {"taken from page 0 back past $0000",
         0x0000,
         0xd0,
         0x80,
         1,
         4,
         0xff82,
         false,
         {{2, 'R', 0x0002}, {3, 'R', 0x0082}}},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        c->r.pc = k.pc;
        put(*c, k.pc, {k.opcode, k.offset});
        c->r.z_source = k.z_source;
        step(*c);
        EXPECT_EQ(cycles(*c), k.cycles) << k.name;
        EXPECT_EQ(c->r.pc, k.pc_after) << k.name;
        EXPECT_EQ((c->opinfo & CPU6502_OPINFO_DELAYS_INTERRUPT) != 0, k.delays) << k.name;
        EXPECT_TRUE(matches(k.expected, c->log)) << k.name << ":" << describe(c->log);
    }
}

TEST(Cpu6502Branch, EachConditionTestsItsFlag)
{
    // Every condition appears once taken and once not. The values also pin down how the flags are
    // read: $7F in n_source is still positive, because only bit 7 counts, and 5 in z_source means
    // Z clear just as 1 does.
    struct Case {
        uint8_t opcode;
        uint8_t p, n_source, z_source;
        bool taken;
    };
    const Case cases[] = {
        {0x10, 0, 0x00, 1, true},  {0x10, 0, 0x80, 1, false}, {0x30, 0, 0x80, 1, true},
        {0x30, 0, 0x7f, 1, false}, {0x50, 0, 0, 1, true},     {0x50, CPU6502_P_V, 0, 1, false},
        {0x70, CPU6502_P_V, 0, 1, true}, {0x70, 0, 0, 1, false}, {0x90, 0, 0, 1, true},
        {0x90, CPU6502_P_C, 0, 1, false}, {0xb0, CPU6502_P_C, 0, 1, true}, {0xb0, 0, 0, 1, false},
        {0xd0, 0, 0, 5, true},     {0xd0, 0, 0, 0, false},    {0xf0, 0, 0, 0, true},
        {0xf0, 0, 0, 1, false},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        put(*c, 0x1000, {k.opcode, 0x10});
        c->r.p = k.p;
        c->r.n_source = k.n_source;
        c->r.z_source = k.z_source;
        step(*c);
        EXPECT_EQ(c->r.pc, k.taken ? 0x1012u : 0x1002u) << "opcode $" << std::hex << int(k.opcode);
    }
}

// JSR pushes $1002, the address of its own last byte, high byte first. RTS pulls that address,
// makes a dummy read there at offset 5 and adds one, which gives $1003, the instruction after the
// JSR.
TEST(Cpu6502Subroutine, JsrPushesItsLastByteAndRtsReturnsAfterIt)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0x20, 0x45, 0x23}); // JSR $2345
    c->mem[0x2345] = 0x60;               // RTS
    step(*c);
    EXPECT_EQ(c->r.pc, 0x2345u);
    EXPECT_EQ(cycles(*c), 6u);
    EXPECT_EQ(c->r.sp, 0xfd);
    EXPECT_EQ(c->mem[0x1ff], 0x10);
    EXPECT_EQ(c->mem[0x1fe], 0x02);

    step(*c);
    EXPECT_EQ(c->r.pc, 0x1003u);
    EXPECT_EQ(cycles(*c), 6u);
    EXPECT_EQ(c->r.sp, 0xff);
    EXPECT_TRUE(matches({{5, 'R', 0x1002}}, c->log)) << describe(c->log);
}

// The increment after the pull must wrap to 16 bits: $FFFF + 1 is $0000, not $10000.
TEST(Cpu6502Subroutine, RtsFromFfffReturnsToZero)
{
    auto c = make_cpu();
    c->mem[0x1000] = 0x60;
    c->r.sp = 0xfd;
    c->mem[0x1fe] = 0xff;
    c->mem[0x1ff] = 0xff;
    step(*c);
    EXPECT_EQ(c->r.pc, 0x0000u);
    EXPECT_TRUE(matches({{5, 'R', 0xffff}}, c->log)) << describe(c->log);
}

// The first push goes to $0100, SP wraps from $00 to $FF, the second goes to $01FF and SP ends at
// $FE. Neither push may leave page 1.
TEST(Cpu6502Subroutine, StackWrapsWithinItsPage)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0x20, 0x45, 0x23}); // JSR with SP at 0: pushes to $100 and $1FF
    c->r.sp = 0x00;
    step(*c);
    EXPECT_EQ(c->mem[0x100], 0x10);
    EXPECT_EQ(c->mem[0x1ff], 0x02);
    EXPECT_EQ(c->r.sp, 0xfe);
}

TEST(Cpu6502Subroutine, RtiPullsStatusThenPcWithoutTimingBits)
{
    auto c = make_cpu();
    c->mem[0x1000] = 0x40;
    c->r.sp = 0xfc;
    c->r.p = CPU6502_P_I;
    put(*c, 0x1fd, {0xc1, 0x34, 0x12}); // N, V and C; I, B and Z clear
    step(*c);
    EXPECT_EQ(c->r.pc, 0x1234u);
    // N and Z are moved to their source bytes, so bits 7 and 1 are taken out of p: $C1 leaves $41,
    // which is V and C.
    EXPECT_EQ(c->r.p, 0xc1 & 0x7d);
    EXPECT_TRUE(flag_n(c->r));
    EXPECT_FALSE(flag_z(c->r));
    EXPECT_EQ(c->opinfo & ~0xffu, 0u);
    EXPECT_EQ(cycles(*c), 6u);
}

TEST(Cpu6502Brk, RealBrkPushesPcPlusTwoWithBAndJumpsThroughFffe)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0x00, 0x99});
    put(*c, 0xfffe, {0x00, 0x30});
    c->r.p = CPU6502_P_C;
    c->r.z_source = 0;
    step(*c);
    EXPECT_EQ(c->r.pc, 0x3000u);
    EXPECT_EQ(cycles(*c), 7u);
    EXPECT_EQ(c->mem[0x1ff], 0x10);
    EXPECT_EQ(c->mem[0x1fe], 0x02);
    EXPECT_EQ(c->mem[0x1fd], CPU6502_P_C | CPU6502_P_Z | CPU6502_P_B | CPU6502_P_5);
    EXPECT_TRUE(c->r.p & CPU6502_P_I);
    EXPECT_TRUE(c->r.p & CPU6502_P_B) << "B stays set in P";
}

TEST(Cpu6502Brk, ReplacementBytesRunInPlaceOfTheBrk)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0x00, 0x00, 0x00});
    c->mem[0x1234] = 0x77;
    c->brk_how = CPU6502_BRK_REPLACE;
    c->brk_replacement = 0xad | (0x34 << 8) | (0x12 << 16); // LDA $1234
    step(*c);
    EXPECT_EQ(c->r.a, 0x77);
    EXPECT_EQ(c->r.pc, 0x1003u);
    EXPECT_EQ(c->r.sp, 0xff) << "nothing pushed";
}

// The same opcodes that have 0 in nmos_cycles, which is why the all-opcodes test can skip them.
TEST(Cpu6502Jam, EveryJamOpcodeGoesToTheHookAndLeavesPc)
{
    for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xb2, 0xd2, 0xf2}) {
        auto c = make_cpu();
        c->mem[0x1000] = op;
        step(*c);
        EXPECT_EQ(c->jams, 1) << int(op);
        EXPECT_EQ(c->r.pc, 0x1000u) << int(op);
        EXPECT_EQ(cycles(*c), 0u) << int(op);
    }
}

// --- status model

TEST(Cpu6502Status, ComposesAndDecomposesTheStatusByte)
{
    CpuRegs6502 r{};
    r.p = 0x4d; // V, D, I, C
    r.n_source = 0x80;
    r.z_source = 0;
    // N and Z together, which no single result byte could produce, show that the two source bytes
    // are read independently. The composed value is $EF.
    EXPECT_EQ(cpu6502_compose_status(r), 0x4d | 0x80 | 0x20 | 0x02);
    r.n_source = 0x7f;
    r.z_source = 0x80;
    r.p = 0x00;
    EXPECT_EQ(cpu6502_compose_status(r), 0x20) << "bit 5 always reads set";

    struct Case {
        uint8_t s, p;
        bool n, z;
    };
    // Decomposing removes bits 7 and 1 from p and keeps the rest, B and bit 5 included: $FF leaves
    // $7D and $31 stays $31. $82 leaves an empty p with both N and Z set.
    for (Case k : {Case{0xff, 0x7d, true, true}, Case{0x00, 0x00, false, false}, Case{0x82, 0x00, true, true},
                   Case{0x31, 0x31, false, false}}) {
        cpu6502_decompose_status(r, k.s);
        EXPECT_EQ(r.p, k.p) << int(k.s);
        EXPECT_EQ(flag_n(r), k.n) << int(k.s);
        EXPECT_EQ(flag_z(r), k.z) << int(k.s);
    }
}

TEST(Cpu6502Status, PhpPushesBAndBit5)
{
    auto c = make_cpu();
    c->mem[0x1000] = 0x08;
    c->r.p = 0;
    c->r.z_source = 1;
    step(*c);
    EXPECT_EQ(c->mem[0x1ff], 0x30);
}

TEST(Cpu6502Status, SeiCliAndPlpMarkTheIChangeInTheLastOpcodeWord)
{
    struct Case {
        const char *name;
        uint8_t opcode;
        uint8_t p_before;
        uint8_t pulled;
        uint32_t bits;
    };
    const Case cases[] = {
        {"SEI with I clear", 0x78, 0, 0, CPU6502_OPINFO_SETS_I},
        {"SEI with I set", 0x78, CPU6502_P_I, 0, 0},
        {"CLI with I set", 0x58, CPU6502_P_I, 0, CPU6502_OPINFO_CLEARS_I},
        {"CLI with I clear", 0x58, 0, 0, 0},
        {"PLP clearing I", 0x28, CPU6502_P_I, 0x00, CPU6502_OPINFO_CLEARS_I},
        {"PLP setting I", 0x28, 0, 0x04, CPU6502_OPINFO_SETS_I},
        {"PLP keeping I set", 0x28, CPU6502_P_I, 0x04, 0},
        {"PLP keeping I clear", 0x28, 0, 0x00, 0},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        c->mem[0x1000] = k.opcode;
        c->r.p = k.p_before;
        c->r.sp = 0xfe;
        // With SP at $FE the pull increments first and reads $01FF. SEI and CLI ignore this byte.
        c->mem[0x1ff] = k.pulled;
        step(*c);
        EXPECT_EQ(c->opinfo & 0x700, k.bits) << k.name;
        EXPECT_EQ(cycles(*c), k.opcode == 0x28 ? 4u : 2u) << k.name;
    }
}

// --- arithmetic

struct AluCase {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a, x, m; // m at $40
    uint8_t p;
    uint8_t a_after;
    int c_after, z_after, n_after, v_after; // -1: not checked
};

// Runs one instruction and checks A and the flags. The operand is either immediate, in code, or
// the byte m at $40, so one table can mix both kinds. Carry and decimal mode go in through p; a
// flag given as -1 is left out of the comparison.
void check_alu(const AluCase &k)
{
    auto c = make_cpu();
    for (size_t i = 0; i < k.code.size(); i++) {
        c->mem[0x1000 + i] = k.code[i];
    }
    c->r.a = k.a;
    c->r.x = k.x;
    c->r.p = k.p;
    c->mem[0x40] = k.m;
    step(*c);
    EXPECT_EQ(c->r.a, k.a_after) << k.name;
    if (k.c_after >= 0) {
        EXPECT_EQ(flag_c(c->r), k.c_after != 0) << k.name << ": C";
    }
    if (k.z_after >= 0) {
        EXPECT_EQ(flag_z(c->r), k.z_after != 0) << k.name << ": Z";
    }
    if (k.n_after >= 0) {
        EXPECT_EQ(flag_n(c->r), k.n_after != 0) << k.name << ": N";
    }
    if (k.v_after >= 0) {
        EXPECT_EQ(flag_v(c->r), k.v_after != 0) << k.name << ": V";
    }
}

TEST(Cpu6502Arithmetic, BinaryAdcAndSbc)
{
    // C is an inverted borrow for SBC. $00 - $01 with C set gives $FF and clears C; $10 - $00 with
    // C clear takes one more away, gives $0F and sets C. V reports signed overflow, as when $7F +
    // $01 turns into $80.
    const AluCase cases[] = {
        {"ADC 1+1", {0x69, 0x01}, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0},
        {"ADC carry out", {0x69, 0x01}, 0xff, 0, 0, 0, 0x00, 1, 1, 0, 0},
        {"ADC overflow", {0x69, 0x01}, 0x7f, 0, 0, 0, 0x80, 0, 0, 1, 1},
        {"ADC carry in", {0x69, 0x00}, 0x10, 0, 0, CPU6502_P_C, 0x11, 0, 0, 0, 0},
        {"SBC no borrow", {0xe9, 0x01}, 0x03, 0, 0, CPU6502_P_C, 0x02, 1, 0, 0, 0},
        {"SBC borrow", {0xe9, 0x01}, 0x00, 0, 0, CPU6502_P_C, 0xff, 0, 0, 1, 0},
        {"SBC overflow", {0xe9, 0x01}, 0x80, 0, 0, CPU6502_P_C, 0x7f, 1, 0, 0, 1},
        {"SBC borrow in", {0xe9, 0x00}, 0x10, 0, 0, 0, 0x0f, 1, 0, 0, 0},
        {"USBC is SBC", {0xeb, 0x01}, 0x00, 0, 0, CPU6502_P_C, 0xff, 0, 0, 1, 0},
    };
    for (const AluCase &k : cases) {
        check_alu(k);
    }
}

TEST(Cpu6502Arithmetic, DecimalAdcAndSbcAsTheNmosCpu)
{
    const uint8_t d = CPU6502_P_D;
    // $58 + $46 + 1: the low digits make 15, so 5 stays and 1 carries; the high digits make 5 + 4
    // + 1 = 10. N and V are taken at that point, from $A5, hence both set, and only then is the
    // high digit corrected to 0 with C out. For SBC the flags follow the binary difference: $00 -
    // $01 stores $99 but has N set from $FF.
    const AluCase cases[] = {
        // Z follows the plain sum $9A, N the sum $A0 before the correction
        {"ADC $99+$01", {0x69, 0x01}, 0x99, 0, 0, d, 0x00, 1, 0, 1, -1},
        {"ADC $99+$67: Z from the plain sum $00", {0x69, 0x67}, 0x99, 0, 0, d, 0x66, 1, 1, 0, 0},
        {"ADC $12+$34", {0x69, 0x34}, 0x12, 0, 0, d, 0x46, 0, 0, 0, 0},
        {"ADC $58+$46+C", {0x69, 0x46}, 0x58, 0, 0, d | CPU6502_P_C, 0x05, 1, 0, 1, 1},
        {"ADC $09+$01", {0x69, 0x01}, 0x09, 0, 0, d, 0x10, 0, 0, 0, 0},
        {"SBC $00-$01", {0xe9, 0x01}, 0x00, 0, 0, d | CPU6502_P_C, 0x99, 0, 0, 1, 0},
        {"SBC $46-$12", {0xe9, 0x12}, 0x46, 0, 0, d | CPU6502_P_C, 0x34, 1, 0, 0, 0},
        {"SBC $40-$13", {0xe9, 0x13}, 0x40, 0, 0, d | CPU6502_P_C, 0x27, 1, 0, 0, 0},
        {"SBC $32-$02-borrow", {0xe9, 0x02}, 0x32, 0, 0, d, 0x29, 1, 0, 0, 0},
        {"ISB decimal", {0xe7, 0x40}, 0x00, 0, 0x00, d | CPU6502_P_C, 0x99, 0, 0, 1, -1},
        {"RRA decimal", {0x67, 0x40}, 0x99, 0, 0x02, d, 0x00, 1, 0, 1, -1},
    };
    for (const AluCase &k : cases) {
        check_alu(k);
    }
}

TEST(Cpu6502Arithmetic, CompareAndBit)
{
    // The comparison for C is unsigned: $80 against $01 sets it, and N is clear because the
    // difference is $7F. BIT does not write C, so that column is -1 in its rows.
    const AluCase cases[] = {
        {"CMP equal", {0xc9, 0x40}, 0x40, 0, 0, 0, 0x40, 1, 1, 0, -1},
        {"CMP less", {0xc9, 0x41}, 0x40, 0, 0, 0, 0x40, 0, 0, 1, -1},
        {"CMP greater", {0xc9, 0x01}, 0x80, 0, 0, 0, 0x80, 1, 0, 0, -1},
        {"BIT N and V from memory, Z from A AND M", {0x24, 0x40}, 0x01, 0, 0xc0, 0, 0x01, -1, 1, 1, 1},
        {"BIT no bits", {0x24, 0x40}, 0xff, 0, 0x01, CPU6502_P_V, 0xff, -1, 0, 0, 0},
    };
    for (const AluCase &k : cases) {
        check_alu(k);
    }
}

// --- undocumented opcodes

TEST(Cpu6502Undocumented, ImmediateOpcodesGiveTheirResults)
{
    // Decimal ARR corrects the rotated value digit by digit, judging by the AND result before the
    // rotation. $05 with C set rotates to $82; its low digit 5 plus its bit 0 is above 5, so 6 is
    // added to the low digit, giving $88. N is the incoming carry.
    const uint8_t d = CPU6502_P_D;
    // ANE gives (A | $EE) & X & operand and LXA (A | $EE) & operand. With A = $11 the OR fills all
    // bits, so LXA #$FF returns $FF; with A = 0 the gaps show, and LXA #$0F returns $0E.
    const AluCase cases[] = {
        {"ANE A=0 X=$FF #$FF", {0x8b, 0xff}, 0x00, 0xff, 0, 0, 0xee, -1, 0, 1, -1},
        {"ANE A=$11 X=$0F #$FF", {0x8b, 0xff}, 0x11, 0x0f, 0, 0, 0x0f, -1, 0, 0, -1},
        {"LXA A=$11 #$FF", {0xab, 0xff}, 0x11, 0, 0, 0, 0xff, -1, 0, 1, -1},
        {"LXA A=$00 #$0F", {0xab, 0x0f}, 0x00, 0, 0, 0, 0x0e, -1, 0, 0, -1},
        {"ANC sets C from N", {0x0b, 0xff}, 0x80, 0, 0, 0, 0x80, 1, 0, 1, -1},
        {"ANC $2B clears C", {0x2b, 0x7f}, 0xff, 0, 0, CPU6502_P_C, 0x7f, 0, 0, 0, -1},
        {"ASR", {0x4b, 0xff}, 0x03, 0, 0, 0, 0x01, 1, 0, 0, -1},
        {"ARR C in, bits 6 and 5 set", {0x6b, 0xff}, 0xff, 0, 0, CPU6502_P_C, 0xff, 1, 0, 1, 0},
        {"ARR $80: V from bit 6 XOR bit 5", {0x6b, 0xff}, 0x80, 0, 0, 0, 0x40, 1, 0, 0, 1},
        {"ARR $01: zero", {0x6b, 0xff}, 0x01, 0, 0, 0, 0x00, 0, 1, 0, 0},
        {"ARR decimal $FF", {0x6b, 0xff}, 0xff, 0, 0, d, 0xd5, 1, 0, 0, 0},
        {"ARR decimal $05 C in", {0x6b, 0xff}, 0x05, 0, 0, d | CPU6502_P_C, 0x88, 0, 0, 1, 0},
        {"ARR decimal $00", {0x6b, 0xff}, 0x00, 0, 0, d, 0x00, 0, 1, 0, 0},
    };
    for (const AluCase &k : cases) {
        check_alu(k);
    }
}

// Separate from the table above because check_alu() does not look at X.
TEST(Cpu6502Undocumented, LxaSetsXToo)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0xab, 0xff});
    c->r.a = 0x11;
    step(*c);
    EXPECT_EQ(c->r.a, 0xff);
    EXPECT_EQ(c->r.x, 0xff);
}

// X becomes (A & X) - operand, and neither C nor D takes part. $F0 & $3F is $30, minus $10 is $20
// although C was clear; $33 & $0F minus $03 is 0 with D set. C comes out as for a compare.
TEST(Cpu6502Undocumented, SbxSubtractsFromAAndXWithoutDecimal)
{
    struct Case {
        uint8_t a, x, m, p;
        uint8_t x_after;
        bool c, n, z;
    };
    for (Case k : {Case{0xf0, 0x3f, 0x10, 0, 0x20, true, false, false},
                   Case{0x00, 0xff, 0x01, CPU6502_P_C, 0xff, false, true, false},
                   Case{0x33, 0x0f, 0x03, CPU6502_P_D, 0x00, true, false, true}}) {
        auto c = make_cpu();
        put(*c, 0x1000, {0xcb, k.m});
        c->r.a = k.a;
        c->r.x = k.x;
        c->r.p = k.p;
        step(*c);
        EXPECT_EQ(c->r.x, k.x_after);
        EXPECT_EQ(c->r.a, k.a) << "A unchanged";
        EXPECT_EQ(flag_c(c->r), k.c);
        EXPECT_EQ(flag_n(c->r), k.n);
        EXPECT_EQ(flag_z(c->r), k.z);
    }
}

// The byte at $1205 is ANDed with SP, $3C & $F0 = $30, and the result replaces all three
// registers. $1200 + 5 stays in the page, hence 4 cycles.
TEST(Cpu6502Undocumented, LasAndsTheStackPointerIntoAXAndSp)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0xbb, 0x00, 0x12}); // LAS $1200,Y
    c->r.sp = 0xf0;
    c->r.y = 0x05;
    c->mem[0x1205] = 0x3c;
    step(*c);
    EXPECT_EQ(c->r.a, 0x30);
    EXPECT_EQ(c->r.x, 0x30);
    EXPECT_EQ(c->r.sp, 0x30);
    EXPECT_EQ(cycles(*c), 4u);
}

TEST(Cpu6502Undocumented, ShOpcodesStoreTheRegisterAndHighPlusOne)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> code;
        uint8_t a, x, y;
        uint32_t addr;
        uint8_t value;
        std::vector<Access> expected;
        uint32_t cycles;
    };
    // On a crossing the stored value also becomes the high byte of the address. SHX $12F0,Y with Y
    // = $20 reaches $1310, stores $FF & $14 = $14 and so writes to $1410. The ($40),Y form counts
    // from the pointer's own high byte: $FD & $13 = $11, written to $1110.
    const Case cases[] = {
        {"SHX $12F0,Y crossing",
         {0x9e, 0xf0, 0x12},
         0,
         0xff,
         0x20,
         0x1410,
         0x14,
         {{3, 'R', 0x1210}, {5, 'W', 0x1410}},
         5},
        {"SHX $1200,Y",
         {0x9e, 0x00, 0x12},
         0,
         0xff,
         0x10,
         0x1210,
         0x13,
         {{3, 'R', 0x1210}, {5, 'W', 0x1210}},
         5},
        {"SHY $12F0,X crossing",
         {0x9c, 0xf0, 0x12},
         0,
         0x20,
         0xff,
         0x1410,
         0x14,
         {{3, 'R', 0x1210}, {5, 'W', 0x1410}},
         5},
        {"SHA $12F0,Y crossing",
         {0x9f, 0xf0, 0x12},
         0xff,
         0x0f,
         0x20,
         0x0410,
         0x04,
         {{3, 'R', 0x1210}, {5, 'W', 0x0410}},
         5},
        {"SHS $1200,Y",
         {0x9b, 0x00, 0x12},
         0xff,
         0xff,
         0x10,
         0x1210,
         0x13,
         {{3, 'R', 0x1210}, {5, 'W', 0x1210}},
         5},
        {"SHA ($40),Y crossing: the pointer's high byte",
         {0x93, 0x40},
         0xff,
         0xfd,
         0x20,
         0x1110,
         0x11,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x1210}, {6, 'W', 0x1110}},
         6},
        {"SHA ($40),Y",
         {0x93, 0x40},
         0xff,
         0xfd,
         0x0f,
         0x12ff,
         0x11,
         {{-1, 'r', 0x40}, {-1, 'r', 0x41}, {4, 'R', 0x12ff}, {6, 'W', 0x12ff}},
         6},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        for (size_t i = 0; i < k.code.size(); i++) {
            c->mem[0x1000 + i] = k.code[i];
        }
        // the pointer at $40 is $12F0
        c->mem[0x40] = 0xf0;
        c->mem[0x41] = 0x12;
        c->r.a = k.a;
        c->r.x = k.x;
        c->r.y = k.y;
        // A value that no case computes, so the last check can tell that SHS ($9B) alone loads SP,
        // with A & X.
        c->r.sp = 0x55;
        step(*c);
        EXPECT_EQ(c->mem[k.addr], k.value) << k.name;
        EXPECT_TRUE(matches(k.expected, c->log)) << k.name << ":" << describe(c->log);
        EXPECT_EQ(cycles(*c), k.cycles) << k.name;
        EXPECT_EQ(c->r.sp, k.code[0] == 0x9b ? (k.a & k.x) : 0x55) << k.name;
    }
}

TEST(Cpu6502Undocumented, ReadModifyWriteCombinationsChangeMemoryAndA)
{
    struct Case {
        const char *name;
        uint8_t opcode;
        uint8_t a, m, p;
        uint8_t m_after, a_after;
        bool c;
    };
    // The second half works on the modified byte and on the carry of the first. RRA rotates $02
    // with C set to $81 and shifts out a 0, then adds $01 + $81 + 0 = $82. DCP lowers $42 to $41
    // before comparing it with A.
    const Case cases[] = {
        {"SLO", 0x07, 0x01, 0x81, 0, 0x02, 0x03, true},
        {"RLA", 0x27, 0x0f, 0x81, CPU6502_P_C, 0x03, 0x03, true},
        {"SRE", 0x47, 0xff, 0x81, 0, 0x40, 0xbf, true},
        {"RRA", 0x67, 0x01, 0x02, CPU6502_P_C, 0x81, 0x82, false},
        {"DCP equal", 0xc7, 0x41, 0x42, 0, 0x41, 0x41, true},
        {"DCP less", 0xc7, 0x40, 0x42, 0, 0x41, 0x40, false},
        {"ISB", 0xe7, 0x05, 0x01, CPU6502_P_C, 0x02, 0x03, true},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        put(*c, 0x1000, {k.opcode, 0x40});
        c->r.a = k.a;
        c->r.p = k.p;
        c->mem[0x40] = k.m;
        step(*c);
        EXPECT_EQ(c->mem[0x40], k.m_after) << k.name;
        EXPECT_EQ(c->r.a, k.a_after) << k.name;
        EXPECT_EQ(flag_c(c->r), k.c) << k.name;
    }
}

TEST(Cpu6502Undocumented, LaxLoadsBothAndSaxStoresTheAnd)
{
    auto c = make_cpu();
    put(*c, 0x1000, {0xa7, 0x40, 0x87, 0x41});
    c->mem[0x40] = 0x8c;
    step(*c);
    EXPECT_EQ(c->r.a, 0x8c);
    EXPECT_EQ(c->r.x, 0x8c);
    EXPECT_TRUE(flag_n(c->r));
    // A is changed between the two steps so that A and X differ, and $F0 & $8C = $80 shows that
    // SAX stores the AND and not one of the registers.
    c->r.a = 0xf0;
    step(*c);
    EXPECT_EQ(c->mem[0x41], 0x80);
}

// --- the V hooks that tie V to an input pin

TEST(Cpu6502VHooks, TestedBeforeBvcBvsPhpAndClearedWhenWrittenZero)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> code;
        uint8_t a, m, p;
        int tests, clears;
    };
    // A clear is reported whenever an instruction computes V as 0, even if V was clear already:
    // ADC $01 + $01 starts with p = 0 and still counts one. An instruction that sets V reports
    // nothing.
    const Case cases[] = {
        {"BVC", {0x50, 0x00}, 0, 0, 0, 1, 0},
        {"BVS", {0x70, 0x00}, 0, 0, 0, 1, 0},
        {"PHP", {0x08}, 0, 0, 0, 1, 0},
        {"CLV", {0xb8}, 0, 0, CPU6502_P_V, 0, 1},
        {"BIT clearing V", {0x24, 0x40}, 0, 0x00, CPU6502_P_V, 0, 1},
        {"BIT setting V", {0x24, 0x40}, 0, 0x40, 0, 0, 0},
        {"ADC without overflow", {0x69, 0x01}, 0x01, 0, 0, 0, 1},
        {"ADC with overflow", {0x69, 0x01}, 0x7f, 0, 0, 0, 0},
        {"SBC without overflow", {0xe9, 0x01}, 0x05, 0, CPU6502_P_C, 0, 1},
        {"ARR", {0x6b, 0xff}, 0x01, 0, 0, 0, 1},
        {"PLP loads V without a hook", {0x28}, 0, 0, CPU6502_P_V, 0, 0},
        {"LDA leaves V alone", {0xa9, 0x00}, 0, 0, CPU6502_P_V, 0, 0},
    };
    for (const Case &k : cases) {
        auto c = make_cpu();
        for (size_t i = 0; i < k.code.size(); i++) {
            c->mem[0x1000 + i] = k.code[i];
        }
        c->r.a = k.a;
        c->r.p = k.p;
        c->mem[0x40] = k.m;
        // PLP pulls the 0 at $01FF, so it does turn V off, and the case shows that this goes
        // without a v_clear call.
        c->r.sp = 0xfe;
        // The instance with the hooks compiled in; the default step() runs the core with
        // HAS_V_HOOKS false.
        step<true>(*c);
        EXPECT_EQ(c->v_tests, k.tests) << k.name;
        EXPECT_EQ(c->v_clears, k.clears) << k.name;
    }
}

// --- every opcode

// The standard NMOS cycle table; 0 marks the JAM opcodes, the branches are
// tested on their own.
const uint8_t nmos_cycles[256] = {
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
    2, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
};

// Reads that take one more cycle when the indexing crosses a page.
bool crossing_costs_a_cycle(uint32_t op)
{
    // Indexed stores and read-modify-write opcodes are absent because they take the longer time in
    // either case, and nmos_cycles already includes it: 5 for $9D, 7 for $1E.
    switch (op) {
    case 0x11: case 0x31: case 0x51: case 0x71: case 0xb1: case 0xd1: case 0xf1: case 0xb3:
    case 0x19:
    case 0x39:
    case 0x59:
    case 0x79:
    case 0xb9:
    case 0xd9:
    case 0xf9:
    case 0xbb:
    case 0xbe:
    case 0xbf:
    case 0x1d: case 0x3d: case 0x5d: case 0x7d: case 0xbd: case 0xdd: case 0xfd: case 0xbc:
    case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
        return true;
    default:
        return false;
    }
}

// The eight branches sit at $10, $30 and so on up to $F0, so the low five bits identify them.
bool is_branch(uint32_t op) { return (op & 0x1f) == 0x10; }

// Instruction length, from the operand kind.
uint32_t length_of(uint32_t op)
{
    // JSR is named separately because cpu6502_has_abs_operand() is false for it although it is
    // three bytes long.
    if (cpu6502_has_abs_operand(op) || op == 0x20) {
        return 3;
    }
    // The implied opcodes fill columns 8 and A. BRK, RTI and RTS fall through to 2, which does no
    // harm as long as callers exclude them with changes_pc_itself().
    if ((op & 0x0f) == 0x08 || (op & 0x0f) == 0x0a) {
        return 1;
    }
    return 2;
}

bool changes_pc_itself(uint32_t op)
{
    return op == 0x00 || op == 0x20 || op == 0x40 || op == 0x4c || op == 0x60 || op == 0x6c || is_branch(op);
}

TEST(Cpu6502AllOpcodes, TakeTheNmosCycleCountsAndLengthWithAndWithoutCrossing)
{
    for (int crossing = 0; crossing < 2; crossing++) {
        for (uint32_t op = 0; op < 256; op++) {
            // JAM opcodes take no cycles in this setup, and the cost of a branch depends on its
            // flag and target rather than on X and Y.
            if (nmos_cycles[op] == 0 || is_branch(op)) {
                continue;
            }
            auto c = make_cpu();
            // operand $12F0: with index $20 the indexing crosses, with 0 not;
            // every zero-page pointer is $12F0 too
            put(*c, 0x1000, {static_cast<uint8_t>(op), 0xf0, 0x12});
            // The low byte stands at each even address. The pointers used here start at $F0, or at
            // $10 after adding X = $20 and wrapping, both even, so each one reads as $12F0.
            for (int i = 0; i < 0x100; i += 2) {
                c->mem[i] = 0xf0;
                c->mem[i + 1] = 0x12;
            }
            c->r.x = crossing ? 0x20 : 0x00;
            c->r.y = crossing ? 0x20 : 0x00;
            // Away from both ends of the page, so that the pulls of RTI and RTS and the pushes of
            // JSR and BRK do not wrap.
            c->r.sp = 0xf0;
            step(*c);
            uint32_t expected = nmos_cycles[op] + (crossing && crossing_costs_a_cycle(op) ? 1 : 0);
            EXPECT_EQ(cycles(*c), expected) << "opcode $" << std::hex << op << (crossing ? " crossing" : "");
            if (!changes_pc_itself(op)) {
                EXPECT_EQ(c->r.pc, 0x1000 + length_of(op)) << "opcode $" << std::hex << op;
            }
            EXPECT_EQ(c->rmw, 0) << "opcode $" << std::hex << op;
        }
    }
}

TEST(Cpu6502AllOpcodes, ExactlyTheAbsoluteOperandOpcodesHaveAThirdFetchByte)
{
    int count = 0;
    for (uint32_t op = 0; op < 256; op++) {
        uint32_t column = op & 0x0f;
        bool odd_row = (op >> 4) & 1;
        // Columns C to F in all 16 rows make 64 opcodes, and columns 9 and B in the 8 odd rows
        // make 16 more, which is the 80 checked below.
        bool expected = column >= 0x0c || (odd_row && (column == 0x09 || column == 0x0b));
        EXPECT_EQ(cpu6502_has_abs_operand(op), expected) << "opcode $" << std::hex << op;
        count += expected;
    }
    EXPECT_EQ(count, 80);
    // JSR fetches that byte at offset 5 as a logged access, so it must not count among the opcodes
    // whose third byte comes with the fetch.
    EXPECT_FALSE(cpu6502_has_abs_operand(0x20)) << "JSR reads its high byte itself";
}

} // namespace
