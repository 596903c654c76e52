/*
 * The recording dialogs.
 *
 * --- media dialog controls
 * --- media command
 * --- sound recording dialog
 */
#include "ui/recorddlg.h"

#include <gtk/gtk.h>

#include <cstring>

#include <strings.h>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/util.h"
#include "core/vsync.h"
#include "ui/c128ui.h"
#include "ui/canvaswin.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/ui.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

// --- media dialog controls

// The text of the driver list when the user last touched it, and the
// driver it named at the last save: kept for the whole run.
static std::string remembered_name;
static GfxoutputDriver *remembered_driver;
// The movie driver's controls are on; the codec lists have codecs.
static int ffmpeg_on;
// Whether the shown format has a table of codecs for each kind. fill_codecs sets both flags and
// media_enable greys the lists by them.
static int audio_list_on;
static int video_list_on;

// Set only while ask_media_file runs its dialog; null otherwise. The page lives on that function's
// stack, so the pointer must not be kept beyond it.
static DlgPage *open_page;
static GtkWidget *open_widget;

static const char *const MEDIA_PATTERN = "*.bmp;*.gif;*.iff;*.jpg;*.pcx;*.png;*.ppm;*.wav;*.mp3;*.avi;*.mpg";

// The format table ends with an entry without a name, which is not counted.
static int format_count(void)
{
    int n = 0;
    while (ffmpegdrv_formats[n].name) {
        n++;
    }
    return n;
}

// The format the format list shows, or null.
static const FfmpegdrvFormat *shown_format(const DlgPage *page)
{
    // Looked up by the text shown, so a list with no choice, or with a text that is no format's
    // name, gives null.
    std::string name = dlgpage_entry_text(page, RECORDDLG_FORMAT);
    for (const FfmpegdrvFormat *f = ffmpegdrv_formats; f->name; f++) {
        if (name == f->name) {
            return f;
        }
    }
    return nullptr;
}

// Fills one codec list and returns whether it is worth enabling. A format without a codec table
// gets the single row "(default)" and 0. Otherwise the row whose id equals the setting is chosen,
// or none if the format lacks that codec.
static int fill_codec_list(DlgPage *page, int id, const FfmpegdrvCodec *codecs, int setting)
{
    std::vector<std::string> names;
    std::vector<int> ids;
    if (!codecs) {
        dlgpage_fill(page, id, {"(default)"}, {0}, 0);
        return 0;
    }
    int selected = -1;
    for (const FfmpegdrvCodec *c = codecs; c->name; c++) {
        if (c->id == setting) {
            // The size before the push is the row this codec is about to get.
            selected = static_cast<int>(names.size());
        }
        names.push_back(c->name);
        ids.push_back(c->id);
    }
    dlgpage_fill(page, id, names, ids, selected);
    return 1;
}

// Refills both codec lists for the format now shown. The format list must be filled before the
// call; with no format chosen the lists and their flags stay as they were.
static void fill_codecs(DlgPage *page)
{
    int audio = 0, video = 0;
    resources_get_int("FFMPEGAudioCodec", &audio);
    resources_get_int("FFMPEGVideoCodec", &video);
    const FfmpegdrvFormat *f = shown_format(page);
    if (!f) {
        return;
    }
    audio_list_on = fill_codec_list(page, RECORDDLG_AUDIO_CODEC, f->audio_codecs, audio);
    video_list_on = fill_codec_list(page, RECORDDLG_VIDEO_CODEC, f->video_codecs, video);
}

// Fills the lists each time the dialog opens, from the driver of the last save and the stored
// format. The order matters: fill_codecs reads the format list, so it comes last.
static void media_init(DlgPage *page)
{
    std::vector<std::string> names;
    int selected = -1, png = -1;
    // gfxoutput_next_driver takes no argument, so the position is kept behind these calls. The
    // loop must not start a second walk inside itself.
    for (GfxoutputDriver *d = gfxoutput_first_driver(); d; d = gfxoutput_next_driver()) {
        if (d == remembered_driver) {
            selected = static_cast<int>(names.size());
        }
        if (strcmp(d->name, "PNG") == 0) {
            png = static_cast<int>(names.size());
        }
        names.push_back(d->display_name ? d->display_name : d->name);
    }
    // the first time PNG, as the name's own extension may choose as well
    if (selected < 0 && !remembered_driver) {
        selected = png;
    }
    // A remembered driver that is no longer found leaves the list without a choice; PNG is
    // preselected only while no driver is remembered.
    dlgpage_fill(page, RECORDDLG_DRIVER, names, {}, selected);
    ffmpeg_on = remembered_driver && strcmp(remembered_driver->name, "FFMPEG") == 0;

    const char *format = nullptr;
    if (resources_get_string("FFMPEGFormat", &format) < 0) {
        format = nullptr;
    }
    names.clear();
    selected = -1;
    for (const FfmpegdrvFormat *f = ffmpegdrv_formats; f->name; f++) {
        if (format && strcmp(format, f->name) == 0) {
            selected = static_cast<int>(names.size());
        }
        names.push_back(f->name);
    }
    dlgpage_fill(page, RECORDDLG_FORMAT, names, {}, selected);
    // Off until fill_codecs finds tables, so that flags from an earlier dialog do not enable empty
    // lists.
    audio_list_on = video_list_on = 0;
    if (ffmpeg_on) {
        fill_codecs(page);
    }
}

// Greys what does not apply. The format and bit rates need the movie driver; a codec list needs
// the driver and a table of codecs as well.
static void media_enable(DlgPage *page)
{
    dlgpage_enable(page, RECORDDLG_FORMAT, ffmpeg_on);
    dlgpage_enable(page, RECORDDLG_AUDIO_BITRATE, ffmpeg_on);
    dlgpage_enable(page, RECORDDLG_VIDEO_BITRATE, ffmpeg_on);
    dlgpage_enable(page, RECORDDLG_AUDIO_CODEC, ffmpeg_on && audio_list_on);
    dlgpage_enable(page, RECORDDLG_VIDEO_CODEC, ffmpeg_on && video_list_on);
}

// Stores the codec chosen in one of the two lists. Rows are matched by position, so the lists must
// keep the order of the driver's tables, as media_init and fill_codec_list do.
static void set_codec(DlgPage *page, int list, const char *setting)
{
    int at = dlgpage_index(page, RECORDDLG_FORMAT);
    int chosen = dlgpage_index(page, list);
    // Nothing is stored without a valid format and a chosen row.
    if (at < 0 || at >= format_count() || chosen < 0) {
        return;
    }
    const FfmpegdrvFormat &f = ffmpegdrv_formats[at];
    const FfmpegdrvCodec *codecs = list == RECORDDLG_AUDIO_CODEC ? f.audio_codecs : f.video_codecs;
    // Walks to the chosen row instead of indexing, as the table's length is known only by its end
    // mark. A format without a table has just the "(default)" row, and choosing it stores nothing.
    for (int i = 0; codecs && codecs[i].name; i++) {
        if (i == chosen) {
            resources_set_int(setting, codecs[i].id);
            return;
        }
    }
}

static void media_changed(DlgPage *page, int id)
{
    switch (id) {
    case RECORDDLG_DRIVER:
        // Kept at each change, even if the dialog is cancelled later; recorddlg_driver_name
        // returns it.
        remembered_name = dlgpage_entry_text(page, RECORDDLG_DRIVER);
        ffmpeg_on = remembered_name == "FFMPEG";
        if (ffmpeg_on) {
            fill_codecs(page);
        }
        break;
    case RECORDDLG_FORMAT: {
        std::string text = dlgpage_entry_text(page, RECORDDLG_FORMAT);
        const char *format = nullptr;
        // Acts only on a real change. Choosing the same format again neither writes the setting
        // nor refills the codec lists.
        if (resources_get_string("FFMPEGFormat", &format) < 0 || !format || text != format) {
            resources_set_string("FFMPEGFormat", text.c_str());
            // The codec settings are kept when the format changes: a codec the new format also has
            // stays chosen, else the list shows no choice.
            fill_codecs(page);
        }
        break;
    }
    case RECORDDLG_AUDIO_CODEC:
        set_codec(page, RECORDDLG_AUDIO_CODEC, "FFMPEGAudioCodec");
        break;
    case RECORDDLG_VIDEO_CODEC:
        set_codec(page, RECORDDLG_VIDEO_CODEC, "FFMPEGVideoCodec");
        break;
    default:
        break;
    }
}

static const DlgControl media_controls[] = {
    {.id = RECORDDLG_DRIVER, .kind = DLG_LIST, .text_id = IDS_SELECT_DRIVER, .default_choice = -1},
    {.id = RECORDDLG_FFMPEG_GROUP, .kind = DLG_GROUP, .text_id = IDS_FFMPEG_SETTINGS},
    {.id = RECORDDLG_FORMAT, .kind = DLG_LIST, .text_id = IDS_FFMPEG_FORMAT, .default_choice = -1},
    {.id = RECORDDLG_AUDIO_CODEC, .kind = DLG_LIST, .text_id = IDS_FFMPEG_AUDIO_CODEC, .default_choice = -1},
    // a bit rate is set as soon as its text is a number
    {.id = RECORDDLG_AUDIO_BITRATE, .kind = DLG_NUMBER, .text_id = IDS_FFMPEG_BITRATE,
     .setting = "FFMPEGAudioBitrate", .flags = DLG_IMMEDIATE | DLG_SCAN | DLG_SAME_ROW},
    {.id = RECORDDLG_VIDEO_CODEC, .kind = DLG_LIST, .text_id = IDS_FFMPEG_VIDEO_CODEC, .default_choice = -1},
    {.id = RECORDDLG_VIDEO_BITRATE, .kind = DLG_NUMBER, .text_id = IDS_FFMPEG_BITRATE,
     .setting = "FFMPEGVideoBitrate", .flags = DLG_IMMEDIATE | DLG_SCAN | DLG_SAME_ROW},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

// There is no write step: media_changed stores the format and the codecs as soon as they are
// picked, and the bit rates name their settings in the controls.
const DlgPageDesc recorddlg_media_page = {
    .title_id = IDS_SAVE_MEDIA_IMAGE,
    .controls = media_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = media_init,
    .enable = media_enable,
    .changed = media_changed,
    .write = nullptr,
};

DlgPage *recorddlg_open_media_page(void) { return open_page; }
GtkWidget *recorddlg_open_media_widget(void) { return open_widget; }
// A reference to the static name, so its text changes with the next choice or save.
const std::string &recorddlg_driver_name(void) { return remembered_name; }

// Puts the dialog back to its first state: with no driver remembered, media_init preselects PNG
// again.
void recorddlg_forget(void)
{
    remembered_name.clear();
    remembered_driver = nullptr;
}

// --- media command

// The picture driver whose extension a file name ends in, or null.
static GfxoutputDriver *driver_of_extension(const std::string &name)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "/shots.old/one" has no extension, while
    // "/shots.old/one.png" has "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return nullptr;
    }
    std::string extension = name.substr(dot + 1);
    for (GfxoutputDriver *d = gfxoutput_first_driver(); d; d = gfxoutput_next_driver()) {
        // Case does not matter, so "ONE.PNG" finds the driver too. Drivers without an extension
        // are passed over.
        if (d->default_extension && strcasecmp(d->default_extension, extension.c_str()) == 0) {
            return d;
        }
    }
    return nullptr;
}

// The driver an accepted name is saved with: the one its extension names,
// else the one the list shows. None refuses the name and the dialog stays.
static int check_media_name(const std::string &name, void *data)
{
    GfxoutputDriver **chosen = static_cast<GfxoutputDriver **>(data);
    *chosen = driver_of_extension(name);
    // The list is asked only when the extension names no driver, so "one.bmp" is not saved with a
    // listed PNG. A name without an extension takes the listed driver.
    if (!*chosen && open_page) {
        std::string listed = dlgpage_entry_text(open_page, RECORDDLG_DRIVER);
        *chosen = listed.empty() ? nullptr : gfxoutput_find_driver(listed.c_str());
    }
    if (!*chosen) {
        ui_show_error("%s", translate_text(IDS_NO_DRIVER_SELECTED));
        return -1;
    }
    return 0;
}

// The name the save dialog gave, or "" when it was cancelled; *driver is
// the driver the name is saved with.
static std::string ask_media_file(GtkWidget *window, GfxoutputDriver **driver)
{
    DlgPage page;
    dlgpage_prepare(&page, &recorddlg_media_page);
    dlgpage_create(&page);
    GtkWidget *extra = nullptr;
    if (mainwin_gui_active()) {
        extra = dlgview_build_page(&page, nullptr);
        // Takes a reference of its own, so that the widget is still valid after the file dialog
        // has gone.
        g_object_ref_sink(extra);
        gtk_widget_show_all(extra);
    }
    open_page = &page;
    open_widget = extra;
    FileselPlainRequest request = {};
    request.owner = window;
    request.title = translate_text(IDS_SAVE_MEDIA_IMAGE);
    request.filter_text = translate_text(IDS_MEDIA_FILES_FILTER);
    request.pattern = MEDIA_PATTERN;
    request.mode = FILESEL_MODE_SAVE;
    request.extra = extra;
    std::string name = filesel_plain_dialog(request, check_media_name, driver);
    // Cleared before the return, because the page ends with this function.
    open_page = nullptr;
    open_widget = nullptr;
    if (extra) {
        // First the widget is destroyed, then the reference taken above is given back.
        gtk_widget_destroy(extra);
        g_object_unref(extra);
    }
    return name;
}

// One command both starts and stops: while a recording runs it ends that recording and shows no
// dialog. Returns -1 only when the save itself fails; a cancelled dialog is 0.
int recorddlg_media_save(GtkWidget *window, VideoCanvas *canvas)
{
    if (screenshot_is_recording()) {
        screenshot_stop_recording();
        ui_show_status_message("", 0); // the recording message goes
        return 0;
    }
    // The dialog can stay open for any length of time, which must not count in the speed
    // measurement.
    vsync_suspend_speed_eval();
    GfxoutputDriver *driver = nullptr;
    std::string name = ask_media_file(window, &driver);
    if (name.empty() || !driver) {
        return 0;
    }
    // Remembered once a name is accepted, even if the save then fails, so the next dialog starts
    // with the same driver. The name is the one the driver list would show.
    remembered_driver = driver;
    remembered_name = driver->display_name ? driver->display_name : driver->name;
    char *file = path_with_extension(name.c_str(), remembered_driver->default_extension);
    int result = screenshot_save(remembered_driver->name, file, canvas);
    if (result < 0) {
        ui_show_error(translate_text(IDS_CANNOT_WRITE_SCREENSHOT_S), file);
    }
    // Freed only now, since the error message above still needs the file name.
    mem_free(file);
    return result < 0 ? -1 : 0;
}

int dlg_media_command(GtkWidget *window)
{
    // the picture of the window the command came from
    VideoCanvas *canvas = window ? canvaswin_canvas_of(window) : nullptr;
    // Falls back to the main window's canvas, and then to canvas 0, when the command came from no
    // window or from one without a picture.
    if (!canvas) {
        canvas = canvaswin_canvas_of(ui_get_main_window());
    }
    if (!canvas) {
        canvas = c128ui_canvas(0);
    }
    // The dialog needs a real window as its owner, so a widget that is none is replaced by the
    // main window.
    GtkWidget *owner = window && GTK_IS_WINDOW(window) ? window : ui_get_main_window();
    return recorddlg_media_save(owner, canvas);
}

// --- sound recording dialog

static const DlgChoice sound_format_choices[] = {
    {0, 0, "AIFF"}, {1, 0, "IFF"}, {2, 0, "VOC"}, {3, 0, "WAV"}, {0, 0, nullptr},
};

// Per entry: the recording device and the file's extension.
static const char *const sound_devices[] = {"aiff", "iff", "voc", "wav"};
// The row of WAV in both tables above. They must keep the same order, as sound_write uses the row
// of the list to pick the device.
enum { SOUND_FORMAT_WAV = 3 };

static void sound_init(DlgPage *page)
{
    // always WAV, whatever was recorded before
    dlgpage_state(page, RECORDDLG_SOUND_FORMAT)->index = SOUND_FORMAT_WAV;
    const char *arg = nullptr;
    if (resources_get_string("SoundRecordDeviceArg", &arg) < 0) {
        arg = nullptr;
    }
    // Offers the last recording's file again, or an empty text when none is stored.
    dlgpage_state(page, RECORDDLG_SOUND_FILE)->text = arg ? arg : "";
}

static int sound_write(DlgPage *page)
{
    int format = dlgpage_index(page, RECORDDLG_SOUND_FORMAT);
    // No choice, or a row outside the table, counts as WAV, so the index below stays within 0 to
    // 3.
    if (format < 0 || format > SOUND_FORMAT_WAV) {
        format = SOUND_FORMAT_WAV;
    }
    const char *device = sound_devices[format];
    // The device name serves as the extension as well: row 2 gives the device "voc" and a file
    // ending in "voc".
    char *file = path_with_extension(dlgpage_text(page, RECORDDLG_SOUND_FILE).c_str(), device);
    // an empty device first stops a recording that runs
    resources_set_string("SoundRecordDeviceName", "");
    // The file is set while no device is selected, so that the device set next finds the new name
    // and not the old one.
    resources_set_string("SoundRecordDeviceArg", file);
    resources_set_string("SoundRecordDeviceName", device);
    // Turns sound on, as the recording is made from the sound output.
    resources_set_int("Sound", 1);
    mem_free(file);
    ui_show_status_message(translate_text(IDS_SOUND_RECORDING_STARTED), 1);
    return 0;
}

// The browse button names the file field as its target, so a file picked there ends up in the text
// that sound_write reads.
static const DlgControl sound_controls[] = {
    {.id = RECORDDLG_SOUND_FORMAT, .kind = DLG_LIST, .text_id = IDS_SOUND_RECORD_FORMAT, .flags = DLG_INDEX,
     .choices = sound_format_choices, .default_choice = SOUND_FORMAT_WAV},
    {.id = RECORDDLG_SOUND_FILE, .kind = DLG_STRING, .text_id = IDS_SOUND_RECORD_FILE},
    {.id = RECORDDLG_SOUND_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_BROWSE, .flags = DLG_SAME_ROW,
     .target = RECORDDLG_SOUND_FILE, .title_id = IDS_SELECT_SOUND_RECORD_FILE, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc sound_page = {
    .title_id = IDS_RECORD_SOUND,
    .controls = sound_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = sound_init,
    .enable = nullptr,
    .changed = nullptr,
    .write = sound_write,
};

// The list of pages ends with null.
static const DlgPageDesc *const sound_pages[] = {&sound_page, nullptr};

const DlgSheetDesc recorddlg_sound_sheet = {
    .title_id = IDS_RECORD_SOUND,
    .pages = sound_pages,
    .flags = 0,
    .remembered_page = nullptr,
};

int dlg_sound_record(GtkWidget *window) { return dlgview_run(&recorddlg_sound_sheet, window); }
