/*
 * The drive CPU's memory map.
 *
 * --- access functions   open bus, ROM, RAM, expansions, watch variants
 * --- map                building a fresh map, installing functions
 * --- direct pages       what the fetch window may read straight
 * --- monitor            the monitor's read, store, watch switch, I/O list
 */
#include "drive/drivemem.h"

#include <cstring>

#include "core/log.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/c128.h"
#include "monitor/monitor.h"

// --- access functions

uint8_t drivemem_read_rom(DriveContext *drive, uint16_t address) { return drive->drive->rom[address & 0x7fff]; }

// An unmapped read gives the high byte of its address, so 0x1234 reads as 0x12.
uint8_t drivemem_read_open_bus(DriveContext *drive, uint16_t address)
{
    (void)drive;
    return static_cast<uint8_t>(address >> 8);
}

// The default for pages that take no writes. With a function in every entry, callers of a built
// map need no null test.
void drivemem_store_none(DriveContext *drive, uint16_t address, uint8_t value)
{
    (void)drive;
    (void)address;
    (void)value;
}

// The mask repeats the 2K through whatever pages this is installed on: 0x0812 reads the same byte
// as 0x0012.
uint8_t drivemem_read_ram_2k(DriveContext *drive, uint16_t address)
{
    return drive->cpu_memory->drive_ram[address & 0x07ff];
}
void drivemem_store_ram_2k(DriveContext *drive, uint16_t address, uint8_t value)
{
    drive->cpu_memory->drive_ram[address & 0x07ff] = value;
}
// The mask covers exactly DRIVE_RAM_SIZE, so no address can leave the array. The 2K and zero-page
// functions use the start of the same array.
uint8_t drivemem_read_ram_8k(DriveContext *drive, uint16_t address)
{
    return drive->cpu_memory->drive_ram[address & 0x1fff];
}
void drivemem_store_ram_8k(DriveContext *drive, uint16_t address, uint8_t value)
{
    drive->cpu_memory->drive_ram[address & 0x1fff] = value;
}
// Only the low eight bits count, so every page with this function shows page 0: 0x0145 reads byte
// 0x45.
uint8_t drivemem_read_zero(DriveContext *drive, uint16_t address)
{
    return drive->cpu_memory->drive_ram[address & 0xff];
}
void drivemem_store_zero(DriveContext *drive, uint16_t address, uint8_t value)
{
    drive->cpu_memory->drive_ram[address & 0xff] = value;
}

// Gives the address of the pointer field, not the block, so a caller can also replace the block.
// The index must be 0 to 4; it is not checked.
uint8_t **drivemem_expansion_block(DriveContext *drive, int index)
{
    DriveState *d = drive->drive;
    uint8_t **blocks[5] = {&d->drive_ram2, &d->drive_ram4, &d->drive_ram6, &d->drive_ram8, &d->drive_ramA};
    return blocks[index];
}

// The table signature has no room for a block number, so it is a template argument. Each block
// thus gets its own function, and direct_block can tell the blocks apart by comparing pointers.
// The block must be allocated before its function is called.
template <int N> static uint8_t read_expansion(DriveContext *drive, uint16_t address)
{
    return (*drivemem_expansion_block(drive, N))[address & 0x1fff];
}
template <int N> static void store_expansion(DriveContext *drive, uint16_t address, uint8_t value)
{
    (*drivemem_expansion_block(drive, N))[address & 0x1fff] = value;
}

const DriveReadFn drivemem_read_expansion[5] = {read_expansion<0>, read_expansion<1>, read_expansion<2>,
                                                read_expansion<3>, read_expansion<4>};
const DriveStoreFn drivemem_store_expansion[5] = {store_expansion<0>, store_expansion<1>, store_expansion<2>,
                                                  store_expansion<3>, store_expansion<4>};

uint8_t drivemem_read_watch(DriveContext *drive, uint16_t address)
{
    // Notes the access, then goes on through the nowatch table. Going through read_func would lead
    // back here, as that table holds this function while watching is on.
    mon_watch_note_load(address, drive->cpu->monspace);
    return drive->cpu_memory->read_func_nowatch[address >> 8](drive, address);
}

void drivemem_store_watch(DriveContext *drive, uint16_t address, uint8_t value)
{
    mon_watch_note_store(address, drive->cpu->monspace);
    drive->cpu_memory->store_func_nowatch[address >> 8](drive, address, value);
}

// --- map

void drivemem_set_func(DriveCpuMemory *memory, unsigned int first, unsigned int end, DriveReadFn read,
                       DriveStoreFn store)
{
    // Only the nowatch tables change. The CPU sees the new functions once they are copied to the
    // live tables, by drivemem_init or drivecpu_toggle_watchpoints. An end beyond the table is cut
    // off at 257 pages.
    for (unsigned int page = first; page < end && page < DRIVEMEM_PAGES; page++) {
        if (read) {
            memory->read_func_nowatch[page] = read;
        }
        if (store) {
            memory->store_func_nowatch[page] = store;
        }
    }
}

void drivemem_init(DriveContext *drive, int type)
{
    DriveCpuMemory *memory = drive->cpu_memory;
    for (unsigned int page = 0; page < DRIVEMEM_PAGES; page++) {
        memory->read_func_watch[page] = drivemem_read_watch;
        memory->store_func_watch[page] = drivemem_store_watch;
        memory->read_func_nowatch[page] = drivemem_read_open_bus;
        memory->store_func_nowatch[page] = drivemem_store_none;
    }
    // The families install their functions over the defaults, so pages they leave alone stay open
    // bus. This has to come after the loop, which would wipe their work.
    machine_drive_mem_init(drive, type);
    // Copied only now that page 0 has its final function, so that a lookup of the page after 0xff
    // wraps round to page 0.
    memory->read_func_nowatch[256] = memory->read_func_nowatch[0];
    memory->store_func_nowatch[256] = memory->store_func_nowatch[0];
    // The live tables start as the plain ones, so rebuilding the map also switches watching off
    // until it is toggled again.
    memcpy(memory->read_func, memory->read_func_nowatch, sizeof memory->read_func);
    memcpy(memory->store_func, memory->store_func_nowatch, sizeof memory->store_func);

    DriveState *d = drive->drive;
    // rom_start is the lowest page address that drivemem_direct_page hands out as ROM. With no
    // type or an unknown one it keeps its former value.
    switch (type) {
    case DRIVE_TYPE_NONE:
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        d->rom_start = 0xc000;
        break;
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_1581:
        d->rom_start = 0x8000;
        break;
    case DRIVE_TYPE_2040:
        d->rom_start = 0xe000;
        break;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        d->rom_start = 0xd000;
        break;
    default:
        log_error(LOG_CHANNEL_DEFAULT, "DRIVEMEM: Unknown drive type `%i'.", type);
        break;
    }
}

// --- direct pages

// The host block behind a read function and the address bits it decodes;
// null for anything that is not plain memory.
static const uint8_t *direct_block(DriveContext *drive, DriveReadFn fn, uint32_t *mask)
{
    // The function pointer identifies the memory. While watching is on the live table holds
    // drivemem_read_watch, which matches none of these, so no page is direct and each access is
    // noted.
    if (fn == drivemem_read_ram_2k) {
        *mask = 0x07ff;
        return drive->cpu_memory->drive_ram;
    }
    if (fn == drivemem_read_ram_8k) {
        *mask = 0x1fff;
        return drive->cpu_memory->drive_ram;
    }
    if (fn == drivemem_read_zero) {
        *mask = 0x00ff;
        return drive->cpu_memory->drive_ram;
    }
    if (fn == drivemem_read_rom) {
        *mask = 0x7fff;
        return drive->drive->rom;
    }
    for (int i = 0; i < 5; i++) {
        if (fn == drivemem_read_expansion[i]) {
            // May be null when the block is not allocated; the caller then treats the page as not
            // direct.
            uint8_t *block = *drivemem_expansion_block(drive, i);
            *mask = 0x1fff;
            return block;
        }
    }
    return nullptr;
}

const uint8_t *drivemem_direct_page(DriveContext *drive, unsigned int page, unsigned int *start_page,
                                    unsigned int *end_page)
{
    if (page > 0xff) {
        return nullptr;
    }
    DriveReadFn *table = drive->cpu_memory->read_func;
    DriveReadFn fn = table[page];
    uint32_t mask = 0;
    const uint8_t *block = direct_block(drive, fn, &mask);
    if (!block) {
        return nullptr;
    }
    // the pages that the same function maps linearly onto the block
    const uint32_t high = (page << 8) & ~mask;
    // The range grows only while the address bits above the mask stay the same, that is, until the
    // memory repeats. With 2K RAM on pages 0 to 15, page 9 gives pages 8 to 15, because page 7
    // belongs to the copy before.
    unsigned int first = page;
    while (first > 0 && table[first - 1] == fn && (((first - 1) << 8) & ~mask) == high) {
        first--;
    }
    unsigned int end = page + 1;
    // end is exclusive and at most 0x100, so the repeated entry 256 never joins the range.
    while (end < 0x100 && table[end] == fn && ((end << 8) & ~mask) == high) {
        end++;
    }
    // ROM pages below rom_start are not offered directly. With rom_start 0xc000 and the ROM
    // function on pages 0x80 to 0xff, page 0x90 gives null, and page 0xd0 gives a range starting
    // at 0xc0.
    if (fn == drivemem_read_rom && drive->drive->rom_start > (first << 8)) {
        unsigned int rom_page = drive->drive->rom_start >> 8;
        if (page < rom_page) {
            return nullptr;
        }
        first = rom_page;
    }
    *start_page = first;
    *end_page = end;
    // Points at the byte of the first page in the range, not of the page asked for. A ROM range
    // from 0xc000 starts at offset 0x4000.
    return block + ((first << 8) & mask);
}

// --- monitor

// A unit whose memory map was never built (no drive type) has empty
// tables: the monitor reads open bus there and its stores go nowhere.
uint8_t drivecpu_monitor_read(int bank, uint16_t address, void *context)
{
    (void)bank;
    DriveContext *drive = static_cast<DriveContext *>(context);
    // Uses the live table, so a read of a chip register has the same effects as one by the drive
    // CPU, and is noted while watching is on.
    DriveReadFn read = drive->cpu_memory->read_func[address >> 8];
    return read ? read(drive, address) : drivemem_read_open_bus(drive, address);
}

void drivecpu_monitor_store(int bank, uint16_t address, uint8_t value, void *context)
{
    (void)bank;
    DriveContext *drive = static_cast<DriveContext *>(context);
    DriveStoreFn store = drive->cpu_memory->store_func[address >> 8];
    if (store) {
        store(drive, address, value);
    }
}

void drivecpu_toggle_watchpoints(int flag, void *context)
{
    DriveContext *drive = static_cast<DriveContext *>(context);
    DriveCpuMemory *memory = drive->cpu_memory;
    // Whole tables are swapped, so normal running pays no test per access.
    if (flag) {
        memcpy(memory->read_func, memory->read_func_watch, sizeof memory->read_func);
        memcpy(memory->store_func, memory->store_func_watch, sizeof memory->store_func);
    } else {
        memcpy(memory->read_func, memory->read_func_nowatch, sizeof memory->read_func);
        memcpy(memory->store_func, memory->store_func_nowatch, sizeof memory->store_func);
    }
    // drivemem_direct_page answers differently from now on, so whatever the CPU derived from the
    // former tables is out of date.
    drivecpu_set_bank_base(drive);
}

MonitorIoArea *drivemem_ioreg_list(void *context)
{
    DriveContext *drive = static_cast<DriveContext *>(context);
    MonitorIoArea *list = nullptr;
    // The list starts as null and each call gets its address, so the first call can set the head.
    // An unknown type is logged and gives null.
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_2031:
        mon_ioarea_list_add(&list, "VIA1", 0x1800, 0x180f);
        mon_ioarea_list_add(&list, "VIA2", 0x1c00, 0x1c0f);
        break;
    case DRIVE_TYPE_1551:
        mon_ioarea_list_add(&list, "TPI", 0x4000, 0x4007);
        break;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
        mon_ioarea_list_add(&list, "VIA1", 0x1800, 0x180f);
        mon_ioarea_list_add(&list, "VIA2", 0x1c00, 0x1c0f);
        mon_ioarea_list_add(&list, "WD1770", 0x2000, 0x2003);
        mon_ioarea_list_add(&list, "CIA", 0x4000, 0x400f);
        break;
    case DRIVE_TYPE_1581:
        mon_ioarea_list_add(&list, "CIA", 0x4000, 0x400f);
        mon_ioarea_list_add(&list, "WD1770", 0x6000, 0x6003);
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        mon_ioarea_list_add(&list, "RIOT1", 0x0200, 0x021f);
        mon_ioarea_list_add(&list, "RIOT2", 0x0280, 0x029f);
        break;
    default:
        log_error(LOG_CHANNEL_DEFAULT, "DRIVEMEM: Unknown drive type `%i'.", drive->type);
        break;
    }
    return list;
}
