// The ROM, machine, speed, netplay and help dialogs on an Xvfb display, in a
// process of their own with one emulator window: each opens from its menu
// item, shows its texts in English and German (read from the widgets), and
// OK, Cancel, Esc and the close box change the saved settings file as the
// dialogs' tables say. Skipped without Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/romset.h"
#include "machine/ram.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uiwidgets.h"
#include "ui/dlg-c128.h"
#include "ui/dlg-help.h"
#include "ui/dlg-netplay.h"
#include "ui/dlg-ram.h"
#include "ui/dlg-rom.h"
#include "ui/dlg-rs232.h"
#include "ui/dlgview.h"
#include "ui/mainwin.h"
#include "ui/textdlg.h"

namespace {

using uitest::settle;

// Filled by the first SetUp that finds it null and reused by the tests after it. TearDown leaves
// it alone, so the process keeps one emulator window however many tests run.
GtkWidget *window;

// Stored settings standing in for the machine's.
int stored_ints[8];
// Slots 0 and 1 hold the function ROM names; SetUp hands out the slots from 2 on to the entries of
// dlgrom_c128_roms in table order, which leaves room for 38 of them. The strings belong to this
// array: store_string replaces them and TearDown frees them.
char *stored_strings[40];

// param is the address of the int to set. The tables here pass the same address as the setting's
// value pointer, so the stored value and the one the registry is told of are one variable.
int store_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

int store_string(const char *value, void *param)
{
    char **slot = static_cast<char **>(param);
    // The old string goes before the new one is copied, so value must not point into the slot
    // itself. A null value is stored as an empty string, which keeps the slot non-null after a
    // set.
    mem_free(*slot);
    *slot = str_dup(value ? value : "");
    return 0;
}

// The row's two pointers, value and setter parameter, must name the same slot; if they differed, a
// set would land in one variable and the registry would be pointed at another. The null row ends
// the table.
const ResourceIntDecl machine_ints[] = {
    {"MachineType", 0, RES_EVENT_NONE, 0, &stored_ints[0], store_int, &stored_ints[0]},
    {"InternalFunctionROM", 0, RES_EVENT_NONE, 0, &stored_ints[1], store_int, &stored_ints[1]},
    {"ExternalFunctionROM", 0, RES_EVENT_NONE, 0, &stored_ints[2], store_int, &stored_ints[2]},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};
const ResourceStringDecl machine_strings[] = {
    {"InternalFunctionName", "", RES_EVENT_NONE, nullptr, &stored_strings[0], store_string, &stored_strings[0]},
    {"ExternalFunctionName", "", RES_EVENT_NONE, nullptr, &stored_strings[1], store_string, &stored_strings[1]},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// What the user does once the dialog is up (the dialog and its sheet).
std::function<void(DlgSheet *, GtkWidget *)> user;
// Raised by play before it looks at the dialog, so a dialog that could not be created counts as
// well. from_menu compares the count before and after an activation.
int dialogs_seen;

// Stands in for the user of a dlgview dialog: SetUp installs it as the test driver and it hands
// the dialog to the current steps. The steps must answer the dialog themselves, by a button, Esc
// or the close box, since play returns DLGVIEW_WAIT and no answer of its own.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    dialogs_seen++;
    // The wait comes before the steps because they read the focus and the labels from the live
    // window.
    settle(30);
    EXPECT_NE(dialog, nullptr);
    // EXPECT_NE records the failure but does not leave the function, so this return is what keeps
    // a null dialog away from the steps.
    if (!dialog) {
        return DLGVIEW_CANCEL;
    }
    if (user) {
        user(sheet, dialog);
    } else {
        // With no steps set, a dialog that comes up is cancelled at once, so it cannot stay open
        // and hold up the run.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return DLGVIEW_WAIT;
}

// Gives null when the dialog has no notebook or index lies past its last page. Pages count from 0.
GtkWidget *page_widget(GtkWidget *dialog, int index)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    return notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), index) : nullptr;
}

// The text a control shows: a button's label, a field's label, a frame's title.
std::string shown_label(GtkWidget *w)
{
    // A missing control turns into a text that matches no expected label, so the comparison fails
    // with a readable message where a null widget would upset the GTK calls below.
    if (!w) {
        return "(none)";
    }
    // Check boxes and radio buttons derive from GtkButton, so this branch serves them too, as for
    // the box that enables the internal function ROM.
    if (GTK_IS_BUTTON(w)) {
        const char *label = gtk_button_get_label(GTK_BUTTON(w));
        return label ? label : "";
    }
    if (GTK_IS_LABEL(w)) {
        return gtk_label_get_text(GTK_LABEL(w));
    }
    if (GTK_IS_FRAME(w)) {
        GtkWidget *title = gtk_frame_get_label_widget(GTK_FRAME(w));
        return title && GTK_IS_LABEL(title) ? gtk_label_get_text(GTK_LABEL(title)) : "";
    }
    // Combo boxes and entries carry no caption of their own; their text is that of the label whose
    // mnemonic points at them. The first such label counts, and with none the result is empty. The
    // caller owns the list but not the labels in it, so only the list is freed.
    GList *labels = gtk_widget_list_mnemonic_labels(w);
    std::string text = labels ? gtk_label_get_text(GTK_LABEL(labels->data)) : "";
    g_list_free(labels);
    return text;
}

// Needs a dialog that has a notebook and a page at index, as neither is checked here. GTK gives
// null when the tab holds something other than a plain label, and that becomes an empty string.
std::string tab_label(GtkWidget *dialog, int index)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    const char *text = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), page_widget(dialog, index));
    return text ? text : "";
}

// Presses the real button, where gtk_dialog_response would answer even for a response the dialog
// offers no button for. The assertion leaves only this function, so after a failure the caller's
// steps go on with the dialog still unanswered.
void click(GtkWidget *dialog, int response)
{
    GtkWidget *button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr) << response;
    gtk_button_clicked(GTK_BUTTON(button));
}

class DialogWindows : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            // The skip leaves SetUp here, but googletest still calls TearDown, which therefore has
            // to cope with a test that registered nothing and whose string slots are null.
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        // Must be set before gui_server brings GTK up, since GSettings picks its backend on first
        // use. The memory backend keeps the tests from reading or changing the desktop settings of
        // the account they run under.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        uitest::UiSettings::SetUp();
        ASSERT_NE(uitest::gui_server("ui_dialog_window_tests"), nullptr) << "Xvfb or GTK did not come up";
        ASSERT_EQ(resources_register_int(machine_ints), 0);
        ASSERT_EQ(resources_register_string(machine_strings), 0);
        ASSERT_EQ(ram_resources_register(), 0);
        ASSERT_EQ(netplay_resources_init(), 0);
        ASSERT_EQ(romset_resources_init(), 0);
        // Built at run time from the dialog's own table, so a ROM setting added there is
        // registered here without a second list to keep in step. n starts at 2, behind the two
        // function ROM names: the first entry gets stored_strings[2], the second
        // stored_strings[3].
        std::vector<ResourceStringDecl> roms;
        int n = 2;
        for (const UiRomEntry *e = dlgrom_c128_roms; e->name; e++, n++) {
            roms.push_back({e->setting, "", RES_EVENT_NONE, nullptr, &stored_strings[n], store_string,
                            &stored_strings[n]});
        }
        // The registry gets a bare pointer with no count, so the null row is what tells it where
        // the list stops.
        roms.push_back({nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr});
        ASSERT_EQ(resources_register_string(roms.data()), 0);
        // Comes after the registrations, so that the settings registered above start from their
        // defaults whatever an earlier test left in the static slots.
        ASSERT_EQ(resources_set_defaults(), 0);
        romset_init();
        if (!window) {
            window = mainwin_create("Test", 384, 272, 0, nullptr);
            ASSERT_NE(window, nullptr);
        }
        settle(100);
        dialogs_seen = 0;
        user = nullptr;
        // From here on dlgview dialogs are played by play. The counter and the steps are reset
        // first, so nothing from an earlier test is counted or run.
        dlgview_set_test_driver(play);
    }
    void TearDown() override
    {
        // The hooks go first, so that no dialog or help call during the rest of the cleanup
        // reaches this test's functions.
        dlgview_set_test_driver(nullptr);
        dlghelp_set_test_opener(nullptr);
        netplay_shutdown();
        resources_set_string("Language", "en");
        romset_archive_clear();
        romset_resources_shutdown();
        uitest::UiSettings::TearDown();
        // Done after the base class has taken the settings down, as the declarations point at
        // these slots. Setting them to null matters as much as freeing: the next SetUp stores
        // defaults through store_string, which would otherwise free the same memory a second time.
        for (char *&p : stored_strings) {
            mem_free(p);
            p = nullptr;
        }
    }

    // The menu item of command, activated; its dialog must come up once.
    void from_menu(int command, std::function<void(DlgSheet *, GtkWidget *)> steps, int dialogs = 1)
    {
        // If the item is missing, the function returns without running the steps, so what the
        // caller wanted filled in keeps its starting value.
        GtkWidget *item = mainwin_menu_item(window, command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_TRUE(gtk_widget_get_sensitive(item)) << command;
        user = std::move(steps);
        // The difference is checked, not the total, because one test may open several dialogs. The
        // romset test passes 2, since its steps open a second dialog from the first.
        int before = dialogs_seen;
        // The check and the reset below rely on the activation returning only after the dialog has
        // been answered.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_EQ(dialogs_seen, before + dialogs) << "command " << command << " opened its dialog";
        // The steps usually hold references to the caller's local variables, so they must not
        // outlive this call.
        user = nullptr;
    }

    // The saved settings file as it would be written now.
    std::string saved()
    {
        // The file is written afresh at each call from the settings in force, so a test can look
        // for a line such as MachineType=5 right after a dialog has closed.
        std::string path = dir_.file("nubo.ini");
        EXPECT_EQ(resources_save(path.c_str()), 0);
        return test::read_file(path);
    }

    // Runs f for the mapped dialog of the type while run() runs; a dialog
    // still open after 20 s gets a Cancel and the test fails.
    void drive(GType type, const std::function<bool(GtkWidget *)> &f, const std::function<void()> &run)
    {
        // Lives on the stack of drive and reaches the timer function by pointer. The callback can
        // have no captures, because g_timeout_add takes a plain C function.
        struct Driver {
            GType type;
            const std::function<bool(GtkWidget *)> *f;
            long end;
            bool done, timed_out;
        } d = {type, &f, uitest::now_ms() + 20000, false, false};
        // The timer is started before run(), which does not return while the dialog is up; the
        // ticks come from the main loop that the dialog runs. At one tick per 50 ms there are
        // about 400 tries in the 20 s.
        guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
            Driver *d = static_cast<Driver *>(data);
            GtkWidget *dialog = uitest::mapped_dialog(d->type);
            // Tested before done, so a dialog that did its part but stays open past the limit is
            // cancelled too and counts as timed out. The Cancel is repeated on later ticks while a
            // dialog of the type is still mapped.
            if (uitest::now_ms() > d->end) {
                d->timed_out = true;
                if (dialog) {
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                }
            } else if (dialog && !d->done) {
                // f returns false for a dialog that is not the wanted one or not ready yet, and is
                // then asked again on the next tick. Once it returns true it is not called again.
                d->done = (*d->f)(dialog);
            }
            // The source must stay alive until g_source_remove below, which complains about an id
            // that is already gone. That removal in turn has to happen before d goes out of scope.
            return G_SOURCE_CONTINUE;
        }, &d);
        run();
        g_source_remove(source);
        EXPECT_FALSE(d.timed_out) << "the dialog did not do its part in time";
        EXPECT_TRUE(d.done);
    }

    test::TempDir dir_;
};

TEST_F(DialogWindows, EachDialogShowsItsTextsInEnglishAndGerman)
{
    // has_ok starts at -1, which matches neither 0 nor 1, so steps that never ran cannot pass for
    // a dialog without an OK button.
    struct Texts {
        std::string title, first, second;
        int has_ok = -1;
    };
    // first and second are readers, not texts: they run on the open dialog in each language, and
    // their results are compared with en or de after it has closed.
    struct Case {
        int command;
        std::function<std::string(GtkWidget *)> first, second;
        Texts en, de;
    };
    auto control = [](int page, int id) {
        // page and id are captured by value because the returned reader is kept in the table long
        // after this call has ended.
        return [page, id](GtkWidget *dialog) { return shown_label(dlgview_control_widget(page_widget(dialog, page), id)); };
    };
    auto tab = [](int page) { return [page](GtkWidget *dialog) { return tab_label(dialog, page); }; };
    std::vector<Case> cases = {
        {271, tab(2), control(0, DLGROM_ARCHIVE_LOAD), {"ROM settings", "Drive", "Load archive", 1},
         {"ROM Einstellungen", "Laufwerk", "Archiv laden", 1}},
        {267, tab(1), control(1, DLGC128_INTERNAL_ON),
         {"C128 settings", "Function ROM", "Enable internal Function ROM", 1},
         {"C128 Einstellungen", "Funktions ROM", "Internes Funktions ROM aktivieren", 1}},
        {259, control(0, DLGRAM_START_VALUE), control(0, DLGRAM_GROUP),
         {"RAM Settings", "Value of first byte", "Initialization at powerup", 1},
         {"RAM Einstellungen", "Wert des ersten Bytes", "Initialisierung beim Einschalten", 1}},
        {275, control(0, DLGRS232_DEVICE1), control(0, DLGRS232_DEVICE1 + 3),
         {"RS232 Settings", "RS232 device 1", "RS232 device 4", 1},
         {"RS232 Einstellungen", "RS232 Gerät 1", "RS232 Gerät 4", 1}},
        {173, control(0, DLGNETPLAY_START_SERVER), control(0, DLGNETPLAY_MODE),
         {"Netplay Settings", "Start Server", "Current mode", 0},
         {"Netplay Einstellungen", "Server starten", "Aktueller Modus", 0}},
    };
    for (const Case &c : cases) {
        for (const char *language : {"en", "de"}) {
            SCOPED_TRACE(std::to_string(c.command) + " " + language);
            // The language is set before the menu item is activated, so the dialog is built with
            // it.
            ASSERT_EQ(resources_set_string("Language", language), 0);
            Texts seen;
            from_menu(c.command, [&](DlgSheet *sheet, GtkWidget *dialog) {
                (void)sheet;
                seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
                seen.first = c.first(dialog);
                seen.second = c.second(dialog);
                // Asks for the button itself, not for an answer. The netplay row expects 0 here,
                // the other rows 1.
                seen.has_ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK) != nullptr;
                // Leaving by Cancel keeps one round from changing settings that the next would
                // show.
                click(dialog, GTK_RESPONSE_CANCEL);
            });
            const Texts &want = std::string(language) == "en" ? c.en : c.de;
            EXPECT_EQ(seen.title, want.title);
            EXPECT_EQ(seen.first, want.first);
            EXPECT_EQ(seen.second, want.second);
            EXPECT_EQ(seen.has_ok, want.has_ok);
        }
    }
}

TEST_F(DialogWindows, OkCancelEscAndTheCloseBoxChangeTheSavedSettingsAsTheTablesSay)
{
    // C128 sheet: OK writes the machine type, Cancel does not
    from_menu(267, [](DlgSheet *, GtkWidget *dialog) {
        // The position in the list is also the stored value: entry 5 is saved as MachineType=5.
        // The second visit picks entry 2 and cancels, so the file must still hold 5.
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlgview_control_widget(page_widget(dialog, 0), DLGC128_MACHINE_TYPE)), 5);
        click(dialog, GTK_RESPONSE_OK);
    });
    EXPECT_NE(saved().find("MachineType=5"), std::string::npos);
    from_menu(267, [](DlgSheet *, GtkWidget *dialog) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlgview_control_widget(page_widget(dialog, 0), DLGC128_MACHINE_TYPE)), 2);
        click(dialog, GTK_RESPONSE_CANCEL);
    });
    EXPECT_NE(saved().find("MachineType=5"), std::string::npos) << "Cancel wrote nothing";

    // RAM dialog: the list sets at once; Cancel sets it back, OK keeps it
    int at_once = -1;
    from_menu(259, [&](DlgSheet *, GtkWidget *dialog) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlgview_control_widget(page_widget(dialog, 0), DLGRAM_START_VALUE)), 1);
        // Read while the dialog is open and before Cancel, the only moment at which the immediate
        // write can be seen. Entry 1 of the list stands for 255.
        resources_get_int("RAMInitStartValue", &at_once);
        GtkWidget *preview = dlgview_control_widget(page_widget(dialog, 0), DLGRAM_PREVIEW);
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(preview));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        // rfind with position 0 tests for a prefix. With a start value of 255 the first preview
        // row has to begin with address 0000 and the bytes ff ff.
        EXPECT_EQ(std::string(text).rfind("0000  ff ff", 0), 0u) << text;
        g_free(text);
        click(dialog, GTK_RESPONSE_CANCEL);
    });
    EXPECT_EQ(at_once, 255);
    EXPECT_EQ(saved().find("RAMInitStartValue=255"), std::string::npos) << "Cancel set it back";
    from_menu(259, [&](DlgSheet *, GtkWidget *dialog) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlgview_control_widget(page_widget(dialog, 0), DLGRAM_START_VALUE)), 1);
        // GtkDialog binds the Esc key to this signal, so emitting it takes the same path as the
        // key without a made-up key event.
        g_signal_emit_by_name(dialog, "close"); // Esc
    });
    EXPECT_EQ(saved().find("RAMInitStartValue=255"), std::string::npos) << "Esc is Cancel";
    from_menu(259, [&](DlgSheet *, GtkWidget *dialog) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlgview_control_widget(page_widget(dialog, 0), DLGRAM_START_VALUE)), 1);
        click(dialog, GTK_RESPONSE_OK);
    });
    EXPECT_NE(saved().find("RAMInitStartValue=255"), std::string::npos);

    // netplay: Esc writes nothing, the close box writes; neither leaves the
    // run a destroyed dialog to destroy again
    static int criticals;
    criticals = 0;
    // GTK reports a call on an already destroyed widget as a critical message, so counting these
    // shows whether a dialog was destroyed twice.
    guint handler = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, [](const gchar *, GLogLevelFlags, const gchar *,
                                                                      gpointer) { criticals++; }, nullptr);
    // Esc has to come first. The close box saves port 7001, and after that the file would contain
    // it whatever Esc did.
    for (int close_box : {0, 1}) {
        from_menu(173, [&](DlgSheet *, GtkWidget *dialog) {
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)),
                      dlgview_control_widget(page_widget(dialog, 0), DLGNETPLAY_START_SERVER))
                << "idle: the focus on Start Server";
            gtk_entry_set_text(GTK_ENTRY(dlgview_control_widget(page_widget(dialog, 0), DLGNETPLAY_PORT)), "7001");
            if (close_box) {
                // Sends the window the delete event that a click on its close box would cause, a
                // different path from the signal below.
                gtk_window_close(GTK_WINDOW(dialog));
            } else {
                g_signal_emit_by_name(dialog, "close");
            }
        });
        bool written = saved().find("NetworkServerPort=7001") != std::string::npos;
        EXPECT_EQ(written, close_box == 1) << (close_box ? "close box" : "Esc");
    }
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(criticals, 0);
}

int kernal_flag;

TEST_F(DialogWindows, RomsetDialogOpensOverTheRomSheetAndWritesItsFlagAtOk)
{
    static const ResourceIntDecl flag[] = {
        {"RomsetKernalIntName", 0, RES_EVENT_NONE, 0, &kernal_flag, store_int, &kernal_flag},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(flag), 0);
    // The setting is registered after SetUp has applied the defaults, so it gets its start value
    // here. With 0 as the start, a saved 1 can only come from the dialog.
    ASSERT_EQ(resources_set_int("RomsetKernalIntName", 0), 0);
    GtkWidget *rom_dialog = nullptr, *owner = nullptr;
    std::string title, box;
    int calls = 0;
    from_menu(271, [&](DlgSheet *, GtkWidget *dialog) {
        // Both dialogs run these same steps, told apart by calls. It is raised before the button
        // is pressed, so the second dialog takes the lower branch even when it opens inside that
        // click.
        if (calls++ == 0) {
            rom_dialog = dialog;
            gtk_button_clicked(GTK_BUTTON(dlgview_control_widget(page_widget(dialog, 0), DLGROM_COMPUTER_SET)));
            // The sheet underneath is cancelled, so the flag found in the file is owed to the OK
            // of the romset dialog alone.
            click(dialog, GTK_RESPONSE_CANCEL);
            return;
        }
        owner = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(dialog)));
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        GtkWidget *check = dlgview_control_widget(page_widget(dialog, 0), 415);
        box = shown_label(check);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        click(dialog, GTK_RESPONSE_OK);
    }, 2);
    EXPECT_EQ(owner, rom_dialog) << "over the ROM settings sheet";
    EXPECT_EQ(title, "Computer resources");
    EXPECT_EQ(box, "International Kernal");
    EXPECT_NE(saved().find("RomsetKernalIntName=1"), std::string::npos) << "OK of the romset dialog wrote it";
}

TEST_F(DialogWindows, HelpAndSpeedCommandsOpenFromTheirMenuItems)
{
    // the about box names Nubo and its version, in German too
    for (const char *language : {"en", "de"}) {
        ASSERT_EQ(resources_set_string("Language", language), 0);
        std::vector<std::string> labels;
        drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
            // drive offers whatever GtkDialog is mapped, so the widget name decides; false means
            // look again on the next tick.
            if (g_strcmp0(gtk_widget_get_name(dialog), "nubo-about") != 0) {
                return false;
            }
            uitest::find_widget(dialog, [&](GtkWidget *w) {
                if (GTK_IS_LABEL(w)) {
                    labels.push_back(gtk_label_get_text(GTK_LABEL(w)));
                }
                // Never reports a match, which keeps the search going past the first label so that
                // the labels are gathered.
                return false;
            });
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return true;
        }, [&] { gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, 102))); });
        // The line break after each label lets the search for "Nubo\n" insist on a label that ends
        // there; a longer text that merely starts with the name does not match.
        std::string all;
        for (const std::string &l : labels) {
            all += l + "\n";
        }
        EXPECT_NE(all.find("Nubo\n"), std::string::npos) << all;
        EXPECT_NE(all.find(std::string("Version ") + NUBO_VERSION + (std::string(language) == "en" ? " *UNSTABLE*" : " *INSTABIL*")),
                  std::string::npos)
            << all;
    }
    ASSERT_EQ(resources_set_string("Language", "en"), 0);

    // the three texts and the options in the text dialog
    struct Text {
        int command;
        const char *title;
    } texts[] = {{242, "Contributors"}, {243, "License"}, {244, "No warranty"}, {245, "Command line options"}};
    for (const Text &t : texts) {
        std::string title;
        drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
            GtkWidget *view = uitest::named(dialog, "nubo-text");
            // The type alone does not tell these dialogs apart, so the named view must exist and
            // be mapped before the title is read and the dialog answered.
            if (!view || !gtk_widget_get_mapped(view)) {
                return false;
            }
            title = gtk_window_get_title(GTK_WINDOW(dialog));
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return true;
        }, [&] { gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, t.command))); });
        EXPECT_EQ(title, t.title);
    }

    // the custom speed: typed into the input dialog
    ASSERT_EQ(resources_set_int("Speed", 100), 0);
    std::string shown;
    drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *entry = uitest::named(dialog, "nubo-input");
        if (!entry || !gtk_widget_get_mapped(entry)) {
            return false;
        }
        // Read before the entry is overwritten: it must offer the speed in force, 100, before 150
        // is typed over it.
        shown = gtk_entry_get_text(GTK_ENTRY(entry));
        gtk_entry_set_text(GTK_ENTRY(entry), "150");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return true;
    }, [&] { gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, 196))); });
    EXPECT_EQ(shown, "100");
    int speed = -1;
    ASSERT_EQ(resources_get_int("Speed", &speed), 0);
    EXPECT_EQ(speed, 150);
    EXPECT_NE(saved().find("Speed=150"), std::string::npos);

    // the documentation goes to the desktop's handler as a file URI
    static std::vector<std::string> uris;
    uris.clear();
    // Takes the place of the desktop's handler, so no outside program starts. No dialog opens
    // either, which is why the menu item is activated without drive.
    dlghelp_set_test_opener([](GtkWidget *, const char *uri) {
        uris.push_back(uri);
        return 0;
    });
    gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, 211)));
    // Asserted, not merely expected, because the next line reads the first element.
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_NE(uris[0].find("README.md"), std::string::npos) << uris[0];
}

} // namespace
