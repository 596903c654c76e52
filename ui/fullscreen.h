/*
 * Full screen: an emulator window covering one monitor at its current mode
 * (gtk_window_fullscreen_on_monitor; no mode switching). The monitors are
 * the devices of "FullscreenDevice"; each offers its one current mode.
 * The picture is scaled to the largest size the monitor holds at its
 * aspect, centred with black around it (canvaswin_fit); menus and the
 * status bar are hidden and the pointer is blank while full screen is on.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

struct DisplayModeEntry {
    int device; // monitor index
    int width, height;
    int depth;
    int rate; // Hz, 0 not known
};

// Makes device, width x height, depth and rate one the list offers: a
// device without modes becomes the first mode's, then the depth, the size
// and the rate (0 when not offered) follow the device's modes. An empty
// list changes nothing.
void fullscreen_validate_choice(const DisplayModeEntry *modes, int count, int *device, int *width, int *height,
                                int *depth, int *rate);

// The modes of the monitors of the default display, in monitor order; the
// count (at most max).
int fullscreen_list_modes(DisplayModeEntry *modes, int max);

int fullscreen_is_on(void);
// 1 while this window is full screen.
int fullscreen_active(GtkWidget *window);
void fullscreen_switch_on(GtkWidget *window);
void fullscreen_switch_off(GtkWidget *window);
// Switches the window and sets "FullscreenEnabled"; nothing without a window.
void fullscreen_toggle(GtkWidget *window);
// Nested: full screen leaves at the first suspension and returns after the last.
void fullscreen_suspend(GtkWidget *window);
void fullscreen_resume(GtkWidget *window);
void fullscreen_dialog_begin(GtkWidget *window);
void fullscreen_dialog_end(GtkWidget *window);

// The refresh rate full screen gives a canvas is the chosen monitor's, taken
// at the first switch and kept; forgetting it (the settings page applied)
// makes the next switch take it afresh. Negative while not taken.
void fullscreen_forget_refresh_rate(void);
float fullscreen_cached_refresh_rate(void);

// "-fullscreen".
int ddcanvas_cmdline_options_init(void);
