/*
 * The CIA 6526 of the 1570, 1571 and the C128D's built-in drive, at
 * $4000-$7FFF: its serial port is the fast serial (burst) link to the
 * computer, port B the standard parallel cable. An instance of the
 * machine's CIA core on the drive's clock, alarms and IRQ; "CIA1571D%d"
 * with the drive number 0-3, which is also its snapshot module.
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct Snapshot;

void iec_drive_cia1571_setup_context(DriveContext *drive);
void iec_drive_cia1571_init(DriveContext *drive);

// Memory functions of the CIA's pages.
uint8_t iec_drive_cia1571_read(DriveContext *drive, uint16_t address);
void iec_drive_cia1571_store(DriveContext *drive, uint16_t address, uint8_t value);
