/*
 * Palettes and the palette file.
 *
 * --- palettes
 * --- palette file
 */
#include "video/palette.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/sysfile.h"
#include "core/util.h"

// Creates, copies and frees colour tables and fills them from a text file. palette_load reads into
// a scratch palette of the same size and copies it over only when the whole file has parsed, so a
// bad file leaves the caller's colours as they were. The count fixed at creation bounds the
// entries, and neither copying nor loading touches the names. palette_init belongs before the
// rest, since the messages go to the log channel it opens.
static LogChannel palette_log = LOG_CHANNEL_NONE;

void palette_init(void)
{
    palette_log = log_open("Palette");
}

// --- palettes

Palette *palette_create(unsigned int count, const char *const *names)
{
    auto *palette = static_cast<Palette *>(mem_alloc_zeroed(1, sizeof(Palette)));
    palette->count = count;
    // At least one entry is allocated, so a palette with count 0 does not depend on what a
    // zero-sized allocation returns.
    palette->entries = static_cast<PaletteEntry *>(mem_alloc_zeroed(count ? count : 1, sizeof(PaletteEntry)));
    if (names != nullptr) {
        for (unsigned int i = 0; i < count; i++) {
            // Each name is duplicated because palette_free frees them one by one; the caller keeps
            // its own texts.
            palette->entries[i].name = names[i] ? str_dup(names[i]) : nullptr;
        }
    }
    return palette;
}

int palette_free(Palette *palette)
{
    if (palette == nullptr) {
        return 0;
    }
    for (unsigned int i = 0; i < palette->count; i++) {
        mem_free(palette->entries[i].name);
    }
    mem_free(palette->entries);
    mem_free(palette);
    return 0;
}

int palette_set_entry(Palette *palette, unsigned int index, uint8_t red, uint8_t green,
                      uint8_t blue, uint8_t dither)
{
    if (palette == nullptr || index >= palette->count) {
        return -1;
    }
    PaletteEntry *entry = &palette->entries[index];
    entry->red = red;
    entry->green = green;
    entry->blue = blue;
    entry->dither = dither;
    return 0;
}

int palette_copy(Palette *dest, const Palette *src)
{
    if (dest == nullptr || src == nullptr) {
        return -1;
    }
    // Loops over src->count would run past the end of a smaller dest, so unequal sizes are refused
    // before anything is written.
    if (dest->count != src->count) {
        log_error(palette_log, "Number of entries of src and dest palette do not match.");
        return -1;
    }
    for (unsigned int i = 0; i < src->count; i++) {
        dest->entries[i].red = src->entries[i].red;
        dest->entries[i].green = src->entries[i].green;
        dest->entries[i].blue = src->entries[i].blue;
        dest->entries[i].dither = src->entries[i].dither;
    }
    return 0;
}

const char *util_skip_spaces(const char *text)
{
    // isspace is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text))) {
        text++;
    }
    return text;
}

// --- palette file

static constexpr int PALETTE_LINE_SIZE = 1024;

// Significant hex digits of the number between start and end: a number of
// more than 8 wraps in the 32-bit parser, so it is judged by its length.
static int significant_digits(const char *start, const char *end)
{
    const char *p = start;
    while (p < end && !isxdigit(static_cast<unsigned char>(*p))) {
        p++; // sign and the white space after it
    }
    // Leading zeros do not count: "00ff" gives 2 and "0" gives 0, while "100000001" gives 9
    // although its low 32 bits are just 1.
    while (p < end && *p == '0') {
        p++;
    }
    return static_cast<int>(end - p);
}

// Reads one entry line into the four values; 0, or -1 after the message.
static int parse_entry_line(const char *name, int line_num, const char *line, uint8_t values[4])
{
    static const long limits[4] = {0xff, 0xff, 0xff, 0x0f};
    static const int max_digits[4] = {2, 2, 2, 1};
    const char *p = line;
    for (int i = 0; i < 4; i++) {
        char *end = nullptr;
        long value = 0;
        if (str_parse_number(p, &end, 16, &value) < 0) {
            log_error(palette_log, "%s, %d: number expected.", name, line_num);
            return -1;
        }
        // For red, 100 is refused as 256 > 255; for dither, 10 is refused as 16 > 15. The digit
        // count catches numbers whose wrapped value would pass the limits.
        if (value < 0 || value > limits[i] || significant_digits(p, end) > max_digits[i]) {
            // Narrowed to 32 bits so that -1 prints as ffffffff whatever the size of long.
            log_error(palette_log, "%s, %d: invalid value %lx.", name, line_num,
                      static_cast<unsigned long>(static_cast<uint32_t>(value)));
            return -1;
        }
        values[i] = static_cast<uint8_t>(value);
        // Moved on only now, because significant_digits had to measure from the start of this
        // number.
        p = end;
    }
    // Only white space may follow the fourth number, so a remark at the end of an entry line is
    // refused too.
    if (*util_skip_spaces(p) != '\0') {
        log_error(palette_log, "%s, %d: garbage at end of line.", name, line_num);
        return -1;
    }
    return 0;
}

static int palette_load_core(FILE *f, const char *name, Palette *palette)
{
    char buffer[PALETTE_LINE_SIZE];
    int line_num = 0;
    unsigned int filled = 0;

    for (;;) {
        int length = file_read_line(buffer, PALETTE_LINE_SIZE, f);
        if (length < 0) {
            break;
        }
        // Counted before comments and blank lines are skipped, so that messages give the line
        // number within the file.
        line_num++;
        // A comment needs its # in the first column; after leading spaces the line goes to the
        // entry parser.
        if (buffer[0] == '#') {
            continue;
        }
        const char *p = util_skip_spaces(buffer);
        if (*p == '\0') {
            continue;
        }
        // Tested only for lines with content, so comments and blank lines may still follow the
        // last entry.
        if (filled >= palette->count) {
            log_error(palette_log, "%s: too many entries, %d expected.", name,
                      static_cast<int>(palette->count));
            return -1;
        }
        uint8_t values[4];
        if (parse_entry_line(name, line_num, p, values) < 0) {
            return -1;
        }
        if (palette_set_entry(palette, filled, values[0], values[1], values[2], values[3]) < 0) {
            log_error(palette_log, "Failed to set palette entry.");
            return -1;
        }
        filled++;
    }

    // No line could be read at all. A file with nothing but comments gets past this and fails
    // below with too few entries.
    if (line_num == 0) {
        log_error(palette_log, "Could not read from palette file.");
        return -1;
    }
    if (filled < palette->count) {
        log_error(palette_log, "%s: too few entries, %d found, %d expected.", name,
                  static_cast<int>(filled), static_cast<int>(palette->count));
        return -1;
    }
    return 0;
}

int palette_load(const char *file_name, Palette *palette)
{
    if (palette == nullptr) {
        return -1;
    }
    char *complete_path = nullptr;
    FILE *f = sysfile_open(file_name, &complete_path, "rt");
    if (f == nullptr) {
        if (file_name == nullptr) {
            return -1;
        }
        // The extension is tried only after the name as given was not found, so an exact match
        // wins.
        char *with_extension = path_with_extension(file_name, "ypl");
        f = sysfile_open(with_extension, &complete_path, "rt");
        mem_free(with_extension);
        if (f == nullptr) {
            return -1;
        }
    }

    log_message(palette_log, "Loading palette `%s'.", complete_path);
    mem_free(complete_path);

    // Made with the same count as the target, which is what palette_copy asks for below.
    Palette *scratch = palette_create(palette->count, nullptr);
    int result = palette_load_core(f, file_name, scratch);
    fclose(f);
    if (result == 0 && palette_copy(palette, scratch) < 0) {
        log_error(palette_log, "Failed to copy palette.");
        result = -1;
    }
    palette_free(scratch);
    return result;
}
