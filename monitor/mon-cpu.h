/*
 * CPU types: the opcode tables of the 6502 family and the Z80, the
 * disassembler, the assembler and the register views of each.
 */
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// Addressing modes.
enum {
    ASM_ADDR_MODE_IMPLIED = 0,
    ASM_ADDR_MODE_ACCUMULATOR = 1,
    ASM_ADDR_MODE_IMMEDIATE = 2,
    ASM_ADDR_MODE_ZERO_PAGE = 3,
    ASM_ADDR_MODE_ZERO_PAGE_X = 4,
    ASM_ADDR_MODE_ZERO_PAGE_Y = 5,
    ASM_ADDR_MODE_ABSOLUTE = 6,
    ASM_ADDR_MODE_ABSOLUTE_X = 7,
    ASM_ADDR_MODE_ABSOLUTE_Y = 8,
    ASM_ADDR_MODE_ABS_INDIRECT = 9,
    ASM_ADDR_MODE_INDIRECT_X = 10,
    ASM_ADDR_MODE_INDIRECT_Y = 11,
    ASM_ADDR_MODE_RELATIVE = 12,
    ASM_ADDR_MODE_ABSOLUTE_A = 13,
    ASM_ADDR_MODE_ABSOLUTE_HL = 14,
    ASM_ADDR_MODE_ABSOLUTE_IX = 15,
    ASM_ADDR_MODE_ABSOLUTE_IY = 16,
    ASM_ADDR_MODE_Z80_UNUSED = 17,
    ASM_ADDR_MODE_IMMEDIATE_16 = 18,
    ASM_ADDR_MODE_REG_B = 19, // ... 28 REG_IYL
    ASM_ADDR_MODE_REG_AF = 29, // ... 35 REG_SP
    ASM_ADDR_MODE_REG_IND_BC = 36, // ... 41 (SP)
    // The Z80's indexed operands, the displacement d a signed byte:
    // (IX+d), (IY+d); (IX+d),r and (IY+d),r with r in the order
    // B C D E H L - A (LD (IX+d),r, and the indexed bit group's forms that
    // also copy the result into r); (IX+d),#n and (IY+d),#n.
    ASM_ADDR_MODE_IX_DISP = 42,
    ASM_ADDR_MODE_IY_DISP = 43,
    ASM_ADDR_MODE_IX_DISP_REG = 44, // ... 51
    ASM_ADDR_MODE_IY_DISP_REG = 52, // ... 59
    ASM_ADDR_MODE_IX_DISP_IMM = 60,
    ASM_ADDR_MODE_IY_DISP_IMM = 61,
    ASM_ADDR_MODE_COUNT = 62,
};

// An assembler operand: mode x 65536 + value; for (IX+d),#n the value is
// d and n rides in bits 24 to 31.
enum {
    ASM_OPERAND_MODE_MASK = 0xff,
    ASM_OPERAND_IMM_SHIFT = 24,
};

// Text of one instruction in a static buffer the next call overwrites.
const char *mon_disasm_format(int memspace, uint16_t address, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                              int hex, int *length);
// Prints one instruction with its label line; returns its length.
int mon_disasm_print_line(uint32_t address);
void mon_disasm_command(uint32_t start, uint32_t end);
void mon_start_assemble_mode(uint32_t address);
MonitorRegister *mon_get_register_list(int memspace);
// The list of CPU types given to mon_init.
void mon_cpu_types_set(MonitorCpuType **types);
void mon_cpu_types_free(void);
