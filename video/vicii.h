/*
 * The VIC-IIe video chip: what the CPU loops use of it so far, the 2 MHz
 * mode and the clock stretch.
 *
 * In 2 MHz mode the 8502 runs two cycles in each 1 MHz machine cycle;
 * maincpu_clk keeps counting machine cycles, so once per pass the cycles the
 * 8502 added since the last pass are divided by the stretch, with the
 * remainder carried to the next pass.
 */
#pragma once

#include <cstdint>

#include "machine/maincpu.h"

// Non-zero while the VIC-IIe runs the machine at 2 MHz.
extern int vicii_fast_mode;
// Divisor of the Z80's T-states and, in 2 MHz mode, of the 8502's cycles;
// never 0.
extern uint32_t vicii_clock_stretch;
// The clock at the last scaling and the cycles not yet divided.
extern uint32_t vicii_last_scaled_clk;
extern uint32_t vicii_scale_remainder;

// Called by the 8502 loop once per pass, before the fetch.
inline void vicii_scale_fast_mode_cycles(void)
{
    if (vicii_fast_mode) {
        uint32_t cycles = vicii_scale_remainder + (maincpu_clk - vicii_last_scaled_clk);
        maincpu_clk = vicii_last_scaled_clk + cycles / vicii_clock_stretch;
        vicii_scale_remainder = cycles % vicii_clock_stretch;
    }
    vicii_last_scaled_clk = maincpu_clk;
}
