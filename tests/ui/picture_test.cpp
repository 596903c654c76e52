// The whole machine in this process on an Xvfb display of its own: the
// VIC-IIe's and the VDC's windows show, pixel for pixel, the picture that
// the project's PNG screenshot of the same frame holds, at 1x and at double
// size, with black around it; keys typed into the window reach a program
// that echoes the scanned matrix to the screen, and text typed quickly
// reaches a program that scans once a frame, whole and in order; full
// screen scales the picture to the screen. Each test skips without Xvfb
// (the keys without xdotool, the full-screen shot without ImageMagick).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gdk/gdkx.h>

#include "core/interrupt.h"
#include "core/resources.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "arch/canvas.h"
#include "ui/canvaswin.h"
#include "ui/fullscreen.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/uimenu.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "video/video.h"

namespace {

using uitest::area_of;
using uitest::Rgb;
using uitest::settle;

// An RGB picture read back with libpng.
struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool read_png(const std::string &path, PngPicture *picture)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // whatever the writer chose: 8-bit RGB rows
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    picture->width = static_cast<int>(png_get_image_width(png, info));
    picture->height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<size_t>(picture->width) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(picture->height));
    for (int y = 0; y < picture->height; y++) {
        rows[static_cast<size_t>(y)] = &picture->rgb[static_cast<size_t>(y) * picture->width * 3];
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

const uitest::Xvfb *server;

class PictureWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        server = uitest::gui_server("ui_picture_tests");
        ASSERT_NE(server, nullptr) << "Xvfb or GTK did not come up";
        // one machine for the process: its windows take both window slots
        if (machine_state == 0) {
            machine_state = -1;
            start_machine();
            if (!HasFatalFailure()) {
                machine_state = 1;
            }
        }
        ASSERT_EQ(machine_state, 1) << "the machine did not start";
    }

    static inline int machine_state; // 1 up, -1 failed

    static void start_machine()
    {
        test::WholeMachine::register_all();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
        // every frame reaches the windows: no warp and no skipping when late,
        // a skipped frame is not drawn
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
        ASSERT_EQ(resources_set_int("RefreshRate", 1), 0);
        gfxoutput_init();
        screenshot_init();
        machine_video_init(); // the renderers, as the machine's init has them
        // the ROMs of the test set that idles, the palettes of the source tree
        std::string source = __FILE__;
        source.resize(source.rfind("tests/ui/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        test::WholeMachine::init(path.c_str());
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // as the program's start-up follows the machine's init
        ASSERT_EQ(kbd_init(), 0);
        ASSERT_EQ(joystick_init(), 0);
    }

    // Resets the machine and lets it run: the test KERNAL's self test ends
    // and idles, or it starts the program placed in RAM; the windows appear.
    static void boot(void)
    {
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        run_frames(10);
    }

    // A program the test KERNAL starts after the reset: bytes at $2000 of
    // bank 0, the magic and start address at $0380.
    static void place_program(const std::vector<uint8_t> &code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            c128mem_ram[0x2000 + i] = code[i];
        }
        const uint8_t magic[] = {'N', 'T', 'P', 'G', 0x00, 0x20};
        memcpy(&c128mem_ram[0x0380], magic, sizeof magic);
    }

    // n whole frames (each ends by serving the window queue), then the
    // queue until the windows have drawn.
    static void run_frames(int n)
    {
        UiFrameCalls *frames = ui_frame_calls();
        int end = frames->dispatches + n;
        for (int passes = 0; frames->dispatches < end && passes < 1000000; passes += 100) {
            maincpu_run_passes(100);
        }
        settle(300);
    }

    // A picture with every colour in it: text mode with characters and colours
    // of every kind, a red border.
    static void draw_vicii_picture()
    {
        c128mem_store(0xff00, 0x00); // system ROMs with I/O, RAM bank 0
        c128mem_store(0xd011, 0x1b);
        c128mem_store(0xd016, 0x08);
        c128mem_store(0xd018, 0x14); // screen $0400, characters $1000
        c128mem_store(0xd020, 2);
        c128mem_store(0xd021, 6);
        for (int i = 0; i < 1000; i++) {
            c128mem_store(static_cast<uint16_t>(0x0400 + i), static_cast<uint8_t>(i * 7));
            c128mem_store(static_cast<uint16_t>(0xd800 + i), static_cast<uint8_t>(i & 15));
        }
    }

    // The 80-column screen set up as for a PAL machine (312 lines: the VDC's
    // frame keeps step with the VIC-IIe's), over characters of varied bits
    // and attributes of every colour.
    static void draw_vdc_picture()
    {
        static const uint8_t registers[][2] = {
            {0, 126}, {1, 80}, {2, 102}, {3, 0x49}, {4, 38}, {5, 0}, {6, 25}, {7, 32}, {8, 0}, {9, 7},
            {10, 0x20}, {11, 7}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {20, 0x08}, {21, 0}, {22, 0x78},
            {23, 0x08}, {24, 0x20}, {25, 0x47}, {26, 0xf0}, {27, 0}, {28, 0x20}, {29, 7}, {34, 0x7d},
            {35, 0x64}, {36, 5},
        };
        for (const auto &r : registers) {
            vdc_store(0xd600, r[0]);
            vdc_store(0xd601, r[1]);
        }
        for (int i = 0; i < 2000; i++) {
            vdc_ram_write(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 3));
            vdc_ram_write(static_cast<uint16_t>(0x0800 + i), static_cast<uint8_t>(i & 0x0f));
        }
        for (int i = 0; i < 0x2000; i++) {
            vdc_ram_write(static_cast<uint16_t>(0x2000 + i), static_cast<uint8_t>((i * 37) ^ (i >> 4)));
        }
    }

    // The window's picture against the PNG screenshot of the same frame:
    // every screenshot pixel the window shows is there as a square of the
    // doubling's size, and everything around the picture is black.
    static void expect_window_equals_screenshot(VideoCanvas *c, int (*fill)(Screenshot *), const char *what)
    {
        test::TempDir dir;
        std::string file = dir.path() + "/frame.png";
        ASSERT_EQ(screenshot_save("PNG", file.c_str(), c), 0) << what;
        PngPicture png;
        ASSERT_TRUE(read_png(file, &png)) << what;

        // where the screenshot's pixels come from in the draw buffer
        Screenshot s = {};
        ASSERT_EQ(fill(&s), 0) << what;
        ASSERT_EQ(screenshot_prepare(&s), 0) << what;
        const unsigned int x_offset = s.x_offset, y_offset = s.y_offset, x_step = s.x_step;
        const unsigned int y_step = s.y_step;
        ASSERT_EQ(static_cast<int>(s.width), png.width) << what;
        ASSERT_EQ(static_cast<int>(s.height), png.height) << what;
        screenshot_release(&s);

        GtkWidget *area = area_of(c);
        ASSERT_NE(area, nullptr) << what;
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        GtkWidget *top = gtk_widget_get_toplevel(area);
        // the other chip's window may lie over this one: the X server hands
        // out what is on the screen
        gdk_window_raise(gtk_widget_get_window(top));
        settle(300);
        int ax = 0, ay = 0;
        gtk_widget_translate_coordinates(area, top, 0, 0, &ax, &ay);
        GdkPixbuf *shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), ax, ay, a.width, a.height);
        ASSERT_NE(shot, nullptr) << what;
        auto window_at = [shot](int x, int y) {
            const guchar *p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot)
                              + x * gdk_pixbuf_get_n_channels(shot);
            return Rgb{p[0], p[1], p[2]};
        };

        const int xm = c->render_config->double_size_x ? 2 : 1;
        const int ym = c->render_config->double_size_y ? 2 : 1;
        const int ox = (a.width - static_cast<int>(c->width)) / 2;
        const int oy = (a.height - static_cast<int>(c->height)) / 2;
        // frame position of a draw-buffer pixel in the window's picture
        const long long dx = static_cast<long long>(c->geometry->extra_left) + c->viewport->first_x
                             - c->viewport->x_offset;
        const long long dy = static_cast<long long>(c->viewport->first_line) - c->viewport->y_offset;
        int wrong = 0;
        long long compared = 0;
        for (int sy = 0; sy < png.height; sy++) {
            for (int sx = 0; sx < png.width; sx++) {
                // screenshot pixel (sx, sy) is draw-buffer pixel (bx, by)
                long long bx = static_cast<long long>(x_offset) + static_cast<long long>(sx) * x_step;
                long long by = (static_cast<long long>(sy) + y_offset) * y_step;
                long long wx = ox + (bx - dx) * xm, wy = oy + (by - dy) * ym;
                if (wx < ox || wy < oy || wx + xm > ox + static_cast<long long>(c->width)
                    || wy + ym > oy + static_cast<long long>(c->height)) {
                    continue; // beyond what the window shows
                }
                for (int j = 0; j < ym; j++) {
                    for (int i = 0; i < xm; i++) {
                        int px = static_cast<int>(wx) + i, py = static_cast<int>(wy) + j;
                        compared++;
                        Rgb got = window_at(px, py), want = png.at(sx, sy);
                        if (!(got == want) && wrong++ < 5) {
                            ADD_FAILURE() << what << ": window " << px << "," << py << " is " << int(got.r) << ","
                                          << int(got.g) << "," << int(got.b) << ", the screenshot's " << sx << ","
                                          << sy << " is " << int(want.r) << "," << int(want.g) << ","
                                          << int(want.b);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
        // the screenshot covers most of the window's picture
        EXPECT_GE(compared * 10 * x_step * y_step, static_cast<long long>(c->width) * c->height * 9) << what;
        int not_black = 0;
        for (int y = 0; y < a.height; y++) {
            for (int x = 0; x < a.width; x++) {
                bool picture = x >= ox && y >= oy && x < ox + static_cast<int>(c->width)
                               && y < oy + static_cast<int>(c->height);
                if (!picture && !(window_at(x, y) == Rgb{0, 0, 0})) {
                    not_black++;
                }
            }
        }
        EXPECT_EQ(not_black, 0) << what << ": black around the picture";
        // the picture is not one colour: the comparison has something to see
        int colours = 0;
        std::vector<uint32_t> seen;
        for (int y = 0; y < png.height && colours < 3; y += 3) {
            for (int x = 0; x < png.width && colours < 3; x += 3) {
                Rgb p = png.at(x, y);
                uint32_t v = (p.r << 16) | (p.g << 8) | p.b;
                bool known = false;
                for (uint32_t k : seen) {
                    known = known || k == v;
                }
                if (!known) {
                    seen.push_back(v);
                    colours++;
                }
            }
        }
        EXPECT_GE(colours, 3) << what << ": a picture with content";
        g_object_unref(shot);
    }
};

TEST_F(PictureWindows, VicWindowEqualsItsScreenshotAtOneAndDoubleSize)
{
    VideoCanvas *c = vicii_get_canvas();
    ASSERT_NE(c, nullptr);
    boot();
    ASSERT_NE(area_of(c), nullptr) << "the VIC-IIe has its window";
    draw_vicii_picture();
    run_frames(4);
    expect_window_equals_screenshot(c, vicii_fill_screenshot, "VIC-IIe 1x");

    ASSERT_EQ(resources_set_int("VICIIDoubleScan", 1), 0);
    ASSERT_EQ(resources_set_int("VICIIDoubleSize", 1), 0);
    run_frames(4);
    ASSERT_TRUE(c->render_config->double_size_x && c->render_config->double_size_y);
    expect_window_equals_screenshot(c, vicii_fill_screenshot, "VIC-IIe 2x");
}

TEST_F(PictureWindows, VdcWindowEqualsItsScreenshotAtOneAndDoubleSize)
{
    VideoCanvas *c = vdc_get_canvas();
    ASSERT_NE(c, nullptr);
    boot();
    ASSERT_NE(area_of(c), nullptr) << "the VDC has its window";
    ASSERT_EQ(resources_set_int("VDCDoubleSize", 0), 0);
    draw_vdc_picture();
    run_frames(4);
    expect_window_equals_screenshot(c, vdc_fill_screenshot, "VDC 1x");

    ASSERT_EQ(resources_set_int("VDCDoubleScan", 1), 0);
    ASSERT_EQ(resources_set_int("VDCDoubleSize", 1), 0);
    run_frames(4);
    expect_window_equals_screenshot(c, vdc_fill_screenshot, "VDC double size");
}

// A program in RAM scans the keyboard matrix through CIA1 and shows each
// row's pressed keys as the character of that code in the first eight cells
// of the screen, whose character set draws code c as the bits of c. Keys
// typed by xdotool into the VIC-IIe's window, by X keycode, reach it as
// their key numbers: the screenshot shows one new column of lit pixels,
// where the key's matrix row and column say.
TEST_F(PictureWindows, ScannedKeysAppearOnTheScreen)
{
    if (!uitest::have_program("xdotool")) {
        GTEST_SKIP() << "xdotool is absent";
    }
    std::vector<uint8_t> program = {
        0x78,                               // sei
        0xa9, 0x1b, 0x8d, 0x11, 0xd0,       // text screen on
        0xa9, 0x08, 0x8d, 0x16, 0xd0,       // 40 columns
        0xa9, 0x1c, 0x8d, 0x18, 0xd0,       // screen $0400, characters $3000
        0xa9, 0x00, 0x8d, 0x20, 0xd0,       // black border
        0x8d, 0x21, 0xd0,                   // black background
        0xa9, 0xff, 0x8d, 0x02, 0xdc,       // CIA1 port A drives the rows
        0xa9, 0x00, 0x8d, 0x03, 0xdc,       // port B reads the columns
        0xa2, 0x07,                         // loop: ldx #7
        0xbd, 0x40, 0x20,                   // row: lda masks,x
        0x8d, 0x00, 0xdc,                   //      sta $dc00
        0xad, 0x01, 0xdc,                   //      lda $dc01
        0x49, 0xff,                         //      eor #$ff: pressed keys as 1s
        0x9d, 0x00, 0x04,                   //      sta $0400,x
        0xa9, 0x01, 0x9d, 0x00, 0xd8,       //      white
        0xca, 0x10, 0xea,                   //      dex, bpl row
        0x4c, 0x22, 0x20,                   //      jmp loop
    };
    ASSERT_EQ(program.size(), 0x3du);
    program.resize(0x40);
    for (uint8_t mask : {0xfe, 0xfd, 0xfb, 0xf7, 0xef, 0xdf, 0xbf, 0x7f}) {
        program.push_back(mask); // masks at $2040
    }
    place_program(program);
    for (int code = 0; code < 256; code++) {
        for (int line = 0; line < 8; line++) {
            c128mem_ram[0x3000 + code * 8 + line] = static_cast<uint8_t>(code);
        }
    }
    for (int i = 0; i < 1000; i++) {
        c128mem_ram[0x0400 + i] = 0; // blank cells
    }
    boot();
    VideoCanvas *c = vicii_get_canvas();
    ASSERT_NE(c, nullptr);
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);

    const struct {
        const char *keysym;
        int key, row, column;
    } cases[] = {
        {"a", 30, 1, 2},         {"space", 57, 7, 4},   {"Control_R", 100, 7, 2}, {"KP_Enter", 99, 0, 1},
        {"Down", 95, 0, 7},      {"Left", 92, 2, 5},    {"Home", 89, 6, 3},       {"Delete", 98, 0, 0},
        {"Prior", 91, 3, 6},
    };
    for (const auto &k : cases) {
        kbd_keymap_set_entry(k.key, k.row, k.column, 0);
    }
    GtkWidget *top = gtk_widget_get_toplevel(area);
    std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(top)));
    std::vector<std::string> env = {"DISPLAY=" + server->display()};
    test::run_program({"xdotool", "windowfocus", "--sync", id}, env, 10);
    run_frames(3);

    test::TempDir dir;
    auto shot = [&dir](const char *name, PngPicture *picture) {
        std::string file = dir.path() + "/" + name + ".png";
        return screenshot_save("PNG", file.c_str(), vicii_get_canvas()) == 0 && read_png(file, picture);
    };
    PngPicture before;
    ASSERT_TRUE(shot("before", &before));
    long long origin = -1; // where the first cell's left edge is in the picture
    for (const auto &k : cases) {
        SCOPED_TRACE(k.keysym);
        test::run_program({"xdotool", "keydown", k.keysym}, env, 10);
        run_frames(3);
        EXPECT_EQ(c128mem_ram[0x0400 + k.row], 1u << k.column) << "the program saw the key";
        PngPicture after;
        ASSERT_TRUE(shot("after", &after));
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        int changed = 0, min_x = after.width, max_x = -1, min_y = after.height, max_y = -1;
        for (int y = 0; y < after.height; y++) {
            for (int x = 0; x < after.width; x++) {
                if (!(after.at(x, y) == before.at(x, y))) {
                    changed++;
                    min_x = std::min(min_x, x);
                    max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y);
                    max_y = std::max(max_y, y);
                }
            }
        }
        EXPECT_EQ(changed, 8) << "one column of the cell's eight lines";
        EXPECT_EQ(min_x, max_x);
        EXPECT_EQ(max_y - min_y, 7);
        // the lit column is bit `column' of the cell of `row' (bit 7 leftmost)
        long long cell = min_x - 8LL * k.row - (7 - k.column);
        if (origin < 0) {
            origin = cell;
        }
        EXPECT_EQ(cell, origin) << "the same first cell for every key";
        test::run_program({"xdotool", "keyup", k.keysym}, env, 10);
        run_frames(3);
        EXPECT_EQ(c128mem_ram[0x0400 + k.row], 0u) << "released";
        PngPicture released;
        ASSERT_TRUE(shot("released", &released));
        int left = 0;
        for (int y = 0; y < released.height; y++) {
            for (int x = 0; x < released.width; x++) {
                left += !(released.at(x, y) == before.at(x, y));
            }
        }
        EXPECT_EQ(left, 0) << "the screen is as before";
    }
}

// A program in RAM that scans the keyboard once a frame, as the KERNAL does
// from its interrupt: all rows at once first (no key: done), then row by
// row; each key newly down since the last scan has its code (row * 8 +
// column) written to the next screen cell from $0400, the count at $02.
std::vector<uint8_t> key_recorder_program()
{
    return {
        0x78,                               // 2000 start: sei
        0xa9, 0x1b,                         // 2001 lda #$1b
        0x8d, 0x11, 0xd0,                   // 2003 sta $d011
        0xa9, 0x08,                         // 2006 lda #$08
        0x8d, 0x16, 0xd0,                   // 2008 sta $d016
        0xa9, 0x14,                         // 200B lda #$14
        0x8d, 0x18, 0xd0,                   // 200D sta $d018
        0xa9, 0x00,                         // 2010 lda #$00
        0x8d, 0x20, 0xd0,                   // 2012 sta $d020
        0x8d, 0x21, 0xd0,                   // 2015 sta $d021
        0xa9, 0xff,                         // 2018 lda #$ff
        0x8d, 0x02, 0xdc,                   // 201A sta $dc02
        0xa9, 0x00,                         // 201D lda #$00
        0x8d, 0x03, 0xdc,                   // 201F sta $dc03
        0x85, 0x02,                         // 2022 sta count
        0xa2, 0x07,                         // 2024 ldx #7
        0x9d, 0x00, 0x21,                   // 2026 clrp: sta prev,x
        0xca,                               // 2029 dex
        0x10, 0xfa,                         // 202A bpl clrp
        0xad, 0x11, 0xd0,                   // 202C frame: lda $d011
        0x30, 0xfb,                         // 202F bmi frame
        0xad, 0x12, 0xd0,                   // 2031 lda $d012
        0xc9, 0x20,                         // 2034 cmp #$20
        0xd0, 0xf4,                         // 2036 bne frame
        0xad, 0x12, 0xd0,                   // 2038 wait: lda $d012
        0xc9, 0x20,                         // 203B cmp #$20
        0xf0, 0xf9,                         // 203D beq wait
        0xa9, 0x00,                         // 203F lda #$00
        0x8d, 0x00, 0xdc,                   // 2041 sta $dc00
        0xad, 0x01, 0xdc,                   // 2044 lda $dc01
        0xc9, 0xff,                         // 2047 cmp #$ff
        0xf0, 0x16,                         // 2049 beq none
        0xa2, 0x07,                         // 204B ldx #7
        0xbd, 0xa9, 0x20,                   // 204D row: lda masks,x
        0x8d, 0x00, 0xdc,                   // 2050 sta $dc00
        0xad, 0x01, 0xdc,                   // 2053 lda $dc01
        0x49, 0xff,                         // 2056 eor #$ff
        0x9d, 0x08, 0x21,                   // 2058 sta cur,x
        0xca,                               // 205B dex
        0x10, 0xef,                         // 205C bpl row
        0x4c, 0x6b, 0x20,                   // 205E jmp found
        0xa2, 0x07,                         // 2061 none: ldx #7
        0xa9, 0x00,                         // 2063 lda #0
        0x9d, 0x08, 0x21,                   // 2065 nrow: sta cur,x
        0xca,                               // 2068 dex
        0x10, 0xfa,                         // 2069 bpl nrow
        0xa2, 0x00,                         // 206B found: ldx #0
        0xbd, 0x00, 0x21,                   // 206D each: lda prev,x
        0x49, 0xff,                         // 2070 eor #$ff
        0x3d, 0x08, 0x21,                   // 2072 and cur,x
        0x85, 0x03,                         // 2075 sta new
        0xa0, 0x00,                         // 2077 ldy #0
        0x46, 0x03,                         // 2079 onebit: lsr new
        0x90, 0x19,                         // 207B bcc nobit
        0x8a,                               // 207D txa
        0x0a,                               // 207E asl
        0x0a,                               // 207F asl
        0x0a,                               // 2080 asl
        0x85, 0x04,                         // 2081 sta tmp
        0x98,                               // 2083 tya
        0x05, 0x04,                         // 2084 ora tmp
        0x86, 0x05,                         // 2086 stx savex
        0xa6, 0x02,                         // 2088 ldx count
        0x9d, 0x00, 0x04,                   // 208A sta $0400,x
        0xa9, 0x01,                         // 208D lda #1
        0x9d, 0x00, 0xd8,                   // 208F sta $d800,x
        0xe6, 0x02,                         // 2092 inc count
        0xa6, 0x05,                         // 2094 ldx savex
        0xc8,                               // 2096 nobit: iny
        0xc0, 0x08,                         // 2097 cpy #8
        0xd0, 0xde,                         // 2099 bne onebit
        0xbd, 0x08, 0x21,                   // 209B lda cur,x
        0x9d, 0x00, 0x21,                   // 209E sta prev,x
        0xe8,                               // 20A1 inx
        0xe0, 0x08,                         // 20A2 cpx #8
        0xd0, 0xc7,                         // 20A4 bne each
        0x4c, 0x2c, 0x20,                   // 20A6 jmp frame
        0xfe, 0xfd, 0xfb, 0xf7,             // 20A9 masks: .byte $fe,$fd,$fb,$f7,$ef,$df,$bf,$7f
        0xef, 0xdf, 0xbf, 0x7f,             // 20AD 
    };
}

// The evdev code (key number) of a character xdotool types without a
// modifier on the US layout Xvfb starts with; 0 for others.
int key_of_char(char ch)
{
    static const char *const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int firsts[] = {2, 16, 30, 44};
    if (ch == ' ') {
        return 57;
    }
    for (int r = 0; r < 4; r++) {
        const char *at = strchr(rows[r], ch);
        if (ch != '\0' && at) {
            return firsts[r] + static_cast<int>(at - rows[r]);
        }
    }
    return 0;
}

// Runs whole frames until done() or max frames; the window's events are
// served at each frame's end, as in the program.
template <typename Done>
void run_frames_until(Done done, int max)
{
    UiFrameCalls *frames = ui_frame_calls();
    int end = frames->dispatches + max;
    while (frames->dispatches < end && !done()) {
        maincpu_run_passes(100);
    }
}

// xdotool types a sentence into the VIC-IIe's window at several speeds,
// from no delay to 100 ms a key, while the machine runs at its speed: every
// character reaches the scanning program, in order, and a key typed twice
// in a row ("77") arrives as two presses.
TEST_F(PictureWindows, TypedTextArrivesWholeAndInOrder)
{
    if (!uitest::have_program("xdotool")) {
        GTEST_SKIP() << "xdotool is absent";
    }
    place_program(key_recorder_program());
    const std::string text = "pack my box with 5 dozen liquor jugs 77";
    // each key its own matrix place: code i for the i-th key met
    const KbdLayout layout = kbd_layout;
    kbd_layout.restore1 = kbd_layout.restore2 = kbd_layout.key_4080 = kbd_layout.key_caps = -1;
    kbd_keymap_alloc();
    std::vector<int> keys;
    std::vector<uint8_t> want;
    for (char ch : text) {
        int key = key_of_char(ch);
        ASSERT_NE(key, 0) << ch;
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            kbd_keymap_set_entry(key, static_cast<int>(keys.size()) / 8, static_cast<int>(keys.size()) % 8,
                                 KBD_SHIFT_ALLOW);
            at = keys.insert(keys.end(), key);
        }
        want.push_back(static_cast<uint8_t>(at - keys.begin()));
    }
    ASSERT_LE(keys.size(), 64u);
    boot();
    VideoCanvas *c = vicii_get_canvas();
    ASSERT_NE(c, nullptr);
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);
    GtkWidget *top = gtk_widget_get_toplevel(area);
    gdk_window_raise(gtk_widget_get_window(top));
    std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(top)));
    std::string display = "DISPLAY=" + server->display();
    test::run_program({"xdotool", "windowfocus", "--sync", id}, {display}, 10);
    run_frames(3);

    for (int delay : {0, 10, 40, 100}) {
        SCOPED_TRACE("delay " + std::to_string(delay) + " ms");
        c128mem_ram[0x02] = 0; // the program's count: the screen fills from its start again
        std::string ms = std::to_string(delay);
        const char *argv[] = {"xdotool", "type", "--delay", ms.c_str(), text.c_str(), nullptr};
        char *envp[] = {display.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char **>(argv), envp), 0);
        bool typing = true;
        // the typing's own time, and a few frames for each key's press and release
        const int keys_typed = static_cast<int>(text.size());
        const int frames = 50 * (keys_typed * (delay + 20) / 1000 + 1) + 20 * keys_typed;
        run_frames_until([&] {
            int status;
            if (typing && waitpid(pid, &status, WNOHANG) == pid) {
                typing = false;
            }
            return !typing && c128mem_ram[0x02] >= want.size();
        }, frames);
        if (typing) {
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "xdotool did not end";
        }
        run_frames(10); // nothing more arrives
        // the key codes as text: a lost or extra key shows where it is
        auto codes = [](const uint8_t *p, size_t n) {
            std::ostringstream out;
            for (size_t i = 0; i < n; i++) {
                out << int(p[i]) << (i + 1 < n ? " " : "");
            }
            return out.str();
        };
        EXPECT_EQ(codes(&c128mem_ram[0x0400], c128mem_ram[0x02]), codes(want.data(), want.size()));
    }
    kbd_layout = layout;
    EXPECT_EQ(kbd_keymap_load_active(), 0) << "the machine's keymap again";
}

// Full screen on the 1280 x 1024 screen: the VIC-IIe's 384 x 272 picture
// (its red border reaching the picture's edges) is scaled to 1280 x 907,
// the screen's width at the picture's aspect, and centred: ImageMagick finds
// its bounds in a shot of the screen's root window. Windowed again it is
// 384 x 272.
TEST_F(PictureWindows, FullScreenScalesThePictureToTheScreen)
{
    if (!uitest::have_program("import") || !uitest::have_program("convert")) {
        GTEST_SKIP() << "ImageMagick is absent";
    }
    VideoCanvas *c = vicii_get_canvas();
    ASSERT_NE(c, nullptr);
    boot();
    ASSERT_EQ(resources_set_int("VICIIDoubleSize", 0), 0);
    draw_vicii_picture();
    run_frames(4);
    ASSERT_EQ(c->width, 384u);
    ASSERT_EQ(c->height, 272u);
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);
    GtkWidget *top = gtk_widget_get_toplevel(area);
    // the way Alt+D takes
    mainwin_command(UI_ACCEL + 248, 0, top);
    ASSERT_TRUE(fullscreen_active(top));
    gdk_window_raise(gtk_widget_get_window(top));
    run_frames(10);

    test::TempDir dir;
    std::vector<std::string> env = {"DISPLAY=" + server->display()};
    auto bounds = [&](const char *name) {
        std::string file = dir.path() + "/" + name + ".png";
        test::RunResult shot = test::run_program({"import", "-window", "root", file}, env, 30);
        EXPECT_EQ(shot.status, 0) << shot.err;
        // the bounding box of everything not black: WxH+X+Y
        test::RunResult r = test::run_program({"convert", file, "-format", "%@", "info:"}, {}, 30);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const int width = 1280, height = (272 * 1280 + 192) / 384; // 907
    std::string want = std::to_string(width) + "x" + std::to_string(height) + "+0+" + std::to_string((1024 - height) / 2);
    EXPECT_EQ(bounds("full"), want) << "the picture at the screen's width, centred";
    CanvasPlacement p = canvaswin_placement(top);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);

    mainwin_command(UI_ACCEL + 248, 0, top);
    ASSERT_FALSE(fullscreen_active(top));
    run_frames(10);
    p = canvaswin_placement(top);
    EXPECT_EQ(p.width, 384);
    EXPECT_EQ(p.height, 272);
}

std::vector<std::string> drop_boxes;
int record_box(const char *text, const char *caption, int type)
{
    (void)type;
    drop_boxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return MAINWIN_ANSWER_OK;
}

// A file that is no disk image, dropped with Shift on the VIC-IIe's window
// (the window's attach path, unit 8), and a file gone before its drop,
// dropped without Shift (autostart): the refusal shows in the window's
// status bar (its message part drawn anew) and stays there, the error box
// still comes, and the log keeps the text.
TEST_F(PictureWindows, FailedAttachOfADroppedFileShowsInTheStatusBar)
{
    boot();
    VideoCanvas *c = vicii_get_canvas();
    ASSERT_NE(c, nullptr);
    GtkWidget *top = gtk_widget_get_toplevel(area_of(c));
    GtkWidget *bar = nullptr;
    for (int i = 0; i < mainwin_window_count(); i++) {
        if (mainwin_window(i) == top) {
            bar = mainwin_statusbar(i);
        }
    }
    ASSERT_NE(bar, nullptr) << "the window has its status bar";
    test::TempDir dir;
    const struct {
        const char *file;
        const char *contents; // null: no such file
        int shift;
        const char *text;
    } cases[] = {
        {"notes.txt", "not a disk image\n", 1, "Cannot attach specified file"},
        {"gone.d64", nullptr, 0, "Cannot autostart specified file."},
    };
    mainwin_set_box_answer(record_box);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.file);
        std::string name = dir.path() + "/" + k.file;
        if (k.contents) {
            test::write_file(name, k.contents);
        }
        statusbar_set_text("");
        run_frames(2);
        statusbar_reset_redraw_counts();
        drop_boxes.clear();
        test::DebugCapture log;
        mainwin_drop_file(name, k.shift);
        run_frames(2);
        EXPECT_STREQ(statusbar_text(), k.text) << "the status bar says why";
        EXPECT_GT(statusbar_redraw_counts()[0], 0) << "the message part is drawn";
        EXPECT_EQ(drop_boxes, std::vector<std::string>{std::string("NUBO Error!|") + k.text});
        EXPECT_NE(log.joined().find(k.text), std::string::npos) << "the log keeps it: " << log.joined();
        for (int update = 0; update < 6; update++) {
            ui_frame_show_speed(100.0, 50.0, 0); // past the timed messages' five speed updates
        }
        EXPECT_STREQ(statusbar_text(), k.text) << "still there";
    }
    mainwin_set_box_answer(nullptr);
}

} // namespace
