/*
 * The 8502's built-in processor port ($00 direction, $01 data), as on the
 * 6510. Lines 3-5 drive and sense the datasette, line 6 reads the CAPS
 * (ASCII/DIN) key; lines 0-2 pick the colour RAM banks and the VIC-IIe's
 * character ROM in C128 mode, LORAM/HIRAM/CHAREN in C64 mode.
 *
 * Lines that are inputs float high where the mask pulls them up; line 5
 * (motor) reads 0 while it is an input, line 4 reads 0 while the datasette
 * reports sense.
 */
#pragma once

#include <cstdint>

struct Snapshot;

struct C64PortState {
    uint8_t direction;   // 1 = output
    uint8_t data;        // last value stored at $01
    uint8_t data_out;    // output latch: what each output line was last driven to
    uint8_t data_read;   // what a read of $01 returns
    uint8_t dir_read;    // what a read of $00 returns
    uint8_t last_motor;  // datasette edge detection; kept over resets
    uint8_t last_write;
};

extern C64PortState c64pport;

// The lines the memory map pulls up: 0, 1, 2, 4 and 6.
constexpr uint8_t C64PPORT_PULLUP_MASK = 0x57;

// Recomputes latch and lines from direction and data and drives the
// datasette on changes of the motor and write lines. caps_state: 1
// released, 0 pressed.
void c64pport_update(int tape_sense, int caps_state, uint8_t pullup_mask);
// The reset values; the datasette edge detectors keep theirs.
void c64pport_reset(void);

// The snapshot module "C64PPORT": direction, data and the output latch, so
// that input lines keep the level they were last driven to.
int c64pport_snapshot_write_module(Snapshot *s);
// 0 restored, 1 the file has no such module (the port takes its reset
// values), -1 a module too short or too new. The lines are recomputed by the
// memory map's port update afterwards; the datasette sees no edge.
int c64pport_snapshot_read_module(Snapshot *s);
