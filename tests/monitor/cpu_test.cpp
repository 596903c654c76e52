// The disassembler and the assembler of both CPU types.
#include "monitor/mon-cpu.h"
#include "monitor/mon-labels.h"
#include "tests/monitor/montest.h"

using montest::MonitorTest;

namespace {

// Checks the monitor's disassembler and assembler against each other and against fixed text, for
// the 6502 and the Z80. Some tests type command lines through run() and compare the output; others
// call the formatting, lookup and assemble functions directly. Both routes meet in
// montest::computer.ram, where assembled bytes land and are compared. The current CPU type and the
// assembly mode outlast a single command, so tests that select the Z80 switch back to the 6502 at
// their end, and loops that type "a" lines send an empty line to leave assembly mode.
class MonCpu : public MonitorTest {
protected:
    // Clears the captured output after the poke and before the print, so the returned string holds
    // just this one disassembled line. Labels added earlier in the same test still apply.
    std::string disasm(std::initializer_list<int> bytes, uint16_t at = 0x1000)
    {
        poke(at, bytes);
        mon_capture_clear_output();
        mon_disasm_print_line(mon_new_addr(1, at));
        return mon_capture_output();
    }
};

TEST_F(MonCpu, DisassemblesWithLabelsAndPlusOne)
{
    // With no label at or just below the target the raw address is printed. A label one byte below
    // then gives ".before+1", and once the target has a label of its own, that exact match wins
    // over the neighbour.
    EXPECT_EQ(disasm({0x20, 0xd2, 0xff}), ".C:1000   20 D2 FF   JSR $FFD2\n");
    mon_label_add(mon_new_addr(1, 0xffd1), ".before");
    EXPECT_EQ(disasm({0x20, 0xd2, 0xff}), ".C:1000   20 D2 FF   JSR .before+1\n");
    mon_label_add(mon_new_addr(1, 0xffd2), ".chrout");
    EXPECT_EQ(disasm({0x20, 0xd2, 0xff}), ".C:1000   20 D2 FF   JSR .chrout\n");
    // A branch shows its target, not its offset: $FE is -2, counted from the next instruction at
    // $1002, which gives $1000.
    EXPECT_EQ(disasm({0xd0, 0xfe}), ".C:1000   D0 FE      BNE $1000\n");
    EXPECT_EQ(disasm({0xa9, 0x0a}), ".C:1000   A9 0A      LDA #$0A\n");
    EXPECT_EQ(disasm({0x0a}), ".C:1000   0A         ASL A\n");
    EXPECT_EQ(disasm({0xb1, 0x12}), ".C:1000   B1 12      LDA ($12),Y\n");
    EXPECT_EQ(disasm({0x6c, 0x34, 0x12}), ".C:1000   6C 34 12   JMP ($1234)\n");
}

TEST_F(MonCpu, DecimalForm)
{
    // The hex argument is 0 here, so operands come out without "#" or "$" and padded with blanks:
    // a byte to three columns (" 10"), a word to five (" 4096"). The text starts at the byte
    // column, without the ".C:1000" address part that the printed line has.
    struct {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{0xa9, 0x0a}, "A9 0A      LDA  10"},
        {{0xbd, 0x00, 0x10}, "BD 00 10   LDA  4096,X"},
        {{0xa1, 0x20}, "A1 20      LDA ( 32,X)"},
    };
    for (const auto &c : cases) {
        int length = 0;
        // A two-byte case has no element 2 in its vector, so the size is tested before the third
        // byte is read.
        EXPECT_STREQ(mon_disasm_format(1, 0x1000, c.bytes[0], c.bytes[1], c.bytes.size() > 2 ? c.bytes[2] : 0, 0, 0,
                                       &length),
                     c.text);
        EXPECT_EQ(length, static_cast<int>(c.bytes.size()));
    }
}

TEST_F(MonCpu, AssemblyModeAndItsErrors)
{
    // One instruction after "a" leaves the monitor in assembly mode, with the next address moved
    // past the two bytes just written. The lines below therefore need no "a" and continue from
    // $1002.
    std::string out = run("a 1000 lda #$01");
    EXPECT_EQ(out, "");
    EXPECT_EQ(mon_asm_mode, 1);
    char prompt[40];
    mon_build_prompt(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, ".1002  ");
    // Rejected instructions write nothing and keep both the mode and the address. The branch to
    // $1100 would need an offset of $1100 - $1004 = 252, beyond the 127 a signed byte allows; the
    // next line then assembles at $1002 as if neither had been typed.
    EXPECT_EQ(run("lda #$1234"), "Instruction not valid.\n");
    EXPECT_EQ(run("bne $1100"), "Branch offset too large.\n");
    EXPECT_EQ(run("bne $1002"), "");
    // "A" is read by what the instruction accepts: ASL takes it as the accumulator ($0A), while
    // "lda #A" and "lda A" take it as the hexadecimal number 10, giving A9 0A and A5 0A. JMP has
    // no zero page form, so $10 is widened to the word 10 00.
    EXPECT_EQ(run("asl A"), "");
    EXPECT_EQ(run("lda #A"), "");
    EXPECT_EQ(run("jmp $10"), "");
    EXPECT_EQ(run("lda A"), "");
    EXPECT_EQ(run(""), "");
    EXPECT_EQ(mon_asm_mode, 0);
    // The accepted lines add up to 2+2+1+2+3+2 = 12 bytes, which is why the ordinary prompt
    // afterwards stands at $100c.
    const uint8_t expected[] = {0xa9, 0x01, 0xd0, 0xfe, 0x0a, 0xa9, 0x0a, 0x4c, 0x10, 0x00, 0xa5, 0x0a};
    EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], expected, sizeof expected), 0);
    mon_build_prompt(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, "(C:$100c) ");
}

TEST_F(MonCpu, AnInstructionListLeavesAssemblyMode)
{
    // Several instructions separated by colons are assembled in one go and the mode ends with the
    // line, unlike the single instruction in the test above.
    EXPECT_EQ(run("a 2000 ldx #0 : inx : rts"), "");
    EXPECT_EQ(mon_asm_mode, 0);
    const uint8_t expected[] = {0xa2, 0x00, 0xe8, 0x60};
    EXPECT_EQ(memcmp(&montest::computer.ram[0x2000], expected, sizeof expected), 0);
    // An address alone just opens assembly mode. There "m 1000" is read as an instruction, and a
    // syntax error closes the mode, whereas a well-formed but impossible instruction such as "lda
    // #$1234" keeps it open.
    EXPECT_EQ(run("a 3000"), "");
    EXPECT_EQ(mon_asm_mode, 1);
    EXPECT_EQ(run("m 1000"), "ERROR -- Wrong syntax:\n  m 1000\n  ^\n");
    EXPECT_EQ(mon_asm_mode, 0);
}

TEST_F(MonCpu, Z80AssemblyAndItsLimits)
{
    run("cpu z80");
    // "JP $10" is the one rejected item: a byte operand is not widened for the Z80 as it is for
    // the 6502 JMP. The list carries on after the error and the failed item takes no space, so C3
    // 34 12 follows directly on 01 34 12.
    EXPECT_EQ(run("a 1000 LD A,B : LD BC, #$1234 : JP $10 : JP $1234 : BIT 7, (HL) : LD ($1234),HL"),
              "Instruction not valid.\n");
    const uint8_t expected[] = {0x78, 0x01, 0x34, 0x12, 0xc3, 0x34, 0x12, 0xcb, 0x7e, 0x22, 0x34, 0x12};
    EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], expected, sizeof expected), 0);
    run("cpu 6502");
}

TEST_F(MonCpu, Z80PrefixGroups)
{
    run("cpu z80");
    // Displacements are signed bytes: $FE shows as -$02 and $80 as -$80. A prefix that does not
    // change the instruction still counts towards the length, as DD EB is two bytes of EX DE,HL.
    // The instruction text starts at column 11 for up to three bytes and at column 12 for four,
    // which the tests below rely on when they cut it out.
    struct {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{0xdd, 0x21, 0x34, 0x12}, "DD 21 34 12 LD IX, #$1234"},
        {{0xfd, 0x22, 0x34, 0x12}, "FD 22 34 12 LD ($1234),IY"},
        {{0xdd, 0x7e, 0x05}, "DD 7E 05   LD A, (IX+$05)"},
        {{0xdd, 0x66, 0xfe}, "DD 66 FE   LD H, (IX-$02)"},
        {{0xfd, 0x75, 0x7f}, "FD 75 7F   LD (IY+$7F),L"},
        {{0xdd, 0x77, 0x80}, "DD 77 80   LD (IX-$80),A"},
        {{0xdd, 0x36, 0x05, 0x12}, "DD 36 05 12 LD (IX+$05),#$12"},
        {{0xfd, 0x34, 0x01}, "FD 34 01   INC (IY+$01)"},
        {{0xdd, 0xbe, 0x00}, "DD BE 00   CP (IX+$00)"},
        {{0xfd, 0x24}, "FD 24      INC IYH"},
        {{0xdd, 0x09}, "DD 09      ADD IX,BC"},
        {{0xdd, 0xe9}, "DD E9      LD PC,IX"},
        {{0xfd, 0xf9}, "FD F9      LD SP,IY"},
        {{0xdd, 0xeb}, "DD EB      EX DE,HL"},
        {{0xcb, 0x46}, "CB 46      BIT 0, (HL)"},
        {{0xcb, 0x3f}, "CB 3F      SRL A"},
        {{0xed, 0xb0}, "ED B0      LDIR"},
        {{0x10, 0xfe}, "10 FE      DJNZ $1000"},
        {{0x3a, 0x00, 0xc0}, "3A 00 C0   LD A, ($C000)"},
    };
    for (const auto &c : cases) {
        // Zero-filled, so that the bytes beyond a short case are defined when all four are passed
        // on.
        uint8_t b[4] = {};
        for (size_t i = 0; i < c.bytes.size(); i++) {
            b[i] = c.bytes[i];
        }
        int length = 0;
        EXPECT_STREQ(mon_disasm_format(1, 0x1000, b[0], b[1], b[2], b[3], 1, &length), c.text);
        EXPECT_EQ(length, static_cast<int>(c.bytes.size()));
    }
    run("cpu 6502");
}

// Where in the assembler's search a byte sequence's row lies.
int search_order(const uint8_t *bytes, bool z80)
{
    if (!z80) {
        return bytes[0];
    }
    // The groups are ranked main, CB, DD, ED, FD, each 0x100 apart, so a prefixed row ranks after
    // the whole main table. DD EB gives 0x2eb and plain EB gives 0xeb, which makes EB the earlier
    // of two rows that read alike.
    switch (bytes[0]) {
    case 0xcb:
        return 0x100 + bytes[1];
    case 0xdd:
        return 0x200 + bytes[1];
    case 0xed:
        return 0x300 + bytes[1];
    case 0xfd:
        return 0x400 + bytes[1];
    default:
        return bytes[0];
    }
}

// Every opcode disassembled and assembled again gives its own bytes back;
// where an earlier row of the search has the same mnemonic and mode (the
// unofficial NOOPs and JAMs, a prefixed row equal to a main one), the
// assembler gives that earlier row, which disassembles alike.
void round_trip(const MonitorCpuType &cpu, int prefix)
{
    bool z80 = cpu.type_id == MON_CPU_Z80;
    for (int op = 0; op < 256; op++) {
        uint8_t b[4];
        // A prefix of 0 stands for the main group, with the opcode in the first byte; otherwise
        // the opcode is second. In both layouts the bytes 34 12 follow the opcode, so a word
        // operand reads as $1234.
        if (prefix) {
            b[0] = static_cast<uint8_t>(prefix);
            b[1] = static_cast<uint8_t>(op);
            b[2] = 0x34;
            b[3] = 0x12;
        } else {
            b[0] = static_cast<uint8_t>(op);
            b[1] = 0x34;
            b[2] = 0x12;
            b[3] = 0x00;
        }
        if (z80 && (prefix == 0xdd || prefix == 0xfd) && op == 0xcb) {
            continue; // the indexed bit group, its own round trip below
        }
        if (z80 && !prefix && (op == 0xcb || op == 0xdd || op == 0xed || op == 0xfd)) {
            continue; // a prefix, its group's own pass
        }
        const MonOpcodeRow *row = cpu.opcode_info(b[0], b[1], b[2], b[3]);
        // Rows without a mnemonic and rows that only mark a prefix name no instruction that could
        // be assembled.
        if (!row->mnemonic[0] || strncmp(row->mnemonic, "PFX_", 4) == 0) {
            continue;
        }
        int length = cpu.mode_length(row->mode, b[0], b[1]);
        // The prefix and opcode are not operand bytes: DD 21 34 12 has length 4, leaving 2, so the
        // value is 0x1234.
        int operand_bytes = length - (prefix ? 2 : 1);
        int value = operand_bytes == 2 ? 0x1234 : operand_bytes == 1 ? 0x34 : 0;
        // The assembler is given the branch target and works out the offset itself, so passing the
        // raw 0x34 would not reproduce the byte.
        if (row->mode == ASM_ADDR_MODE_RELATIVE) {
            value = 0x1000 + 2 + 0x34; // the target of offset $34 from $1000
        }
        // This range test needs the indexed modes to stay next to each other in the enumeration,
        // from ASM_ADDR_MODE_IX_DISP to ASM_ADDR_MODE_IY_DISP_IMM.
        if (row->mode >= ASM_ADDR_MODE_IX_DISP && row->mode <= ASM_ADDR_MODE_IY_DISP_IMM) {
            value = 0x34 | (0x12 << ASM_OPERAND_IMM_SHIFT); // displacement $34, immediate byte $12
        }
        // Clearing the memory keeps bytes of the previous opcode from passing as a match.
        // assemble() takes no address, so mon_asm_addr must be set before each call.
        memset(&montest::computer.ram[0x1000], 0, 8);
        mon_asm_addr = mon_new_addr(1, 0x1000);
        // Mode and operand travel in one integer, with the mode from bit 16 upwards.
        int written = cpu.assemble(row->mnemonic, (row->mode << 16) | value);
        const uint8_t *out = &montest::computer.ram[0x1000];
        std::string where = std::to_string(prefix) + ":" + std::to_string(op) + " " + row->mnemonic;
        if (written == length && memcmp(out, b, static_cast<size_t>(length)) == 0) {
            continue;
        }
        // The bytes differ, which is accepted only for an equivalent row: same mnemonic, same
        // mode, a length that fits that row, and a strictly earlier place in the search. The
        // length may differ from the original's, as when a prefixed row gives way to an unprefixed
        // one.
        const MonOpcodeRow *again = cpu.opcode_info(out[0], out[1], out[2], out[3]);
        EXPECT_STREQ(again->mnemonic, row->mnemonic) << where;
        EXPECT_EQ(again->mode, row->mode) << where;
        EXPECT_EQ(written, cpu.mode_length(again->mode, out[0], out[1])) << where;
        EXPECT_LT(search_order(out, z80), search_order(b, z80)) << where;
    }
}

TEST_F(MonCpu, RoundTripEvery6502Opcode) { round_trip(cpu6502, 0); }

TEST_F(MonCpu, RoundTripEveryZ80OpcodeOfEveryPrefixGroup)
{
    mon_cpu_command("z80");
    for (int prefix : {0, 0xcb, 0xdd, 0xed, 0xfd}) {
        round_trip(cpuz80, prefix);
    }
    mon_cpu_command("6502");
}

// The indexed bit, rotate and shift group, DD CB d op and FD CB d op: four
// bytes, the displacement third and shown signed, the opcode last.
TEST_F(MonCpu, Z80IndexedBitGroupShowsTheDisplacement)
{
    run("cpu z80");
    // The low three bits of the last byte pick the register that gets a copy, and 6 means none:
    // $06 is RLC (IX+$05), $00 adds ",B", and $BC is RES 7 with register 4, H. BIT stores no
    // result, so $40 and $46 read the same. With hex 0 the displacement is a signed decimal
    // without padding, $80 giving -128.
    struct {
        std::vector<uint8_t> bytes;
        int hex;
        const char *text;
    } cases[] = {
        {{0xdd, 0xcb, 0x05, 0x06}, 1, "DD CB 05 06 RLC (IX+$05)"},
        {{0xfd, 0xcb, 0xfe, 0x3e}, 1, "FD CB FE 3E SRL (IY-$02)"},
        {{0xdd, 0xcb, 0x00, 0x36}, 1, "DD CB 00 36 SLL (IX+$00)"},
        {{0xdd, 0xcb, 0x05, 0x46}, 1, "DD CB 05 46 BIT 0, (IX+$05)"},
        {{0xfd, 0xcb, 0x7f, 0x7e}, 1, "FD CB 7F 7E BIT 7, (IY+$7F)"},
        {{0xdd, 0xcb, 0x80, 0x86}, 1, "DD CB 80 86 RES 0, (IX-$80)"},
        {{0xfd, 0xcb, 0x10, 0xfe}, 1, "FD CB 10 FE SET 7, (IY+$10)"},
        // the forms that also copy the result into a register
        {{0xdd, 0xcb, 0x05, 0x00}, 1, "DD CB 05 00 RLC (IX+$05),B"},
        {{0xfd, 0xcb, 0x05, 0x1d}, 1, "FD CB 05 1D RR (IY+$05),L"},
        {{0xdd, 0xcb, 0xff, 0xc7}, 1, "DD CB FF C7 SET 0, (IX-$01),A"},
        {{0xfd, 0xcb, 0x01, 0xbc}, 1, "FD CB 01 BC RES 7, (IY+$01),H"},
        // a BIT with a register field is the plain BIT
        {{0xdd, 0xcb, 0x05, 0x40}, 1, "DD CB 05 40 BIT 0, (IX+$05)"},
        {{0xdd, 0xcb, 0x05, 0x06}, 0, "DD CB 05 06 RLC (IX+5)"},
        {{0xfd, 0xcb, 0xfe, 0x56}, 0, "FD CB FE 56 BIT 2, (IY-2)"},
        {{0xdd, 0xcb, 0x80, 0x02}, 0, "DD CB 80 02 RLC (IX-128),D"},
    };
    for (const auto &c : cases) {
        int length = 0;
        EXPECT_STREQ(mon_disasm_format(1, 0x1000, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], c.hex, &length),
                     c.text);
        EXPECT_EQ(length, 4) << c.text;
    }
    run("cpu 6502");
}

// Every byte pattern of both groups, written as the disassembler shows it
// and typed back after "a", gives the same four bytes; a BIT with a
// register field gives the documented BIT, which shows alike.
TEST_F(MonCpu, Z80IndexedBitGroupRoundTripsThroughTheText)
{
    run("cpu z80");
    for (int prefix : {0xdd, 0xfd}) {
        for (int op = 0; op < 256; op++) {
            // Covers zero, a small positive value, both ends of the signed range (+127 and -128)
            // and -2.
            for (int d : {0x00, 0x05, 0x7f, 0x80, 0xfe}) {
                uint8_t b[4] = {static_cast<uint8_t>(prefix), 0xcb, static_cast<uint8_t>(d), static_cast<uint8_t>(op)};
                int length = 0;
                std::string text = mon_disasm_format(1, 0x1000, b[0], b[1], b[2], b[3], 1, &length);
                ASSERT_EQ(length, 4) << text;
                // Four hex pairs with their blanks take 12 columns, so the instruction starts at
                // index 12.
                std::string instruction = text.substr(12);
                memset(&montest::computer.ram[0x1000], 0, 8);
                std::string line = "a 1000 " + instruction;
                EXPECT_EQ(run(line.c_str()), "") << line;
                // The empty line ends the assembly mode opened by the "a" line, so the next round
                // starts as a command again.
                run("");
                const uint8_t *out = &montest::computer.ram[0x1000];
                // Only four bytes may be written; the fifth was cleared above and must stay 0.
                EXPECT_EQ(montest::computer.ram[0x1004], 0) << line;
                bool is_bit = op >= 0x40 && op < 0x80;
                // For BIT the register field is replaced by 6, so $5D comes back as $5E. Other
                // opcodes keep all their bits, since there the field chooses the copy register.
                uint8_t want = is_bit ? static_cast<uint8_t>((op & ~7) | 6) : static_cast<uint8_t>(op);
                EXPECT_EQ(out[0], b[0]) << line;
                EXPECT_EQ(out[1], 0xcb) << line;
                EXPECT_EQ(out[2], b[2]) << line;
                EXPECT_EQ(out[3], want) << line;
                int again = 0;
                std::string back = mon_disasm_format(1, 0x1000, out[0], out[1], out[2], out[3], 1, &again);
                EXPECT_EQ(back.substr(12), instruction) << line;
            }
        }
    }
    run("cpu 6502");
}

// The same through the assembler's own interface: each row with its mode
// and a displacement gives its bytes back.
TEST_F(MonCpu, Z80IndexedBitGroupRoundTripsThroughTheAssembler)
{
    mon_cpu_command("z80");
    for (int prefix : {0xdd, 0xfd}) {
        for (int op = 0; op < 256; op++) {
            for (int d : {-128, -1, 0, 1, 127}) {
                uint8_t b[4] = {static_cast<uint8_t>(prefix), 0xcb, static_cast<uint8_t>(d), static_cast<uint8_t>(op)};
                const MonOpcodeRow *row = cpuz80.opcode_info(b[0], b[1], b[2], b[3]);
                ASSERT_EQ(cpuz80.mode_length(row->mode, b[0], b[1]), 4);
                memset(&montest::computer.ram[0x1000], 0, 8);
                mon_asm_addr = mon_new_addr(1, 0x1000);
                // Masking keeps the sign bits of a negative displacement out of the mode: -1
                // becomes 0xffff and -128 becomes 0xff80, both below bit 16.
                int written = cpuz80.assemble(row->mnemonic, (row->mode << 16) | (d & 0xffff));
                EXPECT_EQ(written, 4);
                const uint8_t *out = &montest::computer.ram[0x1000];
                const MonOpcodeRow *again = cpuz80.opcode_info(out[0], out[1], out[2], out[3]);
                std::string where = std::to_string(prefix) + ":" + std::to_string(op) + " " + row->mnemonic;
                // Compares prefix, $CB and displacement only; the opcode byte is judged separately
                // because a BIT may return with its register field set to 6.
                EXPECT_EQ(memcmp(out, b, 3), 0) << where;
                EXPECT_STREQ(again->mnemonic, row->mnemonic) << where;
                EXPECT_EQ(again->mode, row->mode) << where;
                if (out[3] != op) {
                    EXPECT_TRUE(op >= 0x40 && op < 0x80 && out[3] == ((op & ~7) | 6)) << where;
                }
            }
        }
    }
    mon_cpu_command("6502");
}

TEST_F(MonCpu, Z80IndexedOperandsAsTyped)
{
    run("cpu z80");
    // A bare (IX) means displacement 0. The accepted range is -$80 to +$7F, so +$80 and -$81 are
    // refused. Refused lines expect four zero bytes, meaning nothing was written. Short
    // instructions are padded with zeros to four entries because the comparison below reads four
    // bytes from each vector.
    struct {
        const char *line;
        const char *output;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a 1000 RLC (IX+$05)", "", {0xdd, 0xcb, 0x05, 0x06}},
        {"a 1000 BIT 0, (IX)", "", {0xdd, 0xcb, 0x00, 0x46}},
        {"a 1000 RLC (IY)", "", {0xfd, 0xcb, 0x00, 0x06}},
        {"a 1000 RLC (IX),B", "", {0xdd, 0xcb, 0x00, 0x00}},
        {"a 1000 SET 7,(IY-$80)", "", {0xfd, 0xcb, 0x80, 0xfe}},
        {"a 1000 set 0, (iy+1),a", "", {0xfd, 0xcb, 0x01, 0xc7}},
        {"a 1000 SRA (IX - 2)", "", {0xdd, 0xcb, 0xfe, 0x2e}},
        // the number after the sign goes by the default radix; "+" makes it decimal
        {"a 1000 RL (IX+10)", "", {0xdd, 0xcb, 0x10, 0x16}},
        {"a 1000 RL (IX++10)", "", {0xdd, 0xcb, 0x0a, 0x16}},
        {"a 1000 RES 1, (IX+%101)", "", {0xdd, 0xcb, 0x05, 0x8e}},
        {"a 1000 RLC (IX+$80)", "Displacement out of range.\n", {0, 0, 0, 0}},
        {"a 1000 RLC (IY-$81)", "Displacement out of range.\n", {0, 0, 0, 0}},
        {"a 1000 BIT 0, (IX+5),B", "Instruction not valid.\n", {0, 0, 0, 0}},
        // the indexed forms of the main group
        {"a 1000 LD A,(IX+$05)", "", {0xdd, 0x7e, 0x05, 0}},
        {"a 1000 LD A,(IX)", "", {0xdd, 0x7e, 0x00, 0}},
        {"a 1000 ld e,(iy)", "", {0xfd, 0x5e, 0x00, 0}},
        {"a 1000 ld (iy),a", "", {0xfd, 0x77, 0x00, 0}},
        {"a 1000 LD (IY-2),B", "", {0xfd, 0x70, 0xfe, 0}},
        {"a 1000 LD (IX),L", "", {0xdd, 0x75, 0x00, 0}},
        {"a 1000 LD (IX+$7F),#$12", "", {0xdd, 0x36, 0x7f, 0x12}},
        {"a 1000 LD (IY),#$34", "", {0xfd, 0x36, 0x00, 0x34}},
        {"a 1000 INC (IY+1)", "", {0xfd, 0x34, 0x01, 0}},
        {"a 1000 CP (IX)", "", {0xdd, 0xbe, 0x00, 0}},
        {"a 1000 LD (IX+5),#$1234", "Instruction not valid.\n", {0, 0, 0, 0}},
        {"a 1000 LD A,(IX+$80)", "Displacement out of range.\n", {0, 0, 0, 0}},
        {"a 1000 RLC (IX+5),X", "ERROR -- Wrong syntax:\n  a 1000 RLC (IX+5),X\n                   ^\n", {0, 0, 0, 0}},
        {"a 1000 RLC (IX+),B", "ERROR -- Unexpected token:\n  a 1000 RLC (IX+),B\n                 ^\n", {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        memset(&montest::computer.ram[0x1000], 0, 8);
        EXPECT_EQ(run(c.line), c.output) << c.line;
        run("");
        EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], c.bytes.data(), 4), 0) << c.line;
        EXPECT_EQ(montest::computer.ram[0x1004], 0) << c.line;
    }
    run("cpu 6502");
}

// Every indexed row of the DD and FD groups, as the disassembler shows it,
// typed back gives its bytes.
TEST_F(MonCpu, Z80IndexedMainGroupRoundTripsThroughTheText)
{
    run("cpu z80");
    int indexed = 0;
    for (int prefix : {0xdd, 0xfd}) {
        for (int op = 0; op < 256; op++) {
            // $FB is displacement -5 and $42 the immediate byte, so a swap of the two or a lost
            // sign would show in the comparison.
            uint8_t b[4] = {static_cast<uint8_t>(prefix), static_cast<uint8_t>(op), 0xfb, 0x42};
            const MonOpcodeRow *row = cpuz80.opcode_info(b[0], b[1], b[2], b[3]);
            // The $CB opcode leads to the indexed bit group, tested above; modes below
            // ASM_ADDR_MODE_IX_DISP have no displacement.
            if (op == 0xcb || row->mode < ASM_ADDR_MODE_IX_DISP) {
                continue;
            }
            indexed++;
            int length = 0;
            std::string text = mon_disasm_format(1, 0x1000, b[0], b[1], b[2], b[3], 1, &length);
            // Opcode $36, LD (IX+d),n, is the only one here with an immediate byte after the
            // displacement, hence four bytes and a text that starts one column later.
            EXPECT_EQ(length, op == 0x36 ? 4 : 3) << text;
            std::string instruction = text.substr(length == 4 ? 12 : 11);
            memset(&montest::computer.ram[0x1000], 0, 8);
            std::string line = "a 1000 " + instruction;
            EXPECT_EQ(run(line.c_str()), "") << line;
            run("");
            EXPECT_EQ(memcmp(&montest::computer.ram[0x1000], b, static_cast<size_t>(length)), 0) << line;
            EXPECT_EQ(montest::computer.ram[0x1000 + length], 0) << line;
        }
    }
    // INC, DEC, LD (IX+d),n, seven loads each way, eight arithmetic rows
    EXPECT_EQ(indexed, 2 * (2 + 1 + 7 + 7 + 8));
    run("cpu 6502");
}

// "a" and "d" with the indexed group, as the user sees them.
TEST_F(MonCpu, Z80IndexedGroupTranscript)
{
    run("cpu z80");
    // The five instructions take 4+4+4+3+1 = 16 bytes, filling $2000 to $200f, and the end address
    // given to "d" is included.
    EXPECT_EQ(run("a 2000 RLC (IX+$05) : BIT 3, (IY-$02) : SET 0, (IX+$10),A : LD A,(IX-1) : LD A,B"), "");
    EXPECT_EQ(run("d 2000 200f"), ".C:2000   DD CB 05 06 RLC (IX+$05)\n"
                                  ".C:2004   FD CB FE 5E BIT 3, (IY-$02)\n"
                                  ".C:2008   DD CB 10 C7 SET 0, (IX+$10),A\n"
                                  ".C:200c   DD 7E FF   LD A, (IX-$01)\n"
                                  ".C:200f   78         LD A,B\n");
    EXPECT_EQ(run("a 3000"), "");
    char prompt[40];
    mon_build_prompt(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, ".3000  ");
    EXPECT_EQ(run("SRL (IY+$7F)"), "");
    mon_build_prompt(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, ".3004  ");
    // The refused displacement leaves the address at $3004, so the RES typed next lands right
    // behind the SRL.
    EXPECT_EQ(run("RR (IX+$100)"), "Displacement out of range.\n");
    mon_build_prompt(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, ".3004  ");
    EXPECT_EQ(run("RES 4, (IX-1),E"), "");
    EXPECT_EQ(run(""), "");
    EXPECT_EQ(run("d 3000 3007"), ".C:3000   FD CB 7F 3E SRL (IY+$7F)\n"
                                  ".C:3004   DD CB FF A3 RES 4, (IX-$01),E\n");
    run("cpu 6502");
}

// The same through the text: every 6502 instruction as the disassembler
// writes it, typed after "a", assembles to the same bytes (or to the
// earlier row with the same text).
TEST_F(MonCpu, Every6502InstructionTypedBackAssemblesAlike)
{
    for (int op = 0; op < 256; op++) {
        uint8_t b[3] = {static_cast<uint8_t>(op), 0x34, 0x12};
        int length = 0;
        std::string text = mon_disasm_format(1, 0x1000, b[0], b[1], b[2], 0, 1, &length);
        // No 6502 instruction is longer than three bytes, so the text always starts at column 11.
        std::string instruction = text.substr(11);
        memset(&montest::computer.ram[0x1000], 0, 4);
        std::string line = "a 1000 " + instruction;
        EXPECT_EQ(run(line.c_str()), "") << line;
        run("");
        int again = 0;
        const uint8_t *out = &montest::computer.ram[0x1000];
        std::string back = mon_disasm_format(1, 0x1000, out[0], out[1], out[2], 0, 1, &again);
        EXPECT_EQ(back.substr(11), instruction) << line;
        EXPECT_EQ(again, length) << line;
        // Where several opcodes share one text the assembler picks the lowest, so the result may
        // be below op but not above it.
        EXPECT_LE(out[0], op) << line;
    }
}

TEST_F(MonCpu, RegisterListsOfBothTypes)
{
    // N and Z are kept as source values, not as flag bits: $80 sets N and a Z source of 0 sets Z.
    // With the $04 of the status byte and bit 5 this gives 128+32+4+2 = 166, shown both as FL and
    // as the flags row.
    montest::computer.regs = CpuRegs6502{0x1234, 0x11, 0x22, 0x33, 0xfd, 0x04, 0x80, 0x00};
    montest::computer.ram[1] = 0x37;
    MonitorRegister *list = mon_get_register_list(1);
    std::string names;
    for (MonitorRegister *r = list; r; r = r->next) {
        names += std::string(r->name) + "=" + std::to_string(r->value) + "/" + std::to_string(r->size) +
                 (r->show_as_flags ? "f " : " ");
    }
    // The rows 00 and 01 come from memory: the $37 stored at address 1 appears as 55.
    EXPECT_EQ(names, "PC=4660/16 AC=17/8 XR=34/8 YR=51/8 SP=253/8 00=0/8 01=55/8 FL=166/8 NV-BDIZC=166/8f ");
    // the flags written back: N and Z go to their sources
    for (MonitorRegister *r = list; r; r = r->next) {
        if (strcmp(r->name, "NV-BDIZC") == 0) {
            r->value = 0x01;
        }
        if (strcmp(r->name, "AC") == 0) {
            r->value = 0x99;
        }
    }
    cpu6502.set_register_list(list, 1);
    // The caller owns the list and frees it through its head, after set_register_list() has read
    // the edited values.
    mem_free(list);
    EXPECT_EQ(montest::computer.regs.a, 0x99);
    EXPECT_EQ(cpu6502.get_register(1, 5), 0x01);
    MonitorRegister *drive = mon_get_register_list(2);
    int count = 0;
    for (MonitorRegister *r = drive; r; r = r->next) {
        count++;
    }
    // The nine rows of the computer's list less 00 and 01.
    EXPECT_EQ(count, 7) << "no 00 and 01 for a drive";
    mem_free(drive);
    mon_cpu_command("z80");
    MonitorRegister *z80 = mon_get_register_list(1);
    count = 0;
    for (MonitorRegister *r = z80; r; r = r->next) {
        count++;
    }
    EXPECT_EQ(count, 14);
    mem_free(z80);
    mon_cpu_command("6502");
}

TEST_F(MonCpu, DisassembleCommandMovesTheDot)
{
    poke(0x1000, {0xea, 0xea, 0x4c, 0x00, 0x10});
    EXPECT_EQ(run("d 1000 1004"), ".C:1000   EA         NOP\n.C:1001   EA         NOP\n.C:1002   4C 00 10   JMP $1000\n");
    // Without an address "d" goes on behind the last instruction shown, the JMP at $1002 to $1004.
    // Only the address part is compared, since the test does not set what lies at $1005.
    std::string out = run("d");
    EXPECT_EQ(out.substr(0, 10), ".C:1005   ");
}

} // namespace
