// The joystick dialog (command 204), the keyset and key-capture dialogs,
// the joystick swap (232, Alt+J) and the keyboard sheet (276) without a
// display, the user played by the dialogs' test driver: the device lists
// write at once and Cancel takes that back; OK writes the fire and autofire
// settings; the speed field is 1 to 32 once left; a host joystick's lists
// follow the device; a captured Esc clears a key and the close box keeps it;
// the keymap page writes when left and dumps the keymap to a ".ykm" file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/joystick.h"
#include "tests/ui/fakesettings.h"
#include "tests/ui/uitest.h"
#include "tests/ui/virtualstick.h"
#include "ui/dlg-joystick.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/hostjoy.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"

namespace {

// Gets the whole sheet and not just a page, so a test can tell by the title which dialog is asking
// when one opens another.
std::function<int(DlgSheet *)> user;
int driver_calls;

// Called once for each dialog, nested ones included, so driver_calls counts them all. With no user
// set the dialog is cancelled.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    driver_calls++;
    return user ? user(sheet) : DLGVIEW_CANCEL;
}

std::vector<int> captures; // the keys the capture dialog is given, in turn (-1 the close box)
// The directions asked for, in order, so a test can check that each button captures for the right
// one.
std::vector<int> captured_directions;

// Plays the key capture dialog: notes the direction and takes the next prepared key from the front
// of the queue. An empty queue behaves like the close box, so an unplanned capture leaves its key
// unchanged.
int capture(int direction)
{
    captured_directions.push_back(direction);
    if (captures.empty()) {
        return -1;
    }
    int key = captures.front();
    captures.erase(captures.begin());
    return key;
}

std::vector<std::string> boxes;

// Keeps the text only, without the caption, and answers OK so that the caller goes on.
int record_box(const char *text, const char *, int)
{
    boxes.push_back(text);
    return MAINWIN_ANSWER_OK;
}

std::string chosen_file;
FileselQuestion asked;

// Plays the file selector. The question is copied, but two of its pointers are set to null, as
// they may not be valid after the call; the title, filter and mode remain for the tests to read.
std::string answer_file(const FileselQuestion &q, int *)
{
    asked = q;
    asked.initial_name = nullptr;
    asked.start_folder = nullptr;
    return chosen_file;
}

std::vector<std::string> dumped;
// What the fake dump reports: 0 for success, -1 in the case that expects the error box.
int dump_result;

int fake_dump(const char *name)
{
    dumped.push_back(name);
    return dump_result;
}

// Mixes real and fake settings. The joystick settings are the machine's own, so their setters and
// limits take part in the tests, while the three keymap settings are fakes that log their writes.
class JoystickDialogs : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(fake.add_ints({{"KeymapIndex", 0}}), 0);
        ASSERT_EQ(fake.add_strings({{"KeymapSymFile", "sym.ykm"}, {"KeymapPosFile", "pos.ykm"}}), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // Cleared after the defaults are set, so whatever that step logged does not reach a test.
        fake.writes.clear();
        user = nullptr;
        driver_calls = 0;
        captures.clear();
        captured_directions.clear();
        boxes.clear();
        dumped.clear();
        dump_result = 0;
        chosen_file.clear();
        dlgview_set_test_driver(play);
        dlg_joystick_set_capture_driver(capture);
        dlg_keyboard_set_dump(fake_dump);
        mainwin_set_box_answer(record_box);
        filesel_set_test_answer(answer_file);
    }

    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        dlg_joystick_set_capture_driver(nullptr);
        dlg_keyboard_set_dump(nullptr);
        mainwin_set_box_answer(nullptr);
        filesel_set_test_answer(nullptr);
        // The function refers to local variables of the test that has just ended, so it must not
        // be called again.
        user = nullptr;
        uitest::UiSettings::TearDown();
    }

    static int get(const std::string &name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name.c_str(), &value), 0) << name;
        return value;
    }

    static std::string get_string(const std::string &name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name.c_str(), &value), 0) << name;
        return value ? value : "(null)";
    }

    static void set(const std::string &name, int value)
    {
        ASSERT_EQ(resources_set_int(name.c_str(), value), 0) << name;
    }

    uitest::FakeSettings fake;
};

// Five settings for port 1, then the same five for port 2 in the same order. The swap test depends
// on this split at index 5.
const char *const port_settings[] = {"JoyDevice1",        "JoyFire1Button",     "JoyAutofire1Speed",
                                     "JoyAutofire1Axis",  "JoyAutofire1Button", "JoyDevice2",
                                     "JoyFire2Button",    "JoyAutofire2Speed",  "JoyAutofire2Axis",
                                     "JoyAutofire2Button"};

std::vector<int> all_port_settings()
{
    std::vector<int> values;
    for (const char *name : port_settings) {
        int value = -1;
        // The result is not checked; a setting that cannot be read stays -1 and shows up in the
        // comparison.
        resources_get_int(name, &value);
        values.push_back(value);
    }
    return values;
}

// --- joystick dialog

TEST_F(JoystickDialogs, DeviceListsWriteAtOnceAndCancelRestoresThem)
{
    struct Case {
        const char *what;
        std::function<void(DlgPage *)> action;
        int answer;
        std::vector<int> during; // JoyDevice1, JoyDevice2 while the dialog is open
        std::vector<int> after;  // all ten port settings after it
    };
    const Case cases[] = {
        {"port 1 to keyset A, Cancel", [](DlgPage *p) { dlgpage_choose(p, JOYDLG_DEVICE1, 2); }, DLGVIEW_CANCEL,
         {2, 3}, {1, 2, 5, 1, 3, 3, 4, 6, 2, 1}},
        {"both changed, Cancel", [](DlgPage *p) {
             dlgpage_choose(p, JOYDLG_DEVICE1, 0);
             dlgpage_choose(p, JOYDLG_DEVICE2, 1);
             // This speed is typed and never confirmed, so after Cancel the old 5 must still be
             // there.
             dlgpage_set_text(p, JOYDLG_SPEED1, "9");
         },
         DLGVIEW_CANCEL, {0, 1}, {1, 2, 5, 1, 3, 3, 4, 6, 2, 1}},
        {"port 2 to none, OK", [](DlgPage *p) { dlgpage_choose(p, JOYDLG_DEVICE2, 0); }, DLGVIEW_OK, {1, 0},
         {1, 2, 5, 1, 3, 0, 4, 6, 2, 1}},
        {"the speeds typed, OK", [](DlgPage *p) {
             dlgpage_set_text(p, JOYDLG_SPEED1, "20");
             dlgpage_set_text(p, JOYDLG_SPEED2, "40"); // still in the field: the setter clamps it
         },
         DLGVIEW_OK, {1, 3}, {1, 2, 20, 1, 3, 3, 4, 32, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, because a case that ends with OK leaves other values
        // behind. In the order of port_settings, port 1 has device 1, fire button 2, speed 5, axis
        // 1 and autofire button 3.
        const int before[] = {1, 2, 5, 1, 3, 3, 4, 6, 2, 1};
        for (int i = 0; i < 10; i++) {
            set(port_settings[i], before[i]);
        }
        std::vector<int> during;
        // The devices are read while the dialog is still open, which shows that the lists write
        // before any answer. In the first case index 2 makes JoyDevice1 2 at once, and Cancel
        // brings back the 1.
        user = [&](DlgSheet *sheet) {
            c.action(dlgsheet_page(sheet, 0));
            during = {get("JoyDevice1"), get("JoyDevice2")};
            return c.answer;
        };
        mainwin_command(204, 0, nullptr);
        EXPECT_EQ(during, c.during);
        EXPECT_EQ(all_port_settings(), c.after);
    }
    EXPECT_EQ(mainwin_command_available(204), 1);
}

TEST_F(JoystickDialogs, ListsShowTheirEntriesAndOnlyAHostJoystickEnablesThem)
{
    set("JoyDevice1", 3);
    set("JoyDevice2", 9); // a host joystick that is not there
    set("JoyAutofire1Speed", 7);
    // A copy of the page, so it can be examined after the dialog has closed.
    DlgPage seen;
    user = [&](DlgSheet *sheet) {
        seen = *dlgsheet_page(sheet, 0);
        return DLGVIEW_CANCEL;
    };
    mainwin_command(204, 0, nullptr);
    // Without a host joystick the list has just the four fixed devices, and their indexes equal
    // the setting's values, so JoyDevice1 at 3 selects "Keyset B".
    EXPECT_EQ(dlgpage_state(&seen, JOYDLG_DEVICE1)->entries,
              (std::vector<std::string>{"None", "Numpad + RCtrl", "Keyset A", "Keyset B"}));
    EXPECT_EQ(dlgpage_index(&seen, JOYDLG_DEVICE1), 3);
    // Device 9 has no entry, so nothing is selected instead of some other device.
    EXPECT_EQ(dlgpage_index(&seen, JOYDLG_DEVICE2), -1);
    // The lists that depend on a host joystick keep their first entry only, the one that stands
    // for no particular button or axis.
    EXPECT_EQ(dlgpage_state(&seen, JOYDLG_FIRE1)->entries, (std::vector<std::string>{"All buttons used as fire"}));
    EXPECT_EQ(dlgpage_state(&seen, JOYDLG_AXIS1)->entries, (std::vector<std::string>{"numeric (see above)"}));
    EXPECT_EQ(dlgpage_state(&seen, JOYDLG_AUTOFIRE1)->entries,
              (std::vector<std::string>{"No button - Autofire disabled"}));
    EXPECT_EQ(dlgpage_text(&seen, JOYDLG_SPEED1), "7");
    // All four controls of both ports are off: port 1 uses a keyset, and the stick of port 2 does
    // not exist.
    for (int id : {JOYDLG_FIRE1, JOYDLG_AXIS1, JOYDLG_AUTOFIRE1, JOYDLG_SPEED1, JOYDLG_FIRE2, JOYDLG_AXIS2,
                   JOYDLG_AUTOFIRE2, JOYDLG_SPEED2}) {
        EXPECT_EQ(dlgpage_enabled(&seen, id), 0) << id;
    }
    // Compared with the function's own answer, because whether calibration is possible depends on
    // the machine the test runs on.
    EXPECT_EQ(dlgpage_enabled(&seen, JOYDLG_CALIBRATE), hostjoy_can_calibrate());
    EXPECT_EQ(dlgpage_enabled(&seen, JOYDLG_KEYSET_A), 1);
}

TEST_F(JoystickDialogs, SpeedFieldIsClampedWhenLeft)
{
    // Covers both limits and what lies beyond them. Empty and negative input becomes 1, and a
    // number too large for a 32-bit int becomes 32 instead of wrapping round.
    struct Case {
        const char *typed, *shown;
    } cases[] = {{"0", "1"}, {"40", "32"}, {"32", "32"}, {"1", "1"}, {"17", "17"}, {"", "1"}, {"-3", "1"},
                 {"99999999999", "32"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        user = [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            dlgpage_set_text(page, JOYDLG_SPEED2, c.typed);
            // Typing alone does not clamp; leaving the field does. The field is read right after
            // that, before OK, so the correction has to be visible to the user.
            dlgpage_leave_field(page, JOYDLG_SPEED2);
            shown = dlgpage_text(page, JOYDLG_SPEED2);
            return DLGVIEW_OK;
        };
        mainwin_command(204, 0, nullptr);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(get("JoyAutofire2Speed"), std::stoi(c.shown));
    }
}

#ifdef NUBO_HAVE_SDL2
TEST_F(JoystickDialogs, AHostJoystickFillsItsListsAndTheAxisDecidesTheSpeedField)
{
    // The virtual stick must exist before hostjoy_init, which is what makes it known to the
    // dialog.
    uitest::VirtualStick stick;
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    ASSERT_EQ(hostjoy_init(), 0);
    // Host joysticks come after the fixed devices, so the setting's value is the first host number
    // plus the stick's index.
    int device = JOYDLG_HOST_DEVICE + stick.index();
    set("JoyFire1Button", 2);
    set("JoyAutofire1Axis", 0);
    set("JoyAutofire1Button", 4);
    DlgPage after_choice, with_axis;
    user = [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        dlgpage_choose(page, JOYDLG_DEVICE1, device);
        // A snapshot by value, since the choices that follow change the same page.
        after_choice = *page;
        // Any entry but the first takes the speed from the stick's axis, so the typed number no
        // longer counts.
        dlgpage_choose(page, JOYDLG_AXIS1, 2);
        with_axis = *page;
        dlgpage_choose(page, JOYDLG_FIRE1, 3);
        return DLGVIEW_OK;
    };
    mainwin_command(204, 0, nullptr);
    // Done before the checks, which need only the copied pages and the settings, and while the
    // virtual stick still exists.
    hostjoy_shutdown();
    EXPECT_EQ(dlgpage_state(&after_choice, JOYDLG_FIRE1)->entries,
              (std::vector<std::string>{"All buttons used as fire", "Button 1", "Button 2", "Button 3", "Button 4"}));
    EXPECT_EQ(dlgpage_state(&after_choice, JOYDLG_AXIS1)->entries,
              (std::vector<std::string>{"numeric (see above)", "Axis 1", "Axis 2"}));
    // The selections come from the settings stored before the dialog opened: fire button 2 and
    // autofire button 4 became valid entries once the stick was chosen.
    EXPECT_EQ(dlgpage_index(&after_choice, JOYDLG_FIRE1), 2) << "each list selects its setting";
    EXPECT_EQ(dlgpage_index(&after_choice, JOYDLG_AUTOFIRE1), 4);
    for (int id : {JOYDLG_FIRE1, JOYDLG_AXIS1, JOYDLG_AUTOFIRE1}) {
        EXPECT_EQ(dlgpage_enabled(&after_choice, id), 1) << id;
    }
    EXPECT_EQ(dlgpage_enabled(&after_choice, JOYDLG_SPEED1), 1) << "numeric axis: the speed field counts";
    EXPECT_EQ(dlgpage_enabled(&with_axis, JOYDLG_SPEED1), 0) << "an axis sets the speed";
    EXPECT_EQ(dlgpage_enabled(&with_axis, JOYDLG_FIRE2), 0) << "port 2 has no host joystick";
    EXPECT_EQ(get("JoyDevice1"), device);
    EXPECT_EQ(get("JoyFire1Button"), 3);
    EXPECT_EQ(get("JoyAutofire1Axis"), 2);
    // Never touched by the user, yet it must come through OK unchanged.
    EXPECT_EQ(get("JoyAutofire1Button"), 4);
}
#endif

// --- swap

TEST_F(JoystickDialogs, SwapExchangesThePortsAndTwiceLeavesThemAsTheyWere)
{
    // The two ports differ in all five settings, so a setting left out of the swap cannot go
    // unnoticed.
    const int before[] = {1, 2, 5, 1, 3, 4, 0, 30, 2, 0};
    for (int i = 0; i < 10; i++) {
        set(port_settings[i], before[i]);
    }
    std::vector<int> original = all_port_settings();
    // The expected result is the second half followed by the first: 4, 0, 30, 2, 0, 1, 2, 5, 1, 3.
    std::vector<int> swapped(original.begin() + 5, original.end());
    swapped.insert(swapped.end(), original.begin(), original.begin() + 5);
    mainwin_command(232, 0, nullptr);
    EXPECT_EQ(all_port_settings(), swapped);
    // The same command as it arrives from its keyboard shortcut. It has to swap once, which brings
    // the original values back.
    mainwin_command(UI_ACCEL + 232, 0, nullptr);
    EXPECT_EQ(all_port_settings(), original);
    // The third swap, by direct call, so the ports end up exchanged again.
    dlg_joystick_swap();
    EXPECT_EQ(all_port_settings(), swapped);
    EXPECT_EQ(driver_calls, 0) << "no dialog";
    EXPECT_EQ(mainwin_command_available(232), 1);
}

// --- keyset and key capture

TEST_F(JoystickDialogs, KeysetDialogCapturesKeysAndWritesThemAtOk)
{
    // These are the endings of the setting names, in direction order: number 0 of keyset A is
    // "KeySet1NorthWest" and number 8 is "KeySet1Fire".
    const char *directions[] = {"NorthWest", "North", "NorthEast", "East", "SouthEast",
                                "South",     "SouthWest", "West",  "Fire"};
    struct Case {
        const char *what;
        int keyset;
        std::vector<int> rows; // the buttons pressed (rows of the dialog's table)
        std::vector<int> keys; // what each capture gets (-1 the close box)
        int answer;
        std::vector<int> after; // the nine settings in direction order
        // In row order, unlike the settings in the field above, which go by direction.
        std::vector<std::string> labels_after;
    };
    // In the first case rows 0, 8 and 5 stand for directions 6, 8 and 0. SouthWest gets 30, Fire
    // gets Esc (1) and is stored as 0, and NorthWest is closed and keeps 11. In the keypad case
    // row 6 is North and gets 72, and row 1 is South and gets 80.
    const Case cases[] = {
        {"A: south west gets A, fire Esc (cleared), north west closed (kept)", 0, {0, 8, 5}, {30, 1, -1},
         DLGVIEW_OK, {11, 12, 13, 14, 15, 16, 30, 18, 0},
         {"A", "Q", "Tab", "E", "Backspace", "0", "-", "=", "None"}},
        {"B: the same, Cancel", 1, {0, 8}, {30, 1}, DLGVIEW_CANCEL, {21, 22, 23, 24, 25, 26, 27, 28, 29},
         {"A", "{", "P", "Enter", "O", "Y", "U", "I", "None"}},
        {"B: keypad keys", 1, {6, 1}, {72, 80}, DLGVIEW_OK, {21, 72, 23, 24, 25, 80, 27, 28, 29},
         {"}", "Numpad 2", "P", "Enter", "O", "Y", "Numpad 8", "I", "Left Ctrl"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both keysets are filled for each case, with 11 to 19 for A and 21 to 29 for B, so a key
        // written to the wrong keyset or direction is recognized by its number.
        for (int set_no = 0; set_no < 2; set_no++) {
            for (int d = 0; d < 9; d++) {
                set("KeySet" + std::to_string(set_no + 1) + directions[d], (set_no ? 21 : 11) + d);
            }
        }
        captures = c.keys;
        captured_directions.clear();
        std::string title;
        std::vector<std::string> labels;
        user = [&](DlgSheet *sheet) {
            title = dlgmodel_text(sheet->desc->title_id);
            DlgPage *page = dlgsheet_page(sheet, 0);
            for (int row : c.rows) {
                dlgpage_press(page, KEYSETDLG_BUTTON + row);
            }
            // Read after the captures and before the answer. With Cancel the labels therefore show
            // the new keys although the settings keep the old ones.
            for (int row = 0; row < KEYSETDLG_ROWS; row++) {
                labels.push_back(dlgpage_text(page, KEYSETDLG_LABEL + row));
            }
            return c.answer;
        };
        // The return value tells the caller whether the keyset was confirmed.
        EXPECT_EQ(dlg_keyset_settings(nullptr, c.keyset), c.answer == DLGVIEW_OK);
        EXPECT_EQ(title, c.keyset ? "Configure Keyset B" : "Configure Keyset A");
        std::vector<int> after;
        for (int d = 0; d < 9; d++) {
            after.push_back(get("KeySet" + std::to_string(c.keyset + 1) + directions[d]));
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(labels, c.labels_after);
        // Maps a row of the table to its direction number. The rows run SouthWest, South,
        // SouthEast, West, East, NorthWest, North, NorthEast, Fire, so row 3 asks for direction 7
        // and row 4 for direction 3.
        static const int row_direction[] = {6, 5, 4, 7, 3, 0, 1, 2, 8};
        std::vector<int> expected_directions;
        for (int row : c.rows) {
            expected_directions.push_back(row_direction[row]);
        }
        EXPECT_EQ(captured_directions, expected_directions);
    }
}

TEST_F(JoystickDialogs, KeysetButtonsOfTheJoystickDialogOpenTheirKeyset)
{
    std::vector<std::string> titles;
    // One key is enough: only the Fire button of keyset B is pressed.
    captures = {44};
    user = [&](DlgSheet *sheet) {
        titles.push_back(dlgmodel_text(sheet->desc->title_id));
        // The same function answers all three dialogs, since a keyset dialog calls the driver
        // again while the joystick dialog is still inside it. The title id tells which one is
        // asking.
        if (sheet->desc->title_id == IDS_JOYSTICK_SETTINGS) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            dlgpage_press(page, JOYDLG_KEYSET_B);
            dlgpage_press(page, JOYDLG_KEYSET_A);
            return DLGVIEW_CANCEL;
        }
        if (sheet->desc->title_id == IDS_CONFIGURE_KEYSET_B) {
            // Row 8 is Fire, so the captured 44 goes to KeySet2Fire.
            dlgpage_press(dlgsheet_page(sheet, 0), KEYSETDLG_BUTTON + 8);
            return DLGVIEW_OK;
        }
        return DLGVIEW_CANCEL;
    };
    mainwin_command(204, 0, nullptr);
    // The order is that of the calls: the outer dialog first, then B before A as the buttons were
    // pressed.
    EXPECT_EQ(titles, (std::vector<std::string>{"Joystick settings", "Configure Keyset B", "Configure Keyset A"}));
    EXPECT_EQ(get("KeySet2Fire"), 44) << "the keyset's OK writes although the joystick dialog is cancelled";
}

// --- keyboard sheet

TEST_F(JoystickDialogs, KeymapPageChoosesTheRowAndWritesWhenLeft)
{
    struct Case {
        const char *what;
        int index;
        std::function<void(DlgPage *)> action;
        int answer;
        // The selected row and the enabled states as they are after the action, not as the dialog
        // opened.
        int shown;
        int sym_enabled, pos_enabled;
        std::vector<std::string> writes;
    };
    // A stored index without a row, 5 or -1, shows row 0. In the case with 5, OK writes the 0 that
    // is shown, so the odd value does not survive, while in the case with -1 Cancel writes nothing
    // at all.
    const Case cases[] = {
        {"5 is beyond the rows: the symbolic row", 5, [](DlgPage *) {}, DLGVIEW_OK, 0, 1, 0,
         {"KeymapIndex=0", "KeymapSymFile=sym.ykm", "KeymapPosFile=pos.ykm"}},
        {"the positional row chosen", 0, [](DlgPage *p) { dlgpage_choose(p, 591, 1); }, DLGVIEW_OK, 1, 0, 1,
         {"KeymapIndex=1", "KeymapSymFile=sym.ykm", "KeymapPosFile=pos.ykm"}},
        {"a file typed, Cancel", 1, [](DlgPage *p) { dlgpage_set_text(p, 594, "mine.ykm"); }, DLGVIEW_CANCEL, 1, 0,
         1, {}},
        {"a file typed, OK", 1, [](DlgPage *p) { dlgpage_set_text(p, 594, "mine.ykm"); }, DLGVIEW_OK, 1, 0, 1,
         {"KeymapIndex=1", "KeymapSymFile=sym.ykm", "KeymapPosFile=mine.ykm"}},
        {"-1 is the symbolic row", -1, [](DlgPage *) {}, DLGVIEW_CANCEL, 0, 1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("KeymapIndex", c.index);
        ASSERT_EQ(resources_set_string("KeymapSymFile", "sym.ykm"), 0);
        ASSERT_EQ(resources_set_string("KeymapPosFile", "pos.ykm"), 0);
        // The three settings made just above were logged as well, so the log is emptied before the
        // dialog opens.
        fake.writes.clear();
        DlgPage seen;
        user = [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            c.action(page);
            seen = *page;
            return c.answer;
        };
        mainwin_command(276, 0, nullptr);
        // Control 591 is the list of rows. Fields 593 and 594 hold the symbolic and the positional
        // file, and 595 and 596 are their browse buttons. Only the pair of the selected row is
        // enabled.
        EXPECT_EQ(dlgpage_index(&seen, 591), c.shown);
        EXPECT_EQ(dlgpage_enabled(&seen, 593), c.sym_enabled);
        EXPECT_EQ(dlgpage_enabled(&seen, 595), c.sym_enabled);
        EXPECT_EQ(dlgpage_enabled(&seen, 594), c.pos_enabled);
        EXPECT_EQ(dlgpage_enabled(&seen, 596), c.pos_enabled);
        // OK writes all three settings, in this order, whether or not they changed.
        EXPECT_EQ(fake.writes, c.writes);
    }
    EXPECT_EQ(mainwin_command_available(276), 1);
}

TEST_F(JoystickDialogs, KeymapBrowseAndDumpGoThroughTheSelector)
{
    // A name without the extension gets ".ykm" added, and ".YKM" is accepted as it is. An empty
    // name means the selector was cancelled, so nothing is dumped and no box appears. A dump that
    // returns -1 leads to the error box.
    struct Case {
        const char *chosen;
        int dump_result;
        std::vector<std::string> dumped;
        std::vector<std::string> boxes;
    } cases[] = {
        {"/tmp/maps/mine", 0, {"/tmp/maps/mine.ykm"}, {}},
        {"/tmp/maps/MINE.YKM", 0, {"/tmp/maps/MINE.YKM"}, {}},
        {"", 0, {}, {}},
        {"/nowhere/x.ykm", -1, {"/nowhere/x.ykm"}, {"Cannot write keymap file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        dumped.clear();
        boxes.clear();
        dump_result = c.dump_result;
        chosen_file = c.chosen;
        user = [&](DlgSheet *sheet) {
            // Control 597 is the dump button. It acts at once, so the Cancel that follows does not
            // undo the dump.
            dlgpage_press(dlgsheet_page(sheet, 0), 597);
            return DLGVIEW_CANCEL;
        };
        mainwin_command(276, 0, nullptr);
        EXPECT_EQ(dumped, c.dumped);
        EXPECT_EQ(boxes, c.boxes);
        // The question is checked in the case with the empty name as well, as the selector is
        // asked before the name is known.
        EXPECT_STREQ(asked.title, "Save keymap file");
        EXPECT_EQ(asked.filter_mask, static_cast<unsigned int>(FILESEL_FILTER_KEYMAP));
        EXPECT_EQ(asked.mode, FILESEL_MODE_SAVE);
    }
    // the browse buttons put the chosen file into their row's field
    chosen_file = "/home/me/pos.ykm";
    std::string field;
    set("KeymapIndex", 1);
    user = [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        // The positional row was selected through KeymapIndex 1, so its browse button is the
        // enabled one; the chosen name must land in field 594.
        EXPECT_EQ(dlgpage_browse(page, 596), 0);
        field = dlgpage_text(page, 594);
        return DLGVIEW_OK;
    };
    mainwin_command(276, 0, nullptr);
    EXPECT_EQ(field, "/home/me/pos.ykm");
    EXPECT_STREQ(asked.title, "Select keymap file");
    EXPECT_EQ(asked.mode, FILESEL_MODE_SAVE);
    // The browsed name reaches the setting through the same OK path as a typed one.
    EXPECT_EQ(get_string("KeymapPosFile"), "/home/me/pos.ykm");
}

} // namespace
