/*
 * The drive CPU's memory: the drive RAM and the page tables of read and
 * store functions (257 entries, entry 256 repeating entry 0), with the
 * watch variants for the monitor and the clock-ratio tables.
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct MonitorIoArea;

using DriveReadFn = uint8_t (*)(DriveContext *drive, uint16_t address);
using DriveStoreFn = void (*)(DriveContext *drive, uint16_t address, uint8_t value);

constexpr unsigned int DRIVEMEM_PAGES = 257;
constexpr unsigned int DRIVE_RAM_SIZE = 0x2000;
constexpr unsigned int DRIVE_CLK_TABLE_SIZE = 4097;

struct DriveCpuMemory {
    uint8_t drive_ram[DRIVE_RAM_SIZE];
    DriveReadFn read_func[DRIVEMEM_PAGES];
    DriveStoreFn store_func[DRIVEMEM_PAGES];
    DriveReadFn read_func_watch[DRIVEMEM_PAGES];
    DriveStoreFn store_func_watch[DRIVEMEM_PAGES];
    DriveReadFn read_func_nowatch[DRIVEMEM_PAGES];
    DriveStoreFn store_func_nowatch[DRIVEMEM_PAGES];
    uint32_t clk_conv[DRIVE_CLK_TABLE_SIZE];
    uint32_t clk_frac[DRIVE_CLK_TABLE_SIZE];
};

void drivemem_init(DriveContext *drive, int type);
// Pages first up to but not including end; a null function leaves its side.
void drivemem_set_func(DriveCpuMemory *memory, unsigned int first, unsigned int end, DriveReadFn read,
                       DriveStoreFn store);

uint8_t drivemem_read_rom(DriveContext *drive, uint16_t address);
uint8_t drivemem_read_open_bus(DriveContext *drive, uint16_t address);
void drivemem_store_none(DriveContext *drive, uint16_t address, uint8_t value);
uint8_t drivemem_read_watch(DriveContext *drive, uint16_t address);
void drivemem_store_watch(DriveContext *drive, uint16_t address, uint8_t value);

// The RAM functions whose bytes the fetch window may read directly.
uint8_t drivemem_read_ram_2k(DriveContext *drive, uint16_t address);
void drivemem_store_ram_2k(DriveContext *drive, uint16_t address, uint8_t value);
uint8_t drivemem_read_ram_8k(DriveContext *drive, uint16_t address);
void drivemem_store_ram_8k(DriveContext *drive, uint16_t address, uint8_t value);
uint8_t drivemem_read_zero(DriveContext *drive, uint16_t address);
void drivemem_store_zero(DriveContext *drive, uint16_t address, uint8_t value);
// The expansion blocks at $2000, $4000, $6000, $8000, $A000 (index 0-4).
extern const DriveReadFn drivemem_read_expansion[5];
extern const DriveStoreFn drivemem_store_expansion[5];
uint8_t **drivemem_expansion_block(DriveContext *drive, int index);

// The host bytes behind page's read function and how far they reach, for
// the fetch window: *base is the byte of the page's first address, *pages
// how many pages from page on follow it linearly. Null for chips.
const uint8_t *drivemem_direct_page(DriveContext *drive, unsigned int page, unsigned int *start_page,
                                    unsigned int *end_page);

// --- the monitor's access
uint8_t drivecpu_monitor_read(int bank, uint16_t address, void *context);
void drivecpu_monitor_store(int bank, uint16_t address, uint8_t value, void *context);
void drivecpu_toggle_watchpoints(int flag, void *context);
MonitorIoArea *drivemem_ioreg_list(void *context);
