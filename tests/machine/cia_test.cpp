// CIA core: the timer pipeline from every state, start latencies, one-shot,
// short latches, the ICR read cases and the interrupt line, timer B on
// timer A, the time of day, the serial port, the RMW double write, peek,
// snapshots with their version rules, the clock guard; and the lazy core
// against the cycle-by-cycle model over random register sequences.

#include "machine/cia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/snapshot.h"
#include "tests/machine/cia_reference.h"
#include "tests/support/testsupport.h"

namespace {

using ciaref::LineChange;
using ciaref::PortStore;

// Stands for no clock at all: a timer without a scheduled alarm, or a search that found no
// underflow. As the largest 32-bit value it compares later than the clocks the tests reach.
constexpr uint32_t NONE = 0xffffffffu;
// Limit handed to the guard of each rig. The tests that want a rebase start their clock a little
// below it and call clock_guard_prevent_overflow themselves; run_until and dispatch never do.
constexpr uint32_t GUARD_LIMIT = 0x300000;

// --- a CIA with recording callbacks on its own alarm context, interrupt
// status and clock guard

struct Rig {
    // The chip and the guard hold pointers to this clock, so a test moves time by writing it. A
    // rebase subtracts from it, and abs() turns a value of it back into a clock that keeps
    // growing.
    uint32_t clk;
    int rmw = 0;
    AlarmContext *alarms;
    InterruptStatus *status;
    ClockOverflowGuard *guard;
    CiaContext *cia;
    uint32_t rebased = 0; // subtracted by the guard so far; recorded clocks add it back
    // Set while a snapshot is read into a rig that has already recorded line changes. The read
    // resets the chip first, and record_int would otherwise log a release that the model knows
    // nothing of.
    bool restoring = false;

    // The last level seen by record_int or record_restore, as 0 or 1. Changes are logged against
    // it, so a repeated call with the same level leaves no entry.
    int line = 0;
    std::vector<LineChange> lines;
    std::vector<PortStore> sdr_out; // owner clock of the call, byte
    std::vector<PortStore> pa_stores;
    std::vector<PortStore> pb_stores;
    std::vector<PortStore> undumps_pa;
    std::vector<PortStore> undumps_pb;
    std::vector<uint32_t> pulses;
    std::vector<int> restored;
    int resets = 0;
    uint8_t pa_input = 0xff;
    uint8_t pb_input = 0xff;

    Rig(int kind, uint32_t start, const char *name = "CIA1") : clk(start)
    {
        alarms = alarm_context_new("Test");
        status = interrupt_status_init(interrupt_status_new(), nullptr);
        guard = clock_guard_new(&clk, GUARD_LIMIT);
        // registered first, so it runs after the CIA's callback
        clock_guard_add_callback(guard, on_overflow, this);

        // The clock, callbacks and owner_context have to be in place before cia_init and
        // cia_reset, because the callbacks find the rig through owner_context. The reset here
        // already goes through reset_hook, so a fresh rig has resets at 1.
        cia = static_cast<CiaContext *>(mem_alloc_zeroed(1, sizeof(CiaContext)));
        cia_setup_defaults(cia);
        cia->clk_ptr = &clk;
        cia->rmw_flag_ptr = &rmw;
        cia->irq_kind = kind;
        cia->name = str_dup(name);
        cia->owner_context = this;
        cia->callbacks = CiaCallbacks{
            .undump_pa = [](CiaContext *c, uint32_t clock, uint8_t v) { of(c)->undumps_pa.push_back({clock, v}); },
            .undump_pb = [](CiaContext *c, uint32_t clock, uint8_t v) { of(c)->undumps_pb.push_back({clock, v}); },
            .store_pa = [](CiaContext *c, uint32_t clock, uint8_t v) { of(c)->pa_stores.push_back({of(c)->abs(clock), v}); },
            .store_pb = [](CiaContext *c, uint32_t clock, uint8_t v) { of(c)->pb_stores.push_back({of(c)->abs(clock), v}); },
            .store_sdr = [](CiaContext *c, uint8_t v) { of(c)->sdr_out.push_back({of(c)->abs(of(c)->clk), v}); },
            .read_pa = [](CiaContext *c) { return of(c)->pa_input; },
            .read_pb = [](CiaContext *c) { return of(c)->pb_input; },
            .read_icr_hook = nullptr,
            .read_sdr_hook = nullptr,
            .set_int = record_int,
            .restore_int = record_restore,
            .reset_hook = [](CiaContext *c) { of(c)->resets++; },
            .pulse_pc = [](CiaContext *c, uint32_t clock) { of(c)->pulses.push_back(of(c)->abs(clock)); },
            .pre_store = nullptr,
            .pre_read = nullptr,
            .pre_peek = nullptr,
        };
        cia_init(cia, alarms, status, guard);
        cia_reset(cia);
    }

    ~Rig()
    {
        // The chip goes first, while the alarm context, interrupt status and guard it was
        // initialised with still exist.
        cia_shutdown(cia);
        alarm_context_destroy(alarms);
        interrupt_status_destroy(status);
        clock_guard_destroy(guard);
    }

    // The chip, the guard and its callback hold the addresses of clk, rmw and the rig itself. A
    // copy would share them and drive the first rig's clock, so copying is ruled out.
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    static Rig *of(CiaContext *c) { return static_cast<Rig *>(c->owner_context); }
    uint32_t abs(uint32_t clock) const { return clock + rebased; }

    static void record_int(CiaContext *c, int value, uint32_t clock)
    {
        Rig *r = of(c);
        if (r->restoring) {
            return; // the reset inside a snapshot read; restore_int follows
        }
        int asserted = value != 0;
        if (asserted != r->line) {
            r->lines.push_back({asserted, r->abs(clock)});
            r->line = asserted;
        }
        // Passed on even when the level did not change, and with the chip's own clock instead of
        // the absolute one, since on_overflow shifts the interrupt status together with the chip.
        cia_set_int_line(c, value, clock);
    }

    static void record_restore(CiaContext *c, int value)
    {
        of(c)->restored.push_back(value);
        of(c)->line = value != 0;
    }

    static void on_overflow(unsigned int amount, void *data)
    {
        Rig *r = static_cast<Rig *>(data);
        // Alarm context and interrupt status are moved back by the same amount as the clock, so
        // distances between them stay the same. Adding the amount to rebased keeps the recorded
        // clocks continuous: after a rebase by 5000, clock 200 is recorded as 5200.
        alarm_context_time_warp(r->alarms, amount, -1);
        interrupt_clock_warp(r->status, amount, -1);
        r->rebased += amount;
    }

    // The CPU loop's alarm step at an instruction start.
    void dispatch(uint32_t clock)
    {
        clk = clock;
        alarm_context_run_due(alarms, &clk);
    }

    // Every alarm exactly on its clock up to and including target.
    void run_until(uint32_t target)
    {
        // The pending clock is asked for again on each turn, because an alarm that has run may
        // schedule the next one at or before target. An alarm that is already overdue runs at the
        // current clk, so time does not step back for it.
        while (alarm_context_next_pending_clk(alarms) <= target) {
            clk = alarm_context_next_pending_clk(alarms) < clk ? clk
                                                               : alarm_context_next_pending_clk(alarms);
            alarm_context_run_due(alarms, &clk);
        }
        clk = target;
    }

    // A read at clock from an instruction that started before it.
    uint8_t read(uint32_t clock, int reg)
    {
        // Alarms run only up to the cycle before the read. Whatever falls into the read's own
        // cycle is left for cia_read to find, as in an instruction that began earlier.
        run_until(clock - 1);
        clk = clock;
        return cia_read(cia, static_cast<uint16_t>(reg));
    }

    // A store at owner clock (acting at clock - 1).
    void store(uint32_t clock, int reg, uint8_t value)
    {
        // The store acts at clock - 1, so alarms are run only up to clock - 2. An event in the
        // acting cycle is thus settled by cia_store itself and not by an alarm.
        run_until(clock - 2);
        clk = clock;
        cia_store(cia, static_cast<uint16_t>(reg), value);
    }

    // Sets a timer's latch and, while it is stopped, its counter.
    void set_timer(uint32_t clock, bool b, uint16_t value)
    {
        // Low byte first: only the high byte's store copies the latch into a stopped counter, and
        // by then the latch must be complete. The value 0x4321 goes in as 0x21 at clock and 0x43
        // at clock + 4, so the next access belongs after clock + 4.
        store(clock, b ? CIA_TBL : CIA_TAL, static_cast<uint8_t>(value & 0xff));
        store(clock + 4, b ? CIA_TBH : CIA_TAH, static_cast<uint8_t>(value >> 8));
    }

    // Clocks of the timer's underflows after the current clock up to to.
    std::vector<uint32_t> underflows(bool b, uint32_t to, size_t max = 8)
    {
        std::vector<uint32_t> out;
        const CiaTimer &t = b ? cia->tb : cia->ta;
        uint32_t seen = t.underflows;
        // Moves one cycle at a time and brings both timers up to date in each, timer A first
        // because timer B may count its underflows. Stopping at max leaves clk on the last
        // underflow found, which callers use when they go on to check other counts.
        for (uint32_t c = clk + 1; c <= to && out.size() < max; c++) {
            run_until(c);
            cia_update_ta(cia, c);
            cia_update_tb(cia, c);
            if (t.underflows != seen) {
                out.push_back(c);
                seen = t.underflows;
            }
        }
        return out;
    }
};

std::string lines_text(const std::vector<LineChange> &lines)
{
    std::ostringstream os;
    for (const auto &l : lines) {
        // An assert at 1107 and a release at 1112 come out as "+1107 -1112 ".
        os << (l.value ? "+" : "-") << l.clock << " ";
    }
    return os.str();
}

// --- the timer pipeline on its own

TEST(CiaTimer, AdvanceMatchesSteppingFromEveryState)
{
    // These two tests use bare CiaTimer values without a Rig, so nothing else is relied on to
    // build the table that the core's timer functions work from.
    ciat_build_table();
    struct Values {
        uint16_t counter, latch;
    };
    const Values values[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {2, 2}, {5, 3}, {3, 5}, {0, 7}};
    const uint32_t checkpoints[] = {1, 2, 3, 4, 5, 8, 13, 21, 40, 300};

    // Runs through all bit patterns, including ones that no register store would lead to, since a
    // snapshot can bring in any state word within the mask.
    for (uint32_t s = 0; s <= CIAT_STATE_MASK; s++) {
        for (const Values &v : values) {
            ciaref::Timer ref;
            ref.state = static_cast<uint16_t>(s);
            ref.counter = v.counter;
            ref.latch = v.latch;
            uint32_t stepped = 0;
            for (uint32_t target : checkpoints) {
                // 300 is the last checkpoint, so breaking here skips just that one. The values
                // that start at 0 or 1 still make the long jump, which covers many whole periods
                // in one update.
                if (target == 300 && v.counter > 1) {
                    break; // the long run only from the short periods
                }
                // The reference goes on from the previous checkpoint, while the core timer below
                // starts afresh and covers the whole distance in one call. From checkpoint 5 to 8
                // the reference steps 3 cycles and the core jumps 8, and both must arrive at the
                // same state, counter and underflow count.
                while (stepped < target) {
                    ciaref::step_timer(ref);
                    stepped++;
                }
                CiaTimer t{};
                t.state = static_cast<uint16_t>(s);
                t.counter = v.counter;
                t.latch = v.latch;
                t.clk = 100;
                t.alarm_clk = NONE;
                uint32_t n = ciat_update(&t, 100 + target);
                ASSERT_TRUE(t.state == ref.state && t.counter == ref.counter && n == ref.underflows &&
                            t.clk == 100 + target)
                    << std::hex << "state " << s << " counter " << v.counter << " latch " << v.latch
                    << std::dec << " after " << target << ": got state " << std::hex << t.state
                    << " counter " << t.counter << std::dec << " underflows " << n << ", stepping gives "
                    << std::hex << ref.state << " " << ref.counter << std::dec << " " << ref.underflows;
            }
        }
    }
}

TEST(CiaTimer, NextUnderflowMatchesSteppingFromEveryState)
{
    ciat_build_table();
    const uint16_t values[][2] = {{0, 0}, {1, 1}, {0, 1}, {2, 0}, {5, 3}, {3, 7}};
    for (uint32_t s = 0; s <= CIAT_STATE_MASK; s++) {
        for (const auto &v : values) {
            ciaref::Timer ref;
            ref.state = static_cast<uint16_t>(s);
            ref.counter = v[0];
            ref.latch = v[1];
            uint32_t expected = NONE;
            // With counters up to 5 and latches up to 7, a timer that is going to underflow does
            // so well within 60 cycles. If none has come by then, the core has to answer NONE.
            for (uint32_t c = 1; c <= 60; c++) {
                if (ciaref::step_timer(ref)) {
                    expected = 1000 + c;
                    break;
                }
            }
            CiaTimer t{};
            t.state = static_cast<uint16_t>(s);
            t.counter = v[0];
            t.latch = v[1];
            t.clk = 1000;
            ASSERT_EQ(ciat_next_underflow(&t), expected)
                << std::hex << "state " << s << " counter " << v[0] << " latch " << v[1];
        }
    }
}

// --- start latencies, periods, one-shot

TEST(CiaTimer, StartLatenciesAndPeriods)
{
    struct Case {
        const char *what;
        bool b;
        uint8_t counter; // loaded while stopped
        uint8_t latch;   // stored after it
        uint8_t control;
        bool complete;   // no underflow after the listed ones
        std::vector<uint32_t> expected; // underflow clocks after the store at C
    };
    const Case cases[] = {
        {"A continuous, latch 5", false, 5, 5, 0x01, false, {6, 12, 18, 24}},
        {"A force load, counter 100", false, 100, 5, 0x11, false, {7, 13, 19}},
        {"A latch 0", false, 0, 0, 0x01, false, {1, 2, 3, 4, 5}},
        {"A latch 0, force load", false, 40, 0, 0x11, false, {2, 3, 4, 5}},
        {"A latch 1", false, 1, 1, 0x01, false, {2, 4, 6, 8}},
        {"A one-shot", false, 5, 5, 0x09, true, {6}},
        {"A one-shot, force load", false, 100, 3, 0x19, true, {5}},
        {"A set to count CNT never counts", false, 5, 5, 0x21, true, {}},
        {"B continuous, latch 5", true, 5, 5, 0x01, false, {6, 12, 18}},
        {"B latch 1", true, 1, 1, 0x01, false, {2, 4, 6}},
        {"B one-shot", true, 2, 2, 0x09, true, {3}},
        {"B set to count CNT never counts", true, 5, 5, 0x21, true, {}},
        {"B on timer A underflows, A stopped", true, 5, 5, 0x41, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is loaded while the timer is stopped; the later store of the low latch byte
        // changes the latch alone. That allows counter 100 with latch 5. The force load at C then
        // replaces the 100 with 5 at C + 1, counting starts from there, and the underflow comes at
        // C + 7, one cycle later than in a plain start from 5.
        Rig rig(CIA_IRQ_KIND_IRQ, 1000);
        rig.set_timer(1010, c.b, c.counter);
        rig.store(1020, c.b ? CIA_TBL : CIA_TAL, c.latch);
        const uint32_t C = 1100;
        rig.store(C, c.b ? CIA_CRB : CIA_CRA, c.control);
        // Asks for one underflow more than the case lists. A one-shot that fired twice would show
        // up as a surplus entry; for a timer that runs on, the extra one is cut off below.
        std::vector<uint32_t> got = rig.underflows(c.b, C + 60, c.expected.size() + 1);
        if (!c.complete) {
            got.resize(c.expected.size());
        }
        std::vector<uint32_t> want;
        for (uint32_t d : c.expected) {
            want.push_back(C + d);
        }
        EXPECT_EQ(got, want);
    }
}

TEST(CiaTimer, OneShotStopsWithLatchInCounterAndNoAlarm)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 5);
    rig.store(1100, CIA_CRA, 0x09);
    EXPECT_EQ(rig.underflows(false, 1200), (std::vector<uint32_t>{1106}));
    // The control register was written as 0x09 and reads back as 0x08, because the underflow
    // cleared the start bit. The counter then holds the latch value 5 and stays there for both
    // later reads.
    EXPECT_EQ(rig.read(1201, CIA_CRA), 0x08);
    EXPECT_EQ(rig.read(1205, CIA_TAL), 5);
    EXPECT_EQ(rig.read(1209, CIA_TAH), 0);
    cia_peek(rig.cia, CIA_ICR); // recomputes the alarms
    EXPECT_EQ(rig.cia->ta.alarm_clk, NONE);
    EXPECT_LT(rig.cia->ta_alarm->pending_index, 0);
}

TEST(CiaTimer, HighByteLoadsStoppedCounterLowByteDoesNot)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.store(1010, CIA_TAL, 0x34);
    // The latch already holds 0xff34 here, but the counter still reads its reset value. The high
    // byte's store at 1020 then copies the whole latch, giving 0x1234.
    EXPECT_EQ(rig.read(1014, CIA_TAL), 0xff);
    rig.store(1020, CIA_TAH, 0x12);
    EXPECT_EQ(rig.read(1024, CIA_TAL), 0x34);
    EXPECT_EQ(rig.read(1028, CIA_TAH), 0x12);
    // running, the latch changes but the counter goes on
    rig.store(1040, CIA_CRA, 0x01);
    // By 1064 the counter has gone from 0x1234 to 0x121d, so a high byte above 0x11 shows that it
    // did not take the new latch 0x0034.
    rig.store(1060, CIA_TAH, 0x00);
    EXPECT_EQ(rig.cia->ta.latch, 0x0034);
    EXPECT_GT(rig.read(1064, CIA_TAH), 0x11);
}

TEST(CiaTimer, TimerBCountsTimerAUnderflows)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 1);
    rig.set_timer(1020, true, 2);
    // Timer B is started first and stands still until timer A underflows, so both counts begin
    // with the start of timer A at C.
    rig.store(1030, CIA_CRB, 0x41);
    const uint32_t C = 1100;
    rig.store(C, CIA_CRA, 0x01);
    // A underflows at C+2, C+4, ...; B takes each a cycle later and
    // underflows on the third with latch 2
    EXPECT_EQ(rig.underflows(true, C + 40, 3), (std::vector<uint32_t>{C + 7, C + 13, C + 19}));
    EXPECT_EQ(rig.cia->ta.underflows, 9u); // C+2 ... C+18
}

TEST(CiaTimer, ToggleOutputOnPb6AndPulseOnPb7)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 3);
    rig.set_timer(1020, true, 3);
    rig.store(1030, CIA_CRB, 0x03); // B pulse on PB7
    // Both stores use owner clock 1030, so they act in the same cycle and the two timers stay in
    // step.
    rig.store(1030, CIA_CRA, 0x07); // A toggle on PB6; the start sets it high
    // A and B both start with the store at 1030 and underflow at 1034, 1038, ...
    struct Probe {
        uint32_t clock;
        uint8_t value;
    };
    // PB6 starts high and flips at each underflow, while PB7 is high only in the underflow's own
    // cycle. At 1034 that is PB6 low and PB7 high, 0xbf; at 1035 both are low, 0x3f; at 1038 both
    // are high, 0xff.
    const Probe probes[] = {{1031, 0x7f}, {1033, 0x7f}, {1034, 0xbf}, {1035, 0x3f}, {1038, 0xff}, {1039, 0x7f}};
    for (const Probe &p : probes) {
        EXPECT_EQ(rig.read(p.clock, CIA_PRB), p.value) << "at " << p.clock;
    }
    EXPECT_EQ(rig.pulses.back(), 1039u);
}

TEST(CiaTimer, StartSetsTheToggleAfterAnUnderflowOfTheSameCycle)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 3);
    const uint32_t C = 1100;
    rig.store(C, CIA_CRA, 0x07); // underflows at C+4, C+8; toggle 1, 0, 1
    // stopping at C+7 still lets the pipeline underflow at C+8, where the
    // next store starts the timer again: the toggle ends high
    rig.store(C + 8, CIA_CRA, 0x06);
    // This store acts in the same cycle C + 8 as the last underflow. The flip has to come first
    // and the start's set second. The other way round, the start would set the toggle and the
    // underflow would clear it, and the read would give 0xbf.
    rig.store(C + 9, CIA_CRA, 0x07);
    EXPECT_EQ(rig.cia->ta.underflows, 2u);
    EXPECT_EQ(rig.read(C + 10, CIA_PRB), 0xff);
}

// --- interrupt control

TEST(CiaIcr, ReadsAroundTheUnderflow)
{
    struct Case {
        const char *what;
        int kind;
        int read_at;        // relative to the underflow U
        uint8_t first_read;
        std::vector<std::pair<int, int>> lines; // (value, clock - U), every change up to U + 9
        uint8_t second_read; // at U + 3, after a read at U - 1
    };
    const Case cases[] = {
        // the flags before the underflow; the flag and its line come as usual
        {"IRQ, read in the cycle before", CIA_IRQ_KIND_IRQ, -1, 0x00, {{1, 1}, {0, 4}}, 0x81},
        // the new flag without bit 7, taken by the read: the line never rises
        {"IRQ, read at the underflow", CIA_IRQ_KIND_IRQ, 0, 0x01, {}, 0},
        {"IRQ, read after", CIA_IRQ_KIND_IRQ, 1, 0x81, {{1, 1}, {0, 2}}, 0},
        {"IRQ, read later", CIA_IRQ_KIND_IRQ, 4, 0x81, {{1, 1}, {0, 5}}, 0},
        // the chip does not know which input it drives: the same for NMI
        {"NMI, read in the cycle before", CIA_IRQ_KIND_NMI, -1, 0x00, {{1, 1}, {0, 4}}, 0x81},
        {"NMI, read at the underflow", CIA_IRQ_KIND_NMI, 0, 0x01, {}, 0},
        {"NMI, read after", CIA_IRQ_KIND_NMI, 1, 0x81, {{1, 1}, {0, 2}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.kind, 1000);
        rig.set_timer(1010, false, 5);
        rig.store(1020, CIA_ICR, 0x81);
        const uint32_t C = 1100;
        const uint32_t U = C + 6;
        // One-shot mode leaves exactly one underflow in the run, so a late or repeated flag cannot
        // hide behind the next period.
        rig.store(C, CIA_CRA, 0x09); // one underflow, at U
        EXPECT_EQ(rig.read(U + c.read_at, CIA_ICR), c.first_read);
        // Only a read before the underflow leaves a flag behind for a second read. That one, at U
        // + 3, returns 0x81 and releases the line at U + 4.
        if (c.read_at < 0) {
            EXPECT_EQ(rig.read(U + 3, CIA_ICR), c.second_read);
        }
        rig.run_until(U + 9);
        std::vector<LineChange> want;
        for (auto [v, d] : c.lines) {
            want.push_back({v, U + d});
        }
        EXPECT_EQ(rig.lines, want) << lines_text(rig.lines);
        EXPECT_EQ(rig.status->nirq + rig.status->nnmi, 0);
    }
}

TEST(CiaIcr, TimerBFlagLostToAReadInTheCycleBefore)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, true, 5);
    rig.store(1020, CIA_ICR, 0x82);
    rig.store(1100, CIA_CRB, 0x01); // underflows at 1106, 1112
    // The read falls one cycle before the underflow at 1106, which therefore sets no flag and
    // raises no line. The timer runs on, and the underflow at 1112 sets the flag as usual, with
    // the line at 1113.
    EXPECT_EQ(rig.read(1105, CIA_ICR), 0x00);
    EXPECT_EQ(rig.read(1109, CIA_ICR), 0x00);
    EXPECT_TRUE(rig.lines.empty()) << lines_text(rig.lines);
    rig.run_until(1120);
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, 1113}}));
    EXPECT_EQ(rig.read(1121, CIA_ICR), 0x82);
}

TEST(CiaIcr, ReadInTheCycleBeforeLeavesTheUnderflowItsLine)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 9); // A: every 10 cycles, its interrupt enabled
    rig.set_timer(1020, true, 2);  // B: every 3 cycles, not enabled
    rig.store(1030, CIA_ICR, 0x81);
    const uint32_t C = 1100;
    rig.store(C, CIA_CRA, 0x01);     // A at C+10, C+20
    rig.store(C + 1, CIA_CRB, 0x01); // B at C+4, C+7, C+10, C+13
    // Returns timer B's flag from C + 4 and C + 7, without bit 7 because that source is not
    // enabled. The read also costs timer B its flag at C + 10, where timer A underflows as well.
    // Timer A's flag must survive that and raise the line at C + 11.
    EXPECT_EQ(rig.read(C + 9, CIA_ICR), 0x02);
    rig.run_until(C + 30);
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, C + 11}}));
    EXPECT_EQ(rig.read(C + 31, CIA_ICR), 0x83);
}

TEST(CiaIcr, UnderflowBetweenTwoReadsSeesTheEarlierRead)
{
    // no alarm step between the accesses: timer B's underflow at U is found
    // by the second read, and must still lose its flag to the first at U - 1
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, true, 5);
    rig.store(1020, CIA_ICR, 0x82);
    const uint32_t U = 1106;
    // One-shot, so that no later underflow can set the flag again and cover a wrong result.
    rig.store(1100, CIA_CRB, 0x09);
    EXPECT_EQ(rig.read(U - 1, CIA_ICR), 0x00);
    rig.clk = U + 1;
    // Acts at U and is the first access after the underflow became due. The clock was set by hand,
    // so the alarm for it has not run.
    cia_store(rig.cia, CIA_PRB, 0x00);
    EXPECT_EQ(cia_read(rig.cia, CIA_ICR), 0x00);
    EXPECT_TRUE(rig.lines.empty()) << lines_text(rig.lines);
}

TEST(CiaIcr, UnderflowFoundByAReadInItsCycleRaisesNothing)
{
    // no alarm step before the read: the read at U itself finds timer A's
    // underflow, and takes its flag without the line
    Rig rig(CIA_IRQ_KIND_NMI, 1000);
    rig.set_timer(1010, false, 5);
    rig.store(1020, CIA_ICR, 0x81);
    const uint32_t U = 1106;
    rig.store(1100, CIA_CRA, 0x09);
    rig.clk = U;
    // The flag is in the result but bit 7 is not. The run afterwards must not raise the line late
    // either, and the read at U + 11 shows that the flag is gone.
    EXPECT_EQ(cia_read(rig.cia, CIA_ICR), 0x01);
    rig.run_until(U + 10);
    EXPECT_TRUE(rig.lines.empty()) << lines_text(rig.lines);
    EXPECT_EQ(rig.read(U + 11, CIA_ICR), 0x00);
}

TEST(CiaIcr, MaskStoreOnASetFlagRaisesTheLineNextCycle)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 5);
    // With nothing enabled the underflow only sets its flag. The flag waits in the register until
    // the mask store below meets it.
    rig.store(1100, CIA_CRA, 0x09); // one underflow at 1106, masked
    rig.run_until(1110);
    EXPECT_TRUE(rig.lines.empty());
    rig.store(1120, CIA_ICR, 0x81);
    // The store at 1120 acts at 1119 and the line follows at 1121, two cycles after the acting
    // cycle. The interrupt status must carry the same clock.
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, 1121}}));
    EXPECT_EQ(rig.status->irq_clk, 1121u);
    EXPECT_EQ(rig.read(1125, CIA_ICR), 0x81);
    EXPECT_EQ(rig.lines.back(), (LineChange{0, 1126}));
    EXPECT_EQ(rig.status->nirq, 0);
}

TEST(CiaIcr, DefaultSlotsDriveTheInterruptStatus)
{
    for (int kind : {CIA_IRQ_KIND_IRQ, CIA_IRQ_KIND_NMI}) {
        Rig rig(kind, 1000);
        // Puts the core's own line function into the slot in place of record_int. The rig then
        // logs no changes, so the checks look at the interrupt status itself.
        rig.cia->callbacks.set_int = cia_set_int_line;
        rig.set_timer(1010, false, 5);
        rig.store(1020, CIA_ICR, 0x81);
        rig.store(1100, CIA_CRA, 0x01); // underflow at 1106, line at 1107
        rig.run_until(1110);
        if (kind == CIA_IRQ_KIND_IRQ) {
            EXPECT_EQ(rig.status->nirq, 1);
            EXPECT_EQ(rig.status->irq_clk, 1107u);
            EXPECT_TRUE(rig.status->pending & IK_IRQ);
        } else {
            EXPECT_EQ(rig.status->nnmi, 1);
            EXPECT_EQ(rig.status->nmi_clk, 1107u);
            EXPECT_TRUE(rig.status->pending & IK_NMI);
        }
        EXPECT_EQ(rig.read(1111, CIA_ICR), 0x81);
        EXPECT_EQ(rig.status->nirq + rig.status->nnmi, 0);
    }
}

// --- time of day

struct Tod {
    uint8_t hr, min, sec, ten;
};

Tod read_tod(Rig &rig, uint32_t clock)
{
    // Hours first and tenths last: the hours read freezes the displayed time and the tenths read
    // lets it go again. The four reads, spread over 12 cycles, thus show one moment and leave no
    // latch behind.
    Tod t;
    t.hr = rig.read(clock, CIA_TOD_HR);
    t.min = rig.read(clock + 4, CIA_TOD_MIN);
    t.sec = rig.read(clock + 8, CIA_TOD_SEC);
    t.ten = rig.read(clock + 12, CIA_TOD_TEN);
    return t;
}

std::string tod_text(const Tod &t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x.%x", t.hr, t.min, t.sec, t.ten);
    return text;
}

void set_tod(Rig &rig, uint32_t clock, Tod t)
{
    // The hours store stops the clock and the tenths store starts it, so no tick can fall between
    // the parts. With bit 7 of control register B set, the same four stores set the alarm time
    // instead.
    rig.store(clock, CIA_TOD_HR, t.hr);
    rig.store(clock + 4, CIA_TOD_MIN, t.min);
    rig.store(clock + 8, CIA_TOD_SEC, t.sec);
    rig.store(clock + 12, CIA_TOD_TEN, t.ten);
}

TEST(CiaTod, AfterResetReadsOneOClockAndStandsStill)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    EXPECT_EQ(tod_text(read_tod(rig, 1010)), "01:00:00.0");
    EXPECT_EQ(rig.cia->tod_clk, 1000u + CIA_TOD_PERIOD);
    // The tick alarm keeps coming every period although the time stands still, so several periods
    // have to pass without a change before the clock is started.
    rig.run_until(1000 + 3 * CIA_TOD_PERIOD + 5);
    EXPECT_EQ(tod_text(read_tod(rig, rig.clk + 10)), "01:00:00.0");
    // writing the tenths starts it, writing the hours stops it
    rig.store(rig.clk + 10, CIA_TOD_TEN, 0);
    rig.run_until(rig.cia->tod_clk);
    EXPECT_EQ(tod_text(read_tod(rig, rig.clk + 10)), "01:00:00.1");
    rig.store(rig.clk + 10, CIA_TOD_HR, 0x02);
    // One more tick goes by with the clock stopped. The hours show the stored 2, and the tenths
    // stay at the 1 they had when the hours were written.
    rig.run_until(rig.cia->tod_clk + 5);
    EXPECT_EQ(tod_text(read_tod(rig, rig.clk + 10)), "02:00:00.1");
}

TEST(CiaTod, TicksCarryThroughTheHours)
{
    struct Case {
        Tod set;   // as written (the hours store flips 12)
        const char *after;
    };
    const Case cases[] = {
        {{0x11, 0x59, 0x59, 0x09}, "92:00:00.0"}, // 11:59:59.9 AM to 12 PM
        {{0x12, 0x59, 0x59, 0x09}, "81:00:00.0"}, // written 12 is 12 PM; to 1 PM
        {{0x92, 0x59, 0x59, 0x09}, "01:00:00.0"}, // written 12 PM is 12 AM; to 1 AM
        {{0x91, 0x59, 0x59, 0x09}, "12:00:00.0"}, // 11 PM to 12 AM
        {{0x09, 0x59, 0x59, 0x09}, "10:00:00.0"},
        {{0x01, 0x00, 0x59, 0x09}, "01:01:00.0"},
        {{0x01, 0x00, 0x00, 0x08}, "01:00:00.9"},
    };
    for (const Case &c : cases) {
        Rig rig(CIA_IRQ_KIND_IRQ, 1000);
        set_tod(rig, 1010, c.set);
        // The time was set one tenth before the carry, so a single tick has to run through all the
        // places at once: 0x11 with 59:59.9 becomes 0x92, the hour 12 with the PM bit.
        rig.run_until(rig.cia->tod_clk);
        EXPECT_EQ(tod_text(read_tod(rig, rig.clk + 10)), c.after) << tod_text(c.set);
    }
}

TEST(CiaTod, HoursReadLatchesUntilTenthsRead)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    set_tod(rig, 1010, {0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(rig.read(1100, CIA_TOD_HR), 0x01);
    for (int i = 0; i < 12; i++) {
        rig.run_until(rig.cia->tod_clk);
    }
    // 1.2 seconds on, the latch still holds 01:00:00.0
    EXPECT_EQ(cia_peek(rig.cia, CIA_TOD_SEC), 0x01);
    EXPECT_EQ(rig.read(rig.clk + 4, CIA_TOD_SEC), 0x00);
    EXPECT_EQ(rig.read(rig.clk + 4, CIA_TOD_TEN), 0x00);
    EXPECT_EQ(rig.read(rig.clk + 4, CIA_TOD_TEN), 0x02);
    EXPECT_EQ(rig.read(rig.clk + 4, CIA_TOD_SEC), 0x01);
}

TEST(CiaTod, TwelveFlipsPmOnTheClockNotOnTheAlarm)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.store(1010, CIA_TOD_HR, 0x12);
    EXPECT_EQ(cia_peek(rig.cia, CIA_TOD_HR), 0x92);
    rig.store(1020, CIA_TOD_HR, 0x92);
    EXPECT_EQ(cia_peek(rig.cia, CIA_TOD_HR), 0x12);
    rig.store(1030, CIA_TOD_HR, 0xff); // bits 5 and 6 do not exist
    EXPECT_EQ(cia_peek(rig.cia, CIA_TOD_HR), 0x9f);
    rig.store(1040, CIA_CRB, 0x80);
    rig.store(1050, CIA_TOD_HR, 0x12);
    // The alarm takes the hours as written, without the PM flip that turned the same 0x12 into
    // 0x92 on the clock. The entry with index 3 is the hours.
    EXPECT_EQ(rig.cia->tod_alarm_time[3], 0x12);
    EXPECT_EQ(cia_peek(rig.cia, CIA_TOD_HR), 0x9f);
}

TEST(CiaTod, AlarmAssertsAtTheTickAndOnAMatchingStore)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.store(1010, CIA_CRB, 0x80);
    set_tod(rig, 1020, {0x01, 0x00, 0x00, 0x01}); // alarm at 01:00:00.1
    // Clearing bit 7 sends the following time of day stores back to the clock. Without this the
    // second set_tod would overwrite the alarm.
    rig.store(1040, CIA_CRB, 0x00);
    rig.store(1050, CIA_ICR, 0x84);
    set_tod(rig, 1060, {0x01, 0x00, 0x00, 0x00});
    EXPECT_TRUE(rig.lines.empty());
    uint32_t tick = rig.cia->tod_clk;
    rig.run_until(tick);
    // The line rises at the tick's own clock, without the extra cycle that an underflow has.
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, tick}}));
    EXPECT_EQ(rig.read(tick + 4, CIA_ICR), 0x84);

    // setting the time onto the alarm asserts at once, at the store's clock
    set_tod(rig, tick + 20, {0x01, 0x00, 0x00, 0x01});
    EXPECT_EQ(rig.lines.back(), (LineChange{1, tick + 32}));
}

// --- serial port

TEST(CiaSerial, OutputShiftsFourteenUnderflowsPerByte)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.set_timer(1010, false, 3);
    rig.store(1020, CIA_ICR, 0x88);
    rig.store(1100, CIA_CRA, 0x41); // underflows at 1104 + 4k
    rig.store(1110, CIA_SDR, 0xa5); // the underflow at 1112 takes it
    rig.store(1130, CIA_SDR, 0x3c); // waits for the first to finish
    rig.run_until(1112 + 4 * 28 + 2);
    // The underflow at 1112 only loads the byte; 14 more at 4 cycles each end it at 1168. That
    // same underflow takes the waiting 0x3c, which ends another 56 cycles later at 1224.
    EXPECT_EQ(rig.sdr_out, (std::vector<PortStore>{{1112 + 4 * 14, 0xa5}, {1112 + 4 * 28, 0x3c}}));
    ASSERT_FALSE(rig.lines.empty());
    // The serial flag is set by an underflow of timer A, so its line comes one cycle after it, at
    // 1169.
    EXPECT_EQ(rig.lines.front(), (LineChange{1, 1112 + 4 * 14 + 1}));
    EXPECT_EQ(rig.read(rig.clk + 1, CIA_ICR) & 0x89, 0x89);
}

TEST(CiaSerial, InputTakesBytesOnlyWhileNotAnOutput)
{
    Rig rig(CIA_IRQ_KIND_NMI, 1000);
    rig.store(1010, CIA_ICR, 0x88);
    rig.store(1020, CIA_CRA, 0x40);
    rig.clk = 1030;
    // While the port is an output the incoming byte is dropped completely: neither the data
    // register nor the flags change.
    cia_set_sdr(rig.cia, 0x11);
    EXPECT_EQ(rig.cia->regs[CIA_SDR], 0x00);
    EXPECT_EQ(rig.cia->icr_flags, 0);
    rig.store(1040, CIA_CRA, 0x00);
    rig.clk = 1050;
    cia_set_sdr(rig.cia, 0x22);
    EXPECT_EQ(rig.read(1054, CIA_SDR), 0x22);
    // An incoming byte asserts at the clock of the call, 1050, and not one cycle later.
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, 1050}}));
    EXPECT_EQ(rig.read(1058, CIA_ICR), 0x88);
}

TEST(CiaInputs, FlagEdgeSetsBitFourAndTheLineWhenEnabled)
{
    Rig rig(CIA_IRQ_KIND_NMI, 1000);
    rig.clk = 1010;
    cia_set_flag(rig.cia);
    EXPECT_TRUE(rig.lines.empty());
    // The edge leaves its flag even when it is not enabled, but without bit 7 and without a line.
    // This read clears it, so the second edge is tested from an empty register.
    EXPECT_EQ(rig.read(1014, CIA_ICR), 0x10);
    rig.store(1020, CIA_ICR, 0x90);
    rig.clk = 1030;
    cia_set_flag(rig.cia);
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, 1030}}));
}

// --- ports, the RMW double write, peek

TEST(CiaPorts, OutputBytesGoToTheOwnerOnlyWhenTheyChange)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.store(1010, CIA_DDRA, 0x0f); // 0x00 | 0xf0 -> 0xf0
    rig.store(1014, CIA_PRA, 0x05);  // 0xf5
    rig.store(1018, CIA_PRA, 0x15);  // inputs read high: no change
    // Pins set as inputs count as 1 in the output byte. Both 0x05 and 0x15 give 0xf5 with
    // direction 0x0f, so the third store produces no call.
    EXPECT_EQ(rig.pa_stores, (std::vector<PortStore>{{1014 - 4, 0xf0}, {1014, 0xf5}}));
    rig.store(1030, CIA_PRB, 0xff);
    EXPECT_TRUE(rig.pb_stores.empty());
    // The pulse carries the cycle in which the store acts, 1029, while port bytes carry the owner
    // clock. It comes even though the byte on the port did not change.
    EXPECT_EQ(rig.pulses, (std::vector<uint32_t>{1029}));
    rig.pb_input = 0x5a;
    EXPECT_EQ(rig.read(1040, CIA_PRB), 0x5a);
    EXPECT_EQ(rig.pulses.back(), 1040u);
    // only the low four address bits select the register
    rig.clk = 1050;
    cia_store(rig.cia, 0xdd23, 0x42);
    EXPECT_EQ(rig.cia->regs[CIA_DDRB], 0x42);
    EXPECT_EQ(cia_read(rig.cia, 0xdcf2), 0x0f);
}

TEST(CiaPorts, ReadModifyWriteStoresTheOldByteACycleEarlier)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    rig.store(1010, CIA_DDRB, 0xff);
    rig.pb_input = 0x33;
    // INC $DC01: read at T+3, writes at T+4 (old) and T+5 (new)
    const uint32_t T = 1100;
    EXPECT_EQ(rig.read(T + 3, CIA_PRB), 0x33);
    rig.rmw = 1;
    rig.store(T + 6, CIA_PRB, 0x34);
    rig.rmw = 0;
    EXPECT_EQ(rig.clk, T + 6);
    // The byte read, 0x33, goes out once more one cycle before the new 0x34. The first entry is
    // from setting the direction register, which turned the eight high inputs into driven zeros.
    EXPECT_EQ(rig.pb_stores, (std::vector<PortStore>{{1010, 0x00}, {T + 5, 0x33}, {T + 6, 0x34}}));
    EXPECT_EQ(rig.pulses, (std::vector<uint32_t>{T + 3, T + 4, T + 5}));
}

TEST(CiaPeek, LeavesFlagsLatchPulsesAndReadClockAlone)
{
    Rig rig(CIA_IRQ_KIND_IRQ, 1000);
    // Both rigs get the same accesses, and only one of them is peeked. A side effect of peeking
    // then shows up as a difference between the two, at once or in the later reads.
    Rig twin(CIA_IRQ_KIND_IRQ, 1000);
    for (Rig *r : {&rig, &twin}) {
        r->set_timer(1010, false, 7);
        r->store(1020, CIA_ICR, 0x81);
        r->store(1030, CIA_CRA, 0x03);
        r->store(1040, CIA_TOD_TEN, 0);
        r->read(1049, CIA_TAL);
    }
    uint8_t before_last = rig.cia->last_read;
    rig.run_until(1049);
    for (int reg = 0; reg < 16; reg++) {
        cia_peek(rig.cia, static_cast<uint16_t>(reg));
    }
    EXPECT_EQ(rig.cia->last_read, before_last);
    EXPECT_EQ(rig.cia->read_clk, twin.cia->read_clk);
    EXPECT_EQ(rig.cia->read_offset, twin.cia->read_offset);
    EXPECT_EQ(rig.cia->tod_latched, 0);
    EXPECT_EQ(rig.pulses, twin.pulses);
    // a read at the same owner clock is still the next cycle for both
    for (Rig *r : {&rig, &twin}) {
        // Setting the clock back to 1049 repeats the owner clock of the last read. The read below
        // therefore counts as cycle 1050, provided the peeks did not touch the read clock or its
        // offset.
        r->clk = 1049;
    }
    EXPECT_EQ(cia_read(rig.cia, CIA_TAL), cia_read(twin.cia, CIA_TAL));
    for (uint32_t c = 1052; c < 1100; c += 3) {
        EXPECT_EQ(rig.read(c, CIA_ICR), twin.read(c, CIA_ICR)) << c;
    }
    EXPECT_EQ(rig.lines, twin.lines);
}

TEST(CiaLife, DisableUnsetsAlarmsAndStopsTheRebase)
{
    Rig rig(CIA_IRQ_KIND_IRQ, GUARD_LIMIT - 100);
    rig.set_timer(GUARD_LIMIT - 90, false, 7);
    rig.store(GUARD_LIMIT - 80, CIA_ICR, 0x81);
    rig.store(GUARD_LIMIT - 70, CIA_CRA, 0x01);
    // The two are timer A's underflow alarm and the time of day tick; timer B has not been
    // started.
    EXPECT_EQ(rig.alarms->pending_count, 2u);
    cia_disable(rig.cia);
    EXPECT_EQ(rig.alarms->pending_count, 0u);
    EXPECT_EQ(rig.cia->enabled, 0);
    uint32_t clk_before = rig.cia->ta.clk;
    rig.clk = GUARD_LIMIT;
    ASSERT_GT(clock_guard_prevent_overflow(rig.guard), 0u);
    // The guard did subtract an amount, yet the disabled chip keeps its old clocks. The reset
    // below enables it again and sets it up from the current clock.
    EXPECT_EQ(rig.cia->ta.clk, clk_before);
    cia_reset(rig.cia);
    EXPECT_EQ(rig.cia->enabled, 1);
    EXPECT_EQ(rig.resets, 2);
}

// --- clock guard

TEST(CiaClockGuard, RebaseKeepsEveryDistance)
{
    Rig rig(CIA_IRQ_KIND_IRQ, GUARD_LIMIT - 2000);
    rig.set_timer(GUARD_LIMIT - 1990, false, 999);
    rig.store(GUARD_LIMIT - 1980, CIA_ICR, 0x81);
    rig.store(GUARD_LIMIT - 1000, CIA_CRA, 0x01); // underflow at LIMIT - 1000 + 1000
    rig.read(GUARD_LIMIT - 10, CIA_ICR);
    rig.clk = GUARD_LIMIT;
    // Distances are taken before the rebase, because the values themselves change with it. The
    // distance 0 means that timer A's alarm is due at this very clock and has not run yet.
    const uint32_t ta_alarm = rig.cia->ta.alarm_clk - rig.clk;
    const uint32_t tod = rig.cia->tod_clk - rig.clk;
    const uint32_t icr_read = rig.clk - rig.cia->icr_read_clk;
    ASSERT_EQ(ta_alarm, 0u);
    uint32_t amount = clock_guard_prevent_overflow(rig.guard);
    ASSERT_GT(amount, 0u);
    EXPECT_EQ(rig.clk, GUARD_LIMIT - amount);
    EXPECT_EQ(rig.cia->tod_clk - rig.clk, tod);
    EXPECT_EQ(rig.clk - rig.cia->icr_read_clk, icr_read);
    EXPECT_EQ(rig.cia->ta.clk, rig.clk);
    EXPECT_EQ(rig.alarms->next_clk - rig.clk, rig.cia->ta.alarm_clk - rig.clk);
    // the underflow due at the old limit was delivered before the subtraction
    EXPECT_EQ(rig.lines, (std::vector<LineChange>{{1, GUARD_LIMIT + 1}}));
    EXPECT_EQ(rig.status->irq_clk + amount, GUARD_LIMIT + 1);
    // and the next one keeps its place: 1000 cycles on
    rig.read(GUARD_LIMIT - amount + 5, CIA_ICR);
    // The next underflow is due 1000 cycles after the first, at the old limit plus 1000, with its
    // line one cycle later. The read before it released the line, so the new assert appears as a
    // change of its own.
    rig.run_until(GUARD_LIMIT - amount + 1010);
    EXPECT_EQ(rig.lines.back(), (LineChange{1, GUARD_LIMIT + 1001}));
}

// --- snapshots

std::vector<uint8_t> fixture_v10(uint8_t mask, bool with_line, uint8_t line)
{
    std::vector<uint8_t> d = {
        0x12, 0x34, 0xff, 0x0f,       // PRA PRB DDRA DDRB
        0x00, 0x01, 0x00, 0x02,       // counters A 0x0100, B 0x0200
        0x05, 0x30, 0x15, 0x83,       // TOD 03:15:30.5 PM
        0x5a, mask, 0x01, 0x08,       // SDR, mask, CRA running, CRB one-shot stopped
        0x23, 0x01, 0x56, 0x04,       // latches A 0x0123, B 0x0456
        0x00, 0x40, 0x00,             // flags, toggles (A), shift count
        0x00, 0x00, 0x00, 0x00,       // alarm
        0x00, 0x00,                   // ICR read age, TOD flags
        0x00, 0x00, 0x00, 0x00,       // TOD latch
        0x88, 0x13, 0x00, 0x00,       // next tick in 5000 cycles
    };
    if (with_line) {
        // This optional last byte holds the level of the interrupt line. Leaving it out makes the
        // reader fall back on bit 7 of the mask byte, which one of the version cases checks.
        d.push_back(line);
    }
    return d;
}

int write_module(const std::string &file, const char *name, uint8_t major, uint8_t minor,
                 const std::vector<uint8_t> &data)
{
    Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
    if (!s) {
        return -1;
    }
    // The module has to be closed before the snapshot is. If creating, writing or closing it
    // fails, the whole snapshot is aborted, and the test sees -1 instead of a half-written file.
    SnapshotModule *m = snapshot_module_create(s, name, major, minor);
    if (!m || snapshot_module_write_byte_array(m, data.data(), data.size()) < 0 ||
        snapshot_module_close(m) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

int read_into(Rig &rig, const std::string &file)
{
    uint8_t major, minor;
    Snapshot *s = snapshot_open(file.c_str(), &major, &minor, "C128");
    if (!s) {
        // A file that cannot be opened gives -2, which keeps it apart from the -1 of a module that
        // the chip refuses.
        return -2;
    }
    int result = cia_snapshot_read_module(rig.cia, s);
    snapshot_close(s);
    return result;
}

TEST(CiaSnapshot, RoundTripRestoresTheWholeChip)
{
    test::TempDir dir;
    const std::string file = dir.file("cia.vsf");
    Rig rig(CIA_IRQ_KIND_IRQ, 5000);

    rig.set_timer(5010, false, 7);
    rig.set_timer(5020, true, 300);
    rig.store(5030, CIA_ICR, 0x8b);
    rig.store(5040, CIA_CRB, 0x0b);
    rig.store(5044, CIA_CRA, 0x47); // serial out, PB6 toggle
    rig.store(5050, CIA_SDR, 0x96);
    // Turns bit 7 on just for the next four stores, which set the alarm time. The store at 5090
    // goes back to 0x0b, so that the stores at 5100 set the clock.
    rig.store(5060, CIA_CRB, 0x88);
    set_tod(rig, 5070, {0x01, 0x00, 0x00, 0x02});
    rig.store(5090, CIA_CRB, 0x0b);
    set_tod(rig, 5100, {0x03, 0x15, 0x30, 0x05});
    rig.run_until(rig.cia->tod_clk + 7);
    // The accesses before W put the chip into a state that is hard to save: a recent register read
    // whose age matters, a byte halfway through the shifter, and a frozen time of day. The asserts
    // below make sure that the line and the shift count are really active.
    const uint32_t W = rig.clk + 40;
    rig.read(W - 30, CIA_ICR);
    rig.store(W - 20, CIA_SDR, 0x69);
    rig.read(W - 10, CIA_TOD_HR); // latched
    rig.run_until(W);
    ASSERT_EQ(rig.cia->irq_line, 1);
    ASSERT_NE(rig.cia->sr_count, 0);

    Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cia_snapshot_write_module(rig.cia, s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    // The copy starts at the very clock of the save. Clocks stored as distances then come back as
    // the same numbers, and the fields can be compared directly.
    Rig copy(CIA_IRQ_KIND_IRQ, W);
    ASSERT_EQ(read_into(copy, file), 0);
    const CiaContext *a = rig.cia;
    const CiaContext *b = copy.cia;
    EXPECT_EQ(0, std::memcmp(a->regs, b->regs, 16));
    for (auto [x, y] : {std::pair{&a->ta, &b->ta}, std::pair{&a->tb, &b->tb}}) {
        EXPECT_EQ(x->state, y->state);
        EXPECT_EQ(x->counter, y->counter);
        EXPECT_EQ(x->latch, y->latch);
        EXPECT_EQ(x->alarm_clk, y->alarm_clk);
    }
    EXPECT_EQ(a->icr_flags, b->icr_flags);
    EXPECT_EQ(a->irq_line, b->irq_line);
    EXPECT_EQ(a->icr_read_clk, b->icr_read_clk);
    EXPECT_EQ(a->ta_toggle, b->ta_toggle);
    EXPECT_EQ(a->tb_toggle, b->tb_toggle);
    EXPECT_EQ(a->sr_count, b->sr_count);
    EXPECT_EQ(a->sdr_pending, b->sdr_pending);
    EXPECT_EQ(a->sr_shifter, b->sr_shifter);
    EXPECT_EQ(a->tod_clk, b->tod_clk);
    EXPECT_EQ(a->tod_latched, b->tod_latched);
    EXPECT_EQ(a->tod_stopped, b->tod_stopped);
    EXPECT_EQ(0, std::memcmp(a->tod_latch, b->tod_latch, 4));
    EXPECT_EQ(0, std::memcmp(a->tod_alarm_time, b->tod_alarm_time, 4));
    EXPECT_EQ(copy.restored, (std::vector<int>{CIA_IRQ_KIND_IRQ}));
    EXPECT_EQ(copy.undumps_pa, (std::vector<PortStore>{{W, 0xff}}));

    // from here on both behave the same
    rig.lines.clear();
    rig.sdr_out.clear();
    // A step of 7 makes the clock alternate between odd and even, so the reads alternate between
    // timer A's low byte and the interrupt register.
    for (uint32_t c = W + 3; c < W + 600; c += 7) {
        ASSERT_EQ(rig.read(c, c % 2 ? CIA_TAL : CIA_ICR), copy.read(c, c % 2 ? CIA_TAL : CIA_ICR)) << c;
    }
    rig.run_until(rig.cia->tod_clk + 1);
    copy.run_until(rig.clk);
    EXPECT_EQ(copy.lines, rig.lines);
    EXPECT_EQ(copy.sdr_out, rig.sdr_out);
    EXPECT_EQ(read_tod(copy, rig.clk + 5).ten, read_tod(rig, rig.clk + 5).ten);
}

TEST(CiaSnapshot, WriteFailsWhenTheContainerRefusesTheModule)
{
    test::TempDir dir;
    Rig rig(CIA_IRQ_KIND_IRQ, 3000);
    Snapshot *s = snapshot_create(dir.file("busy.vsf").c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    // The module is left open on purpose. The container then refuses to create another one, and
    // the chip's writer has to report that as -1.
    ASSERT_NE(snapshot_module_create(s, "OTHER", 1, 0), nullptr); // still open
    EXPECT_EQ(cia_snapshot_write_module(rig.cia, s), -1);
    snapshot_abort(s);
}

TEST(CiaSnapshot, ReadsOlderVersions)
{
    test::TempDir dir;
    const std::string file = dir.file("old.vsf");
    struct Case {
        const char *what;
        uint8_t minor;
        std::vector<uint8_t> data;
        int line;
    };
    std::vector<uint8_t> v11 = fixture_v10(0x01, false, 0);
    v11.insert(v11.end(), {0x63, 0x08, 0x28, 0x11, 0x01}); // state words, line
    const Case cases[] = {
        {"1.0", 0, fixture_v10(0x01, true, 0), 0},
        {"1.0 without the line byte: the mask's bit 7", 0, fixture_v10(0x81, false, 0), 1},
        {"1.1", 1, v11, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write_module(file, "CIA2", 1, c.minor, c.data), 0);
        Rig rig(CIA_IRQ_KIND_NMI, 7000, "CIA2");
        ASSERT_EQ(read_into(rig, file), 0);
        const CiaContext *cia = rig.cia;
        EXPECT_EQ(cia->regs[CIA_PRA], 0x12);
        EXPECT_EQ(cia->regs[CIA_TOD_HR], 0x83);
        EXPECT_EQ(cia->ta.latch, 0x0123);
        EXPECT_EQ(cia->tb.latch, 0x0456);
        EXPECT_EQ(cia->ta_toggle, 1);
        EXPECT_EQ(cia->tod_clk, 7000u + 5000);
        EXPECT_EQ(cia->tod_stopped, 0);
        EXPECT_EQ(rig.undumps_pa, (std::vector<PortStore>{{7000, 0x12}}));
        // Port B holds 0x34 with direction 0x0f. The upper four pins are inputs and count as 1, so
        // the byte is 0xf4.
        EXPECT_EQ(rig.undumps_pb, (std::vector<PortStore>{{7000, 0xf4}}));
        EXPECT_EQ(rig.restored, (std::vector<int>{c.line ? CIA_IRQ_KIND_NMI : 0}));
        // timer A keeps running from 0x0100, timer B stays stopped
        EXPECT_EQ(rig.read(7010, CIA_TAL), 0xf6);
        EXPECT_EQ(rig.read(7014, CIA_TBH), 0x02);
        EXPECT_EQ(rig.read(7018, CIA_CRA) & 1, 1);
        EXPECT_EQ(rig.read(7022, CIA_CRB), 0x08);
    }
}

TEST(CiaSnapshot, RefusesNewerAndMissingModulesWithoutChanges)
{
    test::TempDir dir;
    const std::string file = dir.file("new.vsf");
    Rig rig(CIA_IRQ_KIND_IRQ, 3000);
    rig.set_timer(3010, false, 0x4321);

    ASSERT_EQ(write_module(file, "CIA1", 2, 0, std::vector<uint8_t>(44, 0)), 0);
    test::DebugCapture capture;
    EXPECT_EQ(read_into(rig, file), -1);
    EXPECT_NE(capture.joined().find("Snapshot module version (2.0) newer than 1.2."), std::string::npos)
        << capture.joined();
    // An unchanged latch and a reset count still at 1 show that the version is checked before the
    // chip is reset or written to.
    EXPECT_EQ(rig.cia->ta.latch, 0x4321);
    EXPECT_EQ(rig.resets, 1);

    // The version is accepted this time, but the module has another chip's name, so the read for
    // CIA1 finds nothing.
    ASSERT_EQ(write_module(file, "CIA2", 1, 2, std::vector<uint8_t>(44, 0)), 0);
    EXPECT_EQ(read_into(rig, file), -1);
    EXPECT_EQ(rig.cia->ta.latch, 0x4321);
    EXPECT_EQ(rig.resets, 1);
}

TEST(CiaSnapshot, ShortModuleKeepsResetValuesAndTheTodTicking)
{
    test::TempDir dir;
    const std::string file = dir.file("short.vsf");
    // Seven bytes end in the middle of timer B's counter. The ports and timer A's 0x0010 are taken
    // over, while the lone byte 0x20 is not used.
    ASSERT_EQ(write_module(file, "CIA1", 1, 2, {0x01, 0x02, 0x03, 0x04, 0x10, 0x00, 0x20}), 0);
    Rig rig(CIA_IRQ_KIND_IRQ, 3000);
    rig.set_timer(3010, true, 0x1111);
    rig.clk = 3100;
    ASSERT_EQ(read_into(rig, file), 0);
    EXPECT_EQ(rig.cia->regs[CIA_DDRB], 0x04);
    EXPECT_EQ(rig.cia->ta.counter, 0x0010);
    // Timer B was set to 0x1111 beforehand, so 0xffff shows that the read reset the chip first.
    // Fields the data does not reach keep their reset values and not those from before the read.
    EXPECT_EQ(rig.cia->tb.counter, 0xffff); // the half-word is not there
    EXPECT_EQ(rig.cia->tb.latch, 0xffff);
    EXPECT_EQ(rig.cia->tod_clk, 3100u + CIA_TOD_PERIOD);
    EXPECT_GE(rig.cia->tod_alarm->pending_index, 0);
    EXPECT_EQ(rig.restored, (std::vector<int>{0}));
}

TEST(CiaSnapshot, HostileValuesAreBroughtIntoRange)
{
    test::TempDir dir;
    const std::string file = dir.file("bad.vsf");
    std::vector<uint8_t> d(44, 0xff);
    d[22] = 0xfe;                                   // shift count
    d[27] = 0x05;                                   // ICR read age without its marker
    // The low byte comes first, so the distance to the next tick is 0xffffff00, or 256 cycles in
    // the past. It is brought up to the current clock, and the tick is due at once at 3000.
    d[33] = 0x00, d[34] = 0xff, d[35] = 0xff, d[36] = 0xff; // tick long overdue
    d[42] = 0x07;
    ASSERT_EQ(write_module(file, "CIA1", 1, 2, d), 0);
    Rig rig(CIA_IRQ_KIND_IRQ, 3000);
    ASSERT_EQ(read_into(rig, file), 0);
    const CiaContext *cia = rig.cia;
    EXPECT_EQ(cia->ta.state, CIAT_STATE_MASK);
    EXPECT_EQ(cia->tb.state, CIAT_STATE_MASK);
    // All bits were set in the data, but the force load bit is not kept in the register, which
    // leaves 0xef.
    EXPECT_EQ(cia->regs[CIA_CRA], 0xef);
    EXPECT_EQ(cia->sr_count, 14);
    EXPECT_EQ(cia->icr_read_clk, 0u);
    EXPECT_EQ(cia->tod_clk, 3000u);
    EXPECT_EQ(cia->sdr_pending, 1);
    EXPECT_EQ(cia->irq_line, 1);
    // and the chip runs on from there
    for (uint32_t c = 3004; c < 3400; c += 4) {
        rig.read(c, static_cast<int>(c / 4 % 16));
    }
    rig.run_until(3000 + 2 * CIA_TOD_PERIOD);
    EXPECT_GT(rig.cia->ta.underflows, 0u);
}

// --- the lazy core against the cycle-by-cycle model

class RandomRun {
public:
    RandomRun(uint32_t seed, bool full_compare, bool rebase, bool snapshots = false)
        : seed_(seed), full_(full_compare), rebase_(rebase), snapshots_(snapshots), rng_(seed),
          kind_(pick_kind()), start_(rebase ? GUARD_LIMIT - 2000 - rnd(20000) : 1000 + rnd(1000)),
          rig_(kind_, start_), ref_(kind_, start_), t_(start_ + 1)
    {
        rig_.pb_input = ref_.pb_input = static_cast<uint8_t>(rnd(256));
    }

    // The first difference, or empty.
    std::string run(int ops)
    {
        for (int i = 0; i < ops && failure_.empty(); i++) {
            boundary();
            if (failure_.empty()) {
                instruction();
            }
        }
        if (failure_.empty()) {
            boundary();
            sync_and_compare("end");
            compare_outputs();
        }
        return failure_;
    }

private:
    uint32_t seed_;
    bool full_;
    bool rebase_;
    bool snapshots_;
    // Set after the first snapshot round trip and never cleared. compare_outputs then leaves out
    // the port B bytes.
    bool restored_ = false;
    bool after_icr_read_ = false;
    // Has to stay declared before kind_ and start_, which already draw from it, and these before
    // rig_ and ref_, which are built from them. Members are initialised in the order of
    // declaration, whatever the constructor's list says.
    std::mt19937 rng_;
    int kind_;
    uint32_t start_;
    Rig rig_;
    ciaref::Reference ref_;
    uint32_t t_; // start of the next instruction, in the rig's clock
    std::deque<std::string> recent_;
    std::string failure_;
    std::unique_ptr<test::TempDir> dir_;

    // Gives 0 to n - 1. All random choices go through here, so a seed fixes the whole run. The
    // mapping of uniform_int_distribution is up to the standard library, so the same seed may give
    // another sequence elsewhere.
    int rnd(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return rnd(100) < percent; }
    uint32_t abs(uint32_t c) const { return rig_.abs(c); }

    int pick_kind()
    {
        int r = rnd(100);
        return r < 60 ? CIA_IRQ_KIND_IRQ : r < 95 ? CIA_IRQ_KIND_NMI : CIA_IRQ_KIND_NONE;
    }

    void note(const std::string &what)
    {
        recent_.push_back(what);
        if (recent_.size() > 16) {
            recent_.pop_front();
        }
    }

    void fail(const std::string &what)
    {
        // Only the first difference is kept, since later ones usually follow from it. The notes
        // printed with it are the last 16 operations.
        if (!failure_.empty()) {
            return;
        }
        std::ostringstream os;
        os << "seed " << seed_ << (full_ ? " (full)" : "") << (rebase_ ? " (rebase)" : "")
           << " kind " << kind_ << ": " << what << "\n  last operations:";
        for (const auto &r : recent_) {
            os << "\n    " << r;
        }
        failure_ = os.str();
    }

    uint8_t latch_byte(bool high)
    {
        if (high) {
            // Mostly 0, so that periods stay below 256 cycles and underflows come often. The rare
            // 0xff gives a timer that practically never finishes within the run.
            int r = rnd(100);
            return static_cast<uint8_t>(r < 85 ? 0 : r < 97 ? rnd(4) : 0xff);
        }
        switch (rnd(8)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return static_cast<uint8_t>(3 + rnd(3));
        case 4: return static_cast<uint8_t>(rnd(16));
        case 5: return static_cast<uint8_t>(rnd(40));
        default: return static_cast<uint8_t>(rnd(256));
        }
    }

    uint8_t control(bool b)
    {
        int v = 0;
        v |= chance(70) ? 0x01 : 0;
        v |= chance(20) ? 0x02 : 0;
        v |= chance(50) ? 0x04 : 0;
        v |= chance(25) ? 0x08 : 0;
        v |= chance(30) ? 0x10 : 0;
        // Kept rare, because a timer set to count CNT stands still here and takes its underflow
        // cases out of the run.
        v |= chance(6) ? 0x20 : 0;
        v |= chance(b ? 30 : 15) ? 0x40 : 0;
        v |= chance(b ? 0 : 50) ? 0x80 : 0; // CRB bit 7 would aim TOD stores at the alarm
        return static_cast<uint8_t>(v);
    }

    uint8_t mask_value()
    {
        static const uint8_t bits[] = {0x01, 0x02, 0x03, 0x08, 0x10, 0x0b, 0x1f};
        // The table favours the sources that this run can trigger. In three of four cases bit 7 is
        // set and the bits are enabled; otherwise the same bits are switched off.
        uint8_t v = chance(15) ? static_cast<uint8_t>(rnd(32)) : bits[rnd(7)];
        return static_cast<uint8_t>(v | (chance(75) ? 0x80 : 0));
    }

    void compare_read(const char *what, int reg, uint8_t lazy, uint8_t ref)
    {
        if (lazy != ref) {
            std::ostringstream os;
            os << what << " of register " << reg << ": core " << int(lazy) << ", model " << int(ref);
            fail(os.str());
        }
    }

    void boundary()
    {
        rig_.clk = t_;
        if (rebase_) {
            uint32_t amount = clock_guard_prevent_overflow(rig_.guard);
            if (amount) {
                note("rebase by " + std::to_string(amount));
                // The guard has already moved the rig's clock, and t_ must follow. abs(t_) stays
                // the same, since rebased grew by the same amount, so the model does not notice
                // the rebase.
                t_ -= amount;
            }
        }
        if (chance(2)) {
            note("FLAG at " + std::to_string(abs(t_)));
            rig_.clk = t_;
            cia_set_flag(rig_.cia);
            ref_.set_flag(abs(t_));
        }
        if (chance(2)) {
            uint8_t v = static_cast<uint8_t>(rnd(256));
            note("serial input at " + std::to_string(abs(t_)));
            rig_.clk = t_;
            cia_set_sdr(rig_.cia, v);
            ref_.set_sdr(v, abs(t_));
        }
        // The external inputs above come before this alarm step on purpose: they reach the chip
        // while alarms due at t_ may still be waiting, and the result must not depend on that.
        rig_.dispatch(t_);
        // right after an ICR read the read's age matters most
        if (snapshots_ && chance(after_icr_read_ ? 30 : 3)) {
            round_trip();
        }
        if (chance(4)) {
            int reg = rnd(16);
            // Registers 8 to 11 are the time of day, for which the model returns a constant 0.
            if (reg < 8 || reg > 11) {
                note("peek " + std::to_string(reg) + " at " + std::to_string(abs(t_)));
                compare_read("peek", reg, cia_peek(rig_.cia, static_cast<uint16_t>(reg)),
                             ref_.peek(reg, abs(t_)));
            }
        }
        if (full_) {
            sync_and_compare("boundary");
        }
    }

    // An access cycle (at least 1) after the instruction start: often one
    // next to a coming underflow, where the timing rules live.
    uint32_t access_offset(uint32_t base)
    {
        if (chance(50)) {
            // Steps a copy, so looking ahead does not move the model. A copy of timer B gets no
            // steps from timer A, which can only make the choice of cycle less apt and never
            // affects a comparison.
            ciaref::Timer t = chance(50) ? ref_.ta : ref_.tb;
            // The -1 wraps round in the unsigned type, and k + d wraps back: with k = 5 it gives
            // 4. With k = 1 the sum is 0, which is below base and is rejected, so the plain offset
            // at the end is used.
            uint32_t d = 1 + static_cast<uint32_t>(rnd(4)) - 2; // -1 .. 2 around it
            for (uint32_t k = 1; k < 64; k++) {
                if (ciaref::step_timer(t)) {
                    if (k + d >= base && k + d < 64) {
                        return k + d;
                    }
                    break;
                }
            }
        }
        return base + static_cast<uint32_t>(rnd(3));
    }

    void instruction()
    {
        after_icr_read_ = false;
        ref_.advance(abs(t_)); // lets access_offset look ahead from here
        // The thresholds are cumulative percentages: 15 for latch stores, 12 for control stores, 8
        // for the mask, and so on. Each branch has to leave t_ at the start of the next
        // instruction, after its last access.
        int op = rnd(100);
        if (op < 15) {
            static const int regs[] = {CIA_TAL, CIA_TAH, CIA_TBL, CIA_TBH};
            int reg = regs[rnd(4)];
            store(reg, latch_byte(reg == CIA_TAH || reg == CIA_TBH));
        } else if (op < 27) {
            int reg = chance(50) ? CIA_CRA : CIA_CRB;
            store(reg, control(reg == CIA_CRB));
        } else if (op < 35) {
            store(CIA_ICR, mask_value());
        } else if (op < 47) {
            read(CIA_ICR);
        } else if (op < 59) {
            static const int regs[] = {CIA_TAL, CIA_TAH, CIA_TBL, CIA_TBH};
            read(regs[rnd(4)]);
        } else if (op < 64) {
            read(chance(50) ? CIA_CRA : CIA_CRB);
        } else if (op < 69) {
            read(CIA_PRB);
        } else if (op < 73) {
            store(chance(50) ? CIA_PRB : CIA_DDRB, static_cast<uint8_t>(rnd(256)));
        } else if (op < 78) {
            store(CIA_SDR, static_cast<uint8_t>(rnd(256)));
        } else if (op < 84) {
            static const int regs[] = {CIA_ICR, CIA_CRA, CIA_CRB, CIA_TAL, CIA_TAH, CIA_TBL, CIA_SDR, CIA_PRB};
            read_modify_write(regs[rnd(8)]);
        } else if (op < 85) {
            // reads at one owner clock count as successive cycles
            int reg = chance(50) ? CIA_ICR : CIA_TAL;
            int count = 2 + rnd(2);
            uint32_t r = t_ + 2;
            note(std::to_string(count) + " reads " + std::to_string(reg) + " at " + std::to_string(abs(r)));
            // The clock stays at r for all the reads, which count as cycles r, r + 1 and so on.
            // The next instruction starts at r + count + 1, behind the last of them.
            rig_.clk = r;
            for (int i = 0; i < count; i++) {
                compare_read("same-clock read", reg, cia_read(rig_.cia, static_cast<uint16_t>(reg)),
                             ref_.read(reg, abs(r)));
            }
            t_ = r + count + 1;
        } else if (op < 88) {
            // STA abs,X: a dummy read of the register, then the store
            int reg = chance(60) ? CIA_ICR : chance(50) ? CIA_CRA : CIA_TAL;
            uint32_t r = t_ + 3;
            uint8_t v = reg == CIA_ICR ? mask_value() : reg == CIA_CRA ? control(false) : latch_byte(false);
            note("indexed store " + std::to_string(reg) + " = " + std::to_string(v) + " at " +
                 std::to_string(abs(r + 2)));
            rig_.clk = r;
            compare_read("dummy read", reg, cia_read(rig_.cia, static_cast<uint16_t>(reg)), ref_.read(reg, abs(r)));
            // The store acts at r + 1, the cycle right after the dummy read. On the interrupt
            // register this puts a mask change directly behind a read that has just cleared the
            // flags.
            rig_.clk = r + 2;
            cia_store(rig_.cia, static_cast<uint16_t>(reg), v);
            ref_.store(reg, v, abs(r + 2));
            t_ = r + 2;
        } else if (op < 93) {
            burst();
        } else if (op < 95) {
            t_ += 2 + rnd(6);
        } else {
            t_ += 20 + rnd(chance(30) ? 4000 : 300);
        }
    }

    // Writes the chip into a snapshot and reads it back at the same clock;
    // from there on it must go on exactly as before.
    void round_trip()
    {
        if (!dir_) {
            dir_ = std::make_unique<test::TempDir>();
        }
        note("snapshot round trip at " + std::to_string(abs(t_)));
        std::string file = dir_->file("cia.vsf");
        Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
        if (!s || cia_snapshot_write_module(rig_.cia, s) < 0 || snapshot_close(s) < 0) {
            fail("snapshot write failed");
            return;
        }
        uint8_t major, minor;
        s = snapshot_open(file.c_str(), &major, &minor, "C128");
        // the underflow counts are the tests' own and not in the snapshot
        uint32_t ta = rig_.cia->ta.underflows;
        uint32_t tb = rig_.cia->tb.underflows;
        // The chip is read back into the same rig, so the line changes logged so far have to stay
        // valid. The flag keeps the reset within the read out of that log.
        rig_.restoring = true;
        int result = s ? cia_snapshot_read_module(rig_.cia, s) : -1;
        rig_.restoring = false;
        if (s) {
            snapshot_close(s);
        }
        if (result < 0) {
            fail("snapshot read failed");
            return;
        }
        rig_.cia->ta.underflows += ta;
        rig_.cia->tb.underflows += tb;
        restored_ = true;
    }

    // Accesses in successive cycles with no alarm step between them: the
    // results may not depend on when the alarms ran.
    void burst()
    {
        static const int regs[] = {CIA_TAL, CIA_TAH, CIA_TBL, CIA_TBH, CIA_SDR, CIA_ICR, CIA_CRA, CIA_CRB, CIA_PRB};
        uint32_t a = t_ + 1;
        int count = 2 + rnd(3);
        // Here a is the cycle in which the access acts. A read has its clock at a and a store at a
        // + 1, so a store followed by a read uses the same clock twice and time never runs
        // backwards.
        for (int i = 0; i < count; i++, a++) {
            int reg = regs[rnd(9)];
            if (chance(50)) {
                note("burst read " + std::to_string(reg) + " at " + std::to_string(abs(a)));
                rig_.clk = a;
                compare_read("burst read", reg, cia_read(rig_.cia, static_cast<uint16_t>(reg)),
                             ref_.read(reg, abs(a)));
            } else {
                uint8_t v = reg == CIA_ICR   ? mask_value()
                            : reg == CIA_CRA ? control(false)
                            : reg == CIA_CRB ? control(true)
                            : reg == CIA_PRB ? static_cast<uint8_t>(rnd(256))
                                             : latch_byte(reg == CIA_TAH || reg == CIA_TBH);
                note("burst store " + std::to_string(reg) + " = " + std::to_string(v) + " at " +
                     std::to_string(abs(a + 1)));
                rig_.clk = a + 1;
                cia_store(rig_.cia, static_cast<uint16_t>(reg), v);
                ref_.store(reg, v, abs(a + 1));
            }
        }
        t_ = a + 1;
    }

    void store(int reg, uint8_t value)
    {
        // access_offset picks the acting cycle, and the store's owner clock lies one after it.
        // With t_ = 1000 and an offset of 3 the store acts at 1003 and belongs to 1004, where the
        // next instruction starts.
        uint32_t owner = t_ + 1 + access_offset(1);
        std::ostringstream os;
        os << "store " << reg << " = " << int(value) << " at " << abs(owner);
        note(os.str());
        rig_.clk = owner;
        cia_store(rig_.cia, static_cast<uint16_t>(reg), value);
        ref_.store(reg, value, abs(owner));
        t_ = owner;
    }

    void read(int reg)
    {
        uint32_t r = t_ + access_offset(1);
        note("read " + std::to_string(reg) + " at " + std::to_string(abs(r)));
        after_icr_read_ = reg == CIA_ICR;
        rig_.clk = r;
        compare_read("read", reg, cia_read(rig_.cia, static_cast<uint16_t>(reg)), ref_.read(reg, abs(r)));
        t_ = r + 1;
    }

    void read_modify_write(int reg)
    {
        uint32_t r = t_ + 3;
        rig_.clk = r;
        uint8_t v = cia_read(rig_.cia, static_cast<uint16_t>(reg));
        compare_read("RMW read", reg, v, ref_.read(reg, abs(r)));
        uint8_t nv;
        // The four changes correspond to INC, DEC, ASL and LSR, so the new byte is derived from
        // the one read, as the processor would do it.
        switch (rnd(4)) {
        case 0: nv = static_cast<uint8_t>(v + 1); break;
        case 1: nv = static_cast<uint8_t>(v - 1); break;
        case 2: nv = static_cast<uint8_t>(v << 1); break;
        default: nv = static_cast<uint8_t>(v >> 1); break;
        }
        std::ostringstream os;
        os << "RMW " << reg << " at " << abs(r) << ": " << int(v) << " -> " << int(nv);
        note(os.str());
        // With the read at t_ + 3, the old byte acts at t_ + 4 and the new one at t_ + 5. The core
        // learns of the double write through the flag, which is set only around this store; the
        // model gets it as an argument.
        uint32_t owner = t_ + 6;
        rig_.rmw = 1;
        rig_.clk = owner;
        cia_store(rig_.cia, static_cast<uint16_t>(reg), nv);
        rig_.rmw = 0;
        ref_.store(reg, nv, abs(owner), true);
        t_ = owner;
    }

    void sync_and_compare(const char *where)
    {
        CiaContext *cia = rig_.cia;
        rig_.clk = t_;
        // The core's timers lag behind until something asks for them, so they are brought up to t_
        // before comparing, timer A first because timer B may count it. Doing this at every
        // boundary also hides that lag from the test, which is why most runs compare the state
        // only at the end.
        cia_update_ta(cia, t_);
        cia_update_tb(cia, t_);
        ref_.advance(abs(t_));
        std::ostringstream os;
        auto timer = [&os](const char *name, const CiaTimer &a, const ciaref::Timer &b) {
            if (a.state != b.state || a.counter != b.counter || a.latch != b.latch ||
                a.underflows != b.underflows) {
                os << std::hex << "timer " << name << " core state " << a.state << " counter " << a.counter
                   << " latch " << a.latch << std::dec << " underflows " << a.underflows << "; model "
                   << std::hex << b.state << " " << b.counter << " " << b.latch << std::dec << " "
                   << b.underflows << "; ";
            }
        };
        timer("A", cia->ta, ref_.ta);
        timer("B", cia->tb, ref_.tb);
        auto field = [&os](const char *name, long a, long b) {
            if (a != b) {
                os << name << " core " << a << " model " << b << "; ";
            }
        };
        field("icr_flags", cia->icr_flags, ref_.icr_flags);
        field("irq_line", cia->irq_line, ref_.irq_line);
        field("ta_toggle", cia->ta_toggle, ref_.ta_toggle);
        field("tb_toggle", cia->tb_toggle, ref_.tb_toggle);
        field("sr_count", cia->sr_count, ref_.sr_count);
        field("sdr_pending", cia->sdr_pending, ref_.sdr_pending);
        field("sr_shifter", cia->sr_shifter, ref_.sr_shifter);
        // Registers 4 to 7 are covered by the timer comparison above, and 8 to 11 belong to the
        // time of day.
        for (int reg : {0, 1, 2, 3, 12, 13, 14, 15}) {
            field(("register " + std::to_string(reg)).c_str(), cia->regs[reg], ref_.regs[reg]);
        }
        if (!os.str().empty()) {
            fail(std::string("state at ") + where + " " + std::to_string(abs(t_)) + ": " + os.str());
        }
    }

    void compare_outputs()
    {
        if (rig_.lines != ref_.lines) {
            fail("interrupt line: core " + lines_text(rig_.lines) + "\n  model " + lines_text(ref_.lines));
            return;
        }
        // The model records serial bytes without clocks, so only the bytes and their order are
        // compared. The clock of each byte is checked by the serial port test with fixed numbers.
        std::vector<uint8_t> sdr;
        for (const auto &p : rig_.sdr_out) {
            sdr.push_back(p.value);
        }
        if (sdr != ref_.sdr_out) {
            fail("serial output bytes differ");
        } else if (rig_.pb_stores != ref_.pb_stores && !restored_) {
            // (a restored port B output byte leaves the timer outputs out)
            fail("port B stores differ");
        } else if (rig_.pulses != ref_.pulses) {
            fail("PC pulses differ");
        }
    }
};

TEST(CiaModel, RandomSequencesAgreeWithCycleByCycleModel)
{
    // The core stays lazy throughout these runs, with its state compared only at the end. On a
    // failure, the seed in the message together with the same arguments repeats the run.
    for (uint32_t seed = 1; seed <= 400; seed++) {
        std::string failure = RandomRun(seed, false, false).run(250);
        ASSERT_TRUE(failure.empty()) << failure;
    }
}

TEST(CiaModel, RandomSequencesAgreeAtEveryInstruction)
{
    // Comparing at each boundary finds the instruction after which the two part, where a run
    // compared only at its end may show the difference much later.
    for (uint32_t seed = 1001; seed <= 1150; seed++) {
        std::string failure = RandomRun(seed, true, false).run(250);
        ASSERT_TRUE(failure.empty()) << failure;
    }
}

TEST(CiaModel, RandomSequencesAgreeAcrossSnapshotRoundTrips)
{
    for (uint32_t seed = 3001; seed <= 3030; seed++) {
        // Even seeds compare at every boundary and odd ones only at the end, so round trips are
        // tried both on a chip just brought up to date and on one that lags.
        std::string failure = RandomRun(seed, seed % 2 == 0, false, true).run(250);
        ASSERT_TRUE(failure.empty()) << failure;
    }
}

TEST(CiaModel, RandomSequencesAgreeAcrossAClockRebase)
{
    for (uint32_t seed = 2001; seed <= 2080; seed++) {
        // 400 operations instead of 250, because a run may start up to 21999 cycles below the
        // limit and needs the time to reach it.
        std::string failure = RandomRun(seed, seed % 2 == 0, true).run(400);
        ASSERT_TRUE(failure.empty()) << failure;
    }
}

} // namespace
