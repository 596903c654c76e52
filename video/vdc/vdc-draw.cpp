/*
 * VDC line drawing: the three video modes (text, bitmap, blank) that the
 * raster library calls for a VDC line, each with its cached and its direct
 * form.
 *
 * Both forms take a column's pixels from the same rule (the glyph after
 * R22, R23, underline, blink, reverse, reverse screen and cursor; the bitmap
 * byte), so the picture does not depend on "VDCVideoCache". What the
 * columns of a line share is taken from the chip once per line. A cache entry
 * holds, per column, that foreground byte and both of its colours, so a
 * change of either redraws the column.
 *
 * --- pixel table
 * --- column rules
 * --- painting
 * --- text mode
 * --- bitmap mode
 * --- blank mode
 * --- set-up
 */
#include <cstdint>
#include <cstring>

#include "video/raster/raster.h"
#include "video/vdc/vdc-types.h"

// --- pixel table

// [set][clear][nibble]: four pixels, bit 3 of the nibble leftmost.
static uint8_t pixel_table[16][16][16][4];

void vdc_build_pixel_table(void)
{
    for (int set = 0; set < 16; set++) {
        for (int clear = 0; clear < 16; clear++) {
            for (int nibble = 0; nibble < 16; nibble++) {
                for (int k = 0; k < 4; k++) {
                    pixel_table[set][clear][nibble][k] =
                        static_cast<uint8_t>((nibble & (8 >> k)) ? set : clear);
                }
            }
        }
    }
}

// --- column rules

// Displayed pixels of a character for R22 bits 3-0.
static const uint8_t char_width_mask[16] = {
    0x80, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};

static inline uint8_t pack_colors(unsigned int set, unsigned int clear)
{
    return static_cast<uint8_t>(((clear & 0x0f) << 4) | (set & 0x0f));
}

// The cursor's rows, whatever its blink.
static bool cursor_rows(unsigned int row)
{
    const uint8_t *r = vdc_state.regs;
    return (r[VDC_R_CURSOR_START] & 0x1fu) <= row && row < (r[VDC_R_CURSOR_END] & 0x1fu);
}

// The blink and cursor phase lines are drawn in now (VDC_PHASE_*).
static uint8_t current_phase(void)
{
    return static_cast<uint8_t>((vdc_state.blink_phase ? VDC_PHASE_BLINK_OFF : 0)
                                | (vdc_cursor_blink_on() ? VDC_PHASE_CURSOR_ON : 0));
}

namespace {

// What a text line's columns share, taken from the chip once per line.
struct TextLine {
    const uint8_t *ram;
    uint16_t mask;
    uint32_t screen;         // screen start + memory counter
    uint32_t attributes_at;  // attribute start + memory counter
    bool attributes;         // R25 bit 6
    uint8_t fixed_attribute; // without attributes: R26 bits 3-0, no attribute bits
    uint32_t glyph_row;      // character set base + row
    unsigned int stride;
    uint8_t width_mask; // R22, or nothing beyond R23
    bool underline_row;
    bool blink_off;
    uint8_t screen_xor;      // reverse screen
    uint32_t cursor_at;      // the column whose screen byte the cursor addresses on its rows
    uint32_t cursor_column;  // that column while the cursor's blink shows it
    uint8_t plain_set;       // R26 >> 4
    uint8_t clear;           // R26 & 0x0F

    TextLine()
    {
        const VdcState &s = vdc_state;
        const uint8_t *r = s.regs;
        unsigned int row = static_cast<unsigned int>(s.raster.row_counter);
        ram = s.ram;
        mask = s.address_mask;
        screen = s.screen_start + s.mem_counter;
        attributes_at = s.attribute_start + s.mem_counter;
        attributes = (r[VDC_R_MODE] & 0x40) != 0;
        fixed_attribute = static_cast<uint8_t>(r[VDC_R_COLORS] & 0x0f);
        glyph_row = s.charset_base + row;
        stride = s.char_stride;
        width_mask = row <= r[VDC_R_CHAR_V_DISPLAYED] ? char_width_mask[r[VDC_R_CHAR_H] & 0x0f] : 0;
        underline_row = row == r[VDC_R_UNDERLINE];
        blink_off = s.blink_phase != 0;
        screen_xor = (r[VDC_R_SCROLL_V] & 0x40) ? 0xff : 0x00;
        // within the 100 columns at most one screen byte lies at the cursor
        // address, even where the screen wraps around the RAM
        // (an address left from a larger RAM size matches none)
        cursor_at = cursor_rows(row) && s.cursor_address <= mask ? ((s.cursor_address - screen) & mask)
                                                                   : UINT32_MAX;
        cursor_column = vdc_cursor_blink_on() ? cursor_at : UINT32_MAX;
        plain_set = static_cast<uint8_t>(r[VDC_R_COLORS] >> 4);
        clear = static_cast<uint8_t>(r[VDC_R_COLORS] & 0x0f);
    }

    inline void column(unsigned int x, uint8_t *glyph_out, uint8_t *colors_out) const
    {
        uint8_t code = ram[(screen + x) & mask];
        uint8_t attribute = attributes ? ram[(attributes_at + x) & mask] : fixed_attribute;
        uint32_t char_address = glyph_row + code * stride;
        if (attribute & 0x80) {
            char_address += 0x1000; // alternate character set
        }
        uint8_t glyph = static_cast<uint8_t>(ram[char_address & mask] & width_mask);
        if (underline_row && (attribute & 0x20)) {
            glyph = 0xff;
        }
        if ((attribute & 0x10) && blink_off) {
            glyph = 0;
        }
        if (attribute & 0x40) {
            glyph ^= 0xff;
        }
        glyph ^= screen_xor;
        if (x == cursor_column) {
            glyph ^= 0xff;
        }
        *glyph_out = glyph;
        *colors_out = pack_colors(attributes ? attribute : plain_set, clear);
    }

    // The VDC_PHASE_* bits the first columns of the line show.
    uint8_t phase_uses(unsigned int columns) const
    {
        uint8_t uses = cursor_at < columns ? VDC_PHASE_CURSOR_ON : 0;
        if (attributes) {
            for (unsigned int x = 0; x < columns; x++) {
                if (ram[(attributes_at + x) & mask] & 0x10) {
                    return static_cast<uint8_t>(uses | VDC_PHASE_BLINK_OFF);
                }
            }
        }
        return uses;
    }
};

struct BitmapLine {
    const uint8_t *ram;
    uint16_t mask;
    uint32_t bitmap;        // screen start + bitmap counter
    uint32_t attributes_at; // attribute start + memory counter
    bool attributes;
    uint8_t screen_xor;
    uint8_t plain_colors;

    BitmapLine()
    {
        const VdcState &s = vdc_state;
        const uint8_t *r = s.regs;
        ram = s.ram;
        mask = s.address_mask;
        bitmap = s.screen_start + s.bitmap_counter;
        attributes_at = s.attribute_start + s.mem_counter;
        attributes = (r[VDC_R_MODE] & 0x40) != 0;
        screen_xor = (r[VDC_R_SCROLL_V] & 0x40) ? 0xff : 0x00;
        plain_colors = pack_colors(r[VDC_R_COLORS] >> 4, r[VDC_R_COLORS]);
    }

    inline void column(unsigned int x, uint8_t *bits_out, uint8_t *colors_out) const
    {
        *bits_out = static_cast<uint8_t>(ram[(bitmap + x) & mask] ^ screen_xor);
        if (attributes) {
            // one attribute row serves every line of the character row
            uint8_t attribute = ram[(attributes_at + x) & mask];
            *colors_out = pack_colors(attribute & 0x0f, attribute >> 4);
        } else {
            *colors_out = plain_colors;
        }
    }

    uint8_t phase_uses(unsigned int) const { return 0; }
};

} // namespace

void vdc_text_row_pixels(unsigned int x, uint8_t *glyph_out, uint8_t *colors_out)
{
    TextLine().column(x, glyph_out, colors_out);
}

void vdc_bitmap_row_pixels(unsigned int x, uint8_t *bits_out, uint8_t *colors_out)
{
    BitmapLine().column(x, bits_out, colors_out);
}

// --- painting

// The columns latched with the geometry, never more than fit on the line
// from where the raster's current geometry puts the first one (right after
// a reset the two differ until the next frame).
static unsigned int columns_in_use(void)
{
    const Raster &raster = vdc_state.raster;
    unsigned int columns = vdc_state.columns < VDC_MAX_COLUMNS ? vdc_state.columns : VDC_MAX_COLUMNS;
    unsigned int start = raster.geometry->gfx_x + static_cast<unsigned int>(raster.xsmooth);
    unsigned int width = raster.geometry->screen_width;
    unsigned int room = start < width ? (width - start) / 8 : 0;
    return columns < room ? columns : room;
}

static inline uint8_t *cell_ptr(unsigned int x)
{
    const Raster &raster = vdc_state.raster;
    return raster.line_ptr + raster.geometry->gfx_x + raster.xsmooth + 8 * x;
}

static inline void paint_cell(uint8_t *p, uint8_t bits, uint8_t colors)
{
    const auto &entry = pixel_table[colors & 0x0f][colors >> 4];
    memcpy(p, entry[bits >> 4], 4);
    memcpy(p + 4, entry[bits & 0x0f], 4);
}

static void clip_columns(int *xs, int *xe)
{
    int last = static_cast<int>(columns_in_use()) - 1;
    if (*xs < 0) {
        *xs = 0;
    }
    if (*xe > last) {
        *xe = last;
    }
}

// The fill contract: with full every byte is stored and every column
// reported; otherwise only what differs is stored, and the span reported
// runs from the first to the last column whose foreground or colours
// differ.
template <typename Line>
static int fill_columns(RasterCache *entry, int *xs, int *xe, int full)
{
    // nothing that shapes this line changed since it was filled, nor the
    // blink or cursor phase where the line shows them
    VdcState &s = vdc_state;
    unsigned int raster_line = s.raster.current_line;
    uint8_t phase = current_phase();
    if (raster_line < VDC_GENERATION_LINES && !full && s.line_generation[raster_line] == s.generation
        && ((s.line_phase[raster_line] ^ phase) & s.line_phase_uses[raster_line]) == 0) {
        return 0;
    }
    s.filled_lines++;
    const Line line;
    unsigned int columns = columns_in_use();
    if (raster_line < VDC_GENERATION_LINES) {
        s.line_generation[raster_line] = s.generation;
        s.line_phase[raster_line] = phase;
        s.line_phase_uses[raster_line] = line.phase_uses(columns);
    }
    uint8_t *fg = entry->chip_data + VDC_CACHE_FG;
    uint8_t *colors = entry->chip_data + VDC_CACHE_COLOR;
    if (full) {
        for (unsigned int x = 0; x < columns; x++) {
            line.column(x, &fg[x], &colors[x]);
        }
        *xs = 0;
        *xe = static_cast<int>(columns) - 1;
        return 1;
    }
    int first = -1;
    int last = -1;
    for (unsigned int x = 0; x < columns; x++) {
        uint8_t bits;
        uint8_t color;
        line.column(x, &bits, &color);
        if (bits != fg[x] || color != colors[x]) {
            fg[x] = bits;
            colors[x] = color;
            if (first < 0) {
                first = static_cast<int>(x);
            }
            last = static_cast<int>(x);
        }
    }
    if (first < 0) {
        return 0;
    }
    if (first < *xs) {
        *xs = first;
    }
    *xe = last;
    return 1;
}

static void draw_cached_columns(RasterCache *entry, int xs, int xe)
{
    clip_columns(&xs, &xe);
    const uint8_t *fg = entry->chip_data + VDC_CACHE_FG;
    const uint8_t *colors = entry->chip_data + VDC_CACHE_COLOR;
    uint8_t *p = cell_ptr(0);
    for (int x = xs; x <= xe; x++) {
        paint_cell(p + 8 * x, fg[x], colors[x]);
    }
}

template <typename Line>
static void draw_columns_direct(void)
{
    const Line line;
    unsigned int columns = columns_in_use();
    uint8_t *p = cell_ptr(0);
    for (unsigned int x = 0; x < columns; x++) {
        uint8_t bits;
        uint8_t colors;
        line.column(x, &bits, &colors);
        paint_cell(p + 8 * x, bits, colors);
    }
}

// --- text mode

static int text_fill_cache(RasterCache *entry, int *xs, int *xe, int full)
{
    return fill_columns<TextLine>(entry, xs, xe, full);
}

static void text_draw_line(void)
{
    draw_columns_direct<TextLine>();
}

// --- bitmap mode

static int bitmap_fill_cache(RasterCache *entry, int *xs, int *xe, int full)
{
    return fill_columns<BitmapLine>(entry, xs, xe, full);
}

static void bitmap_draw_line(void)
{
    draw_columns_direct<BitmapLine>();
}

// --- blank mode

// A blank line shows colour 0 whatever R26 holds.
static int blank_fill_cache(RasterCache *entry, int *xs, int *xe, int full)
{
    uint8_t color = static_cast<uint8_t>(vdc_state.regs[VDC_R_COLORS] >> 4);
    uint8_t *stored = entry->chip_data + VDC_CACHE_COLOR;
    if (!full && *stored == color) {
        return 0;
    }
    *stored = color;
    *xs = 0;
    *xe = static_cast<int>(columns_in_use()) - 1;
    return 1;
}

static void blank_draw_cached(RasterCache *entry, int xs, int xe)
{
    (void)entry;
    clip_columns(&xs, &xe);
    for (int x = xs; x <= xe; x++) {
        memset(cell_ptr(static_cast<unsigned int>(x)), 0, 8);
    }
}

static void blank_draw_line(void)
{
    unsigned int columns = columns_in_use();
    if (columns > 0) {
        memset(cell_ptr(0), 0, 8 * columns);
    }
}

// --- set-up

void vdc_draw_init(void)
{
    vdc_build_pixel_table();
    RasterModes *modes = &vdc_state.raster.modes;
    raster_modes_register(modes, VDC_MODE_TEXT, text_fill_cache, draw_cached_columns, text_draw_line, nullptr,
                          nullptr);
    raster_modes_register(modes, VDC_MODE_BITMAP, bitmap_fill_cache, draw_cached_columns, bitmap_draw_line,
                          nullptr, nullptr);
    raster_modes_register(modes, VDC_MODE_BLANK, blank_fill_cache, blank_draw_cached, blank_draw_line, nullptr,
                          nullptr);
}
