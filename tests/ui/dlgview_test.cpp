// The settings dialogs on screen, in this process on an Xvfb display: the
// user's clicks on the GTK controls reach the model and the buttons end the
// dialog as the model says. The datasette dialog (no tabs, no Apply) writes
// what its widgets were set to and shows its texts in the current language;
// a sheet with tabs writes a page when its tab is left, stays on a page that
// refuses OK and opens again on the page it was left on; a browse button
// puts the chosen path into its field; the media save dialog's driver list
// turns the movie controls on and off. Each test skips when Xvfb is absent.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/resources.h"
#include "serial/datasette.h"
#include "tests/ui/uidisplay.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "ui/datasettedlg.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/langres.h"
#include "ui/recorddlg.h"
#include "ui/uimenu.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

namespace {

using uitest::settle;

int rounds; // calls of the driver in this test

// Opens real windows on the test display. The tests install a driver that the dialog calls while
// it is up; the driver acts on the GTK widgets and presses a button, and the test then checks the
// settings and the values the driver noted.
class DlgViewScreen : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        // Tested before anything is set up. GTEST_SKIP() leaves SetUp() and the test body does not
        // run, but gtest still calls TearDown().
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        uitest::UiSettings::SetUp();
        // Fails instead of skipping: the program is there, so a display that does not come up is
        // an error.
        ASSERT_NE(uitest::gui_server("ui_tests"), nullptr) << "Xvfb or GTK did not come up";
        rounds = 0;
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        filesel_set_test_answer(nullptr);
        // A test can stop while the language is German. The setting is put back here, before the
        // base fixture takes its settings down.
        resources_set_string("Language", "en");
        uitest::UiSettings::TearDown();
    }

    // -1 is returned when the name is unknown; the failure is recorded and the test goes on.
    static int get(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
};

// Gives null when the dialog has no notebook, so callers that look up controls on the page get the
// result of a lookup on null.
GtkWidget *page_widget(GtkWidget *dialog, int index)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    return notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), index) : nullptr;
}

// Presses the button as a user would, so the dialog's own handlers decide what happens. A driver
// that uses it returns DLGVIEW_WAIT afterwards and leaves the ending to those handlers.
void click(GtkWidget *dialog, int response)
{
    GtkWidget *button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr) << response;
    gtk_button_clicked(GTK_BUTTON(button));
}

// GTK returns a new string that the caller must free, or null when no entry is active; null
// becomes an empty string here.
std::string combo_text(GtkWidget *combo)
{
    gchar *text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// --- the datasette dialog

struct DatasetteSeen {
    std::string title;
    // -1 means that the driver never got as far as reading the value, which neither 0 nor 1 could
    // show.
    int tabs = -1;
    int has_apply = -1;
    int reset = -1;
    std::string tuning, gap;
} datasette_seen;

// Does the same in every call: it notes what the controls show, changes all three and ends the
// dialog. Only the way of ending differs, chosen by the count in rounds, so the test can compare
// OK with the two ways of giving up.
int datasette_user(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    settle(50);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) {
        return DLGVIEW_CANCEL;
    }
    DatasetteSeen &s = datasette_seen;
    s.title = gtk_window_get_title(GTK_WINDOW(dialog));
    // A dialog without tabs still keeps its page in a notebook; the tabs are merely hidden.
    s.tabs = gtk_notebook_get_show_tabs(GTK_NOTEBOOK(dlgview_notebook(dialog)));
    s.has_apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_APPLY) != nullptr;
    GtkWidget *page = page_widget(dialog, 0);
    GtkWidget *reset = dlgview_control_widget(page, DATASETTEDLG_RESET_WITH_CPU);
    GtkWidget *tuning = dlgview_control_widget(page, DATASETTEDLG_SPEED_TUNING);
    GtkWidget *gap = dlgview_control_widget(page, DATASETTEDLG_ZERO_GAP_DELAY);
    EXPECT_TRUE(reset && tuning && gap);
    // An EXPECT does not stop the function, and ASSERT cannot be used where a value is returned.
    // This leaves before a missing widget is used.
    if (!reset || !tuning || !gap) {
        return DLGVIEW_CANCEL;
    }
    s.reset = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(reset));
    s.tuning = combo_text(tuning);
    s.gap = combo_text(gap);
    // Set to the opposite of what was read, so the check box is sure to differ from its setting.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(reset), !s.reset);
    // These are positions in the lists: entry 6 of the tuning list stands for 6, and entry 0 of
    // the gap list for 1000.
    gtk_combo_box_set_active(GTK_COMBO_BOX(tuning), 6);
    gtk_combo_box_set_active(GTK_COMBO_BOX(gap), 0);
    // The test opens the dialog three times: the first call ends with OK, the second with Cancel
    // and the third with the close box.
    switch (rounds++) {
    case 0:
        click(dialog, GTK_RESPONSE_OK);
        break;
    case 1:
        click(dialog, GTK_RESPONSE_CANCEL);
        break;
    default:
        gtk_window_close(GTK_WINDOW(dialog)); // the close box
        break;
    }
    // The button or the close request has already been given through GTK, so the driver must not
    // name an answer of its own.
    return DLGVIEW_WAIT;
}

TEST_F(DlgViewScreen, DatasetteDialogWritesWhatItsControlsWereSetTo)
{
    ASSERT_EQ(datasette_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_int("DatasetteResetWithCPU", 1), 0);
    ASSERT_EQ(resources_set_int("DatasetteSpeedTuning", 2), 0);
    // 12345 is not what the list shows: the dialog opens with "20000". The test thus covers a
    // value that does not match an entry.
    ASSERT_EQ(resources_set_int("DatasetteZeroGapDelay", 12345), 0);
    dlgview_set_test_driver(datasette_user);
    mainwin_command(236, 0, nullptr);
    EXPECT_EQ(datasette_seen.title, "Datasette Settings");
    EXPECT_EQ(datasette_seen.tabs, 0) << "a dialog, not a sheet";
    EXPECT_EQ(datasette_seen.has_apply, 0);
    EXPECT_EQ(datasette_seen.reset, 1);
    EXPECT_EQ(datasette_seen.tuning, "2");
    EXPECT_EQ(datasette_seen.gap, "20000");
    EXPECT_EQ(get("DatasetteResetWithCPU"), 0);
    EXPECT_EQ(get("DatasetteSpeedTuning"), 6);
    EXPECT_EQ(get("DatasetteZeroGapDelay"), 1000);

    // the same clicks, then Cancel or the close box: nothing changes
    for (const char *how : {"Cancel", "close box"}) {
        // The dialog now opens with 0, 6 and 1000, and the driver turns the check box on while
        // choosing 6 and 1000 again. DatasetteResetWithCPU staying 0 is therefore the check that
        // proves nothing was written.
        SCOPED_TRACE(how);
        mainwin_command(236, 0, nullptr);
        EXPECT_EQ(datasette_seen.reset, 0);
        EXPECT_EQ(datasette_seen.gap, "1000");
        EXPECT_EQ(get("DatasetteResetWithCPU"), 0);
        EXPECT_EQ(get("DatasetteSpeedTuning"), 6);
        EXPECT_EQ(get("DatasetteZeroGapDelay"), 1000);
    }
    // One call per opening: each of the three endings closed the dialog at the first attempt.
    EXPECT_EQ(rounds, 3);
}

// The texts of the dialog in the current language.
struct LanguageSeen {
    std::string title, check, cancel;
} language_seen;

// Only reads, so it can end the dialog with its return value and needs no click.
int read_texts(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    language_seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    GtkWidget *reset = dlgview_control_widget(page_widget(dialog, 0), DATASETTEDLG_RESET_WITH_CPU);
    language_seen.check = reset ? gtk_button_get_label(GTK_BUTTON(reset)) : "";
    GtkWidget *cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    language_seen.cancel = cancel ? gtk_button_get_label(GTK_BUTTON(cancel)) : "";
    return DLGVIEW_CANCEL;
}

TEST_F(DlgViewScreen, TextsFollowTheLanguage)
{
    ASSERT_EQ(datasette_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    dlgview_set_test_driver(read_texts);
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    mainwin_command(236, 0, nullptr);
    // Switched back only after the German dialog has closed. The next opening has to look its
    // texts up again and show them in English.
    resources_set_string("Language", "en");
    EXPECT_EQ(language_seen.title, "Datasette Einstellungen");
    EXPECT_EQ(language_seen.check, "_Reset Datasette mit CPU") << "'&' marks the mnemonic";
    EXPECT_EQ(language_seen.cancel, "_Abbrechen");
    mainwin_command(236, 0, nullptr);
    EXPECT_EQ(language_seen.title, "Datasette Settings");
    EXPECT_EQ(language_seen.check, "_Reset Datasette with CPU");
}

// --- a sheet with tabs

int left_value, apply_value, radio_value;

// Accepts negative numbers as well, so the refusal in the sheet test comes from the page and not
// from the setter.
int set_value(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// ViewRadio starts at 7, the last of the choices, so a dialog that simply checked the first button
// would be noticed.
const ResourceIntDecl sheet_settings[] = {
    {"ViewLeft", 0, RES_EVENT_NONE, 0, &left_value, set_value, &left_value},
    {"ViewApply", 0, RES_EVENT_NONE, 0, &apply_value, set_value, &apply_value},
    {"ViewRadio", 7, RES_EVENT_NONE, 0, &radio_value, set_value, &radio_value},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// Value, text id and literal text; with id 0 the literal is shown. Value and position differ: 7 is
// button 2, counted from 0. The row with the null text ends the list.
const DlgChoice radio_choices[] = {{5, 0, "five"}, {6, 0, "six"}, {7, 0, "seven"}, {0, 0, nullptr}};

// The ids are what the driver uses to find the widgets: 1 is the number field and 3 the box that
// holds the radio buttons.
const DlgControl left_controls[] = {
    {.id = 1, .kind = DLG_NUMBER, .text_id = IDS_FFMPEG_BITRATE, .setting = "ViewLeft"},
    {.id = 3, .kind = DLG_RADIO, .text_id = IDS_FFMPEG_FORMAT, .setting = "ViewRadio", .choices = radio_choices},
    {.id = 0, .kind = DLG_END},
};
const DlgControl apply_controls[] = {
    {.id = 2, .kind = DLG_NUMBER, .text_id = IDS_FFMPEG_BITRATE, .setting = "ViewApply"},
    {.id = 0, .kind = DLG_END},
};

// The page's write hook; a result other than 0 refuses OK and keeps the dialog open. It looks at
// the setting itself and not at the field, so it depends on the bound rows having been written
// before it is called.
int refuse_negative(DlgPage *page)
{
    (void)page;
    return apply_value < 0 ? 1 : 0;
}

// The two pages differ in when they write: this one as soon as its tab is left, the next one only
// at OK or Apply.
const DlgPageDesc left_page = {.title_id = IDS_TAPE, .controls = left_controls, .write_moment = DLG_WRITE_ON_LEAVE};
const DlgPageDesc apply_page = {.title_id = IDS_JOYSTICK,
                                .controls = apply_controls,
                                .write_moment = DLG_WRITE_ON_APPLY,
                                .write = refuse_negative};
const DlgPageDesc *const sheet_pages[] = {&left_page, &apply_page, nullptr};
// Must outlive the dialog, because the sheet stores the index of its last page here and reads it
// at the next opening.
int remembered_page;
const DlgSheetDesc tabbed_sheet = {
    .title_id = IDS_VIDEO_SETTINGS, .pages = sheet_pages, .flags = DLG_SHEET_TABS, .remembered_page = &remembered_page};

struct SheetSeen {
    int radio_shown = -1; // the button checked at the start
    int left_after_switch = -1;
    int page_after_refusal = -1;
    int has_apply = -1;
    int start_page = -1;
} sheet_seen;

// Replaces the whole text of the field, as if the old value had been deleted first.
void type_into(GtkWidget *page, int id, const char *text)
{
    GtkWidget *entry = dlgview_control_widget(page, id);
    ASSERT_NE(entry, nullptr) << id;
    gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// Plays three calls over two openings: calls 0 and 1 belong to the first dialog, because its OK is
// refused, and call 2 to the second. The test does not reset rounds in between.
int sheet_user(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    settle(50);
    GtkWidget *notebook = dlgview_notebook(dialog);
    switch (rounds++) {
    case 0:
        sheet_seen.has_apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_APPLY) != nullptr;
        sheet_seen.start_page = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
        {
            GtkWidget *box = dlgview_control_widget(page_widget(dialog, 0), 3);
            // GTK returns a new list of the box's children. Only the list is freed further down;
            // the buttons still belong to the box.
            GList *buttons = box ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
            int i = 0;
            for (GList *b = buttons; b; b = b->next, i++) {
                if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b->data))) {
                    sheet_seen.radio_shown = i;
                }
            }
            // the user checks "six"
            if (g_list_length(buttons) >= 2) {
                // Button 1 stands for value 6. Like the number, it is written when the tab is
                // left.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_list_nth_data(buttons, 1)), TRUE);
            }
            g_list_free(buttons);
        }
        type_into(page_widget(dialog, 0), 1, "77");
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 1);
        settle(50);
        // Read while the dialog is still open, so 77 can only come from the change of tab and not
        // from a button.
        sheet_seen.left_after_switch = left_value;
        type_into(page_widget(dialog, 1), 2, "-5");
        // Goes back to the first page before OK, so the sheet itself has to bring the refusing
        // page to the front.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 0);
        click(dialog, GTK_RESPONSE_OK);
        return DLGVIEW_WAIT;
    case 1:
        // OK was refused: the dialog is still up, on the refusing page
        sheet_seen.page_after_refusal = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
        click(dialog, GTK_RESPONSE_CANCEL);
        return DLGVIEW_WAIT;
    default:
        sheet_seen.start_page = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
        click(dialog, GTK_RESPONSE_CANCEL);
        return DLGVIEW_WAIT;
    }
}

TEST_F(DlgViewScreen, TabsWriteWhenLeftAndARefusingPageStaysInFront)
{
    ASSERT_EQ(resources_register_int(sheet_settings), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    // A global that an earlier run may have changed; the first opening must start on page 0.
    remembered_page = 0;
    dlgview_set_test_driver(sheet_user);
    EXPECT_EQ(dlgview_run(&tabbed_sheet, nullptr), 0) << "ended with Cancel";
    EXPECT_EQ(sheet_seen.has_apply, 1);
    // Position 2 belongs to the default value 7.
    EXPECT_EQ(sheet_seen.radio_shown, 2) << "the button of the setting's value";
    EXPECT_EQ(sheet_seen.left_after_switch, 77) << "the tab left wrote its page";
    EXPECT_EQ(radio_value, 6);
    EXPECT_EQ(sheet_seen.page_after_refusal, 1);
    // OK was refused once and Cancel ended the dialog. A third call would mean that the Cancel was
    // not accepted.
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(left_value, 77) << "kept after Cancel";
    EXPECT_EQ(apply_value, -5) << "the refusing page wrote its own value, as its table says";
    EXPECT_EQ(remembered_page, 1);

    // The same sheet again without a reset, so the index stored at the end of the first run is
    // used.
    EXPECT_EQ(dlgview_run(&tabbed_sheet, nullptr), 0);
    EXPECT_EQ(sheet_seen.start_page, 1) << "opens on the page it was left on";
}

// --- the sound dialog's browse button

char *record_arg;

// Keeps its own copy of the text and frees the one before; free() accepts the null of the first
// call. param is not needed, since this setter serves a single setting.
int set_arg(const char *value, void *param)
{
    (void)param;
    free(record_arg);
    record_arg = value ? strdup(value) : nullptr;
    return 0;
}

const ResourceStringDecl arg_setting[] = {
    {"SoundRecordDeviceArg", "", RES_EVENT_NONE, nullptr, &record_arg, set_arg, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// Takes the place of the file selector, so no second window opens and nothing in the path has to
// exist.
std::string chosen_path(const FileselQuestion &question, int *autostart_index)
{
    (void)question;
    (void)autostart_index;
    return "/tmp/picked/take";
}

struct SoundSeen {
    std::string format, file_before, file_after;
} sound_seen;

int sound_user(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    settle(50);
    GtkWidget *page = page_widget(dialog, 0);
    GtkWidget *format = dlgview_control_widget(page, RECORDDLG_SOUND_FORMAT);
    GtkWidget *file = dlgview_control_widget(page, RECORDDLG_SOUND_FILE);
    GtkWidget *browse = dlgview_control_widget(page, RECORDDLG_SOUND_BROWSE);
    EXPECT_TRUE(format && file && browse);
    if (!format || !file || !browse) {
        return DLGVIEW_CANCEL;
    }
    sound_seen.format = combo_text(format);
    sound_seen.file_before = gtk_entry_get_text(GTK_ENTRY(file));
    gtk_button_clicked(GTK_BUTTON(browse));
    sound_seen.file_after = gtk_entry_get_text(GTK_ENTRY(file));
    // Checks both sides: a path that reached only the widget would be lost at OK, since the model
    // is what gets written.
    EXPECT_EQ(dlgpage_text(dlgsheet_page(sheet, 0), RECORDDLG_SOUND_FILE), sound_seen.file_after)
        << "the model has what the field shows";
    click(dialog, GTK_RESPONSE_CANCEL);
    return DLGVIEW_WAIT;
}

TEST_F(DlgViewScreen, BrowseButtonPutsThePathIntoItsField)
{
    ASSERT_EQ(resources_register_string(arg_setting), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_string("SoundRecordDeviceArg", "/tmp/before.wav"), 0);
    dlgview_set_test_driver(sound_user);
    filesel_set_test_answer(chosen_path);
    // The driver ends with Cancel, for which the function returns 0.
    EXPECT_EQ(dlg_sound_record(nullptr), 0);
    EXPECT_EQ(sound_seen.format, "WAV");
    EXPECT_EQ(sound_seen.file_before, "/tmp/before.wav");
    EXPECT_EQ(sound_seen.file_after, "/tmp/picked/take");
    EXPECT_STREQ(record_arg, "/tmp/before.wav") << "Cancel wrote nothing";
    // The string belongs to this test, not to the fixture. The null matters because the registered
    // setting still refers to this variable until TearDown().
    free(record_arg);
    record_arg = nullptr;
}

// --- the media save dialog's driver list

struct MediaSeen {
    // -1 marks a state that was never read; the driver leaves early when the extra widget is
    // missing.
    int format_on_at_start = -1, format_on_ffmpeg = -1, audio_on_ffmpeg = -1, format_on_bmp = -1;
    int has_widget = 0;
} media_seen;

// Picks an entry by its text, because the positions depend on which drivers are present. Returns 0
// and leaves the choice alone when no entry matches.
int choose_entry(GtkWidget *combo, const char *text)
{
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    int index = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *entry = nullptr;
        // Column 0 holds the text. GTK hands out a copy, so it is compared first and then freed,
        // whether it matches or not.
        gtk_tree_model_get(model, &iter, 0, &entry, -1);
        bool hit = entry && strcmp(entry, text) == 0;
        g_free(entry);
        if (hit) {
            // Changing the active entry sends the signal that a user's choice would send, and so
            // the dialog's handler runs before this returns.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
            return 1;
        }
        index++;
    }
    return 0;
}

// Called where the file selector would open. It finds the controls that the dialog added to the
// selector, changes the driver and notes each time whether the movie controls can be used.
std::string media_user(const FileselQuestion &question, int *autostart_index)
{
    (void)question;
    (void)autostart_index;
    GtkWidget *extra = recorddlg_open_media_widget();
    media_seen.has_widget = extra != nullptr;
    if (!extra) {
        return std::string();
    }
    GtkWidget *driver = dlgview_control_widget(extra, RECORDDLG_DRIVER);
    GtkWidget *format = dlgview_control_widget(extra, RECORDDLG_FORMAT);
    GtkWidget *audio = dlgview_control_widget(extra, RECORDDLG_AUDIO_CODEC);
    // Read before any choice is made: the driver selected at first has no movie formats, so 0 is
    // expected.
    media_seen.format_on_at_start = gtk_widget_get_sensitive(format);
    EXPECT_TRUE(choose_entry(driver, "FFMPEG"));
    media_seen.format_on_ffmpeg = gtk_widget_get_sensitive(format);
    media_seen.audio_on_ffmpeg = gtk_widget_get_sensitive(audio);
    // Changes back to a picture driver, to show that the controls also go off again and do not
    // just come on once.
    EXPECT_TRUE(choose_entry(driver, "BMP screenshot"));
    media_seen.format_on_bmp = gtk_widget_get_sensitive(format);
    return std::string(); // cancelled
}

TEST_F(DlgViewScreen, MediaDriverListTurnsTheMovieControlsOnAndOff)
{
    ASSERT_EQ(gfxoutput_resources_init(), 0);
    // The movie drivers need sound settings that this fixture does not have. They are allocated,
    // so both ways out of the test have to free them.
    ASSERT_EQ(gfxtest::register_fake_sound_settings(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    gfxoutput_init();
    // GTEST_SKIP() leaves the test body at once, so this branch must shut down and free everything
    // itself first.
    if (!gfxoutput_find_driver("FFMPEG")) {
        gfxoutput_shutdown();
        gfxtest::free_fake_sound_settings();
        GTEST_SKIP() << "the ffmpeg libraries did not load (scripts/install-deps.sh installs them)";
    }
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "avi"), 0);
    // Drops a driver remembered from an earlier dialog, so the state at the start does not depend
    // on the order of the tests.
    recorddlg_forget();
    filesel_set_test_answer(media_user);
    EXPECT_EQ(recorddlg_media_save(nullptr, nullptr), 0);
    EXPECT_EQ(media_seen.has_widget, 1);
    EXPECT_EQ(media_seen.format_on_at_start, 0);
    EXPECT_EQ(media_seen.format_on_ffmpeg, 1);
    EXPECT_EQ(media_seen.audio_on_ffmpeg, 1);
    EXPECT_EQ(media_seen.format_on_bmp, 0);
    // The choice is kept although the selector was cancelled. It is forgotten again right after
    // this, so it does not reach other tests.
    EXPECT_EQ(recorddlg_driver_name(), "BMP screenshot");
    recorddlg_forget();
    gfxoutput_shutdown();
    gfxtest::free_fake_sound_settings();
}

} // namespace
