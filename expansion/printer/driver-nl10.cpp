/*
 * The "nl10" printer driver: the Star NL-10 9-pin printer with its
 * Commodore interface. CBM control codes and the ESC/P command set, draft,
 * NLQ and user-defined characters, bit images, margins, tabs and line
 * spacing. The head draws into a band of dot rows; each row that leaves the
 * printer goes to the output as a line of '*' and blanks.
 *
 * Guest data never leaves the band or loops without end: stamps are
 * clipped to the band, margins stay ordered, a macro does not play itself,
 * a quote-mode text does not expand inside another, and the loops that
 * feed to a top margin or a vertical tab stop end within one page.
 *
 * --- ROM and character maps
 * --- band, line feed and form feed
 * --- rendering
 * --- commands
 * --- byte handling and driver record
 */
#include <cstring>

#include "core/log.h"
#include "core/sysfile.h"
#include "expansion/printer/printer-internal.h"
#include "expansion/printer/printer-nl10.h"
#include "video/palette.h"

namespace {

// Interprets each slot's byte stream and prints through a band of dot rows that scrolls out to the
// output. handle_byte takes a byte as image data, expands it in quote mode, or applies margins and
// wrapping and offers it to control_code; what remains goes to draw. Rendering inks the band at
// s->head, while line_feed and form_feed send rows and shift or clear the band. The slots share
// ROM, NLQ tables and palette; the rest is in states[slot]. drv_nl10_init must run first, then
// drv_nl10_open, which builds the character map.
constexpr int PRINTABLE_ROWS = 3168;
constexpr int ROM_ID_OFFSET = 0x3c7c;
// The NLQ tables follow one another: 129 glyphs of 24 bytes from 0x960 end at 0x1578, where the B
// table starts. The lower tables are read from one byte into their records, since just 23 bytes of
// each are used. Count, stride and addresses therefore have to change together.
constexpr int ROM_NLQ_A_UPPER = 0x960;
constexpr int ROM_NLQ_B_UPPER = 0x1578;
constexpr int ROM_NLQ_A_LOWER = 0x2191;
constexpr int ROM_NLQ_B_LOWER = 0x2da9;
constexpr int ROM_NLQ_GLYPHS = 129;
constexpr int ROM_NLQ_STRIDE = 24;
constexpr int USER_CHARS = 96;

uint8_t rom[NL10_ROM_SIZE];
// Table 0 is upright, table 1 italic. Byte 0 of a glyph holds its attributes, bytes 1 to 23 the
// columns of the even half-rows and bytes 24 to 46 those of the odd half-rows between them.
uint8_t nlq[2][NL10_GLYPHS][NL10_NLQ_SIZE];
Nl10State states[PRINTER_SLOTS];
Palette *palette;
LogChannel nl10_log = LOG_CHANNEL_NONE;
const char *const palette_names[] = {"Black", "White"};

// --- ROM and character maps

const uint8_t national_codes[14] = {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 219, 220, 221, 222};

// One row per country, in the order of national_codes: for country 7 the first entry turns code 35
// into glyph 12. The last four columns belong to codes 219 to 222, which lie 96 above 123 to 126.
const uint8_t national_escp[8][14] = {
    {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 129, 130, 131, 132},
    {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 123, 124, 125, 126},
    {35, 36, 16, 23, 24, 25, 26, 27, 28, 17, 26, 27, 28, 17},
    {35, 36, 64, 18, 20, 13, 19, 21, 14, 126, 19, 21, 14, 126},
    {35, 36, 0, 5, 15, 16, 30, 2, 1, 22, 30, 2, 1, 22},
    {35, 11, 29, 23, 24, 13, 26, 27, 14, 28, 26, 27, 14, 28},
    {35, 36, 64, 5, 92, 30, 0, 3, 1, 4, 0, 3, 1, 4},
    {12, 36, 64, 7, 9, 8, 22, 10, 125, 126, 22, 10, 125, 126},
};

const uint8_t national_lower_0[14] = {35, 36, 64, 91, 6, 93, 129, 130, 131, 132, 129, 130, 131, 132};

const uint8_t national_upper_first[8][6] = {
    {35, 36, 64, 91, 6, 93},   {35, 36, 64, 91, 92, 93}, {35, 36, 16, 23, 24, 25}, {35, 36, 64, 18, 20, 13},
    {35, 36, 0, 5, 15, 16},    {35, 11, 29, 23, 24, 13}, {35, 36, 64, 5, 92, 30},  {12, 36, 64, 7, 9, 8},
};

// Gives the glyph number of a code before national changes, or 255 for no glyph. Set 0 is ESC/P, 1
// the CBM upper-case/graphics set and 2 the CBM lower-case set, where the letter cases are
// swapped: 0x41 gives 65 in sets 0 and 1 but 97 in set 2. In the CBM sets 0x61 to 0x7a and 0xc1 to
// 0xda lead to the same glyphs, for example 135 for 0x61 and 0xc1 in set 1.
uint8_t base_map(int set, int c)
{
    if (c < 0x20 || (c >= 0x80 && c < 0xa0)) {
        return 255;
    }
    if (c <= 0x40) {
        return static_cast<uint8_t>(c);
    }
    if (c <= 0x5a) {
        return static_cast<uint8_t>(set == 2 ? c + 32 : c);
    }
    switch (c) {
    case 0x5b:
        return 91;
    case 0x5c:
        return set == 0 ? 92 : 6;
    case 0x5d:
        return 93;
    case 0x5e:
    case 0x5f:
        return static_cast<uint8_t>(set == 0 ? c : c + 33);
    case 0x60:
        return set == 0 ? 96 : 134;
    case 0x7f:
        return set == 0 ? 32 : set == 1 ? 165 : 133;
    case 0xa0:
        return 32;
    case 0xa9:
        return set == 1 ? 175 : 199;
    case 0xc0:
        return 134;
    case 0xff:
        return set == 1 ? 164 : 132;
    default:
        break;
    }
    if (c >= 0x61 && c <= 0x7a) {
        return static_cast<uint8_t>(set == 0 ? c : set == 1 ? 135 + (c - 0x61) : c - 32);
    }
    if (c >= 0x7b && c <= 0x7e) {
        return static_cast<uint8_t>(set == 0 ? c : set == 1 ? 161 + (c - 0x7b) : 129 + (c - 0x7b));
    }
    if (c >= 0xa1 && c <= 0xa8) {
        return static_cast<uint8_t>(167 + (c - 0xa1));
    }
    if (c >= 0xaa && c <= 0xbf) {
        return static_cast<uint8_t>(176 + (c - 0xaa));
    }
    if (c >= 0xc1 && c <= 0xda) {
        return static_cast<uint8_t>(set == 1 ? 135 + (c - 0xc1) : 65 + (c - 0xc1));
    }
    if (c >= 0xdb && c <= 0xdf) {
        return static_cast<uint8_t>(set == 1 ? 161 + (c - 0xdb) : 129 + (c - 0xdb));
    }
    // 0xe0-0xfe as 0xa0-0xbe
    return base_map(set, c - 0x40);
}

void set_charmap(Nl10State *s)
{
    // Lookups use the finished map, so a change of NL10_ESCP, NL10_CBM_LOWER, NL10_SLASHED_ZERO or
    // the country shows only after this has run again. ESC/P wins over the CBM lower-case flag.
    int set = (s->mode & NL10_ESCP) ? 0 : (s->mode & NL10_CBM_LOWER) ? 2 : 1;
    for (int c = 0; c < 256; c++) {
        s->charmap[c] = base_map(set, c);
    }
    int country = s->country & 7; // the national table has countries 0-7
    uint8_t national[14];
    // In the graphics set a country can change just the first six codes. The other eight keep the
    // graphics glyphs 161 to 164 that base_map gives them as well.
    if (set == 1) {
        memcpy(national, national_upper_first[country], 6);
        const uint8_t rest[8] = {161, 162, 163, 164, 161, 162, 163, 164};
        memcpy(national + 6, rest, 8);
    } else if (set == 2 && country == 0) {
        memcpy(national, national_lower_0, 14);
    } else {
        memcpy(national, national_escp[country], 14);
    }
    for (int i = 0; i < 14; i++) {
        s->charmap[national_codes[i]] = national[i];
    }
    // This comes after the national table so that code 48 ends up with the slashed glyph in
    // whatever set is chosen.
    if (s->mode & NL10_SLASHED_ZERO) {
        s->charmap[48] = 31;
    }
}

int load_rom(void)
{
    memset(nlq, 0, sizeof nlq);
    if (sysfile_load("nl10-cbm", rom, NL10_ROM_SIZE, NL10_ROM_SIZE) < 0) {
        memset(rom, 0, sizeof rom);
        log_error(nl10_log, "Could not load NL-10 ROM file '%s'.", "nl10-cbm");
        return -1;
    }
    static const uint8_t id[20] = {'S', 'T', 'A', 'R', ' ', 'N', 'L', '-', '1', '0',
                                   'C', ' ', 'V', 'E', 'R', ' ', '1', '.', '1', 0xff};
    // A ROM with another identification is still used; just a failed load makes this function
    // return an error.
    if (memcmp(rom + ROM_ID_OFFSET, id, sizeof id) != 0) {
        log_warning(nl10_log, "Invalid NL-10 ROM file.");
    }
    // Joins the two halves of a glyph into one 47-byte record: 24 bytes with the attribute byte in
    // front, then the 23 columns of the lower table, which have no attribute byte here.
    for (int g = 0; g < ROM_NLQ_GLYPHS; g++) {
        memcpy(nlq[0][g], rom + ROM_NLQ_A_UPPER + ROM_NLQ_STRIDE * g, 24);
        memcpy(nlq[0][g] + 24, rom + ROM_NLQ_A_LOWER + ROM_NLQ_STRIDE * g, 23);
        memcpy(nlq[1][g], rom + ROM_NLQ_B_UPPER + ROM_NLQ_STRIDE * g, 24);
        memcpy(nlq[1][g] + 24, rom + ROM_NLQ_B_LOWER + ROM_NLQ_STRIDE * g, 23);
    }
    // the rest are draft glyphs with each column doubled
    for (int g = ROM_NLQ_GLYPHS; g < NL10_GLYPHS; g++) {
        const uint8_t *draft = rom + NL10_DRAFT_SIZE * g;
        for (auto &table : nlq) {
            uint8_t *glyph = table[g];
            glyph[0] = (draft[0] & 0x80) ? 0xff : 0;
            // Draft columns 0, 2, up to 10 are taken and written twice, into both sets of
            // half-rows. For j = 1, draft byte 3 goes to NLQ bytes 5, 7, 28 and 30. The columns
            // between stay 0 from the memset above, and both tables receive the same glyph.
            for (int j = 0; j < 6; j++) {
                uint8_t column = draft[2 * j + 1];
                glyph[4 * j + 1] = column;
                glyph[4 * j + 3] = column;
                glyph[4 * j + 24] = column;
                glyph[4 * j + 26] = column;
            }
        }
    }
    return 0;
}

// The glyph of a code: 12 bytes in draft, 47 in NLQ; null for none.
const uint8_t *glyph_of(const Nl10State *s, int c)
{
    uint8_t g = s->charmap[c & 0xff];
    if (g == 255 || g >= NL10_GLYPHS) {
        return nullptr;
    }
    // User-defined glyphs replace the ROM ones for codes 32 to 127 only. The test above comes
    // first, so a code that the map leaves without a glyph stays empty even then.
    bool user = (s->mode & NL10_USER_CHARS) && c >= 32 && c <= 127;
    if (s->mode & NL10_NLQ) {
        if (user) {
            return s->user_nlq + (c - 32) * NL10_NLQ_SIZE;
        }
        return nlq[(s->mode & NL10_ITALIC) ? 1 : 0][g];
    }
    if (user) {
        return s->user_draft + (c - 32) * NL10_DRAFT_SIZE;
    }
    return rom + NL10_DRAFT_SIZE * g;
}

double char_width(const Nl10State *s, int c, bool proportional)
{
    // Codes without a glyph, such as most control codes, have no width, so they add nothing to the
    // wrapping test in handle_byte.
    const uint8_t *g = glyph_of(s, c);
    if (g == nullptr) {
        return 0;
    }
    double pitch = 30;
    bool nlq_mode = s->mode & NL10_NLQ;
    if (!nlq_mode) {
        bool elite = s->mode & NL10_ELITE;
        bool condensed = s->mode & NL10_CONDENSED;
        // Width in output dots. The 2400 dots between the default margins hold 80 characters at
        // 30, 96 at elite's 25 and 160 at 15. NLQ stays at 30 whatever the elite and condensed
        // flags say.
        pitch = elite && condensed ? 15 : elite ? 25 : condensed ? 17.5 : 30;
    }
    double width = pitch;
    if (proportional && (s->mode & NL10_PROPORTIONAL) && !nlq_mode) {
        // Byte 0 holds the first column in bits 4 to 6 and the end column in bits 0 to 3. A glyph
        // from 2 to 9 in normal pitch is 7 * 30 / 11 + 1, about 20 dots wide.
        int first = (g[0] >> 4) & 7;
        int last = g[0] & 15;
        width = (last - first) * pitch / 11 + 1;
    }
    if (s->mode & (NL10_DOUBLE_WIDTH | NL10_DOUBLE_WIDTH_LINE)) {
        width *= 2;
    }
    return width * s->magnification;
}

int space_width(const Nl10State *s) { return static_cast<int>(char_width(s, ' ', false)); }

// --- band, line feed and form feed

void send_empty_row(unsigned int slot) { printer_output_putc(slot, 10); }

void send_band_row(unsigned int slot, Nl10State *s, int row)
{
    const uint8_t *dots = s->band[row];
    for (int x = 0; x < NL10_COLUMNS; x++) {
        printer_output_putc(slot, dots[x] ? PRINTER_DOT : PRINTER_NO_DOT);
    }
    printer_output_putc(slot, 10);
}

// The line goes to 0 because line_feed, which may be running, adds 1 when it finishes; form_feed
// sets 1 itself. The page_ends counter lets feed_to_line notice that a page ended during a feed.
void page_done(Nl10State *s)
{
    s->line = 0;
    s->phase = 0;
    s->rows_sent = 0;
    s->page_ends++;
}

void move_one_row(unsigned int slot, Nl10State *s)
{
    // A page starts with two blank rows that are not part of the band. They are sent late, on the
    // first movement, so an untouched page produces no output.
    while (s->rows_sent < 2) {
        send_empty_row(slot);
        s->rows_sent++;
    }
    send_band_row(slot, s, 0);
    // The paper moves up by one row under a head that stays where it is: the band shifts, and an
    // empty row enters at the bottom.
    memmove(s->band[0], s->band[1], sizeof s->band - sizeof s->band[0]);
    memset(s->band[NL10_BAND_ROWS - 1], 0, sizeof s->band[0]);
    s->rows_sent++;
    // The last two rows of a page are blank too. Sending them here keeps the row count of the page
    // at NL10_PAGE_ROWS before the counters start again.
    if (s->rows_sent >= NL10_PAGE_ROWS - 2) {
        while (s->rows_sent < NL10_PAGE_ROWS) {
            send_empty_row(slot);
            s->rows_sent++;
        }
        page_done(s);
    }
}

void line_feed(unsigned int slot, Nl10State *s)
{
    // A spacing step is 1/216 inch in ESC/P, and three steps make four dot rows, sent as 1, 2 and
    // 1. The default of 36 steps gives 48 rows. Since phase carries over between calls, three
    // feeds of one step also move four rows; starting from 0 in each call would make small feeds
    // too short.
    for (int step = 0; step < s->line_spacing; step++) {
        int p = s->phase++;
        int rows = (p % 3 == 1) ? 2 : 1;
        for (int i = 0; i < rows; i++) {
            move_one_row(slot, s);
        }
    }
    s->line++;
}

void form_feed(unsigned int slot, Nl10State *s)
{
    // Ink still in the band belongs to this page, so the whole band goes out before the blank
    // rows. It is then cleared, or the same dots would be printed again on the next page.
    for (int row = 0; row < NL10_BAND_ROWS; row++) {
        send_band_row(slot, s, row);
    }
    s->rows_sent += NL10_BAND_ROWS;
    memset(s->band, 0, sizeof s->band);
    while (s->rows_sent < NL10_PAGE_ROWS) {
        send_empty_row(slot);
        s->rows_sent++;
    }
    page_done(s);
    s->line = 1;
}

// Feeds lines until the line number reaches the target, within one page.
void feed_to_line(unsigned int slot, Nl10State *s, int target)
{
    // The end of a page sets the line back to 0, so a target beyond the page would never be
    // reached; comparing page_ends stops the loop there. A line spacing of 0 also ends, as
    // line_feed counts the line without moving paper.
    unsigned int page = s->page_ends;
    while (s->line < target && s->page_ends == page) {
        line_feed(slot, s);
    }
}

// --- rendering

void dot(Nl10State *s, int x, int y)
{
    if (x >= 0 && x < NL10_COLUMNS && y >= 0 && y < NL10_BAND_ROWS) {
        s->band[y][x] = 1;
    }
}

// A pin mark centred on a whole dot: five dots in the shape of a plus.
void stamp_cross(Nl10State *s, int x, int y)
{
    dot(s, x, y);
    dot(s, x - 1, y);
    dot(s, x + 1, y);
    dot(s, x, y - 1);
    dot(s, x, y + 1);
}

// A pin mark two dots wide and three high, centred between x and x + 1. It stands for pin
// positions that fall on half a dot.
void stamp_block(Nl10State *s, int x, int y)
{
    for (int r = y - 1; r <= y + 1; r++) {
        dot(s, x, r);
        dot(s, x + 1, r);
    }
}

void stamp(Nl10State *s, bool block, int x, int y)
{
    if (block) {
        stamp_block(s, x, y);
    } else {
        stamp_cross(s, x, y);
    }
}

// Row limits of the half selection, in band rows of the glyph.
bool row_shown(const Nl10State *s, int row, int middle)
{
    // Half 1 keeps the upper part of an enlarged character and half 2 the lower part, so that two
    // printed lines together form the full height.
    if (s->half == 1) {
        return row < middle;
    }
    if (s->half == 2) {
        return row >= middle;
    }
    return true;
}

int width_factor(const Nl10State *s)
{
    int w = s->magnification;
    if (s->mode & (NL10_DOUBLE_WIDTH | NL10_DOUBLE_WIDTH_LINE)) {
        w *= 2;
    }
    return w;
}

void underline_span(Nl10State *s, int from, int to, int row)
{
    if (!(s->mode & NL10_UNDERLINE)) {
        return;
    }
    if (from < 0) {
        from = 0;
    }
    for (int x = from; x < to && x < NL10_COLUMNS; x++) {
        // The marks depend on the absolute column, not on the start of the character, so the
        // underlines of neighbouring characters join in an even pattern.
        if (x % 4 == 1) {
            stamp_block(s, x, row);
        }
    }
}

void draw_draft(Nl10State *s, const uint8_t *g, uint32_t mode)
{
    int m = s->magnification;
    int w = m * ((mode & (NL10_DOUBLE_WIDTH | NL10_DOUBLE_WIDTH_LINE)) ? 2 : 1);
    bool proportional = mode & NL10_PROPORTIONAL;
    int first = proportional ? (g[0] >> 4) & 7 : 0;
    int last = proportional ? (g[0] & 15) : 11;
    if (last > 11) {
        last = 11;
    }
    // Superscript and subscript halve the pin distance from 4 rows to 2, and subscript also starts
    // 16 rows lower. A glyph then fills about half the height of a normal one.
    int r = (mode & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT)) ? 2 : 4;
    int gy = (mode & NL10_SUBSCRIPT) ? 16 : 0;
    // Emphasized printing strikes the glyph again a little to the right, double strike again two
    // rows lower. With either of them the condensed drawing is not used.
    int passes_l = (mode & NL10_EMPHASIZED) ? 2 : 1;
    int passes_s = (mode & NL10_DOUBLE_STRIKE) ? 2 : 1;
    bool condensed = (mode & NL10_CONDENSED) && passes_l == 1 && passes_s == 1;
    bool elite = mode & NL10_ELITE;
    // With bit 7 of byte 0 clear the glyph sits one pin lower, on pins 1 to 8 instead of 0 to 7.
    // The row at which the halves divide moves with it.
    int shift = (g[0] & 0x80) ? 0 : 1;
    int middle = gy + r * m * (4 + shift) + 1;
    int start = s->head;
    for (int col = first; col < last; col++) {
        uint8_t bits = g[1 + col];
        for (int k = 0; k < 8; k++) {
            if (!(bits & (0x80 >> k))) {
                continue;
            }
            int a = k + shift;
            for (int l = 0; l < passes_l; l++) {
                for (int st = 0; st < passes_s; st++) {
                    for (int v = 0; v < m; v++) {
                        // Pin 8 lies on the underline row, 8 * r * m + 1 below gy. Its dots are
                        // left to underline_span, which would otherwise mix its own pattern with
                        // them.
                        if ((mode & NL10_UNDERLINE) && v == 0 && a == 8) {
                            continue;
                        }
                        // Pin 3 of a shifted glyph has a = 4, so at normal size its row is 4 * 4 +
                        // 1 = 17. The + 1 leaves room for the mark's upper dot. Enlarging repeats
                        // each pin m times, at v = 0 to m - 1.
                        int row = gy + r * (v + m * a) + 2 * st + 1;
                        if (!row_shown(s, row, middle)) {
                            continue;
                        }
                        for (int i = 0; i < w; i++) {
                            // Normal columns are 2.5 dots apart, so the head moves 2 and 3 in
                            // turn. Even columns fall on a whole dot and get a cross, odd ones on
                            // a half and get the two-dot block. The second emphasized pass swaps
                            // the roles.
                            bool odd = ((l + col) & 1) != 0;
                            if (condensed) {
                                if (w == 1 && odd) {
                                    stamp_block(s, s->head + l - 1, row);
                                } else {
                                    stamp_cross(s, s->head + 2 * l + 3 * i, row);
                                }
                            } else if (elite) {
                                stamp_cross(s, s->head + 4 * i + 3 * l, row);
                            } else if (w == 1 && odd) {
                                stamp_block(s, s->head + 2 * l, row);
                            } else {
                                stamp_cross(s, s->head + 3 * l + 5 * i, row);
                            }
                        }
                    }
                }
            }
        }
        if (condensed) {
            s->head += w == 1 ? ((col & 1) ? 1 : 2) : 3 * (w / 2);
        } else if (elite) {
            s->head += 2 * w;
        } else {
            s->head += w == 1 ? ((col & 1) ? 3 : 2) : 5 * (w / 2);
        }
    }
    // The gap after the glyph completes the pitch. Normal: 6 * 2 + 5 * 3 = 27 plus 3 gives 30;
    // elite: 22 plus 3 gives 25. Condensed columns add up to 17, and an extra dot on characters 0,
    // 2 and 4 of each group of five brings it near 17.5. A change here has to agree with
    // char_width.
    if (condensed) {
        int n = s->chars_on_line % 5;
        s->head += w / 2 + ((n == 0 || n == 2 || n == 4) ? w : 0);
    } else if (elite) {
        s->head += 3 * w;
    } else {
        s->head += 3 * w - w / 2;
    }
    underline_span(s, start, s->head, gy + 8 * m * r + 1);
}

void draw_nlq(Nl10State *s, const uint8_t *g)
{
    int m = s->magnification;
    int w = width_factor(s);
    int shift = (g[0] & 0x80) ? 0 : 1;
    int middle = 2 * m * (8 + shift) + 1;
    int start = s->head;
    for (int col = 0; col < 23; col++) {
        int base = s->head;
        for (int i = 0; i < w; i++) {
            for (int hr = 0; hr < 16; hr++) {
                // Even half-rows come from the first set of columns and odd ones from the second,
                // which doubles the vertical resolution: the rows lie 2 apart instead of draft's
                // 4.
                uint8_t byte = (hr & 1) ? g[24 + col] : g[1 + col];
                if (!(byte & (0x80 >> (hr / 2)))) {
                    continue;
                }
                int h = hr + shift;
                for (int v = 0; v < m; v++) {
                    if ((s->mode & NL10_UNDERLINE) && v == 0 && h == 16) {
                        continue;
                    }
                    int row = 2 * (v + m * h) + 1;
                    if (row_shown(s, row, middle)) {
                        stamp(s, !(w >= 2 || (col & 2)), base - w / 2 + i, row);
                    }
                }
            }
            // Four columns take 5 dots. At single width 23 columns make 23 + 6 = 29, and the w
            // added after the loop gives the 30 that char_width reports. Base stays fixed
            // meanwhile, so the widened copies of a column lie side by side.
            s->head += ((i + w * col) % 4 == 1) ? 2 : 1;
        }
    }
    s->head += w;
    underline_span(s, start, s->head, 32 * m + 1);
}

void draw_reverse(Nl10State *s, const uint8_t *g)
{
    int w = width_factor(s);
    for (int i = 0; i < 12; i++) {
        for (int rep = 0; rep < w; rep++) {
            for (int p = 0; p < 7; p++) {
                uint8_t bit = static_cast<uint8_t>(0x80 >> p);
                // A pin leaves white in its own column and in the next, because a draft dot is
                // wider than one column. That is why 12 columns are drawn for 11 columns of data;
                // at single width they take 6 * 2 + 6 * 3 = 30 dots.
                bool set = (i < 11 && (g[1 + i] & bit)) || (i > 0 && (g[i] & bit));
                if (!set) {
                    stamp(s, (i & 1) != 0, s->head, 1 + 4 * p);
                }
            }
            // the bottom pin closes the reversed field
            stamp_block(s, s->head, 1 + 4 * 7);
            s->head += ((rep + w * i) & 1) ? 3 : 2;
        }
    }
}

void draw(Nl10State *s, int c)
{
    const uint8_t *g = glyph_of(s, c);
    if (g == nullptr) {
        return;
    }
    if (s->mode & NL10_NLQ) {
        if (s->mode & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT)) {
            // drawn once as draft, with only the size and position bits
            uint32_t saved = s->mode;
            // glyph_of picks the table by the mode, so the NLQ flag is taken out just for this
            // lookup and put back before drawing.
            s->mode &= ~NL10_NLQ;
            const uint8_t *draft = glyph_of(s, c);
            s->mode = saved;
            if (draft) {
                draw_draft(s, draft, saved & 0xf8);
            }
        } else {
            draw_nlq(s, g);
        }
    } else if (s->mode & NL10_CBM_REVERSE) {
        draw_reverse(s, g);
    } else {
        draw_draft(s, g, s->mode);
    }
}

void image_column(Nl10State *s, uint8_t d)
{
    int type = s->bitimage_type;
    int c = s->bitimage_columns;
    int pins;
    int rows[8];
    bool on[8];
    // CBM image bytes use bit 7 as a marker and have 7 pins with bit 0 on top. ESC/P bytes have 8
    // pins with bit 7 on top. Type 0xc1 prints the inverse of the data.
    if (type & 0x80) {
        if (type == 0xc1) {
            d = static_cast<uint8_t>(~d);
        }
        pins = 7;
        for (int k = 0; k < 7; k++) {
            rows[k] = 1 + 4 * k;
            on[k] = d & (1 << k);
        }
    } else {
        pins = 8;
        for (int k = 0; k < 8; k++) {
            rows[k] = 1 + 4 * k;
            on[k] = d & (0x80 >> k);
        }
    }
    bool block = false;
    bool second = false;
    int advance = 5;
    // The advances add up to the density. Type 1 moves 5 dots, which is 480 columns over 2400
    // dots; type 2 moves 3 and 2 in turn, for 960; type 3 moves 5 dots per four columns, for 1920.
    // Types 4, 5 and 6 give 640, 576 and 720. For types 1 to 6 the column number c counts down in
    // handle_byte; for 0x82 it counts up at the end of this function.
    switch (type) {
    case 1:
    case 0x81:
    case 0xc1:
        break;
    case 2:
        block = !(c & 1);
        advance = 3 - (c % 2);
        break;
    case 3:
        block = c % 4 == 0;
        advance = c % 4 == 0 ? 2 : 1;
        break;
    case 4:
        block = c % 4 == 3;
        advance = c % 4 == 0 ? 3 : 4;
        break;
    case 5:
        second = c % 6 == 0;
        advance = c % 6 == 0 ? 5 : 4;
        break;
    case 6:
        block = c % 3 != 2;
        advance = c % 3 == 0 ? 4 : 3;
        break;
    case 0x82:
        block = !(c & 1);
        advance = (c & 1) ? 2 : 3;
        break;
    default:
        return;
    }
    for (int k = 0; k < pins; k++) {
        if (on[k]) {
            stamp(s, block, s->head, rows[k]);
            if (second) {
                stamp_cross(s, s->head + 1, rows[k]);
            }
        }
    }
    s->head += advance;
    if (s->head > NL10_COLUMNS) {
        s->head = NL10_COLUMNS; // past the paper's edge nothing more lands
    }
    if (type == 0x82) {
        s->bitimage_columns++;
    }
}

void end_cbm_bitimage(Nl10State *s)
{
    if (s->bitimage_type & 0x80) {
        s->bitimage_type = 0;
        // Goes back to the default spacing, not to the one in force before the image. Images use
        // 21 steps, which are 28 rows or 7 pins of 4, so that successive image lines touch.
        s->line_spacing = 36;
    }
}

// --- commands

void handle_byte(unsigned int slot, Nl10State *s, uint8_t b);

// Parameters may be sent as a binary 0 or 1 or as the digit. For other values the result is -1,
// and the callers then leave the setting unchanged.
int zero_one(uint8_t b)
{
    if (b == 0 || b == '0') {
        return 0;
    }
    if (b == 1 || b == '1') {
        return 1;
    }
    return -1;
}

void set_mode(Nl10State *s, uint32_t bits, bool on)
{
    if (on) {
        s->mode |= bits;
    } else {
        s->mode &= ~bits;
    }
}

void start_bitimage(Nl10State *s, int type, int columns)
{
    // An image of no columns must not start, as handle_byte would still take one following byte as
    // data before it looks at the count.
    if (columns == 0 || type == 0) {
        s->bitimage_type = 0;
        return;
    }
    s->bitimage_type = type;
    s->bitimage_columns = columns;
}

void play_macro(unsigned int slot, Nl10State *s)
{
    if (s->macro_depth > 0) {
        return; // a macro that plays itself stops here
    }
    s->macro_depth++;
    // The bytes go back through handle_byte, which can store a new macro. The copy keeps this loop
    // independent of that. A byte 30 ends a macro shorter than 16 bytes.
    uint8_t copy[16];
    memcpy(copy, s->macro, sizeof copy);
    for (uint8_t b : copy) {
        if (b == 30) {
            break;
        }
        handle_byte(slot, s, b);
    }
    s->macro_depth--;
}

void set_tabs(uint8_t *tabs, const uint8_t *from, int count)
{
    // The tables have 41 entries for at most 40 stops, so a 0 remains behind the last stop and
    // ends the searches.
    memset(tabs, 0, 41);
    memcpy(tabs, from, static_cast<size_t>(count));
}

void vertical_tab(unsigned int slot, Nl10State *s)
{
    int target = 0;
    int previous = 0;
    // Stops have to rise; a 0 or a smaller value ends the list. The first stop below the current
    // line is taken.
    for (int i = 0; i < 40 && s->vtabs[i] > previous; previous = s->vtabs[i], i++) {
        if (s->vtabs[i] > s->line) {
            target = s->vtabs[i];
            break;
        }
    }
    // With no stop left on this page the paper goes to the next one and the search starts again
    // below the top margin. If there are no stops at all, the result is a plain form feed.
    if (target == 0) {
        form_feed(slot, s);
        previous = 0;
        for (int i = 0; i < 40 && s->vtabs[i] > previous; previous = s->vtabs[i], i++) {
            if (s->vtabs[i] > s->margin_top) {
                target = s->vtabs[i];
                break;
            }
        }
        if (target == 0) {
            return;
        }
    }
    feed_to_line(slot, s, target);
}

void horizontal_tab(Nl10State *s)
{
    double space = char_width(s, ' ', false);
    for (int i = 0; i < 40 && s->htabs[i] != 0; i++) {
        // Stops are counted in spaces of the current pitch from the left margin: stop 8 at 30 dots
        // and margin 16 is dot 256. If no stop lies between the head and the right margin, the
        // head stays.
        int x = s->margin_left + static_cast<int>(space * s->htabs[i]);
        if (x > s->head && x < s->margin_right) {
            s->head = x;
            return;
        }
    }
}

void user_char_done(Nl10State *s)
{
    int code = s->user_code;
    const uint8_t *data = s->command + 5;
    if (code < 32 || code > 127) {
        return;
    }
    if (s->mode & NL10_NLQ) {
        uint8_t *g = s->user_nlq + (code - 32) * NL10_NLQ_SIZE;
        memcpy(g, data, NL10_NLQ_SIZE);
        for (int k = 1; k < NL10_NLQ_SIZE; k++) {
            if (k == 1 || k == 24) {
                continue;
            }
            // A pin cannot strike in two neighbouring columns, so the second dot is removed. The
            // loop compares with the column already corrected: of three dots in a row the first
            // and third remain. Bytes 1 and 24 are skipped because each begins a set of columns
            // and has no left neighbour.
            uint8_t both = g[k] & g[k - 1];
            for (int row = 0; row < 8; row++) {
                if (both & (0x80 >> row)) {
                    log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", static_cast<unsigned>(k),
                                static_cast<unsigned>(row));
                }
            }
            g[k] = static_cast<uint8_t>(g[k] & ~both);
        }
        return;
    }
    uint8_t *g = s->user_draft + (code - 32) * NL10_DRAFT_SIZE;
    memcpy(g, data, NL10_DRAFT_SIZE);
    unsigned int first = (g[0] >> 4) & 7;
    unsigned int last = g[0] & 15;
    // End columns outside 4 to 11, or a width of 3 or less, are replaced by the range 0 to 10. Bit
    // 7, the vertical position, is kept.
    if (last < 4 || last > 11) {
        log_warning(nl10_log, "Illegal prop-end value: %u\n", last);
        g[0] = static_cast<uint8_t>((g[0] & 0x80) | 0x0a);
    } else if (static_cast<int>(last) - static_cast<int>(first) <= 3) {
        log_warning(nl10_log, "Illegal character width: (s=%u, e=%u)\n", first, last);
        g[0] = static_cast<uint8_t>((g[0] & 0x80) | 0x0a);
    }
    for (int k = 2; k <= 11; k++) {
        uint8_t both = g[k] & g[k - 1];
        for (int row = 0; row < 8; row++) {
            if (both & (0x80 >> row)) {
                log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", static_cast<unsigned>(k),
                            static_cast<unsigned>(row));
            }
        }
        g[k] = static_cast<uint8_t>(g[k] & ~both);
    }
}

void copy_rom_to_user(Nl10State *s)
{
    for (int c = 32; c <= 127; c++) {
        // The copy follows the character map as it is now, including country and slashed zero. NLQ
        // glyphs are taken from the upright table even while italic is on.
        uint8_t g = s->charmap[c];
        uint8_t *draft = s->user_draft + (c - 32) * NL10_DRAFT_SIZE;
        uint8_t *quality = s->user_nlq + (c - 32) * NL10_NLQ_SIZE;
        if (g == 255 || g >= NL10_GLYPHS) {
            memset(draft, 0, NL10_DRAFT_SIZE);
            memset(quality, 0, NL10_NLQ_SIZE);
        } else {
            memcpy(draft, rom + NL10_DRAFT_SIZE * g, NL10_DRAFT_SIZE);
            memcpy(quality, nlq[0][g], NL10_NLQ_SIZE);
        }
    }
}

// An ESC command whose bytes are command[0 .. n]; true when it is complete.
bool esc_command(unsigned int slot, Nl10State *s, int n)
{
    // Called again for each byte of the command, with n as the index of the newest. A false result
    // asks for another byte, so a command must not act before its last parameter is there.
    if (n < 1) {
        return false;
    }
    const uint8_t *p = s->command;
    uint8_t cmd = p[1];
    bool cbm = !(s->mode & NL10_ESCP);
    // commands with one parameter byte
    const char *one = "\x19!-3AJNQRSW]ahlprx~C";
    // strchr also finds the string's own terminator, so command 0 has to be excluded. For the
    // listed commands p[2] is present from here on.
    if (strchr(one, cmd) && cmd != 0 && n < 2) {
        return false;
    }
    switch (cmd) {
    case 10:
        log_warning(nl10_log, "Command 'reverse paper one line' (%i %i) not implemented.", 27, 10);
        return true;
    case 12:
        log_warning(nl10_log, "Command 'reverse paper to top of page' (%i %i) not implemented.", 27, 12);
        return true;
    case 15:
        s->mode |= NL10_DOUBLE_WIDTH;
        return true;
    case 16: {
        if (n < 3) {
            return false;
        }
        // A dot column, high byte first, at 5 dots each: 1 and 44 give 300 and a head of 1516.
        // Column 479 is the last one.
        int column = p[2] * 256 + p[3];
        s->head = (column < 479 ? column : 479) * 5 + 16;
        return true;
    }
    case 18:
        if (cbm) {
            s->bitimage_type = 0xc1;
        }
        return true;
    case 25:
        log_warning(nl10_log, "Command 'auto-feed mode control' (%i %i %i) not implemented.", 27, 25, p[2]);
        return true;
    case '!': {
        // Each bit sets or clears its own style, so one byte replaces a whole combination: 36 = 32
        // + 4 gives condensed double width and turns the other listed styles off.
        uint8_t v = p[2];
        s->mode &= ~(NL10_ELITE | NL10_CONDENSED | NL10_DOUBLE_WIDTH | NL10_UNDERLINE);
        set_mode(s, NL10_ELITE, v & 1);
        set_mode(s, NL10_PROPORTIONAL, v & 2);
        set_mode(s, NL10_CONDENSED, v & 4);
        set_mode(s, NL10_EMPHASIZED, v & 8);
        set_mode(s, NL10_DOUBLE_STRIKE, v & 16);
        set_mode(s, NL10_DOUBLE_WIDTH, v & 32);
        set_mode(s, NL10_UNDERLINE, v & 128);
        return true;
    }
    case '%':
        if (n < 3) {
            return false;
        }
        if (p[3] == 0 && zero_one(p[2]) >= 0) {
            set_mode(s, NL10_USER_CHARS, zero_one(p[2]) == 1);
        }
        return true;
    case '&': {
        if (n < 4) {
            return false;
        }
        // Bytes 2 to 4 are a 0, the first code and the last code. A first code above the last ends
        // the command at once, before glyph data is expected.
        if (n == 4) {
            if (p[2] != 0 || p[3] > p[4]) {
                return true;
            }
            s->user_code = p[3];
            return false;
        }
        int size = (s->mode & NL10_NLQ) ? NL10_NLQ_SIZE : NL10_DRAFT_SIZE;
        if (n < 4 + size) {
            return false;
        }
        user_char_done(s);
        // After a glyph the count is set back to 4, and control_code adds 1 for the unfinished
        // command, so the next glyph overwrites the same bytes from 5 on. Bytes 0 to 4 stay in
        // place, as p[4] is needed for this comparison.
        if (s->user_code >= p[4]) {
            return true;
        }
        s->user_code++;
        s->command_count = 4; // the next character's bytes follow at 5
        return false;
    }
    case '*': {
        if (n < 4) {
            return false;
        }
        static const int types[7] = {1, 2, 2, 3, 4, 5, 6};
        int type = p[2] <= 6 ? types[p[2]] : 0;
        start_bitimage(s, type, p[3] + 256 * p[4]);
        return true;
    }
    case '+':
        if (n < 3) {
            return false;
        }
        if (p[2] == 1) {
            play_macro(slot, s);
            return true;
        }
        // A definition ends with 30 or after 16 bytes, at positions 2 to 17. The copy has the full
        // length in both cases; play_macro does not read past the 30.
        if (p[n] == 30 || n >= 18) {
            memcpy(s->macro, p + 2, sizeof s->macro);
            return true;
        }
        return false;
    case '-':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_UNDERLINE, zero_one(p[2]) == 1);
        }
        return true;
    case '0':
        // The spacing commands set steps of 1/216 inch: 27 is 1/8 inch, 21 is 7/72 and 36 is 1/6.
        // ESC A counts in 1/72 inch, hence its factor of 3.
        s->line_spacing = 27;
        return true;
    case '1':
        s->line_spacing = 21;
        return true;
    case '2':
        s->line_spacing = 36;
        return true;
    case '3':
        s->line_spacing = p[2];
        return true;
    case '4':
        s->mode |= NL10_ITALIC;
        return true;
    case '5':
        s->mode &= ~NL10_ITALIC;
        return true;
    case ':':
        if (n < 4) {
            return false;
        }
        if (p[2] == 0 && p[3] == 0 && p[4] == 0) {
            copy_rom_to_user(s);
        }
        return true;
    case '@':
        drv_nl10_reset(slot);
        return true;
    case 'A':
        s->line_spacing = 3 * p[2];
        return true;
    case 'B':
    case 'D': {
        if (n < 2) {
            return false;
        }
        // The first byte that does not rise ends the list and is not stored. For 8, 16, 0 the 0
        // arrives at n = 4, so two stops are taken. The limit of 40 leaves room for the closing 0
        // in set_tabs.
        int taken = n - 2;
        if (n > 2 && p[n] > p[n - 1] && taken < 40) {
            return false;
        }
        if (n == 2) {
            return false; // the first stop is always taken
        }
        set_tabs(cmd == 'B' ? s->vtabs : s->htabs, p + 2, taken);
        return true;
    }
    case 'C':
        if (p[2] != 0) {
            log_warning(nl10_log, "Command 'set page length to n lines' (%i %i %i) not implemented.", 27, 'C', p[2]);
            return true;
        }
        if (n < 3) {
            return false;
        }
        log_warning(nl10_log, "Command 'set page length to n inches' (%i %i %i %i) not implemented.", 27, 'C', 0,
                    p[3]);
        return true;
    case 'E':
        s->mode |= NL10_EMPHASIZED;
        return true;
    case 'F':
        s->mode &= ~NL10_EMPHASIZED;
        return true;
    case 'G':
        s->mode |= NL10_DOUBLE_STRIKE;
        return true;
    case 'H':
        s->mode &= ~NL10_DOUBLE_STRIKE;
        return true;
    case 'J': {
        // A single feed with its own spacing. It counts as one line, however far the paper moves,
        // and the old spacing is put back afterwards.
        int saved = s->line_spacing;
        s->line_spacing = p[2];
        line_feed(slot, s);
        s->line_spacing = saved;
        return true;
    }
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
        if (n < 3) {
            return false;
        }
        start_bitimage(s, cmd == 'K' ? 1 : cmd == 'Z' ? 3 : 2, p[2] + 256 * p[3]);
        return true;
    case 'M':
        s->mode |= NL10_ELITE;
        return true;
    case 'P':
        s->mode &= ~NL10_ELITE;
        return true;
    case 'N':
        s->perforation_skip = p[2];
        return true;
    case 'O':
        s->margin_top = 0;
        s->perforation_skip = 0;
        return true;
    case 'Q': {
        // Margins are fixed in dots with the pitch valid now: 40 at 30 dots gives 1216, and a
        // later change of pitch does not move it.
        int margin = static_cast<int>(char_width(s, ' ', false) * p[2]) + 16;
        if (margin > NL10_COLUMNS - 16) {
            margin = NL10_COLUMNS - 16;
        }
        // the right margin stays right of the left one
        if (margin > s->margin_left) {
            s->margin_right = margin;
        }
        return true;
    }
    case 'R':
        // the national table has countries 0-7; others are refused
        if (p[2] <= 7) {
            s->country = p[2];
            set_charmap(s);
        }
        return true;
    case 'S':
        if (zero_one(p[2]) == 0) {
            s->mode = (s->mode | NL10_SUPERSCRIPT) & ~NL10_SUBSCRIPT;
        } else if (zero_one(p[2]) == 1) {
            s->mode = (s->mode | NL10_SUBSCRIPT) & ~NL10_SUPERSCRIPT;
        }
        return true;
    case 'T':
        s->mode &= ~(NL10_SUPERSCRIPT | NL10_SUBSCRIPT);
        return true;
    case 'W':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_DOUBLE_WIDTH, zero_one(p[2]) == 1);
        }
        return true;
    case ']':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_ESCP, zero_one(p[2]) == 1);
            set_charmap(s);
        }
        return true;
    case 'a':
        log_warning(nl10_log, "Command 'set horizontal alignment' (%i %i %i) not implemented.", 27, 'a', p[2]);
        return true;
    case 'h': {
        static const int magnification[7] = {1, 2, 4, 2, 4, 2, 4};
        static const int half[7] = {0, 0, 0, 1, 1, 2, 2};
        if (p[2] <= 6) {
            // Sizes 3 and 4 print the upper half at double and quadruple size, 5 and 6 the lower
            // half.
            s->magnification = magnification[p[2]];
            s->half = half[p[2]];
        }
        return true;
    }
    case 'l': {
        int margin = static_cast<int>(char_width(s, ' ', false) * p[2]) + 16;
        // a left margin at or past the right one would print past the row
        if (margin < s->margin_right) {
            s->margin_left = margin;
        }
        return true;
    }
    case 'p':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_PROPORTIONAL, zero_one(p[2]) == 1);
        }
        return true;
    case 'r':
        s->margin_top = p[2];
        return true;
    case 'x':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_NLQ, zero_one(p[2]) == 1);
        }
        return true;
    case '~':
        if (zero_one(p[2]) >= 0) {
            set_mode(s, NL10_SLASHED_ZERO, zero_one(p[2]) == 1);
            set_charmap(s);
        }
        return true;
    default:
        log_warning(nl10_log, "Unsupported escape-sequence: %i %i", 27, cmd);
        return true;
    }
}

// true when the byte was a control code or part of a command.
bool control_code(unsigned int slot, Nl10State *s, uint8_t b)
{
    if (s->command_count >= NL10_COMMAND_SIZE) {
        log_warning(nl10_log, "ESC counter overflow");
        s->command_count = 0;
    }
    int n = s->command_count;
    // While a command is open, command[0] decides what happens and the new byte is a parameter,
    // even if it has the value of a control code. With no command open the byte itself is
    // command[0].
    s->command[n] = b;
    bool escp = s->mode & NL10_ESCP;
    bool done = true;
    switch (s->command[0]) {
    case 0:
    case 7:
        break;
    case 8:
        if (escp) {
            s->head -= space_width(s);
            if (s->head < 0) {
                s->head = 0;
            }
        } else {
            s->bitimage_type = 0x81;
            s->line_spacing = 21;
        }
        break;
    case 9:
        if (escp) {
            horizontal_tab(s);
        } else {
            s->bitimage_type = 0x82;
            s->bitimage_columns = 0;
            s->line_spacing = 21;
        }
        break;
    case 10:
        line_feed(slot, s);
        break;
    case 11:
        vertical_tab(slot, s);
        break;
    case 12:
        form_feed(slot, s);
        break;
    case 13:
        // A carriage return also feeds the paper. It ends quote mode and the double width that
        // holds for one line, while NL10_DOUBLE_WIDTH stays.
        line_feed(slot, s);
        s->chars_on_line = 0;
        s->mode &= ~(NL10_DOUBLE_WIDTH_LINE | NL10_QUOTE);
        s->head = s->margin_left;
        break;
    case 14:
        if (escp) {
            s->mode |= NL10_DOUBLE_WIDTH_LINE;
        } else {
            s->mode |= NL10_DOUBLE_WIDTH;
            end_cbm_bitimage(s);
        }
        break;
    case 15:
        if (escp) {
            s->mode |= NL10_CONDENSED;
        } else {
            s->mode &= ~NL10_DOUBLE_WIDTH;
            end_cbm_bitimage(s);
        }
        break;
    case 16:
        if (n < 2) {
            done = false;
        } else {
            auto digit = [](uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
            // Two digits of a column of 30 dots: "12" puts the head on 376. Other characters count
            // as 0, and column 79 is the last.
            int column = digit(s->command[1]) * 10 + digit(s->command[2]);
            s->head = (column < 79 ? column : 79) * 30 + 16;
        }
        break;
    case 17:
        s->mode |= NL10_CBM_LOWER;
        set_charmap(s);
        break;
    case 18:
        if (escp) {
            s->mode &= ~NL10_ELITE;
        } else {
            s->mode |= NL10_CBM_REVERSE;
        }
        break;
    case 19:
        if (!escp) {
            s->margin_top = 0;
            s->perforation_skip = 0;
        }
        break;
    case 20:
        if (escp) {
            s->mode |= NL10_DOUBLE_WIDTH | NL10_DOUBLE_WIDTH_LINE;
        }
        break;
    case 26:
        if (n < 2) {
            done = false;
        } else {
            uint8_t times = s->command[1];
            uint8_t d = s->command[2];
            // Repeats one image column, so it needs an open CBM image and data with the marker
            // bit; otherwise the three bytes are consumed without effect.
            if ((s->bitimage_type & 0x80) && (d & 0x80) && times > 0) {
                for (int i = 0; i < times; i++) {
                    image_column(s, d);
                }
            }
        }
        break;
    case 27:
        done = esc_command(slot, s, n);
        break;
    case 145:
        s->mode &= ~NL10_CBM_LOWER;
        set_charmap(s);
        break;
    case 146:
        s->mode &= ~NL10_CBM_REVERSE;
        break;
    case 147:
        if (!escp) {
            s->perforation_skip = 6;
        }
        break;
    default:
        s->command_count = 0;
        return false;
    }
    if (done) {
        s->command_count = 0;
    } else {
        s->command_count++;
    }
    return true;
}

// --- byte handling and driver record

int quote_text(const Nl10State *s, uint8_t b)
{
    (void)s;
    int entry;
    // Both ranges lead into one table of two-byte ROM addresses, high byte first: the entry of 31
    // is at 0x42ca and that of 128 follows at 0x42cc. Code 13 is left out so that a carriage
    // return still ends the line and the quote mode.
    if (b >= 1 && b <= 31 && b != 13) {
        entry = 0x428c + 2 * b;
    } else if (b >= 128 && b <= 159) {
        entry = 0x41cc + 2 * b;
    } else {
        return -1;
    }
    int offset = ((rom[entry] & 0x7f) << 8) | rom[entry + 1];
    return offset == 0 ? -1 : offset;
}

void handle_byte(unsigned int slot, Nl10State *s, uint8_t b)
{
    // ESC/P images come before everything else because their data may have the value of control
    // codes; the column count alone ends them. CBM images below take just bytes with bit 7 set, so
    // lower codes still act as commands.
    if (s->bitimage_type >= 1 && s->bitimage_type <= 6) {
        image_column(s, b);
        if (--s->bitimage_columns <= 0) {
            s->bitimage_type = 0;
        }
        return;
    }
    if ((s->bitimage_type & 0x80) && s->command_count == 0 && (b & 0x80)) {
        image_column(s, b);
        return;
    }
    if ((s->mode & NL10_QUOTE) && s->command_count == 0 && s->quote_depth == 0) {
        int offset = quote_text(s, b);
        if (offset >= 0) {
            // the text's own codes are not expanded again
            s->quote_depth++;
            for (int i = offset; i < NL10_ROM_SIZE && rom[i] != 0xff; i++) {
                handle_byte(slot, s, rom[i]);
            }
            s->quote_depth--;
            return;
        }
    }
    if (s->margin_top >= s->line) {
        feed_to_line(slot, s, s->margin_top + 1);
        if (s->margin_top >= s->line) {
            log_warning(nl10_log, "Top margin of %i lines lies past the page; ignored.", s->margin_top);
            s->margin_top = 0;
        }
    }
    if (s->head < s->margin_left) {
        s->head = s->margin_left;
    }
    // At 30 dots the 80th character starts at 2386 and ends exactly on the margin at 2416, so it
    // still fits; the 81st goes to a new line.
    if (s->head + char_width(s, b, true) > s->margin_right) {
        line_feed(slot, s);
        s->head = s->margin_left;
        s->chars_on_line = 0;
    }
    if (s->perforation_skip > 0) {
        int per_line = s->line_spacing * 4 / 3;
        // at a spacing of 0 the page never ends by lines; nothing to skip
        if (per_line > 0 && PRINTABLE_ROWS / per_line - s->perforation_skip < s->line && s->line > 1) {
            form_feed(slot, s);
        }
    }
    if (control_code(slot, s, b)) {
        return;
    }
    if (b == '"') {
        s->mode ^= NL10_QUOTE;
    }
    draw(s, b);
    s->chars_on_line++;
}

// The output stays open between jobs, so the next job goes on where the page stopped.
// drv_nl10_shutdown closes it.
int nl10_close(unsigned int slot, unsigned int secondary)
{
    (void)slot;
    (void)secondary;
    return 0;
}

int nl10_getc(unsigned int slot, unsigned int secondary, uint8_t *byte)
{
    (void)slot;
    (void)secondary;
    (void)byte;
    return 128;
}

int nl10_flush(unsigned int slot, unsigned int secondary)
{
    (void)slot;
    (void)secondary;
    return 0;
}

const PrinterDriver nl10_driver = {
    .name = "nl10",
    .open = drv_nl10_open,
    .close = nl10_close,
    .putc = drv_nl10_putc,
    .getc = nl10_getc,
    .flush = nl10_flush,
    .formfeed = drv_nl10_formfeed,
};

} // namespace

int drv_nl10_putc(unsigned int slot, unsigned int secondary, uint8_t byte)
{
    (void)secondary;
    // The user glyph buffer exists from init to shutdown and marks a slot as ready; bytes outside
    // that time are dropped and reported as success.
    if (slot < PRINTER_SLOTS && states[slot].user_draft) {
        handle_byte(slot, &states[slot], byte);
    }
    return 0;
}

int drv_nl10_open(unsigned int slot, unsigned int secondary)
{
    if (slot >= PRINTER_SLOTS) {
        return -1;
    }
    Nl10State *s = &states[slot];
    int result = 0;
    // Later opens find the output still open and must not disturb the position on the page. After
    // a failed open the flag stays false, so the next call tries again.
    if (!s->output_open) {
        s->phase = 0;
        s->rows_sent = 0;
        PrinterOutputParams params = {NL10_COLUMNS, NL10_PAGE_ROWS, 300, 300, palette};
        result = printer_output_open(slot, &params);
        s->output_open = result >= 0;
    }
    // Secondary address 7 selects the lower-case set and others deselect it, so the choice is made
    // anew with each open. The map has to be rebuilt after the flag.
    set_mode(s, NL10_CBM_LOWER, secondary == 7);
    set_charmap(s);
    return result;
}

int drv_nl10_formfeed(unsigned int slot)
{
    if (slot < PRINTER_SLOTS && states[slot].output_open) {
        form_feed(slot, &states[slot]);
    }
    return 0;
}

void drv_nl10_reset(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS) {
        return;
    }
    Nl10State *s = &states[slot];
    // Dots not yet sent are lost. ESC @ calls this in the middle of a command, and the open
    // output, rows_sent, phase and command_count are left as they are; control_code clears the
    // count afterwards.
    memset(s->band, 0, sizeof s->band);
    s->line = 1;
    s->magnification = 1;
    s->margin_left = 16;
    s->head = 16;
    s->line_spacing = 36;
    s->mode = 0;
    s->bitimage_type = 0;
    s->chars_on_line = 0;
    s->margin_right = 2416;
    s->margin_top = 0;
    s->perforation_skip = 0;
    for (int i = 0; i < 40; i++) {
        // Stops at 8, 16, up to 248. The next value, 256, becomes 0 in a byte, and horizontal_tab
        // stops searching there, so 31 stops are in effect.
        s->htabs[i] = static_cast<uint8_t>((i + 1) * 8);
    }
    s->htabs[40] = 0;
    memset(s->vtabs, 0, sizeof s->vtabs);
    if (s->user_draft) {
        memset(s->user_draft, 0, USER_CHARS * NL10_DRAFT_SIZE);
        memset(s->user_nlq, 0, USER_CHARS * NL10_NLQ_SIZE);
    }
}

void drv_nl10_reset_all(void)
{
    for (unsigned int slot = 0; slot < PRINTER_SLOTS; slot++) {
        drv_nl10_reset(slot);
    }
}

Nl10State *drv_nl10_state(unsigned int slot) { return slot < PRINTER_SLOTS ? &states[slot] : nullptr; }

const uint8_t *drv_nl10_nlq_glyph(int table, int glyph)
{
    if (table < 0 || table > 1 || glyph < 0 || glyph >= NL10_GLYPHS) {
        return nullptr;
    }
    return nlq[table][glyph];
}

void drv_nl10_register(void) { printer_driver_register(&nl10_driver); }

int drv_nl10_init(void)
{
    nl10_log = log_open("NL10");
    for (unsigned int slot = 0; slot < PRINTER_SLOTS; slot++) {
        Nl10State *s = &states[slot];
        // A repeated init keeps the buffers it already has; drv_nl10_reset below clears them.
        if (s->user_draft == nullptr) {
            s->user_draft = static_cast<uint8_t *>(mem_alloc_zeroed(USER_CHARS, NL10_DRAFT_SIZE));
            s->user_nlq = static_cast<uint8_t *>(mem_alloc_zeroed(USER_CHARS, NL10_NLQ_SIZE));
        }
        drv_nl10_reset(slot);
        s->output_open = false;
        s->command_count = 0;
        s->macro_depth = 0;
        s->quote_depth = 0;
    }
    if (load_rom() < 0) {
        return -1;
    }
    palette_free(palette);
    palette = palette_create(2, palette_names);
    if (palette == nullptr) {
        return -1;
    }
    if (palette_load("mps803.ypl", palette) < 0) {
        log_error(nl10_log, "Cannot load palette file `%s'.", "mps803.ypl");
        return -1;
    }
    log_message(nl10_log, "Printer driver initialized.");
    return 0;
}

void drv_nl10_shutdown(void)
{
    for (unsigned int slot = 0; slot < PRINTER_SLOTS; slot++) {
        Nl10State *s = &states[slot];
        if (s->output_open) {
            // what the head printed is still in the band: the page comes out
            bool inked = false;
            for (int row = 0; row < NL10_BAND_ROWS && !inked; row++) {
                // dot() writes the value 1, so finding a 1 means that ink is waiting. An empty
                // band causes no extra page, and the form feed has to come before the output is
                // closed.
                inked = memchr(s->band[row], 1, NL10_COLUMNS) != nullptr;
            }
            if (inked) {
                form_feed(slot, s);
            }
            printer_output_close(slot);
            s->output_open = false;
        }
        mem_free(s->user_draft);
        mem_free(s->user_nlq);
        s->user_draft = nullptr;
        s->user_nlq = nullptr;
    }
    palette_free(palette);
    palette = nullptr;
}
