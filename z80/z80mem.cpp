/*
 * The Z80's memory and I/O map. The RAM, colour RAM, page-one and page-$FF
 * functions are the 8502 side's, so banking, common RAM and relocation act
 * for the Z80 exactly as for the 8502; page zero is the relocated page read
 * directly, without the 8502's processor port.
 */
#include "z80/z80mem.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/mmu.h"
#include "sound/sid/sid.h"
#include "video/vdc.h"
#include "video/vicii.h"

// Builds the dispatch tables that carry Z80 memory and port accesses to their handlers.
// z80mem_initialize fills one row of read and store functions per configuration, and
// z80mem_config_set then moves the active pointers between rows, so a bank switch rewrites no
// table. The inline accessors index the active row by the high address byte. Ports use a separate
// pair of tables that does not change with the configuration. The function entries are null until
// z80mem_initialize has run, so it must precede the first access.
uint8_t z80_bios_rom[0x1000];

static MemReadFunc read_tabs[8][Z80MEM_TABLE_ENTRIES];
static MemStoreFunc store_tabs[8][Z80MEM_TABLE_ENTRIES];
static uint8_t *base_tabs[8][Z80MEM_TABLE_ENTRIES];
static int32_t limit_tabs[8][Z80MEM_TABLE_ENTRIES];

MemReadFunc *z80mem_read_tab = read_tabs[0];
MemStoreFunc *z80mem_store_tab = store_tabs[0];
uint8_t **z80mem_base_tab = base_tabs[0];
int32_t *z80mem_limit_tab = limit_tabs[0];
MemReadFunc z80mem_io_read_tab[Z80MEM_TABLE_ENTRIES];
MemStoreFunc z80mem_io_store_tab[Z80MEM_TABLE_ENTRIES];

static int active_config;
static bool tables_built;
static uint8_t **fetch_base_ptr;
static int32_t *fetch_limit_ptr;
static LogChannel z80mem_log = LOG_CHANNEL_NONE;

uint8_t z80mem_bios_read(uint16_t address) { return z80_bios_rom[address & 0x0fff]; }
void z80mem_bios_store(uint16_t address, uint8_t value) { z80_bios_rom[address & 0x0fff] = value; }

uint8_t z80mem_zero_read(uint16_t address) { return c128mem_zero_page[address & 0xff]; }
void z80mem_zero_store(uint16_t address, uint8_t value) { c128mem_zero_page[address & 0xff] = value; }

uint8_t z80mem_unconnected_io_read(uint16_t port)
{
    // The channel stays LOG_CHANNEL_NONE until z80mem_init opens it; z80mem_initialize alone does
    // not.
    log_message(z80mem_log, "Read from unconnected IO %04x", static_cast<unsigned int>(port));
    return 0;
}

void z80mem_unconnected_io_store(uint16_t port, uint8_t value)
{
    log_message(z80mem_log, "Store to unconnected IO %04x %02x", static_cast<unsigned int>(port),
                static_cast<unsigned int>(value));
}

void z80mem_config_set(int config)
{
    // The mask keeps the row index in range: 9 would select row 1. All four pointers must move
    // together, or reads and stores would follow different configurations.
    active_config = config & 7;
    z80mem_read_tab = read_tabs[active_config];
    z80mem_store_tab = store_tabs[active_config];
    z80mem_base_tab = base_tabs[active_config];
    z80mem_limit_tab = limit_tabs[active_config];
}

int z80mem_active_config(void) { return active_config; }

void z80mem_set_fetch_ptrs(uint8_t **base, int32_t *limit)
{
    fetch_base_ptr = base;
    fetch_limit_ptr = limit;
}

// The choice of function matters beyond the call itself: z80mem_read_direct, z80mem_store_direct
// and z80mem_fetch4_direct compare these pointers to decide where the bytes lie. A wrapper put in
// place of c128mem_ram_read would still work, but would lose the direct path.
static void fill_config(int k)
{
    bool io = (k & 1) != 0;
    bool bios = (k & 6) == 0;   // configurations 0 and 1
    bool common = (k & 2) != 0; // 2, 3, 6, 7: the common-RAM functions
    MemReadFunc *rd = read_tabs[k];
    MemStoreFunc *st = store_tabs[k];
    for (int p = 0; p < 0x100; p++) {
        MemReadFunc r;
        MemStoreFunc s;
        if (p == 0x00) {
            // Only reads are switched to the BIOS. Stores go to the RAM beneath it, here and in
            // pages $01-$0F.
            r = bios ? z80mem_bios_read : z80mem_zero_read;
            s = z80mem_zero_store;
        } else if (p == 0x01) {
            r = bios ? z80mem_bios_read : c128mem_one_read;
            s = c128mem_one_store;
        } else if (p < 0x40) {
            if (bios && p < 0x10) {
                r = z80mem_bios_read;
            } else {
                r = common ? c128mem_lo_read : c128mem_ram_read;
            }
            s = common ? c128mem_lo_store : c128mem_ram_store;
            // Must follow the general choice above, which it overrides. For k = 3 and p = $12, r
            // is first c128mem_lo_read and then becomes c128mem_colorram_read.
            if (p >= 0x10 && p < 0x14 && io) {
                r = c128mem_colorram_read;
                s = c128mem_colorram_store;
            }
        } else if (p < 0xc0) {
            r = c128mem_ram_read;
            s = c128mem_ram_store;
        } else if (p < 0xff) {
            r = common ? c128mem_hi_read : c128mem_ram_read;
            s = common ? c128mem_hi_store : c128mem_ram_store;
        } else {
            r = mmu_ffxx_read;
            s = mmu_ffxx_store;
        }
        rd[p] = r;
        st[p] = s;
    }
    // Address $10000 gives index $100; the accessors cut the address to 16 bits, so it wraps to
    // $0000 and needs page zero's handlers.
    rd[0x100] = rd[0x00];
    st[0x100] = z80mem_zero_store;
}

int z80mem_tables_built(void) { return tables_built ? 1 : 0; }

void z80mem_initialize(void)
{
    tables_built = true;
    for (int k = 0; k < 8; k++) {
        for (int p = 0; p < Z80MEM_TABLE_ENTRIES; p++) {
            // A null base with limit -1 marks a page without direct fetch.
            base_tabs[k][p] = nullptr;
            limit_tabs[k][p] = -1;
        }
        fill_config(k);
    }
    // Running this again returns to configuration 0, whichever was active.
    z80mem_config_set(0);
    for (int p = 0; p < Z80MEM_TABLE_ENTRIES; p++) {
        z80mem_io_read_tab[p] = z80mem_unconnected_io_read;
        z80mem_io_store_tab[p] = z80mem_unconnected_io_store;
    }
    // the same chips as the 8502's I/O pages
    for (int p = 0xd0; p <= 0xdf; p++) {
        // The handlers are copied, so a later change to the 8502's I/O page shows here only after
        // another z80mem_initialize.
        z80mem_io_read_tab[p] = c128mem_io_page(p).read;
        z80mem_io_store_tab[p] = c128mem_io_page(p).store;
    }
}

static const ResourceIntDecl z80mem_resources_int[] = {
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int z80mem_resources_register(void) { return resources_register_int(z80mem_resources_int); }

static const CmdlineOption z80mem_cmdline_options[] = {
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int z80mem_cmdline_options_register(void) { return cmdline_register_options(z80mem_cmdline_options); }

int z80mem_init(void)
{
    // opened on every init, as the other chips' channels: a handle kept
    // from before a log_close_all would be stale
    z80mem_log = log_open("Z80MEM");
    z80mem_initialize();
    return 0;
}
