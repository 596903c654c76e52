/*
 * The 32 C64-mode memory configurations (indexes 128-159 of the memory
 * map): C64 configuration bits 0 LORAM, 1 HIRAM, 2 CHAREN, 3 EXROM, 4 GAME.
 *
 *   $A000-$BFFF  C64 BASIC with LORAM and HIRAM (3, 7, 11, 15)
 *   $D000-$DFFF  I/O with CHAREN (5-7, 13-15, 29-31), else the character
 *                ROM (1-3, 9-11, 25-27) or RAM
 *   $E000-$FFFF  C64 KERNAL with HIRAM (2, 3, 6, 7, 10, 11, 14, 15, 26, 27,
 *                30, 31); fetched from its trap copy
 *   $8000-$9FFF  cartridge ROML (11, 15, 27, 31), $A000 ROMH (26, 27, 30, 31)
 *   16-23        Ultimax: the cartridge everywhere but $0000-$0FFF and
 *                $D400-$D7FF, whatever the port says
 */
#pragma once

#include <cstdint>

// Fills the 32 C64 tables from first_index on, over the plain RAM the
// memory map put there.
void c64mem_build_tables(int first_index);
// The direct-fetch limit of a page in a C64 configuration (0-31).
int32_t c64mem_limit(int config, int page);
// 1 when the C64 configuration maps the KERNAL at $E000-$FFFF.
int c64mem_kernal_mapped(int config);

// C64 BASIC and KERNAL reads (address AND $1FFF).
uint8_t c64rom_basic_read(uint16_t address);
uint8_t c64rom_kernal_read(uint16_t address);
// The ROM functions of the C64-mode KERNAL trap rows: the C64 trap copy at
// $E000-$FFFF; elsewhere 0 and nothing.
uint8_t c64mem_kernal_trap_read(uint16_t address);
void c64mem_kernal_trap_store(uint16_t address, uint8_t value);
