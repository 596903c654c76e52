/*
 * Conversions between ASCII, PETSCII (the machine's text code) and screen
 * codes (the video memory codes of the character set).
 */
#pragma once

#include <cstdint>

enum CharsetRule {
    CHARSET_ASCII_TO_PETSCII = 0,
    CHARSET_PETSCII_TO_ASCII = 1,
    CHARSET_PETSCII_TO_ASCII_LETTERS = 2, // control codes shown as letters
};

// Converts in place and returns text.
char *charset_convert_string(char *text, int rule);
uint8_t charset_ascii_to_petscii(uint8_t c);
uint8_t charset_petscii_to_ascii(uint8_t c, int control_as_letters);
uint8_t charset_screencode_to_petscii(uint8_t c);
