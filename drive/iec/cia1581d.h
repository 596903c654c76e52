/*
 * The CIA 6526 of the 1581 at $4000-$5FFF, the drive's whole bus interface.
 * Port A: PA0 side (out), PA3-PA4 device number (in), PA6 LED (out), PA7
 * disk change (in, 0 = changing or no disk). Port B: PB0 DATA in, PB1 DATA
 * out, PB2 CLK in, PB3 CLK out, PB4 ATN acknowledge, PB5 fast serial
 * direction (out), PB6 write protect (in, 0 = protected), PB7 ATN in. The
 * serial port is the fast serial (burst) link. "CIA1581D%d" with the drive
 * number 0-3, which is also its snapshot module.
 */
#pragma once

#include <cstdint>

struct DriveContext;

void iec_drive_cia1581_setup_context(DriveContext *drive);
void iec_drive_cia1581_init(DriveContext *drive);

uint8_t iec_drive_cia1581_read(DriveContext *drive, uint16_t address);
void iec_drive_cia1581_store(DriveContext *drive, uint16_t address, uint8_t value);
