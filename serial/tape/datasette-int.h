/* Shared between the datasette deck and its pulse reader. */
#pragma once

#include "core/log.h"

struct TapImage;

extern TapImage *datasette_tape;
extern int datasette_zero_gap_delay;
extern int datasette_speed_tuning;
extern LogChannel datasette_log;

// The C16 half-wave state of the reader (kept in the "DATASETTE" module).
extern int datasette_half_toggle;
extern int datasette_kept_half;
