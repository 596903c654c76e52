/*
 * The full-screen page of the video settings: the monitor ("Driver:"), its
 * bit depth, resolution and refresh rate, and the "VBLANKSync" and
 * "DXPrimarySurfaceRendering" switches. The choice lists and the page's
 * state are plain functions over the mode list; the dialog on GTK 3 only
 * shows them.
 */
#pragma once

#include "ui/dlgmodel.h"
#include "ui/fullscreen.h"

typedef struct _GtkWidget GtkWidget;

// One entry of a choice list: its value and its text.
struct FullscreenChoiceItem {
    int value;
    char text[24];
};

// The lists, each sorted by value ascending without duplicates, at most max
// entries; the count. Depths of a device (text in decimal); resolutions of
// a device at a depth (value width * 65536 + height, text "%dx%d");
// refresh rates of a device, depth and size (first "Default" with value 0,
// then the rates in decimal).
int fullscreen_depth_choices(const DisplayModeEntry *modes, int count, int device, FullscreenChoiceItem *items,
                             int max);
int fullscreen_resolution_choices(const DisplayModeEntry *modes, int count, int device, int depth,
                                  FullscreenChoiceItem *items, int max);
int fullscreen_rate_choices(const DisplayModeEntry *modes, int count, int device, int depth, int width, int height,
                            FullscreenChoiceItem *items, int max);

struct FullscreenPageState {
    int device, width, height, depth, rate;
    int vblank_sync;
    int primary_rendering; // -1 while the setting does not exist
};

enum FullscreenPageList {
    FULLSCREEN_LIST_DEVICE = 0,
    FULLSCREEN_LIST_DEPTH = 1,
    FULLSCREEN_LIST_RESOLUTION = 2,
    FULLSCREEN_LIST_RATE = 3,
};

// The seven settings into the state.
void fullscreen_page_read(FullscreenPageState *state);
// A choice confirmed in one of the lists (a resolution's value carries the
// width in its high 16 bits), then the state follows the mode list.
void fullscreen_page_choose(FullscreenPageState *state, int list, int value, const DisplayModeEntry *modes,
                            int count);
// The state into the settings; the next switch to full screen takes the
// refresh rate afresh. 0, or -1 when a setter refused.
int fullscreen_page_apply(const FullscreenPageState *state);

// The "Fullscreen" page of the video settings sheet (ui/dlg-video.h): the
// seven settings read into a page state when it is first shown, the lists
// following each choice, the state written at OK and Apply.
enum {
    FULLSCREEN_PAGE_DEVICE = 272,
    FULLSCREEN_PAGE_RESOLUTION = 273,
    FULLSCREEN_PAGE_DEPTH = 274,
    FULLSCREEN_PAGE_RATE = 275,
    FULLSCREEN_PAGE_VBLANK = 341,
    FULLSCREEN_PAGE_PRIMARY = 342,
};
enum {
    IDS_FULLSCREEN_DRIVER = 2877,
    IDS_FULLSCREEN_BITDEPTH = 2878,
    IDS_FULLSCREEN_RESOLUTION = 2879,
    IDS_FULLSCREEN_REFRESHRATE = 2880,
    IDS_FULLSCREEN_VBLANK_SYNC = 2881,
    IDS_FULLSCREEN_PRIMARY_SURFACE = 2882,
};
extern const DlgPageDesc fullscreen_page_desc;

// The open video settings sheet's dialog, or null (for tests driving it).
GtkWidget *fullscreen_settings_dialog_widget(void);
