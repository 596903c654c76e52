/*
 * Error and question boxes. Until the emulator window exists they log the
 * text and print it on stderr.
 */
#pragma once

#include "core/lib.h"

// 2 when the user wants the monitor, 1 otherwise.
int ui_ask_jam_action(const char *text);
void ui_show_error(const char *format, ...) NUBO_PRINTF(1, 2);
void ui_show_error_text(const char *text);

// --- frame hooks
// First step of every frame: host mouse, queued keyboard-buffer keys, joysticks.
void ui_frame_poll_input(void);
// Last step of every frame: every pending window message.
void ui_frame_dispatch_events(void);
// The measured speed (percent) and frame rate in the titles and status bar.
void ui_frame_show_speed(double speed, double frame_rate, int warp);

// --- placeholder seam: what the frame hooks were given
struct UiPlaceholderFrameCalls {
    int polls;
    int dispatches;
    int speed_shows;
    double speed;
    double frame_rate;
    int warp;
};
UiPlaceholderFrameCalls *ui_placeholder_frame_calls(void);
