// The Z80 core over a flat RAM with an access log: results, flags, T-states
// and the cycle of each access, the block instructions, HALT and the
// interrupt acceptance.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "z80/z80core.h"

namespace {

// Runs single instructions of the core on a 64K array and compares registers, flags, elapsed
// clocks and bus accesses with fixed expectations. The core reaches memory, ports and the clock
// through LogTraits, whose methods work on the globals below, so a test can prepare and inspect
// them directly. A test loads code, which also sets PC, then sets registers and calls step, or
// calls irq to accept an interrupt. Two tables drive the broad checks of results and of access
// times, and the remaining tests set up their state by hand. Tests that loop over cases must reset
// both the globals and the CPU state for each case.
struct Access {
    char kind; // r, w, i (port in), o (port out)
    uint32_t clk;
    uint32_t addr;
    uint8_t value;
};

uint8_t ram[0x10000];
// SetUp puts this back to 0, so the first instruction of a case starts at clock 0 and a logged clk
// can be compared directly with an offset from a table.
uint32_t clock_now;
uint32_t opinfo_word;
uint8_t port_value;
std::vector<Access> log_;
// Gates memory reads only. Stores and port accesses are logged even when it is false, so a test
// that cares about those alone can leave it off and get no fetch reads in the log.
bool logging;

struct LogTraits {
    void clk_add(uint32_t n) { clock_now += n; }
    uint8_t clk_low() { return static_cast<uint8_t>(clock_now); }
    // Handed out by reference, so what the core writes here can be read back by a test through
    // opinfo_word.
    uint32_t &opinfo() { return opinfo_word; }
    // The index is not masked: the core has to wrap an address to 16 bits before it calls read or
    // store, or the access would fall outside the array.
    uint8_t read(uint32_t a)
    {
        if (logging) {
            log_.push_back({'r', clock_now, a, ram[a]});
        }
        return ram[a];
    }
    void store(uint32_t a, uint8_t v)
    {
        // The entry takes the clock as it stands at the call, so it shows how many T-states the
        // core had charged before the access, not the length of the instruction.
        log_.push_back({'w', clock_now, a, v});
        ram[a] = v;
    }
    uint8_t in(uint32_t p)
    {
        log_.push_back({'i', clock_now, p, port_value});
        return port_value;
    }
    void out(uint32_t p, uint8_t v) { log_.push_back({'o', clock_now, p, v}); }
};

class Z80Core_ : public ::testing::Test {
protected:
    Z80State s{};
    LogTraits t;
    // Members are built in the order of their declaration, so s and t must stand above core. The
    // core works on these same objects, which is why a test can assign s or its registers later
    // without building a new core.
    Z80Core<LogTraits> core{s, t};

    // Besides the call by the test framework, tests with loops call this themselves for each case.
    // It resets only the globals, not s, so those tests follow it with s = {}.
    void SetUp() override
    {
        memset(ram, 0, sizeof ram);
        clock_now = 0;
        opinfo_word = 0;
        port_value = 0;
        log_.clear();
        logging = false;
    }

    void load(uint16_t at, std::vector<uint8_t> code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            // The mask lets code placed near $FFFF continue at $0000.
            ram[(at + i) & 0xffff] = code[i];
        }
        s.pc = at;
    }

    // One instruction; its T-states.
    uint32_t step()
    {
        // Each step starts with an empty log, so after two steps only the accesses of the second
        // can be seen.
        log_.clear();
        uint32_t before = clock_now;
        core.step();
        return clock_now - before;
    }

    uint32_t step_logged()
    {
        logging = true;
        uint32_t n = step();
        logging = false;
        // drop the instruction fetch: four reads at offset 0
        std::vector<Access> rest;
        for (size_t i = 0; i < log_.size(); i++) {
            // The choice goes by position in the log, not by clock. RRD also reads its operand at
            // clock 0, but that read is the fifth entry and stays. The rule relies on the core
            // fetching four bytes for every instruction, however short it is.
            if (i < 4 && log_[i].kind == 'r') {
                continue;
            }
            rest.push_back(log_[i]);
        }
        log_ = rest;
        return n;
    }
};

// --- results and flags, with the T-states and PC advance

struct OpCase {
    const char *what;
    std::vector<uint8_t> code;
    uint8_t a, f, b;
    // Only HL and IX vary by row; the test gives IY the fixed value $4000.
    uint16_t hl, ix;
    uint8_t mem; // at $4002 (the operand of the (HL) and (IX+2) forms)
    uint8_t want_a, want_f, want_b, want_mem;
    uint32_t tstates;
    // Counted from $1000, where the test loads the code. A prefix that is dropped advances PC by
    // 1, even when more bytes follow it in the row.
    uint16_t pc_advance;
};

// Flag bytes read, from bit 7 down, S, Z, 5, H, 3, P/V, N, C. In the SRA row $81 shifts to $C0:
// bit 0 goes to carry, the sign bit stays, and two set bits make even parity, so F is $80 + $04 +
// $01 = $85. In the RRD row A = $12 and memory = $34 rotate by nibbles: A takes the 4 and becomes
// $14, while memory becomes $23. Rows that start with F = $FF or $28 show which flags an
// instruction clears and which it keeps.
const OpCase op_cases[] = {
    {"SLL B of $80", {0xcb, 0x30}, 0, 0, 0x80, 0, 0, 0, 0, 0x01, 0x01, 0, 8, 2},
    {"SLL B of 0", {0xcb, 0x30}, 0, 0xff, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0, 8, 2},
    {"SRA B of $81", {0xcb, 0x28}, 0, 0, 0x81, 0, 0, 0, 0, 0x85, 0xc0, 0, 8, 2},
    {"RR A of 1", {0xcb, 0x1f}, 0x01, 0, 0, 0, 0, 0, 0x00, 0x45, 0, 0, 8, 2},
    {"RLC A clears H, N, 3, 5", {0xcb, 0x07}, 0x80, 0xff, 0, 0, 0, 0, 0x01, 0x01, 0, 0, 8, 2},
    {"BIT 7,A keeps S", {0xcb, 0x7f}, 0x80, 0x00, 0, 0, 0, 0, 0x80, 0x10, 0, 0, 8, 2},
    {"BIT 7,A of 0", {0xcb, 0x7f}, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x50, 0, 0, 8, 2},
    {"BIT 0,B changes only N", {0xcb, 0x40}, 0, 0xff, 0x00, 0, 0, 0, 0, 0xfd, 0x00, 0, 8, 2},
    {"RES 7,A", {0xcb, 0xbf}, 0xff, 0x28, 0, 0, 0, 0, 0x7f, 0x28, 0, 0, 8, 2},
    {"SET 0,(HL) stores the same byte", {0xcb, 0xc6}, 0, 0, 0, 0x4002, 0, 0x01, 0, 0, 0, 0x01, 15, 2},
    {"BIT 3,(HL)", {0xcb, 0x5e}, 0, 0, 0, 0x4002, 0, 0x08, 0, 0x10, 0, 0x08, 12, 2},
    {"ADD IX,IX", {0xdd, 0x29}, 0, 0x00, 0, 0, 0x8800, 0, 0, 0x11, 0, 0, 15, 2},
    {"ADD A,IXH", {0xdd, 0x84}, 0x10, 0, 0, 0, 0x2005, 0, 0x30, 0x00, 0, 0, 4, 2},
    {"INC (IX+2) of $7F", {0xdd, 0x34, 0x02}, 0, 0x01, 0, 0, 0x4000, 0x7f, 0, 0x95, 0, 0x80, 23, 3},
    {"LD A,(IX-1)", {0xdd, 0x7e, 0xff}, 0, 0, 0, 0, 0x4003, 0x5a, 0x5a, 0, 0, 0x5a, 19, 3},
    {"DD CB 02 00: RLC (IX+2) into B", {0xdd, 0xcb, 0x02, 0x00}, 0, 0xff, 0, 0, 0x4000, 0x80, 0, 0x01, 0x01, 0x01,
     23, 4},
    {"DD CB 02 06: RLC (IX+2)", {0xdd, 0xcb, 0x02, 0x06}, 0, 0xff, 0x77, 0, 0x4000, 0x80, 0, 0x01, 0x77, 0x01, 23,
     4},
    {"DD CB 02 47: BIT 0", {0xdd, 0xcb, 0x02, 0x47}, 0x33, 0x00, 0, 0, 0x4000, 0x80, 0x33, 0x50, 0, 0x80, 20, 4},
    {"DD CB 02 87: RES 0 into A", {0xdd, 0xcb, 0x02, 0x87}, 0, 0x28, 0, 0, 0x4000, 0xff, 0xfe, 0x28, 0, 0xfe, 23,
     4},
    {"FD CB 02 36: SLL (IY+2)", {0xfd, 0xcb, 0x02, 0x36}, 0, 0, 0, 0, 0, 0x80, 0, 0x01, 0, 0x01, 23, 4},
    {"NEG of $80", {0xed, 0x44}, 0x80, 0, 0, 0, 0, 0, 0x80, 0x87, 0, 0, 8, 2},
    {"NEG of 0", {0xed, 0x44}, 0x00, 0, 0, 0, 0, 0, 0x00, 0x42, 0, 0, 8, 2},
    {"NEG of 1", {0xed, 0x44}, 0x01, 0, 0, 0, 0, 0, 0xff, 0x93, 0, 0, 8, 2},
    {"RRD", {0xed, 0x67}, 0x12, 0, 0, 0x4002, 0, 0x34, 0x14, 0x04, 0, 0x23, 18, 2},
    {"RLD", {0xed, 0x6f}, 0x12, 0, 0, 0x4002, 0, 0x34, 0x13, 0x00, 0, 0x42, 18, 2},
    {"DAA of $3C", {0x27}, 0x3c, 0, 0, 0, 0, 0, 0x42, 0x14, 0, 0, 4, 1},
    {"DAA of $9A", {0x27}, 0x9a, 0, 0, 0, 0, 0, 0x00, 0x55, 0, 0, 4, 1},
    {"DAA of $99", {0x27}, 0x99, 0, 0, 0, 0, 0, 0x99, 0x8c, 0, 0, 4, 1},
    {"XOR A", {0xaf}, 0x5a, 0xff, 0, 0, 0, 0, 0x00, 0x44, 0, 0, 4, 1},
    {"INC A of $7F keeps C", {0x3c}, 0x7f, 0x01, 0, 0, 0, 0, 0x80, 0x95, 0, 0, 4, 1},
    {"ADD A,B overflows", {0x80}, 0x7f, 0, 0x01, 0, 0, 0, 0x80, 0x94, 0x01, 0, 4, 1},
    {"CP B below", {0xb8}, 0x10, 0, 0x20, 0, 0, 0, 0x10, 0x83, 0x20, 0, 4, 1},
    {"SUB B with odd parity, no overflow", {0x90}, 0x07, 0, 0x01, 0, 0, 0, 0x06, 0x02, 0x01, 0, 4, 1},
    // an ED opcode the group lacks: a two-byte no-operation that takes time
    {"ED 4C does nothing", {0xed, 0x4c}, 0x01, 0x00, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 8, 2},
    // after a prefix without an indexed form the prefix alone is consumed
    {"DD C3 drops the prefix", {0xdd, 0xc3, 0x00, 0x80}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1},
    {"FD C6 drops the prefix", {0xfd, 0xc6, 0x01}, 0x10, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 4, 1},
    {"DD DD drops the first prefix", {0xdd, 0xdd, 0x21, 0x34, 0x12}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1},
};

TEST_F(Z80Core_, InstructionsGiveTheirResultsFlagsAndTStates)
{
    for (const OpCase &c : op_cases) {
        SCOPED_TRACE(c.what);
        // All rows share one test body, so memory, clock and registers are cleared here; otherwise
        // the result of one row would leak into the next.
        SetUp();
        s = {};
        load(0x1000, c.code);
        s.a = c.a;
        s.f = c.f;
        s.b = c.b;
        s.h = static_cast<uint8_t>(c.hl >> 8);
        s.l = static_cast<uint8_t>(c.hl);
        s.ixh = static_cast<uint8_t>(c.ix >> 8);
        s.ixl = static_cast<uint8_t>(c.ix);
        // Makes (IY+2) the address $4002, so the FD CB row uses the same memory byte as the (HL)
        // and (IX+2) rows.
        s.iyh = 0x40;
        s.iyl = 0x00;
        ram[0x4002] = c.mem;
        // The instruction runs inside this check; those that follow look at the state it leaves.
        EXPECT_EQ(step(), c.tstates);
        EXPECT_EQ(s.a, c.want_a);
        EXPECT_EQ(s.f, c.want_f);
        EXPECT_EQ(s.b, c.want_b);
        EXPECT_EQ(ram[0x4002], c.want_mem);
        EXPECT_EQ(s.pc, 0x1000 + c.pc_advance);
    }
}

TEST_F(Z80Core_, DoubledPrefixRunsTheSecondOnTheNextStep)
{
    load(0x1000, {0xdd, 0xdd, 0x21, 0x34, 0x12});
    // The first DD is consumed alone in 4 T-states. The next step starts at $1001 and sees DD 21
    // 34 12, a complete LD IX,$1234 of four bytes and 14 T-states, which ends at $1005.
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(s.pc, 0x1001);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(s.pc, 0x1005);
    EXPECT_EQ((s.ixh << 8) | s.ixl, 0x1234);
}

TEST_F(Z80Core_, IndexedLoadsLeaveTheOtherHalvesAndHL)
{
    // Three instructions in a row: DD 65 copies IXL to IXH, FD 66 05 loads the real H from (IY+5),
    // and DD EB is an EX DE,HL with a prefix that has no effect on it.
    load(0x1000, {0xdd, 0x65, 0xfd, 0x66, 0x05, 0xdd, 0xeb});
    s.ixh = 0x12;
    s.ixl = 0x34;
    s.iyh = 0x20;
    s.iyl = 0x00;
    s.h = 0x55;
    s.l = 0x66;
    s.d = 0x77;
    s.e = 0x88;
    ram[0x2005] = 0x99;
    step();
    EXPECT_EQ(s.ixh, 0x34);
    EXPECT_EQ(s.ixl, 0x34);
    EXPECT_EQ(s.h, 0x55);
    step(); // LD H,(IY+5)
    EXPECT_EQ(s.h, 0x99);
    EXPECT_EQ(s.iyh, 0x20);
    // Unlike DD C3 in the table above, prefix and instruction run in one step here, for 4 + 4
    // T-states. The exchange uses HL and not IX: D gets the $99 that the step before loaded into
    // H, E gets $66 from L, and IXH keeps its $34.
    EXPECT_EQ(step(), 8u); // EX DE,HL after a prefix
    EXPECT_EQ(s.d, 0x99);
    EXPECT_EQ(s.e, 0x66);
    EXPECT_EQ(s.ixh, 0x34);
}

// --- the cycle of each access

struct TimingCase {
    const char *what;
    std::vector<uint8_t> code;
    // In the order the core makes them, with clk counted from the start of the instruction.
    std::vector<Access> accesses; // value unchecked for reads
};

// The rows assume the registers set in the test: SP = 1, IX = $4000, HL = $4002, DE = $5000, A =
// $D5 and the rest 0. PUSH IX thus writes $40 at $0000 and then, after SP wraps, $00 at $FFFF.
// CALL pushes $1003, the address after its three bytes. RRD moves the low nibble 5 of A into the
// top of a zero byte, which gives $50. OUT (n),A puts A on the upper half of the port address:
// $D505.
const TimingCase timing_cases[] = {
    {"INC (IX+2)", {0xdd, 0x34, 0x02}, {{'r', 4, 0x4002, 0}, {'w', 11, 0x4002, 0x01}}},
    {"DD CB 02 C6: SET 0,(IX+2)", {0xdd, 0xcb, 0x02, 0xc6}, {{'r', 4, 0x4002, 0}, {'w', 8, 0x4002, 0x01}}},
    {"DD CB 02 46: BIT 0,(IX+2)", {0xdd, 0xcb, 0x02, 0x46}, {{'r', 8, 0x4002, 0}}},
    {"SET 0,(HL)", {0xcb, 0xc6}, {{'r', 4, 0x4002, 0}, {'w', 8, 0x4002, 0x01}}},
    {"PUSH IX", {0xdd, 0xe5}, {{'w', 4, 0x0000, 0x40}, {'w', 8, 0xffff, 0x00}}},
    {"CALL $2000", {0xcd, 0x00, 0x20}, {{'w', 3, 0x0000, 0x10}, {'w', 6, 0xffff, 0x03}}},
    {"LD (nn),HL", {0x22, 0x10, 0x30}, {{'w', 4, 0x3010, 0x02}, {'w', 13, 0x3011, 0x40}}},
    {"LD (nn),BC", {0xed, 0x43, 0x10, 0x30}, {{'w', 4, 0x3010, 0x00}, {'w', 17, 0x3011, 0x00}}},
    {"RRD reads at the start", {0xed, 0x67}, {{'r', 0, 0x4002, 0}, {'w', 8, 0x4002, 0x50}}},
    {"OUT (n),A", {0xd3, 0x05}, {{'o', 4, 0xd505, 0xd5}}},
    {"LDI", {0xed, 0xa0}, {{'r', 4, 0x4002, 0}, {'w', 8, 0x5000, 0}}},
};

TEST_F(Z80Core_, AccessesHappenAtTheirOffsets)
{
    for (const TimingCase &c : timing_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        s = {};
        load(0x1000, c.code);
        // With SP at 1 the two bytes of a push fall on either side of the wrap, so the PUSH and
        // CALL rows test that as well as the timing.
        s.sp = 0x0001;
        s.ixh = 0x40;
        s.ixl = 0x00;
        s.h = 0x40;
        s.l = 0x02;
        s.d = 0x50;
        s.e = 0x00;
        s.a = 0xd5;
        step_logged();
        // An assertion that ends the test, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(log_.size(), c.accesses.size());
        for (size_t i = 0; i < log_.size(); i++) {
            EXPECT_EQ(log_[i].kind, c.accesses[i].kind) << i;
            EXPECT_EQ(log_[i].clk, c.accesses[i].clk) << i;
            EXPECT_EQ(log_[i].addr, c.accesses[i].addr) << i;
            if (c.accesses[i].kind == 'w' || c.accesses[i].kind == 'o') {
                EXPECT_EQ(log_[i].value, c.accesses[i].value) << i;
            }
        }
    }
}

// --- block instructions

TEST_F(Z80Core_, LdirRepeatsAsSeparateStepsWithAnInterruptBetween)
{
    load(0x1000, {0xed, 0xb0});
    s.b = 0;
    s.c = 3;
    s.h = 0x40;
    s.l = 0x00;
    s.d = 0x50;
    s.e = 0x00;
    s.f = 0xff;
    s.sp = 0x8000;
    s.iff1 = s.iff2 = 1;
    s.im = 1;
    ram[0x4000] = 1;
    ram[0x4001] = 2;
    ram[0x4002] = 3;
    // A pass that repeats costs 21 T-states, leaves PC on the instruction and does not touch F. An
    // interrupt can therefore be taken between passes with all progress held in BC, DE and HL.
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(s.pc, 0x1000);
    EXPECT_EQ(s.f, 0xff);
    core.irq(); // between two steps
    EXPECT_EQ(s.pc, 0x0038);
    EXPECT_EQ(ram[0x7ffe] | (ram[0x7fff] << 8), 0x1000) << "returns to the LDIR";
    // No handler code is run. PC and SP are set by hand to what popping the return address would
    // give.
    s.pc = 0x1000; // as the routine's RET
    s.sp = 0x8000;
    EXPECT_EQ(step(), 21u);
    // The third pass brings BC to 0: it costs 26 T-states, moves PC past the instruction and only
    // now changes the flags, from $FF to $E9.
    EXPECT_EQ(step(), 26u);
    EXPECT_EQ(s.pc, 0x1002);
    EXPECT_EQ(s.f, 0xff & ~(Z80_H | Z80_N | Z80_P));
    EXPECT_EQ(ram[0x5000], 1);
    EXPECT_EQ(ram[0x5001], 2);
    EXPECT_EQ(ram[0x5002], 3);
    EXPECT_EQ((s.b << 8) | s.c, 0);
}

TEST_F(Z80Core_, CpirEndsOnAMatchWithCountLeft)
{
    load(0x1000, {0xed, 0xb1});
    s.a = 0x33;
    s.b = 0;
    s.c = 5;
    s.h = 0x40;
    s.l = 0x00;
    ram[0x4000] = 0x11;
    ram[0x4001] = 0x33;
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(s.pc, 0x1000);
    // The second byte matches A. BC has gone from 5 to 3, so P/V is still set beside Z, and HL
    // already points one past the match at $4002.
    EXPECT_EQ(step(), 26u);
    EXPECT_EQ(s.pc, 0x1002);
    EXPECT_TRUE(s.f & Z80_Z);
    EXPECT_TRUE(s.f & Z80_P);
    EXPECT_EQ(s.c, 3);
    EXPECT_EQ(s.l, 0x02);
}

TEST_F(Z80Core_, InirWithBOneEndsAfterOneStep)
{
    load(0x1000, {0xed, 0xb2});
    // The one pass brings B to 0, so it is also the last: 16 T-states, PC moves on, and F holds Z
    // and N, which is $42.
    s.b = 1;
    s.c = 0x10;
    s.h = 0x40;
    s.l = 0x00;
    port_value = 0x77;
    logging = true;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(s.f, 0x42);
    EXPECT_EQ(s.pc, 0x1002);
    EXPECT_EQ(ram[0x4000], 0x77);
    bool read_port = false;
    // Logging is on here, so the fetch reads are in the log too. The port read is found by its
    // kind rather than by a fixed position.
    for (const Access &a : log_) {
        if (a.kind == 'i') {
            EXPECT_EQ(a.addr, 0x0110u) << "B before its decrement";
            EXPECT_EQ(a.clk, 4u);
            read_port = true;
        }
    }
    EXPECT_TRUE(read_port);
}

// The chip puts the decremented B on the bus in OUTI and its kin; here B
// also selects the chip page.
TEST_F(Z80Core_, OutiAndOtirPutTheDecrementedBOnThePort)
{
    // OUTI, OUTD, OTIR and OTDR. One step makes a single transfer in the repeating forms too, so
    // the same expectations hold for all four.
    const uint8_t ops[] = {0xa3, 0xab, 0xb3, 0xbb};
    for (uint8_t op : ops) {
        SCOPED_TRACE(op);
        SetUp();
        s = {};
        load(0x1000, {0xed, op});
        s.b = 0xd6;
        s.c = 0x00;
        s.h = 0x40;
        s.l = 0x00;
        ram[0x4000] = 0x12;
        step();
        // Logging stays off, so neither the fetch nor the read of $4000 is recorded and the port
        // write is the only entry.
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].kind, 'o');
        // B goes from $D6 to $D5 before the write. With the old value the byte would go to page
        // $D6 instead.
        EXPECT_EQ(log_[0].addr, 0xd500u);
        EXPECT_EQ(log_[0].value, 0x12);
        EXPECT_EQ(log_[0].clk, 8u);
        EXPECT_EQ(s.b, 0xd5);
    }
}

TEST_F(Z80Core_, OtirCountsDownToTheEnd)
{
    load(0x1000, {0xed, 0xb3});
    s.b = 2;
    s.c = 0x20;
    s.h = 0x40;
    s.l = 0x00;
    // With B going from 2 to 1 the pass repeats: 12 T-states, only N in F and PC unchanged. The
    // next pass reaches 0, costs 16 and adds Z.
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(s.f, 0x02);
    EXPECT_EQ(s.pc, 0x1000);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(s.f, 0x42);
    EXPECT_EQ(s.pc, 0x1002);
    EXPECT_EQ(s.l, 0x02);
}

// --- HALT and interrupt acceptance

TEST_F(Z80Core_, HaltRepeatsAndAnInterruptReturnsPastIt)
{
    struct {
        std::vector<uint8_t> code;
        // The return address the interrupt must push. It lies past the whole instruction, prefix
        // included, so it is $1001 for a plain HALT and $1002 for DD 76 and FD 76.
        uint16_t after;
    } cases[] = {{{0x76}, 0x1001}, {{0xdd, 0x76}, 0x1002}, {{0xfd, 0x76}, 0x1002}};
    for (const auto &c : cases) {
        SetUp();
        s = {};
        load(0x1000, c.code);
        s.sp = 0x8000;
        s.iff1 = s.iff2 = 1;
        s.im = 1;
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(step(), 4u);
        // PC stays on the HALT while it repeats. Accepting an interrupt therefore has to add the
        // length of the instruction, or the handler's RET would lead back into the HALT.
        EXPECT_EQ(s.pc, 0x1000) << "HALT runs again";
        uint32_t before = clock_now;
        core.irq();
        EXPECT_EQ(clock_now - before, 15u);
        EXPECT_EQ(s.pc, 0x0038);
        EXPECT_EQ(ram[0x7ffe] | (ram[0x7fff] << 8), c.after);
        EXPECT_EQ(s.iff1, 0);
        EXPECT_EQ(s.iff2, 0);
    }
}

TEST_F(Z80Core_, InterruptModesTwoAndZeroReadTheVectorAtI)
{
    for (uint8_t mode : {uint8_t{2}, uint8_t{0}}) {
        SetUp();
        s = {};
        s.pc = 0x1234;
        s.sp = 0x8000;
        s.i = 0xfd;
        s.im = mode;
        s.iff1 = 1;
        ram[0xfd00] = 0x78;
        ram[0xfd01] = 0x56;
        logging = true;
        core.irq();
        EXPECT_EQ(s.pc, 0x5678);
        EXPECT_EQ(ram[0x7fff], 0x12);
        EXPECT_EQ(ram[0x7ffe], 0x34);
        // Two pushes and two vector reads. Only their clocks are checked, not which access comes
        // at which clock. SetUp emptied the log, as irq is called here without step.
        ASSERT_EQ(log_.size(), 4u);
        EXPECT_EQ(log_[0].clk, 4u);
        EXPECT_EQ(log_[1].clk, 8u);
        EXPECT_EQ(log_[2].clk, 8u);
        EXPECT_EQ(log_[3].clk, 12u);
    }
}

TEST_F(Z80Core_, DiAndEiMarkTheNextPassAsClosedToIrq)
{
    const std::vector<uint8_t> forms[] = {{0xf3}, {0xfb}, {0xdd, 0xf3}, {0xfd, 0xfb}};
    for (const auto &code : forms) {
        SetUp();
        s = {};
        load(0x1000, code);
        step();
        EXPECT_EQ(opinfo_word & Z80_OPINFO_NO_IRQ, Z80_OPINFO_NO_IRQ);
        // EI sets IFF1 at once. The opinfo bit is what marks the instruction after it as closed to
        // interrupts. The opcode is the last byte of each form, with or without a prefix.
        EXPECT_EQ(s.iff1, code.back() == 0xfb ? 1 : 0);
    }
    // There is no SetUp before this NOP, so opinfo_word still holds the bit from the last EI. The
    // check below shows that an ordinary instruction clears it.
    load(0x2000, {0x00});
    step();
    EXPECT_EQ(opinfo_word & Z80_OPINFO_NO_IRQ, 0u);
}

TEST_F(Z80Core_, AddressesWrapAtTheTopOfMemory)
{
    // PUSH BC with SP = 1: B at $0000, C at $FFFF
    load(0x1000, {0xc5});
    s.sp = 0x0001;
    s.b = 0xaa;
    s.c = 0xbb;
    step();
    EXPECT_EQ(ram[0x0000], 0xaa);
    EXPECT_EQ(ram[0xffff], 0xbb);
    EXPECT_EQ(s.sp, 0xffff);
    // an operand at $FFFF and $0000
    ram[0xfffe] = 0x21;
    ram[0xffff] = 0x34;
    ram[0x0000] = 0x12;
    // LD HL,$1234 with its opcode at $FFFE and its operand split over $FFFF and $0000, so both the
    // operand fetch and the PC have to wrap.
    s.pc = 0xfffe;
    step();
    EXPECT_EQ(s.h, 0x12);
    EXPECT_EQ(s.l, 0x34);
    EXPECT_EQ(s.pc, 0x0001);
    // a CB instruction at $FFFF
    ram[0xffff] = 0xcb;
    ram[0x0000] = 0x00;
    s.pc = 0xffff;
    step();
    EXPECT_EQ(s.pc, 0x0001);
}

} // namespace

namespace {

// Every instruction of every group either spends T-states or leaves PC
// where it was (it never skips bytes in zero time).
TEST_F(Z80Core_, NoInstructionAdvancesPcInZeroTime)
{
    // The last two prefixes include a displacement byte, because in the DD CB and FD CB groups the
    // opcode comes fourth.
    const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xcb}, {0xdd}, {0xed}, {0xfd}, {0xdd, 0xcb, 0x01},
                                                        {0xfd, 0xcb, 0x01}};
    for (const auto &prefix : prefixes) {
        for (int op = 0; op < 256; op++) {
            SetUp();
            s = {};
            std::vector<uint8_t> code = prefix;
            code.push_back(static_cast<uint8_t>(op));
            // Two more bytes serve as operands. When op is itself a prefix, they supply the opcode
            // that follows it.
            code.push_back(0x01);
            code.push_back(0x02);
            load(0x1000, code);
            s.sp = 0x8000;
            s.b = 2; // DJNZ and the block forms do not end at once
            s.c = 2;
            uint32_t t = step();
            // T-states are demanded even where PC stays, as with HALT or a repeating block
            // instruction. An instruction that took no time could keep a loop that waits for the
            // clock from ending.
            EXPECT_GT(t, 0u) << "prefix size " << prefix.size() << " op " << op;
        }
    }
}

} // namespace
