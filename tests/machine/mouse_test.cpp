// The 1351 mouse: settings, options, buttons on the control port, POT values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "machine/mouse.h"
#include "ui/hostmouse.h"
#include "tests/support/testports.h"

namespace {

// Drives the emulated mouse from both ends: settings and options go in through the resource and
// command line layers, positions and buttons through the host side, and the results come back as
// joystick_value bits and POT bytes. The settings have to be registered before their defaults are
// applied, and the ports start after that; teardown goes the other way round. A button change
// shows in joystick_value once publish() has run the pending alarms, so the button test calls it
// after every press and release.
class Mouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(mouse_resources_register(), 0);
        ASSERT_EQ(mouse_cmdline_options_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(test::start_ports(), 0);
        hostmouse_set_position(0, 0);
    }
    void TearDown() override
    {
        test::stop_ports();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
    void publish() { test::run_pending_alarms(); }
    static int get(const char *name) { return test::int_setting(name); }
};

TEST_F(Mouse, PortAcceptsOnlyOneAndTwo)
{
    EXPECT_EQ(get("Mouseport"), 1);
    // Port 2 differs from the default 1, so the loop below can tell a refused value that leaves
    // the setting alone from one that falls back to the default.
    EXPECT_EQ(resources_set_int("Mouseport", 2), 0);
    for (int bad : {0, 3, -1}) {
        EXPECT_EQ(resources_set_int("Mouseport", bad), -1) << bad;
        EXPECT_EQ(get("Mouseport"), 2) << bad;
    }
}

TEST_F(Mouse, ButtonsActOnTheChosenPortThroughTheLatch)
{
    ASSERT_EQ(resources_set_int("Mouseport", 2), 0);
    mouse_button_left(1);
    EXPECT_EQ(joystick_value[2], 0) << "waits for the joystick latch";
    publish();
    EXPECT_EQ(joystick_value[2], JOYSTICK_FIRE);
    mouse_button_right(1);
    publish();
    EXPECT_EQ(joystick_value[2], JOYSTICK_FIRE | JOYSTICK_UP);
    mouse_button_left(0);
    publish();
    // Releasing the left button clears its own bit and leaves that of the right button, which is
    // still held.
    EXPECT_EQ(joystick_value[2], JOYSTICK_UP);
    mouse_button_right(0);
    publish();
    EXPECT_EQ(joystick_value[2], 0);
    EXPECT_EQ(joystick_value[1], 0);
}

TEST_F(Mouse, PotValuesFollowTheHostPosition)
{
    EXPECT_EQ(mouse_get_pot_x(), 0xff) << "mouse off";
    EXPECT_EQ(mouse_get_pot_y(), 0xff);
    EXPECT_EQ(hostmouse_grabbed(), 0);
    ASSERT_EQ(resources_set_int("Mouse", 1), 0);
    EXPECT_EQ(hostmouse_grabbed(), 1) << "switching on grabs the pointer";

    struct Case {
        int x, y;
        uint8_t pot_x, pot_y;
    };
    // The expected bytes fit half the position masked with $7E, with Y inverted: X 255 halves to
    // 127 and gives $7E, X 256 halves to 128 and gives 0, Y 4 halves to 2 and gives $7C.
    const Case cases[] = {
        {0, 0, 0x00, 0x7e}, {4, 4, 0x02, 0x7c}, {8, 8, 0x04, 0x7a}, {255, 0, 0x7e, 0x7e},
        {256, 0, 0x00, 0x7e}, {-2, -2, 0x7e, 0x00}, {-4, -6, 0x7e, 0x02},
    };
    for (const Case &c : cases) {
        hostmouse_set_position(c.x, c.y);
        EXPECT_EQ(mouse_get_pot_x(), c.pot_x) << c.x;
        EXPECT_EQ(mouse_get_pot_y(), c.pot_y) << c.y;
        EXPECT_EQ(mouse_get_pot_x() & 1, 0);
    }
    hostmouse_set_position(0x7ffffffe, 0);
    hostmouse_move(4, 0); // wraps to -0x7ffffffe instead of overflowing
    EXPECT_EQ(mouse_get_pot_x(), 0x00);
    hostmouse_move(-6, 0); // back to 0x7ffffffc
    EXPECT_EQ(mouse_get_pot_x(), 0x7e);

    ASSERT_EQ(resources_set_int("Mouse", 0), 0);
    EXPECT_EQ(hostmouse_grabbed(), 0);
    EXPECT_EQ(mouse_get_pot_x(), 0xff);
}

TEST_F(Mouse, Options)
{
    std::vector<std::string> args = {"nubo", "-mouse", "1", "-mouseport", "2"};
    std::vector<char *> argv;
    for (std::string &a : args) {
        // argv points into the strings of args, so args must not be changed before the parse is
        // done.
        argv.push_back(a.data());
    }
    int argc = static_cast<int>(argv.size());
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    EXPECT_EQ(get("Mouse"), 1);
    EXPECT_EQ(get("Mouseport"), 2);
    std::vector<std::string> off = {"nubo", "+mouse"};
    std::vector<char *> argv2 = {off[0].data(), off[1].data()};
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv2.data()), 0);
    EXPECT_EQ(get("Mouse"), 0);
}

} // namespace
