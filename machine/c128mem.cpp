/*
 * The C128 memory map: the memory, the access functions, switching
 * configurations, the processor port glue, common RAM and the character ROM
 * half.
 *
 * --- memory        RAM, colour RAM, the ROM images, the state
 * --- access        active tables, page $00 and $01, RAM, ROM, I/O pieces
 * --- switching     configuration, fast-fetch refresh, trap area
 * --- port          processor port, CAPS key, tape sense, character half
 * --- common RAM    RCR, RAM bank, video bank
 * --- init          power-up, building every table
 * --- others        colour RAM packing, BASIC pointers, screen parameters
 *
 * The tables themselves live in c128mem-tables.cpp, the monitor's access in
 * c128mem-monitor.cpp and the snapshot modules in c128mem-snapshot.cpp.
 */
#include "machine/c128mem.h"

#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "expansion/reu.h"
#include "machine/c128.h"
#include "machine/cia2.h"
#include "machine/c128mem-internal.h"
#include "machine/c64mem.h"
#include "machine/c64pport.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "machine/ram.h"
#include "monitor/monitor.h"
#include "video/vicii.h"

// --- memory

uint8_t c128mem_ram[C128MEM_RAM_SIZE];
uint8_t c128mem_colorram[2 * C128MEM_COLORRAM_SIZE];
uint8_t c128mem_rom128[C128MEM_ROM128_END];
uint8_t c128mem_kernal[C128MEM_KERNAL_SIZE];
uint8_t c128mem_kernal_trap[C128MEM_KERNAL_SIZE];
uint8_t c128mem_chargen[C128MEM_CHARGEN_SIZE];
uint8_t c64mem_basic[C128MEM_KERNAL_SIZE];
uint8_t c64mem_kernal[C128MEM_KERNAL_SIZE];
uint8_t c64mem_kernal_trap[C128MEM_KERNAL_SIZE];

int c128mem_config;

MemReadFunc *c128mem_read_tab_ptr;
MemStoreFunc *c128mem_store_tab_ptr;
uint8_t **c128mem_base_tab_ptr;
int32_t *c128mem_limit_tab_ptr;

uint8_t *c128mem_zero_page = c128mem_ram;
uint8_t *c128mem_stack_page = c128mem_ram + 0x100;
uint8_t *c128mem_ram_bank = c128mem_ram;
uint16_t c128mem_bottom_common_limit = 0;
uint16_t c128mem_top_common_limit = 0xffff;
uint8_t *c128mem_vicii_chargen = c128mem_chargen;
uint8_t *c128mem_cpu_colorram = c128mem_colorram;
uint8_t *c128mem_vicii_colorram = c128mem_colorram;

static uint8_t **cpu_fetch_base;
static int32_t *cpu_fetch_limit;

static int chargen_follows_caps;
static int caps_key_state = 1; // released
static int tape_sense;

// --- access

uint8_t c128mem_read(uint16_t address) { return c128mem_read_tab_ptr[address >> 8](address); }
void c128mem_store(uint16_t address, uint8_t value) { c128mem_store_tab_ptr[address >> 8](address, value); }

static inline int without_cart_index(void)
{
    return C128MEM_C64_FIRST_CONFIG + (c128mem_config & 7);
}

uint8_t c128mem_read_without_cart(uint16_t address)
{
    return c128mem_read_table(without_cart_index())[address >> 8](address);
}

void c128mem_store_without_cart(uint16_t address, uint8_t value)
{
    c128mem_store_table(without_cart_index())[address >> 8](address, value);
}

uint8_t c128mem_zero_read(uint16_t address)
{
    switch (address & 0xff) {
    case 0:
        return c64pport.dir_read;
    case 1:
        return c64pport.data_read;
    default:
        return c128mem_zero_page[address & 0xff];
    }
}

// A store to the port leaves in RAM what the VIC-IIe put on the bus in the
// first half of the cycle, not the CPU's byte.
void c128mem_zero_store(uint16_t address, uint8_t value)
{
    uint8_t low = address & 0xff;
    if (low > 1) {
        c128mem_zero_page[low] = value;
        return;
    }
    c128mem_zero_page[low] = vicii_phi1_bus_value();
    machine_handle_pending_alarms(maincpu_rmw_flag + 1);
    uint8_t &reg = low == 0 ? c64pport.direction : c64pport.data;
    if (reg != value) {
        reg = value;
        c128mem_port_config_changed();
    }
}

uint8_t c128mem_stack_read(uint16_t address) { return c128mem_stack_page[address & 0xff]; }
void c128mem_stack_store(uint16_t address, uint8_t value) { c128mem_stack_page[address & 0xff] = value; }

uint8_t c128mem_ram_read(uint16_t address) { return c128mem_ram_bank[address]; }
void c128mem_ram_store(uint16_t address, uint8_t value) { c128mem_ram_bank[address] = value; }

void c128mem_ram_store_ff00(uint16_t address, uint8_t value)
{
    c128mem_ram_bank[address] = value;
    if (address == 0xff00) {
        reu_dma_start(-1);
    }
}

uint8_t c128mem_ram_bottom_read(uint16_t address)
{
    return address < c128mem_bottom_common_limit ? c128mem_ram[address] : c128mem_ram_bank[address];
}

void c128mem_ram_bottom_store(uint16_t address, uint8_t value)
{
    if (address < c128mem_bottom_common_limit) {
        c128mem_ram[address] = value;
    } else {
        c128mem_ram_bank[address] = value;
    }
}

uint8_t c128mem_ram_top_read(uint16_t address)
{
    return address > c128mem_top_common_limit ? c128mem_ram[address] : c128mem_ram_bank[address];
}

void c128mem_ram_top_store(uint16_t address, uint8_t value)
{
    if (address > c128mem_top_common_limit) {
        c128mem_ram[address] = value;
    } else {
        c128mem_ram_bank[address] = value;
    }
}

uint8_t c128mem_chargen_read(uint16_t address) { return c128mem_vicii_chargen[address & 0xfff]; }

uint8_t c128mem_d7xx_read(uint16_t address)
{
    (void)address;
    return vicii_phi1_bus_value_synced();
}

void c128mem_d7xx_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

uint8_t c128mem_d5xx_c64_read(uint16_t address)
{
    (void)address;
    return vicii_phi1_bus_value_synced();
}

void c128mem_d5xx_c64_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

// Colour RAM is 4 bits wide: the upper half of the data bus floats.
uint8_t c128mem_colorram_read(uint16_t address)
{
    return static_cast<uint8_t>((c128mem_cpu_colorram[address & 0x3ff] & 0x0f)
                                | (vicii_phi1_bus_value_synced() & 0xf0));
}

void c128mem_colorram_store(uint16_t address, uint8_t value)
{
    c128mem_cpu_colorram[address & 0x3ff] = value & 0x0f;
}

static inline bool in_kernal_area(uint16_t address)
{
    uint16_t block = address & 0xf000;
    return block == 0xe000 || block == 0xf000;
}

uint8_t c64mem_kernal_trap_read(uint16_t address)
{
    return in_kernal_area(address) ? c64mem_kernal_trap[address & 0x1fff] : 0;
}

void c64mem_kernal_trap_store(uint16_t address, uint8_t value)
{
    if (in_kernal_area(address)) {
        c64mem_kernal_trap[address & 0x1fff] = value;
    }
}

uint8_t c64rom_basic_read(uint16_t address) { return c64mem_basic[address & 0x1fff]; }
uint8_t c64rom_kernal_read(uint16_t address) { return c64mem_kernal[address & 0x1fff]; }

// The traps check their bytes against the new image, so they go out before
// the copy and back in after it; a trap whose bytes are gone stays out.
static void kernal_changed(uint8_t *trap_copy, const uint8_t *image)
{
    int enabled = 0;
    if (resources_get_int("VirtualDevices", &enabled) < 0) {
        enabled = 0; // no settings (yet): no traps can be in
    }
    if (enabled) {
        resources_set_int("VirtualDevices", 0);
    }
    memcpy(trap_copy, image, C128MEM_KERNAL_SIZE);
    if (enabled) {
        resources_set_int("VirtualDevices", enabled);
    }
}

void c128mem_kernal_changed(void) { kernal_changed(c128mem_kernal_trap, c128mem_kernal); }
void c64mem_kernal_changed(void) { kernal_changed(c64mem_kernal_trap, c64mem_kernal); }

// --- switching

static void refresh_cpu_fetch_ptrs(void)
{
    if (!cpu_fetch_base || !cpu_fetch_limit) {
        return;
    }
    uint32_t page = (maincpu_last_jump_pc >> 8) & 0xff;
    uint8_t *base = c128mem_base_tab_ptr[page];
    // integer arithmetic: the result points before the host block
    *cpu_fetch_base = base ? reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(base)
                                                         - (maincpu_last_jump_pc & 0xff00))
                           : nullptr;
    *cpu_fetch_limit = c128mem_limit_tab_ptr[page];
}

void c128mem_set_cpu_fetch_ptrs(uint8_t **base, int32_t *limit)
{
    cpu_fetch_base = base;
    cpu_fetch_limit = limit;
}

static inline bool monitor_watches(void)
{
    return (mon_mask[MON_MEMSPACE_COMPUTER] & MON_MASK_WATCHPOINTS) != 0;
}

void c128mem_config_set(int index)
{
    index &= C128MEM_NUM_CONFIGS - 1;
    c128mem_config = index;
    if (monitor_watches()) {
        c128mem_read_tab_ptr = c128mem_watch_read_tab;
        c128mem_store_tab_ptr = c128mem_watch_store_tab;
    } else {
        c128mem_read_tab_ptr = c128mem_read_table(index);
        c128mem_store_tab_ptr = c128mem_store_table(index);
    }
    c128mem_base_tab_ptr = c128mem_base_table(index);
    c128mem_limit_tab_ptr = c128mem_limit_table(index);
    refresh_cpu_fetch_ptrs();

    uint8_t lines = c64pport.data_read;
    if (index < C128MEM_C64_FIRST_CONFIG) {
        if (!chargen_follows_caps) {
            c128mem_set_vicii_chargen(1);
        }
        c128mem_cpu_colorram = c128mem_colorram + ((lines & 1) ? 0 : C128MEM_COLORRAM_SIZE);
        c128mem_vicii_colorram = c128mem_colorram + ((lines & 2) ? 0 : C128MEM_COLORRAM_SIZE);
        if (lines & 4) {
            vicii_set_char_rom_window(0xffff, 0xffff);
        } else {
            vicii_set_char_rom_window(0x3000, 0x1000);
        }
    } else {
        if (!chargen_follows_caps) {
            c128mem_set_vicii_chargen(0);
        }
        c128mem_cpu_colorram = c128mem_colorram;
        c128mem_vicii_colorram = c128mem_colorram;
        vicii_set_char_rom_window(0x7000, 0x1000);
    }
}

void c128mem_toggle_watchpoints(int on)
{
    if (on) {
        c128mem_read_tab_ptr = c128mem_watch_read_tab;
        c128mem_store_tab_ptr = c128mem_watch_store_tab;
    } else {
        c128mem_read_tab_ptr = c128mem_read_table(c128mem_config);
        c128mem_store_tab_ptr = c128mem_store_table(c128mem_config);
    }
}

uint8_t c128mem_watch_read(uint16_t address)
{
    mon_watch_note_load(address, MON_MEMSPACE_COMPUTER);
    return c128mem_read_table(c128mem_config)[address >> 8](address);
}

void c128mem_watch_store(uint16_t address, uint8_t value)
{
    mon_watch_note_store(address, MON_MEMSPACE_COMPUTER);
    c128mem_store_table(c128mem_config)[address >> 8](address, value);
}

// A BRK is handed to the traps only where the KERNAL really answers: a BRK
// in RAM over a trapped address is the program's own.
int c128mem_trap_area_mapped(uint16_t address)
{
    if (address < 0xe000) {
        return 0;
    }
    if (c128mem_config < C128MEM_C64_FIRST_CONFIG) {
        return (c128mem_config & 0x18) == 0;
    }
    if (c128mem_config < C128MEM_C64_FIRST_CONFIG + C128MEM_NUM_C64_CONFIGS) {
        return c64mem_kernal_mapped(c128mem_config - C128MEM_C64_FIRST_CONFIG);
    }
    return 0;
}

// --- port

// Lines set as inputs float high: the port's C64 configuration bits.
static int port_c64_config(void)
{
    return (((~c64pport.direction) | c64pport.data) & 7) | ((export_exrom ? 1 : 0) << 3)
           | ((export_game ? 1 : 0) << 4);
}

void c128mem_port_config_changed(void)
{
    c64pport_update(tape_sense, caps_key_state, C64PPORT_PULLUP_MASK);
    mmu_set_c64_config(port_c64_config());
    if (chargen_follows_caps) {
        c128mem_set_vicii_chargen(c64pport.data_read & 0x40);
    }
}

void c128mem_set_vicii_chargen(int first_half)
{
    uint8_t *half = c128mem_chargen + (first_half ? 0 : 0x1000);
    if (half != c128mem_vicii_chargen) {
        c128mem_vicii_chargen = half;
        machine_update_memory_ptrs();
    }
}

void c128mem_set_chargen_follows_caps(int value) { chargen_follows_caps = value; }

void c128mem_caps_key_toggle(void)
{
    caps_key_state = !caps_key_state;
    c128mem_port_config_changed();
    log_message(LOG_CHANNEL_DEFAULT, "CAPS key (ASCII/DIN) %s.", caps_key_state ? "released" : "pressed");
}

void c128mem_set_tape_sense(int sense)
{
    tape_sense = sense;
    c128mem_port_config_changed();
}

// --- common RAM

void c128mem_set_common_ram(uint8_t rcr)
{
    vicii_set_ram_base(c128mem_ram + ((rcr & 0x40) ? C128MEM_BANK_SIZE : 0));
    uint16_t size = (rcr & 3) == 0 ? 0x400 : static_cast<uint16_t>(0x1000 << ((rcr & 3) - 1));
    c128mem_top_common_limit = (rcr & 0x08) ? static_cast<uint16_t>(0xffff - size) : 0xffff;
    c128mem_bottom_common_limit = (rcr & 0x04) ? size : 0;
}

void c128mem_set_ram_bank(int bank) { c128mem_ram_bank = c128mem_ram + (bank ? C128MEM_BANK_SIZE : 0); }

void c128mem_set_vbank(int bank) { vicii_set_video_bank(bank & 3); }

// --- init

void c128mem_powerup(void) { ram_init_fill_pattern(c128mem_ram, C128MEM_RAM_SIZE); }

void c128mem_initialize_memory(void)
{
    c128mem_vicii_chargen = c128mem_chargen;
    c128mem_cpu_colorram = c128mem_colorram;
    c128mem_vicii_colorram = c128mem_colorram;

    c128mem_build_limit_tables();
    c128mem_build_watch_tables();
    c128mem_build_config_tables();
    c128mem_build_c64_ram_tables();
    c64mem_build_tables(C128MEM_C64_FIRST_CONFIG);
    c128mem_build_c64_io_pages();

    vicii_set_char_rom_window(0xffff, 0xffff);
    mmu_reset();
    kbd_set_key_caps_callback(c128mem_caps_key_toggle);

    c128mem_top_common_limit = 0xffff;
    c128mem_bottom_common_limit = 0;
    c128mem_ram_bank = c128mem_ram;
    c128mem_zero_page = c128mem_ram;
    c128mem_stack_page = c128mem_ram + 0x100;

    // the MMU's registers take effect at their next store
    c128mem_read_tab_ptr = c128mem_read_table(3);
    c128mem_store_tab_ptr = c128mem_store_table(3);
    c128mem_base_tab_ptr = c128mem_base_table(3);
    c128mem_limit_tab_ptr = c128mem_limit_table(3);
    refresh_cpu_fetch_ptrs();

    c64pport_reset();
    // C64 mode entered before any store to the port sees its reset lines
    // (BASIC, KERNAL and I/O), not the configuration of before the reset
    mmu_reset_c64_config(port_c64_config());
    cartridge_init_config();
}

// --- others

void c128mem_color_ram_to_snapshot(uint8_t *buffer)
{
    for (uint32_t i = 0; i < C128MEM_COLORRAM_SIZE; i++) {
        buffer[i] = static_cast<uint8_t>((c128mem_colorram[i] & 0x0f)
                                         | (c128mem_colorram[C128MEM_COLORRAM_SIZE + i] << 4));
    }
}

void c128mem_color_ram_from_snapshot(const uint8_t *buffer)
{
    for (uint32_t i = 0; i < C128MEM_COLORRAM_SIZE; i++) {
        c128mem_colorram[i] = buffer[i] & 0x0f;
        c128mem_colorram[C128MEM_COLORRAM_SIZE + i] = buffer[i] >> 4;
    }
}

// C64 mode: the C64's BASIC pointers, text start $2B/$2C and end of program
// $2D/$2E. C128 mode: text start $2D/$2E, end of text $1210/$1211.
static bool basic_is_c64(void)
{
    return c128mem_config >= C128MEM_C64_FIRST_CONFIG
           && c128mem_config < C128MEM_C64_FIRST_CONFIG + C128MEM_NUM_C64_CONFIGS;
}

static uint16_t ram_word(uint16_t address)
{
    return static_cast<uint16_t>(c128mem_ram[address] | (c128mem_ram[address + 1] << 8));
}

static void set_ram_word(uint16_t address, uint16_t value)
{
    c128mem_ram[address] = static_cast<uint8_t>(value);
    c128mem_ram[address + 1] = static_cast<uint8_t>(value >> 8);
}

void c128mem_get_basic_text_ptrs(uint16_t *start, uint16_t *end)
{
    bool c64 = basic_is_c64();
    if (start) {
        *start = ram_word(c64 ? 0x2b : 0x2d);
    }
    if (end) {
        *end = ram_word(c64 ? 0x2d : 0x1210);
    }
}

// As LOAD from BASIC leaves them: the KERNAL's start address $AC/$AD too,
// and on the C64 the variable and array pointers $2F-$32 at the end, as
// after a CLR.
void c128mem_set_basic_text_ptrs(uint16_t start, uint16_t end)
{
    set_ram_word(0xac, start);
    if (basic_is_c64()) {
        set_ram_word(0x2b, start);
        set_ram_word(0x2d, end);
        set_ram_word(0x2f, end);
        set_ram_word(0x31, end);
    } else {
        set_ram_word(0x2d, start);
        set_ram_word(0x1210, end);
    }
}

void c128mem_get_screen_parameters(uint16_t *base, uint8_t *rows, uint8_t *columns)
{
    *base = static_cast<uint16_t>(((vicii_peek(0xd018) & 0xf0) << 6) | (((~cia2_peek(0xdd00)) & 3) << 14));
    *rows = 25;
    *columns = 40;
}

void c128mem_tpi_port_c_stub(uint8_t value) { (void)value; }
