/*
 * The drive units in a snapshot: "DRIVE" (the state of units 8 and 9),
 * each enabled unit's "DRIVECPU%d" with its chips' modules, optionally each
 * unit's disk ("GCRIMAGE%i", "IMAGE%i" or "NOIMAGE%i") and DOS ROM
 * ("DRIVEROM%i"); %i and %d are the unit index 0 or 1. Units 10 and 11 are
 * neither written nor touched by a load.
 *
 * A load checks every value of the drive's own modules that becomes a size,
 * index, table choice, offset or divisor before anything is applied, and
 * refuses the snapshot when one is out of range. drive_snapshot_write_module
 * and drive_snapshot_read_module are declared in drive/drive.h.
 */
#pragma once

struct Snapshot;

// Each (snapshot, unit index) returning 0 or -1; a missing module read is 0.
int drive_snapshot_write_image_module(Snapshot *s, unsigned int dnr);
int drive_snapshot_read_image_module(Snapshot *s, unsigned int dnr);
int drive_snapshot_write_gcrimage_module(Snapshot *s, unsigned int dnr);
int drive_snapshot_read_gcrimage_module(Snapshot *s, unsigned int dnr);
int drive_snapshot_write_rom_module(Snapshot *s, unsigned int dnr);
int drive_snapshot_read_rom_module(Snapshot *s, unsigned int dnr);
