/*
 * The page tables of all 256 configuration indexes and their builders.
 *
 * --- storage       read, store, base and limit tables, the watch tables
 * --- limits        the fixed fetch regions
 * --- C128 mode     indexes 0-127
 * --- C64 mode      plain RAM under indexes 128-255, the chargen and the
 *                   C128-only I/O pages (the rest is c64mem.cpp's)
 */
#include <cstdint>

#include "machine/c128mem-internal.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/c64mem.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/c128io.h"
#include "machine/functionrom.h"
#include "machine/mmu.h"
#include "sound/sid/sid.h"
#include "video/vdc.h"
#include "video/vicii.h"

// --- storage

static MemReadFunc read_tabs[C128MEM_NUM_CONFIGS][C128MEM_TABLE_ENTRIES];
static MemStoreFunc store_tabs[C128MEM_NUM_CONFIGS][C128MEM_TABLE_ENTRIES];
static uint8_t *base_tabs[C128MEM_NUM_CONFIGS][C128MEM_TABLE_ENTRIES];
static int32_t limit_tabs[C128MEM_NUM_CONFIGS][C128MEM_TABLE_ENTRIES];

MemReadFunc c128mem_watch_read_tab[C128MEM_TABLE_ENTRIES];
MemStoreFunc c128mem_watch_store_tab[C128MEM_TABLE_ENTRIES];

static inline int clamp_index(int index) { return index & (C128MEM_NUM_CONFIGS - 1); }

MemReadFunc *c128mem_read_table(int index) { return read_tabs[clamp_index(index)]; }
MemStoreFunc *c128mem_store_table(int index) { return store_tabs[clamp_index(index)]; }
uint8_t **c128mem_base_table(int index) { return base_tabs[clamp_index(index)]; }
int32_t *c128mem_limit_table(int index) { return limit_tabs[clamp_index(index)]; }

static inline bool valid_entry(int index, int page)
{
    return index >= 0 && index < C128MEM_NUM_CONFIGS && page >= 0 && page < C128MEM_TABLE_ENTRIES;
}

void c128mem_set_read_func(int index, int page, MemReadFunc func)
{
    if (valid_entry(index, page)) {
        read_tabs[index][page] = func;
    }
}

void c128mem_set_store_func(int index, int page, MemStoreFunc func)
{
    if (valid_entry(index, page)) {
        store_tabs[index][page] = func;
    }
}

void c128mem_set_base(int index, int page, uint8_t *base)
{
    if (valid_entry(index, page)) {
        base_tabs[index][page] = base;
    }
}

void c128mem_set_limit(int index, int page, int32_t limit)
{
    if (valid_entry(index, page)) {
        limit_tabs[index][page] = limit;
    }
}

void c128mem_build_watch_tables(void)
{
    for (int page = 0; page < C128MEM_TABLE_ENTRIES; page++) {
        c128mem_watch_read_tab[page] = c128mem_watch_read;
        c128mem_watch_store_tab[page] = c128mem_watch_store;
    }
}

// --- limits
//
// The C128-mode fetch regions: the last address of the region of each page
// range, minus 2. Pages $00-$01 and $FF never fetch directly ($FF holds the
// MMU's window).

static int32_t c128_region_limit(int page)
{
    if (page < 0x02) return -1;
    if (page < 0x04) return 0x03fd;
    if (page < 0x10) return 0x0ffd;
    if (page < 0x20) return 0x1ffd;
    if (page < 0x40) return 0x3ffd;
    if (page < 0x80) return 0x7ffd;
    if (page < 0xc0) return 0xbffd;
    if (page < 0xd0) return 0xcffd;
    if (page < 0xe0) return 0xdffd;
    if (page < 0xf0) return 0xeffd;
    if (page < 0xfc) return 0xfbfd;
    if (page < 0xff) return 0xfefd;
    return -1;
}

// Runs after the bases are in place: a page without a base never fetches.
void c128mem_build_limit_tables(void)
{
    for (int index = 0; index < C128MEM_NUM_CONFIGS; index++) {
        for (int page = 0; page < C128MEM_TABLE_ENTRIES; page++) {
            limit_tabs[index][page] = -1;
        }
    }
}

static void apply_limits(void)
{
    // the limits of a page depend on the mode and, in C64 mode, the
    // configuration alone
    int32_t c128_limits[0x100];
    int32_t c64_limits[C128MEM_NUM_C64_CONFIGS][0x100];
    for (int page = 0; page < 0x100; page++) {
        c128_limits[page] = c128_region_limit(page);
        for (int config = 0; config < C128MEM_NUM_C64_CONFIGS; config++) {
            c64_limits[config][page] = c64mem_limit(config, page);
        }
    }
    for (int index = 0; index < C128MEM_NUM_CONFIGS; index++) {
        bool c64 = index >= C128MEM_C64_FIRST_CONFIG
                   && index < C128MEM_C64_FIRST_CONFIG + C128MEM_NUM_C64_CONFIGS;
        // indexes above the C64 ones are never selected: plain bank 0 RAM in
        // C64-like regions
        const int32_t *limits = index < C128MEM_C64_FIRST_CONFIG ? c128_limits
                                : c64                            ? c64_limits[index - C128MEM_C64_FIRST_CONFIG]
                                                                 : c64_limits[0];
        for (int page = 0; page < 0x100; page++) {
            limit_tabs[index][page] = base_tabs[index][page] ? limits[page] : -1;
        }
        limit_tabs[index][0x100] = -1;
    }
}

// --- C128 mode

static uint8_t *bank_page(int bank, int page) { return c128mem_ram + bank * C128MEM_BANK_SIZE + (page << 8); }

static void set_page(int index, int page, MemReadFunc read, MemStoreFunc store, uint8_t *base)
{
    read_tabs[index][page] = read;
    store_tabs[index][page] = store;
    base_tabs[index][page] = base;
}

// The read, store and base of a RAM page at $C000-$FEFF: bank 1 goes
// through the top common area, so it gets no direct fetch.
static void set_top_ram_page(int index, int page, bool bank1)
{
    if (bank1) {
        set_page(index, page, c128mem_ram_top_read, c128mem_ram_top_store, nullptr);
    } else {
        set_page(index, page, c128mem_ram_read, c128mem_ram_store, bank_page(0, page));
    }
}

// $C000-$FEFF for index bits 3-4 = 1 (internal function ROM, upper 16 KB)
// and 2 or 3 (RAM).
static void set_top_page(int index, int page, int top, bool bank1)
{
    if (top == 1) {
        set_page(index, page, functionrom_internal_read, bank1 ? c128mem_ram_top_store : c128mem_ram_store,
                 functionrom_internal + ((page << 8) & 0x7fff));
    } else {
        set_top_ram_page(index, page, bank1);
    }
}

// $D000-$D3FF VIC-IIe, $D4 SID, $D5 MMU, $D6 VDC, $D7 open bus, $D8-$DB
// colour RAM, $DC CIA1, $DD CIA2, $DE I/O1, $DF I/O2.
static const C128memIoPage io_pages[16] = {
    {vicii_read, vicii_store},
    {vicii_read, vicii_store},
    {vicii_read, vicii_store},
    {vicii_read, vicii_store},
    {sid_read, sid_store},
    {mmu_read, mmu_store},
    {vdc_read, vdc_store},
    {c128mem_d7xx_read, c128mem_d7xx_store},
    {c128mem_colorram_read, c128mem_colorram_store},
    {c128mem_colorram_read, c128mem_colorram_store},
    {c128mem_colorram_read, c128mem_colorram_store},
    {c128mem_colorram_read, c128mem_colorram_store},
    {cia1_read, cia1_store},
    {cia2_read, cia2_store},
    {io1_read, io1_store},
    {io2_read, io2_store},
};

const C128memIoPage &c128mem_io_page(int page) { return io_pages[(page - 0xd0) & 0x0f]; }

static void build_c128_io_pages(int index)
{
    for (int page = 0xd0; page <= 0xdf; page++) {
        set_page(index, page, io_pages[page - 0xd0].read, io_pages[page - 0xd0].store, nullptr);
    }
}

static void build_c128_config(int index)
{
    bool basic_lo = index & 1;
    int mid = (index >> 1) & 3;
    int top = (index >> 3) & 3;
    bool bank1 = index & 0x20;
    bool io = index & 0x40;
    int bank = bank1 ? 1 : 0;

    for (int page = 0x02; page < 0x40; page++) {
        if (bank1) {
            set_page(index, page, c128mem_ram_bottom_read, c128mem_ram_bottom_store, nullptr);
        } else {
            set_page(index, page, c128mem_ram_read, c128mem_ram_store, bank_page(0, page));
        }
    }
    for (int page = 0x40; page < 0x80; page++) {
        if (basic_lo) {
            set_page(index, page, c128mem_rom128_read, c128mem_ram_store, c128mem_rom128 + (page << 8));
        } else {
            set_page(index, page, c128mem_ram_read, c128mem_ram_store, bank_page(bank, page));
        }
    }
    for (int page = 0x80; page < 0xc0; page++) {
        switch (mid) {
        case 0:
            set_page(index, page, c128mem_rom128_read, c128mem_ram_store, c128mem_rom128 + (page << 8));
            break;
        case 1:
            set_page(index, page, functionrom_internal_read, c128mem_ram_store,
                     functionrom_internal + ((page << 8) & 0x7fff));
            break;
        case 2:
            set_page(index, page, functionrom_external_read, c128mem_ram_store,
                     functionrom_external + ((page << 8) & 0x3fff));
            break;
        default:
            set_page(index, page, c128mem_ram_read, c128mem_ram_store, bank_page(bank, page));
            break;
        }
    }
    for (int page = 0xc0; page < 0xd0; page++) {
        if (top == 0) {
            set_page(index, page, c128mem_rom128_read, c128mem_ram_top_store, c128mem_rom128 + (page << 8));
        } else {
            set_top_page(index, page, top, bank1);
        }
    }
    for (int page = 0xd0; page < 0xe0; page++) {
        if (top == 0) {
            set_page(index, page, c128mem_chargen_read, c128mem_ram_top_store, nullptr);
        } else {
            set_top_page(index, page, top, bank1);
        }
    }
    if (io) {
        build_c128_io_pages(index);
    }
    for (int page = 0xe0; page < 0xff; page++) {
        if (top == 0) {
            // code runs from the trap copy, data reads see the image
            set_page(index, page, c128mem_kernal_read, c128mem_ram_top_store,
                     c128mem_kernal_trap + ((page << 8) & 0x1fff));
        } else {
            set_top_page(index, page, top, bank1);
        }
    }
    set_page(index, 0xff, mmu_ffxx_read, mmu_ffxx_store, nullptr);
    set_page(index, 0x100, c128mem_zero_read, c128mem_zero_store, nullptr);
}

void c128mem_build_config_tables(void)
{
    for (int index = 0; index < C128MEM_NUM_CONFIGS; index++) {
        for (int page = 0; page < C128MEM_TABLE_ENTRIES; page++) {
            base_tabs[index][page] = nullptr;
        }
        set_page(index, 0x00, c128mem_zero_read, c128mem_zero_store, nullptr);
        set_page(index, 0x01, c128mem_stack_read, c128mem_stack_store, nullptr);
    }
    for (int index = 0; index < C128MEM_C64_FIRST_CONFIG; index++) {
        build_c128_config(index);
    }
}

// --- C64 mode

// Configurations whose $D000-$DFFF shows the character ROM.
static bool c64_chargen_visible(int config)
{
    int low = config & 7;
    bool ultimax = (config & 0x18) == 0x10;
    return !ultimax && low >= 1 && low <= 3;
}

void c128mem_build_c64_ram_tables(void)
{
    for (int index = C128MEM_C64_FIRST_CONFIG; index < C128MEM_NUM_CONFIGS; index++) {
        for (int page = 0x02; page < C128MEM_TABLE_ENTRIES; page++) {
            set_page(index, page, c128mem_ram_read, c128mem_ram_store, bank_page(0, page & 0xff));
        }
        store_tabs[index][0xff] = c128mem_ram_store_ff00;
    }
    for (int config = 0; config < C128MEM_NUM_C64_CONFIGS; config++) {
        if (!c64_chargen_visible(config)) {
            continue;
        }
        int index = C128MEM_C64_FIRST_CONFIG + config;
        for (int page = 0xd0; page < 0xe0; page++) {
            read_tabs[index][page] = c128mem_chargen_read;
            base_tabs[index][page] = nullptr;
        }
    }
}

// After the C64 builder: the C128's own chips at $D400-$D7FF wherever an
// I/O area shows (the MMU is gone, the VDC stays), the guard entries, and
// the limits of every index.
void c128mem_build_c64_io_pages(void)
{
    for (int config = 0; config < C128MEM_NUM_C64_CONFIGS; config++) {
        int low = config & 7;
        bool ultimax = (config & 0x18) == 0x10;
        bool io = ultimax || low >= 5;
        if (!io) {
            continue;
        }
        int index = C128MEM_C64_FIRST_CONFIG + config;
        set_page(index, 0xd4, sid_read, sid_store, nullptr);
        set_page(index, 0xd5, c128mem_d5xx_c64_read, c128mem_d5xx_c64_store, nullptr);
        set_page(index, 0xd6, vdc_read, vdc_store, nullptr);
        set_page(index, 0xd7, c128mem_d7xx_read, c128mem_d7xx_store, nullptr);
    }
    for (int index = C128MEM_C64_FIRST_CONFIG; index < C128MEM_NUM_CONFIGS; index++) {
        set_page(index, 0x100, read_tabs[index][0], store_tabs[index][0], nullptr);
    }
    apply_limits();
}
