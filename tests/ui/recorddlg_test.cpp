// The recording dialogs without a display, the user played through the
// file selector's test answer and the dialogs' test driver. Save/stop media
// file (163): the first use has PNG chosen, a name's extension chooses its
// driver, and no driver at all says text 389 and asks for the name again;
// "FFMPEG" turns the format, codec and bit-rate controls on, "BMP" off;
// format "wav" leaves both codec lists at "(default)", disabled; the BMP
// driver appends ".bmp" unless the name ends in it; a failed save names the
// file; while a movie records, the command stops it without a dialog.
// Record Sound (326): always opens on WAV, appends the format's extension
// and writes its settings in the order that stops a running recording first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/mainwin.h"
#include "ui/recorddlg.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

namespace {

// The texts of the message boxes, oldest first; a test reads it to see both which refusals came
// and that there were no others.
std::vector<std::string> boxes;

// Stands in for the message box: notes the text and answers OK at once, so a refusal does not wait
// for a user.
int box_answer(const char *text, const char *caption, int type)
{
    (void)caption;
    (void)type;
    boxes.push_back(text ? text : "");
    return MAINWIN_ANSWER_OK;
}

// --- the media dialog

// What the user does in the save dialog: controls first, then the name.
struct MediaStep {
    // Null leaves the list as the dialog set it, while "" takes the selection away. The two
    // differ: the first tests what is preselected, the second a dialog with no driver.
    const char *driver = nullptr; // an entry of the driver list to choose ("": none)
    const char *format = nullptr;
    std::string name;             // "" cancels
};

// The step media_answer plays next. save() sets it for the first question, and later questions of
// the same command replace it from next_steps.
MediaStep media_step;
std::vector<MediaStep> next_steps; // the answers after a refusal, in turn
int asked_in_save;                 // the questions of one command
// Counts over the whole test, or since the test last cleared it, whereas asked_in_save starts
// again with each save().
int questions;
FileselQuestion last_question;

// A snapshot of the dialog's controls taken by look, so the tests can compare them after the
// dialog is gone.
struct Shown {
    std::vector<std::string> drivers;
    // -2 is neither a position nor the -1 of an empty selection, so a snapshot that was never
    // taken cannot pass for either.
    int driver_index = -2;
    int enabled[6] = {}; // controls 143..148
    std::vector<std::string> audio, video;
};
Shown shown; // at the moment the dialog opened
Shown after; // after the steps

// Position of the exact text in the control's list, or -1. Callers expect 0 or more before
// choosing it, because -1 would clear the selection instead.
int index_of(const DlgControlState *s, const char *text)
{
    for (size_t i = 0; i < s->entries.size(); i++) {
        if (s->entries[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Copies the lists and states out of the page, since the page belongs to the dialog and the tests
// look at the values later.
void look(DlgPage *page, Shown *out)
{
    out->drivers = dlgpage_state(page, RECORDDLG_DRIVER)->entries;
    out->driver_index = dlgpage_index(page, RECORDDLG_DRIVER);
    // Relies on the six control numbers following one another: the driver list lands in enabled[0]
    // and the video bit rate in enabled[5].
    for (int id = RECORDDLG_DRIVER; id <= RECORDDLG_VIDEO_BITRATE; id++) {
        out->enabled[id - RECORDDLG_DRIVER] = dlgpage_enabled(page, id);
    }
    out->audio = dlgpage_state(page, RECORDDLG_AUDIO_CODEC)->entries;
    out->video = dlgpage_state(page, RECORDDLG_VIDEO_CODEC)->entries;
}

// The test's user in the save dialog. It records the question, takes a snapshot as the dialog
// opened, works the controls, takes a second one and returns the name. The controls keep their
// effect even when the name is empty and the save is cancelled.
std::string media_answer(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    questions++;
    asked_in_save++;
    last_question = question;
    // The driver controls exist as a page here, without GTK widgets, which is what lets these
    // tests do without a display.
    DlgPage *page = recorddlg_open_media_page();
    if (!page) {
        ADD_FAILURE() << "the save dialog has no driver controls";
        return std::string();
    }
    // A second question within one command means the first answer was refused. The next prepared
    // step is taken then; with none left, the same step is played again.
    if (asked_in_save > 1 && !next_steps.empty()) {
        media_step = next_steps.front();
        next_steps.erase(next_steps.begin());
    }
    look(page, &shown);
    if (media_step.driver && !media_step.driver[0]) {
        dlgpage_choose(page, RECORDDLG_DRIVER, -1);
    } else if (media_step.driver) {
        int at = index_of(dlgpage_state(page, RECORDDLG_DRIVER), media_step.driver);
        EXPECT_GE(at, 0) << media_step.driver;
        dlgpage_choose(page, RECORDDLG_DRIVER, at);
    }
    // Comes after the driver, because the format control is off until the movie driver is chosen.
    if (media_step.format) {
        int at = index_of(dlgpage_state(page, RECORDDLG_FORMAT), media_step.format);
        EXPECT_GE(at, 0) << media_step.format;
        dlgpage_choose(page, RECORDDLG_FORMAT, at);
    }
    look(page, &after);
    return media_step.name;
}

// Gives each test the dialog's first-use state: fresh settings, the graphics drivers registered, a
// small canvas and a directory of its own. The answers of media_answer and box_answer replace the
// file selector and the message boxes.
class MediaDialog : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        // Both sets of settings must be registered before resources_set_defaults gives them their
        // values.
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(gfxtest::register_fake_sound_settings(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        gfxoutput_open_log();
        screenshot_init();
        screenshot_set_machine_fill(gfxtest::fill);
        gfxoutput_init();
        // The dialog remembers the last driver between openings; without this a test would start
        // with the choice of the one before.
        recorddlg_forget();
        boxes.clear();
        questions = 0;
        media_step = MediaStep();
        next_steps.clear();
        filesel_set_test_answer(media_answer);
        mainwin_set_box_answer(box_answer);
    }
    // The hooks go first, then a recording still running is stopped while the drivers are there to
    // close its file, and only then are the drivers shut down. The fake sound settings are freed
    // after the base class has finished with the resources.
    void TearDown() override
    {
        filesel_set_test_answer(nullptr);
        mainwin_set_box_answer(nullptr);
        screenshot_stop_recording();
        screenshot_set_machine_fill(nullptr);
        gfxoutput_shutdown();
        recorddlg_forget();
        uitest::UiSettings::TearDown();
        gfxtest::free_fake_sound_settings();
    }

    // One run of the command over the test canvas.
    int save(const MediaStep &s)
    {
        // Returns the command's own result: 0 for a save or a cancel, -1 when writing failed.
        // asked_in_save is cleared so that the first question plays this step and not one of
        // next_steps.
        media_step = s;
        asked_in_save = 0;
        return recorddlg_media_save(nullptr, canvas_.get());
    }

    // Reads an integer setting. -1 is what a test sees after an unknown name, next to the failure
    // added here.
    static int get(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }

    // The size is checked again where ImageMagick reads the pictures back as "64 40".
    gfxtest::Canvas canvas_{64, 40, gfxtest::make_palette(16)};
    test::TempDir dir_;
};

TEST_F(MediaDialog, FirstUseHasPngChosenAndWritesAPng)
{
    // Neither list is touched, so the driver used is the one the dialog preselected.
    EXPECT_EQ(save({nullptr, nullptr, dir_.file("shot")}), 0);
    ASSERT_EQ(questions, 1);
    EXPECT_STREQ(last_question.title, "Save media image");
    EXPECT_EQ(last_question.mode, FILESEL_MODE_SAVE);
    std::vector<std::string> drivers;
    // gfxoutput_next_driver takes no argument and goes on from where the last call stood, so the
    // walk is finished before anything else uses it.
    for (GfxoutputDriver *d = gfxoutput_first_driver(); d; d = gfxoutput_next_driver()) {
        drivers.push_back(d->display_name);
    }
    EXPECT_EQ(shown.drivers, drivers) << "every driver in registration order";
    ASSERT_GE(shown.driver_index, 0) << "a driver is chosen when the dialog opens";
    EXPECT_EQ(shown.drivers[static_cast<size_t>(shown.driver_index)], "PNG screenshot");
    // Starts at 1 because enabled[0] is the driver list itself, which is not checked here.
    for (int i = 1; i < 6; i++) {
        EXPECT_EQ(shown.enabled[i], 0) << "control " << RECORDDLG_DRIVER + i << " is off without FFMPEG";
    }
    EXPECT_TRUE(boxes.empty());
    std::string bytes = test::read_file(dir_.file("shot.png"));
    ASSERT_GE(bytes.size(), 4u);
    // A PNG file starts with the byte 0x89, so the letters are at offsets 1 to 3.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(recorddlg_driver_name(), "PNG screenshot");
}

TEST_F(MediaDialog, TheNamesExtensionChoosesItsDriver)
{
    // In the first four rows the typed extension wins over the list, even over an empty selection,
    // and "c.PCX" shows that case does not matter. In the last row ".txt" belongs to no driver, so
    // the chosen BMP driver is used and its extension is added behind.
    struct Case {
        const char *list; // the list's choice (null: untouched)
        const char *typed;
        const char *magic; // at offset 0 of the file written
        const char *driver_after;
    } cases[] = {
        {nullptr, "a.bmp", "BM", "BMP screenshot"},
        {"BMP screenshot", "b.png", "\x89PNG", "PNG screenshot"},
        {"PNG screenshot", "c.PCX", "\x0a", "PCX screenshot"},
        {"", "d.ppm", "P3", "PPM screenshot"},
        {"BMP screenshot", "e.txt", "BM", "BMP screenshot"}, // no driver's extension: the list's, appended
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        ASSERT_EQ(save({c.list, nullptr, dir_.file(c.typed)}), 0);
        EXPECT_TRUE(boxes.empty());
        std::string file = dir_.file(c.typed);
        // Only "e.txt" takes this path, as it is written under "e.txt.bmp"; the other names are
        // used as typed.
        if (!test::path_exists(file)) {
            file += ".bmp";
        }
        std::string bytes = test::read_file(file);
        // The beginning of the contents proves which driver wrote the file, which the name alone
        // would not.
        EXPECT_EQ(bytes.substr(0, strlen(c.magic)), c.magic) << file;
        EXPECT_EQ(recorddlg_driver_name(), c.driver_after);
    }
    EXPECT_TRUE(test::path_exists(dir_.file("e.txt.bmp")));
}

TEST_F(MediaDialog, NoDriverSaysSoAndTheDialogAsksAgain)
{
    // The first question is answered with no driver and the name "shot", which is refused; the
    // second takes this step and saves a GIF.
    next_steps = {{"GIF screenshot", nullptr, dir_.file("again")}};
    EXPECT_EQ(save({"", nullptr, dir_.file("shot")}), 0);
    EXPECT_EQ(questions, 2) << "the refusal leaves the dialog open";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No driver selected or selected driver not supported");
    EXPECT_FALSE(test::path_exists(dir_.file("shot")));
    EXPECT_FALSE(test::path_exists(dir_.file("shot.png")));
    // look runs at each question, so shown now describes the second one, before GIF was chosen.
    EXPECT_EQ(shown.driver_index, -1) << "the list as the user left it";
    EXPECT_EQ(test::read_file(dir_.file("again.gif")).substr(0, 3), "GIF") << "the second name is saved";

    // refused, then cancelled: nothing written
    questions = 0;
    // A null driver leaves the selection empty and the empty name cancels, so the refusal is not
    // repeated. The result is still 0, since a cancel is no error.
    next_steps = {{nullptr, nullptr, ""}};
    EXPECT_EQ(save({"", nullptr, dir_.file("none")}), 0);
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(test::path_exists(dir_.file("none")));
    EXPECT_FALSE(test::path_exists(dir_.file("none.gif")));
}

TEST_F(MediaDialog, FfmpegTurnsItsControlsOnAndBmpOff)
{
    if (!gfxoutput_find_driver("FFMPEG")) {
        GTEST_SKIP() << "the ffmpeg libraries did not load (scripts/install-deps.sh installs them)";
    }
    // Set beforehand, since the codec lists compared below are the ones offered for this format.
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "avi"), 0);
    // The save is cancelled, but after was filled before the name was returned and still shows
    // what choosing FFMPEG did to the controls.
    ASSERT_EQ(save({"FFMPEG", nullptr, ""}), 0) << "cancelled";
    for (int i = 1; i < 6; i++) {
        EXPECT_EQ(after.enabled[i], 1) << "control " << RECORDDLG_DRIVER + i;
    }
    EXPECT_EQ(after.audio, (std::vector<std::string>{"MP2", "MP3"}));
    EXPECT_EQ(after.video, (std::vector<std::string>{"MPEG4 (DivX)", "MPEG1", "FFV1 (lossless)"}));
    EXPECT_EQ(recorddlg_driver_name(), "FFMPEG") << "the list's text is remembered even when cancelled";
    EXPECT_TRUE(boxes.empty());

    // the next opening has the movie controls off again until a save
    // found the driver; BMP turns them off
    ASSERT_EQ(save({"BMP screenshot", nullptr, ""}), 0);
    // shown tells how the controls stood on opening and after how they stood once BMP was chosen;
    // both have to be off.
    for (int i = 1; i < 6; i++) {
        EXPECT_EQ(shown.enabled[i], 0) << "no driver was saved with: " << RECORDDLG_DRIVER + i;
        EXPECT_EQ(after.enabled[i], 0) << "BMP: " << RECORDDLG_DRIVER + i;
    }
}

TEST_F(MediaDialog, WavFormatLeavesTheCodecListsAtDefaultAndCodecsAndBitratesAreSetAtOnce)
{
    if (!gfxoutput_find_driver("FFMPEG")) {
        GTEST_SKIP() << "the ffmpeg libraries did not load (scripts/install-deps.sh installs them)";
    }
    // Cancelled with an empty name, yet the format setting keeps the new value, which the next
    // lines check.
    ASSERT_EQ(save({"FFMPEG", "wav", ""}), 0);
    const char *format = nullptr;
    ASSERT_EQ(resources_get_string("FFMPEGFormat", &format), 0);
    EXPECT_STREQ(format, "wav") << "set the moment it is chosen";
    EXPECT_EQ(after.audio, (std::vector<std::string>{"(default)"}));
    EXPECT_EQ(after.video, (std::vector<std::string>{"(default)"}));
    EXPECT_EQ(after.enabled[RECORDDLG_AUDIO_CODEC - RECORDDLG_DRIVER], 0);
    EXPECT_EQ(after.enabled[RECORDDLG_VIDEO_CODEC - RECORDDLG_DRIVER], 0);
    // The format list itself has to stay on, or the user could not leave "wav" again.
    EXPECT_EQ(after.enabled[RECORDDLG_FORMAT - RECORDDLG_DRIVER], 1);

    // the codec lists and bit rates of "avi", straight on the controls
    DlgPage page;
    // The page is built from its description without any dialog around it; it has to be prepared
    // and created before a control can be used.
    dlgpage_prepare(&page, &recorddlg_media_page);
    dlgpage_create(&page);
    ASSERT_EQ(dlgpage_choose(&page, RECORDDLG_DRIVER,
                             index_of(dlgpage_state(&page, RECORDDLG_DRIVER), "FFMPEG")), 0);
    ASSERT_EQ(dlgpage_choose(&page, RECORDDLG_FORMAT, index_of(dlgpage_state(&page, RECORDDLG_FORMAT), "avi")), 0);
    EXPECT_EQ(dlgpage_entry_text(&page, RECORDDLG_AUDIO_CODEC), "MP3") << "the codec the setting names";
    // Choices are made by position in avi's list, where 0 is MP2. The setting gets the codec's
    // number in libavcodec, not the position.
    ASSERT_EQ(dlgpage_choose(&page, RECORDDLG_AUDIO_CODEC, 0), 0);
    EXPECT_EQ(get("FFMPEGAudioCodec"), 86016);
    ASSERT_EQ(dlgpage_choose(&page, RECORDDLG_VIDEO_CODEC, 2), 0);
    EXPECT_EQ(get("FFMPEGVideoCodec"), 34);
    ASSERT_EQ(dlgpage_set_text(&page, RECORDDLG_AUDIO_BITRATE, "96000"), 0);
    EXPECT_EQ(get("FFMPEGAudioBitrate"), 96000);
    // The call still succeeds, as the field accepts the text; the value of 96000 from before has
    // to survive it.
    ASSERT_EQ(dlgpage_set_text(&page, RECORDDLG_AUDIO_BITRATE, "fast"), 0);
    EXPECT_EQ(get("FFMPEGAudioBitrate"), 96000) << "a text that is no number writes nothing";
    ASSERT_EQ(dlgpage_set_text(&page, RECORDDLG_VIDEO_BITRATE, "2000000"), 0);
    EXPECT_EQ(get("FFMPEGVideoBitrate"), 2000000);
}

TEST_F(MediaDialog, BmpAppendsItsExtensionUnlessTheNameEndsInIt)
{
    // written must exist after the save and absent must not. The second and third rows would show
    // a doubled extension, and the third also that the ending is compared without regard to case.
    struct Case {
        const char *typed;
        const char *written;
        const char *absent;
    } cases[] = {
        {"shot", "shot.bmp", "shot"},
        {"kept.bmp", "kept.bmp", "kept.bmp.bmp"},
        {"UPPER.BMP", "UPPER.BMP", "UPPER.BMP.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(save({"BMP screenshot", nullptr, dir_.file(c.typed)}), 0);
        std::string bytes = test::read_file(dir_.file(c.written));
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_FALSE(test::path_exists(dir_.file(c.absent)));
    }
    EXPECT_TRUE(boxes.empty());
    // the driver of the last save is selected when the dialog opens again
    ASSERT_EQ(save({nullptr, nullptr, ""}), 0);
    ASSERT_GE(shown.driver_index, 0);
    EXPECT_EQ(shown.drivers[static_cast<size_t>(shown.driver_index)], "BMP screenshot");
}

// Goes through the six picture drivers by name, saves the same canvas with each and checks the
// contents by ImageMagick or, for IFF, by the header.
TEST_F(MediaDialog, EachPictureDriverWritesItsFormatThroughTheDialog)
{
    struct Case {
        const char *driver;
        const char *extension;
        const char *magick; // ImageMagick's name of the format (BMP3: version 3); null: the header
    } cases[] = {
        {"BMP screenshot", "bmp", "BMP3"}, {"GIF screenshot", "gif", "GIF"}, {"IFF screenshot", "iff", nullptr},
        {"PCX screenshot", "pcx", "PCX"}, {"PNG screenshot", "png", "PNG"}, {"PPM screenshot", "ppm", "PPM"},
    };
    bool identify = uitest::have_program("identify");
    int written = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        if (!gfxoutput_find_driver(c.driver)) {
            // Adds a failure and goes on, so one missing driver does not hide the result of the
            // others.
            ADD_FAILURE_AT(__FILE__, __LINE__) << c.driver << " is not registered";
            continue;
        }
        // The name ends in the letters of the extension but without a dot, as in "picture-bmp".
        // That must not count as an extension, so the file becomes "picture-bmp.bmp".
        std::string typed = dir_.file(std::string("picture-") + c.extension);
        ASSERT_EQ(save({c.driver, nullptr, typed}), 0);
        std::string file = typed + "." + c.extension;
        ASSERT_TRUE(test::path_exists(file));
        written++;
        if (!c.magick) {
            // an ILBM picture in an IFF FORM
            std::string bytes = test::read_file(file);
            // An IFF file has "FORM", a length of four bytes and then the type, so "ILBM" is at
            // offset 8 and 12 bytes are needed to read it.
            ASSERT_GE(bytes.size(), 12u);
            EXPECT_EQ(bytes.substr(0, 4), "FORM");
            EXPECT_EQ(bytes.substr(8, 4), "ILBM");
        } else if (identify) {
            test::RunResult r = test::run_program({"identify", "-format", "%m %w %h", file});
            ASSERT_EQ(r.status, 0) << r.err;
            // For the first row the whole text is "BMP3 64 40", which checks the format and the
            // canvas size together.
            EXPECT_EQ(r.out, std::string(c.magick) + " 64 40");
        }
    }
    EXPECT_EQ(written, 6);
    EXPECT_TRUE(boxes.empty());
    if (!identify) {
        // The skip comes last, so the files have been written and the IFF header checked even
        // without ImageMagick.
        GTEST_SKIP() << "ImageMagick is absent (scripts/install-deps.sh installs it): the files were not read back";
    }
}

TEST_F(MediaDialog, AFailedSaveNamesTheFile)
{
    // The folder does not exist, so the driver cannot create the file. The message has to give the
    // full name with ".png", not the name as typed.
    ASSERT_EQ(save({"PNG screenshot", nullptr, dir_.file("no-such-folder/shot")}), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot write screenshot file `" + dir_.file("no-such-folder/shot.png") + "'.");
}

TEST_F(MediaDialog, WhileAMovieRecordsTheCommandStopsItWithoutADialog)
{
    if (!gfxoutput_find_driver("FFMPEG")) {
        GTEST_SKIP() << "the ffmpeg libraries did not load (scripts/install-deps.sh installs them)";
    }
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "avi"), 0);
    std::string movie = dir_.file("movie.avi");
    // The command returns while the movie is still recording; 0 here means that it was started.
    ASSERT_EQ(save({"FFMPEG", nullptr, movie}), 0);
    ASSERT_EQ(screenshot_is_recording(), 1) << "the movie started";
    EXPECT_TRUE(boxes.empty());
    // the sound device's part: the file opens once the audio side is there
    FfmpegdrvAudioInput *input = nullptr;
    ASSERT_EQ(ffmpegdrv_create_audio_stream(44100, 1, &input), 0);
    for (int frame = 0; frame < 5; frame++) {
        ASSERT_EQ(screenshot_record_frame(), 0);
    }
    // Something has to stand in the status bar for the check of the empty text to mean anything.
    statusbar_set_text("Recording");
    ASSERT_EQ(questions, 1);
    // The command goes through the main window's dispatcher here and not through save(), which
    // also covers the accelerator form of the number.
    mainwin_command(UI_ACCEL + 163, 0, nullptr); // Alt+C
    EXPECT_EQ(questions, 1) << "no dialog";
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_STREQ(statusbar_text(), "") << "the recording message is cleared";
    std::string bytes = test::read_file(movie);
    ASSERT_GE(bytes.size(), 12u);
    // An AVI file has "RIFF", a length of four bytes and then "AVI ", so the stop left a file with
    // its header written.
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");

    // not recording: the menu item asks again
    media_step = MediaStep();
    mainwin_command(163, 0, nullptr);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(mainwin_command_available(163), 1);
}

// --- the sound recording dialog

std::vector<std::string> writes; // "Name=value" in the order written
// Storage behind the fake recording settings. The setters keep a copy of their own in each, which
// TearDown frees.
char *record_name, *record_arg;
int sound_on;

// Stands in for the sound system's setter: it replaces the stored copy and notes the write. A null
// value is kept as null and shows as "(null)" in writes, apart from an empty one.
int set_record_name(const char *value, void *param)
{
    (void)param;
    free(record_name);
    record_name = value ? strdup(value) : nullptr;
    writes.push_back(std::string("SoundRecordDeviceName=") + (value ? value : "(null)"));
    return 0;
}

// Works as set_record_name does, for the file name. Both add to the one list, so the order between
// the settings can be checked.
int set_record_arg(const char *value, void *param)
{
    (void)param;
    free(record_arg);
    record_arg = value ? strdup(value) : nullptr;
    writes.push_back(std::string("SoundRecordDeviceArg=") + (value ? value : "(null)"));
    return 0;
}

// Notes the write even when the value does not change, so "Sound=1" shows up in each recording the
// test starts.
int set_sound(int value, void *param)
{
    (void)param;
    sound_on = value;
    writes.push_back("Sound=" + std::to_string(value));
    return 0;
}

// The setters are named in the table, so each change made through the resources passes through
// them. The entry with a null name ends it.
const ResourceStringDecl record_strings[] = {
    {"SoundRecordDeviceName", "", RES_EVENT_NONE, nullptr, &record_name, set_record_name, nullptr},
    {"SoundRecordDeviceArg", "", RES_EVENT_NONE, nullptr, &record_arg, set_record_arg, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};
// Only Sound is needed as a number; the null entry ends this table too.
const ResourceIntDecl record_ints[] = {
    {"Sound", 0, RES_EVENT_NONE, 0, &sound_on, set_sound, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// What the user does in the sound dialog, applied by play_sound in the order format, file, browse,
// answer. The defaults change nothing and press OK.
struct SoundStep {
    int format = -1; // entry to choose; -1 leaves it
    const char *file = nullptr; // text typed; null leaves it
    int browse = 0;  // use the button (the selector answers browse_path)
    int answer = DLGVIEW_OK;
};
SoundStep sound_step;
std::string browse_path;
// These three hold the state in which the dialog opened, noted by play_sound before it touches a
// control.
int sound_shown_format;
std::string sound_shown_file;
int sound_shown_enabled;

// Answers the selector that the browse button opens. The path comes back without an extension, so
// the dialog has to add it as it does for a typed name.
std::string browse_answer(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    questions++;
    last_question = question;
    return browse_path;
}

// Called in place of showing the dialog, which is why the widget is ignored and the controls are
// reached through the sheet's first page.
int play_sound(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    DlgPage *page = dlgsheet_page(sheet, 0);
    sound_shown_format = dlgpage_index(page, RECORDDLG_SOUND_FORMAT);
    sound_shown_file = dlgpage_text(page, RECORDDLG_SOUND_FILE);
    // 1 only when the list, the field and the button are all usable.
    sound_shown_enabled = dlgpage_enabled(page, RECORDDLG_SOUND_FORMAT)
                          && dlgpage_enabled(page, RECORDDLG_SOUND_FILE)
                          && dlgpage_enabled(page, RECORDDLG_SOUND_BROWSE);
    if (sound_step.format >= 0) {
        dlgpage_choose(page, RECORDDLG_SOUND_FORMAT, sound_step.format);
    }
    if (sound_step.file) {
        dlgpage_set_text(page, RECORDDLG_SOUND_FILE, sound_step.file);
    }
    if (sound_step.browse) {
        // The chosen path goes into the file field, so a row using the button types no name of its
        // own.
        dlgpage_browse(page, RECORDDLG_SOUND_BROWSE);
    }
    return sound_step.answer;
}

// Replaces the sound system by three recorded settings, so the tests see exactly what the dialog
// writes, and no sound is recorded.
class SoundDialog : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(resources_register_string(record_strings), 0);
        ASSERT_EQ(resources_register_int(record_ints), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // resources_set_defaults has just gone through the setters, so their entries are cleared
        // away.
        writes.clear();
        questions = 0;
        dlgview_set_test_driver(play_sound);
        filesel_set_test_answer(browse_answer);
        statusbar_set_text("");
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        filesel_set_test_answer(nullptr);
        // The base class is finished before the strings are freed, because the registered settings
        // point at these variables.
        uitest::UiSettings::TearDown();
        free(record_name);
        free(record_arg);
        // Set to null as the variables outlive the test, and the setters free the old value at the
        // next start.
        record_name = record_arg = nullptr;
    }
};

TEST_F(SoundDialog, OpensOnWavAppendsTheExtensionAndStopsARunningRecordingFirst)
{
    // 5 + 400 characters, 409 with ".iff", which is long enough to show a name being cut off. It
    // is declared before the table because a row keeps a pointer into it.
    std::string long_name = "/tmp/" + std::string(400, 'n');
    // Each row sets the two settings, plays a step and lists the writes expected. The empty device
    // name comes first, to end a running recording before its file name changes; then the new
    // file, the device that starts with it, and sound turned on. Cancel expects an empty list.
    struct Case {
        const char *what;
        const char *device_before;
        const char *arg_before; // null: absent
        SoundStep step;
        std::string shown_file;
        std::vector<std::string> writes;
    } cases[] = {
        {"AIFF appends .aiff", "aiff", "/tmp/old.aiff", {0, "/tmp/take", 0, DLGVIEW_OK}, "/tmp/old.aiff",
         {"SoundRecordDeviceName=", "SoundRecordDeviceArg=/tmp/take.aiff", "SoundRecordDeviceName=aiff",
          "Sound=1"}},
        {"WAV keeps .wav", "voc", nullptr, {-1, "/tmp/song.WAV", 0, DLGVIEW_OK}, "",
         {"SoundRecordDeviceName=", "SoundRecordDeviceArg=/tmp/song.WAV", "SoundRecordDeviceName=wav",
          "Sound=1"}},
        {"VOC through the browse button", "", "/tmp/a", {2, nullptr, 1, DLGVIEW_OK}, "/tmp/a",
         {"SoundRecordDeviceName=", "SoundRecordDeviceArg=/tmp/chosen.voc", "SoundRecordDeviceName=voc",
          "Sound=1"}},
        {"a long name is kept whole", "", "", {1, long_name.c_str(), 0, DLGVIEW_OK}, "",
         {"SoundRecordDeviceName=", "SoundRecordDeviceArg=" + long_name + ".iff", "SoundRecordDeviceName=iff",
          "Sound=1"}},
        {"Cancel writes nothing", "wav", "/tmp/x.wav", {0, "/tmp/y", 0, DLGVIEW_CANCEL}, "/tmp/x.wav", {}},
    };
    browse_path = "/tmp/chosen";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These calls run through the same setters, so writes is emptied after them to leave only
        // what the dialog does.
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", c.device_before), 0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceArg", c.arg_before), 0);
        writes.clear();
        statusbar_set_text("");
        sound_step = c.step;
        mainwin_command(326, 0, nullptr);
        // The list runs AIFF, IFF, VOC, WAV, so 3 is WAV. It has to be so even in the rows where
        // another device was set before.
        EXPECT_EQ(sound_shown_format, 3) << "always WAV";
        // A null name in the setting has to open as an empty field, which the second row tests.
        EXPECT_EQ(sound_shown_file, c.shown_file);
        EXPECT_EQ(sound_shown_enabled, 1);
        EXPECT_EQ(writes, c.writes);
        // The message belongs to a started recording only; after Cancel the text cleared above
        // must still be empty.
        EXPECT_STREQ(statusbar_text(), c.writes.empty() ? "" : "Sound Recording started...");
    }
    // One row uses the browse button, so a single question for the whole table also shows that
    // typing a name opens no selector.
    ASSERT_EQ(questions, 1);
    EXPECT_STREQ(last_question.title, "Select Sound Record File");
    EXPECT_EQ(last_question.mode, FILESEL_MODE_SAVE);
    EXPECT_EQ(last_question.filter_mask, static_cast<unsigned int>(FILESEL_FILTER_ALL));
    EXPECT_EQ(mainwin_command_available(326), 1);
}

} // namespace
