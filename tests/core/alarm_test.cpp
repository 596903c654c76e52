// Alarm scheduler: set, move, unset and their tie rules, dispatch, time warp,
// the pending limit and the life cycle of contexts and alarms.

#include "core/alarm.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib.h"
#include "tests/support/testsupport.h"

namespace {

// The next clock of a context with nothing pending. An alarm may also be set to this value, so an
// empty context is told apart by its next index of -1 and not by the clock alone.
constexpr uint32_t NONE = 0xffffffffu;

// For alarms that are only set, moved and unset; the tests that use it never dispatch.
void no_callback(uint32_t, void *) {}

// Every pending alarm points at its own entry, every entry at a pending
// alarm, and next_clk/next_index name an earliest entry.
::testing::AssertionResult consistent(const AlarmContext *context)
{
    uint32_t count = context->pending_count;
    // The count is checked first because the loops below use it as the bound for indexing the
    // array.
    if (count > ALARM_CONTEXT_MAX_PENDING) {
        return ::testing::AssertionFailure() << "pending count " << count;
    }
    // Starting from the largest value also gives the right minimum when the pending clocks are
    // themselves all ones.
    uint32_t min_clk = NONE;
    for (uint32_t i = 0; i < count; i++) {
        const Alarm *alarm = context->pending[i].alarm;
        if (!alarm || alarm->pending_index != static_cast<int32_t>(i)) {
            return ::testing::AssertionFailure() << "entry " << i << " does not point back";
        }
        if (context->pending[i].clk < min_clk) {
            min_clk = context->pending[i].clk;
        }
    }
    // The first loop proves that each entry has an alarm pointing back at it. Counting from the
    // list side adds the reverse: an alarm that claims a slot without owning an entry makes this
    // number larger than the count.
    uint32_t linked_pending = 0;
    for (const Alarm *a = context->alarms; a; a = a->next) {
        if (a->pending_index >= 0) {
            linked_pending++;
        }
    }
    if (linked_pending != count) {
        return ::testing::AssertionFailure()
               << linked_pending << " alarms pending, count says " << count;
    }
    if (count == 0) {
        if (context->next_clk != NONE || context->next_index != -1) {
            return ::testing::AssertionFailure() << "empty but next " << context->next_clk << "/"
                                                 << context->next_index;
        }
        return ::testing::AssertionSuccess();
    }
    if (context->next_clk != min_clk) {
        return ::testing::AssertionFailure()
               << "next clock " << context->next_clk << ", minimum " << min_clk;
    }
    // The range is tested before the index is used. Any entry at the minimum is accepted here;
    // which one of several equal entries must be next is checked by the callers.
    if (context->next_index < 0 || static_cast<uint32_t>(context->next_index) >= count ||
        context->pending[context->next_index].clk != min_clk) {
        return ::testing::AssertionFailure() << "next index " << context->next_index
                                             << " is not an earliest entry";
    }
    return ::testing::AssertionSuccess();
}

// --- set, move, unset and ties

enum Op { CHECK, SET, UNSET, RESCAN };

// One operation and the state expected right after it. Where the operation needs no alarm or
// clock, as for CHECK and RESCAN, these values show up only in the failure message.
struct Step {
    Op op;
    int alarm; // A = 0, B = 1, ...
    uint32_t clock;
    uint32_t next_clk;
    int32_t next_index;
    uint32_t count;
    int watch = -1;           // an alarm whose slot is checked as well
    int32_t watch_index = -1; // its expected pending index
};

// The steps share one context, so each expectation depends on all the steps before it.
struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

// Indexed by the value of Op, so the order must follow the enumeration.
const char *const op_names[] = {"check", "set", "unset", "rescan"};

// Plays the steps on a new context with four alarms and compares the complete visible state after
// each one. The next clock is read both from the field and through the accessor, which have to
// agree.
void run_sequence(const Sequence &sequence)
{
    AlarmContext *context = alarm_context_new("Test");
    Alarm *alarms[4];
    for (int i = 0; i < 4; i++) {
        alarms[i] = alarm_new(context, std::string(1, static_cast<char>('A' + i)).c_str(),
                              no_callback, nullptr);
    }
    int number = 0;
    for (const Step &s : sequence.steps) {
        number++;
        switch (s.op) {
        case CHECK:
            break;
        case SET:
            alarm_set(alarms[s.alarm], s.clock);
            break;
        case UNSET:
            alarm_unset(alarms[s.alarm]);
            break;
        case RESCAN:
            alarm_context_recompute_next(context);
            break;
        }
        // The text names sequence, step, operation, alarm and clock, because the checks sit in a
        // loop and their own position does not tell which step failed.
        std::string where = std::string(sequence.name) + ", step " + std::to_string(number) + " (" +
                            op_names[s.op] + " " + static_cast<char>('A' + s.alarm) + " " +
                            std::to_string(s.clock) + ")";
        EXPECT_EQ(context->next_clk, s.next_clk) << where;
        EXPECT_EQ(alarm_context_next_pending_clk(context), s.next_clk) << where;
        EXPECT_EQ(context->next_index, s.next_index) << where;
        EXPECT_EQ(context->pending_count, s.count) << where;
        // -1 means that no slot is watched. The watched alarm is usually one that an unset has
        // moved to another slot, or the one that was just removed.
        if (s.watch >= 0) {
            EXPECT_EQ(alarms[s.watch]->pending_index, s.watch_index)
                << where << ": slot of " << static_cast<char>('A' + s.watch);
        }
        EXPECT_TRUE(consistent(context)) << where;
    }
    // This also releases the four alarms, which are not destroyed one by one.
    alarm_context_destroy(context);
}

// These values index the alarms array in run_sequence, where number 0 is named "A".
enum { A, B, C, D };

TEST(Alarm, SetMoveUnsetFollowTheTieRules)
{
    // Three rules decide the next entry among equal clocks. A new alarm takes over only when it is
    // strictly earlier, a rescan picks the highest slot, and an unset moves the last entry into
    // the gap. With A and B both at 100, A in slot 0 is next after the two sets, but B in slot 1
    // is next after a rescan.
    const Sequence sequences[] = {
        {"empty and equal clocks",
         {
             {CHECK, A, 0, NONE, -1, 0},
             {SET, A, 100, 100, 0, 1},
             {SET, B, 100, 100, 0, 2}, // same clock: the first set stays next
             {RESCAN, A, 0, 100, 1, 2}, // a rescan takes the higher index
             {SET, C, 50, 50, 2, 3},
             {UNSET, C, 0, 100, 1, 2, C, -1}, // next and last entry: no move, rescan
             {UNSET, A, 0, 100, 0, 1, B, 0},  // B moves from the last slot into 0
             {UNSET, B, 0, NONE, -1, 0, B, -1},
             {UNSET, B, 0, NONE, -1, 0}, // not pending: nothing
         }},
        {"moving",
         {
             {SET, A, 100, 100, 0, 1},
             {SET, B, 200, 100, 0, 2},
             {SET, C, 300, 100, 0, 3},
             {SET, A, 250, 200, 1, 3},  // the next alarm later: B takes over
             {SET, C, 200, 200, 1, 3},  // a non-next alarm to exactly next clock
             {SET, C, 150, 150, 2, 3},  // earlier than next
             {SET, B, 150, 150, 2, 3},  // equal again: no change, though a rescan would pick C
             {SET, C, 400, 150, 1, 3},  // next moved later: the rescan finds B
             {UNSET, D, 0, 150, 1, 3}, // D was never set
             {UNSET, A, 0, 150, 1, 2, C, 0}, // C fills slot 0, next stays on B
             {SET, B, 150, 150, 1, 2},  // moving the next alarm to its own clock
         }},
        {"unset of the next alarm in the middle",
         {
             {SET, A, 100, 100, 0, 1},
             {SET, B, 300, 100, 0, 2},
             {SET, C, 200, 100, 0, 3},
             {UNSET, A, 0, 200, 0, 2, C, 0}, // C moves into slot 0 and is found again
             {SET, A, 200, 200, 0, 3, A, 2}, // equal: C stays next
             {UNSET, C, 0, 200, 0, 2, A, 0}, // A moves into 0; the rescan finds it there
             {SET, D, 200, 200, 0, 3},
             {RESCAN, A, 0, 200, 2, 3}, // D in the highest slot wins
             {UNSET, B, 0, 200, 1, 2, D, 1}, // the next entry moved: next index follows it
         }},
        {"all-ones clock",
         {
             {SET, A, NONE, NONE, 0, 1}, // the only entry is next even at all ones
             {SET, B, 10, 10, 1, 2},
             {UNSET, B, 0, NONE, 0, 1},
         }},
    };
    for (const Sequence &s : sequences) {
        run_sequence(s);
    }
}

// The scheduler as it was first written, one rescan whenever the earliest
// alarm moves or an alarm moves before it, over a plain copy of the
// pending array: the library must keep the same next entry after every
// step, ties and all.
struct ModelScheduler {
    // Alarms are plain numbers here, matching their position in the test's array of real alarms.
    struct Entry {
        int alarm;
        uint32_t clk;
    };
    std::vector<Entry> pending;
    // The slot of each alarm in pending, or -1 when it is not pending. It has to be updated
    // whenever an entry moves.
    std::vector<int32_t> index_of;
    uint32_t next_clk = NONE;
    int32_t next_index = -1;

    explicit ModelScheduler(int alarms) : index_of(static_cast<size_t>(alarms), -1) {}

    void rescan()
    {
        uint32_t min_clk = NONE;
        // This start value survives only when nothing is pending, since any clock passes the first
        // comparison with all ones.
        int32_t candidate = next_index;
        for (size_t i = 0; i < pending.size(); i++) {
            // The comparison includes equality, so the last of several equal entries wins: clocks
            // 10, 5, 5 give index 2. It also lets an entry at all ones be chosen, which a strict
            // comparison would pass over.
            if (pending[i].clk <= min_clk) {
                min_clk = pending[i].clk;
                candidate = static_cast<int32_t>(i);
            }
        }
        next_clk = min_clk;
        next_index = candidate;
    }

    // A new alarm goes to the end of the array, while a pending one keeps its slot and changes its
    // clock. In the second case a rescan happens only if the alarm becomes earlier than the next
    // clock or is itself the next entry. Moving another alarm to exactly the next clock therefore
    // leaves the choice alone.
    void set(int alarm, uint32_t clock)
    {
        int32_t index = index_of[static_cast<size_t>(alarm)];
        if (index < 0) {
            int32_t n = static_cast<int32_t>(pending.size());
            pending.push_back({alarm, clock});
            // The test for a missing next entry is needed for an alarm at all ones in an empty
            // scheduler, because that clock is not below the empty marker.
            if (clock < next_clk || next_index < 0) {
                next_clk = clock;
                next_index = n;
            }
            index_of[static_cast<size_t>(alarm)] = n;
            return;
        }
        // The new clock is stored before the rescan, which reads it from the array.
        pending[static_cast<size_t>(index)].clk = clock;
        if (clock < next_clk || index == next_index) {
            rescan();
        }
    }

    // Fills the gap with the last entry, so the array stays dense but changes its order, and later
    // ties depend on that order. An alarm that is not pending is left alone.
    void unset(int alarm)
    {
        int32_t index = index_of[static_cast<size_t>(alarm)];
        if (index < 0) {
            return;
        }
        int32_t last = static_cast<int32_t>(pending.size()) - 1;
        if (last == 0) {
            pending.clear();
            next_clk = NONE;
            next_index = -1;
        } else {
            if (index != last) {
                pending[static_cast<size_t>(index)] = pending[static_cast<size_t>(last)];
                index_of[static_cast<size_t>(pending[static_cast<size_t>(index)].alarm)] = index;
            }
            pending.pop_back();
            // The rescan must come after the removal, or it would still see the old last entry. If
            // another alarm was removed and the next entry was the one moved, only its index
            // changes: removing slot 1 of four while slot 3 is next moves that entry to slot 1,
            // and the next index becomes 1.
            if (index == next_index) {
                rescan();
            } else if (next_index == last) {
                next_index = index;
            }
        }
        index_of[static_cast<size_t>(alarm)] = -1;
    }
};

TEST(Alarm, RandomStepsKeepTheNextEntryOfTheFirstScheduler)
{
    // up to 40 pending (past the four a round of the rescan), clocks from
    // a narrow range so that ties are common
    constexpr int ALARMS = 40;
    AlarmContext *context = alarm_context_new("Test");
    Alarm *alarms[ALARMS];
    for (Alarm *&a : alarms) {
        a = alarm_new(context, "x", no_callback, nullptr);
    }
    ModelScheduler model(ALARMS);
    // The fixed seed makes each run take the same steps, so a reported step number can be
    // reproduced.
    uint32_t seed = 12345;
    auto next_random = [&seed]() {
        // The arithmetic wraps at 32 bits. The low bits of such a generator repeat after short
        // periods, so the shift discards them before the remainders are taken.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    uint32_t base = 1000;
    for (int step = 0; step < 200000; step++) {
        int alarm = static_cast<int>(next_random() % ALARMS);
        // Of sixteen equally weighted values, 0 to 2 unset the alarm and the others set it: 3 uses
        // the all-ones clock, 4 picks the earliest alarm in place of the random one, and the rest
        // use a clock from base to base + 23.
        uint32_t what = next_random() % 16;
        if (what < 3) {
            alarm_unset(alarms[alarm]);
            model.unset(alarm);
        } else {
            uint32_t clock = what == 3 ? NONE : base + next_random() % 24;
            // When nothing is pending there is no earliest alarm, and the randomly chosen one is
            // set instead.
            if (what == 4 && context->next_index >= 0) {
                // the earliest alarm, as a chip's handler moves its own
                alarm = -1;
                for (int i = 0; i < ALARMS; i++) {
                    if (alarms[i]->pending_index == context->next_index) {
                        alarm = i;
                    }
                }
                ASSERT_GE(alarm, 0);
            }
            alarm_set(alarms[alarm], clock);
            model.set(alarm, clock);
        }
        // The range creeps upwards by 0 to 7 every 64 steps, so new clocks land before, between
        // and after those already pending. After all 200000 steps it is still far from the
        // all-ones value.
        if (step % 64 == 0) {
            base += next_random() % 8;
        }
        // Assertions are used so that the run stops at the first difference, as all later steps
        // would differ too. Equal counts also make the slot loop below valid for both sides.
        ASSERT_EQ(context->pending_count, model.pending.size()) << "step " << step;
        ASSERT_EQ(context->next_clk, model.next_clk) << "step " << step;
        ASSERT_EQ(context->next_index, model.next_index) << "step " << step;
        for (size_t i = 0; i < model.pending.size(); i++) {
            // The slots must match in order and not just in content, since a later rescan settles
            // ties by slot number.
            ASSERT_EQ(context->pending[i].alarm, alarms[model.pending[i].alarm]) << "step " << step;
            ASSERT_EQ(context->pending[i].clk, model.pending[i].clk) << "step " << step;
        }
    }
    alarm_context_destroy(context);
}

TEST(Alarm, TwoHundredFiftySeventhIsRefusedWithOneMessage)
{
    AlarmContext *context = alarm_context_new("Test");
    std::vector<Alarm *> alarms;
    for (uint32_t i = 0; i < ALARM_CONTEXT_MAX_PENDING + 1; i++) {
        alarms.push_back(alarm_new(context, "x", no_callback, nullptr));
    }
    for (uint32_t i = 0; i < ALARM_CONTEXT_MAX_PENDING; i++) {
        // The clocks fall by 7 from one alarm to the next, 5000, 4993, 4986 and so on, so each new
        // alarm becomes the next one and alarm i ends up in slot i.
        alarm_set(alarms[i], 5000 - i * 7);
    }
    ASSERT_EQ(context->pending_count, ALARM_CONTEXT_MAX_PENDING);
    // A copy of the full array, taken to show that the refused call changes no entry.
    AlarmPendingEntry before[ALARM_CONTEXT_MAX_PENDING];
    memcpy(before, context->pending, sizeof(before));
    uint32_t next_clk = context->next_clk;
    int32_t next_index = context->next_index;

    {
        test::DebugCapture capture;
        // Clock 1 is earlier than all pending ones, so a refused call that still updated the next
        // entry would be caught by the checks below.
        alarm_set(alarms[ALARM_CONTEXT_MAX_PENDING], 1);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"***  alarm_set(): Too many alarms set!"});
    }
    EXPECT_EQ(alarms[ALARM_CONTEXT_MAX_PENDING]->pending_index, -1);
    EXPECT_EQ(context->pending_count, ALARM_CONTEXT_MAX_PENDING);
    EXPECT_EQ(memcmp(before, context->pending, sizeof(before)), 0);
    EXPECT_EQ(context->next_clk, next_clk);
    EXPECT_EQ(context->next_index, next_index);

    // moving a pending alarm never fails, also when the array is full
    {
        test::DebugCapture capture;
        // Alarm 17 sits in slot 17 and keeps it when moved. Clock 2 makes it the single earliest
        // entry, so the next index must become 17.
        alarm_set(alarms[17], 2);
        EXPECT_TRUE(capture.lines().empty());
    }
    EXPECT_EQ(context->next_clk, 2u);
    EXPECT_EQ(context->next_index, 17);
    EXPECT_TRUE(consistent(context));
    alarm_context_destroy(context);
}

// --- dispatch

struct Record {
    // One callback run: which alarm it was and how many cycles late it was called.
    std::string name;
    uint32_t offset;
};

struct Harness;

// The data pointer of the real alarm leads to this object, so it must stay at its address for as
// long as the alarm can be dispatched. The action can be exchanged between dispatches, and other
// links to a further alarm for actions that change more than their own.
struct TestAlarm {
    Harness *harness;
    Alarm *alarm;
    const char *name;
    void (*action)(TestAlarm *self, uint32_t offset);
    uint32_t period;
    TestAlarm *other;
};

struct Harness {
    // The dispatcher gets the address of this clock, so an action that changes it affects which
    // alarms are due in the same pass.
    uint32_t clock = 0;
    std::vector<Record> calls;
    AlarmContext *context = nullptr;
};

void test_alarm_callback(uint32_t offset, void *data)
{
    auto *self = static_cast<TestAlarm *>(data);
    // The call is recorded before the action runs, so the list keeps the order of dispatch
    // whatever the action does to the scheduler.
    self->harness->calls.push_back({self->name, offset});
    self->action(self, offset);
}

// The behaviour of a one-shot alarm. Dispatch leaves the alarm pending, so without this it would
// remain due.
void unset_self(TestAlarm *self, uint32_t) { alarm_unset(self->alarm); }

// how a periodic chip timer re-arms: from the cycle it was due at
void periodic(TestAlarm *self, uint32_t offset)
{
    // The clock less the offset is the cycle at which the alarm was due, so lateness does not add
    // up. Called at 1047 with offset 47 and period 10, it is set to 1000 + 10 = 1010 and not to
    // 1057.
    alarm_set(self->alarm, self->harness->clock - offset + self->period);
}

// The context in h must exist already. Period and other get neutral values, and a test that needs
// them fills them in afterwards, before the alarm is dispatched.
void create(Harness &h, TestAlarm &t, const char *name, void (*action)(TestAlarm *, uint32_t))
{
    t.harness = &h;
    t.name = name;
    t.action = action;
    t.period = 0;
    t.other = nullptr;
    t.alarm = alarm_new(h.context, name, test_alarm_callback, &t);
}

// Each entry is followed by a blank, also the last one, so the expected strings end in a blank as
// well.
std::string describe(const std::vector<Record> &calls)
{
    std::string text;
    for (const Record &r : calls) {
        text += r.name + "(" + std::to_string(r.offset) + ") ";
    }
    return text;
}

TEST(AlarmDispatch, CallbackGetsHowLateItRuns)
{
    Harness h;
    h.context = alarm_context_new("MainCPU");
    TestAlarm a;
    create(h, a, "A", unset_self);
    alarm_set(a.alarm, 100);

    // One cycle before the due clock nothing may run.
    h.clock = 99;
    alarm_context_run_due(h.context, &h.clock);
    EXPECT_TRUE(h.calls.empty()) << "ran early";

    // The offset is the current clock less the due clock, 107 - 100 = 7.
    h.clock = 107;
    alarm_context_run_due(h.context, &h.clock);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].offset, 7u);

    // exactly on time: offset 0; dispatch itself never unsets
    h.calls.clear();
    h.clock = 200;
    alarm_set(a.alarm, 200);
    // An action that does nothing leaves the entry as dispatch left it. A single dispatch is
    // called here because the alarm stays due, and run_due goes on for as long as an alarm is due.
    a.action = [](TestAlarm *, uint32_t) {};
    alarm_context_dispatch(h.context, h.clock);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].offset, 0u);
    EXPECT_EQ(a.alarm->pending_index, 0);
    alarm_context_destroy(h.context);
}

TEST(AlarmDispatch, PeriodicAlarmFarBehindCatchesUpOnePeriodPerCall)
{
    struct Case {
        uint32_t due;
        uint32_t period;
        uint32_t clock;
        std::vector<uint32_t> offsets;
        uint32_t next_clk;
    };
    // In the first case the alarm is due at 1000 and runs 47 cycles late, is set to 1010 and runs
    // 37 late, and so on down to 1040 with 7. It is then set to 1050, which lies after 1047, and
    // the pass ends. In the second case 1040 itself is still due, giving the offset 0. The last
    // case works just below the top of the 32-bit range without wrapping.
    const Case cases[] = {
        {1000, 10, 1047, {47, 37, 27, 17, 7}, 1050},
        {1000, 10, 1040, {40, 30, 20, 10, 0}, 1050}, // the last call is exactly on time
        {1000, 63, 1000, {0}, 1063},
        {0xfffffff0u, 8, 0xfffffff7u, {7}, 0xfffffff8u},
    };
    for (const Case &c : cases) {
        Harness h;
        h.context = alarm_context_new("MainCPU");
        TestAlarm t;
        create(h, t, "T", periodic);
        t.period = c.period;
        alarm_set(t.alarm, c.due);
        h.clock = c.clock;
        alarm_context_run_due(h.context, &h.clock);
        std::vector<uint32_t> offsets;
        for (const Record &r : h.calls) {
            offsets.push_back(r.offset);
        }
        EXPECT_EQ(offsets, c.offsets) << "due " << c.due << ", period " << c.period << ", clock "
                                      << c.clock;
        EXPECT_EQ(h.context->next_clk, c.next_clk);
        alarm_context_destroy(h.context);
    }
}

TEST(AlarmDispatch, EqualClocksRunInTheSchedulersOrder)
{
    // A, B, C, D at one clock: A is next (set first); when A unsets itself D
    // fills its slot and the rescan takes the highest slot, C; and so on.
    Harness h;
    h.context = alarm_context_new("MainCPU");
    TestAlarm t[4];
    const char *names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; i++) {
        create(h, t[i], names[i], unset_self);
        alarm_set(t[i].alarm, 10);
    }
    h.clock = 12;
    alarm_context_run_due(h.context, &h.clock);
    // After A the slots hold D, B, C and the rescan picks C. C was the last entry, so D and B stay
    // in place and B in slot 1 is next, which leaves D for the end. All were due at 10, hence the
    // offset 2 at clock 12.
    EXPECT_EQ(describe(h.calls), "A(2) C(2) B(2) D(2) ");
    EXPECT_TRUE(consistent(h.context));
    alarm_context_destroy(h.context);
}

TEST(AlarmDispatch, CallbacksMayChangeOtherAlarmsAndTheClock)
{
    Harness h;
    h.context = alarm_context_new("MainCPU");
    TestAlarm a, b, c, d, e;
    // A unsets B, sets C (due already) and D (in the future), re-arms itself later
    create(h, a, "A", [](TestAlarm *self, uint32_t) {
        // B is due at 12 and would run in this same pass, so removing it here shows that the
        // dispatcher looks up the next alarm anew after each callback.
        alarm_unset(self->other->alarm);               // B
        alarm_set(self->other->other->alarm, 11);       // C
        alarm_set(self->other->other->other->alarm, 30); // D
        alarm_set(self->alarm, 100);
    });
    create(h, b, "B", unset_self);
    create(h, c, "C", unset_self);
    // D steals cycles, as DMA does, which makes E due within the same pass
    create(h, d, "D", [](TestAlarm *self, uint32_t) {
        // E is due at 60, and the clock goes from 30 to 70 here, so E must run in this pass, 10
        // cycles late.
        self->harness->clock += 40;
        alarm_unset(self->alarm);
    });
    create(h, e, "E", unset_self);
    // The links form the chain A, B, C, D, along which A's action reaches the other three.
    a.other = &b;
    b.other = &c;
    c.other = &d;
    alarm_set(a.alarm, 10);
    alarm_set(b.alarm, 12);
    alarm_set(e.alarm, 60);

    h.clock = 15;
    alarm_context_run_due(h.context, &h.clock);
    // At clock 15, A is 5 cycles late and C, set to 11 during the pass, is 4 late. D at 30 and E
    // at 60 are still ahead.
    EXPECT_EQ(describe(h.calls), "A(5) C(4) ");
    EXPECT_EQ(h.context->next_clk, 30u);

    h.calls.clear();
    h.clock = 30;
    alarm_context_run_due(h.context, &h.clock);
    EXPECT_EQ(describe(h.calls), "D(0) E(10) ");
    EXPECT_EQ(h.clock, 70u);
    EXPECT_EQ(h.context->next_clk, 100u);
    // What remains is A, which set itself to 100 in the first pass.
    EXPECT_EQ(h.context->pending_count, 1u);
    EXPECT_TRUE(consistent(h.context));
    alarm_context_destroy(h.context);
}

// --- time warp

TEST(AlarmTimeWarp, KeepsEveryDistanceAndTheOrder)
{
    // The sign of direction says whether the amount is added to the clocks or subtracted from
    // them, and 0 leaves them as they are.
    struct Case {
        uint32_t clock;
        uint32_t amount;
        int direction;
    };
    const Case cases[] = {
        {0xfff00000u, 4292850744u, -1}, // the PAL rebase of the main clock
        {0xfff00000u, 4292862210u, -1}, // NTSC
        {0x00100000u, 0x7ff00000u, +1},
        {0x12345678u, 0x1000u, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("amount " + std::to_string(c.amount) + " direction " +
                     std::to_string(c.direction));
        AlarmContext *context = alarm_context_new("MainCPU");
        // Two equal distances provide a tie, and 0 is an alarm due right now. The largest distance
        // added to 0xfff00000 gives 0xfffffffe, just below the value that marks an empty context.
        const uint32_t distances[] = {5, 19656, 0, 0xffffe, 5, 300};
        std::vector<Alarm *> alarms;
        for (uint32_t distance : distances) {
            alarms.push_back(alarm_new(context, "x", no_callback, nullptr));
            alarm_set(alarms.back(), c.clock + distance);
        }
        // The third alarm moves from distance 0 to three cycles before the clock and so becomes
        // the only earliest entry.
        alarm_set(alarms[2], c.clock - 3); // a past alarm, as during its own callback
        int32_t next_index = context->next_index;

        uint32_t clock = c.clock;
        // The local clock is shifted with the same wrapping arithmetic, so each alarm can be
        // checked by its distance from it. In the first case 4293918720 - 4292850744 leaves a
        // clock of 1067976.
        if (c.direction > 0) {
            clock += c.amount;
        } else if (c.direction < 0) {
            clock -= c.amount;
        }
        alarm_context_time_warp(context, c.amount, c.direction);

        for (size_t i = 0; i < alarms.size(); i++) {
            uint32_t expected = i == 2 ? clock - 3 : clock + distances[i];
            EXPECT_EQ(context->pending[alarms[i]->pending_index].clk, expected) << "alarm " << i;
        }
        EXPECT_EQ(context->next_clk, clock - 3);
        // Shifting all clocks by one amount changes neither slots nor order, so the same entry
        // must still be next.
        EXPECT_EQ(context->next_index, next_index);
        EXPECT_TRUE(consistent(context));
        alarm_context_destroy(context);
    }
}

TEST(AlarmTimeWarp, EmptyContextStaysEmpty)
{
    AlarmContext *context = alarm_context_new("MainCPU");
    Alarm *alarm = alarm_new(context, "x", no_callback, nullptr);
    // Setting and unsetting an alarm first means that the context is empty again after use, not
    // merely untouched.
    alarm_set(alarm, 1000);
    alarm_unset(alarm);
    for (int direction : {-1, 1, 0}) {
        // The empty marker must not be shifted with the clocks. Less 500 it would become
        // 0xfffffe0b, a cycle the clock could reach with nothing pending, and plus 500 it would
        // wrap to 499.
        alarm_context_time_warp(context, 500, direction);
        EXPECT_EQ(context->next_clk, NONE) << "direction " << direction;
        EXPECT_EQ(context->next_index, -1) << "direction " << direction;
    }
    alarm_context_destroy(context);
}

// --- life cycle

TEST(AlarmLifeCycle, ContextAndAlarmsKeepCopiesOfTheirNames)
{
    char name[] = "MainCPU";
    AlarmContext *context = alarm_context_new(name);
    char alarm_name[] = "CIA1_TA";
    Alarm *alarm = alarm_new(context, alarm_name, no_callback, nullptr);
    // The caller's buffers are changed after both calls; a context or alarm that had kept the
    // pointers would now show a name starting with X.
    name[0] = alarm_name[0] = 'X';
    EXPECT_STREQ(context->name, "MainCPU");
    EXPECT_STREQ(alarm->name, "CIA1_TA");
    EXPECT_EQ(alarm->context, context);
    EXPECT_EQ(alarm->pending_index, -1);
    alarm_context_destroy(context);
}

TEST(AlarmLifeCycle, DestroyUnlinksHeadAndMiddleAndUnsets)
{
    AlarmContext *context = alarm_context_new("MainCPU");
    Alarm *a = alarm_new(context, "A", no_callback, nullptr);
    Alarm *b = alarm_new(context, "B", no_callback, nullptr);
    Alarm *c = alarm_new(context, "C", no_callback, nullptr);
    Alarm *d = alarm_new(context, "D", no_callback, nullptr);
    // Joins the names in list order and adds a remark wherever a back link does not match its
    // forward link, so one string comparison covers order and links together.
    auto names = [context]() {
        std::string text;
        for (const Alarm *x = context->alarms; x; x = x->next) {
            text += x->name;
            if (x->next && x->next->prev != x) {
                text += "(bad back link)";
            }
        }
        if (context->alarms && context->alarms->prev) {
            text += "(head has a prev)";
        }
        return text;
    };
    EXPECT_EQ(names(), "DCBA"); // newest first

    alarm_set(a, 50);
    alarm_set(c, 20);
    alarm_set(b, 30);
    // C holds slot 1, between A in slot 0 and B in slot 2. Destroying it has to unset it first,
    // which moves B into slot 1 and makes B's clock 30 the next one.
    alarm_destroy(c); // middle, and the next alarm
    EXPECT_EQ(names(), "DBA");
    EXPECT_EQ(context->pending_count, 2u);
    EXPECT_EQ(context->next_clk, 30u);
    EXPECT_TRUE(consistent(context));

    alarm_destroy(d); // head
    EXPECT_EQ(names(), "BA");
    // A is still pending at 50, so this too must remove an entry along with the list link.
    alarm_destroy(a); // tail
    EXPECT_EQ(names(), "B");
    // A null alarm is accepted and ignored, as is a null context at the end.
    alarm_destroy(nullptr);
    alarm_unset(b);
    // The second unset finds the alarm no longer pending and must change nothing.
    alarm_unset(b);
    EXPECT_TRUE(consistent(context));
    alarm_destroy(b);
    EXPECT_EQ(context->alarms, nullptr);
    EXPECT_EQ(context->next_clk, NONE);
    alarm_context_destroy(context);
    alarm_context_destroy(nullptr);
}

TEST(AlarmLifeCycle, ContextDestroysItsAlarms)
{
    // the sanitizer build reports any alarm or name left behind
    AlarmContext *context = alarm_context_new("Drive8");
    for (int i = 0; i < 10; i++) {
        Alarm *alarm = alarm_new(context, "x", no_callback, nullptr);
        // Alarms 0, 3, 6 and 9 are pending and the other six are idle, so the context has to
        // release both kinds.
        if (i % 3 == 0) {
            alarm_set(alarm, static_cast<uint32_t>(i));
        }
    }
    alarm_context_destroy(context);
}

TEST(AlarmLifeCycle, InitStartsEmpty)
{
    AlarmContext context;
    // The memory is filled with a nonzero pattern so that a field left out by the initialisation
    // shows up; zeroed memory would hide a missing null or zero count.
    memset(&context, 0x5a, sizeof(context));
    alarm_context_init(&context, "Drive9");
    EXPECT_STREQ(context.name, "Drive9");
    EXPECT_EQ(context.alarms, nullptr);
    EXPECT_EQ(context.pending_count, 0u);
    EXPECT_EQ(context.next_clk, NONE);
    EXPECT_EQ(context.next_index, -1);
    // The context itself is a local variable, so just its copied name is released here.
    mem_free(context.name);
}

} // namespace
