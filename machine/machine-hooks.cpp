/*
 * The hooks through which generic code (video, serial bus, sound, datasette,
 * printers, ROM sets) reaches the C128's own pieces. Hooks of subsystems that
 * do not exist yet are added with them.
 *
 * --- video
 * --- bus
 * --- sound
 * --- datasette and printers
 * --- ROM sets
 * --- C64-mode ROM access and the C64-only expansion stubs
 */
#include <cstdint>

#include "core/romset.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "video/video.h"

// --- video

// The VDC's double size, 2x2 without PAL emulation, then 1x1 and 2x2.
void machine_video_init(void)
{
    video_render_register_1x2();
    video_render_register_2x2_plain();
    video_render_register_1x1_2x2();
}

int machine_video_resources_register(void)
{
    if (video_color_resources_init() < 0 || video_platform_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// --- bus

// The serial bus is not there yet to be told.
void machine_bus_status_virtualdevices_set(unsigned int enable) { (void)enable; }

// --- sound

// A second SID fits in the mirrors of the SID's page or in the I/O areas.
int machine_sid2_check_range(unsigned int address)
{
    if ((address >= 0xd420 && address <= 0xd7e0) || (address >= 0xde00 && address <= 0xdfe0)) {
        return 0;
    }
    return -1;
}

// --- datasette and printers

void machine_tape_trigger_flux_change(void)
{
    if (machine_context.cia1) {
        cia_set_flag(machine_context.cia1);
    }
}

void machine_tape_set_tape_sense(int sense) { c128mem_set_tape_sense(sense); }

void machine_printer_userport_busy(int value)
{
    if (value && machine_context.cia2) {
        cia_set_flag(machine_context.cia2);
    }
}

// --- ROM sets

const char *const machine_romset_resources_list[] = {
    "ChargenIntName", "ChargenDEName", "ChargenFRName", "ChargenSEName", "KernalIntName", "KernalDEName",
    "KernalFIName",   "KernalFRName",  "KernalITName",  "KernalNOName",  "KernalSEName",  "BasicLoName",
    "BasicHiName",    "Kernal64Name",  "Basic64Name",   "DosName1541",   "DosName1541ii", "DosName1570",
    "DosName1571",    "DosName1581",   "DosName2031",   "DosName2040",   "DosName3040",   "DosName4040",
    "DosName1001",    "DosName1571cr", nullptr,
};

void machine_romset_init(void) {}

int machine_romset_file_load(const char *name) { return romset_file_load(name); }

int machine_romset_file_save(const char *name) { return romset_file_save(name, machine_romset_resources_list); }

char *machine_romset_file_list(void) { return romset_file_list_text(machine_romset_resources_list); }

int machine_romset_archive_item_create(const char *name)
{
    return romset_archive_item_create(name, machine_romset_resources_list);
}

// --- C64-mode ROM access and the C64-only expansion stubs

uint8_t c64rom_trap_read(uint16_t address)
{
    if (address >= 0xe000) {
        return c64mem_kernal_trap[address & 0x1fff];
    }
    return 0;
}

void c64rom_trap_store(uint16_t address, uint8_t value)
{
    if (address >= 0xe000) {
        c64mem_kernal_trap[address & 0x1fff] = value;
    }
}

// These expansions exist only on the C64: their RAM is plain bank 0 here,
// whatever the MMU selects.
void c128mem_c64_256k_io_store_stub(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

uint8_t c128mem_c64_256k_io_read_stub(uint16_t address)
{
    (void)address;
    return 0xff;
}

uint8_t c128mem_c64_256k_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_c64_256k_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }
uint8_t c128mem_ramexp2_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_ramexp2_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }
uint8_t c128mem_ramexp3_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_ramexp3_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }

void c128mem_c64_256k_vicbank_stub(int bank) { (void)bank; }
