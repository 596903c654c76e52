/*
 * The Z80's memory and I/O map: eight configurations chosen by the MMU
 * (bit 0 I/O, bit 1 RAM bank 1, bit 2 CR bit 7) and the 4 KB BIOS ROM that
 * the Z80 sees at $0000-$0FFF; one I/O map whose pages $D0-$DF lead to the
 * chips the 8502 sees at $D000-$DFFF.
 */
#pragma once

#include <cstdint>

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
