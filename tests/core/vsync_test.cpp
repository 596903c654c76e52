// Frame pacing over a fake host timer: frame length, sleeping, the skip
// decisions, the too-slow warning and the end on an exit signal.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/signals.h"
#include "core/vsync.h"
#include "sound/sid/sid.h"
#include "machine/maincpu.h"
#include "sound/sound.h"
#include "tests/support/testsupport.h"
#include "ui/ui.h"
#include "video/video.h"

namespace {

constexpr int FREQ = 1000000;

int32_t fake_now;
int64_t slept_total;
int sleeps;
int32_t hook_work; // ticks the per-frame hook takes
int vblank_sync;
int set_vblank_sync(int value, void *param)
{
    (void)param;
    vblank_sync = value;
    return 0;
}

int32_t now_fn(void) { return fake_now; }
void sleep_fn(int32_t ticks)
{
    sleeps++;
    slept_total += ticks;
    fake_now += ticks;
}
uint32_t cycles_per_frame_run; // what the emulated machine runs per frame
void hook_fn(void)
{
    fake_now += hook_work;
    maincpu_clk += cycles_per_frame_run;
}

// The sound core with a host-like fake device: its free space is chosen so
// that the core hands frame pacing the delay the test asks for.
double wanted_delay;
int device_suspends;
int device_space(void)
{
    SoundStatus status;
    sound_get_status(&status);
    int space = static_cast<int>(wanted_delay * status.sample_rate) + status.fragment_size + status.buffer_fill;
    int frames = status.fragment_size * status.fragment_count;
    return space < frames ? space : frames - status.fragment_size - 1;
}
int device_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}
int device_suspend(void)
{
    device_suspends++;
    return 0;
}
int device_resume(void) { return 0; }
const SoundDevice pacing_device = {.name = "pacing", .init = nullptr, .write = device_write, .dump = nullptr,
                                   .flush = nullptr, .bufferspace = device_space, .close = nullptr,
                                   .suspend = device_suspend, .resume = device_resume, .fade_on_pause = 0};

// A silent engine: every frame asked for is 0.
struct SilentChip {
    int unused;
};
SidEngineState *silent_open(uint8_t *registers)
{
    (void)registers;
    return reinterpret_cast<SidEngineState *>(new SilentChip{});
}
int silent_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    (void)state;
    (void)speed;
    (void)cycles_per_sec;
    return 1;
}
void silent_close(SidEngineState *state) { delete reinterpret_cast<SilentChip *>(state); }
int silent_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    (void)state;
    (void)delta_t;
    for (int i = 0; i < nr; i++) {
        pbuf[i * interleave] = 0;
    }
    return nr;
}
const SidEngine silent_engine = {.open = silent_open, .init = silent_init, .close = silent_close, .read = nullptr,
                                 .store = nullptr, .reset = nullptr, .calculate_samples = silent_samples,
                                 .prevent_clk_overflow = nullptr, .dump_state = nullptr, .state_read = nullptr,
                                 .state_write = nullptr, .run_cycles = nullptr};

class Vsync : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 1000;
        slept_total = 0;
        sleeps = 0;
        hook_work = 0;
        cycles_per_frame_run = 0;
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(vsync_resources_init(), 0);
        ASSERT_EQ(vsync_cmdline_options_init(), 0);
        ASSERT_EQ(sound_resources_init(), 0);
        vsync_set_timer_hooks(now_fn, sleep_fn, FREQ);
        vsync_init(hook_fn);
        ASSERT_EQ(resources_set_defaults(), 0);
        vsync_set_machine_parameter(50.0, 1000000);
        // the real sound core, one 20000-cycle frame per 1/50 s
        wanted_delay = 0.0;
        device_suspends = 0;
        sid_engine_set_override(&silent_engine, 0);
        sound_init(1000000, 20000);
        sound_register_device(&pacing_device);
        ASSERT_EQ(resources_set_string("SoundDeviceName", "pacing"), 0);
        ASSERT_EQ(resources_set_int("SoundBufferSize", 1000), 0);
        ASSERT_EQ(resources_set_int("SoundSpeedAdjustment", 2), 0);
    }
    void TearDown() override
    {
        sound_close();
        sid_engine_set_override(nullptr, 0);
        sound_resources_shutdown();
        vsync_set_timer_hooks(nullptr, nullptr, 0);
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Runs n frames, the emulation itself taking work ticks per frame;
    // returns the skip decisions as "S" and "D".
    static std::string run(int n, int32_t work, VideoCanvas *canvas = nullptr)
    {
        std::string pattern;
        for (int i = 0; i < n; i++) {
            fake_now += work;
            pattern += vsync_end_of_frame(canvas, 0) ? 'S' : 'D';
        }
        return pattern;
    }
};

TEST_F(Vsync, FrameTicksFollowSpeedAndRate)
{
    struct Case {
        int speed;
        double rate;
        int ticks;
    } cases[] = {
        {100, 50.0, 20000},
        {200, 50.0, 10000},
        {50, 50.0, 40000},
        {100, 985248.0 / 19656.0, static_cast<int>(FREQ / (985248.0 / 19656.0) * 100.0 / 100)},
        {0, 50.0, 0},
        {-5, 50.0, 0},
        {100, 0.0, 0},
    };
    for (const Case &c : cases) {
        vsync_set_machine_parameter(c.rate, 1000000);
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        EXPECT_EQ(vsync_frame_ticks(), c.ticks) << c.speed << " " << c.rate;
    }
}

// A negative speed is taken as no limit, and said: the setter succeeds, so
// a settings file holding it still loads.
TEST_F(Vsync, NegativeSpeedIsSaidAndTakenAsNoLimit)
{
    struct Case {
        int speed;
        int stored;
        bool said;
    } cases[] = {{-7, 0, true}, {-1, 0, true}, {0, 0, false}, {100, 100, false}, {250, 250, false}};
    vsync_set_machine_parameter(50.0, 1000000);
    for (const Case &c : cases) {
        test::DebugCapture capture;
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0) << c.speed;
        int value = -99;
        ASSERT_EQ(resources_get_int("Speed", &value), 0);
        EXPECT_EQ(value, c.stored) << c.speed;
        const std::string line = "***  Speed " + std::to_string(c.speed) +
                                 " is out of range (0 or a percentage); using 0 (no limit).";
        EXPECT_EQ(capture.lines(), c.said ? std::vector<std::string>{line} : std::vector<std::string>{})
            << c.speed;
    }
}

TEST_F(Vsync, OnTimeFramesSleepTheRestAndDraw)
{
    run(1, 0); // restarts the timing
    slept_total = 0;
    std::string pattern = run(20, 5000);
    EXPECT_EQ(pattern, std::string(20, 'D'));
    // each frame: 5000 of work, 15000 asleep
    EXPECT_EQ(slept_total, 20 * 15000);
}

TEST_F(Vsync, NoLimitNeverSleepsAndSkipsTenOfEleven)
{
    ASSERT_EQ(resources_set_int("Speed", 0), 0);
    std::string pattern = run(22, 1000);
    EXPECT_EQ(pattern, "SSSSSSSSSSDSSSSSSSSSSD");
    EXPECT_EQ(sleeps, 0);
}

TEST_F(Vsync, WarpSkipsTenOfElevenWithoutSleepOrWarning)
{
    ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
    test::DebugCapture capture;
    std::string pattern = run(11, 1000);
    fake_now += 3 * FREQ; // far behind
    pattern += run(11, 1000);
    EXPECT_EQ(pattern, "SSSSSSSSSSDSSSSSSSSSSD");
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(capture.joined().find("too slow"), std::string::npos);
}

TEST_F(Vsync, FixedRefreshRateDrawsEveryThirdFrame)
{
    ASSERT_EQ(resources_set_int("RefreshRate", 3), 0);
    EXPECT_EQ(run(9, 1000), "SSDSSDSSD");
    EXPECT_EQ(run(6, 100000), "SSDSSD") << "lateness does not matter";
}

TEST_F(Vsync, NegativeRefreshRateIsRefused)
{
    EXPECT_LT(resources_set_int("RefreshRate", -1), 0);
    int value = -7;
    ASSERT_EQ(resources_get_int("RefreshRate", &value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(Vsync, AutomaticSkippingDrawsWhileAtMostThreeFramesLate)
{
    run(1, 0);
    // 30000 of work per 20000 frame: 10000 later each frame
    std::string pattern = run(12, 30000);
    // late after frame k is 10000 k: draw while <= 60000
    EXPECT_EQ(pattern.substr(0, 6), "DDDDDD");
    EXPECT_EQ(pattern.substr(6), "SSSSSS");
    // never more than ten skips in a row
    std::string longer = run(30, 30000);
    EXPECT_EQ(longer.find("SSSSSSSSSSS"), std::string::npos);
    EXPECT_NE(longer.find('D'), std::string::npos);
}

TEST_F(Vsync, SecondBehindWarnsOnceAndResumesFromNow)
{
    run(1, 0);
    test::DebugCapture capture;
    run(1, 2 * FREQ);
    std::string log = capture.joined();
    size_t first = log.find("Your machine is too slow for current settings!");
    EXPECT_NE(first, std::string::npos) << log;
    capture.clear();
    slept_total = 0;
    EXPECT_EQ(run(5, 5000), "DDDDD");
    EXPECT_EQ(capture.joined().find("too slow"), std::string::npos);
    EXPECT_GT(slept_total, 0) << "pacing resumes";
}

TEST_F(Vsync, SuspendedTimeIsNotLateness)
{
    run(1, 0);
    run(3, 5000);
    vsync_suspend_speed_eval();
    fake_now += 500000; // paused half a second
    slept_total = 0;
    EXPECT_EQ(run(3, 5000), "DDD");
    EXPECT_GT(slept_total, 0);
}

TEST_F(Vsync, MatchingHostDisplayWaitsForTheVerticalBlank)
{
    const ResourceIntDecl vblank_setting[] = {
        {"VBLANKSync", 1, RES_EVENT_NONE, 0, &vblank_sync, set_vblank_sync, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(vblank_setting), 0);
    ASSERT_EQ(resources_set_int("VBLANKSync", 1), 0);
    vsync_set_machine_parameter(985248.0 / 19656.0, 985248);
    VideoCanvas *canvas = video_canvas_create();
    ASSERT_NE(canvas, nullptr);
    canvas->refresh_rate = 1000.0f; // short real waits
    vsync_set_machine_parameter(1000.0, 985248);
    run(1, 0, canvas);
    sleeps = 0;
    // far behind, yet every frame is drawn and nothing sleeps through the timer
    EXPECT_EQ(run(5, 100000, canvas), "DDDDD");
    EXPECT_EQ(sleeps, 0);
    video_canvas_destroy(canvas);
}

TEST_F(Vsync, SpeedDisplayMeasuresTheClock)
{
    // the machine runs a real-time frame's cycles each frame
    cycles_per_frame_run = 20000;
    run(1, 0);
    run(120, 0); // 120 frames of 20000 ticks: 2.4 s
    double speed = 0.0;
    double rate = 0.0;
    vsync_last_speed(&speed, &rate);
    // the measured span lags the frame count by a frame
    EXPECT_NEAR(rate, 50.0, 1.5);
    EXPECT_NEAR(speed, 100.0, 3.0);

    // at half the frame's cycles the machine runs at half speed
    cycles_per_frame_run = 10000;
    run(200, 0); // a whole measurement at the new rate
    vsync_last_speed(&speed, &rate);
    EXPECT_NEAR(speed, 50.0, 1.5);
}

TEST_F(Vsync, SpeedAndWarpReachTheSoundCore)
{
    cycles_per_frame_run = 20000;
    struct Case {
        int speed;
        int warp;
        double speed_factor; // the core's factor after frames flushed with the speed; 0: samples dropped
    } cases[] = {
        {100, 0, 1.0},
        {150, 0, 1.5},
        {150, 1, 0.0},
        {40, 0, 0.4},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        ASSERT_EQ(resources_set_int("WarpMode", c.warp), 0);
        run(4, 1000);
        SoundStatus status;
        sound_get_status(&status);
        ASSERT_EQ(status.is_open, 1);
        EXPECT_EQ(status.relative_speed, c.speed) << c.speed << " " << c.warp;
        EXPECT_EQ(status.warp_active, c.warp) << c.speed << " " << c.warp;
        if (c.warp) {
            EXPECT_EQ(status.buffer_fill, 0) << "warp drops the samples";
            EXPECT_EQ(status.suspended, 1);
        } else {
            EXPECT_DOUBLE_EQ(status.speed_factor, c.speed_factor) << c.speed;
        }
    }
}

TEST_F(Vsync, EveryFramePollsInputAndServesTheWindow)
{
    UiFrameCalls *calls = ui_frame_calls();
    int polls = calls->polls;
    int dispatches = calls->dispatches;
    run(3, 1000);
    EXPECT_EQ(calls->polls, polls + 3);
    EXPECT_EQ(calls->dispatches, dispatches + 3);
}

TEST_F(Vsync, SpeedDisplayReachesTheWindow)
{
    UiFrameCalls *calls = ui_frame_calls();
    ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
    cycles_per_frame_run = 20000;
    run(1, 0);
    int shows = calls->speed_shows;
    run(60, 40000); // 2.4 s
    EXPECT_EQ(calls->speed_shows, shows + 1);
    EXPECT_EQ(calls->warp, 1);
    double speed = 0.0;
    double rate = 0.0;
    vsync_last_speed(&speed, &rate);
    EXPECT_DOUBLE_EQ(calls->speed, speed);
    EXPECT_DOUBLE_EQ(calls->frame_rate, rate);
    EXPECT_NEAR(speed, 50.0, 3.0);
}

TEST_F(Vsync, SuspendTellsTheSoundAndTheNetplayPeer)
{
    cycles_per_frame_run = 20000;
    run(1, 1000); // opens the sound device
    int suspends = device_suspends;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    netplay_test_attach_socket(fds[0], NETPLAY_MODE_CLIENT_CONNECTED, 0);
    vsync_suspend_speed_eval();
    EXPECT_EQ(device_suspends, suspends + 1);
    uint8_t word[8];
    memset(word, 0xaa, sizeof word);
    ssize_t got = recv(fds[1], word, sizeof word, MSG_DONTWAIT);
    EXPECT_EQ(got, 4) << "the pause word";
    EXPECT_EQ(word[0] | word[1] | word[2] | word[3], 0);
    netplay_shutdown();
    close(fds[1]);
}

// A sound buffer that runs ahead trims the frame; never by more than one
// percent per second.
TEST_F(Vsync, SoundCorrectionTrimsAtMostOnePercentASecond)
{
    cycles_per_frame_run = 20000;
    run(1, 0);
    const int nominal = vsync_nominal_frame_ticks();
    ASSERT_EQ(nominal, 20000);
    struct Case {
        double delay; // seconds
        int32_t work; // ticks of emulation per frame
        int lowest;   // frame ticks after the first corrected second
        int highest;
    } cases[] = {
        {0.0, 5000, nominal, nominal},             // no sound: nothing to correct
        {0.5, 5000, nominal - 200, nominal - 200}, // far ahead: clamped to 1 %
        {0.0001, 20000, nominal - 3, nominal - 1}, // slightly ahead, on time
    };
    for (const Case &c : cases) {
        vsync_suspend_speed_eval();
        wanted_delay = c.delay;
        run(1, c.work); // the restart
        int previous = vsync_frame_ticks();
        ASSERT_EQ(previous, nominal);
        for (int second = 0; second < 4; second++) {
            run(55, c.work); // one correction in each
            int ticks = vsync_frame_ticks();
            EXPECT_LE(previous - ticks, previous / 100) << c.delay << " second " << second;
            EXPECT_GE(previous - ticks, -(previous / 100)) << c.delay << " second " << second;
            if (second == 0) {
                EXPECT_GE(ticks, c.lowest) << c.delay;
                EXPECT_LE(ticks, c.highest) << c.delay;
            }
            previous = ticks;
        }
    }
}

TEST(VsyncDeath, ExitSignalEndsTheProgramWithStatusZero)
{
    EXPECT_EXIT(
        {
            signals_init(0);
            raise(SIGINT);
            vsync_end_of_frame(nullptr, 0);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
