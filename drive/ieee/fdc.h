/*
 * The disk controller of the IEEE drives 1001, 2040, 3040, 4040, 8050 and
 * 8250. The controller's own processor is not emulated: a state machine
 * answers the DOS's start-up handshake and then, every 30,000 drive cycles,
 * carries out the jobs the DOS left in the shared buffer RAM directly on
 * the disk image, a 256-byte sector at a time, and writes the result codes
 * back. On the dual drives the controller of unit 8 serves both
 * mechanisms; the second mechanism's disk is the image of unit 9.
 *
 * Buffer offsets (from drive RAM $100, the DOS's $1000):
 *   $00 handshake     $03-$11 job queue, slot i at $03 + i
 *   $21 + 8i          header of slot i: disk ID (2), track, sector
 *   $99-$9C           sectors per zone      $A6, $A7 disk-changed flags
 *   $AC               1 8050, 2 8250/1001   $B0-$B7 zone limits
 *   $100 (i + 1)      data buffer of slot i
 */
#pragma once

#include <cstdint>

struct Alarm;
struct DiskImage;
struct DriveContext;
struct Snapshot;

enum {
    FDC_STATE_INACTIVE = 0,
    FDC_STATE_RUNNING = 4,
};

// Job codes (bit 0 of a job byte is the drive number).
enum {
    FDC_JOB_READ = 0x80,
    FDC_JOB_WRITE = 0x90,
    FDC_JOB_VERIFY = 0xa0,
    FDC_JOB_SEEK = 0xb0,
    FDC_JOB_BUMP = 0xc0,
    FDC_JOB_EXECUTE = 0xd0,
    FDC_JOB_FORMAT = 0xe0,
    FDC_JOB_CHECK_ID = 0xf0,
};

constexpr int FDC_POLL_CYCLES = 30000;

struct FdcContext {
    int state;       // 0 inactive, 1-3 start-up handshake, 4 running
    Alarm *alarm;    // "fdc%i"
    uint32_t alarm_clk; // the clock the alarm was last set for
    uint8_t *buffer; // drive RAM + $100
    uint8_t *iprom;  // the ROM copy's CPU address $C000
    int drive_type;  // while the state is not 0, else 0
    int last_track;
    int last_sector;
    int num_changes; // job passes still to flag a disk change
    DiskImage *image;
    DiskImage *realimage; // last attached by the user, kept across types
};

// The controller of unit index 0 to 3.
FdcContext *fdc_context(int unit);

void fdc_init(DriveContext *drive);
void fdc_reset(int unit, int type);
// Forgets the alarm and the images (their owners free them).
void fdc_shutdown(int unit);
// Units 8 and 9 only; -1 when the controller's type cannot take it (the
// image stays remembered and comes back with a type that can).
int fdc_attach_image(DiskImage *image, unsigned int unit);
int fdc_detach_image(DiskImage *image, unsigned int unit);
int fdc_snapshot_write_module(Snapshot *s, int unit);
// -1 for a missing, newer or damaged module; nothing is applied then.
int fdc_snapshot_read_module(Snapshot *s, int unit);
void fdc_alarm_callback(uint32_t offset, void *data);
void fdc_clk_overflow_callback(unsigned int amount, void *data);
