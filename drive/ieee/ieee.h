/*
 * The IEEE-488 drive family inside: the memory maps, the two RIOTs of the
 * drives with the separate disk controller (1001, 2040, 3040, 4040, 8050,
 * 8250) and the 2031's VIA1 on the bus.
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct RiotContext;
struct ViaContext;

void ieee_drive_mem_map(DriveContext *drive, int type);

// The unit's ATN hook, called by the bus for every enabled unit: the
// 2031's VIA1 first, then RIOT2; each ignores a type that lacks it.
void ieee_drive_atn_change(int asserted, DriveContext *drive);

// --- RIOT1 (data lines) and RIOT2 (handshake, ATN, LEDs, device number)
void riot1_setup_context(DriveContext *drive);
void riot2_setup_context(DriveContext *drive);
void riot1_init(DriveContext *drive);
void riot2_init(DriveContext *drive);
void riot2_atn(RiotContext *riot, int asserted);

// --- the 2031's VIA1
void via1d2031_setup_context(DriveContext *drive);
void via1d2031_init(DriveContext *drive);
void via1d2031_atn(ViaContext *via, int asserted);
