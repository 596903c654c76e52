/*
 * Drives the raster code with a small fake chip and checks its draw buffer, its line cache and the
 * rectangles it sends to the canvas in memory. The fixture's start() registers settings, drawing
 * modes and geometry in the order a chip would, then draws two frames so that the cache is settled
 * and the list of refreshes is empty. A test then changes chip data or raster fields, draws lines
 * or frames and looks at pixel(), host_index() or refreshes(). The drawing callbacks have no
 * raster parameter, so they and the tests share the global raster, chip_pattern and chip_color.
 * Settings, palettes and viewports are tested with the same fixture.
 */
#include "video/raster/raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arch/canvas.h"
#include "core/cmdline.h"
#include "core/main.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate-texts.h"
#include "tests/support/testsupport.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

// --- a fake chip: one row of 8 character columns, each a pattern byte
// drawn in its colour over the background, the same on every graphics line.

constexpr unsigned int SCREEN_W = 96, SCREEN_H = 24;
constexpr unsigned int GFX_X = 16, GFX_Y = 8, GFX_W = 64, GFX_H = 8;
constexpr unsigned int TEXT_W = 8;
constexpr unsigned int FIRST_LINE = 4, LAST_LINE = 19;
// Pixels in the draw buffer beyond each end of the screen. Screen pixel x is at buffer column x +
// 8, the difference between xs and xt in the refresh checks.
constexpr unsigned int EXTRA_LEFT = 8, EXTRA_RIGHT = 8;
constexpr unsigned int CANVAS_W = SCREEN_W, CANVAS_H = LAST_LINE - FIRST_LINE + 1;

// Zeroed in SetUp for each test and shut down in TearDown.
Raster raster;
uint8_t chip_pattern[TEXT_W];
uint8_t chip_color[TEXT_W];
int foreground_calls;

// Bit 7 is the leftmost pixel. With foreground_only the clear bits are left alone, so a background
// painted earlier in several colours survives.
void draw_column(uint8_t *p, uint8_t pattern, uint8_t color, int background, bool foreground_only)
{
    for (int b = 0; b < 8; b++) {
        if (pattern & (0x80 >> b)) {
            p[b] = color;
        } else if (!foreground_only) {
            p[b] = static_cast<uint8_t>(background);
        }
    }
}

// First pixel of a column on the current line. line_ptr points to screen pixel 0, and xsmooth
// moves all columns to the right together.
uint8_t *column_ptr(unsigned int c)
{
    return raster.line_ptr + GFX_X + raster.xsmooth + 8 * c;
}

void text_draw_line(void)
{
    for (unsigned int c = 0; c < TEXT_W; c++) {
        draw_column(column_ptr(c), chip_pattern[c], chip_color[c], raster.background_color, false);
    }
}

// chip_data: background, then 8 patterns, then 8 colours
int text_fill_cache(RasterCache *e, int *xs, int *xe, int rr)
{
    uint8_t *d = e->chip_data;
    // The background is a key for the whole entry: if it differs, all columns count as changed,
    // even where pattern and colour are the same.
    if (d[0] != static_cast<uint8_t>(raster.background_color)) {
        d[0] = static_cast<uint8_t>(raster.background_color);
        rr = 1;
    }
    // A refill copies everything and reports columns 0 to 7 without comparing. It is requested by
    // the caller through rr or by the background check above.
    if (rr) {
        memcpy(d + 1, chip_pattern, TEXT_W);
        memcpy(d + 1 + TEXT_W, chip_color, TEXT_W);
        *xs = 0;
        *xe = TEXT_W - 1;
        return 1;
    }
    int changed = 0;
    for (int c = 0; c < static_cast<int>(TEXT_W); c++) {
        // Compares column by column and widens the span to cover the changes: if columns 2 and 5
        // differ, it becomes 2 to 5. The span is never narrowed, so the caller has to pass an
        // empty one, with *xs high and *xe low.
        if (d[1 + c] != chip_pattern[c] || d[1 + TEXT_W + c] != chip_color[c]) {
            d[1 + c] = chip_pattern[c];
            d[1 + TEXT_W + c] = chip_color[c];
            if (c < *xs) {
                *xs = c;
            }
            if (c > *xe) {
                *xe = c;
            }
            changed = 1;
        }
    }
    return changed;
}

// Draws from the copy in the cache entry and not from the chip's arrays. The fill function must
// have run before it, or old characters appear.
void text_draw_cached(RasterCache *e, int xs, int xe)
{
    for (int c = xs; c <= xe; c++) {
        draw_column(column_ptr(c), e->chip_data[1 + c], e->chip_data[1 + TEXT_W + c], e->chip_data[0], false);
    }
}

void text_draw_background(int xs, int xe)
{
    // xs and xe are pixels here, while the foreground function below is given character columns.
    raster_fill_span(&raster, xs, xe, raster.background_color);
}

void text_draw_foreground(int xs, int xe)
{
    // Lets a test see that a line was drawn in more than one part.
    foreground_calls++;
    for (int c = xs; c <= xe; c++) {
        // The background argument is 0 and has no effect, as only set bits are drawn.
        draw_column(column_ptr(c), chip_pattern[c], chip_color[c], 0, true);
    }
}

// idle: the graphics are all idle background
void idle_draw_line(void)
{
    raster_fill_span(&raster, GFX_X + raster.xsmooth, GFX_X + raster.xsmooth + GFX_W - 1,
                     raster.idle_background_color);
}

int idle_fill_cache(RasterCache *e, int *xs, int *xe, int rr)
{
    // The idle colour is all that idle graphics depend on, so one byte of the entry is enough. Any
    // change reports all columns.
    if (!rr && e->chip_data[0] == static_cast<uint8_t>(raster.idle_background_color)) {
        return 0;
    }
    e->chip_data[0] = static_cast<uint8_t>(raster.idle_background_color);
    *xs = 0;
    *xe = TEXT_W - 1;
    return 1;
}

void idle_draw_cached(RasterCache *e, int xs, int xe)
{
    // Turns columns into pixels, both ends included: columns 0 to 7 without smooth scrolling are
    // pixels 16 to 79.
    raster_fill_span(&raster, GFX_X + raster.xsmooth + 8 * xs, GFX_X + raster.xsmooth + 8 * xe + 7, e->chip_data[0]);
}

// A sprite is a 24-pixel bar (48 expanded) in its colour.
void sprites_draw(uint8_t *line_ptr, uint8_t *mask)
{
    (void)mask;
    RasterSpriteStatus *s = raster.sprite_status;
    for (unsigned int n = 0; n < s->num_sprites; n++) {
        // One mask bit per sprite; a sprite whose bit is clear is not drawn, whatever its
        // position.
        if (!(s->dma_msk & (1u << n))) {
            continue;
        }
        const RasterSprite &sp = s->sprites[n];
        int width = sp.x_expanded ? 48 : 24;
        for (int x = sp.x; x < sp.x + width; x++) {
            // Clips to the buffer line including the extra borders, pixels -8 to 103. A sprite may
            // hang over the screen edge, and without this test it would write into the
            // neighbouring lines.
            if (x >= -static_cast<int>(EXTRA_LEFT) && x < static_cast<int>(SCREEN_W + EXTRA_RIGHT)) {
                line_ptr[x] = static_cast<uint8_t>(sp.color);
            }
        }
    }
}

// Sixteen greys, so that a host pixel tells its palette index.
VideoChipColorEntry grey_entries[16];
// Only brightness differs between the entries. The fixture sets entry i to i * 16, which lets
// host_index() find an index from the red value alone.
const VideoChipColors GREYS = {16, grey_entries, 0.0f, 0.0f};

// A chip with nearly all features allowed. Tests change the fixture's copy later to take features
// away, which works because the raster reads the capabilities through a pointer.
VideoChipCap fake_cap(void)
{
    VideoChipCap cap = {};
    cap.dsize_allowed = 1;
    cap.dscan_allowed = 1;
    cap.scale2x_allowed = 1;
    cap.internal_palette_allowed = 1;
    cap.palemulation_allowed = 1;
    cap.external_palette_name = "fake";
    cap.single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
    cap.double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
    return cap;
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 16; i++) {
            grey_entries[i] = {static_cast<float>(i * 16), 0.0f, 0, nullptr};
        }
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        sysfile_init("C128");
        sysfile_set_search_path(dir_.path().c_str(), nullptr);
        palette_init();
        canvas_memory_set_depth(32);
        video_render_register_1x1_2x2();
        video_render_register_1x2();
        video_render_register_2x2_plain();
        // The callbacks and start() rely on zeroed fields, such as xsmooth, row_counter and
        // idle_state, which a previous test may have changed.
        memset(&raster, 0, sizeof raster);
        memset(chip_pattern, 0, sizeof chip_pattern);
        memset(chip_color, 0, sizeof chip_color);
        foreground_calls = 0;
        cap_ = fake_cap();
    }
    void TearDown() override
    {
        raster_sprite_status_destroy(&raster);
        raster_shutdown(&raster);
        video_color_set_canvas(nullptr);
        video_render_unregister_all();
        sysfile_shutdown();
        sysfile_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    // The chip's init, as the VIC-IIe does it.
    void start(bool sprites = false)
    {
        // Must come first: it registers the FAKE settings that the next line gives their defaults.
        // The raster keeps the address of cap_, so cap_ must live as long as the raster.
        ASSERT_EQ(raster_chip_resources_init("FAKE", &raster, &cap_), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        if (sprites) {
            // The kind of line cache is chosen before raster_init, with room for eight sprites or
            // for none.
            RasterSpriteStatus *s = raster_sprite_status_new(&raster, 8);
            raster_sprite_status_set_draw_function(s, sprites_draw);
            raster_enable_sprite_cache(&raster);
        } else {
            raster_use_plain_line_cache(&raster);
        }
        ASSERT_EQ(raster_init(&raster, 2), 0);
        // Mode 0 is the text mode. Mode 1 is the idle mode and has no background or foreground
        // function.
        raster_modes_register(&raster.modes, 0, text_fill_cache, text_draw_cached, text_draw_line,
                              text_draw_background, text_draw_foreground);
        raster_modes_register(&raster.modes, 1, idle_fill_cache, idle_draw_cached, idle_draw_line, nullptr, nullptr);
        ASSERT_EQ(raster_modes_set_idle_mode(&raster.modes, 1), 0);
        // The defaults were set before raster_init, so the cache setting is applied again now that
        // the raster is complete.
        ASSERT_EQ(resources_reapply("FAKEVideoCache"), 0);
        raster_set_geometry(&raster, CANVAS_W, CANVAS_H, SCREEN_W, SCREEN_H, GFX_W, GFX_H, TEXT_W, 1, GFX_X,
                            GFX_Y, 0, FIRST_LINE, LAST_LINE, EXTRA_LEFT, EXTRA_RIGHT);
        // The palette is computed from the chip colours, and it has to be there before the canvas
        // is realised.
        video_color_set_chip_colors(raster.canvas, &GREYS);
        ASSERT_EQ(video_color_update_palette(raster.canvas), 0);
        raster_set_window_title(&raster, "C128");
        ASSERT_EQ(raster_realize_canvas(&raster), 0);
        raster.display_ystart = GFX_Y;
        raster.display_ystop = GFX_Y + GFX_H;
        raster.display_xstart = GFX_X;
        raster.display_xstop = GFX_X + GFX_W;
        raster.border_color = 2;
        raster.background_color = 1;
        for (unsigned int c = 0; c < TEXT_W; c++) {
            // Bits 7 and 0 are always set and the low three bits hold the column, so column 3 is
            // 0x83 in colour 11. Columns differ in both pattern and colour, and a shift by a whole
            // column shows.
            chip_pattern[c] = static_cast<uint8_t>(0x81 | c);
            chip_color[c] = static_cast<uint8_t>(8 + c);
        }
        // the first frames draw everything; settle the cache
        frame();
        frame();
        clear();
    }

    static void lines(unsigned int count)
    {
        for (unsigned int i = 0; i < count; i++) {
            raster_draw_line(&raster);
        }
    }
    static void frame() { lines(SCREEN_H - raster.current_line); }
    // to the start of the given line of the frame
    static void to_line(unsigned int line)
    {
        // Goes on into the next frame if the line has already passed. The line must be below the
        // screen height, or the loop would never end.
        while (raster.current_line != line) {
            raster_draw_line(&raster);
        }
    }

    static std::vector<CanvasRefresh> refreshes()
    {
        size_t count = 0;
        const CanvasRefresh *r = canvas_memory_refreshes(raster.canvas, &count);
        // Returns a copy, so a result can still be examined after clear().
        return std::vector<CanvasRefresh>(r, r + count);
    }
    static void clear() { canvas_memory_clear_refreshes(raster.canvas); }

    // A screen pixel of the draw buffer.
    static uint8_t pixel(unsigned int x, unsigned int line)
    {
        const VideoDrawBuffer *db = raster.canvas->draw_buffer;
        // Counts screen lines from 0, including lines that are not displayed, and skips the extra
        // border on the left.
        return db->buffer[line * db->buffer_pitch + EXTRA_LEFT + x];
    }
    // The palette index a host pixel shows (the palette is 16 greys).
    static int host_index(unsigned int x, unsigned int y)
    {
        // Returns -1 where the canvas has no such pixel and -2 for a colour that is not in the
        // palette. Both differ from any index, so a comparison fails clearly.
        uint8_t rgb[3];
        if (canvas_memory_read_rgb(raster.canvas, x, y, rgb) < 0) {
            return -1;
        }
        const Palette *p = raster.canvas->palette;
        for (unsigned int i = 0; i < p->count; i++) {
            if (p->entries[i].red == rgb[0]) {
                return static_cast<int>(i);
            }
        }
        return -2;
    }

    test::TempDir dir_;
    VideoChipCap cap_;
};

// --- drawing

TEST_F(RasterTest, FullLineHasBordersBackgroundAndCharacters)
{
    start();
    unsigned int line = GFX_Y + 2;
    EXPECT_EQ(pixel(0, line), 2);
    EXPECT_EQ(pixel(GFX_X - 1, line), 2);
    EXPECT_EQ(pixel(GFX_X, line), 8) << "bit 7 of column 0";
    EXPECT_EQ(pixel(GFX_X + 1, line), 1) << "background";
    EXPECT_EQ(pixel(GFX_X + 8 * 3 + 6, line), 11) << "column 3 is $83 in colour 11";
    EXPECT_EQ(pixel(GFX_X + GFX_W, line), 2);
    EXPECT_EQ(pixel(SCREEN_W - 1, line), 2);
    EXPECT_EQ(pixel(5, GFX_Y - 1), 2) << "vertical border line";
    // and the host canvas shows it
    EXPECT_EQ(host_index(GFX_X + 8 * 3 + 6, line - FIRST_LINE), 11);
    EXPECT_STREQ(raster.viewport->title, "NUBO: C128 emulator");
}

TEST_F(RasterTest, BorderChangeSplitsALineAtItsPixel)
{
    start();
    struct Case {
        const char *what;
        unsigned int line;
        int where;
        unsigned int first_new; // first pixel in the new colour; SCREEN_W: none
        bool next_line_new;
    };
    // The new colour starts exactly at the given pixel. A position before the line acts from pixel
    // 0, and one at or beyond the end leaves this line alone and shows on the next.
    const Case cases[] = {
        {"left border of a graphics line", GFX_Y + 1, 10, 10, true},
        {"blank line", GFX_Y - 2, 50, 50, true},
        {"at position 0", GFX_Y + 3, 0, 0, true},
        {"before the line", GFX_Y - 3, -20, 0, true},
        {"at the line's end", GFX_Y + 4, static_cast<int>(SCREEN_W), SCREEN_W, true},
        {"far beyond the line", GFX_Y - 1, 500, SCREEN_W, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left colour 7 behind. Without the reset and a full frame the new
        // colour could not be told from the old.
        raster.border_color = 2;
        frame();
        to_line(c.line);
        raster_add_change_border(&raster, c.where, &raster.border_color, 7);
        raster_draw_line(&raster); // the line
        raster_draw_line(&raster); // the next one
        bool graphics = c.line >= GFX_Y && c.line < GFX_Y + GFX_H;
        for (unsigned int x = 0; x < SCREEN_W; x++) {
            // The window shows characters and background, not border, so the comparison covers the
            // two sides of it.
            if (graphics && x >= GFX_X && x < GFX_X + GFX_W) {
                continue;
            }
            ASSERT_EQ(pixel(x, c.line), x >= c.first_new ? 7 : 2) << x;
        }
        EXPECT_EQ(raster.border_color, 7);
        EXPECT_EQ(pixel(0, c.line + 1), c.next_line_new ? 7 : 2);
        // The canvas is checked after the rest of the frame, as drawing a line alone need not have
        // brought it to the host.
        frame();
        EXPECT_EQ(host_index(SCREEN_W - 1, c.line - FIRST_LINE), c.first_new < SCREEN_W ? 7 : 2);
    }
}

TEST_F(RasterTest, BorderChangeInsideTheWindowTakesEffectInTheRightBorder)
{
    start();
    to_line(GFX_Y + 1);
    // Pixel 40 lies inside the window, which ends at 79. The left border is already past, so the
    // first border pixel in the new colour is 80.
    raster_add_change_border(&raster, 40, &raster.border_color, 5);
    raster_draw_line(&raster);
    EXPECT_EQ(pixel(GFX_X - 1, GFX_Y + 1), 2);
    EXPECT_EQ(pixel(GFX_X + GFX_W, GFX_Y + 1), 5);
    EXPECT_EQ(pixel(GFX_X + 1, GFX_Y + 1), 1) << "the graphics are not painted over";
}

TEST_F(RasterTest, BackgroundAndForegroundChangesTakeEffectAtTheirPosition)
{
    start();
    to_line(GFX_Y + 2);
    // The change falls at pixel 36. Pixels 17 and 37 are both clear bits of their characters, in
    // columns 0 and 2, and so show the background before and after it.
    raster_add_change_background(&raster, GFX_X + 20, &raster.background_color, 4);
    static int marker;
    marker = 0;
    // Foreground changes can store into any int. A marker shows that the value was written when
    // the line was drawn, without affecting a pixel.
    raster_add_change_foreground(&raster, 5, &marker, 1);
    raster_draw_line(&raster);
    EXPECT_EQ(marker, 1);
    unsigned int line = GFX_Y + 2;
    EXPECT_EQ(pixel(GFX_X + 1, line), 1) << "background before the change";
    EXPECT_EQ(pixel(GFX_X + 21, line), 4) << "background after it";
    EXPECT_EQ(raster.background_color, 4);
    EXPECT_GT(foreground_calls, 1) << "the foreground was drawn in two parts";
}

TEST_F(RasterTest, ChangesOnAnOffScreenLineApplyWithoutDrawing)
{
    start();
    unsigned int line = FIRST_LINE - 2;
    to_line(line);
    uint8_t before = pixel(0, line);
    raster_add_change_border(&raster, 30, &raster.border_color, 9);
    EXPECT_EQ(raster.changes.have_on_this_line, 1);
    raster_draw_line(&raster);
    EXPECT_EQ(raster.border_color, 9);
    EXPECT_EQ(raster.changes.have_on_this_line, 0);
    EXPECT_EQ(pixel(0, line), before);
    EXPECT_EQ(pixel(40, line), before);
}

TEST_F(RasterTest, PointerChangesKeepTheWholePointer)
{
    start();
    static int object;
    void *slot = nullptr;
    to_line(GFX_Y + 1);
    // The pointer has its own kind of change because an int would lose its upper half on a 64-bit
    // platform.
    raster_add_ptr_change_foreground(&raster, 4, &slot, &object);
    EXPECT_EQ(slot, nullptr);
    raster_draw_line(&raster);
    EXPECT_EQ(slot, &object);
    // A change for the next line is stored once the current one is finished, so one call of
    // raster_draw_line is enough to see it.
    raster_add_ptr_change_next_line(&raster, &slot, nullptr);
    raster_draw_line(&raster);
    EXPECT_EQ(slot, nullptr);
    raster_add_ptr_change_border(&raster, -5, &slot, &object);
    EXPECT_EQ(slot, &object) << "before the line: stored at once";
}

TEST_F(RasterTest, AFloodOfChangesNeverOverflows)
{
    start();
    to_line(GFX_Y + 1);
    const int writes = 200000;
    for (int i = 0; i < writes; i++) {
        // Positions rise from 10 to 89 and many writes share one, as a program writing a register
        // without pause might do. The lists are limited to RASTER_CHANGES_MAX, so later writes
        // must be merged in a way that keeps the last value. Here that is 199999 & 15 = 15.
        raster_add_change_border(&raster, 10 + (i * 80) / writes, &raster.border_color, i & 15);
        raster_add_change_sprites(&raster, 5, &raster.xsmooth_color, 3);
    }
    EXPECT_LE(raster.changes.border.count, RASTER_CHANGES_MAX);
    EXPECT_LE(raster.changes.border.capacity, RASTER_CHANGES_MAX);
    raster_draw_line(&raster);
    EXPECT_EQ(raster.border_color, (writes - 1) & 15) << "the last write wins";
    EXPECT_EQ(raster.changes.border.count, 0u);
    EXPECT_EQ(pixel(SCREEN_W - 1, GFX_Y + 1), (writes - 1) & 15);
}

TEST_F(RasterTest, BlankLineWithBorderChangesIsRedrawnNextFrame)
{
    start();
    unsigned int line = GFX_Y - 2;
    to_line(line);
    raster_add_change_border(&raster, 40, &raster.border_color, 2); // same colour
    raster_draw_line(&raster);
    // 255 is no colour in use here, so the entry cannot match the border in the next frame and the
    // line is drawn again.
    EXPECT_EQ(raster.cache[line].border_color, 255);
    EXPECT_EQ(raster.cache[line].blank, 1);
    frame();
    clear();
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u) << "the line is drawn again although nothing changed";
    EXPECT_EQ(r[0].ys, line);
    EXPECT_EQ(r[0].height, 1u);
    clear();
    frame();
    EXPECT_TRUE(refreshes().empty());
}

// --- the line cache and the refresh

TEST_F(RasterTest, UnchangedCachedFrameSendsNoRectangle)
{
    start();
    EXPECT_EQ(raster.cache_enabled, 1);
    for (int i = 0; i < 3; i++) {
        frame();
        EXPECT_TRUE(refreshes().empty()) << "frame " << i;
    }
}

TEST_F(RasterTest, OneChangedCharacterSendsItsEightPixels)
{
    for (int xsmooth : {0, 3}) {
        SCOPED_TRACE(xsmooth);
        start();
        raster.xsmooth = xsmooth;
        raster.xsmooth_color = 1;
        frame();
        frame();
        clear();
        // 0x83 becomes 0xbf. Pixel 2 of the character turns from background into colour 11, which
        // is the pixel checked on the host below.
        chip_pattern[3] ^= 0x3c;
        frame();
        std::vector<CanvasRefresh> r = refreshes();
        ASSERT_EQ(r.size(), 1u);
        unsigned int x = GFX_X + 8 * 3 + xsmooth;
        // xs and ys count in the draw buffer, xt and yt on the canvas. With xsmooth 3 the
        // character starts at screen pixel 43, so xs is 51 and xt is 43. All eight graphics lines
        // share the pattern and are joined into one rectangle.
        EXPECT_EQ(r[0].xs, x + EXTRA_LEFT);
        EXPECT_EQ(r[0].xt, x);
        EXPECT_EQ(r[0].width, 8u);
        EXPECT_EQ(r[0].ys, GFX_Y);
        EXPECT_EQ(r[0].yt, GFX_Y - FIRST_LINE);
        EXPECT_EQ(r[0].height, GFX_H);
        EXPECT_EQ(host_index(x + 2, GFX_Y - FIRST_LINE), 11) << "the new pattern is on the canvas";
        // start() registers the settings and initialises the raster again in the next round, so
        // both must be taken down first. The last round leaves a fresh registry for TearDown.
        raster_sprite_status_destroy(&raster);
        raster_shutdown(&raster);
        memset(&raster, 0, sizeof raster);
        cmdline_shutdown();
        resources_shutdown();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
    }
}

TEST_F(RasterTest, FrameChangesRefillTheWholeLine)
{
    start();
    struct Case {
        const char *what;
        // A pointer to a member, so one loop can change, check and restore different raster
        // fields.
        int Raster::*field;
        int value;
        unsigned int x, width; // of the refreshed span
    };
    // The first three are conditions of the whole line, so all 96 pixels are sent. The background
    // is compared in text_fill_cache, which reports columns 0 to 7, so pixels 16 to 79 are sent.
    const Case cases[] = {
        {"row counter", &Raster::row_counter, 3, 0, SCREEN_W},
        {"xsmooth", &Raster::xsmooth, 2, 0, SCREEN_W},
        {"video mode", &Raster::idle_state, 1, 0, SCREEN_W},
        // a key of the chip's own data: its columns only
        {"background colour", &Raster::background_color, 6, GFX_X, GFX_W},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int old = raster.*c.field;
        raster.*c.field = c.value;
        frame();
        std::vector<CanvasRefresh> r = refreshes();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].xt, c.x);
        EXPECT_EQ(r[0].width, c.width);
        EXPECT_EQ(r[0].ys, GFX_Y);
        EXPECT_EQ(r[0].height, GFX_H);
        clear();
        frame();
        EXPECT_TRUE(refreshes().empty());
        // Putting the old value back is a change too. Its frame must be drawn and cleared, or the
        // next case would count it as its own.
        raster.*c.field = old;
        frame();
        clear();
    }
    // the border colour: graphics lines and blank lines alike
    raster.border_color = 3;
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].ys, FIRST_LINE);
    // Blank and graphics lines both depend on the border colour, and their equal spans join into
    // one rectangle of 16 lines.
    EXPECT_EQ(r[0].height, CANVAS_H);
}

TEST_F(RasterTest, WithoutTheCacheOnlyTheGraphicsAreSent)
{
    start();
    ASSERT_EQ(resources_set_int("FAKEVideoCache", 0), 0);
    // Switching the cache off asks for a full repaint. The two frames below use that up before the
    // lasting behaviour is measured.
    EXPECT_EQ(raster.force_repaint, 1);
    frame();
    frame();
    clear();
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    // Nothing is compared without the cache, so the graphics are sent in each frame even if
    // unchanged, but the border is not.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].xs, GFX_X + EXTRA_LEFT);
    EXPECT_EQ(r[0].width, GFX_W);
    EXPECT_EQ(r[0].ys, GFX_Y);
    EXPECT_EQ(r[0].height, GFX_H);
}

TEST_F(RasterTest, ForcedRepaintRefreshesTheWholeCanvas)
{
    start();
    raster_force_repaint(&raster);
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].xs, EXTRA_LEFT);
    // The rectangle starts at the first displayed line of the buffer and goes to row 0 of the
    // canvas; lines that are not displayed are not sent.
    EXPECT_EQ(r[0].ys, FIRST_LINE);
    EXPECT_EQ(r[0].xt, 0u);
    EXPECT_EQ(r[0].yt, 0u);
    EXPECT_EQ(r[0].width, CANVAS_W);
    EXPECT_EQ(r[0].height, CANVAS_H);
}

TEST_F(RasterTest, SkippedFramesReachTheHostWithTheNextShownFrame)
{
    start();
    raster_set_skip_frame(&raster, 1);
    // The pattern changes while the frame is skipped. If the cache took it as shown, the next
    // frame would find no difference and the host would never get it.
    chip_pattern[6] = 0xff;
    frame();
    EXPECT_TRUE(refreshes().empty());
    raster_set_skip_frame(&raster, 0);
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].xt, GFX_X + 8 * 6);
    EXPECT_EQ(r[0].width, 8u);

    clear();
    // The viewport's own switch must behave in the same way as skipping: nothing is sent while it
    // is off, and the change follows later.
    raster.viewport->update_canvas = 0;
    chip_pattern[1] = 0xff;
    frame();
    EXPECT_TRUE(refreshes().empty());
    raster.viewport->update_canvas = 1;
    frame();
    ASSERT_EQ(refreshes().size(), 1u);
}

TEST_F(RasterTest, PalEmulationWidensEveryRectangle)
{
    start();
    ASSERT_EQ(resources_set_int("PALEmulation", 1), 0);
    chip_pattern[3] = 0;
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    // The PAL renderer mixes neighbouring pixels, so a change reaches beyond its own character.
    // Four pixels are added on each side, giving 36 to 51 for a character at 40, and one line to
    // the height.
    EXPECT_EQ(r[0].xt, GFX_X + 8 * 3 - 4);
    EXPECT_EQ(r[0].width, 16u);
    EXPECT_EQ(r[0].height, GFX_H + 1);

    // at the canvas edges the rectangle is clipped
    clear();
    // A new border colour changes the whole canvas, which leaves no room to widen on any side.
    raster.border_color = 5;
    frame();
    r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].xt, 0u);
    EXPECT_EQ(r[0].xs, EXTRA_LEFT);
    EXPECT_EQ(r[0].width, CANVAS_W);
    EXPECT_EQ(r[0].yt, 0u);
    EXPECT_EQ(r[0].height, CANVAS_H);

    // a chip that does not allow PAL emulation is not widened
    cap_.palemulation_allowed = 0;
    clear();
    chip_pattern[3] = 0x18;
    frame();
    r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].width, 8u);
}

TEST_F(RasterTest, PalWideningNeverStartsBeforeTheDrawBuffer)
{
    // no extra border on the left, as the VDC has
    ASSERT_EQ(raster_chip_resources_init("FAKE", &raster, &cap_), 0);
    // start() is not used because it sets extra borders and a graphics window at pixel 16. Here
    // both are 0, so column 0 is also the first column of the draw buffer.
    ASSERT_EQ(resources_set_defaults(), 0);
    raster_use_plain_line_cache(&raster);
    ASSERT_EQ(raster_init(&raster, 2), 0);
    raster_modes_register(&raster.modes, 0, text_fill_cache, text_draw_cached, text_draw_line,
                          text_draw_background, text_draw_foreground);
    ASSERT_EQ(resources_reapply("FAKEVideoCache"), 0);
    // The canvas is 104 pixels wide for a screen of 96, so the screen is centred with 4 pixels to
    // the left of it.
    raster_set_geometry(&raster, SCREEN_W + 8, CANVAS_H, SCREEN_W, SCREEN_H, GFX_W, GFX_H, TEXT_W, 1, 0, GFX_Y,
                        0, FIRST_LINE, LAST_LINE, 0, 0);
    video_color_set_chip_colors(raster.canvas, &GREYS);
    ASSERT_EQ(video_color_update_palette(raster.canvas), 0);
    ASSERT_EQ(raster_realize_canvas(&raster), 0);
    ASSERT_EQ(raster.viewport->x_offset, 4u);
    raster.display_ystart = GFX_Y;
    raster.display_ystop = GFX_Y + GFX_H;
    raster.display_xstart = 0;
    raster.display_xstop = GFX_W;
    frame();
    frame();
    clear();
    ASSERT_EQ(resources_set_int("PALEmulation", 1), 0);
    chip_pattern[0] = 0x55;
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    // Four pixels to the left would be column -4 of the buffer. The start stays at 0 and the
    // canvas position at 4, so the widening adds pixels on the right side alone and the width is
    // 12.
    EXPECT_EQ(r[0].xs, 0u) << "clamped at the first column";
    EXPECT_EQ(r[0].xt, 4u);
    EXPECT_EQ(r[0].width, 8u + 4u);
}

// --- sprites and the line cache

TEST_F(RasterTest, MovedSpriteSendsItsOldAndNewSpans)
{
    start(true);
    RasterSpriteStatus *s = raster.sprite_status;
    s->sprites[0].x = 20;
    s->sprites[0].color = 6;
    // The tests that draw frames set new_dma_msk and leave it to the raster to take it over. It
    // needs a frame to show, hence the two frames before the check.
    s->new_dma_msk = 1;
    frame();
    frame();
    clear();
    EXPECT_EQ(pixel(20, GFX_Y + 1), 6);
    frame();
    EXPECT_TRUE(refreshes().empty()) << "a sprite that stands still sends nothing";

    s->sprites[0].x = 44;
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_LE(r[0].xt, 20u);
    // The rectangle has to cover the old sprite from 20 and the new one up to 68. If it covered
    // just the new one, the old image would stay on the host.
    EXPECT_GE(r[0].xt + r[0].width, 44u + 24u);
    // Pixel 23 is bit 0 of column 0, which is set, so colour 8 is back where the sprite was.
    EXPECT_EQ(pixel(23, GFX_Y + 1), 8) << "the old position shows the characters again";
    EXPECT_EQ(pixel(44, GFX_Y + 1), 6);

    // the span of the comparison itself: old start to new end
    RasterCache entry = raster.cache[GFX_Y + 1];
    int xs = 0, xe = 0;
    s->sprites[0].x = 60;
    EXPECT_EQ(raster_update_sprite_cache(&raster, &entry, &xs, &xe), 1);
    EXPECT_EQ(xs, 44);
    // The end is the sprite's start plus its width, 60 + 24, which is one pixel beyond the last.
    EXPECT_EQ(xe, 84);
    EXPECT_EQ(raster_update_sprite_cache(&raster, &entry, &xs, &xe), 0) << "nothing changed since";
}

TEST_F(RasterTest, SpriteCacheSpans)
{
    start(true);
    RasterSpriteStatus *s = raster.sprite_status;
    // An empty entry stands for a line without sprites, so the first step counts as a sprite
    // appearing.
    RasterCache entry = {};
    int xs = 0, xe = 0;
    struct Step {
        const char *what;
        void (*change)(RasterSpriteStatus *);
        int changed, xs, xe;
    };
    // The steps share one entry and each compares with the one before, so their order matters. The
    // span covers the old and the new sprite and is clipped to the screen: -10 + 24 gives 0 to 14,
    // and 70 + 48 = 118 ends at 95. Without a change the span is empty, with 96 as start and 0 as
    // end.
    const Step steps[] = {
        {"appears", [](RasterSpriteStatus *st) { st->dma_msk = 2; st->sprites[1].x = -10; }, 1, 0, 14},
        {"same", [](RasterSpriteStatus *) {}, 0, static_cast<int>(SCREEN_W), 0},
        {"colour", [](RasterSpriteStatus *st) { st->sprites[1].color = 4; }, 1, 0, 14},
        {"data", [](RasterSpriteStatus *st) { st->sprite_data[1] = 0xff00ff; }, 1, 0, 14},
        {"expanded", [](RasterSpriteStatus *st) { st->sprites[1].x_expanded = 1; st->sprites[1].x = 70; }, 1, 0,
         static_cast<int>(SCREEN_W) - 1},
        {"expanded one disappears", [](RasterSpriteStatus *st) { st->dma_msk = 0; }, 1, 70,
         static_cast<int>(SCREEN_W) - 1},
        {"gone", [](RasterSpriteStatus *) {}, 0, static_cast<int>(SCREEN_W), 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s);
        EXPECT_EQ(raster_update_sprite_cache(&raster, &entry, &xs, &xe), step.changed);
        EXPECT_EQ(xs, step.xs);
        EXPECT_EQ(xe, step.xe);
    }
    // 48 pixels from 10 fit the screen: the whole expanded span
    s->dma_msk = 2;
    s->sprites[1].x = 10;
    raster_update_sprite_cache(&raster, &entry, &xs, &xe);
    // A sprite that is gone is measured by the width stored in the entry: 10 + 48 = 58.
    s->dma_msk = 0;
    EXPECT_EQ(raster_update_sprite_cache(&raster, &entry, &xs, &xe), 1);
    EXPECT_EQ(xs, 10);
    EXPECT_EQ(xe, 58);
}

TEST_F(RasterTest, LineWithSpriteRedrawsWholeWithoutTheCache)
{
    start(true);
    ASSERT_EQ(resources_set_int("FAKEVideoCache", 0), 0);
    raster.sprite_status->new_dma_msk = 1;
    raster.sprite_status->sprites[0].x = 30;
    frame();
    frame();
    clear();
    frame();
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    // Without the cache a line of graphics alone sends its 64 pixels. A sprite may lie over the
    // border as well, so a line with one is sent from end to end.
    EXPECT_EQ(r[0].width, SCREEN_W);
}

// --- geometry and viewport

TEST_F(RasterTest, ShrinkingGeometryUnderTheCurrentLineIsSafe)
{
    start();
    to_line(20);
    raster_set_geometry(&raster, CANVAS_W, 8, SCREEN_W, 12, GFX_W, 4, TEXT_W, 1, GFX_X, 4, 0, 2, 9, EXTRA_LEFT,
                        EXTRA_RIGHT);
    raster_draw_line(&raster);
    EXPECT_EQ(raster.current_line, 0u);
    frame();
    EXPECT_EQ(raster.canvas->draw_buffer->buffer_height, 12u);
}

TEST_F(RasterTest, ViewportCentresOrPlacesTheWindow)
{
    start();
    // the factory window: graphics centred, 4 lines of border above
    EXPECT_EQ(raster.viewport->first_line, FIRST_LINE);
    EXPECT_EQ(raster.viewport->last_line, LAST_LINE);
    EXPECT_EQ(raster.viewport->first_x, 0u);

    struct Case {
        const char *what;
        unsigned int width, height, first_displayed, last_displayed;
        unsigned int x_offset, y_offset, first_x, first_line, last_line;
    };
    const Case cases[] = {
        {"larger canvas", 120, 30, 2, 21, 12, 3, 0, 0, SCREEN_H - 1},
        {"narrower canvas", 80, 16, FIRST_LINE, LAST_LINE, 0, 0, 8, 4, 19},
        {"sticks out at the top", 96, 16, 6, 21, 0, 0, 0, 6, 21},
        {"sticks out at both ends", 96, 16, 5, 18, 0, 0, 0, 4, 19},
        {"much narrower than the graphics margin", 94, 16, FIRST_LINE, LAST_LINE, 0, 0, 1, 4, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        raster_set_geometry(&raster, c.width, c.height, SCREEN_W, SCREEN_H, GFX_W, GFX_H, TEXT_W, 1, GFX_X, GFX_Y,
                            0, c.first_displayed, c.last_displayed, EXTRA_LEFT, EXTRA_RIGHT);
        video_viewport_recenter(raster.canvas);
        EXPECT_EQ(raster.viewport->x_offset, c.x_offset);
        EXPECT_EQ(raster.viewport->y_offset, c.y_offset);
        EXPECT_EQ(raster.viewport->first_x, c.first_x);
        EXPECT_EQ(raster.viewport->first_line, c.first_line);
        EXPECT_EQ(raster.viewport->last_line, c.last_line);
        CanvasSurface s;
        ASSERT_EQ(canvas_memory_surface(raster.canvas, &s), 0);
        EXPECT_EQ(s.width, c.width) << "the host canvas follows";
    }
}

TEST_F(RasterTest, ForceRepaintAllReinstallsAndResizes)
{
    start();
    clear();
    // The canvas is refreshed inside the call; no frame is drawn before the check.
    EXPECT_EQ(raster_force_repaint_all(), 0);
    EXPECT_EQ(raster.force_repaint, 1);
    ASSERT_FALSE(refreshes().empty());
}

// --- start modes

// Sets a start-mode flag for the scope.
struct ModeFlag {
    // The flags are globals of the program. The destructor clears them even when an ASSERT leaves
    // the test early, so later tests are not affected. It must be created before start(), as the
    // mode decides how the canvas is set up.
    int *flag;
    explicit ModeFlag(int *f) : flag(f) { *flag = 1; }
    ~ModeFlag() { *flag = 0; }
};

TEST_F(RasterTest, ConsoleModeRendersIntoTheMemoryCanvas)
{
    ModeFlag console(&console_mode);
    start();
    CanvasSurface s;
    EXPECT_EQ(canvas_memory_surface(raster.canvas, &s), 0);
    chip_pattern[2] = 0;
    frame();
    EXPECT_EQ(refreshes().size(), 1u);
    std::string contents;
    for (int i = 0; i < 16; i++) {
        // One line for each of the 16 entries, since a file with any other number is refused.
        contents += "40 40 40 0\n";
    }
    test::write_file(dir_.file("fake.ypl"), contents);
    // The name "fake" comes from external_palette_name in the capabilities and is found as
    // fake.ypl in the search path.
    EXPECT_EQ(resources_set_int("FAKEExternalPalette", 1), 0);
    EXPECT_EQ(raster.canvas->palette->entries[3].red, 0x40) << "palette files load in console mode";
}

TEST_F(RasterTest, SidPlayerModeHasNoHostOutput)
{
    ModeFlag sid_player(&sid_player_mode);
    start();
    CanvasSurface s;
    // No canvas is created in this mode, yet the raster still has to run through its frames
    // without one.
    EXPECT_EQ(canvas_memory_surface(raster.canvas, &s), -1);
    EXPECT_EQ(raster.canvas->created, 0);
    chip_pattern[2] = 0;
    frame();
    EXPECT_TRUE(refreshes().empty());
    // No fake.ypl was written here. In the other modes this would be an error, so success shows
    // that the file was not looked for.
    EXPECT_EQ(resources_set_int("FAKEExternalPalette", 1), 0) << "no palette file is read";
}

// --- settings and options

const VideoChipCap VICII_CAP = {1, 0, 0, 0, 1, 0, 1, 1, 1, "default", {1, 1, 1}, {2, 2, 2}, 0, nullptr};
const VideoChipCap VDC_CAP = {1, 1, 0, 0, 1, 0, 0, 0, 0, "vdc_deft", {1, 1, 3}, {1, 2, 4}, 0, nullptr};

TEST_F(RasterTest, ChipSettingsWithFactoryValues)
{
    struct Case {
        const char *prefix;
        const VideoChipCap *cap;
        std::vector<std::pair<std::string, int>> ints;
        std::vector<std::string> absent;
        const char *palette;
    };
    const Case cases[] = {
        {"VICII", &VICII_CAP,
         {{"VideoCache", 1}, {"DoubleScan", 1}, {"Scale2x", 0}, {"DoubleSize", 0}, {"ExternalPalette", 0}},
         {"HwScale"},
         "default"},
        {"VDC", &VDC_CAP, {{"VideoCache", 1}, {"DoubleScan", 1}, {"DoubleSize", 1}}, {"HwScale", "Scale2x", "ExternalPalette"},
         "vdc_deft"},
    };
    // the registry keeps the setters of both chips until it shuts down
    static Raster chips[2];
    for (int i = 0; i < 2; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.prefix);
        Raster &chip = chips[i];
        chip = Raster{};
        ASSERT_EQ(raster_chip_resources_init(c.prefix, &chip, c.cap), 0);
        // This sets the defaults of all registered settings, so in the second round it also calls
        // the setters of the first chip.
        ASSERT_EQ(resources_set_defaults(), 0);
        for (const auto &[suffix, value] : c.ints) {
            int v = -1;
            ASSERT_EQ(resources_get_int((c.prefix + suffix).c_str(), &v), 0) << suffix;
            EXPECT_EQ(v, value) << suffix;
        }
        for (const std::string &suffix : c.absent) {
            int v;
            // A setting is registered only if the chip has the capability, so the lookup itself
            // must fail.
            EXPECT_EQ(resources_get_int((c.prefix + suffix).c_str(), &v), -1) << suffix;
        }
        const char *palette = nullptr;
        ASSERT_EQ(resources_get_string((std::string(c.prefix) + "PaletteFile").c_str(), &palette), 0);
        EXPECT_STREQ(palette, c.palette);
        EXPECT_EQ(chip.canvas->render_config->external_palette, c.cap->internal_palette_allowed ? 0 : 1)
            << "without the choice the palette file is always used";
        EXPECT_STREQ(chip.canvas->render_config->external_palette_name, c.palette);
    }
    // The settings point into the two rasters, so the registry goes before they are shut down. It
    // is then started again because TearDown closes it once more.
    resources_shutdown();
    ASSERT_EQ(resources_init("C128"), 0);
    raster_shutdown(&chips[0]);
    raster_shutdown(&chips[1]);
}

TEST_F(RasterTest, ChipOptionsByCapability)
{
    ASSERT_EQ(raster_chip_cmdline_options_init("VICII", &VICII_CAP), 0);
    ASSERT_EQ(raster_chip_cmdline_options_init("VDC", &VDC_CAP), 0);
    struct Case {
        const char *option;
        bool present;
        const char *setting;
        int value;
    };
    // The minus form switches a feature on and the plus form switches it off. The palette pair is
    // different: two minus options set the same ExternalPalette setting to 0 and 1.
    const Case cases[] = {
        {"-VICIIvcache", true, "VICIIVideoCache", 1}, {"+VICIIvcache", true, "VICIIVideoCache", 0},
        {"-VICIIdsize", true, "VICIIDoubleSize", 1},  {"+VICIIdsize", true, "VICIIDoubleSize", 0},
        {"-VICIIdscan", true, "VICIIDoubleScan", 1},  {"+VICIIdscan", true, "VICIIDoubleScan", 0},
        {"-VICIIscale2x", true, "VICIIScale2x", 1},   {"+VICIIscale2x", true, "VICIIScale2x", 0},
        {"-VICIIintpal", true, "VICIIExternalPalette", 0}, {"-VICIIextpal", true, "VICIIExternalPalette", 1},
        {"-VICIIhwscale", false, nullptr, 0},         {"-VDCvcache", true, "VDCVideoCache", 1},
        {"+VDCvcache", true, "VDCVideoCache", 0},     {"-VDCdsize", true, "VDCDoubleSize", 1},
        {"-VDCdscan", true, "VDCDoubleScan", 1},      {"-VDCscale2x", false, nullptr, 0},
        {"-VDCintpal", false, nullptr, 0},            {"-VDCextpal", false, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        int ambiguous = 0;
        const CmdlineOption *o = cmdline_find_option(c.option, &ambiguous);
        if (!c.present) {
            // The lookup may return a different option that resembles the name, so an absent
            // option is one that has no exact match.
            EXPECT_TRUE(o == nullptr || strcmp(o->name, c.option) != 0);
            continue;
        }
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->name, c.option);
        EXPECT_STREQ(o->resource_name, c.setting);
        EXPECT_EQ(o->need_arg, 0);
        EXPECT_EQ(o->resource_value, resource_value_int(c.value));
        EXPECT_NE(o->description_id, 0);
    }
    // These two take a file name as an argument and so exist for both chips, while the switches
    // above need none.
    for (const char *name : {"-VICIIpalette", "-VDCpalette"}) {
        const CmdlineOption *o = cmdline_find_option(name, nullptr);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->need_arg, 1);
        EXPECT_EQ(o->param_text_id, TEXT_NAME_PARAM);
    }
}

TEST_F(RasterTest, VideoCacheSettingNegativeKeepsValueButRepaints)
{
    start();
    EXPECT_EQ(raster.force_repaint, 0);
    // A negative value stands for "apply again": the call succeeds, the stored 1 stays and a
    // repaint is requested.
    ASSERT_EQ(resources_set_int("FAKEVideoCache", -1), 0);
    int v = -1;
    resources_get_int("FAKEVideoCache", &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(raster.cache_enabled, 1);
    EXPECT_EQ(raster.force_repaint, 1);
}

TEST_F(RasterTest, DoubleSizeDoublesByCapability)
{
    start();
    CanvasSurface s;
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 1), 0);
    EXPECT_EQ(raster.canvas->render_config->render_mode, VIDEO_RENDER_PAL_2X2);
    EXPECT_EQ(raster.canvas->render_config->double_size_x, 1);
    ASSERT_EQ(canvas_memory_surface(raster.canvas, &s), 0);
    EXPECT_EQ(s.width, 2 * CANVAS_W);
    EXPECT_EQ(s.height, 2 * CANVAS_H);
    frame();
    EXPECT_EQ(host_index(2 * (GFX_X + 8 * 3 + 6) + 1, 2 * (GFX_Y + 2 - FIRST_LINE) + 1), 11);

    // lines only, as the VDC
    cap_.double_mode = {1, 2, VIDEO_RENDER_RGB_1X2};
    // The setting is 1 already. Turning it off and on makes the setter read the changed
    // capability.
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 0), 0);
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 1), 0);
    EXPECT_EQ(raster.canvas->render_config->render_mode, VIDEO_RENDER_RGB_1X2);
    EXPECT_EQ(raster.canvas->render_config->double_size_x, 0);
    EXPECT_EQ(raster.canvas->render_config->double_size_y, 1);
    ASSERT_EQ(canvas_memory_surface(raster.canvas, &s), 0);
    EXPECT_EQ(s.width, CANVAS_W);
    EXPECT_EQ(s.height, 2 * CANVAS_H);

    // a 2x2 mode without horizontal doubling falls back
    cap_.double_mode = {2, 2, VIDEO_RENDER_RGB_2X2};
    // The canvas is 96 pixels wide, more than this limit, so the width may not be doubled. A
    // renderer that needs both directions cannot be used then, and the one that doubles lines
    // alone takes its place.
    cap_.dsize_limit_width = 10;
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 0), 0);
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 1), 0);
    EXPECT_EQ(raster.canvas->render_config->render_mode, VIDEO_RENDER_RGB_1X2);
}

TEST_F(RasterTest, DoubleScanAndScale2xRepaintWithoutResizing)
{
    start();
    ASSERT_EQ(resources_set_int("FAKEDoubleSize", 1), 0);
    // Doubling the size has sent rectangles of its own. They are removed so that the next one
    // counted comes from the scan setting.
    clear();
    ASSERT_EQ(resources_set_int("FAKEDoubleScan", 0), 0);
    std::vector<CanvasRefresh> r = refreshes();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].width, CANVAS_W);
    EXPECT_EQ(raster.canvas->render_config->double_scan, 0);
    clear();
    ASSERT_EQ(resources_set_int("FAKEScale2x", 1), 0);
    // The refresh comes from the setter, as no frame is drawn here. The size on the host stays at
    // twice the canvas.
    EXPECT_EQ(refreshes().size(), 1u);
    EXPECT_EQ(raster.canvas->render_config->scale2x, 1);
    CanvasSurface s;
    ASSERT_EQ(canvas_memory_surface(raster.canvas, &s), 0);
    EXPECT_EQ(s.width, 2 * CANVAS_W);
}

TEST_F(RasterTest, ExternalPaletteWithMissingFileKeepsTheColours)
{
    start();
    Palette *before = raster.canvas->palette;
    uint8_t grey = before->entries[5].red;
    // fake.ypl does not exist yet, so the setting is refused. The palette must be the same object
    // with the same colours, and not a half-loaded replacement.
    EXPECT_EQ(resources_set_int("FAKEExternalPalette", 1), -1);
    EXPECT_EQ(raster.canvas->palette, before);
    EXPECT_EQ(raster.canvas->palette->entries[5].red, grey);

    std::string contents;
    for (int i = 0; i < 16; i++) {
        contents += "10 20 30 0\n";
    }
    test::write_file(dir_.file("fake.ypl"), contents);
    // The same call succeeds once the file is there, so the earlier failure has not blocked the
    // setting.
    EXPECT_EQ(resources_set_int("FAKEExternalPalette", 1), 0);
    EXPECT_EQ(raster.canvas->palette->entries[5].green, 0x20);
    // Changing the name loads at once while the external palette is in use. A missing file is
    // reported, and the colours from the previous file remain.
    EXPECT_EQ(resources_set_string("FAKEPaletteFile", "other"), -1);
    EXPECT_EQ(raster.canvas->palette->entries[5].green, 0x20);
}

} // namespace
