// Clock overflow guard: the check, the amount, the callback order, the limit,
// and a rebase of the main clock through the machine's own guard.

#include "core/clkguard.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "machine/maincpu.h"

namespace {

// All ones stands for "no clock", and clock_rebase() must hand it back untouched.
constexpr uint32_t NONE = 0xffffffffu;
constexpr uint32_t MAIN_LIMIT = 0xfff00000u;
constexpr uint32_t PAL_CYCLES_PER_FRAME = 19656;
constexpr uint32_t NTSC_CYCLES_PER_FRAME = 17095;

// Names and amounts are pushed together, so equal indexes belong to the same call.
struct Heard {
    std::vector<std::string> names;
    std::vector<unsigned int> amounts;
};

// Passed as the callback's data pointer, so it has to outlive the guard's last check. Several
// listeners may share one Heard, which is how the order between them is seen.
struct Listener {
    const char *name;
    Heard *heard;
};

void listen(unsigned int amount, void *data)
{
    auto *listener = static_cast<Listener *>(data);
    listener->heard->names.push_back(listener->name);
    listener->heard->amounts.push_back(amount);
}

// The amount is limit - 0xfffff, rounded down to a multiple of the base when one is set. For PAL,
// 0xfff00000 - 0xfffff = 4292870145, which holds 218399 whole frames of 19656, giving 4292850744.
// It depends on the limit and not on the clock, so the cases past the limit subtract the same
// amount.
TEST(ClockGuard, CheckSubtractsAWholeNumberOfBases)
{
    struct Case {
        const char *what;
        uint32_t limit;
        uint32_t base;
        uint32_t clock;
        uint32_t amount; // returned and handed to the callbacks; 0 = no rebase
        uint32_t clock_after;
    };
    const Case cases[] = {
        {"one below the limit", MAIN_LIMIT, 0, MAIN_LIMIT - 1, 0, MAIN_LIMIT - 1},
        {"at the limit, base 0", MAIN_LIMIT, 0, MAIN_LIMIT, MAIN_LIMIT - 0xfffff, 0xfffff},
        {"PAL", MAIN_LIMIT, PAL_CYCLES_PER_FRAME, MAIN_LIMIT, 4292850744u, 1067976},
        {"NTSC", MAIN_LIMIT, NTSC_CYCLES_PER_FRAME, MAIN_LIMIT, 4292862210u, MAIN_LIMIT - 4292862210u},
        {"PAL past the limit", MAIN_LIMIT, PAL_CYCLES_PER_FRAME, 0xfff12345u, 4292850744u,
         0xfff12345u - 4292850744u},
        {"lowest limit", 0x2ffffd, 0, 0x2ffffd, 0x1ffffe, 0xfffff},
        {"lowest limit, below", 0x2ffffd, 0, 0x2ffffc, 0, 0x2ffffc},
        {"base 1000", 0x2ffffd, 1000, 0x300000, 2097000, 0x300000 - 2097000},
        {"clock at the wrap", MAIN_LIMIT, PAL_CYCLES_PER_FRAME, NONE, 4292850744u,
         NONE - 4292850744u},
    };
    for (const Case &c : cases) {
        // The guard works through a pointer to this copy, which leaves c.clock available for the
        // comparisons below.
        uint32_t clock = c.clock;
        ClockOverflowGuard *guard = clock_guard_new(&clock, c.limit);
        ASSERT_NE(guard, nullptr) << c.what;
        clock_guard_set_base(guard, c.base);
        Heard heard;
        Listener listener{"L", &heard};
        clock_guard_add_callback(guard, listen, &listener);

        EXPECT_EQ(clock_guard_prevent_overflow(guard), c.amount) << c.what;
        EXPECT_EQ(clock, c.clock_after) << c.what;
        // A clock one below the limit must neither change nor reach the callbacks.
        if (c.amount == 0) {
            EXPECT_TRUE(heard.amounts.empty()) << c.what << ": callback called without rebase";
        } else {
            EXPECT_EQ(heard.amounts, std::vector<unsigned int>{c.amount}) << c.what;
            EXPECT_EQ(clock_guard_sub_amount(guard), c.amount) << c.what;
            if (c.base != 0) {
                // Only a whole number of bases may go, or code that derives the raster position
                // from clock modulo frame length would jump.
                EXPECT_EQ(c.amount % c.base, 0u) << c.what;
                EXPECT_EQ(clock % c.base, c.clock % c.base) << c.what << ": position in the frame";
            }
            // the clock now sits a margin below the limit: the next check leaves it alone
            heard.amounts.clear();
            EXPECT_EQ(clock_guard_prevent_overflow(guard), 0u) << c.what;
            EXPECT_TRUE(heard.amounts.empty()) << c.what;
        }
        clock_guard_destroy(guard);
    }
}

// The last callback added is called first, and each one receives the same amount.
TEST(ClockGuard, CallbacksRunNewestFirst)
{
    uint32_t clock = MAIN_LIMIT;
    ClockOverflowGuard *guard = clock_guard_new(&clock, MAIN_LIMIT);
    ASSERT_NE(guard, nullptr);
    clock_guard_set_base(guard, PAL_CYCLES_PER_FRAME);
    Heard heard;
    Listener a{"A", &heard}, b{"B", &heard}, c{"C", &heard};
    clock_guard_add_callback(guard, listen, &a);
    clock_guard_add_callback(guard, listen, &b);
    clock_guard_add_callback(guard, listen, &c);
    EXPECT_EQ(clock_guard_prevent_overflow(guard), 4292850744u);
    EXPECT_EQ(heard.names, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(heard.amounts, (std::vector<unsigned int>(3, 4292850744u)));
    clock_guard_destroy(guard);
}

// The smallest accepted limit is 0x2ffffd, three times 0xfffff; one less is refused by both
// clock_guard_new() and clock_guard_init().
TEST(ClockGuard, LimitBelowMinimumIsRefused)
{
    uint32_t clock = 0;
    EXPECT_EQ(clock_guard_new(&clock, 0x2ffffc), nullptr);
    EXPECT_EQ(clock_guard_new(&clock, 0), nullptr);

    uint32_t other = 0;
    // Filled with values unlike those init would write, so a partial write by a refused call shows
    // up.
    ClockOverflowGuard guard{&other, 7, MAIN_LIMIT, nullptr};
    EXPECT_EQ(clock_guard_init(&guard, &clock, 0x2ffffc), -1);
    EXPECT_EQ(guard.clock, &other) << "a refused init stores nothing";
    EXPECT_EQ(guard.base, 7u);
    EXPECT_EQ(guard.limit, MAIN_LIMIT);

    // A successful init also resets the base to 0 and empties the callback list, so a base has to
    // be set after it.
    EXPECT_EQ(clock_guard_init(&guard, &clock, 0x2ffffd), 0);
    EXPECT_EQ(guard.clock, &clock);
    EXPECT_EQ(guard.base, 0u);
    EXPECT_EQ(guard.limit, 0x2ffffdu);
    EXPECT_EQ(guard.callbacks, nullptr);

    ClockOverflowGuard *made = clock_guard_new(&clock, 0x2ffffd);
    ASSERT_NE(made, nullptr);
    clock_guard_destroy(made);
}

// Three rules: all ones stays all ones, a value below the amount becomes 0, and anything else has
// the amount subtracted. Without the clamp, 5 - 4292850744 would wrap to 2116557, ahead of the PAL
// clock at 1067976, and a past event would look like a future one.
TEST(ClockGuard, RebaseKeepsNoneAndNeverWraps)
{
    struct Case {
        uint32_t value;
        uint32_t amount;
        uint32_t expected;
    };
    const Case cases[] = {
        {NONE, 4292850744u, NONE},
        {0xfff00010u, 4292850744u, 1067976 + 0x10},
        {4292850744u, 4292850744u, 0},
        {5, 4292850744u, 0}, // further back than the rebased clock: not into the far future
        {NONE - 1, 1, NONE - 2},
        {1234, 0, 1234},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(clock_rebase(c.value, c.amount), c.expected)
            << "value " << c.value << ", amount " << c.amount;
    }
}

// Each call has to accept a null guard; the check reports 0, the same as for no rebase.
TEST(ClockGuard, NullGuardIsHarmless)
{
    EXPECT_EQ(clock_guard_prevent_overflow(nullptr), 0u);
    clock_guard_set_base(nullptr, 5);
    clock_guard_add_callback(nullptr, listen, nullptr);
    clock_guard_destroy(nullptr);
}

// --- the main clock's rebase

// A module's own stored clocks, rebased the way every module does it.
struct StoredClocks {
    uint32_t last_access;
    uint32_t never; // all ones: nothing scheduled
};

// Each stored clock goes through clock_rebase() instead of a plain subtraction, so an unscheduled
// one keeps its marker.
void stored_clocks_rebase(unsigned int amount, void *data)
{
    auto *clocks = static_cast<StoredClocks *>(data);
    clocks->last_access = clock_rebase(clocks->last_access, amount);
    clocks->never = clock_rebase(clocks->never, amount);
}

void no_callback(uint32_t, void *) {}

// Alarms, the pending interrupt and a module's stored clock must all move by the same amount as
// maincpu_clk, or events would fire early or late after the rebase.
TEST(ClockGuard, PalRebaseOfTheMainClockKeepsEveryDistance)
{
    ASSERT_NE(maincpu_int_status_create(), nullptr);
    machine_main_alarms_init();
    ASSERT_NE(main_alarm_context, nullptr);
    ASSERT_NE(main_clock_guard, nullptr);

    const uint32_t start = MAIN_LIMIT;
    maincpu_clk = start;

    // alarms ahead of the clock, one on it and one just behind (a raster
    // alarm whose callback runs the check has not re-armed yet)
    const int32_t distances[] = {63, 19656, 0, -3, 0xffffe, 7};
    // The distance 0xffffe puts an alarm at 0xfffffffe, the highest clock that is not the all-ones
    // marker. The -3 alarm is the earliest and so must be the context's next one.
    std::vector<Alarm *> alarms;
    for (int32_t distance : distances) {
        alarms.push_back(alarm_new(main_alarm_context, "x", no_callback, nullptr));
        // The cast makes -3 wrap, so the unsigned sum lands three cycles before start.
        alarm_set(alarms.back(), start + static_cast<uint32_t>(distance));
    }
    // Saved because subtracting one amount from all alarms cannot change which is first; only
    // next_clk should move.
    int32_t next_index = main_alarm_context->next_index;

    InterruptStatus *status = main_interrupt_status;
    int source = interrupt_register_source(status, "TestIRQ");
    interrupt_set_irq(status, source, 1, start - 2);
    // Checks the starting distance of 2, so the comparison after the rebase has a known basis.
    ASSERT_EQ(status->irq_clk, start - 2);

    StoredClocks stored{start - 100, NONE};
    // Registered on the machine's own guard, so this callback runs in the same pass as the rebase
    // of the main clock.
    clock_guard_add_callback(main_clock_guard, stored_clocks_rebase, &stored);

    // Has to precede the check, since the base decides how the amount is rounded.
    clock_guard_set_base(main_clock_guard, PAL_CYCLES_PER_FRAME);
    EXPECT_EQ(clock_guard_prevent_overflow(main_clock_guard), 4292850744u);
    EXPECT_EQ(maincpu_clk, 1067976u);
    EXPECT_EQ(maincpu_clk % PAL_CYCLES_PER_FRAME, start % PAL_CYCLES_PER_FRAME);

    for (size_t i = 0; i < alarms.size(); i++) {
        uint32_t clk = main_alarm_context->pending[alarms[i]->pending_index].clk;
        // Subtracting unsigned and then casting to signed recovers negative distances, such as -3
        // for the overdue alarm.
        EXPECT_EQ(static_cast<int32_t>(clk - maincpu_clk), distances[i]) << "alarm " << i;
    }
    // Still behind the clock: an overdue alarm stays overdue by the same three cycles.
    EXPECT_EQ(main_alarm_context->next_clk, maincpu_clk - 3);
    EXPECT_EQ(main_alarm_context->next_index, next_index);
    EXPECT_EQ(maincpu_clk - status->irq_clk, 2u);
    EXPECT_EQ(maincpu_clk - stored.last_access, 100u);
    EXPECT_EQ(stored.never, NONE);

    machine_main_alarms_shutdown(); // the context destroys the alarms
    // maincpu_clk is global, so it is put back to 0 and later tests do not start from the rebased
    // value.
    maincpu_clk = 0;
}

} // namespace
