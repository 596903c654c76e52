/*
 * The C128 memory map: RAM, ROM and I/O page tables per memory configuration.
 *
 * The 8502 reaches memory only through the active tables: one read and one
 * store function per 256-byte page, plus a base and a limit per page that
 * let the CPU loop fetch opcodes straight from host memory. Every table has
 * a 257th entry, the guard entry for page $100, which holds the zero-page
 * functions: an unwrapped address $10000-$100FF (straight-line code past
 * $FFFF, $FFF0,X) then acts as $0000-$00FF without a check in the CPU.
 *
 * There are 256 configuration indexes, all built in advance:
 *   0-127    C128 mode, formed by the MMU from its configuration register CR:
 *            bit 0     1: BASIC low ROM at $4000-$7FFF (CR bit 1 = 0)
 *            bits 1-2  $8000-$BFFF: 0 BASIC high, 1 internal function ROM,
 *                      2 external function ROM, 3 RAM (CR bits 2-3)
 *            bits 3-4  $C000-$FFFF: 0 editor/chargen/KERNAL, 1 internal
 *                      function ROM, 2 and 3 RAM (CR bits 4-5)
 *            bit 5     RAM bank 1 (CR bit 6)
 *            bit 6     I/O at $D000-$DFFF (CR bit 0 = 0)
 *   128-159  C64 mode: 128 + the C64 configuration of the processor port
 *            and the cartridge lines (LORAM, HIRAM, CHAREN, EXROM, GAME);
 *            built by machine/c64mem.cpp
 *   160-255  plain bank 0 RAM, never selected
 *
 * The limit of a page is the last address of its fetch region minus 2, so
 * the three bytes the loop takes at base + PC never leave the region; the
 * regions end on every boundary a ROM or a common RAM area can have.
 */
#pragma once

#include <cstdint>

struct MonitorIoArea; // a row of the monitor's list of named I/O areas
struct Snapshot;

// Memory access functions. Only the low 16 bits of the address count; the
// page is chosen by the caller from the unwrapped address.
using MemReadFunc = uint8_t (*)(uint16_t address);
using MemStoreFunc = void (*)(uint16_t address, uint8_t value);

constexpr int C128MEM_TABLE_ENTRIES = 0x101; // pages $00-$FF and the guard page
constexpr int C128MEM_NUM_CONFIGS = 256;
constexpr int C128MEM_C64_FIRST_CONFIG = 128; // index of C64 configuration 0
constexpr int C128MEM_NUM_C64_CONFIGS = 32;

// --- images owned by the memory map (zero at start; the ROM loader fills them)
constexpr uint32_t C128MEM_RAM_SIZE = 0x20000;   // bank 0, then bank 1
constexpr uint32_t C128MEM_BANK_SIZE = 0x10000;
constexpr uint32_t C128MEM_ROM128_END = 0xd000;  // the C128 ROM image ends at $CFFF
constexpr uint32_t C128MEM_ROM128_START = 0x4000;
constexpr uint32_t C128MEM_KERNAL_SIZE = 0x2000;
constexpr uint32_t C128MEM_CHARGEN_SIZE = 0x2000; // two 4 KB halves
constexpr uint32_t C128MEM_COLORRAM_SIZE = 0x400; // per bank, one nibble a byte

// The 128 KB of RAM.
extern uint8_t c128mem_ram[C128MEM_RAM_SIZE];
// Colour RAM, bank 0 then bank 1; only the low nibbles count.
extern uint8_t c128mem_colorram[2 * C128MEM_COLORRAM_SIZE];
// BASIC low ($4000-$7FFF), BASIC high ($8000-$BFFF) and the screen editor
// ($C000-$CFFF), indexed by the address itself; $0000-$3FFF unused.
extern uint8_t c128mem_rom128[C128MEM_ROM128_END];
// The KERNAL as loaded (index address AND $1FFF), and the copy the KERNAL
// traps patch; code in $E000-$FEFF runs from the copy while data reads see
// the loaded image.
extern uint8_t c128mem_kernal[C128MEM_KERNAL_SIZE];
extern uint8_t c128mem_kernal_trap[C128MEM_KERNAL_SIZE];
// The character ROM in use: first half, then second half.
extern uint8_t c128mem_chargen[C128MEM_CHARGEN_SIZE];
// The C64-mode ROMs (index address AND $1FFF) and the C64 KERNAL trap copy.
extern uint8_t c64mem_basic[C128MEM_KERNAL_SIZE];
extern uint8_t c64mem_kernal[C128MEM_KERNAL_SIZE];
extern uint8_t c64mem_kernal_trap[C128MEM_KERNAL_SIZE];

// A KERNAL image was replaced (ROM loader, "C128ROM" read): takes the
// installed traps out, copies the image into its trap copy and puts the
// traps back in, so they survive the change.
void c128mem_kernal_changed(void);
void c64mem_kernal_changed(void);

// --- state

// The current configuration index.
extern int c128mem_config;

// The tables of the current configuration (or the monitor's watch tables).
// The chip behind each I/O page $D0-$DF, whatever the configuration: the
// 8502's I/O configurations, the monitor's "io" bank and the Z80's ports all
// take their handlers from here.
struct C128memIoPage {
    MemReadFunc read;
    MemStoreFunc store;
};
const C128memIoPage &c128mem_io_page(int page);

extern MemReadFunc *c128mem_read_tab_ptr;
extern MemStoreFunc *c128mem_store_tab_ptr;
// Base: host address of the page's first byte for direct fetch, null for
// none. Limit: direct fetch while PC is below it (signed), -1 for never.
extern uint8_t **c128mem_base_tab_ptr;
extern int32_t *c128mem_limit_tab_ptr;

// The RAM pages standing for page $00 and page $01 (set by the MMU's page
// pointers); the CPU pushes and pulls through the stack page directly.
extern uint8_t *c128mem_zero_page;
extern uint8_t *c128mem_stack_page;
// The RAM bank that CR bit 6 selects (c128mem_ram or c128mem_ram + 64 KB).
extern uint8_t *c128mem_ram_bank;
// RAM below the bottom limit and above the top limit is bank 0's in the
// bank 1 configurations (0 and $FFFF: nothing shared).
extern uint16_t c128mem_bottom_common_limit;
extern uint16_t c128mem_top_common_limit;
// The character ROM half the VIC-IIe and the CPU's chargen reads see.
extern uint8_t *c128mem_vicii_chargen;
// The colour RAM banks of CPU accesses and of the VIC-IIe's fetches.
extern uint8_t *c128mem_cpu_colorram;
extern uint8_t *c128mem_vicii_colorram;

// --- access through the active configuration
uint8_t c128mem_read(uint16_t address);
void c128mem_store(uint16_t address, uint8_t value);
// Through the C64 configuration that the processor port alone gives
// (EXROM and GAME taken as not asserted); for cartridges looking past
// themselves.
uint8_t c128mem_read_without_cart(uint16_t address);
void c128mem_store_without_cart(uint16_t address, uint8_t value);
// The page $00 functions; they use the address modulo 256. $00 and $01 are
// the processor port; a store there puts the VIC-IIe's bus value into RAM.
uint8_t c128mem_zero_read(uint16_t address);
void c128mem_zero_store(uint16_t address, uint8_t value);

// --- page functions (also used by the MMU, the Z80 map and the ROM code)
// Page $01 through the stack page pointer.
uint8_t c128mem_stack_read(uint16_t address);
void c128mem_stack_store(uint16_t address, uint8_t value);
// The current bank.
uint8_t c128mem_ram_read(uint16_t address);
void c128mem_ram_store(uint16_t address, uint8_t value);
// Current bank; a store to exactly $FF00 also starts an armed REU transfer.
void c128mem_ram_store_ff00(uint16_t address, uint8_t value);
// Bank 0 below the bottom common limit, else the current bank.
uint8_t c128mem_ram_bottom_read(uint16_t address);
void c128mem_ram_bottom_store(uint16_t address, uint8_t value);
// Bank 0 above the top common limit, else the current bank.
uint8_t c128mem_ram_top_read(uint16_t address);
void c128mem_ram_top_store(uint16_t address, uint8_t value);
// The current character half (address AND $FFF).
uint8_t c128mem_chargen_read(uint16_t address);
// $D700-$D7FF: the VIC-IIe's bus value; stores change nothing.
uint8_t c128mem_d7xx_read(uint16_t address);
void c128mem_d7xx_store(uint16_t address, uint8_t value);
// $D500-$D5FF in C64 mode: the MMU is gone, the bus value is read.
uint8_t c128mem_d5xx_c64_read(uint16_t address);
void c128mem_d5xx_c64_store(uint16_t address, uint8_t value);
// Colour RAM of the CPU's bank: nibble in bits 0-3, the bus value above.
uint8_t c128mem_colorram_read(uint16_t address);
void c128mem_colorram_store(uint16_t address, uint8_t value);

// --- configuration and state
// Switches to a configuration; called by the MMU.
void c128mem_config_set(int index);
// Registers the CPU loop's fast-fetch variables; a configuration switch in
// the middle of an instruction recomputes them for the page of the last
// jump target.
void c128mem_set_cpu_fetch_ptrs(uint8_t **base, int32_t *limit);
// Applies the MMU's RAM configuration register (common RAM, VIC-IIe bank).
void c128mem_set_common_ram(uint8_t rcr);
// The current RAM bank (0 or 1), from CR bit 6.
void c128mem_set_ram_bank(int bank);
// Recomputes the processor port, hands the C64 configuration to the MMU and
// lets the character half follow the CAPS key when that is on.
void c128mem_port_config_changed(void);
// Nonzero: the first character half, else the second.
void c128mem_set_vicii_chargen(int first_half);
// The "MachineType" setter's flag: the character half follows CAPS.
void c128mem_set_chargen_follows_caps(int value);
// The CAPS (ASCII/DIN) key pressed or released by the host key.
void c128mem_caps_key_toggle(void);
// The video bank chosen by CIA2 (0-3).
void c128mem_set_vbank(int bank);
// The datasette's sense input.
void c128mem_set_tape_sense(int sense);
// Fills the 128 KB of RAM with the power-up pattern.
void c128mem_powerup(void);
// Rebuilds every page table and resets the MMU and the processor port; the
// tables of index 3 stay active until the MMU is written.
void c128mem_initialize_memory(void);
// 1 when address is at $E000 or above and the KERNAL is mapped there in the
// current configuration (C128: index bits 3-4 = 0; C64: the configurations
// with HIRAM and the KERNAL).
int c128mem_trap_area_mapped(uint16_t address);

// Table setters of the builders.
void c128mem_set_read_func(int index, int page, MemReadFunc func);
void c128mem_set_store_func(int index, int page, MemStoreFunc func);
void c128mem_set_base(int index, int page, uint8_t *base);
void c128mem_set_limit(int index, int page, int32_t limit);
// The tables of one index (tests, the monitor).
MemReadFunc *c128mem_read_table(int index);
MemStoreFunc *c128mem_store_table(int index);
uint8_t **c128mem_base_table(int index);
int32_t *c128mem_limit_table(int index);

// --- monitor
// Bank numbers of the monitor interface.
enum {
    C128MEM_BANK_CPU = 0,
    C128MEM_BANK_RAM = 1,
    C128MEM_BANK_ROM = 2,
    C128MEM_BANK_IO = 3,
    C128MEM_BANK_RAM1 = 4,
    C128MEM_BANK_INTFUNC = 5,
    C128MEM_BANK_EXTFUNC = 6,
    C128MEM_BANK_CART = 7,
    C128MEM_BANK_C64ROM = 8,
    C128MEM_BANK_VDC = 9,
};
// "default", "cpu", "ram", "rom", "io", "ram1", "intfunc", "extfunc",
// "cart", "c64rom", "vdc", then null.
const char **c128mem_bank_list(void);
// Exact, case-sensitive; -1 for an unknown name.
int c128mem_bank_from_name(const char *name);
// An unknown bank number acts as bank 0 RAM.
uint8_t c128mem_bank_read(int bank, uint16_t address);
uint8_t c128mem_bank_peek(int bank, uint16_t address);
void c128mem_bank_write(int bank, uint16_t address, uint8_t value);
// The I/O chips of $D000-$DFFF by page, whatever the configuration; $FF
// and nothing elsewhere. Peek spares the VIC-IIe and the CIAs.
uint8_t c128mem_io_read(uint16_t address);
uint8_t c128mem_io_peek(uint16_t address);
void c128mem_io_store(uint16_t address, uint8_t value);
// A new list of the named I/O register areas (the caller frees it).
MonitorIoArea *c128mem_ioreg_list(void);
// On: the watch tables, which note each access for the monitor; off: the
// tables of the current configuration.
void c128mem_toggle_watchpoints(int on);
uint8_t c128mem_watch_read(uint16_t address);
void c128mem_watch_store(uint16_t address, uint8_t value);
void c128mem_get_screen_parameters(uint16_t *base, uint8_t *rows, uint8_t *columns);
// The BASIC text start and end of the current mode, C64 or C128; either
// pointer may be null.
void c128mem_get_basic_text_ptrs(uint16_t *start, uint16_t *end);
void c128mem_set_basic_text_ptrs(uint16_t start, uint16_t end);

// --- others
// 1024 bytes: bank 0 nibble low, bank 1 nibble high.
void c128mem_color_ram_to_snapshot(uint8_t *buffer);
void c128mem_color_ram_from_snapshot(const uint8_t *buffer);
// The IEEE-488 cartridge's port C hook: nothing.
void c128mem_tpi_port_c_stub(uint8_t value);

// --- snapshot: "C128MEM" (MMU registers and RAM), "C128ROM" (the ROMs)
int c128mem_snapshot_write_module(Snapshot *s, int save_roms);
int c128mem_snapshot_read_module(Snapshot *s);
int c128mem_snapshot_write_rom_module(Snapshot *s);
// An absent "C128ROM" is no error.
int c128mem_snapshot_read_rom_module(Snapshot *s);
// "C128PAGES": where the zero page and the stack page are, which the page
// registers do not tell until they are first stored (a reset leaves them 0
// with the pages at $00 and $01). Without the module the registers decide.
int c128mem_snapshot_write_pages_module(Snapshot *s);
int c128mem_snapshot_read_pages_module(Snapshot *s);

// --- other names of the same things
inline uint8_t c128mem_lo_read(uint16_t address) { return c128mem_ram_bottom_read(address); }
inline void c128mem_lo_store(uint16_t address, uint8_t value) { c128mem_ram_bottom_store(address, value); }
inline uint8_t c128mem_hi_read(uint16_t address) { return c128mem_ram_top_read(address); }
inline void c128mem_hi_store(uint16_t address, uint8_t value) { c128mem_ram_top_store(address, value); }
inline uint8_t c128mem_one_read(uint16_t address) { return c128mem_stack_read(address); }
inline void c128mem_one_store(uint16_t address, uint8_t value) { c128mem_stack_store(address, value); }
// mmu_page_zero, the Z80 map's name of c128mem_zero_page, is in machine/mmu.h.
