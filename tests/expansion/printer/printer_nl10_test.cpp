// The Star NL-10 driver on the whole machine with the project's own
// character ROM: the NLQ tables, the page geometry, the commands, and guest
// streams that must end within the band, the page and a short time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/printer.h"
#include "expansion/printer/printer-internal.h"
#include "expansion/printer/printer-nl10.h"
#include "tests/expansion/printer/printertest.h"
#include "tests/support/testsupport.h"

namespace {

using test::PrinterCapture;

// Puts the driver on printer 0 (unit 4) with its output captured. The capture is cleared after the
// open, so the counts in the tests leave that first open out.
class Nl10 : public test::PrinterMachine {
protected:
    void SetUp() override
    {
        test::PrinterMachine::SetUp();
        ASSERT_EQ(resources_set_string("Printer4Driver", "nl10"), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "capture"), 0);
        ASSERT_EQ(printer_driver_open(0, 0), 0);
        PrinterCapture::clear();
    }
    // Feeds the driver directly, without the serial bus. The loop variable is unsigned so that
    // bytes from 0x80 up arrive as 128 to 255 and not as negative numbers.
    static void send(const std::string &bytes)
    {
        for (unsigned char c : bytes) {
            printer_driver_putc(0, 0, c);
        }
    }
    static Nl10State *state() { return drv_nl10_state(0); }
    static std::string esc(const std::string &rest) { return std::string("\x1b", 1) + rest; }
    static std::string rom(void) { return test::read_file(std::string(NUBO_SOURCE_DATA_DIR) + "/PRINTER/nl10-cbm"); }
};

// Opening again with secondary 7 selects lower case and with 0 takes it back, both on the page
// that is already open: the capture sees no further open.
TEST_F(Nl10, OpensItsPageOnceWithTheGeometryOfThePaper)
{
    EXPECT_EQ(PrinterCapture::opens[0], 0) << "the second open keeps the page";
    ASSERT_EQ(printer_driver_open(0, 7), 0);
    EXPECT_TRUE(state()->mode & NL10_CBM_LOWER);
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    EXPECT_FALSE(state()->mode & NL10_CBM_LOWER);
    EXPECT_EQ(PrinterCapture::opens[0], 0);
}

// A glyph has 47 bytes, 24 for the first part and 23 for the second. Glyphs 0 to 128 come from
// four ROM tables, two for each set, at 24 bytes a glyph: glyph 65 of set 0 starts at 0x960 + 1560
// = 0xf78.
TEST_F(Nl10, NlqTablesHoldTheRomGlyphsAndDraftGlyphsDoubled)
{
    std::string r = rom();
    ASSERT_EQ(r.size(), 32768u);
    auto at = [&](size_t i) { return static_cast<uint8_t>(r[i]); };
    // The first glyph, one in the middle and the last one: 129 glyphs of 24 bytes take 0xc18
    // bytes, and 0x960 + 0xc18 is 0x1578, where the next table starts.
    for (int g : {0, 65, 128}) {
        SCOPED_TRACE(g);
        const uint8_t *a = drv_nl10_nlq_glyph(0, g);
        const uint8_t *b = drv_nl10_nlq_glyph(1, g);
        for (int i = 0; i < 24; i++) {
            EXPECT_EQ(a[i], at(0x960 + 24 * g + i));
            EXPECT_EQ(b[i], at(0x1578 + 24 * g + i));
        }
        for (int i = 0; i < 23; i++) {
            EXPECT_EQ(a[24 + i], at(0x2191 + 24 * g + i));
            EXPECT_EQ(b[24 + i], at(0x2da9 + 24 * g + i));
        }
    }
    // From 129 on, both sets are made from the draft glyphs of 12 bytes at the start of the ROM.
    // 200 of them end at 2400 = 0x960, where the first NLQ table begins, hence the bound.
    for (int g = 129; g < 200; g++) {
        SCOPED_TRACE(g);
        const uint8_t *a = drv_nl10_nlq_glyph(0, g);
        EXPECT_EQ(memcmp(a, drv_nl10_nlq_glyph(1, g), 47), 0);
        EXPECT_EQ(a[0], (at(12 * g) & 0x80) ? 0xff : 0);
        // Each of the six draft columns appears four times, twice in each part. For j = 5 the
        // places are 21, 23, 44 and 46, the last being the final byte of the glyph.
        for (int j = 0; j < 6; j++) {
            uint8_t column = at(12 * g + 2 * j + 1);
            EXPECT_EQ(a[4 * j + 1], column);
            EXPECT_EQ(a[4 * j + 3], column);
            EXPECT_EQ(a[4 * j + 24], column);
            EXPECT_EQ(a[4 * j + 26], column);
        }
    }
}

// The dot rows of the output that hold a dot, each cut to the columns given.
std::vector<std::string> dot_rows(const std::string &out, size_t from, size_t to)
{
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last piece without a newline is not a finished row and is left out.
        if (end == std::string::npos) {
            break;
        }
        std::string row = out.substr(start, end - start);
        // The whole row is searched before it is cut, so a stray dot outside the columns still
        // adds a row and spoils the comparison. A row that ends before the cut gives an empty
        // string, as substr() would throw there.
        if (row.find('*') != std::string::npos) {
            rows.push_back(row.size() > from ? row.substr(from, to - from) : "");
        }
        start = end + 1;
    }
    return rows;
}

TEST_F(Nl10, OneNlqCharacterMatchesItsFixture)
{
    // The form feed at the end pushes the page out; a character alone stays in the driver and the
    // capture would hold no rows.
    send(esc("x1") + "A" + "\x0c");
    std::vector<std::string> rows = dot_rows(PrinterCapture::text[0], 10, 50);
    std::string got;
    for (const std::string &row : rows) {
        got += row + "\n";
    }
    EXPECT_EQ(got, test::read_file(std::string(PRINTER_FIXTURES) + "/nlq-A.txt"));
    EXPECT_EQ(PrinterCapture::rows[0], static_cast<size_t>(NL10_PAGE_ROWS));
}

TEST_F(Nl10, NlqOnlyForOneAndZero)
{
    send(esc("x2"));
    EXPECT_FALSE(state()->mode & NL10_NLQ);
    send(esc("x1"));
    EXPECT_TRUE(state()->mode & NL10_NLQ);
    send(esc("x0"));
    EXPECT_FALSE(state()->mode & NL10_NLQ);
}

TEST_F(Nl10, SixtySixLinesFillThePrintableRows)
{
    send(std::string(65, '\n'));
    EXPECT_EQ(PrinterCapture::rows[0], 2u + 65 * 48);
    EXPECT_EQ(state()->line, 66);
    send("\n");
    EXPECT_EQ(PrinterCapture::rows[0], 3172u) << "2 blank, 3168 printed, 2 blank";
    EXPECT_EQ(state()->line, 1);
    EXPECT_EQ(state()->rows_sent, 0);
}

TEST_F(Nl10, FormFeedAfterFormFeedIsAnEmptyPage)
{
    send("A\x0c");
    PrinterCapture::clear();
    send("\x0c");
    EXPECT_EQ(PrinterCapture::rows[0], 3172u);
    EXPECT_EQ(PrinterCapture::text[0].find('*'), std::string::npos);
    PrinterCapture::clear();
    EXPECT_EQ(printer_formfeed(0), 0);
    EXPECT_EQ(PrinterCapture::rows[0], 3172u) << "the user's form feed";
}

// The text has no line end, so nothing has reached the output before the shutdown. The shutdown
// must then deliver the full 3172 rows, not just the printed ones, and close the output once.
TEST_F(Nl10, ShutdownFinishesThePageThatHoldsPrint)
{
    send("LAST LINE");
    EXPECT_EQ(PrinterCapture::rows[0], 0u);
    printer_shutdown();
    EXPECT_EQ(PrinterCapture::rows[0], 3172u);
    EXPECT_NE(PrinterCapture::text[0].find('*'), std::string::npos) << "the printed line reaches the output";
    EXPECT_EQ(PrinterCapture::closes[0], 1);
}

TEST_F(Nl10, CarriageReturnFeedsALineAndLineFeedKeepsTheHead)
{
    send("AB");
    int head = state()->head;
    // The left edge is column 16 and a character is 30 columns wide, so two of them put the head
    // at 76.
    EXPECT_EQ(head, 16 + 60);
    send("\n");
    EXPECT_EQ(state()->head, head);
    EXPECT_EQ(state()->line, 2);
    send("\r");
    EXPECT_EQ(state()->head, 16);
    EXPECT_EQ(state()->line, 3);
}

TEST_F(Nl10, BitImageOfNoColumnsPrintsTheNextByte)
{
    // ESC ]1 selects ESC/P mode. The length 3 is given because a plain literal would end at its
    // first zero byte and lose the column count.
    send(esc("]1") + esc(std::string("K\0\0", 3)) + "A");
    EXPECT_EQ(state()->bitimage_type, 0);
    EXPECT_EQ(state()->head, 16 + 30);
    // The count is sent low byte first, so this is two columns. They move the head by 10, five for
    // each, and the next byte is text again.
    send(esc(std::string("K\x02\0", 3)) + "\xff\xff");
    EXPECT_EQ(state()->head, 16 + 30 + 10);
    EXPECT_EQ(state()->bitimage_type, 0);
}

// Tab stops lie eight characters apart, so the head goes to 16 + 240 = 256 and then to 496. The
// same byte in CBM mode starts a bit image, so its meaning depends on the mode.
TEST_F(Nl10, TabsInEscpAndBitImageInCbm)
{
    send(esc("]1") + "\t");
    EXPECT_EQ(state()->head, 16 + 8 * 30);
    send("\t");
    EXPECT_EQ(state()->head, 16 + 16 * 30);
    send(esc("]0") + "\t");
    EXPECT_EQ(state()->bitimage_type, 0x82) << "CBM mode: double-density bit image";
}

TEST_F(Nl10, UnimplementedCommandsAreWarned)
{
    test::DebugCapture capture;
    // Where a command takes a parameter, it must be swallowed along with it, or the ESC that
    // follows would be misread. The log gives the sequence in decimal: ESC C 0x10 is 27 67 16.
    send(esc("\n") + esc("C\x10") + esc("a\x01") + esc("\x7f"));
    std::string log = capture.joined();
    EXPECT_NE(log.find("Command 'reverse paper one line' (27 10) not implemented."), std::string::npos) << log;
    EXPECT_NE(log.find("Command 'set page length to n lines' (27 67 16) not implemented."), std::string::npos);
    EXPECT_NE(log.find("Command 'set horizontal alignment' (27 97 1) not implemented."), std::string::npos);
    EXPECT_NE(log.find("Unsupported escape-sequence: 27 127"), std::string::npos);
}

// In quote mode a control code prints as its name in braces. The quote and the five characters of
// the name make six cells, which puts the head at 16 + 180 = 196.
TEST_F(Nl10, QuoteModePrintsTheTextsOfControlCodes)
{
    send("\x93");
    EXPECT_EQ(state()->head, 16) << "outside quote mode 147 prints nothing";
    send("\"\x93");
    // the quote and "{CLR}"
    EXPECT_EQ(state()->head, 16 + 6 * 30);
}

// The system files from a folder of the test's own: a missing ROM fails the
// driver's init, another identification is used with a warning, and a
// quote-mode text that names its own code does not expand without end.
TEST_F(Nl10, RomFilesFromTheUsersFolder)
{
    std::string own = dir.file("own");
    test::make_dirs(own);
    std::string data = std::string(NUBO_SOURCE_DATA_DIR) + "/PRINTER";
    // Only this file is copied at first, so the first init finds the folder but no nl10-cbm in it.
    test::write_file(own + "/mps803.ypl", test::read_file(data + "/mps803.ypl"));
    ASSERT_EQ(resources_set_string("Directory", own.c_str()), 0);
    {
        test::DebugCapture capture;
        EXPECT_EQ(drv_nl10_init(), -1);
        EXPECT_NE(capture.joined().find("Could not load NL-10 ROM file 'nl10-cbm'."), std::string::npos)
            << capture.joined();
    }
    std::string r = rom();
    // Spoils the identification, which earns a warning but must not make the init fail.
    r[0x3c7c] = 'X';
    // code 5's text: itself twice, then a letter
    r[0x428c + 10] = 0x45;
    // The table at 0x428c holds two-byte addresses, high byte first, so code 5 has its entry at
    // offset 10 and now points to 0x4500. The text there is 5, 5, 'A', closed by 0xff.
    r[0x428c + 11] = 0x00;
    r[0x4500] = 5;
    r[0x4501] = 5;
    r[0x4502] = 'A';
    r[0x4503] = static_cast<char>(0xff);
    test::write_file(own + "/nl10-cbm", r);
    {
        test::DebugCapture capture;
        EXPECT_EQ(drv_nl10_init(), 0);
        EXPECT_NE(capture.joined().find("Invalid NL-10 ROM file."), std::string::npos) << capture.joined();
    }
    printer_driver_open(0, 0);
    send("\"\x05");
    // The nesting count must be back at zero, or later quoted codes would be taken for inner ones.
    EXPECT_EQ(state()->quote_depth, 0);
    EXPECT_EQ(state()->head, 16 + 2 * 30) << "the quote and the A; the inner codes print nothing";
}

// Mends: each guest stream ends within the band, the page and a short time.
TEST_F(Nl10, HostileStreamsEndWithinBounds)
{
    struct Case {
        const char *what;
        std::string bytes;
        int max_pages; // form feeds and page ends the stream may cause
    };
    std::string many_b = esc("l") + std::string(1, '\x50') + std::string(200, '\x08');
    // The counts in the streams are low byte first: ESC K with ff ff announces 65535 columns and
    // gets 600, so that case ends in the middle of a bit image, while ESC * with ff 01 announces
    // 511 and gets exactly 511.
    const Case cases[] = {
        {"left margin past the right", esc("]1") + esc("Q\x0a") + esc("l\x50") + "WWWWWWWWWW", 1},
        {"left margin at the right", esc("]1") + esc("l\x4f") + esc("Q\x4f") + "WWW", 1},
        {"right margin left of the left margin", esc("]1") + esc("l\x40") + esc("Q\x05") + "WWW", 1},
        {"backspace below column 0", esc("]1") + std::string(300, '\x08') + "A", 1},
        {"bit image past the margin", esc("]1") + esc(std::string("K\xff\xff", 3)) + std::string(600, '\xff'), 1},
        {"bit image of ESC * at the right edge", esc("]1") + esc("l\x4e") + esc(std::string("*\x06\xff\x01", 4))
                                                     + std::string(511, '\xaa'), 1},
        {"country above 7", esc("R\x09") + "#$@[" + esc("R\xff") + "{|}~", 1},
        {"macro that plays itself", esc(std::string("+\x1b+\x01\x00\x1e", 6)) + esc(std::string("+\x01\x00", 3)), 1},
        {"ESC 3 0 with perforation skip", esc("3") + std::string(1, '\0') + esc("N\x05") + std::string(50, '\n') + "AB", 1},
        {"top margin past the page", esc("r\x64") + "A", 2},
        {"top margin of 255", esc("r\xff") + "AAAA", 2},
        {"vertical tab past the page", esc("B\x64\x00") + "\x0b", 2},
        {"vertical tabs after the top margin", esc("B\x05\x0a\x00") + esc("r\x20") + "\x0b\x0b\x0b", 3},
        {"perforation skip of 255", esc("N\xff") + "\nA\nA\nA", 4},
        {"magnified double-strike subscript", esc("h\x02") + esc("G") + esc("S1") + esc("-1") + "gjpqy", 1},
        {"user characters with bad widths and dots",
         esc(std::string("&\x00\x41\x42", 4)) + std::string(12, '\xff') + std::string(1, '\x07')
             + std::string(11, '\xff') + esc(std::string("%1\x00", 3)) + "AB", 1},
        {"NLQ user characters", esc("x1") + esc(std::string("&\x00\x7e\x7f", 4)) + std::string(94, '\xff')
                                    + esc(std::string("%1\x00", 3)) + "~\x7f", 1},
        {"command buffer overflow", esc("D") + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"
                                                           "\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
                                                           "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20\x21\x22\x23\x24"
                                                           "\x25\x26\x27\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f\x30", 48)
                                        + "\x01", 1},
        {"position 65535", esc(std::string("\x10\xff\xff", 3)) + "WWW", 1},
        {"reverse at the edge", esc("l\x00") + "\x12" + std::string(100, 'W'), 1},
        {"quote mode texts", "\"" + std::string("\x93\x05\x11\x12\x13\x14\x1c\x1d\x1e\x1f\x90\x91\x92\x9d", 14), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drv_nl10_reset(0);
        printer_driver_open(0, 0);
        // A stream may stop halfway through a command or a page. These fields are zeroed by hand
        // so that the leftovers of one case don't change how the next is read.
        state()->command_count = 0;
        state()->rows_sent = 0;
        state()->phase = 0;
        PrinterCapture::clear();
        PrinterCapture::limit = 1;
        auto start = std::chrono::steady_clock::now();
        // The page counter is not reset between cases, so its value here is the base for the
        // difference checked below.
        unsigned int pages_before = state()->page_ends;
        // The limits are checked after each byte, so a failure comes at the byte that broke them
        // and not at the end of the stream: margins in order and within NL10_COLUMNS, country at
        // most 7, command buffer not overrun. A failed ASSERT also ends the test, and the cases
        // after it don't run.
        for (unsigned char b : c.bytes) {
            printer_driver_putc(0, 0, b);
            ASSERT_GE(state()->head, 0);
            ASSERT_LE(state()->margin_left, state()->margin_right);
            ASSERT_LE(state()->margin_right, NL10_COLUMNS);
            ASSERT_LE(state()->country, 7);
            ASSERT_LE(state()->command_count, NL10_COMMAND_SIZE);
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The time is looked at only after the whole stream, so this catches slow streams; one
        // that never ended would hang the test instead.
        EXPECT_LT(ms.count(), 3000);
        EXPECT_LE(state()->page_ends - pages_before, static_cast<unsigned int>(c.max_pages));
        // Playing a macro must unwind fully, even one that calls itself.
        EXPECT_EQ(state()->macro_depth, 0);
    }
}

} // namespace
