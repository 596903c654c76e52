// Interrupt status: IRQ and NMI lines, stolen-cycle placement, clock warp,
// requests and traps, reset, and the values kept in snapshots.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/snapshot.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace {

constexpr uint32_t NONE = 0xffffffffu;

// A record with three sources, as a CPU has after its chips registered.
class Interrupt : public ::testing::Test {
protected:
    // Registration order fixes the source numbers: CIA1 gets 0, VICII 1 and RestoreKEY 2. The
    // tests use them both as arguments and as indexes into lines[], so a reordering here breaks
    // the tests that spell out a number.
    void SetUp() override
    {
        // The record keeps the address of opinfo, not its value. A test changes the last opcode by
        // writing the member, and the member must outlive the record.
        status = interrupt_status_init(interrupt_status_new(), &opinfo);
        cia1 = interrupt_register_source(status, "CIA1");
        vicii = interrupt_register_source(status, "VICII");
        restore = interrupt_register_source(status, "RestoreKEY");
    }
    // gtest also calls this after a failed ASSERT has left the test body, so the record is freed
    // on that path too.
    void TearDown() override { interrupt_status_destroy(status); }

    uint32_t opinfo = 0;
    InterruptStatus *status = nullptr;
    // -1 is what a failed registration returns, so an index that was not filled in cannot pass for
    // source 0.
    int cia1 = -1;
    int vicii = -1;
    int restore = -1;
};

// --- sources

TEST_F(Interrupt, RegisterGivesConsecutiveNumbersAndKeepsNames)
{
    EXPECT_EQ(cia1, 0);
    EXPECT_EQ(vicii, 1);
    EXPECT_EQ(restore, 2);
    // An ASSERT, because names[2] below may be read only if three sources exist.
    ASSERT_EQ(status->num_sources, 3u);
    EXPECT_STREQ(status->names[0], "CIA1");
    EXPECT_STREQ(status->names[2], "RestoreKEY");
    EXPECT_EQ(status->lines[1], 0u);
    EXPECT_EQ(status->last_opcode_info, &opinfo);
    EXPECT_EQ(interrupt_register_source(nullptr, "X"), -1);
}

// --- IRQ

TEST_F(Interrupt, IrqHeldByTwoSourcesUntilBothRelease)
{
    // nirq counts the sources that hold the line: 1 after this call, 2 after the next. The IRQ bit
    // in pending stays set as long as that count is above 0.
    interrupt_set_irq(status, cia1, 1, 100);
    interrupt_set_irq(status, vicii, 1, 120);
    EXPECT_EQ(status->nirq, 2);
    EXPECT_EQ(status->irq_clk, 120u); // every new assertion moves the clock
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ));

    interrupt_set_irq(status, cia1, 0, 130);
    EXPECT_EQ(status->nirq, 1);
    EXPECT_NE(status->pending & IK_IRQ, 0u);
    // A release leaves the clock alone: it came at 130, yet the line still counts from the last
    // assertion at 120.
    EXPECT_EQ(status->irq_clk, 120u);

    interrupt_set_irq(status, vicii, 0, 140);
    EXPECT_EQ(status->nirq, 0);
    EXPECT_EQ(status->pending & IK_IRQ, 0u);
    EXPECT_EQ(status->lines[cia1] | status->lines[vicii], 0u);
}

TEST_F(Interrupt, IrqRepeatedAssertCountsOnceAndStrayReleaseIsSilent)
{
    // Created before the first call, so the empty log checked at the end covers all the calls of
    // this test.
    test::DebugCapture capture;
    // The source's own bit in lines[] decides whether a call changes anything. If the repeat below
    // raised nirq to 2, a single release would leave 1 and the IRQ would never end.
    interrupt_set_irq(status, cia1, 1, 100);
    interrupt_set_irq(status, cia1, 5, 150); // any non-zero value asserts
    EXPECT_EQ(status->nirq, 1);
    EXPECT_EQ(status->irq_clk, 100u); // not a new assertion

    interrupt_set_irq(status, vicii, 0, 160); // does not hold the line
    EXPECT_EQ(status->nirq, 1);
    EXPECT_NE(status->pending & IK_IRQ, 0u);
    // nnmi is 0 here, which the release code would log as a wrong count. The test for holding the
    // line therefore has to come before the test of the count.
    interrupt_set_nmi(status, vicii, 0, 160);
    EXPECT_EQ(status->nnmi, 0);
    EXPECT_EQ(capture.joined(), "");
}

TEST_F(Interrupt, OutOfRangeSourceAndMissingRecordAreIgnored)
{
    // Valid numbers are 0 to 2, so -1 and 3 are the nearest wrong ones. The lowest int is written
    // as a subtraction because 2147483648 does not fit a 32-bit int; the literal would get a wider
    // type and the list would no longer have one element type.
    for (int source : {-1, 3, 1000, -2147483647 - 1}) {
        interrupt_set_irq(status, source, 1, 100);
        interrupt_set_nmi(status, source, 1, 100);
        interrupt_restore_irq(status, source, 1);
        interrupt_restore_nmi(status, source, 1);
        EXPECT_EQ(status->nirq, 0) << source;
        EXPECT_EQ(status->nnmi, 0) << source;
        EXPECT_EQ(status->pending, 0u) << source;
    }
    // Nothing can be compared without a record; the check is that these calls return.
    interrupt_set_irq(nullptr, 0, 1, 100);
    interrupt_set_nmi(nullptr, 0, 1, 100);
    interrupt_restore_irq(nullptr, 0, 1);
    interrupt_restore_nmi(nullptr, 0, 1);
}

TEST_F(Interrupt, ReleaseWithBrokenCountLogsAndChangesNothing)
{
    test::DebugCapture capture;
    interrupt_set_irq(status, cia1, 1, 100);
    // The calls keep count and line bit in step, so the mismatch has to be made by hand. cia1
    // still has its bit, which takes the release past the holder test and on to the count test.
    status->nirq = 0;
    interrupt_set_irq(status, cia1, 0, 110);
    // The line bit is still there, so the count is tested before anything is changed. Clearing the
    // bit first would leave a half-done release.
    EXPECT_NE(status->lines[cia1] & INTERRUPT_LINE_IRQ, 0u);
    EXPECT_EQ(status->nirq, 0);
    EXPECT_NE(status->pending & IK_IRQ, 0u);
    EXPECT_NE(capture.joined().find("interrupt_set_irq(): wrong nirq!"), std::string::npos)
        << capture.joined();

    capture.clear();
    interrupt_set_nmi(status, restore, 1, 100);
    // The IRQ half used a count of 0. A negative one shows that the test is for "not above 0" and
    // not just for 0.
    status->nnmi = -1;
    interrupt_set_nmi(status, restore, 0, 110);
    EXPECT_NE(status->lines[restore] & INTERRUPT_LINE_NMI, 0u);
    EXPECT_EQ(status->nnmi, -1);
    EXPECT_NE(capture.joined().find("interrupt_set_nmi(): wrong nnmi!"), std::string::npos)
        << capture.joined();
}

// --- NMI

TEST_F(Interrupt, NmiEdgeStaysPendingAfterRelease)
{
    interrupt_set_nmi(status, restore, 1, 200);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_NMI));
    EXPECT_EQ(status->nmi_clk, 200u);
    // Unlike the IRQ bit, the NMI bit does not follow the line: the count falls to 0, but the edge
    // of clock 200 waits until the CPU takes it.
    interrupt_set_nmi(status, restore, 0, 205);
    EXPECT_EQ(status->nnmi, 0);
    EXPECT_EQ(status->lines[restore], 0u);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_NMI));
}

TEST_F(Interrupt, NmiSecondSourceCountsButKeepsEdgeClock)
{
    interrupt_set_nmi(status, restore, 1, 200);
    // Only a count going from 0 to 1 makes an edge. This call takes it from 1 to 2, so nnmi
    // changes and nmi_clk stays at 200.
    interrupt_set_nmi(status, cia1, 1, 230);
    EXPECT_EQ(status->nnmi, 2);
    EXPECT_EQ(status->nmi_clk, 200u);

    // the CPU takes it; the line is still low, so a third source makes no edge
    status->pending &= ~static_cast<uint32_t>(IK_NMI);
    interrupt_set_nmi(status, vicii, 1, 260);
    EXPECT_EQ(status->nnmi, 3);
    // If the third source set the bit again, the CPU would run a second NMI for one falling edge.
    EXPECT_EQ(status->pending & IK_NMI, 0u);
    EXPECT_EQ(status->nmi_clk, 200u);

    // all released: the next assertion is a new edge
    interrupt_set_nmi(status, restore, 0, 270);
    interrupt_set_nmi(status, cia1, 0, 270);
    interrupt_set_nmi(status, vicii, 0, 270);
    // The three releases brought the count from 3 to 0, so this is again a step from 0 to 1: the
    // bit is set and the clock moves to 300.
    interrupt_set_nmi(status, cia1, 1, 300);
    EXPECT_NE(status->pending & IK_NMI, 0u);
    EXPECT_EQ(status->nmi_clk, 300u);
    EXPECT_EQ(status->nnmi, 1);
}

// --- stolen cycles

// Stolen cycles ended at 1000. Each case records DMA entries of the current
// opcode (oldest first) and asserts a line at clock; the line must count from
// the clock given. "d" is 2 when the last opcode delays interrupts (bit
// 0x100), else 1; a line placed early is put at 1000 - d - 1.
struct StolenCase {
    // Printed with a failure, since the loop runs all rows through the same expectations.
    const char *why;
    // Order matters: the entries are added as listed, and the search goes through them from the
    // last one back.
    std::vector<std::pair<uint32_t, uint32_t>> entries; // {cycles left, start}
    bool delays;
    uint32_t clock;
    uint32_t expected;
};

// The search goes from the newest entry back and stops at the first with start - 1 <= clock. Its
// cycles left count, capped at the next newer entry's cycles plus (newer start - clock - 1). With
// at least d cycles the line is put at 1000 - d - 1, otherwise at 1000. For {3, 950}, {1, 990}, d
// 2 and clock 970, the search stops at 950; 3 - 1 = 2 is not above 990 - 970 - 1 = 19, so 3 cycles
// stay, enough for d, giving 997.
const StolenCase stolen_cases[] = {
    {"at the stolen end: clock unchanged", {{1, 990}}, false, 1000, 1000},
    {"after the stolen end: clock unchanged", {{2, 990}}, true, 1010, 1010},
    {"no entries: cycles 0, counts from the end", {}, false, 995, 1000},
    {"no entries, delaying opcode: still the end", {}, true, 995, 1000},
    {"inside the DMA, 1 cycle before it, d 1: end - 2", {{1, 990}}, false, 995, 998},
    {"inside the DMA, 1 cycle before it, d 2: too few, the end", {{1, 990}}, true, 995, 1000},
    {"inside the DMA, 2 cycles before it, d 2: end - 3", {{2, 990}}, true, 995, 997},
    {"no cycles before the DMA: the end", {{0, 990}}, false, 995, 1000},
    {"raised at start - 1 counts as inside the DMA", {{1, 990}}, false, 989, 998},
    {"raised before the only DMA: its cycles, end - 2", {{2, 990}}, false, 985, 998},
    {"raised before the only DMA, d 2: end - 3", {{2, 990}}, true, 985, 997},
    // the walk ran out: cycles are the oldest entry's, never cut by the gap
    {"raised before the only DMA with 1 cycle, d 2: the end", {{1, 990}}, true, 985, 1000},
    {"between two DMAs: the older one's cycles", {{3, 950}, {1, 990}}, true, 970, 997},
    // cycles 3 - later 0 > 990 - 988 - 1: cut to 0 + 1, fewer than d = 2
    {"close before the newer DMA: cut to the gap", {{3, 950}, {0, 990}}, true, 988, 1000},
    {"close before the newer DMA, d 1: the gap is enough", {{3, 950}, {0, 990}}, false, 988, 998},
    {"at the newer DMA's start - 1: its cycles 0", {{3, 950}, {0, 990}}, false, 989, 1000},
    {"before both DMAs: the oldest one's cycles", {{3, 950}, {1, 990}}, true, 900, 997},
    // stops at the older entry (start - 1 = clock): 5 - 0 > 951 - 949 - 1 cuts to 1
    {"at the older DMA's start - 1, newer right after", {{5, 950}, {0, 951}}, true, 949, 1000},
    // 0 - 2 wraps to 0xfffffffe > 19: cut to 2 + 19
    {"older has fewer cycles: the difference wraps", {{0, 950}, {2, 990}}, true, 970, 997},
};

TEST_F(Interrupt, LineRaisedDuringStolenCyclesIsPlaced)
{
    for (const StolenCase &c : stolen_cases) {
        // IRQ and NMI must be placed by the same rule, so each row runs once for either line.
        for (bool nmi : {false, true}) {
            // Without the reset, cia1 or restore would still hold its line from the row before;
            // the new assertion would then count as a repeat and leave the old clock in place.
            interrupt_status_reset(status);
            // The two words differ only in bit 0x100. Writing the member is enough, as a reset
            // keeps the record's pointer to it.
            opinfo = c.delays ? 0x1a8 : 0x0a8;
            // Has to follow the reset, which sets this clock to 0. With 0 here, the rows' clocks
            // would lie after the stolen end and no line would be moved.
            status->stolen_end_clk = 1000;
            for (const auto &[cycles, start] : c.entries) {
                ASSERT_EQ(interrupt_add_dma_entry(status, cycles, start), 0);
            }
            uint32_t placed = 0;
            if (nmi) {
                interrupt_set_nmi(status, restore, 1, c.clock);
                placed = status->nmi_clk;
            } else {
                interrupt_set_irq(status, cia1, 1, c.clock);
                placed = status->irq_clk;
            }
            EXPECT_EQ(placed, c.expected) << c.why << (nmi ? " (NMI)" : " (IRQ)");
            // Rows at or after 1000 test that the setters leave the clock unchanged. The function
            // that does the placing is called directly just for clocks before the stolen end.
            if (c.clock < 1000) {
                uint32_t out = 0;
                interrupt_delay_after_stolen_cycles(status, c.clock, &out);
                EXPECT_EQ(out, c.expected) << c.why << " (direct)";
            }
        }
    }
}

TEST_F(Interrupt, MissingLastOpcodeWordReadsAsNotDelaying)
{
    status->last_opcode_info = nullptr;
    status->stolen_end_clk = 1000;
    interrupt_add_dma_entry(status, 1, 990);
    interrupt_set_irq(status, cia1, 1, 995);
    // With d = 1 the one cycle left is enough: 1000 - 1 - 1 = 998. Had the null pointer been read
    // as a delaying opcode, d = 2 would have given 1000.
    EXPECT_EQ(status->irq_clk, 998u);
}

TEST_F(Interrupt, DmaTableIsBoundedAndClearedPerOpcode)
{
    for (uint32_t i = 0; i < INTERRUPT_MAX_DMA_ENTRIES; i++) {
        // Cycles equal the index and starts are 5000 plus the index, so a value in the wrong slot
        // shows up in the checks of the last one.
        ASSERT_EQ(interrupt_add_dma_entry(status, i, 5000 + i), 0) << i;
    }
    EXPECT_EQ(status->num_dma_entries, 10007u);
    // The rejected entry must not land in the last slot either; the two checks on index 10006
    // would find 77 there.
    EXPECT_EQ(interrupt_add_dma_entry(status, 77, 77), -1);
    EXPECT_EQ(status->num_dma_entries, 10007u);
    EXPECT_EQ(status->dma_cycles_left[10006], 10006u);
    EXPECT_EQ(status->dma_start_clk[10006], 5000u + 10006u);

    // a full table is still walked within its bounds
    status->stolen_end_clk = 20000;
    uint32_t out = 0;
    interrupt_delay_after_stolen_cycles(status, 15005, &out);
    // The newest entry starts at 15006, and 15006 - 1 equals the clock asked for, so its 10006
    // cycles are used. opinfo is 0, hence d = 1 and the result is 20000 - 1 - 1.
    EXPECT_EQ(out, 20000u - 2u);

    interrupt_clear_dma_entries(status);
    EXPECT_EQ(status->num_dma_entries, 0u);
    EXPECT_EQ(interrupt_add_dma_entry(status, 3, 40), 0);
    // Clearing also sends the next entry back to slot 0, over the old contents.
    EXPECT_EQ(status->dma_cycles_left[0], 3u);
}

// --- clock warp

TEST_F(Interrupt, ClockWarpShiftsLineAndStolenClocks)
{
    struct Case {
        uint32_t amount;
        int direction;
        uint32_t irq, nmi, stolen; // expected
    };
    // start: IRQ clock 500, NMI clock 1500, stolen end 1000
    const Case cases[] = {
        {400, -1, 100, 1100, 600},
        {1000, -1, 0, 500, 0},      // not above the amount: 0
        {600, -5, 0, 900, 400},     // any negative direction subtracts
        {2000, -1, 0, 0, 0},
        {100, 1, 600, 1600, 1100},
        {100, 0, 500, 1500, 1000},  // direction 0: nothing
    };
    for (const Case &c : cases) {
        // The warp changes the record in place, so each case has to set all three clocks again.
        status->irq_clk = 500;
        status->nmi_clk = 1500;
        status->stolen_end_clk = 1000;
        // Subtraction stops at 0. Taking 600 from 500 without that would wrap to 0xffffff9c and
        // move the line's clock far into the future instead of the past.
        interrupt_clock_warp(status, c.amount, c.direction);
        EXPECT_EQ(status->irq_clk, c.irq) << c.amount << " dir " << c.direction;
        EXPECT_EQ(status->nmi_clk, c.nmi) << c.amount << " dir " << c.direction;
        EXPECT_EQ(status->stolen_end_clk, c.stolen) << c.amount << " dir " << c.direction;
    }
    interrupt_clock_warp(nullptr, 10, -1);
}

// --- requests, traps and reset

static int hook_calls;
// The hook type takes no argument, so the count has to live in a static; a test that checks it
// sets it to 0 first.
static void count_hook(void) { hook_calls++; }

TEST_F(Interrupt, RequestsSetAndClearTheirOwnBits)
{
    // A held IRQ is part of the mix to show that the acknowledge calls below clear their own bit
    // and leave a line bit alone.
    interrupt_set_irq(status, cia1, 1, 10);
    interrupt_request_monitor(status);
    interrupt_request_cpu_switch(status);
    interrupt_trigger_reset(status, 0);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ | IK_MONITOR | IK_CPU_SWITCH | IK_RESET));

    interrupt_ack_monitor(status);
    interrupt_ack_cpu_switch(status);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ | IK_RESET));

    hook_calls = 0;
    // Set after the reset was requested and still called, so the hook is looked up when the reset
    // is acknowledged.
    interrupt_set_reset_hook(status, count_hook);
    interrupt_ack_reset(status);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ));
    EXPECT_EQ(hook_calls, 1);

    interrupt_set_reset_hook(status, nullptr);
    interrupt_trigger_reset(status, 0);
    interrupt_ack_reset(status); // no hook: just the bit
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ));
    interrupt_trigger_reset(nullptr, 0);
}

TEST_F(Interrupt, ResetClearsStateButKeepsSources)
{
    static int dummy;
    // From here to the trap, the fields that the reset should clear get a value other than their
    // cleared one; otherwise the checks after it would pass without any reset.
    interrupt_set_irq(status, cia1, 1, 100);
    interrupt_set_nmi(status, restore, 1, 110);
    interrupt_add_dma_entry(status, 2, 90);
    status->last_stolen_cycles = 3;
    status->stolen_end_clk = 95;
    status->recount = 1;
    interrupt_set_nmi_hook(status, count_hook);
    interrupt_set_reset_hook(status, count_hook);
    interrupt_request_monitor(status);
    interrupt_request_cpu_switch(status);
    interrupt_trigger_reset(status, 0);
    // Triggering a trap takes no record and works on this global. The old pointer goes back right
    // after the call, so that no later test sees a record the fixture has destroyed.
    InterruptStatus *saved = main_interrupt_status;
    main_interrupt_status = status;
    // A lambda without captures converts to the plain function pointer needed here. It does not
    // run, because the reset drops it before any acknowledge.
    interrupt_maincpu_trigger_trap([](uint16_t, void *) {}, &dummy);
    main_interrupt_status = saved;

    interrupt_status_reset(status);

    EXPECT_EQ(status->pending, 0u);
    EXPECT_EQ(status->nirq, 0);
    EXPECT_EQ(status->nnmi, 0);
    EXPECT_EQ(status->irq_clk, 0u);
    EXPECT_EQ(status->nmi_clk, 0u);
    EXPECT_EQ(status->num_dma_entries, 0u);
    EXPECT_EQ(status->last_stolen_cycles, 0u);
    EXPECT_EQ(status->stolen_end_clk, 0u);
    EXPECT_EQ(status->trap_func, nullptr);
    EXPECT_EQ(status->trap_data, nullptr);
    EXPECT_EQ(status->nmi_hook, nullptr);
    EXPECT_EQ(status->reset_hook, nullptr);
    EXPECT_EQ(status->recount, 0);
    ASSERT_EQ(status->num_sources, 3u);
    EXPECT_STREQ(status->names[1], "VICII");
    EXPECT_EQ(status->lines[cia1] | status->lines[restore], 0u);
    // The pointer to the opcode word is set up at init and not by the reset, so it has to survive
    // like the sources do.
    EXPECT_EQ(status->last_opcode_info, &opinfo);

    // the sources still work, from a clean count
    interrupt_set_irq(status, cia1, 1, 200);
    // Shows that count and line bits were cleared together. With a stale bit in lines[cia1], the
    // assertion would be a repeat and nirq would stay 0.
    EXPECT_EQ(status->nirq, 1);
    EXPECT_EQ(status->irq_clk, 200u);
}

// One entry per callback run, in the order they ran: the program counter received and the data
// pointer.
struct TrapLog {
    std::vector<std::pair<uint16_t, void *>> calls;
};
// Trap callbacks are plain functions, so the log has to be static. It outlives a test, which is
// why each test that reads it clears it first.
static TrapLog trap_log;
static void trap_first(uint16_t pc, void *data) { trap_log.calls.emplace_back(pc, data); }
// Flips bit 15 of the address so that the log tells which callback ran: 0x1234 is logged as
// 0x9234.
static void trap_second(uint16_t pc, void *data) { trap_log.calls.emplace_back(pc ^ 0x8000, data); }
// Triggers a new trap while its own is being served. The main record must therefore be set during
// the acknowledge, not just during the first trigger.
static void trap_requeue(uint16_t pc, void *data)
{
    trap_log.calls.emplace_back(pc, data);
    interrupt_maincpu_trigger_trap(trap_first, nullptr);
}

// Runs body with status as the main CPU's record.
template <typename Body>
static void with_main_status(InterruptStatus *status, Body body)
{
    // A failed ASSERT inside body leaves just the lambda, so the old pointer is still put back.
    // The body has to return normally for that, as the restore is an ordinary statement after it.
    InterruptStatus *saved = main_interrupt_status;
    main_interrupt_status = status;
    body();
    main_interrupt_status = saved;
}

// A pause followed by a snapshot command in one frame: both run, in order.
TEST_F(Interrupt, TrapQueuedWhileAnotherIsPendingRunsAfterIt)
{
    int a = 0;
    int b = 0;
    trap_log.calls.clear();
    with_main_status(status, [&] {
        interrupt_maincpu_trigger_trap(trap_first, &a);
        interrupt_maincpu_trigger_trap(trap_second, &b);
    });
    EXPECT_NE(status->pending & IK_TRAP, 0u);

    // Acknowledging takes the record as an argument, so it works outside with_main_status. Each
    // call runs one trap, even when more are waiting.
    interrupt_ack_trap(status, 0x1234);
    ASSERT_EQ(trap_log.calls.size(), 1u);
    EXPECT_EQ(trap_log.calls[0].first, 0x1234); // the first callback
    EXPECT_EQ(trap_log.calls[0].second, &a);
    // The bit is what makes the CPU come back for the next trap; clearing it with one still queued
    // would strand that one.
    EXPECT_NE(status->pending & IK_TRAP, 0u) << "the second still waits";

    interrupt_ack_trap(status, 0x1234);
    ASSERT_EQ(trap_log.calls.size(), 2u);
    EXPECT_EQ(trap_log.calls[1].first, 0x9234); // the second callback
    EXPECT_EQ(trap_log.calls[1].second, &b);
    EXPECT_EQ(status->pending & IK_TRAP, 0u);

    interrupt_ack_trap(status, 0x1234); // served: nothing runs again
    EXPECT_EQ(trap_log.calls.size(), 2u);
}

TEST_F(Interrupt, QueuedTrapsRunInOrderAndResetDropsThem)
{
    // The addresses of the elements tell the three requests apart; the callback is the same for
    // all of them.
    static int order[3] = {0, 1, 2};
    trap_log.calls.clear();
    with_main_status(status, [&] {
        for (int &o : order) {
            interrupt_maincpu_trigger_trap(trap_first, &o);
        }
    });
    for (int i = 0; i < 3; i++) {
        interrupt_ack_trap(status, static_cast<uint16_t>(i));
    }
    ASSERT_EQ(trap_log.calls.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(trap_log.calls[i].second, &order[i]) << i;
    }
    EXPECT_EQ(status->pending & IK_TRAP, 0u);

    with_main_status(status, [&] {
        interrupt_maincpu_trigger_trap(trap_first, &order[0]);
        interrupt_maincpu_trigger_trap(trap_first, &order[1]);
    });
    interrupt_status_reset(status);
    EXPECT_EQ(status->num_queued_traps, 0u);
    // Two traps were waiting: trap_func holds the one due next and the queue the one behind it. A
    // reset has to empty both places, or an old request would run after it.
    EXPECT_EQ(status->trap_func, nullptr);
}

TEST_F(Interrupt, TrapQueuedByTheTrapItselfStaysQueued)
{
    trap_log.calls.clear();
    with_main_status(status, [&] {
        interrupt_maincpu_trigger_trap(trap_requeue, nullptr);
        // The trap must be taken out of the record before its callback is called. Clearing it
        // afterwards would also wipe out trap_first, which the callback has just queued.
        interrupt_ack_trap(status, 0xe000);
        EXPECT_NE(status->pending & IK_TRAP, 0u);
        EXPECT_EQ(status->trap_func, trap_first);
        interrupt_ack_trap(status, 0xe001);
    });
    ASSERT_EQ(trap_log.calls.size(), 2u);
    // The first entry is trap_requeue at 0xe000; this one is trap_first, run by the second
    // acknowledge with that call's own address.
    EXPECT_EQ(trap_log.calls[1].first, 0xe001);
    EXPECT_EQ(status->pending & IK_TRAP, 0u);
}

TEST_F(Interrupt, TrapBitWithoutCallbackOnlyClears)
{
    // The bit is set by hand, as a trigger would store a callback with it. The IRQ bit shows that
    // nothing else is cleared.
    status->pending |= IK_TRAP | IK_IRQ;
    interrupt_ack_trap(status, 0xfce2);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ));
    interrupt_ack_trap(nullptr, 0);

    // without a main record a trigger does nothing
    with_main_status(nullptr, [] { interrupt_maincpu_trigger_trap(trap_first, nullptr); });
}

// --- snapshot

constexpr const char *MACHINE = "C128";

// Writes a snapshot with one "MAINCPU" module holding the given words.
static void write_module(const std::string &path, const std::vector<uint32_t> &words)
{
    Snapshot *s = snapshot_create(path.c_str(), 1, 1, MACHINE);
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "MAINCPU", 1, 1);
    ASSERT_NE(m, nullptr);
    // The order of the words is the file format: four clock words, beginning with the IRQ and NMI
    // clocks, then nirq, nnmi and pending. Passing fewer words makes a module that ends early.
    for (uint32_t w : words) {
        ASSERT_EQ(snapshot_module_write_dword(m, w), 0);
    }
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);
}

// Opens the "MAINCPU" module of path and runs body on it.
template <typename Body>
static void read_module(const std::string &path, Body body)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    // The machine name must be the one used for writing; the version numbers are just received and
    // not checked here.
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, MACHINE);
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    ASSERT_NE(m, nullptr);
    // Reads move forward through the module, so a body has to read the clocks before the state.
    body(m);
    snapshot_module_close(m);
    snapshot_close(s);
}

TEST_F(Interrupt, SnapshotRoundTripRestoresClocksCountsAndLineRequests)
{
    test::TempDir dir;
    const std::string path = dir.file("state.nsf");

    // The bytes of this value all differ, so a wrong byte order would show. The NMI clock below
    // has its top bit set, which a signed conversion could spoil.
    interrupt_set_irq(status, cia1, 1, 0x12345678);
    interrupt_set_irq(status, vicii, 1, 0x12345680);
    interrupt_set_nmi(status, restore, 1, 0xfffffff0);
    status->last_stolen_cycles = 40;
    status->stolen_end_clk = 0x11111111;
    {
        Snapshot *s = snapshot_create(path.c_str(), 1, 1, MACHINE);
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "MAINCPU", 1, 1);
        ASSERT_NE(m, nullptr);
        // Clocks go first and the state after them, matching the order in which they are read
        // back.
        EXPECT_EQ(interrupt_snapshot_write_clocks(status, m), 0);
        EXPECT_EQ(interrupt_snapshot_write_state(status, m), 0);
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }
    // Seven words of 4 bytes: four for the clocks, three for nirq, nnmi and pending. The lines of
    // the single sources are not stored, so the chips have to restore them.
    EXPECT_EQ(test::read_file(path).size(), SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE + 7 * 4);

    // Same sources in the same order, so that cia1, vicii and restore are valid numbers for this
    // record too.
    InterruptStatus *copy = interrupt_status_init(interrupt_status_new(), &opinfo);
    for (const char *name : {"CIA1", "VICII", "RestoreKEY"}) {
        interrupt_register_source(copy, name);
    }
    copy->lines[cia1] = INTERRUPT_LINE_NMI; // stale lines are cleared
    interrupt_request_monitor(copy);        // and so is the old pending word
    read_module(path, [&](SnapshotModule *m) {
        EXPECT_EQ(interrupt_snapshot_read_clocks(copy, m), 0);
        // Reading the clocks assumes that no counts will follow and asks for a recount; reading a
        // full set of counts takes that back.
        EXPECT_EQ(copy->recount, 1);
        EXPECT_EQ(interrupt_snapshot_read_state(copy, m), 0);
    });
    EXPECT_EQ(copy->recount, 0);
    EXPECT_EQ(copy->irq_clk, 0x12345680u);
    EXPECT_EQ(copy->nmi_clk, 0xfffffff0u);
    EXPECT_EQ(copy->last_stolen_cycles, 40u);
    EXPECT_EQ(copy->stolen_end_clk, 0x11111111u);
    EXPECT_EQ(copy->nirq, 2);
    EXPECT_EQ(copy->nnmi, 1);
    EXPECT_EQ(copy->pending, static_cast<uint32_t>(IK_IRQ | IK_NMI));
    EXPECT_EQ(copy->lines[cia1], 0u);

    // with the counts from the file, the chips' restore only sets their lines
    interrupt_restore_irq(copy, cia1, 1);
    interrupt_restore_irq(copy, vicii, 1);
    interrupt_restore_nmi(copy, restore, 1);
    EXPECT_EQ(copy->nirq, 2);
    EXPECT_EQ(copy->nnmi, 1);
    EXPECT_EQ(copy->lines[vicii], INTERRUPT_LINE_IRQ);
    EXPECT_EQ(copy->lines[restore], INTERRUPT_LINE_NMI);
    interrupt_restore_irq(copy, vicii, 0);
    EXPECT_EQ(copy->lines[vicii], 0u);
    EXPECT_EQ(copy->nirq, 2);
    // Needed for the releases below: without its bit, the VICII release would be a stray one and
    // nirq would stay at 1.
    interrupt_restore_irq(copy, vicii, 1);

    // and the lines then work as before the snapshot
    interrupt_set_irq(copy, cia1, 0, 1);
    EXPECT_EQ(copy->nirq, 1);
    EXPECT_NE(copy->pending & IK_IRQ, 0u);
    interrupt_set_irq(copy, vicii, 0, 3);
    EXPECT_EQ(copy->nirq, 0);
    EXPECT_EQ(copy->pending & IK_IRQ, 0u);
    // The fixture destroys only its own record, so this one is freed here.
    interrupt_status_destroy(copy);
}

TEST_F(Interrupt, SnapshotWithoutCountsIsRebuiltByTheChips)
{
    test::TempDir dir;
    const std::string path = dir.file("old.nsf");
    write_module(path, {100, 200, 3, 90}); // the four clocks only

    read_module(path, [&](SnapshotModule *m) {
        EXPECT_EQ(interrupt_snapshot_read_clocks(status, m), 0);
        // Missing counts are no error: the call returns 0 and leaves recount set, which makes the
        // restore calls below count the lines themselves.
        EXPECT_EQ(interrupt_snapshot_read_state(status, m), 0);
    });
    EXPECT_EQ(status->recount, 1);
    EXPECT_EQ(status->irq_clk, 100u);
    EXPECT_EQ(status->nmi_clk, 200u);
    // Pending starts empty, as the file had no word for it; the bits come back with the lines the
    // chips restore.
    EXPECT_EQ(status->pending, 0u);

    interrupt_restore_irq(status, cia1, 1);
    EXPECT_EQ(status->nirq, 1);
    EXPECT_EQ(status->pending, static_cast<uint32_t>(IK_IRQ));
    interrupt_restore_irq(status, cia1, 1); // the same line twice counts once
    interrupt_restore_irq(status, vicii, 0);
    EXPECT_EQ(status->nirq, 1);
    EXPECT_EQ(status->irq_clk, 100u); // restoring never moves a clock

    interrupt_restore_nmi(status, restore, 1);
    interrupt_restore_nmi(status, cia1, 1);
    EXPECT_EQ(status->nnmi, 2);
    EXPECT_NE(status->pending & IK_NMI, 0u);
    // Still the edge clock from the file, although two sources raised the line here.
    EXPECT_EQ(status->nmi_clk, 200u);

    interrupt_restore_irq(status, cia1, 0);
    // With recount set, a restore with value 0 also takes the source out of the count; with counts
    // from the file it would change just the line bit.
    EXPECT_EQ(status->nirq, 0);
    EXPECT_EQ(status->pending & IK_IRQ, 0u);
}

TEST_F(Interrupt, RestoredNmiReleaseClearsOnlyAtTheEdgeClock)
{
    struct Case {
        uint32_t main_clock;
        bool still_pending;
    };
    const Case cases[] = {
        {200, false}, // released in the cycle of its edge
        {201, true},
        {199, true},
    };
    // The main clock is a global shared with other tests, so it is saved here and put back after
    // the loop.
    uint32_t saved_clk = maincpu_clk;
    for (const Case &c : cases) {
        interrupt_status_reset(status);
        // Has to follow the reset, which sets it to 0. Without it the restore calls would change
        // the line bit but neither nnmi nor pending.
        status->recount = 1;
        status->nmi_clk = 200;
        interrupt_restore_nmi(status, restore, 1);
        ASSERT_NE(status->pending & IK_NMI, 0u);
        // The restore call takes no clock and compares this global with nmi_clk. Just equality
        // drops the edge: 200 clears it, while 199 and 201 both keep it.
        maincpu_clk = c.main_clock;
        interrupt_restore_nmi(status, restore, 0);
        EXPECT_EQ(status->nnmi, 0) << c.main_clock;
        EXPECT_EQ(status->lines[restore], 0u) << c.main_clock;
        EXPECT_EQ((status->pending & IK_NMI) != 0, c.still_pending) << c.main_clock;
    }
    maincpu_clk = saved_clk;
}

TEST_F(Interrupt, SnapshotStateFromFileIsKeptSane)
{
    struct Case {
        const char *why;
        uint32_t nirq, nnmi, pending;
        // Signed, as the record's counts are: the file word 0xfffffffb reads as -5 and has to end
        // up as 0.
        int32_t want_nirq, want_nnmi;
        uint32_t want_pending;
    };
    // The two lines differ on purpose. An IRQ bit must match its count, so it is dropped at 0
    // holders and added at 1 or more. An NMI bit is taken as stored: it may be set with nnmi 0,
    // when an edge outlived its release, or clear with nnmi 1, when the CPU has already taken the
    // edge.
    const Case cases[] = {
        {"negative counts become 0, no IRQ without a holder", 0xfffffffb, 0x80000000, 0xff, 0, 0,
         IK_NMI},
        {"counts above the sources become the source count", 99, 4, 0, 3, 3, IK_IRQ},
        {"a count without its bit gets the bit", 1, 0, 0, 1, 0, IK_IRQ},
        {"request bits other than the lines are dropped", 0, 1,
         IK_RESET | IK_TRAP | IK_MONITOR | IK_CPU_SWITCH | 0xffffff00u, 0, 1, 0},
        {"a plain state stays as it is", 2, 1, IK_IRQ | IK_NMI, 2, 1, IK_IRQ | IK_NMI},
    };
    test::TempDir dir;
    const std::string path = dir.file("hostile.nsf");
    for (const Case &c : cases) {
        write_module(path, {1, 2, 3, 4, c.nirq, c.nnmi, c.pending});
        // Removes the counts and bits of the case before but keeps the three sources, which are
        // the upper limit for the counts.
        interrupt_status_reset(status);
        read_module(path, [&](SnapshotModule *m) {
            EXPECT_EQ(interrupt_snapshot_read_clocks(status, m), 0) << c.why;
            EXPECT_EQ(interrupt_snapshot_read_state(status, m), 0) << c.why;
        });
        // Corrected counts still count as read, so the chips do not add to them again.
        EXPECT_EQ(status->recount, 0) << c.why;
        EXPECT_EQ(status->nirq, c.want_nirq) << c.why;
        EXPECT_EQ(status->nnmi, c.want_nnmi) << c.why;
        EXPECT_EQ(status->pending, c.want_pending) << c.why;
    }

    // a trap bit from a file never reaches a callback that is not there
    interrupt_ack_trap(status, 0);
    EXPECT_EQ(status->pending & IK_TRAP, 0u);
}

TEST_F(Interrupt, SnapshotWithHalfTheCountsIsRebuiltFromZero)
{
    test::TempDir dir;
    const std::string path = dir.file("cut.nsf");
    write_module(path, {1, 2, 3, 4, 2}); // nirq only

    read_module(path, [&](SnapshotModule *m) {
        EXPECT_EQ(interrupt_snapshot_read_clocks(status, m), 0);
        EXPECT_EQ(interrupt_snapshot_read_state(status, m), 0);
    });
    EXPECT_EQ(status->recount, 1);
    // The 2 that was read is thrown away. Kept, it would be added to by the recount, and one
    // restored line would give 3 instead of 1.
    EXPECT_EQ(status->nirq, 0);
    interrupt_restore_irq(status, cia1, 1);
    EXPECT_EQ(status->nirq, 1);
}

TEST_F(Interrupt, SnapshotWithTooFewClocksFails)
{
    test::TempDir dir;
    const std::string path = dir.file("short.nsf");
    write_module(path, {1, 2, 3});

    read_module(path, [&](SnapshotModule *m) {
        EXPECT_EQ(interrupt_snapshot_read_clocks(status, m), -1);
    });
    // The request for a recount is made only once all four clock words were read, so a failed read
    // leaves it off.
    EXPECT_EQ(status->recount, 0);
    // A null module gives the same -1 as a failed read or write.
    EXPECT_EQ(interrupt_snapshot_write_clocks(status, nullptr), -1);
    EXPECT_EQ(interrupt_snapshot_read_clocks(status, nullptr), -1);
}

} // namespace
