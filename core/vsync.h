/*
 * Frame pacing and speed control. Once per emulated frame the video chip
 * calls vsync_end_of_frame: it runs the machine's per-frame work, holds the
 * emulation to real time by sleeping (or by waiting for the host display's
 * vertical blank when both run at the same rate), decides whether the next
 * frame is drawn or skipped and measures the speed every two seconds.
 *
 * Settings "Speed" (percent, 0 = no limit), "RefreshRate" (0 = automatic
 * frame skipping, n = draw every n-th frame) and "WarpMode".
 * All host times are ticks of the host timer, in signed 32-bit arithmetic.
 */
#pragma once

#include <cstdint>

struct VideoCanvas;

using VsyncHook = void (*)(void);

int vsync_resources_init(void);
int vsync_cmdline_options_init(void);

// Stores the machine's per-frame hook, hooks into the main clock guard and
// starts the host timer. Runs before the machine sets its timing.
void vsync_init(VsyncHook hook);

int vsync_set_speed(int percent, void *param);
int vsync_set_refresh_rate(int n, void *param);
int vsync_set_warp_mode(int flag, void *param);
int vsync_set_machine_parameter(double refresh_rate, int cycles_per_second);
double vsync_get_refresh_frequency(void);
int vsync_compute_frame_time(int speed);

// Everything that stops the emulation while host time goes on calls this, so
// the stop counts neither as lateness nor in the speed measurement.
void vsync_suspend_speed_eval(void);
void vsync_request_resync(void);
void vsync_clock_overflow(unsigned int amount, void *data);

// 1: skip drawing the next frame; 0: draw it. Ends the program (status 0)
// when a signal asked for it.
int vsync_end_of_frame(VideoCanvas *canvas, int skipped);
// 1 while the frame being emulated will not be shown: what the last
// vsync_end_of_frame decided. Chips that draw on their own frames follow it.
int vsync_frame_skipped(void);
void vsync_display_speed(int frames);

// --- test seams
// What vsync_frame_skipped answers until the next end of frame.
void vsync_set_frame_skipped(int skipped);
using VsyncNowFn = int32_t (*)(void);
using VsyncSleepFn = void (*)(int32_t ticks);
// Replaces the host timer (null: the real one again); the frequency is taken
// at the next vsync_init.
void vsync_set_timer_hooks(VsyncNowFn now, VsyncSleepFn sleep, int frequency);
// The current and the nominal frame length in ticks.
int vsync_frame_ticks(void);
int vsync_nominal_frame_ticks(void);
// Speed (percent) and frame rate of the last display.
void vsync_last_speed(double *speed, double *frame_rate);
