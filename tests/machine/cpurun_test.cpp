// cpurun, the raw-program runner the CPU test suites use: its traps, its
// stops and exit codes, and its refusal of bad arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

// One run of cpurun, shared by the 6502 and Z80 tables. Both loops supply the CPU, the load
// address and a start at $0400, so a row holds only what differs.
struct RunCase {
    const char *name;
    std::vector<uint8_t> code; // loaded at $0400
    // Appended after the common options. A row with no trap must end by itself, by getting stuck,
    // jamming or halting.
    std::vector<std::string> extra;
    // In these tables 0 is a pass trap with its expectations met; 1 is a fail trap, a program that
    // cannot go on or a missed expectation; 2 is the cycle limit.
    int status;
    // Compared whole, so the final PC and the exact cycle count are pinned along with the printed
    // text.
    std::string out; // expected stdout
};

// GoogleTest builds a new fixture object for each test, so tests do not share files through dir.
class Cpurun : public ::testing::Test {
protected:
    // Writes the bytes to a file in the test's directory and returns its path, to which callers
    // append "@address" or "@prg". Calls with the default name share one path, which suits the
    // loops that run one program at a time; a test that needs several files at once must name them
    // apart.
    std::string program(const std::vector<uint8_t> &code, const char *name = "prog.bin")
    {
        std::string path = dir.file(name);
        test::write_file(path, std::string(code.begin(), code.end()));
        return path;
    }

    // Takes args by value because the binary is inserted at the front; the caller's list stays as
    // it was for its failure messages.
    test::RunResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), CPURUN_BINARY);
        return test::run_program(args);
    }

    test::TempDir dir;
};

// A trap that returns costs the same as a real RTS, 6 cycles. In the first row three LDA/JSR pairs
// take 3 * (2 + 6) = 24, the three returns 18 and the JMP 3, which makes 45; the pass trap itself
// adds nothing.
TEST_F(Cpurun, TrapsStopsAndExitCodes)
{
    // The cycle limit is checked between instructions and stops the run only once it is exceeded.
    // INX and JMP take 2 + 3 = 5 cycles: with a limit of 100, twenty rounds reach 100 exactly, the
    // next INX still runs and the stop comes at 102. With a limit of 102 that same point is not
    // yet past it, so the JMP runs too and the count is 105. A missed expectation changes only the
    // status, not the output line.
    const RunCase cases[] = {
        {"print trap returns as RTS, pass stops with 0",
         {0xa9, 0xc8, 0x20, 0xd2, 0xff,  // LDA #"H", JSR $FFD2
          0xa9, 0xc9, 0x20, 0xd2, 0xff,  // LDA #"I", JSR $FFD2
          0xa9, 0x0d, 0x20, 0xd2, 0xff,  // LDA #CR, JSR $FFD2
          0x4c, 0x80, 0x04},             // JMP $0480
         {"--trap", "ffd2:print", "--trap", "$0480:pass"}, 0, "HI\nPC=$0480 cycles=45\n"},
        {"print without a newline still ends its line",
         {0xa9, 0xc1, 0x20, 0xd2, 0xff, 0x4c, 0x80, 0x04},
         {"--trap", "ffd2:print", "--trap", "0480:pass"}, 0, "A\nPC=$0480 cycles=17\n"},
        {"rts trap", {0x20, 0x00, 0xc0, 0xe8, 0x4c, 0x80, 0x04},
         {"--trap", "c000:rts", "--trap", "0480:pass"}, 0, "PC=$0480 cycles=17\n"},
        {"fail trap", {0xea, 0x4c, 0x00, 0x05}, {"--trap", "0500:fail"}, 1, "PC=$0500 cycles=5\n"},
        {"JMP to itself", {0xea, 0x4c, 0x01, 0x04}, {}, 1, "PC=$0401 cycles=5\n"},
        {"branch to itself", {0xd0, 0xfe}, {}, 1, "PC=$0400 cycles=3\n"},
        {"JAM", {0xea, 0x02}, {}, 1, "PC=$0401 cycles=2\n"},
        {"past the cycle limit", {0xe8, 0x4c, 0x00, 0x04}, {"--max-cycles", "100"}, 2, "PC=$0401 cycles=102\n"},
        {"a cycle limit of 0", {0xe8, 0x4c, 0x00, 0x04}, {"--max-cycles", "0"}, 2, "PC=$0401 cycles=2\n"},
        {"a cycle limit met exactly", {0xe8, 0x4c, 0x00, 0x04}, {"--max-cycles", "102"}, 2, "PC=$0400 cycles=105\n"},
        {"expectation met", {0xa9, 0x07, 0x85, 0x0b, 0x4c, 0x80, 0x04},
         {"--trap", "0480:pass", "--expect", "000b=07"}, 0, "PC=$0480 cycles=8\n"},
        {"expectation missed", {0xa9, 0x07, 0x85, 0x0b, 0x4c, 0x80, 0x04},
         {"--trap", "0480:pass", "--expect", "$000B=$00"}, 1, "PC=$0480 cycles=8\n"},
    };
    for (const RunCase &k : cases) {
        // The program is written again for each row, under the same name, just before the run that
        // loads it.
        std::vector<std::string> args = {"--cpu", "6502", "--load", program(k.code) + "@0400", "--pc", "0400"};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        test::RunResult r = run(args);
        // The runner's stderr goes into the message, as it tells a refused argument from a wrong
        // stop.
        EXPECT_EQ(r.status, k.status) << k.name << "\n" << r.err;
        EXPECT_EQ(r.out, k.out) << k.name;
    }
}

// The Z80's traps on the page the program runs in, next to its code and on
// other pages; the console calls, the stops and the cycle bound.
TEST_F(Cpurun, Z80TrapsStopsAndExitCodes)
{
    // The code is 18 bytes long and passes the string's address, $0420, in DE. Function 9 prints a
    // string, function 2 the character in E.
    std::vector<uint8_t> bdos = {0x11, 0x20, 0x04, 0x0e, 0x09, 0xcd, 0x05, 0x00, // LD DE,$0420; LD C,9; CALL 5
                                 0x1e, 0x21, 0x0e, 0x02, 0xcd, 0x05, 0x00,       // LD E,"!"; LD C,2; CALL 5
                                 0xc3, 0x80, 0x04};                              // JP $0480
    // Pads with zeros to 32 bytes, so that the string lands at $0400 + $20 = $0420. Code that
    // grows past 32 bytes would be cut off here.
    bdos.resize(0x20);
    // The "$" ends the string for function 9 and is not printed, hence "OK!" in the expected
    // output.
    bdos.insert(bdos.end(), {'O', 'K', '$'});
    // A trapped call costs CALL 17 plus RET 10. The first row is 2 * (7 + 17 + 10) + 10 = 78. The
    // trap at $0402 lies on the program's third NOP and stops before it runs, so only two NOPs
    // count, 8 cycles. In the last row the instruction at $FFFF takes its operand from $0000, so
    // the PC must wrap to reach $0004.
    const RunCase cases[] = {
        {"print trap returns as RET, pass stops with 0",
         {0x3e, 0x48, 0xcd, 0x00, 0x10,  // LD A,"H"; CALL $1000
          0x3e, 0x49, 0xcd, 0x00, 0x10,  // LD A,"I"; CALL $1000
          0xc3, 0x80, 0x04},             // JP $0480
         {"--trap", "1000:print", "--trap", "0480:pass"}, 0, "HI\nPC=$0480 cycles=78\n"},
        {"a trap next to the code, one on the page before",
         {0x00, 0x00, 0x00}, {"--trap", "03ff:fail", "--trap", "0402:pass"}, 0, "PC=$0402 cycles=8\n"},
        {"bdos prints a string and a character", bdos, {"--trap", "0005:bdos", "--trap", "0480:pass"}, 0,
         "OK!\nPC=$0480 cycles=95\n"},
        {"ret trap", {0xcd, 0x00, 0x20, 0x3c, 0xc3, 0x80, 0x04}, {"--trap", "2000:ret", "--trap", "0480:pass"}, 0,
         "PC=$0480 cycles=41\n"},
        {"rts trap is ret", {0xcd, 0x00, 0x20, 0x3c, 0xc3, 0x80, 0x04}, {"--trap", "2000:rts", "--trap", "0480:pass"},
         0, "PC=$0480 cycles=41\n"},
        {"fail trap", {0x00, 0xc3, 0x00, 0x05}, {"--trap", "0500:fail"}, 1, "PC=$0500 cycles=14\n"},
        {"JR to itself", {0x18, 0xfe}, {}, 1, "PC=$0400 cycles=7\n"},
        {"HALT", {0x00, 0x76}, {}, 1, "PC=$0401 cycles=8\n"},
        {"LDIR repeats on its address",
         {0x01, 0x03, 0x00, 0x21, 0x10, 0x04, 0x11, 0x20, 0x04, 0xed, 0xb0, 0xc3, 0x80, 0x04}, // to $0420-$0422
         {"--trap", "0480:pass", "--expect", "0422=00"}, 0, "PC=$0480 cycles=108\n"},
        {"past the cycle limit", {0x00, 0xc3, 0x00, 0x04}, {"--max-cycles", "100"}, 2, "PC=$0401 cycles=102\n"},
        {"expectation missed", {0x3e, 0x07, 0x32, 0x0b, 0x00, 0xc3, 0x80, 0x04},
         {"--trap", "0480:pass", "--expect", "000b=00"}, 1, "PC=$0480 cycles=30\n"},
        {"an instruction across $FFFF", {0xc3, 0xff, 0xff}, // JP $FFFF: LD A,$55; LD ($0010),A
         {"--poke", "ffff=3e", "--poke", "0000=55", "--poke", "0001=32", "--poke", "0002=10", "--poke", "0003=00",
          "--trap", "0004:pass", "--expect", "0010=55"},
         0, "PC=$0004 cycles=30\n"},
    };
    for (const RunCase &k : cases) {
        std::vector<std::string> args = {"--cpu", "z80", "--load", program(k.code) + "@0400", "--pc", "0400"};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        test::RunResult r = run(args);
        EXPECT_EQ(r.status, k.status) << k.name << "\n" << r.err;
        EXPECT_EQ(r.out, k.out) << k.name;
    }
}

// The total of 15 is JSR 6, RTS 6 and JMP 3, so it comes out only if both files are in memory at
// their places.
TEST_F(Cpurun, LoadsSeveralFilesAndPrgFilesAtTheirOwnAddress)
{
    // The first two bytes are the load address, low byte first, and not code: the JSR is at $0801,
    // where the PC starts.
    std::string prg = program({0x01, 0x08, 0x20, 0x00, 0x30, 0x4c, 0x80, 0x04}, "main.prg"); // $0801: JSR $3000
    std::string sub = program({0x60}, "sub.bin");                                           // $3000: RTS
    test::RunResult r = run({"--cpu", "6502", "--load", prg + "@prg", "--load", sub + "@3000", "--pc", "0801",
                             "--trap", "0480:pass"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PC=$0480 cycles=15\n");
}

// The loaded file only jumps to $0500; the jump found there exists through the pokes alone. A run
// reaches the trap at $F000 only if the CPU under test fetches the poked bytes.
TEST_F(Cpurun, PokesReachBothCpus)
{
    struct Case {
        const char *cpu;
        std::vector<uint8_t> code; // at $0400: jump to $0500, where the poke puts a jump to $F000
        std::vector<std::string> poke;
    };
    const Case cases[] = {
        {"6502", {0x4c, 0x00, 0x05}, {"--poke", "0500=4c", "--poke", "0501=00", "--poke", "0502=f0"}},
        {"z80", {0xc3, 0x00, 0x05}, {"--poke", "0500=c3", "--poke", "0501=00", "--poke", "0502=f0"}},
    };
    for (const Case &c : cases) {
        // The limit ends a run that misses the trap, which then fails with a status other than 0.
        std::vector<std::string> args = {"--cpu", c.cpu, "--load", program(c.code) + "@0400", "--pc", "0400",
                                         "--trap", "f000:pass", "--max-cycles", "100000"};
        args.insert(args.end(), c.poke.begin(), c.poke.end());
        test::RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << c.cpu << "\n" << r.out << r.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The cycle count is left out because it differs by CPU: two jumps take 6 cycles on
        // the 6502 and 20 on the Z80.
        EXPECT_EQ(r.out.rfind("PC=$F000 ", 0), 0u) << c.cpu << "\n" << r.out;
    }
}

TEST_F(Cpurun, RefusesBadArgumentsWithStatusThree)
{
    std::string ok = program({0xea});
    // Loaded at $FFF8, only 8 of the 16 bytes fit below $10000.
    std::string big = program(std::vector<uint8_t>(16, 0xea), "big.bin");
    // One byte is too short for the two-byte load address of a PRG file.
    std::string tiny = program({0x01}, "tiny.prg");
    // Each row has one thing wrong and is otherwise complete, so a refusal can be put down to that
    // one argument. In the rows without a remark these are an unknown trap action, a trap with no
    // action, an expected value above $FF, a negative limit, a limit option with no value and an
    // unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"--load", ok + "@0400", "--pc", "0400"},                                    // no CPU
        {"--cpu", "6809", "--load", ok + "@0400", "--pc", "0400"},                   // unknown CPU
        {"--cpu", "6502", "--load", ok + "@0400"},                                   // no PC
        {"--cpu", "6502", "--pc", "0400"},                                           // nothing loaded
        {"--cpu", "6502", "--load", ok, "--pc", "0400"},                             // no address
        {"--cpu", "6502", "--load", dir.file("missing") + "@0400", "--pc", "0400"},  // no file
        {"--cpu", "6502", "--load", big + "@fff8", "--pc", "0400"},                  // past $FFFF
        {"--cpu", "6502", "--load", tiny + "@prg", "--pc", "0400"},                  // PRG without address
        {"--cpu", "6502", "--load", ok + "@10000", "--pc", "0400"},                  // address too big
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "04g0"},                   // not hexadecimal
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--trap", "0400:jump"},
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--trap", "0400"},
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--expect", "0400=100"},
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--max-cycles", "-5"},
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--max-cycles"},
        {"--cpu", "6502", "--load", ok + "@0400", "--pc", "0400", "--verbose"},
    };
    for (const auto &args : cases) {
        test::RunResult r = run(args);
        // Rows have no name, so the arguments themselves identify a failing one.
        std::string joined;
        for (const std::string &a : args) {
            joined += " " + a;
        }
        EXPECT_EQ(r.status, 3) << joined;
        // A refusal must come before the run: no PC line may appear, and the usage text belongs on
        // stderr.
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << joined;
    }
}

} // namespace
