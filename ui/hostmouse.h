/*
 * The host mouse as the 1351 emulation sees it: an accumulated pointer
 * position turned into the two POT values. Capture and polling come with the
 * window; until then the position is set through a seam.
 */
#pragma once

#include <cstdint>

// $FF while "Mouse" is off; else the position scaled to the 1351's 6 bits.
uint8_t hostmouse_pot_x(void);
uint8_t hostmouse_pot_y(void);
// Grabs or releases the host pointer according to "Mouse".
void hostmouse_grab_changed(void);

// The accumulated host movement; the window's mouse handler (and tests) set it.
void hostmouse_set_position(int x, int y);
void hostmouse_move(int dx, int dy);
// 1 after a grab, 0 after a release.
int hostmouse_grabbed(void);
