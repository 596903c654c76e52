/* Whole-machine benchmarks: running PAL frames of the main CPU. */
#pragma once

#include <cstdint>

#include "machine/maincpu.h"

constexpr uint32_t BENCH_PAL_FRAME = 19656;

// Runs frames PAL frames' worth of instructions and returns the cycles run;
// the clock guard may move the clock back in between.
inline uint64_t bench_run_pal_frames(uint32_t frames)
{
    uint64_t cycles = 0;
    for (uint32_t f = 0; f < frames; f++) {
        uint32_t before = maincpu_clk;
        while (static_cast<uint32_t>(maincpu_clk - before) < BENCH_PAL_FRAME) {
            uint32_t at = maincpu_clk;
            maincpu_run_passes(200);
            if (maincpu_clk < at) {
                before -= at - maincpu_clk;
            }
        }
        cycles += maincpu_clk - before;
    }
    return cycles;
}
