/*
 * A disk image in a true drive: the image type check, the GCR image built
 * from a sector image (or read from a G64), the disk ID, the attach and
 * detach stamps of a disk change; and the ROM set-up common to every drive
 * family (loading all DOS ROMs, the idle-trap patches).
 */
#pragma once

#include <cstdint>

struct DriveState;

extern int drive_rom_load_ok;

void drive_image_init(void);
void drive_rom_init(void);
void drive_image_read_d64(DriveState *drive);
// The GCR tracks of a sector image attached while the true drive was off,
// encoded now if they are still to be.
void drive_image_gcr_ready(DriveState *drive);
void drive_image_track_sizes_1541(DriveState *drive);
void drive_image_track_sizes_1571(DriveState *drive);
uint32_t drive_image_sector_offset(unsigned int track, unsigned int sector, unsigned int sectors,
                                   const DriveState *drive);
int drive_image_read_disk_id(unsigned int drive);
int drive_check_image_format(int image_type, unsigned int drive);
// 0, or -1 when no family has a ROM. Each missing ROM is logged by its
// family; the terminal gets one warning naming every drive type without one.
int drive_rom_load_images(void);
// A family's loader names a drive type whose ROM is missing; kept for the
// one warning while drive_rom_load_images runs, ignored at other times.
void drive_rom_note_missing(const char *model);
void drive_rom_idle_trap_patch(DriveState *drive);
