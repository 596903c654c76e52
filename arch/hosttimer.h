/*
 * Host timer: a monotonic tick counter for frame pacing, in microseconds.
 * Ticks are handed out as 32-bit values that wrap after about 71 minutes;
 * callers only ever take differences, in signed 32-bit arithmetic.
 */
#pragma once

#include <cstdint>

struct VideoCanvas;

void hosttimer_init(void);
// Ticks per second.
int hosttimer_frequency(void);
// The current tick count (wraps).
int32_t hosttimer_now(void);
// Sleeps the given number of ticks; nothing for 0 or less. Returns early when
// a signal asked the program to end.
void hosttimer_sleep(int32_t ticks);
// Waits for the host display's vertical blank every n-th frame. Without
// access to the display's retrace it paces to the display's refresh rate.
void hosttimer_wait_vblank(VideoCanvas *canvas, float refresh_rate, int n);
// Forgets the vertical-blank schedule, so the next wait starts afresh.
void hosttimer_reset_vblank(void);
