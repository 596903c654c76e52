// The drive sheet (command 128) and the peripheral sheet (command 177) on a
// fake settings registry, without a display, the user played by the
// dialogs' test driver: per control the settings before, the action and the
// settings after. Drive sheet controls write the moment they are clicked
// (the check boxes toggle their setting); printer pages share their output
// file names and write at OK; a drive page writes only after its image
// attached, and a refused attach keeps the sheet open. Alt+4 and Alt+5 feed
// a page on printers 4 and 5 without a dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "tests/ui/fakesettings.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-drive.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"

namespace {

// What the user does in the open sheet; its answer ends the round.
std::function<int(DlgSheet *)> user;
// Goes up once per round of an open sheet, not once per dialog: a sheet that stays open after a
// refused OK calls the driver again. SetUp puts it back to 0, and tests compare it to tell whether
// a dialog opened at all.
int driver_calls;

// Each test puts its clicks in user, and this passes the open sheet on to it. Without one the
// answer is Cancel, so a sheet that a test opened without a script still ends instead of waiting.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    driver_calls++;
    return user ? user(sheet) : DLGVIEW_CANCEL;
}

// The services the drive pages call.
struct Calls {
    // One log for all services, so a test compares the order of calls across them as well as their
    // arguments.
    std::vector<std::string> log; // "attach 8 name", "detach 8", "autostart name * 0 0", "formfeed 1"
    // Indexed by the unit number itself, so units 8 to 11 use the last four elements and nothing
    // is subtracted. An empty string means no image is attached.
    std::string attached[12];
    // Any value but 0 plays a refused attach: the call is still logged, but the unit keeps the
    // image it had.
    int attach_result = 0;
    int autostart_result = 0;
    int opencbm = 0;
    std::string folder;
} calls;

// Logs before it looks at the result, so that a refused attach shows in the log too. The unit must
// be below 12, and the name must not be null because it is joined to a string.
int fake_attach(int unit, const char *name)
{
    calls.log.push_back("attach " + std::to_string(unit) + " " + name);
    if (calls.attach_result == 0) {
        calls.attached[unit] = name;
    }
    return calls.attach_result;
}

// Logs and succeeds even when the unit holds no image, so a detach that was not needed shows up as
// an extra log entry.
int fake_detach(int unit)
{
    calls.log.push_back("detach " + std::to_string(unit));
    calls.attached[unit].clear();
    return 0;
}

// Null stands for no image, as it does for a unit past the array. The pointer leads into the
// stored string, so it is good only until that unit's entry changes or calls is reset.
const char *fake_image_name(unsigned int unit)
{
    return unit < 12 && !calls.attached[unit].empty() ? calls.attached[unit].c_str() : nullptr;
}

// Leaves attached alone, so a changed image field after an autostart can only come from the page
// itself. The arguments are logged in order, for example "autostart /disks/run.d81 * 0 0".
int fake_autostart(const char *name, const char *program, int index, int mode)
{
    calls.log.push_back(std::string("autostart ") + name + " " + program + " " + std::to_string(index) + " "
                        + std::to_string(mode));
    return calls.autostart_result;
}

// The slot is not the unit number: the form feed test below expects 0 for printer 4, 1 for printer
// 5 and 2 for the user port.
int fake_formfeed(unsigned int slot)
{
    calls.log.push_back("formfeed " + std::to_string(slot));
    return 0;
}

int fake_opencbm(void) { return calls.opencbm; }

// An empty calls.folder plays a chooser the user cancelled. The title is logged either way, so a
// cancelled question still leaves its entry.
std::string fake_folder(GtkWidget *, const char *title)
{
    calls.log.push_back(std::string("folder ") + title);
    return calls.folder;
}

// The drive pages reach attach, autostart, form feed and the folder chooser through this table. It
// lives at namespace scope, so the pointer handed over in SetUp stays good for as long as it is
// installed.
const DlgDriveServices fake_services = {
    .attach_disk = fake_attach,
    .detach_disk = fake_detach,
    .disk_image_name = fake_image_name,
    .autostart = fake_autostart,
    .formfeed = fake_formfeed,
    .opencbm_loaded = fake_opencbm,
    .choose_folder = fake_folder,
};

std::vector<std::string> boxes;

// Answers a message box with OK at once and keeps its text, so an error message neither waits for
// a user nor gets lost.
int record_box(const char *text, const char *, int)
{
    boxes.push_back(text);
    return MAINWIN_ANSWER_OK;
}

std::string chosen_file;
std::string file_title;

// An empty chosen_file plays a cancelled file question. A null title becomes "", since a
// std::string must not be made from a null pointer, and the int the caller passes is left as it
// was.
std::string answer_file(const FileselQuestion &q, int *)
{
    file_title = q.title ? q.title : "";
    return chosen_file;
}

// Every test gets a registry with the settings both sheets use, and fakes for the services,
// message boxes and file questions. These hooks are global, so TearDown has to take out what SetUp
// put in, or the next fixture would inherit them.
class DriveDialogs : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        // True drive emulation starts on and virtual devices off. In that state a unit that is not
        // an IEC unit has its printer emulation list and its drive kind buttons disabled, so tests
        // that need them usable change these two first.
        std::vector<std::pair<std::string, int>> ints = {{"DriveTrueEmulation", 1}, {"VirtualDevices", 0}};
        std::vector<std::pair<std::string, std::string>> strings;
        // Printers and drives share this family of names, so the loop runs from 4 to 11, while the
        // loop after it covers the drive units only.
        for (int unit = 4; unit <= 11; unit++) {
            ints.push_back({"IECDevice" + std::to_string(unit), 0});
        }
        for (int unit = 8; unit <= 11; unit++) {
            std::string d = "Drive" + std::to_string(unit);
            std::string u = std::to_string(unit);
            for (const char *name : {"ExtendImagePolicy", "IdleMethod", "ParallelCable", "RAM2000", "RAM4000",
                                     "RAM6000", "RAM8000", "RAMA000"}) {
                ints.push_back({d + name, 0});
            }
            // Only unit 8 starts with a drive; units 9 to 11 start with type 0, the "&None" entry.
            ints.push_back({d + "Type", unit == 8 ? 1571 : 0});
            ints.push_back({"FileSystemDevice" + u, 1});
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
        // These names belong to no single printer: the user-port page and the pages of units 4 and
        // 5 edit the same three settings.
        for (int i = 1; i <= 3; i++) {
            strings.push_back({"PrinterTextDevice" + std::to_string(i), "print" + std::to_string(i) + ".out"});
        }
        ASSERT_EQ(fake.add_ints(ints), 0);
        ASSERT_EQ(fake.add_strings(strings), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // Drops whatever registering and setting the defaults may have logged, so that a test's
        // list holds only what the dialog wrote.
        fake.writes.clear();
        calls = Calls();
        boxes.clear();
        chosen_file.clear();
        user = nullptr;
        driver_calls = 0;
        dlg_drive_set_services(&fake_services);
        // The sheet remembers whether the user-port printer is registered. Forgetting it here and
        // in TearDown keeps one test's answer from deciding the page count in the next, whose
        // registry may differ.
        dlg_peripheral_forget_userport();
        dlgview_set_test_driver(play);
        mainwin_set_box_answer(record_box);
        filesel_set_test_answer(answer_file);
    }

    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        dlg_drive_set_services(nullptr);
        dlg_peripheral_forget_userport();
        mainwin_set_box_answer(nullptr);
        filesel_set_test_answer(nullptr);
        // The lambdas hold references to locals of a test body that has already returned, so none
        // may stay behind where a later sheet could call it.
        user = nullptr;
        uitest::UiSettings::TearDown();
    }

    // Sets the defaults a second time, over all settings registered so far, so a test calls this
    // before its own set() calls. A sheet that has already looked for the printer also needs
    // dlg_peripheral_forget_userport before it shows the page.
    void add_userport_printer()
    {
        ASSERT_EQ(fake.add_ints({{"PrinterUserport", 0}, {"PrinterUserportTextDevice", 0}}), 0);
        ASSERT_EQ(fake.add_strings({{"PrinterUserportDriver", "ascii"}, {"PrinterUserportOutput", "text"}}), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        fake.writes.clear();
    }

    // A failed read reports the setting's name and returns the preset -1, so the comparison in the
    // test fails as well instead of using an uninitialised value.
    static int get(const std::string &name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name.c_str(), &value), 0) << name;
        return value;
    }

    // Shows a null string as "(null)", which keeps it apart from an empty setting and avoids
    // building a std::string from a null pointer.
    static std::string get_string(const std::string &name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name.c_str(), &value), 0) << name;
        return value ? value : "(null)";
    }

    // A failed ASSERT leaves only this helper, not the test that called it: the test runs on with
    // the old value, and the name in the message tells which setting it was.
    static void set(const std::string &name, int value)
    {
        ASSERT_EQ(resources_set_int(name.c_str(), value), 0) << name;
    }

    uitest::FakeSettings fake;
};

// Turns a drive type into its button's place in the type list, which is what dlgpage_choose takes.
// The table has to keep the order of the sheet's entries: 1541 gives 0, 1581 gives 5 and "&None",
// type 0, gives 13. A type not in the list gives -1.
int type_entry(int type)
{
    static const int types[DRIVEDLG_TYPES] = {1541, 1542, 1570, 1571, 1573, 1581, 2031,
                                              2040, 3040, 4040, 1001, 8050, 8250, 0};
    for (int i = 0; i < DRIVEDLG_TYPES; i++) {
        if (types[i] == type) {
            return i;
        }
    }
    return -1;
}

// --- drive sheet

TEST_F(DriveDialogs, DriveSheetControlsWriteTheMomentTheyAreClicked)
{
    // The writes are compared as text of the form name=value. The answer differs between cases to
    // show that it makes no difference: a click under Cancel is kept just like one under OK.
    struct Case {
        const char *what;
        int unit;
        std::function<void(DlgPage *)> action;
        int answer;
        std::vector<std::string> writes; // what reached the settings, in order
    };
    const Case cases[] = {
        {"the 1581 button", 8, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_TYPE, type_entry(1581)); }, DLGVIEW_OK,
         {"Drive8Type=1581"}},
        {"the same on unit 10's page, then Cancel: kept", 10,
         [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_TYPE, type_entry(1541)); }, DLGVIEW_CANCEL,
         {"Drive10Type=1541"}},
        {"\"&None\"", 9, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_TYPE, type_entry(0)); }, DLGVIEW_OK,
         {"Drive9Type=0"}},
        {"\"Skip cycles\" is idle method 1", 8, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_IDLE, 2); }, DLGVIEW_OK,
         {"Drive8IdleMethod=1"}},
        {"\"Trap idle\" is idle method 2", 8, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_IDLE, 1); }, DLGVIEW_OK,
         {"Drive8IdleMethod=2"}},
        {"\"Extend on access\"", 8, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_EXTEND, 2); }, DLGVIEW_OK,
         {"Drive8ExtendImagePolicy=2"}},
        {"\"Ask on extend\"", 11, [](DlgPage *p) { dlgpage_choose(p, DRIVEDLG_EXTEND, 1); }, DLGVIEW_OK,
         {"Drive11ExtendImagePolicy=1"}},
        {"the parallel cable box toggles", 8, [](DlgPage *p) { dlgpage_set_check(p, DRIVEDLG_PARALLEL, 1); },
         DLGVIEW_OK, {"Drive8ParallelCable=1"}},
        {"a RAM box clicked twice leaves its setting", 8,
         [](DlgPage *p) {
             // Both clicks have to appear, in this order. Checking only the final value could not
             // tell two writes from none, because the setting ends at the 0 it started from.
             dlgpage_set_check(p, DRIVEDLG_RAM6000, 1);
             dlgpage_set_check(p, DRIVEDLG_RAM6000, 0);
         },
         DLGVIEW_OK, {"Drive8RAM6000=1", "Drive8RAM6000=0"}},
        {"each RAM box its own setting", 9,
         [](DlgPage *p) {
             // RAM6000 is left out because the case before covers it. The clicks are logged in the
             // order of this list, so a box tied to the wrong setting would show by name.
             for (int id : {DRIVEDLG_RAM2000, DRIVEDLG_RAM4000, DRIVEDLG_RAM8000, DRIVEDLG_RAMA000}) {
                 dlgpage_set_check(p, id, 1);
             }
         },
         DLGVIEW_CANCEL, {"Drive9RAM2000=1", "Drive9RAM4000=1", "Drive9RAM8000=1", "Drive9RAMA000=1"}},
        {"nothing clicked, OK writes nothing", 8, [](DlgPage *) {}, DLGVIEW_OK, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clicks are kept even after Cancel, so each case would otherwise start from what the one
        // before left. All pages go back to a 1571, whose idle buttons and RAM2000 box are
        // disabled; the cases still click those, as the driver's helpers act on disabled controls
        // too.
        for (int unit = 8; unit <= 11; unit++) {
            set("Drive" + std::to_string(unit) + "Type", 1571);
            for (const char *n : {"ParallelCable", "RAM2000", "RAM4000", "RAM6000", "RAM8000", "RAMA000"}) {
                set("Drive" + std::to_string(unit) + n, 0);
            }
        }
        fake.writes.clear();
        user = [&](DlgSheet *sheet) {
            // Page 0 is unit 8, so unit 10 is page 2. The page is selected first, as a user would
            // have to bring it to the front before clicking on it.
            dlgsheet_select(sheet, c.unit - 8);
            c.action(dlgsheet_page(sheet, c.unit - 8));
            // A marker set just before the sheet gets its answer. Anything written while the sheet
            // handles OK or Cancel would land behind it, and the comparison below would fail.
            fake.writes.push_back("answer");
            return c.answer;
        };
        mainwin_command(128, 0, nullptr);
        std::vector<std::string> expected = c.writes;
        expected.push_back("answer"); // nothing is written at OK
        EXPECT_EQ(fake.writes, expected);
    }
}

// Opens the sheet once for each case, copies the page while it is open and checks the copy
// afterwards. The option columns follow the type that is checked, not the stored one: clicking
// 1581 in a 1571 page turns off extend, parallel cable and RAM at once.
TEST_F(DriveDialogs, DriveSheetEnablesTheTypesTheUnitTakesAndTheOptionsOfTheCheckedType)
{
    struct Case {
        const char *what;
        int tde, iec8, type8;
        // Type 0 is a real choice here, so the code tests for >= 0 and only a negative number
        // means that nothing is clicked.
        int choose; // a type to click, -1 none
        int shown_type; // the checked entry's type
        int types_usable;
        int extend, idle, parallel, ram2000, ram4000;
    } cases[] = {
        {"1571", 1, 0, 1571, -1, 1571, 1, 1, 0, 1, 0, 1},
        {"1541 clicked", 1, 0, 1571, 1541, 1541, 1, 1, 1, 1, 1, 1},
        {"1581 clicked", 1, 0, 1571, 1581, 1581, 1, 0, 0, 0, 0, 0},
        {"true drive emulation off: \"&None\" checked, all disabled", 0, 0, 1541, -1, 0, 0, 0, 0, 0, 0, 0},
        {"an IEC unit: the same", 1, 1, 1541, -1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("DriveTrueEmulation", c.tde);
        set("IECDevice8", c.iec8);
        set("Drive8Type", c.type8);
        DlgPage seen;
        std::vector<int> entry_enabled;
        user = [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            if (c.choose >= 0) {
                dlgpage_choose(page, DRIVEDLG_TYPE, type_entry(c.choose));
            }
            // The page belongs to the sheet, so its state is copied after the click and before the
            // answer; the checks after the sheet has ended read this copy.
            seen = *page;
            for (int i = 0; i < DRIVEDLG_TYPES; i++) {
                entry_enabled.push_back(dlgpage_entry_enabled(page, DRIVEDLG_TYPE, i));
            }
            return DLGVIEW_CANCEL;
        };
        EXPECT_EQ(dlg_drive_settings(nullptr), 0);
        ASSERT_EQ(driver_calls > 0, true);
        EXPECT_EQ(dlgpage_value(&seen, DRIVEDLG_TYPE, -1), c.shown_type);
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_TYPE), c.types_usable);
        for (int i = 0; i < DRIVEDLG_TYPES; i++) {
            int type = dlgpage_state(&seen, DRIVEDLG_TYPE)->values[static_cast<size_t>(i)];
            // With the list usable, "&None" is open to every unit and any other entry follows
            // drive_check_type for unit index 0. With the list disabled the whole row must be 0,
            // whatever the type.
            int expected = c.types_usable && (type == 0 || drive_check_type(type, 0));
            EXPECT_EQ(entry_enabled[static_cast<size_t>(i)], expected) << type;
        }
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_EXTEND), c.extend);
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_IDLE), c.idle);
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_PARALLEL), c.parallel);
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_RAM2000), c.ram2000);
        EXPECT_EQ(dlgpage_enabled(&seen, DRIVEDLG_RAM4000), c.ram4000);
        // A click is stored even though the sheet is cancelled, so 1581 clicked reads back as
        // 1581. With emulation off the page checks "&None", yet the stored 1541 must survive being
        // shown that way.
        EXPECT_EQ(get("Drive8Type"), c.choose >= 0 ? c.choose : c.type8) << "\"&None\" shown is not written";
    }
    // the C128's own units take a 1541 and a 1571
    EXPECT_TRUE(drive_check_type(1541, 0));
    EXPECT_TRUE(drive_check_type(1571, 1));
}

// Two different moments are checked: seen holds the page as it came up from the settings, with
// 1581, and the click comes after that copy. The button then stands at 1541 while the setting
// keeps 1581.
TEST_F(DriveDialogs, DriveSheetShowsTheSettingsAndARefusedTypeStaysChecked)
{
    set("Drive9Type", 1581);
    set("Drive9ExtendImagePolicy", 1);
    set("Drive9IdleMethod", 2);
    set("Drive9RAM4000", 1);
    // Makes the registry turn down this one value for this one setting, so the click reaches the
    // settings and fails there.
    fake.refuse("Drive9Type", 1541);
    DlgPage seen;
    std::vector<std::string> titles;
    user = [&](DlgSheet *sheet) {
        for (int i = 0; i < dlgsheet_page_count(sheet); i++) {
            titles.push_back(dlgmodel_text(dlgsheet_page(sheet, i)->desc->title_id));
        }
        dlgsheet_select(sheet, 1);
        DlgPage *page = dlgsheet_page(sheet, 1);
        seen = *page;
        dlgpage_choose(page, DRIVEDLG_TYPE, type_entry(1541));
        EXPECT_EQ(dlgpage_value(page, DRIVEDLG_TYPE, -1), 1541) << "a refused type stays checked";
        return DLGVIEW_OK;
    };
    mainwin_command(128, 0, nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Drive 8", "Drive 9", "Drive 10", "Drive 11"}));
    EXPECT_STREQ(dlgmodel_text(dlg_drive_sheet()->title_id), "Drive Settings");
    EXPECT_EQ(dlgpage_value(&seen, DRIVEDLG_TYPE, -1), 1581);
    EXPECT_EQ(dlgpage_index(&seen, DRIVEDLG_EXTEND), 1);
    EXPECT_EQ(dlgpage_index(&seen, DRIVEDLG_IDLE), 1) << "method 2 is \"Trap idle\", the second button";
    EXPECT_EQ(dlgpage_index(&seen, DRIVEDLG_RAM4000), 1);
    EXPECT_EQ(dlgpage_index(&seen, DRIVEDLG_RAM2000), 0);
    EXPECT_EQ(get("Drive9Type"), 1581);
    EXPECT_EQ(mainwin_command_available(128), 1);
}

// --- peripheral sheet: pages

TEST_F(DriveDialogs, PeripheralSheetHasAUserportPageOnlyWhenThePrinterIsRegistered)
{
    // The round without the printer has to come first, because the second registers it and the
    // registry keeps it for the rest of the test.
    for (int with_userport : {0, 1}) {
        SCOPED_TRACE(with_userport ? "with the user-port printer" : "without it");
        if (with_userport) {
            add_userport_printer();
            // The first round already stored the answer "not registered"; without this the second
            // sheet would still come up with six pages.
            dlg_peripheral_forget_userport();
        }
        std::vector<std::string> titles;
        int start = -1;
        user = [&](DlgSheet *sheet) {
            // Read before anything is selected, so it is the page the sheet chose itself. The
            // user-port page goes in front, which moves "Drive 8" from index 2 to index 3.
            start = sheet->current;
            for (int i = 0; i < dlgsheet_page_count(sheet); i++) {
                titles.push_back(dlgmodel_text(dlgsheet_page(sheet, i)->desc->title_id));
            }
            return DLGVIEW_CANCEL;
        };
        mainwin_command(177, 0, nullptr);
        std::vector<std::string> expected = {"Printer 4", "Printer 5", "Drive 8", "Drive 9", "Drive 10", "Drive 11"};
        if (with_userport) {
            expected.insert(expected.begin(), "Printer Userport");
        }
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(start, with_userport ? 3 : 2) << "the sheet opens on \"Drive 8\"";
    }
    // looked up once: a printer registered later is not seen
    dlg_peripheral_forget_userport();
    int pages = 0;
    user = [&](DlgSheet *sheet) {
        pages = dlgsheet_page_count(sheet);
        return DLGVIEW_CANCEL;
    };
    mainwin_command(177, 0, nullptr);
    // One user-port page, two printer pages and four drive pages: after being forgotten, the
    // lookup finds the printer that the loop registered.
    EXPECT_EQ(pages, 7);
    EXPECT_EQ(mainwin_command_available(177), 1);
}

// --- printer pages

TEST_F(DriveDialogs, PrinterPagesEnableTheEmulationListAndWriteAtOk)
{
    add_userport_printer();
    // One iec value goes to units 4 and 5 alike. The expected writes follow the page's own order:
    // emulation, driver, output, text device, the three shared file names and last the IEC box,
    // which the user-port page does not have.
    struct Case {
        const char *what;
        int page; // 0 user port, 1 unit 4, 2 unit 5
        int tde, vd, iec;
        std::function<void(DlgPage *)> action;
        int answer;
        int emulation_enabled, emulation_shown, file_controls_enabled;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"unit 4 under true drive emulation, not an IEC unit: forced to \"None\"", 1, 1, 0, 0, [](DlgPage *) {},
         DLGVIEW_OK, 0, 0, 0,
         {"Printer4=0", "Printer4Driver=ascii", "Printer4Output=text", "Printer4TextDevice=0",
          "PrinterTextDevice1=print1.out", "PrinterTextDevice2=print2.out", "PrinterTextDevice3=print3.out",
          "IECDevice4=0"}},
        {"the user-port page never is", 0, 1, 0, 0, [](DlgPage *) {}, DLGVIEW_CANCEL, 1, 1, 1, {}},
        {"unit 5 with virtual devices", 2, 0, 1, 0,
         [](DlgPage *p) {
             // The list shows "MPS803" and "Graphics" but the settings get "mps803" and
             // "graphics", so the expected writes hold the stored spelling and not the one on
             // screen.
             dlgpage_choose(p, PRINTERDLG_DRIVER, 1);
             dlgpage_choose(p, PRINTERDLG_OUTPUT, 1);
             dlgpage_choose(p, PRINTERDLG_TEXT_DEVICE, 2);
             dlgpage_set_text(p, PRINTERDLG_FILE2, "other.txt");
         },
         DLGVIEW_OK, 1, 1, 1,
         {"Printer5=1", "Printer5Driver=mps803", "Printer5Output=graphics", "Printer5TextDevice=2",
          "PrinterTextDevice1=print1.out", "PrinterTextDevice2=other.txt", "PrinterTextDevice3=print3.out",
          "IECDevice5=0"}},
        {"unit 4 made an IEC unit: its list is usable again", 1, 1, 0, 0,
         [](DlgPage *p) {
             // The box comes first because it is what frees the list that true drive emulation
             // holds at "None". Entry 2, the real IEC device, then disables the form feed, driver,
             // output and file controls, hence the 0 in the last column.
             dlgpage_set_check(p, PRINTERDLG_USE_IEC, 1);
             dlgpage_choose(p, PRINTERDLG_EMULATION, 2);
         },
         DLGVIEW_OK, 1, 2, 0,
         {"Printer4=2", "Printer4Driver=ascii", "Printer4Output=text", "Printer4TextDevice=0",
          "PrinterTextDevice1=print1.out", "PrinterTextDevice2=print2.out", "PrinterTextDevice3=print3.out",
          "IECDevice4=1"}},
        {"user port with \"NL10\", Cancel", 0, 0, 0, 0, [](DlgPage *p) { dlgpage_choose(p, PRINTERDLG_DRIVER, 2); },
         DLGVIEW_CANCEL, 1, 1, 1, {}},
        {"user port with \"NL10\", OK", 0, 0, 0, 0, [](DlgPage *p) { dlgpage_choose(p, PRINTERDLG_DRIVER, 2); },
         DLGVIEW_OK, 1, 1, 1,
         {"PrinterUserport=1", "PrinterUserportDriver=nl10", "PrinterUserportOutput=text",
          "PrinterUserportTextDevice=0", "PrinterTextDevice1=print1.out", "PrinterTextDevice2=print2.out",
          "PrinterTextDevice3=print3.out"}},
    };
    // the first sheet looks the user-port printer up (re-applying its setting)
    user = [](DlgSheet *) { return DLGVIEW_CANCEL; };
    // Run before the loop so that the write from that lookup is gone when fake.writes is cleared.
    // In the first case it would otherwise pass the filter below, as its name starts with
    // "Printer", and spoil the list.
    mainwin_command(177, 0, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("DriveTrueEmulation", c.tde);
        set("VirtualDevices", c.vd);
        set("IECDevice4", c.iec);
        set("IECDevice5", c.iec);
        // Every printer starts each case at entry 1, "File system". An emulation_shown of 0
        // therefore proves that the page forced "None", and was not merely showing what was
        // stored.
        for (const char *base : {"PrinterUserport", "Printer4", "Printer5"}) {
            set(base, 1);
        }
        ASSERT_EQ(resources_set_string("PrinterTextDevice2", "print2.out"), 0);
        fake.writes.clear();
        DlgPage seen;
        user = [&](DlgSheet *sheet) {
            dlgsheet_select(sheet, c.page);
            DlgPage *page = dlgsheet_page(sheet, c.page);
            c.action(page);
            seen = *page;
            return c.answer;
        };
        mainwin_command(177, 0, nullptr);
        EXPECT_EQ(dlgpage_enabled(&seen, PRINTERDLG_EMULATION), c.emulation_enabled);
        EXPECT_EQ(dlgpage_index(&seen, PRINTERDLG_EMULATION), c.emulation_shown);
        for (int id : {PRINTERDLG_FORMFEED, PRINTERDLG_DRIVER, PRINTERDLG_OUTPUT, PRINTERDLG_TEXT_DEVICE,
                       PRINTERDLG_FILE1, PRINTERDLG_FILE2, PRINTERDLG_FILE3}) {
            EXPECT_EQ(dlgpage_enabled(&seen, id), c.file_controls_enabled) << id;
        }
        EXPECT_EQ(dlgpage_state(&seen, PRINTERDLG_USE_IEC) != nullptr, c.page != 0)
            << "only units 4 and 5 have the IEC box";
        // the "Drive 8" page the sheet opened on writes its own at OK
        std::vector<std::string> printer_writes;
        // rfind with position 0 tests for a prefix. It keeps the printer settings, the shared file
        // names and the IEC boxes of units 4 and 5, and drops the drive page's own, such as
        // IECDevice8.
        for (const std::string &w : fake.writes) {
            if (w.rfind("Printer", 0) == 0 || w.rfind("IECDevice4", 0) == 0 || w.rfind("IECDevice5", 0) == 0) {
                printer_writes.push_back(w);
            }
        }
        EXPECT_EQ(printer_writes, c.writes);
    }
}

// No user-port printer is registered here, so page 0 is printer 4 and page 1 is printer 5. The
// first sheet shows that a page's first showing loads the file names afresh; the second shows that
// pages already shown share an edit.
TEST_F(DriveDialogs, PrinterPagesShowTheSettingsAndShareTheFileNames)
{
    ASSERT_EQ(resources_set_string("Printer5Driver", "nl10"), 0);
    ASSERT_EQ(resources_set_string("Printer5Output", "graphics"), 0);
    ASSERT_EQ(resources_set_string("Printer4Driver", "MPS803"), 0) << "compared exactly: no entry";
    set("Printer5TextDevice", 1);
    set("Printer5", 2);
    set("VirtualDevices", 1);
    set("DriveTrueEmulation", 0);
    DlgPage on4, on5;
    std::vector<std::string> emulation, drivers, outputs;
    user = [&](DlgSheet *sheet) {
        dlgsheet_select(sheet, 0);
        DlgPage *p4 = dlgsheet_page(sheet, 0);
        emulation = dlgpage_state(p4, PRINTERDLG_EMULATION)->entries;
        drivers = dlgpage_state(p4, PRINTERDLG_DRIVER)->entries;
        outputs = dlgpage_state(p4, PRINTERDLG_OUTPUT)->entries;
        // Made before page 1 has ever been shown. When that page comes up it loads the stored
        // names, so it shows "print3.out" and not this text.
        dlgpage_set_text(p4, PRINTERDLG_FILE3, "edited on 4");
        on4 = *p4;
        dlgsheet_select(sheet, 1);
        on5 = *dlgsheet_page(sheet, 1);
        return DLGVIEW_CANCEL;
    };
    mainwin_command(177, 0, nullptr);
    EXPECT_EQ(emulation, (std::vector<std::string>{"None", "File system", "Real IEC device"}));
    EXPECT_EQ(drivers, (std::vector<std::string>{"ASCII", "MPS803", "NL10"}));
    EXPECT_EQ(outputs, (std::vector<std::string>{"Text", "Graphics"}));
    EXPECT_EQ(dlgpage_index(&on4, PRINTERDLG_DRIVER), -1);
    EXPECT_EQ(dlgpage_text(&on4, PRINTERDLG_FILE1), "print1.out");
    EXPECT_EQ(dlgpage_index(&on5, PRINTERDLG_EMULATION), 2);
    EXPECT_EQ(dlgpage_index(&on5, PRINTERDLG_DRIVER), 2);
    EXPECT_EQ(dlgpage_index(&on5, PRINTERDLG_OUTPUT), 1);
    EXPECT_EQ(dlgpage_index(&on5, PRINTERDLG_TEXT_DEVICE), 1);
    EXPECT_EQ(dlgpage_text(&on5, PRINTERDLG_FILE3), "print3.out")
        << "a page shown first reads the names from the settings again";
    EXPECT_EQ(get_string("PrinterTextDevice3"), "print3.out") << "Cancel writes nothing";

    // shown already: the edit on one page is seen on the other
    user = [&](DlgSheet *sheet) {
        // Both pages are shown once before the edit. If page 1 had its first showing only later,
        // it would load the names from the settings at that point and the shared text would be
        // lost.
        dlgsheet_select(sheet, 0);
        dlgsheet_select(sheet, 1);
        dlgpage_set_text(dlgsheet_page(sheet, 1), PRINTERDLG_FILE1, "edited on 5");
        dlgsheet_select(sheet, 0);
        on4 = *dlgsheet_page(sheet, 0);
        return DLGVIEW_OK;
    };
    mainwin_command(177, 0, nullptr);
    EXPECT_EQ(dlgpage_text(&on4, PRINTERDLG_FILE1), "edited on 5");
    EXPECT_EQ(get_string("PrinterTextDevice1"), "edited on 5");
}

// Pages run user port, 4, 5 while the printer slots run 4, 5, user port, so pressing pages 0, 1, 2
// must log slots 2, 0, 1. A page that passed its own index would fail here.
TEST_F(DriveDialogs, FormFeedGoesToThePagesPrinterAndTheAcceleratorsNeedNoDialog)
{
    add_userport_printer();
    user = [&](DlgSheet *sheet) {
        for (int page : {0, 1, 2}) {
            dlgsheet_select(sheet, page);
            // The printers start at "None", where the form feed button is disabled, so each page
            // is put on "File system" before the button is pressed.
            dlgpage_choose(dlgsheet_page(sheet, page), PRINTERDLG_EMULATION, 1);
            dlgpage_press(dlgsheet_page(sheet, page), PRINTERDLG_FORMFEED);
        }
        return DLGVIEW_CANCEL;
    };
    set("VirtualDevices", 1);
    set("DriveTrueEmulation", 0);
    mainwin_command(177, 0, nullptr);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"formfeed 2", "formfeed 0", "formfeed 1"}));

    calls.log.clear();
    int before = driver_calls;
    mainwin_command(UI_ACCEL + 268, 0, nullptr);
    mainwin_command(UI_ACCEL + 269, 0, nullptr);
    // The same number without UI_ACCEL, and one the sheet does not know, must both do nothing: the
    // log keeps just the two entries from the accelerators.
    dlg_peripheral_command(nullptr, 268);
    dlg_peripheral_command(nullptr, 999);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"formfeed 0", "formfeed 1"}));
    EXPECT_EQ(driver_calls, before) << "no dialog opens";
}

// --- drive pages of the peripheral sheet

TEST_F(DriveDialogs, DrivePagesShowTheKindAndEnableItsControls)
{
    // Whether the real drive can be picked takes two things: the kind buttons must be usable and
    // the OpenCBM library loaded. The image and directory controls depend on the kind shown alone,
    // so they can be enabled while the kind buttons are not.
    struct Case {
        const char *what;
        int fs;           // "FileSystemDevice8"
        const char *image; // attached to unit 8
        int tde, vd, iec, opencbm;
        std::function<void(DlgPage *)> action;
        int kind;
        int kinds_usable, real_usable;
        int image_controls, dir_controls;
    } cases[] = {
        {"1 with an image attached", 1, "game.d64", 0, 1, 0, 0, [](DlgPage *) {}, FSDLG_KIND_IMAGE, 1, 0, 1, 0},
        {"1 without an image shows the directory", 1, "", 0, 1, 0, 0, [](DlgPage *) {}, FSDLG_KIND_DIR, 1, 0, 0, 1},
        {"2 is the real drive", 2, "", 0, 1, 0, 1, [](DlgPage *) {}, FSDLG_KIND_REAL, 1, 1, 0, 0},
        {"0 is none", 0, "game.d64", 0, 1, 0, 0, [](DlgPage *) {}, FSDLG_KIND_NONE, 1, 0, 0, 0},
        {"7 is none too", 7, "", 0, 1, 0, 0, [](DlgPage *) {}, FSDLG_KIND_NONE, 1, 0, 0, 0},
        {"true drive emulation, not IEC: no kind button", 1, "", 1, 1, 0, 1, [](DlgPage *) {}, FSDLG_KIND_DIR, 0, 0,
         0, 1},
        {"... until the IEC box is checked", 1, "", 1, 0, 0, 1,
         [](DlgPage *p) { dlgpage_set_check(p, FSDLG_USE_IEC, 1); }, FSDLG_KIND_DIR, 1, 1, 0, 1},
        {"an IEC unit", 1, "x.d64", 1, 0, 1, 0, [](DlgPage *) {}, FSDLG_KIND_IMAGE, 1, 0, 1, 0},
        {"the directory button chosen", 1, "x.d64", 0, 1, 0, 0,
         [](DlgPage *p) { dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_DIR); }, FSDLG_KIND_DIR, 1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("FileSystemDevice8", c.fs);
        set("DriveTrueEmulation", c.tde);
        set("VirtualDevices", c.vd);
        set("IECDevice8", c.iec);
        // Put in place directly and not through fake_attach, so the log stays empty and the check
        // at the end of the loop sees only what the dialog did.
        calls.attached[8] = c.image;
        calls.opencbm = c.opencbm;
        DlgPage seen;
        user = [&](DlgSheet *sheet) {
            // The sheet opens on "Drive 8", so the current page is the one wanted and no page
            // needs to be selected.
            DlgPage *page = dlgsheet_page(sheet, sheet->current);
            c.action(page);
            seen = *page;
            return DLGVIEW_CANCEL;
        };
        mainwin_command(177, 0, nullptr);
        EXPECT_EQ(dlgpage_index(&seen, FSDLG_KIND), c.kind);
        EXPECT_EQ(dlgpage_text(&seen, FSDLG_IMAGE), c.image);
        for (int entry : {FSDLG_KIND_IMAGE, FSDLG_KIND_DIR, FSDLG_KIND_NONE}) {
            EXPECT_EQ(dlgpage_entry_enabled(&seen, FSDLG_KIND, entry), c.kinds_usable) << entry;
        }
        EXPECT_EQ(dlgpage_entry_enabled(&seen, FSDLG_KIND, FSDLG_KIND_REAL), c.real_usable);
        for (int id : {FSDLG_IMAGE, FSDLG_BROWSE_IMAGE, FSDLG_AUTOSTART, FSDLG_READ_ONLY}) {
            EXPECT_EQ(dlgpage_enabled(&seen, id), c.image_controls) << id;
        }
        for (int id : {FSDLG_DIR, FSDLG_BROWSE_DIR, FSDLG_CONVERT_P00, FSDLG_SAVE_P00, FSDLG_HIDE_CBM}) {
            EXPECT_EQ(dlgpage_enabled(&seen, id), c.dir_controls) << id;
        }
        EXPECT_TRUE(calls.log.empty()) << "Cancel attaches and detaches nothing";
    }
}

// Image and directory are both stored as FileSystemDevice8=1, and only an attached image tells
// them apart when the sheet opens again. That is why choosing the directory has to detach, while
// "none", stored as 0, can leave the image where it is.
TEST_F(DriveDialogs, DrivePageOkAttachesOrDetachesThenWritesItsSettings)
{
    struct Case {
        const char *what;
        const char *image; // attached before
        int attach_result;
        std::function<void(DlgPage *)> action;
        std::vector<std::string> calls;
        std::vector<std::string> writes;
        int refused;
    };
    // The five writes that follow the IEC and device settings when the page's boxes and folder are
    // untouched. The page writes them whether they changed or not, so cases that end with OK and
    // no refusal list all seven.
    const std::vector<std::string> rest = {"FSDevice8ConvertP00=0", "FSDevice8SaveP00=0", "FSDevice8HideCBMFiles=0",
                                           "AttachDevice8Readonly=0", "FSDevice8Dir="};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const Case cases[] = {
        {"an image under true drive emulation: attached although the buttons are disabled", "", 0,
         [](DlgPage *p) {
             // SetUp leaves true drive emulation on and the unit is not an IEC unit, so a user
             // could not click this button now. The test sets it anyway, to show that OK goes by
             // the chosen kind and not by whether its button is enabled.
             dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_IMAGE);
             dlgpage_set_text(p, FSDLG_IMAGE, "/disks/new.d64");
         },
         {"attach 8 /disks/new.d64"}, with({"IECDevice8=0", "FileSystemDevice8=1"}), 0},
        {"the directory detaches the image", "old.d64", 0,
         [](DlgPage *p) { dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_DIR); }, {"detach 8"},
         with({"IECDevice8=0", "FileSystemDevice8=1"}), 0},
        {"none does not", "old.d64", 0, [](DlgPage *p) { dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_NONE); }, {},
         with({"IECDevice8=0", "FileSystemDevice8=0"}), 0},
        {"the real drive", "", 0, [](DlgPage *p) { dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_REAL); }, {},
         with({"IECDevice8=0", "FileSystemDevice8=2"}), 0},
        {"a refused attach writes nothing and keeps the sheet open", "", -1,
         [](DlgPage *p) {
             dlgpage_choose(p, FSDLG_KIND, FSDLG_KIND_IMAGE);
             dlgpage_set_text(p, FSDLG_IMAGE, "bad.d64");
             // Changed on purpose: the box differs from its setting, so an empty write list proves
             // that the page stopped before writing and not that there was nothing to write.
             dlgpage_set_check(p, FSDLG_READ_ONLY, 1);
         },
         {"attach 8 bad.d64"}, {}, 1},
        {"the boxes, the folder and the IEC box", "", 0,
         [](DlgPage *p) {
             // The page comes up on the directory kind, as no image is attached. With nothing to
             // detach the list of calls stays empty, although the same kind logs a detach when an
             // image is there.
             dlgpage_set_check(p, FSDLG_USE_IEC, 1);
             dlgpage_set_check(p, FSDLG_CONVERT_P00, 1);
             dlgpage_set_check(p, FSDLG_HIDE_CBM, 1);
             dlgpage_set_text(p, FSDLG_DIR, "/home/c128");
         },
         {},
         {"IECDevice8=1", "FileSystemDevice8=1", "FSDevice8ConvertP00=1", "FSDevice8SaveP00=0",
          "FSDevice8HideCBMFiles=1", "AttachDevice8Readonly=0", "FSDevice8Dir=/home/c128"},
         0},
        {"the other two boxes", "", 0,
         [](DlgPage *p) {
             dlgpage_set_check(p, FSDLG_SAVE_P00, 1);
             dlgpage_set_check(p, FSDLG_READ_ONLY, 1);
         },
         {},
         {"IECDevice8=0", "FileSystemDevice8=1", "FSDevice8ConvertP00=0", "FSDevice8SaveP00=1",
          "FSDevice8HideCBMFiles=0", "AttachDevice8Readonly=1", "FSDevice8Dir="},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("FileSystemDevice8", 1);
        set("IECDevice8", 0);
        // Cases that end with OK store their boxes, so these go back to 0 each time; otherwise the
        // case with the two other boxes would start with ConvertP00 still at 1.
        for (const char *name : {"FSDevice8ConvertP00", "FSDevice8SaveP00", "FSDevice8HideCBMFiles",
                                 "AttachDevice8Readonly"}) {
            set(name, 0);
        }
        ASSERT_EQ(resources_set_string("FSDevice8Dir", ""), 0);
        calls.attached[8] = c.image;
        calls.attach_result = c.attach_result;
        calls.log.clear();
        boxes.clear();
        fake.writes.clear();
        int rounds = 0;
        // A refused OK brings this function round again. The attach would go on failing, so the
        // second round has to answer Cancel, or the sheet would never end.
        user = [&](DlgSheet *sheet) {
            if (rounds++ > 0) {
                EXPECT_EQ(sheet->current, 2) << "the refusing page stays in front";
                return DLGVIEW_CANCEL;
            }
            dlgsheet_select(sheet, 2);
            c.action(dlgsheet_page(sheet, 2));
            return DLGVIEW_OK;
        };
        mainwin_command(177, 0, nullptr);
        EXPECT_EQ(calls.log, c.calls);
        // Compared without a filter: page 2 is the page the sheet opened on and no other is shown,
        // so only that page writes at OK.
        EXPECT_EQ(fake.writes, c.writes);
        EXPECT_EQ(rounds, 1 + c.refused);
        EXPECT_EQ(boxes, c.refused ? std::vector<std::string>{"Cannot attach specified file"}
                                   : std::vector<std::string>{});
    }
}

// The buttons only fill in the page's fields. The image is attached at OK, so after Cancel the log
// holds the autostart and the two folder questions but no attach.
TEST_F(DriveDialogs, DrivePageButtonsChooseTheImageAutostartAndTheFolder)
{
    set("VirtualDevices", 1);
    set("DriveTrueEmulation", 0);
    calls.attached[9] = "old.d64";
    std::string image_after_browse, image_after_autostart, dir_after;
    std::string browse_title, autostart_title;
    user = [&](DlgSheet *sheet) {
        // Without a user-port page the order is printer 4, printer 5, drive 8, drive 9, so index 3
        // is unit 9.
        dlgsheet_select(sheet, 3);
        DlgPage *page = dlgsheet_page(sheet, 3);
        chosen_file = "/disks/chosen.d64";
        dlgpage_press(page, FSDLG_BROWSE_IMAGE);
        browse_title = file_title;
        image_after_browse = dlgpage_text(page, FSDLG_IMAGE);
        chosen_file = "/disks/run.d81";
        // The autostart fails, which brings up the message box, but the image field still takes
        // the name of the chosen file.
        calls.autostart_result = -1;
        dlgpage_press(page, FSDLG_AUTOSTART);
        autostart_title = file_title;
        image_after_autostart = dlgpage_text(page, FSDLG_IMAGE);
        chosen_file = ""; // cancelled: the field stays
        dlgpage_press(page, FSDLG_BROWSE_IMAGE);
        calls.folder = "/home/user/c128";
        dlgpage_press(page, FSDLG_BROWSE_DIR);
        // The second question is cancelled, so the folder from the first has to stay in the field.
        // Both questions are logged, which is why the same title is expected twice.
        calls.folder = "";
        dlgpage_press(page, FSDLG_BROWSE_DIR);
        dir_after = dlgpage_text(page, FSDLG_DIR);
        return DLGVIEW_CANCEL;
    };
    mainwin_command(177, 0, nullptr);
    EXPECT_EQ(browse_title, "Attach disk image");
    EXPECT_EQ(image_after_browse, "/disks/chosen.d64");
    EXPECT_EQ(autostart_title, "Autostart disk image");
    EXPECT_EQ(image_after_autostart, "/disks/run.d81");
    EXPECT_EQ(dir_after, "/home/user/c128");
    EXPECT_EQ(calls.log, (std::vector<std::string>{"autostart /disks/run.d81 * 0 0",
                                                   "folder Select file system directory",
                                                   "folder Select file system directory"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot autostart specified file."}));
    EXPECT_EQ(calls.attached[9], "old.d64") << "Cancel attached nothing";
}

} // namespace
