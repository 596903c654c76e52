/*
 * The recording dialogs: "Save/stop media file" (command 163, Alt+C) saves a
 * screenshot of a window or starts a movie through the graphics-output
 * drivers, with the driver list and the movie driver's choices under the
 * file list of the save dialog, or stops the running movie; "Record
 * Sound..." (command 326) starts a sound recording to a file.
 */
#pragma once

#include <string>

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;
struct VideoCanvas;

// Controls of the media save dialog.
enum {
    RECORDDLG_DRIVER = 143,
    RECORDDLG_FORMAT = 144,
    RECORDDLG_AUDIO_CODEC = 145,
    RECORDDLG_VIDEO_CODEC = 146,
    RECORDDLG_AUDIO_BITRATE = 147,
    RECORDDLG_VIDEO_BITRATE = 148,
    RECORDDLG_FFMPEG_GROUP = 149,
};

// Controls of the sound recording dialog.
enum {
    RECORDDLG_SOUND_FORMAT = 705,
    RECORDDLG_SOUND_BROWSE = 707,
    RECORDDLG_SOUND_FILE = 708,
};

extern const DlgPageDesc recorddlg_media_page;
extern const DlgSheetDesc recorddlg_sound_sheet;

// Command 163 over window and its canvas.
int dlg_media_command(GtkWidget *window);
// The same with the canvas given: 0 saved (or stopped, or cancelled), -1
// when a failure was shown.
int recorddlg_media_save(GtkWidget *window, VideoCanvas *canvas);
// Command 326; 1 when a recording was started.
int dlg_sound_record(GtkWidget *window);

// --- test seams
// The media dialog's controls while its save dialog is up (else null), and
// their widget (null without a display).
DlgPage *recorddlg_open_media_page(void);
GtkWidget *recorddlg_open_media_widget(void);
// The driver name the list last showed ("" until the user touches it).
const std::string &recorddlg_driver_name(void);
// Back to the start of a run: no driver remembered.
void recorddlg_forget(void);
