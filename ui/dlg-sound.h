/*
 * The sound settings dialog (command 205): the host driver, the sample
 * rate, the buffer size, the oversampling factor and the synchronisation
 * method. The SID settings sheet (command 251): the engine, the chip model,
 * the filters, a second SID for stereo and its address on its "General"
 * page, the reSID sampling method and passband, and the HardSID cards of
 * the two chips.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

// Controls of the sound dialog.
enum {
    SOUNDDLG_SAMPLE_RATE = 241,
    SOUNDDLG_BUFFER_SIZE = 242,
    SOUNDDLG_OVERSAMPLE = 243,
    SOUNDDLG_SYNC_METHOD = 244,
    SOUNDDLG_DRIVER = 245, // the radio pair: DirectX driver, WMM driver
};

// Controls of the SID sheet's pages.
enum {
    SIDDLG_ENGINE_GROUP = 305,
    SIDDLG_MODEL_GROUP = 306,
    SIDDLG_STEREO_GROUP = 307,
    SIDDLG_FILTERS = 308,
    SIDDLG_MODEL = 309, // the radio pair: 6581, 8580
    SIDDLG_STEREO = 311,
    SIDDLG_ENGINE = 312,
    SIDDLG_RESID_SAMPLING = 313,
    SIDDLG_RESID_PASSBAND = 314,
    SIDDLG_STEREO_ADDRESS = 315,
    SIDDLG_HARDSID_MAIN = 316,
    SIDDLG_HARDSID_RIGHT = 317,
    SIDDLG_RESID_GROUP = 318,
    SIDDLG_HARDSID_GROUP = 321,
};

enum { SIDDLG_PAGE_GENERAL = 0, SIDDLG_PAGE_RESID = 1, SIDDLG_PAGE_HARDSID = 2 };

// UI texts of these dialogs.
enum {
    IDS_SOUND_FLEXIBLE = 1085,
    IDS_SOUND_ADJUSTING = 1093,
    IDS_SOUND_EXACT = 1101,
    IDS_SOUND_DRIVER_DIRECTX = 1109,
    IDS_SOUND_DRIVER_WMM = 1117,
    IDS_SOUND_SETTINGS_TITLE = 2851,
    IDS_SOUND_DIRECTX_DRIVER = 2852,
    IDS_SOUND_WMM_DRIVER = 2853,
    IDS_SOUND_SAMPLE_FREQUENCY = 2854,
    IDS_SOUND_BUFFER_SIZE = 2855,
    IDS_SOUND_OVERSAMPLING = 2856,
    IDS_SOUND_SYNC_METHOD = 2857,
    IDS_SID_RESID_PAGE = 2858,
    IDS_SID_HARDSID_PAGE = 2859,
};

extern const DlgSheetDesc sounddlg_sheet;
extern const DlgSheetDesc siddlg_sheet;

// The stereo SID addresses of the list, in its order: $D420-$D4E0,
// $DE00-$DEE0, $DF00-$DFE0 (never $D400, the first chip's own).
enum { SIDDLG_STEREO_ADDRESSES = 23 };
int siddlg_stereo_address(int index);

// Runs the dialog modally over window; 1 when OK ended it.
int dlg_sound_settings(GtkWidget *window);
int dlg_sid_settings(GtkWidget *window);

// Test seam: the HardSID card count in place of hardsid_device_count (null
// restores it).
void siddlg_set_device_count(int (*count)(void));
