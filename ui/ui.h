/*
 * What the rest of the system calls of the user interface: boxes, the
 * status forwarding to the status bar and the frame hooks of frame pacing.
 * Until an emulator window exists (and always in console mode) the boxes log
 * their text and print it, escaped, on stderr; a question then takes its
 * "no" answer.
 */
#pragma once

#include "core/lib.h"

// --- boxes
// 2 when the user wants the monitor, 1 otherwise.
int ui_ask_jam_action(const char *text);
// 1 for yes, 0 for no.
int ui_ask_extend_image(void);
void ui_show_error(const char *format, ...) NUBO_PRINTF(1, 2);
void ui_show_error_text(const char *text);
void ui_show_info(const char *format, ...) NUBO_PRINTF(1, 2);
// The machine did not start: with a display a box says so too, naming the
// missing system ROMs, the folder for them and the README's section.
void ui_startup_failed(void);

// --- status forwarding
// timed > 0: the message goes away at the fifth speed update.
void ui_show_status_message(const char *text, int timed);
void ui_status_drives_enable(unsigned int mask, const int *led_colours);
void ui_status_drive_track(unsigned int unit, unsigned int base, unsigned int half_track);
void ui_status_drive_led(unsigned int unit, unsigned int led1, unsigned int led2);
void ui_status_disk_image(unsigned int unit, const char *path);
void ui_status_tape_present(int flag);
void ui_status_tape_motor(int on);
void ui_status_tape_control(int state);
void ui_status_tape_counter(int count);
void ui_status_tape_image(const char *path);
void ui_status_recording(int on);
void ui_status_playback(int on, const char *version);
void ui_status_event_time(unsigned int current, unsigned int total);
void ui_status_joyports(const unsigned char *values);

// --- frame hooks
// First step of every frame: host mouse, queued keyboard-buffer keys, joysticks.
void ui_frame_poll_input(void);
// Last step of every frame: every pending window event.
void ui_frame_dispatch_events(void);
// The measured speed (percent) and frame rate in the titles and status bar.
void ui_frame_show_speed(double speed, double frame_rate, int warp);
// The value of "VBLANKSync".
int ui_frame_vblank_sync_wanted(void);

// --- test seam: what the frame hooks were given
struct UiFrameCalls {
    int polls;
    int dispatches;
    int speed_shows;
    double speed;
    double frame_rate;
    int warp;
};
UiFrameCalls *ui_frame_calls(void);
