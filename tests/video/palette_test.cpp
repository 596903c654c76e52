/*
 * Checks palette files and the operations on palettes in memory. The fixture points the sysfile
 * search path at a temporary directory, so a short name given to palette_load finds a file the
 * test has just written there. The load tests build a palette of a known size, load into it and
 * compare the colours, and a captured log supplies the message to check. A failed load has to
 * leave the old colours alone, which is why marked() fills the palette with a pattern before the
 * format cases.
 */
#include "video/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/sysfile.h"
#include "tests/support/testsupport.h"

namespace {

// A palette entry without its name, in plain ints, so that expected colours can be written as
// short lists and compared as whole vectors.
struct Rgbd {
    int r, g, b, d;
};

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sysfile_init("C128");
        // The path has to be set before a test loads anything. ShippedPalettesLoad replaces it
        // with the real data directory.
        sysfile_set_search_path(dir_.path().c_str(), nullptr);
        palette_init();
    }
    void TearDown() override
    {
        sysfile_shutdown();
        sysfile_resources_shutdown();
    }

    // A palette whose colours are a recognisable pattern.
    static Palette *marked(unsigned int count)
    {
        // Entry i becomes (0x10 + i, 0x20 + i, 0x30 + i) with dither i, so entry 1 is 11 21 31 1.
        // None of these colours is the black of a new palette, so a load that cleared or partly
        // filled the palette would show.
        Palette *p = palette_create(count, nullptr);
        for (unsigned int i = 0; i < count; i++) {
            palette_set_entry(p, i, static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>(0x20 + i),
                              static_cast<uint8_t>(0x30 + i), static_cast<uint8_t>(i & 15));
        }
        return p;
    }

    static std::vector<Rgbd> colours(const Palette *p)
    {
        std::vector<Rgbd> out;
        for (unsigned int i = 0; i < p->count; i++) {
            const PaletteEntry &e = p->entries[i];
            out.push_back({e.red, e.green, e.blue, e.dither});
        }
        return out;
    }

    test::TempDir dir_;
};

// Lets EXPECT_EQ compare vectors of Rgbd. It has to stay in the same namespace as the struct, or
// the lookup from inside std::vector's comparison would not find it.
bool operator==(const Rgbd &a, const Rgbd &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.d == b.d;
}

// --- the file format

struct LoadCase {
    const char *what;
    const char *contents;
    unsigned int count;
    int result;
    const char *message;         // expected error line after "Palette: Error - ", or null
    std::vector<Rgbd> expected;  // on success
};

TEST_F(PaletteTest, FileFormatTable)
{
    // Numbers are hexadecimal without a prefix: three colours up to ff and a dither up to f. The
    // number that wraps is 2^32, reported as 0 yet still refused, so the overflow is noticed apart
    // from the range check. A count that does not match the palette is an error in either
    // direction. Line numbers in messages start at 1 and include comments and empty lines.
    const LoadCase cases[] = {
        {"upper-case hex", "00 00 00 0\nFF FF FF F\n", 2, 0, nullptr, {{0, 0, 0, 0}, {255, 255, 255, 15}}},
        {"lower-case hex", "ff 80 7f a\n01 02 03 4\n", 2, 0, nullptr, {{255, 128, 127, 10}, {1, 2, 3, 4}}},
        {"comments, empty lines and tabs", "# header\n\n   # indented comment\n  \t \n12\t34 56 7\n  \t\n9a bc de f  \n",
         2, 0, nullptr, {{0x12, 0x34, 0x56, 7}, {0x9a, 0xbc, 0xde, 15}}},
        {"carriage returns", "00 11 22 3\r\n44 55 66 7\r\n", 2, 0, nullptr, {{0, 0x11, 0x22, 3}, {0x44, 0x55, 0x66, 7}}},
        {"leading zeros", "000ff 00 0 00f\n", 1, 0, nullptr, {{255, 0, 0, 15}}},
        {"C prefix is no number", "0x10 00 00 0\n", 1, -1, "pal, 1: number expected.", {}},
        {"missing number", "# c\n10 20 30\n", 1, -1, "pal, 2: number expected.", {}},
        {"non-hex digit", "10 2g 30 0\n", 1, -1, "pal, 1: number expected.", {}},
        {"red above 255", "100 00 00 0\n", 1, -1, "pal, 1: invalid value 100.", {}},
        {"dither above 15", "00 00 00 10\n", 1, -1, "pal, 1: invalid value 10.", {}},
        {"negative value as 32-bit hex", "-1 00 00 0\n", 1, -1, "pal, 1: invalid value ffffffff.", {}},
        {"number that wraps the parser", "100000000 00 00 0\n", 1, -1, "pal, 1: invalid value 0.", {}},
        {"five numbers", "00 00 00 0 0\n", 1, -1, "pal, 1: garbage at end of line.", {}},
        {"too many entries", "00 00 00 0\n11 11 11 1\n# c\n22 22 22 2\n", 2, -1, "pal: too many entries, 2 expected.", {}},
        {"too few entries", "# c\n00 00 00 0\n", 2, -1, "pal: too few entries, 1 found, 2 expected.", {}},
        {"only comments", "# one\n\n# two\n", 2, -1, "pal: too few entries, 0 found, 2 expected.", {}},
        {"empty file", "", 2, -1, "Could not read from palette file.", {}},
        {"line numbers count every line", "# 1\n\n00 00 00 0\n# 4\n00 00 zz 0\n", 2, -1, "pal, 5: number expected.", {}},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(dir_.file("pal.ypl"), c.contents);
        Palette *p = marked(c.count);
        std::vector<Rgbd> before = colours(p);
        // The capture starts after the palette is built, so the log it holds belongs to the load
        // alone.
        test::DebugCapture capture;
        EXPECT_EQ(palette_load("pal", p), c.result);
        if (c.result == 0) {
            EXPECT_EQ(colours(p), c.expected);
            EXPECT_EQ(capture.joined().find("Error"), std::string::npos) << capture.joined();
        } else {
            // Several cases fail after one or more good lines, such as "too few entries", so the
            // loader must not store colours before the whole file has been accepted.
            EXPECT_EQ(colours(p), before) << "a failed load keeps the old colours";
            std::string line = std::string("Palette: Error -  ") + c.message; // prefix, blank, text
            EXPECT_NE(capture.joined().find(line), std::string::npos) << capture.joined();
        }
        palette_free(p);
    }
}

TEST_F(PaletteTest, LoadLogsTheFullPathAndKeepsNames)
{
    test::write_file(dir_.file("named.ypl"), "01 02 03 4\n05 06 07 8\n");
    const char *names[] = {"one", "two"};
    // The names come from palette_create and not from the file, which has no field for them.
    // Loading may replace the colours but not the names.
    Palette *p = palette_create(2, names);
    test::DebugCapture capture;
    ASSERT_EQ(palette_load("named.ypl", p), 0);
    EXPECT_NE(capture.joined().find("Palette:  Loading palette `" + dir_.file("named.ypl") + "'."),
              std::string::npos)
        << capture.joined();
    EXPECT_STREQ(p->entries[0].name, "one");
    EXPECT_STREQ(p->entries[1].name, "two");
    EXPECT_EQ(p->entries[1].blue, 7);
    palette_free(p);
}

struct NameCase {
    const char *file;      // the file that exists
    const char *requested; // the name passed
    int result;
};

TEST_F(PaletteTest, YplExtensionIsTriedOnce)
{
    // The name is tried as given and also with ".ypl" added, unless it already ends in that
    // extension in any case. The two failing rows have a file that a second extension would find,
    // so they fail only if none is added.
    const NameCase cases[] = {
        {"plain.ypl", "plain", 0},       // found with the extension appended
        {"exact", "exact", 0},           // found as given
        {"upper.YPL", "upper.YPL", 0},   // already has it, any case
        {"twice.ypl.ypl", "twice.ypl", -1}, // never appended a second time
        {"mixed.YpL.ypl", "mixed.YpL", -1},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.requested);
        // Files of earlier rows stay in the directory, so a new row must not ask for a name that
        // an earlier one could satisfy.
        test::write_file(dir_.file(c.file), "0a 0b 0c 0\n");
        Palette *p = palette_create(1, nullptr);
        EXPECT_EQ(palette_load(c.requested, p), c.result);
        if (c.result == 0) {
            EXPECT_EQ(p->entries[0].red, 0x0a);
        }
        palette_free(p);
    }
}

TEST_F(PaletteTest, MissingFileFailsSilently)
{
    Palette *p = marked(2);
    std::vector<Rgbd> before = colours(p);
    test::DebugCapture capture;
    EXPECT_EQ(palette_load("nothing-here", p), -1);
    // No log line at all, unlike a file that exists but is malformed. The caller gets -1 and the
    // colours stay as they were.
    EXPECT_EQ(capture.joined().find("Palette:"), std::string::npos) << capture.joined();
    EXPECT_EQ(colours(p), before);
    EXPECT_EQ(palette_load(nullptr, p), -1);
    EXPECT_EQ(palette_load("nothing-here", nullptr), -1);
    palette_free(p);
}

TEST_F(PaletteTest, ShippedPalettesLoad)
{
    // Uses the palettes from the source tree in place of the temporary directory, so a damaged
    // data file fails here.
    sysfile_set_search_path(NUBO_SOURCE_DATA_DIR "/C128", nullptr);
    for (const char *name : {"default", "vdc_deft"}) {
        SCOPED_TRACE(name);
        Palette *p = palette_create(16, nullptr);
        // The palette has 16 entries and the loader insists on the exact number, so this also
        // proves that the file lists 16 colours.
        ASSERT_EQ(palette_load(name, p), 0);
        EXPECT_EQ(colours(p)[0], (Rgbd{0, 0, 0, 0})) << "colour 0 is black";
        EXPECT_EQ(p->entries[15].red, p->entries[15].green) << "colour 15 is a grey";
        palette_free(p);
    }
}

// --- palettes

TEST_F(PaletteTest, CreateSetCopyAndFree)
{
    Palette *p = palette_create(3, nullptr);
    ASSERT_EQ(p->count, 3u);
    for (unsigned int i = 0; i < 3; i++) {
        EXPECT_EQ(colours(p)[i], (Rgbd{0, 0, 0, 0}));
        EXPECT_EQ(p->entries[i].name, nullptr);
    }
    EXPECT_EQ(palette_set_entry(p, 2, 1, 2, 3, 4), 0);
    // With three entries the last valid index is 2, so 3 is the first one refused.
    EXPECT_EQ(palette_set_entry(p, 3, 1, 2, 3, 4), -1);
    EXPECT_EQ(palette_set_entry(nullptr, 0, 1, 2, 3, 4), -1);

    // Only the target has names. After the copy it has the source's colours and dithers but still
    // its own names.
    const char *names[] = {"a", "b", "c"};
    Palette *q = palette_create(3, names);
    EXPECT_EQ(palette_copy(q, p), 0);
    EXPECT_EQ(colours(q)[2], (Rgbd{1, 2, 3, 4}));
    EXPECT_STREQ(q->entries[2].name, "c");

    Palette *small = palette_create(2, nullptr);
    test::DebugCapture capture;
    // The counts must be equal; the larger palette is not cut down to fit the smaller one.
    EXPECT_EQ(palette_copy(small, p), -1);
    EXPECT_NE(capture.joined().find("Palette: Error -  Number of entries of src and dest palette do not match."),
              std::string::npos);
    EXPECT_EQ(palette_free(nullptr), 0);
    palette_free(small);
    palette_free(q);
    palette_free(p);
}

TEST(PaletteUtil, SkipSpaces)
{
    // The six characters that C's isspace accepts in the default locale. Skipping stops at the
    // first other character, so the blank between x and y stays.
    EXPECT_STREQ(util_skip_spaces(" \t\n\v\f\rx y"), "x y");
    EXPECT_STREQ(util_skip_spaces(""), "");
    EXPECT_STREQ(util_skip_spaces("a"), "a");
}

} // namespace
