/* Shared between the datasette deck and its pulse reader. */
#pragma once

#include <cstdint>

#include "core/log.h"

struct TapImage;

// The longest gap the reader gives, in cycles, and the most the deck counts
// in its counter and tape length (units of 8 cycles, far beyond any real
// tape): bounds that keep every sum of gaps and counts inside an int.
constexpr int DATASETTE_MAX_GAP = 0x3fffffff;
constexpr int DATASETTE_MAX_UNITS = 0x3fffffff;

extern TapImage *datasette_tape;
extern int datasette_zero_gap_delay;
extern int datasette_speed_tuning;
extern LogChannel datasette_log;

// The C16 half-wave state of the reader (kept in the "DATASETTE" module).
extern int datasette_half_toggle;
extern int datasette_kept_half;
