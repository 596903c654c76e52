/*
 * The drive families and the modules beside them, as the machine's drive
 * hooks reach them: the serial-bus drives (1541 to 1581), the C128D's
 * built-in 1571 ("1571CR"), the IEEE-488 drives, the add-ons (parallel
 * cable, ProfDOS) and the mechanics VIA (VIA2) of the drives that have one.
 *
 * Results: registration 0 or -1; a ROM read or check 0 when the drive type
 * is the family's (and its ROM is there), else -1; snapshots 0 or -1; an
 * image attach or detach 0 when the family's controller took the image.
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct Snapshot;
struct DiskImage;

// --- the drive core
// Registers the drive type settings of units 8 to 11; default_type is the
// factory type of unit 8.
int drive_resources_type_init(unsigned int default_type);
// Writes the changed GCR tracks of every drive back to its image.
void drive_gcr_data_writeback_all(void);

// --- serial-bus drives (1541, 1541-II, 1570, 1571, 1573, 1581)
int iec_drive_resources_init(void);
void iec_drive_resources_shutdown(void);
int iec_drive_cmdline_options_init(void);
void iec_drive_init(DriveContext *drive);
// Resets the drive's VIA1 and its 1571 or 1581 CIA, or disables those the
// drive type does not have.
void iec_drive_reset(DriveContext *drive);
void iec_drive_mem_init(DriveContext *drive, int type);
// Creates the drive's chips, the 1571 and 1581 CIAs among them.
void iec_drive_setup_context(DriveContext *drive);
void iec_drive_shutdown(DriveContext *drive);
void iec_drive_idling_method(unsigned int unit);
void iec_drive_vsync_hook(void);
void iec_drive_rom_load(void);
void iec_drive_rom_setup_image(unsigned int unit);
int iec_drive_rom_read(int type, uint16_t address, uint8_t *data);
int iec_drive_rom_check_loaded(int type);
void iec_drive_rom_do_checksum(unsigned int unit);
int iec_drive_snapshot_read(DriveContext *drive, Snapshot *s);
int iec_drive_snapshot_write(DriveContext *drive, Snapshot *s);
// 0 when the 1581's controller took (gave up) the image.
int iec_drive_image_attach(DiskImage *image, unsigned int unit);
int iec_drive_image_detach(DiskImage *image, unsigned int unit);
// Releases the unit's lines on the IEC bus.
void iec_drive_port_default(DriveContext *drive);

// --- the C128D's built-in 1571 (type 1573): its DOS ROM; the IEC family
// serves its chips
int iec128dcr_resources_init(void);
void iec128dcr_resources_shutdown(void);
int iec128dcr_cmdline_options_init(void);
void iec128dcr_init(DriveContext *drive);
void iec128dcr_rom_load(void);
void iec128dcr_rom_setup_image(unsigned int unit);
int iec128dcr_rom_read(int type, uint16_t address, uint8_t *data);
int iec128dcr_rom_check_loaded(int type);

// --- IEEE-488 drives (2031, 2040, 3040, 4040, 1001, 8050, 8250)
int ieee_drive_resources_init(void);
void ieee_drive_resources_shutdown(void);
int ieee_drive_cmdline_options_init(void);
void ieee_drive_init(DriveContext *drive);
void ieee_drive_shutdown(DriveContext *drive);
void ieee_drive_reset(DriveContext *drive);
void ieee_drive_mem_init(DriveContext *drive, int type);
void ieee_drive_setup_context(DriveContext *drive);
void ieee_drive_rom_load(void);
void ieee_drive_rom_setup_image(unsigned int unit);
int ieee_drive_rom_read(int type, uint16_t address, uint8_t *data);
int ieee_drive_rom_check_loaded(int type);
int ieee_drive_snapshot_read(DriveContext *drive, Snapshot *s);
int ieee_drive_snapshot_write(DriveContext *drive, Snapshot *s);
// 0 when the dual drive's controller (units 8 and 9) took (gave up) the image.
int ieee_drive_image_attach(DiskImage *image, unsigned int unit);
int ieee_drive_image_detach(DiskImage *image, unsigned int unit);

// --- add-ons (parallel cable, ProfDOS)
int drive_addon_resources_init(void);
void drive_addon_resources_shutdown(void);
int drive_addon_cmdline_options_init(void);
void drive_addon_init(DriveContext *drive);
void drive_addon_reset(DriveContext *drive);
void drive_addon_mem_init(DriveContext *drive, int type);

// --- the mechanics VIA (VIA2)
void via2d_init(DriveContext *drive);
void via2d_shutdown(DriveContext *drive);
void via2d_reset(DriveContext *drive);
void via2d_setup_context(DriveContext *drive);
// A read of VIA2's port A, the disk's byte, answered without the port's callback.
uint8_t via2d_read_pra(DriveContext *drive);
int via2d_snapshot_read(DriveContext *drive, Snapshot *s);
int via2d_snapshot_write(DriveContext *drive, Snapshot *s);
