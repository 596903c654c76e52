// The printer core, the ascii and mps803 drivers and the text and graphics
// outputs on the whole machine with the project's printer files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/printer.h"
#include "expansion/printer/printer-internal.h"
#include "expansion/printer/printer-mps803.h"
#include "expansion/printer/printer-nl10.h"
#include "tests/expansion/printer/printertest.h"
#include "tests/support/testsupport.h"

namespace {

using test::PrinterCapture;

// Runs bytes through a printer slot's driver and compares what reaches its output: captured text,
// a text file or BMP pages. Tests choose driver and output by setting, open the slot, send bytes
// and close it, and slot 0 answers to the Printer4 settings and slot 1 to the Printer5 ones. The
// MPS-803 tests also look into the driver's state, its line of dots and its print position. The
// later fixtures run whole jobs, each into a new file name, so that one job's result can be read
// alone. Settings and driver state last from job to job within a test, so the helpers set or clear
// what they depend on before each open.
class Printer : public test::PrinterMachine {
protected:
    // The result of each putc is dropped, so a refused byte goes unnoticed here; tests of refusal
    // call printer_driver_putc themselves. The loop variable is unsigned so that a byte such as
    // $91 arrives as 145 and not as a negative number.
    static void send(unsigned int slot, const std::string &bytes, unsigned int secondary = 0)
    {
        for (unsigned char c : bytes) {
            printer_driver_putc(slot, secondary, c);
        }
    }
    // A lookup that leaves the pointer null gives an empty string, so a misspelt setting name
    // shows up as a failed comparison instead of building a std::string from null.
    static std::string setting(const char *name)
    {
        const char *value = nullptr;
        resources_get_string(name, &value);
        return value ? value : "";
    }
};

TEST_F(Printer, FactorySettingsGiveEverySlotAsciiAndText)
{
    for (const char *name : {"Printer4Driver", "Printer5Driver", "PrinterUserportDriver"}) {
        EXPECT_EQ(setting(name), "ascii") << name;
    }
    for (const char *name : {"Printer4Output", "Printer5Output", "PrinterUserportOutput"}) {
        EXPECT_EQ(setting(name), "text") << name;
    }
    // npos means the text is absent: the first two checks want no load failure in the start-up
    // log, the third wants the success message present.
    EXPECT_EQ(init_log.find("Could not load"), std::string::npos) << init_log;
    EXPECT_EQ(init_log.find("Cannot load palette"), std::string::npos) << init_log;
    EXPECT_NE(init_log.find("Printer driver initialized."), std::string::npos) << init_log;
}

TEST_F(Printer, DriverAndOutputNamesAreCaseSensitive)
{
    struct Case {
        const char *setting;
        const char *value;
        int result;
        const char *after;
    };
    // The rows run in order on one machine. A refused name must leave the value from before, so
    // each refused spelling stands ahead of the accepted one: "NL10" returns -1 and leaves
    // "ascii", then "nl10" returns 0 and is kept.
    const Case cases[] = {
        {"Printer4Driver", "NL10", -1, "ascii"},   {"Printer4Driver", "nl10", 0, "nl10"},
        {"Printer5Driver", "Mps803", -1, "ascii"}, {"Printer5Driver", "mps803", 0, "mps803"},
        {"Printer4Output", "Graphics", -1, "text"}, {"Printer4Output", "graphics", 0, "graphics"},
        {"PrinterUserportOutput", "nothing", -1, "text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " = " + c.value);
        EXPECT_EQ(resources_set_string(c.setting, c.value), c.result);
        EXPECT_EQ(setting(c.setting), c.after);
    }
    EXPECT_EQ(resources_set_int("Printer4TextDevice", 3), -1);
    EXPECT_EQ(resources_set_int("Printer4TextDevice", 2), 0);
}

TEST_F(Printer, AnOutputChangedWhileOpenGetsTheNextByte)
{
    ASSERT_EQ(printer_driver_open(1, 0), 0);
    // The slot was opened on the text output. The byte below must go to whichever output is set
    // when it is sent, even though the capture output saw no open call.
    ASSERT_EQ(resources_set_string("Printer5Output", "capture"), 0);
    EXPECT_EQ(printer_driver_putc(1, 0, 'X'), 0);
    EXPECT_EQ(PrinterCapture::text[1], "X");
    EXPECT_EQ(PrinterCapture::opens[1], 0) << "the new output was never opened";
}

TEST_F(Printer, AsciiTurnsCarriageReturnIntoCrLf)
{
    ASSERT_EQ(resources_set_string("Printer4Output", "capture"), 0);
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    send(0, "AB\rC\nD\r");
    // Only the carriage return gains a line feed. The 7 bytes sent become 9, and the lone line
    // feed after C passes unchanged.
    EXPECT_EQ(PrinterCapture::text[0], "AB\r\nC\nD\r\n");
}

// The user interface's form feed: a form feed byte, in a job or between jobs.
TEST_F(Printer, AsciiFormFeedWritesAFormFeedByte)
{
    std::string file = dir.file("nuboprnt.out");
    // No job is open here, yet the byte must already be in the file when the next line reads it.
    // This also counts as the run's first use of the file: the open that follows keeps the form
    // feed, which is why the final text begins with one.
    EXPECT_EQ(printer_formfeed(0), 0) << "between jobs";
    EXPECT_EQ(test::read_file(file), "\f");
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    send(0, "A\r");
    EXPECT_EQ(printer_formfeed(0), 0) << "in a job";
    send(0, "B");
    printer_driver_close(0, 0);
    EXPECT_EQ(test::read_file(file), "\fA\r\n\fB");
    EXPECT_EQ(printer_driver_putc(0, 0, 'C'), -1) << "the job's close closed the output";
}

// --- text output

TEST_F(Printer, TextFileIsEmptiedOncePerRunAndKeptAcrossJobs)
{
    std::string file = dir.file("nuboprnt.out");
    // The file has to exist with contents before the first open, or the test could not tell
    // emptying from creating.
    test::write_file(file, "old contents\n");
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    send(0, "ONE\r");
    printer_driver_close(0, 0);
    EXPECT_EQ(test::read_file(file), "ONE\r\n") << "the first open of the run empties the file";
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    send(0, "TWO\r");
    printer_driver_close(0, 0);
    EXPECT_EQ(test::read_file(file), "ONE\r\nTWO\r\n") << "a later job does not empty it again";
}

TEST_F(Printer, SharedTextFileStaysOpenUntilItsLastSlotCloses)
{
    std::string file = dir.file("nuboprnt.out");
    ASSERT_EQ(printer_driver_open(0, 0), 0);
    // Neither slot is given a device of its own, so both write to the same file, and their bytes
    // land in the order sent: 4A, 5A, then B.
    ASSERT_EQ(printer_driver_open(1, 0), 0);
    send(0, "4A");
    send(1, "5A");
    printer_driver_close(1, 0);
    EXPECT_EQ(printer_driver_putc(0, 0, 'B'), 0) << "printer 4 still writes after printer 5 closed";
    printer_driver_close(0, 0);
    EXPECT_EQ(test::read_file(file), "4A5AB");
    EXPECT_EQ(printer_driver_putc(0, 0, 'C'), -1) << "bytes after the last close are refused";
}

TEST_F(Printer, TextDeviceThatCannotBeOpenedFailsTheOpen)
{
    // Two ways to fail, a folder that does not exist and an empty name. Both must show at the
    // open, not at the setting, which accepts either string.
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", dir.file("no/such/folder/out").c_str()), 0);
    EXPECT_LT(printer_driver_open(0, 0), 0);
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", ""), 0);
    EXPECT_LT(printer_driver_open(0, 0), 0);
}

// --- MPS-803

class Mps803 : public Printer {
protected:
    // Driver and output are set before the open so that the open reaches the capture output and
    // records the page parameters. The state is cleared afterwards, so each test starts at column
    // 0 with no mode left on.
    void SetUp() override
    {
        Printer::SetUp();
        ASSERT_EQ(resources_set_string("Printer4Driver", "mps803"), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "capture"), 0);
        ASSERT_EQ(printer_driver_open(0, 0), 0);
        *drv_mps803_state(0) = Mps803State{};
    }
    static Mps803State *state() { return drv_mps803_state(0); }
    // The line is stored column after column, MPS803_ROWS cells each, so row 4 of column 2 is cell
    // 2 * 7 + 4 = 18. Cells hold 0 or 1, which makes the sum a count of dots. The column at "to"
    // is not included.
    static int dots_in_columns(unsigned int from, unsigned int to)
    {
        int n = 0;
        for (unsigned int x = from; x < to; x++) {
            for (unsigned int r = 0; r < MPS803_ROWS; r++) {
                n += state()->line[x * MPS803_ROWS + r];
            }
        }
        return n;
    }
};

TEST_F(Mps803, EightyCharactersFillALineAndTheEightyFirstStartsTheNext)
{
    EXPECT_EQ(PrinterCapture::params[0].width, 480u);
    EXPECT_EQ(PrinterCapture::params[0].height, 594u);
    send(0, std::string(80, 'A'));
    // 80 characters of 6 columns fill columns 0 to 479. Position 480 is a legal resting place
    // meaning the line is full; the line is sent only when another character needs room.
    EXPECT_EQ(state()->position, 480u);
    EXPECT_TRUE(PrinterCapture::text[0].empty()) << "nothing leaves before the next byte";
    send(0, "B");
    // 7 dot rows of 480 and three blank line ends
    const std::string &out = PrinterCapture::text[0];
    // Each dot row is 480 characters and a line end, 481 in all, so seven rows make 3367
    // characters and the blank rows bring the total to 3370.
    ASSERT_EQ(out.size(), 7u * 481 + 3);
    for (int row = 0; row < 7; row++) {
        EXPECT_EQ(out[row * 481 + 480], '\n');
    }
    EXPECT_EQ(out.substr(7 * 481), "\n\n\n");
    EXPECT_EQ(state()->position, 6u) << "the B begins the new line";
    EXPECT_GT(dots_in_columns(0, 6), 0);
}

TEST_F(Mps803, PrintPositionCommands)
{
    // The two digits count characters: 10 * 6 gives dot column 60. They are a separate literal
    // because a hex escape takes every hex digit after it, so "\x1010" would be a single escape.
    send(0, std::string("\x10") + "10");
    EXPECT_EQ(state()->position, 60u);
    // This form counts dots, high byte first, so $00 $0A is column 10. The explicit length is
    // needed because the string holds a zero byte, where a plain C string would end.
    send(0, std::string("\x1b\x10\x00\x0a", 4));
    EXPECT_EQ(state()->position, 10u);
}

TEST_F(Mps803, RepeatedBitImageAndTheControlCodesItTakesAsColumns)
{
    // 8 starts bit-image mode, 26 with count 3 asks for the repeat, four column bytes follow and
    // 15 ends the mode. The count is of further copies: 4 columns drawn plus 3 * 4 copied leaves
    // the head at 16.
    send(0, std::string("\x08\x1a\x03\xff\x81\x91\x92\x0f", 8));
    EXPECT_EQ(state()->position, 16u) << "four columns four times";
    EXPECT_FALSE(state()->mode & 4) << "bit-image mode ends";
    // One group of four columns is 4 * 7 = 28 cells, so copy 1 starts at cell 28 and copy 3 ends
    // at cell 111. Each must equal the first group cell for cell.
    for (unsigned int copy = 1; copy < 4; copy++) {
        for (unsigned int i = 0; i < 4 * MPS803_ROWS; i++) {
            EXPECT_EQ(state()->line[copy * 4 * MPS803_ROWS + i], state()->line[i]);
        }
    }
    EXPECT_EQ(state()->line[0 * 7 + 0], 1); // $FF: every dot
    EXPECT_EQ(state()->line[1 * 7 + 0], 1); // $81: bit 0, the top dot only
    EXPECT_EQ(state()->line[1 * 7 + 6], 0);
    EXPECT_EQ(state()->line[2 * 7 + 4], 1); // 145 = $91 is a column, not a control code
    EXPECT_FALSE(state()->mode & 2);
}

// Mend: the head and the repeat stay within the 480 columns.
TEST_F(Mps803, PositionsAndRepeatsStayOnTheLine)
{
    struct Case {
        const char *what;
        std::string bytes;
    };
    // Each row would pass column 480 if not held back. Position 99 is 99 * 6 = 594; a double-width
    // character at 79 * 6 = 474 needs 12 columns and would end at 486; from 78 * 6 = 468 four
    // drawn columns reach 472, and 255 repeats of them would add 1020 more.
    const Case cases[] = {
        {"position 99 is past the line", std::string("\x10") + "99" + "AB"},
        {"ESC position 65535", std::string("\x1b\x10\xff\xff", 4) + "W"},
        {"double width at 474", std::string("\x10") + "79" + "\x0e" + "W"},
        {"repeat of more columns than drawn", std::string("\x08\x1a\xff\x80\x0f", 5)},
        {"repeat past the line end", std::string("\x10") + "78" + std::string("\x08\x1a\xff\xff\xff\xff\x0f", 7)},
        {"negative position", std::string("\x10") + "-5" + "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *state() = Mps803State{};
        // The bytes go straight to the driver one at a time, because the bound must hold after
        // every byte and not just at the end of the sequence. 480 itself is allowed, as the
        // position of a full line.
        for (unsigned char b : c.bytes) {
            drv_mps803_putc(0, 0, b);
            EXPECT_LE(state()->position, 480u);
        }
    }
}

// Mend: a repeat after the position moved back copies only columns that
// lie before the position, never from before column 0.
TEST_F(Mps803, RepeatNeverReadsBeforeColumnZero)
{
    // Bit-image mode is not ended here, so the repeat stays pending while the next line moves the
    // head. It falls due at the 15 below, when four columns have been counted but none lie to the
    // left of the head.
    send(0, std::string("\x08\x1a\x02\xff\xff\xff\xff", 7)); // four full columns, to be repeated twice
    send(0, std::string("\x10") + "00");                         // back to column 0
    send(0, "\x0f");
    EXPECT_EQ(state()->position, 0u) << "no column lies before the position";
    // The four columns drawn before the move stay as they were, 4 * 7 = 28 dots, and nothing was
    // copied to their right.
    EXPECT_EQ(dots_in_columns(0, 4), 28);
    EXPECT_EQ(dots_in_columns(4, 480), 0);
}

// --- graphics output

std::string bmp_name(const std::string &base, int page) { return base + (page < 10 ? "0" : "") + std::to_string(page) + ".bmp"; }

// Unsigned bytes matter to bmp_dot, which joins header bytes by shifting: a signed $E0 would spoil
// the width 480, stored as $E0 $01.
std::vector<uint8_t> bytes_of(const std::string &path)
{
    std::string data = test::read_file(path);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// 1 when the picture's dot at (x, y) is palette entry 0 (a printed dot).
int bmp_dot(const std::vector<uint8_t> &bmp, unsigned int x, unsigned int y)
{
    // BMP numbers are stored low byte first. Only the low two of the four bytes are read, which is
    // enough for sizes and offsets up to 65535.
    unsigned int width = bmp[18] | bmp[19] << 8;
    unsigned int height = bmp[22] | bmp[23] << 8;
    unsigned int offset = bmp[10] | bmp[11] << 8;
    // A BMP row is padded to a multiple of four bytes. For 480 dots this is 511 / 32 = 15, times
    // 4, which gives 60.
    unsigned int row_size = (width + 31) / 32 * 4;
    // Rows are stored bottom up, so dot row 0 is the last in the file: with 594 rows and a 62-byte
    // offset it starts at 62 + 593 * 60 = 35642. The access below uses at(), so an index beyond a
    // short or empty file throws instead of reading stray memory.
    size_t at = offset + static_cast<size_t>(height - 1 - y) * row_size + x / 8;
    return (bmp.at(at) & (0x80 >> (x & 7))) ? 0 : 1;
}

// Error text is joined to the normal output, so a tool that complains fails the exact comparison
// even if it also printed the expected words.
std::string run_tool(const std::vector<std::string> &argv)
{
    test::RunResult r = test::run_program(argv);
    return r.out + r.err;
}

TEST_F(Printer, GraphicsPagesAreBmpPicturesNumberedAcrossJobs)
{
    if (!test::program_on_path("identify") || !test::program_on_path("compare")) {
        GTEST_SKIP() << "ImageMagick is missing (scripts/install-deps.sh installs it)";
    }
    std::string base = dir.file("page");
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", base.c_str()), 0);
    ASSERT_EQ(resources_set_string("Printer4Driver", "mps803"), 0);
    ASSERT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    // Each job ends in a close, which must finish its page, so three short jobs give three pages.
    // The absence of page 04 checked below shows that no close adds a blank one.
    for (const char *job : {"AB\r", "AB\r", "X\r"}) {
        ASSERT_EQ(printer_driver_open(0, 0), 0);
        send(0, job);
        printer_driver_close(0, 0);
    }
    for (int page = 1; page <= 3; page++) {
        std::string name = bmp_name(base, page);
        ASSERT_TRUE(test::path_exists(name)) << name;
        std::vector<uint8_t> bmp = bytes_of(name);
        // 54 header bytes, two palette entries, 594 rows of 60 bytes
        EXPECT_EQ(bmp.size(), 54u + 8 + 594 * 60) << name;
        EXPECT_EQ(run_tool({"identify", "-format", "%w %h %m", name}), "480 594 BMP3");
    }
    EXPECT_FALSE(test::path_exists(bmp_name(base, 4)));
    std::vector<uint8_t> first = bytes_of(bmp_name(base, 1));
    // the A's top row: our glyph ".###." in the first cell
    const int a_top[6] = {0, 1, 1, 1, 0, 0};
    for (int x = 0; x < 6; x++) {
        EXPECT_EQ(bmp_dot(first, x, 0), a_top[x]) << "x " << x;
    }
    EXPECT_EQ(bmp_dot(first, 0, 3), 1) << "the A's bar";
    EXPECT_EQ(bmp_dot(first, 4, 3), 1);
    EXPECT_EQ(bmp_dot(first, 200, 3), 0) << "paper";
    // Row 20 lies below the seven dot rows of the only printed line, so it must still be paper.
    EXPECT_EQ(bmp_dot(first, 0, 20), 0) << "below the line";
    // pages 1 and 2 hold the same job, page 3 another one
    test::RunResult same = test::run_program({"compare", "-metric", "AE", bmp_name(base, 1), bmp_name(base, 2),
                                              dir.file("diff.bmp")});
    // compare exits with 0 for equal pictures, 1 for different ones and 2 for an error, and writes
    // the count of differing dots to its error stream. Asking for exactly 1 on the other pair
    // keeps a failed run from passing as a difference.
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err.substr(0, 1), "0") << same.err;
    test::RunResult other = test::run_program({"compare", "-metric", "AE", bmp_name(base, 1), bmp_name(base, 3),
                                               dir.file("diff.bmp")});
    EXPECT_EQ(other.status, 1) << other.err;
}

// Mend: a new run goes on after the pages already on disk instead of
// writing its first page over page 01.
TEST_F(Printer, GraphicsPagesOfALaterRunFollowThoseOnDisk)
{
    std::string base = dir.file("page");
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", base.c_str()), 0);
    ASSERT_EQ(resources_set_string("Printer4Driver", "mps803"), 0);
    ASSERT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    // An ASSERT inside the lambda leaves only the lambda, so after a failed open the test body
    // runs on and its own checks fail as well.
    auto job = [&](const char *text) {
        ASSERT_EQ(printer_driver_open(0, 0), 0);
        send(0, text);
        printer_driver_close(0, 0);
    };
    job("AB\r");
    ASSERT_TRUE(test::path_exists(bmp_name(base, 1)));
    std::string yesterday = test::read_file(bmp_name(base, 1));

    // names that are not pages of this base
    for (const char *other : {"page7.bmp", "page99.bmp.old", "pageX12.bmp", "page12.png", "pages13.bmp"}) {
        // None of these may raise the page count. If page99.bmp.old or pages13.bmp were taken for
        // pages, the next job would write page 100 or 14 and page 02, expected below, would be
        // missing.
        test::write_file(dir.file(other), "not a page");
    }
    // Shutting down and starting the output again stands for a new process: the next page number
    // has to come from the files on disk. It is done between jobs, with the slot closed.
    output_graphics_shutdown(); // the next run
    output_graphics_init();
    // A different text from the first job, so that page 02 can be told from a copy of page 01.
    job("X\r");
    EXPECT_EQ(test::read_file(bmp_name(base, 1)), yesterday) << "page 01 is kept";
    ASSERT_TRUE(test::path_exists(bmp_name(base, 2)));
    EXPECT_NE(test::read_file(bmp_name(base, 2)), yesterday);

    // a page that appeared meanwhile is stepped over as well
    test::write_file(bmp_name(base, 3), "someone else's");
    // No restart comes before this job. The output has just written page 02 and would go on to 03,
    // but must notice the file that is there and take 04.
    job("Y\r");
    EXPECT_EQ(test::read_file(bmp_name(base, 3)), "someone else's");
    EXPECT_TRUE(test::path_exists(bmp_name(base, 4)));

    output_graphics_shutdown();
    output_graphics_init();
    job("Z\r");
    EXPECT_TRUE(test::path_exists(bmp_name(base, 5))) << "after the highest page, 04";
    EXPECT_FALSE(test::path_exists(bmp_name(base, 6)));
}

// --- MPS-803 on the text and the graphics output

// The dots of the first page a job printed, read back from the text file
// (rows of '*' and blanks) or from the BMP page.
struct PrintedPage {
    // Only one of the two members is filled for a page. dot() goes by whether bmp is empty, so a
    // graphics page that came back empty is read as text without rows and shows no dots.
    std::vector<std::string> rows;
    std::vector<uint8_t> bmp;

    bool dot(unsigned int x, unsigned int y) const
    {
        if (!bmp.empty()) {
            return bmp_dot(bmp, x, y) == 1;
        }
        // The text output leaves out blanks after a row's last dot and blank rows at the end of a
        // page, so a place beyond the stored text counts as paper, not as an error.
        return y < rows.size() && x < rows[y].size() && rows[y][x] == '*';
    }
};

class Mps803Outputs : public Printer {
protected:
    PrintedPage print(const std::string &output, const std::string &bytes)
    {
        // Every call gets a new base name. That makes the graphics page always number 01 and keeps
        // the text of an earlier job out of the file read back.
        std::string base = dir.file("job" + std::to_string(++jobs));
        EXPECT_EQ(resources_set_string("PrinterTextDevice1", base.c_str()), 0);
        EXPECT_EQ(resources_set_string("Printer4Driver", "mps803"), 0);
        EXPECT_EQ(resources_set_string("Printer4Output", output.c_str()), 0);
        *drv_mps803_state(0) = Mps803State{};
        EXPECT_EQ(printer_driver_open(0, 0), 0);
        send(0, bytes);
        // The file is read only after the close, because the line and the page in progress are
        // finished by then.
        printer_driver_close(0, 0);
        PrintedPage page;
        if (output == "graphics") {
            page.bmp = bytes_of(bmp_name(base, 1));
        } else {
            std::string text = test::read_file(base);
            // Keeps the first page only. Without a form feed find() gives npos and the whole text
            // is kept.
            text = text.substr(0, text.find('\f'));
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                // A last row without a line end is taken whole, since npos as a length means the
                // rest of the text. The position then moves to the end, so the loop always
                // finishes.
                page.rows.push_back(text.substr(at, end == std::string::npos ? end : end - at));
                at = end == std::string::npos ? text.size() : end + 1;
            }
        }
        return page;
    }
    int jobs = 0;
};

const char *const both_outputs[] = {"text", "graphics"};

// Mend: bit 0 of a bit-image column is the top needle, bit 6 the bottom.
TEST_F(Mps803Outputs, BitImageColumnsHaveBitZeroAtTheTop)
{
    // Every byte has bit 7 set, which marks it as a column and not a control code; the lower seven
    // bits are the needles. $AA, for example, must print rows 1, 3 and 5 and leave 0, 2, 4 and 6
    // blank.
    const uint8_t columns[] = {0x81, 0xc0, 0xff, 0x80, 0xaa};
    std::string job = "\x08";
    // The array has no terminating zero, so its length is passed along.
    job.append(reinterpret_cast<const char *>(columns), sizeof columns);
    job += "\r";
    for (const char *output : both_outputs) {
        SCOPED_TRACE(output);
        PrintedPage page = print(output, job);
        EXPECT_TRUE(page.dot(0, 0)) << "$81: its top dot";
        EXPECT_FALSE(page.dot(1, 0)) << "$C0: bit 6 is the bottom dot";
        for (unsigned int x = 0; x < sizeof columns; x++) {
            for (unsigned int y = 0; y < MPS803_ROWS; y++) {
                EXPECT_EQ(page.dot(x, y), ((columns[x] >> y) & 1) != 0) << "column " << x << " row " << y;
            }
        }
        // The column after the last byte must be blank: the carriage return ends the job without
        // drawing.
        EXPECT_FALSE(page.dot(sizeof columns, 0));
    }
}

// Mend: cursor down (17) chooses the upper/lower-case set, cursor up (145)
// the upper-case/graphics set.
TEST_F(Mps803Outputs, CursorDownPrintsLowerCaseAndCursorUpUpperCase)
{
    // The expected dots come from the character set file itself, so the test checks which half is
    // chosen and how it is placed, not the shape of the letters.
    std::string charset = test::read_file(std::string(NUBO_SOURCE_DATA_DIR) + "/PRINTER/mps803");
    ASSERT_EQ(charset.size(), MPS803_CHARS * MPS803_ROWS);
    // A character is seven bytes, one per dot row from the top, with the leftmost dot in bit 7.
    // 'H' is 72 and starts at byte 504; its other form is 256 further on, at (256 + 72) * 7 =
    // 2296.
    auto glyph_dot = [&](unsigned int code, unsigned int column, unsigned int row) {
        return ((static_cast<uint8_t>(charset[code * MPS803_ROWS + row]) >> (7 - column)) & 1) != 0;
    };
    // If both sets drew H alike, the test could pass with the wrong one chosen.
    ASSERT_NE(charset.substr('H' * MPS803_ROWS, MPS803_ROWS), charset.substr((256 + 'H') * MPS803_ROWS, MPS803_ROWS))
        << "the two halves differ";
    struct Case {
        const char *switches;
        bool lower;
    };
    // With two switches in a row the last one wins, so the pairs check that each code undoes the
    // other and not merely that it works from the cleared state.
    const Case cases[] = {
        {"\x11", true},
        {"\x91", false},
        {"\x11\x91", false},
        {"\x91\x11", true},
    };
    const std::string word = "HELLO";
    for (const char *output : both_outputs) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(output) + (c.lower ? " lower" : " upper") + " after " +
                         std::to_string(static_cast<uint8_t>(c.switches[0])));
            PrintedPage page = print(output, std::string(c.switches) + word + "\r");
            // Mismatches are counted so that a wrong character set gives one failure per case and
            // not up to 5 * 6 * 7 = 210.
            int wrong = 0;
            for (unsigned int i = 0; i < word.size(); i++) {
                unsigned int code = static_cast<uint8_t>(word[i]) + (c.lower ? 256u : 0u);
                // A printed cell is six columns wide, so only bits 7 to 2 of each character byte
                // are compared.
                for (unsigned int column = 0; column < 6; column++) {
                    for (unsigned int row = 0; row < MPS803_ROWS; row++) {
                        wrong += page.dot(i * 6 + column, row) != glyph_dot(code, column, row);
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// --- the text output holds what was printed

class TextOutput : public Printer {
protected:
    // One job of a driver into an output, the printer state fresh.
    static void run(const char *driver, const char *output, const std::string &bytes)
    {
        ASSERT_EQ(resources_set_string("Printer4Driver", driver), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", output), 0);
        printer_reset();
        *drv_mps803_state(0) = Mps803State{};
        // The close at the end of a run goes to the output directly and not through the driver.
        // The driver's own flag is cleared here so that the next open does not rely on an output
        // that is already closed.
        drv_nl10_state(0)->output_open = false;
        ASSERT_EQ(printer_driver_open(0, 0), 0);
        send(0, bytes);
        printer_driver_close(0, 0);
        printer_output_close(0); // the NL-10 keeps its output open until shutdown
    }
    std::string text_of(const char *driver, const std::string &bytes)
    {
        // A new file for each call, so the length measured is that of one job alone.
        std::string name = dir.file("out" + std::to_string(++files));
        EXPECT_EQ(resources_set_string("PrinterTextDevice1", name.c_str()), 0);
        run(driver, "text", bytes);
        return test::read_file(name);
    }
    int files = 0;
};

// Mend: a dot row is written up to its last dot, blank rows only when a dot
// follows on their page, and a page's end is one form feed. No stream grows
// the file beyond a small multiple of itself, the rows that hold dots (for
// the text, counted on the rows the driver sends) and one page of line ends.
TEST_F(TextOutput, EveryDriverGrowsWithWhatWasPrinted)
{
    // Kept apart from the letters that follow because A and B are hex digits: "\x1bA" written as
    // one literal would be a single escape and not ESC followed by A.
    const std::string esc = "\x1b";
    struct Stream {
        const char *what;
        std::string bytes;
        bool text; // prints lines of characters
    };
    std::string immediate_feeds;
    for (int i = 0; i < 10; i++) {
        immediate_feeds += esc + "J\xff";
    }
    const Stream streams[] = {
        {"64 KB of A without a line end", std::string(64 << 10, 'A'), true},
        {"1000 form feeds", std::string(1000, '\f'), false},
        {"line spacing 255/216 and line feeds", esc + "3\xff" + std::string(24, '\n'), false},
        {"line spacing 3 x 85/216 and line feeds", esc + "A\x55" + std::string(24, '\n'), false},
        {"a vertical tab stop at line 250, tab after tab", esc + "3\xff" + esc + "B\xfa\x00" + std::string(24, '\v'),
         false},
        {"immediate feeds of 255/216", immediate_feeds, false},
    };
    struct Driver {
        const char *name;
        size_t width;
        size_t page_rows;
    };
    // For the dot printers these are the dots in a row and the rows on a page. The ascii driver
    // sends characters, so its zeros leave almost no allowance beyond four times the input.
    const Driver drivers[] = {{"ascii", 0, 0}, {"mps803", 480, 594}, {"nl10", 2432, 3172}};
    for (const Driver &d : drivers) {
        for (const Stream &st : streams) {
            SCOPED_TRACE(std::string(d.name) + ": " + st.what);
            // Stays zero for the streams that only move the paper, which holds them to the tighter
            // bound: no row may be charged to printed dots.
            size_t inked = 0;
            if (st.text) {
                PrinterCapture::clear();
                PrinterCapture::limit = 1;
                run(d.name, "capture", st.bytes);
                // This first run serves only to count the rows that carry dots; the size itself is
                // taken from a second run of the same bytes into a file.
                inked = PrinterCapture::inked_rows[0];
            }
            size_t size = text_of(d.name, st.bytes).size();
            // For 1000 form feeds on the NL-10 the limit is 4000 + 0 + 3172 = 7172 bytes. Writing
            // out the line ends of every blank page would take over three million.
            EXPECT_LE(size, 4 * st.bytes.size() + inked * (d.width + 1) + d.page_rows) << inked << " rows with dots";
        }
    }
}

// The rows of a page as the driver sent them: the text output holds each
// up to its last dot, drops the blank rows at the page's end and ends the
// page with a form feed.
TEST_F(TextOutput, PagesHoldTheirRowsUpToTheLastDotAndEndInAFormFeed)
{
    // The first form feed ends the page with the two words; the other two each send a page with
    // nothing on it.
    const std::string job = "HELLO\r" + std::string(20, '\n') + "  WORLD\f\f\f";
    std::string text = text_of("nl10", job);

    PrinterCapture::clear();
    run("nl10", "capture", job);
    const std::string &sent = PrinterCapture::text[0];
    std::vector<std::string> pages;
    std::string page;
    size_t rows = 0;
    for (size_t at = 0; at < sent.size();) {
        size_t end = sent.find('\n', at);
        // This must stop the test: with npos, end + 1 wraps to 0 and the loop would start over for
        // ever.
        ASSERT_NE(end, std::string::npos);
        std::string row = sent.substr(at, end - at);
        at = end + 1;
        ASSERT_TRUE(row.empty() || row.size() == 2432u);
        // For a row without dots find_last_of gives npos, and adding 1 wraps to 0, so the row
        // shrinks to a bare line end.
        page += row.substr(0, row.find_last_of('*') + 1) + "\n";
        if (++rows % 3172 == 0) {
            // The same wrap turns a page of nothing but line ends into an empty string. Such a
            // page becomes a lone form feed, while a page with dots gets one line end back before
            // it.
            page = page.substr(0, page.find_last_not_of('\n') + 1);
            pages.push_back(page + (page.empty() ? "" : "\n") + "\f");
            page.clear();
        }
    }
    ASSERT_EQ(pages.size(), 3u) << "the page of the two lines and two empty ones";
    // An empty remainder means that the driver sent exactly three full pages, 3 * 3172 = 9516
    // rows, with no row over.
    EXPECT_EQ(page, "") << "nothing after the last page";
    EXPECT_NE(pages[0].find('*'), std::string::npos);
    EXPECT_EQ(pages[1], "\f");
    EXPECT_EQ(text, pages[0] + pages[1] + pages[2]);
    EXPECT_LT(text.size(), 200000u) << "the page was sent as " << 3172 * 2433 << " bytes";
}

TEST_F(Printer, AsciiOnGraphicsHasNoPaletteAndIsRefused)
{
    ASSERT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    // The combination is accepted as a setting and refused only here, when the driver meets the
    // output.
    EXPECT_LT(printer_driver_open(0, 0), 0);
}

} // namespace
