// The status bar's layout and the values it stores, without a display;
// the host timer's tick shift.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arch/hosttimer.h"
#include "tests/ui/uitest.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/ui.h"

namespace {

// Feeds drives, recording, tape, joystick, message and speed values into the status bar and reads
// back its layout, texts and redraw counts, with no window open. The bar's state belongs to the
// process rather than to a test, so the fixture clears drives and recording after each test. The
// host timer tests at the end run on a fake clock that moves when the code under test sleeps,
// which makes the wait times exact.
class UiStatusbar : public uitest::UiSettings {
protected:
    void TearDown() override
    {
        // Done before the base teardown, while the settings are still registered.
        ui_status_drives_enable(0, nullptr);
        ui_status_recording(0);
        uitest::UiSettings::TearDown();
    }
};

TEST_F(UiStatusbar, PartsFromTheRightEdge)
{
    struct Case {
        const char *what;
        unsigned int mask;
        int recording;
        std::vector<int> right; // right edges of the parts, width 500
        std::vector<std::vector<int>> units; // per drive part
    };
    // Read from the right edge: with one unit, the drive part is 430 to 500 (70 wide), the tape
    // part 340 to 430 (90 wide), and the message part takes the rest. Units pair up, so mask 0x7
    // needs two drive parts.
    const Case cases[] = {
        {"no drives", 0, 0, {410, 500}, {}},
        {"one unit", 0x1, 0, {340, 430, 500}, {{0}}},
        {"three units", 0x7, 0, {270, 360, 430, 500}, {{0, 1}, {2}}},
        {"units 9 and 11", 0xa, 0, {340, 430, 500}, {{1, 3}}},
        {"recording adds 80 at the right", 0x1, 1, {260, 350, 420, 500}, {{0}}},
        {"recording without drives", 0, 1, {330, 420, 500}, {}},
    };
    static const int colours[4] = {1, 1, 0, 0};
    for (const Case &c : cases) {
        ui_status_drives_enable(c.mask, colours);
        ui_status_recording(c.recording);
        StatusbarLayout layout;
        statusbar_layout(500, &layout);
        ASSERT_EQ(layout.parts, static_cast<int>(c.right.size())) << c.what;
        for (size_t p = 0; p < c.right.size(); p++) {
            EXPECT_EQ(layout.right[p], c.right[p]) << c.what << " part " << p;
        }
        // Part 0 holds the message and part 1 the tape, whatever else is shown.
        int left, right;
        statusbar_part_rect(&layout, 1, &left, &right);
        EXPECT_EQ(right - left, 90) << c.what << ": the tape part";
        // Drive parts start at index 2 and have two slots each; -1 marks an empty slot. Mask 0x7
        // gives {0, 1} in part 2 and {2, -1} in part 3.
        for (size_t d = 0; d < c.units.size(); d++) {
            int part = 2 + static_cast<int>(d);
            for (size_t k = 0; k < 2; k++) {
                int expected = k < c.units[d].size() ? c.units[d][k] : -1;
                EXPECT_EQ(layout.part_units[part][k], expected) << c.what << " part " << part;
            }
        }
        EXPECT_EQ(layout.event_part, c.recording ? layout.parts - 1 : -1) << c.what;
    }
}

TEST_F(UiStatusbar, SameTapeCounterRedrawsOnce)
{
    // Gives the counter a known value before the counts are reset, so the step to 17 is sure to be
    // a change.
    ui_status_tape_counter(0);
    statusbar_reset_redraw_counts();
    ui_status_tape_counter(17);
    ui_status_tape_counter(17);
    EXPECT_EQ(statusbar_redraw_counts()[1], 1);
    ui_status_tape_counter(18);
    EXPECT_EQ(statusbar_redraw_counts()[1], 2);
}

TEST_F(UiStatusbar, JoystickPortsRedrawOnlyOnChange)
{
    statusbar_reset_redraw_counts();
    unsigned char ports[3] = {0, 0x10, 0x01};
    ui_status_joyports(ports);
    ui_status_joyports(ports);
    EXPECT_EQ(statusbar_redraw_counts()[1], 1);
    // The same array is altered in place, so a second redraw shows that the earlier values were
    // kept apart from the caller's array.
    ports[2] = 0x02;
    ui_status_joyports(ports);
    EXPECT_EQ(statusbar_redraw_counts()[1], 2);
}

TEST_F(UiStatusbar, TimedMessageGoesAtTheFifthSpeedUpdate)
{
    // The lifetime is counted in speed updates, not in time: four leave the text and the fifth
    // clears it. With 0 as second argument it stays.
    ui_show_status_message("timed", 1);
    for (int update = 1; update <= 4; update++) {
        mainwin_titles_speed(100.0f, 50.0f, 0);
        EXPECT_STREQ(statusbar_text(), "timed") << update;
    }
    mainwin_titles_speed(100.0f, 50.0f, 0);
    EXPECT_STREQ(statusbar_text(), "");

    ui_show_status_message("stays", 0);
    for (int update = 0; update < 10; update++) {
        mainwin_titles_speed(100.0f, 50.0f, 0);
    }
    EXPECT_STREQ(statusbar_text(), "stays");
}

TEST_F(UiStatusbar, MediaMessagesNameTheFileAndUnit)
{
    // Units are passed counting from 0 and shown from 8, so 1 reads as 9. The directory is
    // dropped, and an empty or null name means detached.
    ui_status_disk_image(1, "/home/user/disks/game.d64");
    EXPECT_STREQ(statusbar_text(), "Attached game.d64 to device#9");
    ui_status_disk_image(0, "");
    EXPECT_STREQ(statusbar_text(), "Detached device 8");
    ui_status_tape_image("/t/tape.tap");
    EXPECT_STREQ(statusbar_text(), "Attached tape tape.tap");
    ui_status_tape_image(nullptr);
    EXPECT_STREQ(statusbar_text(), "Detached tape");
    ui_status_playback(1, "0.1.0");
    EXPECT_STREQ(statusbar_text(), "History recorded with NUBO-0.1.0");
    ui_status_playback(1, "");
    EXPECT_STREQ(statusbar_text(), "History recorded with unknown release");
    ui_status_playback(0, nullptr);
}

TEST_F(UiStatusbar, SpeedTextRoundsToNearest)
{
    // Halves go up, not to the even number: 50.5 gives 51, while 49.4 gives 49.
    mainwin_titles_speed(99.5f, 49.4f, 1);
    EXPECT_STREQ(statusbar_speed_text(), "100% speed, 49 fps (warp)");
    mainwin_titles_speed(12.4f, 50.5f, 0);
    EXPECT_STREQ(statusbar_speed_text(), "12% speed, 51 fps");
}

TEST(UiHostTimer, TickShiftKeepsTheFrequencyBelow2To29)
{
    struct Case {
        uint64_t frequency;
        int shift;
    };
    // The shift is the smallest that brings the frequency below 536870912. For 2992000000, a shift
    // of 2 leaves 748000000, still too large, and 3 gives 374000000.
    const Case cases[] = {{3579545, 0}, {2992000000ull, 3}, {1000000000, 1}, {536870912, 1}, {536870911, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(hosttimer_tick_shift(c.frequency), c.shift) << c.frequency;
    }
    EXPECT_EQ(2992000000ull >> hosttimer_tick_shift(2992000000ull), 374000000ull);
}

TEST(UiFrameHooks, CountedAndServedWithoutAWindow)
{
    // The counters run on for the whole process, so the test compares with their values at its
    // start.
    UiFrameCalls *calls = ui_frame_calls();
    int polls = calls->polls;
    int dispatches = calls->dispatches;
    ui_frame_poll_input();
    ui_frame_dispatch_events();
    EXPECT_EQ(calls->polls, polls + 1);
    EXPECT_EQ(calls->dispatches, dispatches + 1);
    ui_frame_show_speed(98.0, 49.0, 0);
    EXPECT_DOUBLE_EQ(calls->speed, 98.0);
    EXPECT_STREQ(statusbar_speed_text(), "98% speed, 49 fps");
}

} // namespace

namespace {

uint32_t fake_now;
std::vector<uint32_t> sleeps;
uint32_t fake_clock(void) { return fake_now; }
void fake_sleep(uint32_t due)
{
    // Time jumps straight to the due tick, so no real waiting happens and each entry in sleeps is
    // one wait.
    sleeps.push_back(due);
    fake_now = due;
}

// 50 Hz: a period is 20000 ticks of a microsecond, late beyond 17500.
TEST(UiHostTimer, VerticalBlankWaitsOnePeriodAndLateFramesSkipSixteen)
{
    hosttimer_set_vblank_clock(fake_clock, fake_sleep);
    fake_now = 1000000;
    sleeps.clear();
    hosttimer_wait_vblank(nullptr, 0.0f, 1); // not measured: at once
    EXPECT_TRUE(sleeps.empty());

    hosttimer_reset_vblank();
    fake_now += 5000;
    // The period counts from the reference at 1000000, not from the call at 1005000, so the wait
    // ends at 1020000.
    hosttimer_wait_vblank(nullptr, 50.0f, 1);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 1000000u + 20000u) << "up to the next period";

    // a frame 30000 ticks later is late: the next 16 calls do not wait
    fake_now += 30000;
    // The late call is itself the first of the 16. The clock moves a full period after each one.
    for (int call = 0; call < 16; call++) {
        hosttimer_wait_vblank(nullptr, 50.0f, 1);
        fake_now += 20000;
    }
    EXPECT_EQ(sleeps.size(), 1u);
    // the 17th starts the reference afresh, and the one after waits again
    hosttimer_wait_vblank(nullptr, 50.0f, 1);
    EXPECT_EQ(sleeps.size(), 1u);
    uint32_t reference = fake_now;
    fake_now += 1000;
    // Called 1000 ticks after the new reference, it waits the remaining 19000.
    hosttimer_wait_vblank(nullptr, 50.0f, 1);
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[1], reference + 20000u);
    // The clock hook outlives the test, so the fakes are taken out again.
    hosttimer_set_vblank_clock(nullptr, nullptr);
}

} // namespace
