/*
 * The host mouse for the 1351: accumulated movement turned into the two POT
 * values. While "Mouse" is on and an emulator window has the focus the
 * pointer is grabbed with a blank cursor and warped back to the window's
 * centre after every motion (X11); it is released when the focus goes and
 * when "Mouse" goes off.
 */
#pragma once

#include <cstdint>

typedef struct _GtkWidget GtkWidget;

// $FF while "Mouse" is off; else the position scaled to the 1351's 6 bits.
uint8_t hostmouse_pot_x(void);
uint8_t hostmouse_pot_y(void);
// Grabs or releases the host pointer according to "Mouse" (its setter).
void hostmouse_grab_changed(void);
// The focus of an emulator window changed (focused 1 or 0).
void hostmouse_update_acquire(GtkWidget *window, int focused);
// Once per frame: the buttons seen since the last frame go to the mouse port.
void hostmouse_poll(void);

// The accumulated host movement (unsigned sums that wrap); the window's
// motion handler and tests change it.
void hostmouse_set_position(int x, int y);
void hostmouse_move(int dx, int dy);
// 1 while the pointer is taken (or would be, without a window), 0 after a release.
int hostmouse_grabbed(void);
