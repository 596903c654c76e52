/*
 * The RAM expansion unit (REU, 1700/1750/1764 and larger): 128 KB to 16 MB
 * of RAM behind sixteen registers in the I/O2 page. A transfer (stash,
 * fetch, swap, verify) moves one byte per main-CPU cycle with the CPU held,
 * inside the CPU's store that starts it; it can wait for a store to $FF00.
 * The RAM can be kept in an image file (raw, exactly the unit's size).
 * Not emulated: the floating bus of the original chip's unused registers.
 */
#pragma once

#include <cstdint>

#include "core/snapshot.h"

// --- registers (offset in $DF00-$DF0F)
enum {
    REU_STATUS = 0,
    REU_COMMAND = 1,
    REU_C64_LOW = 2,
    REU_C64_HIGH = 3,
    REU_EXP_LOW = 4,
    REU_EXP_MIDDLE = 5,
    REU_EXP_BANK = 6,
    REU_LENGTH_LOW = 7,
    REU_LENGTH_HIGH = 8,
    REU_INT_MASK = 9,
    REU_ADDR_CONTROL = 10,
    REU_REGISTERS = 16,
};

enum {
    REU_STATUS_IRQ = 0x80,
    REU_STATUS_END_OF_BLOCK = 0x40,
    REU_STATUS_VERIFY_ERROR = 0x20,
    REU_STATUS_SIZE = 0x10,
    REU_CMD_EXECUTE = 0x80,
    REU_CMD_AUTOLOAD = 0x20,
    REU_CMD_NO_FF00 = 0x10,
    REU_MASK_ENABLE = 0x80,
    REU_MASK_END_OF_BLOCK = 0x40,
    REU_MASK_VERIFY = 0x20,
    REU_FIX_C64 = 0x80,
    REU_FIX_EXP = 0x40,
};

// 0 arms the unit for $FF00; a positive value starts at once; -1 is a store
// to $FF00 (the memory map calls it after every one), which starts an armed
// transfer and does nothing otherwise.
void reu_dma_start(int value);

// --- registers at $DF00-$DF0F
// Non-zero while "REU" is on.
extern int reu_enabled;
uint8_t reu_io2_read(uint16_t reg);
void reu_io2_store(uint16_t reg, uint8_t value);
// Side-effect free, for the monitor.
uint8_t reu_io2_peek(uint16_t reg);

// The expansion RAM (address modulo the size; 0 when off), for the monitor.
uint8_t reu_ram_peek(uint32_t address);
void reu_ram_poke(uint32_t address, uint8_t value);

int reu_resources_init(void);
void reu_resources_shutdown(void);
int reu_cmdline_options_init(void);
void reu_init(void);
void reu_reset(void);
// Saves the image and frees the expansion memory.
void reu_shutdown(void);

// The module "REU": registers and RAM; reading it switches the unit on with
// the module's size.
int reu_snapshot_write_module(Snapshot *s);
int reu_snapshot_read_module(Snapshot *s);
