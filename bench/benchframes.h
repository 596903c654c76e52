/* Whole-machine benchmarks: running PAL frames of the main CPU. */
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/machine.h"
#include "machine/maincpu.h"

constexpr uint32_t BENCH_PAL_FRAME = 19656;

namespace benchframes {

inline Alarm *frame_alarm;
inline uint32_t frames_left;

// One PAL frame of cycles is over: the next, or the end of the loop.
inline void frame_over(uint32_t offset, void *data)
{
    (void)data;
    if (--frames_left == 0) {
        alarm_unset(frame_alarm);
        maincpu_request_loop_end();
        return;
    }
    alarm_set(frame_alarm, maincpu_clk - offset + BENCH_PAL_FRAME);
}

} // namespace benchframes

// Runs frames PAL frames' worth of cycles in the program's own 8502 loop
// (maincpu_loop's) and returns the cycles run: an alarm on the main clock
// ends the loop, and the clock guard moves it along with the clock.
inline uint64_t bench_run_pal_frames(uint32_t frames)
{
    using namespace benchframes;
    if (frames == 0) {
        return 0;
    }
    if (!frame_alarm) {
        frame_alarm = alarm_new(main_alarm_context, "BenchFrame", frame_over, nullptr);
    }
    frames_left = frames;
    alarm_set(frame_alarm, maincpu_clk + BENCH_PAL_FRAME);
    maincpu_loop_continue();
    return static_cast<uint64_t>(frames) * BENCH_PAL_FRAME;
}
