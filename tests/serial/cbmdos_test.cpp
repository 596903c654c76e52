// CBM DOS vocabulary: error texts, file type names, wildcard matching on
// $A0-padded names and the OPEN string parser.

#include "serial/cbmdos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib.h"

namespace {

// Holds one expected pair. The number also serves as an index into the 300-entry vector of listed
// numbers further down, so a new row must stay below 300.
struct ErrorRow {
    unsigned int number;
    const char *text;
};

TEST(CbmdosErrors, EveryRowHasItsExactText)
{
    // Texts are compared character for character, so the leading space in rows 0 and 1 is part of
    // the expected result.
    static const ErrorRow rows[] = {
        {0, " OK"},
        {1, " FILES SCRATCHED"},
        {2, "SELECTED PARTITION"},
        {3, "UNIMPLEMENTED"},
        {20, "READ ERROR"},
        {21, "READ ERROR"},
        {22, "READ ERROR"},
        {23, "READ ERROR"},
        {24, "READ ERROR"},
        {25, "WRITE ERROR"},
        {26, "WRITE PROTECT ON"},
        {27, "READ ERROR"},
        {28, "WRITE ERROR"},
        {29, "DISK ID MISMATCH"},
        {30, "SYNTAX ERROR"},
        {31, "SYNTAX ERROR"},
        {32, "SYNTAX ERROR"},
        {33, "SYNTAX ERROR"},
        {34, "SYNTAX ERROR"},
        {39, "SYNTAX ERROR"},
        {50, "RECORD NOT RESENT"},
        {51, "OVERFLOW IN RECORD"},
        {52, "FILE TOO LARGE"},
        {60, "WRITE FILE OPEN"},
        {61, "FILE NOT OPEN"},
        {62, "FILE NOT FOUND"},
        {63, "FILE EXISTS"},
        {64, "FILE TYPE MISMATCH"},
        {65, "NO BLOCK"},
        {66, "ILLEGAL TRACK OR SECTOR"},
        {67, "ILLEGAL SYSTEM T OR S"},
        {70, "NO CHANNEL"},
        {72, "DISK FULL"},
        {73, "VIRTUAL DRIVE EMULATION V2.2"},
        {74, "DRIVE NOT READY"},
        {77, "SELECTED PARTITION ILLEGAL"},
        {80, "DIRECTORY NOT EMPTY"},
        {81, "PERMISSION DENIED"},
    };
    for (const ErrorRow &row : rows) {
        EXPECT_STREQ(cbmdos_errortext(row.number), row.text) << row.number;
    }
    // every number without a row, 4 (the memory-read reply) among them
    std::vector<bool> listed(300, false);
    // Marking the numbers from the same table keeps both halves in step: a row added above drops
    // out of the unknown sweep by itself.
    for (const ErrorRow &row : rows) {
        listed[row.number] = true;
    }
    // Sweeps 0 to 299 and skips listed numbers. 62 is passed over, while 5, 35 and 299 must all
    // give the fallback text.
    for (unsigned int n = 0; n < listed.size(); n++) {
        if (!listed[n]) {
            EXPECT_STREQ(cbmdos_errortext(n), "UNKNOWN ERROR NUMBER") << n;
        }
    }
}

TEST(CbmdosFileTypes, SixNamesThenNone)
{
    // The position in the array is the type code, so code 2 must give PRG.
    const char *names[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};
    for (unsigned int t = 0; t < 6; t++) {
        EXPECT_STREQ(cbmdos_filetype_name(t), names[t]);
    }
    // 6 is the first code past the names. The result there is a null pointer, not an empty string,
    // so a caller has to test it before printing.
    EXPECT_EQ(cbmdos_filetype_name(6), nullptr);
    EXPECT_EQ(cbmdos_filetype_name(7), nullptr);
    EXPECT_EQ(cbmdos_filetype_name(255), nullptr);
}

TEST(CbmdosNames, WildcardsAreSeenOnlyWithinTheLength)
{
    // There is no terminator, so the length argument is the sole bound. Length 2 sees just A and B
    // and gives 0, length 3 takes in the star and gives 1.
    const uint8_t name[] = {'A', 'B', '*', '?'};
    EXPECT_EQ(cbmdos_has_wildcards(name, 2), 0);
    EXPECT_EQ(cbmdos_has_wildcards(name, 3), 1);
    EXPECT_EQ(cbmdos_has_wildcards(name + 3, 1), 1);
    EXPECT_EQ(cbmdos_has_wildcards(name, 0), 0);
}

// Builds the 16-byte directory form of a name: "AB" becomes A, B and fourteen $A0 bytes. Longer
// text is cut at 16, empty text gives nothing but padding, and no terminator is added.
std::vector<uint8_t> padded(const std::string &text)
{
    std::vector<uint8_t> name(16, 0xa0);
    memcpy(name.data(), text.data(), text.size() < 16 ? text.size() : 16);
    return name;
}

TEST(CbmdosNames, PatternTable)
{
    struct Case {
        const char *pattern;
        const char *name;
        int match;
    };
    // A star accepts whatever follows, even if that is just padding, so "A*" matches "A". Without
    // one, all 16 positions count: "ABC" fails against "ABCD" because $A0 meets D in the fourth
    // place, and "ABCD" fails against "ABC" the other way round.
    static const Case cases[] = {
        {"*", "ANYTHING", 1},
        {"*", "", 1},
        {"A*", "A", 1},
        {"A*", "ABC", 1},
        {"A*", "BA", 0},
        {"A?C", "ABC", 1},
        {"A?C", "ABD", 0},
        {"ABC", "ABCD", 0},
        {"ABCD", "ABC", 0},
        {"ABC", "ABC", 1},
        {"AB?", "AB", 1},  // '?' matches the padding too
        {"????", "AB", 1},
        {"", "", 1},
        {"", "A", 0},
        {"SIXTEEN CHARS...", "SIXTEEN CHARS...", 1},
        {"SIXTEEN CHARS..?", "SIXTEEN CHARS..X", 1},
        {"SIXTEEN CHARS...", "SIXTEEN CHARS..X", 0},
    };
    // The matcher gets two bare pointers and no lengths, so both sides are padded to 16 readable
    // bytes first.
    for (const Case &c : cases) {
        std::vector<uint8_t> pattern = padded(c.pattern);
        std::vector<uint8_t> name = padded(c.name);
        EXPECT_EQ(cbmdos_name_matches(pattern.data(), name.data()), c.match)
            << "'" << c.pattern << "' against '" << c.name << "'";
    }
}

TEST(CbmdosNames, PadCopiesAtMostSixteenBytes)
{
    const uint8_t longer[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    // Of the twenty bytes, 0 to F are kept and G to J are dropped.
    uint8_t *p = cbmdos_name_pad(longer, 20);
    EXPECT_EQ(memcmp(p, longer, 16), 0);
    // The caller owns the returned buffer. It is released here because p is reused for the second
    // result.
    mem_free(p);

    p = cbmdos_name_pad(reinterpret_cast<const uint8_t *>("AB"), 2);
    std::vector<uint8_t> expected = padded("AB");
    EXPECT_EQ(memcmp(p, expected.data(), 16), 0);
    mem_free(p);
}

// --- the OPEN string parser

struct ParseCase {
    // Kept as bytes with an explicit size, since a record length may be a value that is no
    // printable character.
    std::vector<uint8_t> text;
    unsigned int secondary;
    // 0 for success, otherwise the DOS error number: 31, 34 or 51 in this table.
    int result;
    const char *name; // null: no buffer expected (result 34)
    int filetype;
    int mode;
    // 0 when no usable length was given, which includes the lengths refused with 51.
    int record_length;
};

std::vector<uint8_t> bytes(const char *text) { return std::vector<uint8_t>(text, text + strlen(text)); }

// Appends one raw byte after the text, so "DATA,L," with 254 becomes eight bytes ending in $FE.
std::vector<uint8_t> with_byte(const char *text, uint8_t last)
{
    std::vector<uint8_t> v = bytes(text);
    v.push_back(last);
    return v;
}

TEST(CbmdosParse, CaseTable)
{
    // Text up to the first colon is dropped, so "A:B:C" leaves "B:C", and the name ends at the
    // first comma. In "0:DATA,S,W" the S then sets the type and the W the mode. Secondary 0 forces
    // reading and 1 forces writing, whatever the text asks for. The record length rows sit on both
    // edges of the accepted range: 2 and 254 pass, 1 and 255 give 51.
    const ParseCase cases[] = {
        {bytes("$"), 0, 0, "", 0, CBMDOS_FAM_READ, 0},
        {bytes("$0:A*"), 0, 0, "A*", 0, CBMDOS_FAM_READ, 0},
        {bytes("0:DATA,S,W"), 2, 0, "DATA", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},
        {bytes("DATA,W"), 5, 0, "DATA", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},
        {bytes("DATA"), 1, 0, "DATA", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 0},
        {bytes("DATA"), 0, 0, "DATA", 0, CBMDOS_FAM_READ, 0},
        {bytes("DATA,S,W"), 0, 0, "DATA", CBMDOS_FT_SEQ, CBMDOS_FAM_READ, 0}, // secondary 0 wins
        {bytes("DATA,P,R"), 1, 0, "DATA", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 0}, // and 1
        {bytes("DATA,U,A"), 3, 0, "DATA", CBMDOS_FT_USR, CBMDOS_FAM_APPEND, 0},
        {bytes("DATA,SEQ,WRITE"), 4, 0, "DATA", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},
        {bytes("DATA,SX"), 2, 0, "DATA", CBMDOS_FT_SEQ, CBMDOS_FAM_READ, 0},
        {bytes("DATA,"), 2, 31, "DATA", 0, CBMDOS_FAM_READ, 0},
        {bytes("DATA,X"), 2, 0, "DATA", 0, CBMDOS_FAM_READ, 0},
        {bytes("DATA,A,X"), 2, 31, "DATA", 0, CBMDOS_FAM_APPEND, 0},
        {bytes("DATA,W,"), 2, 31, "DATA", 0, CBMDOS_FAM_WRITE, 0},
        {with_byte("DATA,L,", 1), 2, 51, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 0},
        {with_byte("DATA,L,", 255), 2, 51, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 0},
        {with_byte("DATA,L,", 254), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 254},
        {with_byte("DATA,L,", 2), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 2},
        // a comma as the record length byte is a length, not a separator
        {with_byte("DATA,L,", ','), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, ','},
        {bytes("DATA,L"), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 0},
        // the length byte is missing: length 0, nothing read past the name
        {bytes("DATA,L,"), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 0},
        {bytes("DATA,L,\x40,W"), 3, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_WRITE, 0x40},
        {bytes(""), 2, 34, nullptr, 0, CBMDOS_FAM_READ, 0},
        {bytes("1:"), 2, 0, "", 0, CBMDOS_FAM_READ, 0},
        {bytes("A:B:C"), 2, 0, "B:C", 0, CBMDOS_FAM_READ, 0},
        {bytes(",S"), 2, 0, "", CBMDOS_FT_SEQ, CBMDOS_FAM_READ, 0},
    };
    for (const ParseCase &c : cases) {
        std::string shown(c.text.begin(), c.text.end());
        // exactly the string's bytes on the heap, so a read past them is seen
        uint8_t *text = static_cast<uint8_t *>(mem_alloc(c.text.size() ? c.text.size() : 1));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.text.empty()) {
            memcpy(text, c.text.data(), c.text.size());
        }
        // Value initialisation makes parsed_name null before the call.
        CbmdosCommand command{};
        command.name = text;
        // The text has no terminator, so the parser learns its end from this field alone.
        command.length = static_cast<unsigned int>(c.text.size());
        command.secondary = c.secondary;
        // Many rows expect 0 in this field and in the record length. Starting both at -1 shows
        // that the parser really stored the 0.
        command.filetype = -1;
        command.record_length = -1;
        int result = cbmdos_command_parse(&command);
        EXPECT_EQ(result, c.result) << shown;
        // The row with result 34 has no name to compare, so its type, mode and record length are
        // not looked at.
        if (c.name == nullptr) {
            EXPECT_EQ(command.parsed_name, nullptr) << shown;
        } else {
            // Rows with result 31 or 51 get here as well: those errors still hand back a name
            // buffer and the fields parsed so far.
            ASSERT_NE(command.parsed_name, nullptr) << shown;
            EXPECT_STREQ(command.parsed_name, c.name) << shown;
            // The length leaves out the terminator, so "B:C" counts as 3.
            EXPECT_EQ(command.parsed_length, strlen(c.name)) << shown;
            EXPECT_EQ(command.filetype, c.filetype) << shown;
            EXPECT_EQ(command.mode, c.mode) << shown;
            EXPECT_EQ(command.record_length, c.record_length) << shown;
        }
        // The buffer belongs to the caller after an error too. In the row with result 34 this
        // passes null.
        mem_free(command.parsed_name);
        mem_free(text);
    }
}

TEST(CbmdosParse, NoNameGivesNoBuffer)
{
    CbmdosCommand command{};
    command.name = nullptr;
    // A nonzero length beside the null pointer shows that the pointer itself is checked. The empty
    // string in the table above covers the opposite case, a valid pointer with length 0.
    command.length = 4;
    // Secondary 1 presets write mode, which can be told apart from the read mode expected in the
    // table's own row for error 34.
    command.secondary = 1;
    EXPECT_EQ(cbmdos_command_parse(&command), 34);
    EXPECT_EQ(command.parsed_name, nullptr);
    EXPECT_EQ(command.mode, CBMDOS_FAM_WRITE) << "the preset happens first";
}

} // namespace
