/*
 * The turning disk of a GCR drive: drive cycles become bits and bytes at
 * the selected zone's bit rate, the head's byte position moves along the
 * current track, read mode latches the byte under the head, write mode
 * stores the write latch, SYNC is seen across byte edges, and byte-ready
 * rises. Nothing runs per cycle: the disk is brought up to the drive clock
 * when something looks at it.
 *
 * The bit fraction is committed together with the bits, only when a whole
 * byte has passed: a poll that finds fewer than 8 bits changes nothing, so
 * the disk turns at the same speed however often the DOS polls. Each commit
 * (and each change of zone, clock or committed bits) works out the drive
 * clock of the next byte, so that the byte-ready and SYNC polls before it
 * are one compare; SYNC then counts the bits that passed at its read.
 */
#pragma once

#include <cstdint>

#include "drive/drive.h"

void rotation_init(int freq_index, unsigned int unit);
void rotation_init_table(int freq_index, unsigned int unit);
void rotation_reset(DriveState *drive);
void rotation_speed_zone_set(unsigned int zone, unsigned int unit);
void rotation_rotate_disk_mode(unsigned int unit);
void rotation_rotate_disk(DriveState *drive);
// A look at the turning disk: it is brought up to the drive clock once a
// byte is due; before that only the clock of the look is kept.
inline void rotation_rotate_if_due(DriveState *drive)
{
    const uint32_t clk = *drive->clk;
    if (clk - drive->rotation_from >= drive->rotation_due) {
        rotation_rotate_disk(drive);
    } else {
        drive->rotation_poll_clk = clk;
        drive->rotation_polled = 1;
    }
}
// 0 inside a SYNC, 0x80 otherwise.
uint8_t rotation_sync_bit(DriveState *drive);
// The byte latch in the windows after a disk change.
void rotation_read_byte_changed(DriveState *drive);
// Port A's look at the byte latch: 0 in the windows after a disk change.
inline void rotation_read_byte(DriveState *drive)
{
    if (drive->attach_clk != 0 || drive->attach_detach_clk != 0) {
        rotation_read_byte_changed(drive);
    } else if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_if_due(drive);
    }
}
void rotation_overflow_callback(uint32_t amount, unsigned int unit);
void rotation_table_get(uint32_t *zone_index);
void rotation_table_set(const uint32_t *zone_index);

// The bits and bit fraction (1/65536) that j drive cycles give in a zone.
struct RotationEntry {
    uint32_t bits;
    uint32_t fraction;
};
const RotationEntry *rotation_zone_entry(unsigned int unit, unsigned int zone, unsigned int cycles);
// The zone selected and the bits not yet consumed as whole bytes.
unsigned int rotation_zone(unsigned int unit);
uint32_t rotation_accum_bits(unsigned int unit);
