/*
 * Pieces the drive modules share: the drive models' types, a drive CIA or
 * VIA set up on its unit's clock, CPU and interrupt status, and the freeing
 * of the per-unit name tables the settings and options are registered under.
 */
#pragma once

#include <cstddef>

#include "core/lib.h"

struct CiaContext;
struct DriveContext;
struct ViaContext;

// --- types

// True for the type of a drive model (DRIVE_TYPE_1001 to DRIVE_TYPE_8250),
// false for DRIVE_TYPE_NONE and any other number.
bool drive_type_is_model(int type);

// --- CIAs

// A zeroed CIA with the core's defaults, named by name_format (with the
// unit number), on the unit's clock and read-modify-write flag, raising the
// drive CPU's IRQ; owner_data goes to the port callbacks. The callbacks are
// the caller's to fill.
CiaContext *drive_cia_new(DriveContext *drive, const char *name_format, void *owner_data);
// Starts the CIA on the drive CPU's alarms and interrupt status. No guard
// callback of its own: the drive's overflow callback rebases the CIA before
// it moves the alarms.
void drive_cia_init(DriveContext *drive, CiaContext *cia);

// --- VIAs

// A zeroed VIA on the unit's clock and read-modify-write flag, named by the
// two formats (with the unit number), its interrupt on the drive CPU's IRQ,
// every port callback empty and prv as its private data.
ViaContext *drive_via_new(DriveContext *drive, void *prv, const char *name_format, const char *module_format);
// Starts the VIA on the drive CPU's alarms, interrupt status and clock guard.
void drive_via_init(DriveContext *drive, ViaContext *via);

// --- name tables

// Frees every name of a per-unit table and leaves null behind.
template <size_t Units, size_t Slots> void drive_free_names(char *(&names)[Units][Slots])
{
    for (auto &row : names) {
        for (char *&name : row) {
            mem_free(name);
            name = nullptr;
        }
    }
}
