/*
 * The hooks through which generic code (video, serial bus, sound, datasette,
 * printers, ROM sets) reaches the C128's own pieces, so that code needs no
 * header of the machine.
 *
 * --- video
 * --- drives
 * --- bus
 * --- sound
 * --- datasette and printers
 * --- ROM sets
 * --- C64-mode ROM access and the C64-only expansion stubs
 */
#include <cstdint>

#include "core/romset.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/ieee/ieee488.h"
#include "expansion/printer.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "serial/iecbus.h"
#include "serial/parallel.h"
#include "serial/serial.h"
#include "video/video.h"

// --- video

// The VDC's double size, 2x2 without PAL emulation, then 1x1 and 2x2.
void machine_video_init(void)
{
    video_render_register_1x2();
    video_render_register_2x2_plain();
    video_render_register_1x1_2x2();
}

// A failure in the colour settings returns before the platform settings are tried, and a failure
// in the second step leaves the first step's settings registered. The drive settings below are
// handled differently: there a failure stops nothing.
int machine_video_resources_register(void)
{
    if (video_color_resources_init() < 0 || video_platform_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// --- drives
//
// Serial-bus drives first, then the C128D's 1571, the IEEE-488 drives; the
// add-ons and the mechanics VIA sit where each hook needs them.

// Every family registers even after one failed; the operands of | have no
// order, hence one statement per call.
int machine_drive_resources_register(void)
{
    int result = drive_resources_type_init(DRIVE_TYPE_1541);
    result |= iec_drive_resources_init();
    result |= drive_addon_resources_init();
    result |= iec128dcr_resources_init();
    result |= ieee_drive_resources_init();
    // OR keeps the sign bit, so one negative result makes the whole negative whatever the others
    // gave: 0 | -1 | 0 is -1. 0 comes out only when every call returned 0.
    return result;
}

void machine_drive_resources_free(void)
{
    iec_drive_resources_shutdown();
    iec128dcr_resources_shutdown();
    drive_addon_resources_shutdown();
    ieee_drive_resources_shutdown();
}

// Built like the settings above, one statement per family, so a family that fails does not keep
// the next ones from adding their options.
int machine_drive_cmdline_options_register(void)
{
    int result = iec_drive_cmdline_options_init();
    result |= iec128dcr_cmdline_options_init();
    result |= drive_addon_cmdline_options_init();
    result |= ieee_drive_cmdline_options_init();
    return result;
}

void machine_drive_init(DriveContext *drive)
{
    iec_drive_init(drive);
    iec128dcr_init(drive);
    via2d_init(drive);
    drive_addon_init(drive);
    ieee_drive_init(drive);
}

void machine_drive_shutdown(DriveContext *drive)
{
    iec_drive_shutdown(drive);
    via2d_shutdown(drive);
    ieee_drive_shutdown(drive);
}

void machine_drive_reset(DriveContext *drive)
{
    iec_drive_reset(drive);
    via2d_reset(drive);
    drive_addon_reset(drive);
    ieee_drive_reset(drive);
}

void machine_drive_mem_init(DriveContext *drive, int type)
{
    iec_drive_mem_init(drive, type);
    drive_addon_mem_init(drive, type);
    ieee_drive_mem_init(drive, type);
}

void machine_drive_setup_context(DriveContext *drive)
{
    iec_drive_setup_context(drive);
    via2d_setup_context(drive);
    ieee_drive_setup_context(drive);
}

void machine_drive_idling_method(unsigned int unit) { iec_drive_idling_method(unit); }

void machine_drive_vsync_hook(void) { iec_drive_vsync_hook(); }

// Nothing is returned here; whether the ROM for a type is present is asked afterwards, through
// machine_drive_rom_check_loaded.
void machine_drive_rom_load(void)
{
    iec_drive_rom_load();
    iec128dcr_rom_load();
    ieee_drive_rom_load();
}

void machine_drive_rom_setup_image(unsigned int unit)
{
    iec_drive_rom_setup_image(unit);
    iec128dcr_rom_setup_image(unit);
    ieee_drive_rom_setup_image(unit);
}

// Each family answers only for its own drive types.
int machine_drive_rom_read(int type, uint16_t address, uint8_t *data)
{
    // The families are asked in turn and || stops at the first that returns 0, so a later family
    // neither sees the request nor touches *data. With -1 from all three, no family has supplied a
    // byte and the caller must not use *data.
    if (iec_drive_rom_read(type, address, data) == 0 || iec128dcr_rom_read(type, address, data) == 0
        || ieee_drive_rom_read(type, address, data) == 0) {
        return 0;
    }
    return -1;
}

// -1 has two meanings the caller cannot tell apart: the family that owns the type has no ROM for
// it, or no family knows the type.
int machine_drive_rom_check_loaded(int type)
{
    if (iec_drive_rom_check_loaded(type) == 0 || iec128dcr_rom_check_loaded(type) == 0
        || ieee_drive_rom_check_loaded(type) == 0) {
        return 0;
    }
    return -1;
}

void machine_drive_rom_do_checksum(unsigned int unit) { iec_drive_rom_do_checksum(unit); }

int machine_drive_snapshot_read(DriveContext *drive, Snapshot *s)
{
    // Stops at the first family that fails. What the earlier families have restored by then is not
    // rolled back here, so after -1 the drive may hold a mix of old and loaded state.
    if (iec_drive_snapshot_read(drive, s) < 0 || via2d_snapshot_read(drive, s) < 0
        || ieee_drive_snapshot_read(drive, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_snapshot_write(DriveContext *drive, Snapshot *s)
{
    // Same families in the same order as the read above; a family added to one of the two has to
    // be added to the other.
    if (iec_drive_snapshot_write(drive, s) < 0 || via2d_snapshot_write(drive, s) < 0
        || ieee_drive_snapshot_write(drive, s) < 0) {
        return -1;
    }
    return 0;
}

// The 1581's controller and the IEEE dual drive's are both offered the
// image, whichever takes it; 0 when either did.
int machine_drive_image_attach(DiskImage *image, unsigned int unit)
{
    // Both calls are made before the results are combined; joining them with && or || could skip
    // the second controller.
    const int iec = iec_drive_image_attach(image, unit);
    const int ieee = ieee_drive_image_attach(image, unit);
    // With 0 for taken and -1 for refused, AND gives 0 as soon as one side is 0: -1 & 0 is 0,
    // while -1 & -1 stays -1. OR would report a failure whenever only one controller took the
    // image.
    return iec & ieee;
}

int machine_drive_image_detach(DiskImage *image, unsigned int unit)
{
    const int iec = iec_drive_image_detach(image, unit);
    const int ieee = ieee_drive_image_detach(image, unit);
    return iec & ieee;
}

void machine_drive_port_default(DriveContext *drive) { iec_drive_port_default(drive); }

void machine_drive_flush(void) { drive_gcr_data_writeback_all(); }

// --- bus

void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, enable);
    ieee488_set_virtual_devices(static_cast<int>(enable));
}

void machine_bus_init(void) { iecbus_init(); }

// Serial bus and IEEE-488 share the one callback, and it has no parameters, so it cannot tell from
// its call which bus raised attention.
void machine_bus_attention_callback_set(void (*callback)(void))
{
    serial_set_attention_callback(callback);
    ieee488_set_attention_callback(callback);
}

void machine_bus_eof_callback_set(void (*callback)(void))
{
    serial_set_eof_callback(callback);
    ieee488_set_eof_callback(callback);
}

void machine_bus_status_truedrive_set(unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, enable);
    // The bus status gets the value as it came, the serial layer a strict 0 or 1: enable = 4 is
    // passed on here as 1.
    serial_set_truedrive(enable ? 1 : 0);
}

void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, enable);
}

// Both questions go to the serial layer alone; the IEEE-488 side is not consulted.
int machine_bus_device_is_local(unsigned int unit) { return serial_device_is_virtual(unit); }
int machine_bus_device_is_real(unsigned int unit) { return serial_device_is_real(unit); }

int machine_bus_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer)
{
    return serial_read_sector(unit, track, sector, buffer);
}

// --- sound

// A second SID fits in the mirrors of the SID's page or in the I/O areas.
int machine_sid2_check_range(unsigned int address)
{
    // Both ends are inclusive base addresses. A SID takes $20 bytes, so the last bases end exactly
    // at their area's edge: $D7E0 + $1F = $D7FF and $DFE0 + $1F = $DFFF. $D400 is refused because
    // the first SID sits there. Only the range is tested, not that the address is a multiple of
    // $20.
    if ((address >= 0xd420 && address <= 0xd7e0) || (address >= 0xde00 && address <= 0xdfe0)) {
        return 0;
    }
    return -1;
}

// --- datasette and printers

void machine_tape_trigger_flux_change(void)
{
    // The datasette's read line ends at the FLAG input of CIA 1, so each call stands for one edge
    // and carries no level. Without a CIA 1 in the machine context the pulse is dropped.
    if (machine_context.cia1) {
        cia_set_flag(machine_context.cia1);
    }
}

void machine_tape_set_tape_sense(int sense) { c128mem_set_tape_sense(sense); }

void machine_printer_userport_busy(int value)
{
    // Only a nonzero value signals CIA 2's FLAG input; the call with 0 has no effect, so one
    // change there and back gives one signal, not two.
    if (value && machine_context.cia2) {
        cia_set_flag(machine_context.cia2);
    }
}

int machine_printer_resources_register(void)
{
    if (printer_serial_resources_init() < 0 || printer_userport_resources_init() < 0) {
        return -1;
    }
    return 0;
}

int machine_printer_cmdline_options_register(void)
{
    if (printer_serial_cmdline_options_init() < 0 || printer_userport_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_printer_init(void)
{
    printer_serial_init();
    // Connects the user port printer to the function above, which is how its busy line reaches CIA
    // 2.
    printer_userport_set_busy_callback(machine_printer_userport_busy);
}

void machine_printer_serial_shutdown(void)
{
    printer_serial_detach(0);
    printer_serial_detach(1);
}

// --- ROM sets

const char *const machine_romset_resources_list[] = {
    "ChargenIntName", "ChargenDEName", "ChargenFRName", "ChargenSEName", "KernalIntName", "KernalDEName",
    "KernalFIName",   "KernalFRName",  "KernalITName",  "KernalNOName",  "KernalSEName",  "BasicLoName",
    "BasicHiName",    "Kernal64Name",  "Basic64Name",   "DosName1541",   "DosName1541ii", "DosName1570",
    "DosName1571",    "DosName1581",   "DosName2031",   "DosName2040",   "DosName3040",   "DosName4040",
    "DosName1001",    "DosName1571cr", nullptr,
};

// Nothing to prepare: the list above is a constant table that is handed over with each call.
void machine_romset_init(void) {}

int machine_romset_file_load(const char *name) { return romset_file_load(name); }

// The list goes along without a count, so its closing nullptr has to stay last. A new ROM setting
// must be entered there to be part of saving, listing and archive items; loading is given the file
// name only.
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
        // The mask turns $E000-$FFFF into an offset within the 8 KB KERNAL: $FFD2 & $1FFF = $1FD2.
        // Addresses below $E000 read as 0.
        return c64mem_kernal_trap[address & 0x1fff];
    }
    return 0;
}

void c64rom_trap_store(uint16_t address, uint8_t value)
{
    // Uses the same mask as the read, so a stored byte is read back at the same address; a store
    // below $E000 is dropped without notice.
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
    // The store stub keeps nothing, so a read gives $FF whatever was written before.
    return 0xff;
}

// The 16-bit address indexes the RAM array directly, without the page tables, so it reaches the
// first 64 KB and no further.
uint8_t c128mem_c64_256k_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_c64_256k_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }
uint8_t c128mem_ramexp2_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_ramexp2_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }
uint8_t c128mem_ramexp3_ram_read_stub(uint16_t address) { return c128mem_ram[address]; }
void c128mem_ramexp3_ram_store_stub(uint16_t address, uint8_t value) { c128mem_ram[address] = value; }

void c128mem_c64_256k_vicbank_stub(int bank) { (void)bank; }
