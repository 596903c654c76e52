/*
 * WD1770 floppy-disk controller of the 1581 (also in the maps of the 1570,
 * 1571 and the C128D's built-in drive).
 *
 * Not emulated at the level of MFM bit cells: a command is carried out at
 * once against the attached D81 image. A sector read lands in a track
 * buffer that the drive CPU then takes byte by byte through the data
 * register; the bytes a write collects in the same buffer go to the image
 * when the last one has arrived. Timing the DOS sees: busy for 100 cycles
 * after a command, spin-up 50 cycles after the motor goes on, and an index
 * pulse during one frame in eleven.
 *
 * Physical sector s (1-10) on track t is the pair of D81 sectors
 * (t + 1, 2(s - 1) + 20 side) and the one after it. The controller has no
 * alarm and no snapshot module of its own.
 *
 * Registers (address bits 0-1): 0 command (store) / status (read), 1 track,
 * 2 sector, 3 data.
 */
#pragma once

#include <cstdint>

struct DiskImage;
struct DriveContext;

enum {
    WD1770_COMMAND = 0, // store: command; read: status
    WD1770_TRACK = 1,
    WD1770_SECTOR = 2,
    WD1770_DATA = 3,
};

// Status bits.
enum {
    WD1770_ST_BUSY = 0x01,
    WD1770_ST_INDEX_DRQ = 0x02, // type I: index pulse; II/III: data request
    WD1770_ST_TRACK0 = 0x04,    // type I: the head is NOT on track 0
    WD1770_ST_RNF = 0x10,
    WD1770_ST_SPINUP = 0x20,    // type I only
    WD1770_ST_WRITE_PROTECT = 0x40,
    WD1770_ST_MOTOR = 0x80,
};

constexpr uint32_t WD1770_BUSY_CYCLES = 100;
constexpr uint32_t WD1770_SPINUP_CYCLES = 50;
constexpr int WD1770_TRACK_BUFFER_SIZE = 6800;

struct Wd1770Context {
    uint8_t track;
    uint8_t sector;
    uint8_t data;
    int status_kind;        // 1 type I and force interrupt, 2 read/write sector, 3 type III
    uint32_t busy_clk;      // drive clock of the last command; 0 none
    int busy;
    uint32_t spinup_clk;    // drive clock the motor went on; 0 none
    int motor;
    int spinup_complete;
    int record_not_found;
    int head_track;         // physical track under the head, 0 outermost
    int side;               // from the 1581 CIA's PA0
    int transfer_count;     // bytes still to come minus one; -1 none
    int transfer_index;     // next byte in the buffer
    int write_protect;
    int frame_counter;      // 0-10, the index pulse while 0
    int pending_write;      // command byte of a write still collecting; 0 none
    uint32_t attach_clk;    // drive clock of the attach; 0 none (the CIA clears it)
    DiskImage *image;       // the D81, null when none
    uint8_t buffer[WD1770_TRACK_BUFFER_SIZE];
};

// --- life cycle

// Once per unit at drive start-up: log channel, clock-guard callback.
void wd1770_init(DriveContext *drive);
// Every drive reset; side, image and attach stamp stay.
void wd1770_reset(DriveContext *drive);
// The record of drive 0-3 (null outside).
Wd1770Context *wd1770_context(unsigned int drive);

// --- register access

void wd1770_store(DriveContext *drive, uint16_t address, uint8_t value);
uint8_t wd1770_read(DriveContext *drive, uint16_t address);

// --- images (unit 8-11)

// 0, or -1 for another unit or anything but a D81.
int wd1770_attach_image(DiskImage *image, unsigned int unit);
int wd1770_detach_image(DiskImage *image, unsigned int unit);
// The D81 the controller of drive 0-3 holds, null when none.
DiskImage *wd1770_get_image(unsigned int drive);

// --- per frame and clock guard

// Advances the index counter of every 1581 unit.
void wd1770_vsync_hook(void);
void wd1770_clk_overflow_callback(unsigned int amount, void *data);
// Side select from the 1581 CIA's PA0.
void wd1770_set_side(unsigned int drive, int side);
