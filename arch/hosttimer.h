/*
 * Host timer: a monotonic tick counter for frame pacing, in microseconds.
 * Ticks are handed out as 32-bit values that wrap after about 71 minutes;
 * callers only ever take differences, in signed 32-bit arithmetic.
 */
#pragma once

#include <cstdint>

struct VideoCanvas;

void hosttimer_init(void);
// The right shift that brings a counter frequency below 2^29 ticks per second.
int hosttimer_tick_shift(uint64_t frequency);
// Ticks per second.
int hosttimer_frequency(void);
// The current tick count (wraps).
int32_t hosttimer_now(void);
// Sleeps the given number of ticks; nothing for 0 or less. Returns early when
// a signal asked the program to end.
void hosttimer_sleep(int32_t ticks);
// Waits for the host display's next vertical blank (frames refresh periods
// after the last one; at once for a rate that is not measured). A frame later
// than 7/8 of a period does not wait, nor do the next ones until 16 were late.
void hosttimer_wait_vblank(VideoCanvas *canvas, float refresh_rate, int frames);
// The vertical-blank reference becomes now (every frame that is not synchronised).
void hosttimer_reset_vblank(void);

// --- test seam: the clock and the sleep of the vertical-blank wait (null: the real ones)
using HosttimerClockFn = uint32_t (*)(void);
using HosttimerSleepFn = void (*)(uint32_t due);
void hosttimer_set_vblank_clock(HosttimerClockFn now, HosttimerSleepFn sleep_until);
