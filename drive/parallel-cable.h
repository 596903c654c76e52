/*
 * The parallel cable of the disk speeders and the add-on drive family.
 *
 * The cable joins the computer's user port (CIA2 port B for the data, its
 * PC output and FLAG input for the handshake) to the drive: to VIA1 port A
 * of a 1541 or 1541-II or the CIA port B of a 1570/1571/1571CR (type 1,
 * standard), or to an MC6821 PIA at $5000 (type 2, Dolphin DOS 3). Every
 * party drives all eight lines open-collector: the cable carries the AND of
 * the computer's byte and the bytes of the running drives that have a cable.
 * The computer's side of the functions is declared in drive/drive.h.
 *
 * The add-on family also holds Professional DOS: an 8 KB ROM of the 1570,
 * 1571 and 1571CR at $6000-$7FFF whose upper half is reached through a
 * 4-bit address latch.
 */
#pragma once

#include <cstdint>

struct DriveContext;

// Modes of parallel_cable_drive_write.
enum { PARALLEL_WRITE = 0, PARALLEL_WRITE_HS = 1, PARALLEL_HS = 2 };

constexpr unsigned int PROFDOS_ROM_SIZE = 0x2000;

// The computer's byte and one byte per drive, $FF when released.
extern uint8_t parallel_cable_cpu_byte;
extern uint8_t parallel_cable_drive_byte[4];

// --- the drive's side
// Mode 0 stores the drive's byte, 1 stores it and strobes the computer's
// FLAG, 2 only strobes.
void parallel_cable_drive_write(uint8_t byte, int mode, unsigned int dnr);
// A non-zero strobe signals the computer's FLAG first; answers the cable.
uint8_t parallel_cable_drive_read(int strobe);
// The AND of the computer's byte and every cabled running drive's byte.
uint8_t parallel_cable_value(void);

// --- Professional DOS
// $6000-$7FFF of a 1570/1571/1571CR with "Drive%iProfDOS" set.
uint8_t profdos_read(DriveContext *drive, uint16_t address);
// The drive's address latch (0..15).
unsigned int profdos_latch(unsigned int dnr);
// The loaded ROM (zeroes until a file is loaded).
const uint8_t *profdos_rom(void);
