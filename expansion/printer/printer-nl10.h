/*
 * The Star NL-10 driver's state, for the driver and its tests.
 */
#pragma once

#include <cstdint>

constexpr int NL10_COLUMNS = 2432;    // dots of a row at 300 dpi
constexpr int NL10_BAND_ROWS = 145;   // rows the head can reach from the next row out
constexpr int NL10_PAGE_ROWS = 3172;  // 2 blank, 3168 printable, 2 blank
constexpr int NL10_ROM_SIZE = 32768;
constexpr int NL10_DRAFT_SIZE = 12;   // attribute and 11 columns
constexpr int NL10_NLQ_SIZE = 47;     // attribute and 2 x 23 columns
constexpr int NL10_GLYPHS = 200;
constexpr int NL10_COMMAND_SIZE = 60;

// Mode word bits.
enum {
    NL10_NLQ = 1 << 0,
    NL10_ELITE = 1 << 1,
    NL10_CONDENSED = 1 << 2,
    NL10_DOUBLE_WIDTH = 1 << 3,
    NL10_DOUBLE_WIDTH_LINE = 1 << 4,
    NL10_UNDERLINE = 1 << 5,
    NL10_SUPERSCRIPT = 1 << 6,
    NL10_SUBSCRIPT = 1 << 7,
    NL10_ITALIC = 1 << 8,
    NL10_DOUBLE_STRIKE = 1 << 9,
    NL10_EMPHASIZED = 1 << 10,
    NL10_PROPORTIONAL = 1 << 11,
    NL10_USER_CHARS = 1 << 12,
    NL10_ESCP = 1 << 13,
    NL10_CBM_LOWER = 1 << 14,
    NL10_CBM_REVERSE = 1 << 15,
    NL10_QUOTE = 1 << 16,
    NL10_SLASHED_ZERO = 1 << 17,
};

struct Nl10State {
    uint8_t command[NL10_COMMAND_SIZE];
    int command_count;                      // index of the byte being interpreted
    uint8_t band[NL10_BAND_ROWS][NL10_COLUMNS]; // row 0 leaves the printer next
    uint8_t htabs[41];                      // in columns, 0 ends the list
    uint8_t vtabs[41];                      // in lines
    uint8_t macro[16];
    uint8_t charmap[256];                   // glyph per code, 255 none
    uint8_t *user_draft;                    // 96 x 12, codes 32-127
    uint8_t *user_nlq;                      // 96 x 47
    int magnification;                      // 1, 2 or 4
    int half;                               // 0 whole, 1 upper, 2 lower
    int margin_left, margin_right;          // dots
    int margin_top;                         // lines
    int perforation_skip;                   // lines
    int country;
    int head;                               // dots
    int phase;                              // 1/216-inch steps
    int rows_sent;                          // dot rows sent on this page
    int chars_on_line;
    int line;                               // on the page, from 1
    bool output_open;
    uint32_t mode;
    int bitimage_type;
    int bitimage_columns;
    int line_spacing;                       // 1/216 inch
    // guards against guest streams that would never end
    int user_code;                          // the next user-defined character
    int macro_depth;                        // a macro playing
    int quote_depth;                        // a quote-mode text playing
    unsigned int page_ends;
};

int drv_nl10_putc(unsigned int slot, unsigned int secondary, uint8_t byte);
int drv_nl10_open(unsigned int slot, unsigned int secondary);
int drv_nl10_formfeed(unsigned int slot);
void drv_nl10_reset(unsigned int slot);
Nl10State *drv_nl10_state(unsigned int slot);
// The NLQ glyph of tables A (0) and B (1); null outside.
const uint8_t *drv_nl10_nlq_glyph(int table, int glyph);
