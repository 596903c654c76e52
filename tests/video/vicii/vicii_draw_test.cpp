// VIC-IIe draw modes: the callbacks on a prepared chip state and line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "video/vicii/vicii-draw.h"
#include "video/vicii/vicii-internal.h"

namespace {

// The parts add up: 104 pixels before the visible area, 384 visible and 16 after it make 504,
// which is 63 cycles of 8 pixels.
constexpr int EXTRA_LEFT = 104;
constexpr int LINE_PIXELS = 504;
constexpr int GFX_X = 32;
constexpr int BG = 6; // $D021
constexpr int EXT[3] = {2, 3, 4}; // $D022-$D024

// The draw code works on the global vicii, so the fixture swaps in a blank state wired to its own
// buffers and puts the earlier one back afterwards. The pointers set here lead into members of the
// test object and hold only during the test. vicii_draw_modes_init fills the mode table, whose
// entries the tests call through mode().
class ViciiDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = std::make_unique<ViciiState>(vicii);
        vicii = ViciiState{};
        geometry.screen_width = 384;
        geometry.screen_height = 312;
        geometry.gfx_width = 320;
        geometry.gfx_height = 200;
        geometry.text_width = 40;
        geometry.text_height = 25;
        geometry.gfx_x = GFX_X;
        geometry.gfx_y = 51;
        geometry.extra_left = EXTRA_LEFT;
        geometry.extra_right = 16;
        Raster *raster = &vicii.raster;
        raster->geometry = &geometry;
        raster->modes.count = VICII_NUM_VMODES;
        raster->modes.entries = entries;
        raster->modes.idle_mode = VICII_IDLE_MODE;
        // $EE is no colour number (those end at 15), so a pixel the draw code leaves untouched
        // cannot match an expected one.
        line.assign(LINE_PIXELS, 0xee);
        raster->line_ptr = line.data() + EXTRA_LEFT;
        raster->background_color = BG;
        raster->idle_background_color = BG;
        raster->xsmooth_color = BG;
        vicii.screen_border_width = 32;
        vicii.cycles_per_line = 63;
        vicii.line_width = LINE_PIXELS;
        for (int k = 0; k < 3; k++) {
            vicii.ext_background_color[k] = EXT[k];
        }
        memset(chargen, 0, sizeof chargen);
        memset(bitmap, 0, sizeof bitmap);
        vicii.chargen_ptr = chargen;
        vicii.bitmap_low_ptr = bitmap;
        vicii.bitmap_high_ptr = bitmap + 0x1000;
        mask_copy.assign(RASTER_MASK_SIZE, 0);
        entry = RasterCache{};
        entry.mask_copy = mask_copy.data();
        vicii_draw_modes_init();
    }

    void TearDown() override { vicii = *saved; }

    const RasterModeEntry &mode(int m) const { return entries[m]; }

    // the pixels of column i and its mask byte
    std::vector<int> cell(int i) const
    {
        std::vector<int> out;
        for (int p = 0; p < 8; p++) {
            out.push_back(vicii.raster.line_ptr[GFX_X + vicii.raster.xsmooth + 8 * i + p]);
        }
        return out;
    }
    int live_mask(int i) const { return vicii.raster.fg_mask[vicii_draw_mask_column0() + i]; }
    int cached_mask(int i) const { return mask_copy[static_cast<size_t>(vicii_draw_mask_column0() + i)]; }

    // every column the same matrix byte, colour and character/bitmap byte
    void fill_row(int m, int c, uint8_t f)
    {
        for (int i = 0; i < 40; i++) {
            vicii.vbuf[i] = static_cast<uint8_t>(m);
            vicii.cbuf[i] = static_cast<uint8_t>(c);
        }
        // Just the current row of the 256 characters is written, so row_counter must have its
        // final value first. Filling all characters and the whole bitmap makes f the graphics byte
        // whatever the matrix byte or the memory pointer choose.
        for (int ch = 0; ch < 256; ch++) {
            chargen[ch * 8 + vicii.raster.row_counter] = f;
        }
        memset(bitmap, f, sizeof bitmap);
    }

    std::unique_ptr<ViciiState> saved;
    VideoGeometry geometry{};
    RasterModeEntry entries[VICII_NUM_VMODES]{};
    std::vector<uint8_t> line;
    uint8_t chargen[4096];
    uint8_t bitmap[0x2000];
    std::vector<uint8_t> mask_copy;
    RasterCache entry{};
};

// One cell and what it must look like. Multicolour bytes are read as pairs: $1B is 00 01 10 11,
// which in text with colour 9 gives background 6, $D022 (2), $D023 (3) and 9 & 7 = 1, each two
// pixels wide. Pairs 00 and 01 count as background in the mask, 10 and 11 as foreground, hence
// $0F.
struct CellCase {
    const char *what;
    int mode;
    int m; // matrix byte
    int c; // colour nibble
    uint8_t f; // character or bitmap byte
    int pixels[8];
    int mask;
};

// In extended text the top two bits of the matrix byte pick the background and the rest the
// character: $81 is selector 2 and character 1. The multicolour bitmap takes pair 01 from the high
// nibble of $5A (5), 10 from the low one (10) and 11 from the colour nibble (9). Modes 5 to 7 draw
// black but still give a mask, read by pairs or by bits.
const CellCase cell_cases[] = {
    {"standard text $81 in colour 1", 0, 1, 1, 0x81, {1, 6, 6, 6, 6, 6, 6, 1}, 0x81},
    {"multicolour text, colour 9, $1B", 1, 1, 9, 0x1b, {6, 6, 2, 2, 3, 3, 1, 1}, 0x0f},
    {"multicolour text, hires cell in colour 1", 1, 1, 1, 0x81, {1, 6, 6, 6, 6, 6, 6, 1}, 0x81},
    {"multicolour text, colour 15 draws colour 7", 1, 1, 15, 0xc0, {7, 7, 6, 6, 6, 6, 6, 6}, 0xc0},
    {"hires bitmap, colours from the matrix", 2, 0x5a, 0, 0xf0, {5, 5, 5, 5, 10, 10, 10, 10}, 0xf0},
    {"multicolour bitmap, four pairs", 3, 0x5a, 9, 0x1b, {6, 6, 5, 5, 10, 10, 9, 9}, 0x0f},
    {"extended text, selector 0", 4, 0x01, 1, 0x81, {1, 6, 6, 6, 6, 6, 6, 1}, 0x81},
    {"extended text, selector 2 is $D023", 4, 0x81, 1, 0x81, {1, 3, 3, 3, 3, 3, 3, 1}, 0x81},
    {"ECM + MCM text, multicolour kind", 5, 0x41, 9, 0x1b, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0f},
    {"ECM + MCM text, hires kind", 5, 0x41, 1, 0x1b, {0, 0, 0, 0, 0, 0, 0, 0}, 0x1b},
    {"ECM + BMM", 6, 0x5a, 0, 0x81, {0, 0, 0, 0, 0, 0, 0, 0}, 0x81},
    {"ECM + BMM + MCM", 7, 0x5a, 0, 0x1b, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0f},
};

std::vector<int> expected_pixels(const CellCase &c)
{
    return std::vector<int>(c.pixels, c.pixels + 8);
}

} // namespace

TEST_F(ViciiDraw, DrawLineGivesPixelsAndMaskOfEveryMode)
{
    for (const CellCase &c : cell_cases) {
        SCOPED_TRACE(c.what);
        fill_row(c.m, c.c, c.f);
        vicii.raster.video_mode = c.mode;
        mode(c.mode).draw_line();
        for (int i : {0, 17, 39}) {
            EXPECT_EQ(cell(i), expected_pixels(c)) << "column " << i;
            EXPECT_EQ(live_mask(i), c.mask) << "column " << i;
        }
    }
}

TEST_F(ViciiDraw, CachedDrawMatchesLiveDraw)
{
    for (const CellCase &c : cell_cases) {
        SCOPED_TRACE(c.what);
        fill_row(c.m, c.c, c.f);
        vicii.raster.video_mode = c.mode;
        // The span starts inverted, so the 0 and 39 checked below can only have been written by
        // fill_cache. With 1 as its last argument it reports the whole row.
        int xs = 40;
        int xe = 0;
        ASSERT_EQ(mode(c.mode).fill_cache(&entry, &xs, &xe, 1), 1);
        EXPECT_EQ(xs, 0);
        EXPECT_EQ(xe, 39);
        // the live state changes after the fill: the cached draw must not
        // see it
        fill_row(0, 0, 0);
        // BG was 6 when the entry was filled. If draw_cached read the live colour, background
        // pixels would come out 0. BG is put back because the next case's fill takes its colour
        // from here.
        vicii.raster.background_color = 0;
        mode(c.mode).draw_cached(&entry, 0, 39);
        vicii.raster.background_color = BG;
        for (int i : {0, 39}) {
            EXPECT_EQ(cell(i), expected_pixels(c)) << "column " << i;
            EXPECT_EQ(cached_mask(i), c.mask) << "column " << i;
        }
    }
}

TEST_F(ViciiDraw, BackgroundThenForegroundMatchesLiveDraw)
{
    for (const CellCase &c : cell_cases) {
        SCOPED_TRACE(c.what);
        fill_row(c.m, c.c, c.f);
        vicii.raster.video_mode = c.mode;
        line.assign(LINE_PIXELS, 0xee);
        // The background span counts visible pixels, the foreground span counts columns.
        // Background goes first, since it would paint over the foreground.
        mode(c.mode).draw_background(0, 383);
        mode(c.mode).draw_foreground(0, 39);
        EXPECT_EQ(cell(3), expected_pixels(c));
        EXPECT_EQ(live_mask(3), c.mask);
    }
}

TEST_F(ViciiDraw, FillCacheReportsTheChangedColumnSpan)
{
    fill_row(1, 1, 0x81);
    int xs = 40;
    int xe = 0;
    ASSERT_EQ(mode(0).fill_cache(&entry, &xs, &xe, 1), 1);

    xs = 40;
    xe = 0;
    EXPECT_EQ(mode(0).fill_cache(&entry, &xs, &xe, 0), 0) << "nothing changed";

    vicii.cbuf[12] = 2; // the colour array
    vicii.vbuf[30] = 3; // another character with the same byte: no change
    // Row 0 of character 2 now differs from character 1, so column 20 fetches $55 instead of $81.
    // Character 3 in column 30 still holds $81, and since the fetched byte counts and not the
    // matrix code, the span ends at 20. Columns 13 to 19 lie inside it although they did not
    // change.
    chargen[2 * 8] = 0x55;
    vicii.vbuf[20] = 2; // the character array
    xs = 40;
    xe = 0;
    EXPECT_EQ(mode(0).fill_cache(&entry, &xs, &xe, 0), 1);
    EXPECT_EQ(xs, 12);
    EXPECT_EQ(xe, 20);
    mode(0).draw_cached(&entry, xs, xe);
    EXPECT_EQ(cached_mask(20), 0x55);

    // a key (the background colour) refills everything
    vicii.raster.background_color = 9;
    xs = 40;
    xe = 0;
    EXPECT_EQ(mode(0).fill_cache(&entry, &xs, &xe, 0), 1);
    EXPECT_EQ(xs, 0);
    EXPECT_EQ(xe, 39);
    // and a new character generator too
    uint8_t other[4096] = {};
    vicii.chargen_ptr = other;
    // The copy makes both generators identical byte for byte, so the refill can only come from the
    // changed pointer.
    memcpy(other, chargen, sizeof other);
    xs = 40;
    xe = 0;
    EXPECT_EQ(mode(0).fill_cache(&entry, &xs, &xe, 0), 1);
    EXPECT_EQ(xs, 0);
    EXPECT_EQ(xe, 39);
}

TEST_F(ViciiDraw, EcmBitmapModesReadWithTheNarrowOffset)
{
    // a = 8 (memptr + i) + row_counter = $1408 in column 0: hires bitmap
    // reads the high half at $408, the ECM bitmap mode at $008
    vicii.memptr = 0x281;
    // The two bytes are $400 apart, so the mask tells which one was read: $F0 for the full address
    // $1408, $3C when bit 10 is dropped and $1408 becomes $1008.
    bitmap[0x1000 + 0x408] = 0xf0;
    bitmap[0x1000 + 0x008] = 0x3c;
    struct {
        int mode;
        int mask;
    } cases[] = {{2, 0xf0}, {6, 0x3c}};
    for (auto c : cases) {
        SCOPED_TRACE(c.mode);
        vicii.vbuf[0] = 0x12;
        vicii.raster.video_mode = c.mode;
        mode(c.mode).draw_line();
        EXPECT_EQ(live_mask(0), c.mask);
    }
    EXPECT_EQ(cell(0), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0})) << "mode 6 draws black";

    // $1008 reads the high half at offset $008
    vicii.memptr = 0x201;
    mode(6).draw_line();
    EXPECT_EQ(live_mask(0), 0x3c);
}

TEST_F(ViciiDraw, IdleModeFollowsTheModeInEffect)
{
    // The idle entry draws, but raster.video_mode still decides the colours: set bits are black,
    // clear bits show background 6 in text and multicolour bitmap but black in the hires bitmap.
    // The mask follows the pattern even where all is black. With vblank set the pattern is
    // ignored, leaving plain background and an empty mask.
    struct {
        const char *what;
        int video_mode;
        int idle_data;
        int vblank;
        int pixels[8];
        int mask;
    } cases[] = {
        {"multicolour bitmap, $C0", 3, 0xc0, 0, {0, 0, 6, 6, 6, 6, 6, 6}, 0xc0},
        {"text, $81", 0, 0x81, 0, {0, 6, 6, 6, 6, 6, 6, 0}, 0x81},
        {"extended text, $FF", 4, 0xff, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0xff},
        {"hires bitmap, $81 all black", 2, 0x81, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0x81},
        {"ECM + BMM + MCM, multicolour mask", 7, 0x1b, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0f},
        {"vertical border: no pattern", 0, 0xff, 1, {6, 6, 6, 6, 6, 6, 6, 6}, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vicii.raster.video_mode = c.video_mode;
        vicii.idle_data = c.idle_data;
        vicii.raster.vblank = c.vblank;
        mode(VICII_IDLE_MODE).draw_line();
        EXPECT_EQ(cell(20), std::vector<int>(c.pixels, c.pixels + 8));
        EXPECT_EQ(live_mask(20), c.mask);

        int xs = 40;
        int xe = 0;
        ASSERT_EQ(mode(VICII_IDLE_MODE).fill_cache(&entry, &xs, &xe, 1), 1);
        line.assign(LINE_PIXELS, 0xee);
        mode(VICII_IDLE_MODE).draw_cached(&entry, xs, xe);
        EXPECT_EQ(cell(20), std::vector<int>(c.pixels, c.pixels + 8)) << "cached";
        EXPECT_EQ(cached_mask(20), c.mask) << "cached";
    }
}

TEST_F(ViciiDraw, IdleFillCacheComparesItsKeys)
{
    vicii.idle_data = 0x55;
    int xs = 40;
    int xe = 0;
    ASSERT_EQ(mode(VICII_IDLE_MODE).fill_cache(&entry, &xs, &xe, 1), 1);
    EXPECT_EQ(mode(VICII_IDLE_MODE).fill_cache(&entry, &xs, &xe, 0), 0);
    int *keys[] = {&vicii.idle_data, &vicii.raster.background_color, &vicii.raster.idle_background_color,
                   &vicii.raster.video_mode};
    for (int *key : keys) {
        int old = *key;
        *key = old ^ 1;
        xs = 40;
        xe = 0;
        EXPECT_EQ(mode(VICII_IDLE_MODE).fill_cache(&entry, &xs, &xe, 0), 1);
        EXPECT_EQ(xs, 0);
        EXPECT_EQ(xe, 39);
        *key = old;
        // Brings the entry back in line with the restored key. Without it the next key's check
        // would pass on the difference left by this one.
        mode(VICII_IDLE_MODE).fill_cache(&entry, &xs, &xe, 1);
    }
}

TEST_F(ViciiDraw, LeftShiftDropsTheLowBitsOfTheForeground)
{
    struct {
        const char *what;
        int mode;
        int c;
        uint8_t f;
        int pixels[8];
        int mask;
    } cases[] = {
        {"standard text $FF", 0, 1, 0xff, {1, 1, 1, 1, 1, 1, 6, 6}, 0xfc},
        {"extended text $FF", 4, 1, 0xff, {1, 1, 1, 1, 1, 1, 6, 6}, 0xfc},
        {"multicolour text, last pixels keep the cell's first colour", 1, 9, 0xff, {1, 1, 1, 1, 1, 1, 6, 6}, 0xfc},
        {"idle pattern", VICII_IDLE_MODE, 0, 0xff, {0, 0, 0, 0, 0, 0, 6, 6}, 0xfc},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill_row(1, c.c, c.f);
        vicii.idle_data = c.f;
        // The idle entry is chosen by its index and is no graphics mode itself, so video_mode gets
        // text mode 0 for it to take its colours from.
        vicii.raster.video_mode = c.mode == VICII_IDLE_MODE ? 0 : c.mode;
        // A left shift of 2 leaves six of the eight set bits: $FF becomes $FC, and pixels 6 and 7
        // of the cell keep what draw_background put there.
        vicii.raster.xsmooth_shift_left = 2;
        mode(c.mode).draw_background(0, 383);
        mode(c.mode).draw_foreground(0, 39);
        EXPECT_EQ(cell(10), std::vector<int>(c.pixels, c.pixels + 8));
        EXPECT_EQ(live_mask(10), c.mask);
    }
}

TEST_F(ViciiDraw, ForegroundReadsTheRowFromItsFirstValidColumn)
{
    // a row that started late in idle state holds column vbuf_start at 0
    vicii.vbuf_start = 6;
    fill_row(0, 0, 0);
    vicii.vbuf[0] = 1;
    vicii.cbuf[0] = 5;
    chargen[8] = 0xff;
    mode(0).draw_background(0, 383);
    mode(0).draw_foreground(6, 39);
    EXPECT_EQ(cell(6), (std::vector<int>{5, 5, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(live_mask(6), 0xff);
    EXPECT_EQ(live_mask(7), 0x00);
}

TEST_F(ViciiDraw, BackgroundFillsScrollAreaAndShiftRight)
{
    // The strip opened by the shift takes its colour from the cell in column 2: the low nibble of
    // $3B is 11, and $C0 has selector 3, so EXT[2] = 4.
    struct {
        const char *what;
        int mode;
        int m; // matrix byte of column 2
        int shifted;
    } cases[] = {
        {"text: background colour", 0, 0x00, BG},
        {"hires bitmap: the cell's low nibble", 2, 0x3b, 11},
        {"extended text: the cell's extended colour", 4, 0xc0, EXT[2]},
        {"invalid mode: black", 5, 0x00, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line.assign(LINE_PIXELS, 0xee);
        vicii.raster.video_mode = c.mode;
        vicii.raster.xsmooth = 3;
        vicii.raster.xsmooth_color = 14;
        vicii.raster.background_color = BG;
        vicii.vbuf[2] = static_cast<uint8_t>(c.m);
        int graphics = c.mode >= 5 ? 0 : BG;
        // two spans: the second starts at column 2 with a shift right of 2
        mode(c.mode).draw_background(0, GFX_X + 16 - 1);
        vicii.raster.xsmooth_shift_right = 2;
        mode(c.mode).draw_background(GFX_X + 16, 383);
        uint8_t *p = vicii.raster.line_ptr;
        EXPECT_EQ(p[GFX_X + 2], 14) << "scroll area";
        EXPECT_EQ(p[GFX_X + 3], graphics) << "first graphics pixel";
        // The second span starts at pixel 48 and the shift of 2 shows at pixels 56 and 57, eight
        // pixels on; at 58 the normal graphics background is back.
        EXPECT_EQ(p[GFX_X + 16 + 8], c.shifted);
        EXPECT_EQ(p[GFX_X + 16 + 9], c.shifted);
        EXPECT_EQ(p[GFX_X + 16 + 10], graphics);
        EXPECT_EQ(p[GFX_X + 3 + 320], 14) << "after the graphics";
        // draw_background uses the shift up and clears it. The next case relies on that, as its
        // first span is drawn before the shift is set again.
        EXPECT_EQ(vicii.raster.xsmooth_shift_right, 0);
    }
}
