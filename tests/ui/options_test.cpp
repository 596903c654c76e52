// The window's input and full-screen options without a display: "-fullscreen"
// and "-joydev1"/"-joydev2" set their settings and refuse what is no number,
// with the parser's message; the joystick dialog's lists of host devices,
// axes and buttons, numbered as the settings count them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "tests/ui/virtualstick.h"
#include "ui/fullscreen.h"
#include "ui/hostjoy.h"

namespace {

// Each test starts from freshly registered settings at their defaults and with message boxes
// answered automatically. The tests pass words through parse(), which runs them as a command line
// and returns the result with the captured messages, then read the stored setting back with get().
// Host joysticks share one numbering with the other input devices and start at 4, so host joystick
// i is device 4 + i.
class HostOptions : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(hostjoy_resources_init(), 0);
        ASSERT_EQ(hostjoy_cmdline_options_init(), 0);
        ASSERT_EQ(ddcanvas_cmdline_options_init(), 0);
        // Comes after the registrations so that the new settings get their defaults too; tests
        // count on FullscreenEnabled and JoyDevice2 starting at 0.
        ASSERT_EQ(resources_set_defaults(), 0);
        // with a window test's display up the messages would wait in boxes
        mainwin_set_box_answer([](const char *, const char *, int) -> int { return MAINWIN_ANSWER_OK; });
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so this may run on a
        // partly finished set-up. The answer function would otherwise outlive the test.
        mainwin_set_box_answer(nullptr);
        hostjoy_shutdown();
        uitest::UiSettings::TearDown();
    }

    // cmdline_parse over the words; its result and the messages it gave.
    static std::pair<int, std::string> parse(std::vector<std::string> words)
    {
        // The program name takes argv[0]. It goes in before any pointer is taken, because
        // inserting moves the strings and would leave earlier data() pointers dangling.
        words.insert(words.begin(), "nubo");
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        // The closing null is not counted in argc: {"-joydev1", "3"} gives argc 3 and four
        // pointers.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        test::DebugCapture capture;
        int result = cmdline_parse(&argc, argv.data());
        return {result, capture.joined()};
    }

    static int get(const char *name)
    {
        // No test expects -99, so a lookup that leaves v untouched fails the comparison.
        int v = -99;
        resources_get_int(name, &v);
        return v;
    }
};

TEST_F(HostOptions, FullscreenOptionSwitchesFullScreenOn)
{
    ASSERT_EQ(get("FullscreenEnabled"), 0);
    EXPECT_EQ(parse({"-fullscreen"}).first, 0);
    EXPECT_EQ(get("FullscreenEnabled"), 1);
    auto plus = parse({"+fullscreen"});
    EXPECT_EQ(plus.first, -1) << "there is no + form";
    EXPECT_NE(plus.second.find("Unknown option '+fullscreen'."), std::string::npos) << plus.second;
}

TEST_F(HostOptions, JoydevOptionsSetThePortDevices)
{
    // The rows run in order on the same settings: the last one stores 0 over the 2 before it, so
    // it cannot pass merely because 0 is the default.
    const struct {
        const char *option, *value, *setting;
        int stored;
    } cases[] = {
        {"-joydev1", "1", "JoyDevice1", 1}, {"-joydev1", "3", "JoyDevice1", 3},
        {"-joydev2", "2", "JoyDevice2", 2}, {"-joydev2", "0", "JoyDevice2", 0},
    };
    for (const auto &c : cases) {
        auto r = parse({c.option, c.value});
        EXPECT_EQ(r.first, 0) << c.option << " " << c.value << ": " << r.second;
        EXPECT_EQ(get(c.setting), c.stored) << c.option << " " << c.value;
    }
}

TEST_F(HostOptions, JoydevOptionRefusesWhatIsNoNumber)
{
    // 2 differs from the default, so a refusal that reset the setting to 0 would show below.
    ASSERT_EQ(resources_set_int("JoyDevice1", 2), 0);
    // In turn: no digit, a sign, a digit with trailing text, an empty word, and a number beyond a
    // 32-bit int (at most 2147483647).
    const char *values[] = {"x", "-1", "1x", "", "99999999999"};
    for (const char *value : values) {
        for (const char *option : {"-joydev1", "-joydev2"}) {
            auto r = parse({option, value});
            EXPECT_EQ(r.first, -1) << option << " '" << value << "'";
            std::string message = std::string("Argument '") + value + "' not valid for option `" + option + "'.";
            EXPECT_NE(r.second.find(message), std::string::npos) << r.second;
        }
    }
    EXPECT_EQ(get("JoyDevice1"), 2) << "a refused value leaves the setting";
    EXPECT_EQ(get("JoyDevice2"), 0);
}

// A host joystick that is not plugged in is taken: the command line must not
// stop the start-up while the pad is away.
TEST_F(HostOptions, JoydevOptionTakesAnAbsentHostJoystick)
{
    hostjoy_init();
    // Present joysticks take 4 to 3 + count, so this is the first value with none behind it: 6
    // when two are plugged in.
    const int absent = 4 + hostjoy_device_count();
    auto r = parse({"-joydev1", std::to_string(absent).c_str()});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(get("JoyDevice1"), absent);
}

TEST_F(HostOptions, HelpListsTheOptionsWithTheirTexts)
{
    char *text = cmdline_options_text();
    ASSERT_NE(text, nullptr);
    // The text is copied because the caller has to free the buffer, and this way it is freed
    // before any check.
    std::string help = text;
    free(text);
    EXPECT_NE(help.find("-fullscreen"), std::string::npos);
    EXPECT_NE(help.find("Start NUBO in fullscreen mode"), std::string::npos);
    EXPECT_NE(help.find("-joydev1 <number>"), std::string::npos);
    EXPECT_NE(help.find("Set input device for joystick #1"), std::string::npos);
    EXPECT_NE(help.find("-joydev2 <number>"), std::string::npos);
    EXPECT_NE(help.find("Set input device for joystick #2"), std::string::npos);
}

#ifdef NUBO_HAVE_SDL2
using Entries = std::vector<std::pair<std::string, int>>;

void collect(const char *name, int value, void *context)
{
    // Entries are appended in call order, so an entry's index is its place in the list.
    static_cast<Entries *>(context)->push_back({name, value});
}

TEST_F(HostOptions, JoydevOptionTakesAPluggedInJoystick)
{
    uitest::VirtualStick stick;
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    std::string value = std::to_string(4 + stick.index());
    auto r = parse({"-joydev2", value});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(get("JoyDevice2"), 4 + stick.index());
}

TEST_F(HostOptions, JoystickListsNumberDevicesAxesAndButtons)
{
    uitest::VirtualStick stick;
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    ASSERT_EQ(hostjoy_init(), 0);
    Entries devices;
    int n = hostjoy_fill_device_list(collect, &devices);
    ASSERT_EQ(n, static_cast<int>(devices.size()));
    ASSERT_GT(stick.index(), -1);
    // Both bounds are asserted because the index is used on the vector below.
    ASSERT_LT(stick.index(), n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(devices[i].second, 4 + i) << "the device value of host joystick " << i;
    }
    EXPECT_EQ(devices[stick.index()].first, hostjoy_device_name(stick.index()));

    const int device = 4 + stick.index();
    Entries axes, buttons;
    EXPECT_EQ(hostjoy_fill_axis_list(collect, &axes, device), 2);
    // Names and values both count from 1, unlike the joystick index, which counts from 0.
    EXPECT_EQ(axes, (Entries{{"Axis 1", 1}, {"Axis 2", 2}}));
    EXPECT_EQ(hostjoy_fill_button_list(collect, &buttons, device), 4);
    EXPECT_EQ(buttons, (Entries{{"Button 1", 1}, {"Button 2", 2}, {"Button 3", 3}, {"Button 4", 4}}));

    // a keyset or a joystick that is not there has no axes or buttons
    for (int other : {0, 1, 3, 4 + n}) {
        // A fresh list for each value. 0, 1 and 3 lie below the host joysticks and 4 + n is just
        // past the last.
        Entries none;
        EXPECT_EQ(hostjoy_fill_axis_list(collect, &none, other), 0) << other;
        EXPECT_EQ(hostjoy_fill_button_list(collect, &none, other), 0) << other;
        EXPECT_TRUE(none.empty()) << other;
    }
    EXPECT_EQ(hostjoy_fill_device_list(nullptr, nullptr), 0);
}
#endif

} // namespace
