// The recording commands over the whole machine in this process, on an Xvfb
// display of its own, played through the dialogs on screen: "Save/stop
// media file" (Alt+C typed with xdotool) with "PNG screenshot" chosen in its
// driver list writes the VIC-IIe window's picture to the name given with
// ".png" appended, which ImageMagick reads as the same picture the
// screenshot service saves of that frame; with "FFMPEG" chosen it records a
// movie of picture and sound (the container and codecs chosen in its lists,
// read back with libavformat) until Alt+C stops it without a dialog;
// "Record Sound..." with a name typed into its field records the machine's
// sound, in each of its formats (AIFF, IFF, VOC, WAV), until "Stop Sound
// Recording", and sox reads each back as its type with the sample rate of
// the sound settings. Each test skips without Xvfb (and the reading without
// ImageMagick, sox or the ffmpeg libraries).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/resources.h"
#include "machine/c128mem.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "ui/canvaswin.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/mainwin.h"
#include "ui/recorddlg.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/uimenu.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video/vicii.h"
#include "video/video.h"

namespace {

using uitest::area_of;
using uitest::settle;

// The machine is brought up once per process and shared by these tests, so state such as memory,
// resources and the status text carries over from one to the next. SetUp starts it on first use,
// and TearDown takes back what a test hooked into the dialogs.
class RecordWindows : public ::testing::Test {
protected:
    // GTEST_SKIP and the ASSERT macros return from SetUp at once, and googletest then leaves the
    // test body out but still calls TearDown. What TearDown calls must therefore cope with a
    // machine that was never started.
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        server = uitest::gui_server("ui_record_tests");
        ASSERT_NE(server, nullptr) << "Xvfb or GTK did not come up";
        if (machine_state == 0) {
            // Marked as failed before the attempt: when start_machine gives up half way, the next
            // test stops at the assertion below instead of registering everything a second time.
            machine_state = -1;
            start_machine();
            // An ASSERT inside start_machine returns from that function only, so success has to be
            // read from the test's failure state.
            if (!HasFatalFailure()) {
                machine_state = 1;
            }
        }
        ASSERT_EQ(machine_state, 1) << "the machine did not start";
    }
    void TearDown() override
    {
        // The hooks are process-wide pointers to functions that use this test's globals; left in
        // place they would answer the dialogs of the next test.
        filesel_set_test_answer(nullptr);
        dlgview_set_test_driver(nullptr);
        mainwin_set_box_answer(nullptr);
        if (screenshot_is_recording()) {
            screenshot_stop_recording(); // a test that failed half way
        }
    }

    // 0 before the first attempt, -1 while starting or after a failed start, 1 once the machine
    // runs. Being static it outlives the fixture object, which googletest makes anew for each
    // test.
    static inline int machine_state;
    static inline const uitest::Xvfb *server;

    // Resources are registered first, then set to their defaults, then changed for the tests, and
    // only after that is the machine initialised from them. The keyboard and joystick follow the
    // machine, and the reset with its ten frames comes last.
    static void start_machine()
    {
        test::WholeMachine::register_all();
        // A fatal failure in register_all ends only that call, so it is checked here before going
        // on; the same holds after init below.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // These two come after resources_set_defaults, which would otherwise overwrite them.
        ASSERT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
        gfxoutput_init();
        screenshot_init();
        machine_video_init();
        // The source root is found by cutting this file's path at its last "tests/ui/":
        // "/work/tests/ui/record_window_test.cpp" becomes "/work/", and "data/C128" is added
        // below. The build must pass a path with that part in it, because resize throws when rfind
        // finds nothing.
        std::string source = __FILE__;
        source.resize(source.rfind("tests/ui/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        test::WholeMachine::init(path.c_str());
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(kbd_init(), 0);
        ASSERT_EQ(joystick_init(), 0);
        // The machine has run ten frames before the first test body starts, so no test draws into
        // one that was only just reset.
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        run_frames(10);
    }

    // Runs the machine until n more frames have been dispatched to the user interface, then lets
    // pending window work settle. The count is looked at after each block of 100 passes, so it may
    // go past n. The limit of 1000000 passes, 10000 blocks, keeps a machine that yields no frames
    // from hanging the test; the function then returns without a failure, and the caller's own
    // checks must notice.
    static void run_frames(int n)
    {
        UiFrameCalls *frames = ui_frame_calls();
        int end = frames->dispatches + n;
        for (int passes = 0; frames->dispatches < end && passes < 1000000; passes += 100) {
            maincpu_run_passes(100);
        }
        settle(100);
    }

    // Something to see: a red border, characters of every colour.
    static void draw_picture()
    {
        // The memory configuration is written first, because on a C128 it decides whether stores
        // to 0xd000 and up reach the video registers or the RAM below them.
        c128mem_store(0xff00, 0x00);
        c128mem_store(0xd011, 0x1b);
        c128mem_store(0xd018, 0x14);
        c128mem_store(0xd020, 2);
        c128mem_store(0xd021, 6);
        // Fills 1000 cells, 40 by 25. The character code wraps at 256, so cell 37 gets 259 - 256 =
        // 3, and as 7 is odd, all 256 codes turn up. The colour repeats after 16 cells.
        for (int i = 0; i < 1000; i++) {
            c128mem_store(static_cast<uint16_t>(0x0400 + i), static_cast<uint8_t>(i * 7));
            c128mem_store(static_cast<uint16_t>(0xd800 + i), static_cast<uint8_t>(i & 15));
        }
    }

    // Gives the top-level window around the VIC-IIe's drawing area, or null when the canvas or its
    // area is absent, which the tests assert against before using it.
    static GtkWidget *vic_window()
    {
        VideoCanvas *c = vicii_get_canvas();
        GtkWidget *area = c ? area_of(c) : nullptr;
        return area ? gtk_widget_get_toplevel(area) : nullptr;
    }
};

// --- the media save dialog

std::string media_name;
// Counted up by pick_png and pick_movie, so a test can tell that a dialog opened, or that a
// command ran without one.
int media_questions;
int driver_chosen;

// An entry of a combo box by its text; false when it has none.
bool choose(GtkWidget *combo, const char *text)
{
    // Column 0 of the model holds the text. The index counts rows along with the iterator, since
    // gtk_combo_box_set_active takes a position.
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    int index = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *entry = nullptr;
        gtk_tree_model_get(model, &iter, 0, &entry, -1);
        bool hit = entry && strcmp(entry, text) == 0;
        // gtk_tree_model_get hands out a copy of the string, which is released before either way
        // out of the loop body.
        g_free(entry);
        if (hit) {
            // Setting the active entry emits the combo box's "changed" signal, so the dialog
            // reacts as it would to the user's choice.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
            return true;
        }
        index++;
    }
    return false;
}

// The user picks "PNG screenshot" in the driver list under the file list,
// then gives the name.
std::string pick_png(const FileselQuestion &question, int *autostart_index)
{
    (void)question;
    (void)autostart_index;
    media_questions++;
    // With no widget, or no such entry in the list, driver_chosen ends up 0 and the name is still
    // returned; the test's assertion on driver_chosen reports it.
    GtkWidget *extra = recorddlg_open_media_widget();
    GtkWidget *list = extra ? dlgview_control_widget(extra, RECORDDLG_DRIVER) : nullptr;
    driver_chosen = list && choose(list, "PNG screenshot");
    return media_name;
}

// Text without a newline comes back whole, because find then gives npos and substr takes
// everything.
std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

TEST_F(RecordWindows, PngScreenshotThroughTheMediaDialogIsTheWindowsPicture)
{
    if (!uitest::have_program("identify") || !uitest::have_program("compare")) {
        GTEST_SKIP() << "ImageMagick is absent (scripts/install-deps.sh installs it)";
    }
    GtkWidget *window = vic_window();
    ASSERT_NE(window, nullptr) << "the VIC-IIe has its window";
    draw_picture();
    run_frames(4);
    test::TempDir dir;
    media_name = dir.file("screen");
    filesel_set_test_answer(pick_png);
    if (uitest::have_program("xdotool")) {
        // Alt+C typed into the window
        std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
        // Points xdotool at the test's own Xvfb display instead of the one the tests were started
        // from.
        std::vector<std::string> env = {"DISPLAY=" + server->display()};
        // The window needs the input focus before the key is sent, and the two frames after it let
        // the program handle the focus change.
        test::run_program({"xdotool", "windowfocus", "--sync", id}, env, 10);
        run_frames(2);
        test::run_program({"xdotool", "key", "alt+c"}, env, 10);
        // The key press comes through the X server at a time of its own, so up to 50 frames are
        // run, one by one, until the dialog has asked.
        for (int i = 0; i < 50 && media_questions == 0; i++) {
            run_frames(1);
        }
    } else {
        // Without xdotool the accelerator's command is given directly, which checks the dialog but
        // not the key binding.
        mainwin_command(UI_ACCEL + 163, 0, window);
    }
    ASSERT_EQ(media_questions, 1) << "Alt+C opens the save dialog";
    ASSERT_EQ(driver_chosen, 1) << "the driver list offers PNG";
    std::string file = dir.file("screen.png");
    ASSERT_TRUE(test::path_exists(file)) << "the extension is appended";

    // the same frame saved by the screenshot service itself
    std::string reference = dir.file("reference.png");
    // No frames are run between finding the dialog's file and this save, so both pictures come
    // from the same canvas contents.
    ASSERT_EQ(screenshot_save("PNG", reference.c_str(), vicii_get_canvas()), 0);
    test::RunResult id = test::run_program({"identify", "-format", "%m %w %h", file});
    ASSERT_EQ(id.status, 0) << id.err;
    test::RunResult ref = test::run_program({"identify", "-format", "%m %w %h", reference});
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(id.out.substr(0, 4), "PNG ");
    // The strings hold format, width and height, so their equality also proves the sizes match.
    EXPECT_EQ(id.out, ref.out);
    // compare prints the number of differing pixels on the error stream, and "null:" throws the
    // difference picture away. Its exit status is 0 only for matching pictures.
    test::RunResult diff = test::run_program({"compare", "-metric", "AE", file, reference, "null:"});
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(first_line(diff.err), "0") << "differing pixels";
    EXPECT_FALSE(screenshot_is_recording());
}

// --- a movie through the media save dialog

int movie_choices; // the choices the dialog offered

// The user picks the movie driver, "avi", MP2 sound and MPEG4 pictures.
std::string pick_movie(const FileselQuestion &question, int *autostart_index)
{
    (void)question;
    (void)autostart_index;
    media_questions++;
    GtkWidget *extra = recorddlg_open_media_widget();
    // An empty name stands for Cancel, and movie_choices is left as it was.
    if (!extra) {
        return std::string();
    }
    // Each choose adds 1 for an entry it found, so only a sum of 4 means that the driver, the
    // format and both codecs were offered.
    movie_choices = choose(dlgview_control_widget(extra, RECORDDLG_DRIVER), "FFMPEG")
                    + choose(dlgview_control_widget(extra, RECORDDLG_FORMAT), "avi")
                    + choose(dlgview_control_widget(extra, RECORDDLG_AUDIO_CODEC), "MP2")
                    + choose(dlgview_control_widget(extra, RECORDDLG_VIDEO_CODEC), "MPEG4 (DivX)");
    return media_name;
}

// One stream of the movie as read back; packets is counted while the file is read through.
struct Stream {
    AVMediaType type;
    AVCodecID codec;
    int packets;
};

// Lists the streams in the container's order, so a packet's stream_index is also the index into
// the result. A file that cannot be opened adds a failure and gives an empty list, at which the
// caller's stream checks fail too.
std::vector<Stream> read_movie(const std::string &path)
{
    std::vector<Stream> streams;
    AVFormatContext *input = nullptr;
    // On failure avformat_open_input frees the context itself, so this early return has nothing to
    // close.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return streams;
    }
    // Packets read ahead while probing are kept by libavformat and delivered again by
    // av_read_frame, so the counts below miss none of them.
    EXPECT_GE(avformat_find_stream_info(input, nullptr), 0);
    for (unsigned int i = 0; i < input->nb_streams; i++) {
        streams.push_back({input->streams[i]->codecpar->codec_type, input->streams[i]->codecpar->codec_id, 0});
    }
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(input, packet) >= 0) {
        // Some containers reveal further streams during reading; packets of a stream that was not
        // in the list at the start are left out.
        if (packet->stream_index >= 0 && static_cast<size_t>(packet->stream_index) < streams.size()) {
            streams[static_cast<size_t>(packet->stream_index)].packets++;
        }
        // Needed for skipped packets as well, since av_read_frame gives the caller a reference to
        // the data each time.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return streams;
}

TEST_F(RecordWindows, MovieThroughTheMediaDialogRunsUntilTheCommandStopsIt)
{
    if (!gfxoutput_find_driver("FFMPEG")) {
        GTEST_SKIP() << "the ffmpeg libraries did not load (scripts/install-deps.sh installs them)";
    }
    GtkWidget *window = vic_window();
    ASSERT_NE(window, nullptr);
    draw_picture();
    run_frames(2);
    test::TempDir dir;
    media_name = dir.file("movie.avi");
    media_questions = 0;
    filesel_set_test_answer(pick_movie);
    // The plain menu command starts the movie, while the accelerator form of the same command
    // stops it further down, so both ways in are used.
    mainwin_command(163, 0, window);
    ASSERT_EQ(media_questions, 1);
    EXPECT_EQ(movie_choices, 4) << "driver, format and both codecs offered";
    ASSERT_EQ(screenshot_is_recording(), 1) << "the movie runs";
    run_frames(50);
    // Puts a text in the status bar so that the empty text expected after the stop proves it was
    // cleared.
    statusbar_set_text("Recording");
    mainwin_command(UI_ACCEL + 163, 0, window); // Alt+C
    EXPECT_EQ(media_questions, 1) << "stopped without a dialog";
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_STREQ(statusbar_text(), "");
    run_frames(2);

    std::vector<Stream> streams = read_movie(media_name);
    // -1 marks a kind of stream that was not found, which the assertions below catch before it is
    // used as an index.
    int video = -1, audio = -1;
    for (size_t i = 0; i < streams.size(); i++) {
        if (streams[i].type == AVMEDIA_TYPE_VIDEO) {
            video = static_cast<int>(i);
        } else if (streams[i].type == AVMEDIA_TYPE_AUDIO) {
            audio = static_cast<int>(i);
        }
    }
    ASSERT_GE(video, 0) << "a picture stream";
    ASSERT_GE(audio, 0) << "a sound stream";
    EXPECT_EQ(streams[static_cast<size_t>(video)].codec, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(streams[static_cast<size_t>(audio)].codec, AV_CODEC_ID_MP2);
    // Half of the 50 frames run, which leaves room for frames lost at the start or the end.
    EXPECT_GE(streams[static_cast<size_t>(video)].packets, 25) << "the frames while it ran";
    EXPECT_GT(streams[static_cast<size_t>(audio)].packets, 0);
}

// --- the sound recording dialog

std::string sound_name;
int sound_format = -1; // the entry to choose; -1 leaves WAV
// Counts the calls of type_name, also those that end in Cancel, so the test can see that the
// command opened exactly one dialog.
int sound_rounds;
std::string format_shown;

// Plays the user in the real sound dialog: notes the format it opened with, picks the wanted one,
// types the name and presses OK. Missing controls lead to Cancel, and the test then fails on the
// device or the status text.
int type_name(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    sound_rounds++;
    if (!dialog) {
        return DLGVIEW_CANCEL;
    }
    settle(50);
    GtkWidget *notebook = dlgview_notebook(dialog);
    GtkWidget *page = notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 0) : nullptr;
    GtkWidget *entry = page ? dlgview_control_widget(page, RECORDDLG_SOUND_FILE) : nullptr;
    GtkWidget *format = page ? dlgview_control_widget(page, RECORDDLG_SOUND_FORMAT) : nullptr;
    if (!entry || !format) {
        return DLGVIEW_CANCEL;
    }
    gchar *text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(format));
    // Read before the choice below changes it, and copied because the text belongs to the caller
    // of GTK and is freed next.
    format_shown = text ? text : "";
    g_free(text);
    if (sound_format >= 0) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(format), sound_format);
    }
    gtk_entry_set_text(GTK_ENTRY(entry), sound_name.c_str());
    // The click gives the dialog its answer through the real button, so DLGVIEW_WAIT is returned
    // in place of an answer from here.
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
    return DLGVIEW_WAIT;
}

TEST_F(RecordWindows, SoundRecordingsThroughTheSoundDialogAreReadableBySox)
{
    if (!uitest::have_program("soxi")) {
        GTEST_SKIP() << "sox is absent (scripts/install-deps.sh installs it)";
    }
    GtkWidget *window = vic_window();
    ASSERT_NE(window, nullptr);
    int rate = 0;
    ASSERT_EQ(resources_get_int("SoundSampleRate", &rate), 0);
    // entry is the format's position in the list and frames is how long to record. The first row
    // leaves the format alone to test the one preselected; the last types the extension already,
    // which must not be doubled.
    struct Case {
        int entry;
        const char *typed;
        const char *device;
        const char *file;
        const char *sox_type;
        int frames;
    } cases[] = {
        {-1, "take", "wav", "take.wav", "wav", 50},
        {0, "take", "aiff", "take.aiff", "aiff", 25},
        {1, "take", "iff", "take.iff", "8svx", 25},
        {2, "take.voc", "voc", "take.voc", "voc", 25},
    };
    test::TempDir dir;
    dlgview_set_test_driver(type_name);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        sound_name = dir.file(c.typed);
        sound_format = c.entry;
        // Compared as a difference, because the counter runs on through all the rows.
        int rounds = sound_rounds;
        mainwin_command(326, 0, window);
        ASSERT_EQ(sound_rounds, rounds + 1);
        EXPECT_EQ(format_shown, "WAV") << "the dialog always opens on WAV";
        const char *device = nullptr;
        ASSERT_EQ(resources_get_string("SoundRecordDeviceName", &device), 0);
        EXPECT_STREQ(device, c.device);
        EXPECT_STREQ(statusbar_text(), "Sound Recording started...");
        run_frames(c.frames);
        mainwin_command(327, 0, window);
        EXPECT_STREQ(statusbar_text(), "Sound Recording stopped...");
        run_frames(2); // the sound system closes the file at its next step

        std::string file = dir.file(c.file);
        ASSERT_TRUE(test::path_exists(file)) << "the extension is appended once";
        test::RunResult type = test::run_program({"soxi", "-t", file});
        ASSERT_EQ(type.status, 0) << type.err;
        EXPECT_EQ(first_line(type.out), c.sox_type);
        test::RunResult r = test::run_program({"soxi", "-r", file});
        ASSERT_EQ(r.status, 0) << r.err;
        // atoi stops at the newline that soxi prints after the number.
        EXPECT_EQ(atoi(r.out.c_str()), rate);
        // sox decodes the whole file (a VOC file's header holds no length)
        test::RunResult stat = test::run_program({"sox", file, "-n", "stat"});
        ASSERT_EQ(stat.status, 0) << stat.err;
        // sox writes its statistics to the error stream, so the count is looked for there, and the
        // number is taken from just behind the label.
        size_t at = stat.err.find("Samples read:");
        ASSERT_NE(at, std::string::npos) << stat.err;
        long samples = atol(stat.err.c_str() + at + strlen("Samples read:"));
        // At 50 frames a second, 25 frames at 44100 Hz are 22050 samples; the last division asks
        // for more than half of that, 11025, so a late start does not fail the test.
        EXPECT_GT(samples, static_cast<long>(rate) * c.frames / 50 / 2) << "about " << c.frames << " frames of sound";
    }
}

} // namespace
