// The command lexer: states, number guessing, abbreviations, assembly lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib.h"
#include "monitor/mon-lexer.h"
#include "monitor/mon-state.h"

namespace {

// A scanned token in a form that can be compared and printed. The text is a copy, so it stays
// valid after the lexer's own string is freed. The value counts for the codes picked out in lex()
// and is 0 for the rest, which is why the tables below write 0 so often.
struct Tok {
    int code;
    int value;
    std::string text;
    bool operator==(const Tok &o) const { return code == o.code && value == o.value && text == o.text; }
};

// GoogleTest prints the tokens of a failed comparison through this operator. It has to stay in the
// namespace of Tok to be found.
std::ostream &operator<<(std::ostream &os, const Tok &t) { return os << "{" << t.code << "," << t.value << ",\"" << t.text << "\"}"; }

// The tokens of one line up to its end, scanned as a new command.
std::vector<Tok> lex(const std::string &line, bool assembly = false)
{
    // The newline yields the TRAIL that closes each expected list. mon_lexer_set_buffer() gets a
    // pointer without a length, so the end of the text has to be marked in the buffer itself, here
    // by two zero bytes.
    std::string buffer = line + "\n";
    buffer.push_back('\0');
    buffer.push_back('\0');
    // These settings are globals that outlive a line. Setting them before each scan keeps the
    // state left by one line from changing how the next one is read.
    mon_asm_mode = assembly ? 1 : 0;
    mon_lex_new_command = 1;
    mon_lex_assemble_command = 0;
    mon_lexer_set_buffer(buffer.c_str());
    std::vector<Tok> tokens;
    // TOK_END stops the loop and is not stored, so an expected list ends with TRAIL.
    for (;;) {
        MonToken t;
        mon_lexer_next(&t);
        if (t.code == TOK_END) {
            break;
        }
        // For these codes the value is part of the result. A guessed number is not among them:
        // "10" comes back as B_NUMBER_GUESS with its digits as text, while "1a" is settled at once
        // as H_NUMBER with the value 0x1a.
        bool has_value = t.code == H_NUMBER || t.code == D_NUMBER || t.code == O_NUMBER || t.code == B_NUMBER
                         || t.code == REGISTER || t.code == COMPARE_OP || t.code == RADIX_TYPE || t.code == TOGGLE
                         || t.code == MEM_OP || t.code == INPUT_SPEC;
        // A token without text has a null pointer, which must not reach the std::string
        // constructor, so it becomes "". The copy is made before the text is freed on the next
        // line.
        tokens.push_back({t.code, has_value ? t.value : 0, t.text ? t.text : ""});
        mem_free(t.text);
    }
    // The lexer must let go of the buffer before the local string is destroyed on return.
    mon_lexer_set_buffer(nullptr);
    mon_asm_mode = 0;
    return tokens;
}

// One input line and the complete list of tokens expected from it; a missing or extra token fails
// the comparison too.
struct Case {
    const char *line;
    std::vector<Tok> tokens;
};

// Scans a whole table in one mode. EXPECT_EQ does not stop at a mismatch, so one run shows all the
// lines that fail, each with its text.
void check(const std::vector<Case> &cases, bool assembly = false)
{
    for (const Case &c : cases) {
        EXPECT_EQ(lex(c.line, assembly), c.tokens) << "line: " << c.line;
    }
}

// The highest digit decides the guess: 0 and 1 give binary, up to 7 octal, 8 or 9 decimal, and a
// letter a-f makes the number hexadecimal for certain. A prefix settles the radix as well: &17 is
// 1*8+7 = 15 and %101 is 4+1 = 5.
TEST(MonLexer, NumbersAreGuessedByTheirDigits)
{
    check({
        {"m 10", {{CMD_MEM_DISPLAY, 0, ""}, {B_NUMBER_GUESS, 0, "10"}, {TRAIL, 0, ""}}},
        {"m 12", {{CMD_MEM_DISPLAY, 0, ""}, {O_NUMBER_GUESS, 0, "12"}, {TRAIL, 0, ""}}},
        {"m 19", {{CMD_MEM_DISPLAY, 0, ""}, {D_NUMBER_GUESS, 0, "19"}, {TRAIL, 0, ""}}},
        {"m 1a", {{CMD_MEM_DISPLAY, 0, ""}, {H_NUMBER, 0x1a, ""}, {TRAIL, 0, ""}}},
        {"m $ffd2", {{CMD_MEM_DISPLAY, 0, ""}, {H_NUMBER, 0xffd2, ""}, {TRAIL, 0, ""}}},
        {"m +99", {{CMD_MEM_DISPLAY, 0, ""}, {D_NUMBER, 99, ""}, {TRAIL, 0, ""}}},
        {"m &17", {{CMD_MEM_DISPLAY, 0, ""}, {O_NUMBER, 15, ""}, {TRAIL, 0, ""}}},
        {"m %101", {{CMD_MEM_DISPLAY, 0, ""}, {B_NUMBER, 5, ""}, {TRAIL, 0, ""}}},
    });
}

// D and B are hexadecimal digits as well as radix letters. "D" standing alone is the radix with
// value 2, but "d" is the number 0xd and "DD" is 0xdd.
TEST(MonLexer, RadixLettersOnlyUpperCaseAndAlone)
{
    check({
        {"m D 1000", {{CMD_MEM_DISPLAY, 0, ""}, {RADIX_TYPE, 2, ""}, {B_NUMBER_GUESS, 0, "1000"}, {TRAIL, 0, ""}}},
        {"m d", {{CMD_MEM_DISPLAY, 0, ""}, {H_NUMBER, 0xd, ""}, {TRAIL, 0, ""}}},
        {"m DD", {{CMD_MEM_DISPLAY, 0, ""}, {H_NUMBER, 0xdd, ""}, {TRAIL, 0, ""}}},
        {"radix B", {{CMD_RADIX, 0, ""}, {RADIX_TYPE, 4, ""}, {TRAIL, 0, ""}}},
    });
}

// A command word may run straight into its argument: "m1000" is "m" and 1000, and "mcx" is "mc"
// and x. In "zork" the z is taken as a command and the remaining letters come one by one, each
// with its character as the code, whereas "qqq" becomes a single BAD_CMD. After ";" a command word
// is expected again, so the m in "x;m" is CMD_MEM_DISPLAY.
TEST(MonLexer, AbbreviationsSplitOffTheirArgument)
{
    check({
        {"m1000", {{CMD_MEM_DISPLAY, 0, ""}, {B_NUMBER_GUESS, 0, "1000"}, {TRAIL, 0, ""}}},
        {"mcx", {{CMD_CHAR_DISPLAY, 0, ""}, {'x', 0, ""}, {TRAIL, 0, ""}}},
        {"mem", {{CMD_MEM_DISPLAY, 0, ""}, {TRAIL, 0, ""}}},
        {"qqq", {{BAD_CMD, 0, ""}, {TRAIL, 0, ""}}},
        {"zork", {{CMD_STEP, 0, ""}, {'o', 0, ""}, {'r', 0, ""}, {'k', 0, ""}, {TRAIL, 0, ""}}},
        {"?", {{CMD_HELP, 0, ""}, {TRAIL, 0, ""}}},
        {"x;m", {{CMD_EXIT, 0, ""}, {CMD_SEP, 0, ""}, {CMD_MEM_DISPLAY, 0, ""}, {TRAIL, 0, ""}}},
        {"@$", {{CMD_DISK, 0, ""}, {R_O_L, 0, "$"}, {TRAIL, 0, ""}}},
    });
}

// The command word decides how the rest is read. The file name after "load" runs to the last quote
// and so keeps the inner one, and "cd" takes the rest of the line with its blanks. Register names
// are upper case here: "r A=1" gives REGISTER 0, "r a=1" the plain character 'a'. The value of
// COMPARE_OP tells the operators apart: 5 is >=, 7 is && and 2 is !=.
TEST(MonLexer, StatesAfterTheCommandWord)
{
    check({
        {"load \"a \"b\" 8", {{CMD_LOAD, 0, ""}, {FILENAME, 0, "a \"b"}, {D_NUMBER_GUESS, 0, "8"}, {TRAIL, 0, ""}}},
        {"cd /tmp/x y", {{CMD_CHDIR, 0, ""}, {R_O_L, 0, "/tmp/x y"}, {TRAIL, 0, ""}}},
        {"bank c: rom", {{CMD_BANK, 0, ""}, {MEM_COMP, 0, ""}, {BANKNAME, 0, "rom"}, {TRAIL, 0, ""}}},
        {"cpu z80", {{CMD_CPU, 0, ""}, {CPUTYPE, 0, "z80"}, {TRAIL, 0, ""}}},
        {"> 1000 \"a b\" 1",
         {{CMD_ENTER_DATA, 0, ""}, {B_NUMBER_GUESS, 0, "1000"}, {STRING, 0, "a b"}, {B_NUMBER_GUESS, 0, "1"},
          {TRAIL, 0, ""}}},
        {"r PC=1000, A=1",
         {{CMD_REGISTERS, 0, ""}, {REGISTER, 3, ""}, {EQUALS, 0, ""}, {B_NUMBER_GUESS, 0, "1000"}, {REG_ASGN_SEP, 0, ""},
          {REGISTER, 0, ""}, {EQUALS, 0, ""}, {B_NUMBER_GUESS, 0, "1"}, {TRAIL, 0, ""}}},
        {"r a=1", {{CMD_REGISTERS, 0, ""}, {'a', 0, ""}, {EQUALS, 0, ""}, {B_NUMBER_GUESS, 0, "1"}, {TRAIL, 0, ""}}},
        {"break 8:1000 if .A >= 10 && (.X != 2)",
         {{CMD_BREAK, 0, ""}, {MEM_DISK8, 0, ""}, {B_NUMBER_GUESS, 0, "1000"}, {IF, 0, ""}, {REGISTER, 0, ""},
          {COMPARE_OP, 5, ""}, {B_NUMBER_GUESS, 0, "10"}, {COMPARE_OP, 7, ""}, {L_PAREN, 0, ""}, {REGISTER, 1, ""},
          {COMPARE_OP, 2, ""}, {O_NUMBER_GUESS, 0, "2"}, {R_PAREN, 0, ""}, {TRAIL, 0, ""}}},
        {"w store 10: 0", {{CMD_WATCH, 0, ""}, {MEM_OP, 1, ""}, {MEM_DISK10, 0, ""}, {O_NUMBER_GUESS, 0, "0"}, {TRAIL, 0, ""}}},
        {"al .loop_1 .x", {{CMD_ADD_LABEL, 0, ""}, {LABEL, 0, ".loop_1"}, {LABEL, 0, ".x"}, {TRAIL, 0, ""}}},
        {"sfx toggle", {{CMD_SIDEFX, 0, ""}, {TOGGLE, 2, ""}, {TRAIL, 0, ""}}},
    });
}

// The first word of an instruction is an opcode even if it could be a number, as "ff" shows, and
// after " : " the next word is an opcode again. The letter A depends on its place: behind "#" it
// is the number 10, as the operand of asl it is the register.
TEST(MonLexer, AssemblyLines)
{
    check(
        {
            {"ff", {{OPCODE, 0, "ff"}, {TRAIL, 0, ""}}},
            {"lda $ff", {{OPCODE, 0, "lda"}, {H_NUMBER, 0xff, ""}, {TRAIL, 0, ""}}},
            {"lda #A", {{OPCODE, 0, "lda"}, {ARG_IMMEDIATE, 0, ""}, {H_NUMBER, 10, ""}, {TRAIL, 0, ""}}},
            {"asl A", {{OPCODE, 0, "asl"}, {REG_A, 0, ""}, {TRAIL, 0, ""}}},
            {"asl a : nop", {{OPCODE, 0, "asl"}, {REG_A, 0, ""}, {INST_SEP, 0, ""}, {OPCODE, 0, "nop"}, {TRAIL, 0, ""}}},
            {"lda ($12),y",
             {{OPCODE, 0, "lda"}, {L_PAREN, 0, ""}, {H_NUMBER, 0x12, ""}, {R_PAREN, 0, ""}, {COMMA, 0, ""},
              {REG_Y, 0, ""}, {TRAIL, 0, ""}}},
            // the Z80's shapes are not 6502 text
            {"lda 1,x", {{OPCODE, 0, "lda"}, {B_NUMBER_GUESS, 0, "1"}, {COMMA, 0, ""}, {REG_X, 0, ""}, {TRAIL, 0, ""}}},
            {"jmp .loop", {{OPCODE, 0, "jmp"}, {LABEL, 0, ".loop"}, {TRAIL, 0, ""}}},
        },
        true);
}

// The Z80 mnemonics that carry their operands come as one word; what
// follows the comma of a shorter shape is an operand of its own.
TEST(MonLexer, Z80AssemblyShapes)
{
    // The lexer chooses the mnemonic shapes by the type of the current CPU, a global that lex()
    // does not set. It has to be changed before the table is scanned.
    mon_current_cpu.type_id = MON_CPU_Z80;
    // A shape that ends in a comma leaves its operand to the following tokens: "JP NZ,AB12" is the
    // opcode "JP NZ," and the number 0xab12. In "RST 38" the 38 belongs to the opcode and does not
    // appear as a number.
    check(
        {
            {"LD A,B", {{OPCODE, 0, "LD A,B"}, {TRAIL, 0, ""}}},
            {"LD A,(BC)", {{OPCODE, 0, "LD A,(BC)"}, {TRAIL, 0, ""}}},
            {"LD (HL),A", {{OPCODE, 0, "LD (HL),A"}, {TRAIL, 0, ""}}},
            {"LD (HL), #$12", {{OPCODE, 0, "LD (HL),"}, {ARG_IMMEDIATE, 0, ""}, {H_NUMBER, 0x12, ""}, {TRAIL, 0, ""}}},
            {"JR Z, $1000", {{OPCODE, 0, "JR Z,"}, {H_NUMBER, 0x1000, ""}, {TRAIL, 0, ""}}},
            {"BIT 7, B", {{OPCODE, 0, "BIT 7,"}, {REG_B, 0, ""}, {TRAIL, 0, ""}}},
            {"CALL Z, $1234", {{OPCODE, 0, "CALL Z,"}, {H_NUMBER, 0x1234, ""}, {TRAIL, 0, ""}}},
            {"CALL NZ, $1234", {{OPCODE, 0, "CALL NZ,"}, {H_NUMBER, 0x1234, ""}, {TRAIL, 0, ""}}},
            {"JP NZ, $1234", {{OPCODE, 0, "JP NZ,"}, {H_NUMBER, 0x1234, ""}, {TRAIL, 0, ""}}},
            {"JP NZ,AB12", {{OPCODE, 0, "JP NZ,"}, {H_NUMBER, 0xab12, ""}, {TRAIL, 0, ""}}},
            {"EX AF,AF'", {{OPCODE, 0, "EX AF,AF'"}, {TRAIL, 0, ""}}},
            {"ADD HL,BC", {{OPCODE, 0, "ADD HL,BC"}, {TRAIL, 0, ""}}},
            {"ex hl,(sp)", {{OPCODE, 0, "ex hl,(sp)"}, {TRAIL, 0, ""}}},
            {"OUT (BC),B", {{OPCODE, 0, "OUT (BC),B"}, {TRAIL, 0, ""}}},
            {"LD IXH,IXL", {{OPCODE, 0, "LD IXH,IXL"}, {TRAIL, 0, ""}}},
            {"LD B,IYH : NOP", {{OPCODE, 0, "LD B,IYH"}, {INST_SEP, 0, ""}, {OPCODE, 0, "NOP"}, {TRAIL, 0, ""}}},
            {"LD IYL, #$34", {{OPCODE, 0, "LD IYL,"}, {ARG_IMMEDIATE, 0, ""}, {H_NUMBER, 0x34, ""}, {TRAIL, 0, ""}}},
            {"LD A, (IX-$01)",
             {{OPCODE, 0, "LD A,"}, {L_PAREN, 0, ""}, {REG_IX, 0, ""}, {'-', 0, ""}, {H_NUMBER, 1, ""},
              {R_PAREN, 0, ""}, {TRAIL, 0, ""}}},
            {"RET NZ", {{OPCODE, 0, "RET NZ"}, {TRAIL, 0, ""}}},
            {"ret m : ret", {{OPCODE, 0, "ret m"}, {INST_SEP, 0, ""}, {OPCODE, 0, "ret"}, {TRAIL, 0, ""}}},
            {"RST 38", {{OPCODE, 0, "RST 38"}, {TRAIL, 0, ""}}},
            // only conditions follow RET, and a register stays a register
            {"RET X", {{OPCODE, 0, "RET"}, {REG_X, 0, ""}, {TRAIL, 0, ""}}},
            {"AND C", {{OPCODE, 0, "AND"}, {REG_C, 0, ""}, {TRAIL, 0, ""}}},
            {"INC SP", {{OPCODE, 0, "INC"}, {REG_SP, 0, ""}, {TRAIL, 0, ""}}},
            {"INC IXH", {{OPCODE, 0, "INC"}, {REG_IXH, 0, ""}, {TRAIL, 0, ""}}},
            {"PUSH bc", {{OPCODE, 0, "PUSH"}, {REG_BC, 0, ""}, {TRAIL, 0, ""}}},
            // two blanks are no shape
            {"LD  A,B",
             {{OPCODE, 0, "LD"}, {H_NUMBER, 10, ""}, {COMMA, 0, ""}, {REG_B, 0, ""}, {TRAIL, 0, ""}}},
        },
        true);
    // Back to the 6502 for the tests that run later in the same process. Failed expectations in
    // check() do not return from the test, so this line is still reached.
    mon_current_cpu.type_id = MON_CPU_6502;
}

// Columns start at 0. In "m 1000; d 2000" the separator is at 6; the blank behind it is column 0
// of the next command, so d is at 1, 2000 at 3 and the line end at 7.
TEST(MonLexer, ColumnsCountFromTheStartOfTheCommand)
{
    // The zero bytes are appended as characters. Written inside the literal they would be lost, as
    // the conversion from a C string stops at the first one.
    std::string buffer = std::string("m 1000; d 2000\n") + '\0' + '\0';
    mon_asm_mode = 0;
    mon_lex_new_command = 1;
    mon_lexer_set_buffer(buffer.c_str());
    std::vector<int> columns;
    for (;;) {
        MonToken t;
        mon_lexer_next(&t);
        mem_free(t.text);
        if (t.code == TOK_END) {
            break;
        }
        // The column is a plain number in the token, so it can be read after the text has been
        // freed.
        columns.push_back(t.column);
    }
    mon_lexer_set_buffer(nullptr);
    // m, 1000, ";", then d and 2000 counted afresh, and the line end
    EXPECT_EQ(columns, (std::vector<int>{0, 2, 6, 1, 3, 7}));
}

} // namespace
