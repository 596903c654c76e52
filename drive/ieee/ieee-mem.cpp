/*
 * The memory maps of the IEEE drives.
 *
 * 2031 (laid out like a 1541):
 *   $0000-$07FF RAM, mirrored at $2000, $4000, $6000
 *   $1800-$1BFF VIA1 (bus)          $1C00-$1FFF VIA2 (mechanics)
 *   $C000-$FFFF ROM
 * 1001, 2040, 3040, 4040, 8050, 8250 (the DOS processor's view):
 *   $0000-$00FF, $0100-$01FF RIOT RAM (one 256-byte block, also the stack)
 *   $0200-$03FF RIOT registers: bit 7 of the address selects RIOT2
 *   the pattern repeats at $0400, $0800 and $0C00
 *   $1000-$4FFF shared buffer RAM: each 4 KB block shows one kilobyte,
 *               four times; the kilobytes lie at drive RAM $100-$10FF
 *   ROM from $E000 (2040), $D000 (3040, 4040) or $C000 (1001, 8050, 8250)
 */
#include "drive/chips/riot.h"
#include "drive/chips/via.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/ieee/ieee.h"

static uint8_t read_via1(DriveContext *drive, uint16_t address) { return via_read(drive->via1d2031, address); }
static void store_via1(DriveContext *drive, uint16_t address, uint8_t value)
{
    via_store(drive->via1d2031, address, value);
}
static uint8_t read_via2(DriveContext *drive, uint16_t address) { return via_read(drive->via2, address); }
static void store_via2(DriveContext *drive, uint16_t address, uint8_t value) { via_store(drive->via2, address, value); }

static uint8_t read_riot(DriveContext *drive, uint16_t address)
{
    return riot_read((address & 0x80) ? drive->riot2 : drive->riot1, address);
}
static void store_riot(DriveContext *drive, uint16_t address, uint8_t value)
{
    riot_store((address & 0x80) ? drive->riot2 : drive->riot1, address, value);
}

// (((address >> 2) AND $1C00) OR (address AND $3FF)) - $300: $1000-$13FF
// gives drive RAM $100-$4FF, $2000 gives $500, $3000 $900, $4000 $D00.
static uint16_t buffer_offset(uint16_t address)
{
    return static_cast<uint16_t>((((address >> 2) & 0x1c00) | (address & 0x3ff)) - 0x300);
}
static uint8_t read_buffer(DriveContext *drive, uint16_t address)
{
    return drive->cpu_memory->drive_ram[buffer_offset(address)];
}
static void store_buffer(DriveContext *drive, uint16_t address, uint8_t value)
{
    drive->cpu_memory->drive_ram[buffer_offset(address)] = value;
}

void ieee_drive_mem_map(DriveContext *drive, int type)
{
    DriveCpuMemory *mem = drive->cpu_memory;
    if (type == DRIVE_TYPE_2031) {
        for (unsigned int base = 0x00; base < 0x80; base += 0x20) {
            drivemem_set_func(mem, base, base + 0x08, drivemem_read_ram_2k, drivemem_store_ram_2k);
        }
        drivemem_set_func(mem, 0x18, 0x1c, read_via1, store_via1);
        drivemem_set_func(mem, 0x1c, 0x20, read_via2, store_via2);
        drive->cpu->stack_page = mem->drive_ram + 0x100;
    }
    switch (type) {
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        drivemem_set_func(mem, 0xc0, 0x100, drivemem_read_rom, nullptr);
        break;
    case DRIVE_TYPE_2040:
        drivemem_set_func(mem, 0xe0, 0x100, drivemem_read_rom, nullptr);
        break;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        drivemem_set_func(mem, 0xd0, 0x100, drivemem_read_rom, nullptr);
        break;
    default:
        break;
    }
    if (!drive_check_ieee_controller(type)) {
        return;
    }
    drive->cpu->stack_page = mem->drive_ram;
    for (unsigned int base = 0x00; base < 0x10; base += 0x04) {
        drivemem_set_func(mem, base, base + 0x02, drivemem_read_zero, drivemem_store_zero);
        drivemem_set_func(mem, base + 0x02, base + 0x04, read_riot, store_riot);
    }
    drivemem_set_func(mem, 0x10, 0x50, read_buffer, store_buffer);
}
