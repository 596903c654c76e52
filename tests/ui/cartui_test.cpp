// The cartridge menu without a display: each attach command asks the file
// selector with its title, filters and style and attaches the chosen file
// as its type; a refused image is said in an error box; make default,
// detach, the Expert command, the freeze command's availability and the
// CartridgeMode radio group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "ui/cartui.h"
#include "ui/filesel.h"
#include "ui/uimenu.h"

namespace {

// Drives cartridge commands through the main window's command handler, with a scripted function
// standing in for the file selector. The fixture brings up resources, interrupts, alarms and
// memory. A test then puts a path in the shared answer, issues a command, and checks the recorded
// questions, the attached type, the exported lines or the captured messages. The recorded
// questions and the answer are globals, so they outlive a test and are emptied in the fixture's
// setup. Tests of timed effects advance the CPU clock by hand and run the due alarms, as no CPU
// loop runs here.
std::vector<FileselQuestion> asked;
// Runs parallel to the recorded questions: entry 0 here is the title of question 0. The text is
// copied, so it stays readable whatever becomes of the question's own pointer.
std::vector<std::string> titles;
// Returned for every question until a test changes it, so it must be set before the command is
// issued.
std::string answer;

// Records the question before answering, so a test can count the questions even when nothing gets
// attached. A null title is stored as an empty string, because a std::string cannot be built from
// a null pointer. The autostart index is left unwritten.
std::string answer_with(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    asked.push_back(question);
    titles.push_back(question.title ? question.title : "");
    return answer;
}

class CartridgeMenu : public uitest::UiSettings {
protected:
    // The order matters: resources are registered before their defaults are set, and
    // CartridgeReset is cleared after that, since setting the defaults later would overwrite it.
    // The alarms are created here because the freeze tests run the main alarm context themselves.
    // A failed ASSERT leaves this method early and the test body is skipped, but TearDown still
    // runs.
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        cartridge_init();
        c128mem_initialize_memory();
        filesel_set_test_answer(answer_with);
        asked.clear();
        titles.clear();
        answer.clear();
    }

    // Detaches while the alarms and the cartridge resources still exist, then shuts those down,
    // and leaves the base fixture for last.
    void TearDown() override
    {
        filesel_set_test_answer(nullptr);
        cartridge_detach();
        cartridge_port_reset_claims();
        machine_main_alarms_shutdown();
        cartridge_resources_shutdown();
        uitest::UiSettings::TearDown();
    }

    // Writes a CRT file with a single bank loaded at $8000 and returns its path. The size decides
    // the generic type it attaches as: 0x2000 gives the 8 KB type, 0x4000 the 16 KB type.
    std::string crt(const char *name, uint16_t size)
    {
        std::string path = dir.file(name);
        test::write_file(path, test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = size}}));
        return path;
    }

    // Belongs to the fixture object, which is destroyed after TearDown, so the image files are
    // still there while the cartridge is detached.
    test::TempDir dir;
};

TEST_F(CartridgeMenu, AttachCommandsAskTheSelectorAndAttachTheirType)
{
    struct Case {
        int command;
        const char *title;
        unsigned int filters;
        std::string file;
        int active; // the type attached
    } cases[] = {
        {129, "Attach CRT cartridge image", 65, crt("game.crt", 0x4000), CARTRIDGE_GENERIC_16KB},
        {130, "Attach raw 8KB cartridge image", 129, "", CARTRIDGE_GENERIC_8KB},
        {131, "Attach raw 16KB cartridge image", 129, "", CARTRIDGE_GENERIC_16KB},
    };
    // The raw images get their paths only now; the CRT file was already written while the table
    // was being initialised.
    cases[1].file = dir.file("raw8.bin");
    test::write_file(cases[1].file, std::string(8192, 'a'));
    cases[2].file = dir.file("raw16.bin");
    // Two bytes more than 16384: a raw 16 KB image may carry a load address in front, and this
    // size must attach like the plain one.
    test::write_file(cases[2].file, std::string(16386, 'b'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        asked.clear();
        titles.clear();
        answer = c.file;
        // Nothing is detached between cases, so the second and third attach also show that a new
        // cartridge replaces the one before.
        mainwin_command(c.command, 0, nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(titles[0], c.title);
        EXPECT_EQ(asked[0].filter_mask, c.filters);
        EXPECT_EQ(asked[0].mode, FILESEL_MODE_OPEN);
        EXPECT_EQ(asked[0].style, FILESEL_STYLE_CART);
        // For a CRT file the active type is the hardware found inside the file, not CARTRIDGE_CRT
        // itself.
        EXPECT_EQ(cartridge_active_type, c.active);
        EXPECT_STREQ(cartridge_get_file_name(), c.file.c_str());
        EXPECT_EQ(mainwin_command_available(c.command), 1);
    }
}

TEST_F(CartridgeMenu, CancelledChoiceAttachesNothing)
{
    answer = "";
    mainwin_command(129, 0, nullptr);
    // One question proves that the command did run, so the empty port below results from the
    // answer and not from an ignored command.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
}

TEST_F(CartridgeMenu, RefusedImagesAreSaid)
{
    test::DebugCapture capture;
    answer = dir.file("junk.crt");
    // The text starts with the full 16-byte CRT signature but ends after 27 bytes, well inside the
    // 64-byte header, so the refusal comes from the missing header and not from an unknown
    // signature.
    test::write_file(answer, "C64 CARTRIDGE   and no more");
    mainwin_command(129, 0, nullptr);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    EXPECT_NE(capture.joined().find("Invalid cartridge image"), std::string::npos) << capture.joined();
    // Without this the first refusal's message would still be in the capture and would satisfy the
    // second search.
    capture.clear();
    answer = dir.file("short-ar.bin");
    test::write_file(answer, std::string(0x7000, 'x')); // an Action Replay image is 32 KB
    mainwin_command(132, 0, nullptr);
    EXPECT_NE(capture.joined().find("Invalid cartridge"), std::string::npos) << capture.joined();
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
}

// A raw image of the wrong size: the message names the size found and the size the type takes.
TEST_F(CartridgeMenu, AWrongSizeSaysTheSizeFoundAndExpected)
{
    // The sizes are wrong for the command, not wrong in general. 0x2000 bytes suit command 130 but
    // not 131, and 0x4002 bytes, a 16 KB image with a load address, suit 131 but not 147, whose
    // message therefore offers no second size.
    struct Case {
        int command;
        size_t bytes;
        const char *said;
    } cases[] = {
        {131, 0x2000, "Invalid cartridge image: 8192 bytes found, 16384 (16386 with a load address) expected"},
        {130, 0x4000, "Invalid cartridge image: 16384 bytes found, 8192 (8194 with a load address) expected"},
        {132, 0x7000, "Invalid cartridge image: 28672 bytes found, 32768 (32770 with a load address) expected"},
        {147, 0x4002, "Invalid cartridge image: 16386 bytes found, 16384 expected"},
        {136, 0x0800, "Invalid cartridge image: 2048 bytes found, at least 4096 expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        test::DebugCapture capture;
        // Each command gets its own file name; the one written for 136 is used again after the
        // loop.
        answer = dir.file("wrong-" + std::to_string(c.command) + ".bin");
        test::write_file(answer, std::string(c.bytes, 'x'));
        mainwin_command(c.command, 0, nullptr);
        EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
        EXPECT_NE(capture.joined().find(c.said), std::string::npos) << capture.joined();
    }
    // a CRT file says what it always said
    test::DebugCapture capture;
    answer = dir.file("junk.crt");
    test::write_file(answer, "C64 CARTRIDGE   and no more");
    mainwin_command(129, 0, nullptr);
    EXPECT_NE(capture.joined().find("Invalid cartridge image"), std::string::npos) << capture.joined();
    EXPECT_EQ(capture.joined().find("bytes found"), std::string::npos) << capture.joined();
    // nor a type with a reader of its own, after a raw image that was too short
    EXPECT_LT(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, dir.file("wrong-136.bin").c_str()), 0);
    EXPECT_STRNE(cartridge_attach_error(), "");
    // The attach before this one left an error text. This one fails as well, and the empty text
    // expected afterwards shows that the older message is not carried over.
    EXPECT_LT(cartridge_attach_file(CARTRIDGE_IDE64, dir.file("absent.bin").c_str()), 0);
    EXPECT_STREQ(cartridge_attach_error(), "");
}

TEST_F(CartridgeMenu, MakeDefaultAndDetach)
{
    answer = crt("game.crt", 0x2000);
    mainwin_command(129, 0, nullptr);
    ASSERT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
    mainwin_command(148, 0, nullptr);
    int type = 0;
    const char *file = nullptr;
    ASSERT_EQ(resources_get_int("CartridgeType", &type), 0);
    ASSERT_EQ(resources_get_string("CartridgeFile", &file), 0);
    // The default is stored as CARTRIDGE_CRT together with the file, although the active type is
    // the generic 8 KB one: the setting keeps how the image was attached, not what was found in
    // it.
    EXPECT_EQ(type, CARTRIDGE_CRT);
    EXPECT_EQ(std::string(file), answer);
    mainwin_command(149, 0, nullptr);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr);
}

TEST_F(CartridgeMenu, FreezeIsAvailableOnlyWithAFreezer)
{
    EXPECT_EQ(mainwin_command_available(208), 0);
    // The accelerator form of a command has its own number, UI_ACCEL plus the command, and must be
    // greyed along with the menu item.
    EXPECT_EQ(mainwin_command_available(UI_ACCEL + 208), 0);
    answer = crt("game.crt", 0x2000);
    mainwin_command(129, 0, nullptr);
    EXPECT_EQ(mainwin_command_available(208), 0) << "a generic cartridge has no freeze button";
    // Issued although it is unavailable: the handler must not raise an NMI even when the command
    // reaches it.
    mainwin_command(208, 0, nullptr);
    EXPECT_EQ(main_interrupt_status->nnmi, 0);
    for (int command : {129, 148, 149}) {
        EXPECT_EQ(mainwin_command_available(command), 1) << command;
    }
}

// The mode radio group is the Expert's switch: greyed without an Expert.
TEST_F(CartridgeMenu, ModeRadioAndResetToggleSwitchTheirSettings)
{
    for (int command : {157, 158, 159}) {
        EXPECT_EQ(mainwin_command_available(command), 0) << command << " without the Expert";
    }
    EXPECT_EQ(mainwin_command_available(160), 1);
    mainwin_command(156, 0, nullptr);
    ASSERT_EQ(cartridge_active_type, CARTRIDGE_EXPERT);
    for (int command : {157, 158, 159}) {
        EXPECT_EQ(mainwin_command_available(command), 1) << command;
    }
    mainwin_command(159, 0, nullptr);
    // Starts at a value that neither check below expects, so a match must come from the resource.
    int mode = -1;
    ASSERT_EQ(resources_get_int("CartridgeMode", &mode), 0);
    EXPECT_EQ(mode, 2);
    mainwin_command(158, 0, nullptr);
    ASSERT_EQ(resources_get_int("CartridgeMode", &mode), 0);
    EXPECT_EQ(mode, 1);
    std::map<int, int> checks = uitest::computed_checks();
    EXPECT_EQ(checks[158], 1);
    EXPECT_EQ(checks[159], 0);
    int reset = -1;
    // The fixture set CartridgeReset to 0, so one toggle has to give 1.
    mainwin_command(160, 0, nullptr);
    ASSERT_EQ(resources_get_int("CartridgeReset", &reset), 0);
    EXPECT_EQ(reset, 1);
    mainwin_command(149, 0, nullptr);
    EXPECT_EQ(mainwin_command_available(158), 0) << "detached";
}

// The freeze command and Alt+Z press the freezer's button: its NMI at once,
// its freeze configuration three cycles later.
TEST_F(CartridgeMenu, FreezeCommandFreezesAnAttachedFreezer)
{
    // The detach at the end of the pass clears the NMI, so the accelerator form starts from the
    // same state as the menu command.
    for (int command : {208, UI_ACCEL + 208}) {
        SCOPED_TRACE(command);
        answer = dir.file("ar.bin");
        test::write_file(answer, std::string(0x8000, '\x11'));
        mainwin_command(132, 0, nullptr); // Action Replay
        ASSERT_EQ(cartridge_active_type, CARTRIDGE_ACTION_REPLAY);
        EXPECT_EQ(mainwin_command_available(command), 1);
        ASSERT_EQ(export_ram_enabled, 0);
        mainwin_command(command, 0, nullptr);
        EXPECT_EQ(main_interrupt_status->nnmi, 1) << "the NMI at once";
        // The check comes before the clock step, so the RAM must still be off 0, 1 and 2 cycles
        // after the button. The third step makes the alarm due, and only the checks after the loop
        // see the new configuration.
        for (int cycle = 1; cycle <= 3; cycle++) {
            EXPECT_EQ(export_ram_enabled, 0) << "cycle " << cycle;
            maincpu_clk++;
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
        }
        EXPECT_EQ(export_ram_enabled, 1) << "the freeze configuration $23";
        EXPECT_EQ(cartridge_ultimax_state.phi2, 1);
        mainwin_command(149, 0, nullptr);
        EXPECT_EQ(main_interrupt_status->nnmi, 0) << "detached, its NMI goes";
    }
}

// The Expert: enabled from the menu, its switch the radio group.
TEST_F(CartridgeMenu, ExpertSwitchActsAtOnce)
{
    mainwin_command(156, 0, nullptr);
    ASSERT_EQ(cartridge_active_type, CARTRIDGE_EXPERT);
    EXPECT_EQ(mainwin_command_available(208), 0) << "the Expert has no freeze button";
    EXPECT_EQ(export_exrom, 1) << "\"Prg\": 8 KB";
    mainwin_command(159, 0, nullptr); // "On"
    EXPECT_EQ(export_exrom, 0);
    EXPECT_EQ(export_game, 0);
    ASSERT_NE(main_interrupt_status->nmi_hook, nullptr);
    // The hook is called directly, in place of a CPU taking an NMI. In the "On" position both
    // lines stay at 0 until then.
    main_interrupt_status->nmi_hook();
    EXPECT_EQ(cartridge_ultimax_state.phi2, 1) << "an NMI gives Ultimax";
    mainwin_command(157, 0, nullptr); // "Off"
    EXPECT_EQ(export_exrom, 0);
    EXPECT_EQ(export_game, 0);
    mainwin_command(158, 0, nullptr); // "Prg"
    EXPECT_EQ(export_exrom, 1);
}

// A command the table has no row for (or only past its end row) asks
// nothing and is said as a fault of the menu.
TEST_F(CartridgeMenu, ACommandWithoutATableRowIsSaid)
{
    // The row of zeros ends the table. Command 130 stands behind it and must not be found, while
    // 131 has no row at all; both have to end in the same message.
    const UiCartridgeMenuEntry table[] = {
        {129, CARTRIDGE_CRT, 677, FILESEL_FILTER_ALL | FILESEL_FILTER_CRT},
        {0, 0, 0, 0},
        {130, CARTRIDGE_GENERIC_8KB, 685, FILESEL_FILTER_ALL | FILESEL_FILTER_BIN},
    };
    for (int command : {130, 131}) {
        SCOPED_TRACE(command);
        test::DebugCapture capture;
        asked.clear();
        // A valid image is offered, so if the selector were asked after all, a cartridge would be
        // attached and the checks would fail.
        answer = crt("game.crt", 0x2000);
        cartui_attach_with_selector(command, nullptr, table);
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
        EXPECT_NE(capture.joined().find("Bad cartridge config in UI!"), std::string::npos) << capture.joined();
    }
    asked.clear();
    // The same table with a command that does have a row: the question is asked and the image
    // attached, so the refusals above come from the lookup.
    cartui_attach(129, nullptr, table);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
}

// No key stays held while the freezer's menu runs.
TEST_F(CartridgeMenu, FreezeLetsGoOfTheHeldKeys)
{
    answer = dir.file("ar.bin");
    test::write_file(answer, std::string(0x8000, '\x11'));
    mainwin_command(132, 0, nullptr);
    ASSERT_EQ(cartridge_active_type, CARTRIDGE_ACTION_REPLAY);
    for (int command : {208, UI_ACCEL + 208}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(kbd_set_key(1, 4, 1), 0);
        ASSERT_EQ(kbd_set_key(7, 7, 1), 0);
        // The latched matrix is filled by hand, so that both matrices hold a key that the freeze
        // has to release.
        kbd_latched_matrix[1] = kbd_matrix[1];
        mainwin_command(command, 0, nullptr);
        for (int row = 0; row < KBD_ROWS; row++) {
            EXPECT_EQ(kbd_matrix[row], 0u) << row;
            EXPECT_EQ(kbd_latched_matrix[row], 0u) << row;
        }
        EXPECT_EQ(main_interrupt_status->nnmi, 1) << "and the button is pressed";
        // Goes past the three-cycle delay in one step, so the freeze is carried out before the
        // cartridge is detached.
        maincpu_clk += 3;
        alarm_context_run_due(main_alarm_context, &maincpu_clk);
        mainwin_command(149, 0, nullptr);
        // Attaches the same image again, since answer still names it, so the next pass starts with
        // a button not yet pressed.
        mainwin_command(132, 0, nullptr);
    }
}

// The Expert is enabled from its item of the cartridge menu.
TEST_F(CartridgeMenu, TheExpertHasAnItemOnTheMenu)
{
    // A label of 0 means that the menu has no item for the command, so this is checked before the
    // label's text is compared.
    EXPECT_NE(uimenu_label_of(156), 0);
    EXPECT_STREQ(translate_text(uimenu_label_of(156)), "Enable Expert Cartridge...");
    EXPECT_EQ(mainwin_command_available(156), 1);
}

} // namespace
