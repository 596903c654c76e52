// The UI's settings and options, the boxes without a window and the drop of
// a file.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "tests/ui/uitest.h"
#include "ui/mainwin-resources.h"
#include "ui/mainwin.h"
#include "ui/ui.h"

namespace {

// Sets values through the resource and command line calls and reads them back from the same store
// or through the mainwin accessors. The fixture's tests expect factory values at their start. The
// box and drop tests instead install hooks that record each call in vectors shared across the
// tests, so a test clears the vectors it counts before it begins and takes its hooks out at the
// end. A hook left in place would answer the boxes of whichever test runs next.
class UiSettingsTest : public uitest::UiSettings {};

TEST_F(UiSettingsTest, FactoryValues)
{
    struct Case {
        const char *name;
        int value;
    };
    const Case cases[] = {
        {"FullscreenDevice", 0}, {"FullscreenBitdepth", 8}, {"FullscreenWidth", 640},
        {"FullscreenHeight", 480}, {"FullscreenRefreshRate", 0}, {"FullscreenEnabled", 0},
        {"SaveResourcesOnExit", 0}, {"ConfirmOnExit", 1}, {"SingleCPU", 0},
        {"Window0Xpos", INT_MIN}, {"Window0Ypos", INT_MIN}, {"Window1Xpos", INT_MIN},
        {"Window1Ypos", INT_MIN}, {"VBLANKSync", 1}, {"AlwaysOnTop", 0},
    };
    for (const Case &c : cases) {
        // 12345 is no expected value, so a getter that reports success without writing fails the
        // comparison.
        int value = 12345;
        ASSERT_EQ(resources_get_int(c.name, &value), 0) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    const char *strings[] = {"MonitorDimensions", "InitialDefaultDir", "InitialTapeDir", "InitialDiskDir",
                             "InitialAutostartDir", "InitialCartDir", "InitialSnapshotDir"};
    for (const char *name : strings) {
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(name, &value), 0) << name;
        // Null and empty both count as unset here.
        EXPECT_STREQ(value ? value : "", "") << name;
    }
    EXPECT_EQ(ui_frame_vblank_sync_wanted(), 1);
}

TEST_F(UiSettingsTest, OptionsSetTheirSettingsAsTheirDescriptionsSay)
{
    struct Case {
        const char *option;
        const char *name;
        int value;
    };
    // The settings carry over from case to case, so the order makes every option change a value:
    // ConfirmOnExit starts at 1, goes to 0 with "+confirmexit" and back to 1. For "singlecpu" the
    // plus sign switches on, the reverse of the other two.
    const Case cases[] = {
        {"-saveres", "SaveResourcesOnExit", 1}, {"+saveres", "SaveResourcesOnExit", 0},
        {"+confirmexit", "ConfirmOnExit", 0}, {"-confirmexit", "ConfirmOnExit", 1},
        {"+singlecpu", "SingleCPU", 1}, {"-singlecpu", "SingleCPU", 0},
    };
    for (const Case &c : cases) {
        const char *args[] = {"nubo", c.option, nullptr};
        // Counts the program name and the option, not the closing null; set anew for each case
        // because the parser gets a pointer to it.
        int argc = 2;
        ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(args)), 0) << c.option;
        int value = -1;
        ASSERT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.value) << c.option;
    }
}

TEST_F(UiSettingsTest, WindowPositionsAreKeptPerWindow)
{
    ASSERT_EQ(resources_set_int("Window1Xpos", 300), 0);
    EXPECT_EQ(mainwin_window_xpos(1), 300);
    EXPECT_EQ(mainwin_window_xpos(0), INT_MIN);
    EXPECT_EQ(mainwin_window_ypos(1), INT_MIN);
}

TEST_F(UiSettingsTest, SameStartFolderKeepsTheStoredCopy)
{
    ASSERT_EQ(resources_set_string("InitialDiskDir", "/disks"), 0);
    const char *stored = mainwin_initial_dir(2);
    ASSERT_STREQ(stored, "/disks");
    ASSERT_EQ(resources_set_string("InitialDiskDir", "/disks"), 0);
    // Compares the pointers, not the texts: a caller holding the pointer keeps it across a set to
    // an equal string. The test does not use it after the change to "/other".
    EXPECT_EQ(mainwin_initial_dir(2), stored) << "the same text does not replace the copy";
    ASSERT_EQ(resources_set_string("InitialDiskDir", "/other"), 0);
    EXPECT_STREQ(mainwin_initial_dir(2), "/other");
    EXPECT_STREQ(mainwin_initial_dir(1), "") << "only its own style";
    // Null is accepted and reads back as an empty string, not as null.
    ASSERT_EQ(resources_set_string("MonitorDimensions", nullptr), 0);
    EXPECT_STREQ(mainwin_monitor_dimensions(), "");
}

TEST(UiSingleCpu, ProcessorMaskByValue)
{
    struct Case {
        uint64_t system;
        int value;
        uint64_t expected; // 0: nothing changes
    };
    // Bit n stands for processor n. 0x6 is binary 110, so value 1 keeps the lowest set bit, 0x2;
    // 0xf0 gives 0x10 likewise. A mask with a single bit yields 0 whatever the value is.
    const Case cases[] = {
        {0x6, 1, 0x2},   // processors 1 and 2: the lowest
        {0x6, 0, 0x6},   // all of them
        {0x6, 2, 0x6},   // any other value: all
        {0xf0, 1, 0x10},
        {0x1, 1, 0},     // one processor: nothing
        {0x8, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mainwin_single_cpu_mask(c.system, c.value), c.expected) << c.system << " " << c.value;
    }
}

// --- boxes without a window

std::vector<std::string> boxes;
int answer_box(const char *text, const char *caption, int type)
{
    (void)type;
    // Kept as "caption|text", so one comparison covers both.
    boxes.push_back(std::string(caption) + "|" + text);
    return MAINWIN_ANSWER_YES;
}

TEST(UiBoxes, WithoutAWindowTextsGoToTheTerminal)
{
    testing::internal::CaptureStderr();
    // The escape byte in the middle shows that text from a file name cannot send control sequences
    // to the terminal.
    ui_show_error("Cannot open %s", "a\x1b[2Jb");
    EXPECT_EQ(ui_ask_jam_action("JAM at $1234"), 1) << "nobody to ask: no monitor";
    EXPECT_EQ(ui_ask_extend_image(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot open a"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "control bytes escaped: " << err;
    EXPECT_NE(err.find("JAM at $1234\n\nStart monitor?"), std::string::npos) << err;
}

TEST(UiBoxes, AnErrorRepeatedEveryFrameIsShownOnce)
{
    boxes.clear();
    mainwin_set_box_answer(answer_box);
    // Each round reports the same error and then dispatches one frame, yet only the first report
    // opens a box.
    for (int frame = 0; frame < 30; frame++) {
        ui_show_error_text("Blit failed");
        ui_frame_dispatch_events();
    }
    EXPECT_EQ(boxes.size(), 1u);
    ui_show_error_text("Another failure");
    EXPECT_EQ(boxes.size(), 2u);
    // These frames pass without a report of "Blit failed", which lets it open a box again.
    for (int frame = 0; frame < 60; frame++) {
        ui_frame_dispatch_events();
    }
    ui_show_error_text("Blit failed"); // long after: shown again
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "NUBO Error!|Blit failed");
    // A yes gives 2, where the call without a window gave 1.
    EXPECT_EQ(ui_ask_jam_action("JAM"), 2);
    EXPECT_EQ(boxes.back(), "NUBO CPU JAM|JAM\n\nStart monitor?");
    mainwin_set_box_answer(nullptr);
}

// --- dropped files

std::vector<std::string> attached, autostarted;
int fake_attach(int unit, const char *name)
{
    attached.push_back(std::to_string(unit) + ":" + name);
    return 0;
}
int fake_autostart(const char *name, const char *program, int index, int mode)
{
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(mode, 0);
    autostarted.push_back(name);
    // The failure makes the drop show its error box; fake_attach succeeds and adds none, so
    // exactly one box is expected.
    return -1;
}

TEST(UiDrop, LongNamesArriveWhole)
{
    attached.clear();
    autostarted.clear();
    boxes.clear();
    mainwin_set_drop_actions(fake_attach, fake_autostart);
    mainwin_set_box_answer(answer_box);
    // 314 characters in all; the file need not exist, as the fakes only record the name.
    std::string name = "/tmp/" + std::string(300, 'd') + "/game.d64";
    mainwin_drop_file(name, 1);
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], "8:" + name) << "shift: unit 8, the whole name";
    mainwin_drop_file(name, 0);
    ASSERT_EQ(autostarted.size(), 1u);
    EXPECT_EQ(autostarted[0], name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "NUBO Error!|Cannot autostart specified file.");
    mainwin_set_drop_actions(nullptr, nullptr);
    mainwin_set_box_answer(nullptr);
}

} // namespace
