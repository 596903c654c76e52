// Event history over a small rig: the main clock, alarms and CPU traps are
// driven by hand, the machine's snapshot and reset are recording stubs that
// keep only the clock (and the "EVENT" module), so recording and playback
// can be compared event by event.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/util.h"
#include "machine/c128.h"
#include "machine/maincpu.h"
#include "tests/core/clocksnapshot.h"
#include "tests/support/testsupport.h"

namespace {

// The rig's cycles per second, also given to machine_timing in SetUp, so that the time ticks come
// at multiples of it from the start.
constexpr uint32_t SECOND = 985248;

// One event as the tests compare it. The clock alone would not do, since a rebase takes an amount
// off it in mid-recording; with the amount added back, the same moment has the same time on either
// side.
struct Seen {
    uint32_t type;
    uint64_t time; // clock plus every rebase made before it
    bool operator==(const Seen &o) const { return type == o.type && time == o.time; }
};

// Lets the test framework print the pairs when two lists differ.
std::ostream &operator<<(std::ostream &os, const Seen &s) { return os << "(" << s.type << ", " << s.time << ")"; }

// --- the rig's state (the stubs are plain functions)
int reset_requests;
int write_failures; // writes of end snapshots still to fail
std::vector<std::string> snapshot_reads;
std::vector<std::string> disk_attaches;
std::vector<std::string> tape_attaches;
std::vector<Seen> replayed;
// Grows in run_to when the clock guard takes cycles off the clock. A test that plays back from the
// start snapshot after a rebase must set it to 0 first, or the times would be off by the earlier
// total.
uint64_t rebased_total;
uint32_t rebase_amount;

int stub_write(const char *name, int event_mode)
{
    // Writes with event_mode 0 go through untouched. With write_failures at 1, the first write
    // that carries the event list fails and the next one succeeds.
    if (event_mode && write_failures > 0) {
        write_failures--;
        return -1;
    }
    return eventtest::write_clock_snapshot(name, event_mode);
}

int stub_read(const char *name, int event_mode)
{
    // The name is noted before the read is tried, so a read that fails is listed too.
    snapshot_reads.push_back(name);
    return eventtest::read_clock_snapshot(name, event_mode);
}

// Counts the request and leaves the reset itself to serve, which carries it out once the running
// trap has returned.
void stub_reset(unsigned int mode)
{
    (void)mode;
    reset_requests++;
}
void stub_reset_playback(const void *data, unsigned int size)
{
    (void)data;
    (void)size;
    reset_requests++;
}
// Keeps unit and name in one text, such as "8:/tmp/a.d64"; a detach has an empty name and gives
// "8:".
void stub_attach_disk(unsigned int unit, const char *name) { disk_attaches.push_back(std::to_string(unit) + ":" + name); }
void stub_attach_tape(const char *name) { tape_attaches.push_back(name); }
void stub_replayed(uint32_t type, uint32_t clock, const void *data, unsigned int size)
{
    (void)data;
    (void)size;
    // The sum is made in 64 bits, so it goes on growing where the 32-bit clock would wrap.
    replayed.push_back({type, clock + rebased_total});
}

class EventHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(event_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.path().c_str()), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        // The guard's base is the frame length that run_to uses as well; the three uses of 19656
        // must stay the same.
        clock_guard_set_base(main_clock_guard, 19656);
        rebase_amount = clock_guard_sub_amount(main_clock_guard);
        machine_timing.cycles_per_second = SECOND;
        machine_timing.cycles_per_frame = 19656;
        event_init();
        EventHooks h = {};
        h.write_snapshot = stub_write;
        h.read_snapshot = stub_read;
        h.trigger_reset = stub_reset;
        h.reset_playback = stub_reset_playback;
        h.attach_disk = stub_attach_disk;
        h.attach_tape = stub_attach_tape;
        h.replayed = stub_replayed;
        // Set after event_init, and before the stubs' counters and lists are cleared, so each test
        // starts with empty ones.
        event_set_hooks(&h);
        reset_requests = 0;
        write_failures = 0;
        snapshot_reads.clear();
        disk_attaches.clear();
        tape_attaches.clear();
        replayed.clear();
        rebased_total = 0;
        maincpu_clk = 1000;
    }
    void TearDown() override
    {
        event_set_hooks(nullptr);
        // The event module goes while the alarms and the interrupt status still exist; they are
        // taken down after it.
        event_shutdown();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        resources_shutdown();
        log_close_all();
        maincpu_clk = 0;
    }

    // The CPU loop in small: traps and resets between "instructions", alarms
    // when due, and the clock guard's check every frame.
    static void serve()
    {
        // Goes round until neither a trap nor a reset is waiting, since one can lead to the other:
        // starting in reset mode runs a trap that asks for a reset, and the reset hook then goes
        // on with the recording or playback.
        for (;;) {
            if (main_interrupt_status->pending & IK_TRAP) {
                interrupt_ack_trap(main_interrupt_status, 0);
            } else if (reset_requests > 0) {
                reset_requests--;
                // The clock must hold its value after the reset before the event module is told,
                // because the events that follow count from there. Tests look for this 6.
                maincpu_clk = 6;
                event_reset_hook();
            } else {
                return;
            }
        }
    }

    // Moves the machine on to a time that includes the rebases. It returns before running alarms
    // due on exactly that cycle, so a test that stops at start + 5 seconds has not yet reached
    // what is due there.
    void run_to(uint64_t target_time)
    {
        for (int guard = 0; guard < 10000000; guard++) {
            serve();
            uint64_t now = maincpu_clk + rebased_total;
            if (now >= target_time) {
                return;
            }
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
            // Turns the target back into a clock value. The return above has shown the target to
            // be later than now, so the subtraction cannot wrap.
            uint64_t next = target_time - rebased_total;
            // The next frame end after the clock: 1000 gives 19656, and 19656 itself gives 39312,
            // so each step moves forward.
            uint32_t frame_end = (maincpu_clk / 19656 + 1) * 19656;
            if (next > frame_end) {
                next = frame_end;
            }
            uint32_t alarm = alarm_context_next_pending_clk(main_alarm_context);
            // Stops at an alarm that comes before the target and the frame end, so that it runs on
            // its own cycle. Alarms at or before the present clock are left out, or the clock
            // would not move.
            if (alarm > maincpu_clk && alarm < next) {
                next = alarm;
            }
            maincpu_clk = static_cast<uint32_t>(next);
            if (maincpu_clk == frame_end) {
                // The amount is 0 as long as no rebase is needed. Adding it to the total keeps
                // now() continuous when the clock itself falls back.
                uint32_t amount = clock_guard_prevent_overflow(main_clock_guard);
                rebased_total += amount;
            }
        }
        FAIL() << "the rig did not reach its target";
    }

    uint64_t now() const { return maincpu_clk + rebased_total; }

    void serve_traps() { serve(); }

    // Records a few inputs at the given times, as the keyboard and joystick do.
    std::vector<Seen> record_inputs(const std::vector<uint64_t> &times)
    {
        // The times must rise, since run_to does not go back. What is noted is now() and not the
        // wish in the list, so the result holds the cycle on which the event was really recorded.
        std::vector<Seen> recorded;
        int n = 0;
        for (uint64_t t : times) {
            run_to(t);
            uint8_t matrix[64] = {};
            // The value n + 1 in place n makes the matrices of one run differ from each other.
            matrix[n % 64] = static_cast<uint8_t>(n + 1);
            uint8_t joy[3] = {2, 0, static_cast<uint8_t>(n & 0x1f)};
            uint8_t word[4] = {static_cast<uint8_t>(n & 1), 0, 0, 0};
            // The kinds take turns: events 0, 3, 6 are key matrices, 1, 4, 7 joystick ports, and
            // 2, 5, 8 the RESTORE key. Their sizes of 64, 3 and 4 bytes are the ones the payload
            // check expects.
            switch (n % 3) {
            case 0:
                event_record(EV_KEY_MATRIX, matrix, sizeof matrix);
                recorded.push_back({EV_KEY_MATRIX, now()});
                break;
            case 1:
                event_record(EV_JOY_PORTS, joy, sizeof joy);
                recorded.push_back({EV_JOY_PORTS, now()});
                break;
            default:
                event_record(EV_KEY_RESTORE, word, sizeof word);
                recorded.push_back({EV_KEY_RESTORE, now()});
                break;
            }
            n++;
        }
        return recorded;
    }

    void start_recording(int mode)
    {
        ASSERT_EQ(resources_set_int("EventStartMode", mode), 0);
        ASSERT_EQ(event_record_start(), 0);
        // The recording begins in a trap. In reset mode this also carries out the hard reset, so
        // the clock may be 6 afterwards.
        serve_traps();
        ASSERT_EQ(event_record_active(), 1);
    }

    void stop_recording()
    {
        ASSERT_EQ(event_record_stop(), 0);
        // The end snapshot with the event list is written here, not in the call above, which
        // merely accepts the request.
        serve_traps();
        ASSERT_EQ(event_record_active(), 0);
    }

    // Plays the history back from wherever the clock is, to its end.
    std::vector<Seen> play_back(uint64_t until)
    {
        replayed.clear();
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The time
        // passed in must lie beyond the recording's end, or the last check fails.
        EXPECT_EQ(event_playback_start(), 0);
        serve_traps();
        EXPECT_EQ(event_playback_active(), 1);
        run_to(until);
        EXPECT_EQ(event_playback_active(), 0) << "the end event stops playback";
        std::vector<Seen> inputs;
        for (const Seen &s : replayed) {
            // Takes out what the event module adds for its own bookkeeping, so the rest can be
            // compared with the recorded inputs. The ticks are looked at separately through
            // ticks_seen.
            if (s.type != EV_TIME_TICK && s.type != EV_LIST_END && s.type != EV_START && s.type != EV_OVERFLOW) {
                inputs.push_back(s);
            }
        }
        return inputs;
    }

    std::vector<uint64_t> ticks_seen() const
    {
        std::vector<uint64_t> ticks;
        for (const Seen &s : replayed) {
            if (s.type == EV_TIME_TICK) {
                ticks.push_back(s.time);
            }
        }
        return ticks;
    }

    std::string path(const char *name) const { return dir.path() + "/" + name; }

    test::TempDir dir;
};

TEST_F(EventHistory, RecordingReplaysTheSameEventsOnTheirCycles)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    // 1500000 and 1500001 lie on neighbouring cycles, so replay must not be out by even one.
    std::vector<Seen> recorded = record_inputs({5000, 7003, 400001, 1500000, 1500001, 3000000});
    run_to(start + SECOND * 7 / 2);
    stop_recording();

    // an end snapshot with the start event, the inputs and two end records
    std::string end = test::read_file(path("end.ysf"));
    ASSERT_FALSE(end.empty());

    maincpu_clk = 77; // anywhere: the start snapshot puts the clock back
    rebased_total = 0;
    std::vector<Seen> played = play_back(start + 5 * SECOND);
    EXPECT_EQ(played, recorded);
    // The first tick falls on the start itself. Three and a half seconds of recording therefore
    // give four ticks, at 0, 1, 2 and 3 seconds, and a total of 3.
    EXPECT_EQ(ticks_seen(), (std::vector<uint64_t>{start, start + SECOND, start + 2 * SECOND, start + 3 * SECOND}));
    EXPECT_EQ(event_total_seconds(), 3u);
    EXPECT_STREQ(event_playback_version(), "1.21");
    ASSERT_FALSE(snapshot_reads.empty());
    // The event list comes out of end.ysf without the read hook, so the first name noted is the
    // start snapshot's.
    EXPECT_EQ(snapshot_reads.front(), path("start.ysf"));
}

TEST_F(EventHistory, PlaybackIsExactAcrossAClockRebase)
{
    // a rebase happens at the first frame end past the guard's limit
    maincpu_clk = 0xfff00000u - 3 * SECOND;
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    // The start lies three seconds below 0xfff00000, and the inputs are placed on both sides of
    // that point: two before it, one 500 cycles after it and two later still.
    std::vector<Seen> recorded = record_inputs({start + 1000, start + 2 * SECOND, start + 3 * SECOND + 500,
                                                start + 4 * SECOND, start + 4 * SECOND + 19656 * 3});
    ASSERT_GT(rebased_total, 0u) << "the recording crossed a rebase";
    run_to(start + 5 * SECOND);
    stop_recording();

    maincpu_clk = 10;
    // The start snapshot brings the high clock back, so playback meets the rebase again and must
    // count it from 0.
    rebased_total = 0;
    std::vector<Seen> played = play_back(start + 7 * SECOND);
    EXPECT_GT(rebased_total, 0u) << "the playback crossed the rebase as well";
    EXPECT_EQ(played, recorded);
    std::vector<uint64_t> ticks = ticks_seen();
    // The stop came at exactly five seconds, which leaves the ticks 0 to 4. Their even spacing
    // shows that the rebase neither lost nor added cycles.
    ASSERT_EQ(ticks.size(), 5u);
    for (size_t i = 0; i < ticks.size(); i++) {
        EXPECT_EQ(ticks[i], start + i * SECOND) << "tick " << i;
    }
}

TEST_F(EventHistory, AppendingToTheEndSnapshotKeepsBothRecordings)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    std::vector<Seen> first = record_inputs({3000, 90000});
    run_to(start + SECOND + 10);
    stop_recording();

    // the second recording goes on from the end state
    maincpu_clk = 5;
    // This mode loads the end snapshot and goes on from its clock and its list, whatever the clock
    // was before; the value 5 set above must be gone.
    start_recording(EVENT_START_MODE_FILE_LOAD);
    uint64_t resumed = now();
    EXPECT_GT(resumed, start + SECOND) << "the end snapshot's clock";
    std::vector<Seen> second = record_inputs({resumed + 500, resumed + 70000});
    run_to(resumed + SECOND);
    stop_recording();

    maincpu_clk = 50;
    std::vector<Seen> played = play_back(resumed + 3 * SECOND);
    // One playback has to give both recordings in a row, with the times of the second following on
    // from the first.
    std::vector<Seen> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(played, expected);
}

TEST_F(EventHistory, ResetStartReplaysOnlyAfterTheReset)
{
    maincpu_clk = 123456;
    start_recording(EVENT_START_MODE_RESET);
    EXPECT_EQ(maincpu_clk, 6u) << "the hard reset happened";
    // Recorded times are small again, because they count from the 6 that the reset left in the
    // clock.
    std::vector<Seen> recorded = record_inputs({200, 30000, 1200000});
    run_to(2 * SECOND);
    stop_recording();

    maincpu_clk = 999999;
    replayed.clear();
    ASSERT_EQ(event_playback_start(), 0);
    // Serves a single trap by hand. The rig's serve would carry out the reset right away and hide
    // the moment between request and reset, when the clock is still at 999999, later than some of
    // the recorded events.
    interrupt_ack_trap(main_interrupt_status, 0);
    EXPECT_EQ(reset_requests, 1) << "playback asks for the hard reset";
    // before the reset nothing may be replayed, whatever the clock
    alarm_context_run_due(main_alarm_context, &maincpu_clk);
    EXPECT_TRUE(replayed.empty());
    run_to(4 * SECOND);
    std::vector<Seen> played;
    for (const Seen &s : replayed) {
        // Start events are not filtered out here, so one that was replayed would make the
        // comparison fail.
        if (s.type != EV_TIME_TICK && s.type != EV_LIST_END) {
            played.push_back(s);
        }
    }
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(EventHistory, ResetEventsMakeTheFollowingClocksCountFromTheReset)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    std::vector<Seen> recorded = record_inputs({start + 100, start + 5000});
    uint32_t mode = MACHINE_RESET_SOFT;
    // Recording the event does not reset anything, so the request is added by hand two lines
    // below, as the machine would do it.
    event_record(EV_MACHINE_RESET, &mode, 4);
    recorded.push_back({EV_MACHINE_RESET, now()});
    reset_requests++;
    serve_traps();
    ASSERT_EQ(maincpu_clk, 6u);
    // The clock runs from 6 again, so these times are lower than that of the reset event before
    // them. Playback must keep the order of the list and not sort by time.
    std::vector<Seen> after = record_inputs({300, 40000});
    recorded.insert(recorded.end(), after.begin(), after.end());
    run_to(2 * SECOND);
    stop_recording();

    maincpu_clk = 1;
    std::vector<Seen> played = play_back(4 * SECOND);
    EXPECT_EQ(played, recorded);
}

TEST_F(EventHistory, RecordingFromAPlaybackKeepsWhatWasPlayed)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    std::vector<Seen> recorded = record_inputs({start + 100, start + 50000, start + 900000, start + 1900000});
    run_to(start + 2 * SECOND);
    stop_recording();

    // start mode 3 without a playback is refused
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_PLAYBACK), 0);
    EXPECT_EQ(event_record_start(), -1);

    maincpu_clk = 3;
    replayed.clear();
    ASSERT_EQ(event_playback_start(), 0);
    serve_traps();
    // The events at 100 and 50000 cycles have been played, those at 900000 and 1900000 have not
    // and must vanish from the history.
    run_to(start + 60000); // two events played
    // The start mode is still the one refused above; with a playback running it is accepted, and
    // the playback turns into a recording.
    ASSERT_EQ(event_record_start(), 0);
    serve_traps();
    EXPECT_EQ(event_playback_active(), 0);
    ASSERT_EQ(event_record_active(), 1);
    std::vector<Seen> more = record_inputs({start + 70000, start + 80000});
    run_to(start + SECOND);
    stop_recording();

    // What was played up to the change, followed by what was recorded after it.
    std::vector<Seen> expected(recorded.begin(), recorded.begin() + 2);
    expected.insert(expected.end(), more.begin(), more.end());
    maincpu_clk = 3;
    EXPECT_EQ(play_back(start + 4 * SECOND), expected);
}

TEST_F(EventHistory, FailedStopKeepsRecordingAndLosesNothing)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    std::vector<Seen> recorded = record_inputs({start + 100, start + 20000});
    write_failures = 1;
    // The request succeeds because nothing has been written yet; the failure comes in the trap,
    // and the recording must then go on.
    ASSERT_EQ(event_record_stop(), 0);
    serve_traps();
    EXPECT_EQ(event_record_active(), 1) << "the end snapshot could not be written";
    EXPECT_FALSE(test::path_exists(path("end.ysf")));
    std::vector<Seen> more = record_inputs({start + SECOND + 30, start + 2 * SECOND + 10});
    recorded.insert(recorded.end(), more.begin(), more.end());
    // Stopping at exactly three seconds gives no fourth tick, so the total is 2, just as if the
    // failed stop had not happened.
    run_to(start + 3 * SECOND);
    stop_recording();

    maincpu_clk = 42;
    EXPECT_EQ(play_back(start + 5 * SECOND), recorded);
    // the seconds went on ticking through the failed stop: ticks at 0, 1 and 2
    EXPECT_EQ(event_total_seconds(), 2u);
}

TEST_F(EventHistory, MilestoneGoesBackToItsState)
{
    start_recording(EVENT_START_MODE_FILE_SAVE);
    const uint64_t start = now();
    std::vector<Seen> kept = record_inputs({start + 100, start + 40000});
    ASSERT_EQ(event_set_milestone(), 0);
    serve_traps();
    record_inputs({start + 50000, start + 60000}); // dropped by the return
    ASSERT_EQ(event_reset_to_milestone(), 0);
    serve_traps();
    EXPECT_EQ(event_record_active(), 1);
    // Times are taken from now(), since the return puts the clock back to the milestone, before
    // the two dropped inputs.
    std::vector<Seen> after = record_inputs({now() + 1000});
    kept.insert(kept.end(), after.begin(), after.end());
    run_to(now() + SECOND);
    stop_recording();

    maincpu_clk = 8;
    // The argument is worked out while the clock is 8, so playback runs to a little over four
    // seconds, well past a recording of little more than one.
    EXPECT_EQ(play_back(now() + 4 * SECOND), kept);
}

TEST_F(EventHistory, ActionsRefusedInTheWrongState)
{
    EXPECT_EQ(event_record_stop(), -1);
    EXPECT_EQ(event_playback_stop(), -1);
    EXPECT_EQ(event_set_milestone(), -1);
    EXPECT_EQ(event_reset_to_milestone(), -1);
    start_recording(EVENT_START_MODE_FILE_SAVE);
    EXPECT_EQ(event_record_start(), -1);
    EXPECT_EQ(event_playback_start(), -1);
    ASSERT_EQ(event_record_stop(), 0);
    // The first stop waits for its trap and the recording is still active here, so the refusal
    // rests on the pending request and not on the state alone.
    EXPECT_EQ(event_record_stop(), -1) << "a stop is already on its way";
    serve_traps();
    // Start mode 3, recording from a playback, is the highest one; the values just outside either
    // end of the range are refused.
    EXPECT_EQ(resources_set_int("EventStartMode", 4), -1);
    EXPECT_EQ(resources_set_int("EventStartMode", -1), -1);
}

TEST_F(EventHistory, SnapshotDirGetsItsSeparator)
{
    const char *value = nullptr;
    ASSERT_EQ(resources_set_string("EventSnapshotDir", "/some/where"), 0);
    ASSERT_EQ(resources_get_string("EventSnapshotDir", &value), 0);
    // A missing separator is added, and one that is already there is not doubled, as the second
    // path shows.
    EXPECT_STREQ(value, "/some/where/");
    ASSERT_EQ(resources_set_string("EventSnapshotDir", "/else/"), 0);
    ASSERT_EQ(resources_get_string("EventSnapshotDir", &value), 0);
    EXPECT_STREQ(value, "/else/");
}

// --- image attaches

TEST_F(EventHistory, AnImageIsEmbeddedOnlyTheFirstTime)
{
    std::string image = path("disk image.d64");
    test::write_file(image, std::string(1000, 'x'));
    EventList *list = event_list_create();
    maincpu_clk = 10;
    event_list_append_attach(list, 8, image.c_str(), 0);
    event_list_append_attach(list, 9, image.c_str(), 1);
    ASSERT_NE(list->head->next, nullptr);
    EXPECT_EQ(list->head->type, static_cast<uint32_t>(EV_ATTACH_IMAGE));
    // Unit byte and read-only flag make 2, then come the name, its zero byte and the 1000 bytes of
    // the file. The second attach of the same name stops after the zero byte.
    EXPECT_EQ(list->head->size, 2 + image.size() + 1 + 1000);
    EXPECT_EQ(list->head->next->size, 2 + image.size() + 1);

    // replayed elsewhere: the contents go to a temporary file, the second
    // attach finds it by the name
    event_image_registry_clear();
    for (EventNode *e = list->head; e->type != EV_LIST_END; e = e->next) {
        event_apply_attach_image(e->data, e->size);
    }
    ASSERT_EQ(disk_attaches.size(), 2u);
    // Cuts off the "8:" to get the name of the temporary copy. The attach to unit 9 must come to
    // the same file.
    std::string first = disk_attaches[0].substr(2);
    EXPECT_EQ(disk_attaches[0].substr(0, 2), "8:");
    EXPECT_EQ(disk_attaches[1], "9:" + first);
    EXPECT_NE(first, image);
    EXPECT_EQ(test::read_file(first), std::string(1000, 'x'));
    event_image_registry_clear();
    EXPECT_FALSE(test::path_exists(first)) << "the temporary copy goes with the registry";
    event_list_destroy(list);
}

TEST_F(EventHistory, AttachesNeverOpenAHostFileOfTheHistory)
{
    struct Case {
        const char *what;
        uint32_t type;
        // Built with an explicit length, as the payload holds zero bytes: unit byte, 11 characters
        // and the end byte make 13, and the read-only flag of an image attach makes 14.
        std::string payload;
    };
    const Case cases[] = {
        {"disk attach by a host name", EV_ATTACH_DISK, std::string("\x08/etc/passwd\0", 13)},
        {"tape attach by a host name", EV_ATTACH_TAPE, std::string("\x01/etc/passwd\0", 13)},
        {"image attach of a name never embedded", EV_ATTACH_IMAGE, std::string("\x08\x00/etc/passwd\0", 14)},
    };
    for (const Case &c : cases) {
        disk_attaches.clear();
        tape_attaches.clear();
        EventList *list = event_list_create();
        maincpu_clk = 20;
        // The payloads are well formed, so the list accepts them. It is the replay that must not
        // pass the name on to the attach hooks.
        ASSERT_NE(event_list_append(list, c.type, c.payload.data(), static_cast<unsigned int>(c.payload.size())),
                  nullptr)
            << c.what;
        event_list_replay_now(list);
        event_list_destroy(list);
        EXPECT_TRUE(disk_attaches.empty()) << c.what;
        EXPECT_TRUE(tape_attaches.empty()) << c.what;
    }
    // a detach (empty name) goes through
    EventList *list = event_list_create();
    // Two bytes, the unit and the literal's own end, which serves as the empty name.
    const char detach[] = "\x08";
    ASSERT_NE(event_list_append(list, EV_ATTACH_DISK, detach, 2), nullptr);
    event_list_replay_now(list);
    event_list_destroy(list);
    EXPECT_EQ(disk_attaches, std::vector<std::string>{"8:"});
}

// --- malformed lists

std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    // The lowest byte comes first: 5000, or 0x1388, becomes 88 13 00 00.
    bytes_put_le32(reinterpret_cast<uint8_t *>(s.data()), v);
    return s;
}

std::string record(uint32_t type, uint32_t clock, const std::string &payload)
{
    // A record is a header of 12 bytes, with type, clock and payload size, followed by the
    // payload.
    return le32(type) + le32(clock) + le32(static_cast<uint32_t>(payload.size())) + payload;
}

// States a size that need not fit the payload, for headers that claim more than is there.
std::string record_sized(uint32_t type, uint32_t clock, uint32_t size, const std::string &payload)
{
    return le32(type) + le32(clock) + le32(size) + payload;
}

// Start mode 0, the snapshot's name and the version text, both with their zero byte: 1 + 10 + 5 =
// 16 bytes. The literal is split before the version because "\0" followed by a 1 would be read as
// one octal escape.
const std::string START = record(EV_START, 100, std::string("\0start.ysf\0" "1.21\0", 16));
const std::string END = record(EV_LIST_END, 5000, "");

TEST_F(EventHistory, MalformedEventModulesAreRefused)
{
    // A rebase can stand for nearly the whole 32-bit clock, which is about 4359 seconds. 3000 in a
    // row could thus ask for some 13 million ticks from 36000 bytes of input.
    std::string many_rebases;
    for (int i = 0; i < 3000; i++) {
        many_rebases += record(EV_OVERFLOW, 0, "");
    }
    struct Case {
        const char *what;
        std::string module;
    };
    // The rows break the format in one place each and are otherwise complete. The size 0xffffffff
    // is chosen because adding the 12 header bytes in 32 bits would wrap to 11 and look small.
    // Literals are split where a hex escape would take in the next character, as in "\x02" before
    // "a".
    const Case cases[] = {
        {"a type above 16", START + record(17, 200, "") + END},
        {"a key matrix one byte short", START + record(EV_KEY_MATRIX, 200, std::string(63, '\0')) + END},
        {"a joystick event for port 3", START + record(EV_JOY_PORTS, 200, std::string("\x03\0\0", 3)) + END},
        {"a reset of 5 bytes", START + record(EV_MACHINE_RESET, 200, std::string(5, '\0')) + END},
        {"an end event with a payload", START + record(EV_LIST_END, 200, "x")},
        {"a size of four gigabytes", START + record_sized(EV_ATTACH_IMAGE, 200, 0xffffffffu, "\x08") + END},
        {"a size past the module's end", START + record_sized(EV_ATTACH_IMAGE, 200, 5000, std::string("\x08\0a\0", 4))},
        {"a start snapshot outside the folder",
         record(EV_START, 100, std::string("\0../start.ysf\0", 14)) + END},
        {"a start snapshot by an absolute path", record(EV_START, 100, std::string("\0/tmp/x.ysf\0", 12)) + END},
        {"a start snapshot name without its end", record(EV_START, 100, std::string("\0start.ysf", 10)) + END},
        {"a start mode of 9", record(EV_START, 100, std::string("\x09", 1)) + END},
        {"a version text without its end", record(EV_START, 100, std::string("\x02" "1.21", 5)) + END},
        {"a disk attach for unit 7", START + record(EV_ATTACH_DISK, 200, std::string("\x07\0", 2)) + END},
        {"an image attach for unit 12", START + record(EV_ATTACH_IMAGE, 200, std::string("\x0c\0a\0", 4)) + END},
        {"an image attach with a read-only flag of 2",
         START + record(EV_ATTACH_IMAGE, 200, std::string("\x08\x02" "a\0", 4)) + END},
        {"an attach name of 2000 characters",
         START + record(EV_ATTACH_DISK, 200, "\x08" + std::string(2000, 'a') + std::string(1, '\0')) + END},
        {"a setting change without its name's end", START + record(EV_SETTING_CHANGE, 200, "Speed") + END},
        {"no end record", START + record(EV_KEY_RESTORE, 200, std::string(4, '\0'))},
        {"a header cut short", START + le32(EV_KEY_RESTORE) + le32(200)},
        {"rebases that would insert millions of ticks", START + many_rebases + END},
    };
    for (const Case &c : cases) {
        std::string file = path("bad.ysf");
        Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "EVENT", 0, 0);
        ASSERT_NE(m, nullptr);
        // The raw bytes go straight into the module, past the checks that appending to a list
        // would make.
        ASSERT_EQ(snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(c.module.data()),
                                                   c.module.size()),
                  0);
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);

        EventList *before = event_history();
        uint8_t major, minor;
        s = snapshot_open(file.c_str(), &major, &minor, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(event_snapshot_read_module(s, 1), -1) << c.what;
        snapshot_close(s);
        // The pointer must be the same as before, so a refused module may not replace the history,
        // not even by an empty list.
        EXPECT_EQ(event_history(), before) << c.what << ": the history stays";
    }
}

TEST_F(EventHistory, CutAndDamagedEventModulesReadSafely)
{
    // Every cut before the end record is refused and keeps the history; a
    // damaged module is refused or gives a list of well-formed events only
    // (the sanitizer build watches the reads).
    const std::string body = START + record(EV_KEY_MATRIX, 200, std::string(64, '\x01'))
                             + record(EV_JOY_PORTS, 300, std::string("\x02\x01\x00", 3))
                             + record(EV_ATTACH_IMAGE, 400, std::string("\x08\x00" "a.d64\0" "data", 12))
                             + record(EV_MACHINE_RESET, 500, le32(1)) + record(EV_OVERFLOW, 600, "")
                             + record(EV_SETTING_CHANGE, 700, std::string("Speed\0", 6) + le32(50)) + END;
    // Twelve zero bytes, as long as a record header, follow the end record. The reader must accept
    // the module with or without them.
    const std::string module = body + std::string(12, '\0');
    std::string file = path("damaged.ysf");
    auto write_module = [&file](const std::string &bytes) {
        Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
        SnapshotModule *m = snapshot_module_create(s, "EVENT", 0, 0);
        snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        snapshot_module_close(m);
        snapshot_close(s);
    };
    auto read_module = [&file]() {
        uint8_t major, minor;
        Snapshot *s = snapshot_open(file.c_str(), &major, &minor, "C128");
        // A file that does not open gives -2, so it cannot be mistaken for the module's own
        // refusal.
        int result = s ? event_snapshot_read_module(s, 1) : -2;
        if (s) {
            snapshot_close(s);
        }
        return result;
    };
    // cuts around every record's start and end
    std::vector<size_t> cuts;
    for (size_t pos = 0; pos < body.size();) {
        // The payload size is the third word of the header, 8 bytes into the record.
        uint32_t size = bytes_get_le32(reinterpret_cast<const uint8_t *>(body.data() + pos + 8));
        // Cuts before the record, in its type, after the type, one byte short of the header, after
        // the header, halfway through the payload and one byte short of the end. A key matrix of
        // 64 bytes is cut at 0, 1, 4, 11, 12, 44 and 75.
        for (size_t at : {pos, pos + 1, pos + 4, pos + 11, pos + 12, pos + 12 + size / 2, pos + 11 + size}) {
            cuts.push_back(at);
        }
        pos += 12 + size;
    }
    cuts.push_back(body.size());
    cuts.push_back(module.size());
    for (size_t cut : cuts) {
        EventList *before = event_history();
        write_module(module.substr(0, cut));
        int result = read_module();
        // For the end record, with its empty payload, the cut after the header is the whole body,
        // so the expected result depends on the position and not on the kind of cut.
        EXPECT_EQ(result, cut < body.size() ? -1 : 0) << "cut at " << cut;
        if (result < 0) {
            EXPECT_EQ(event_history(), before) << "cut at " << cut;
        }
    }
    // damage in place: the module keeps its length
    write_module(module);
    const std::string whole = test::read_file(file);
    // Finding the module inside the file keeps the damage to its bytes; the snapshot's own headers
    // stay intact and the file still opens.
    const size_t at = whole.find(module);
    ASSERT_NE(at, std::string::npos);
    int accepted = 0;
    // A fixed start makes the rounds the same in each run, so a failing round can be repeated by
    // its number.
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short time, so the lowest eight are
        // dropped.
        return seed >> 8;
    };
    for (int round = 0; round < 1000; round++) {
        // Starts from the undamaged file again, so the damage of earlier rounds does not add up.
        std::string damaged = whole;
        int flips = 1 + static_cast<int>(next() % 3);
        for (int i = 0; i < flips; i++) {
            damaged[at + next() % module.size()] = static_cast<char>(next());
        }
        test::write_file(file, damaged);
        EventList *before = event_history();
        if (read_module() < 0) {
            EXPECT_EQ(event_history(), before) << "round " << round;
            continue;
        }
        accepted++;
        const EventNode *e = event_history()->head;
        // Stops on the last node, which must be the end record. The nodes before it must pass the
        // same payload check that guards appended events.
        for (; e->next; e = e->next) {
            EXPECT_LE(e->type, static_cast<uint32_t>(EV_TYPE_MAX)) << "round " << round;
            EXPECT_EQ(event_payload_check(e->type, e->data, e->size), 0) << "round " << round;
        }
        EXPECT_EQ(e->type, static_cast<uint32_t>(EV_LIST_END)) << "round " << round;
    }
    // Without at least one accepted module the checks on the list above would not have run at all.
    EXPECT_GT(accepted, 0) << "some damage (in clocks, payload values) is no structure error";
}

TEST_F(EventHistory, CraftedClocksGiveABoundedNumberOfTicks)
{
    struct Case {
        const char *what;
        std::string module;
        // The whole seconds expected for the list. An event at 0xfffffffe gives 4294967294 /
        // 985248 = 4359, and a clock that falls from 100 to 50 adds none.
        unsigned int total;
    };
    const Case cases[] = {
        {"an event at the top of the clock", record(EV_START, 0, std::string("\x02", 1))
                                                 + record(EV_KEY_RESTORE, 0xfffffffeu, std::string(4, '\0')) + END,
         0xfffffffeu / SECOND},
        {"the clock running backwards", START + record(EV_KEY_RESTORE, 50, std::string(4, '\0')) + END, 0},
        {"a reset at the top of the clock",
         START + record(EV_MACHINE_RESET, 0xffffff00u, std::string(4, '\0')) + END, 0xffffff00u / SECOND},
    };
    for (const Case &c : cases) {
        std::string file = path("ticks.ysf");
        Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
        SnapshotModule *m = snapshot_module_create(s, "EVENT", 0, 0);
        snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(c.module.data()), c.module.size());
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
        uint8_t major, minor;
        s = snapshot_open(file.c_str(), &major, &minor, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(event_snapshot_read_module(s, 1), 0) << c.what;
        snapshot_close(s);
        EXPECT_EQ(event_total_seconds(), c.total) << c.what;
    }
    // without the machine's timing no ticks at all, and no endless loop
    machine_timing.cycles_per_second = 0;
    // Reads the file left by the last case once more. A second of 0 cycles would let the tick's
    // clock stand still, so the ticks have to be left out; SetUp restores the value for the next
    // test.
    std::string file = path("ticks.ysf");
    uint8_t major, minor;
    Snapshot *s = snapshot_open(file.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(event_snapshot_read_module(s, 1), 0);
    snapshot_close(s);
    EXPECT_EQ(event_total_seconds(), 0u);
}

TEST_F(EventHistory, PlaybackRefusesAStartSnapshotOutsideItsFolder)
{
    // an end snapshot written by something else, naming ../start.ysf
    std::string module = record(EV_START, 100, std::string("\0../start.ysf\0", 14)) + END;
    std::string file = path("end.ysf");
    Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
    SnapshotModule *m = snapshot_module_create(s, "EVENT", 0, 0);
    snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(module.data()), module.size());
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    // The call succeeds because the list is read in the trap; the refusal shows in the playback
    // not becoming active.
    ASSERT_EQ(event_playback_start(), 0);
    serve_traps();
    EXPECT_EQ(event_playback_active(), 0);
    // The message is put together only if the check fails, and then the list has a first entry to
    // show.
    EXPECT_TRUE(snapshot_reads.empty()) << snapshot_reads.front();
}

TEST_F(EventHistory, AppendRefusesWhatIsNeverRecorded)
{
    EventList *list = event_list_create();
    uint8_t word[4] = {};
    // Ticks are worked out from the clocks and not recorded, so a caller may not append one.
    EXPECT_EQ(event_list_append(list, EV_TIME_TICK, nullptr, 0), nullptr);
    EXPECT_EQ(event_list_append(list, EV_JOY_DELAY, word, 4), nullptr);
    EXPECT_EQ(event_list_append(list, 17, nullptr, 0), nullptr);
    EXPECT_EQ(event_list_append(list, EV_KEY_RESTORE, word, 3), nullptr) << "a short payload";
    // An empty list consists of its end node, to which both pointers lead. They part as soon as an
    // event goes in.
    EXPECT_EQ(list->head, list->current) << "nothing was appended";
    EXPECT_NE(event_list_append(list, EV_KEY_RESTORE, word, 4), nullptr);
    // An event kind without a payload drops the bytes it is given instead of failing, unlike the
    // RESTORE event, which insists on its four.
    EXPECT_NE(event_list_append(list, EV_OVERFLOW, word, 4), nullptr) << "no payload is kept";
    EXPECT_EQ(list->head->next->size, 0u);
    event_list_destroy(list);
}

} // namespace

TEST(EventPayload, LatchDelaysStayWithinTheirRange)
{
    // The highest delay allowed is 16383, one less than 2 to the power of 14. The last row has a
    // valid delay but is a byte short, so size and value are checked apart from each other.
    struct Case {
        uint32_t delay;
        size_t size;
        int expected;
    } cases[] = {
        {0, 4, 0}, {16383, 4, 0}, {16384, 4, -1}, {0xffffffffu, 4, -1}, {5, 3, -1},
    };
    for (unsigned int type : {unsigned(EV_KEY_DELAY), unsigned(EV_JOY_DELAY)}) {
        for (const Case &c : cases) {
            // Spelled out byte by byte, lowest first, so the payload is the same on any host:
            // 16384 becomes 00 40 00 00.
            uint8_t word[4] = {uint8_t(c.delay), uint8_t(c.delay >> 8), uint8_t(c.delay >> 16),
                               uint8_t(c.delay >> 24)};
            EXPECT_EQ(event_payload_check(type, word, c.size), c.expected)
                << "type " << type << " delay " << c.delay << " size " << c.size;
        }
    }
}
