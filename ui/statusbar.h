/*
 * The status bar under each emulator window: the message (with the measured
 * speed), the datasette and the joystick ports, the true-drive units with
 * their track and LED, and the event-history time while one is recorded or
 * played back. The values are stored once for all bars; a change redraws
 * only the part that shows it. Drawn with cairo.
 */
#pragma once

#include <cstddef>

typedef struct _GtkWidget GtkWidget;

enum {
    STATUSBAR_HEIGHT = 40,
    STATUSBAR_MESSAGE_MAX = 1023,
    STATUSBAR_MAX_PARTS = 6, // message, tape, two drive parts, event history
};

// --- life cycle
void statusbar_init_brushes(void);
// A new bar for a window (a drawing area STATUSBAR_HEIGHT pixels high).
GtkWidget *statusbar_create(GtkWidget *window);
void statusbar_destroy_all(void);
int statusbar_height(void);

// --- values
void statusbar_set_text(const char *text);
const char *statusbar_text(void);
void statusbar_set_speed(int speed, int fps, int warp);
const char *statusbar_speed_text(void);
void statusbar_set_drives(unsigned int mask, const int *led_colours);
void statusbar_set_drive_track(unsigned int unit, double track);
void statusbar_set_drive_led(unsigned int unit, int state);
void statusbar_set_tape_present(int flag);
void statusbar_set_tape_motor(int flag);
void statusbar_set_tape_control(int state);
void statusbar_set_tape_counter(int count);
void statusbar_set_joyports(const unsigned char *values);
void statusbar_set_event_mode(int mode);
void statusbar_set_event_time(unsigned int current, unsigned int total);

// --- layout
struct StatusbarLayout {
    int parts;                        // number of parts
    int right[STATUSBAR_MAX_PARTS];   // right edge of each part; the left of part p is right[p-1]
    int drive_part[4];                // per unit 8..11: its part, -1 when not enabled
    int part_units[STATUSBAR_MAX_PARTS][2]; // per drive part its units (0..3), -1 ends early
    int event_part;                   // -1 while no history runs
};
// The layout for a bar of the given width with the stored drives and event mode.
void statusbar_layout(int width, StatusbarLayout *layout);
// The part's rectangle: x from left to right, the whole height.
void statusbar_part_rect(const StatusbarLayout *layout, int part, int *left, int *right);

// --- test seams
// How often each part was asked to redraw (index by part).
const int *statusbar_redraw_counts(void);
void statusbar_reset_redraw_counts(void);
