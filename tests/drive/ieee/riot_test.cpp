// The RIOT core: the timer over its four prescalers with the count after 0,
// repeated reads, the timer and PA7 flags with the interrupt line, the
// ports, the read-modify-write double store and the snapshot module with
// damaged modules refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/lib.h"
#include "core/snapshot.h"
#include "drive/chips/riot.h"
#include "tests/support/testsupport.h"

namespace {

// Test bench for one RIOT with its own clock, alarm context and clock guard. The chip gets
// pointers to clk and rmw, and its context points back at the rig, so a rig has to stay where it
// was built. The callbacks record what the chip drives: irq holds the last level of the interrupt
// line, pb_writes each value sent to port B in order, and pa_input is the level the tests put on
// the port A pins.
struct Rig {
    uint32_t clk = 1000;
    int rmw = 0;
    // Members are initialised in the order declared, so clk exists before the guard takes its
    // address, and every field is ready before the constructor body runs.
    AlarmContext *alarms = alarm_context_new("RIOTTEST");
    ClockOverflowGuard *guard = clock_guard_new(&clk, 0x70000000u);
    RiotContext *riot = static_cast<RiotContext *>(mem_alloc_zeroed(1, sizeof(RiotContext)));
    int irq = 0;
    std::vector<uint8_t> pb_writes;
    uint8_t pa_input = 0xff;

    Rig()
    {
        riot->name = str_dup("TESTRIOT");
        riot->clk_ptr = &clk;
        riot->rmw_flag = &rmw;
        // The callbacks are plain function pointers and the lambdas can capture nothing, so this
        // pointer is their way back to the rig; rig() undoes the cast.
        riot->context = reinterpret_cast<DriveContext *>(this); // the rig, for the callbacks
        riot_fill_empty_callbacks(riot);
        riot->set_irq = [](RiotContext *r, int asserted, uint32_t) { rig(r)->irq = asserted; };
        // A restored snapshot reports its line through this callback rather than set_irq. Both
        // write the same field, so the tests need not care which path was taken.
        riot->restore_irq = [](RiotContext *r, int asserted) { rig(r)->irq = asserted; };
        riot->store_prb = [](RiotContext *r, uint8_t value) { rig(r)->pb_writes.push_back(value); };
        riot->read_pra = [](RiotContext *r) {
            // Input bits come from the pins and output bits from the output register, selected by
            // the data direction register.
            return static_cast<uint8_t>((rig(r)->pa_input & ~r->ddra) | (r->ora & r->ddra));
        };
        riot_context_defaults(riot);
        riot_init(riot, alarms, guard);
        riot_reset(riot);
    }
    ~Rig()
    {
        // The chip was initialised with the alarm and guard contexts, so it goes first, while both
        // still exist.
        riot_shutdown(riot);
        alarm_context_destroy(alarms);
        clock_guard_destroy(guard);
    }
    static Rig *rig(RiotContext *r) { return reinterpret_cast<Rig *>(r->context); }
    // Moves the clock on, running the alarms due as the drive CPU would.
    void at(uint32_t clock)
    {
        // Each due alarm runs with the clock set to its own due time, not to the target, so a
        // handler sees the cycle at which it was planned. An alarm due exactly at the target runs
        // too.
        while (alarms->next_clk <= clock) {
            clk = alarms->next_clk;
            alarm_context_dispatch(alarms, clk);
        }
        clk = clock;
    }
    // This read has side effects: it clears the timer flag and can release the interrupt line.
    // Tests that must leave the flag alone use riot_peek_timer.
    uint8_t timer() { return riot_read(riot, 0x04); }
    // Reading the flags clears the PA7 flag but keeps the timer flag.
    uint8_t flags() { return riot_read(riot, 0x05); }
};

// Timer writes: A4 A2 set, A1 A0 the prescaler, A3 the interrupt enable.
constexpr uint16_t TIMER_1 = 0x14;
constexpr uint16_t TIMER_8 = 0x15;
constexpr uint16_t TIMER_64 = 0x16;
constexpr uint16_t TIMER_1024 = 0x17;
// Combined with a timer register by OR: TIMER_8 | IRQ is 0x1d.
constexpr uint16_t IRQ = 0x08;

// A written value n reads n - 1 at once and reaches 0 after (n - 1) * divider clocks. The 0 lasts
// one whole prescaler step, then the count drops by one each clock as 255 minus the clocks since 0
// was reached, modulo 256. For 3 with divider 64, 0 comes at +128 and holds through +191; at +192,
// 64 clocks on, it reads 255 - 64 = 191.
TEST(Riot, TimerCountsDownByItsPrescalerAndOnByOneAfterZero)
{
    struct Case {
        uint16_t reg;
        uint8_t written;
        uint32_t after;
        uint8_t reads;
    };
    const Case cases[] = {
        {TIMER_1, 10, 0, 9},        {TIMER_1, 10, 9, 0},       {TIMER_1, 10, 10, 254},
        {TIMER_8, 10, 0, 9},        {TIMER_8, 10, 8, 8},       {TIMER_8, 10, 72, 0},
        {TIMER_8, 10, 79, 0},       {TIMER_8, 10, 81, 246},    {TIMER_64, 3, 127, 1},
        {TIMER_64, 3, 128, 0},      {TIMER_64, 3, 191, 0},     {TIMER_64, 3, 192, 191},
        {TIMER_1024, 2, 1023, 1},   {TIMER_1024, 2, 1024, 0},  {TIMER_1024, 2, 2048, 255},
        {TIMER_1024, 2, 2048 + 300, 255 - 44}, // 300 past 0: 300 mod 256 steps
        {TIMER_1, 1, 0, 0},         {TIMER_1, 1, 1, 254},
    };
    for (const Case &c : cases) {
        Rig r;
        riot_store(r.riot, c.reg, c.written);
        // The clock is moved without dispatching alarms, so the value read has to follow from the
        // clock alone.
        r.clk += c.after;
        EXPECT_EQ(r.timer(), c.reads) << "reg " << c.reg << " value " << int(c.written) << " +" << c.after;
    }
}

// The table's own case: 10 with divider 8 at clock 1000.
TEST(Riot, TimerWithDivider8PassesZeroAt1072AndReads246At1081)
{
    Rig r;
    riot_store(r.riot, TIMER_8 | IRQ, 10);
    const std::pair<uint32_t, uint8_t> reads[] = {{1000, 9}, {1008, 8}, {1071, 1}, {1072, 0}, {1081, 246}};
    for (const auto &[clock, value] : reads) {
        // The first count is 9, so 0 comes 9 * 8 = 72 clocks after the write, at 1072. Clock 1081
        // is nine clocks later and gives 255 - 9 = 246.
        r.at(clock);
        if (clock < 1072) {
            EXPECT_EQ(r.irq, 0) << clock;
        } else {
            EXPECT_EQ(r.irq, 1) << clock;
        }
        // a timer read clears the flag: look at it without reading
        EXPECT_EQ(riot_peek_timer(r.riot), value) << clock;
    }
    EXPECT_EQ(r.riot->irq_flags & RIOT_FLAG_TIMER, RIOT_FLAG_TIMER);
    EXPECT_EQ(r.timer(), 246);
    EXPECT_EQ(r.irq, 0);
}

// Separates the two reads: the flags register shows the timer flag and leaves the line asserted,
// while reading the timer releases it.
TEST(Riot, AlarmFiresWhenTheTimerReachesZero)
{
    Rig r;
    riot_store(r.riot, TIMER_8 | IRQ, 10);
    r.at(1071);
    EXPECT_EQ(r.irq, 0);
    r.at(1072);
    EXPECT_EQ(r.irq, 1);
    EXPECT_EQ(r.flags() & 0x80, 0x80);
    EXPECT_EQ(r.irq, 1) << "the flags read leaves the timer flag";
    r.timer();
    EXPECT_EQ(r.irq, 0);
}

TEST(Riot, WritingOneWithTheInterruptFlagsAtTheNextDispatch)
{
    Rig r;
    riot_store(r.riot, TIMER_1 | IRQ, 1);
    EXPECT_EQ(r.irq, 0);
    // With 1 and divider 1 the count is 0 in the clock of the write, so the alarm is already due.
    // The clock does not move here; the call just lets the alarm run.
    r.at(1000);
    EXPECT_EQ(r.irq, 1);
}

// A written 0 needs no alarm: the line is asserted inside the store. The count has already passed
// 0, so it falls by one each clock despite the divider of 64.
TEST(Riot, WritingZeroWithTheInterruptFlagsAtOnceAndCountsFrom255)
{
    Rig r;
    riot_store(r.riot, TIMER_64 | IRQ, 0);
    EXPECT_EQ(r.irq, 1);
    EXPECT_EQ(riot_peek_timer(r.riot), 255);
    r.clk++;
    EXPECT_EQ(riot_peek_timer(r.riot), 254);
    r.clk++;
    EXPECT_EQ(riot_peek_timer(r.riot), 253);
}

// The read-out timer is compared with one left alone for the same 151 clocks. If a read restarted
// the current prescaler step, the clocks already spent in it would be lost and the first timer
// would lag.
TEST(Riot, RepeatedReadsDoNotSlowTheTimerDown)
{
    for (uint16_t reg : {TIMER_1, TIMER_8, TIMER_64, TIMER_1024}) {
        Rig r;
        riot_store(r.riot, reg, 200);
        Rig quiet;
        riot_store(quiet.riot, reg, 200);
        for (uint32_t step = 1; step <= 50; step++) {
            r.clk += 3;
            r.timer();
        }
        quiet.clk = r.clk + 1;
        r.clk++;
        EXPECT_EQ(r.timer(), riot_peek_timer(quiet.riot)) << reg;
    }
}

TEST(Riot, TwoReadsAtOneClockAreACycleApart)
{
    Rig r;
    riot_store(r.riot, TIMER_1, 100);
    r.clk = 1010;
    EXPECT_EQ(r.timer(), 89);
    // A second read in the same clock counts as one cycle later, 88 after 89. The shift does not
    // last: at 1020 the value is again 99 - 20 = 79.
    EXPECT_EQ(r.timer(), 88);
    r.clk = 1020;
    EXPECT_EQ(r.timer(), 79);
}

TEST(Riot, Pa7EdgeSetsItsFlagAndTheOppositeLevelClearsIt)
{
    struct Case {
        uint16_t edge_reg; // A2 set, A4 clear: A0 positive edge, A1 interrupt enable
        int level;
        uint8_t flag;
        int irq;
    };
    const Case cases[] = {
        {0x04, 0, 0x40, 0}, // negative edge, no interrupt
        {0x04, 1, 0x00, 0},
        {0x05, 1, 0x40, 0}, // positive edge
        {0x05, 0, 0x00, 0},
        {0x06, 0, 0x40, 1}, // negative edge with interrupt
        {0x07, 1, 0x40, 1}, // positive edge with interrupt
        {0x07, 0, 0x00, 0},
    };
    for (const Case &c : cases) {
        Rig r;
        riot_store(r.riot, c.edge_reg, 0);
        riot_signal(r.riot, 0, c.level);
        EXPECT_EQ(r.riot->irq_flags & 0x40, c.flag) << c.edge_reg << " level " << c.level;
        EXPECT_EQ(r.irq, c.irq) << c.edge_reg << " level " << c.level;
    }
    // a pending flag cleared by the level opposite to the edge
    Rig r;
    riot_store(r.riot, 0x05, 0);
    riot_signal(r.riot, 0, 1);
    // The table cases that expect no flag start without one, so this pair is what shows a set flag
    // being cleared.
    riot_signal(r.riot, 0, 0);
    EXPECT_EQ(r.riot->irq_flags & 0x40, 0);
}

TEST(Riot, FlagsReadReturnsPa7OnceAndKeepsTheTimerFlag)
{
    Rig r;
    // Writing 0 raises the timer flag at once, so both flags are pending for the first read: 0x80
    // and 0x40 give 0xc0.
    riot_store(r.riot, TIMER_1 | IRQ, 0);
    riot_store(r.riot, 0x05, 0);
    riot_signal(r.riot, 0, 1);
    EXPECT_EQ(r.flags(), 0xc0);
    EXPECT_EQ(r.flags(), 0x80);
    EXPECT_EQ(r.flags(), 0x80);
}

// The edge sets the flag even while its interrupt is disabled, and a later write to the edge
// control must bring the line up to date without a new edge.
TEST(Riot, EnablingThePa7InterruptWithItsFlagSetAssertsTheLine)
{
    Rig r;
    riot_store(r.riot, 0x04, 0);
    riot_signal(r.riot, 0, 0);
    EXPECT_EQ(r.irq, 0);
    riot_store(r.riot, 0x06, 0);
    EXPECT_EQ(r.irq, 1);
}

TEST(Riot, PortsSendDdrOrOutputAndReadThroughTheOwner)
{
    Rig r;
    riot_store(r.riot, 0x03, 0x0f); // DDR B
    riot_store(r.riot, 0x02, 0x05); // output B
    ASSERT_EQ(r.pb_writes.size(), 2u);
    // Port B is sent as the output register ORed with the inverted direction register, so input
    // bits go out as 1: 0x00 | 0xf0 is 0xf0, then 0x05 | 0xf0 is 0xf5.
    EXPECT_EQ(r.pb_writes[0], 0xf0);
    EXPECT_EQ(r.pb_writes[1], 0xf5);
    EXPECT_EQ(riot_read(r.riot, 0x03), 0x0f);
    r.pa_input = 0x3c;
    riot_store(r.riot, 0x01, 0xf0);
    riot_store(r.riot, 0x00, 0xa5);
    // The low nibble is input and comes from the pins, 0x0c; the high nibble is output and comes
    // from the register, 0xa0.
    EXPECT_EQ(riot_read(r.riot, 0x00), 0xac);
    // A4 and the upper bits do not matter for the ports
    EXPECT_EQ(riot_read(r.riot, 0x19), 0xf0);
}

TEST(Riot, ReadModifyWriteStoresTheOldValueACycleEarlierFirst)
{
    Rig r;
    // With all bits as outputs, the values recorded for port B are exactly the bytes stored.
    riot_store(r.riot, 0x03, 0xff);
    riot_store(r.riot, 0x02, 0x11);
    EXPECT_EQ(riot_read(r.riot, 0x02), 0xff); // the owner's port B read
    r.pb_writes.clear();
    r.rmw = 1;
    riot_store(r.riot, 0x02, 0x22);
    EXPECT_EQ(r.rmw, 0);
    ASSERT_EQ(r.pb_writes.size(), 2u);
    // The first store repeats the value last read from the port, 0xff, not the output register's
    // 0x11. The chip clears the flag itself and leaves the clock where it was.
    EXPECT_EQ(r.pb_writes[0], 0xff);
    EXPECT_EQ(r.pb_writes[1], 0x22);
    EXPECT_EQ(r.clk, 1000u);
}

TEST(Riot, ClockGuardKeepsTheTimerRunning)
{
    Rig r;
    riot_store(r.riot, TIMER_64, 100);
    r.clk += 640; // 10 steps
    // The callback shifts the chip's stored clocks before the clock itself is lowered by the same
    // amount. The elapsed 640 clocks survive, so the count stays at 99 - 10 = 89.
    riot_clk_overflow_callback(500, r.riot);
    r.clk -= 500;
    EXPECT_EQ(riot_peek_timer(r.riot), 89);
}

static std::string write_snapshot(Rig &r, const test::TempDir &dir)
{
    const std::string path = dir.file("riot.ysf");
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(riot_snapshot_write_module(r.riot, out), 0);
    EXPECT_EQ(snapshot_close(out), 0);
    return path;
}

static int read_snapshot(Rig &r, const std::string &path)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *in = snapshot_open(path.c_str(), &major, &minor, "C128");
    EXPECT_NE(in, nullptr);
    const int result = riot_snapshot_read_module(r.riot, in);
    snapshot_close(in);
    return result;
}

TEST(Riot, SnapshotRestoresThePhaseWithinA1024Step)
{
    test::TempDir dir;
    for (uint32_t phase : {0u, 1u, 511u, 1023u}) {
        Rig a;
        riot_store(a.riot, 0x01, 0x0f);
        riot_store(a.riot, 0x00, 0x09);
        riot_store(a.riot, 0x06, 0);
        riot_store(a.riot, TIMER_1024 | IRQ, 5);
        // Two full steps take the count from 4 to 2, and phase is how far the third step has run.
        // A snapshot holding just the count would lose that part.
        a.clk += 2 * 1024 + phase;
        const std::string path = write_snapshot(a, dir);

        Rig b;
        b.clk = a.clk;
        ASSERT_EQ(read_snapshot(b, path), 0) << phase;
        EXPECT_EQ(b.riot->ora, 0x09);
        EXPECT_EQ(b.riot->ddra, 0x0f);
        EXPECT_EQ(b.riot->edge_control, 2);
        EXPECT_EQ(b.riot->divider, 1024);
        // both count on alike, through 0 and past it
        for (uint32_t step : {1u, 1023u - phase, 1024u, 1024u, 1024u, 300u}) {
            // The first two moves end on a step boundary for every phase, with the count at 1. The
            // next reaches 0, where both lines must rise, so the alarm has to be planned again on
            // loading. The last three run on past 0.
            a.at(a.clk + step);
            b.at(b.clk + step);
            EXPECT_EQ(riot_peek_timer(b.riot), riot_peek_timer(a.riot)) << phase << " at " << a.clk;
            EXPECT_EQ(b.irq, a.irq) << phase << " at " << a.clk;
        }
    }
}

// The line was raised before the snapshot was taken, so loading must assert it again without
// waiting for an alarm.
TEST(Riot, SnapshotKeepsTheAssertedLine)
{
    test::TempDir dir;
    Rig a;
    riot_store(a.riot, TIMER_1 | IRQ, 0);
    ASSERT_EQ(a.irq, 1);
    const std::string path = write_snapshot(a, dir);
    Rig b;
    ASSERT_EQ(read_snapshot(b, path), 0);
    EXPECT_EQ(b.irq, 1);
    EXPECT_EQ(b.riot->irq_flags, 0x80);
}

// A module of our layout with the timer fields given.
static std::string hostile_module(const test::TempDir &dir, uint16_t divider, uint16_t phase)
{
    const std::string path = dir.file("hostile.ysf");
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    // The module carries the rig's chip name, so the reader finds it and goes on to check the
    // fields. They must be written in the order the reader expects; the first byte is port A's
    // output register, 0x12.
    SnapshotModule *m = snapshot_module_create(out, "TESTRIOT", 0, 0);
    for (int value : {0x12, 0x34, 0x56, 0x78, 0x03, 0x80, 0x10}) {
        snapshot_module_write_byte(m, value);
    }
    snapshot_module_write_word(m, divider);
    snapshot_module_write_word(m, phase);
    snapshot_module_write_byte(m, 1);
    snapshot_module_close(m);
    snapshot_close(out);
    return path;
}

// The divider must be one of the chip's four and the phase less than the divider: 63 of 64 is
// accepted, 8 of 8 is not. A refused module must leave the running chip as it was, so checks have
// to come before any field is stored.
TEST(Riot, DamagedSnapshotIsRefusedWithNothingApplied)
{
    test::TempDir dir;
    struct Case {
        uint16_t divider;
        uint16_t phase;
        int result;
    };
    const Case cases[] = {
        {0, 0, -1},      // would divide by zero
        {3, 0, -1},      // no prescaler of the chip
        {8, 8, -1},      // the phase lies beyond one step
        {1024, 1024, -1},
        {64, 63, 0},
    };
    for (const Case &c : cases) {
        const std::string path = hostile_module(dir, c.divider, c.phase);
        Rig r;
        riot_store(r.riot, TIMER_8, 50);
        // Peeked at the same clock as the later comparison, so any difference would come from the
        // load.
        const uint8_t before = riot_peek_timer(r.riot);
        EXPECT_EQ(read_snapshot(r, path), c.result) << c.divider << "/" << c.phase;
        if (c.result < 0) {
            EXPECT_EQ(r.riot->ora, 0) << c.divider;
            EXPECT_EQ(r.riot->divider, 8) << c.divider;
            EXPECT_EQ(riot_peek_timer(r.riot), before);
        } else {
            EXPECT_EQ(r.riot->ora, 0x12);
            EXPECT_EQ(r.riot->divider, 64);
        }
    }
}

TEST(Riot, ResetClearsPortsFlagsAndReleasesTheLine)
{
    Rig r;
    // Leaves a pending flag, an asserted line and nonzero port registers, so that each value
    // checked after the reset has something to clear.
    riot_store(r.riot, TIMER_1 | IRQ, 0);
    riot_store(r.riot, 0x01, 0xff);
    riot_store(r.riot, 0x00, 0x12);
    ASSERT_EQ(r.irq, 1);
    riot_reset(r.riot);
    EXPECT_EQ(r.irq, 0);
    EXPECT_EQ(r.riot->pa_out, 0xff);
    EXPECT_EQ(r.riot->ora, 0);
    EXPECT_EQ(r.riot->irq_flags, 0);
    EXPECT_EQ(r.riot->divider, 1);
    EXPECT_EQ(r.riot->enabled, 1);
    riot_disable(r.riot);
    EXPECT_EQ(r.riot->enabled, 0);
}

} // namespace
