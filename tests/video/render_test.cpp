/*
 * Draws small synthetic pictures with the software renderers and compares the result pixel by
 * pixel with expectations worked out here. Most tests build a source buffer, a target surface with
 * an odd pitch and a job joining them, install physical colours, then call a renderer directly or
 * go through the dispatcher, which picks one from the mode, the settings and the registered
 * selectors. One fixture works on a bare zeroed configuration, a second on a real canvas with a
 * colour model, and a third adds resources and selectors to the first. Resources, RGB levels and
 * registered selectors are shared by the whole process, so the tests that set up resources or
 * selectors also take them down. Colours must be installed before the draw whose pixels are
 * checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arch/canvas.h"
#include "core/resources.h"
#include "video/palette.h"
#include "video/render/render.h"
#include "video/video.h"

namespace {

using Plain = void (*)(VideoRenderColorTables *, const VideoRenderJob *);
using Lines = void (*)(VideoRenderColorTables *, const VideoRenderJob *, int);

// The position in this array is also the index into the renderer tables below, so an entry must
// keep its place in all of them. Single-depth tests write the index out: 3 stands for 32 bits.
constexpr int DEPTHS[4] = {8, 16, 24, 32};
// All four bytes are equal, so cutting the value to one, two or three bytes leaves the same
// pattern.
constexpr uint32_t SENTINEL = 0xa5a5a5a5u;

const Plain R1X1[4] = {video_render_1x1_8, video_render_1x1_16, video_render_1x1_24, video_render_1x1_32};
const Lines R1X2[4] = {video_render_1x2_8, video_render_1x2_16, video_render_1x2_24, video_render_1x2_32};
const Lines R2X2[4] = {video_render_2x2_8, video_render_2x2_16, video_render_2x2_24, video_render_2x2_32};
const Plain RSCALE2X[4] = {video_render_scale2x_8, video_render_scale2x_16, video_render_scale2x_24,
                           video_render_scale2x_32};
const Plain RPAL1X1[4] = {video_render_pal_1x1_8, video_render_pal_1x1_16, video_render_pal_1x1_24,
                          video_render_pal_1x1_32};
const Lines RPAL2X2[4] = {video_render_pal_2x2_8, video_render_pal_2x2_16, video_render_pal_2x2_24,
                          video_render_pal_2x2_32};

// A draw buffer of exactly width x height bytes (no spare line), so that a
// read past its edges is caught by the address sanitizer.
struct Source {
    int width, height;
    std::vector<uint8_t> pixels;
    // The source pitch equals the width, with no padding between lines. The accessors check no
    // bounds, so callers must keep x and y inside the buffer.
    Source(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    uint8_t &at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t get(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A host surface filled with a sentinel.
struct Target {
    // The pitch is the line's bytes plus three: 10 pixels at 24 bits give 33, at 16 bits 23. It
    // therefore differs from the line's length, and lines may start at unaligned addresses, which
    // is why pixels are moved with memcpy.
    int depth, width, height, pitch;
    std::vector<uint8_t> bytes;
    Target(int d, int w, int h) : depth(d), width(w), height(h), pitch(w * d / 8 + 3)
    {
        // The padding behind each line stays zero, because the loop puts the sentinel into real
        // pixels alone.
        bytes.assign(static_cast<size_t>(pitch) * h, 0);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                put(x, y, SENTINEL);
            }
        }
    }
    uint8_t *at(int x, int y) { return bytes.data() + static_cast<size_t>(y) * pitch + x * (depth / 8); }
    // Copies the first depth / 8 bytes of v, which on a little-endian host are its low bytes. At
    // 24 bits the fourth byte of v is dropped and the neighbouring pixel stays untouched.
    void put(int x, int y, uint32_t v) { memcpy(at(x, y), &v, depth / 8); }
    uint32_t get(int x, int y)
    {
        uint32_t v = 0;
        memcpy(&v, at(x, y), depth / 8);
        return v;
    }
    // 32 bits is a case of its own because shifting a 32-bit value by 32 is undefined. At 24 bits
    // the mask 0xffffff leaves 0xa5a5a5, the value get returns for an untouched pixel.
    uint32_t sentinel() const { return depth == 32 ? SENTINEL : SENTINEL & ((1u << depth) - 1); }
};

// The job holds bare pointers into both vectors, so the source and the target must outlive it and
// must not be resized. Width and height count target pixels, while the start in the source counts
// source pixels; a doubled rectangle 8 wide covers 4 source columns.
VideoRenderJob job_for(const Source &s, Target &t, int width, int height, int xs, int ys, int xt, int yt)
{
    VideoRenderJob job;
    job.source = s.pixels.data();
    job.source_width = s.width;
    job.source_height = s.height;
    job.source_pitch = s.width;
    job.target = t.bytes.data();
    job.target_pitch = t.pitch;
    job.width = width;
    job.height = height;
    job.xs = xs;
    job.ys = ys;
    job.xt = xt;
    job.yt = yt;
    return job;
}

// Host pixel of palette index i at a depth, distinct for every index.
uint32_t host_of(int depth, unsigned int i)
{
    // At 8 bits the stored pixel is the palette index itself, so a failure message shows the index
    // directly.
    if (depth == 8) {
        return i;
    }
    // The casts keep the low byte of each component. Index 20 gives red 320 cut to 64, green 255 -
    // 160 = 95, and blue 800 masked to 32.
    return canvas_host_pixel(depth, static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8),
                             static_cast<uint8_t>((i * 40) & 0xf8));
}

// Cuts an expected value to the bits that Target::get can return at this depth, so both sides of a
// comparison have the same width.
uint32_t stored(int depth, uint32_t value)
{
    return depth == 32 ? value : value & ((1u << depth) - 1);
}

void fill_pattern(Source &s)
{
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            // Values stay in 0 to 15, the range of a 16-colour chip; (3, 2) gives 21 + 6 + 6 = 33,
            // so 1. The product term makes the step between columns 7 + y, so neighbouring lines
            // are not shifted copies of each other.
            s.at(x, y) = static_cast<uint8_t>((x * 7 + y * 3 + x * y) % 16);
        }
    }
}

class RenderTest : public ::testing::Test {
protected:
    // No constructor runs: each test starts from a configuration of zero bytes, and the settings a
    // test needs are written afterwards.
    void SetUp() override { config_ = static_cast<VideoRenderConfig *>(calloc(1, sizeof(VideoRenderConfig))); }
    void TearDown() override { free(config_); }

    // Fills the configuration's colours and returns a pointer into it, valid until TearDown frees
    // it. Dispatch tests call it for the filling alone and ignore the result.
    VideoRenderColorTables *tables(int depth)
    {
        // All 256 entries are needed, since the indexed PAL renderers combine two 4-bit colours
        // into an index of up to 15 * 16 + 15 = 255.
        for (unsigned int i = 0; i < 256; i++) {
            video_render_set_physical_color(config_, i, host_of(depth, i), depth);
        }
        return &config_->color_tables;
    }

    VideoRenderConfig *config_ = nullptr;
};

// --- plain kinds

TEST_F(RenderTest, Plain1x1CopiesTheRectangleOnly)
{
    for (int d = 0; d < 4; d++) {
        int depth = DEPTHS[d];
        SCOPED_TRACE(depth);
        Source s(12, 8);
        fill_pattern(s);
        Target t(depth, 10, 6);
        // A 5 x 3 rectangle from source (3, 2) to target (1, 1), leaving a border on every side
        // where a stray write would replace the sentinel.
        VideoRenderJob job = job_for(s, t, 5, 3, 3, 2, 1, 1);
        R1X1[d](tables(depth), &job);
        for (int y = 0; y < t.height; y++) {
            for (int x = 0; x < t.width; x++) {
                bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
                // Undoes the target offset and adds the source start: the last inside pixel (5, 3)
                // must show source (7, 4).
                uint32_t want = inside ? stored(depth, host_of(depth, s.get(x - 1 + 3, y - 1 + 2))) : t.sentinel();
                ASSERT_EQ(t.get(x, y), want) << x << "," << y;
            }
        }
    }
}

// Expected pixel of a doubled rectangle at target (x, y), from the mapping
// of columns and lines: an odd first target column or line starts with the
// second half of its source pixel.
struct Doubled {
    int xs, ys, xt, yt;
    int sx, sy; // 1 or 2
    // With a source start of 2 and a target start of 3, column 3 gives 2 + (1 >> 1) = 2, column 4
    // gives 2 + (2 >> 1) = 3 and column 5 again 3. It holds for columns from the target start on.
    int source_x(int x) const { return sx == 2 ? xs + (((xt & 1) + (x - xt)) >> 1) : xs + (x - xt); }
    int source_y(int y) const { return sy == 2 ? ys + (((yt & 1) + (y - yt)) >> 1) : ys + (y - yt); }
};

TEST_F(RenderTest, LineAndColumnDoublingWithAndWithoutScanLines)
{
    struct Case {
        const char *kind;
        int sx;
        int xt, yt, width, height;
        int scanlines;
    };
    // The starts cover even and odd columns and lines. The last case is a single pixel at an odd
    // column and line, so it shows just the second half of its source pixel in both directions.
    const Case cases[] = {
        {"1x2", 1, 2, 2, 5, 6, 1}, {"1x2", 1, 2, 3, 5, 5, 0},  {"2x2", 2, 2, 2, 8, 6, 1},
        {"2x2", 2, 3, 2, 7, 6, 0}, {"2x2", 2, 3, 3, 6, 5, 1}, {"2x2", 2, 1, 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        for (int d = 0; d < 4; d++) {
            int depth = DEPTHS[d];
            SCOPED_TRACE(std::string(c.kind) + " depth " + std::to_string(depth) + " xt " + std::to_string(c.xt)
                         + " yt " + std::to_string(c.yt) + " scan " + std::to_string(c.scanlines));
            Source s(12, 8);
            fill_pattern(s);
            Target t(depth, 20, 14);
            VideoRenderJob job = job_for(s, t, c.width, c.height, 4, 2, c.xt, c.yt);
            if (c.sx == 1) {
                R1X2[d](tables(depth), &job, c.scanlines);
            } else {
                R2X2[d](tables(depth), &job, c.scanlines);
            }
            // The 4 and 2 repeat the source start given to job_for above and must change together
            // with it.
            Doubled map = {4, 2, c.xt, c.yt, c.sx, 2};
            for (int y = 0; y < t.height; y++) {
                for (int x = 0; x < t.width; x++) {
                    bool inside = x >= c.xt && x < c.xt + c.width && y >= c.yt && y < c.yt + c.height;
                    uint32_t want = t.sentinel();
                    if (inside) {
                        bool dark = !(y & 1) && !c.scanlines;
                        unsigned int index = dark ? 0 : s.get(map.source_x(x), map.source_y(y));
                        want = stored(depth, host_of(depth, index));
                    }
                    ASSERT_EQ(t.get(x, y), want) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(RenderTest, OddTargetXStartsWithHalfAPixel)
{
    Source s(6, 2);
    for (int x = 0; x < 6; x++) {
        // Each column gets its own non-zero index, so a target pixel tells which source column it
        // came from. Both lines are equal, which leaves the column mapping as the thing under
        // test.
        s.at(x, 0) = s.at(x, 1) = static_cast<uint8_t>(x + 1);
    }
    Target t(32, 10, 2);
    VideoRenderJob job = job_for(s, t, 6, 1, 2, 0, 3, 1);
    R2X2[3](tables(32), &job, 1);
    // the second half of source 2, then 3 3, 4 4, then a single 5
    const int columns[] = {2, 3, 3, 4, 4, 5};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(t.get(3 + i, 1), host_of(32, s.get(columns[i], 0))) << i;
    }
    // Columns 2 and 9 border the drawn range 3 to 8; a renderer that rounded the odd start or the
    // odd end to a whole pair would overwrite one of them.
    EXPECT_EQ(t.get(2, 1), SENTINEL);
    EXPECT_EQ(t.get(9, 1), SENTINEL);
}

// --- Scale2x

// The textbook rule, with the edge pixels repeated.
uint8_t scale2x_reference(const Source &s, int tx, int ty)
{
    // Halving the target position finds the source pixel, and the remainders further down tell
    // which quarter of its 2x2 block is wanted.
    int x = tx / 2, y = ty / 2;
    auto px = [&](int xx, int yy) {
        // A neighbour at -1 becomes 0, and one past the end becomes the last column or line, so
        // border pixels see their own value there.
        xx = xx < 0 ? 0 : (xx >= s.width ? s.width - 1 : xx);
        yy = yy < 0 ? 0 : (yy >= s.height ? s.height - 1 : yy);
        return s.get(xx, yy);
    };
    // The letters are the neighbours in the source: b above, d left, e the pixel itself, f right,
    // h below.
    uint8_t b = px(x, y - 1), d = px(x - 1, y), e = px(x, y), f = px(x + 1, y), h = px(x, y + 1);
    int right = tx & 1, lower = ty & 1;
    if (!lower && !right) return (d == b && b != f && d != h) ? d : e;
    if (!lower && right) return (b == f && b != d && f != h) ? f : e;
    // For target (4, 3) the source pixel is (2, 1), value 0, in its lower left quarter. Left (1,
    // 1) and below (2, 2) are both 1, above and right are 0, so the quarter takes 1 and closes the
    // step of the staircase.
    if (lower && !right) return (d == h && d != b && h != f) ? d : e;
    return (h == f && d != h && b != f) ? f : e;
}

TEST_F(RenderTest, Scale2xStaircaseFlatAreasAndLonePixels)
{
    Source s(8, 8);
    for (int i = 0; i < 6; i++) {
        s.at(i, i) = 1; // a one-pixel staircase
    }
    s.at(6, 1) = 2; // a lone pixel
    // The block also overwrites (5, 5), so the staircase ends at (4, 4) and meets the block
    // diagonally. It reaches the last column and line, where neighbours are repeated edge pixels.
    for (int y = 5; y < 8; y++) {
        for (int x = 5; x < 8; x++) {
            s.at(x, y) = 3; // a flat block at the corner
        }
    }
    for (int d = 0; d < 4; d++) {
        int depth = DEPTHS[d];
        SCOPED_TRACE(depth);
        Target t(depth, 16, 16);
        VideoRenderJob job = job_for(s, t, 16, 16, 0, 0, 0, 0);
        RSCALE2X[d](tables(depth), &job);
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                ASSERT_EQ(t.get(x, y), stored(depth, host_of(depth, scale2x_reference(s, x, y)))) << x << "," << y;
            }
        }
        // the staircase became a diagonal: the corner between (1,1) and (2,2)
        EXPECT_EQ(t.get(4, 3), stored(depth, host_of(depth, 1)));
        EXPECT_EQ(t.get(3, 4), stored(depth, host_of(depth, 1)));
        // a lone pixel stays a 2x2 block
        EXPECT_EQ(t.get(12, 2), stored(depth, host_of(depth, 2)));
        EXPECT_EQ(t.get(13, 3), stored(depth, host_of(depth, 2)));
        EXPECT_EQ(t.get(14, 2), stored(depth, host_of(depth, 0)));
        EXPECT_EQ(t.get(12, 4), stored(depth, host_of(depth, 0)));
    }
}

TEST_F(RenderTest, Scale2xOddStartMatchesTheWholePicture)
{
    Source s(8, 8);
    fill_pattern(s);
    Target whole(32, 16, 16), part(32, 16, 16);
    VideoRenderJob all = job_for(s, whole, 16, 16, 0, 0, 0, 0);
    RSCALE2X[3](tables(32), &all);
    // The source start has to be the target start halved, 5 / 2 = 2 and 3 / 2 = 1, or the piece
    // would not line up with the whole picture. Its border pixels still depend on source
    // neighbours outside the rectangle.
    VideoRenderJob piece = job_for(s, part, 7, 5, 2, 1, 5, 3); // starts with a right and lower half
    RSCALE2X[3](tables(32), &piece);
    for (int y = 3; y < 8; y++) {
        for (int x = 5; x < 12; x++) {
            EXPECT_EQ(part.get(x, y), whole.get(x, y)) << x << "," << y;
        }
    }
}

// --- PAL indexed

TEST_F(RenderTest, PalIndexedLooksUpThePixelAboveLeft)
{
    for (int d = 0; d < 4; d++) {
        int depth = DEPTHS[d];
        SCOPED_TRACE(depth);
        Source s(6, 5);
        fill_pattern(s);
        s.at(0, 0) = 200; // not a colour of a 16-colour model: stays inside the table
        Target t(depth, 6, 5);
        VideoRenderJob job = job_for(s, t, 6, 5, 0, 0, 0, 0);
        RPAL1X1[d](tables(depth), &job);
        for (int y = 0; y < 5; y++) {
            for (int x = 0; x < 6; x++) {
                // neighbours outside the buffer repeat its edge
                int ax = x > 0 ? x - 1 : 0, ay = y > 0 ? y - 1 : 0;
                // The upper four bits come from the pixel above left, the lower four from the
                // pixel itself. With 200 at (0, 0), cut to 8, and 11 at (1, 1), target (1, 1) uses
                // index 8 * 16 + 11 = 139.
                unsigned int index = ((s.get(ax, ay) & 15u) << 4) | (s.get(x, y) & 15u);
                ASSERT_EQ(t.get(x, y), stored(depth, host_of(depth, index))) << x << "," << y;
            }
        }

        Target t2(depth, 12, 10);
        VideoRenderJob job2 = job_for(s, t2, 11, 9, 0, 0, 1, 1);
        RPAL2X2[d](tables(depth), &job2, 0);
        Doubled map = {0, 0, 1, 1, 2, 2};
        for (int y = 1; y < 10; y++) {
            for (int x = 1; x < 12; x++) {
                int sx = map.source_x(x), sy = map.source_y(y);
                unsigned int index = 0;
                // The call above passes 0 for scan lines, so even target lines stay at index 0.
                // The neighbour is taken in source coordinates, which gives both halves of a
                // doubled pixel the same index.
                if (y & 1) {
                    int ax = sx > 0 ? sx - 1 : 0, ay = sy > 0 ? sy - 1 : 0;
                    index = ((s.get(ax, ay) & 15u) << 4) | (s.get(sx, sy) & 15u);
                }
                ASSERT_EQ(t2.get(x, y), stored(depth, host_of(depth, index))) << x << "," << y;
            }
        }
    }
}

// --- PAL YUV, through the real colour model

const VideoChipColorEntry MODEL_ENTRIES[16] = {
    {0, -45.0f, 0, nullptr},    {256, 157.5f, 0, nullptr},  {56, 112.5f, 1, nullptr},   {191, 112.5f, -1, nullptr},
    {128, -135.0f, -1, nullptr}, {128, -135.0f, 1, nullptr}, {56, 0.0f, 1, nullptr},     {191, 0.0f, -1, nullptr},
    {128, -45.0f, -1, nullptr}, {56, 157.5f, 1, nullptr},   {128, 112.5f, 1, nullptr},  {56, 112.5f, 0, nullptr},
    {128, -135.0f, 0, nullptr}, {191, -135.0f, 1, nullptr}, {128, 0.0f, 1, nullptr},    {191, 0.0f, 0, nullptr},
};
// The model and its entries have static storage, so the address handed to the canvas in SetUp
// stays valid for the whole test.
const VideoChipColors MODEL = {16, MODEL_ENTRIES, 48.0f, -4.5f};

class PalRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // Must come after the defaults are set, which would otherwise put the resource back to its
        // default value.
        resources_set_int("PALEmulation", 1);
        canvas_ = video_canvas_create();
        cap_.palemulation_allowed = 1;
        // The canvas keeps a pointer to a member of the fixture. TearDown destroys the canvas
        // before the fixture goes away, so the pointer does not dangle.
        canvas_->render_config->chip_cap = &cap_;
        video_color_set_chip_colors(canvas_, &MODEL);
    }
    void TearDown() override
    {
        video_canvas_destroy(canvas_);
        resources_shutdown();
    }

    // Host levels and physical colours as the host canvas sets them.
    void install(int depth)
    {
        // Each level is registered as three host pixels with one component set and the other two
        // zero, at the depth the test is about to draw in.
        for (unsigned int l = 0; l < 256; l++) {
            uint8_t v = static_cast<uint8_t>(l);
            video_render_set_rgb_levels(l, canvas_host_pixel(depth, v, 0, 0), canvas_host_pixel(depth, 0, v, 0),
                                        canvas_host_pixel(depth, 0, 0, v));
        }
        // The palette has to be brought up to date before its entries are read below, or the
        // physical colours would come from an older state. ASSERT_EQ returns from the function on
        // failure, so install must keep its void return type.
        ASSERT_EQ(video_color_update_palette(canvas_), 0);
        const Palette *p = canvas_->palette;
        for (unsigned int i = 0; i < p->count; i++) {
            video_render_set_physical_color(canvas_->render_config, i,
                                            canvas_host_pixel(depth, p->entries[i].red, p->entries[i].green,
                                                              p->entries[i].blue),
                                            depth);
        }
    }

    static void rgb_of(int depth, uint32_t v, int rgb[3])
    {
        // Splits 5-6-5 pixels and shifts the parts back to 8-bit scale with the lost low bits as
        // zero: full red 31 becomes 248 and full green 63 becomes 252.
        if (depth == 16) {
            rgb[0] = static_cast<int>((v >> 11) << 3);
            rgb[1] = static_cast<int>(((v >> 5) & 0x3f) << 2);
            rgb[2] = static_cast<int>((v & 0x1f) << 3);
            return;
        }
        rgb[0] = static_cast<int>((v >> 16) & 0xff);
        rgb[1] = static_cast<int>((v >> 8) & 0xff);
        rgb[2] = static_cast<int>(v & 0xff);
    }

    VideoCanvas *canvas_ = nullptr;
    VideoChipCap cap_ = {};
};

// The YUV path works in integers: the component value is floored before the
// tone curve and the curve's level truncated, where the palette truncates the
// curve of the exact value once. Near black, where the curve is steep, that
// costs up to two levels; elsewhere at most one.
TEST_F(PalRenderTest, YuvOnAFlatAreaMatchesThePalette)
{
    install(32);
    VideoRenderColorTables *t = &canvas_->render_config->color_tables;
    for (unsigned int c = 0; c < 16; c++) {
        SCOPED_TRACE(c);
        Source s(16, 6);
        std::fill(s.pixels.begin(), s.pixels.end(), static_cast<uint8_t>(c));
        Target one(32, 16, 6), two(32, 32, 12);
        VideoRenderJob j1 = job_for(s, one, 16, 6, 0, 0, 0, 0);
        video_render_yuv_1x1_32(t, &j1);
        VideoRenderJob j2 = job_for(s, two, 32, 12, 0, 0, 0, 0);
        video_render_yuv_2x2_32(t, &j2, 1);
        // On a flat area the pixel above left has the same colour, so the indexed entry is 16 * c
        // + c = 17 * c; colour 5 is entry 85.
        const PaletteEntry &e = canvas_->palette->entries[17 * c];
        const int want[3] = {e.red, e.green, e.blue};
        int rgb[3];
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < 16; x++) {
                rgb_of(32, one.get(x, y), rgb);
                for (int k = 0; k < 3; k++) {
                    ASSERT_NEAR(rgb[k], want[k], want[k] < 100 ? 2 : 1)
                        << "1x1 at " << x << "," << y << " component " << k;
                }
                // Even lines alone are compared with the palette, as the odd line of each pair is
                // the dimmed one checked after the loop.
                rgb_of(32, two.get(2 * x, 2 * y), rgb);
                for (int k = 0; k < 3; k++) {
                    ASSERT_NEAR(rgb[k], want[k], want[k] < 100 ? 2 : 1)
                        << "2x2 at " << x << "," << y << " component " << k;
                }
            }
        }
        // the second line of a pair is the dimmed scan line
        rgb_of(32, two.get(4, 5), rgb);
        // The expected brightness is the tone of the luminance times 0.667, truncated; a tone of
        // 150 gives 100. The comparison below caps it at 255, the highest value a component can
        // have.
        int dimmed = static_cast<int>(video_color_tone(MODEL_ENTRIES[c].luminance) * 0.667f);
        // Entries with direction 0 are compared by luminance alone, so red is expected to equal
        // the grey level; for the others the chroma would shift it.
        if (MODEL_ENTRIES[c].direction == 0) {
            EXPECT_NEAR(rgb[0], dimmed > 255 ? 255 : dimmed, 2);
        }
    }
}

TEST_F(PalRenderTest, YuvIndexedAndDepthsAgreeOnFlatAreas)
{
    // These are the two depths for which the selection test further down expects a YUV renderer.
    for (int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        install(depth);
        VideoRenderColorTables *t = &canvas_->render_config->color_tables;
        Source s(8, 4);
        std::fill(s.pixels.begin(), s.pixels.end(), static_cast<uint8_t>(5));
        Target yuv(depth, 8, 4), indexed(depth, 8, 4);
        VideoRenderJob j1 = job_for(s, yuv, 8, 4, 0, 0, 0, 0);
        VideoRenderJob j2 = job_for(s, indexed, 8, 4, 0, 0, 0, 0);
        if (depth == 16) {
            video_render_yuv_1x1_16(t, &j1);
            video_render_pal_1x1_16(t, &j2);
        } else {
            video_render_yuv_1x1_32(t, &j1);
            video_render_pal_1x1_32(t, &j2);
        }
        int a[3], b[3];
        rgb_of(depth, yuv.get(3, 2), a);
        rgb_of(depth, indexed.get(3, 2), b);
        for (int k = 0; k < 3; k++) {
            // At 16 bits one step of red or blue is 8 after widening, so the tolerance allows the
            // two paths to round to neighbouring steps.
            EXPECT_NEAR(a[k], b[k], depth == 16 ? 8 : 2) << k;
        }
    }
}

TEST_F(PalRenderTest, YuvMixesChromaOfTheLineAbove)
{
    install(32);
    VideoRenderColorTables *t = &canvas_->render_config->color_tables;
    Source s(16, 4);
    for (int x = 0; x < 16; x++) {
        s.at(x, 0) = s.at(x, 1) = 2; // red
        s.at(x, 2) = s.at(x, 3) = 6; // blue
    }
    Target out(32, 16, 4);
    VideoRenderJob job = job_for(s, out, 16, 4, 0, 0, 0, 0);
    video_render_yuv_1x1_32(t, &job);
    int first_blue[3], second_blue[3];
    rgb_of(32, out.get(8, 2), first_blue);
    rgb_of(32, out.get(8, 3), second_blue);
    EXPECT_GT(first_blue[0], second_blue[0]) << "the first blue line takes half of red's chroma";
}

TEST_F(PalRenderTest, WideRectanglesAreDrawnInStripsWithTheSamePixels)
{
    install(32);
    VideoRenderColorTables *t = &canvas_->render_config->color_tables;
    Source s(1500, 3);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 1500; x++) {
            // The colour changes every three columns, so some piece borders fall inside a run: the
            // piece starting at 100 splits columns 99 to 101. Pixels at a border match only if the
            // renderer looks at source neighbours beyond its own rectangle.
            s.at(x, y) = static_cast<uint8_t>((x / 3 + y * 5) % 16);
        }
    }
    // 1x1: one call of 1500 against pieces of 100
    Target whole(32, 1500, 3), pieces(32, 1500, 3);
    VideoRenderJob all = job_for(s, whole, 1500, 3, 0, 0, 0, 0);
    video_render_yuv_1x1_32(t, &all);
    for (int x = 0; x < 1500; x += 100) {
        VideoRenderJob piece = job_for(s, pieces, 100, 3, x, 0, x, 0);
        video_render_yuv_1x1_32(t, &piece);
    }
    // The whole byte vectors are compared, including the padding behind each line, which is zero
    // in both unless a renderer writes there.
    EXPECT_EQ(whole.bytes, pieces.bytes);

    // 2x2 from an odd target column: 2999 target pixels in one call
    Target whole2(32, 3000, 6), pieces2(32, 3000, 6);
    VideoRenderJob all2 = job_for(s, whole2, 2999, 6, 0, 0, 1, 0);
    video_render_yuv_2x2_32(t, &all2, 1);
    for (int x = 1; x < 3000; x += 200) {
        // Pieces start at odd columns 1, 201 and so on. The last starts at 2801 and is cut to 199
        // pixels to end at column 2999. Halving the start gives the right source column: 201 / 2 =
        // 100, whose second half belongs at target 201.
        int width = x + 200 <= 3000 ? 200 : 3000 - x;
        VideoRenderJob piece = job_for(s, pieces2, width, 6, x / 2, 0, x, 0);
        video_render_yuv_2x2_32(t, &piece, 1);
    }
    EXPECT_EQ(whole2.bytes, pieces2.bytes);
}

// --- edges of the draw buffer and the dispatch

TEST_F(PalRenderTest, NeighbourReadsStayInsideTheBuffer)
{
    install(32);
    VideoRenderColorTables *t = &canvas_->render_config->color_tables;
    Source s(5, 3);
    fill_pattern(s);
    // whole buffer: every kind reads one line above and below and columns
    // around; the sanitizer catches any read outside
    Target one(32, 5, 3), two(32, 10, 6);
    VideoRenderJob j1 = job_for(s, one, 5, 3, 0, 0, 0, 0);
    VideoRenderJob j2 = job_for(s, two, 10, 6, 0, 0, 0, 0);
    video_render_yuv_1x1_32(t, &j1);
    video_render_yuv_2x2_32(t, &j2, 1);
    video_render_pal_1x1_32(t, &j1);
    video_render_pal_2x2_32(t, &j2, 1);
    video_render_scale2x_32(t, &j2);
    // The far corner of each target, mapped from the last source pixel, must have been drawn.
    EXPECT_NE(one.get(4, 2), SENTINEL);
    EXPECT_NE(two.get(9, 5), SENTINEL);
}

TEST_F(RenderTest, DispatchClipsToTheDrawBuffer)
{
    Source s(8, 4);
    fill_pattern(s);
    tables(32);
    config_->render_mode = VIDEO_RENDER_RGB_1X1;
    struct Case {
        const char *what;
        int width, height, xs, ys, xt, yt;
        // The last column and line are inclusive. With -1 in all four fields no x or y from 0 on
        // satisfies the test below, so every pixel is expected to be untouched.
        int first_x, first_y, last_x, last_y; // drawn target pixels, or -1
    };
    // Clipping on one side moves or shortens the other: a source start of -3 drops three columns,
    // so source 0 lands on target 3 + 3 = 6. A start of 5 in a source 8 wide leaves three of the
    // ten columns.
    const Case cases[] = {
        {"negative first x", 6, 2, -3, 0, 3, 0, 6, 0, 8, 1},
        {"negative first line", 2, 4, 0, -2, 0, 2, 0, 4, 1, 5},
        {"past the right edge", 10, 1, 5, 1, 0, 0, 0, 0, 2, 0},
        {"past the last line", 1, 10, 0, 2, 0, 0, 0, 0, 0, 1},
        {"entirely outside", 3, 3, 20, 0, 0, 0, -1, -1, -1, -1},
        {"negative target", 4, 1, 2, 0, -2, 0, 0, 0, 1, 0},
        {"empty", 0, 3, 0, 0, 0, 0, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Target t(32, 12, 8);
        VideoRenderJob job = job_for(s, t, c.width, c.height, c.xs, c.ys, c.xt, c.yt);
        video_render_dispatch(config_, &job, 32);
        for (int y = 0; y < t.height; y++) {
            for (int x = 0; x < t.width; x++) {
                bool drawn = x >= c.first_x && x <= c.last_x && y >= c.first_y && y <= c.last_y;
                if (!drawn) {
                    ASSERT_EQ(t.get(x, y), SENTINEL) << x << "," << y;
                } else {
                    // Uses the unclipped start values, because clipping must not change which
                    // source pixel belongs to a target pixel. With a target start of -2 and a
                    // source start of 2, target 0 shows source 4.
                    int sx = c.xs + (x - c.xt), sy = c.ys + (y - c.yt);
                    ASSERT_EQ(t.get(x, y), host_of(32, s.get(sx, sy))) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(RenderTest, DispatchClipsDoubledRectanglesKeepingTheHalves)
{
    Source s(4, 2);
    fill_pattern(s);
    tables(32);
    config_->render_mode = VIDEO_RENDER_RGB_2X2;
    config_->double_scan = 1;
    // Mode 2x2 goes through a registered selector. The list outlives this fixture, so the test
    // clears it again at its end.
    video_render_register_2x2_plain();
    Target t(32, 16, 8);
    // target 1 would be the second half of source -1: after clipping the
    // rectangle starts with source 0 at target 2 and ends with source 3
    VideoRenderJob job = job_for(s, t, 14, 4, -1, 0, 1, 0);
    video_render_dispatch(config_, &job, 32);
    EXPECT_EQ(t.get(1, 0), SENTINEL);
    EXPECT_EQ(t.get(2, 0), host_of(32, s.get(0, 0)));
    EXPECT_EQ(t.get(3, 0), host_of(32, s.get(0, 0)));
    EXPECT_EQ(t.get(4, 0), host_of(32, s.get(1, 0)));
    // Target column x shows source -1 + (x >> 1) here: 9 gives 3, the last column, and 10 gives 4,
    // which lies outside the buffer and must stay undrawn.
    EXPECT_EQ(t.get(9, 0), host_of(32, s.get(3, 0)));
    EXPECT_EQ(t.get(10, 0), SENTINEL);
    EXPECT_EQ(t.get(3, 3), host_of(32, s.get(0, 1)));
    EXPECT_EQ(t.get(3, 4), SENTINEL);
    video_render_unregister_all();
}

// --- selection

class SelectTest : public RenderTest {
protected:
    void SetUp() override
    {
        // The base call allocates the configuration that render writes to; TearDown mirrors this
        // by freeing it last.
        RenderTest::SetUp();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        video_render_register_1x1_2x2();
        video_render_register_1x2();
        video_render_register_2x2_plain();
        // a diagonal that Scale2x smooths and 2x2 does not
        for (int i = 0; i < 4; i++) {
            source_.at(i, i) = 1;
        }
        for (unsigned int level = 0; level < 256; level++) {
            // Packs each level into its own byte of a 32-bit pixel: level 0x80 gives 0x800000,
            // 0x8000 and 0x80.
            video_render_set_rgb_levels(level, 0x010000u * level, 0x0100u * level, level);
        }
        video_color_rebuild_tables();
    }
    void TearDown() override
    {
        video_render_unregister_all();
        resources_shutdown();
        RenderTest::TearDown();
    }

    Target render(int mode, int depth, int scale2x, int double_scan)
    {
        tables(depth);
        config_->render_mode = mode;
        config_->scale2x = scale2x;
        config_->double_scan = double_scan;
        // An unsupported depth such as 15 still gets a 32-bit surface, so the caller can read the
        // sentinel back, while the dispatcher receives the depth as given.
        bool known = depth == 8 || depth == 16 || depth == 24 || depth == 32;
        Target t(known ? depth : 32, 8, 8);
        int sx = (mode == VIDEO_RENDER_PAL_2X2 || mode == VIDEO_RENDER_RGB_2X2) ? 2 : 1;
        int sy = (mode == VIDEO_RENDER_PAL_1X1 || mode == VIDEO_RENDER_RGB_1X1) ? 1 : 2;
        // The whole 4 x 4 source is drawn at the mode's scale, at most 8 x 8, which just fills the
        // target. The job's pointer into the target is used before the return and not kept.
        VideoRenderJob job = job_for(source_, t, 4 * sx, 4 * sy, 0, 0, 0, 0);
        video_render_dispatch(config_, &job, depth);
        return t;
    }

    Source source_{4, 4};
};

TEST_F(SelectTest, RendererByModeAndSettings)
{
    uint32_t one = host_of(32, 1), zero = host_of(32, 0);
    // mode 2 without PAL: Scale2x fills the corner between diagonal pixels
    EXPECT_EQ(render(VIDEO_RENDER_PAL_2X2, 32, 1, 1).get(2, 1), one);
    // Target (2, 1) is the lower left quarter of source (1, 0), a background pixel whose left and
    // lower neighbours are both 1. Scale2x fills it with 1, plain doubling keeps 0.
    EXPECT_EQ(render(VIDEO_RENDER_PAL_2X2, 32, 0, 1).get(2, 1), zero);
    // scan lines off: the first line of each pair is colour 0
    EXPECT_EQ(render(VIDEO_RENDER_PAL_2X2, 32, 0, 0).get(0, 0), zero);
    EXPECT_EQ(render(VIDEO_RENDER_PAL_2X2, 32, 0, 0).get(0, 1), one);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X2, 32, 0, 0).get(0, 0), zero);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X2, 32, 0, 1).get(0, 0), one);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_2X2, 32, 1, 1).get(2, 1), one);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X1, 32, 0, 0).get(1, 1), one);
    EXPECT_EQ(render(VIDEO_RENDER_PAL_1X1, 32, 0, 0).get(1, 1), one);

    // "PALScanLineShade" 0 switches scan lines off in modes 1 and 2 only
    resources_set_int("PALScanLineShade", 0);
    EXPECT_EQ(render(VIDEO_RENDER_PAL_2X2, 32, 0, 1).get(0, 0), zero);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_2X2, 32, 0, 1).get(0, 0), one);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X2, 32, 0, 1).get(0, 0), one);

    // no renderer for another depth or mode
    EXPECT_EQ(render(VIDEO_RENDER_PAL_1X1, 15, 0, 0).get(0, 0), SENTINEL);
    EXPECT_EQ(render(VIDEO_RENDER_NULL, 32, 0, 0).get(1, 1), SENTINEL);
}

TEST_F(SelectTest, PalChoosesIndexedOrYuvByDepthAndMode)
{
    resources_set_int("PALEmulation", 1);
    // the indexed renderers show physical colour 16 a + p, the YUV ones
    // compute from the tables (all zero here: black)
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        // Source (1, 1) and its neighbour above left are both 1, so the indexed renderers must
        // show entry 17, which differs from plain colour 1.
        uint32_t indexed = stored(depth, host_of(depth, 1 * 16 + 1));
        for (int pal_mode : {0, 1}) {
            resources_set_int("PALMode", pal_mode);
            // PALMode 1 asks for YUV, but at 8 and 24 bits the indexed renderer is expected all
            // the same.
            bool yuv = pal_mode == 1 && (depth == 16 || depth == 32);
            Target t1 = render(VIDEO_RENDER_PAL_1X1, depth, 0, 1);
            EXPECT_EQ(t1.get(1, 1) == indexed, !yuv) << "PALMode " << pal_mode;
            // Scale2x is switched on here and must have no effect: it would show colour 1 at this
            // pixel instead of entry 17.
            Target t2 = render(VIDEO_RENDER_PAL_2X2, depth, 1, 1);
            EXPECT_EQ(t2.get(2, 3) == indexed, !yuv) << "PALMode " << pal_mode;
        }
    }
}

TEST_F(SelectTest, NothingWithoutRegisteredSelectors)
{
    // TearDown unregisters once more afterwards, so that call also has to work when no selector is
    // left.
    video_render_unregister_all();
    EXPECT_EQ(render(VIDEO_RENDER_PAL_1X1, 32, 0, 0).get(1, 1), SENTINEL);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X2, 32, 0, 0).get(1, 1), SENTINEL);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_2X2, 32, 0, 0).get(1, 1), SENTINEL);
    EXPECT_EQ(render(VIDEO_RENDER_RGB_1X1, 32, 0, 0).get(1, 1), host_of(32, 1)) << "plain 1x1 needs no selector";
}

} // namespace
