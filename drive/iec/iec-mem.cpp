/*
 * The memory maps of the serial-bus drives, the RAM expansions and the
 * 1570/1571 side select.
 */
#include <cstring>

#include "core/lib.h"
#include "drive/chips/mc6821.h"
#include "drive/chips/via.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drive-families.h"
#include "drive/drivemem.h"
#include "drive/chips/wd1770.h"
#include "drive/iec/cia1571d.h"
#include "drive/iec/cia1581d.h"
#include "drive/iec/iec.h"
#include "drive/rotation.h"

// Builds the page table through which a 1541, 1570/1571 or 1581 reaches its RAM, ROM and chips.
// Ranges are given in 256-byte pages with an exclusive end, and later entries replace earlier
// ones, so the base map is laid first and the expansions and cable PIA go over it. Small wrappers
// give the VIAs the table's function shape. Side changes of the double-sided drives are also made
// here, as a jump of 70 half tracks.
static uint8_t read_via1(DriveContext *drive, uint16_t address) { return via_read(drive->via1d1541, address); }
static void store_via1(DriveContext *drive, uint16_t address, uint8_t value)
{
    via_store(drive->via1d1541, address, value);
}
static uint8_t read_via2(DriveContext *drive, uint16_t address)
{
    // The registers repeat every 16 bytes, so a mirror such as $1C11 takes this path too.
    if ((address & 0x0f) == VIA_PRA) {
        return via2d_read_pra(drive);
    }
    return via_read(drive->via2, address);
}
static void store_via2(DriveContext *drive, uint16_t address, uint8_t value) { via_store(drive->via2, address, value); }

// Replaces the caller's block with a fresh zeroed 8K one; whatever the expansion held is lost.
void iec_drive_ram_expansion_alloc(uint8_t **block)
{
    mem_free(*block);
    *block = static_cast<uint8_t *>(mem_alloc_zeroed(1, 0x2000));
}

// The index picks both the block and its access functions: 0 is $2000, 1 is $4000, up to 4 for
// $A000.
static void map_expansion(DriveContext *drive, int index, unsigned int first, unsigned int end)
{
    iec_drive_ram_expansion_alloc(drivemem_expansion_block(drive, index));
    drivemem_set_func(drive->cpu_memory, first, end, drivemem_read_expansion[index], drivemem_store_expansion[index]);
}

void iec_drive_mem_map(DriveContext *drive, int type)
{
    DriveCpuMemory *mem = drive->cpu_memory;
    DriveState *d = drive->drive;
    const bool is_1541 = type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
    const bool is_1571 = type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573;
    // Other types leave the map as it is.
    if (!is_1541 && !is_1571 && type != DRIVE_TYPE_1581) {
        return;
    }
    if (is_1541) {
        // The 1541 repeats its 2K RAM in each 8K of the lower half: $0000, $2000, $4000 and $6000.
        for (unsigned int base = 0x00; base < 0x80; base += 0x20) {
            drivemem_set_func(mem, base, base + 0x08, drivemem_read_ram_2k, drivemem_store_ram_2k);
        }
    } else if (is_1571) {
        drivemem_set_func(mem, 0x00, 0x10, drivemem_read_ram_2k, drivemem_store_ram_2k);
    } else {
        drivemem_set_func(mem, 0x00, 0x20, drivemem_read_ram_8k, drivemem_store_ram_8k);
    }
    // Must follow the RAM entries, which also cover page 0.
    drivemem_set_func(mem, 0x00, 0x01, drivemem_read_zero, drivemem_store_zero);
    drive->cpu->stack_page = mem->drive_ram + 0x100;
    drivemem_set_func(mem, 0x80, 0x100, drivemem_read_rom, nullptr);

    if (is_1541) {
        for (unsigned int base = 0x18; base < 0x80; base += 0x20) {
            drivemem_set_func(mem, base, base + 0x04, read_via1, store_via1);
            drivemem_set_func(mem, base + 0x04, base + 0x08, read_via2, store_via2);
        }
    } else if (is_1571) {
        drivemem_set_func(mem, 0x18, 0x1c, read_via1, store_via1);
        drivemem_set_func(mem, 0x1c, 0x20, read_via2, store_via2);
        drivemem_set_func(mem, 0x20, 0x30, wd1770_read, wd1770_store);
        drivemem_set_func(mem, 0x40, 0x80, iec_drive_cia1571_read, iec_drive_cia1571_store);
    } else {
        drivemem_set_func(mem, 0x40, 0x60, iec_drive_cia1581_read, iec_drive_cia1581_store);
        drivemem_set_func(mem, 0x60, 0x80, wd1770_read, wd1770_store);
    }

    // Before the drive set-up is done, no expansion block is allocated.
    if (!drive_init_was_called) {
        return;
    }
    if (is_1541) {
        if (d->drive_ram2_enabled) {
            map_expansion(drive, 0, 0x20, 0x40);
        }
        if (d->drive_ram4_enabled) {
            map_expansion(drive, 1, 0x40, 0x60);
        }
    }
    if (is_1571 && d->drive_ram4_enabled) {
        // Starts at $4800, not $4000, so that the CIA stays reachable at $4000-$47FF.
        map_expansion(drive, 1, 0x48, 0x60);
    }
    if ((is_1541 || is_1571) && d->drive_ram6_enabled) {
        map_expansion(drive, 2, 0x60, 0x80);
    }
    if (is_1541 && d->drive_ram8_enabled) {
        // Hides the lower ROM copy only; the DOS at $C000-$FFFF stays in place.
        map_expansion(drive, 3, 0x80, 0xa0);
    }
    if (is_1541 && d->drive_ramA_enabled) {
        map_expansion(drive, 4, 0xa0, 0xc0);
    }
    // the Dolphin DOS cable's PIA, over an expansion at $4000
    if ((is_1541 || is_1571) && d->parallel_cable == 2) {
        drivemem_set_func(mem, 0x50, 0x60, mc6821_read, mc6821_store);
    }
}

// Disk rotation and pending writes are settled first, while side and half track still name the old
// surface.
void iec_drive_set_side(int side, DriveContext *drive)
{
    DriveState *d = drive->drive;
    if (d->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_disk(d);
    }
    drive_gcr_data_writeback(d);
    d->side = side ? 1 : 0;
    int h = d->current_half_track;
    // Folds to side 0 before adding the new side: 106 becomes 36, then 36 or 106 again.
    if (h > 70) {
        h -= 70;
    }
    drive_set_half_track(h + 70 * d->side, d);
}
