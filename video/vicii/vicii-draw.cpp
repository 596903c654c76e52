/*
 * VIC-IIe draw modes.
 *
 * Every mode has a live path (draw_line over the whole row, draw_foreground
 * over a column span between two queued changes) and a cached path
 * (fill_cache keeps what the line was drawn from in the cache entry,
 * draw_cached redraws the changed columns from it). Both paths produce the
 * same pixels and the same foreground mask.
 *
 * Cache entry layout (chip_data): 8 key bytes, then up to four arrays of 40
 * column values; chip_pointer holds the character generator of the text
 * modes.
 *
 * --- tables
 * --- column access
 * --- line cache
 * --- background
 * --- mode 0: standard text
 * --- mode 1: multicolour text
 * --- mode 2: hires bitmap
 * --- mode 3: multicolour bitmap
 * --- mode 4: extended background text
 * --- modes 5-7: invalid modes
 * --- mode 8: idle
 * --- registration
 */
#include "video/vicii/vicii-draw.h"

#include <cstring>

#include "video/vicii/vicii-internal.h"

namespace {

// Turns the forty fetched columns of one raster line into pixels and foreground mask bytes. Each
// mode supplies five functions, which vicii_draw_modes_init enters in the mode table of
// vicii.raster. They take their input from the shared vicii state: the rows vbuf and cbuf, the
// memory pointers, the row counter and XSCROLL. On the cached path a fill function first compares
// the line with the entry and reports the columns that differ, and the draw function then works on
// that range. The lookup tables must be built before any pixel is drawn.
constexpr int COLS = VICII_SCREEN_TEXTCOLS;
// Reserved in full even by modes with fewer keys, so that entry_array finds the column arrays at
// the same offset in each mode.
constexpr int KEYS = 8;

// --- tables

// F, B, nibble: four pixels, the leftmost for bit 3
uint8_t hires_table[16][16][16][4];
// pair p (leftmost first) of byte b, and the same through {0, 4, 5, 3}
uint8_t mc_pairs[256][4];
// Used for the hires cells of multicolour text; the values index the six patterns of McTextColors,
// not a four-colour table.
uint8_t mc_pairs_mapped[256][4];
// pairs 10 and 11 are foreground
uint8_t mc_mask[256];
// b itself, then the multicolour mask of b at 256 + b
uint8_t mask_by_kind[512];
// Set once the tables are filled and not cleared again: their contents depend on no chip state.
int tables_ready;

// mask_copy of an entry without a sprite status: written, never read
uint8_t spare_mask[RASTER_MASK_SIZE];

// the chip data of an entry, compared without touching the entry
RasterCache probe_entry;

} // namespace

// Repeated calls are harmless, since the first one does the work and later ones return at once.
void vicii_draw_tables_init(void)
{
    if (tables_ready) {
        return;
    }
    // With f = 1, b = 6 and the nibble 1010 the four pixels are 1, 6, 1, 6.
    for (int f = 0; f < 16; f++) {
        for (int b = 0; b < 16; b++) {
            for (int n = 0; n < 16; n++) {
                for (int i = 0; i < 4; i++) {
                    hires_table[f][b][n][i] = static_cast<uint8_t>((n & (8 >> i)) ? f : b);
                }
            }
        }
    }
    // Maps a pair of hires pixels to a two-pixel pattern: 00 is background twice, 01 background
    // then colour (4), 10 colour then background (5), 11 colour twice (3). Byte $1B, pairs 00 01
    // 10 11, becomes 0, 4, 5, 3.
    static const uint8_t map[4] = {0, 4, 5, 3};
    for (int b = 0; b < 256; b++) {
        uint8_t mask = 0;
        for (int p = 0; p < 4; p++) {
            int v = (b >> (6 - 2 * p)) & 3;
            mc_pairs[b][p] = static_cast<uint8_t>(v);
            mc_pairs_mapped[b][p] = map[v];
            // The upper bit of a pair decides for both of its pixels, so both mask bits are set
            // together. Byte $1B has 10 and 11 as its last two pairs, which gives $0C and $03,
            // hence the mask $0F.
            if (v & 2) {
                mask |= static_cast<uint8_t>(3 << (6 - 2 * p));
            }
        }
        mc_mask[b] = mask;
        // Both kinds of mask sit in one table so that mc_text_mask can choose by index instead of
        // by a branch.
        mask_by_kind[b] = static_cast<uint8_t>(b);
        mask_by_kind[256 + b] = mask;
    }
    tables_ready = 1;
}

// --- column access

int vicii_draw_mask_column0(void)
{
    // Index of the mask byte of text column 0; with a border of 32 pixels it is 192 / 8 + 1 = 25.
    // XSCROLL is left out, although column_pixels adds it: mask bytes stay aligned with the cells,
    // not with screen positions.
    return (vicii.screen_border_width + 160) / 8 + 1;
}

// With an XSCROLL of 3, column 2 begins 3 + 16 = 19 pixels after the border. The index is not
// checked here; callers keep it within 0 to COLS - 1.
static inline uint8_t *column_pixels(int i)
{
    return vicii.raster.line_ptr + vicii.screen_border_width + vicii.raster.xsmooth + 8 * i;
}

// The mask of the line being drawn now; the cached path writes to entry_mask instead.
static inline uint8_t *live_mask(int i)
{
    return &vicii.raster.fg_mask[vicii_draw_mask_column0() + i];
}

// The spare buffer gives entries without a mask copy somewhere to write, so the draw loops need no
// test for each column.
static inline uint8_t *entry_mask(RasterCache *entry, int i)
{
    uint8_t *base = entry->mask_copy != nullptr ? entry->mask_copy : spare_mask;
    return &base[vicii_draw_mask_column0() + i];
}

// the foreground callbacks read the row from vbuf_start on (a row that
// started late fills its first columns later); a column before it reads 0
static inline int span_vbuf(int i)
{
    // With vbuf_start = 3, column 5 reads vbuf[2], while column 1 gives -2 and reads 0. The test
    // of both bounds keeps j inside the buffer.
    int j = i - vicii.vbuf_start;
    return (j >= 0 && j < COLS) ? vicii.vbuf[j] : 0;
}

// Follows the same shift as span_vbuf, so that code and colour of a column belong together. Only
// the low four bits carry the colour.
static inline int span_cbuf(int i)
{
    int j = i - vicii.vbuf_start;
    return (j >= 0 && j < COLS) ? (vicii.cbuf[j] & 15) : 0;
}

// A glyph takes eight bytes, one for each row of the cell: code 2 in row 5 reads offset 21.
static inline uint8_t char_byte(int m)
{
    return vicii.chargen_ptr[(m & 0xff) * 8 + (vicii.raster.row_counter & 7)];
}

// The top two bits of the code select the background in this mode, so only the first 64 glyphs can
// be reached: code $C1 reads glyph 1.
static inline uint8_t ext_char_byte(int m)
{
    return vicii.chargen_ptr[(m & 0x3f) * 8 + (vicii.raster.row_counter & 7)];
}

// offset_mask $FFF, or $9FF in the ECM bitmap modes; bit 12 picks the half
static inline uint8_t bitmap_byte(int i, int offset_mask)
{
    // The address wraps within 8 KB: memptr 1000, column 39 and row 7 give 8319, which becomes 127
    // and so falls in the low half again.
    int a = (8 * (vicii.memptr + i) + (vicii.raster.row_counter & 7)) & 0x1fff;
    // The halves have separate base pointers, so bit 12 has to be tested before offset_mask drops
    // it.
    const uint8_t *base = (a & 0x1000) ? vicii.bitmap_high_ptr : vicii.bitmap_low_ptr;
    // The mask $9FF clears bits 9 and 10 of the offset, so $EFF reads $8FF.
    return base[a & offset_mask];
}

// $D022-$D024 for the selectors 1-3
static inline int ext_color(int selector)
{
    // Selector 0 stands for $D021, which is not in this array; it gives k = -1 and the result 0.
    // Callers test for a code above 63 first.
    int k = selector - 1;
    return (k >= 0 && k < 3) ? (vicii.ext_background_color[k] & 15) : 0;
}

// Colours are cut to four bits because they index the table directly. Both nibbles are looked up,
// so all eight pixels are overwritten.
static inline void put_hires(uint8_t *p, int fg, int bg, uint8_t f)
{
    memcpy(p, hires_table[fg & 15][bg & 15][f >> 4], 4);
    memcpy(p + 4, hires_table[fg & 15][bg & 15][f & 15], 4);
}

// Clear bits leave their pixels alone, so the foreground callbacks show the background already in
// the row. The colour is stored as given, without masking.
static inline void put_set_bits(uint8_t *p, int color, uint8_t f)
{
    for (int i = 0; i < 8; i++) {
        if (f & (0x80 >> i)) {
            p[i] = static_cast<uint8_t>(color);
        }
    }
}

// four double-width pairs from a four-colour table
static inline void put_pairs(uint8_t *p, const uint8_t *pairs, const uint8_t *colors)
{
    for (int i = 0; i < 4; i++) {
        p[2 * i] = p[2 * i + 1] = colors[pairs[i]];
    }
}

// only the pairs 01, 10 and 11
static inline void put_pairs_foreground(uint8_t *p, const uint8_t *pairs, const uint8_t *colors)
{
    for (int i = 0; i < 4; i++) {
        // Pair 00 is skipped, which means colors[0] is not read; callers may put any value there.
        if (pairs[i]) {
            p[2 * i] = p[2 * i + 1] = colors[pairs[i]];
        }
    }
}

// a left shift of XSCROLL in the middle of the cell: its last s pixels show
// what was there before the cell was drawn, and lose their mask bits
static inline void shorten_cell(uint8_t *p, uint8_t first, uint8_t *mask, int s)
{
    if (s <= 0) {
        return;
    }
    // Beyond 8 the loop below would start at a negative index. At exactly 8 the whole cell is
    // replaced and the mask becomes 0.
    if (s > 8) {
        s = 8;
    }
    // With s = 3 the pixels 5, 6 and 7 are set back to first, and the mask keeps only the bits in
    // $F8.
    for (int i = 8 - s; i < 8; i++) {
        p[i] = first;
    }
    *mask = static_cast<uint8_t>(*mask & (0xff << s));
}

// Both ends are inclusive. A span wholly outside the row ends up with xs above xe, which makes the
// callers' loops do nothing.
static inline void clamp_columns(int *xs, int *xe)
{
    if (*xs < 0) {
        *xs = 0;
    }
    if (*xe > COLS - 1) {
        *xe = COLS - 1;
    }
}

// --- line cache

// The chip data of a line in its cache form.
struct LiveLine {
    // Filled only as far as the mode needs, the rest being uninitialised. The counts given to
    // fill_cache_common must therefore not exceed what the mode has set.
    uint8_t keys[KEYS];
    // One array follows the other without gaps, as in chip_data, so that several can be compared
    // or copied as a single block.
    uint8_t arrays[4][COLS];
};

// A key that differs from the entry is stored and forces the refill.
static int store_keys(RasterCache *entry, const uint8_t *keys, int count, const void *pointer,
                      int use_pointer)
{
    // Only the first count bytes are compared, and a count of 0 finds no difference.
    int differ = memcmp(entry->chip_data, keys, static_cast<size_t>(count)) != 0;
    // This compares the address of the character generator, not its contents. Glyphs rewritten in
    // place are noticed through the glyph bytes in the arrays. Modes that pass use_pointer = 0
    // leave the stored pointer as it is.
    if (use_pointer && entry->chip_pointer != pointer) {
        differ = 1;
        entry->chip_pointer = pointer;
    }
    if (differ) {
        memcpy(entry->chip_data, keys, static_cast<size_t>(count));
    }
    return differ;
}

// Brings the arrays of the entry up to date and returns 1 with the inclusive range of columns to
// redraw. A return of 0 leaves xs and xe untouched, so callers must not use them then.
static int store_arrays(RasterCache *entry, const LiveLine *live, int count, int *xs, int *xe,
                        int rr)
{
    uint8_t *data = entry->chip_data + KEYS;
    // A forced refill copies without comparing and reports the whole row, since the pixels may be
    // out of date even where the stored bytes agree.
    if (rr) {
        memcpy(data, live->arrays, static_cast<size_t>(count) * COLS);
        *xs = 0;
        *xe = COLS - 1;
        return 1;
    }
    // the usual line: nothing changed
    if (memcmp(data, live->arrays, static_cast<size_t>(count) * COLS) == 0) {
        return 0;
    }
    // One range covers the changes of all arrays. If one array differs at column 5 and another at
    // column 12, columns 5 to 12 are redrawn, including unchanged ones between them.
    int first = COLS;
    int last = -1;
    for (int a = 0; a < count; a++) {
        uint8_t *stored = data + a * COLS;
        for (int i = 0; i < COLS; i++) {
            if (stored[i] != live->arrays[a][i]) {
                stored[i] = live->arrays[a][i];
                if (i < first) {
                    first = i;
                }
                if (i > last) {
                    last = i;
                }
            }
        }
    }
    if (last < 0) {
        return 0;
    }
    *xs = first;
    *xe = last;
    return 1;
}

// The draw_cached functions take their colours from here rather than from the registers, so the
// picture matches what the fill stored.
static inline const uint8_t *entry_keys(const RasterCache *entry)
{
    return entry->chip_data;
}

static inline const uint8_t *entry_array(const RasterCache *entry, int a)
{
    return entry->chip_data + KEYS + a * COLS;
}

// Tells whether the current line would come out as the entry describes it, by running the mode's
// own fill function on a copy. That function overwrites what it compares, so running it on the
// real entry would hide the change from the next fill. The copy is a single static object, so
// calls must not overlap.
int vicii_draw_line_matches_cache(const RasterCache *entry)
{
    const RasterModeEntry *mode = raster_current_mode(&vicii.raster);
    // Without a mode or a fill function there is nothing to compare, which counts as no match.
    if (mode == nullptr || mode->fill_cache == nullptr) {
        return 0;
    }
    static_assert(KEYS + 4 * COLS <= sizeof probe_entry.chip_data, "the keys and four arrays");
    // The chip data and the pointer are the only fields the fill functions of this file read or
    // write, so copying them is enough.
    memcpy(probe_entry.chip_data, entry->chip_data, KEYS + 4 * COLS);
    probe_entry.chip_pointer = entry->chip_pointer;
    // The range is required by the signature and thrown away; only the return value counts.
    int xs = COLS;
    int xe = 0;
    return mode->fill_cache(&probe_entry, &xs, &xe, 0) == 0;
}

static int fill_cache_common(RasterCache *entry, LiveLine *live, int key_count, int use_pointer,
                             int array_count, int *xs, int *xe, int rr)
{
    // A different background register or character generator can alter any column, so a changed
    // key turns the column comparison into a full refill. The keys have to be handled first
    // because they decide rr for the arrays.
    if (store_keys(entry, live->keys, key_count, vicii.chargen_ptr, use_pointer)) {
        rr = 1;
    }
    return store_arrays(entry, live, array_count, xs, xe, rr);
}

// --- background

static inline int graphics_color(int mode)
{
    // The invalid modes show black whatever $D021 holds. The range test relies on their three
    // constants lying next to each other.
    return (mode >= VICII_ILLEGAL_TEXT_MODE && mode <= VICII_ILLEGAL_BITMAP_MODE_2)
               ? 0
               : vicii.raster.background_color;
}

// Both ranges are inclusive; if they do not overlap, from ends up above to and nothing is drawn.
static void fill_clipped(int from, int to, int xs, int xe, int color)
{
    if (from < xs) {
        from = xs;
    }
    if (to > xe) {
        to = xe;
    }
    if (from <= to) {
        raster_fill_span(&vicii.raster, from, to, color);
    }
}

// Here xs and xe are pixel positions, while the foreground callbacks take columns. The span is
// split into the strip left of the graphics, the graphics themselves and the strip to their right.
static void draw_background_common(int xs, int xe)
{
    Raster *raster = &vicii.raster;
    int gfx_x = static_cast<int>(raster->geometry->gfx_x);
    // XSCROLL moves the graphics but not the window. With gfx_x = 32 and a scroll of 3, gs is 35
    // and ge is 355, so a span from 30 to 360 is filled as 30-34, 35-354 and 355-360.
    int gs = gfx_x + raster->xsmooth;
    int ge = gs + 8 * COLS;
    int mode = raster->video_mode;
    int color = graphics_color(mode);

    fill_clipped(xs, gs - 1, xs, xe, raster->xsmooth_color);
    fill_clipped(gs, ge - 1, xs, xe, color);
    fill_clipped(ge, xe, xs, xe, raster->xsmooth_color);

    int s = raster->xsmooth_shift_right;
    if (s > 0) {
        // XSCROLL grew in the middle of the line: the s pixels after the
        // cell at xs show the colour behind that cell
        if (xs >= gfx_x && xs < gfx_x + 8 * COLS) {
            // Pixel to column, counted from the unscrolled edge. With gfx_x = 32 and xs = 48 this
            // is column 2, and a shift of 3 fills pixels 56 to 58.
            int k = (xs - gfx_x) / 8;
            int m = vicii.vbuf[k];
            int shifted = color;
            // The colour behind a cell depends on the mode: the low nibble of the video byte in
            // hires bitmap, one of $D022-$D024 for codes above 63 in extended text, black in the
            // invalid modes. The others keep the colour chosen above.
            if (mode == VICII_HIRES_BITMAP_MODE) {
                shifted = m & 15;
            } else if (mode == VICII_EXTENDED_TEXT_MODE && m > 63) {
                shifted = ext_color(m >> 6);
            } else if (mode >= VICII_ILLEGAL_TEXT_MODE && mode <= VICII_ILLEGAL_BITMAP_MODE_2) {
                shifted = 0;
            }
            raster_fill_span(raster, xs + 8, xs + 8 + s - 1, shifted);
        }
        // The shift applies to one span only. It is cleared even when xs lies outside the
        // graphics, so that a later span does not apply it again.
        raster->xsmooth_shift_right = 0;
    }
}

// --- mode 0: standard text

// The glyph bytes and the colours of the text modes; the colour loop on
// its own runs a vector at a time.
static void text_columns(LiveLine *live)
{
    // Adding the row once here leaves only the multiplication by 8 for each code.
    const uint8_t *glyphs = vicii.chargen_ptr + (vicii.raster.row_counter & 7);
    const uint8_t *codes = vicii.vbuf;
    uint8_t *out = live->arrays[0];
    static_assert(COLS % 8 == 0);
    // Works in blocks of eight; a column count not divisible by eight would make the last block
    // run past both arrays, hence the assertion.
    for (int i = 0; i < COLS; i += 8) {
        for (int k = 0; k < 8; k++) {
            out[i + k] = glyphs[static_cast<size_t>(codes[i + k]) * 8];
        }
    }
    for (int i = 0; i < COLS; i++) {
        live->arrays[1][i] = static_cast<uint8_t>(vicii.cbuf[i] & 15);
    }
}

// The glyph bytes are stored rather than the character codes. Two codes with the same byte in this
// row thus count as equal, and a change to the glyph data is still seen.
static int std_text_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    live.keys[0] = static_cast<uint8_t>(vicii.raster.background_color);
    text_columns(&live);
    return fill_cache_common(entry, &live, 1, 1, 2, xs, xe, rr);
}

// Draws from the entry alone, so the fill has to come first; the mask goes to the entry as well,
// not to the live line.
static void std_text_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int bg = entry_keys(entry)[0];
    const uint8_t *f = entry_array(entry, 0);
    const uint8_t *c = entry_array(entry, 1);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = f[i];
        put_hires(column_pixels(i), c[i], bg, f[i]);
    }
}

static void std_text_draw_line(void)
{
    int bg = vicii.raster.background_color;
    // The live line reads vbuf and cbuf from index 0, unlike the foreground callback, which goes
    // through vbuf_start.
    for (int i = 0; i < COLS; i++) {
        uint8_t f = char_byte(vicii.vbuf[i]);
        *live_mask(i) = f;
        put_hires(column_pixels(i), vicii.cbuf[i], bg, f);
    }
}

static void std_text_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int s = vicii.raster.xsmooth_shift_left;
    for (int i = xs; i <= xe; i++) {
        uint8_t f = char_byte(span_vbuf(i));
        // With s = 3 a full byte $FF becomes $F8: the last three pixels keep what the row already
        // shows and also drop out of the mask.
        if (s > 0) {
            f = static_cast<uint8_t>(f & (0xff << s));
        }
        *live_mask(i) = f;
        put_set_bits(column_pixels(i), span_cbuf(i), f);
    }
}

// --- mode 1: multicolour text

// the six two-pixel patterns: $D021, $D022, $D023, colour, $D021 then
// colour, colour then $D021
struct McTextColors {
    // Patterns 0 to 3 have the same colour in both halves and make double-width pixels. In 4 and 5
    // the halves differ, which lets the same loop draw single-width hires pixels.
    uint8_t first[6];
    uint8_t second[6];
};

static inline void mc_text_colors(McTextColors *t, int b0, int b1, int b2, int color)
{
    const uint8_t first[6] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1),
                              static_cast<uint8_t>(b2), static_cast<uint8_t>(color),
                              static_cast<uint8_t>(b0), static_cast<uint8_t>(color)};
    const uint8_t second[6] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1),
                               static_cast<uint8_t>(b2), static_cast<uint8_t>(color),
                               static_cast<uint8_t>(color), static_cast<uint8_t>(b0)};
    memcpy(t->first, first, 6);
    memcpy(t->second, second, 6);
}

// Bit 3 of the colour selects the kind of cell, leaving three bits for the colour itself. Colour
// 10 is a multicolour cell with colour 2 for the pair 11; colour 2 is a hires cell in that colour.
// Hires byte $40 starts with pair 01, mapped to pattern 4: one background pixel, then one in
// colour 2.
static inline void mc_text_cell(uint8_t *p, uint8_t f, int c, int b0, int b1, int b2)
{
    McTextColors t;
    mc_text_colors(&t, b0 & 15, b1 & 15, b2 & 15, c & 7);
    const uint8_t *pairs = (c & 8) ? mc_pairs[f] : mc_pairs_mapped[f];
    for (int i = 0; i < 4; i++) {
        p[2 * i] = t.first[pairs[i]];
        p[2 * i + 1] = t.second[pairs[i]];
    }
}

static inline uint8_t mc_text_mask(uint8_t f, int c)
{
    // Bit 3 shifted left by five is 256, the offset of the multicolour half of the table.
    return mask_by_kind[((c & 8) << 5) | f];
}

static int mc_text_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    // Three colours take part in this mode; $D024 does not, so changing it forces no refill.
    live.keys[0] = static_cast<uint8_t>(vicii.raster.background_color);
    live.keys[1] = static_cast<uint8_t>(vicii.ext_background_color[0]);
    live.keys[2] = static_cast<uint8_t>(vicii.ext_background_color[1]);
    text_columns(&live);
    return fill_cache_common(entry, &live, 3, 1, 2, xs, xe, rr);
}

static void mc_text_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    const uint8_t *k = entry_keys(entry);
    const uint8_t *f = entry_array(entry, 0);
    const uint8_t *c = entry_array(entry, 1);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = mc_text_mask(f[i], c[i]);
        mc_text_cell(column_pixels(i), f[i], c[i], k[0], k[1], k[2]);
    }
}

static void mc_text_draw_line(void)
{
    int b0 = vicii.raster.background_color;
    for (int i = 0; i < COLS; i++) {
        uint8_t f = char_byte(vicii.vbuf[i]);
        int c = vicii.cbuf[i] & 15;
        *live_mask(i) = mc_text_mask(f, c);
        mc_text_cell(column_pixels(i), f, c, b0, vicii.ext_background_color[0],
                     vicii.ext_background_color[1]);
    }
}

static void mc_text_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int s = vicii.raster.xsmooth_shift_left;
    // Slot 0 is not read, and slot 3 is replaced by the colour of each cell below.
    const uint8_t colors[4] = {0, static_cast<uint8_t>(vicii.ext_background_color[0] & 15),
                               static_cast<uint8_t>(vicii.ext_background_color[1] & 15), 0};
    for (int i = xs; i <= xe; i++) {
        uint8_t f = char_byte(span_vbuf(i));
        int c = span_cbuf(i);
        uint8_t *p = column_pixels(i);
        // Has to be read before the cell is drawn: shorten_cell uses this pixel as the colour
        // behind the cut-off end.
        uint8_t first = p[0];
        uint8_t mask = mc_text_mask(f, c);
        if (c & 8) {
            uint8_t cell_colors[4] = {colors[0], colors[1], colors[2], static_cast<uint8_t>(c & 7)};
            put_pairs_foreground(p, mc_pairs[f], cell_colors);
        } else {
            put_set_bits(p, c & 7, f);
        }
        // Comes after the drawing, whose last pixels it takes back, and before the mask is stored,
        // since it trims that too.
        shorten_cell(p, first, &mask, s);
        *live_mask(i) = mask;
    }
}

// --- mode 2: hires bitmap

static int hires_bitmap_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = vicii.vbuf[i];
        live.arrays[1][i] = bitmap_byte(i, 0xfff);
    }
    // No register colour is involved, so there are no keys, and the bitmap bytes themselves are
    // compared, so no pointer is needed.
    return fill_cache_common(entry, &live, 0, 0, 2, xs, xe, rr);
}

static void hires_bitmap_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    const uint8_t *m = entry_array(entry, 0);
    const uint8_t *f = entry_array(entry, 1);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = f[i];
        put_hires(column_pixels(i), m[i] >> 4, m[i] & 15, f[i]);
    }
}

static void hires_bitmap_draw_line(void)
{
    for (int i = 0; i < COLS; i++) {
        int m = vicii.vbuf[i];
        uint8_t f = bitmap_byte(i, 0xfff);
        *live_mask(i) = f;
        put_hires(column_pixels(i), m >> 4, m & 15, f);
    }
}

static void hires_bitmap_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    for (int i = xs; i <= xe; i++) {
        int m = span_vbuf(i);
        uint8_t f = bitmap_byte(i, 0xfff);
        *live_mask(i) = f;
        // Both colours belong to the cell, so all eight pixels are written and the background
        // beneath does not show through.
        put_hires(column_pixels(i), m >> 4, m & 15, f);
    }
}

// --- mode 3: multicolour bitmap

static inline void mc_bitmap_cell(uint8_t *p, uint8_t f, int high, int low, int c, int b0)
{
    // Indexed by pair: 00 takes $D021, 01 the high nibble of the video byte, 10 its low nibble and
    // 11 the colour memory. Byte $1B shows these four in that order, two pixels each.
    const uint8_t colors[4] = {static_cast<uint8_t>(b0 & 15), static_cast<uint8_t>(high & 15),
                               static_cast<uint8_t>(low & 15), static_cast<uint8_t>(c & 15)};
    put_pairs(p, mc_pairs[f], colors);
}

static int mc_bitmap_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    live.keys[0] = static_cast<uint8_t>(vicii.raster.background_color);
    // This mode fills all four arrays, the most an entry is laid out for. The two nibbles are kept
    // apart so that drawing needs no further splitting.
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = static_cast<uint8_t>(vicii.vbuf[i] >> 4);
        live.arrays[1][i] = static_cast<uint8_t>(vicii.vbuf[i] & 15);
        live.arrays[2][i] = static_cast<uint8_t>(vicii.cbuf[i] & 15);
        live.arrays[3][i] = bitmap_byte(i, 0xfff);
    }
    return fill_cache_common(entry, &live, 1, 0, 4, xs, xe, rr);
}

static void mc_bitmap_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int b0 = entry_keys(entry)[0];
    const uint8_t *high = entry_array(entry, 0);
    const uint8_t *low = entry_array(entry, 1);
    const uint8_t *c = entry_array(entry, 2);
    const uint8_t *f = entry_array(entry, 3);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = mc_mask[f[i]];
        mc_bitmap_cell(column_pixels(i), f[i], high[i], low[i], c[i], b0);
    }
}

static void mc_bitmap_draw_line(void)
{
    int b0 = vicii.raster.background_color;
    for (int i = 0; i < COLS; i++) {
        int m = vicii.vbuf[i];
        uint8_t f = bitmap_byte(i, 0xfff);
        *live_mask(i) = mc_mask[f];
        mc_bitmap_cell(column_pixels(i), f, m >> 4, m & 15, vicii.cbuf[i], b0);
    }
}

static void mc_bitmap_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int s = vicii.raster.xsmooth_shift_left;
    for (int i = xs; i <= xe; i++) {
        int m = span_vbuf(i);
        uint8_t f = bitmap_byte(i, 0xfff);
        uint8_t *p = column_pixels(i);
        uint8_t first = p[0];
        uint8_t mask = mc_mask[f];
        // Slot 0 is not read: pixels of pair 00 keep the background already in the row.
        const uint8_t colors[4] = {0, static_cast<uint8_t>(m >> 4), static_cast<uint8_t>(m & 15),
                                   static_cast<uint8_t>(span_cbuf(i))};
        put_pairs_foreground(p, mc_pairs[f], colors);
        shorten_cell(p, first, &mask, s);
        *live_mask(i) = mask;
    }
}

// --- mode 4: extended background text

static inline int ecm_background(int selector, int b0, const int *ext)
{
    // Selectors 1 to 3 become the indices 0 to 2 of $D022-$D024.
    return selector == 0 ? b0 : ext[(selector - 1) % 3];
}

static int ext_text_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    live.keys[0] = static_cast<uint8_t>(vicii.raster.background_color);
    for (int k = 0; k < 3; k++) {
        live.keys[1 + k] = static_cast<uint8_t>(vicii.ext_background_color[k]);
    }
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = ext_char_byte(vicii.vbuf[i]);
        // The selector needs an array of its own because ext_char_byte drops it: codes $01 and $41
        // give the same glyph byte but different backgrounds.
        live.arrays[1][i] = static_cast<uint8_t>(vicii.vbuf[i] >> 6);
        live.arrays[2][i] = static_cast<uint8_t>(vicii.cbuf[i] & 15);
    }
    return fill_cache_common(entry, &live, 4, 1, 3, xs, xe, rr);
}

static void ext_text_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    const uint8_t *k = entry_keys(entry);
    // Rebuilt from the keys, so the cached path uses the colours stored with the line.
    const int ext[3] = {k[1], k[2], k[3]};
    const uint8_t *f = entry_array(entry, 0);
    const uint8_t *sel = entry_array(entry, 1);
    const uint8_t *c = entry_array(entry, 2);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = f[i];
        put_hires(column_pixels(i), c[i], ecm_background(sel[i] & 3, k[0], ext), f[i]);
    }
}

static void ext_text_draw_line(void)
{
    int b0 = vicii.raster.background_color;
    for (int i = 0; i < COLS; i++) {
        int m = vicii.vbuf[i];
        uint8_t f = ext_char_byte(m);
        *live_mask(i) = f;
        put_hires(column_pixels(i), vicii.cbuf[i], ecm_background(m >> 6, b0, vicii.ext_background_color),
                  f);
    }
}

static void ext_text_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    int s = vicii.raster.xsmooth_shift_left;
    for (int i = xs; i <= xe; i++) {
        int m = span_vbuf(i);
        uint8_t f = ext_char_byte(m);
        uint8_t *p = column_pixels(i);
        if (s > 0) {
            f = static_cast<uint8_t>(f & (0xff << s));
        }
        // Codes up to 63 use $D021, which the background callback fills in. A higher code paints
        // its own background, $80 for instance selector 2 and thus $D023, and this must happen
        // before the set bits are drawn.
        if (m > 63) {
            memset(p, ext_color(m >> 6), 8);
        }
        *live_mask(i) = f;
        put_set_bits(p, span_cbuf(i), f);
    }
}

// --- modes 5-7: invalid modes draw black with the mask of the mode they
// resemble

static int illegal_text_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    // The pixels are black in any case, so no colour register is a key; the stored bytes matter
    // for the mask.
    LiveLine live;
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = ext_char_byte(vicii.vbuf[i]);
        live.arrays[1][i] = static_cast<uint8_t>(vicii.vbuf[i] >> 6);
        live.arrays[2][i] = static_cast<uint8_t>(vicii.cbuf[i] & 15);
    }
    return fill_cache_common(entry, &live, 0, 1, 3, xs, xe, rr);
}

static void illegal_text_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    const uint8_t *f = entry_array(entry, 0);
    // The colour is needed for its bit 3 alone, which decides between the plain and the
    // multicolour mask.
    const uint8_t *c = entry_array(entry, 2);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = mc_text_mask(f[i], c[i]);
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_text_draw_line(void)
{
    for (int i = 0; i < COLS; i++) {
        *live_mask(i) = mc_text_mask(ext_char_byte(vicii.vbuf[i]), vicii.cbuf[i] & 15);
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_text_draw_foreground(int xs, int xe)
{
    // The whole cell is blackened, set bits or not, so the background under it does not matter
    // here.
    clamp_columns(&xs, &xe);
    for (int i = xs; i <= xe; i++) {
        *live_mask(i) = mc_text_mask(ext_char_byte(span_vbuf(i)), span_cbuf(i));
        memset(column_pixels(i), 0, 8);
    }
}

static int illegal_bitmap_1_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = vicii.vbuf[i];
        // This mask must be the same in all paths of the mode; otherwise cached and live lines
        // would carry different foreground masks.
        live.arrays[1][i] = bitmap_byte(i, 0x9ff);
    }
    return fill_cache_common(entry, &live, 0, 0, 2, xs, xe, rr);
}

static void illegal_bitmap_1_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    // The mask is the bitmap byte itself, one bit for each pixel, as in hires bitmap.
    const uint8_t *f = entry_array(entry, 1);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = f[i];
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_bitmap_1_draw_line(void)
{
    for (int i = 0; i < COLS; i++) {
        *live_mask(i) = bitmap_byte(i, 0x9ff);
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_bitmap_1_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    for (int i = xs; i <= xe; i++) {
        *live_mask(i) = bitmap_byte(i, 0x9ff);
        memset(column_pixels(i), 0, 8);
    }
}

static int illegal_bitmap_2_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    LiveLine live;
    for (int i = 0; i < COLS; i++) {
        live.arrays[0][i] = static_cast<uint8_t>(vicii.vbuf[i] >> 4);
        live.arrays[1][i] = static_cast<uint8_t>(vicii.vbuf[i] & 15);
        live.arrays[2][i] = static_cast<uint8_t>(vicii.cbuf[i] & 15);
        live.arrays[3][i] = bitmap_byte(i, 0x9ff);
    }
    return fill_cache_common(entry, &live, 0, 0, 4, xs, xe, rr);
}

static void illegal_bitmap_2_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    // The mask comes from the pairs, as in multicolour bitmap: pairs 10 and 11 count as foreground
    // although the cell is black.
    const uint8_t *f = entry_array(entry, 3);
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = mc_mask[f[i]];
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_bitmap_2_draw_line(void)
{
    for (int i = 0; i < COLS; i++) {
        *live_mask(i) = mc_mask[bitmap_byte(i, 0x9ff)];
        memset(column_pixels(i), 0, 8);
    }
}

static void illegal_bitmap_2_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    for (int i = xs; i <= xe; i++) {
        *live_mask(i) = mc_mask[bitmap_byte(i, 0x9ff)];
        memset(column_pixels(i), 0, 8);
    }
}

// --- mode 8: idle

// the idle byte, or nothing in the vertical border
static inline uint8_t idle_pattern(void)
{
    // A pattern of 0 also clears the mask, so idle cells in the vertical border have no
    // foreground.
    return vicii.raster.vblank ? 0 : static_cast<uint8_t>(vicii.idle_data);
}

// One idle cell in the style of the mode in effect; returns its mask.
static uint8_t idle_cell(uint8_t *p, uint8_t pattern)
{
    // The three text modes draw black on the idle background. Multicolour bitmap shows $D021 for
    // pair 00 and black for the rest. The remaining modes are all black and differ only in the
    // mask: for pattern $1B it is $0F in the second invalid bitmap mode and $1B under default.
    switch (vicii.raster.video_mode) {
    case VICII_NORMAL_TEXT_MODE:
    case VICII_MULTICOLOR_TEXT_MODE:
    case VICII_EXTENDED_TEXT_MODE:
        put_hires(p, 0, vicii.raster.idle_background_color, pattern);
        return pattern;
    case VICII_MULTICOLOR_BITMAP_MODE: {
        const uint8_t colors[4] = {static_cast<uint8_t>(vicii.raster.background_color & 15), 0, 0, 0};
        put_pairs(p, mc_pairs[pattern], colors);
        return mc_mask[pattern];
    }
    case VICII_ILLEGAL_BITMAP_MODE_2:
        memset(p, 0, 8);
        return mc_mask[pattern];
    default:
        memset(p, 0, 8);
        return pattern;
    }
}

static int idle_fill_cache(RasterCache *entry, int *xs, int *xe, int rr)
{
    // All forty cells are alike, so four key bytes stand in for the column arrays. The video mode
    // is one of them because idle_cell chooses pixels and mask by it.
    uint8_t keys[4] = {static_cast<uint8_t>(vicii.idle_data),
                       static_cast<uint8_t>(vicii.raster.background_color),
                       static_cast<uint8_t>(vicii.raster.idle_background_color),
                       static_cast<uint8_t>(vicii.raster.video_mode)};
    // A difference in any key concerns the whole row, so there is no partial range.
    if (!rr && memcmp(entry->chip_data, keys, sizeof keys) == 0) {
        return 0;
    }
    memcpy(entry->chip_data, keys, sizeof keys);
    *xs = 0;
    *xe = COLS - 1;
    return 1;
}

static void idle_draw_cached(RasterCache *entry, int xs, int xe)
{
    clamp_columns(&xs, &xe);
    // Unlike the other cached paths this one takes pattern and colours from the chip; the entry
    // only served for the comparison.
    uint8_t pattern = idle_pattern();
    for (int i = xs; i <= xe; i++) {
        *entry_mask(entry, i) = idle_cell(column_pixels(i), pattern);
    }
}

static void idle_draw_line(void)
{
    uint8_t pattern = idle_pattern();
    for (int i = 0; i < COLS; i++) {
        *live_mask(i) = idle_cell(column_pixels(i), pattern);
    }
}

// One colour covers the whole span, with no separate strips beside the scrolled graphics. An empty
// span draws nothing.
static void idle_draw_background(int xs, int xe)
{
    if (xs <= xe) {
        raster_fill_span(&vicii.raster, xs, xe, vicii.raster.idle_background_color);
    }
}

static void idle_draw_foreground(int xs, int xe)
{
    clamp_columns(&xs, &xe);
    uint8_t pattern = idle_pattern();
    int s = vicii.raster.xsmooth_shift_left;
    // Trimmed once before the loop, as the pattern is the same for each column: $FF with a shift
    // of 2 becomes $FC.
    if (s > 0) {
        pattern = static_cast<uint8_t>(pattern & (0xff << s));
    }
    for (int i = xs; i <= xe; i++) {
        // Colour 0 is the black that idle_cell uses for set bits; clear bits keep the background
        // already drawn.
        put_set_bits(column_pixels(i), 0, pattern);
        *live_mask(i) = pattern;
    }
}

// --- registration

void vicii_draw_modes_init(void)
{
    // The tables come first because the functions registered below index them without checking
    // that they are filled.
    vicii_draw_tables_init();
    RasterModes *modes = &vicii.raster.modes;
    // The functions are passed in the order fill, cached, whole line, background, foreground.
    // Eight modes share draw_background_common, which reads the current video mode to choose its
    // colour.
    raster_modes_register(modes, VICII_NORMAL_TEXT_MODE, std_text_fill_cache, std_text_draw_cached,
                          std_text_draw_line, draw_background_common, std_text_draw_foreground);
    raster_modes_register(modes, VICII_MULTICOLOR_TEXT_MODE, mc_text_fill_cache, mc_text_draw_cached,
                          mc_text_draw_line, draw_background_common, mc_text_draw_foreground);
    raster_modes_register(modes, VICII_HIRES_BITMAP_MODE, hires_bitmap_fill_cache,
                          hires_bitmap_draw_cached, hires_bitmap_draw_line, draw_background_common,
                          hires_bitmap_draw_foreground);
    raster_modes_register(modes, VICII_MULTICOLOR_BITMAP_MODE, mc_bitmap_fill_cache,
                          mc_bitmap_draw_cached, mc_bitmap_draw_line, draw_background_common,
                          mc_bitmap_draw_foreground);
    raster_modes_register(modes, VICII_EXTENDED_TEXT_MODE, ext_text_fill_cache, ext_text_draw_cached,
                          ext_text_draw_line, draw_background_common, ext_text_draw_foreground);
    // Idle is the one mode with a background function of its own, since its colour is the idle
    // background rather than $D021.
    raster_modes_register(modes, VICII_IDLE_MODE, idle_fill_cache, idle_draw_cached, idle_draw_line,
                          idle_draw_background, idle_draw_foreground);
    raster_modes_register(modes, VICII_ILLEGAL_TEXT_MODE, illegal_text_fill_cache,
                          illegal_text_draw_cached, illegal_text_draw_line, draw_background_common,
                          illegal_text_draw_foreground);
    raster_modes_register(modes, VICII_ILLEGAL_BITMAP_MODE_1, illegal_bitmap_1_fill_cache,
                          illegal_bitmap_1_draw_cached, illegal_bitmap_1_draw_line,
                          draw_background_common, illegal_bitmap_1_draw_foreground);
    raster_modes_register(modes, VICII_ILLEGAL_BITMAP_MODE_2, illegal_bitmap_2_fill_cache,
                          illegal_bitmap_2_draw_cached, illegal_bitmap_2_draw_line,
                          draw_background_common, illegal_bitmap_2_draw_foreground);
}
