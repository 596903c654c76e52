/*
 * Draws a small hand-made frame through the ddcanvas calls and reads the result back from a
 * surface held in memory. The fixture builds the canvas, its draw buffer and a four-colour
 * palette; create() then picks a colour depth and makes the surface that refreshes draw into. The
 * depth is shared by the whole process, so TearDown puts it back to 32. Refreshes are checked by
 * the pixels they leave and by the rectangles they add to a list.
 */
#include "arch/canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "video/palette.h"
#include "video/video.h"

namespace {

// A canvas with a hand-made draw buffer of W x H palette indexes.
class CanvasTest : public ::testing::Test {
protected:
    static constexpr unsigned int W = 10;
    static constexpr unsigned int H = 6;

    void SetUp() override
    {
        canvas_ = video_canvas_create();
        pixels_.resize(W * H);
        // The index at (x, y) is (10 * y + x) % 4, so (1, 2) holds 21 % 4 = 1, the red entry.
        for (unsigned int i = 0; i < W * H; i++) {
            pixels_[i] = static_cast<uint8_t>(i % 4);
        }
        VideoDrawBuffer *db = canvas_->draw_buffer;
        db->buffer = pixels_.data();
        db->buffer_width = W;
        db->buffer_height = H;
        db->buffer_pitch = W;
        db->canvas_width = W;
        db->canvas_height = H;
        canvas_->render_config->render_mode = VIDEO_RENDER_RGB_1X1;
        video_viewport_set_title(canvas_, "NUBO: test");

        Palette *palette = palette_create(4, nullptr);
        palette_set_entry(palette, 0, 0, 0, 0, 0);
        palette_set_entry(palette, 1, 255, 0, 0, 0);
        palette_set_entry(palette, 2, 0, 255, 0, 0);
        palette_set_entry(palette, 3, 0x40, 0x80, 0xc0, 0);
        canvas_->palette = palette;
    }
    void TearDown() override
    {
        canvas_->draw_buffer->buffer = nullptr; // owned by the test
        ddcanvas_destroy(canvas_);
        canvas_memory_set_depth(32);
    }

    // The depth is set first, as the surface takes its format from the depth in force when it is
    // made. ddcanvas_create() hands the same canvas back, so a test may call this again for
    // another depth.
    VideoCanvas *create(int depth)
    {
        EXPECT_EQ(canvas_memory_set_depth(depth), 0);
        unsigned int w = W, h = H;
        VideoCanvas *c = ddcanvas_create(canvas_, &w, &h, 1);
        EXPECT_EQ(c, canvas_);
        c->created = 1;
        return c;
    }

    std::vector<uint8_t> pixels_;
    VideoCanvas *canvas_ = nullptr;
};

TEST_F(CanvasTest, CreateSetsDepthTitleAndSize)
{
    // Set before create(), which then makes the surface 12 lines high for 6 frame lines. The later
    // resize to 4 x 3 is likewise given in frame lines and yields 6.
    canvas_->render_config->double_size_y = 1;
    create(16);
    EXPECT_EQ(canvas_->depth, 16);
    EXPECT_STREQ(canvas_->title, "NUBO: test");
    CanvasSurface s;
    ASSERT_EQ(canvas_memory_surface(canvas_, &s), 0);
    EXPECT_EQ(s.width, W);
    EXPECT_EQ(s.height, 2 * H);
    EXPECT_EQ(s.depth, 16);
    EXPECT_GE(s.pitch, W * 2);
    EXPECT_EQ(canvas_memory_set_depth(12), -1);
    EXPECT_EQ(canvas_memory_get_depth(), 16);

    ddcanvas_resize(canvas_, 4, 3);
    ASSERT_EQ(canvas_memory_surface(canvas_, &s), 0);
    EXPECT_EQ(s.width, 4u);
    EXPECT_EQ(s.height, 6u);
}

TEST_F(CanvasTest, RefreshRendersAtEveryDepthAndRecordsTheRectangle)
{
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        create(depth);
        canvas_memory_clear_refreshes(canvas_);
        ddcanvas_refresh_area(canvas_, 1, 2, 3, 1, 4, 2);
        size_t count = 0;
        const CanvasRefresh *r = canvas_memory_refreshes(canvas_, &count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(r[0].xs, 1u);
        EXPECT_EQ(r[0].ys, 2u);
        EXPECT_EQ(r[0].xt, 3u);
        EXPECT_EQ(r[0].yt, 1u);
        EXPECT_EQ(r[0].width, 4u);
        EXPECT_EQ(r[0].height, 2u);
        for (unsigned int y = 1; y < 3; y++) {
            for (unsigned int x = 3; x < 7; x++) {
                uint8_t rgb[3];
                ASSERT_EQ(canvas_memory_read_rgb(canvas_, x, y, rgb), 0);
                const PaletteEntry &e = canvas_->palette->entries[pixels_[(y + 1) * W + (x - 2)]];
                // 16-bit pixels keep five bits of red and blue, so up to 7 is lost: 255 may come
                // back as 248. The other depths must give the exact colour.
                int tolerance = depth == 16 ? 7 : 0;
                EXPECT_NEAR(rgb[0], e.red, tolerance) << x << "," << y;
                EXPECT_NEAR(rgb[1], e.green, tolerance) << x << "," << y;
                EXPECT_NEAR(rgb[2], e.blue, tolerance) << x << "," << y;
            }
        }
        uint8_t rgb[3];
        ASSERT_EQ(canvas_memory_read_rgb(canvas_, 2, 1, rgb), 0);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "outside the rectangle";
        EXPECT_EQ(canvas_memory_read_rgb(canvas_, W, 0, rgb), -1);
    }
}

TEST_F(CanvasTest, DoublingAndClippingAtTheSurfaceEdge)
{
    canvas_->render_config->double_size_x = 1;
    canvas_->render_config->double_size_y = 1;
    canvas_->render_config->render_mode = VIDEO_RENDER_RGB_2X2;
    canvas_->render_config->double_scan = 1;
    // The 2x2 renderer must be registered before the refresh looks for it. The registration is
    // global, so it is undone at the end.
    video_render_register_2x2_plain();
    create(32);
    // frame (8, 4) is host (16, 8); the rectangle runs past the surface
    ddcanvas_refresh_area(canvas_, 0, 0, 8, 4, 10, 10);
    uint8_t rgb[3];
    ASSERT_EQ(canvas_memory_read_rgb(canvas_, 16, 8, rgb), 0);
    EXPECT_EQ(rgb[0], 0) << "source (0,0) is colour 0";
    // Host (19, 11) lies 3 pixels right of and below host (16, 8), so halving gives source (1, 1),
    // index 11 % 4 = 3. It is also the last pixel of the 20 x 12 surface.
    ASSERT_EQ(canvas_memory_read_rgb(canvas_, 19, 11, rgb), 0);
    const PaletteEntry &e = canvas_->palette->entries[pixels_[1 * W + 1]];
    EXPECT_EQ(rgb[0], e.red);
    EXPECT_EQ(rgb[1], e.green);
    ASSERT_EQ(canvas_memory_read_rgb(canvas_, 15, 8, rgb), 0);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    // entirely outside: recorded, nothing drawn
    ddcanvas_refresh_area(canvas_, 0, 0, W, 0, 2, 2);
    size_t count = 0;
    canvas_memory_refreshes(canvas_, &count);
    EXPECT_EQ(count, 2u);
    video_render_unregister_all();
}

TEST_F(CanvasTest, PaletteInstallsHostColours)
{
    create(24);
    Palette *p = palette_create(2, nullptr);
    palette_set_entry(p, 1, 0x12, 0x34, 0x56, 0);
    Palette *old = canvas_->palette; // the caller frees the palette it replaces
    EXPECT_EQ(ddcanvas_set_palette(canvas_, p), 0);
    palette_free(old);
    EXPECT_EQ(canvas_->palette, p);
    EXPECT_EQ(canvas_->render_config->color_tables.physical_colors[1], 0x123456u);
    EXPECT_EQ(video_tones.host_green[0x34], 0x3400u) << "component levels for depths above 8";
    EXPECT_EQ(canvas_host_pixel(16, 0xff, 0, 0), 0xf800u);
    EXPECT_EQ(canvas_host_pixel(16, 0, 0xff, 0), 0x07e0u);
    EXPECT_EQ(canvas_host_pixel(32, 1, 2, 3), 0x010203u);
}

TEST_F(CanvasTest, RefreshListKeepsTheRecentRectangles)
{
    create(32);
    for (unsigned int i = 0; i < 3000; i++) {
        // Widths run from 1 to 5 in turn, so the last call, i = 2999, leaves width 5 and can be
        // told from its neighbours.
        ddcanvas_refresh_area(canvas_, 0, 0, 0, 0, 1 + i % 5, 1);
    }
    size_t count = 0;
    const CanvasRefresh *r = canvas_memory_refreshes(canvas_, &count);
    ASSERT_GT(count, 0u);
    EXPECT_LE(count, 1024u);
    EXPECT_EQ(r[count - 1].width, 1 + 2999u % 5) << "the last one is kept";
    canvas_memory_clear_refreshes(canvas_);
    canvas_memory_refreshes(canvas_, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(CanvasTest, NoFullScreenOutputs)
{
    // Starts at 3 so that the 0 below must have been written by the call.
    int count = 3;
    ddcanvas_clear_render_host(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ddcanvas_resources_init(), 0);
}

} // namespace
