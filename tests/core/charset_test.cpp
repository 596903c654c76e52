/*
 * Runs charset conversions through tables of single codes first, then through whole strings, so a
 * bad code fails in its own table before it muddles a string test. The string tests convert a
 * writable array in place and expect the same pointer back.
 */
#include "core/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testsupport.h"

// Case swaps ranges: 'a' (0x61) drops to 0x41 while 'A' (0x41) rises to 0xc1. Both '`' and '@'
// land on 0x40, so '`' cannot survive a round trip.
TEST(Charset, AsciiToPetscii)
{
    struct Case {
        uint8_t in, out;
    } cases[] = {
        { 'A', 0xc1 }, { 'Z', 0xda }, { 'a', 0x41 }, { 'z', 0x5a }, { '[', 0x7b },
        { '_', 0x7f }, { '`', 0x40 }, { '~', 0x5e }, { '@', 0x40 }, { '0', '0' },
        { ' ', ' ' },  { 0x0d, 0x0d }, { 0x7f, 0x7f }, { 0xc1, 0xc1 }, { 0x00, 0x00 },
    };
    for (const auto &c : cases) {
        // The cast prints the code as a number; a uint8_t would stream as a character.
        EXPECT_EQ(charset_ascii_to_petscii(c.in), c.out) << std::hex << int(c.in);
    }
}

TEST(Charset, PetsciiToAscii)
{
    struct Case {
        uint8_t in;
        // Nonzero turns codes below 0x20 into code + 0x40, so 0x0d gives 'M' instead of a newline;
        // 0x9f stays '.' either way.
        int letters;
        uint8_t out;
    } cases[] = {
        { 0x0d, 0, 0x0a }, { 0x0a, 0, 0x0a }, { 0x0d, 1, 'M' },  { 0x0a, 1, 'J' },
        { 0x01, 0, '.' },  { 0x01, 1, 'A' },  { 0x1f, 0, '.' },  { 0x1f, 1, '_' },
        { 0x20, 0, ' ' },  { 0x3f, 0, '?' },  { 0x40, 0, '@' },  { 0x60, 0, 0x60 },
        { 0x41, 0, 'a' },  { 0x5a, 0, 'z' },  { 0x5f, 0, 0x7f }, { 0x61, 0, 'A' },
        { 0x7f, 0, 0x5f }, { 0x80, 0, '.' },  { 0x9f, 1, '.' },  { 0xa0, 0, ' ' },
        { 0xa1, 0, '.' },  { 0xbf, 0, '.' },  { 0xc0, 0, 0x40 }, { 0xc1, 0, 'A' },
        { 0xda, 0, 'Z' },  { 0xdf, 0, 0x5f }, { 0xe0, 0, ' ' },  { 0xe1, 0, '.' },
        { 0xff, 0, '.' },  { 0x41, 1, 'a' },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(charset_petscii_to_ascii(c.in, c.letters), c.out)
            << std::hex << int(c.in) << " letters " << c.letters;
    }
}

// Codes 0x00-0x1f gain 0x40, 0x40-0x5f gain 0x20, and the other listed codes pass through.
TEST(Charset, ScreencodeToPetscii)
{
    struct Case {
        uint8_t in, out;
    } cases[] = {
        { 0x00, 0x40 }, { 0x01, 0x41 }, { 0x1f, 0x5f }, { 0x20, 0x20 }, { 0x3f, 0x3f },
        { 0x40, 0x60 }, { 0x5f, 0x7f }, { 0x60, 0x60 }, { 0x81, 0x81 }, { 0xff, 0xff },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(charset_screencode_to_petscii(c.in), c.out) << std::hex << int(c.in);
    }
}

TEST(Charset, HelloRoundTrip)
{
    char text[] = "Hello";
    EXPECT_EQ(charset_convert_string(text, CHARSET_ASCII_TO_PETSCII), text);
    EXPECT_EQ(std::string(text), "\xc8\x45\x4c\x4c\x4f");
    charset_convert_string(text, CHARSET_PETSCII_TO_ASCII);
    EXPECT_STREQ(text, "Hello");
}

TEST(Charset, ControlCodesAsLetters)
{
    // The literal is split because "\x05A" would parse as one hex escape.
    char plain[] = "\x0d\x05" "A";
    char letters[] = "\x0d\x05" "A";
    charset_convert_string(plain, CHARSET_PETSCII_TO_ASCII);
    charset_convert_string(letters, CHARSET_PETSCII_TO_ASCII_LETTERS);
    EXPECT_STREQ(plain, "\n.a");
    EXPECT_STREQ(letters, "MEa");
}

TEST(Charset, UnknownRuleLogsAndKeepsTheText)
{
    test::DebugCapture capture;
    char text[] = "Hello";
    EXPECT_EQ(charset_convert_string(text, 3), text);
    EXPECT_STREQ(text, "Hello");
    // The misspelling must match the logged text exactly.
    EXPECT_NE(capture.joined().find("Unkown conversion rule."), std::string::npos)
        << capture.joined();
    EXPECT_EQ(charset_convert_string(nullptr, CHARSET_ASCII_TO_PETSCII), nullptr);
}
