// The RAM power-up pattern: fill, preview and the settings' clamping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "machine/ram.h"

namespace {

// Checks the RAM power-up pattern by setting its start value and two inversion periods through the
// resources, then comparing the filled bytes and the preview text with expected ones. Fixed cases
// pin down the edge cases, and walked_preview() gives a slow second calculation of the preview for
// a whole grid of settings. The settings must be registered before set() or the option parser can
// reach them. Teardown restores the defaults while the resources still exist.
class Ram : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(ram_resources_register(), 0);
        ASSERT_EQ(ram_cmdline_options_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
    void TearDown() override
    {
        // the pattern lives on in the RAM code: later power-ups get the factory one
        ASSERT_EQ(resources_set_defaults(), 0);
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
    void set(int start, int value_invert, int pattern_invert)
    {
        // Each call writes all three settings, so no case inherits a period from the one before
        // it.
        ASSERT_EQ(resources_set_int("RAMInitStartValue", start), 0);
        ASSERT_EQ(resources_set_int("RAMInitValueInvert", value_invert), 0);
        ASSERT_EQ(resources_set_int("RAMInitPatternInvert", pattern_invert), 0);
    }
};

// Runs of (length, value) expanded to bytes.
std::vector<uint8_t> runs(std::initializer_list<std::pair<int, uint8_t>> list)
{
    std::vector<uint8_t> out;
    for (auto [n, v] : list) {
        out.insert(out.end(), static_cast<size_t>(n), v);
    }
    return out;
}

TEST_F(Ram, FillFollowsBothPeriods)
{
    struct Case {
        const char *what;
        int s, v, p;
        std::vector<uint8_t> expected;
    };
    // A period inverts the byte value whenever the number of bytes written reaches a multiple of
    // it. With periods 4 and 16, bytes 12 to 15 are $00; at 16 both inversions fall together, so
    // bytes 16 to 19 stay $00.
    const Case cases[] = {
        {"factory", 0, 64, 0, runs({{64, 0x00}, {64, 0xff}, {64, 0x00}, {64, 0xff}})},
        {"no flips", 0, 0, 0, runs({{256, 0x00}})},
        {"both flips cancel at 16", 0xff, 4, 16,
         runs({{4, 0xff}, {4, 0x00}, {4, 0xff}, {4, 0x00}, {4, 0x00}, {4, 0xff}, {4, 0x00}, {4, 0xff},
               {4, 0xff}, {4, 0x00}})},
        {"negative periods never flip", 0x5a, -3, -1, runs({{40, 0x5a}})},
        {"pattern only", 0x12, 0, 3, runs({{3, 0x12}, {3, 0xed}, {3, 0x12}})},
    };
    for (const Case &c : cases) {
        set(c.s, c.v, c.p);
        // No expected run contains $77, so a byte the fill leaves out fails the comparison.
        std::vector<uint8_t> memory(c.expected.size(), 0x77);
        ram_init_fill_pattern(memory.data(), static_cast<uint32_t>(memory.size()));
        for (size_t i = 0; i < memory.size(); i++) {
            ASSERT_EQ(memory[i], c.expected[i]) << c.what << " at byte " << i;
        }
    }
}

TEST_F(Ram, FillWritesExactlyLengthBytes)
{
    set(0xff, 2, 0);
    uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ram_init_fill_pattern(memory, 5);
    const uint8_t expected[8] = {0xff, 0xff, 0x00, 0x00, 0xff, 6, 7, 8};
    EXPECT_EQ(memcmp(memory, expected, 8), 0);
}

TEST_F(Ram, PreviewMatchesFixtures)
{
    struct Case {
        const char *what;
        int s, v, p;
        const char *text;
    };
    const Case cases[] = {
        {"factory", 0, 64, 0,
         "0000  00 00 00 00 00 00 00 00\n...\n0040  ff ff ff ff ff ff ff ff\n...\n"},
        {"all zero", 0, 0, 0, "0000  00 00 00 00 00 00 00 00\n...\n"},
        {"offsets not multiples of 8 print no line", 0xff, 4, 16,
         "0000  ff ff ff ff 00 00 00 00\n...\n0010  00 00 00 00 ff ff ff ff\n...\n"},
        // V 8, P 16: offsets 0, 8, 16, 24 all print, no gaps until the end
        {"adjacent lines", 0, 8, 16,
         "0000  00 00 00 00 00 00 00 00\n0008  ff ff ff ff ff ff ff ff\n"
         "0010  ff ff ff ff ff ff ff ff\n0018  00 00 00 00 00 00 00 00\n...\n"},
    };
    for (const Case &c : cases) {
        set(c.s, c.v, c.p);
        EXPECT_EQ(std::string(ram_init_preview_text()), c.text) << c.what;
    }
}

// The preview walked byte by byte, line by line, as the dialog describes it.
std::string walked_preview(int s, int v, int p)
{
    std::string text;
    uint8_t b = static_cast<uint8_t>(s);
    long offset = 0;
    bool last_printed = false;
    // The body runs at least once, so periods of zero or below still give the line for offset 0.
    do {
        std::string line;
        for (long k = 1; k <= 8; k++) {
            char hex[8];
            snprintf(hex, sizeof(hex), " %02x", b);
            line += hex;
            long count = offset + k;
            // The test for a positive period comes first: it keeps zero out of the modulo and
            // makes negative periods never invert.
            if (v > 0 && count % v == 0) {
                b = static_cast<uint8_t>(~b);
            }
            if (p > 0 && count % p == 0) {
                b = static_cast<uint8_t>(~b);
            }
        }
        // The bytes above are worked out for unprinted lines too, since b carries over to the next
        // line. The sum counts even if one period is negative: V -3 and P 11 print offset 8. With
        // V and P both 8 the sum is 16, which the loop no longer reaches.
        if (offset == 0 || offset == v || offset == p || offset == v + p) {
            char head[32];
            snprintf(head, sizeof(head), "%04lx ", offset);
            text += head + line + "\n";
            last_printed = true;
        } else if (last_printed) {
            // last_printed gives one "..." for a gap, however many lines it skips.
            text += "...\n";
            last_printed = false;
        }
        offset += 8;
    } while (offset < 2L * v || offset < 2L * p);
    if (last_printed) {
        text += "...\n";
    }
    return text;
}

TEST_F(Ram, PreviewAgreesWithTheWalkedSequence)
{
    for (int s : {0x00, 0xa5}) {
        // The range takes in negative periods, zero, and both multiples and non-multiples of 8.
        for (int v = -9; v <= 72; v++) {
            for (int p = -9; p <= 72; p += 1) {
                set(s, v, p);
                ASSERT_EQ(std::string(ram_init_preview_text()), walked_preview(s, v, p))
                    << "S " << s << " V " << v << " P " << p;
            }
        }
    }
}

TEST_F(Ram, PreviewOfHugePeriodsIsQuickAndBounded)
{
    // 2 x INT_MAX overflows 32 bits; the offsets that print are found directly
    set(0, 0x7ffffff8, 0x40000000);
    std::string text = ram_init_preview_text();
    // Inversions up to an offset decide its line: $7FFFFFF8 follows one from P at $40000000 and
    // one from V, so it is back to $00. $BFFFFFF8 also follows P's second at $80000000; three
    // inversions give $FF.
    EXPECT_EQ(text,
              "0000  00 00 00 00 00 00 00 00\n...\n"
              "40000000  ff ff ff ff ff ff ff ff\n...\n"
              "7ffffff8  00 00 00 00 00 00 00 00\n...\n"
              "bffffff8  ff ff ff ff ff ff ff ff\n...\n");
}

TEST_F(Ram, StartValueIsClampedOthersStoredUnchanged)
{
    struct Case {
        const char *name;
        int set, read;
    };
    const Case cases[] = {
        {"RAMInitStartValue", 300, 255}, {"RAMInitStartValue", -5, 0},
        {"RAMInitStartValue", 0x80, 0x80}, {"RAMInitValueInvert", -7, -7},
        {"RAMInitPatternInvert", 12345, 12345},
    };
    for (const Case &c : cases) {
        // Clamping is no error: storing 300 also returns 0, and the read below then gives 255.
        ASSERT_EQ(resources_set_int(c.name, c.set), 0) << c.name;
        int value = 0;
        ASSERT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.read) << c.name << " set to " << c.set;
    }
}

TEST_F(Ram, OptionsSetTheSettings)
{
    const char *argv_const[] = {"nubo", "-raminitstartvalue", "255", "-raminitvalueinvert", "32",
                                "-raminitpatterninvert", "128"};
    char *argv[7];
    for (int i = 0; i < 7; i++) {
        argv[i] = const_cast<char *>(argv_const[i]);
    }
    int argc = 7;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    int s = 0, v = 0, p = 0;
    resources_get_int("RAMInitStartValue", &s);
    resources_get_int("RAMInitValueInvert", &v);
    resources_get_int("RAMInitPatternInvert", &p);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(p, 128);
}

} // namespace
