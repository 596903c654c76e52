/*
 * CPU types: opcode tables, the disassembler and assembler, and the
 * register views of the 6502 family and the Z80.
 *
 * --- tables        the 6502 table, the Z80 main table and its prefix groups,
 *                   with the indexed bit group DD CB d op / FD CB d op
 * --- 6502 type     lengths, assembler, registers
 * --- Z80 type      lengths, assembler, registers
 * --- disassembler  one instruction, a line with its label, the command
 * --- CPU types     the list given to mon_init, the cpu command
 */
#include "monitor/mon-cpu.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "core/lib.h"
#include "core/log.h"
#include "machine/maincpu.h"
#include "monitor/mon-labels.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "z80/z80.h"

// --- tables

// clang-format off
static const MonOpcodeRow opcodes_6502[256] = {
    /* 0x */ {"BRK", 0}, {"ORA", 10}, {"JAM", 0}, {"SLO", 10}, {"NOOP", 3}, {"ORA", 3}, {"ASL", 3}, {"SLO", 3}, {"PHP", 0}, {"ORA", 2}, {"ASL", 1}, {"ANC", 2}, {"NOOP", 6}, {"ORA", 6}, {"ASL", 6}, {"SLO", 6},
    /* 1x */ {"BPL", 12}, {"ORA", 11}, {"JAM", 0}, {"SLO", 11}, {"NOOP", 4}, {"ORA", 4}, {"ASL", 4}, {"SLO", 4}, {"CLC", 0}, {"ORA", 8}, {"NOOP", 0}, {"SLO", 8}, {"NOOP", 7}, {"ORA", 7}, {"ASL", 7}, {"SLO", 7},
    /* 2x */ {"JSR", 6}, {"AND", 10}, {"JAM", 0}, {"RLA", 10}, {"BIT", 3}, {"AND", 3}, {"ROL", 3}, {"RLA", 3}, {"PLP", 0}, {"AND", 2}, {"ROL", 1}, {"ANC", 2}, {"BIT", 6}, {"AND", 6}, {"ROL", 6}, {"RLA", 6},
    /* 3x */ {"BMI", 12}, {"AND", 11}, {"JAM", 0}, {"RLA", 11}, {"NOOP", 4}, {"AND", 4}, {"ROL", 4}, {"RLA", 4}, {"SEC", 0}, {"AND", 8}, {"NOOP", 0}, {"RLA", 8}, {"NOOP", 7}, {"AND", 7}, {"ROL", 7}, {"RLA", 7},
    /* 4x */ {"RTI", 0}, {"EOR", 10}, {"JAM", 0}, {"SRE", 10}, {"NOOP", 3}, {"EOR", 3}, {"LSR", 3}, {"SRE", 3}, {"PHA", 0}, {"EOR", 2}, {"LSR", 1}, {"ASR", 2}, {"JMP", 6}, {"EOR", 6}, {"LSR", 6}, {"SRE", 6},
    /* 5x */ {"BVC", 12}, {"EOR", 11}, {"JAM", 0}, {"SRE", 11}, {"NOOP", 4}, {"EOR", 4}, {"LSR", 4}, {"SRE", 4}, {"CLI", 0}, {"EOR", 8}, {"NOOP", 0}, {"SRE", 8}, {"NOOP", 7}, {"EOR", 7}, {"LSR", 7}, {"SRE", 7},
    /* 6x */ {"RTS", 0}, {"ADC", 10}, {"JAM", 0}, {"RRA", 10}, {"NOOP", 3}, {"ADC", 3}, {"ROR", 3}, {"RRA", 3}, {"PLA", 0}, {"ADC", 2}, {"ROR", 1}, {"ARR", 2}, {"JMP", 9}, {"ADC", 6}, {"ROR", 6}, {"RRA", 6},
    /* 7x */ {"BVS", 12}, {"ADC", 11}, {"JAM", 0}, {"RRA", 11}, {"NOOP", 4}, {"ADC", 4}, {"ROR", 4}, {"RRA", 4}, {"SEI", 0}, {"ADC", 8}, {"NOOP", 0}, {"RRA", 8}, {"NOOP", 7}, {"ADC", 7}, {"ROR", 7}, {"RRA", 7},
    /* 8x */ {"NOOP", 2}, {"STA", 10}, {"NOOP", 2}, {"SAX", 10}, {"STY", 3}, {"STA", 3}, {"STX", 3}, {"SAX", 3}, {"DEY", 0}, {"NOOP", 2}, {"TXA", 0}, {"ANE", 2}, {"STY", 6}, {"STA", 6}, {"STX", 6}, {"SAX", 6},
    /* 9x */ {"BCC", 12}, {"STA", 11}, {"JAM", 0}, {"SHA", 11}, {"STY", 4}, {"STA", 4}, {"STX", 5}, {"SAX", 5}, {"TYA", 0}, {"STA", 8}, {"TXS", 0}, {"SHS", 8}, {"SHY", 7}, {"STA", 7}, {"SHX", 8}, {"SHA", 8},
    /* Ax */ {"LDY", 2}, {"LDA", 10}, {"LDX", 2}, {"LAX", 10}, {"LDY", 3}, {"LDA", 3}, {"LDX", 3}, {"LAX", 3}, {"TAY", 0}, {"LDA", 2}, {"TAX", 0}, {"LXA", 2}, {"LDY", 6}, {"LDA", 6}, {"LDX", 6}, {"LAX", 6},
    /* Bx */ {"BCS", 12}, {"LDA", 11}, {"JAM", 0}, {"LAX", 11}, {"LDY", 4}, {"LDA", 4}, {"LDX", 5}, {"LAX", 5}, {"CLV", 0}, {"LDA", 8}, {"TSX", 0}, {"LAS", 8}, {"LDY", 7}, {"LDA", 7}, {"LDX", 8}, {"LAX", 8},
    /* Cx */ {"CPY", 2}, {"CMP", 10}, {"NOOP", 2}, {"DCP", 10}, {"CPY", 3}, {"CMP", 3}, {"DEC", 3}, {"DCP", 3}, {"INY", 0}, {"CMP", 2}, {"DEX", 0}, {"SBX", 2}, {"CPY", 6}, {"CMP", 6}, {"DEC", 6}, {"DCP", 6},
    /* Dx */ {"BNE", 12}, {"CMP", 11}, {"JAM", 0}, {"DCP", 11}, {"NOOP", 4}, {"CMP", 4}, {"DEC", 4}, {"DCP", 4}, {"CLD", 0}, {"CMP", 8}, {"NOOP", 0}, {"DCP", 8}, {"NOOP", 7}, {"CMP", 7}, {"DEC", 7}, {"DCP", 7},
    /* Ex */ {"CPX", 2}, {"SBC", 10}, {"NOOP", 2}, {"ISB", 10}, {"CPX", 3}, {"SBC", 3}, {"INC", 3}, {"ISB", 3}, {"INX", 0}, {"SBC", 2}, {"NOP", 0}, {"USBC", 2}, {"CPX", 6}, {"SBC", 6}, {"INC", 6}, {"ISB", 6},
    /* Fx */ {"BEQ", 12}, {"SBC", 11}, {"JAM", 0}, {"ISB", 11}, {"NOOP", 4}, {"SBC", 4}, {"INC", 4}, {"ISB", 4}, {"SED", 0}, {"SBC", 8}, {"NOOP", 0}, {"ISB", 8}, {"NOOP", 7}, {"SBC", 7}, {"INC", 7}, {"ISB", 7},
};
// Main Z80 table, indexed by the opcode byte. The mnemonic holds all text before the operand that
// the mode supplies: "LD BC," with mode 18 is followed by a word, "ADD" with mode 19 by register
// B. The assembler compares against the same texts, so changing one changes both what is shown and
// what can be typed. The PFX_ rows fill the slots of the prefix bytes, which opcode_info_z80 sends
// to other tables.
static const MonOpcodeRow opcodes_z80[256] = {
    /* 0x */ {"NOP", 0}, {"LD BC,", 18}, {"LD (BC),A", 0}, {"INC", 30}, {"INC", 19}, {"DEC", 19}, {"LD B,", 2}, {"RLCA", 0}, {"EX AF,AF'", 0}, {"ADD HL,BC", 0}, {"LD A,(BC)", 0}, {"DEC", 30}, {"INC", 20}, {"DEC", 20}, {"LD C,", 2}, {"RRCA", 0},
    /* 1x */ {"DJNZ", 12}, {"LD DE,", 18}, {"LD (DE),A", 0}, {"INC", 31}, {"INC", 21}, {"DEC", 21}, {"LD D,", 2}, {"RLA", 0}, {"JR", 12}, {"ADD HL,DE", 0}, {"LD A,(DE)", 0}, {"DEC", 31}, {"INC", 22}, {"DEC", 22}, {"LD E,", 2}, {"RRA", 0},
    /* 2x */ {"JR NZ,", 12}, {"LD HL,", 18}, {"LD", 14}, {"INC", 32}, {"INC", 23}, {"DEC", 23}, {"LD H,", 2}, {"DAA", 0}, {"JR Z,", 12}, {"ADD HL,HL", 0}, {"LD HL,", 9}, {"DEC", 32}, {"INC", 26}, {"DEC", 26}, {"LD L,", 2}, {"CPL", 0},
    /* 3x */ {"JR NC,", 12}, {"LD SP,", 18}, {"LD", 13}, {"INC", 35}, {"INC", 38}, {"DEC", 38}, {"LD (HL),", 2}, {"SCF", 0}, {"JR C,", 12}, {"ADD HL,SP", 0}, {"LD A,", 9}, {"DEC", 35}, {"INC", 1}, {"DEC", 1}, {"LD A,", 2}, {"CCF", 0},
    /* 4x */ {"LD B,B", 0}, {"LD B,C", 0}, {"LD B,D", 0}, {"LD B,E", 0}, {"LD B,H", 0}, {"LD B,L", 0}, {"LD B,(HL)", 0}, {"LD B,A", 0}, {"LD C,B", 0}, {"LD C,C", 0}, {"LD C,D", 0}, {"LD C,E", 0}, {"LD C,H", 0}, {"LD C,L", 0}, {"LD C,(HL)", 0}, {"LD C,A", 0},
    /* 5x */ {"LD D,B", 0}, {"LD D,C", 0}, {"LD D,D", 0}, {"LD D,E", 0}, {"LD D,H", 0}, {"LD D,L", 0}, {"LD D,(HL)", 0}, {"LD D,A", 0}, {"LD E,B", 0}, {"LD E,C", 0}, {"LD E,D", 0}, {"LD E,E", 0}, {"LD E,H", 0}, {"LD E,L", 0}, {"LD E,(HL)", 0}, {"LD E,A", 0},
    /* 6x */ {"LD H,B", 0}, {"LD H,C", 0}, {"LD H,D", 0}, {"LD H,E", 0}, {"LD H,H", 0}, {"LD H,L", 0}, {"LD H,(HL)", 0}, {"LD H,A", 0}, {"LD L,B", 0}, {"LD L,C", 0}, {"LD L,D", 0}, {"LD L,E", 0}, {"LD L,H", 0}, {"LD L,L", 0}, {"LD L,(HL)", 0}, {"LD L,A", 0},
    /* 7x */ {"LD (HL),B", 0}, {"LD (HL),C", 0}, {"LD (HL),D", 0}, {"LD (HL),E", 0}, {"LD (HL),H", 0}, {"LD (HL),L", 0}, {"HALT", 0}, {"LD (HL),A", 0}, {"LD A,B", 0}, {"LD A,C", 0}, {"LD A,D", 0}, {"LD A,E", 0}, {"LD A,H", 0}, {"LD A,L", 0}, {"LD A,(HL)", 0}, {"LD A,A", 0},
    /* 8x */ {"ADD", 19}, {"ADD", 20}, {"ADD", 21}, {"ADD", 22}, {"ADD", 23}, {"ADD", 26}, {"ADD", 38}, {"ADD", 1}, {"ADC", 19}, {"ADC", 20}, {"ADC", 21}, {"ADC", 22}, {"ADC", 23}, {"ADC", 26}, {"ADC", 38}, {"ADC", 1},
    /* 9x */ {"SUB", 19}, {"SUB", 20}, {"SUB", 21}, {"SUB", 22}, {"SUB", 23}, {"SUB", 26}, {"SUB", 38}, {"SUB", 1}, {"SBC", 19}, {"SBC", 20}, {"SBC", 21}, {"SBC", 22}, {"SBC", 23}, {"SBC", 26}, {"SBC", 38}, {"SBC", 1},
    /* Ax */ {"AND", 19}, {"AND", 20}, {"AND", 21}, {"AND", 22}, {"AND", 23}, {"AND", 26}, {"AND", 38}, {"AND", 1}, {"XOR", 19}, {"XOR", 20}, {"XOR", 21}, {"XOR", 22}, {"XOR", 23}, {"XOR", 26}, {"XOR", 38}, {"XOR", 1},
    /* Bx */ {"OR", 19}, {"OR", 20}, {"OR", 21}, {"OR", 22}, {"OR", 23}, {"OR", 26}, {"OR", 38}, {"OR", 1}, {"CP", 19}, {"CP", 20}, {"CP", 21}, {"CP", 22}, {"CP", 23}, {"CP", 26}, {"CP", 38}, {"CP", 1},
    /* Cx */ {"RET NZ", 0}, {"POP", 30}, {"JP NZ,", 6}, {"JP", 6}, {"CALL NZ,", 6}, {"PUSH", 30}, {"ADD", 2}, {"RST 00", 0}, {"RET Z", 0}, {"RET", 0}, {"JP Z,", 6}, {"PFX_CB", 0}, {"CALL Z,", 6}, {"CALL", 6}, {"ADC", 2}, {"RST 08", 0},
    /* Dx */ {"RET NC", 0}, {"POP", 31}, {"JP NC,", 6}, {"OUTA", 3}, {"CALL NC,", 6}, {"PUSH", 31}, {"SUB", 2}, {"RST 10", 0}, {"RET C", 0}, {"EXX", 0}, {"JP C,", 6}, {"INA", 3}, {"CALL C,", 6}, {"PFX_DD", 0}, {"SBC", 2}, {"RST 18", 0},
    /* Ex */ {"RET PO", 0}, {"POP", 32}, {"JP PO,", 6}, {"EX HL,(SP)", 0}, {"CALL PO,", 6}, {"PUSH", 32}, {"AND", 2}, {"RST 20", 0}, {"RET PE", 0}, {"LD PC,HL", 0}, {"JP PE,", 6}, {"EX DE,HL", 0}, {"CALL PE,", 6}, {"PFX_ED", 0}, {"XOR", 2}, {"RST 28", 0},
    /* Fx */ {"RET P", 0}, {"POP", 29}, {"JP P,", 6}, {"DI", 0}, {"CALL P,", 6}, {"PUSH", 29}, {"OR", 2}, {"RST 30", 0}, {"RET M", 0}, {"LD SP,HL", 0}, {"JP M,", 6}, {"EI", 0}, {"CALL M,", 6}, {"PFX_FD", 0}, {"CP", 2}, {"RST 38", 0},
};
// clang-format on

static MonOpcodeRow opcodes_z80_cb[256];
static MonOpcodeRow opcodes_z80_dd[256];
// Slots without an entry in z80_ed_rows have an empty mnemonic, which the assembler's search
// passes over.
static MonOpcodeRow opcodes_z80_ed[256];
static MonOpcodeRow opcodes_z80_fd[256];
// DD CB d op and FD CB d op, by the opcode op (the fourth byte).
static MonOpcodeRow opcodes_z80_ddcb[256];
static MonOpcodeRow opcodes_z80_fdcb[256];
// Set at the end of build_z80_tables; the tables above hold nothing useful before that.
static bool z80_tables_built;
// Texts made for the CB, DD and FD groups; they live as long as the program.
static std::string z80_texts[3][256];

// The operands are part of the text here and each row is entered with mode 0, so these
// instructions are two bytes long: the prefix and the opcode.
static const struct {
    uint8_t opcode;
    const char *mnemonic;
} z80_ed_rows[] = {
    {0x40, "IN B,(BC)"}, {0x41, "OUT (BC),B"}, {0x44, "NEG"}, {0x48, "IN C,BC"}, {0x49, "OUT BC,C"},
    {0x50, "IN D,BC"}, {0x51, "OUT BC,D"}, {0x58, "IN E,BC"}, {0x59, "OUT BC,E"}, {0x60, "IN H,BC"},
    {0x61, "OUT BC,H"}, {0x67, "RRD"}, {0x68, "IN L,BC"}, {0x69, "OUT BC,L"}, {0x6f, "RLD"},
    {0x78, "IN A,BC"}, {0x79, "OUT BC,A"}, {0xa0, "LDI"}, {0xa1, "CPI"}, {0xa2, "INI"}, {0xa3, "OUTI"},
    {0xa8, "LDD"}, {0xa9, "CPD"}, {0xaa, "IND"}, {0xab, "OUTD"}, {0xb0, "LDIR"}, {0xb1, "CPIR"},
    {0xb2, "INIR"}, {0xb3, "OTIR"}, {0xb8, "LDDR"}, {0xb9, "CPDR"}, {0xba, "INDR"}, {0xbb, "OTDR"},
    {0xcb, "NOP"}, {0xdd, "NOP"}, {0xed, "NOP"}, {0xfd, "NOP"},
};

// One operand of a main-table mnemonic in the IX or IY group.
static std::string index_operand(const std::string &operand, const char *index, bool has_indirect)
{
    if (operand == "(HL)") {
        return std::string("(") + index + ")";
    }
    // When (HL) becomes an indexed address, the other operand keeps its plain register: "LD
    // H,(HL)" turns into "LD H,(IX)", while "LD H,B" turns into "LD IXH,B".
    if (has_indirect) {
        return operand;
    }
    if (operand == "HL") {
        return index;
    }
    if (operand == "H" || operand == "L") {
        return std::string(index) + operand;
    }
    return operand;
}

// Rewrites the operands of a main-table text for IX or IY, one by one between commas: "ADD HL,DE"
// gives "ADD IX,DE". A text without a blank is returned as it is, because its operand sits in the
// mode and index_mode deals with it.
static std::string index_mnemonic(const char *mnemonic, const char *index)
{
    std::string text = mnemonic;
    size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        return text;
    }
    std::string result = text.substr(0, blank + 1);
    bool has_indirect = text.find("(HL)") != std::string::npos;
    size_t start = blank + 1;
    for (;;) {
        size_t comma = text.find(',', start);
        // A text ending in a comma yields an empty last operand, which passes through unchanged,
        // so "LD HL," becomes "LD IX," with its comma kept.
        std::string operand = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        result += index_operand(operand, index, has_indirect);
        if (comma == std::string::npos) {
            break;
        }
        result += ',';
        start = comma + 1;
    }
    return result;
}

// Maps the modes that name HL, H, L or (HL), and the store of HL to an address, to their index
// register forms; other modes stay. The numbers from 19 on follow the order of register_operands:
// 23 is H, 24 IXH and 25 IYH.
static int index_mode(int mode, bool iy)
{
    switch (mode) {
    case 32:
        return iy ? 34 : 33;
    case 23:
        return iy ? 25 : 24;
    case 26:
        return iy ? 28 : 27;
    case 38:
        return iy ? ASM_ADDR_MODE_IY_DISP : ASM_ADDR_MODE_IX_DISP;
    case 14:
        return iy ? 16 : 15;
    default:
        return mode;
    }
}

// The position equals the register field of a Z80 opcode. Field 6 stands for (HL), which is no
// register, so its slot is skipped and an empty name is not found either.
static int copy_register_index(const std::string &name)
{
    static const char *const names[] = {"B", "C", "D", "E", "H", "L", "", "A"};
    for (int r = 0; r < 8; r++) {
        if (r != 6 && name == names[r]) {
            return r;
        }
    }
    return -1;
}

// A text with "(IX)" or "(IY)" in it, "LD A,(IX)", "LD (IX),B" or
// "LD (IX)," with an immediate byte, as the mnemonic before the operand
// and the indexed mode the operand has: "LD A," (IX+d); "LD" (IX+d),B;
// "LD" (IX+d),#n; in capitals. Returns false for a text without an
// indexed operand.
static bool split_index_text(const char *text, int mode, std::string *mnemonic, int *index_mode_out)
{
    std::string t = text;
    // Typed text may be in lower case, and the searches below look for capitals.
    for (char &c : t) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    size_t at = t.find("(IX)");
    bool iy = false;
    if (at == std::string::npos) {
        at = t.find("(IY)");
        iy = true;
    }
    if (at == std::string::npos) {
        return false;
    }
    std::string before = t.substr(0, at);
    // The four characters are the length of "(IX)" or "(IY)".
    std::string after = t.substr(at + 4);
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') {
            s.pop_back();
        }
        return s;
    };
    // The register is the destination and the index operand comes last: "LD A,(IX)" leaves "LD A,"
    // with the plain displacement mode.
    if (after.empty() && mode == ASM_ADDR_MODE_IMPLIED) {
        *mnemonic = before;
        *index_mode_out = iy ? ASM_ADDR_MODE_IY_DISP : ASM_ADDR_MODE_IX_DISP;
        return true;
    }
    if (after == "," && mode == ASM_ADDR_MODE_IMMEDIATE) {
        *mnemonic = trimmed(before);
        *index_mode_out = iy ? ASM_ADDR_MODE_IY_DISP_IMM : ASM_ADDR_MODE_IX_DISP_IMM;
        return true;
    }
    // Exactly a comma and one register letter may follow: "LD (IX),B" has ",B" after the operand,
    // which gives r = 0 and the mode for copying or loading register B.
    int r = after.size() == 2 && after[0] == ',' ? copy_register_index(after.substr(1)) : -1;
    if (r >= 0 && mode == ASM_ADDR_MODE_IMPLIED) {
        *mnemonic = trimmed(before);
        *index_mode_out = (iy ? ASM_ADDR_MODE_IY_DISP_REG : ASM_ADDR_MODE_IX_DISP_REG) + r;
        return true;
    }
    // The outputs are left untouched on this path, so the caller goes on with the original text
    // and mode.
    return false;
}

// Fills the CB, ED, DD and FD tables and the two indexed bit groups on first use. The order
// matters: the DD and FD rows derive from the constant main table, but the bit groups take their
// mnemonics from the finished CB table.
static void build_z80_tables(void)
{
    if (z80_tables_built) {
        return;
    }
    static const char *cb_ops[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
    static const int cb_modes[] = {19, 20, 21, 22, 23, 26, 38, 1};
    for (int b = 0; b < 256; b++) {
        // The upper five bits select the operation and the lower three the register. For $46 the
        // group is 8, which gives "BIT 0," with mode 38, (HL); for $FF it is 31, which gives "SET
        // 7," with mode 1, A. Groups 0 to 7 are the rotates and shifts.
        int group = b / 8;
        std::string &text = z80_texts[0][b];
        if (group < 8) {
            text = cb_ops[group];
        } else {
            static const char *bit_ops[] = {"BIT", "RES", "SET"};
            text = std::string(bit_ops[group / 8 - 1]) + " " + std::to_string(group % 8) + ",";
        }
        // The row keeps a pointer into the static string, so that string must not be changed once
        // its row is stored.
        opcodes_z80_cb[b] = {text.c_str(), cb_modes[b % 8]};
        // Clears the ED row first; the loop over z80_ed_rows then fills in the known opcodes.
        opcodes_z80_ed[b] = {"", 0};
    }
    for (const auto &row : z80_ed_rows) {
        opcodes_z80_ed[row.opcode] = {row.mnemonic, 0};
    }
    for (int b = 0; b < 256; b++) {
        for (int g = 0; g < 2; g++) {
            MonOpcodeRow *table = g ? opcodes_z80_fd : opcodes_z80_dd;
            std::string &text = z80_texts[1 + g][b];
            if (b == 0xeb) {
                table[b] = opcodes_z80[b]; // EX DE,HL is not indexed
                continue;
            }
            if (b == 0xe9 || b == 0xf9) {
                // the jump and the stack load take the index register
                text = b == 0xe9 ? (g ? "LD PC,IY" : "LD PC,IX") : (g ? "LD SP,IY" : "LD SP,IX");
                table[b] = {text.c_str(), 0};
                continue;
            }
            // The mnemonic and the mode are converted separately, as HL may appear in either: "LD
            // HL," has it in the text, "INC" with mode 32 in the mode.
            text = index_mnemonic(opcodes_z80[b].mnemonic, g ? "IY" : "IX");
            int mode = index_mode(opcodes_z80[b].mode, g == 1);
            // (IX) and (IY) always come with a displacement byte
            std::string mnemonic;
            int split_mode = 0;
            // Examples for IX: $7E "LD A,(IX)" becomes "LD A," with a displacement, $70 "LD
            // (IX),B" becomes "LD" with displacement and register, and $36 "LD (IX)," becomes "LD"
            // with displacement and immediate byte.
            if (split_index_text(text.c_str(), mode, &mnemonic, &split_mode)) {
                text = mnemonic;
                mode = split_mode;
            }
            // The text has its final content here; taking its pointer before the split above could
            // leave the row with a stale one.
            table[b] = {text.c_str(), mode};
        }
    }
    // The indexed bit group works on (IX+d) whatever the register field
    // says. A rotate, shift, RES or SET with a register field other than
    // (HL) also copies the result into that register; a BIT with one is
    // the plain BIT and shows as such.
    for (int op = 0; op < 256; op++) {
        int reg = op % 8;
        // $40 to $7F are the BIT opcodes. So op $00 after DD CB shows as RLC with (IX+d),B, while
        // $41 shows as BIT 0 with (IX+d) alone.
        bool plain = reg == 6 || (op >= 0x40 && op < 0x80);
        for (int g = 0; g < 2; g++) {
            MonOpcodeRow *table = g ? opcodes_z80_fdcb : opcodes_z80_ddcb;
            int mode = plain ? (g ? ASM_ADDR_MODE_IY_DISP : ASM_ADDR_MODE_IX_DISP)
                             : (g ? ASM_ADDR_MODE_IY_DISP_REG : ASM_ADDR_MODE_IX_DISP_REG) + reg;
            // The register modes are eight consecutive values, so adding the register field
            // selects the right one. The mnemonic pointer is shared with the CB row.
            table[op] = {opcodes_z80_cb[op].mnemonic, mode};
        }
    }
    z80_tables_built = true;
}

// --- 6502 type

static const int lengths_6502[ASM_ADDR_MODE_COUNT] = {
    1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 0,
};

// Lengths count the opcode and its operand bytes but no prefix; mode_length_z80 adds those. The
// displacement modes have 2 for opcode and displacement, and the two with an immediate byte have
// 3.
static const int lengths_z80[ASM_ADDR_MODE_COUNT] = {
    1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 3, 3, 3, 3, 2, 3,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3,
};

// The bytes play no part on the 6502, where the mode alone fixes the length. Modes without a value
// in lengths_6502 give 0, like modes out of range.
static int mode_length_6502(int mode, uint8_t b0, uint8_t b1)
{
    (void)b0;
    (void)b1;
    return (mode >= 0 && mode < ASM_ADDR_MODE_COUNT) ? lengths_6502[mode] : 0;
}

// The first byte alone selects the row; the other parameters exist because the Z80 needs them for
// its prefixes.
static const MonOpcodeRow *opcode_info_6502(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    (void)b1;
    (void)b2;
    (void)b3;
    return &opcodes_6502[b0];
}

// A typed branch target arrives as an ordinary address, in zero page or absolute form, never as an
// offset.
static bool is_branch_target_mode(int m) { return m == ASM_ADDR_MODE_ZERO_PAGE || m == ASM_ADDR_MODE_ABSOLUTE; }

// The modes a typed operand may stand for when no row has its own mode.
static bool fallback_match(int typed, int row, bool promote_zero_page)
{
    // "ASL" typed without an operand matches the accumulator row and assembles like "ASL A".
    if (typed == ASM_ADDR_MODE_IMPLIED && row == ASM_ADDR_MODE_ACCUMULATOR) {
        return true;
    }
    if (is_branch_target_mode(typed) && row == ASM_ADDR_MODE_RELATIVE) {
        return true;
    }
    if (typed == ASM_ADDR_MODE_ACCUMULATOR && (row == ASM_ADDR_MODE_ZERO_PAGE || row == ASM_ADDR_MODE_ABSOLUTE)) {
        return true;
    }
    // A small address such as $10 still suits an instruction that has only an absolute form, like
    // JMP. The exact pass has run before, so a zero page row wins where there is one.
    return promote_zero_page && typed == ASM_ADDR_MODE_ZERO_PAGE && row == ASM_ADDR_MODE_ABSOLUTE;
}

// Fills the bytes after the opcode; -1 when a branch is out of reach.
static int operand_for_row(int typed, int row, int value, int *out)
{
    if (row == ASM_ADDR_MODE_RELATIVE) {
        // A branch counts from the byte after its two bytes. At $1000 a target of $1010 gives
        // $1010 - $1002 = $0E. The 16-bit arithmetic wraps, so from $FFF0 to $0005 is +19 and
        // within reach.
        uint16_t from = static_cast<uint16_t>(mon_addr_location(mon_asm_addr) + 2);
        int offset = static_cast<int16_t>(static_cast<uint16_t>(value - from));
        if (offset < -128 || offset > 127) {
            mon_printf("Branch offset too large.\n");
            return -1;
        }
        *out = offset & 0xff;
        return 0;
    }
    if (typed == ASM_ADDR_MODE_ACCUMULATOR && row != ASM_ADDR_MODE_ACCUMULATOR) {
        *out = 10; // an "A" that is no accumulator is the number $0A
        return 0;
    }
    *out = value;
    return 0;
}

// Writes the bytes at the assembly address and moves that address past them, so that the next
// typed line continues there. The dot address of the space follows. The location wraps at 64K
// while storing.
static int store_instruction(const uint8_t *bytes, int length)
{
    int memspace = mon_addr_memspace(mon_asm_addr);
    for (int i = 0; i < length; i++) {
        mon_store_byte(memspace, static_cast<uint16_t>(mon_addr_location(mon_asm_addr) + i), bytes[i]);
    }
    mon_inc_addr_location(&mon_asm_addr, length);
    mon_dot_addr[memspace] = mon_asm_addr;
    return length;
}

// Finds the opcode for a mnemonic and an encoded operand, whose value is in the low 16 bits and
// whose mode is above them. Pass 0 wants the row's mode to equal the typed one; pass 1 accepts the
// substitutes of fallback_match. Returns the length stored, or -1 after printing a message.
static int assemble_6502(const char *mnemonic, int operand)
{
    int typed = (operand >> 16) & ASM_OPERAND_MODE_MASK;
    int value = operand & 0xffff;
    for (int pass = 0; pass < 2; pass++) {
        // The lowest opcode wins where several rows have the same mnemonic and mode: NOOP without
        // an operand assembles to $1A, not $3A.
        for (int op = 0; op < 256; op++) {
            const MonOpcodeRow &row = opcodes_6502[op];
            if (strcasecmp(row.mnemonic, mnemonic) != 0) {
                continue;
            }
            bool match = pass == 0 ? row.mode == typed : fallback_match(typed, row.mode, true);
            if (!match) {
                continue;
            }
            int v = 0;
            // An unreachable branch ends the search at once, its message being printed already.
            if (operand_for_row(typed, row.mode, value, &v) < 0) {
                return -1;
            }
            int length = lengths_6502[row.mode];
            // The operand is laid out low byte first. The length decides how much is stored, so
            // unused bytes here do no harm.
            uint8_t bytes[3] = {static_cast<uint8_t>(op), static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
            return store_instruction(bytes, length);
        }
    }
    mon_printf("Instruction not valid.\n");
    return -1;
}

// Null for a memory space out of range, without an interface or without 6502 registers; the
// callers rely on this one check.
static CpuRegs6502 *regs_6502(int memspace)
{
    MonitorInterface *mi = (memspace >= 1 && memspace < MON_NUM_MEMSPACES) ? mon_interfaces[memspace] : nullptr;
    return mi ? mi->cpu_regs : nullptr;
}

// The N and Z flags are not kept in p but in the values they derive from: N is bit 7 of n_source,
// and Z is set when z_source is 0. With p = $25 and both sources $80 the result is $A5.
static int flags_6502(const CpuRegs6502 *r)
{
    return (r->p & ~0x82) | (r->n_source & 0x80) | (r->z_source == 0 ? 0x02 : 0);
}

// The ids are 0 A, 1 X, 2 Y, 3 PC, 4 SP and 5 the status byte. The condition code prints names for
// the ids 0 to 4, so the two numberings must stay in step. A space without registers reads as 0.
static int get_register_6502(int memspace, int id)
{
    CpuRegs6502 *r = regs_6502(memspace);
    if (!r) {
        return 0;
    }
    switch (id) {
    case 0:
        return r->a;
    case 1:
        return r->x;
    case 2:
        return r->y;
    case 3:
        return static_cast<int>(r->pc & 0xffff);
    case 4:
        return r->sp;
    case 5:
        return flags_6502(r);
    default:
        log_error(mon_log, "Unknown register!");
        return 0;
    }
}

static void set_register_6502(int memspace, int id, int value)
{
    CpuRegs6502 *r = regs_6502(memspace);
    if (!r) {
        return;
    }
    switch (id) {
    case 0:
        r->a = static_cast<uint8_t>(value);
        break;
    case 1:
        r->x = static_cast<uint8_t>(value);
        break;
    case 2:
        r->y = static_cast<uint8_t>(value);
        break;
    case 3:
        r->pc = static_cast<uint16_t>(value);
        break;
    case 4:
        r->sp = static_cast<uint8_t>(value);
        break;
    // The status byte, id 5, ends up here too; it is written through set_flags_6502 instead.
    default:
        log_error(mon_log, "Unknown register!");
        return;
    }
    mon_register_changed[memspace] = 1;
    MonitorInterface *mi = mon_interfaces[memspace];
    // Only the spaces from the first drive up are told of a new PC. The interface cannot be null
    // here, since regs_6502 found registers through it.
    if (id == 3 && memspace >= MON_MEMSPACE_DISK8 && mi->pc_changed) {
        mi->pc_changed(mi->context);
    }
}

// The status byte as the register window shows it, back into the block.
static void set_flags_6502(int memspace, int value)
{
    CpuRegs6502 *r = regs_6502(memspace);
    if (!r) {
        return;
    }
    // The reverse of flags_6502. N and Z are taken out of p and stored as source values that give
    // the same flags back: any nonzero z_source means Z clear, hence 1 for clear and 0 for set.
    r->p = static_cast<uint8_t>(value & ~0x82);
    r->n_source = static_cast<uint8_t>(value & 0x80);
    r->z_source = (value & 0x02) ? 0 : 1;
    mon_register_changed[memspace] = 1;
}

static void print_registers_6502(int memspace)
{
    if (memspace < MON_MEMSPACE_COMPUTER || memspace > MON_MEMSPACE_DISK11) {
        log_error(mon_log, "Unknown memory space!");
        return;
    }
    MonitorInterface *mi = mon_interfaces[memspace];
    // The raster columns appear only for the computer's space and only if its interface can report
    // a position. The same flag governs header and values, so the two lines keep matching.
    bool video = memspace == MON_MEMSPACE_COMPUTER && mi && mi->get_line_cycle;
    mon_printf("  ADDR AC XR YR SP 00 01 NV-BDIZC");
    mon_printf(video ? " LIN CYC\n" : "\n");
    int flags = get_register_6502(memspace, 5);
    // Bit 5 of the status prints as a constant '1', whatever the byte holds. The two columns after
    // SP are read from memory addresses 0 and 1.
    mon_printf(".;%04x %02x %02x %02x %02x %02x %02x %d%d%c%d%d%d%d%d", get_register_6502(memspace, 3),
               get_register_6502(memspace, 0), get_register_6502(memspace, 1), get_register_6502(memspace, 2),
               get_register_6502(memspace, 4), mon_read_byte(memspace, 0), mon_read_byte(memspace, 1),
               (flags >> 7) & 1, (flags >> 6) & 1, '1', (flags >> 4) & 1, (flags >> 3) & 1, (flags >> 2) & 1,
               (flags >> 1) & 1, flags & 1);
    if (video) {
        unsigned int line = 0;
        unsigned int cycle = 0;
        double position = 0.0;
        mi->get_line_cycle(&line, &cycle, &position);
        mon_printf(" %03i %03i\n", static_cast<int>(line), static_cast<int>(cycle));
    } else {
        mon_printf("\n");
    }
}

// One row for make_register_list. The size is in bits, and flags is 1 for the row whose name
// spells out the single status bits.
struct RegisterEntry {
    const char *name;
    int value;
    int size;
    int flags;
};

// The list is one block with the next pointers running through it, so it is released by freeing
// its head and never entry by entry. The names are not copied and must outlive the list, as
// literals do.
static MonitorRegister *make_register_list(const RegisterEntry *entries, int count)
{
    MonitorRegister *list = static_cast<MonitorRegister *>(mem_alloc_zeroed(static_cast<size_t>(count), sizeof(MonitorRegister)));
    for (int i = 0; i < count; i++) {
        list[i] = MonitorRegister{entries[i].name, entries[i].value, entries[i].size, entries[i].flags,
                                  i + 1 < count ? &list[i + 1] : nullptr};
    }
    return list;
}

static MonitorRegister *get_register_list_6502(int memspace)
{
    // Nine entries are just what the computer's space needs; other spaces lack "00" and "01" and
    // use seven. Another register needs a larger array.
    RegisterEntry e[9];
    int n = 0;
    e[n++] = {"PC", get_register_6502(memspace, 3), 16, 0};
    e[n++] = {"AC", get_register_6502(memspace, 0), 8, 0};
    e[n++] = {"XR", get_register_6502(memspace, 1), 8, 0};
    e[n++] = {"YR", get_register_6502(memspace, 2), 8, 0};
    e[n++] = {"SP", get_register_6502(memspace, 4), 8, 0};
    if (memspace == MON_MEMSPACE_COMPUTER) {
        e[n++] = {"00", mon_read_byte(memspace, 0), 8, 0};
        e[n++] = {"01", mon_read_byte(memspace, 1), 8, 0};
    }
    // Bit 5 is set for display, and both status rows carry the same value.
    int flags = get_register_6502(memspace, 5) | 0x20;
    e[n++] = {"FL", flags, 8, 0};
    e[n++] = {"NV-BDIZC", flags, 8, 1};
    return make_register_list(e, n);
}

// Applies the entries by name, so a partial list changes only what it contains. The status is
// taken from "NV-BDIZC"; an "FL" entry is not looked at. "00" and "01" are written to memory, not
// to a register.
static void set_register_list_6502(MonitorRegister *list, int memspace)
{
    static const char *names[] = {"AC", "XR", "YR", "PC", "SP"};
    for (MonitorRegister *r = list; r; r = r->next) {
        for (int id = 0; id < 5; id++) {
            if (strcmp(r->name, names[id]) == 0) {
                set_register_6502(memspace, id, r->value & 0xffff);
            }
        }
        if (strcmp(r->name, "00") == 0 || strcmp(r->name, "01") == 0) {
            mon_store_byte(memspace, r->name[1] == '1' ? 1 : 0, static_cast<uint8_t>(r->value));
        }
        if (strcmp(r->name, "NV-BDIZC") == 0) {
            set_flags_6502(memspace, r->value);
        }
    }
}

void mon_cputype_6502_setup(MonitorCpuType *type)
{
    *type = MonitorCpuType{
        .type_id = MON_CPU_6502,
        .mode_length = mode_length_6502,
        .opcode_info = opcode_info_6502,
        .assemble = assemble_6502,
        .get_register = get_register_6502,
        .set_register = set_register_6502,
        .print_registers = print_registers_6502,
        .get_register_list = get_register_list_6502,
        .set_register_list = set_register_list_6502,
    };
}

// --- Z80 type

static bool is_z80_prefix(uint8_t b) { return b == 0xcb || b == 0xdd || b == 0xed || b == 0xfd; }

// These instructions carry two prefix bytes, and their displacement comes before the opcode.
static bool is_z80_index_bit_group(uint8_t b0, uint8_t b1) { return (b0 == 0xdd || b0 == 0xfd) && b1 == 0xcb; }

static int mode_length_z80(int mode, uint8_t b0, uint8_t b1)
{
    if (mode < 0 || mode >= ASM_ADDR_MODE_COUNT) {
        return 0;
    }
    // Every prefix byte counts on top of the mode's length. DD 7E d is 2 + 1 = 3 bytes, and DD CB
    // d op is 2 + 1 + 1 = 4. CB 40 is 1 + 1 = 2.
    return lengths_z80[mode] + (is_z80_prefix(b0) ? 1 : 0) + (is_z80_index_bit_group(b0, b1) ? 1 : 0);
}

// The main table is the answer for any other value, and the assembler passes 0 to get it.
static const MonOpcodeRow *z80_prefix_table(uint8_t prefix)
{
    switch (prefix) {
    case 0xcb:
        return opcodes_z80_cb;
    case 0xdd:
        return opcodes_z80_dd;
    case 0xed:
        return opcodes_z80_ed;
    case 0xfd:
        return opcodes_z80_fd;
    default:
        return opcodes_z80;
    }
}

static const MonOpcodeRow *opcode_info_z80(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    (void)b2;
    build_z80_tables();
    // This test must come before the one for a single prefix, which would match DD and FD as well
    // and take the CB byte for the opcode. Here the opcode is the fourth byte, b3.
    if (is_z80_index_bit_group(b0, b1)) {
        return b0 == 0xdd ? &opcodes_z80_ddcb[b3] : &opcodes_z80_fdcb[b3];
    }
    if (is_z80_prefix(b0)) {
        return &z80_prefix_table(b0)[b1];
    }
    return &opcodes_z80[b0];
}

// Relies on the displacement modes being consecutive, from the plain IX form to the IY form with
// an immediate byte.
static bool is_index_disp_mode(int mode)
{
    return mode >= ASM_ADDR_MODE_IX_DISP && mode <= ASM_ADDR_MODE_IY_DISP_IMM;
}

// "(IX)" and "(IY)" typed as an operand mean a displacement of 0.
static bool index_fallback_match(int typed, int row)
{
    // 39 and 40 are the modes of "(IX)" and "(IY)" in register_operands.
    return (typed == 39 && row == ASM_ADDR_MODE_IX_DISP) || (typed == 40 && row == ASM_ADDR_MODE_IY_DISP);
}

// The opcode at position i of the indexed bit group's search: the (IX+d)
// forms first, so a BIT assembles to its documented opcode.
static int index_group_opcode(int i)
{
    // A permutation of 0 to 255. Positions 0 to 31 give 6, 14, up to 254, the opcodes with
    // register field 6. The remaining 224 run through the other seven fields row by row: 32 gives
    // 0, 38 skips field 6 and gives 7, 39 gives 8.
    if (i < 32) {
        return i * 8 + 6;
    }
    int row = (i - 32) / 7;
    int column = (i - 32) % 7;
    return row * 8 + column + (column >= 6 ? 1 : 0);
}

// The displacement of an indexed operand, a signed byte.
static int index_displacement(int typed, int value, int *out)
{
    if (!is_index_disp_mode(typed)) {
        *out = 0; // "(IX)"
        return 0;
    }
    // Negative displacements arrive as 16-bit values: -2 is $FFFE, which turns back into -2 and is
    // stored as $FE. A value of 200 is refused instead of being taken as negative.
    int d = static_cast<int16_t>(static_cast<uint16_t>(value));
    if (d < -128 || d > 127) {
        mon_printf("Displacement out of range.\n");
        return -1;
    }
    *out = d & 0xff;
    return 0;
}

// The offset byte of a branch of the given length at the assembly address
// to target; false when the target is out of reach.
static bool branch_offset(int target, int length, int *out)
{
    // The same arithmetic as in operand_for_row, but the length is given and nothing is printed,
    // so the caller can try a longer encoding first.
    uint16_t from = static_cast<uint16_t>(mon_addr_location(mon_asm_addr) + length);
    int offset = static_cast<int16_t>(static_cast<uint16_t>(target - from));
    if (offset < -128 || offset > 127) {
        return false;
    }
    *out = offset & 0xff;
    return true;
}

// Assembles one instruction as assemble_6502 does, but over seven tables. An indexed operand's
// immediate byte comes in bits of its own. Returns the stored length, or -1 after a message.
static int assemble_z80(const char *typed_mnemonic, int operand)
{
    build_z80_tables();
    int typed = (operand >> 16) & ASM_OPERAND_MODE_MASK;
    int value = operand & 0xffff;
    int immediate = (operand >> ASM_OPERAND_IMM_SHIFT) & 0xff;
    // "LD A,(IX)", "LD (IX),B" and "LD (IX),#n" come as one word: an
    // indexed operand with a displacement of 0
    std::string split;
    const char *mnemonic = typed_mnemonic;
    int split_mode = 0;
    // Only texts with no operand or an immediate one can hide an index register in the mnemonic.
    // "LD (IX),#$12" becomes "LD" with displacement 0 and immediate $12, the byte moving from
    // value to immediate.
    if ((typed == ASM_ADDR_MODE_IMPLIED || typed == ASM_ADDR_MODE_IMMEDIATE)
        && split_index_text(typed_mnemonic, typed, &split, &split_mode)) {
        mnemonic = split.c_str();
        immediate = typed == ASM_ADDR_MODE_IMMEDIATE ? value & 0xff : 0;
        typed = split_mode;
        value = 0;
    }
    // 0xddcb and 0xfdcb stand for the indexed bit groups
    static const int prefixes[] = {0, 0xcb, 0xdd, 0xddcb, 0xed, 0xfd, 0xfdcb};
    bool too_far = false;
    // The pass is the outer loop, so an exact match in any table comes before a substitute in the
    // main table.
    for (int pass = 0; pass < 2; pass++) {
        // The main table is searched first because the DD and FD tables repeat many of its rows:
        // "LD A,B" thus assembles to one byte and not to a prefixed form.
        for (int prefix : prefixes) {
            bool group = prefix > 0xff;
            const MonOpcodeRow *table = prefix == 0xddcb   ? opcodes_z80_ddcb
                                        : prefix == 0xfdcb ? opcodes_z80_fdcb
                                                           : z80_prefix_table(static_cast<uint8_t>(prefix));
            for (int i = 0; i < 256; i++) {
                int op = group ? index_group_opcode(i) : i;
                const MonOpcodeRow &row = table[op];
                // Empty mnemonics are unused ED slots and must not match empty input.
                if (!row.mnemonic[0] || strcasecmp(row.mnemonic, mnemonic) != 0) {
                    continue;
                }
                // In the indexed bit groups only the missing displacement is accepted as a
                // substitute. Accumulator and branch substitutes apply to the other tables.
                bool match = pass == 0 ? row.mode == typed
                                       : (index_fallback_match(typed, row.mode)
                                          || (!group && fallback_match(typed, row.mode, false)));
                if (!match) {
                    continue;
                }
                // The displacement goes before the opcode: BIT 0 with (IX+5) is stored as DD CB 05
                // 46.
                if (group) {
                    int d = 0;
                    if (index_displacement(typed, value, &d) < 0) {
                        return -1;
                    }
                    uint8_t bytes[4] = {static_cast<uint8_t>(prefix >> 8), 0xcb, static_cast<uint8_t>(d),
                                        static_cast<uint8_t>(op)};
                    return store_instruction(bytes, 4);
                }
                if (is_index_disp_mode(row.mode)) {
                    int d = 0;
                    if (index_displacement(typed, value, &d) < 0) {
                        return -1;
                    }
                    // The fourth byte counts only for the modes with an immediate, whose length is
                    // 4. LD A with (IX+5) stores DD 7E 05 and leaves it out.
                    uint8_t bytes[4] = {static_cast<uint8_t>(prefix), static_cast<uint8_t>(op), static_cast<uint8_t>(d),
                                        static_cast<uint8_t>(immediate)};
                    return store_instruction(bytes, mode_length_z80(row.mode, bytes[0], bytes[1]));
                }
                int v = 0;
                if (row.mode == ASM_ADDR_MODE_RELATIVE) {
                    // a prefixed branch is a byte longer and may reach
                    // where the plain one does not
                    if (!branch_offset(value, prefix ? 3 : 2, &v)) {
                        // The search goes on after an unreachable branch. The flag is only used if
                        // nothing else fits, to name the real reason for the failure.
                        too_far = true;
                        continue;
                    }
                } else if (operand_for_row(typed, row.mode, value, &v) < 0) {
                    return -1;
                }
                int length = lengths_z80[row.mode];
                uint8_t bytes[4];
                // The prefix takes the first byte and moves opcode and operand up by one, and the
                // length from the table grows to match.
                if (prefix) {
                    length++;
                    bytes[0] = static_cast<uint8_t>(prefix);
                    bytes[1] = static_cast<uint8_t>(op);
                    bytes[2] = static_cast<uint8_t>(v);
                    bytes[3] = static_cast<uint8_t>(v >> 8);
                } else {
                    bytes[0] = static_cast<uint8_t>(op);
                    bytes[1] = static_cast<uint8_t>(v);
                    bytes[2] = static_cast<uint8_t>(v >> 8);
                }
                return store_instruction(bytes, length);
            }
        }
    }
    mon_printf(too_far ? "Branch offset too large.\n" : "Instruction not valid.\n");
    return -1;
}

// Z80 registers exist only in the computer's memory space; for any other, reads give 0 and writes
// are dropped.
static CpuRegsZ80 *regs_z80(int memspace)
{
    if (memspace != MON_MEMSPACE_COMPUTER || !mon_interfaces[memspace]) {
        return nullptr;
    }
    return mon_interfaces[memspace]->z80_cpu_regs;
}

static uint16_t *z80_field(CpuRegsZ80 *r, int id)
{
    switch (id) {
    case 3:
        return &r->pc;
    case 4:
        return &r->sp;
    case 6:
        return &r->af;
    case 7:
        return &r->bc;
    case 8:
        return &r->de;
    case 9:
        return &r->hl;
    case 10:
        return &r->ix;
    case 11:
        return &r->iy;
    case 14:
        return &r->af2;
    case 15:
        return &r->bc2;
    case 16:
        return &r->de2;
    case 17:
        return &r->hl2;
    default:
        return nullptr;
    }
}

static int get_register_z80(int memspace, int id)
{
    CpuRegsZ80 *r = regs_z80(memspace);
    if (!r) {
        return 0;
    }
    if (id == 12) {
        return r->i;
    }
    if (id == 13) {
        return r->r;
    }
    uint16_t *field = z80_field(r, id);
    if (!field) {
        log_error(mon_log, "Unknown register!");
        return 0;
    }
    return *field;
}

// The value is cut to the width of the register. An unknown id is logged and does not mark the
// registers as changed.
static void set_register_z80(int memspace, int id, int value)
{
    CpuRegsZ80 *r = regs_z80(memspace);
    if (!r) {
        return;
    }
    if (id == 12) {
        r->i = static_cast<uint8_t>(value);
    } else if (id == 13) {
        r->r = static_cast<uint8_t>(value);
    } else if (uint16_t *field = z80_field(r, id)) {
        *field = static_cast<uint16_t>(value);
    } else {
        log_error(mon_log, "Unknown register!");
        return;
    }
    mon_register_changed[memspace] = 1;
}

static void print_registers_z80(int memspace)
{
    if (memspace < MON_MEMSPACE_COMPUTER || memspace > MON_MEMSPACE_DISK11) {
        log_error(mon_log, "Unknown memory space!");
        return;
    }
    mon_printf("  ADDR AF   BC   DE   HL   IX   IY   SP   I  R  AF'  BC'  DE'  HL'\n");
    // Shortens the long argument list below, whose order must match the header line: PC first, SP
    // after IY.
    auto g = [memspace](int id) { return get_register_z80(memspace, id); };
    mon_printf(".;%04x %04x %04x %04x %04x %04x %04x %04x %02x %02x %04x %04x %04x %04x\n", g(3), g(6), g(7), g(8),
               g(9), g(10), g(11), g(4), g(12), g(13), g(14), g(15), g(16), g(17));
}

// Used both to build the register list and to apply it, so a name added here can be shown and
// changed alike. The array in get_register_list_z80 has to hold as many entries.
static const struct {
    const char *name;
    int id;
    int size;
} z80_register_names[] = {
    {"PC", 3, 16}, {"AF", 6, 16}, {"BC", 7, 16}, {"DE", 8, 16}, {"HL", 9, 16}, {"IX", 10, 16}, {"IY", 11, 16},
    {"SP", 4, 16}, {"I", 12, 8}, {"R", 13, 8}, {"AF'", 14, 16}, {"BC'", 15, 16}, {"DE'", 16, 16}, {"HL'", 17, 16},
};

static MonitorRegister *get_register_list_z80(int memspace)
{
    // Room for exactly the fourteen rows of z80_register_names.
    RegisterEntry e[14];
    int n = 0;
    for (const auto &r : z80_register_names) {
        e[n++] = {r.name, get_register_z80(memspace, r.id), r.size, 0};
    }
    return make_register_list(e, n);
}

static void set_register_list_z80(MonitorRegister *list, int memspace)
{
    for (MonitorRegister *r = list; r; r = r->next) {
        // An entry whose name is not in the table is skipped without a message.
        for (const auto &name : z80_register_names) {
            if (strcmp(r->name, name.name) == 0) {
                set_register_z80(memspace, name.id, r->value);
            }
        }
    }
}

// Builds the tables ahead of time and fills in the type's functions. Members not named in the
// initializer are zeroed, and whatever the type held before is lost.
void mon_cputype_z80_setup(MonitorCpuType *type)
{
    build_z80_tables();
    *type = MonitorCpuType{
        .type_id = MON_CPU_Z80,
        .mode_length = mode_length_z80,
        .opcode_info = opcode_info_z80,
        .assemble = assemble_z80,
        .get_register = get_register_z80,
        .set_register = set_register_z80,
        .print_registers = print_registers_z80,
        .get_register_list = get_register_list_z80,
        .set_register_list = set_register_list_z80,
    };
}

// --- disassembler

static const char *const register_operands[] = {
    " B", " C", " D", " E", " H", " IXH", " IYH", " L", " IXL", " IYL",
    " AF", " BC", " DE", " HL", " IX", " IY", " SP",
    " (BC)", " (DE)", " (HL)", " (IX)", " (IY)", " (SP)",
};

// Appends the operand in its label form when a label names it (or names
// the address before it, where "+1" applies).
static bool label_operand(std::string &out, int memspace, int value, const char *format, const char *plus_format)
{
    const char *label = mon_label_find_name(memspace, static_cast<uint16_t>(value));
    char text[300];
    if (label) {
        snprintf(text, sizeof text, format, label);
        out += text;
        return true;
    }
    // The "+1" form serves the high byte of a word: with a label vec at $0314, the address $0315
    // shows as "vec+1". Callers pass null where only an exact match makes sense. For address 0 the
    // lookup wraps to $FFFF.
    if (plus_format) {
        label = mon_label_find_name(memspace, static_cast<uint16_t>(value - 1));
        if (label) {
            snprintf(text, sizeof text, plus_format, label);
            out += text;
            return true;
        }
    }
    return false;
}

// " (IX+$05)", " (IY-$02)", " (IX+$05),B", " (IX+$05),#$12" and the
// decimal " (IX+5)", " (IX+5), 18".
static void format_index_operand(char *op, size_t size, int mode, int d, int immediate, int hex)
{
    static const char *const copy_registers[] = {",B", ",C", ",D", ",E", ",H", ",L", "", ",A"};
    // Needed because the IY modes do not form one range: the plain, register and immediate forms
    // each have an IX part followed by an IY part.
    bool iy = mode == ASM_ADDR_MODE_IY_DISP || mode == ASM_ADDR_MODE_IY_DISP_IMM
              || (mode >= ASM_ADDR_MODE_IY_DISP_REG && mode < ASM_ADDR_MODE_IY_DISP_REG + 8);
    char tail[16] = "";
    if (mode >= ASM_ADDR_MODE_IX_DISP_IMM) {
        snprintf(tail, sizeof tail, hex ? ",#$%02X" : ",%3d", immediate);
    } else if (mode >= ASM_ADDR_MODE_IX_DISP_REG) {
        // The remainder serves both runs of eight register modes, the IY run directly following
        // the IX run.
        snprintf(tail, sizeof tail, "%s", copy_registers[(mode - ASM_ADDR_MODE_IX_DISP_REG) % 8]);
    }
    // Sign and size are printed apart, so a displacement byte of $FE reads as -2 and shows as
    // "(IX-$02)". The size of -128 is 128, which fits since d is an int.
    char sign = d < 0 ? '-' : '+';
    int magnitude = d < 0 ? -d : d;
    snprintf(op, size, hex ? " (%s%c$%02X)%s" : " (%s%c%d)%s", iy ? "IY" : "IX", sign, magnitude, tail);
}

// Turns up to four bytes into the hex dump, the mnemonic and the operand, and reports the
// instruction length. The text is in a static buffer that the next call overwrites, so callers
// must print or copy it first.
const char *mon_disasm_format(int memspace, uint16_t address, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                              int hex, int *length_out)
{
    static char buffer[256];
    const MonitorCpuType &cpu = mon_current_cpu;
    // With no CPU type selected the text is empty, and the length of 1 still lets a caller move
    // on.
    if (!cpu.opcode_info) {
        buffer[0] = '\0';
        *length_out = 1;
        return buffer;
    }
    const MonOpcodeRow *row = cpu.opcode_info(b0, b1, b2, b3);
    int mode = row->mode;
    int length = cpu.mode_length(mode, b0, b1);
    *length_out = length;
    char text[64];
    switch (length) {
    case 1:
        snprintf(text, sizeof text, "%02X         ", b0);
        break;
    case 2:
        snprintf(text, sizeof text, "%02X %02X      ", b0, b1);
        break;
    case 3:
        snprintf(text, sizeof text, "%02X %02X %02X   ", b0, b1, b2);
        break;
    case 4:
        snprintf(text, sizeof text, "%02X %02X %02X %02X ", b0, b1, b2, b3);
        break;
    default:
        // A length outside 1 to 4 is reported and the dump left blank, but the mnemonic is still
        // printed and the length is passed on as it is.
        mon_printf("Invalid opcode length: %d\n", length);
        snprintf(text, sizeof text, "            ");
        break;
    }
    std::string out = text;
    out += row->mnemonic;

    // The operand follows the opcode; on the Z80 a prefix comes first.
    bool prefixed = cpu.type_id == MON_CPU_Z80 && is_z80_prefix(b0);
    // The operand bytes move up by one behind a prefix. For DD CB d op this makes lo the
    // displacement, as the mode needs.
    uint8_t lo = prefixed ? b2 : b1;
    uint8_t hi = prefixed ? b3 : b2;
    int byte_value = lo;
    int word_value = lo | (hi << 8);
    char op[64] = "";
    switch (mode) {
    case 1:
        out += " A";
        break;
    case 2:
        snprintf(op, sizeof op, hex ? " #$%02X" : " %3d", byte_value);
        break;
    case 3:
        snprintf(op, sizeof op, hex ? " $%02X" : " %3d", byte_value);
        break;
    case 4:
    case 5:
        // A label found is appended directly to the output and op stays empty, so appending op at
        // the end adds nothing. The other modes with label lookup work the same way.
        if (!label_operand(out, memspace, byte_value, mode == 4 ? " %s,X" : " %s,Y", nullptr)) {
            snprintf(op, sizeof op, hex ? (mode == 4 ? " $%02X,X" : " $%02X,Y") : (mode == 4 ? " %3d,X" : " %3d,Y"),
                     byte_value);
        }
        break;
    case 6:
        if (!label_operand(out, memspace, word_value, " %s", " %s+1")) {
            snprintf(op, sizeof op, hex ? " $%04X" : " %5d", word_value);
        }
        break;
    case 7:
    case 8:
        if (!label_operand(out, memspace, word_value, mode == 7 ? " %s,X" : " %s,Y", nullptr)) {
            snprintf(op, sizeof op, hex ? (mode == 7 ? " $%04X,X" : " $%04X,Y") : (mode == 7 ? " %5d,X" : " %5d,Y"),
                     word_value);
        }
        break;
    case 9:
        if (!label_operand(out, memspace, word_value, " (%s)", nullptr)) {
            snprintf(op, sizeof op, hex ? " ($%04X)" : " (%5d)", word_value);
        }
        break;
    case 10:
    case 11:
        if (!label_operand(out, memspace, byte_value, mode == 10 ? " (%s,X)" : " (%s),Y", nullptr)) {
            snprintf(op, sizeof op,
                     hex ? (mode == 10 ? " ($%02X,X)" : " ($%02X),Y") : (mode == 10 ? " (%3d,X)" : " (%3d),Y"),
                     byte_value);
        }
        break;
    case 12: {
        // The offset is signed and counts from the end of the instruction: 10 FE at $1000 is $1000
        // + 2 - 2, a branch to itself. The mask wraps the target at 64K.
        int target = (address + (prefixed ? 3 : 2) + static_cast<int8_t>(lo)) & 0xffff;
        if (!label_operand(out, memspace, target, " %s", nullptr)) {
            snprintf(op, sizeof op, hex ? " $%04X" : " %5d", target);
        }
        break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
        static const char *suffix[] = {"A", "HL", "IX", "IY"};
        const char *s = suffix[mode - 13];
        char format[32];
        char plus[32];
        // The format is built in two steps: the doubled percent sign survives as %s for the label,
        // while the register name is put in now. For A this gives " (%s),A".
        snprintf(format, sizeof format, " (%%s),%s", s);
        snprintf(plus, sizeof plus, " (%%s+1),%s", s);
        if (!label_operand(out, memspace, word_value, format, plus)) {
            snprintf(format, sizeof format, hex ? " ($%%04X),%s" : " (%%5d),%s", s);
            snprintf(op, sizeof op, format, word_value);
        }
        break;
    }
    case 18:
        snprintf(op, sizeof op, hex ? " #$%04X" : " %5d", word_value);
        break;
    default:
        if (mode >= ASM_ADDR_MODE_IX_DISP && mode <= ASM_ADDR_MODE_IY_DISP_IMM) {
            // The byte after the displacement is the immediate value, b3 behind the prefix. Modes
            // without one ignore it.
            format_index_operand(op, sizeof op, mode, static_cast<int8_t>(lo), b3, hex);
            break;
        }
        // Modes 19 to 41 are fixed register operands that take no bytes, so the text comes
        // straight from the table. Its order has to match the mode numbers.
        if (mode >= 19 && mode <= 41) {
            out += register_operands[mode - 19];
        }
        break;
    }
    out += op;
    snprintf(buffer, sizeof buffer, "%s", out.c_str());
    return buffer;
}

// Prints the instruction at the address, with a line for its label before it if there is one, and
// returns the length so that callers can step on. The address is a local copy, so resolving a
// default leaves the caller's value alone.
int mon_disasm_print_line(uint32_t address)
{
    mon_evaluate_default_addr(&address);
    int memspace = mon_addr_memspace(address);
    uint16_t loc = mon_addr_location(address);
    uint8_t b[4];
    // Four bytes are read before the length is known, since that is the longest instruction. The
    // location wraps at 64K.
    for (int i = 0; i < 4; i++) {
        b[i] = mon_read_byte(memspace, static_cast<uint16_t>(loc + i));
    }
    const char *label = mon_label_find_name(memspace, loc);
    if (label) {
        mon_printf(".%s:%04x   %s:\n", mon_memspace_prefix(memspace), loc, label);
    }
    int length = 0;
    const char *text = mon_disasm_format(memspace, loc, b[0], b[1], b[2], b[3], 1, &length);
    mon_printf(".%s:%04x   %s\n", mon_memspace_prefix(memspace), loc, text);
    return length;
}

void mon_disasm_command(uint32_t start, uint32_t end)
{
    long length = mon_resolve_range(&start, &end, false, 40);
    if (length < 0) {
        log_error(mon_log, "Invalid address range");
        return;
    }
    int memspace = mon_addr_memspace(start);
    // The dot address serves as the running position, so after the command it stands behind the
    // last instruction printed, also when the listing was aborted.
    mon_dot_addr[memspace] = start;
    long printed = 0;
    // The limit is checked before each line, so an instruction that starts inside the range is
    // printed whole even if it ends beyond it.
    while (printed < length && !mon_abort_flag) {
        int size = mon_disasm_print_line(mon_dot_addr[memspace]);
        // A length of 0 would leave the loop on the same address forever, so it counts as one
        // byte.
        if (size <= 0) {
            size = 1;
        }
        printed += size;
        mon_inc_addr_location(&mon_dot_addr[memspace], size);
    }
}

// Switches to assemble mode and sets the start address. From there on store_instruction moves
// mon_asm_addr forward with each instruction.
void mon_start_assemble_mode(uint32_t address)
{
    mon_asm_mode = 1;
    mon_evaluate_default_addr(&address);
    mon_asm_addr = address;
}

// Returns null when no CPU type is selected. Otherwise the list is a fresh allocation for the
// caller to free as one block.
MonitorRegister *mon_get_register_list(int memspace)
{
    return mon_current_cpu.get_register_list ? mon_current_cpu.get_register_list(memspace) : nullptr;
}

// --- CPU types

struct CpuTypeNode {
    // A copy of the type, so the list does not depend on the structure it came from.
    MonitorCpuType type;
    CpuTypeNode *next;
};

static CpuTypeNode *cpu_types;

// Replaces the list with copies of the types in a null-terminated array, in the same order, and
// makes the first one current. A null array gives an empty list.
void mon_cpu_types_set(MonitorCpuType **types)
{
    mon_cpu_types_free();
    // The tail pointer always addresses the link to fill next, which keeps the order and needs no
    // special case for the first node.
    CpuTypeNode **tail = &cpu_types;
    for (int i = 0; types && types[i]; i++) {
        CpuTypeNode *node = static_cast<CpuTypeNode *>(mem_alloc(sizeof(CpuTypeNode)));
        node->type = *types[i];
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    // With no types the current one is zeroed, and its null function pointers are what
    // mon_disasm_format and mon_get_register_list test for.
    mon_current_cpu = cpu_types ? cpu_types->type : MonitorCpuType{};
}

// Frees the list only. The current type is a separate copy and stays usable.
void mon_cpu_types_free(void)
{
    while (cpu_types) {
        CpuTypeNode *next = cpu_types->next;
        mem_free(cpu_types);
        cpu_types = next;
    }
}

void mon_cpu_command(const char *name)
{
    int wanted = -1;
    if (name && strcasecmp(name, "6502") == 0) {
        wanted = MON_CPU_6502;
    } else if (name && strcasecmp(name, "z80") == 0) {
        wanted = MON_CPU_Z80;
    }
    // An unrecognized name leaves wanted at -1 and skips the loop. A known name whose type was not
    // registered finds no node, so both cases end in the message below with the current type
    // unchanged.
    for (CpuTypeNode *node = cpu_types; node && wanted >= 0; node = node->next) {
        if (node->type.type_id == wanted) {
            mon_current_cpu = node->type;
            monwin_update_all();
            return;
        }
    }
    mon_printf("Unknown CPU type `%s'\n", name ? name : "");
}
