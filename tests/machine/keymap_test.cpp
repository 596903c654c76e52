// Keymap files: key lines, keywords, !INCLUDE, the writer and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace {

// Found relative to this source file, so the working directory does not matter, but the source
// tree must still be where it was compiled.
std::string fixture(const char *name)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/fixtures/" + name;
}

// A copy of one table entry that can be compared and printed, so that whole tables fit into one
// EXPECT_EQ and a failure shows the numbers.
struct Row {
    int key, row, column, shift;
    bool operator==(const Row &o) const
    {
        return key == o.key && row == o.row && column == o.column && shift == o.shift;
    }
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << "{" << r.key << " " << r.row << " " << r.column << " " << r.shift << "}";
}

// Copies the entries without the end mark. The result stays valid when the table is reallocated or
// replaced, which the tests that compare before and after a load need.
std::vector<Row> table()
{
    std::vector<Row> rows;
    for (int i = 0; i < keymap_count; i++) {
        const KeymapEntry &e = keymap_table[i];
        rows.push_back({e.key, e.row, e.column, e.shift});
    }
    return rows;
}

// Minus 1 means that no host key is assigned. 0 would not do, since 0 can be a key number.
const KbdLayout empty_layout = {0, 0, 0, 0, KBD_VSHIFT_NONE, -1, -1, -1, -1};

class Keymap : public ::testing::Test {
protected:
    // Settings must be registered before they get their defaults, and both must be done before
    // kbd_init reads them to choose a keymap. The empty file makes that first load succeed and
    // leaves no entries behind.
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(kbd_keymap_resources_register(), 0);
        ASSERT_EQ(kbd_keymap_cmdline_options_register(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        kbd_layout = empty_layout;
        // the keyboard opens the log channel the reader's messages go to
        ASSERT_EQ(resources_set_string("KeymapSymFile", write("empty.ykm", "").c_str()), 0);
        ASSERT_EQ(kbd_init(), 0);
    }
    void TearDown() override
    {
        // Some tests have already shut the keyboard down, so kbd_shutdown must bear a second call.
        kbd_shutdown();
        kbd_layout = empty_layout;
        kbd_keymap_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
    // Writes a keymap file into the test's folder and reads it into the table.
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir.file(name);
        test::write_file(path, text);
        return path;
    }
    // Reads the text as a patch on the current table and layout: nothing is cleared first, and
    // lines read before a failure stay. Tests that want a fresh table call kbd_keymap_alloc in
    // between. kbd_load_keymap_file, by contrast, replaces the keymap.
    int parse(const std::string &text)
    {
        return kbd_parse_keymap(write("map.ykm", text).c_str());
    }
    test::TempDir dir;
};

TEST_F(Keymap, KeyLinesAddReplaceAndChain)
{
    // Flag 32 keeps an entry from being replaced by later lines for the same key. The second line
    // for 30 is therefore added beside the first, and the last line then overwrites that second
    // entry in its place, which leaves three.
    ASSERT_EQ(parse("30 1 2 32\n30 1 3 0\n31 2 2 8\n30 1 4 0\n"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 32}, {30, 1, 4, 0}, {31, 2, 2, 8}}))
        << "the third line for 30 replaces the entry without flag 32";
    EXPECT_EQ(keymap_table[keymap_count].key, 0) << "end mark";

    // One !UNDEF removes one entry, not every entry of the key. The hole is filled from the end,
    // so the order changes: 30, 30, 31 becomes 31, 30.
    ASSERT_EQ(parse("!UNDEF 30\n"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{31, 2, 2, 8}, {30, 1, 4, 0}}))
        << "the first entry for 30 goes, the last entry takes its place";
    // A negative key, a key not in the table and a missing key all leave the table alone and do
    // not fail the read.
    ASSERT_EQ(parse("!UNDEF -4\n!UNDEF 77\n!UNDEF\n"), 0);
    EXPECT_EQ(keymap_count, 2);
}

TEST_F(Keymap, BadKeyLinesAreLoggedAndSkipped)
{
    struct Case {
        const char *line;
        const char *message; // null: silently ignored
    };
    // An ordinary line needs all four numbers. A line that is merely short is dropped without a
    // word, but the position is checked first, so "30 -1 2" is reported although its flags are
    // missing. Columns run from 0 to 7, row 16 is too high, and of the negative rows -3 does not
    // take column 2 and -2 is refused.
    const Case cases[] = {
        {"30 1 2\n", nullptr},
        {"30 1\n", nullptr},
        {"30\n", nullptr},
        {"30 -1 2\n", "Bad row/column value (-1/2) for keysym `30'."},
        {"30 -2 0 8\n", "Bad row/column value (-2/0) for keysym `30'."},
        {"30 -3 2\n", "Bad row/column value (-3/2) for keysym `30'."},
        {"30 16 0 8\n", "Bad row/column value (16/0) for keysym `30'."},
        {"30 3 8 8\n", "Bad row/column value (3/8) for keysym `30'."},
        {"30 3 -1 8\n", "Bad row/column value (3/-1) for keysym `30'."},
        {"-5 1 2 8\n", "Could not find key `-5'!"},
        {"Shift_L 1 2 8\n", "Could not find key `Shift_L'!"},
        {"12abc 1 2 8\n", "Could not find key `12abc'!"},
        {"99999999999 1 2 8\n", "Could not find key `99999999999'!"},
    };
    for (const Case &c : cases) {
        test::DebugCapture capture;
        // The good line for key 40 shows that a bad line neither ends the read nor makes it fail.
        ASSERT_EQ(parse(std::string(c.line) + "40 0 0 8\n"), 0) << c.line;
        if (c.message) {
            EXPECT_NE(capture.joined().find(c.message), std::string::npos)
                << c.line << " gave: " << capture.joined();
        } else {
            EXPECT_EQ(capture.joined().find("Bad row"), std::string::npos) << c.line;
            EXPECT_EQ(capture.joined().find("Could not"), std::string::npos) << c.line;
        }
        EXPECT_EQ(table(), (std::vector<Row>{{40, 0, 0, 8}})) << c.line << ": the rest is read";
        // A refused line with row -3 must not reach the RESTORE assignment either.
        EXPECT_EQ(kbd_layout.restore1, -1) << c.line;
        // Parsing adds to the table, so it is emptied for the next case.
        kbd_keymap_alloc();
    }
}

TEST_F(Keymap, SpecialKeysAndShiftKeywords)
{
    // Rows -3 and -4 are not matrix rows. They assign the special keys, with the column choosing
    // which: -3 gives the two RESTORE keys, -4 gives 40/80 and CAPS. The flags may be left out
    // here, and the keys go into kbd_layout, so the table stays empty.
    ASSERT_EQ(parse("!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT RSHIFT\n88 -3 0\n87 -3 1 8\n67 -4 0\n58 -4 1\n"),
              0);
    EXPECT_EQ(kbd_layout.lshift_row, 1);
    EXPECT_EQ(kbd_layout.lshift_column, 7);
    EXPECT_EQ(kbd_layout.rshift_row, 6);
    EXPECT_EQ(kbd_layout.rshift_column, 4);
    EXPECT_EQ(kbd_layout.vshift, KBD_VSHIFT_RIGHT);
    EXPECT_EQ(kbd_layout.restore1, 88);
    EXPECT_EQ(kbd_layout.restore2, 87);
    EXPECT_EQ(kbd_layout.key_4080, 67);
    EXPECT_EQ(kbd_layout.key_caps, 58);
    EXPECT_EQ(keymap_count, 0);

    struct Case {
        const char *line;
        int vshift;
    };
    // The order of the cases matters. The bare "!VSHIFT" expects 1 because it keeps what the case
    // before it has set. An unknown name does not keep the old value but sets 0, and lower-case
    // "rshift" counts as unknown. A colon separates as well as a space does.
    const Case vshifts[] = {{"!VSHIFT LSHIFT\n", 2}, {"!VSHIFT rshift\n", 0},
                            {"!VSHIFT RSHIFT\r\n", 1}, {"!VSHIFT\n", 1}, {"!VSHIFT:LSHIFT\n", 2}};
    for (const Case &c : vshifts) {
        ASSERT_EQ(parse(c.line), 0);
        EXPECT_EQ(kbd_layout.vshift, c.vshift) << c.line;
    }

    // Each number is stored only if it is there: "!LSHIFT 2" changes the row and leaves column 7,
    // and "!RSHIFT" alone changes nothing.
    ASSERT_EQ(parse("!LSHIFT 2\n!RSHIFT\n"), 0);
    EXPECT_EQ(kbd_layout.lshift_row, 2);
    EXPECT_EQ(kbd_layout.lshift_column, 7) << "a missing column keeps the old one";
    EXPECT_EQ(kbd_layout.rshift_row, 6);

    // !CLEAR undoes the key line and the !VSHIFT above it in the same file, as well as the special
    // keys from the earlier parse. The unknown keyword is passed over without failing the read.
    ASSERT_EQ(parse("30 1 2 8\n!VSHIFT RSHIFT\n!CLEAR\n!UNKNOWN 1 2\n"), 0);
    EXPECT_EQ(keymap_count, 0);
    EXPECT_EQ(kbd_layout.restore1, -1);
    EXPECT_EQ(kbd_layout.restore2, -1);
    EXPECT_EQ(kbd_layout.key_4080, -1);
    EXPECT_EQ(kbd_layout.key_caps, -1);
    EXPECT_EQ(kbd_layout.vshift, 0);
    EXPECT_EQ(kbd_layout.lshift_row, 2) << "CLEAR keeps the shift positions";
}

TEST_F(Keymap, LineEndsCommentsAndLongLines)
{
    // last line without newline keeps its last character; CR LF is one line end
    ASSERT_EQ(parse("30 1 2 8\r\n31 1 3 16"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 8}, {31, 1, 3, 16}}));
    kbd_keymap_alloc();

    // A # cuts the line wherever it stands, and what is before it still counts. Leading blanks are
    // allowed.
    ASSERT_EQ(parse("# comment\n\n30 1 2 8 # trailing\n#31 1 3 0\n 32 1 4 0\n"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 8}, {32, 1, 4, 0}}));
    kbd_keymap_alloc();

    // an over-long line is cut and the rest of it skipped, not read as a line
    std::string long_line = "33 1 5 8" + std::string(2000, ' ') + "34 1 6 8\n";
    // Key 34 starts 2008 characters into its line. If the tail were read as a line of its own, the
    // table would hold a row for 34, and if too much were skipped, 35 would be missing.
    ASSERT_EQ(parse(long_line + "35 1 7 8\n"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{33, 1, 5, 8}, {35, 1, 7, 8}}));
}

TEST_F(Keymap, TableGrowsByHalfAndKeepsFileOrder)
{
    std::string text;
    // Keys start at 1 because key 0 marks the end of the table. The remainders keep rows within 0
    // to 15 and columns within 0 to 7, so no line is refused.
    for (int k = 1; k <= 150; k++) {
        text += std::to_string(k) + " " + std::to_string(k % 16) + " " + std::to_string(k % 8) + " 8\n";
    }
    ASSERT_EQ(parse(text), 0);
    ASSERT_EQ(keymap_count, 150);
    EXPECT_EQ(keymap_capacity, 223);
    for (int i = 0; i < 150; i++) {
        ASSERT_EQ(keymap_table[i].key, i + 1);
    }
    // The end mark needs a place of its own behind the entries: 150 entries use index 150 too, and
    // growing must allow for it.
    EXPECT_EQ(keymap_table[150].key, 0);
}

TEST_F(Keymap, IncludeReadsIntoTheTableAndHasADepthLimit)
{
    std::string inner = write("inner.ykm", "31 1 3 0\n");
    // The included lines take effect where the !INCLUDE stands, so 31 comes between 30 and 32.
    ASSERT_EQ(parse("30 1 2 8\n!INCLUDE " + inner + "\n32 1 4 0\n"), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 8}, {31, 1, 3, 0}, {32, 1, 4, 0}}));
    kbd_keymap_alloc();

    // a chain of distinct files one deeper than the limit
    std::string next = write("chain-last.ykm", "99 7 7 0\n");
    // Built from the innermost file outwards, because each file names the path of the next. With
    // the last one there are KEYMAP_INCLUDE_DEPTH_MAX + 1 files, all different, so the check for a
    // file including itself cannot answer first.
    for (int i = KEYMAP_INCLUDE_DEPTH_MAX; i > 0; i--) {
        next = write("chain" + std::to_string(i) + ".ykm", std::to_string(40 + i) + " 0 0 8\n!INCLUDE " + next + "\n");
    }
    test::DebugCapture capture;
    EXPECT_EQ(kbd_parse_keymap(next.c_str()), -1);
    EXPECT_NE(capture.joined().find("nested too deeply"), std::string::npos) << capture.joined();
    // Each file on the way down has added its one key before its !INCLUDE. Only key 99 of the
    // innermost file is missing, and kbd_parse_keymap does not take the others back.
    EXPECT_EQ(keymap_count, KEYMAP_INCLUDE_DEPTH_MAX);
}

// A keymap that includes itself, directly or through another file, or that
// includes too many files, is refused as a whole, at once, and the keymap
// loaded before stays.
TEST_F(Keymap, RefusedIncludesFailTheLoadAndKeepThePreviousKeymap)
{
    struct Case {
        const char *what;
        std::string file;
        std::string other;
        const char *message;
    };
    std::string self = dir.file("self.ykm");
    std::string other = dir.file("other.ykm");
    std::string many;
    // One line more than allowed. Naming the same file again and again is no loop, as each include
    // is finished before the next begins, so only the count can refuse it.
    for (int i = 0; i <= KEYMAP_INCLUDES_MAX; i++) {
        many += "!INCLUDE " + other + "\n";
    }
    const Case cases[] = {
        {"itself three times", "40 0 0 8\n!INCLUDE " + self + "\n!INCLUDE " + self + "\n!INCLUDE " + self + "\n",
         "", "it includes itself"},
        {"through another file", "40 0 0 8\n!INCLUDE " + other + "\n", "41 0 1 8\n!INCLUDE " + self + "\n",
         "it includes itself"},
        {"too many files", "40 0 0 8\n" + many, "41 0 1 8\n", "too many !INCLUDE lines"},
    };
    for (const Case &c : cases) {
        // Loaded anew for each case, so that there is a filled table and layout to lose.
        ASSERT_EQ(kbd_load_keymap_file(fixture("basic.ykm").c_str()), 0);
        std::vector<Row> before = table();
        KbdLayout layout = kbd_layout;
        test::write_file(self, c.file);
        test::write_file(other, c.other);
        test::DebugCapture capture;
        EXPECT_EQ(kbd_load_keymap_file(self.c_str()), -1) << c.what;
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << c.what << capture.joined();
        EXPECT_EQ(table(), before) << c.what;
        EXPECT_EQ(memcmp(&kbd_layout, &layout, sizeof layout), 0) << c.what;
        size_t loads = 0;
        for (const std::string &line : capture.lines()) {
            loads += line.find("Loading keymap") != std::string::npos;
        }
        // The file itself plus at most KEYMAP_INCLUDES_MAX includes. Three self-includes in one
        // file would otherwise multiply at each level, so the bound shows that the first refusal
        // ends the whole load.
        EXPECT_LE(loads, static_cast<size_t>(KEYMAP_INCLUDES_MAX + 1)) << c.what;
    }
}

TEST_F(Keymap, RefusedIncludeOfTheActiveFileKeepsTheKeymapAndTheIndex)
{
    std::string good = write("good.ykm", "30 1 2 8\n");
    // Index 0 is active here, so this only stores the name. The file is read when the index
    // changes to 1.
    ASSERT_EQ(resources_set_string("KeymapPosFile", good.c_str()), 0);
    ASSERT_EQ(resources_set_int("KeymapIndex", 1), 0);
    std::string self = dir.file("loop.ykm");
    test::write_file(self, "31 1 3 0\n!INCLUDE " + self + "\n");
    test::DebugCapture capture;
    // Setting the broken file succeeds because the other kind is active and the file is not read
    // yet. The failure only appears on switching to it.
    ASSERT_EQ(resources_set_string("KeymapSymFile", self.c_str()), 0);
    EXPECT_EQ(resources_set_int("KeymapIndex", 0), -1);
    EXPECT_NE(capture.joined().find("Cannot load keymap `" + self + "'."), std::string::npos) << capture.joined();
    int index = -1;
    ASSERT_EQ(resources_get_int("KeymapIndex", &index), 0);
    EXPECT_EQ(index, 1);
    // A refused include puts the old table back. A file that cannot be opened leaves an empty one
    // instead, see IndexSettingLoadsOnlyAfterInit.
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 8}}));
}

TEST_F(Keymap, DumpRoundTrips)
{
    ASSERT_EQ(kbd_load_keymap_file(fixture("basic.ykm").c_str()), 0);
    // Key 0 looks like the end mark, so the writer has to go by keymap_count. One that stopped at
    // key 0 would lose the entry for key 5.
    kbd_keymap_set_entry(0, 2, 3, 0); // key 0 in the middle of the table
    kbd_keymap_set_entry(5, 4, 5, 1);
    std::vector<Row> before = table();
    KbdLayout layout = kbd_layout;

    std::string out = dir.file("dump.ykm");
    ASSERT_EQ(kbd_keymap_dump(out.c_str()), 0);
    std::string text = test::read_file(out);
    // Searching backwards from position 0 can only match at the very start, so this checks what
    // the file begins with.
    EXPECT_EQ(text.rfind("# NUBO keyboard mapping file\n#\n# A Keyboard map is read in as patch to the current map.\n", 0), 0u);
    EXPECT_NE(text.find("#\n\n!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT RSHIFT\n\n30 1 2 8\n"), std::string::npos);
    EXPECT_NE(text.find("\n0 2 3 0\n5 4 5 1\n\n"), std::string::npos) << "entries after key 0 are written";
    // Only assigned special keys are written. The empty line directly after key 88 shows that the
    // unset second RESTORE key gets no line.
    EXPECT_NE(text.find("#\n# Restore key mappings\n#\n88 -3 0\n\n"), std::string::npos);
    EXPECT_NE(text.find("#\n# 40/80 column key mapping\n#\n67 -4 0\n\n"), std::string::npos);
    EXPECT_NE(text.find("#\n# CAPS (ASCII/DIN) key mapping\n#\n58 -4 1\n\n"), std::string::npos);

    // Forget everything in memory, so that what is compared below can only have come from the
    // written file.
    kbd_layout = empty_layout;
    kbd_keymap_free();
    ASSERT_EQ(kbd_load_keymap_file(out.c_str()), 0);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(kbd_layout.lshift_row, layout.lshift_row);
    EXPECT_EQ(kbd_layout.lshift_column, layout.lshift_column);
    EXPECT_EQ(kbd_layout.rshift_row, layout.rshift_row);
    EXPECT_EQ(kbd_layout.rshift_column, layout.rshift_column);
    EXPECT_EQ(kbd_layout.vshift, layout.vshift);
    EXPECT_EQ(kbd_layout.restore1, 88);
    EXPECT_EQ(kbd_layout.restore2, -1);
    EXPECT_EQ(kbd_layout.key_4080, 67);
    EXPECT_EQ(kbd_layout.key_caps, 58);

    // A missing name and a file that cannot be created are reported as -1.
    EXPECT_EQ(kbd_keymap_dump(nullptr), -1);
    EXPECT_EQ(kbd_keymap_dump(dir.file("no/such/folder.ykm").c_str()), -1);
}

TEST_F(Keymap, DefaultDataFilesLoadCleanly)
{
    std::string data = __FILE__;
    // Cutting at the last "/tests/" gives the top folder of the sources, where the shipped keymaps
    // lie under data.
    data = data.substr(0, data.rfind("/tests/")) + "/data/C128/";
    for (const char *name : {"win_sym.ykm", "win_pos.ykm"}) {
        test::DebugCapture capture;
        kbd_layout = empty_layout;
        ASSERT_EQ(kbd_load_keymap_file((data + name).c_str()), 0) << name;
        EXPECT_EQ(capture.joined().find("Bad row"), std::string::npos) << name << capture.joined();
        EXPECT_EQ(capture.joined().find("Could not"), std::string::npos) << name;
        // A load that returned 0 but skipped most of its lines would still pass the checks above.
        EXPECT_GT(keymap_count, 60) << name;
        EXPECT_EQ(kbd_layout.lshift_row, 1);
        EXPECT_EQ(kbd_layout.lshift_column, 7);
        EXPECT_EQ(kbd_layout.restore1, 88);
        for (int i = 0; i < keymap_count; i++) {
            // Stricter than the reader, which accepts rows up to 15.
            EXPECT_LT(keymap_table[i].row, 11) << name << " key " << keymap_table[i].key;
        }
    }
}

// The host's cursor block reaches the machine: the arrows are the CRSR keys
// beside RIGHT SHIFT (up and left with SHIFT, as on a C64, so they work in
// both modes), Home is CLR/HOME, Insert SHIFT + INST/DEL, Delete INST/DEL.
TEST_F(Keymap, DefaultDataFilesMapTheCursorBlock)
{
    std::string data = __FILE__;
    data = data.substr(0, data.rfind("/tests/")) + "/data/C128/";
    struct Case {
        const char *what;
        int key;
        std::vector<std::pair<int, int>> down; // row, column
    };
    // Position 1, 7 is the left shift key of these keymaps. Up, for example, must set bit 7 in row
    // 0 and bit 7 in row 1, while Down sets only the first of them.
    const Case cases[] = {
        {"Up", 90, {{0, 7}, {1, 7}}},
        {"Down", 95, {{0, 7}}},
        {"Left", 92, {{0, 2}, {1, 7}}},
        {"Right", 93, {{0, 2}}},
        {"Home", 89, {{6, 3}}},
        {"Insert", 97, {{0, 0}, {1, 7}}},
        {"Delete", 98, {{0, 0}}},
    };
    for (const char *name : {"win_sym.ykm", "win_pos.ykm"}) {
        kbd_layout = empty_layout;
        ASSERT_EQ(kbd_load_keymap_file((data + name).c_str()), 0) << name;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            kbd_clear_all();
            kbd_handle_keydown(c.key);
            uint32_t expected[KBD_ROWS] = {};
            for (const auto &p : c.down) {
                expected[p.first] |= 1u << p.second;
            }
            // Every row is compared, not only those of the case, so a key pressed too many fails
            // as well.
            for (int r = 0; r < KBD_ROWS; r++) {
                EXPECT_EQ(kbd_matrix[r], expected[r]) << "row " << r;
            }
            // Releasing the host key must also let go of the shift that was pressed along with it.
            kbd_handle_keyup(c.key);
            for (int r = 0; r < KBD_ROWS; r++) {
                EXPECT_EQ(kbd_matrix[r], 0u) << "released, row " << r;
            }
        }
    }
}

TEST_F(Keymap, IndexSettingLoadsOnlyAfterInit)
{
    // The fixture has already started the keyboard. It is stopped so that the settings can be
    // changed while nothing is loaded.
    kbd_shutdown();
    std::string sym = write("sym.ykm", "30 1 2 8\n");
    std::string pos = write("pos.ykm", "31 1 3 8\n");
    ASSERT_EQ(resources_set_string("KeymapSymFile", sym.c_str()), 0);
    ASSERT_EQ(resources_set_string("KeymapPosFile", pos.c_str()), 0);
    ASSERT_EQ(resources_set_int("KeymapIndex", 1), 0);
    EXPECT_EQ(keymap_count, 0) << "not loaded before the keyboard starts";
    // Only 0, the symbolic file, and 1, the positional file, are valid.
    EXPECT_EQ(resources_set_int("KeymapIndex", 2), -1);
    EXPECT_EQ(resources_set_int("KeymapIndex", -1), -1);

    ASSERT_EQ(kbd_init(), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{31, 1, 3, 8}}));
    ASSERT_EQ(resources_set_int("KeymapIndex", 0), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{30, 1, 2, 8}}));

    // the active kind's file changes: reloaded; the other kind's: not
    std::string sym2 = write("sym2.ykm", "32 1 4 8\n");
    ASSERT_EQ(resources_set_string("KeymapSymFile", sym2.c_str()), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{32, 1, 4, 8}}));
    // The name given is that of the file with key 30, so a wrong reload would show up as a change
    // from key 32.
    ASSERT_EQ(resources_set_string("KeymapPosFile", sym.c_str()), 0);
    EXPECT_EQ(table(), (std::vector<Row>{{32, 1, 4, 8}}));

    std::string missing = dir.file("missing.ykm");
    // Accepted although there is no such file, because index 0 is active and the name is only
    // stored.
    ASSERT_EQ(resources_set_string("KeymapPosFile", missing.c_str()), 0);
    test::DebugCapture capture;
    EXPECT_EQ(resources_set_int("KeymapIndex", 1), -1);
    EXPECT_NE(capture.joined().find("Cannot load keymap `" + missing + "'."), std::string::npos)
        << capture.joined();
    int index = -1;
    resources_get_int("KeymapIndex", &index);
    EXPECT_EQ(index, 0) << "the index keeps its old value";
    EXPECT_EQ(keymap_count, 0) << "the table was already replaced by an empty one";
}

TEST_F(Keymap, OptionsSetTheKeymapSettings)
{
    kbd_shutdown(); // at start-up the options come before the keyboard
    std::string sym = write("s.ykm", "30 1 2 8\n");
    std::vector<std::string> args = {"nubo", "-keymap", "1", "-symkeymap", sym, "-poskeymap", "p.ykm"};
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which must stay unchanged and alive until the
    // options have been parsed.
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    int argc = static_cast<int>(argv.size());
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    int index = 0;
    const char *name = nullptr;
    resources_get_int("KeymapIndex", &index);
    EXPECT_EQ(index, 1);
    resources_get_string("KeymapSymFile", &name);
    EXPECT_EQ(std::string(name), sym);
    // No file p.ykm was written. The option only stores the name, so that does not matter here.
    resources_get_string("KeymapPosFile", &name);
    EXPECT_EQ(std::string(name), "p.ykm");
}

} // namespace

namespace {

TEST_F(Keymap, KeyboardStartWithAMissingKeymapSaysSo)
{
    // SetUp has started the keyboard with a good file. Stopping it makes the next kbd_init a real
    // start that has to read the missing one.
    kbd_shutdown();
    std::string missing = dir.file("gone.ykm");
    ASSERT_EQ(resources_set_string("KeymapSymFile", missing.c_str()), 0);
    test::DebugCapture capture;
    EXPECT_EQ(kbd_init(), -1);
    // The prefix shows that the message goes to the keyboard's own log channel, which must
    // therefore be open before the keymap is loaded.
    EXPECT_NE(capture.joined().find("Keyboard: Error -  Cannot load keymap `" + missing + "'."), std::string::npos)
        << capture.joined();
    EXPECT_EQ(keymap_count, 0);
}

} // namespace
