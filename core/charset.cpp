/*
 * Conversions between ASCII, PETSCII and screen codes.
 *
 * PETSCII keeps the unshifted letters at 0x41-0x5A and the shifted ones at
 * 0xC1-0xDA (mirrored at 0x61-0x7A); 0xA0 is the shifted blank.
 */
#include "core/charset.h"

#include "core/log.h"

uint8_t charset_ascii_to_petscii(uint8_t c)
{
    if (c >= 0x41 && c <= 0x5a) {
        return static_cast<uint8_t>(c + 0x80);
    }
    if (c >= 0x5b && c <= 0x7e) {
        return static_cast<uint8_t>(c ^ 0x20);
    }
    return c;
}

uint8_t charset_petscii_to_ascii(uint8_t c, int control_as_letters)
{
    if (c >= 0x01 && c <= 0x1f) {
        // control codes: letters for the monitor's view, else a placeholder
        if (control_as_letters) {
            return static_cast<uint8_t>(c | 0x40);
        }
        if (c == 0x0a || c == 0x0d) {
            return 0x0a;
        }
        return '.';
    }
    if (c <= 0x40 || c == 0x60) {
        return c;
    }
    if (c <= 0x7f) {
        return static_cast<uint8_t>(c ^ 0x20);
    }
    if (c == 0xa0 || c == 0xe0) {
        return ' ';
    }
    if (c >= 0xc0 && c <= 0xdf) {
        return static_cast<uint8_t>(c ^ 0x80);
    }
    return '.';
}

uint8_t charset_screencode_to_petscii(uint8_t c)
{
    if (c <= 0x1f) {
        return static_cast<uint8_t>(c + 0x40);
    }
    if (c >= 0x40 && c <= 0x5f) {
        return static_cast<uint8_t>(c + 0x20);
    }
    return c;
}

char *charset_convert_string(char *text, int rule)
{
    if (text == nullptr) {
        return nullptr;
    }
    switch (rule) {
    case CHARSET_ASCII_TO_PETSCII:
        for (char *p = text; *p != '\0'; p++) {
            *p = static_cast<char>(charset_ascii_to_petscii(static_cast<uint8_t>(*p)));
        }
        break;
    case CHARSET_PETSCII_TO_ASCII:
    case CHARSET_PETSCII_TO_ASCII_LETTERS: {
        int letters = (rule == CHARSET_PETSCII_TO_ASCII_LETTERS);
        for (char *p = text; *p != '\0'; p++) {
            *p = static_cast<char>(charset_petscii_to_ascii(static_cast<uint8_t>(*p), letters));
        }
        break;
    }
    default:
        log_error(LOG_CHANNEL_DEFAULT, "Unkown conversion rule.");
        break;
    }
    return text;
}
