/*
 * The serial-bus drive family inside: its memory maps, VIA1 on the IEC
 * lines and the mechanics VIA2 (shared with the 2031).
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct DriveState;

void iec_drive_mem_map(DriveContext *drive, int type);
// Frees the block *block points at and puts a new zeroed 8 KB block there.
void iec_drive_ram_expansion_alloc(uint8_t **block);
void iec_drive_set_side(int side, DriveContext *drive);

void iec_drive_via1_setup_context(DriveContext *drive);
void iec_drive_via1_init(DriveContext *drive);
// ATN from the bus onto VIA1's CA1: level 1 while ATN is low.
void iec_drive_atn_signal(DriveContext *drive, int level);

// 0 (protected) or 0x10, PB4 of VIA2.
uint8_t drive_writeprotect_sense(DriveState *drive);
