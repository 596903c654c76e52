/*
 * Memory and string library.
 *
 * The formatter is the program's own small printf: no floating point, 32-bit
 * integer conversions, "<NULL>" for a null string. Unknown conversions are
 * printed literally and take no argument.
 */
#include "core/lib.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// --- memory
// --- string helpers
// --- formatter
// --- number parser

volatile int lib_exit_in_progress = 0;

// --- memory

void lib_out_of_memory(void)
{
    if (lib_exit_in_progress) {
        // exit() from inside the exit handler would run the handler again
        static const char message[] = "Out of memory during shutdown.\n";
        ssize_t written = write(2, message, sizeof(message) - 1);
        (void)written;
        _exit(255);
    }
    exit(-1);
}

void *mem_alloc(size_t size)
{
    void *block = malloc(size);
    if (block == nullptr && size != 0) {
        lib_out_of_memory();
    }
    return block;
}

void *mem_alloc_zeroed(size_t count, size_t size)
{
    void *block = calloc(count, size);
    if (block == nullptr && count != 0 && size != 0) {
        lib_out_of_memory();
    }
    return block;
}

void *mem_resize(void *block, size_t size)
{
    // realloc(block, 0) may free the block and give null; keep a real block
    if (size == 0) {
        size = 1;
    }
    void *resized = realloc(block, size);
    if (resized == nullptr) {
        lib_out_of_memory();
    }
    return resized;
}

void mem_free(void *block)
{
    free(block);
}

// --- string helpers

char *str_dup(const char *text)
{
    if (text == nullptr) {
        lib_out_of_memory();
    }
    size_t length = strlen(text);
    char *copy = static_cast<char *>(mem_alloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

enum { STR_CONCAT_MAX_TEXTS = 128 };

char *str_concat(const char *text, ...)
{
    const char *texts[STR_CONCAT_MAX_TEXTS];
    size_t lengths[STR_CONCAT_MAX_TEXTS];
    int count = 0;
    size_t total = 0;

    if (text == nullptr) {
        return str_dup("");
    }

    va_list args;
    va_start(args, text);
    const char *current = text;
    while (current != nullptr && count < STR_CONCAT_MAX_TEXTS) {
        texts[count] = current;
        lengths[count] = strlen(current);
        total += lengths[count];
        count++;
        if (count < STR_CONCAT_MAX_TEXTS) {
            current = va_arg(args, const char *);
        }
    }
    va_end(args);

    char *result = static_cast<char *>(mem_alloc(total + 1));
    char *p = result;
    for (int i = 0; i < count; i++) {
        memcpy(p, texts[i], lengths[i]);
        p += lengths[i];
    }
    *p = '\0';
    return result;
}

void str_append(char **string, const char *text)
{
    if (string == nullptr) {
        return;
    }
    if (*string == nullptr) {
        *string = str_dup(text != nullptr ? text : "");
        return;
    }
    if (text == nullptr) {
        return;
    }
    size_t old_length = strlen(*string);
    size_t add_length = strlen(text);
    char *joined = static_cast<char *>(mem_alloc(old_length + add_length + 1));
    memcpy(joined, *string, old_length);
    memcpy(joined + old_length, text, add_length + 1);
    mem_free(*string);
    *string = joined;
}

void str_append_and_free(char **string, char *text)
{
    str_append(string, text);
    mem_free(text);
}

void *mem_buffer_append(void *buffer, size_t *length, size_t *capacity,
                        const void *data, size_t count)
{
    size_t needed = *length + count;
    if (needed < *length) {
        lib_out_of_memory();
    }
    if (needed > *capacity) {
        // the next multiple of 4096 strictly above what is needed
        size_t new_capacity = (needed / 4096 + 1) * 4096;
        if (new_capacity < needed) {
            lib_out_of_memory();
        }
        buffer = mem_resize(buffer, new_capacity);
        *capacity = new_capacity;
    }
    if (count > 0) {
        memcpy(static_cast<uint8_t *>(buffer) + *length, data, count);
    }
    *length = needed;
    return buffer;
}

int str_set(char **variable, const char *text)
{
    if (*variable == nullptr) {
        if (text != nullptr) {
            *variable = str_dup(text);
        }
        return 0;
    }
    if (text == nullptr) {
        mem_free(*variable);
        *variable = nullptr;
        return 0;
    }
    if (strcmp(*variable, text) == 0) {
        return -1;
    }
    size_t length = strlen(text);
    *variable = static_cast<char *>(mem_resize(*variable, length + 1));
    memcpy(*variable, text, length + 1);
    return 0;
}

int str_check_nonempty(const char *text)
{
    return (text != nullptr && *text != '\0') ? 0 : -1;
}

char *str_replace_all(const char *text, const char *search, const char *replacement)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (replacement == nullptr) {
        replacement = "";
    }
    // an empty search text would match everywhere without advancing
    if (search == nullptr || *search == '\0') {
        return str_dup(text);
    }

    size_t search_length = strlen(search);
    size_t replacement_length = strlen(replacement);
    size_t count = 0;
    for (const char *p = strstr(text, search); p != nullptr;
         p = strstr(p + search_length, search)) {
        count++;
    }

    size_t length = strlen(text);
    size_t result_length = length - search_length * count + replacement_length * count;
    char *result = static_cast<char *>(mem_alloc(result_length + 1));
    char *out = result;
    const char *in = text;
    for (const char *p = strstr(in, search); p != nullptr; p = strstr(in, search)) {
        memcpy(out, in, static_cast<size_t>(p - in));
        out += p - in;
        memcpy(out, replacement, replacement_length);
        out += replacement_length;
        in = p + search_length;
    }
    strcpy(out, in);
    return result;
}

// --- formatter

namespace {

struct FormatBuffer {
    char *data;
    size_t length;
    size_t capacity;
};

enum {
    FMT_LEFT = 0x01,    // "-"
    FMT_PLUS = 0x02,    // "+"
    FMT_SPACE = 0x04,   // " "
    FMT_SPECIAL = 0x08, // "#"
    FMT_ZEROPAD = 0x10, // "0"
    FMT_SIGN = 0x20,    // signed conversion
    FMT_LARGE = 0x40,   // upper-case hex digits
};

} // namespace

static void format_put(FormatBuffer *out, char c)
{
    if (out->length == out->capacity) {
        out->capacity *= 2;
        out->data = static_cast<char *>(mem_resize(out->data, out->capacity));
    }
    out->data[out->length++] = c;
}

static void format_repeat(FormatBuffer *out, char c, int count)
{
    while (count-- > 0) {
        format_put(out, c);
    }
}

static void format_number(FormatBuffer *out, int64_t value, unsigned int base,
                          int width, int precision, int flags)
{
    const char *digits = (flags & FMT_LARGE) ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];

    if (flags & FMT_LEFT) {
        flags &= ~FMT_ZEROPAD;
    }
    char pad = (flags & FMT_ZEROPAD) ? '0' : ' ';
    char sign = 0;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (flags & FMT_SIGN) {
        if (value < 0) {
            sign = '-';
            magnitude = static_cast<uint64_t>(-value);
            width--;
        } else if (flags & FMT_PLUS) {
            sign = '+';
            width--;
        } else if (flags & FMT_SPACE) {
            sign = ' ';
            width--;
        }
    }
    if (flags & FMT_SPECIAL) {
        if (base == 16) {
            width -= 2;
        } else if (base == 8) {
            width--;
        }
    }

    int count = 0;
    if (magnitude == 0) {
        tmp[count++] = '0';
    } else {
        while (magnitude != 0) {
            tmp[count++] = digits[magnitude % base];
            magnitude /= base;
        }
    }
    if (precision < count) {
        precision = count;
    }
    width -= precision;

    if (!(flags & (FMT_ZEROPAD | FMT_LEFT))) {
        format_repeat(out, ' ', width);
        width = 0;
    }
    if (sign) {
        format_put(out, sign);
    }
    if (flags & FMT_SPECIAL) {
        if (base == 8) {
            format_put(out, '0');
        } else if (base == 16) {
            format_put(out, '0');
            format_put(out, (flags & FMT_LARGE) ? 'X' : 'x');
        }
    }
    if (!(flags & FMT_LEFT)) {
        format_repeat(out, pad, width);
        width = 0;
    }
    format_repeat(out, '0', precision - count);
    while (count > 0) {
        format_put(out, tmp[--count]);
    }
    format_repeat(out, ' ', width);
}

char *str_vformat(const char *format, va_list args)
{
    FormatBuffer out = { static_cast<char *>(mem_alloc(10)), 0, 10 };
    va_list ap;
    va_copy(ap, args);

    if (format == nullptr) {
        format = "";
    }

    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%') {
            format_put(&out, *p);
            continue;
        }

        int flags = 0;
        for (;;) {
            char c = *++p;
            if (c == '-') {
                flags |= FMT_LEFT;
            } else if (c == '+') {
                flags |= FMT_PLUS;
            } else if (c == ' ') {
                flags |= FMT_SPACE;
            } else if (c == '#') {
                flags |= FMT_SPECIAL;
            } else if (c == '0') {
                flags |= FMT_ZEROPAD;
            } else {
                break;
            }
        }

        int width = -1;
        if (isdigit(static_cast<unsigned char>(*p))) {
            width = 0;
            while (isdigit(static_cast<unsigned char>(*p))) {
                if (width < 100000) {
                    width = width * 10 + (*p - '0');
                }
                p++;
            }
        } else if (*p == '*') {
            p++;
            width = va_arg(ap, int);
            if (width < 0) {
                flags |= FMT_LEFT;
                width = (width == INT32_MIN) ? 0 : -width;
            }
        }
        if (width > 100000) {
            width = 100000;
        }

        int precision = -1;
        if (*p == '.') {
            p++;
            if (isdigit(static_cast<unsigned char>(*p))) {
                precision = 0;
                while (isdigit(static_cast<unsigned char>(*p))) {
                    if (precision < 100000) {
                        precision = precision * 10 + (*p - '0');
                    }
                    p++;
                }
            } else if (*p == '*') {
                p++;
                precision = va_arg(ap, int);
            }
            if (precision < 0) {
                precision = 0;
            }
            if (precision > 100000) {
                precision = 100000;
            }
        }

        char qualifier = 0;
        if (*p == 'h' || *p == 'l' || *p == 'L') {
            qualifier = *p;
            p++;
        }

        unsigned int base = 10;
        switch (*p) {
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            if (!(flags & FMT_LEFT)) {
                format_repeat(&out, ' ', width - 1);
            }
            format_put(&out, c);
            if (flags & FMT_LEFT) {
                format_repeat(&out, ' ', width - 1);
            }
            continue;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (s == nullptr) {
                s = "<NULL>";
            }
            size_t length = (precision >= 0) ? strnlen(s, static_cast<size_t>(precision))
                                             : strlen(s);
            int pad = width - static_cast<int>(length > 100000 ? 100000 : length);
            if (!(flags & FMT_LEFT)) {
                format_repeat(&out, ' ', pad);
            }
            for (size_t i = 0; i < length; i++) {
                format_put(&out, s[i]);
            }
            if (flags & FMT_LEFT) {
                format_repeat(&out, ' ', pad);
            }
            continue;
        }
        case 'p': {
            const void *pointer = va_arg(ap, const void *);
            if (width == -1) {
                width = 8;
                flags |= FMT_ZEROPAD;
            }
            uintptr_t bits = reinterpret_cast<uintptr_t>(pointer);
            // the full pointer value; it does not fit a signed 64-bit value
            // only on hosts that do not exist here
            format_number(&out, static_cast<int64_t>(bits), 16, width, precision,
                          flags & ~FMT_SIGN);
            continue;
        }
        case '%':
            format_put(&out, '%');
            continue;
        case 'o':
            base = 8;
            break;
        case 'X':
            flags |= FMT_LARGE;
            base = 16;
            break;
        case 'x':
            base = 16;
            break;
        case 'd':
        case 'i':
            flags |= FMT_SIGN;
            break;
        case 'u':
            break;
        default:
            format_put(&out, '%');
            if (*p != '\0') {
                format_put(&out, *p);
            } else {
                p--;
            }
            continue;
        }

        int64_t value;
        if (qualifier == 'l' || qualifier == 'L') {
            // 32-bit conversions: only the low half of a long is printed
            unsigned long raw = static_cast<unsigned long>(va_arg(ap, long));
            uint32_t low = static_cast<uint32_t>(raw);
            value = (flags & FMT_SIGN) ? static_cast<int64_t>(static_cast<int32_t>(low))
                                       : static_cast<int64_t>(low);
        } else if (qualifier == 'h') {
            int raw = va_arg(ap, int);
            value = (flags & FMT_SIGN) ? static_cast<int64_t>(static_cast<int16_t>(raw))
                                       : static_cast<int64_t>(static_cast<uint16_t>(raw));
        } else if (flags & FMT_SIGN) {
            value = va_arg(ap, int);
        } else {
            value = va_arg(ap, unsigned int);
        }
        format_number(&out, value, base, width, precision, flags);
    }
    va_end(ap);

    format_put(&out, '\0');
    return static_cast<char *>(mem_resize(out.data, out.length));
}

char *str_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *result = str_vformat(format, args);
    va_end(args);
    return result;
}

// --- number parser

static int parse_digit_value(char c, int radix)
{
    if (c >= '0' && c <= '9') {
        // decimal digits count in every radix
        return c - '0';
    }
    if (radix > 10) {
        int upper = toupper(static_cast<unsigned char>(c));
        if (upper >= 'A' && upper < 'A' + radix - 10) {
            return upper - 'A' + 10;
        }
    }
    return -1;
}

int str_parse_number(const char *text, char **end, int radix, long *result)
{
    if (text == nullptr) {
        return -1;
    }
    const char *p = text;
    if (!isspace(static_cast<unsigned char>(*p)) && parse_digit_value(*p, radix) < 0
        && *p != '+' && *p != '-') {
        return -1;
    }

    int negative = 0;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        p++;
    }
    while (isspace(static_cast<unsigned char>(*p))) {
        p++;
    }

    uint32_t value = 0;
    const char *digits_start = p;
    for (int digit = parse_digit_value(*p, radix); digit >= 0;
         digit = parse_digit_value(*p, radix)) {
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
        p++;
    }
    if (p == digits_start) {
        return -1;
    }
    if (negative) {
        value = 0u - value;
    }
    if (end != nullptr) {
        *end = const_cast<char *>(p);
    }
    if (result != nullptr) {
        *result = static_cast<int32_t>(value);
    }
    return 0;
}
