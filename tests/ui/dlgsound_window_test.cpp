// The sound, SID, VIC-II and video settings dialogs on an Xvfb display,
// opened from their items of the emulator window's menu (none of them has
// an accelerator): their widgets show the texts of the language chosen
// (English and German, read from the widgets), and what the user does to
// the widgets, then OK or Cancel, changes the saved settings file as the
// dialogs' tables say. The settings are plain ones registered here.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <time.h>

#include "core/lib.h"
#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-sound.h"
#include "ui/dlg-video.h"
#include "ui/dlgview.h"
#include "ui/mainwin.h"

namespace {

using uitest::settle;

// --- plain settings

struct Plain {
    // The key in the resource registration and in the map built by `saved()`, so it has to match
    // the name the dialogs' code uses.
    const char *name;
    int factory;
};

// These rows feed two places: the registered defaults and the fallback values in `saved()`. A
// changed factory value therefore changes both, and any expected value that relies on it.
const Plain plain_ints[] = {
    {"SoundSampleRate", 44100}, {"SoundBufferSize", 100},     {"SoundOversample", 0},
    {"SoundSpeedAdjustment", 2}, {"SidEngine", 1},            {"SidModel", 0},
    {"SidFilters", 1},           {"SidStereo", 0},            {"SidStereoAddressStart", 0xde00},
    {"SidResidSampling", 0},     {"SidResidPassband", 90},    {"SidHardSIDMain", 0},
    {"SidHardSIDRight", 1},      {"ColorGamma", 2200},        {"ColorSaturation", 1000},
    {"ColorContrast", 1000},     {"ColorBrightness", 1000},   {"PALScanLineShade", 667},
    {"PALBlur", 500},            {"PALMode", 0},              {"VICIIExternalPalette", 0},
    {"VICIICheckSsColl", 1},     {"VICIICheckSbColl", 1},     {"VICIINewLuminances", 1},
};
constexpr int PLAIN_INTS = sizeof plain_ints / sizeof plain_ints[0];
// Slot i belongs to row i of `plain_ints`; for example, slot 8 holds SidStereoAddressStart and
// starts as 0xde00 once the defaults are set.
int plain_values[PLAIN_INTS];
char *plain_strings[3];

// Returns 0 when both tables register and -1 otherwise. It only registers: the fixture calls
// `resources_set_defaults` afterwards to bring the values to their factory state.
int register_plain_settings()
{
    // Static, so the table outlives this call. The extra element is for the terminating row with a
    // null name.
    static ResourceIntDecl ints[PLAIN_INTS + 1];
    for (int i = 0; i < PLAIN_INTS; i++) {
        // The address of the slot goes in twice, as the place of the value and as the callback's
        // parameter. That lets one lambda without captures, which converts to a plain function
        // pointer, serve all the integer settings.
        ints[i] = {plain_ints[i].name, plain_ints[i].factory, RES_EVENT_NONE, 0, &plain_values[i],
                   [](int value, void *param) {
                       *static_cast<int *>(param) = value;
                       return 0;
                   },
                   &plain_values[i]};
    }
    ints[PLAIN_INTS] = {nullptr, 0, 0, 0, nullptr, nullptr, nullptr};
    // A null text is stored as an empty one. The lambda captures nothing, since the table needs a
    // plain function pointer; the target string arrives through `param`.
    auto set_text = [](const char *value, void *param) {
        str_set(static_cast<char **>(param), value ? value : "");
        return 0;
    };
    static const ResourceStringDecl strings[] = {
        {"SoundDeviceName", "", RES_EVENT_NONE, nullptr, &plain_strings[0], set_text, &plain_strings[0]},
        {"VICIIPaletteFile", "default", RES_EVENT_NONE, nullptr, &plain_strings[1], set_text, &plain_strings[1]},
        {"VDCPaletteFile", "vdc_deft", RES_EVENT_NONE, nullptr, &plain_strings[2], set_text, &plain_strings[2]},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    // The strings are registered only if the integers were accepted, because && stops at the first
    // failure.
    return resources_register_int(ints) == 0 && resources_register_string(strings) == 0 ? 0 : -1;
}

// --- widgets

// Every text the dialog shows: its title, tab labels, labels (also those of
// buttons and frames) and the entries of its lists.
void collect_texts(GtkWidget *w, std::set<std::string> *out)
{
    // The tests here are separate ifs rather than a chain, because one widget can match several: a
    // combo box and a notebook are containers too, and their children still have to be visited.
    if (GTK_IS_LABEL(w)) {
        // `gtk_label_get_text` gives the text as displayed, without mnemonic underscores or
        // markup, so the wanted texts are written without them.
        out->insert(gtk_label_get_text(GTK_LABEL(w)));
    }
    if (GTK_IS_COMBO_BOX(w)) {
        GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter it;
        // A null or empty model makes `ok` false at the start, and the loop is skipped.
        for (gboolean ok = model && gtk_tree_model_get_iter_first(model, &it); ok;
             ok = gtk_tree_model_iter_next(model, &it)) {
            gchar *text = nullptr;
            // Column 0 must hold strings. The call hands back a newly allocated copy, which is why
            // the text is freed after it goes into the set.
            gtk_tree_model_get(model, &it, 0, &text, -1);
            out->insert(text ? text : "");
            g_free(text);
        }
    }
    if (GTK_IS_NOTEBOOK(w)) {
        for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(w)); i++) {
            GtkWidget *page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(w), i);
            // GTK returns null when the tab has no label widget or one that is not a GtkLabel;
            // such a tab is recorded as an empty text.
            const char *tab = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(w), page);
            out->insert(tab ? tab : "");
        }
    }
    if (GTK_IS_CONTAINER(w)) {
        // `gtk_container_forall` also reaches internal children, which `gtk_container_foreach`
        // leaves out. The set travels as the user data, so the recursion fills a single set and
        // repeated texts collapse into one.
        gtk_container_forall(
            GTK_CONTAINER(w), [](GtkWidget *child, gpointer data) {
                collect_texts(child, static_cast<std::set<std::string> *>(data));
            },
            out);
    }
}

// Pages count from 0. The result is null when the dialog has no notebook or the index is past the
// last page.
GtkWidget *page_widget(GtkWidget *dialog, int index)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    return notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), index) : nullptr;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing control
// is reported here and null is returned, so callers must check the result before using it.
GtkWidget *control(GtkWidget *dialog, int page, int id)
{
    GtkWidget *w = dlgview_control_widget(page_widget(dialog, page), id);
    EXPECT_NE(w, nullptr) << "control " << id << " on page " << page;
    return w;
}

// Unlike `page_widget`, this does not check for a missing notebook, so call it only for dialogs
// that have one.
void show_page(GtkWidget *dialog, int index)
{
    gtk_notebook_set_current_page(GTK_NOTEBOOK(dlgview_notebook(dialog)), index);
}

void set_combo(GtkWidget *dialog, int page, int id, int index)
{
    if (GtkWidget *w = control(dialog, page, id)) {
        // Changing the active entry emits the "changed" signal, so handlers connected to the combo
        // box run as they would for a user's choice.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
    }
}

void click(GtkWidget *dialog, int page, int id)
{
    if (GtkWidget *w = control(dialog, page, id)) {
        // Emits "clicked". On a check box this flips the state, so the outcome depends on the
        // value before: a box that starts at 1 ends at 0, and a second click would bring it back.
        gtk_button_clicked(GTK_BUTTON(w));
    }
}

void type_text(GtkWidget *dialog, int page, int id, const char *text)
{
    if (GtkWidget *w = control(dialog, page, id)) {
        // A combo box with an entry keeps that entry as its child; any other control is taken to
        // be the entry itself. The new text replaces the whole content and is not appended to it.
        GtkWidget *entry = GTK_IS_COMBO_BOX(w) ? gtk_bin_get_child(GTK_BIN(w)) : w;
        gtk_entry_set_text(GTK_ENTRY(entry), text);
    }
}

// The radio button of entry index in a radio group's box.
void click_radio(GtkWidget *dialog, int page, int id, int index)
{
    GtkWidget *box = control(dialog, page, id);
    if (!box) {
        return;
    }
    // The list belongs to the caller, but the widgets in it do not: `g_list_free` releases the
    // list alone, so the button picked from it stays valid.
    GList *buttons = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget *button = static_cast<GtkWidget *>(g_list_nth_data(buttons, static_cast<guint>(index)));
    g_list_free(buttons);
    // An index past the last button gives null. The assertion then leaves this helper only; the
    // calling lambda goes on.
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
}

// Created by the first test that gets that far and kept for the later ones; the fixture does not
// destroy it in `TearDown`.
GtkWidget *main_window;

class SoundVideoWindows : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        // Must be set before GTK starts, since GSettings picks its backend once. The memory
        // backend keeps the run from reading or writing the desktop settings of the user.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        uitest::UiSettings::SetUp();
        ASSERT_NE(uitest::gui_server("ui_tests"), nullptr) << "Xvfb or GTK did not come up";
        // Registration has to come before `resources_set_defaults`, which can only give values to
        // settings that are already known.
        ASSERT_EQ(register_plain_settings(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        if (!main_window) {
            main_window = mainwin_create("Test", 384, 272, 0, nullptr);
            ASSERT_NE(main_window, nullptr);
        }
        settle(200);
    }

    void TearDown() override
    {
        // The table of languages ends with a German case, so the language is put back to English
        // here for whatever runs next.
        resources_set_string("Language", "en");
        uitest::UiSettings::TearDown();
    }

    // Opens the dialog of command from its menu item; once it is mapped,
    // lets act work on it, reads its texts and presses the response's
    // button. A dialog that does not come up within 20 s fails the test.
    std::set<std::string> visit(int command, const std::function<void(GtkWidget *)> &act, gint response)
    {
        // Lives on the stack of `visit`, and the timer below holds a pointer to it. The timer must
        // therefore be removed before `visit` returns.
        struct Visit {
            const std::function<void(GtkWidget *)> *act;
            gint response;
            std::set<std::string> texts;
            int done;
            struct timespec start;
        } v = {&act, response, {}, 0, {}};
        clock_gettime(CLOCK_MONOTONIC, &v.start);
        // Installed before the menu item is activated, because the activation comes back only when
        // the dialog has ended. From then on, this timer is what works on the dialog.
        guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
            Visit *v = static_cast<Visit *>(data);
            GtkWidget *dialog = dlgview_active_dialog();
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The dialog may not exist yet, or may exist without being on the screen; the next
            // tick, 50 ms later, looks again.
            if (!dialog || !gtk_widget_get_mapped(dialog)) {
                return G_SOURCE_CONTINUE;
            }
            // Stands ahead of the `done` check so that it also closes a dialog that stayed open
            // after its button was pressed. If `act` has not run by then, `done` stays 0 and the
            // expectation at the end of `visit` fails.
            if (now.tv_sec - v->start.tv_sec > 20) {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                return G_SOURCE_CONTINUE;
            }
            if (v->done) {
                return G_SOURCE_CONTINUE;
            }
            // Marked before any work starts. The timer keeps ticking until it is removed, and
            // without the mark a later tick would run `act` on the same dialog again.
            v->done = 1;
            (*v->act)(dialog);
            settle(50);
            // The title is a property of the window and not necessarily a label inside it, so it
            // is added by hand. Texts are read before the button is pressed, as the dialog may be
            // gone afterwards.
            v->texts.insert(gtk_window_get_title(GTK_WINDOW(dialog)));
            collect_texts(dialog, &v->texts);
            // Presses the actual button instead of sending the response directly, so the dialog
            // must have a widget for `response`.
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), v->response)));
            // The timer does not end itself on any path, because `visit` removes it by its id, and
            // GLib logs a critical message when asked to remove a source that is already gone.
            return G_SOURCE_CONTINUE;
        }, &v);
        // the wait ends when the dialog does, or with the time limit
        guint limit = g_timeout_add_seconds(25, [](gpointer) -> gboolean {
            // Covers a dialog that is active but never mapped, which the first timer keeps passing
            // over.
            if (GtkWidget *dialog = dlgview_active_dialog()) {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            }
            return G_SOURCE_CONTINUE;
        }, nullptr);
        GtkWidget *item = mainwin_menu_item(main_window, command);
        EXPECT_NE(item, nullptr) << command;
        if (item) {
            // Expectations rather than assertions: the function returns a value, and the two
            // timers have to be removed even when the menu item is missing.
            EXPECT_TRUE(gtk_widget_get_sensitive(item)) << command;
            gtk_menu_item_activate(GTK_MENU_ITEM(item));
        }
        g_source_remove(source);
        g_source_remove(limit);
        EXPECT_EQ(v.done, 1) << "command " << command << " showed its dialog";
        EXPECT_EQ(dlgview_active_dialog(), nullptr) << "the dialog ended";
        return v.texts;
    }

    // The saved settings file's value of name (its factory value when the
    // file leaves it out).
    std::map<std::string, std::string> saved()
    {
        test::TempDir dir;
        std::string path = dir.file("nubo.ini");
        EXPECT_EQ(resources_save(path.c_str()), 0);
        std::map<std::string, std::string> values;
        // Start from the factory values; lines found in the file then overwrite them. A key that
        // appears twice in the file keeps its last value.
        for (const Plain &p : plain_ints) {
            values[p.name] = std::to_string(p.factory);
        }
        values["SoundDeviceName"] = "";
        values["VICIIPaletteFile"] = "default";
        std::string text = test::read_file(path);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                // A last line without a newline runs to the end of the text; `at` then becomes
                // size + 1 and the loop stops.
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            // Splits at the first '=', so a value may itself contain that sign. Lines without one,
            // such as section headings, are skipped.
            size_t eq = line.find('=');
            if (eq != std::string::npos) {
                std::string value = line.substr(eq + 1);
                // Removes one pair of enclosing quotes: "c64s" with its quotes has 6 characters,
                // and the 4 from position 1 are kept. The size check stops a lone quote from
                // counting as both ends.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                values[line.substr(0, eq)] = value;
            }
            at = end + 1;
        }
        return values;
    }
};

void expect_texts(const std::set<std::string> &shown, const std::vector<std::string> &wanted, const char *what)
{
    for (const std::string &w : wanted) {
        // The comparison is with a whole text, not a part of one. EXPECT lets the loop go on, so
        // all missing texts are reported in one run.
        EXPECT_TRUE(shown.count(w)) << what << " shows \"" << w << "\"";
    }
}

// Chooses the language before opening the dialog and leaves with Cancel, so that going through the
// pages is not meant to change settings for the next case.
TEST_F(SoundVideoWindows, EachDialogShowsItsTextsInEnglishAndGerman)
{
    struct Case {
        const char *language;
        int command;
        std::vector<std::string> wanted;
    } cases[] = {
        {"en", 205, {"Configure Sound Device Settings", "DirectX driver", "WMM driver", "Sample Frequency :",
                     "Synchronization Method :", "44100 Hz", "350 msec", "None", "Flexible", "OK", "Cancel"}},
        {"de", 205, {"Sound Geräteeinstellungen", "DirectX Treiber", "Sample Frequenz :", "Kein", "Flexibel",
                     "Abbrechen"}},
        {"en", 251, {"SID settings", "General", "ReSID", "HardSID", "SID Engine", "6581 (old)", "8580 (new)",
                     "Stereo SID at", "SID Filters", "$D420", "reSID options", "Passband (0-90%)", "fast",
                     "Device selection", "Right device"}},
        {"de", 251, {"SID Einstellungen", "Allgemein", "SID Modell", "6581 (alt)", "Stereo SID bei", "SID Filter",
                     "reSID Optionen", "schnell", "Geräteauswahl", "Rechtes Gerät"}},
        {"en", 198, {"VIC-II Settings", "Sprite Collisions", "Sprite-sprite collisions",
                     "Sprite-background collisions", "New Luminances", "MHz Fast speed"}},
        {"de", 198, {"VIC-II Einstellungen", "Sprite Kollisionen", "Sprite-Sprite Kollisionen", "Neue Helligkeiten",
                     "MHz schnelle Geschwindigkeit"}},
        {"en", 257, {"Video settings", "Fullscreen", "VICII Palette", "Colors", "VDC Palette", "Driver:",
                     "Refreshrate:", "Gamma", "PAL Shade", "PAL Mode", "Fast PAL", "External Palette:",
                     "Browse...", "c64hq", "Saturation", "(0..2)", "vdc_deft"}},
        {"de", 257, {"Video Einstellungen", "Vollbild", "Farben", "Treiber:", "PAL Schatten", "Schnelle PAL",
                     "Externe Palette:", "Durchsuchen...", "Sättigung", "Helligkeit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.command));
        ASSERT_EQ(resources_set_string("Language", c.language), 0);
        ASSERT_EQ(resources_set_int("SoundSampleRate", 32000), 0);
        ASSERT_EQ(resources_set_int("SoundBufferSize", 120), 0);
        // pages never shown hold no texts yet: show each once
        std::set<std::string> shown = visit(c.command, [](GtkWidget *dialog) {
            if (GtkWidget *notebook = dlgview_notebook(dialog)) {
                // Runs from the last page down to 0, so the first page is the one showing when the
                // texts are collected.
                for (int i = gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)) - 1; i >= 0; i--) {
                    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), i);
                }
            }
        }, GTK_RESPONSE_CANCEL);
        // the mnemonic marks are not part of a label's text
        expect_texts(shown, c.wanted, c.language);
    }
}

TEST_F(SoundVideoWindows, OkAndCancelChangeTheSavedSettingsAsTheTablesSay)
{
    struct Case {
        const char *what;
        int command;
        // Set on top of the defaults before the dialog opens. Only integer settings fit here;
        // string settings start from their registered defaults.
        std::map<std::string, int> before;
        std::function<void(GtkWidget *)> act;
        gint response;
        // Compared as text, since that is how the file holds them, and only the names listed are
        // checked.
        std::map<std::string, std::string> after; // in the saved file
    };
    std::vector<Case> cases = {
        {"sound: 32000 and 120 written as 44100 and 350 at OK", 205,
         {{"SoundSampleRate", 32000}, {"SoundBufferSize", 120}, {"SoundSpeedAdjustment", 0}},
         [](GtkWidget *d) { set_combo(d, 0, SOUNDDLG_SYNC_METHOD, 1); }, GTK_RESPONSE_OK,
         {{"SoundSampleRate", "44100"}, {"SoundBufferSize", "350"}, {"SoundSpeedAdjustment", "1"}}},
        {"sound: Cancel keeps the values and puts the driver back", 205,
         {{"SoundSampleRate", 32000}, {"SoundBufferSize", 120}},
         [](GtkWidget *d) {
             // Both controls are changed before Cancel, so the case would fail if either the new
             // rate or the second driver reached the file.
             set_combo(d, 0, SOUNDDLG_SAMPLE_RATE, 5);
             click_radio(d, 0, SOUNDDLG_DRIVER, 1);
         },
         GTK_RESPONSE_CANCEL, {{"SoundSampleRate", "32000"}, {"SoundBufferSize", "120"}, {"SoundDeviceName", ""}}},
        {"SID: filters off, passband 1234 as 123, $DE00 chosen, at OK", 251,
         {{"SidFilters", 1}, {"SidStereo", 1}, {"SidStereoAddressStart", 0xd420}, {"SidResidPassband", 90}},
         [](GtkWidget *d) {
             click(d, 0, SIDDLG_FILTERS);
             // Entry 7 is expected in the file as 56832, the decimal form of 0xde00. That is also
             // the factory value, so the case starts from 0xd420 to make the change visible.
             set_combo(d, 0, SIDDLG_STEREO_ADDRESS, 7);
             // A page gets its texts only once it has been shown, so it is brought up before its
             // entry is typed into.
             show_page(d, 1);
             type_text(d, 1, SIDDLG_RESID_PASSBAND, "1234");
         },
         GTK_RESPONSE_OK,
         {{"SidFilters", "0"}, {"SidStereoAddressStart", std::to_string(0xde00)}, {"SidResidPassband", "123"}}},
        {"SID: Cancel keeps the filters and puts the engine and stereo back", 251,
         {{"SidFilters", 1}, {"SidStereo", 0}, {"SidEngine", 1}},
         [](GtkWidget *d) {
             // The two clicks turn the filters from 1 to 0 and stereo from 0 to 1, and the engine
             // moves from 1 to entry 0. All three must be back at their starting values after
             // Cancel.
             click(d, 0, SIDDLG_FILTERS);
             click(d, 0, SIDDLG_STEREO);
             set_combo(d, 0, SIDDLG_ENGINE, 0);
         },
         GTK_RESPONSE_CANCEL, {{"SidFilters", "1"}, {"SidStereo", "0"}, {"SidEngine", "1"}}},
        {"VIC-II: the boxes at OK", 198, {{"VICIICheckSsColl", 1}, {"VICIINewLuminances", 1}},
         [](GtkWidget *d) {
             click(d, 0, VICIIDLG_SS_COLLISIONS);
             click(d, 0, VICIIDLG_NEW_LUMINANCES);
         },
         GTK_RESPONSE_OK, {{"VICIICheckSsColl", "0"}, {"VICIINewLuminances", "0"}}},
        {"VIC-II: nothing at Cancel", 198, {{"VICIICheckSsColl", 1}},
         [](GtkWidget *d) { click(d, 0, VICIIDLG_SS_COLLISIONS); }, GTK_RESPONSE_CANCEL, {{"VICIICheckSsColl", "1"}}},
        {"video: gamma 0.9, a typed palette checks External, saturation 1.5, at OK", 257,
         {{"ColorGamma", 2200}, {"VICIIExternalPalette", 0}, {"ColorSaturation", 1000}},
         [](GtkWidget *d) {
             show_page(d, 1);
             // The entry shows thousandths of the setting as a decimal fraction: "0.9" is expected
             // as 900, just as the factory 2200 stands for 2.2.
             type_text(d, 1, VIDEODLG_GAMMA, "0.9");
             // VIDEODLG_EXTERNAL is not clicked in this case, so the expected change of
             // VICIIExternalPalette from 0 to 1 can come only from typing the palette name.
             type_text(d, 1, VIDEODLG_PALETTE, "c64s");
             show_page(d, 2);
             type_text(d, 2, VIDEODLG_SATURATION, "1.5");
         },
         GTK_RESPONSE_OK,
         {{"ColorGamma", "900"}, {"VICIIExternalPalette", "1"}, {"VICIIPaletteFile", "c64s"},
          {"ColorSaturation", "1500"}}},
        {"video: nothing at Cancel", 257, {{"ColorGamma", 2200}, {"VICIIExternalPalette", 0}},
         [](GtkWidget *d) {
             show_page(d, 1);
             type_text(d, 1, VIDEODLG_GAMMA, "0.5");
             click(d, 1, VIDEODLG_EXTERNAL);
         },
         GTK_RESPONSE_CANCEL, {{"ColorGamma", "2200"}, {"VICIIExternalPalette", "0"}, {"VICIIPaletteFile", "default"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind, so the cases do not depend on their order. It
        // must precede the loop over `before`, or it would wipe out those values.
        ASSERT_EQ(resources_set_defaults(), 0);
        for (const auto &[name, value] : c.before) {
            ASSERT_EQ(resources_set_int(name.c_str(), value), 0) << name;
        }
        visit(c.command, c.act, c.response);
        std::map<std::string, std::string> file = saved();
        for (const auto &[name, value] : c.after) {
            // Indexing a map adds an empty string for an unknown name, so a misspelt key appears
            // as a mismatch with an empty value and does not stop the test.
            EXPECT_EQ(file[name], value) << name;
        }
    }
}

} // namespace
