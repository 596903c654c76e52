// Menu commands without a display: the dispatch order, the toggle and radio
// tables and the check marks they give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "drive/drive.h"
#include "core/event.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "tests/support/testmachine.h"
#include "tests/ui/uitest.h"
#include "ui/c128ui.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"

namespace {

using uitest::computed_checks;

// Adds nothing to uitest::UiSettings; it gives the tests their own suite name. The drive test
// further down uses it too, from outside the unnamed namespace but in the same translation unit.
class UiMenu : public uitest::UiSettings {};

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. If the
// read fails and leaves value alone, -12345 comes back and the caller's comparison fails as well.
int get_int(const char *name)
{
    int value = -12345;
    EXPECT_EQ(resources_get_int(name, &value), 0) << name;
    return value;
}

// The commands a check computation marks as checked.
std::set<int> checked_commands()
{
    // Accelerator rows come through with their own numbers: UI_ACCEL is 65536, so the accelerator
    // of command 197 is 65733.
    std::set<int> checked;
    for (const auto &[command, state] : computed_checks()) {
        if (state) {
            checked.insert(command);
        }
    }
    return checked;
}

TEST_F(UiMenu, CheckMarksFollowTheSettings)
{
    // A command in neither list is not looked at: the row for RefreshRate 10 says nothing about
    // 179 to 186.
    struct Case {
        const char *what;
        const char *setting;
        int value;
        std::vector<int> checked;   // among the commands below
        std::vector<int> unchecked;
    };
    // The cases run in order on the same settings, each setting the one value it depends on. Speed
    // 75 matches no fixed speed and falls to 196, while 0 has a row of its own, 195, and so must
    // leave 196 clear. The refresh rows are 178 plus the rate, up to 188 for 10; 11 lies one past
    // the end.
    const Case cases[] = {
        {"warp on checks the menu item and its accelerator row", "WarpMode", 1, {197, 65733}, {}},
        {"warp off", "WarpMode", 0, {}, {197, 65733}},
        {"Speed 100", "Speed", 100, {191}, {190, 192, 193, 194, 195, 196}},
        {"Speed 75 checks Custom", "Speed", 75, {196}, {190, 191, 192, 193, 194, 195}},
        {"Speed 0 is no limit", "Speed", 0, {195}, {196, 191}},
        {"RefreshRate 0 is Auto", "RefreshRate", 0, {178}, {179, 188}},
        {"RefreshRate 10", "RefreshRate", 10, {188}, {178, 187}},
        {"RefreshRate 11 checks nothing", "RefreshRate", 11, {},
         {178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188}},
        {"ConfirmOnExit off", "ConfirmOnExit", 0, {}, {250}},
        {"SaveResourcesOnExit on", "SaveResourcesOnExit", 1, {247}, {}},
    };
    for (const Case &c : cases) {
        // ASSERT, since a refused value would leave the marks of the previous case to be judged as
        // this one's.
        ASSERT_EQ(resources_set_int(c.setting, c.value), 0) << c.what;
        std::set<int> checked = checked_commands();
        for (int command : c.checked) {
            EXPECT_TRUE(checked.count(command)) << c.what << ": " << command;
        }
        for (int command : c.unchecked) {
            EXPECT_FALSE(checked.count(command)) << c.what << ": " << command;
        }
    }
}

TEST_F(UiMenu, WarpCommandFlipsOnlyWarpMode)
{
    std::set<int> before = checked_commands();
    // The flip is tested from off to on, so the test needs warp to be off at the start.
    ASSERT_FALSE(before.count(197));
    mainwin_command(197, 0, nullptr);
    EXPECT_EQ(get_int("WarpMode"), 1);
    std::set<int> after = checked_commands();
    // The symmetric difference of the two sets: the first loop finds marks that appeared, the
    // second those that went away. Without the second, a command that also cleared some other mark
    // would pass.
    std::set<int> changed;
    for (int c : after) {
        if (!before.count(c)) {
            changed.insert(c);
        }
    }
    for (int c : before) {
        if (!after.count(c)) {
            changed.insert(c);
        }
    }
    EXPECT_EQ(changed, (std::set<int>{197, 65733})) << "only the two WarpMode rows";

    mainwin_command(UI_ACCEL + 197, 0, nullptr); // Alt+W: the second row
    EXPECT_EQ(get_int("WarpMode"), 0);
}

TEST_F(UiMenu, CommandLineSettingsShowInTheChecks)
{
    // argc counts the seven strings and leaves out the closing nullptr. The plus form switches a
    // setting off, which is why 250 must end unchecked while -saveres checks 247.
    const char *args[] = {"nubo", "-speed", "75", "-refresh", "11", "-saveres", "+confirmexit", nullptr};
    int argc = 7;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(args)), 0);
    std::set<int> checked = checked_commands();
    EXPECT_TRUE(checked.count(196)) << "Speed 75: Custom";
    for (int c = 178; c <= 188; c++) {
        EXPECT_FALSE(checked.count(c)) << "RefreshRate 11: " << c;
    }
    EXPECT_TRUE(checked.count(247));
    EXPECT_FALSE(checked.count(250));
}

TEST_F(UiMenu, RadioItemsSetTheirValue)
{
    struct Case {
        int command;
        const char *setting;
        int value;
    };
    // Within a setting no two neighbouring cases share a value, so after the first one a command
    // that did nothing would be caught by the value left from the case before.
    const Case cases[] = {
        {195, "Speed", 0}, {194, "Speed", 10}, {190, "Speed", 200}, {191, "Speed", 100},
        {178, "RefreshRate", 0}, {183, "RefreshRate", 5}, {188, "RefreshRate", 10},
    };
    for (const Case &c : cases) {
        mainwin_command(c.command, 0, nullptr);
        EXPECT_EQ(get_int(c.setting), c.value) << c.command;
    }
}

TEST_F(UiMenu, FixedCommandsComeBeforeTheTables)
{
    // 248 is the full-screen switch, not a toggle of its check-mark row
    ASSERT_EQ(resources_set_int("FullscreenEnabled", 0), 0);
    mainwin_command(248, 0, nullptr);
    // Had the toggle table been asked first, the setting would now be 1.
    EXPECT_EQ(get_int("FullscreenEnabled"), 0);
}

TEST_F(UiMenu, UnknownCommandHasNoEffect)
{
    // The setting is compared in its written form. Both strings belong to the caller and go back
    // through mem_free.
    char *before = resources_write_item_to_string("Speed", "");
    // Cleared first, so that a 206 read afterwards can only come from the command sent here.
    uimenu_trace()->last_unserved = 0;
    mainwin_command(206, 0, nullptr);
    EXPECT_EQ(uimenu_trace()->last_unserved, 206);
    char *after = resources_write_item_to_string("Speed", "");
    EXPECT_STREQ(before, after);
    mem_free(before);
    mem_free(after);
}

// The hook is a plain function without a user data argument, so what it sees has to go into a
// variable outside the test.
std::vector<int> hook_seen;
void recording_hook(int command, GtkWidget *window)
{
    (void)window;
    hook_seen.push_back(command);
}

TEST_F(UiMenu, MachineHookSeesEveryCommandFirst)
{
    hook_seen.clear();
    mainwin_set_command_hook(recording_hook);
    mainwin_command(197, 0, nullptr);
    mainwin_command(UI_ACCEL + 208, 0, nullptr); // the freeze accelerator only the hook knows
    mainwin_command(106, 0, nullptr);
    // Comparing whole vectors checks the order and the count too, and that the accelerator arrives
    // with UI_ACCEL still added, as 65744, not reduced to 208.
    EXPECT_EQ(hook_seen, (std::vector<int>{197, UI_ACCEL + 208, 106}));
    EXPECT_EQ(get_int("WarpMode"), 1) << "the hook does not stop the rest";
    // The hook outlives the test, so the machine's own goes back in. The checks above are EXPECTs,
    // which do not return early and skip this.
    mainwin_set_command_hook(c128ui_command);
}

TEST_F(UiMenu, ResetCommandsChooseHardOrSoft)
{
    struct Case {
        int command;
        int hard;
    };
    // The menu number and its accelerator must lead to the same kind of reset: 105 hard, 106 soft.
    const Case cases[] = {{105, 1}, {106, 0}, {UI_ACCEL + 105, 1}, {UI_ACCEL + 106, 0}};
    for (const Case &c : cases) {
        // The kind alone could be left over from an earlier reset. The counter, compared with its
        // value just before, shows that this command asked for exactly one.
        int calls = uimenu_trace()->reset_calls;
        mainwin_command(c.command, 0, nullptr);
        EXPECT_EQ(uimenu_trace()->reset_calls, calls + 1) << c.command;
        EXPECT_EQ(uimenu_trace()->last_reset_kind, c.hard) << c.command;
    }
}

TEST_F(UiMenu, MonitorIsIgnoredWhilePaused)
{
    ASSERT_EQ(mainwin_is_paused(), 0);
    mainwin_pause_toggle(); // no CPU here: only the flag
    ASSERT_EQ(mainwin_is_paused(), 1);
    int requests = uimenu_trace()->monitor_requests;
    mainwin_command(207, 0, nullptr);
    EXPECT_EQ(uimenu_trace()->monitor_requests, requests);
    // Indexing the map yields 0 for a command without a row, so this 1 also proves that 103 has
    // one; the 0 expected below then means unchecked, not absent.
    EXPECT_EQ(computed_checks()[103], 1) << "Pause is checked while paused";
    // The pause flag is not local to the test, so the second toggle also puts it back.
    mainwin_pause_toggle();
    EXPECT_EQ(computed_checks()[103], 0);
}

TEST_F(UiMenu, LanguageItemsSwitchTheLanguage)
{
    for (const UiLanguageItem *row = uimenu_languages; row->code; row++) {
        mainwin_command(row->command, 0, nullptr);
        const char *language = nullptr;
        ASSERT_EQ(resources_get_string("Language", &language), 0);
        EXPECT_STREQ(language, row->code);
        std::map<int, int> checks = computed_checks();
        for (const UiLanguageItem *other = uimenu_languages; other->code; other++) {
            // Compares row addresses, so exactly the chosen language may be checked: its mark must
            // be 1 and the others' 0.
            EXPECT_EQ(checks[other->command], other == row) << row->code << " " << other->code;
        }
    }
    // A menu label's text number is UIMENU_LABEL_BASE plus its command, so 101 stands for Exit
    // here. Switching on to 281 shows that the texts follow a second change as well.
    mainwin_command(282, 0, nullptr);
    EXPECT_STREQ(translate_text(IDS_PAUSED), "angehalten");
    EXPECT_STREQ(translate_text(UIMENU_LABEL_BASE + 101), "Beenden");
    mainwin_command(281, 0, nullptr);
    EXPECT_STREQ(translate_text(IDS_PAUSED), "paused");
}

TEST_F(UiMenu, StopSoundRecordingShowsATimedMessage)
{
    mainwin_command(327, 0, nullptr);
    EXPECT_STREQ(statusbar_text(), "Sound Recording stopped...");
}

TEST_F(UiMenu, EveryTableCommandIsReachableFromTheMenu)
{
    std::set<int> in_menu;
    for (size_t i = 0; i < uimenu_c128_menu_size; i++) {
        const UiMenuEntry &e = uimenu_c128_menu[i];
        if (e.kind == UIMENU_ITEM || e.kind == UIMENU_CHECK || e.kind == UIMENU_RADIO) {
            // insert reports false in second when the number is already there, which is how a
            // command placed twice in the menu is found.
            EXPECT_TRUE(in_menu.insert(e.command).second) << "twice in the menu: " << e.command;
            EXPECT_STRNE(translate_text(e.label), "") << "no label: " << e.command;
        }
    }
    for (const UiMenuToggle *row = uimenu_toggles; row->name; row++) {
        // Accelerator rows have no menu item of their own: 65733 is passed over, while its partner
        // 197 is looked up.
        if (row->command < UI_ACCEL) {
            EXPECT_TRUE(in_menu.count(row->command)) << row->name;
        }
    }
    for (const UiMenuRadio *row = uimenu_radios; row->name; row++) {
        // The inner list ends at command 0, the outer one at a null name, so 0 cannot serve as a
        // radio command.
        for (const UiMenuRadioValue *v = row->values; v->command; v++) {
            EXPECT_TRUE(in_menu.count(v->command)) << row->name << " " << v->command;
        }
    }
    for (const UiLanguageItem *row = uimenu_languages; row->code; row++) {
        EXPECT_TRUE(in_menu.count(row->command)) << row->code;
    }
    const int fixed[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                         118, 119, 120, 121, 122, 161, 162, 163, 164, 165, 166, 171, 172, 173, 174, 175,
                         176, 177, 196, 204, 205, 207, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218,
                         219, 220, 221, 222, 223, 224, 232, 236, 242, 243, 244, 245, 248, 259, 275, 326, 327,
                         // the C128's hook and toggles
                         128, 198, 225, 226, 227, 228, 251, 257, 260, 267, 271, 272, 273, 274, 276, 325,
                         233, 124, 125, 127, 264, 256, 234, 235, 160, 238, 239, 237, 252, 254, 157, 158, 159};
    for (int command : fixed) {
        EXPECT_TRUE(in_menu.count(command)) << command;
    }
    // every accelerator sends a number the dispatch knows or a table holds
    for (int i = 0; i < uimenu_c128_accel_count; i++) {
        EXPECT_NE(uimenu_c128_accels[i].command, 0);
    }
    // An exact count: adding or removing an accelerator means changing this number too.
    EXPECT_EQ(uimenu_c128_accel_count, 28);
}

} // namespace

TEST_F(UiMenu, DriveResetCommandsResetTheirUnitOnly)
{
    struct Case {
        int command;
        unsigned int unit;
    };
    const Case cases[] = {{107, 0}, {108, 1}, {109, 2}, {110, 3}};
    InterruptStatus *saved[DRIVE_NUM];
    InterruptStatus *status[DRIVE_NUM];
    // Each unit gets a fresh status in place of its own, so a reset request can be read from its
    // pending bits without a drive running.
    for (unsigned int u = 0; u < DRIVE_NUM; u++) {
        saved[u] = drive_int_status[u];
        status[u] = interrupt_status_new();
        drive_int_status[u] = status[u];
    }
    for (const Case &c : cases) {
        for (unsigned int u = 0; u < DRIVE_NUM; u++) {
            // Without this the IK_RESET that 107 raised on unit 0 would still be there when 108 is
            // judged, and unit 0 would seem to be reset again.
            status[u]->pending = 0;
        }
        mainwin_command(c.command, 0, nullptr);
        for (unsigned int u = 0; u < DRIVE_NUM; u++) {
            EXPECT_EQ((status[u]->pending & IK_RESET) != 0, u == c.unit) << c.command << " unit " << u;
        }
    }
    for (unsigned int u = 0; u < DRIVE_NUM; u++) {
        // The old pointer goes back before the temporary status is destroyed, so drive_int_status
        // does not point at freed memory.
        drive_int_status[u] = saved[u];
        interrupt_status_destroy(status[u]);
    }
}

// Every item of the menu does something: with the whole machine's settings
// each one is available, but those that wait for their moment (a freezer
// for Freeze, an Expert for its switch, a recording for its stop, the window
// for full screen) and the old NTSC-M, which the C128 does not run.
TEST(UiMenuItems, EveryItemOfTheMenuIsAvailableWithTheMachinesSettings)
{
    // A fatal failure inside register_all only leaves that function; the wrapper makes it end this
    // test too. The defaults are set after the three registrations, so that they cover the
    // settings of each.
    ASSERT_NO_FATAL_FAILURE(test::WholeMachine::register_all());
    ASSERT_EQ(mainwin_resources_init(), 0);
    ASSERT_EQ(event_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    c128ui_init();
    // These are skipped, not expected to be grey, so one of them being available does not fail the
    // test.
    const std::set<int> waiting = {148, 149, 208, 248, 257, 157, 158, 159, 165, 203};
    // Collected rather than checked one by one, so that a failure lists the greyed commands
    // together.
    std::vector<int> greyed;
    for (size_t i = 0; i < uimenu_c128_menu_size; i++) {
        const UiMenuEntry &e = uimenu_c128_menu[i];
        if ((e.kind == UIMENU_ITEM || e.kind == UIMENU_CHECK || e.kind == UIMENU_RADIO) && !waiting.count(e.command)
            && !mainwin_command_available(e.command)) {
            greyed.push_back(e.command);
        }
    }
    EXPECT_TRUE(greyed.empty()) << ::testing::PrintToString(greyed);
    test::WholeMachine::shut_down();
    mainwin_resources_shutdown();
}

// The box of a start-up without the system ROMs names each missing image,
// the folder they go to and the README's section; the idle test set has
// them all.
TEST(UiStartup, FailureTextNamesTheMissingRomsAndTheirFolder)
{
    test::TempDir dir;
    const char *fallback = getenv(SYSFILE_FALLBACK_VARIABLE);
    // Copied before the environment is changed, because the pointer from getenv may not stay valid
    // after setenv or unsetenv.
    std::string saved = fallback ? fallback : "";
    const char *data_home = getenv("XDG_DATA_HOME");
    std::string saved_home = data_home ? data_home : "";
    // Tells a variable that was unset from one set to an empty string, so that the end of the test
    // can restore either state.
    bool had_home = data_home != nullptr;
    // With no fallback and the data home in an empty folder, ROMs installed on the host cannot
    // shorten the list of missing images.
    unsetenv(SYSFILE_FALLBACK_VARIABLE);
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(test::WholeMachine::register_all());
    ASSERT_EQ(resources_set_string("Directory", dir.path().c_str()), 0);
    std::string text = mainwin_startup_failure_text();
    // The full stop is part of the match: it pins the end of the list, so a seventh name would
    // fail.
    EXPECT_NE(text.find("missing: kernal, basiclo, basichi, chargen, kernal64, basic64."), std::string::npos)
        << text;
    EXPECT_NE(text.find(dir.path() + "/nubo/C128\n"), std::string::npos) << text;
    EXPECT_NE(text.find("section \"System ROMs\""), std::string::npos) << text;

    // 16384 zero bytes are enough for kernal to leave the list, which then has to start with
    // basiclo.
    test::write_file(dir.file("kernal"), std::string(16384, '\0'));
    text = mainwin_startup_failure_text();
    EXPECT_NE(text.find("missing: basiclo, basichi,"), std::string::npos) << text;

    ASSERT_EQ(resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR), 0);
    text = mainwin_startup_failure_text();
    EXPECT_EQ(text.find("missing"), std::string::npos) << text;
    test::WholeMachine::shut_down();
    if (had_home) {
        setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    if (!saved.empty()) {
        setenv(SYSFILE_FALLBACK_VARIABLE, saved.c_str(), 1);
    }
}
