// Every Z80 instruction as the disassembler writes it, typed back through
// the command line after "a", assembles to the bytes it came from, or, for
// a text that an earlier row of the assembler's search also has (the
// prefixed rows that equal main ones, "NOP" in the ED group), to that row.
// A prefix byte after a prefix shows as "PFX_DD" and the like: a marker,
// no instruction to type.
#include "monitor/mon-cpu.h"
#include "tests/monitor/montest.h"

#include <vector>

using montest::MonitorTest;

namespace {

class MonZ80Text : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        run("cpu z80");
    }
};

// The instruction whose opcode is op in a prefix group (0xddcb and 0xfdcb
// stand for the indexed bit groups), with the operand bytes lo and hi.
std::vector<uint8_t> instruction_bytes(int prefix, int op, uint8_t lo, uint8_t hi)
{
    if (prefix == 0) {
        return {static_cast<uint8_t>(op), lo, hi, 0x00};
    }
    if (prefix > 0xff) {
        return {static_cast<uint8_t>(prefix >> 8), 0xcb, lo, static_cast<uint8_t>(op)};
    }
    return {static_cast<uint8_t>(prefix), static_cast<uint8_t>(op), lo, hi};
}

// Where in an indexed bit group's search the opcode lies: the (IX+d)
// forms first, then the ones that copy the result into a register.
int index_group_position(uint8_t op)
{
    int column = op & 7;
    return column == 6 ? op >> 3 : 32 + (op >> 3) * 7 + (column == 7 ? 6 : column);
}

// Where in the assembler's search the row of these bytes lies: no prefix,
// CB, DD, DD CB, ED, FD, FD CB.
int search_position(const uint8_t *b)
{
    switch (b[0]) {
    case 0xcb:
        return 0x100 + b[1];
    case 0xdd:
        return b[1] == 0xcb ? 0x300 + index_group_position(b[3]) : 0x200 + b[1];
    case 0xed:
        return 0x400 + b[1];
    case 0xfd:
        return b[1] == 0xcb ? 0x600 + index_group_position(b[3]) : 0x500 + b[1];
    default:
        return b[0];
    }
}

std::string instruction_text(const uint8_t *b, int *length)
{
    std::string text = mon_disasm_format(1, 0x1000, b[0], b[1], b[2], b[3], 1, length);
    return text.substr(*length == 4 ? 12 : 11);
}

TEST_F(MonZ80Text, EveryOpcodeOfEveryGroupTypedBackGivesItsBytes)
{
    static const uint8_t operands[][2] = {{0x34, 0x12}, {0x00, 0x00}, {0xff, 0x80}, {0x7f, 0xc0}};
    for (int prefix : {0, 0xcb, 0xdd, 0xed, 0xfd, 0xddcb, 0xfdcb}) {
        for (int op = 0; op < 256; op++) {
            if (prefix == 0 && (op == 0xcb || op == 0xdd || op == 0xed || op == 0xfd)) {
                continue; // the prefixes, each its own group
            }
            if ((prefix == 0xdd || prefix == 0xfd) && op == 0xcb) {
                continue; // the indexed bit group
            }
            for (const auto &operand : operands) {
                std::vector<uint8_t> b = instruction_bytes(prefix, op, operand[0], operand[1]);
                int length = 0;
                std::string instruction = instruction_text(b.data(), &length);
                if (instruction.empty() || instruction.rfind("PFX_", 0) == 0) {
                    continue; // an ED row without an instruction, a prefix after a prefix
                }
                memset(&montest::computer.ram[0x1000], 0, 8);
                std::string line = "a 1000 " + instruction;
                EXPECT_EQ(run(line.c_str()), "") << line;
                EXPECT_EQ(run(""), "");
                const uint8_t *got = &montest::computer.ram[0x1000];
                int again = 0;
                std::string back = instruction_text(got, &again);
                EXPECT_EQ(got[again], 0) << line << ": nothing written past the instruction";
                if (memcmp(got, b.data(), static_cast<size_t>(length)) == 0) {
                    EXPECT_EQ(again, length) << line;
                    continue;
                }
                // an earlier row with the same text
                EXPECT_EQ(back, instruction) << line;
                EXPECT_LT(search_position(got), search_position(b.data())) << line;
            }
        }
    }
}

// The forms that carry their operands, typed as a user would: in lower
// case, several to a line, and listed back.
TEST_F(MonZ80Text, OperandFormsAsTyped)
{
    EXPECT_EQ(run("a 2000 ex af,af' : ret nz : rst 38 : ld b,ixh : add iy,sp : in c,bc : inc sp : ret m"), "");
    EXPECT_EQ(run("a 2010 out (bc),b : ex hl,(sp) : ld pc,ix : call pe, $1234 : ld iyl, #$7f : ld ixh,ixl"), "");
    EXPECT_EQ(run("d 2000 200c"), ".C:2000   08         EX AF,AF'\n"
                                  ".C:2001   C0         RET NZ\n"
                                  ".C:2002   FF         RST 38\n"
                                  ".C:2003   DD 44      LD B,IXH\n"
                                  ".C:2005   FD 39      ADD IY,SP\n"
                                  ".C:2007   ED 48      IN C,BC\n"
                                  ".C:2009   33         INC SP\n"
                                  ".C:200a   F8         RET M\n"
                                  ".C:200b   00         NOP\n"
                                  ".C:200c   00         NOP\n");
    EXPECT_EQ(run("d 2010 201c"), ".C:2010   ED 41      OUT (BC),B\n"
                                  ".C:2012   E3         EX HL,(SP)\n"
                                  ".C:2013   DD E9      LD PC,IX\n"
                                  ".C:2015   EC 34 12   CALL PE, $1234\n"
                                  ".C:2018   FD 2E 7F   LD IYL, #$7F\n"
                                  ".C:201b   DD 65      LD IXH,IXL\n");
}

// A label names an address: below 256 it still gives the word form, as the
// disassembler shows it.
TEST_F(MonZ80Text, ALabelOperandIsAWord)
{
    run("al 0010 .low");
    run("al 2000 .high");
    EXPECT_EQ(run("a 1000 JP .low : CALL NZ, .high : LD HL, (.low) : JR .low"), "Branch offset too large.\n");
    EXPECT_EQ(run("d 1000 1008"), ".C:1000   C3 10 00   JP .low\n"
                                  ".C:1003   C4 00 20   CALL NZ, .high\n"
                                  ".C:1006   2A 10 00   LD HL, (.low)\n");
    EXPECT_EQ(run("a 1100 jp .low"), "");
    run("");
    EXPECT_EQ(montest::computer.ram[0x1100], 0xc3);
    EXPECT_EQ(run("a 0000 jr .low"), "");
    run("");
    EXPECT_EQ(montest::computer.ram[0x0000], 0x18);
    EXPECT_EQ(montest::computer.ram[0x0001], 0x0e);
}

// A condition follows only RET, a restart number only RST; a register
// after another mnemonic stays its operand.
TEST_F(MonZ80Text, ShapesDoNotSwallowOperands)
{
    struct {
        const char *line;
        const char *output;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a 1000 AND C", "", {0xa1}},
        {"a 1000 RET C", "", {0xd8}},
        {"a 1000 JP C, $1234", "", {0xda, 0x34, 0x12}},
        {"a 1000 JP NZ,AB12", "", {0xc2, 0x12, 0xab}},
        {"a 1000 DEC SP", "", {0x3b}},
        {"a 1000 LD SP,HL", "", {0xf9}},
        {"a 1000 LD SP, #$C000", "", {0x31, 0x00, 0xc0}},
        {"a 1000 RET B", "Instruction not valid.\n", {0x00}},
        {"a 1000 RST 39", "Instruction not valid.\n", {0x00}},
    };
    for (const auto &c : cases) {
        memset(&montest::computer.ram[0x1000], 0, 8);
        EXPECT_EQ(run(c.line), c.output) << c.line;
        run("");
        EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], c.bytes.data(), c.bytes.size()), 0) << c.line;
        EXPECT_EQ(montest::computer.ram[0x1000 + c.bytes.size()], 0) << c.line;
    }
}

// The 6502 keeps its own reading of a digit and a comma.
TEST_F(MonZ80Text, The6502ReadsItsOwnOperands)
{
    run("cpu 6502");
    EXPECT_EQ(run("a 1000 lda 1,x : stx 10,y : ldx 0,y"), "");
    const uint8_t expected[] = {0xb5, 0x01, 0x96, 0x10, 0xb6, 0x00};
    EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], expected, sizeof expected), 0);
}

} // namespace
