/*
 * The C128 memory map: RAM, ROM and I/O page tables per memory configuration.
 *
 * The 8502 reaches memory only through the active tables: one read and one
 * store function per 256-byte page, plus a base and a limit per page that
 * let the CPU loop fetch opcodes straight from host memory. Every table has
 * a 257th entry, the guard entry for page $100, which holds the zero-page
 * functions: an unwrapped address $10000-$100FF (straight-line code past
 * $FFFF, $FFF0,X) then acts as $0000-$00FF without a check in the CPU.
 */
#pragma once

#include <cstdint>

// Memory access functions. Only the low 16 bits of the address count; the
// page is chosen by the caller from the unwrapped address.
using MemReadFunc = uint8_t (*)(uint16_t address);
using MemStoreFunc = void (*)(uint16_t address, uint8_t value);

constexpr int C128MEM_TABLE_ENTRIES = 0x101; // pages $00-$FF and the guard page

// The tables of the current configuration (or the monitor's watch tables).
extern MemReadFunc *c128mem_read_tab_ptr;
extern MemStoreFunc *c128mem_store_tab_ptr;
// Base: host address of the page's first byte for direct fetch, null for
// none. Limit: direct fetch while PC is below it (signed), -1 for never.
extern uint8_t **c128mem_base_tab_ptr;
extern int32_t *c128mem_limit_tab_ptr;

// The RAM pages standing for page $00 and page $01; the CPU pushes and
// pulls through the stack page directly.
extern uint8_t *c128mem_zero_page;
extern uint8_t *c128mem_stack_page;

// --- access through the active configuration
uint8_t c128mem_read(uint16_t address);
void c128mem_store(uint16_t address, uint8_t value);
// The page $00 functions; they use the address modulo 256.
uint8_t c128mem_zero_read(uint16_t address);
void c128mem_zero_store(uint16_t address, uint8_t value);

// --- configuration and state
// Registers the CPU loop's fast-fetch variables; a change of configuration
// in the middle of an instruction recomputes them for the page of the last
// jump target.
void c128mem_set_cpu_fetch_ptrs(uint8_t **base, int32_t *limit);
// 1 when address is at $E000 or above with the KERNAL mapped there.
int c128mem_trap_area_mapped(uint16_t address);
// Fills the 128 KB of RAM with the power-up pattern.
void c128mem_powerup(void);
// Rebuilds every page table and resets the MMU and the processor port.
void c128mem_initialize_memory(void);

// --- placeholder test seam (goes with the memory map)
// Until the ROMs exist nothing maps the KERNAL; tests of the BRK trap path
// pretend it is mapped at $E000-$FFFF.
void c128mem_placeholder_map_kernal(int mapped);
