/*
 * The Z80's memory and I/O map: eight configurations chosen by the MMU
 * (bit 0 I/O, bit 1 RAM bank 1, bit 2 CR bit 7) and the 4 KB BIOS ROM that
 * the Z80 sees at $0000-$0FFF; one I/O map whose pages $D0-$DF lead to the
 * chips the 8502 sees at $D000-$DFFF.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "machine/c128mem.h"

// Entries per table: 256 pages and the guard entry (an address past $FFFF).
constexpr int Z80MEM_TABLE_ENTRIES = 257;

// The BIOS image; the machine's ROM loading fills it from the KERNAL file.
extern uint8_t z80_bios_rom[0x1000];

// The active tables, indexed by address >> 8 (port >> 8 for I/O).
extern MemReadFunc *z80mem_read_tab;
extern MemStoreFunc *z80mem_store_tab;
extern uint8_t **z80mem_base_tab;
extern int32_t *z80mem_limit_tab;
extern MemReadFunc z80mem_io_read_tab[Z80MEM_TABLE_ENTRIES];
extern MemStoreFunc z80mem_io_store_tab[Z80MEM_TABLE_ENTRIES];

uint8_t z80mem_bios_read(uint16_t address);
void z80mem_bios_store(uint16_t address, uint8_t value);
uint8_t z80mem_zero_read(uint16_t address);
void z80mem_zero_store(uint16_t address, uint8_t value);
uint8_t z80mem_unconnected_io_read(uint16_t port);
void z80mem_unconnected_io_store(uint16_t port, uint8_t value);

// Through the active tables.
inline uint8_t z80mem_read(uint32_t address) { return z80mem_read_tab[address >> 8](static_cast<uint16_t>(address)); }
inline void z80mem_store(uint32_t address, uint8_t value)
{
    z80mem_store_tab[address >> 8](static_cast<uint16_t>(address), value);
}
inline uint8_t z80mem_io_read(uint32_t port) { return z80mem_io_read_tab[port >> 8](static_cast<uint16_t>(port)); }
inline void z80mem_io_store(uint32_t port, uint8_t value)
{
    z80mem_io_store_tab[port >> 8](static_cast<uint16_t>(port), value);
}

// The accesses that need no page function: a page of the current RAM bank,
// the common-RAM pages and the BIOS, read or written here; false for every
// other page (page zero and one, colour RAM, $FF00), whose function the
// caller calls. address 0-$FFFF.
inline bool z80mem_read_direct(uint32_t address, uint8_t *value)
{
    MemReadFunc f = z80mem_read_tab[address >> 8];
    if (f == c128mem_ram_read) {
        *value = c128mem_ram_bank[address];
    } else if (f == c128mem_lo_read) {
        *value = address < c128mem_bottom_common_limit ? c128mem_ram[address] : c128mem_ram_bank[address];
    } else if (f == c128mem_hi_read) {
        *value = address > c128mem_top_common_limit ? c128mem_ram[address] : c128mem_ram_bank[address];
    } else if (f == z80mem_bios_read) {
        *value = z80_bios_rom[address & 0x0fff];
    } else {
        return false;
    }
    return true;
}

inline bool z80mem_store_direct(uint32_t address, uint8_t value)
{
    MemStoreFunc f = z80mem_store_tab[address >> 8];
    if (f == c128mem_ram_store) {
        c128mem_ram_bank[address] = value;
    } else if (f == c128mem_lo_store) {
        (address < c128mem_bottom_common_limit ? c128mem_ram : c128mem_ram_bank)[address] = value;
    } else if (f == c128mem_hi_store) {
        (address > c128mem_top_common_limit ? c128mem_ram : c128mem_ram_bank)[address] = value;
    } else {
        return false;
    }
    return true;
}

// The four bytes at pc (the first in bits 0-7) in one load, where they lie
// in one page of RAM (of the bank, or all four common) or of the BIOS;
// false for the rest.
inline bool z80mem_fetch4_direct(uint32_t pc, uint32_t *word)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    if ((pc & 0xff) > 0xfc) {
        return false;
    }
    MemReadFunc f = z80mem_read_tab[pc >> 8];
    const uint8_t *from;
    if (f == c128mem_ram_read) {
        from = c128mem_ram_bank + pc;
    } else if (f == c128mem_lo_read) {
        bool common = pc < c128mem_bottom_common_limit;
        if (common != (pc + 3 < c128mem_bottom_common_limit)) {
            return false;
        }
        from = (common ? c128mem_ram : c128mem_ram_bank) + pc;
    } else if (f == c128mem_hi_read) {
        bool common = pc > c128mem_top_common_limit;
        if (common != (pc + 3 > c128mem_top_common_limit)) {
            return false;
        }
        from = (common ? c128mem_ram : c128mem_ram_bank) + pc;
    } else if (f == z80mem_bios_read) {
        from = z80_bios_rom + (pc & 0x0fff);
    } else {
        return false;
    }
    memcpy(word, from, 4);
    return true;
}

// Selects configuration 0-7; called only by mmu_update_config.
void z80mem_config_set(int config);
// The loop's direct-fetch variables (kept, not used: no page offers one).
void z80mem_set_fetch_ptrs(uint8_t **base, int32_t *limit);

int z80mem_resources_register(void);
int z80mem_cmdline_options_register(void);
int z80mem_init(void);
void z80mem_initialize(void);
// Non-zero once z80mem_initialize has built the tables.
int z80mem_tables_built(void);

// --- test seam
// The configuration last selected.
int z80mem_active_config(void);
