// The console's text grid without a window (scrolling, the input line and
// its history, the selection's copy, growth) and the monitor windows' stored
// layout: its text form, damaged and truncated values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/conmodel.h"
#include "ui/monlayout.h"

namespace {

void type(ConsoleModel *m, const std::string &text)
{
    for (char c : text) {
        conmodel_char(m, static_cast<unsigned char>(c));
    }
}

std::string lines(int n)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

std::string trimmed(std::string row)
{
    while (!row.empty() && row.back() == ' ') {
        row.pop_back();
    }
    return row;
}

} // namespace

// Output that reaches the second-to-last row scrolls; the last row stays
// empty and the cursor never stands in it.
TEST(ConsoleModel, OutputScrollsAboveTheLastRow)
{
    struct Case {
        int rows, printed;
        int cursor_y;
        const char *top; // row 0 afterwards
    };
    const Case cases[] = {
        {25, 3, 3, "line 0"},
        {25, 23, 23, "line 0"},
        {25, 24, 23, "line 1"},
        {25, 30, 23, "line 7"},
        {5, 4, 3, "line 1"},
        {2, 3, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.printed) + " lines");
        ConsoleModel m;
        conmodel_resize(&m, 80, c.rows);
        conmodel_output(&m, lines(c.printed).c_str());
        EXPECT_EQ(m.cursor_y, c.cursor_y);
        EXPECT_EQ(m.cursor_x, 0);
        EXPECT_LT(m.cursor_y, c.rows - 1);
        EXPECT_EQ(trimmed(conmodel_row(&m, c.rows - 1)), "");
        EXPECT_EQ(trimmed(conmodel_row(&m, 0)), c.top);
    }
    // a row longer than the console wraps into the next one
    ConsoleModel m;
    conmodel_output(&m, std::string(85, 'a').c_str());
    EXPECT_EQ(conmodel_row(&m, 0), std::string(80, 'a'));
    EXPECT_EQ(trimmed(conmodel_row(&m, 1)), "aaaaa");
    EXPECT_EQ(m.cursor_x, 5);
    EXPECT_EQ(m.cursor_y, 1);
}

// The Up and Down keys walk the history; an empty line is not kept.
TEST(ConsoleModel, HistoryWalksBackAndForth)
{
    struct Case {
        const char *what;
        std::vector<std::string> entered;
        std::vector<ConmodelKey> keys;
        const char *input;
    };
    const Case cases[] = {
        {"Up with an empty history keeps the line", {}, {CONMODEL_KEY_UP}, ""},
        {"Up gives the line entered", {"m 1000"}, {CONMODEL_KEY_UP}, "m 1000"},
        {"Up twice after one line stays there", {"m 1000"}, {CONMODEL_KEY_UP, CONMODEL_KEY_UP}, "m 1000"},
        {"Up twice gives the older line", {"a", "b"}, {CONMODEL_KEY_UP, CONMODEL_KEY_UP}, "a"},
        {"Down from depth 2 gives the newer", {"a", "b"}, {CONMODEL_KEY_UP, CONMODEL_KEY_UP, CONMODEL_KEY_DOWN}, "b"},
        {"Down from depth 1 empties the line", {"a", "b"}, {CONMODEL_KEY_UP, CONMODEL_KEY_DOWN}, ""},
        {"an empty line is not kept", {"a", ""}, {CONMODEL_KEY_UP}, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleModel m;
        for (const std::string &line : c.entered) {
            conmodel_begin_input(&m);
            type(&m, line);
            type(&m, "\r");
            EXPECT_TRUE(m.line_complete);
            EXPECT_EQ(conmodel_take_line(&m), line);
        }
        conmodel_begin_input(&m);
        for (ConmodelKey key : c.keys) {
            conmodel_key(&m, key);
        }
        EXPECT_EQ(std::string(m.input, m.input_length), c.input);
    }
    // the ring holds the last 20 lines
    ConsoleModel m;
    for (int i = 0; i < 25; i++) {
        conmodel_history_add(&m, ("line " + std::to_string(i)).c_str());
    }
    conmodel_begin_input(&m);
    for (int i = 0; i < 30; i++) {
        conmodel_key(&m, CONMODEL_KEY_UP);
    }
    EXPECT_EQ(std::string(m.input, m.input_length), "line 5");
}

TEST(ConsoleModel, InputLineEditing)
{
    struct Case {
        const char *what;
        std::string typed;
        std::vector<ConmodelKey> keys_after;
        std::string typed_after;
        const char *input;
    };
    const Case cases[] = {
        {"backspace", "m 10000\b", {}, "", "m 1000"},
        {"insert in the middle", "m 100", {CONMODEL_KEY_HOME, CONMODEL_KEY_RIGHT}, "x", "mx 100"},
        {"overwrite", "m 100", {CONMODEL_KEY_HOME, CONMODEL_KEY_INSERT}, "d", "d 100"},
        {"overwrite at the end grows", "ab", {CONMODEL_KEY_INSERT}, "c", "abc"},
        {"delete at the cursor", "abc", {CONMODEL_KEY_HOME, CONMODEL_KEY_DELETE}, "", "bc"},
        {"Esc is no character", "ab\x1b", {}, "", "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleModel m;
        conmodel_output(&m, "(C:$0000) ");
        conmodel_begin_input(&m);
        type(&m, c.typed);
        for (ConmodelKey key : c.keys_after) {
            conmodel_key(&m, key);
        }
        type(&m, c.typed_after);
        EXPECT_EQ(std::string(m.input, m.input_length), c.input);
        // the grid shows the prompt and the line
        EXPECT_EQ(trimmed(conmodel_row(&m, 0)), std::string("(C:$0000) ") + c.input);
    }
    ConsoleModel m;
    conmodel_begin_input(&m);
    type(&m, "\x1b");
    EXPECT_TRUE(m.esc_pressed);
}

// Typing beyond 256 characters is ignored.
TEST(ConsoleModel, InputLineHoldsAtMost256Characters)
{
    for (int typed : {255, 256, 257, 300}) {
        SCOPED_TRACE(typed);
        ConsoleModel m;
        conmodel_begin_input(&m);
        type(&m, std::string(typed, 'x'));
        EXPECT_EQ(m.input_length, std::min(typed, 256));
        type(&m, "\r");
        EXPECT_EQ(conmodel_take_line(&m), std::string(std::min(typed, 256), 'x'));
    }
}

// Copying a running selection over three rows gives two line breaks and no
// trailing spaces; a rectangle ends every row with one.
TEST(ConsoleModel, CopyingASelection)
{
    struct Case {
        const char *what;
        int rectangular;
        int x1, y1, x2, y2;
        const char *copied;
    };
    const Case cases[] = {
        {"three rows of running text", 0, 2, 0, 3, 2, "cdef\r\nsecond row\r\nthir"},
        {"backwards over three rows", 0, 3, 2, 2, 0, "cdef\r\nsecond row\r\nthir"},
        {"one row", 0, 1, 1, 4, 1, "econ"},
        {"one row up to the end", 0, 7, 1, 30, 1, "row"},
        {"a rectangle", 1, 1, 0, 4, 2, "bcde\r\necon\r\nhird\r\n"},
        {"a rectangle past the text", 1, 5, 0, 12, 1, "f\r\nd row\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleModel m;
        conmodel_output(&m, "abcdef\nsecond row\nthird row\n");
        conmodel_select_start(&m, c.x1, c.y1, c.rectangular);
        conmodel_select_to(&m, c.x2, c.y2);
        EXPECT_EQ(conmodel_copy(&m), c.copied);
    }
    ConsoleModel m;
    EXPECT_EQ(conmodel_copy(&m), "") << "nothing selected";
}

// The buffer grows by at least 40 columns and 20 rows and keeps its text.
TEST(ConsoleModel, GrowthKeepsTheText)
{
    struct Case {
        int columns, rows;
        int buffer_width, buffer_height;
    };
    const Case cases[] = {
        {80, 25, 80, 25},   // the size it has
        {60, 10, 80, 25},   // smaller: the buffer stays
        {81, 25, 120, 45},  // one more column
        {100, 30, 120, 45},
        {200, 90, 200, 90}, // beyond the step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        ConsoleModel m;
        conmodel_output(&m, "kept\nkept too\n");
        conmodel_resize(&m, c.columns, c.rows);
        EXPECT_EQ(m.buffer_width, c.buffer_width);
        EXPECT_EQ(m.buffer_height, c.buffer_height);
        EXPECT_EQ(m.columns, c.columns);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(trimmed(conmodel_row(&m, 0)), "kept");
        EXPECT_EQ(trimmed(conmodel_row(&m, 1)), "kept too");
        EXPECT_EQ(m.cursor_y, 2);
    }
    // a console made lower scrolls until the cursor is above its last row
    ConsoleModel m;
    conmodel_output(&m, lines(10).c_str());
    conmodel_resize(&m, 80, 5);
    EXPECT_EQ(m.cursor_y, 3);
    EXPECT_EQ(trimmed(conmodel_row(&m, 0)), "line 7");
}

// --- the stored layout

TEST(MonitorDimensions, TextForm)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char *text;
    };
    const Case cases[] = {
        {{0x78, 0x79, 0x7a}, "B?wOwxyT"},
        {{0x00}, "@?@?????"},
        {{0xff}, "@?}o~??B"},
        {{0x40, 0x80, 0xc0}, "B?B????x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(monlayout_encode(c.bytes.data(), c.bytes.size()), c.text);
        EXPECT_EQ(monlayout_decode(c.text), c.bytes);
    }
    EXPECT_EQ(monlayout_encode(nullptr, 0), "");
    for (size_t length = 1; length < 100; length++) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; i++) {
            bytes[i] = static_cast<uint8_t>(i * 37 + length);
        }
        std::string text = monlayout_encode(bytes.data(), length);
        EXPECT_EQ(text.size(), 4 + 4 * ((length + 2) / 3));
        for (char c : text) {
            ASSERT_GE(static_cast<unsigned char>(c), 63);
            ASSERT_LE(static_cast<unsigned char>(c), 126);
        }
        EXPECT_EQ(monlayout_decode(text.c_str()), bytes);
    }
    EXPECT_EQ(monlayout_decode("B?wOwxyT"), (std::vector<uint8_t>{0x78, 0x79, 0x7a}));
}

// A changed character, a character out of range or a text shorter than its
// header says makes the whole value invalid.
TEST(MonitorDimensions, DamagedValuesAreIgnored)
{
    std::vector<uint8_t> bytes(2 * MONLAYOUT_PLACEMENT_SIZE + 1);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = static_cast<uint8_t>(i * 11 + 3);
    }
    const std::string good = monlayout_encode(bytes.data(), bytes.size());
    ASSERT_EQ(monlayout_decode(good.c_str()), bytes);
    // one of the first three characters of a data group changed to any other valid character
    size_t groups = (bytes.size() + 2) / 3;
    for (size_t group = 0; group < groups; group++) {
        for (size_t k = 0; k < 3 && group * 3 + k < bytes.size(); k++) {
            size_t at = 4 + 4 * group + k;
            for (int c = 63; c <= 126; c++) {
                if (c == good[at]) {
                    continue;
                }
                std::string bad = good;
                bad[at] = static_cast<char>(c);
                ASSERT_TRUE(monlayout_decode(bad.c_str()).empty()) << "group " << group << " char " << k << " = " << c;
            }
        }
    }
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"a character below 63", good.substr(0, 10) + ">" + good.substr(11)},
        {"a character above 126", good.substr(0, 10) + "\x7f" + good.substr(11)},
        {"shorter than its header says", good.substr(0, good.size() - 4)},
        {"cut inside a group", good.substr(0, good.size() - 1)},
        {"only part of the header", good.substr(0, 3)},
        {"a wrong check byte", std::string(1, good[0]) + good[1] + static_cast<char>(good[2] ^ 1) + good.substr(3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(monlayout_decode(c.text.c_str()).empty());
    }
    EXPECT_TRUE(monlayout_decode(nullptr).empty());
}

static MonPlacement placement(int left, int top, int right, int bottom)
{
    return {MONLAYOUT_PLACEMENT_SIZE, 0, 1, -1, -1, -1, -1, left, top, right, bottom};
}

// Records shorter than a frame placement are invalid and never read past;
// a truncated entry list ends at the last whole entry; kind 0 ends it.
TEST(MonitorDimensions, TruncatedLists)
{
    MonLayout layout;
    layout.frame = placement(10, 20, 650, 500);
    layout.entries = {{MONLAYOUT_KIND_DISASM, placement(0, 0, 300, 300)},
                      {MONLAYOUT_KIND_REGISTERS, placement(30, 100, 130, 140)},
                      {MONLAYOUT_KIND_CONSOLE, placement(1, 2, 3, 4)}};
    const std::vector<uint8_t> whole = monlayout_bytes(layout);
    ASSERT_EQ(whole.size(), 44u + 3 * 45u);
    struct Case {
        size_t length;
        int result;
        size_t entries;
    };
    const Case cases[] = {
        {0, -1, 0}, {7, -1, 0}, {8, -1, 0}, {43, -1, 0}, {44, 0, 0}, {45, 0, 0},
        {88, 0, 0}, {89, 0, 1}, {133, 0, 1}, {134, 0, 2}, {178, 0, 2}, {179, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // a copy of exactly that length: a read past it is a sanitizer report
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(c.length));
        MonLayout parsed;
        EXPECT_EQ(monlayout_parse(bytes, &parsed), c.result);
        ASSERT_EQ(parsed.entries.size(), c.entries);
        if (c.result == 0) {
            EXPECT_EQ(parsed.frame.right, 650);
            EXPECT_EQ(parsed.frame.bottom, 500);
        }
        if (c.entries >= 2) {
            EXPECT_EQ(parsed.entries[1].kind, MONLAYOUT_KIND_REGISTERS);
            EXPECT_EQ(parsed.entries[1].placement.top, 100);
        }
    }
    // kind 0 ends the list, an unknown kind is skipped
    std::vector<uint8_t> bytes = whole;
    bytes[44] = 9;
    MonLayout parsed;
    ASSERT_EQ(monlayout_parse(bytes, &parsed), 0);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].kind, MONLAYOUT_KIND_REGISTERS);
    bytes[44 + 45] = 0;
    ASSERT_EQ(monlayout_parse(bytes, &parsed), 0);
    EXPECT_TRUE(parsed.entries.empty());
}

// The layout of many windows is kept whole (a fixed buffer of 1024 bytes
// held the frame and 21 windows); beyond the 16-bit length the windows that
// fit are kept.
TEST(MonitorDimensions, ManyWindowsAreKept)
{
    for (size_t windows : {21u, 22u, 40u, 300u, 1455u, 2000u}) {
        SCOPED_TRACE(windows);
        MonLayout layout;
        layout.frame = placement(0, 0, 640, 480);
        for (size_t i = 0; i < windows; i++) {
            int n = static_cast<int>(i);
            layout.entries.push_back({MONLAYOUT_KIND_DISASM + n % 2, placement(n, n, n + 300, n + 300)});
        }
        std::vector<uint8_t> bytes = monlayout_bytes(layout);
        std::string text = monlayout_encode(bytes.data(), bytes.size());
        MonLayout parsed;
        ASSERT_EQ(monlayout_parse(monlayout_decode(text.c_str()), &parsed), 0);
        size_t fit = std::min<size_t>(windows, (0xffff - 44) / 45);
        ASSERT_EQ(parsed.entries.size(), fit);
        EXPECT_EQ(parsed.entries.back().placement.left, static_cast<int>(fit - 1));
    }
}
