// Monitor commands through the capture front end: line in, exact text out.
#include <fcntl.h>
#include <unistd.h>

#include "core/main.h"
#include "machine/c128mem.h"
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-memory.h"
#include "tests/monitor/montest.h"
#include "tests/support/testsupport.h"
#include "ui/statusbar.h"

using montest::MonitorTest;
using montest::computer;
using montest::drive8;

namespace {

// A line to type and the exact text it must print. The pointers are only borrowed: c_str() of a
// temporary string is good here because the temporary lives until the whole check() call is over.
struct Transcript {
    const char *line;
    const char *output;
};

class MonCommands : public MonitorTest {
protected:
    // Runs the lines in order on one monitor, so the radix, the dot address, labels and memory
    // changed by one line carry over to the next.
    void check(const std::vector<Transcript> &lines)
    {
        for (const Transcript &t : lines) {
            EXPECT_EQ(run(t.line), t.output) << "line: " << t.line;
        }
    }
};

TEST_F(MonCommands, ConvertPrintsFourWays)
{
    // The value comes out in decimal, hex, octal and binary, and each base picks its own width.
    // 256 still fits three octal digits and prints as 0400, while 4095 needs more and is filled up
    // to six, 0007777. The leading 0 is the octal prefix.
    check({
        {"~ +256", "+256\n$0100\n0400\n0001 00000000\n"},
        {"~ $ff", "+255\n$ff\n0377\n11111111\n"},
        {"~ $fff", "+4095\n$0fff\n0007777\n1111 11111111\n"},
    });
}

TEST_F(MonCommands, RadixDecidesGuessedNumbers)
{
    // A number without a prefix is read in the default radix if its digits allow it, otherwise in
    // the next larger base that fits: 1f under D becomes hex 31, 19 under O becomes decimal 19,
    // and 12 under B becomes octal, 10. The radix starts out as hex.
    check({
        {"p 10", "\t16\n"},
        {"radix D", ""},
        {"p 10", "\t10\n"},
        {"p 1f", "\t31\n"},
        {"radix", "Default radix is Decimal\n"},
        {"radix O", ""},
        {"p 19", "\t19\n"},
        {"p 17", "\t15\n"},
        {"radix B", ""},
        {"p 101", "\t5\n"},
        {"p 12", "\t10\n"},
    });
}

TEST_F(MonCommands, ExpressionsBindAndWrap)
{
    // Numbers are hex here and results wrap to signed 32 bits: 7fffffff squared is 2^62 - 2^32 +
    // 1, whose low 32 bits are 1. Division by zero gives 1, and -2^31 divided by -1, which does
    // not fit, gives -2^31 again. For a missing parenthesis the caret stands just behind the line.
    check({
        {"p 2 + 3 * 4", "\t14\n"},
        {"p (2 + 3) * 4", "\t20\n"},
        {"p 7/0", "\t1\n"},
        {"p 10 - 20", "\t-16\n"},
        {"p 7fffffff + 1", "\t-2147483648\n"},
        {"p 7fffffff * 7fffffff", "\t1\n"},
        {"p 80000000 / ffffffff", "\t-2147483648\n"},
        {"p (1 + 2", "ERROR -- ')' expected:\n  p (1 + 2\n          ^\n"},
    });
}

TEST_F(MonCommands, ExpressionNestingIsLimited)
{
    // The parentheses balance, so nothing but their depth can make this line fail.
    std::string deep = "p " + std::string(200, '(') + "1" + std::string(200, ')');
    std::string out = run(deep.c_str());
    EXPECT_EQ(out.rfind("ERROR -- Bad first address in range:\n", 0), 0u) << out;
}

TEST_F(MonCommands, MemoryRowsOnAnEightyColumnConsole)
{
    for (int i = 0; i < 0x20; i++) {
        computer.ram[0x1000 + i] = static_cast<uint8_t>(0x41 + i);
    }
    // A short row is padded so that its text stands where it would after a full row. 0x41 is "A",
    // so the text column can be checked against the bytes.
    check({
        {"m 1000 1003", ">C:1000  41 42 43 44                                          ABCD\n"},
        {"m D 1000 1001", ">C:1000  65  66                                           AB\n"},
        {"m O 1000 1000", ">C:1000 101                                               A\n"},
        {"m B 1000 1001", ">C:1000 01000001 01000010                     AB\n"},
    });
}

// A console that answers -1 (Esc pressed) stops a long listing at once,
// whichever way the listing prints its rows.
TEST_F(MonCommands, InterruptedOutputStopsAListing)
{
    struct Case {
        const char *line;
        const char *first;
        const char *last; // never reached
    };
    const Case cases[] = {
        {"m 0 ffff", ">C:0000 ", ">C:fff0 "},
        {"i 0 ffff", ">C:0000 ", ">C:ffc0 "},
        {"d 0 ffff", ".C:0000 ", ".C:fffe "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The console gives up after three outputs. At most one more newline may follow, where a
        // full listing would print a thousand rows or more.
        mon_capture_interrupt_after(3);
        std::string out = run(c.line);
        EXPECT_NE(out.find(c.first), std::string::npos) << out.substr(0, 400);
        EXPECT_EQ(out.find(c.last), std::string::npos) << "the listing ran to its end";
        EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 4) << out.substr(0, 400);
        // Turns the interruption off again, so that it does not reach into the next case.
        mon_capture_interrupt_after(-1);
    }
}

TEST_F(MonCommands, PlainMemShowsNineRowsAndMovesTheDot)
{
    std::string out = run("m 2000");
    // Nine rows of 16 bytes cover $2000 to $208F, so the last row begins at $2080 and a plain "m"
    // goes on at $2090.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
    EXPECT_EQ(out.substr(0, 8), ">C:2000 ");
    EXPECT_NE(out.find(">C:2080 "), std::string::npos);
    std::string next = run("m");
    EXPECT_EQ(next.substr(0, 8), ">C:2090 ");
}

TEST_F(MonCommands, ARangeThatWrapsCoversTheWholeSpace)
{
    computer.ram[0xbfff] = 0x5a;
    std::string out = run("m c000 bfff");
    // From $C000 up through $FFFF and on to $BFFF is all 65536 bytes, or 4096 rows of 16. The dot
    // then stands one past the end, at $C000 again.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4096);
    EXPECT_NE(out.find(">C:bff0  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 5a"), std::string::npos);
    EXPECT_EQ(run("m").substr(0, 8), ">C:c000 ");
}

TEST_F(MonCommands, ConsoleSizeSetsTheRows)
{
    mon_capture_start(40, 25);
    // 40 columns: (160 - 48) / 17 = 6, down to 4 bytes a row
    std::string out = run("m 1000");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
    // The 29 characters are the whole first row, its newline and the first character of the next
    // row, which proves that a row ends after four bytes.
    EXPECT_EQ(out.substr(0, 29), ">C:1000  00 00 00 00   ....\n>");
}

TEST_F(MonCommands, ATinyConsoleStillShowsOneRow)
{
    // For 8 columns the row formula gives (32 - 48) / 17, which is not even positive, so the
    // four-byte minimum has to take over. Few console lines must still leave one row.
    mon_capture_start(8, 3);
    std::string out = run("m 1000");
    EXPECT_EQ(out, ">C:1000  00 00 00 00   ....\n");
}

TEST_F(MonCommands, AWideConsoleGetsAWideTextColumn)
{
    mon_capture_start(200, 25);
    for (int i = 0; i < 64; i++) {
        computer.ram[0x1000 + i] = 'a';
    }
    // (800 - 48) / 17 = 44 bytes a row, all of them in the text column
    std::string out = run("m 1000 102b");
    EXPECT_NE(out.find("  " + std::string(44, 'a') + "\n"), std::string::npos) << out;
}

TEST_F(MonCommands, TextDisplayShowsFourRowsOfForty)
{
    // These are PETSCII codes: the text display turns $48 $45 $4C $4C $4F into "hello", where the
    // ASCII column of "m" would show "HELLO".
    poke(0x1000, {0x48, 0x45, 0x4c, 0x4c, 0x4f});
    std::string out = run("i 1000");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
    EXPECT_EQ(out.substr(0, 13), ">C:1000 hello");
}

TEST_F(MonCommands, FillHuntCompareMove)
{
    // The fill repeats its three bytes over ten, ending with 01. A word such as $1234 is stored
    // low byte first, as 34 12. The move from $1000 to $1002 overlaps its source: the old bytes
    // must arrive unchanged, whereas a plain copy upwards would repeat 01 02 all the way.
    check({
        {"f 1000 1009 1 2 3", ""},
        {"m 1000 1009", ">C:1000  01 02 03 01  02 03 01 02  03 01                      ..........\n"},
        {"> 2000 $1234 \"AB\"", ""},
        {"m 2000 2003", ">C:2000  34 12 41 42                                          4.AB\n"},
        {"> 1008 aa bb", ""},
        {"h 1000 1009 aa bb", "1008\n"},
        {"c 1000 1009 1000", ""},
        {"t 1000 1009 1002", ""},
        {"m 1000 100b", ">C:1000  01 02 01 02  03 01 02 03  01 02 aa bb                ............\n"},
        {"c 1000 1001 2000", "$1000 $2000: 01 34\n$1001 $2001: 02 12\n"},
        {"t 1000 1000", "ERROR -- Unexpected token:\n  t 1000 1000\n             ^\n"},
    });
}

TEST_F(MonCommands, DataListsLongerThanTheBufferAreRefused)
{
    // 200 words are 400 bytes, more than the 256 the list can hold. The whole command is refused
    // before a byte is stored.
    std::string line = "> 3000";
    for (int i = 0; i < 200; i++) {
        line += " $1234";
    }
    EXPECT_EQ(run(line.c_str()), "Data list too long: at most 256 bytes.\n");
    EXPECT_EQ(computer.ram[0x3000], 0);
    // The refused list must be gone, or its bytes would be stored ahead of this one.
    check({{"> 3000 1", ""}});
    EXPECT_EQ(computer.ram[0x3000], 1);
}

TEST_F(MonCommands, DriveMemorySpaces)
{
    drive8.ram[0x1000] = 0x77;
    // The prefix "8:" picks the drive for one command, while "device" makes it the default, so the
    // same address without a prefix then reads the drive's RAM.
    check({
        {"m 8:1000 1000", ">8:1000  77                                                   w\n"},
        {"device 8:", "Setting default device to `Disk8'\n"},
        {"m 1000 1000", ">8:1000  77                                                   w\n"},
        {"bank", "Banks not available in this memspace\n"},
    });
}

TEST_F(MonCommands, ADriveWithoutCpuReadsZeroAndSaysWhy)
{
    // A read from a drive without a CPU still prints its row, with zeros, after the message. A
    // write prints the message alone.
    std::string out = run("m 9:0 0");
    EXPECT_EQ(out.rfind("True drive emulation not supported for this machine.\n", 0), 0u);
    EXPECT_NE(out.find(">9:0000  00    "), std::string::npos);
    EXPECT_EQ(run("> 9:0 1"), "True drive emulation not supported for this machine.\n");
}

TEST_F(MonCommands, BanksOfTheComputer)
{
    // The value exists only in the ROM array, so the row shows 4c only if "bank rom" really
    // switched what "m" reads. The unknown name before it is reported and the commands go on.
    computer.rom[0xe000] = 0x4c;
    check({
        {"bank", "Available banks (some may be equivalent to others):\nram rom\n"},
        {"bank foo", "Unknown bank name `foo'\n"},
        {"bank rom", ""},
        {"m e000 e000", ">C:e000  4c                                                   L\n"},
    });
}

TEST_F(MonCommands, IoListsTheChips)
{
    std::string out = run("io");
    EXPECT_EQ(out.rfind("CHIPA:\n>C:d000  00 00 00 00  ", 0), 0u) << out;
    EXPECT_NE(out.find("CHIPB:\n>C:d400  00 00  "), std::string::npos) << out;
}

TEST_F(MonCommands, ErrorsPutACaretUnderTheToken)
{
    // The caret is indented by the two spaces before the echoed line plus the token's offset: in
    // "delete xx" the token is at 7, so nine spaces. When something is missing, as after "==", it
    // stands one past the end. 10000 is hex, one more than the last address.
    check({
        {"qqq 1", "ERROR -- Bad command:\n  qqq 1\n  ^\n"},
        {"m 10000", "ERROR -- Address too large:\n  m 10000\n    ^\n"},
        {"d 1 2 3", "ERROR -- Unexpected token:\n  d 1 2 3\n        ^\n"},
        {"delete xx", "ERROR -- Checkpoint number expected:\n  delete xx\n         ^\n"},
        {"load foo 8", "ERROR -- Expecting a filename:\n  load foo 8\n       ^\n"},
        {"command 1 2", "ERROR -- Expecting a string.\n  command 1 2\n            ^\n"},
        {"break 1000 if .A ==", "ERROR -- Compare operation missing an operand:\n  break 1000 if .A ==\n                     ^\n"},
        {"d .nowhere", "ERROR -- Found an undefined label.\n  d .nowhere\n    ^\n"},
    });
}

TEST_F(MonCommands, CommandsBeforeAnErrorHaveRunAndTheCaretCountsFromTheFailingOne)
{
    computer.ram[0x1000] = 0x42;
    std::string out = run("> 1000 43; d 1 2 3");
    EXPECT_EQ(computer.ram[0x1000], 0x43);
    // Positions are counted from just after the semicolon. There the 3 is at offset 7, and with
    // the two spaces of indent this puts the caret after nine spaces. The store before the
    // semicolon is not undone.
    EXPECT_EQ(out, "ERROR -- Unexpected token:\n  > 1000 43; d 1 2 3\n         ^\n");
}

TEST_F(MonCommands, OutputKeptWhileNoConsoleTakesItComesOutLater)
{
    Console *console = mon_output_console();
    // While the console is marked closed, output is collected and not shown. The checks below are
    // about order: text kept earlier must come out before anything written later.
    console->closed = 1;
    mon_capture_clear_output();
    mon_printf("kept %d\n", 1);
    EXPECT_EQ(std::string(mon_capture_output()), "");
    // longer than the whole keep buffer: written through, nothing dropped
    std::string big(12000, 'z');
    mon_output_text(big.c_str());
    EXPECT_EQ(std::string(mon_capture_output()), "kept 1\n" + big);
    mon_printf("again\n");
    console->closed = 0;
    // The first output after the console opens again also brings out what was kept, "again" before
    // "open".
    mon_printf("open\n");
    EXPECT_EQ(std::string(mon_capture_output()), "kept 1\n" + big + "again\nopen\n");
}

TEST_F(MonCommands, GotoSetsTheProgramCounterAndLeaves)
{
    run("g 8:1234");
    EXPECT_EQ(drive8.regs.pc, 0x1234u);
    EXPECT_EQ(drive8.pc_changes, 1) << "the drive recomputes its fetch window";
    // "g" asks the visit to end. The flag is a global, so it is cleared again before the next
    // test.
    EXPECT_EQ(mon_exit_flag, 1);
    mon_exit_flag = 0;
}

TEST_F(MonCommands, CharacterAndSpriteDisplays)
{
    // A clear bit prints as "*" and a set bit as ".", so $81 gives .******. and $FF gives only
    // dots. $3002 was never written and is zero, hence the row of stars.
    poke(0x3000, {0x81, 0xff});
    std::string chars = run("mc 3000");
    EXPECT_EQ(chars.rfind(">C:3000 .******.\n>C:3001 ........\n>C:3002 ********\n", 0), 0u) << chars;
    EXPECT_EQ(std::count(chars.begin(), chars.end(), '\n'), 9) << "eight rows and an empty line";
    std::string sprite = run("ms 3000");
    EXPECT_EQ(sprite.rfind(">C:3000 .******.........********\n>C:3003 ************************\n", 0), 0u) << sprite;
    // A sprite has 21 rows of three bytes, and an empty line follows. 21 * 3 = 63 = $3F, which is
    // why the dot then stands at $303F.
    EXPECT_EQ(std::count(sprite.begin(), sprite.end(), '\n'), 22);
    EXPECT_EQ(run("mc").substr(0, 8), ">C:303f ") << "63 bytes a sprite";
}

TEST_F(MonCommands, QuitEndsTheProgramWithStatusZero)
{
    // EXPECT_EXIT runs its statement in a child process. The line must be queued before, so that
    // the child finds it.
    mon_capture_add_input("quit");
    EXPECT_EXIT(mon_enter(), ::testing::ExitedWithCode(0), "");
}

// Beside the window, with the terminal front end and standard input no
// terminal, a visit does not open (its end of file would read as "quit"):
// the status bar says why and the caller's machine goes on.
TEST_F(MonCommands, WithoutATerminalBesideTheWindowNoVisitOpens)
{
    // While capturing, the monitor reads queued lines and never asks for a terminal, so the
    // capture has to stop first.
    mon_capture_stop();
    const int saved_mode = console_mode;
    console_mode = 0;
    // Keeps a second descriptor for the real standard input, because dup2() below replaces
    // descriptor 0 for the whole test program.
    const int saved_stdin = dup(STDIN_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, STDIN_FILENO), STDIN_FILENO);
    // Emptied first, so the text checked below can only come from this mon_enter().
    statusbar_set_text("");
    mon_enter();
    EXPECT_EQ(mon_inside, 0);
    EXPECT_STREQ(statusbar_text(), "The monitor needs a terminal: start the program from a terminal or with -console");
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    close(null);
    console_mode = saved_mode;
    // Puts back the capture that the fixture works with.
    mon_capture_start(80, 25);
}

TEST_F(MonCommands, CheckpointsOfADriveArmAndDisarmItsHooks)
{
    check({
        {"break 8:1000", "BREAK: 1 8:$1000   enabled\n"},
        {"watch load 8:2000 20ff", "WATCH: 2 8:$2000-$20ff load   enabled\n"},
        {"trace c:e000", "TRACE: 3 C:$e000   enabled\n"},
    });
    EXPECT_EQ(mon_mask[MON_MEMSPACE_DISK8], MON_MASK_BREAKPOINTS | MON_MASK_WATCHPOINTS);
    EXPECT_NE(drive_status->pending & IK_MONITOR, 0u);
    EXPECT_EQ(drive8.watch_on, 1);
    check({
        {"disable 2", "Set breakpoint #2 to state: disabled\n"},
        {"break", "BREAK: 1 8:$1000   enabled\nWATCH: 2 8:$2000-$20ff load   disabled\nTRACE: 3 C:$e000   enabled\n"},
        {"delete 1", ""},
        {"delete 1", "#1 not a valid breakpoint\n"},
        {"enable 9", "#9 not a valid breakpoint\n"},
    });
    // Checkpoint 2 is disabled, yet its mask bit and the watch hook stay. Only deleting it takes
    // them away.
    EXPECT_EQ(mon_mask[MON_MEMSPACE_DISK8], MON_MASK_WATCHPOINTS);
    check({{"del 2", ""}});
    EXPECT_EQ(mon_mask[MON_MEMSPACE_DISK8], 0);
    EXPECT_EQ(drive_status->pending & IK_MONITOR, 0u) << "the drive's loop stops calling the monitor";
    EXPECT_EQ(drive8.watch_on, 0);
    // One toggle for setting the watch and one for deleting it; disabling it in between did not
    // touch the hook.
    EXPECT_EQ(drive8.watch_toggles, 2);
    check({{"del", "Deleting all breakpoints\n"}, {"break", "No breakpoints are set\n"}});
    // Numbers are not used again: after 1 to 3 are deleted the next checkpoint is 4.
    check({{"break 1000", "BREAK: 4 C:$1000   enabled\n"}}) ;
}

// A count that does not fit is refused; it never reaches the checkpoint
// cut down to 32 bits or as a negative number.
TEST_F(MonCommands, IgnoreRefusesACountThatDoesNotFit)
{
    run("break 1000");
    // Unprefixed counts are hex, so 1000000000 is 2^36, while +1000000000 is decimal and fits.
    // 2^32, also as 10000*10000, would become 0 if cut to 32 bits, and ffffffff would become -1.
    // The largest count accepted is 7fffffff. For a bad count the caret stands behind the
    // expression, for a bad checkpoint number under it.
    check({
        {"ignore 1 1000000000", "ERROR -- Number out of range:\n  ignore 1 1000000000\n                     ^\n"},
        {"ignore 1 123456789", "ERROR -- Number out of range:\n  ignore 1 123456789\n                    ^\n"},
        {"ignore 1 +4294967296", "ERROR -- Number out of range:\n  ignore 1 +4294967296\n                      ^\n"},
        {"ignore 1 ffffffff", "ERROR -- Number out of range:\n  ignore 1 ffffffff\n                   ^\n"},
        {"ignore 1 10000*10000", "ERROR -- Number out of range:\n  ignore 1 10000*10000\n                      ^\n"},
        {"ignore 99999999999 1", "ERROR -- Number out of range:\n  ignore 99999999999 1\n         ^\n"},
        {"ignore 1 7fffffff", "Ignoring the next 2147483647 crossings of breakpoint #1\n"},
        {"ignore 1 +1000000000", "Ignoring the next 1000000000 crossings of breakpoint #1\n"},
        {"ignore 1 12345678", "Ignoring the next 305419896 crossings of breakpoint #1\n"},
    });
    EXPECT_EQ(mon_checkpoint_find(1)->ignore_count, 305419896);
    run("ignore 1 1000000000");
    EXPECT_EQ(mon_checkpoint_find(1)->ignore_count, 305419896) << "a refused count changes nothing";
}

// The text column holds the bytes shown, and the next display starts after
// the last of them.
TEST_F(MonCommands, MemoryTextAndDotFollowTheBytesShown)
{
    for (int i = 0; i < 0x40; i++) {
        computer.ram[0xc0 + i] = static_cast<uint8_t>(0x41 + i);
    }
    // One byte shown at $C6 moves the dot to $C7, not to the next multiple of 16, so the following
    // rows start at odd addresses. Bytes $7F and above print as dots. The range $C0 to $D2 ends
    // three bytes into its second row, and the dot follows to $D3.
    check({
        {"m c6 c6", ">C:00c6  47                                                   G\n"},
        {"m", ">C:00c7  48 49 4a 4b  4c 4d 4e 4f  50 51 52 53  54 55 56 57   HIJKLMNOPQRSTUVW\n"
              ">C:00d7  58 59 5a 5b  5c 5d 5e 5f  60 61 62 63  64 65 66 67   XYZ[\\]^_`abcdefg\n"
              ">C:00e7  68 69 6a 6b  6c 6d 6e 6f  70 71 72 73  74 75 76 77   hijklmnopqrstuvw\n"
              ">C:00f7  78 79 7a 7b  7c 7d 7e 7f  80 00 00 00  00 00 00 00   xyz{|}~.........\n"
              ">C:0107  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"
              ">C:0117  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"
              ">C:0127  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"
              ">C:0137  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"
              ">C:0147  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"},
        {"m c0 d2", ">C:00c0  41 42 43 44  45 46 47 48  49 4a 4b 4c  4d 4e 4f 50   ABCDEFGHIJKLMNOP\n"
                    ">C:00d0  51 52 53                                             QRS\n"},
    });
    std::string next = run("m");
    EXPECT_EQ(next.substr(0, 8), ">C:00d3 ") << next;
}

TEST_F(MonCommands, CheckpointNumbersAreDecimalWhateverTheRadix)
{
    for (int i = 0; i < 10; i++) {
        run("break 1000");
    }
    // With the hex radix "10" would otherwise mean 16, and only ten checkpoints exist. "ignore"
    // without a count takes 1.
    check({{"disable 10", "Set breakpoint #10 to state: disabled\n"}, {"ignore 10", "Ignoring the next 1 crossings of breakpoint #10\n"}});
    // The condition is printed from its parsed form, which is why spaces appear around the
    // parentheses.
    check({{"cond 3 if (.A == 0) && .X", "Setting breakpoint 3 condition to: ( .A == 0 ) && .X\n"}});
}

TEST_F(MonCommands, LoadingABasicProgramSetsTheBasicPointers)
{
    test::TempDir temp;
    std::string dir = temp.path();
    std::string file = std::string(dir) + "/basic.prg";
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The first two bytes are the load address $0801, low byte first, followed by eight bytes of
    // program.
    const uint8_t program[] = {0x01, 0x08, 0x0b, 0x1c, 0x0a, 0x00, 0x99, 0x00, 0x00, 0x00};
    fwrite(program, 1, sizeof program, f);
    fclose(f);
    c128mem_ram[0x2d] = 0x01; // BASIC text starts at $1C01 in C128 mode
    c128mem_ram[0x2e] = 0x1c;
    // Without an address the program goes to the BASIC start $1C01 and not to the file's $0801.
    // The end pointer becomes $1C01 + 8 = $1C09. Device 0 reads the host file by its path.
    check({{("l \"" + file + "\" 0").c_str(), ("Loading " + file + " from 1C01\n8 bytes\n").c_str()}});
    EXPECT_EQ(computer.ram[0x1c01], 0x0b);
    uint16_t start = 0;
    uint16_t end = 0;
    c128mem_get_basic_text_ptrs(&start, &end);
    EXPECT_EQ(start, 0x1c01);
    EXPECT_EQ(end, 0x1c09);
    // "bl" takes the whole file as data, ten bytes with the address. Byte counts are printed in
    // hex, hence "a".
    check({{("bl \"" + file + "\" 0 0801").c_str(), ("Loading " + file + " from 0801\na bytes\n").c_str()}});
    EXPECT_EQ(computer.ram[0x0801], 0x01) << "bload keeps the address bytes as data";
}

// Reads a 6502 pointer, low byte first, from the computer's real RAM. The programs themselves load
// into the fixture's own memory, computer.ram.
uint16_t ram_word(uint16_t address)
{
    return static_cast<uint16_t>(c128mem_ram[address] | (c128mem_ram[address + 1] << 8));
}

void set_ram_word(uint16_t address, uint16_t value)
{
    c128mem_ram[address] = static_cast<uint8_t>(value);
    c128mem_ram[address + 1] = static_cast<uint8_t>(value >> 8);
}

// A load to BASIC goes to the text start of the mode the machine is in and
// leaves that mode's pointers as its LOAD would: C128 start $2D/$2E and end
// $1210/$1211; C64 start $2B/$2C, end $2D/$2E and the variable and array
// pointers $2F-$32 at the end. Without a valid start the file's own address
// counts. The other mode's pointers hold decoys that must stay.
TEST_F(MonCommands, LoadToBasicFollowsTheMode)
{
    struct Case {
        const char *what;
        bool c64;
        uint16_t start;        // the mode's text start pointer before the load
        uint16_t file_address; // the file's load address
        uint16_t loaded_at;
    };
    const Case cases[] = {
        {"C128 mode", false, 0x1c01, 0x0801, 0x1c01},
        {"C64 mode", true, 0x0801, 0x1c01, 0x0801},
        {"C128 mode, pointers not set yet", false, 0x0000, 0x1c01, 0x1c01},
        {"C64 mode, pointers not set yet", true, 0x0000, 0x0801, 0x0801},
        {"C64 mode, a start in the zero page", true, 0x0001, 0x0801, 0x0801},
        {"C128 mode, a start in the $FFxx page", false, 0xff01, 0x1c01, 0x1c01},
    };
    test::TempDir temp;
    std::string file = temp.file("basic.prg");
    // The configuration is a global that selects the mode. It is put back after the last case.
    const int saved_config = c128mem_config;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t program[] = {static_cast<uint8_t>(c.file_address), static_cast<uint8_t>(c.file_address >> 8),
                                   0x0b, 0x1c, 0x0a, 0x00, 0x99, 0x00, 0x00, 0x00};
        test::write_file(file, std::string(reinterpret_cast<const char *>(program), sizeof program));
        // Both memories are cleared for each case, so a program or pointer left by the one before
        // cannot satisfy a check. $1210 lies outside the cleared page, so both branches below set
        // it.
        memset(computer.ram, 0, sizeof computer.ram);
        memset(c128mem_ram, 0, 0x100);
        // Configurations from C128MEM_C64_FIRST_CONFIG on belong to C64 mode; 0 is a C128 one.
        c128mem_config = c.c64 ? C128MEM_C64_FIRST_CONFIG + 7 : 0;
        if (c.c64) {
            set_ram_word(0x2b, c.start);
            set_ram_word(0x2d, 0x0900); // the old end of program
            set_ram_word(0x1210, 0x4321);
        } else {
            // In C128 mode $2B/$2C is the decoy, and $2D/$2E holds the start, the same address
            // that holds the end of the program in C64 mode.
            set_ram_word(0x2b, 0x4001);
            set_ram_word(0x2d, c.start);
            set_ram_word(0x1210, 0x1c03);
        }
        char from[40];
        snprintf(from, sizeof from, " from %04X\n8 bytes\n", c.loaded_at);
        EXPECT_EQ(run(("l \"" + file + "\" 0").c_str()), "Loading " + file + from);
        EXPECT_EQ(computer.ram[c.loaded_at], 0x0b);
        EXPECT_EQ(computer.ram[c.loaded_at + 7], 0x00);
        // The end pointer stands one past the last byte: a load at $1C01 with 8 bytes gives $1C09.
        const uint16_t end = static_cast<uint16_t>(c.loaded_at + 8);
        uint16_t start_now = 0;
        uint16_t end_now = 0;
        c128mem_get_basic_text_ptrs(&start_now, &end_now);
        EXPECT_EQ(start_now, c.loaded_at);
        EXPECT_EQ(end_now, end);
        EXPECT_EQ(ram_word(0xac), c.loaded_at) << "the KERNAL's start address";
        if (c.c64) {
            EXPECT_EQ(ram_word(0x2b), c.loaded_at);
            for (uint16_t pointer : {0x2d, 0x2f, 0x31}) {
                EXPECT_EQ(ram_word(pointer), end) << "pointer $" << std::hex << pointer;
            }
            EXPECT_EQ(ram_word(0x1210), 0x4321) << "the C128's end of text stays";
        } else {
            EXPECT_EQ(ram_word(0x2d), c.loaded_at);
            EXPECT_EQ(ram_word(0x1210), end);
            EXPECT_EQ(ram_word(0x2b), 0x4001) << "the C64's text start stays";
            // In C128 mode the variable pointer of the C64 must not be written; it keeps the zero
            // from the clearing above.
            EXPECT_EQ(ram_word(0x2f), 0x0000);
        }
    }
    c128mem_config = saved_config;
}

TEST_F(MonCommands, ScreenShowsTheTextScreen)
{
    uint16_t base = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    c128mem_get_screen_parameters(&base, &rows, &columns);
    ASSERT_GT(rows, 0);
    ASSERT_GT(columns, 5);
    // $20 is a blank in screen codes too. Filling the whole screen makes the rest of the first row
    // predictable.
    memset(&computer.ram[base], 0x20, static_cast<size_t>(rows * columns));
    // Screen codes, not PETSCII: 8, 5, 12, 12, 15 are the letters' places in the alphabet,
    // "hello".
    poke(base, {0x08, 0x05, 0x0c, 0x0c, 0x0f});
    std::string out = run("sc");
    EXPECT_EQ(out.substr(0, static_cast<size_t>(columns) + 1), "hello" + std::string(columns - 5u, ' ') + "\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), rows);
}

TEST_F(MonCommands, CdChangesTheWorkingDirectory)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    test::TempDir temp;
    // Declared after the temporary directory, so it is destroyed first and the program has left
    // the directory before that one goes.
    test::ScopedCwd restore{old}; // back where the test began, whatever happens
    std::string dir = temp.path();
    check({
        {"cd /nonexistent/dir", "Cannot change to directory `/nonexistent/dir':\n"},
        {("cd " + dir).c_str(), ("Changing to directory: `" + dir + "'\n").c_str()},
    });
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // getcwd() returns the path with symbolic links resolved, so this comparison needs a temporary
    // path without any.
    EXPECT_EQ(std::string(now), dir);
}

TEST_F(MonCommands, FillWithoutAStartIsRefused)
{
    // Calls the fill directly, past the parser. The number stands for a data list already
    // collected for the command. If the refusal left it in place, its byte would lead the next
    // command's list.
    mon_data_add_number(1);
    mon_capture_clear_output();
    mon_fill(MON_NO_ADDRESS, MON_NO_ADDRESS);
    EXPECT_EQ(std::string(mon_capture_output()), "Invalid start address\n");
    EXPECT_EQ(mon_data_length(), 0) << "the data list is emptied";
}

TEST_F(MonCommands, AMonitorNotStartedOpensNoVisit)
{
    mon_shutdown();
    // The queued "r" would print registers if a visit opened, so empty output proves that none
    // did.
    mon_capture_add_input("r");
    mon_capture_clear_output();
    mon_enter();
    EXPECT_EQ(std::string(mon_capture_output()), "");
}

// The callback gets no pointer for data of the test's own, so it counts in a global that the test
// resets first.
int continuations;
void count_continuation(Console *console, const char *line)
{
    (void)console;
    (void)line;
    continuations++;
}

TEST_F(MonCommands, ALineHandedInIsReadFirstAndEchoed)
{
    mon_capture_add_input("typed");
    mon_capture_clear_output();
    continuations = 0;
    // The line is echoed and the callback runs once, during this call, before anyone reads the
    // line.
    mon_submit_input_line(mon_output_console(), "x", count_continuation);
    EXPECT_EQ(std::string(mon_capture_output()), "x\n");
    EXPECT_EQ(continuations, 1);
    // The handed-in line comes back ahead of the queued "typed", without a prompt or a second
    // echo, as the final output shows. Each line read belongs to the caller, who frees it.
    char *line = mon_read_line("(prompt) ");
    EXPECT_STREQ(line, "x");
    mem_free(line);
    line = mon_read_line("(prompt) ");
    EXPECT_STREQ(line, "typed");
    mem_free(line);
    EXPECT_EQ(std::string(mon_capture_output()), "x\n(prompt) typed\n");
}

TEST_F(MonCommands, ExitEndsTheLine)
{
    computer.ram[0x1000] = 1;
    std::string out = run("m 1000 1000; x; m 2000 2000");
    // The second "m" would add a row, so the exit also drops the rest of its own line.
    EXPECT_EQ(out, ">C:1000  01                                                   .\n");
    EXPECT_EQ(mon_exit_flag, 1);
    mon_exit_flag = 0;
}

TEST_F(MonCommands, AnEmptyLineRepeatsTheLastCommand)
{
    run("m 1000 100f");
    // The empty line runs the last command's text again, so a command with addresses shows the
    // same range. A bare "m" goes on instead: nine rows from $1010 end at $109F, and repeating it
    // starts at $10A0.
    EXPECT_EQ(run("").substr(0, 8), ">C:1000 ");
    EXPECT_EQ(run("m").substr(0, 8), ">C:1010 ");
    EXPECT_EQ(run("").substr(0, 8), ">C:10a0 ");
}

TEST_F(MonCommands, HelpListsAndExplains)
{
    std::string list = run("help");
    // The list has two columns, the second beginning at column 40, and is read across: "~" and ">"
    // share the first line.
    EXPECT_EQ(list.rfind("\nAvailable commands are:\n\n~                                       >\n", 0), 0u) << list;
    EXPECT_NE(list.find("add_label (al)                          bank\n"), std::string::npos);
    EXPECT_EQ(list.substr(list.size() - 2), "\n\n");
    // The line for the abbreviation is left out when a command has none, as for "cd". "exit" takes
    // no arguments, and its syntax line keeps the space after the name.
    check({
        {"help m", "\nSyntax: mem [<data_type>] [<address_opt_range>]\nAbbreviation: m\n\n"
                   "Display the contents of memory.  If no datatype is given, the default\nis used.  If only one address is "
                   "specified, the length of data\ndisplayed is based on the datatype.  If no addresses are given, the\n"
                   "'dot' address is used.\n\n"},
        {"? cd", "\nSyntax: cd <directory>\n\nChange the working directory.\n\n"},
        {"help qqq", "Command `qqq' unknown.\n"},
        {"help exit", "\nSyntax: exit \nAbbreviation: x\n\nLeave the monitor and return to execution.\n\n"},
    });
}

TEST_F(MonCommands, SideEffectsSwitch)
{
    check({
        {"sfx", "I/O side effects are disabled\n"},
        {"sfx on", ""},
        {"sfx", "I/O side effects are enabled\n"},
        {"sfx toggle", ""},
        {"sfx", "I/O side effects are disabled\n"},
    });
}

TEST_F(MonCommands, RegistersOfThe6502)
{
    // N and Z are not taken from the status byte but from the last two values: $80 sets N and 0
    // sets Z. With $24 in the status byte that makes 10100110. The columns 00 and 01 are the bytes
    // at these two addresses of RAM.
    computer.regs = CpuRegs6502{0x1234, 0x01, 0x02, 0x03, 0xf0, 0x24, 0x80, 0x00};
    computer.ram[0] = 0x2f;
    computer.ram[1] = 0x37;
    check({
        {"r", "  ADDR AC XR YR SP 00 01 NV-BDIZC\n.;1234 01 02 03 f0 2f 37 10100110\n"},
        {"r A=$55, PC=c000", ""},
    });
    EXPECT_EQ(computer.regs.a, 0x55);
    EXPECT_EQ(computer.regs.pc, 0xc000u);
    EXPECT_EQ(mon_take_register_changed(MON_MEMSPACE_COMPUTER), 1);
    // Asking also clears the note, so one change is reported once.
    EXPECT_EQ(mon_take_register_changed(MON_MEMSPACE_COMPUTER), 0);
}

class MonVideoCommands : public MonitorTest {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp(), which builds the interface according to it.
        with_video = true;
        MonitorTest::SetUp();
    }
};

TEST_F(MonVideoCommands, RegistersShowTheRasterPosition)
{
    computer.regs = CpuRegs6502{0xfce2, 0, 0, 0, 0xff, 0x04, 0x01, 0x01};
    // The status byte is $04, yet bit 5 also shows as 1, as the unused bit of this CPU does.
    EXPECT_EQ(run("r"), "  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n.;fce2 00 00 00 ff 00 00 00100100 012 034\n");
}

TEST_F(MonCommands, RegistersOfTheZ80)
{
    montest::z80regs.pc = 0x0100;
    montest::z80regs.af = 0x1234;
    montest::z80regs.i = 0x3f;
    // The registers shown follow the CPU chosen by "cpu". An unknown type only prints an error,
    // and the value 200 is hex like other unprefixed numbers.
    check({
        {"cpu z80", ""},
        {"r", "  ADDR AF   BC   DE   HL   IX   IY   SP   I  R  AF'  BC'  DE'  HL'\n"
              ".;0100 1234 0000 0000 0000 0000 0000 0000 3f 00 0000 0000 0000 0000\n"},
        {"r PC=200", ""},
        {"cpu 68000", "Unknown CPU type `68000'\n"},
        {"cpu 6502", ""},
    });
    EXPECT_EQ(montest::z80regs.pc, 0x200);
}

TEST_F(MonCommands, LabelsNameAddresses)
{
    poke(0x1000, {0x20, 0xd2, 0xff});
    // The operand $FFD2 is shown by its label, and a label at a listed address gets a line of its
    // own. Once .start has moved to $2000, the listing of $1000 has no such line. A second label
    // for one address brings a warning but is still added.
    check({
        {"al 1000 .start", ""},
        {"al ffd2 .chrout", ""},
        {"d .start 1000", ".C:1000   .start:\n.C:1000   20 D2 FF   JSR .chrout\n"},
        {"al 2000 .start", "Changing address of label .start from $1000 to $2000\n"},
        {"al 2000 .again", "Warning: label(s) for address $2000 already exist.\n"},
        {"shl", "$2000 .again\n$2000 .start\n$ffd2 .chrout\n"},
        {"d 1000 1000", ".C:1000   20 D2 FF   JSR .chrout\n"},
        {"dl .again", ""},
        {"dl .again", "Symbol .again not found.\n"},
        {"al 0 .PC", "Error: .PC is a reserved label.\n"},
    });
}

TEST_F(MonCommands, TheNewerOfTwoLabelsShowsUntilItGoes)
{
    poke(0x1000, {0x4c, 0x00, 0x20});
    run("al 2000 .old");
    EXPECT_EQ(run("al 2000 .new"), "Warning: label(s) for address $2000 already exist.\n");
    // The label added last is the one shown; deleting it uncovers the older one, which was never
    // replaced.
    EXPECT_EQ(run("d 1000 1000"), ".C:1000   4C 00 20   JMP .new\n");
    run("dl .new");
    EXPECT_EQ(run("d 1000 1000"), ".C:1000   4C 00 20   JMP .old\n");
    // labels of another memory space stay apart; ".PC" is the program counter
    run("al 8:2000 .drive");
    EXPECT_EQ(run("shl 8:"), "$2000 .drive\n");
    computer.regs.pc = 0x1000;
    EXPECT_EQ(run("d .PC .PC"), ".C:1000   4C 00 20   JMP .old\n");
}

TEST_F(MonCommands, LabelFilesAndPlayback)
{
    test::TempDir temp;
    std::string dir = temp.path();
    std::string labels = std::string(dir) + "/labels.txt";
    run("al 1234 .one");
    run("al 4321 .two");
    EXPECT_EQ(run(("sl \"" + labels + "\"").c_str()), "Saving symbol table to `" + labels + "'...\n");
    FILE *f = fopen(labels.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[200] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    // The table is written newest first. Reading it back adds .two and then .one, so .one is the
    // newest afterwards and the listing below comes out the other way round.
    EXPECT_EQ(std::string(text, n), "al C:4321 .two\nal C:1234 .one\n");
    run("dl .one");
    run("dl .two");
    run(("ll \"" + labels + "\"").c_str());
    EXPECT_EQ(run("shl"), "$1234 .one\n$4321 .two\n");

    // a long line is one command, however long; no newline on the last line
    std::string commands = std::string(dir) + "/commands.txt";
    f = fopen(commands.c_str(), "w");
    fprintf(f, "> 5000");
    // The values 0 to 99 are written as hex, so the last byte, 99 = $63, lands at $5000 + 99.
    for (int i = 0; i < 100; i++) {
        fprintf(f, " %02x", i);
    }
    fprintf(f, "\nstop\nm 0 0\n");
    fclose(f);
    f = fopen((std::string(dir) + "/last.txt").c_str(), "w");
    fprintf(f, "> 6000 77");
    fclose(f);
    // "stop" ends the playback: the "m 0 0" after it would have printed a row.
    EXPECT_EQ(run(("pb \"" + commands + "\"").c_str()), "");
    EXPECT_EQ(computer.ram[0x5000 + 99], 0x63);
    run(("pb \"" + std::string(dir) + "/last.txt\"").c_str());
    EXPECT_EQ(computer.ram[0x6000], 0x77);
    EXPECT_EQ(run("pb \"/nonexistent/x\""), "Playback for `/nonexistent/x' failed.\n");
}

TEST_F(MonCommands, RecordWritesTypedLines)
{
    test::TempDir temp;
    std::string dir = temp.path();
    std::string file = std::string(dir) + "/rec.txt";
    run(("rec \"" + file + "\"").c_str());
    run("m 0 0");
    EXPECT_EQ(run("stop"), "Closed file " + file + ".\n");
    EXPECT_EQ(run("stop"), "No file is currently being recorded.\n");
    FILE *f = fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[200] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    // Recording starts after the line that asks for it, but "stop" is written before it closes the
    // file. Played back, the file therefore ends itself.
    EXPECT_EQ(std::string(text, n), "m 0 0\nstop\n");
}

TEST_F(MonCommands, SaveAndLoadHostFiles)
{
    test::TempDir temp;
    std::string dir = temp.path();
    std::string file = std::string(dir) + "/prg";
    poke(0x1000, {0xa9, 0x01});
    // The end address is part of the range, so $1000 to $1000 is one byte.
    check({
        {("s \"" + file + "\" 0 1000 1000").c_str(), ("Saving file `" + file + "'...\n").c_str()},
    });
    FILE *f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t bytes[8];
    // The buffer is larger than the file, so the count of 3 is the file's whole length: two
    // address bytes and one data byte.
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, f), 3u);
    fclose(f);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(bytes[2], 0xa9);
    // "l" drops the two address bytes and uses the address typed, or else the file's own $1000.
    // "bl" stores all three bytes and needs an address, since it does not interpret the first two.
    check({
        {("l \"" + file + "\" 0 2000").c_str(), ("Loading " + file + " from 2000\n1 bytes\n").c_str()},
        {("bl \"" + file + "\" 0 3000").c_str(), ("Loading " + file + " from 3000\n3 bytes\n").c_str()},
        {("bl \"" + file + "\" 0").c_str(), "No LOAD address given.\n"},
        {("l \"" + file + "\" 0").c_str(), ("Loading " + file + " from 1000\n1 bytes\n").c_str()},
        {"l \"/nonexistent/prg\" 0", "Cannot open /nonexistent/prg.\n"},
        {"l \"prg\" 8", "Cannot open prg.\n"},
        {("s \"" + file + "\" 0 2000 1000").c_str(), "Start address must be below end address.\n"},
    });
    EXPECT_EQ(computer.ram[0x2000], 0xa9);
    // At $3000 the file's bytes are 00 10 a9, so the high byte of the address stands at $3001.
    EXPECT_EQ(computer.ram[0x3001], 0x10);
}

} // namespace
