// The machine, speed, netplay and help dialogs without a display, the user
// played by the dialogs' test driver over the settings registry: the C128
// sheet writes its pages when they are left, the RAM lists set their
// settings at once and Cancel sets them back, the RS-232 page is off with
// its reason until the device settings exist, the custom speed takes
// 0 < n < 1000000 only, the netplay dialog refuses ports outside 1-65535
// after writing the control bits and its server listens on the address the
// user gave, and the Help commands open the about lines, the documentation
// and the texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/lib.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "machine/ram.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-c128.h"
#include "ui/dlg-help.h"
#include "ui/dlg-netplay.h"
#include "ui/dlg-ram.h"
#include "ui/dlg-rs232.h"
#include "ui/dlg-speed.h"
#include "ui/dlgview.h"
#include "ui/inputdlg.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/textdlg.h"
#include "ui/ui.h"

namespace {

// The script of the simulated user for the next sheet. The scripts passed in by the tests capture
// their locals by reference, so one must not stay here after its test's variables are gone; run()
// clears it for that reason.
std::function<int(DlgSheet *)> user;
int sheets_shown;

// Called in place of showing a sheet. It counts the sheet, then lets the script work on it and
// hands the script's answer back to the dialog code. With no script set it cancels, so a command
// sent without run() still ends at once.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    sheets_shown++;
    return user ? user(sheet) : DLGVIEW_CANCEL;
}

// Texts of the message boxes raised so far, in order. SetUp() empties it, and tests empty it again
// before a step whose boxes they count.
std::vector<std::string> boxes;
// The same error again a moment later shows no second box: time passes.
void next_frames()
{
    for (int i = 0; i < 60; i++) {
        ui_frame_dispatch_events();
    }
}
// Stands in for the message box: records the text, a null one as "", and answers OK at once so
// that no test waits for a click.
int box_answer(const char *text, const char *caption, int type)
{
    (void)caption;
    (void)type;
    boxes.push_back(text ? text : "");
    return MAINWIN_ANSWER_OK;
}

// Stored settings standing in for the machine's.
int stored_ints[8];
// Heap copies owned by store_string() and released in TearDown(). Slots 0 and 1 hold the C128 ROM
// names, 2 to 5 the RS-232 devices. A slot is null until its setting is first stored.
char *stored_strings[8];

// param is the slot that the same table row names as its value, so a stored number is what a later
// read finds. It accepts any number, which means a range refused in a test was refused by the
// dialog and not here.
int store_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Replaces the slot's text by a copy of its own, so the caller's buffer may go away afterwards. A
// null value is stored as "", which leaves the slot non-null after each set.
int store_string(const char *value, void *param)
{
    char **slot = static_cast<char **>(param);
    mem_free(*slot);
    *slot = str_dup(value ? value : "");
    return 0;
}

// Each row names its slot twice: once as the place to read the value from and once as the argument
// for store_int(). Both must be the same slot, or a set would not be seen by a get. The row with
// the null name ends the table.
const ResourceIntDecl c128_ints[] = {
    {"MachineType", 0, RES_EVENT_NONE, 0, &stored_ints[0], store_int, &stored_ints[0]},
    {"InternalFunctionROM", 0, RES_EVENT_NONE, 0, &stored_ints[1], store_int, &stored_ints[1]},
    {"ExternalFunctionROM", 0, RES_EVENT_NONE, 0, &stored_ints[2], store_int, &stored_ints[2]},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};
const ResourceStringDecl c128_strings[] = {
    {"InternalFunctionName", "", RES_EVENT_NONE, nullptr, &stored_strings[0], store_string, &stored_strings[0]},
    {"ExternalFunctionName", "", RES_EVENT_NONE, nullptr, &stored_strings[1], store_string, &stored_strings[1]},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};
// The RS-232 device names as the RS-232 module registers them.
const ResourceStringDecl rs232_strings[] = {
    {"RsDevice1", "/dev/ttyS0", RES_EVENT_NONE, nullptr, &stored_strings[2], store_string, &stored_strings[2]},
    {"RsDevice2", "/dev/ttyS1", RES_EVENT_NONE, nullptr, &stored_strings[3], store_string, &stored_strings[3]},
    {"RsDevice3", "127.0.0.1:25232", RES_EVENT_NONE, nullptr, &stored_strings[4], store_string,
     &stored_strings[4]},
    {"RsDevice4", "|lpr", RES_EVENT_NONE, nullptr, &stored_strings[5], store_string, &stored_strings[5]},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// Fixture for all the tests here: it puts the settings the dialogs need into the registry and
// swaps display, message boxes and user for the functions above. The RS-232 names are left out on
// purpose of SetUp(), because one test needs to see the page without them.
class MachineDialogs : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        // The base class goes first, since the registrations below need its settings registry.
        uitest::UiSettings::SetUp();
        ASSERT_EQ(resources_register_int(c128_ints), 0);
        ASSERT_EQ(resources_register_string(c128_strings), 0);
        ASSERT_EQ(ram_resources_register(), 0);
        ASSERT_EQ(netplay_resources_init(), 0);
        // Comes after all the registrations so that the defaults reach the newly registered
        // settings too, for example filling the null string slots with "".
        ASSERT_EQ(resources_set_defaults(), 0);
        sheets_shown = 0;
        user = nullptr;
        boxes.clear();
        dlgview_set_test_driver(play);
        mainwin_set_box_answer(box_answer);
    }
    void TearDown() override
    {
        // Stops a server that a failed assertion may have left running, so its port and mode do
        // not leak into the next test.
        netplay_shutdown();
        dlgview_set_test_driver(nullptr);
        mainwin_set_box_answer(nullptr);
        inputdlg_set_test_answer(nullptr);
        textdlg_set_test_answer(nullptr);
        dlghelp_set_test_opener(nullptr);
        // Some tests switch to German, and the netplay mode test ends that way. Later tests
        // compare English texts.
        resources_set_string("Language", "en");
        uitest::UiSettings::TearDown();
        // The loop takes the pointers by reference so that the array itself is set to null.
        // Without that, store_string() in the next test would free the same text a second time.
        for (char *&p : stored_strings) {
            mem_free(p);
            p = nullptr;
        }
    }

    // Sends the menu command with the given script and checks that exactly one sheet came up. The
    // sheet must have been played before mainwin_command() returns, because callers read the
    // variables their script filled right after this call.
    void run(int command, std::function<int(DlgSheet *)> steps)
    {
        user = std::move(steps);
        int before = sheets_shown;
        mainwin_command(command, 0, nullptr);
        EXPECT_EQ(sheets_shown, before + 1) << "command " << command << " opens its dialog";
        user = nullptr;
    }

    // A failed lookup is reported under the setting's name but does not stop the test.
    static int get(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
    // Returns a copy, because the next set of one of the stored strings frees the text the
    // registry's pointer may refer to.
    static std::string text(const char *name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name, &value), 0) << name;
        return value ? value : "";
    }
};

// --- C128 sheet

TEST_F(MachineDialogs, C128SheetWritesEachPageWhenItIsLeft)
{
    // Type 3 and a ROM name differ from the defaults 0 and "", so the sheet can show them only by
    // reading the settings. The internal ROM itself stays at 0, which is why its name field is
    // expected to be off.
    ASSERT_EQ(resources_set_int("MachineType", 3), 0);
    ASSERT_EQ(resources_set_string("InternalFunctionName", "int.bin"), 0);
    std::vector<std::string> types;
    int shown_type = -1, name_on = -1, name_on_checked = -1, external_browse_on = -1;
    std::string shown_name;
    run(267, [&](DlgSheet *sheet) {
        EXPECT_EQ(sheet->current, 0);
        DlgPage *machine = dlgsheet_page(sheet, 0);
        types = dlgpage_state(machine, DLGC128_MACHINE_TYPE)->entries;
        shown_type = dlgpage_index(machine, DLGC128_MACHINE_TYPE);
        // Row 5 is "Norwegian". Nothing is checked for it until after the sheet has ended with
        // Cancel, so the 5 found then comes from leaving the page.
        dlgpage_choose(machine, DLGC128_MACHINE_TYPE, 5);
        dlgsheet_select(sheet, 1);
        DlgPage *rom = dlgsheet_page(sheet, 1);
        shown_name = dlgpage_text(rom, DLGC128_INTERNAL_NAME);
        name_on = dlgpage_enabled(rom, DLGC128_INTERNAL_NAME);
        // Ticking the internal ROM turns on its own controls only: the external Browse button,
        // read two lines further down, must still be off.
        dlgpage_set_check(rom, DLGC128_INTERNAL_ON, 1);
        name_on_checked = dlgpage_enabled(rom, DLGC128_INTERNAL_BROWSE);
        external_browse_on = dlgpage_enabled(rom, DLGC128_EXTERNAL_BROWSE);
        dlgpage_set_text(rom, DLGC128_INTERNAL_NAME, "new-int.bin");
        dlgpage_set_check(rom, DLGC128_EXTERNAL_ON, 1);
        dlgpage_set_text(rom, DLGC128_EXTERNAL_NAME, "ext.bin");
        // The answer that follows is Cancel, yet the ROM settings are expected to keep the new
        // values: what was written on leaving a page is not taken back.
        dlgsheet_select(sheet, 0); // back to "Machine type": the function ROMs are written
        return DLGVIEW_CANCEL;
    });
    EXPECT_EQ(types, (std::vector<std::string>{"International", "Finnish", "French", "German", "Italian",
                                               "Norwegian", "Swedish"}));
    EXPECT_EQ(shown_type, 3);
    EXPECT_EQ(shown_name, "int.bin");
    EXPECT_EQ(name_on, 0) << "the internal ROM is off";
    EXPECT_EQ(name_on_checked, 1);
    EXPECT_EQ(external_browse_on, 0);
    EXPECT_EQ(get("MachineType"), 5) << "written when its page was left";
    EXPECT_EQ(get("InternalFunctionROM"), 1);
    EXPECT_EQ(text("InternalFunctionName"), "new-int.bin");
    EXPECT_EQ(get("ExternalFunctionROM"), 1);
    EXPECT_EQ(text("ExternalFunctionName"), "ext.bin");

    // OK on the first page writes it; Cancel without leaving writes nothing
    struct Case {
        // The cases build on each other. MachineType is 5 at the start; OK with row 0 makes it 0,
        // Cancel and the close box with row 6 leave that 0, and the last OK stores 6. Changing
        // their order changes the expected values.
        int choose, answer, after;
    } cases[] = {{0, DLGVIEW_OK, 0}, {6, DLGVIEW_CANCEL, 0}, {6, DLGVIEW_CLOSE, 0}, {6, DLGVIEW_OK, 6}};
    for (const Case &c : cases) {
        run(267, [&](DlgSheet *sheet) {
            dlgpage_choose(dlgsheet_page(sheet, 0), DLGC128_MACHINE_TYPE, c.choose);
            return c.answer;
        });
        EXPECT_EQ(get("MachineType"), c.after) << c.choose << " " << c.answer;
    }
}

// --- RAM dialog

TEST_F(MachineDialogs, RamListsSetAtOnceAndCancelSetsThemBack)
{
    // index is the row in the list, not the value. In the list 0, 1, 2, 4, 8 and so on, row 3 is 4
    // and row 11 is 1024; in the start value list row 1 is 255. at_once is the setting while the
    // dialog is open, after the one once it has ended.
    struct Case {
        const char *what;
        int list, index;
        int answer;
        const char *setting;
        int at_once, after;
    } cases[] = {
        {"first byte 255, Cancel", DLGRAM_START_VALUE, 1, DLGVIEW_CANCEL, "RAMInitStartValue", 255, 0},
        {"first byte 255, OK", DLGRAM_START_VALUE, 1, DLGVIEW_OK, "RAMInitStartValue", 255, 255},
        {"values 1024, close box keeps it", DLGRAM_VALUE_INVERT, 11, DLGVIEW_CLOSE, "RAMInitValueInvert", 1024, 1024},
        {"pattern 4, Cancel", DLGRAM_PATTERN_INVERT, 3, DLGVIEW_CANCEL, "RAMInitPatternInvert", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 0, 64 and 0, since the OK and close box cases leave their choice
        // in the registry. The choices all differ from these values, so a list that set nothing
        // would be noticed.
        ASSERT_EQ(resources_set_int("RAMInitStartValue", 0), 0);
        ASSERT_EQ(resources_set_int("RAMInitValueInvert", 64), 0);
        ASSERT_EQ(resources_set_int("RAMInitPatternInvert", 0), 0);
        int at_once = -1;
        std::string before, after;
        std::vector<std::string> lengths;
        int shown_values = -1;
        run(259, [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            before = dlgpage_text(page, DLGRAM_PREVIEW);
            lengths = dlgpage_state(page, DLGRAM_PATTERN_INVERT)->entries;
            shown_values = dlgpage_value(page, DLGRAM_VALUE_INVERT, -1);
            dlgpage_choose(page, c.list, c.index);
            // Read inside the script, while the dialog is still open: this is what tells a write
            // at the moment of choosing from one made on OK.
            at_once = get(c.setting);
            after = dlgpage_text(page, DLGRAM_PREVIEW);
            EXPECT_EQ(after, ram_init_preview_text()) << "the pattern now set";
            return c.answer;
        });
        EXPECT_EQ(shown_values, 64);
        EXPECT_EQ(lengths, (std::vector<std::string>{"0", "1", "2", "4", "8", "16", "32", "64", "128", "256", "512",
                                                     "1024"}));
        EXPECT_EQ(at_once, c.at_once);
        EXPECT_NE(before, after) << "the preview follows the pattern";
        // Only Cancel restores the old value here. The close box counts as OK, unlike on the C128
        // and RS-232 sheets.
        EXPECT_EQ(get(c.setting), c.after);
    }
}

// --- RS-232 devices

TEST_F(MachineDialogs, Rs232PageIsOffWithItsReasonUntilTheDeviceSettingsExist)
{
    // This first part relies on SetUp() not registering the RsDevice settings.
    int enabled = -1;
    std::string reason, label;
    run(275, [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        enabled = dlgpage_enabled(page, DLGRS232_DEVICE1);
        reason = dlgpage_text(page, DLGRS232_REASON);
        label = dlgmodel_row_text(dlgpage_row(page, DLGRS232_DEVICE1 + 3));
        // Text is put into the disabled field and the sheet ended with OK, the one answer that
        // could write it. The type lookup below then has to fail, which shows that OK did not
        // create the setting.
        dlgpage_set_text(page, DLGRS232_DEVICE1, "/dev/null");
        return DLGVIEW_OK;
    });
    EXPECT_EQ(enabled, 0);
    EXPECT_NE(reason.find("not available"), std::string::npos) << reason;
    EXPECT_EQ(label, "RS232 device 4");
    EXPECT_LT(resources_get_type("RsDevice1"), 0) << "nothing registered by the dialog";

    // Registering alone is followed by the defaults, which fill the device slots. RsDevice3 is
    // then changed so that the page must show the current text "host:1" and not the default.
    ASSERT_EQ(resources_register_string(rs232_strings), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_string("RsDevice3", "host:1"), 0);
    struct Case {
        int answer;
        const char *device1_after;
    } cases[] = {{DLGVIEW_CANCEL, "/dev/ttyS0"}, {DLGVIEW_CLOSE, "/dev/ttyS0"}, {DLGVIEW_OK, "/dev/ttyUSB0"}};
    for (const Case &c : cases) {
        std::vector<std::string> shown;
        run(275, [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            enabled = dlgpage_enabled(page, DLGRS232_DEVICE1);
            reason = dlgpage_text(page, DLGRS232_REASON);
            for (int i = 0; i < 4; i++) {
                // The four device fields have consecutive ids, so DLGRS232_DEVICE1 + i is device i
                // + 1.
                shown.push_back(dlgpage_text(page, DLGRS232_DEVICE1 + i));
            }
            dlgpage_set_text(page, DLGRS232_DEVICE1, "/dev/ttyUSB0");
            dlgpage_set_text(page, DLGRS232_DEVICE1 + 3, "");
            return c.answer;
        });
        EXPECT_EQ(enabled, 1);
        EXPECT_EQ(reason, "");
        EXPECT_EQ(shown[2], "host:1");
        EXPECT_EQ(text("RsDevice1"), c.device1_after);
        EXPECT_EQ(text("RsDevice4"), c.answer == DLGVIEW_OK ? "" : "|lpr") << "an empty field writes the empty text";
        // The OK case changes both devices; putting them back lets each case expect the same
        // start, whatever its place in the table.
        resources_set_string("RsDevice1", "/dev/ttyS0");
        resources_set_string("RsDevice4", "|lpr");
    }
}

// --- custom speed

std::string speed_shown;
std::string speed_typed;
// Plays the speed dialog's user. On entry request->text holds what the dialog opened with, on
// return what was typed; the 1 confirms the entry, so a speed that stays unchanged was refused by
// the check on the number.
int speed_answer(InputdlgRequest *request)
{
    speed_shown = request->text;
    request->text = speed_typed;
    return 1;
}

// The speed carries over from case to case, and after is the last accepted one. "150" is taken;
// "0", "-5" and "1000000" leave 150. "999999" is the highest accepted and "1" the lowest. " 42x"
// gives 42, as the leading space and the trailing letter are ignored, and "99999999999", too large
// for a 32-bit int, leaves that 42.
TEST_F(MachineDialogs, CustomSpeedTakesOnlyZeroToAMillionExclusive)
{
    struct Case {
        const char *typed;
        int after;
    } cases[] = {
        {"150", 150}, {"0", 150},      {"-5", 150},       {"1000000", 150}, {"999999", 999999},
        {"abc", 999999}, {" 42x", 42}, {"99999999999", 42}, {"1", 1},
    };
    inputdlg_set_test_answer(speed_answer);
    ASSERT_EQ(resources_set_int("Speed", 100), 0);
    int before = 100;
    for (const Case &c : cases) {
        speed_typed = c.typed;
        mainwin_command(196, 0, nullptr);
        // After a refused entry this also proves that the dialog opens with the old speed and not
        // with the refused text.
        EXPECT_EQ(speed_shown, std::to_string(before)) << "the dialog opens with the current speed";
        EXPECT_EQ(get("Speed"), c.after) << c.typed;
        before = c.after;
    }
    ASSERT_EQ(resources_set_int("Speed", 100), 0);
    speed_typed = "150";
    mainwin_command(196, 0, nullptr);
    auto marks = uitest::computed_checks();
    EXPECT_EQ(marks[196], 1) << "the Maximum Speed menu checks Custom";
    EXPECT_EQ(marks[191], 0);
}

// --- netplay

// A port nothing listens on now.
int free_port()
{
    // The address is zeroed, so bind() asks for port 0 and the system picks a free one, which
    // getsockname() then reports. Closing the socket gives the port up again: the number is meant
    // to be used at once. Returns -1 on failure, which callers catch with their check for a port
    // above 0.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) < 0
        || getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &size) < 0) {
        // The condition above also fails when socket() itself did, and then there is nothing to
        // close.
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    close(fd);
    return ntohs(a.sin_port);
}

// 1 when a connection to host:port is taken.
int connects(const char *host, int port)
{
    // Used to find out which local addresses the server really accepts on. Returns 0 when the
    // connection is refused and also when no socket could be made.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    int ok = fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

TEST_F(MachineDialogs, NetplayRefusesBadPortsAfterWritingTheControlBits)
{
    // Shows the order of writing: control bits, then the port check, then port and name. A bad
    // port therefore leaves both port and name at their defaults while the control bits are
    // already 0x0103. The close box takes the same path as the buttons, and only Esc skips it.
    struct Case {
        const char *what;
        const char *port;
        int press;  // 0: no button
        int answer; // when no button ended it
        int control_after, port_after;
        const char *name_after;
        std::vector<std::string> boxes;
    } cases[] = {
        {"port 0", "0", DLGNETPLAY_START_SERVER, 0, 0x0103, 6502, "127.0.0.1", {"Invalid port number"}},
        {"port 70000", "70000", DLGNETPLAY_START_SERVER, 0, 0x0103, 6502, "127.0.0.1", {"Invalid port number"}},
        {"connect with port 0", "0", DLGNETPLAY_CONNECT, 0, 0x0103, 6502, "127.0.0.1", {"Invalid port number"}},
        {"close box writes", "7000", 0, DLGVIEW_CLOSE, 0x0103, 7000, "peer.example", {}},
        {"close box with a bad port writes the bits only", "", 0, DLGVIEW_CLOSE, 0x0103, 6502, "127.0.0.1",
         {"Invalid port number"}},
        {"Esc writes nothing", "7000", 0, DLGVIEW_CANCEL, NETPLAY_CONTROL_DEFAULT, 6502, "127.0.0.1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases store ports, names and bits, so each one starts again from the defaults that
        // the checks on the opening state expect.
        ASSERT_EQ(resources_set_defaults(), 0);
        boxes.clear();
        // Consecutive cases raise the same "Invalid port number". Without the pause the second box
        // would be held back and the expected list would not match.
        next_frames();
        std::vector<int> boxes_shown;
        std::string mode;
        run(173, [&](DlgSheet *sheet) {
            DlgPage *page = dlgsheet_page(sheet, 0);
            mode = dlgpage_text(page, DLGNETPLAY_MODE);
            for (int id = DLGNETPLAY_CONTROL_FIRST; id < DLGNETPLAY_CONTROL_FIRST + 10; id++) {
                boxes_shown.push_back(dlgpage_index(page, id));
            }
            // keyboard and joystick 1 on the server, the keyboard on the client
            for (int id = DLGNETPLAY_CONTROL_FIRST; id < DLGNETPLAY_CONTROL_FIRST + 10; id++) {
                // The boxes run in server and client pairs: 672 is the server's keyboard, 673 the
                // client's and 674 the server's joystick 1. Their bits are 0x001, 0x100 and 0x002,
                // together the 0x0103 of the table.
                dlgpage_set_check(page, id, id == 672 || id == 673 || id == 674);
            }
            dlgpage_set_text(page, DLGNETPLAY_PORT, c.port);
            dlgpage_set_text(page, DLGNETPLAY_SERVER_NAME, "peer.example");
            if (c.press) {
                dlgpage_press(page, c.press);
                EXPECT_EQ(page->ended, 1) << "the button ends the dialog";
                // The button has already ended the dialog, even with a refused port, so the script
                // gives no answer of its own.
                return static_cast<int>(DLGVIEW_WAIT);
            }
            return c.answer;
        });
        EXPECT_EQ(mode, "Idle");
        // the factory 0x31d: server keyboard, joystick 2, devices, settings; client keyboard, joystick 1
        EXPECT_EQ(boxes_shown, (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 0, 1, 0}));
        // The NETPLAY_CONTROL_RSRC bits are masked out of both sides, so this check says nothing
        // about them.
        EXPECT_EQ(get("NetworkControl") & ~NETPLAY_CONTROL_RSRC, c.control_after & ~NETPLAY_CONTROL_RSRC);
        EXPECT_EQ(get("NetworkServerPort"), c.port_after);
        EXPECT_EQ(text("NetworkServerName"), c.name_after);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE) << "no server started";
    }
}

TEST_F(MachineDialogs, NetplayWithAServerListeningOnlyDisconnectIsOn)
{
    // Sets the mode alone, without opening a socket, as the page only needs the mode to decide
    // which controls are on.
    netplay_test_set_mode(NETPLAY_MODE_SERVER);
    int focus = 0;
    std::vector<int> on;
    std::string mode;
    run(173, [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        mode = dlgpage_text(page, DLGNETPLAY_MODE);
        for (int id : {DLGNETPLAY_PORT, DLGNETPLAY_SERVER_NAME, DLGNETPLAY_CONNECT, DLGNETPLAY_START_SERVER,
                       DLGNETPLAY_DISCONNECT, DLGNETPLAY_MODE}) {
            on.push_back(dlgpage_enabled(page, id));
        }
        focus = page->focus;
        return DLGVIEW_CANCEL;
    });
    EXPECT_EQ(mode, "Server listening");
    EXPECT_EQ(focus, DLGNETPLAY_DISCONNECT);
    // In the order of the loop above: port, server name, Connect, Start server, Disconnect, mode
    // text. Only the fifth is on.
    EXPECT_EQ(on, (std::vector<int>{0, 0, 0, 0, 1, 0}));
    // Back to idle for the second half, which expects the idle text in German and the focus on the
    // start button.
    netplay_test_set_mode(NETPLAY_MODE_IDLE);

    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    run(173, [&](DlgSheet *sheet) {
        mode = dlgpage_text(dlgsheet_page(sheet, 0), DLGNETPLAY_MODE);
        focus = dlgsheet_page(sheet, 0)->focus;
        return DLGVIEW_CANCEL;
    });
    EXPECT_EQ(mode, "Untätig");
    EXPECT_EQ(focus, DLGNETPLAY_START_SERVER) << "idle";
}

TEST_F(MachineDialogs, NetplayServerListensOnTheAddressTheUserGaveAndSaysWhere)
{
    // The steps share one program state: a server on one address, its disconnect, a server on all
    // addresses, a second start that fails, another disconnect, then a client. Each relies on the
    // mode the one before it left.
    int port = free_port();
    ASSERT_GT(port, 0);
    // 127.0.0.2 is a local address of its own: a server on every address
    // would take a connection to 127.0.0.1 as well
    run(173, [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        dlgpage_set_text(page, DLGNETPLAY_PORT, std::to_string(port));
        dlgpage_set_text(page, DLGNETPLAY_SERVER_NAME, "127.0.0.2");
        dlgpage_press(page, DLGNETPLAY_START_SERVER);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    ASSERT_EQ(netplay_get_mode(), NETPLAY_MODE_SERVER);
    char where[64];
    ASSERT_EQ(netplay_listen_address(where, sizeof where), 0);
    EXPECT_EQ(std::string(where), "127.0.0.2 port " + std::to_string(port));
    EXPECT_EQ(std::string(statusbar_text()), "Netplay server listening on 127.0.0.2 port " + std::to_string(port) + ".");
    // A server bound to every address would answer here too, so the refusal proves that the name
    // field reached bind().
    EXPECT_EQ(connects("127.0.0.1", port), 0) << "not on every local address";
    // Disconnect in the dialog: the server stops and the status bar no longer says it listens
    run(173, [&](DlgSheet *sheet) {
        dlgpage_press(dlgsheet_page(sheet, 0), DLGNETPLAY_DISCONNECT);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    ASSERT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);
    EXPECT_EQ(std::string(statusbar_text()), "") << "no \"listening\" after Disconnect";
    // Disconnecting again while idle must change nothing.
    netplay_disconnect();
    ASSERT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);

    // an empty name: every local address
    port = free_port();
    ASSERT_GT(port, 0);
    run(173, [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        dlgpage_set_text(page, DLGNETPLAY_PORT, std::to_string(port));
        dlgpage_set_text(page, DLGNETPLAY_SERVER_NAME, "");
        dlgpage_press(page, DLGNETPLAY_START_SERVER);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    ASSERT_EQ(netplay_get_mode(), NETPLAY_MODE_SERVER);
    ASSERT_EQ(netplay_listen_address(where, sizeof where), 0);
    EXPECT_EQ(std::string(where), "0.0.0.0 port " + std::to_string(port));

    // a second server cannot start: the error, and the dialog ends
    boxes.clear();
    next_frames();
    run(173, [&](DlgSheet *sheet) {
        // The server from the step before is still running. The start button is off in that mode,
        // but dlgpage_press() reaches its handler all the same, as the error box below shows.
        dlgpage_press(dlgsheet_page(sheet, 0), DLGNETPLAY_START_SERVER);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    EXPECT_EQ(boxes, (std::vector<std::string>{"An error occured starting the server."}));
    // Disconnect
    run(173, [&](DlgSheet *sheet) {
        dlgpage_press(dlgsheet_page(sheet, 0), DLGNETPLAY_DISCONNECT);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);

    // a client to a port nothing listens on: the error, and the dialog ends
    port = free_port();
    ASSERT_GT(port, 0);
    boxes.clear();
    next_frames();
    run(173, [&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        dlgpage_set_text(page, DLGNETPLAY_PORT, std::to_string(port));
        dlgpage_set_text(page, DLGNETPLAY_SERVER_NAME, "127.0.0.1");
        dlgpage_press(page, DLGNETPLAY_CONNECT);
        return static_cast<int>(DLGVIEW_WAIT);
    });
    ASSERT_FALSE(boxes.empty());
    // Only the last box is compared, so other messages before it are allowed.
    EXPECT_EQ(boxes.back(), "An error occured connecting the client.");
    // Port 0 or 70000 is not stored, but a valid port is, even though the connection then fails.
    EXPECT_EQ(get("NetworkServerPort"), port);
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);
}

// --- help

struct TextShown {
    std::string title, caption, text;
};
std::vector<TextShown> texts_shown;
// Stands in for the text window and keeps what it would have shown, in the order of the calls.
// Null texts become "" so that they can be compared.
int record_text(const char *title, const char *caption, const char *text)
{
    texts_shown.push_back({title ? title : "", caption ? caption : "", text ? text : ""});
    return TEXTDLG_OK;
}

std::vector<std::string> uris;
// What record_uri() reports back to the help code: 0 for opened, -1 for a failure,
// DLGHELP_NO_HANDLER when no program takes the file. The test sets it before each use of command
// 211.
int opener_result;
int record_uri(GtkWidget *window, const char *uri)
{
    (void)window;
    uris.push_back(uri ? uri : "");
    return opener_result;
}

TEST_F(MachineDialogs, HelpCommandsShowTheirTextsAndOpenTheDocumentation)
{
    std::vector<std::string> lines = dlghelp_about_lines();
    // Stops the test here if there are too few lines, because lines[2] is read below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Nubo");
    // the program's own version
    EXPECT_EQ(lines[2], std::string("Version ") + NUBO_VERSION + " *UNSTABLE*");
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    // The lines are asked for again, as those fetched earlier keep their English text.
    EXPECT_EQ(dlghelp_about_lines()[2], std::string("Version ") + NUBO_VERSION + " *INSTABIL*");
    ASSERT_EQ(resources_set_string("Language", "en"), 0);

    texts_shown.clear();
    textdlg_set_test_answer(record_text);
    // The checks below go by position: texts_shown[0] belongs to command 242 and texts_shown[3] to
    // 245.
    for (int command : {242, 243, 244, 245}) {
        mainwin_command(command, 0, nullptr);
    }
    ASSERT_EQ(texts_shown.size(), 4u);
    EXPECT_EQ(texts_shown[0].title, "Contributors");
    EXPECT_NE(texts_shown[0].text.find("Nubo"), std::string::npos);
    EXPECT_EQ(texts_shown[1].title, "License");
    EXPECT_NE(texts_shown[1].text.find("GNU General Public License"), std::string::npos);
    EXPECT_EQ(texts_shown[2].title, "No warranty");
    EXPECT_NE(texts_shown[2].text.find("WITHOUT ANY"), std::string::npos);
    EXPECT_EQ(texts_shown[3].title, "Command line options");
    EXPECT_EQ(texts_shown[3].caption, "Which command line options are available?");

    uris.clear();
    dlghelp_set_test_opener(record_uri);
    // Taken from the program itself, so the error text, the window title and the file contents
    // below are all compared with the same path, wherever the tests run.
    std::string path = dlghelp_documentation_path();
    ASSERT_FALSE(path.empty()) << "the README beside the data folder";
    opener_result = 0;
    mainwin_command(211, 0, nullptr);
    ASSERT_EQ(uris.size(), 1u);
    // rfind() with position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(uris[0].rfind("file:///", 0), 0u) << uris[0];
    EXPECT_NE(uris[0].find("README.md"), std::string::npos) << uris[0];
    EXPECT_TRUE(boxes.empty());
    opener_result = -1;
    // Lets time pass so that an earlier message cannot hold back the box expected next.
    next_frames();
    mainwin_command(211, 0, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot open the documentation " + path + ".");

    // no program of the desktop takes the README: the program's own text box
    // shows it, the status bar names the file
    boxes.clear();
    texts_shown.clear();
    opener_result = DLGHELP_NO_HANDLER;
    next_frames();
    mainwin_command(211, 0, nullptr);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(texts_shown.size(), 1u);
    EXPECT_EQ(texts_shown[0].title, path);
    // The whole file is compared, so a shortened or converted text would fail.
    EXPECT_EQ(texts_shown[0].text, test::read_file(path));
    EXPECT_EQ(std::string(statusbar_text()), path);
}

// No script is set here, so play() cancels each sheet as it comes up.
TEST_F(MachineDialogs, EveryCommandOfTheseDialogsIsOnTheMenuAndServed)
{
    for (int command : {102, 211, 242, 243, 244, 245, 173, 196, 259, 275, 267, 271}) {
        EXPECT_EQ(mainwin_command_available(command), 1) << command;
    }
    int before = sheets_shown;
    // Cleared first, so that a number found afterwards can come only from the three commands sent
    // below.
    uimenu_trace()->last_unserved = 0;
    for (int command : {173, 259, 275}) {
        mainwin_command(command, 0, nullptr);
    }
    EXPECT_EQ(uimenu_trace()->last_unserved, 0) << "the fixed commands took them";
    mainwin_command(267, 0, nullptr); // through the machine's hook
    // Three sheets from the loop and the C128 one make four. Commands 102 and 271 are checked for
    // being available but are not sent.
    EXPECT_EQ(sheets_shown, before + 4);
}

} // namespace
