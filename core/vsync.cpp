/*
 * Frame pacing.
 *
 * --- settings and options
 * --- frame time
 * --- end of frame
 * --- speed display
 */
#include "core/vsync.h"

#include <cstdlib>

#include "arch/hosttimer.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/signals.h"
#include "core/translate-texts.h"
#include "machine/maincpu.h"
#include "sound/sound.h"
#include "ui/ui.h"
#include "video/video.h"

// Marks that no deviation has been recorded since the last correction. It is the largest int, so a
// smaller first sample replaces it in the minimum test.
static constexpr int NO_DEVIATION = 0x7fffffff;
// skipping more in a row than this would leave the screen frozen
static constexpr int MAX_CONSECUTIVE_SKIPS = 10;

static int speed_setting = 100;
static int refresh_rate_setting;
static int frame_skipped; // the frame being emulated will not be shown
static int warp_mode_setting;

static double emulated_refresh_rate;
static int emulated_cycles_per_second;
static int timer_frequency = 1000000;
static int effective_speed;
// Frame length in host ticks as used for pacing. Sound corrections move it away from
// nominal_frame_ticks, and a resync copies the nominal value back.
static int frame_ticks;
static int nominal_frame_ticks;
// Host time at which the current frame is due. Lateness is measured against it, and it advances by
// frame_ticks per frame.
static int32_t frame_target;
static int32_t last_frame_time;
static int consecutive_skips;
static int32_t eval_start_time;
static uint32_t eval_start_clock;
static int eval_frames;
static int eval_skipped_frames;
static int32_t correction_base_time;
static int frames_since_correction;
static int smallest_deviation = NO_DEVIATION;
static int previous_smallest_deviation;
// Asks the next end of frame to start a new speed measurement and make that moment the due time.
// It starts set, so the first frame has valid marks to count from.
static int restart_flag = 1;
// Asks the next end of frame to discard the sound correction state. Unlike restart_flag, it leaves
// the speed measurement and the due time alone.
static int resync_flag = 1;
static VsyncHook frame_hook;

static double last_speed;
static double last_frame_rate;

static VsyncNowFn timer_now = hosttimer_now;
static VsyncSleepFn timer_sleep = hosttimer_sleep;
static int test_frequency;

// Host times wrap; their differences are taken modulo 2^32.
static int32_t time_diff(int32_t a, int32_t b)
{
    // Subtracting as unsigned avoids signed overflow, and the cast back gives the sign. With a =
    // -2147483646 and b = 2147483646 the result is 4, so a is later across the wrap. This holds
    // while the two times lie less than 2^31 ticks apart.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

static int32_t time_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// --- settings and options

static const ResourceIntDecl vsync_resources_int[] = {
    {"Speed", 100, RES_EVENT_SAME, 0, &speed_setting, vsync_set_speed, nullptr},
    {"RefreshRate", 0, RES_EVENT_STRICT, 1, &refresh_rate_setting, vsync_set_refresh_rate, nullptr},
    {"WarpMode", 0, RES_EVENT_STRICT, 0, &warp_mode_setting, vsync_set_warp_mode, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int vsync_resources_init(void) { return resources_register_int(vsync_resources_int); }

static const CmdlineOption vsync_cmdline_options[] = {
    {"-speed", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Speed", 0, TEXT_PERCENT_PARAM, TEXT_LIMIT_SPEED},
    {"-refresh", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RefreshRate", 0, TEXT_KBD_VALUE_PARAM,
     TEXT_UPDATE_EVERY_VALUE_FRAMES},
    {"-warp", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", resource_value_int(1), 0,
     TEXT_ENABLE_WARP_MODE},
    {"+warp", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", resource_value_int(0), 0,
     TEXT_DISABLE_WARP_MODE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int vsync_cmdline_options_init(void) { return cmdline_register_options(vsync_cmdline_options); }

int vsync_set_speed(int percent, void *param)
{
    (void)param;
    if (percent < 0) {
        // taken, not refused: a settings file with the line still loads
        log_warning(LOG_CHANNEL_DEFAULT, "Speed %d is out of range (0 or a percentage); using 0 (no limit).",
                    percent);
        percent = 0;
    }
    speed_setting = percent;
    sound_set_relative_speed(percent);
    vsync_compute_frame_time(speed_setting);
    return 0;
}

int vsync_set_refresh_rate(int n, void *param)
{
    (void)param;
    if (n < 0) {
        return -1;
    }
    refresh_rate_setting = n;
    return 0;
}

int vsync_set_warp_mode(int flag, void *param)
{
    (void)param;
    warp_mode_setting = flag;
    sound_set_warp_mode(flag);
    // The speed is unchanged, but this call sets both flags, so a measurement never mixes frames
    // from before and after the switch.
    vsync_compute_frame_time(speed_setting);
    return 0;
}

// --- frame time

void vsync_init(VsyncHook hook)
{
    frame_hook = hook;
    // the first frame of a new machine is drawn, whatever the last one was
    frame_skipped = 0;
    consecutive_skips = 0;
    vsync_suspend_speed_eval();
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, vsync_clock_overflow, nullptr);
    }
    // The clock function decides which frequency applies: replacing only the sleep function still
    // leaves the real timer's frequency in use. Frame lengths are not recomputed here, which is
    // why the machine's timing has to be set afterwards.
    if (timer_now == hosttimer_now) {
        hosttimer_init();
        timer_frequency = hosttimer_frequency();
    } else {
        timer_frequency = test_frequency;
    }
}

int vsync_set_machine_parameter(double refresh_rate, int cycles_per_second)
{
    emulated_refresh_rate = refresh_rate;
    emulated_cycles_per_second = cycles_per_second;
    vsync_compute_frame_time(speed_setting);
    return 0;
}

double vsync_get_refresh_frequency(void) { return emulated_refresh_rate; }

int vsync_compute_frame_time(int speed)
{
    restart_flag = 1;
    resync_flag = 1;
    if (speed > 0 && emulated_refresh_rate > 0.0) {
        effective_speed = speed;
        // Ticks per second over frames per second, scaled by the speed and truncated. With 1000000
        // ticks and 50 Hz, speed 100 gives 20000 and speed 200 gives 10000.
        frame_ticks = static_cast<int>(timer_frequency / emulated_refresh_rate * 100.0 / speed);
        nominal_frame_ticks = frame_ticks;
    } else {
        effective_speed = 0;
        frame_ticks = 0;
    }
    return 0;
}

void vsync_suspend_speed_eval(void)
{
    netplay_suspend();
    sound_suspend();
    resync_flag = 1;
    restart_flag = 1;
}

void vsync_request_resync(void) { resync_flag = 1; }

void vsync_clock_overflow(unsigned int amount, void *data)
{
    (void)data;
    // Shifts the start mark together with the clock, so the cycle count since the mark stays the
    // same. Both are unsigned, so the difference survives even if the mark wraps below zero.
    eval_start_clock -= amount;
}

// --- end of frame

static void exit_if_requested(void)
{
    if (signals_exit_requested()) {
        exit(0);
    }
    signals_serve_monitor_break();
}

static int vblank_sync_enabled(void)
{
    int value = 0;
    // A failed lookup counts as switched off, which leaves pacing to the sleep.
    if (resources_get_int("VBLANKSync", &value) < 0) {
        return 0;
    }
    return value != 0;
}

static int decide_skip(int32_t late)
{
    // Tested before warp mode and the refresh rate, so the cap binds both. A refresh rate of 20
    // therefore draws every 11th frame: ten skips, then one drawn.
    if (consecutive_skips >= MAX_CONSECUTIVE_SKIPS) {
        return 0;
    }
    if (warp_mode_setting) {
        return 1;
    }
    // With a refresh rate of 3, counts 0 and 1 skip and count 2 falls through, so one frame in
    // three is drawn. Rates 0 and 1 never skip here.
    if (consecutive_skips < refresh_rate_setting - 1) {
        return 1;
    }
    if (effective_speed != 0) {
        // about three frames late at normal speed
        int64_t e = effective_speed;
        // Equals 3 * e * frame_ticks / 100, split into remainder and hundreds. At speed 200 with
        // 10000 ticks it gives 60000, the same as at speed 100 with 20000, so the tolerance in
        // host time does not shrink as the speed rises.
        int64_t limit = 3 * e * (frame_ticks % 100) / 100 + 3 * e * (frame_ticks / 100);
        if (late <= limit) {
            return 0;
        }
    }
    // A fixed refresh rate already had its skips above, so lateness adds none. Only automatic
    // skipping reaches the final return.
    if (refresh_rate_setting != 0) {
        return 0;
    }
    return 1;
}

int vsync_end_of_frame(VideoCanvas *canvas, int skipped)
{
    // Checked here and again after the wait, so a request that arrives during the sleep is served
    // before the next frame begins.
    exit_if_requested();
    ui_frame_poll_input();

    int connected = netplay_is_connected();
    int32_t hook_start = connected ? timer_now() : 0;
    if (frame_hook) {
        frame_hook();
    }
    netplay_end_of_frame();
    if (connected) {
        // waiting for the peer is not lateness
        int32_t took = time_diff(timer_now(), hook_start);
        if (took > frame_ticks) {
            frame_target = time_add(frame_target, took);
            last_frame_time = time_add(last_frame_time, took);
        }
    }

    eval_frames++;
    // A pending restart suppresses the display, because the interval is about to be thrown away.
    if (!restart_flag && int64_t(time_diff(last_frame_time, eval_start_time)) >= 2 * int64_t(timer_frequency)) {
        vsync_display_speed(eval_frames - eval_skipped_frames);
        eval_start_time = last_frame_time;
        eval_frames = 0;
        eval_skipped_frames = 0;
    }
    if (skipped) {
        eval_skipped_frames++;
    }

    // the sound delay in seconds; 0 while no sound is played
    double sound_delay = sound_flush(warp_mode_setting ? 0 : speed_setting);

    // Read after the hook and the sound flush, so the time they took counts towards lateness. The
    // value is not refreshed after the sleep below; the later checks all refer to this moment.
    int32_t now = timer_now();
    last_frame_time = now;

    // Must come before lateness is computed: with the due time set to now, late is 0, and the
    // first frame after a stop neither sleeps nor counts as behind.
    if (restart_flag) {
        restart_flag = 0;
        eval_start_clock = maincpu_clk;
        eval_start_time = now;
        eval_frames = 0;
        eval_skipped_frames = 0;
        frame_target = now;
        consecutive_skips = 0;
    }
    if (resync_flag) {
        resync_flag = 0;
        correction_base_time = now;
        frames_since_correction = 0;
        smallest_deviation = NO_DEVIATION;
        previous_smallest_deviation = 0;
        frame_ticks = nominal_frame_ticks;
    }

    int32_t late = time_diff(now, frame_target);
    int skip;

    float host_rate = canvas ? canvas->refresh_rate : 0.0f;
    double ratio = emulated_refresh_rate > 0.0 ? host_rate / emulated_refresh_rate : 0.0;
    // Nearest whole number of host refreshes per emulated frame. 50.5 Hz against 50 Hz gives n = 1
    // and q = 1.01, which qualifies for the blank wait; 60 Hz gives q = 1.2 and does not. Without
    // a canvas the rate is 0, so n and q are 0 and the sleep path is taken.
    int n = static_cast<int>(ratio + 0.5);
    float q = n != 0 ? static_cast<float>(ratio / n) : 0.0f;
    if (effective_speed == 100 && !warp_mode_setting && vblank_sync_enabled() && q > 0.98f && q <= 1.02f
        && n == 1) {
        hosttimer_wait_vblank(canvas, host_rate, n);
        skip = 0;
        consecutive_skips = 0;
    } else {
        if (!warp_mode_setting && effective_speed != 0 && late < 0) {
            timer_sleep(-late);
        }
        hosttimer_reset_vblank();
        skip = decide_skip(late);
        if (skip) {
            consecutive_skips++;
        } else {
            consecutive_skips = 0;
        }
    }
    exit_if_requested();

    // A full second behind is given up rather than caught up: the due time jumps to now. The speed
    // measurement is not restarted, so the display still shows the slowdown.
    if (int64_t(time_diff(now, frame_target)) >= timer_frequency) {
        if (!warp_mode_setting && speed_setting != 0) {
            log_warning(LOG_CHANNEL_DEFAULT, "Your machine is too slow for current settings!");
        }
        resync_flag = 1;
        frame_target = now;
    }

    if (frames_since_correction < 0x7fffffff) {
        frames_since_correction++;
    }

    // Corrections run about once a second and pause while netplay is connected. On other frames
    // the branch below collects the smallest deviation.
    if (!connected && int64_t(time_diff(now, correction_base_time)) >= timer_frequency) {
        if (smallest_deviation != NO_DEVIATION) {
            // keep the sound buffer at its level, by at most one percent a second
            int64_t m = smallest_deviation;
            // Combines the change since the last correction with half the remaining deviation,
            // spread over the frames between. With m = 3000, an equal previous value and 50
            // frames, that is 1500 / 50 = 30 ticks off each frame. The divisor is at least 1
            // because the counter was just incremented.
            int64_t e = (m + m / 2 - previous_smallest_deviation) / frames_since_correction;
            int64_t bound = frame_ticks / 100;
            if (e > bound) {
                e = bound;
            } else if (e < -bound) {
                e = -bound;
            }
            frame_ticks -= static_cast<int>(e);
            frames_since_correction = 0;
            previous_smallest_deviation = smallest_deviation;
            smallest_deviation = NO_DEVIATION;
        }
        correction_base_time = now;
    } else if (sound_delay != 0.0) {
        int64_t deviation = static_cast<int64_t>(sound_delay * timer_frequency) - late;
        if (deviation < smallest_deviation) {
            smallest_deviation = static_cast<int>(deviation);
        }
    }

    // Advances from the old due time, not from now, so small sleep errors do not add up.
    frame_target = time_add(frame_target, frame_ticks);
    ui_frame_dispatch_events();
    frame_skipped = skip;
    return skip;
}

int vsync_frame_skipped(void) { return frame_skipped; }

void vsync_set_frame_skipped(int skipped) { frame_skipped = skipped ? 1 : 0; }

// --- speed display

void vsync_display_speed(int frames)
{
    // Takes the sound correction out of the measured time. With a nominal 20000 and a current
    // 20200, b is 1.01, so 2.02 host seconds count as 2.0 and a machine that keeps pace still
    // shows 100 percent.
    double b = effective_speed != 0 && nominal_frame_ticks != 0
                   ? static_cast<double>(frame_ticks) / nominal_frame_ticks
                   : 1.0;
    double t = static_cast<double>(time_diff(last_frame_time, eval_start_time)) / timer_frequency / b;
    // Guards both divisions below: no elapsed time or no cycle rate shows as zero.
    if (t <= 0.0 || emulated_cycles_per_second <= 0) {
        last_speed = 0.0;
        last_frame_rate = 0.0;
    } else {
        last_speed = static_cast<uint32_t>(maincpu_clk - eval_start_clock) * 100.0
                     / (emulated_cycles_per_second * t);
        last_frame_rate = frames / t;
    }
    ui_frame_show_speed(last_speed, last_frame_rate, warp_mode_setting);
    // The next interval counts its cycles from here; the caller resets the matching time and frame
    // counts.
    eval_start_clock = maincpu_clk;
}

// --- test seams

void vsync_set_timer_hooks(VsyncNowFn now, VsyncSleepFn sleep, int frequency)
{
    timer_now = now ? now : hosttimer_now;
    timer_sleep = sleep ? sleep : hosttimer_sleep;
    test_frequency = frequency;
}

int vsync_frame_ticks(void) { return frame_ticks; }
int vsync_nominal_frame_ticks(void) { return nominal_frame_ticks; }

void vsync_last_speed(double *speed, double *frame_rate)
{
    *speed = last_speed;
    *frame_rate = last_frame_rate;
}
