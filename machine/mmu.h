/*
 * The C128's MMU (8722): eleven writable registers at $D500-$D50A and the
 * read-only version register at $D50B, mirrored through $D5FF for stores
 * (low four address bits) but not for reads (low eight), plus the window at
 * $FF00-$FF04 that every C128-mode configuration keeps visible.
 *
 *   $D500/$FF00  CR    configuration: I/O, BASIC low, $8000 and $C000 ROMs,
 *                      RAM bank (bit 6), bit 7 for the Z80 only
 *   $D501-$D504  PCR   preconfigurations A-D; a store to $FF01-$FF04 loads
 *   /$FF01-$FF04       the matching one into CR, whatever the byte stored
 *   $D505        MCR   mode: bit 0 8502 (1) / Z80 (0), bit 3 fast serial
 *                      direction, bit 6 C64 mode; reads give the 40/80 key
 *                      in bit 7 and the inverted GAME/EXROM lines in 4-5
 *   $D506        RCR   common RAM size and place, VIC-IIe RAM bank (bit 6)
 *   $D507-$D50A  P0L, P0H, P1L, P1H: zero page and stack page relocation
 *   $D50B        version ($20)
 *
 * The MMU also owns the 40/80 column key that the program reads through
 * the mode register.
 */
#pragma once

#include <cstdint>

#include "machine/c128mem.h"

// Register indexes (address AND $0F).
enum {
    MMU_CR = 0,
    MMU_PCRA = 1,
    MMU_PCRB = 2,
    MMU_PCRC = 3,
    MMU_PCRD = 4,
    MMU_MCR = 5,
    MMU_RCR = 6,
    MMU_P0L = 7,
    MMU_P0H = 8,
    MMU_P1L = 9,
    MMU_P1H = 10,
    MMU_VERSION = 11,
};

constexpr uint8_t MMU_VERSION_VALUE = 0x20;

// The relocated zero page as the Z80 memory map names it.
inline uint8_t *&mmu_page_zero = c128mem_zero_page;

// --- life cycle
// Opens the "MMU" log, MCR := 0, version := $20.
void mmu_init(void);
// Registers 0-10 := 0 (the version stays), the 40/80 key handler goes to the
// keyboard; the configuration is not recomputed.
void mmu_reset(void);

// --- registers
// Page $D5 of the 8502 and of the Z80's I/O map.
uint8_t mmu_read(uint16_t address);
void mmu_store(uint16_t address, uint8_t value);
// Page $FF of every C128-mode configuration.
uint8_t mmu_ffxx_read(uint16_t address);
void mmu_ffxx_store(uint16_t address, uint8_t value);
// Page $FF of the Z80's memory map: the registers, then RAM.
uint8_t mmu_ffxx_read_ram(uint16_t address);

// Recomputes the 8502's and the Z80's configuration indexes.
void mmu_update_config(void);
// The C64 configuration (0-31) from the processor port and the cartridge.
void mmu_set_c64_config(int config);
// Stores the C64 configuration without applying it: the machine reset,
// while the mode register still selects C128 mode, uses it.
void mmu_reset_c64_config(int config);
// 1: give the bus back to the 8502; 0: request the hand-over to the Z80.
void mmu_switch_cpu(int bit);

// The register as stored, without the read-back mixing of MCR (for tests
// and the snapshot writers that want the raw value).
uint8_t mmu_register(int index);
int mmu_c64_config(void);

// --- the 40/80 column key
// 1: key up (40 columns), 0: key down (80 columns).
int mmu_40_80_key(void);
int mmu_set_40_80_key(int value, void *param);
// Handler of the host key the keymap gives the 40/80 key.
void mmu_toggle_40_80_key(void);

// --- settings and options ("40/80ColumnKey", "-40col", "-80col")
int mmu_resources_register(void);
int mmu_cmdline_options_register(void);
inline int mmu_resources_init(void) { return mmu_resources_register(); }
inline int mmu_cmdline_options_init(void) { return mmu_cmdline_options_register(); }
