// The drive, peripheral, joystick and keyboard settings on an Xvfb display,
// in this process: each sheet opens from its menu item and shows its texts
// in English and German (read from the widgets); clicks on the GTK controls
// and OK or Cancel change the saved settings file as the dialogs' tables
// say (the drive sheet and the device lists write at once, Cancel restores
// the joystick devices); Alt+J swaps the ports and Alt+4 and Alt+5 feed a
// page without a dialog; the key-capture dialog takes a pressed key, Esc
// clears it and the close box keeps it. Each test skips without Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/resources.h"
#include "machine/joystick.h"
#include "tests/support/testsupport.h"
#include "tests/ui/fakesettings.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uiwidgets.h"
#include "ui/dlg-drive.h"
#include "ui/dlg-joystick.h"
#include "ui/dlgview.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"

namespace {

using uitest::settle;

// Created by the first SetUp that gets that far and then shared by the later tests in this
// process, so state left on it carries over from one test to the next.
GtkWidget *window;
// The steps the running test performs on an open dialog. The lambdas stored here capture locals of
// the test body by reference, so one must not be called after its test has returned; SetUp and
// TearDown both clear it.
std::function<void(DlgSheet *, GtkWidget *)> user;
int opened;

// Installed as the dialog test driver in SetUp. It runs the test's steps and returns DLGVIEW_WAIT,
// leaving the answer to the OK or Cancel button those steps click. A test therefore has to set
// user, ending in such a click, before it opens a sheet.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    // Counted before the null check, so open_from_menu sees that the driver was called even if no
    // dialog came with it.
    opened++;
    settle(50);
    EXPECT_NE(dialog, nullptr);
    // EXPECT_NE records the failure but does not return, so this branch has to keep the test's
    // steps from getting a null dialog.
    if (!dialog) {
        return DLGVIEW_CANCEL;
    }
    if (user) {
        user(sheet, dialog);
    }
    return DLGVIEW_WAIT;
}

// One entry per form feed, in call order. Tests compare the whole list, so an extra or missing
// feed fails as well as a wrong slot.
std::vector<std::string> feeds;

int fake_formfeed(unsigned int slot)
{
    feeds.push_back("formfeed " + std::to_string(slot));
    return 0;
}

const char *no_image(unsigned int) { return nullptr; }

// Kept at namespace scope because SetUp hands over its address, which has to stay valid until
// TearDown replaces it with null.
const DlgDriveServices window_services = {
    .attach_disk = nullptr,
    .detach_disk = nullptr,
    .disk_image_name = no_image,
    .autostart = nullptr,
    .formfeed = fake_formfeed,
    .opencbm_loaded = nullptr,
    .choose_folder = nullptr,
};

// The index counts tabs from 0. The result is null both for a dialog without a notebook and for an
// index past the last tab.
GtkWidget *page_widget(GtkWidget *dialog, int index)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    return notebook ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), index) : nullptr;
}

// The clicked signal runs its handlers before this returns. A failed ASSERT leaves only this
// helper, not the caller, and then the dialog has not been answered.
void click(GtkWidget *dialog, int response)
{
    GtkWidget *button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr) << response;
    gtk_button_clicked(GTK_BUTTON(button));
}

// The label of a control: a button's, a labelled field's label.
std::string label_of(GtkWidget *dialog, int page, int id)
{
    GtkWidget *w = dlgview_control_widget(page_widget(dialog, page), id);
    if (!w) {
        // A missing control yields a text instead of a failure, so the list comparison in the test
        // shows which id was absent beside the texts that were found.
        return "(no control " + std::to_string(id) + ")";
    }
    // Check and radio buttons derive from GtkButton, so this branch covers them too.
    if (GTK_IS_BUTTON(w)) {
        const char *label = gtk_button_get_label(GTK_BUTTON(w));
        return label ? label : "";
    }
    if (GTK_IS_LABEL(w)) {
        // Reads the label with its mnemonic underscore, as the button branch does for buttons with
        // one; the expected texts such as "_Parallel cable" are written that way.
        return gtk_label_get_label(GTK_LABEL(w));
    }
    if (GTK_IS_FRAME(w)) {
        return gtk_frame_get_label(GTK_FRAME(w));
    }
    return "(unknown)";
}

// The buttons of a radio group's box (the hidden "none" one last).
std::vector<GtkWidget *> radios_of(GtkWidget *dialog, int page, int id)
{
    // The buttons come in the order GTK lists the box's children, so a test picks a choice by its
    // position. Because of the hidden last button, the size is one more than the number of
    // choices.
    std::vector<GtkWidget *> out;
    GtkWidget *box = dlgview_control_widget(page_widget(dialog, page), id);
    if (!box) {
        return out;
    }
    GList *children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList *c = children; c; c = c->next) {
        out.push_back(GTK_WIDGET(c->data));
    }
    // The list belongs to the caller but the widgets in it do not, so only the list is freed; the
    // returned pointers are good while the dialog lives.
    g_list_free(children);
    return out;
}

std::string tab_of(GtkWidget *dialog, int page)
{
    GtkWidget *notebook = dlgview_notebook(dialog);
    const char *text = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), page_widget(dialog, page));
    // GTK gives null when the tab has no text label; that becomes an empty string, which
    // std::string could not be built from directly.
    return text ? text : "";
}

// Gives each test the same starting settings, a temporary settings file and the fake drive
// services. Tests take a snapshot with saved(), drive a sheet through user and open_from_menu,
// then compare a second snapshot using changes().
class DriveWindows : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            // Skipping returns from SetUp and the test body is not run, but TearDown still is, so
            // TearDown has to cope with a setup that stopped here.
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        // Keeps GTK's settings in memory instead of the user's store. GIO picks its backend once,
        // on first use, so this has to come before GTK starts.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        uitest::UiSettings::SetUp();
        ASSERT_NE(uitest::gui_server("ui_dlgdrive_window_tests"), nullptr) << "Xvfb or GTK did not come up";
        if (!window) {
            window = mainwin_create("Test", 384, 272, 0, nullptr);
            ASSERT_NE(window, nullptr);
        }
        // The starting values that the tests count on. For example, the drive type 1571 set below
        // is why the drive sheet test expects the fourth type button to be checked.
        std::vector<std::pair<std::string, int>> ints = {{"DriveTrueEmulation", 1}, {"VirtualDevices", 0},
                                                         {"KeymapIndex", 0}};
        std::vector<std::pair<std::string, std::string>> strings = {{"KeymapSymFile", "sym.ykm"},
                                                                    {"KeymapPosFile", "pos.ykm"}};
        for (int unit = 4; unit <= 11; unit++) {
            ints.push_back({"IECDevice" + std::to_string(unit), 0});
        }
        for (int unit = 8; unit <= 11; unit++) {
            // The unit number goes at the end of some prefixes and in the middle of other names:
            // unit 8 gives "Drive8Type" but also "AttachDevice8Readonly".
            std::string d = "Drive" + std::to_string(unit), u = std::to_string(unit);
            for (const char *name : {"ExtendImagePolicy", "IdleMethod", "ParallelCable", "RAM2000", "RAM4000",
                                     "RAM6000", "RAM8000", "RAMA000"}) {
                ints.push_back({d + name, 0});
            }
            ints.push_back({d + "Type", 1571});
            ints.push_back({"FileSystemDevice" + u, 0});
            for (const char *name : {"ConvertP00", "SaveP00", "HideCBMFiles"}) {
                ints.push_back({"FSDevice" + u + name, 0});
            }
            ints.push_back({"AttachDevice" + u + "Readonly", 0});
            strings.push_back({"FSDevice" + u + "Dir", ""});
        }
        for (const char *base : {"Printer4", "Printer5"}) {
            ints.push_back({base, 0});
            ints.push_back({std::string(base) + "TextDevice", 0});
            strings.push_back({std::string(base) + "Driver", "ascii"});
            strings.push_back({std::string(base) + "Output", "text"});
        }
        for (int i = 1; i <= 3; i++) {
            strings.push_back({"PrinterTextDevice" + std::to_string(i), "print" + std::to_string(i) + ".out"});
        }
        // All settings are registered before resources_set_defaults, so that one call covers the
        // fake ones and the joystick ones alike.
        ASSERT_EQ(fake.add_ints(ints), 0);
        ASSERT_EQ(fake.add_strings(strings), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // mkstemp overwrites the six X characters in place, so the name must be a writable array.
        // It also creates the file, and only the path is needed afterwards, hence the close.
        char name[] = "/tmp/nubo-dlgdrive-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        // Set only once the file exists; an empty path tells TearDown there is nothing to delete.
        file = name;
        feeds.clear();
        opened = 0;
        user = nullptr;
        dlg_drive_set_services(&window_services);
        dlg_peripheral_forget_userport();
        // From here on an opened sheet is handed to play, which needs the cleared counters and
        // callback above.
        dlgview_set_test_driver(play);
        settle(100);
    }

    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        dlg_drive_set_services(nullptr);
        dlg_joystick_set_capture_driver(nullptr);
        // The locals captured by the lambda are already gone, as the test body has returned by
        // now.
        user = nullptr;
        if (!file.empty()) {
            unlink(file.c_str());
            std::string backup = file + ".bak";
            // The backup need not exist; unlink then just fails, and the result is ignored.
            unlink(backup.c_str());
        }
        // Puts English back for tests that ended in German, before the base class tears its part
        // down.
        resources_set_string("Language", "en");
        uitest::UiSettings::TearDown();
    }

    // The settings file as saved now: name -> value text.
    std::map<std::string, std::string> saved()
    {
        std::map<std::string, std::string> values;
        EXPECT_EQ(resources_save(file.c_str()), 0);
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first equals sign, so a value may contain others. Text values keep
            // their quotes, which is why tests expect FSDevice8Dir="/home/c128/disk" with the
            // quotes included.
            size_t eq = line.find('=');
            // Finding an equals sign proves the line is not empty, so line[0] can be read. Section
            // headers in square brackets are left out.
            if (eq != std::string::npos && line[0] != '[') {
                values[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        return values;
    }

    // The changes from one saved file to the next: "name=value".
    static std::vector<std::string> changes(const std::map<std::string, std::string> &before,
                                            const std::map<std::string, std::string> &after)
    {
        // Both maps are sorted by name, so changed and new settings come out alphabetically,
        // followed by the vanished ones. Expected lists must use that order: Drive9IdleMethod,
        // Drive9RAM2000, Drive9Type.
        std::vector<std::string> out;
        for (const auto &kv : after) {
            auto it = before.find(kv.first);
            if (it == before.end() || it->second != kv.second) {
                out.push_back(kv.first + "=" + kv.second);
            }
        }
        for (const auto &kv : before) {
            if (!after.count(kv.first)) {
                out.push_back(kv.first + " gone");
            }
        }
        return out;
    }

    // Activating the item runs its handler before returning, and the tests read their results
    // straight afterwards, so they rely on the whole dialog having run and closed inside this
    // call.
    void open_from_menu(int command)
    {
        GtkWidget *item = mainwin_menu_item(window, command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_TRUE(gtk_widget_get_sensitive(item)) << command;
        // Compared with the earlier count instead of a fixed number, because a test may open
        // several sheets.
        int before = opened;
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_GT(opened, before) << "the menu item " << command << " opens its dialog";
    }

    uitest::FakeSettings fake;
    std::string file;
};

// --- texts in two languages

TEST_F(DriveWindows, EachSheetOpensFromItsMenuItemWithItsTextsInEnglishAndGerman)
{
    // Each language list holds two texts more than ids has entries, in the order the callback
    // collects them; a new id needs a text at the matching place in both lists.
    struct Texts {
        int command;
        int page; // the page whose texts are read
        std::vector<int> ids;
        std::vector<std::string> en, de; // title, tab, then the controls' labels
    };
    const Texts sheets[] = {
        {128, 0, {DRIVEDLG_PARALLEL, DRIVEDLG_RAM2000},
         {"Drive Settings", "Drive 8", "_Parallel cable", "$2000-$3FFF _RAM"},
         {"Floppy Einstellungen", "Laufwerk 8", "_Parallelkabel", "$2000-$3FFF _RAM"}},
        {177, 0, {PRINTERDLG_USE_IEC, PRINTERDLG_FORMFEED, 1},
         {"Peripheral Settings", "Printer 4", "_Use IEC Device", "Send Formfeed", "File system printer"},
         {"Peripherie Einstellungen", "Drucker 4", "_IEC Gerät verwenden", "Seitenvorschub senden",
          "Dateisystem Drucker"}},
        {177, 2, {FSDLG_USE_IEC, FSDLG_BROWSE_IMAGE, FSDLG_AUTOSTART, FSDLG_CONVERT_P00},
         {"Peripheral Settings", "Drive 8", "_Use IEC Device", "_Browse...", "_Autostart", "_Read P00 files"},
         {"Peripherie Einstellungen", "Laufwerk 8", "_IEC Gerät verwenden", "_Durchsuchen...", "_Autostart",
          "P00 Dateien _lesen"}},
        {204, 0, {JOYDLG_KEYSET_A, JOYDLG_CALIBRATE, 1},
         {"Joystick settings", "Joystick settings", "Config Keyset _A", "_Calibrate Joystick(s)",
          "Joystick in port #1"},
         {"Joystick Einstellungen", "Joystick Einstellungen", "Tastenset _A konfigurieren",
          "Joystick(s) _kalibrieren", "Joystick in Port #1"}},
        {276, 0, {595, 597}, {"Keyboard settings", "Mapping", "Browse...", "Dump keyset"},
         {"Tastatur Einstellungen", "Zuordnung", "Durchsuchen...", "Tastenset speichern"}},
    };
    for (const char *language : {"en", "de"}) {
        // The language is switched while no sheet is open, and each sheet is then opened afresh.
        ASSERT_EQ(resources_set_string("Language", language), 0);
        for (const Texts &t : sheets) {
            SCOPED_TRACE(std::to_string(t.command) + " " + language);
            std::vector<std::string> seen;
            user = [&](DlgSheet *, GtkWidget *dialog) {
                GtkWidget *notebook = dlgview_notebook(dialog);
                gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), t.page);
                settle(20);
                seen.push_back(gtk_window_get_title(GTK_WINDOW(dialog)));
                seen.push_back(tab_of(dialog, t.page));
                for (int id : t.ids) {
                    seen.push_back(label_of(dialog, t.page, id));
                }
                click(dialog, GTK_RESPONSE_CANCEL);
            };
            open_from_menu(t.command);
            EXPECT_EQ(seen, std::string(language) == "en" ? t.en : t.de);
        }
    }
}

// --- OK and Cancel against the saved settings file

TEST_F(DriveWindows, DriveSheetClicksAreSavedAtOnceAndCancelKeepsThem)
{
    auto before = saved();
    user = [&](DlgSheet *, GtkWidget *dialog) {
        // Page 1 is the second drive, unit 9, hence the Drive9 names in the expected changes.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(dlgview_notebook(dialog)), 1);
        settle(20);
        std::vector<GtkWidget *> types = radios_of(dialog, 1, DRIVEDLG_TYPE);
        ASSERT_EQ(types.size(), static_cast<size_t>(DRIVEDLG_TYPES + 1));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(types[3]))) << "1571 checked";
        gtk_button_clicked(GTK_BUTTON(types[0])); // 1541
        std::vector<GtkWidget *> idle = radios_of(dialog, 1, DRIVEDLG_IDLE);
        ASSERT_GE(idle.size(), 3u);
        // Position and stored value differ here: the button at index 2 saves Drive9IdleMethod=1.
        gtk_button_clicked(GTK_BUTTON(idle[2])); // "Skip cycles"
        GtkWidget *ram = dlgview_control_widget(page_widget(dialog, 1), DRIVEDLG_RAM2000);
        ASSERT_NE(ram, nullptr);
        // Checked after the switch to 1541, since the test ties this option to the drive type.
        EXPECT_TRUE(gtk_widget_get_sensitive(ram)) << "a 1541 has RAM at $2000";
        gtk_button_clicked(GTK_BUTTON(ram));
        click(dialog, GTK_RESPONSE_CANCEL);
    };
    open_from_menu(128);
    EXPECT_EQ(changes(before, saved()),
              (std::vector<std::string>{"Drive9IdleMethod=1", "Drive9RAM2000=1", "Drive9Type=1541"}));
}

TEST_F(DriveWindows, PeripheralSheetWritesAtOkOnlyAndAltKeysFeedAPage)
{
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    // Taken after the two settings above were changed, so they do not show up as differences.
    auto before = saved();
    // Cancel goes first and has to leave everything as it was, so the OK round starts from the
    // same state and one snapshot serves both.
    for (int answer : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        SCOPED_TRACE(answer == GTK_RESPONSE_OK ? "OK" : "Cancel");
        user = [&](DlgSheet *, GtkWidget *dialog) {
            EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(dlgview_notebook(dialog))), 2)
                << "opens on \"Drive 8\"";
            std::vector<GtkWidget *> kinds = radios_of(dialog, 2, FSDLG_KIND);
            ASSERT_GE(kinds.size(), 4u);
            gtk_button_clicked(GTK_BUTTON(kinds[FSDLG_KIND_DIR]));
            GtkWidget *dir = dlgview_control_widget(page_widget(dialog, 2), FSDLG_DIR);
            ASSERT_NE(dir, nullptr);
            EXPECT_TRUE(gtk_widget_get_sensitive(dir));
            gtk_entry_set_text(GTK_ENTRY(dir), "/home/c128/disk");
            // Changes page with the directory edit still pending; the expected list for OK holds
            // settings from both pages, so the edit must survive the switch.
            gtk_notebook_set_current_page(GTK_NOTEBOOK(dlgview_notebook(dialog)), 1);
            settle(20);
            GtkWidget *emulation = dlgview_control_widget(page_widget(dialog, 1), PRINTERDLG_EMULATION);
            ASSERT_NE(emulation, nullptr);
            gtk_combo_box_set_active(GTK_COMBO_BOX(emulation), 1);
            GtkWidget *driver = dlgview_control_widget(page_widget(dialog, 1), PRINTERDLG_DRIVER);
            ASSERT_NE(driver, nullptr);
            EXPECT_TRUE(gtk_widget_get_sensitive(driver)) << "\"File system\" enables the driver list";
            gtk_combo_box_set_active(GTK_COMBO_BOX(driver), 2);
            GtkWidget *feed = dlgview_control_widget(page_widget(dialog, 1), PRINTERDLG_FORMFEED);
            ASSERT_NE(feed, nullptr);
            // A form feed acts at once, whatever the answer. That is why two rounds leave two
            // entries in feeds although Cancel saves nothing.
            gtk_button_clicked(GTK_BUTTON(feed));
            click(dialog, answer);
        };
        open_from_menu(177);
        std::vector<std::string> expected;
        if (answer == GTK_RESPONSE_OK) {
            expected = {"FSDevice8Dir=\"/home/c128/disk\"", "FileSystemDevice8=1", "Printer5=1",
                        "Printer5Driver=\"nl10\""};
        }
        EXPECT_EQ(changes(before, saved()), expected);
    }
    EXPECT_EQ(feeds, (std::vector<std::string>{"formfeed 1", "formfeed 1"}));

    // Alt+4, Alt+5 through the window's accelerators; Alt+J swaps the ports
    feeds.clear();
    ASSERT_EQ(resources_set_int("JoyDevice1", 2), 0);
    ASSERT_EQ(resources_set_int("JoyDevice2", 3), 0);
    int before_opened = opened;
    // Goes through the accelerators attached to the window and returns true only if one took the
    // key. Alt+4 feeds slot 0 and Alt+5 slot 1.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_4, GDK_MOD1_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_5, GDK_MOD1_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_j, GDK_MOD1_MASK));
    settle(50);
    EXPECT_EQ(feeds, (std::vector<std::string>{"formfeed 0", "formfeed 1"}));
    EXPECT_EQ(opened, before_opened) << "no dialog";
    auto after = saved();
    // A name absent from the file reads as an empty string here and so fails the comparison.
    EXPECT_EQ(after["JoyDevice1"], "3");
    EXPECT_EQ(after["JoyDevice2"], "2");
}

TEST_F(DriveWindows, JoystickCancelRestoresTheDevicesAndKeyboardOkWritesTheRow)
{
    ASSERT_EQ(resources_set_int("JoyDevice1", 1), 0);
    auto before = saved();
    int during = -1;
    user = [&](DlgSheet *, GtkWidget *dialog) {
        GtkWidget *device = dlgview_control_widget(page_widget(dialog, 0), JOYDLG_DEVICE1);
        ASSERT_NE(device, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(device), 3);
        // Read while the dialog is still open, to tell a list that writes at once from one that
        // writes on closing. The initial -1 would show that nothing was read.
        resources_get_int("JoyDevice1", &during);
        click(dialog, GTK_RESPONSE_CANCEL);
    };
    open_from_menu(204);
    EXPECT_EQ(during, 3) << "the list writes at once";
    EXPECT_EQ(changes(before, saved()), std::vector<std::string>{}) << "Cancel restored it";

    user = [&](DlgSheet *, GtkWidget *dialog) {
        GtkWidget *device = dlgview_control_widget(page_widget(dialog, 0), JOYDLG_DEVICE2);
        ASSERT_NE(device, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(device), 2);
        click(dialog, GTK_RESPONSE_OK);
    };
    open_from_menu(204);
    // The first snapshot still serves, because Cancel restored JoyDevice1; only the new device 2
    // setting differs.
    EXPECT_EQ(changes(before, saved()), std::vector<std::string>{"JoyDevice2=2"});

    // A new snapshot keeps the saved JoyDevice2 out of the keyboard sheet's differences.
    before = saved();
    user = [&](DlgSheet *, GtkWidget *dialog) {
        std::vector<GtkWidget *> rows = radios_of(dialog, 0, 591);
        ASSERT_GE(rows.size(), 2u);
        GtkWidget *pos = dlgview_control_widget(page_widget(dialog, 0), 594);
        ASSERT_NE(pos, nullptr);
        // The file field is disabled while KeymapIndex is 0 and enabled by choosing the second
        // row, so the click has to come before the text is entered.
        EXPECT_FALSE(gtk_widget_get_sensitive(pos));
        gtk_button_clicked(GTK_BUTTON(rows[1]));
        EXPECT_TRUE(gtk_widget_get_sensitive(pos));
        gtk_entry_set_text(GTK_ENTRY(pos), "my.ykm");
        click(dialog, GTK_RESPONSE_OK);
    };
    open_from_menu(276);
    EXPECT_EQ(changes(before, saved()), (std::vector<std::string>{"KeymapIndex=1", "KeymapPosFile=\"my.ykm\""}));
}

// --- the key-capture dialog

// Sends a key press (X keycode) to the capture dialog once it is mapped, or
// closes it with close = true; gives up after 10 s.
struct CaptureStep {
    // An X keycode, which is the evdev code plus 8: 38 stands for evdev 30, the value that ends up
    // in the setting.
    unsigned int keycode;
    bool close;
    // True only if the capture dialog was found and handled. After a timeout it stays false while
    // finished becomes true, so the two must not be merged.
    bool done;
    int waited;
    std::string title; // the capture dialog's
    bool finished = false; // the timeout removed itself
};

// Timer callback that works from within the main loop of the open capture dialog, while the button
// click that opened it has not returned. The data is a CaptureStep on the caller's stack, so the
// timer must be gone before that goes out of scope.
gboolean capture_step(gpointer data)
{
    CaptureStep *s = static_cast<CaptureStep *>(data);
    s->waited += 20;
    GtkWidget *dialog = uitest::mapped_dialog(GTK_TYPE_DIALOG);
    // The keyset sheet is a dialog too, so the widget name is checked to make sure the key goes to
    // the capture dialog.
    if (dialog && g_strcmp0(gtk_widget_get_name(dialog), "nubo-key-capture") == 0) {
        s->title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (s->close) {
            gtk_window_close(GTK_WINDOW(dialog));
        } else {
            GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
            // gdk_event_free drops a reference to the event's window, so the event needs one of
            // its own.
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
            event->key.hardware_keycode = static_cast<guint16>(s->keycode);
            // The key symbol is deliberately meaningless: the capture has to work from the
            // hardware keycode, for Esc (9) as well.
            event->key.keyval = GDK_KEY_VoidSymbol;
            event->key.time = GDK_CURRENT_TIME;
            GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
            gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        s->done = true;
        s->finished = true;
        return G_SOURCE_REMOVE;
    }
    if (s->waited > 10000) {
        // Closes whatever dialog is up so that the waiting click can return and the test fails
        // instead of hanging.
        if (dialog) {
            gtk_window_close(GTK_WINDOW(dialog));
        }
        s->finished = true;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

TEST_F(DriveWindows, KeyCaptureTakesAKeyEscClearsAndTheCloseBoxKeeps)
{
    dlg_joystick_set_capture_driver(nullptr);
    // Starting codes differ from the expected results for South and Fire, while North starts at
    // 17, the W that the close box has to keep.
    ASSERT_EQ(resources_set_int("KeySet1South", 16), 0);
    ASSERT_EQ(resources_set_int("KeySet1Fire", 29), 0);
    ASSERT_EQ(resources_set_int("KeySet1North", 17), 0);
    struct Press {
        int row; // of the keyset dialog's table
        unsigned int keycode;
        bool close;
    } presses[] = {
        {1, 38, false}, // South gets A (evdev 30)
        {8, 9, false},  // Fire gets Esc: cleared
        {6, 0, true},   // North: the close box keeps W
    };
    std::vector<std::string> titles;
    std::vector<std::string> labels;
    user = [&](DlgSheet *, GtkWidget *dialog) {
        titles.push_back(gtk_window_get_title(GTK_WINDOW(dialog)));
        for (const Press &p : presses) {
            CaptureStep step = {p.keycode, p.close, false, 0, "", false};
            // Started before the click, because the click returns only when the capture dialog has
            // closed.
            guint source = g_timeout_add(20, capture_step, &step);
            GtkWidget *button = dlgview_control_widget(page_widget(dialog, 0), KEYSETDLG_BUTTON + p.row);
            ASSERT_NE(button, nullptr);
            gtk_button_clicked(GTK_BUTTON(button));
            // A timer that returned G_SOURCE_REMOVE is already destroyed, and removing its id
            // again would draw a GLib warning. One still running would be left pointing at a dead
            // step.
            if (!step.finished) {
                g_source_remove(source);
            }
            EXPECT_TRUE(step.done) << "the capture dialog came up for row " << p.row;
            GtkWidget *label = dlgview_control_widget(page_widget(dialog, 0), KEYSETDLG_LABEL + p.row);
            labels.push_back(label ? gtk_label_get_text(GTK_LABEL(label)) : "");
        }
        click(dialog, GTK_RESPONSE_OK);
    };
    // Keyset 0 is titled A and stored under the KeySet1 names. The result is 1 after OK; the next
    // test gets 0 after Cancel.
    EXPECT_EQ(dlg_keyset_settings(window, 0), 1);
    EXPECT_EQ(titles, std::vector<std::string>{"Configure Keyset A"});
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "None", "W"}));
    int south = -1, fire = -1, north = -1;
    resources_get_int("KeySet1South", &south);
    resources_get_int("KeySet1Fire", &fire);
    resources_get_int("KeySet1North", &north);
    EXPECT_EQ(south, 30);
    // Esc stores 0, which the sheet shows as "None".
    EXPECT_EQ(fire, 0);
    EXPECT_EQ(north, 17);
}

TEST_F(DriveWindows, KeysetAndKeyCaptureDialogsShowTheirTextsInEnglishAndGerman)
{
    dlg_joystick_set_capture_driver(nullptr);
    struct Case {
        const char *language;
        std::vector<std::string> texts; // keyset title, two buttons, the capture's title
    } cases[] = {
        {"en", {"Configure Keyset B", "_Fire button", "S_outh West", "Press key for Fire"}},
        {"de", {"Tastenset B konfigurieren", "_Feuerknopf", "Süd_west", "Taste für Feuer drücken"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(resources_set_string("Language", c.language), 0);
        std::vector<std::string> texts;
        user = [&](DlgSheet *, GtkWidget *dialog) {
            texts.push_back(gtk_window_get_title(GTK_WINDOW(dialog)));
            // Row 8 is Fire and row 0 South West, using the same row offsets as the key-capture
            // test.
            texts.push_back(label_of(dialog, 0, KEYSETDLG_BUTTON + 8));
            texts.push_back(label_of(dialog, 0, KEYSETDLG_BUTTON));
            // Closes the capture dialog without pressing a key, as only its title is wanted. If
            // the dialog never appears the title stays empty and the comparison below fails.
            CaptureStep step = {0, true, false, 0, "", false};
            guint source = g_timeout_add(20, capture_step, &step);
            gtk_button_clicked(GTK_BUTTON(dlgview_control_widget(page_widget(dialog, 0), KEYSETDLG_BUTTON + 8)));
            if (!step.finished) {
                g_source_remove(source);
            }
            texts.push_back(step.title);
            click(dialog, GTK_RESPONSE_CANCEL);
        };
        EXPECT_EQ(dlg_keyset_settings(window, 1), 0);
        EXPECT_EQ(texts, c.texts);
    }
}

} // namespace
