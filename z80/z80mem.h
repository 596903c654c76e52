/*
 * The Z80's memory and I/O map: eight configurations chosen by the MMU
 * (bit 0 I/O, bit 1 RAM bank 1, bit 2 CR bit 7) and the 4 KB BIOS ROM that
 * the Z80 sees at $0000-$0FFF.
 */
#pragma once

#include <cstdint>

// The BIOS image; the machine's ROM loading fills it from the KERNAL file.
extern uint8_t z80_bios_rom[0x1000];

uint8_t z80mem_bios_read(uint16_t address);
void z80mem_bios_store(uint16_t address, uint8_t value);

// Selects configuration 0-7; called only by mmu_update_config.
void z80mem_config_set(int config);

int z80mem_resources_register(void);
int z80mem_cmdline_options_register(void);
int z80mem_init(void);
void z80mem_initialize(void);

// --- placeholder test seam (goes with the Z80 memory map)
// The configuration last selected.
int z80mem_placeholder_config(void);
