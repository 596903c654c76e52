/*
 * The video settings sheet (command 257): the full-screen page, then for
 * each video chip its palette (a built-in palette file or an external one)
 * and, for the VIC-II, its colour adjustment and PAL emulation. The VIC-II
 * dialog (command 198): the sprite collision checks, the luminances and the
 * divisor of the VIC-IIe's 2 MHz mode.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

// A row of the video chip table.
struct UiPaletteChip {
    const char *const *palettes; // built-in palette names, null-ended
    const char *file_setting;
    const char *external_setting; // null: the chip always shows its palette file
    int kind;                     // 0: palette, colour adjustment and PAL emulation, then colours; 1: palette only
    int title_id;
};

enum { UI_PALETTE_CHIP_ROWS = 4, UI_PALETTE_CHIP_VICII = 0, UI_PALETTE_CHIP_VDC = 3 };
// Row index, or null for a row this machine has not.
const UiPaletteChip *dlg_video_chip(int row);

// Controls of the palette, colour and VIC-II pages.
enum {
    VIDEODLG_SATURATION = 325,
    VIDEODLG_CONTRAST = 326,
    VIDEODLG_BRIGHTNESS = 327,
    VIDEODLG_GAMMA = 332,
    VIDEODLG_PHASE = 333,
    VIDEODLG_EXTERNAL = 334,
    VIDEODLG_PALETTE = 335,
    VIDEODLG_BROWSE = 336,
    VIDEODLG_PAL_SHADE = 338,
    VIDEODLG_PAL_BLUR = 339,
    VIDEODLG_PAL_MODE = 340,
    VICIIDLG_SS_COLLISIONS = 149,
    VICIIDLG_SB_COLLISIONS = 150,
    VICIIDLG_NEW_LUMINANCES = 151,
    VICIIDLG_COLLISIONS_GROUP = 152,
    VICIIDLG_FAST_DIVISOR = 154, // label 153 beside it
};

// UI texts of these dialogs.
enum {
    IDS_CANNOT_LOAD_PALETTE = 613,
    IDS_LOAD_PALETTE_FILE = 621,
    IDS_COLORS = 637,
    IDS_VIDEO_GAMMA = 2860,
    IDS_VIDEO_PHASE = 2861,
    IDS_VIDEO_PAL_SHADE = 2862,
    IDS_VIDEO_PAL_BLUR = 2863,
    IDS_VIDEO_RANGE_2 = 2864,
    IDS_VIDEO_RANGE_1 = 2865,
    IDS_VIDEO_PAL_MODE = 2866,
    IDS_VIDEO_EXTERNAL_PALETTE = 2867,
    IDS_VIDEO_BROWSE = 2868,
    IDS_VIDEO_FAST_PAL = 2869,
    IDS_VIDEO_PAL_EMULATION = 2870,
    IDS_VIDEO_SATURATION = 2871,
    IDS_VIDEO_CONTRAST = 2872,
    IDS_VIDEO_BRIGHTNESS = 2873,
    IDS_VICII_PALETTE = 2874,
    IDS_VDC_PALETTE = 2875,
    IDS_VIDEO_NOT_AVAILABLE = 2876,
};

extern const DlgSheetDesc viciidlg_sheet;

// The sheet's description for the chip rows (second -1: none); null when
// first names no row. Its pages stay valid until the program ends.
const DlgSheetDesc *dlg_video_sheet(int first, int second);

// Run modally over window; 1 when OK ended them.
int dlg_video_settings(GtkWidget *window, int first, int second);
int dlg_vicii_settings(GtkWidget *window);
