/*
 * Memory commands: displays sized to the monitor console, and move,
 * compare, fill, hunt and ">" with the parser's data list.
 *
 * --- data list   the bytes the parser collects
 * --- displays    mem, i, memchar, memsprite, screen
 * --- changes     move, compare, fill, hunt
 */
#include "monitor/mon-memory.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/lib.h"
#include "machine/c128mem.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"

// --- data list

static uint8_t data_buffer[MON_DATA_LIST_SIZE + 1];
// Number of bytes held, from 0 to MON_DATA_LIST_SIZE. The buffer is one byte longer than that, so
// the closing 0 still fits behind a full list.
static int data_length;
// Stays set from the first refused byte until mon_data_clear. The length alone cannot tell a list
// that just fills the buffer from one that was too long.
static bool data_overflow;

static void data_add_byte(uint8_t byte)
{
    if (data_length >= MON_DATA_LIST_SIZE) {
        data_overflow = true;
        return;
    }
    data_buffer[data_length++] = byte;
    data_buffer[data_length] = 0;
}

void mon_data_add_number(int number)
{
    data_add_byte(static_cast<uint8_t>(number));
    // The first byte added is the low one, the second the next higher: $1234 is 4660, so $34 goes
    // in first and then 4660 / 256 = 18, which is $12. A value up to 255 stays a single byte,
    // however many digits were typed.
    if (number > 255) {
        data_add_byte(static_cast<uint8_t>(number / 256));
    }
}

void mon_data_add_string(char *text)
{
    for (const char *p = text; p && *p; p++) {
        data_add_byte(static_cast<uint8_t>(*p));
    }
    mem_free(text);
}

bool mon_data_check(void)
{
    // Refuses the whole list, so that no command works on just the part that fitted. The parser
    // asks this before it runs fill, hunt or ">".
    if (data_overflow) {
        mon_printf("Data list too long: at most %d bytes.\n", MON_DATA_LIST_SIZE);
        mon_data_clear();
        return false;
    }
    return true;
}

void mon_data_clear(void)
{
    data_length = 0;
    data_overflow = false;
    data_buffer[0] = 0;
}

int mon_data_length(void) { return data_length; }
const uint8_t *mon_data_bytes(void) { return data_buffer; }

// --- displays

static const int digit_width[] = {0, 2, 3, 3, 8};

// The parameter is unsigned on purpose: isprint is undefined for negative values, which a plain
// char from $80 up could become.
static bool printable(uint8_t c) { return isprint(c) != 0; }

// A converted character that the host cannot show prints as ".".
static char shown_char(uint8_t c) { return printable(c) ? static_cast<char>(c) : '.'; }

// Rounds the row down to whole groups of four. A hex group takes 17 columns: a blank, four times
// three for the digits and four in the text column. With 80 columns that gives (320 - 48) / 17 =
// 16 bytes; decimal gives 68 / 5 = 13, rounded down to 12, and binary 68 / 10 = 6, rounded down to
// 4.
static int items_per_row(int format)
{
    int columns = mon_console_columns();
    if (format == MON_FORMAT_CHAR) {
        return 40;
    }
    int items = format == MON_RADIX_HEX ? (columns * 4 - 48) / 17 : (columns - 12) / (digit_width[format] + 2);
    items &= ~3;
    // a console narrower than one group still shows one group a row
    return items < 4 ? 4 : items;
}

// About half the console height, at least one row: 25 rows give (25 - 6) / 2 = 9, so a hex display
// without an end covers 9 * 16 = 144 bytes.
static int rows_of_items(void)
{
    int rows = (mon_console_rows() - 6) / 2;
    return rows < 1 ? 1 : rows;
}

void mon_memory_display(int format, uint32_t start, uint32_t end)
{
    // Has to come before items_per_row, which uses the format as an index into digit_width.
    if (format < MON_FORMAT_CHAR || format > MON_RADIX_BIN) {
        format = MON_RADIX_HEX;
    }
    int per_row = items_per_row(format);
    int default_length = format == MON_FORMAT_CHAR ? 128 : rows_of_items() * per_row;
    // The range is resolved through pointers, so the memspace and the first address are taken from
    // start only after this call. An empty or failed range leaves the dot address as it was.
    long length = mon_resolve_range(&start, &end, false, default_length);
    if (length <= 0) {
        return;
    }
    int memspace = mon_addr_memspace(start);
    uint32_t address = start;
    long shown = 0;
    // mon_output_text sets the abort flag when the user interrupts the output. The loop then ends
    // after the current row, and the dot address still moves past what was printed.
    while (!mon_abort_flag && shown < length) {
        char text[40];
        snprintf(text, sizeof text, ">%s:%04x ", mon_memspace_prefix(memspace), mon_addr_location(address));
        std::string row(text);
        // the bytes of this row that the range holds; the last row may be
        // short, except in the character format, whose rows are always whole
        int in_row = length - shown < per_row ? static_cast<int>(length - shown) : per_row;
        if (format == MON_FORMAT_CHAR) {
            // Counting the whole row lets shown pass length: the default 128 bytes come out as
            // four rows of 40, and the dot address moves on by 160.
            in_row = per_row;
        }
        for (int i = 0; i < per_row; i++) {
            bool inside = i < in_row;
            // The cast wraps the address at 16 bits, so a row that reaches $ffff goes on at $0000
            // of the same memspace.
            uint8_t byte = inside ? mon_read_byte(memspace, static_cast<uint16_t>(mon_addr_location(address) + i)) : 0;
            switch (format) {
            case MON_FORMAT_CHAR:
                row += shown_char(charset_petscii_to_ascii(byte, 1));
                break;
            case MON_RADIX_HEX:
                if (i % 4 == 0) {
                    row += ' ';
                }
                if (inside) {
                    snprintf(text, sizeof text, "%02x ", byte);
                    row += text;
                } else {
                    // Blanks as wide as the digits left out keep the text column of a short last
                    // row in line with the rows above. The other formats pad by their own widths,
                    // 4 and 9.
                    row += "   ";
                }
                break;
            case MON_RADIX_DEC:
                snprintf(text, sizeof text, "%3d ", byte);
                row += inside ? text : "    ";
                break;
            case MON_RADIX_OCT:
                snprintf(text, sizeof text, "%03o ", byte);
                row += inside ? text : "    ";
                break;
            default:
                if (inside) {
                    for (int bit = 7; bit >= 0; bit--) {
                        row += (byte >> bit) & 1 ? '1' : '0';
                    }
                    row += ' ';
                } else {
                    row += "         ";
                }
                break;
            }
        }
        if (format != MON_FORMAT_CHAR) {
            // the text column shows the bytes shown, nothing beyond the range
            row += "  ";
            for (int i = 0; i < in_row; i++) {
                uint8_t byte = mon_read_byte(memspace, static_cast<uint16_t>(mon_addr_location(address) + i));
                row += printable(byte) ? static_cast<char>(byte) : '.';
            }
        }
        row += '\n';
        mon_output_text(row.c_str());
        shown += in_row;
        // the dot address follows the last byte shown
        mon_inc_addr_location(&address, in_row);
    }
    // Each memspace has its own dot address; the next display without an address goes on from
    // there.
    mon_dot_addr[memspace] = address;
}

// Draws memory as bit patterns, one item after the other. A character is 8 bits by 8 rows, 8 bytes
// by default; a sprite is 24 bits by 21 rows, 3 bytes a row and 24 * 21 / 8 = 63 bytes.
void mon_memchar_display(uint32_t start, uint32_t end, int bits_per_row, int rows_per_item)
{
    int bytes_per_row = bits_per_row / 8;
    long length = mon_resolve_range(&start, &end, false, bits_per_row * rows_per_item / 8);
    if (length <= 0) {
        return;
    }
    int memspace = mon_addr_memspace(start);
    uint32_t address = start;
    long shown = 0;
    while (!mon_abort_flag && shown < length) {
        // The length is tested only between items, so an item once begun is drawn whole unless the
        // user interrupts: a range of 4 bytes still shows all 8 rows of a character.
        for (int r = 0; r < rows_per_item && !mon_abort_flag; r++) {
            char text[40];
            snprintf(text, sizeof text, ">%s:%04x ", mon_memspace_prefix(memspace), mon_addr_location(address));
            std::string row(text);
            for (int b = 0; b < bytes_per_row; b++) {
                uint8_t byte = mon_read_byte(memspace, static_cast<uint16_t>(mon_addr_location(address) + b));
                for (int bit = 7; bit >= 0; bit--) {
                    row += (byte >> bit) & 1 ? '.' : '*';
                }
            }
            row += '\n';
            mon_output_text(row.c_str());
            mon_inc_addr_location(&address, bytes_per_row);
            shown += bytes_per_row;
        }
        mon_printf("\n");
    }
    mon_dot_addr[memspace] = address;
}

void mon_screen_command(void)
{
    uint16_t base = 0;
    uint8_t rows = 25;
    uint8_t columns = 40;
    c128mem_get_screen_parameters(&base, &rows, &columns);
    for (int r = 0; r < rows; r++) {
        std::string row;
        for (int c = 0; c < columns; c++) {
            uint8_t code = mon_read_byte(MON_MEMSPACE_COMPUTER, static_cast<uint16_t>(base + r * columns + c));
            // Screen memory holds screen codes, so each one goes through PETSCII to reach ASCII;
            // shown_char then replaces what the host cannot print.
            row += shown_char(charset_petscii_to_ascii(charset_screencode_to_petscii(code), 1));
        }
        row += '\n';
        mon_output_text(row.c_str());
    }
}

// --- changes

// The source range and the destination of a move or compare; the length,
// or -1 (reported) for a range that does not resolve.
static long resolve_source_and_destination(uint32_t *start, uint32_t *end, uint32_t *destination)
{
    long length = mon_resolve_range(start, end, true, -1);
    if (length < 0) {
        mon_printf("Invalid range.\n");
        return -1;
    }
    mon_evaluate_default_addr(destination);
    return length;
}

void mon_move(uint32_t start, uint32_t end, uint32_t destination)
{
    long length = resolve_source_and_destination(&start, &end, &destination);
    if (length < 0) {
        return;
    }
    // Source and destination carry their own memspaces, so a move can copy between the computer
    // and a drive. Both addresses wrap at 16 bits on their own.
    int from = mon_addr_memspace(start);
    int to = mon_addr_memspace(destination);
    // read everything first, so overlapping ranges copy correctly
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (long i = 0; i < length; i++) {
        bytes[static_cast<size_t>(i)] = mon_read_byte(from, static_cast<uint16_t>(mon_addr_location(start) + i));
    }
    for (long i = 0; i < length; i++) {
        mon_store_byte(to, static_cast<uint16_t>(mon_addr_location(destination) + i), bytes[static_cast<size_t>(i)]);
    }
}

void mon_compare(uint32_t start, uint32_t end, uint32_t destination)
{
    long length = resolve_source_and_destination(&start, &end, &destination);
    if (length < 0) {
        return;
    }
    int from = mon_addr_memspace(start);
    int to = mon_addr_memspace(destination);
    for (long i = 0; i < length && !mon_abort_flag; i++) {
        uint16_t a = static_cast<uint16_t>(mon_addr_location(start) + i);
        uint16_t b = static_cast<uint16_t>(mon_addr_location(destination) + i);
        uint8_t x = mon_read_byte(from, a);
        uint8_t y = mon_read_byte(to, b);
        if (x != y) {
            mon_printf("$%04x $%04x: %02x %02x\n", a, b, x, y);
        }
    }
}

// Serves both fill, with a full range, and ">", which passes no end address: the default length is
// then the length of the data list, so each byte of the list is written once.
void mon_fill(uint32_t start, uint32_t end)
{
    // a start left out would become the dot address below
    bool start_given = mon_is_valid_address(start);
    long length = mon_resolve_range(&start, &end, false, data_length);
    if (length < 0) {
        mon_printf("Invalid range.\n");
        mon_data_clear();
        return;
    }
    if (!start_given) {
        mon_printf("Invalid start address\n");
        mon_data_clear();
        return;
    }
    int memspace = mon_addr_memspace(start);
    // The list repeats over the range: five bytes filled from 01 02 become 01 02 01 02 01. The
    // test of data_length keeps an empty list from dividing by zero in the index.
    for (long i = 0; i < length && data_length > 0; i++) {
        mon_store_byte(memspace, static_cast<uint16_t>(mon_addr_location(start) + i), data_buffer[i % data_length]);
    }
    mon_data_clear();
}

void mon_hunt(uint32_t start, uint32_t end)
{
    long length = mon_resolve_range(&start, &end, true, -1);
    // With an empty list or a range shorter than the list there is no position to test, and the
    // window below needs at least one byte.
    if (length < 0 || length < data_length || data_length == 0) {
        mon_printf("Invalid range.\n");
        mon_data_clear();
        return;
    }
    int memspace = mon_addr_memspace(start);
    // The window holds the bytes at the position being compared. It is filled once here; after
    // that each step shifts it by one and reads one new byte, instead of reading the whole pattern
    // again.
    std::vector<uint8_t> window(static_cast<size_t>(data_length));
    for (int i = 0; i < data_length; i++) {
        window[static_cast<size_t>(i)] = mon_read_byte(memspace, static_cast<uint16_t>(mon_addr_location(start) + i));
    }
    // The match must lie wholly inside the range: with 16 bytes and a list of 3, the positions run
    // from 0 to 13. Matches may overlap, as the search moves on by one byte after a hit.
    for (long at = 0; at + data_length <= length && !mon_abort_flag; at++) {
        if (memcmp(window.data(), data_buffer, static_cast<size_t>(data_length)) == 0) {
            mon_printf("%04x\n", static_cast<uint16_t>(mon_addr_location(start) + at));
        }
        // The regions overlap, hence memmove. For a list of one byte nothing is moved and the new
        // byte simply replaces the old.
        memmove(window.data(), window.data() + 1, static_cast<size_t>(data_length - 1));
        window[static_cast<size_t>(data_length - 1)] =
            mon_read_byte(memspace, static_cast<uint16_t>(mon_addr_location(start) + at + data_length));
    }
    mon_data_clear();
}
