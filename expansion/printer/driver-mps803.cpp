/*
 * The "mps803" printer driver: the Commodore MPS-803 dot-matrix printer.
 * Lines of 7 dot rows, 480 dots wide, drawn from a 512-character set of
 * 6 x 7 dots; double width, reverse, the two character-set halves, print
 * positions and bit-image graphics with repetition. Every dot stays within
 * the 480 columns of the line: what would fall past them is dropped.
 */
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/sysfile.h"
#include "expansion/printer/printer-internal.h"
#include "expansion/printer/printer-mps803.h"
#include "video/palette.h"

namespace {

// Turns a slot's byte stream into rows of PRINTER_DOT and PRINTER_NO_DOT for that slot's output.
// drv_mps803_putc is a small state machine over states[slot]: the mode flags and pending decide
// whether a byte is a parameter, a repeat count, an image column, a control code or a character.
// Dots gather in the line buffer through set_dot, and print_line sends them on a line feed, a
// carriage return or a full line. The slots share the charset and palette, which drv_mps803_init
// must load before text can show.
constexpr unsigned int CHARSET_SIZE = MPS803_CHARS * MPS803_ROWS;

// Flags of Mps803State::mode, which can be set together. MODE_REPEAT_NEXT and MODE_ESC are
// short-lived and tie the next byte to a code already begun.
enum {
    MODE_REVERSE = 1,
    MODE_LOWER = 2,
    MODE_BITIMAGE = 4,
    MODE_DOUBLE = 8,
    MODE_REPEAT_NEXT = 16,
    MODE_ESC = 32,
};

uint8_t charset[CHARSET_SIZE];
Mps803State states[PRINTER_SLOTS];
Palette *palette;
LogChannel mps803_log = LOG_CHANNEL_NONE;
const char *const palette_names[] = {"Black", "White"};

// The buffer is stored column by column: column 10, row 3 is line[73]. Points outside the line are
// dropped here, so draw_char needs no check of its own.
void set_dot(Mps803State *s, unsigned int column, unsigned int row, uint8_t dot)
{
    if (column < MPS803_COLUMNS && row < MPS803_ROWS) {
        s->line[column * MPS803_ROWS + row] = dot;
    }
}

// The buffer keeps its dots; callers follow with clear_line, or the old dots would show again in
// the next line.
void print_line(unsigned int slot, Mps803State *s)
{
    for (unsigned int row = 0; row < MPS803_ROWS; row++) {
        for (unsigned int x = 0; x < MPS803_COLUMNS; x++) {
            printer_output_putc(slot, s->line[x * MPS803_ROWS + row] ? PRINTER_DOT : PRINTER_NO_DOT);
        }
        printer_output_putc(slot, 10);
    }
    // Text lines get three blank rows, a pitch of 10. Image lines stay at 7, so that an image
    // spanning several lines has no gaps.
    if (!(s->mode & MODE_BITIMAGE)) {
        for (int i = 0; i < 3; i++) {
            printer_output_putc(slot, 10);
        }
    }
    s->position = 0;
}

void clear_line(Mps803State *s) { memset(s->line, 0, sizeof s->line); }

void draw_char(Mps803State *s, uint8_t b)
{
    // The lower-case set is the second half of the charset: code 65 is character 65 or 321. A
    // character has one byte per dot row, with bit 7 as its leftmost column.
    unsigned int c = b + ((s->mode & MODE_LOWER) ? 256u : 0u);
    unsigned int repeat = (s->mode & MODE_DOUBLE) ? 2 : 1;
    for (unsigned int col = 0; col < 6; col++) {
        for (unsigned int r = 0; r < repeat; r++) {
            unsigned int x = s->position + col * repeat + r;
            for (unsigned int row = 0; row < MPS803_ROWS; row++) {
                uint8_t dot = (charset[c * MPS803_ROWS + row] >> (7 - col)) & 1;
                if (s->mode & MODE_REVERSE) {
                    dot ^= 1;
                }
                set_dot(s, x, row, dot);
            }
        }
    }
    // Double width takes 12 columns. From position 474 the last six are dropped and the position
    // stops at 480, which makes drv_mps803_putc print the line when the next byte comes.
    s->position += 6 * repeat;
    if (s->position > MPS803_COLUMNS) {
        s->position = MPS803_COLUMNS;
    }
}

// The last (column count) columns are copied after the position, repeat
// count times; only columns within the line are read or written.
void repeat_and_leave_bitimage(Mps803State *s)
{
    // With count 3, position 10 and repeat count 2, columns 7 to 9 are copied to 10 to 12, then
    // those to 13 to 15, and the position ends at 16. Cutting the count to the position keeps the
    // unsigned subtraction below from wrapping.
    unsigned int count = s->bitimage_count;
    if (count > s->position) {
        count = s->position;
    }
    for (unsigned int n = 0; n < s->repeat_count && count > 0 && s->position < MPS803_COLUMNS; n++) {
        unsigned int from = s->position - count;
        for (unsigned int i = 0; i < count && s->position + i < MPS803_COLUMNS; i++) {
            memcpy(&s->line[(s->position + i) * MPS803_ROWS], &s->line[(from + i) * MPS803_ROWS], MPS803_ROWS);
        }
        s->position += count;
        if (s->position > MPS803_COLUMNS) {
            s->position = MPS803_COLUMNS;
        }
    }
    s->mode &= ~MODE_BITIMAGE;
}

// Two digits, read as the printer does: leading blanks and a sign allowed,
// stopping at the first non-digit.
int parameter_number(const uint8_t *p)
{
    char text[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), '\0'};
    return atoi(text);
}

int mps803_open(unsigned int slot, unsigned int secondary)
{
    if (slot >= PRINTER_SLOTS) {
        return -1;
    }
    if (secondary == 7) {
        states[slot].mode |= MODE_LOWER;
    }
    PrinterOutputParams params = {MPS803_COLUMNS, 594, 72, 72, palette};
    return printer_output_open(slot, &params);
}

int mps803_close(unsigned int slot, unsigned int secondary)
{
    (void)secondary;
    return printer_output_close(slot);
}

int mps803_getc(unsigned int slot, unsigned int secondary, uint8_t *byte)
{
    (void)secondary;
    return printer_output_getc(slot, byte);
}

int mps803_flush(unsigned int slot, unsigned int secondary)
{
    (void)secondary;
    return printer_output_flush(slot);
}

int mps803_formfeed(unsigned int slot)
{
    (void)slot;
    return 0;
}

const PrinterDriver mps803_driver = {
    .name = "mps803",
    .open = mps803_open,
    .close = mps803_close,
    .putc = drv_mps803_putc,
    .getc = mps803_getc,
    .flush = mps803_flush,
    .formfeed = mps803_formfeed,
};

} // namespace

int drv_mps803_putc(unsigned int slot, unsigned int secondary, uint8_t b)
{
    (void)secondary;
    if (slot >= PRINTER_SLOTS) {
        return -1;
    }
    Mps803State *s = &states[slot];
    // A full line is printed on the byte after the one that filled it. Doing this first lets the
    // code below rely on a position within the line.
    if (s->position >= MPS803_COLUMNS) {
        print_line(slot, s);
        clear_line(s);
    }
    // Parameters are taken before the other tests because they may have the value of a control
    // code. Pending counts 2, 1, so the bytes land in parameter[0] and parameter[1].
    if (s->pending > 0) {
        s->parameter[2 - s->pending] = b;
        if (--s->pending == 0) {
            int position;
            // After ESC the bytes are a dot column, high byte first: 1 and 44 give 300. Otherwise
            // they are a character column in digits: "12" gives dot 72, while "80" gives 480 and
            // is cut to 479.
            if (s->mode & MODE_ESC) {
                position = s->parameter[0] * 256 + s->parameter[1];
            } else {
                position = parameter_number(s->parameter) * 6;
            }
            // a position past the line (or a negative number) is kept on it
            if (position < 0) {
                position = 0;
            }
            s->position = position < static_cast<int>(MPS803_COLUMNS) ? static_cast<unsigned int>(position)
                                                                         : MPS803_COLUMNS - 1;
            s->mode &= ~MODE_ESC;
        }
        return 0;
    }
    // ESC matters only before code 16. Any other byte cancels it and is then handled as usual.
    if ((s->mode & MODE_ESC) && b != 16) {
        s->mode &= ~MODE_ESC;
    }
    if (s->mode & MODE_REPEAT_NEXT) {
        s->repeat_count = b;
        s->mode &= ~MODE_REPEAT_NEXT;
        return 0;
    }
    // Bit 7 marks image data, so control codes below 128 still work between image columns.
    if ((s->mode & MODE_BITIMAGE) && (b & 0x80)) {
        // bit 0 drives the top needle, bit 6 the bottom one
        for (unsigned int row = 0; row < MPS803_ROWS; row++) {
            set_dot(s, s->position, row, (b >> row) & 1);
        }
        if (s->position < MPS803_COLUMNS) {
            s->position++;
        }
        s->bitimage_count++;
        return 0;
    }
    switch (b) {
    case 8:
        s->mode |= MODE_BITIMAGE;
        s->bitimage_count = 0;
        return 0;
    case 10:
        print_line(slot, s);
        clear_line(s);
        return 0;
    case 13:
        s->position = 0;
        s->mode &= ~MODE_LOWER;
        print_line(slot, s);
        clear_line(s);
        return 0;
    // Both width codes also close a bit image; the repetition happens then, when the number of
    // columns is known.
    case 14:
        s->mode |= MODE_DOUBLE;
        if (s->mode & MODE_BITIMAGE) {
            repeat_and_leave_bitimage(s);
        }
        return 0;
    case 15:
        s->mode &= ~MODE_DOUBLE;
        if (s->mode & MODE_BITIMAGE) {
            repeat_and_leave_bitimage(s);
        }
        return 0;
    case 16:
        s->pending = 2;
        return 0;
    case 17: // cursor down: the upper/lower-case set
        s->mode |= MODE_LOWER;
        return 0;
    case 18:
        s->mode |= MODE_REVERSE;
        return 0;
    case 26:
        s->mode |= MODE_REPEAT_NEXT;
        s->repeat_count = 0;
        s->bitimage_count = 0;
        return 0;
    case 27:
        s->mode |= MODE_ESC;
        return 0;
    case 145: // cursor up: the upper-case/graphics set
        s->mode &= ~MODE_LOWER;
        return 0;
    case 146:
        s->mode &= ~MODE_REVERSE;
        return 0;
    default:
        break;
    }
    if (!(s->mode & MODE_BITIMAGE)) {
        draw_char(s, b);
    }
    return 0;
}

Mps803State *drv_mps803_state(unsigned int slot) { return slot < PRINTER_SLOTS ? &states[slot] : nullptr; }

void drv_mps803_register(void) { printer_driver_register(&mps803_driver); }

int drv_mps803_init(void)
{
    mps803_log = log_open("MPS-803");
    // A missing charset is not fatal: with the zeroed table characters come out blank, and bit
    // images still print.
    if (sysfile_load("mps803", charset, CHARSET_SIZE, CHARSET_SIZE) < 0) {
        log_error(mps803_log, "Could not load MPS-803 charset '%s'.", "mps803");
        memset(charset, 0, sizeof charset);
    }
    palette_free(palette);
    palette = palette_create(2, palette_names);
    if (palette == nullptr) {
        return -1;
    }
    if (palette_load("mps803.ypl", palette) < 0) {
        log_error(mps803_log, "Cannot load palette file `%s'.", "mps803.ypl");
        return -1;
    }
    return 0;
}

void drv_mps803_shutdown(void)
{
    palette_free(palette);
    palette = nullptr;
}
