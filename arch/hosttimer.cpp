#include "arch/hosttimer.h"

#include <cerrno>
#include <ctime>

#include "core/signals.h"

static constexpr int HOSTTIMER_FREQUENCY = 1000000;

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

void hosttimer_init(void) {}

int hosttimer_tick_shift(uint64_t frequency)
{
    int shift = 0;
    while (frequency >= (uint64_t(1) << 29)) {
        frequency >>= 1;
        shift++;
    }
    return shift;
}

int hosttimer_frequency(void) { return HOSTTIMER_FREQUENCY; }

int32_t hosttimer_now(void) { return static_cast<int32_t>(static_cast<uint32_t>(monotonic_us())); }

void hosttimer_sleep(int32_t ticks)
{
    if (ticks <= 0) {
        return;
    }
    sleep_until_us(monotonic_us() + ticks);
}

// --- vertical blank
//
// Without access to the display's retrace, a vertical blank is the next
// refresh period after the last synchronisation. A frame that comes later
// than 7/8 of a period is late: the reference moves back by one period per
// late frame, so no frame waits until 16 have gone by; then the reference
// starts again from now.

static uint32_t vblank_reference;
static int vblank_late_count;
static HosttimerClockFn test_clock;
static HosttimerSleepFn test_sleep;

void hosttimer_set_vblank_clock(HosttimerClockFn now, HosttimerSleepFn sleep_until)
{
    test_clock = now;
    test_sleep = sleep_until;
}

static uint32_t vblank_now(void)
{
    return test_clock ? test_clock() : static_cast<uint32_t>(hosttimer_now());
}

void hosttimer_wait_vblank(VideoCanvas *canvas, float refresh_rate, int frames)
{
    (void)canvas;
    if (!(refresh_rate > 0.0f) || frames < 1) {
        return;
    }
    uint32_t frame = static_cast<uint32_t>(static_cast<double>(HOSTTIMER_FREQUENCY) * frames / refresh_rate);
    uint32_t now = vblank_now();
    uint32_t base = vblank_reference - static_cast<uint32_t>(vblank_late_count) * frame;
    uint32_t limit = 7 * frame / 8;
    if (now - base > limit) {
        if (vblank_late_count < 16) {
            vblank_late_count++;
            return;
        }
        vblank_reference = now;
        vblank_late_count = 0;
        return;
    }
    uint32_t due = base + frame;
    if (test_sleep) {
        test_sleep(due);
    } else {
        int64_t wait = static_cast<int32_t>(due - now);
        if (wait > 0) {
            sleep_until_us(monotonic_us() + wait);
        }
    }
    vblank_reference = vblank_now();
    vblank_late_count = 0;
}

void hosttimer_reset_vblank(void)
{
    vblank_reference = vblank_now();
    vblank_late_count = 0;
}
