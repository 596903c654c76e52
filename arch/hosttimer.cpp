#include "arch/hosttimer.h"

#include <cerrno>
#include <ctime>

#include "core/signals.h"

static constexpr int HOSTTIMER_FREQUENCY = 1000000;

static int64_t vblank_due_us = -1;

static int64_t monotonic_us(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

static void sleep_until_us(int64_t due)
{
    struct timespec until;
    until.tv_sec = static_cast<time_t>(due / 1000000);
    until.tv_nsec = static_cast<long>(due % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        if (signals_exit_requested()) {
            break;
        }
    }
}

void hosttimer_init(void) { vblank_due_us = -1; }

int hosttimer_frequency(void) { return HOSTTIMER_FREQUENCY; }

int32_t hosttimer_now(void) { return static_cast<int32_t>(static_cast<uint32_t>(monotonic_us())); }

void hosttimer_sleep(int32_t ticks)
{
    if (ticks <= 0) {
        return;
    }
    sleep_until_us(monotonic_us() + ticks);
}

void hosttimer_wait_vblank(VideoCanvas *canvas, float refresh_rate, int n)
{
    (void)canvas;
    if (refresh_rate <= 0.0f || n < 1) {
        return;
    }
    int64_t period = static_cast<int64_t>(1000000.0 * n / refresh_rate);
    int64_t now = monotonic_us();
    // more than a period off the schedule: start it again from now
    if (vblank_due_us < 0 || vblank_due_us < now - period || vblank_due_us > now + period) {
        vblank_due_us = now + period;
    } else {
        vblank_due_us += period;
    }
    sleep_until_us(vblank_due_us);
}

void hosttimer_reset_vblank(void) { vblank_due_us = -1; }
