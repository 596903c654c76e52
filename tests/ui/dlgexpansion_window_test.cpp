// The expansion settings dialogs on an Xvfb display, opened from their items
// of Settings > Expansions in the window's menu: each shows its texts in
// English and in German (read from its widgets), a control changed through
// its widget and OK change the saved settings file as the dialog's table
// says, and the same change with Cancel leaves the file as it was. The
// settings are a fake registry of plain stores. Skips without Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/ui/dlgexpansion.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uiwidgets.h"
#include "expansion/tfe.h"
#include "ui/dlg-acia.h"
#include "ui/dlg-digimax.h"
#include "ui/dlg-ethernet.h"
#include "ui/dlg-georam.h"
#include "ui/dlg-ide64.h"
#include "ui/dlg-mmc64.h"
#include "ui/dlg-ramcart.h"
#include "ui/dlg-reu.h"
#include "ui/dlg-rs232user.h"
#include "ui/dlgview.h"
#include "ui/mainwin.h"

namespace {

// A change through a widget: a check box toggled (index -1) or a list's
// entry chosen.
struct Change {
    // Control id on the page, used to look up its widget.
    int id;
    int index;
};

// One dialog with what the driver does to it and what the file and the screen must then show.
// Changes are applied in the order listed.
struct DialogCase {
    int command;
    std::vector<Change> changes;
    std::vector<std::string> saved; // "Name=value" lines in the file after OK
    std::vector<std::string> english, german;
};

// Each saved line must differ from the registered default, because the OK test first checks that
// it is absent: REUsize starts at 512 and is saved as 16384. Values appear in decimal as in the
// file, so DIGIMAXbase=57312 is address 0xDFE0. The IDE64 text of 8192KB follows from the
// defaults: 256 * 4 * 16 sectors of 512 bytes.
const std::vector<DialogCase> dialog_cases = {
    {225, {{DLGREU_ENABLE, -1}, {DLGREU_SIZE, 7}}, {"REU=1", "REUsize=16384"},
     {"REU Settings", "Enable REU", "REU size", "REU file", "Browse...", "OK", "Cancel"},
     {"REU Einstellungen", "REU aktivieren", "REU Größe", "REU Datei", "Durchsuchen...", "OK", "Abbrechen"}},
    {226, {{DLGGEORAM_ENABLE, -1}, {DLGGEORAM_SIZE, 0}}, {"GEORAM=1", "GEORAMsize=64"},
     {"GEORAM Settings", "Enable GEORAM", "GEORAM size", "GEORAM file", "Browse..."},
     {"GEORAM Einstellungen", "GEORAM aktivieren", "GEORAM Größe", "GEORAM Datei", "Durchsuchen..."}},
    {227, {{DLGRAMCART_ENABLE, -1}, {DLGRAMCART_READ_ONLY, -1}}, {"RAMCART=1", "RAMCART_RO=1"},
     {"RAMCART Settings", "Enable RAMCART", "Read Only", "RAMCART size"},
     {"RAMCART Einstellungen", "RAMCART aktivieren", "Schreibgeschützt", "RAMCART Größe"}},
    {228, {{DLGMMC64_ENABLE, -1}, {DLGMMC64_REVISION, 1}}, {"MMC64=1", "MMC64_revision=1"},
     {"MMC64 Settings", "Enable MMC64", "BIOS Revision", "Enable BIOS Flash Jumper", "MMC/SD Image File"},
     {"MMC64 Einstellungen", "MMC64 aktivieren", "BIOS Revision", "BIOS Flash-Jumper aktivieren",
      "MMC/SD Imagedatei"}},
    {272, {{DLGIDE64_AUTODETECT, -1}, {DLGIDE64_SECTORS, 63}}, {"IDE64AutodetectSize=0", "IDE64Sectors=63"},
     {"IDE64 Settings", "HD image file", "Geometry", "Autodetect", "Cylinders", "Total size: 8192KB"},
     {"IDE64 Einstellungen", "Festplatten-Imagedatei", "Geometrie", "Automatisch erkennen", "Zylinder",
      "Gesamtgröße: 8192KB"}},
    {260, {{DLGETH_MODE, 1}}, {"ETHERNET_ACTIVE=1"},
     {"Ethernet Settings", "Ethernet", "Interface"}, {"Ethernet Einstellungen", "Ethernet", "Schnittstelle"}},
    {273, {{DLGACIA_ENABLE, -1}, {DLGACIA_MODE, 2}}, {"Acia1Enable=1", "Acia1Mode=2"},
     {"ACIA Settings", "Enable ACIA", "ACIA device", "ACIA location", "ACIA interrupt", "ACIA mode"},
     {"ACIA Einstellungen", "ACIA aktivieren", "ACIA Gerät", "ACIA Adresse", "ACIA Interrupt", "ACIA Modus"}},
    {274, {{DLGRSUSER_ENABLE, -1}, {DLGRSUSER_BAUD, 5}}, {"RsUserEnable=1", "RsUserBaud=9600"},
     {"RS232 Userport Settings", "Enable RS232 userport", "Userport device", "Userport baud rate"},
     {"RS232 Userport Einstellungen", "RS232 Userport aktivieren", "Userport Gerät", "Userport Baudrate"}},
    {325, {{DLGDIGIMAX_ENABLE, -1}, {DLGDIGIMAX_BASE, 16}}, {"DIGIMAX=1", "DIGIMAXbase=57312"},
     {"Digimax Settings", "Enable digimax", "Digimax base address"},
     {"Digimax Einstellungen", "Digimax aktivieren", "Digimax Basisadresse"}},
};

// Created by the first test that needs it and reused by the later ones, so it is not cleared in
// TearDown.
GtkWidget *window;

// What the driver saw and did on the dialog on screen.
const DialogCase *current;
// Set by open_from_menu and read by on_screen, which cannot take extra arguments because its
// signature is the driver's.
int press; // GTK_RESPONSE_OK or GTK_RESPONSE_CANCEL
bool mapped;
std::set<std::string> texts;
std::string failure;
// The entries the lists of the page showed on the screen, by control.
std::map<int, int> list_rows;

// Returns the number of entries, where 0 is an empty list and -1 means there is no combo box or no
// model. Keeping the two apart lets a host without adapters be checked for a list that exists but
// is empty.
int combo_rows(GtkWidget *combo)
{
    GtkTreeModel *model = combo && GTK_IS_COMBO_BOX(combo) ? gtk_combo_box_get_model(GTK_COMBO_BOX(combo)) : nullptr;
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : -1;
}

// Walks the widget tree and adds to texts without clearing it. gtk_container_forall also visits
// internal children, and the labels inside buttons are reached by the recursion. Equal texts
// collapse in the set, so a later count is 0 or 1.
void collect_texts(GtkWidget *w)
{
    if (GTK_IS_LABEL(w)) {
        texts.insert(gtk_label_get_text(GTK_LABEL(w)));
    }
    if (GTK_IS_CONTAINER(w)) {
        gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget *child, gpointer) { collect_texts(child); }, nullptr);
    }
}

// Driver for real windows: it waits for the dialog, records texts and list lengths, applies the
// current changes and then clicks a button. Problems are noted in failure, which open_from_menu
// checks, and end the dialog with Cancel so that the test does not hang.
int on_screen(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)sheet;
    if (!dialog) {
        failure = "no dialog on the display";
        return DLGVIEW_CANCEL;
    }
    // the dialog maps within a bounded time
    mapped = uitest::wait_for([dialog] {
        // Settling belongs inside the condition: the dialog can become mapped only while pending
        // GTK events are handled.
        uitest::settle(20);
        return gtk_widget_get_mapped(dialog) != 0;
    }, 5000);
    texts.clear();
    // The title is a property of the window and is therefore added separately from the labels.
    texts.insert(gtk_window_get_title(GTK_WINDOW(dialog)));
    collect_texts(dialog);
    GtkWidget *notebook = dlgview_notebook(dialog);
    GtkWidget *page = notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 0) : nullptr;
    list_rows.clear();
    // Both ids are looked up in whatever dialog is open, so an entry means something only for the
    // dialog that owns that control. The casts give the ids of two enums one common type for the
    // list.
    for (int id : {static_cast<int>(DLGETH_INTERFACE), static_cast<int>(DLGACIA_LOCATION)}) {
        list_rows[id] = page ? combo_rows(dlgview_control_widget(page, id)) : -1;
    }
    // Texts and list lengths were taken before this loop, so they describe the dialog as it
    // opened.
    for (const Change &c : current->changes) {
        GtkWidget *w = page ? dlgview_control_widget(page, c.id) : nullptr;
        if (!w) {
            failure = "no widget for control " + std::to_string(c.id);
            return DLGVIEW_CANCEL;
        }
        // A check box is flipped from its present state, so the result depends on the stored
        // value: IDE64AutodetectSize starts at 1 and ends at 0, while REU goes from 0 to 1.
        if (c.index < 0) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
        } else {
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), c.index);
        }
        uitest::settle(20);
    }
    // the dialog's own button ends it
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), press)));
    // The driver gives no answer of its own here; the clicked button's response decides between OK
    // and Cancel, as it would for a person.
    return DLGVIEW_WAIT;
}

class ExpansionWindows : public dlgexp_test::ExpansionDialog {
protected:
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        // Installs the plain driver and empties the shared state, so it has to run before the
        // window driver is set further down.
        dlgexp_test::ExpansionDialog::SetUp();
        ASSERT_NE(uitest::gui_server("ui_tests"), nullptr) << "Xvfb or GTK did not come up";
        // The names to leave out come from the member, which a derived fixture fills in its
        // constructor, before SetUp runs.
        register_fakes(missing);
        if (!window) {
            // A window already made elsewhere in the same program is taken over; a new one is
            // created only if there is none.
            window = mainwin_window_count() > 0 ? mainwin_window(0) : mainwin_create("Test", 384, 272, 0, nullptr);
            ASSERT_NE(window, nullptr);
        }
        uitest::settle(100);
        // Replaces the driver that the base SetUp installed. on_screen does not count in
        // driver_calls, so these tests open dialogs with open_from_menu and not with open().
        dlgview_set_test_driver(on_screen);
        failure.clear();
    }

    void TearDown() override
    {
        // Done before the base TearDown, so a test that ended in German does not pass its language
        // on.
        resources_set_string("Language", "en");
        dlgexp_test::ExpansionDialog::TearDown();
    }

    // The saved settings file without the window places, which follow
    // the window manager.
    std::string saved()
    {
        // Writes the current settings out and reads them back, so the tests compare what really
        // reaches the file.
        EXPECT_EQ(resources_save(file.c_str()), 0);
        std::ifstream in(file);
        std::string text, line;
        while (std::getline(in, line)) {
            // Drops lines that begin with "Window"; a window moved between two saves would
            // otherwise look like a changed setting.
            if (line.rfind("Window", 0) != 0) {
                text += line + "\n";
            }
        }
        return text;
    }

    // Opens the dialog from its menu item; press ends it.
    void open_from_menu(const DialogCase &c, int response)
    {
        // Keeps a pointer only, so the case must live until the dialog has ended; that happens
        // before the activation below returns.
        current = &c;
        press = response;
        // Reset for each dialog, so one that never opens cannot pass on the result of the one
        // before. failure is reset in SetUp only and so stays set for the rest of a test.
        mapped = false;
        GtkWidget *item = mainwin_menu_item(window, c.command);
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_TRUE(gtk_widget_get_sensitive(item)) << c.command;
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_TRUE(mapped) << "the dialog of " << c.command << " is on the screen";
        EXPECT_EQ(failure, "");
    }

    std::set<std::string> missing; // the fake settings not registered
    // Must stay declared before file, whose initializer asks this directory for a path; members
    // are initialized in order of declaration.
    test::TempDir dir;
    std::string file = dir.file("nubo.ini");
};

class UnavailableExpansionWindows : public ExpansionWindows {
protected:
    // Set in the constructor because SetUp already reads it when it registers the settings.
    UnavailableExpansionWindows() { missing = {"DIGIMAXbase"}; }
};

// The settings are not reset between the cases, so the file is read afresh at the start of each
// one and changes from earlier dialogs are part of both sides of the comparison.
TEST_F(ExpansionWindows, OkAndCancelChangeTheSavedSettingsAsTheTablesSay)
{
    for (const DialogCase &c : dialog_cases) {
        SCOPED_TRACE(c.command);
        std::string before = saved();
        for (const std::string &line : c.saved) {
            // The newlines on both sides make this a match of a whole line: "REU=1" is not found
            // inside a longer value such as "REU=16".
            EXPECT_EQ(before.find("\n" + line + "\n"), std::string::npos) << line << " already";
        }
        // Cancel comes first, while the settings still differ from the expected ones. After OK,
        // choosing the same list entries again would change nothing and prove nothing about
        // Cancel.
        open_from_menu(c, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(saved(), before) << "Cancel writes nothing";
        open_from_menu(c, GTK_RESPONSE_OK);
        std::string after = saved();
        for (const std::string &line : c.saved) {
            EXPECT_NE(after.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << after;
        }
    }
}

TEST_F(ExpansionWindows, TheDialogsShowTheirTextsInEnglishAndGerman)
{
    for (const char *language : {"en", "de"}) {
        ASSERT_EQ(resources_set_string("Language", language), 0);
        for (const DialogCase &c : dialog_cases) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(c.command));
            // The driver still applies the changes, but Cancel drops them, so the second language
            // meets the same settings as the first.
            open_from_menu(c, GTK_RESPONSE_CANCEL);
            // The comparison goes through std::string because == on two char pointers would
            // compare addresses.
            for (const std::string &text : std::string(language) == "en" ? c.english : c.german) {
                EXPECT_EQ(texts.count(text), 1u) << "\"" << text << "\" not among the dialog's texts";
            }
        }
    }
}

// A dialog whose emulation is not built in says why, in the language
// chosen, and its OK changes nothing.
// The lists the tables leave to the page show on the screen: the host's
// network adapters, and the ACIA's location.
TEST_F(ExpansionWindows, TheInterfaceAndLocationListsShowTheirEntries)
{
    int host_adapters = 0;
    // Counts the adapters through the emulation's own enumeration, as this fixture installs no
    // fake source. If it cannot be opened, the count stays 0 and the list is expected to be empty.
    if (tfe_enumadapter_open()) {
        char *name = nullptr, *description = nullptr;
        while (tfe_enumadapter_next(&name, &description)) {
            host_adapters++;
            // Each step hands over two new strings that belong to the caller.
            mem_free(name);
            mem_free(description);
        }
        tfe_enumadapter_close();
    }
    for (const DialogCase &c : dialog_cases) {
        if (c.command == 260) {
            // The ASSERTs inside the helper return only from the helper. Without this wrapper the
            // test would go on and read list_rows of an earlier dialog.
            ASSERT_NO_FATAL_FAILURE(open_from_menu(c, GTK_RESPONSE_CANCEL));
            EXPECT_EQ(list_rows[DLGETH_INTERFACE], host_adapters) << "one entry per adapter of the host";
        }
        if (c.command == 273) {
            ASSERT_NO_FATAL_FAILURE(open_from_menu(c, GTK_RESPONSE_CANCEL));
            EXPECT_EQ(list_rows[DLGACIA_LOCATION], 1) << "$DE00";
        }
    }
    if (host_adapters == 0) {
        // Reached after both lists were checked; the skip only reports that the host had no
        // adapters to show.
        GTEST_SKIP() << "the host lists no network adapter: the interface list was checked empty";
    }
}

TEST_F(UnavailableExpansionWindows, SayWhyAndTheirOkChangesNothing)
{
    // Only the change matters here, so the expected lines and texts stay empty. The check box must
    // still have a widget, or the driver reports a failure.
    const DialogCase digimax = {325, {{DLGDIGIMAX_ENABLE, -1}}, {}, {}, {}};
    struct Case {
        const char *language;
        std::string reason;
    } cases[] = {
        {"en", "Not available: the emulation behind these settings is not built in\n(the setting \"DIGIMAXbase\" "
               "is missing). Nothing is changed here."},
        {"de", "Nicht verfügbar: die Emulation hinter diesen Einstellungen ist nicht eingebaut\n(die Einstellung "
               "\"DIGIMAXbase\" fehlt). Hier wird nichts geändert."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(resources_set_string("Language", c.language), 0);
        // Taken after the language is set, as that is a setting too and could itself change the
        // file.
        std::string before = saved();
        open_from_menu(digimax, GTK_RESPONSE_OK);
        // The whole label must match, line break included; a reason split over two labels would
        // not be found.
        EXPECT_EQ(texts.count(c.reason), 1u) << c.reason;
        EXPECT_EQ(saved(), before);
    }
}

} // namespace
