// Host input and picture arithmetic without a display: colour masks and
// shifts, key numbers of X keycodes, joystick autofire, the SDL joystick on
// a control port, mouse sums and the full-screen choice validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arch/canvas.h"
#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "machine/mouse.h"
#include "ui/canvaswin.h"
#include "ui/fullscreen.h"
#include "ui/hostjoy.h"
#include "ui/hostkbd.h"
#include "ui/hostmouse.h"
#include "tests/support/testports.h"
#include "tests/support/testsupport.h"
#include "tests/ui/virtualstick.h"

namespace {

// --- colour masks

struct MaskCase {
    uint32_t mask;
    unsigned int shift, loss;
};

// The shift is the position of the mask's lowest set bit, and the loss is how many of a level's 8
// bits do not fit. 0xf800 starts at bit 11 and is 5 bits wide, so 11 and 3. A mask wider than 8
// bits has a loss of 0 and not a negative one, and an empty mask loses all 8.
TEST(CanvasColorFormat, MaskGivesShiftAndLoss)
{
    const MaskCase cases[] = {
        {0xf800u, 11, 3}, {0x07e0u, 5, 2}, {0x001fu, 0, 3},     // 5-6-5
        {0xff0000u, 16, 0}, {0x00ff00u, 8, 0}, {0x0000ffu, 0, 0}, // 8-8-8
        {0x7c00u, 10, 3}, {0x03e0u, 5, 3},                        // 5-5-5
        {0x3ff00000u, 20, 0},                                     // 10 bits: nothing lost
        {0u, 0, 8},
    };
    for (const MaskCase &c : cases) {
        CanvasMaskShift m = canvas_mask_shift(c.mask);
        EXPECT_EQ(m.shift, c.shift) << std::hex << c.mask;
        EXPECT_EQ(m.loss, c.loss) << std::hex << c.mask;
    }
}

struct PixelCase {
    uint8_t r, g, b;
    uint32_t rgb565, rgb888;
};

// Each level is shifted right by its loss and then up to its place, without rounding. 0x40, 0x80,
// 0xc0 in 5-6-5 become 8, 0x20 and 0x18, together 0x4418. The levels 7, 3, 7 fall to 0 there but
// survive in 8-8-8.
TEST(CanvasColorFormat, PixelsKeepTheTopBitsOfEachLevel)
{
    CanvasColorFormat f565 = canvas_color_format(0xf800u, 0x07e0u, 0x001fu);
    CanvasColorFormat f888 = canvas_color_format(0xff0000u, 0x00ff00u, 0x0000ffu);
    const PixelCase cases[] = {
        {0, 0, 0, 0x0000u, 0x000000u},
        {255, 255, 255, 0xffffu, 0xffffffu},
        {255, 0, 0, 0xf800u, 0xff0000u},
        {0, 255, 0, 0x07e0u, 0x00ff00u},
        {0, 0, 255, 0x001fu, 0x0000ffu},
        {0x40, 0x80, 0xc0, (0x08u << 11) | (0x20u << 5) | 0x18u, 0x4080c0u},
        {0x07, 0x03, 0x07, 0x0000u, 0x070307u}, // below a 5/6-bit step
    };
    for (const PixelCase &c : cases) {
        EXPECT_EQ(canvas_format_pixel(f565, c.r, c.g, c.b), c.rgb565);
        EXPECT_EQ(canvas_format_pixel(f888, c.r, c.g, c.b), c.rgb888);
        // The host pixel for depths 16 and 32 has to agree with the formats built from the masks
        // above.
        EXPECT_EQ(canvas_host_pixel(16, c.r, c.g, c.b), c.rgb565);
        EXPECT_EQ(canvas_host_pixel(32, c.r, c.g, c.b), c.rgb888);
    }
}

// --- key numbers

TEST(HostKeyboard, EvdevCodesUpTo88AreTheScanCodes)
{
    // The same key is asked for in both numberings: an X keycode is the evdev code plus 8, so
    // evdev 1 is keycode 9.
    for (unsigned int code = 1; code <= 88; code++) {
        EXPECT_EQ(hostkbd_keynum_of_evdev(code), static_cast<int>(code));
        EXPECT_EQ(hostkbd_keynum_of_keycode(code + 8), static_cast<int>(code));
    }
    EXPECT_EQ(hostkbd_keynum_of_evdev(0), 0);
    EXPECT_EQ(hostkbd_keynum_of_keycode(7), 0) << "X keycodes start at 8";
}

// An evdev code, the key number expected for it, and that number's label.
struct ExtendedCase {
    unsigned int evdev;
    int key;
    const char *label;
};

TEST(HostKeyboard, ExtendedKeysHaveNumbersOfTheirOwn)
{
    const ExtendedCase cases[] = {
        {96, 99, "Numpad Enter"}, {97, 100, "Right Ctrl"}, {98, 103, "Numpad /"},
        {102, 89, "Home"},        {103, 90, "Up"},         {104, 91, "PgUp"},
        {105, 92, "Left"},        {106, 93, "Right"},      {107, 94, "End"},
        {108, 95, "Down"},        {109, 96, "PgDown"},     {110, 97, "Ins"},
        {111, 98, "Del"},         {125, 106, "Left Win95"}, {126, 107, "Right Win95"},
        // keys the table does not know: right Alt, Print Screen, Pause, menu
        {100, 0, "None"},         {99, 0, "None"},         {119, 0, "None"},
        {127, 0, "None"},         {89, 0, "None"},         {255, 0, "None"},
    };
    for (const ExtendedCase &c : cases) {
        EXPECT_EQ(hostkbd_keynum_of_evdev(c.evdev), c.key) << c.evdev;
        // Keys that are not known share the number 0, whose label is "None".
        EXPECT_STREQ(hostkbd_key_label(c.key), c.label);
    }
    // the keypad's keys that share scan codes with the cursor block stay 71-83
    EXPECT_EQ(hostkbd_keynum_of_evdev(71), 71);
    EXPECT_EQ(hostkbd_keynum_of_evdev(83), 83);
    EXPECT_EQ(hostkbd_keynum_of_evdev(29), 29) << "left Ctrl";
}

TEST(HostKeyboard, LabelsCoverEveryKeyNumber)
{
    EXPECT_STREQ(hostkbd_key_label(1), "Esc");
    EXPECT_STREQ(hostkbd_key_label(43), "\\");
    EXPECT_STREQ(hostkbd_key_label(57), "Space");
    EXPECT_STREQ(hostkbd_key_label(88), "F12");
    EXPECT_STREQ(hostkbd_key_label(107), "Right Win95");
    // 107 is the last key number. Numbers outside the table on either side give an empty string,
    // not null and not the "None" of key 0.
    EXPECT_STREQ(hostkbd_key_label(108), "");
    EXPECT_STREQ(hostkbd_key_label(-1), "");
}

// --- autofire

struct PeriodCase {
    int32_t value, minimum, maximum;
    uint32_t period;
};

// The value's place in its range is scaled to 0 to 8192, and 1 is added so that the period cannot
// be 0. 150 in 100 to 200 is half way: 4096 + 1 = 4097. An SDL axis spans 65535 steps from -32768,
// so its centre 0 gives 8192 * 32768 / 65535, cut to 4096, plus 1.
TEST(HostJoystick, AutofirePeriodCountsFromTheMinimum)
{
    const PeriodCase cases[] = {
        {16, 0, 32, 4097},          // the default: half the range
        {0, 0, 32, 1},              // fastest, never 0
        {32, 0, 32, 8193},
        {0, -32768, 32767, 4097},   // the centre of an SDL axis (value + minimum would wrap)
        {-32768, -32768, 32767, 1}, // one end
        {32767, -32768, 32767, 8193},
        {5, 5, 5, 4097},            // a zero range counts as 16 of 0 to 32
        {150, 100, 200, 4097},
    };
    for (const PeriodCase &c : cases) {
        EXPECT_EQ(hostjoy_autofire_period(c.value, c.minimum, c.maximum), c.period)
            << c.value << " in " << c.minimum << ".." << c.maximum;
    }
}

// Fire is off for the first 16 periods, on for the next 16, and so on. With a period of 4096
// clocks the first change comes at clock 65536, and the tests sit on the last clock before a
// change and on the change itself.
TEST(HostJoystick, AutofireBitAlternatesEvery16Periods)
{
    const uint32_t period = 16 * 256; // speed 16
    EXPECT_EQ(hostjoy_autofire_bit(0, period), 0);
    EXPECT_EQ(hostjoy_autofire_bit(16 * period - 1, period), 0);
    EXPECT_EQ(hostjoy_autofire_bit(16 * period, period), JOYSTICK_FIRE);
    EXPECT_EQ(hostjoy_autofire_bit(32 * period - 1, period), JOYSTICK_FIRE);
    EXPECT_EQ(hostjoy_autofire_bit(32 * period, period), 0);
    // A period of 0 gives the same result as a period of 1, so the bit can be asked for without a
    // division by zero.
    EXPECT_EQ(hostjoy_autofire_bit(1000, 0), hostjoy_autofire_bit(1000, 1)) << "a period of 0 is never used";
}

// --- settings, ports

class HostInput : public ::testing::Test {
protected:
    // The order matters: the registry comes first, then the modules add their settings to it, then
    // the defaults are set for what has been registered, and the ports start last. Each step is an
    // ASSERT because the following ones build on it.
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(hostjoy_resources_init(), 0);
        ASSERT_EQ(mouse_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(test::start_ports(), 0);
    }
    // Undoes SetUp from the far end: the host joysticks and the ports go while the settings
    // registry still exists.
    void TearDown() override
    {
        hostjoy_shutdown();
        test::stop_ports();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
    // A polled joystick state reaches joystick_value through an alarm, so a test has to call this
    // between hostjoy_poll and reading the value.
    void publish() { test::run_pending_alarms(); }
    static int get(const char *name) { return test::int_setting(name); }
};

// A value out of range is not refused: setting it succeeds and the nearest allowed value is
// stored. The speed stays within 1 to 32, so 0 becomes 1 and 100 becomes 32, and a negative axis
// or button number becomes 0.
TEST_F(HostInput, AutofireSettingsAreClamped)
{
    const struct {
        const char *name;
        int set, stored;
    } cases[] = {
        {"JoyAutofire1Speed", 0, 1},   {"JoyAutofire1Speed", 100, 32}, {"JoyAutofire2Speed", 7, 7},
        {"JoyAutofire1Axis", -3, 0},   {"JoyAutofire2Button", -1, 0},  {"JoyFire1Button", 2, 2},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(resources_set_int(c.name, c.set), 0);
        EXPECT_EQ(get(c.name), c.stored) << c.name << " = " << c.set;
    }
    EXPECT_EQ(hostjoy_can_calibrate(), 0);
}

TEST_F(HostInput, MouseSumsWrapAsUnsigned)
{
    ASSERT_EQ(resources_set_int("Mouse", 1), 0);
    hostmouse_set_position(-1, 0); // 0xffffffff
    hostmouse_move(4, 0);          // wraps to 3
    // Half the sum, with the lowest bit masked off: for a sum of 3 that is 1 & 0x7e = 0. If the
    // sum did not wrap, 0xffffffff plus 4 would not arrive at 3.
    EXPECT_EQ(hostmouse_pot_x(), (3 >> 1) & 0x7e);
    hostmouse_set_position(0x7fffffff, 0);
    hostmouse_move(0x7fffffff, 0); // past the signed range: no overflow
    // 0x7fffffff twice is 0xfffffffe as an unsigned sum; half of it masked with 0x7e is 0x7e, the
    // top of the range.
    EXPECT_EQ(hostmouse_pot_x(), (0xfffffffeu >> 1) & 0x7e);
    hostmouse_set_position(0, 0);
    hostmouse_move(4, 0);
    EXPECT_EQ(hostmouse_pot_x(), 2) << "four units right raise POT X by 2";
    EXPECT_EQ(hostmouse_pot_x() & 1, 0);
}

#ifdef NUBO_HAVE_SDL2
using uitest::VirtualStick;

TEST_F(HostInput, VirtualJoystickMovesThePortLines)
{
    VirtualStick stick;
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    // In the JoyDevice settings the host's SDL sticks are numbered from 4, so the first one is
    // device 4.
    ASSERT_EQ(resources_set_int("JoyDevice2", 4 + stick.index()), 0);
    const struct {
        int16_t x, y;
        int button;
        uint8_t port;
    } cases[] = {
        {0, 0, -1, 0},
        {-32768, 0, -1, JOYSTICK_LEFT},
        {32767, 0, -1, JOYSTICK_RIGHT},
        {0, -32768, -1, JOYSTICK_UP},
        {0, 32767, 3, JOYSTICK_DOWN | JOYSTICK_FIRE},
        {-32768, -32768, 0, JOYSTICK_UP | JOYSTICK_LEFT | JOYSTICK_FIRE},
        {-8000, 8000, -1, 0}, // inside the middle half
    };
    for (const auto &c : cases) {
        stick.axis(0, c.x);
        stick.axis(1, c.y);
        for (int b = 0; b < 4; b++) {
            // Sets all four buttons for each case, so nothing held in the case before stays down.
            // A case with button -1 matches none of them and releases them all.
            stick.button(b, b == c.button);
        }
        hostjoy_poll();
        // The poll alone does not change joystick_value; the pending alarm has to run before the
        // two checks below.
        publish();
        EXPECT_EQ(joystick_value[2], c.port) << c.x << "," << c.y << " button " << c.button;
        EXPECT_EQ(joystick_value[1], 0) << "port 1 has no host joystick";
    }
}

TEST_F(HostInput, AutofireButtonTogglesAtTheSetSpeed)
{
    VirtualStick stick;
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    ASSERT_EQ(resources_set_int("JoyDevice1", 4 + stick.index()), 0);
    ASSERT_EQ(resources_set_int("JoyAutofire1Button", 2), 0);
    ASSERT_EQ(resources_set_int("JoyAutofire1Speed", 4), 0);
    // The stick has to be open before its buttons are read through hostjoy_read in the loop.
    hostjoy_poll(); // opens the device
    // The setting counts buttons from 1 and the stick from 0, so button 2 of JoyAutofire1Button is
    // index 1 here.
    stick.button(1, 1);
    const uint32_t period = 4 * 256;
    const struct {
        uint32_t clock;
        uint8_t fire;
    } cases[] = {{0, 0}, {16 * period - 1, 0}, {16 * period, JOYSTICK_FIRE}, {31 * period, JOYSTICK_FIRE},
                 {32 * period, 0}, {48 * period + 5, JOYSTICK_FIRE}};
    for (const auto &c : cases) {
        maincpu_clk = c.clock;
        // SDL passes on the state set on the virtual stick only when it updates, and hostjoy_read
        // is called here without a poll before it.
        SDL_JoystickUpdate();
        EXPECT_EQ(hostjoy_read(1), c.fire) << "clock " << c.clock;
    }
    // button 1 with the autofire button held: steady fire
    stick.button(0, 1);
    // At clock 0 the autofire phase is off, as the first case showed, so the fire seen here can
    // only come from the other button.
    maincpu_clk = 0;
    SDL_JoystickUpdate();
    EXPECT_EQ(hostjoy_read(1), JOYSTICK_FIRE);
    // only the autofire button is left out of "every button fires"
    stick.button(0, 0);
    stick.button(1, 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(hostjoy_read(1), 0);
}
#endif

// --- full-screen picture size

struct FitCase {
    int area_w, area_h, picture_w, picture_h, integer;
    CanvasPlacement want;
};

// The smaller of the two scale factors decides, and the picture is centred in what is left.
// 384x272 on 1280x1024 could grow 3.33 times in width and 3.76 in height, so the width fills, the
// height is 906.67 rounded to 907, and y is 117 / 2 = 58. In integer steps the factor is 3:
// 1152x816 at 64,104.
TEST(Fullscreen, PictureFillsTheScreenAtItsAspect)
{
    const FitCase cases[] = {
        // the VIC-IIe's picture on a 5:4 screen: the width limits
        {1280, 1024, 384, 272, 0, {0, 58, 1280, 907}},
        {1280, 1024, 384, 272, 1, {64, 104, 1152, 816}},
        // double size, on a wide screen: the height limits
        {1920, 1080, 768, 544, 0, {197, 0, 1525, 1080}},
        {1920, 1080, 768, 544, 1, {576, 268, 768, 544}},
        {1920, 1080, 384, 272, 1, {384, 132, 1152, 816}},
        // the VDC's picture
        {1280, 1024, 856, 312, 0, {0, 278, 1280, 467}},
        {1280, 1024, 856, 312, 1, {212, 356, 856, 312}},
        {1024, 768, 856, 312, 0, {0, 197, 1024, 373}},
        // a picture larger than the screen shrinks, also in integer steps
        {640, 480, 856, 312, 1, {0, 123, 640, 233}},
        // exact multiples
        {768, 544, 384, 272, 0, {0, 0, 768, 544}},
        {800, 600, 400, 300, 1, {0, 0, 800, 600}},
        {1280, 1024, 1280, 1024, 0, {0, 0, 1280, 1024}},
        // nothing to fit: unscaled at the corner
        {0, 0, 384, 272, 0, {0, 0, 384, 272}},
        {1280, 1024, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const FitCase &c : cases) {
        CanvasPlacement p = canvaswin_fit(c.area_w, c.area_h, c.picture_w, c.picture_h, c.integer);
        SCOPED_TRACE(::testing::Message() << c.picture_w << "x" << c.picture_h << " on " << c.area_w << "x"
                                          << c.area_h << (c.integer ? " in integer steps" : ""));
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.width, c.want.width);
        EXPECT_EQ(p.height, c.want.height);
        // The two cases with nothing to fit are left out, because the rules below do not hold for
        // a picture placed without scaling.
        if (c.area_w > 0 && c.picture_w > 0) {
            EXPECT_TRUE(p.width == c.area_w || p.height == c.area_h || c.integer) << "one side fills the screen";
            EXPECT_LE(p.x + p.width, c.area_w);
            EXPECT_LE(p.y + p.height, c.area_h);
            // the aspect within a pixel's rounding
            EXPECT_LE(std::abs(p.width * c.picture_h - p.height * c.picture_w), std::max(c.picture_w, c.picture_h));
        }
    }
}

// --- full-screen choice

struct ChoiceCase {
    // The first five values are the choice handed in, the want_ fields what must come out.
    int device, width, height, depth, rate;
    int want_device, want_width, want_height, want_depth, want_rate;
};

// The device is settled first, then the depth, then the size, and the rate last against the mode
// so found. For device 0 with 800x600x8 at 75 Hz no mode has depth 8, so the device's first mode
// 1280x1024x24 is taken; it has no 75 Hz, and the rate becomes 0. On device 1 a rate of 50
// survives the move to 1920x1080x32, because that mode offers it.
TEST(Fullscreen, ChoiceFollowsTheModeList)
{
    const DisplayModeEntry modes[] = {
        {0, 1280, 1024, 24, 60}, {0, 640, 480, 24, 0}, {0, 800, 600, 16, 75}, {1, 1920, 1080, 32, 50},
    };
    const ChoiceCase cases[] = {
        {0, 1280, 1024, 24, 60, 0, 1280, 1024, 24, 60},  // offered: unchanged
        {0, 1280, 1024, 24, 85, 0, 1280, 1024, 24, 0},   // rate not offered: default
        {0, 1024, 768, 24, 60, 0, 1280, 1024, 24, 60},   // size not offered: the depth's first
        {0, 800, 600, 8, 75, 0, 1280, 1024, 24, 0},      // depth not offered: the device's first
        {0, 800, 600, 16, 75, 0, 800, 600, 16, 75},
        {5, 800, 600, 16, 75, 0, 800, 600, 16, 75},      // no such device: the first mode's
        {1, 640, 480, 24, 50, 1, 1920, 1080, 32, 50},
        {1, 640, 480, 24, 60, 1, 1920, 1080, 32, 0},
        {1, 1920, 1080, 32, 0, 1, 1920, 1080, 32, 0},
    };
    for (const ChoiceCase &c : cases) {
        // Copies, because the function changes its arguments in place and the case is still needed
        // for the failure text.
        int device = c.device, width = c.width, height = c.height, depth = c.depth, rate = c.rate;
        fullscreen_validate_choice(modes, 4, &device, &width, &height, &depth, &rate);
        EXPECT_EQ(device, c.want_device);
        EXPECT_EQ(width, c.want_width);
        EXPECT_EQ(height, c.want_height);
        EXPECT_EQ(depth, c.want_depth);
        EXPECT_EQ(rate, c.want_rate) << c.device << " " << c.width << "x" << c.height << "x" << c.depth;
    }
    int device = 3, width = 1, height = 2, depth = 3, rate = 4;
    fullscreen_validate_choice(modes, 0, &device, &width, &height, &depth, &rate);
    EXPECT_EQ(device + width + height + depth + rate, 3 + 1 + 2 + 3 + 4) << "an empty list changes nothing";
}

} // namespace

// Frames poll the host joysticks also where no joystick settings exist
// (benches, tools): the poll reads the ports' devices without the registry.
TEST(HostJoystick, PollWithoutJoystickSettingsWarnsNothing)
{
    // Only the registry is set up, without the joystick settings that the HostInput fixture
    // registers. A poll that asked for one of them by name would log "unknown resource", which the
    // loop over the captured lines looks for.
    ASSERT_EQ(resources_init("C128"), 0);
    test::DebugCapture capture;
    for (int frame = 0; frame < 3; frame++) {
        hostjoy_poll();
    }
    for (const std::string &line : capture.lines()) {
        EXPECT_EQ(line.find("unknown resource"), std::string::npos) << line;
    }
    resources_shutdown();
}
