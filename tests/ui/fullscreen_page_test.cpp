// The full-screen settings page without a display: its choice lists follow
// the mode list (sorted, each value once), a choice made in one list makes
// the others follow, and applying writes the seven settings and forgets the
// full-screen refresh rate. The canvas repaint at double size starts on a
// whole doubled pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arch/canvas.h"
#include "core/resources.h"
#include "tests/ui/testcanvas.h"
#include "tests/ui/uitest.h"
#include "ui/canvaswin.h"
#include "ui/fullscreen-page.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

// Fields are device, width, height, depth and refresh rate. The list is unsorted, holds 640x480x16
// at 60 Hz twice and has one mode with a rate of 0. Its order matters to the tests: 800x600 comes
// before 640x480 among the 16-bit modes, and so it is what choosing depth 16 falls back to.
const DisplayModeEntry modes[] = {
    {0, 1280, 1024, 24, 60}, {0, 640, 480, 24, 0},  {0, 800, 600, 16, 75}, {0, 640, 480, 16, 60},
    {0, 640, 480, 16, 75},   {0, 640, 480, 16, 60}, {1, 1920, 1080, 32, 50}, {0, 1280, 1024, 24, 85},
};
const int mode_count = static_cast<int>(sizeof modes / sizeof modes[0]);

// Copies the texts out, because the tests fill the same items array again with the next call.
std::vector<std::string> texts(const FullscreenChoiceItem *items, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
        out.push_back(items[i].text);
    }
    return out;
}

std::vector<int> values(const FullscreenChoiceItem *items, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
        out.push_back(items[i].value);
    }
    return out;
}

TEST(FullscreenChoices, ListsAreSortedByValueWithEachValueOnce)
{
    FullscreenChoiceItem items[16];
    int n = fullscreen_depth_choices(modes, mode_count, 0, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"16", "24"}));
    n = fullscreen_depth_choices(modes, mode_count, 1, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"32"}));

    n = fullscreen_resolution_choices(modes, mode_count, 0, 16, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"640x480", "800x600"}));
    // A resolution is packed into one number, the width above the low 16 bits and the height in
    // them: 640x480 is 640 * 65536 + 480 = 41943520. Sorting by that value orders by width first
    // and then by height.
    EXPECT_EQ(values(items, n), (std::vector<int>{640 * 65536 + 480, 800 * 65536 + 600}));
    n = fullscreen_resolution_choices(modes, mode_count, 0, 24, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"640x480", "1280x1024"}));

    // Three modes match here, 60, 75 and 60 again. The repeated 60 is listed once, and "Default"
    // with the value 0 stands in front.
    n = fullscreen_rate_choices(modes, mode_count, 0, 16, 640, 480, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"Default", "60", "75"}));
    EXPECT_EQ(values(items, n), (std::vector<int>{0, 60, 75}));
    n = fullscreen_rate_choices(modes, mode_count, 0, 24, 640, 480, items, 16);
    EXPECT_EQ(texts(items, n), (std::vector<std::string>{"Default"})) << "a rate of 0 is the default";
    n = fullscreen_rate_choices(modes, mode_count, 0, 24, 1280, 1024, items, 16);
    EXPECT_EQ(values(items, n), (std::vector<int>{0, 60, 85}));

    n = fullscreen_depth_choices(modes, mode_count, 7, items, 16);
    EXPECT_EQ(n, 0) << "a device without modes";
    // Device 0 offers two depths, but there is room for one item, so the count returned is what
    // was written and not what was found.
    n = fullscreen_depth_choices(modes, mode_count, 0, items, 1);
    EXPECT_EQ(n, 1) << "bounded by the room given";
    EXPECT_EQ(fullscreen_rate_choices(nullptr, 0, 0, 0, 0, 0, items, 16), 1) << "only the default";
}

// The first two fields are the choice made, the others the state expected after it.
struct PickCase {
    int list, value;
    int device, width, height, depth, rate;
};

TEST(FullscreenChoices, AChoiceMakesTheOtherListsFollow)
{
    // from 1280x1024x24 at 60 Hz on device 0
    const PickCase cases[] = {
        {FULLSCREEN_LIST_RATE, 85, 0, 1280, 1024, 24, 85},
        {FULLSCREEN_LIST_RATE, 75, 0, 1280, 1024, 24, 0},             // not offered: default
        {FULLSCREEN_LIST_RESOLUTION, 640 * 65536 + 480, 0, 640, 480, 24, 0}, // 60 Hz not at 640x480x24
        {FULLSCREEN_LIST_DEPTH, 16, 0, 800, 600, 16, 0},              // the depth's first size
        {FULLSCREEN_LIST_DEVICE, 1, 1, 1920, 1080, 32, 0},
        {FULLSCREEN_LIST_DEVICE, 5, 0, 1280, 1024, 24, 60},           // no such device: the first mode's
    };
    for (const PickCase &c : cases) {
        // Each case starts from the same state, so no choice builds on the one before. For device
        // 5 the fallback is device 0 of the first mode, where 1280x1024x24 at 60 Hz is offered,
        // and the whole state stays as it was.
        FullscreenPageState s = {0, 1280, 1024, 24, 60, 1, -1};
        fullscreen_page_choose(&s, c.list, c.value, modes, mode_count);
        EXPECT_EQ(s.device, c.device) << c.list << " " << c.value;
        EXPECT_EQ(s.width, c.width) << c.list << " " << c.value;
        EXPECT_EQ(s.height, c.height) << c.list << " " << c.value;
        EXPECT_EQ(s.depth, c.depth) << c.list << " " << c.value;
        EXPECT_EQ(s.rate, c.rate) << c.list << " " << c.value;
    }
}

class FullscreenPageSettings : public uitest::UiSettings {};

TEST_F(FullscreenPageSettings, ReadAndApplyTheSettings)
{
    ASSERT_EQ(resources_set_int("FullscreenWidth", 800), 0);
    ASSERT_EQ(resources_set_int("FullscreenHeight", 600), 0);
    ASSERT_EQ(resources_set_int("FullscreenBitdepth", 16), 0);
    ASSERT_EQ(resources_set_int("FullscreenRefreshRate", 75), 0);
    ASSERT_EQ(resources_set_int("VBLANKSync", 0), 0);
    FullscreenPageState s;
    fullscreen_page_read(&s);
    EXPECT_EQ(s.device, 0);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.depth, 16);
    EXPECT_EQ(s.rate, 75);
    EXPECT_EQ(s.vblank_sync, 0);
    EXPECT_EQ(s.primary_rendering, -1) << "no primary-surface setting on this host";

    // Device 1 has a single mode, 1920x1080x32 at 50 Hz, so size and depth move to it. The 75 Hz
    // read from the settings is not offered there and becomes 0, which is why a refresh rate of 0
    // is expected below.
    fullscreen_page_choose(&s, FULLSCREEN_LIST_DEVICE, 1, modes, mode_count);
    s.vblank_sync = 1;
    EXPECT_EQ(fullscreen_page_apply(&s), 0);
    const struct {
        const char *name;
        int value;
    } want[] = {{"FullscreenDevice", 1},      {"FullscreenWidth", 1920}, {"FullscreenHeight", 1080},
                {"FullscreenBitdepth", 32},   {"FullscreenRefreshRate", 0}, {"VBLANKSync", 1}};
    for (const auto &w : want) {
        int v = -1;
        ASSERT_EQ(resources_get_int(w.name, &v), 0);
        EXPECT_EQ(v, w.value) << w.name;
    }
    // A negative value stands for "nothing cached".
    EXPECT_LT(fullscreen_cached_refresh_rate(), 0.0f) << "the next switch takes the rate afresh";
}

// --- repaint alignment

struct AlignCase {
    // The rectangle given, whether x and y are doubled, and the rectangle expected.
    CanvasHostRect in;
    int dx, dy;
    CanvasHostRect out;
};

// The start is rounded down and the end rounded up to an even number on a doubled axis. For 5,3
// with size 7x4 the x range 5 to 12 becomes 4 to 12, width 8, and the y range 3 to 7 becomes 2 to
// 8, height 6. The size has to grow with the moved start, or the last pixels would be lost.
TEST(CanvasRepaint, OddStartsAtDoubleSizeBeginOnePixelEarlier)
{
    const AlignCase cases[] = {
        {{5, 3, 7, 4}, 1, 1, {4, 2, 8, 6}},  // odd x, odd y: one pixel earlier each
        {{4, 2, 7, 3}, 1, 1, {4, 2, 8, 4}},  // even start, odd size: to the end of the pair
        {{4, 2, 8, 4}, 1, 1, {4, 2, 8, 4}},  // whole pixels already
        {{5, 3, 7, 4}, 1, 0, {4, 3, 8, 4}},  // only x doubled
        {{5, 3, 7, 4}, 0, 1, {5, 2, 7, 6}},  // only y doubled
        {{5, 3, 7, 4}, 0, 0, {5, 3, 7, 4}},  // 1x: as given
        {{1, 1, 1, 1}, 1, 1, {0, 0, 2, 2}},
    };
    for (const AlignCase &c : cases) {
        CanvasHostRect r = canvaswin_align_rect(c.in, c.dx, c.dy);
        EXPECT_EQ(r.x, c.out.x) << c.in.x << "," << c.in.y << " " << c.dx << c.dy;
        EXPECT_EQ(r.y, c.out.y) << c.in.x << "," << c.in.y << " " << c.dx << c.dy;
        EXPECT_EQ(r.width, c.out.width) << c.in.x << "," << c.in.y << " " << c.dx << c.dy;
        EXPECT_EQ(r.height, c.out.height) << c.in.x << "," << c.in.y << " " << c.dx << c.dy;
    }
}

// A memory canvas at double size: repainting a rectangle that starts at an
// odd host x gives the very pixels of a whole-picture render, the doubled
// pixel it starts in included, and nothing outside the aligned rectangle.
TEST(CanvasRepaint, OddRectangleRendersTheSamePixelsAsTheWholePicture)
{
    constexpr unsigned int W = 12, H = 8;
    std::vector<uint8_t> pixels(W * H);
    for (unsigned int i = 0; i < W * H; i++) {
        // Gives the values 0 to 3 so that neighbours always differ: a step to the right adds 7 and
        // a step down adds 85, and neither is a multiple of 4. A picture shifted by one pixel in x
        // or y therefore cannot pass as the right one.
        pixels[i] = static_cast<uint8_t>((i * 7 + i / W) % 4);
    }
    VideoCanvas *c = uitest::pixel_canvas(pixels, W, H);
    c->render_config->double_size_x = 1;
    c->render_config->double_size_y = 1;
    c->render_config->render_mode = VIDEO_RENDER_RGB_2X2;
    c->render_config->double_scan = 1;
    video_render_register_2x2_plain();
    ASSERT_EQ(canvas_memory_set_depth(32), 0);
    unsigned int w = W, h = H;
    ASSERT_EQ(ddcanvas_create(c, &w, &h, 1), c);
    c->created = 1;
    // the picture starts one frame column into the draw buffer
    c->viewport->first_x = 1;
    canvaswin_repaint(c, 0, 0, static_cast<int>(c->width), static_cast<int>(c->height));
    CanvasSurface s;
    ASSERT_EQ(canvas_memory_surface(c, &s), 0);
    // The next repaint draws into the same surface, so the reference picture has to be a copy. The
    // surface is then zeroed, which makes a pixel that was not repainted read as 0.
    std::vector<uint8_t> whole(s.pixels, s.pixels + static_cast<size_t>(s.pitch) * s.height);
    memset(s.pixels, 0, static_cast<size_t>(s.pitch) * s.height);

    canvaswin_repaint(c, 5, 3, 7, 4); // aligned: x 4-11, y 2-7
    int wrong = 0;
    for (unsigned int y = 0; y < s.height; y++) {
        for (unsigned int x = 0; x < s.width; x++) {
            uint32_t got, want;
            memcpy(&got, s.pixels + y * s.pitch + x * 4, 4);
            memcpy(&want, whole.data() + y * s.pitch + x * 4, 4);
            bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            // The counter is raised only for a differing pixel, since && stops before it
            // otherwise. It counts them all, while only the first five are printed.
            if (got != (inside ? want : 0u) && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    uint32_t left_half, right_half;
    // Four bytes per pixel at depth 32: these are the host pixels 4,2 and 5,2, the left and right
    // half of one doubled pixel. The requested rectangle began at x = 5, in the middle of that
    // pair.
    memcpy(&left_half, s.pixels + 2 * s.pitch + 4 * 4, 4);
    memcpy(&right_half, s.pixels + 2 * s.pitch + 5 * 4, 4);
    EXPECT_EQ(left_half, right_half) << "both halves of the doubled pixel at host x 5";
    uint8_t rgb[3];
    ASSERT_EQ(canvas_memory_read_rgb(c, 4, 2, rgb), 0);
    // Host pixel 4,2 halves to frame pixel 2,1, and first_x = 1 moves it one column on in the
    // buffer. The index is 1 * 12 + 2 + 1 = 15, whose value is (105 + 1) % 4 = 2.
    const PaletteEntry &e = c->palette->entries[pixels[1 * W + 2 + 1]]; // frame (2, 1) of the picture
    EXPECT_EQ(rgb[0], e.red);
    EXPECT_EQ(rgb[1], e.green);
    EXPECT_EQ(rgb[2], e.blue);
    // Taken out before the destroy, so that ddcanvas_destroy no longer sees a picture buffer; the
    // pixels vector frees its own storage at the end of the test.
    c->draw_buffer->buffer = nullptr;
    ddcanvas_destroy(c);
}

} // namespace
