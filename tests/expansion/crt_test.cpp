// The CRT reader by itself: each hardware type's packet rules (count, bank,
// load address, size) and where the data lands in the staging buffer; the
// raw images of every type by their size rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartridge.h"
#include "expansion/cart/crt.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testsupport.h"

namespace {

using test::CrtChip;

// Feeds built cartridge files to crt_read_image and raw ones to cartridge_load_raw_image, then
// compares the result code and chosen bytes of the staging buffer with tables of cases. CRT files
// are put together in memory by crt_file from a header and a list of CrtChip packets, while raw
// images go through a temporary file. The ROM bytes come from crt_pattern, so a byte found in the
// buffer shows which bank and offset it was copied from. Buffers reused between cases with CRT
// packet rules are cleared first, so that an earlier case's data cannot satisfy a later check.
struct RuleCase {
    const char *what;
    int type;
    std::vector<CrtChip> chips;
    int result;
    // Can be lower than the number of chips in the file: Action Replay with five packets still
    // reports 4.
    int packets;                  // read, when accepted
    // Stays empty for refused files, since the test leaves the case before looking at it.
    std::vector<std::pair<uint32_t, uint8_t>> at; // buffer offset -> byte
};

// Numbers the packets from 0 and leaves length and data_bytes at -1, so each packet is complete.
// With the default size, bank 3 is expected at 3 * 0x2000 = 0x6000; with size 0x4000 it is
// expected at 0xc000.
std::vector<CrtChip> banks(int count, uint16_t size = 0x2000, uint16_t load = 0x8000)
{
    std::vector<CrtChip> chips;
    for (int b = 0; b < count; b++) {
        chips.push_back({.bank = b, .load = load, .size = size});
    }
    return chips;
}

// A chip names only the fields that matter to its row; the rest keep the CrtChip defaults of bank
// 0, load address $8000 and 8 KB.
std::vector<RuleCase> rule_cases()
{
    using test::crt_pattern;
    // The offsets record where a bank must land. For Dela EP64, 8 KB chips go to bank * 0x2000, so
    // bank 8 is at 0x10000, but 32 KB chips follow the 8 KB base ROM, so bank 2 is at 0x2000 + 1 *
    // 0x8000 = 0xa000. Westermann and Mikro Assembler ignore the bank number and load at 0. A ROM
    // smaller than its window is repeated: Zaxxon's 4 KB appears at 0x0010 and again at 0x1010. An
    // expected 0xff marks space that no chip filled.
    return {
        {"Action Replay, 4 packets", 1, banks(4), 0, 4, {{0x0000, crt_pattern(0, 0)}, {0x6010, crt_pattern(3, 0x10)}}},
        {"Action Replay, 5 packets: the fifth is ignored", 1, banks(5), 0, 4, {{0x7fff, crt_pattern(3, 0x1fff)}}},
        {"Action Replay, 3 packets", 1, banks(3), -1, 0, {}},
        {"Action Replay, bank 4", 1, {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 4}}, -1, 0, {}},
        {"Final V3, 16 KB banks", 3, banks(4, 0x4000), 0, 4, {{0xc000, crt_pattern(3, 0)}, {0x4123, crt_pattern(1, 0x123)}}},
        {"KCS Power: $A000 goes to 8 KB", 2, {{.bank = 0, .load = 0xa000}, {.bank = 0, .load = 0x8000}}, 0, 2,
         {{0x2000, crt_pattern(0, 0)}}},
        {"KCS Power at $E000", 2, {{.bank = 0, .load = 0xe000}, {.bank = 0, .load = 0x8000}}, -1, 0, {}},
        {"bank-by-value 16 KB: bank 63", 5, {{.bank = 63, .load = 0xa000}}, 0, 1, {{63 * 0x2000, crt_pattern(63, 0)}}},
        {"bank-by-value 16 KB: bank 64", 5, {{.bank = 64}}, -1, 0, {}},
        {"bank-by-value 16 KB: no packet", 5, {}, 0, 0, {}},
        {"scrambled banks", 7, {{.bank = 1, .load = 0x8000}}, 0, 1, {{0x2000, crt_pattern(1, 0)}}},
        {"Westermann needs 16 KB", 11, {{.bank = 0, .load = 0x8000, .size = 0x2000}}, -1, 0, {}},
        {"Westermann", 11, {{.bank = 5, .load = 0x8000, .size = 0x4000}}, 0, 1, {{0x3fff, crt_pattern(5, 0x3fff)}}},
        {"Magic Formel, 7 packets", 14, banks(7), -1, 0, {}},
        {"Super Snapshot V5 at $A000", 20, banks(4, 0x4000, 0xa000), -1, 0, {}},
        {"Structured Basic bank 2", 22, {{.bank = 2}}, -1, 0, {}},
        {"Mikro Assembler", 28, {{.bank = 9}}, 0, 1, {{0x10, crt_pattern(9, 0x10)}}},
        {"Zaxxon, a 4 KB ROM twice", 18,
         {{.bank = 0, .load = 0x8000, .size = 0x1000}, {.bank = 0, .load = 0xa000}, {.bank = 1, .load = 0xa000}}, 0, 3,
         {{0x0010, crt_pattern(0, 0x10)}, {0x1010, crt_pattern(0, 0x10)}, {0x2000, crt_pattern(0, 0)},
          {0x4000, crt_pattern(1, 0)}}},
        {"Zaxxon, ROMH bank 2", 18,
         {{.bank = 0, .load = 0x8000, .size = 0x2000}, {.bank = 0, .load = 0xa000}, {.bank = 2, .load = 0xa000}}, -1, 0, {}},
        {"Zaxxon, two packets", 18, {{.bank = 0, .load = 0x8000, .size = 0x2000}, {.bank = 0, .load = 0xa000}}, -1, 0, {}},
        {"Ross, one packet twice", 23, {{.bank = 0, .size = 0x4000}}, 0, 1,
         {{0x0020, crt_pattern(0, 0x20)}, {0x4020, crt_pattern(0, 0x20)}}},
        {"Ross, bank 2", 23, {{.bank = 2, .size = 0x4000}}, -1, 0, {}},
        {"Dela EP64, base and banks", 24, {{.bank = 0}, {.bank = 1}, {.bank = 8}}, 0, 3,
         {{0x0000, crt_pattern(0, 0)}, {0x2000, crt_pattern(1, 0)}, {0x10000, crt_pattern(8, 0)},
          {0x4000, 0xff}, {0x11fff, crt_pattern(8, 0x1fff)}}},
        {"Dela EP64, 32 KB chips", 24, {{.bank = 0}, {.bank = 2, .size = 0x8000}}, 0, 2,
         {{0xa000, crt_pattern(2, 0)}, {0x2000, 0xff}}},
        {"Dela EP64, sizes mixed", 24, {{.bank = 0}, {.bank = 1}, {.bank = 2, .size = 0x8000}}, -1, 0, {}},
        {"Dela EP64, bank 9", 24, {{.bank = 0}, {.bank = 9}}, -1, 0, {}},
        {"Dela EP64, no base ROM", 24, {}, -1, 0, {}},
        {"Dela EP7x8, bank 7", 25, {{.bank = 7}}, 0, 1, {{0xe000, crt_pattern(7, 0)}, {0x0000, 0xff}}},
        {"Dela EP7x8, bank 8", 25, {{.bank = 8}}, -1, 0, {}},
        {"Dela EP7x8, 16 KB", 25, {{.bank = 0, .size = 0x4000}}, -1, 0, {}},
        {"Dela EP256, bank 32", 26, {{.bank = 32}}, 0, 1, {{0x40000, crt_pattern(32, 0)}, {0x3ffff, 0xff}}},
        {"Dela EP256, bank 33", 26, {{.bank = 33}}, -1, 0, {}},
        {"REX EP256, socket 9", 27, {{.bank = 0}, {.bank = 9}}, -1, 0, {}},
        {"a rule's packet cut short", 1, {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3, .data_bytes = 10}}, -1, 0, {}},
    };
}

TEST(CrtReader, EachTypesPacketRules)
{
    // Must hold the highest bank tested: bank 63 starts at 63 * 0x2000 = 0x7e000 and its 8 KB end
    // at 0x80000.
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    for (const RuleCase &c : rule_cases()) {
        SCOPED_TRACE(c.what);
        // Clearing to 0 also gives the 0xff checks their meaning: the reader itself has to fill
        // the gaps between chips.
        std::fill(buffer.begin(), buffer.end(), 0);
        test::CrtHeader h;
        h.hardware_type = c.type;
        std::string file = test::crt_file(h, c.chips);
        CrtImage image{};
        // No hardware type in the table has this value, so finding it unchanged after a refusal
        // shows that the reader did not write the type before it had accepted the file.
        image.hardware_type = -99;
        int result = crt_read_image(reinterpret_cast<const uint8_t *>(file.data()), file.size(), buffer.data(), &image);
        EXPECT_EQ(result, c.result);
        if (result < 0) {
            EXPECT_EQ(image.hardware_type, -99) << "a refused file gives nothing back";
            continue;
        }
        EXPECT_EQ(image.hardware_type, c.type);
        EXPECT_EQ(image.packets, c.packets);
        // Reached only for accepted files. The bank shows in the byte: at offset 0, bank 1 gives
        // 0x40, bank 3 gives 0xc0 and bank 8 gives 0x22.
        for (const auto &[offset, byte] : c.at) {
            EXPECT_EQ(buffer[offset], byte) << "offset $" << std::hex << offset;
        }
    }
}

// Chips of different sizes are packed in file order rather than by socket number, so the image has
// to carry a table telling where each socket's data begins.
TEST(CrtReader, RexEp256KeepsItsSocketTable)
{
    // The vector starts out zeroed, so the 0xff expected at 0x10000 must have been written by the
    // reader.
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    test::CrtHeader h;
    h.hardware_type = 27;
    // Bank 0 is the 8 KB base ROM and banks 1 to 8 are sockets. Socket 4 comes before socket 2
    // here on purpose: it takes 0xa000 to 0xdfff, which pushes socket 2 to 0xe000.
    std::string file = test::crt_file(h, {{.bank = 0}, {.bank = 1, .size = 0x8000}, {.bank = 4, .size = 0x4000},
                                          {.bank = 2, .size = 0x2000}});
    CrtImage image;
    ASSERT_EQ(crt_read_image(reinterpret_cast<const uint8_t *>(file.data()), file.size(), buffer.data(), &image), 0);
    EXPECT_EQ(image.packets, 4);
    // Index 0 is socket 1. Sockets without a chip are expected to report 8 KB.
    const uint16_t sizes[8] = {0x8000, 0x2000, 0x2000, 0x4000, 0x2000, 0x2000, 0x2000, 0x2000};
    // Start of each socket in 8 KB steps, counted from the end of the base ROM: socket 4 is
    // (0xa000 - 0x2000) / 0x2000 = 4 and socket 2 is (0xe000 - 0x2000) / 0x2000 = 6. An unused
    // socket holds 0x1f.
    const uint8_t banks[8] = {0, 6, 0x1f, 4, 0x1f, 0x1f, 0x1f, 0x1f};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(image.socket_size[i], sizes[i]) << "socket " << i + 1;
        EXPECT_EQ(image.socket_bank[i], banks[i]) << "socket " << i + 1;
    }
    EXPECT_EQ(buffer[0x2000], test::crt_pattern(1, 0)) << "socket 1 right behind the base ROM";
    EXPECT_EQ(buffer[0xa000], test::crt_pattern(4, 0));
    EXPECT_EQ(buffer[0xe000], test::crt_pattern(2, 0));
    EXPECT_EQ(buffer[0x10000], 0xff) << "what no chip fills reads as an empty socket";
}

// Hardware type 0 names no particular cartridge, so the reader has to derive the type from the
// load addresses and sizes of the packets.
TEST(CrtReader, GenericFilesBecomeTheirType)
{
    struct GenericCase {
        const char *what;
        std::vector<CrtChip> chips;
        int type;
        // 1 when an Ultimax file brings a ROM at $8000 besides the one at $E000.
        int ultimax_roml;
    } cases[] = {
        {"8 KB", {{.load = 0x8000, .size = 0x2000}}, CARTRIDGE_GENERIC_8KB, 0},
        {"16 KB", {{.load = 0x8000, .size = 0x4000}}, CARTRIDGE_GENERIC_16KB, 0},
        {"$E000 only", {{.load = 0xe000, .size = 0x2000}}, CARTRIDGE_ULTIMAX, 0},
        {"$8000 and $E000", {{.load = 0x8000, .size = 0x2000}, {.load = 0xe000, .size = 0x2000}}, CARTRIDGE_ULTIMAX, 1},
    };
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    for (const GenericCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The default header has type 0, EXROM 0 and GAME 1 in all four cases, so the differing
        // results can come only from the packets.
        std::string file = test::crt_file({}, c.chips);
        CrtImage image;
        ASSERT_EQ(crt_read_image(reinterpret_cast<const uint8_t *>(file.data()), file.size(), buffer.data(), &image), 0);
        EXPECT_EQ(image.hardware_type, c.type);
        EXPECT_EQ(image.ultimax_roml, c.ultimax_roml);
    }
}

// A 16 KB generic cartridge may be split into two packets, but only as a full 8 KB at $8000
// followed by a full 8 KB at $A000; any other split in the table is refused.
TEST(CrtReader, GenericSixteenKilobytesInTwoChips)
{
    struct TwoChipCase {
        const char *what;
        std::vector<CrtChip> chips;
        int result;
    } cases[] = {
        {"8 KB at $8000, 8 KB at $A000", {{.bank = 0, .size = 0x2000}, {.bank = 1, .load = 0xa000, .size = 0x2000}}, 0},
        {"4 KB at $8000, 8 KB at $A000", {{.bank = 0, .size = 0x1000}, {.bank = 1, .load = 0xa000, .size = 0x2000}}, -1},
        {"8 KB at $8000, 4 KB at $A000", {{.bank = 0, .size = 0x2000}, {.bank = 1, .load = 0xa000, .size = 0x1000}}, -1},
        {"16 KB at $8000, 8 KB at $A000", {{.bank = 0, .size = 0x4000}, {.bank = 1, .load = 0xa000, .size = 0x2000}}, -1},
        {"the $A000 chip cut short",
         {{.bank = 0, .size = 0x2000}, {.bank = 1, .load = 0xa000, .size = 0x2000, .data_bytes = 0x1000}}, -1},
        {"the $A000 chip longer than its size",
         {{.bank = 0, .size = 0x2000}, {.bank = 1, .load = 0xa000, .size = 0x2000, .length = 0x2011}}, -1},
        {"$A000 first", {{.bank = 1, .load = 0xa000, .size = 0x2000}, {.bank = 0, .size = 0x2000}}, -1},
    };
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    for (const TwoChipCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(buffer.begin(), buffer.end(), 0);
        std::string file = test::crt_file({}, c.chips);
        CrtImage image{};
        image.hardware_type = -99;
        int result = crt_read_image(reinterpret_cast<const uint8_t *>(file.data()), file.size(), buffer.data(), &image);
        EXPECT_EQ(result, c.result);
        if (result < 0) {
            EXPECT_EQ(image.hardware_type, -99) << "a refused file gives nothing back";
            continue;
        }
        EXPECT_EQ(image.hardware_type, CARTRIDGE_GENERIC_16KB);
        EXPECT_EQ(image.ultimax_roml, 0);
        EXPECT_EQ(image.packets, 2);
        // The chips carry banks 0 and 1 so that the halves can be told apart: offset 0x1fff reads
        // 0xe0 in the first and 0xa0 in the second.
        EXPECT_EQ(buffer[0x0000], test::crt_pattern(0, 0));
        EXPECT_EQ(buffer[0x1fff], test::crt_pattern(0, 0x1fff));
        EXPECT_EQ(buffer[0x2000], test::crt_pattern(1, 0)) << "ROMH right behind ROML";
        EXPECT_EQ(buffer[0x3fff], test::crt_pattern(1, 0x1fff));
        EXPECT_EQ(buffer[0x4000], 0) << "nothing past 16 KB";
    }
}

} // namespace

// --- raw images of every type, by the size rule of its table row

namespace {

// A raw image has no header, so the cartridge type is given by the caller and the file's length
// alone decides whether it is accepted.
TEST(RawImage, EachTypesSizeRule)
{
    struct RawCase {
        int type;
        size_t bytes;
        int result;
        // 2 where the file is two bytes longer than the ROM, because those leading bytes are
        // skipped. Not every type allows them: Structured Basic refuses 16386. IEEE488 instead
        // takes 4096 bytes or more and starts at 0.
        size_t first; // the file offset that lands at buffer offset 0
    } cases[] = {
        {CARTRIDGE_GENERIC_8KB, 8192, 0, 0},       {CARTRIDGE_GENERIC_8KB, 8194, 0, 2},
        {CARTRIDGE_GENERIC_8KB, 8193, -1, 0},      {CARTRIDGE_ACTION_REPLAY, 32768, 0, 0},
        {CARTRIDGE_ACTION_REPLAY, 32770, 0, 2},    {CARTRIDGE_ACTION_REPLAY, 16384, -1, 0},
        {CARTRIDGE_ACTION_REPLAY3, 16384, 0, 0},   {CARTRIDGE_ATOMIC_POWER, 32768, 0, 0},
        {CARTRIDGE_EPYX_FASTLOAD, 8194, 0, 2},     {CARTRIDGE_SUPER_SNAPSHOT, 32768, 0, 0},
        {CARTRIDGE_SUPER_SNAPSHOT_V5, 65536, 0, 0}, {CARTRIDGE_SUPER_SNAPSHOT_V5, 32768, -1, 0},
        {CARTRIDGE_RETRO_REPLAY, 65536, 0, 0},     {CARTRIDGE_RETRO_REPLAY, 32768, 0, 0},
        {CARTRIDGE_WESTERMANN, 16384, 0, 0},       {CARTRIDGE_WARPSPEED, 16386, 0, 2},
        {CARTRIDGE_STRUCTURED_BASIC, 16384, 0, 0}, {CARTRIDGE_STRUCTURED_BASIC, 16386, -1, 0},
        {CARTRIDGE_IEEE488, 4096, 0, 0},           {CARTRIDGE_IEEE488, 9000, 0, 0},
        {CARTRIDGE_IEEE488, 4095, -1, 0},          {CARTRIDGE_ULTIMAX, 8192, -1, 0},
        {CARTRIDGE_EXPERT, 8192, -1, 0},           {CARTRIDGE_CRT, 8192, -1, 0},
    };
    test::TempDir dir;
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    for (const RawCase &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.bytes) + " bytes");
        std::string raw;
        for (size_t i = 0; i < c.bytes; i++) {
            // Shifting by 13 gives the 8 KB bank number. The offset passed on is the one in the
            // whole file, so the bytes must be compared with raw and not with a pattern per bank.
            raw.push_back(static_cast<char>(test::crt_pattern(static_cast<int>(i >> 13), static_cast<uint32_t>(i))));
        }
        std::string path = dir.file("raw.bin");
        test::write_file(path, raw);
        std::fill(buffer.begin(), buffer.end(), 0);
        ASSERT_EQ(cartridge_load_raw_image(c.type, path.c_str(), buffer.data()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(buffer[0], static_cast<uint8_t>(raw[c.first]));
            // This byte tells a skipped prefix from a plain copy: it is 0xf0 when copying starts
            // at file offset 0 and 0x11 when it starts at 2. Byte 0 alone would be 0 for a plain
            // copy, the same as the cleared buffer.
            EXPECT_EQ(buffer[0x0fff], static_cast<uint8_t>(raw[c.first + 0x0fff]));
        }
    }
}

// The 32 KB file is accepted for a 64 KB cartridge, and the upper half of the buffer must then
// hold a second copy instead of being left blank.
TEST(RawImage, AShortRetroReplayImageFillsTheBanksByRepeating)
{
    test::TempDir dir;
    std::string raw;
    for (size_t i = 0; i < 32768; i++) {
        raw.push_back(static_cast<char>(test::crt_pattern(static_cast<int>(i >> 13), static_cast<uint32_t>(i))));
    }
    std::string path = dir.file("rr.bin");
    test::write_file(path, raw);
    std::vector<uint8_t> buffer(CARTRIDGE_STAGING_SIZE);
    ASSERT_EQ(cartridge_load_raw_image(CARTRIDGE_RETRO_REPLAY, path.c_str(), buffer.data()), 0);
    // A step of 0x3ff changes both the page and the low byte from one sample to the next, so a
    // shifted copy shows up. The last sample is 0x7fe0, compared at 0x7fe0 and 0xffe0.
    for (size_t i = 0; i < 32768; i += 0x3ff) {
        EXPECT_EQ(buffer[i], static_cast<uint8_t>(raw[i])) << i;
        EXPECT_EQ(buffer[0x8000 + i], static_cast<uint8_t>(raw[i])) << "the second time, " << i;
    }
}

// With no header to tell them apart, a raw file of these types is claimed by the generic row of
// the same ROM size: 8 KB for Epyx, 16 KB for Westermann and Warpspeed. A type that is itself the
// generic row gets null.
TEST(RawImage, RawEpyxAndWestermannClaimTheGenericLines)
{
    EXPECT_STREQ(cartridge_raw_claim(CARTRIDGE_EPYX_FASTLOAD)->name, "Generic 8KB");
    EXPECT_STREQ(cartridge_raw_claim(CARTRIDGE_WESTERMANN)->name, "Generic 16KB");
    EXPECT_STREQ(cartridge_raw_claim(CARTRIDGE_WARPSPEED)->name, "Generic 16KB");
    EXPECT_EQ(cartridge_raw_claim(CARTRIDGE_GENERIC_8KB), nullptr) << "its own row's";
}

} // namespace
