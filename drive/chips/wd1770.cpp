/*
 * WD1770 floppy-disk controller.
 *
 * --- records      one per drive unit
 * --- helpers      head, motor, write protect, D81 sector pairs
 * --- commands     type I, II, III and force interrupt
 * --- data         the data register and the flush of a collected write
 * --- status       busy, spin-up, index, the status byte
 * --- images       attach and detach of D81 images
 * --- life cycle   init, reset, frame hook, clock guard
 */
#include "drive/chips/wd1770.h"

#include <cstring>

#include "core/clkguard.h"
#include "core/log.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "serial/diskimage.h"

// --- records

static Wd1770Context wd1770[DRIVE_NUM];
static LogChannel wd1770_log = LOG_CHANNEL_NONE;

// Ten sectors of 512 bytes come to 5120 bytes, so a multi-sector transfer that starts at sector 1
// fits into the 6800-byte track buffer.
static constexpr int SECTORS_PER_SIDE = 10;
static constexpr int SECTOR_SIZE = 512;
static constexpr int HALF_SIZE = 256;
static constexpr int LAST_TRACK = 79;
// A data address mark this late has no room for 512 bytes behind it.
static constexpr int WRITE_TRACK_LAST_MARK = 6288;
static constexpr uint8_t DATA_ADDRESS_MARK = 0xfb;

// Unlike record_of, which folds the unit number into the table, this refuses a number past the
// last drive with null, so callers have to test the result.
Wd1770Context *wd1770_context(unsigned int drive) { return drive < DRIVE_NUM ? &wd1770[drive] : nullptr; }

static Wd1770Context *record_of(const DriveContext *drive)
{
    // The mask keeps the index inside the table without a branch. It selects the right record as
    // long as DRIVE_NUM is a power of two.
    return &wd1770[static_cast<unsigned int>(drive->unit) & (DRIVE_NUM - 1)];
}

// --- helpers

static void update_head(Wd1770Context *wd, DriveContext *drive, int flags)
{
    // Bit 4 is the update flag of the step commands: with it clear the head moves but the track
    // register keeps its old value. Sector transfers address the image by the register, not by the
    // head.
    if (flags & 0x10) {
        wd->track = static_cast<uint8_t>(wd->head_track);
    }
    // Half tracks count from 2 for the outermost track, so head_track 0 gives 2 and the reset
    // position 20 gives 42.
    if (drive->drive) {
        drive->drive->current_half_track = 2 * wd->head_track + 2;
    }
}

static void update_motor(Wd1770Context *wd, const DriveContext *drive, uint8_t command)
{
    // Bit 3 of the command decides. A motor that is already on keeps its first stamp, so a run of
    // commands does not restart the spin-up; a command with the bit clear stops the motor and
    // forgets the spin-up.
    if (command & 0x08) {
        if (!wd->motor) {
            wd->motor = 1;
            wd->spinup_complete = 0;
            wd->spinup_clk = *drive->clk;
        }
    } else {
        wd->motor = 0;
        wd->spinup_complete = 0;
        wd->spinup_clk = 0;
    }
}

static void update_write_protect(Wd1770Context *wd)
{
    wd->write_protect = (wd->image && wd->image->read_only) ? 1 : 0;
}

// The D81 track and sector of one half of physical sector s.
static unsigned int d81_track(const Wd1770Context *wd) { return static_cast<unsigned int>(wd->track) + 1; }

// Each side holds 20 D81 sectors in a track, side 1 behind side 0. Sector 3 on side 0 gives 4 and
// 5; sector 10 on side 1 gives 18 + 20 = 38 and 39, the highest pair.
static unsigned int d81_sector(const Wd1770Context *wd, int sector, int half)
{
    // sector 0 gives a negative number: out of any image, refused there
    return static_cast<unsigned int>(2 * (sector - 1) + 20 * (wd->side ? 1 : 0) + half);
}

// Any answer but 0 is a failure: the image layer reports a sector outside
// the image or a missing file as a positive code without reading, and an
// error-table code means the sector is bad on the disk.
static bool read_half(Wd1770Context *wd, uint8_t *dest, unsigned int track, unsigned int sector)
{
    if (!wd->image || diskimage_read_sector(wd->image, dest, track, sector) != 0) {
        log_error(wd1770_log, "Cannot read T:%d S:%d from disk image.", static_cast<int>(track),
                  static_cast<int>(sector));
        return false;
    }
    return true;
}

static bool write_half(Wd1770Context *wd, const uint8_t *source, unsigned int track, unsigned int sector)
{
    if (!wd->image || diskimage_write_sector(wd->image, source, track, sector) != 0) {
        log_error(wd1770_log, "Cannot write T:%d S:%d to disk image.", static_cast<int>(track),
                  static_cast<int>(sector));
        return false;
    }
    return true;
}

static int last_sector(const Wd1770Context *wd, uint8_t command)
{
    // Bit 4 asks for a multi-sector transfer up to the end of the side. Without it, first and last
    // are the same and the callers' loops run once.
    return (command & 0x10) ? SECTORS_PER_SIDE : wd->sector;
}

// --- commands

static void read_sector(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    const int last = last_sector(wd, command);
    int appended = 0;
    wd->transfer_index = 0;
    for (int s = wd->sector; s <= last; s++) {
        for (int half = 0; half < 2; half++) {
            if (appended + HALF_SIZE > WD1770_TRACK_BUFFER_SIZE) {
                break;
            }
            // The half is read into a local array first, so a failed read leaves no partial bytes
            // in the track buffer and does not advance the fill position.
            uint8_t sector_data[HALF_SIZE];
            if (!read_half(wd, sector_data, d81_track(wd), d81_sector(wd, s, half))) {
                break;
            }
            std::memcpy(wd->buffer + appended, sector_data, HALF_SIZE);
            appended += HALF_SIZE;
        }
    }
    // The count is one less than the bytes really read: a full sector gives 511. If nothing could
    // be read it is -1, which raises no data request and makes data_read answer with the
    // register's old value.
    wd->transfer_count = appended - 1;
    update_motor(wd, drive, command);
    wd->write_protect = 0;
}

static void write_sector(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    const int last = last_sector(wd, command);
    wd->transfer_index = 0;
    // No byte reaches the image yet; the command only says how many to collect. A multi-sector
    // write from sector 3 gives 7 * 512 + 511 = 4095, so 4096 bytes for eight sectors.
    wd->transfer_count = (last - wd->sector) * SECTOR_SIZE + SECTOR_SIZE - 1;
    // The command byte is kept whole because flush_write needs it twice: to tell a sector write
    // from a track write, and for the multi-sector bit.
    wd->pending_write = command;
    update_motor(wd, drive, command);
    update_write_protect(wd);
}

static void read_address(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    if (drive->type != DRIVE_TYPE_1581) {
        // the 1570/1571 have no MFM disk behind the controller
        wd->record_not_found = 1;
        wd->write_protect = 0;
        return;
    }
    // ID field: track, side 0, sector 1, size code 2 (512 bytes)
    wd->buffer[0] = static_cast<uint8_t>(wd->head_track);
    wd->buffer[1] = 0;
    wd->buffer[2] = 1;
    wd->buffer[3] = 2;
    wd->transfer_count = 5;
    wd->transfer_index = 0;
    update_motor(wd, drive, command);
    wd->write_protect = 0;
}

static void force_interrupt(Wd1770Context *wd)
{
    wd->status_kind = 1;
    wd->record_not_found = 0;
    // Bytes collected so far are dropped without a flush: a write cut short before its last byte
    // leaves the image as it was.
    wd->pending_write = 0;
    wd->transfer_index = 0;
    wd->transfer_count = -1;
    wd->write_protect = 0;
}

static void write_track(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    wd->transfer_index = 0;
    // A track write takes the full 6800 bytes, gaps and marks included; flush_write_track picks
    // the sectors out of them afterwards.
    wd->transfer_count = WD1770_TRACK_BUFFER_SIZE - 1;
    wd->pending_write = command;
    update_motor(wd, drive, command);
    update_write_protect(wd);
}

// Type I: restore, seek, step, step in, step out.
static void type_one(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    int flags = command;
    switch (command >> 5) {
    case 0:
        if (command & 0x10) {
            wd->head_track = wd->data; // seek, without a bound
        } else {
            wd->head_track = 0; // restore
        }
        // Restore and seek bring the track register into line with the head whatever the command's
        // bits say. Restore has bit 4 clear, so passing the command itself would leave the
        // register unchanged.
        flags = 0x10;
        break;
    case 1:
        break; // step: the head stays
    case 2:
        // Stepping in stops at track 79. After a seek beyond that the head can go on up to 255,
        // the largest value the 8-bit track register can take.
        if (wd->head_track != LAST_TRACK && wd->head_track < 0xff) {
            wd->head_track++;
        }
        break;
    default:
        if (wd->head_track > 0) {
            wd->head_track--;
        }
        break;
    }
    update_head(wd, drive, flags);
    update_motor(wd, drive, command);
    update_write_protect(wd);
}

static void command_store(Wd1770Context *wd, DriveContext *drive, uint8_t command)
{
    // This test has to come before the split by the upper three bits: 0xd0 >> 5 is 6, the same
    // group as read address at 0xc0.
    if ((command & 0xf0) == 0xd0) {
        force_interrupt(wd);
        return;
    }
    const int group = command >> 5;
    // The kind selects how status_read fills bits 0 to 5, so it is set before the command runs.
    // Groups 0-3 are type I, 4 and 5 the sector transfers, 6 and 7 type III.
    wd->status_kind = group < 4 ? 1 : (group < 6 ? 2 : 3);
    wd->busy_clk = *drive->clk;
    wd->record_not_found = 0;
    switch (group) {
    case 0:
    case 1:
    case 2:
    case 3:
        type_one(wd, drive, command);
        break;
    case 4:
        read_sector(wd, drive, command);
        break;
    case 5:
        write_sector(wd, drive, command);
        break;
    case 6:
        read_address(wd, drive, command);
        break;
    default:
        if (command & 0x10) {
            write_track(wd, drive, command);
        } else {
            wd->write_protect = 0; // read track: no data
        }
        break;
    }
}

// --- data

// Two halves of one sector from the buffer at *pos, taken one at a time:
// a failed first half leaves the second in the buffer for the next sector.
static void flush_sector(Wd1770Context *wd, int sector, int *pos)
{
    for (int half = 0; half < 2; half++) {
        if (*pos + HALF_SIZE > WD1770_TRACK_BUFFER_SIZE) {
            return;
        }
        const uint8_t *source = wd->buffer + *pos;
        *pos += HALF_SIZE;
        if (!write_half(wd, source, d81_track(wd), d81_sector(wd, sector, half))) {
            return;
        }
    }
}

static void flush_write_sector(Wd1770Context *wd)
{
    // The range is worked out again from the sector register when the last byte has arrived; it
    // was not stored with the command. The track and side used for the image are likewise those of
    // this moment.
    const int last = last_sector(wd, static_cast<uint8_t>(wd->pending_write));
    int pos = 0;
    for (int s = wd->sector; s <= last; s++) {
        flush_sector(wd, s, &pos);
    }
}

// The data fields in the order found become sectors 1 to 10 of the track;
// the ID fields are not looked at.
static void flush_write_track(Wd1770Context *wd)
{
    int sector = 1;
    int pos = 0;
    while (pos < WD1770_TRACK_BUFFER_SIZE && sector <= SECTORS_PER_SIDE) {
        if (wd->buffer[pos] != DATA_ADDRESS_MARK) {
            pos++;
            continue;
        }
        // The last mark accepted is at 6287: its data starts at 6288 and ends exactly with the
        // buffer at 6800.
        if (pos >= WRITE_TRACK_LAST_MARK) {
            break;
        }
        int data = pos + 1;
        flush_sector(wd, sector, &data);
        sector++;
        // Skipping the mark and its 512 data bytes keeps a 0xfb inside the data from being taken
        // for another mark.
        pos += 1 + SECTOR_SIZE;
    }
}

static void flush_write(Wd1770Context *wd)
{
    // the image went away while the data came in: nothing to write to
    if (wd->image) {
        // 0xa0 to 0xbf are the sector writes, 0xf0 to 0xff the track writes.
        if ((wd->pending_write & 0xe0) == 0xa0) {
            flush_write_sector(wd);
        } else if ((wd->pending_write & 0xf0) == 0xf0) {
            flush_write_track(wd);
        }
    }
    wd->pending_write = 0;
}

static void data_store(Wd1770Context *wd, uint8_t value)
{
    wd->data = value;
    // With no write collecting, the value just stays in the register. This is how a seek gets its
    // target: the track is stored here before the command.
    if (!wd->pending_write) {
        return;
    }
    if (wd->transfer_index >= 0 && wd->transfer_index < WD1770_TRACK_BUFFER_SIZE) {
        wd->buffer[wd->transfer_index] = value;
    }
    wd->transfer_index++;
    wd->transfer_count--;
    // The count starts at bytes minus one and so passes zero with the last byte: for one sector
    // the 512th store takes it from 0 to -1 and triggers the flush. Afterwards the -1 also ends
    // the data request.
    if (wd->transfer_count < 0) {
        flush_write(wd);
        wd->transfer_count = -1;
        wd->transfer_index = 0;
    }
}

static uint8_t data_read(Wd1770Context *wd)
{
    // After the last byte the register keeps that byte, and further reads return it without moving
    // the index.
    if (wd->transfer_count < 0) {
        return wd->data;
    }
    if (wd->transfer_index >= 0 && wd->transfer_index < WD1770_TRACK_BUFFER_SIZE) {
        wd->data = wd->buffer[wd->transfer_index];
    }
    wd->transfer_index++;
    wd->transfer_count--;
    return wd->data;
}

// --- status

static uint8_t status_read(Wd1770Context *wd, const DriveContext *drive)
{
    const uint32_t now = *drive->clk;
    // Busy and spin-up are worked out here, when the status is read, since no alarm ends them. The
    // unsigned difference stays right when the clock wraps; an expired stamp goes to 0 so that it
    // cannot match again later.
    if (wd->busy_clk != 0 && now - wd->busy_clk < WD1770_BUSY_CYCLES) {
        wd->busy = 1;
    } else {
        wd->busy = 0;
        wd->busy_clk = 0;
    }
    if (wd->spinup_clk != 0 && now - wd->spinup_clk > WD1770_SPINUP_CYCLES) {
        wd->spinup_complete = 1;
        wd->spinup_clk = 0;
    }

    uint8_t v = 0;
    if (wd->motor) {
        v |= WD1770_ST_MOTOR;
    }
    if (wd->write_protect) {
        v |= WD1770_ST_WRITE_PROTECT;
    }
    if (wd->record_not_found) {
        v |= WD1770_ST_RNF;
    }
    if (wd->status_kind == 1) {
        if (wd->spinup_complete) {
            v |= WD1770_ST_SPINUP;
        }
        if (wd->head_track != 0) {
            v |= WD1770_ST_TRACK0;
        }
        if (wd->frame_counter == 0) {
            v |= WD1770_ST_INDEX_DRQ;
        }
        if (wd->busy) {
            v |= WD1770_ST_BUSY;
        }
    } else {
        // Between bytes the controller stays busy beyond the 100 cycles, until the transfer count
        // falls to -1. A loop that polls busy therefore ends with the last byte.
        const bool request = wd->transfer_count >= 0;
        if (request) {
            v |= WD1770_ST_INDEX_DRQ;
        }
        if (wd->busy || request) {
            v |= WD1770_ST_BUSY;
        }
    }
    return v;
}

// --- register access

void wd1770_store(DriveContext *drive, uint16_t address, uint8_t value)
{
    Wd1770Context *wd = record_of(drive);
    // Two address bits are decoded, so the four registers repeat through whatever range is mapped
    // here.
    switch (address & 3) {
    case WD1770_COMMAND:
        command_store(wd, drive, value);
        break;
    case WD1770_TRACK:
        wd->track = value;
        break;
    case WD1770_SECTOR:
        wd->sector = value;
        break;
    default:
        data_store(wd, value);
        break;
    }
}

uint8_t wd1770_read(DriveContext *drive, uint16_t address)
{
    Wd1770Context *wd = record_of(drive);
    switch (address & 3) {
    case WD1770_COMMAND:
        return status_read(wd, drive);
    case WD1770_TRACK:
        return wd->track;
    case WD1770_SECTOR:
        return wd->sector;
    default:
        return data_read(wd);
    }
}

// --- images

int wd1770_attach_image(DiskImage *image, unsigned int unit)
{
    if (!image || unit < 8 || unit > 11 || image->type != DISK_IMAGE_TYPE_D81) {
        return -1;
    }
    Wd1770Context *wd = &wd1770[unit - 8];
    diskimage_attach_log(image, wd1770_log, unit, "D81");
    wd->attach_clk = drive_clk[unit - 8];
    wd->image = image;
    return 0;
}

int wd1770_detach_image(DiskImage *image, unsigned int unit)
{
    if (!image || unit < 8 || unit > 11 || image->type != DISK_IMAGE_TYPE_D81) {
        return -1;
    }
    Wd1770Context *wd = &wd1770[unit - 8];
    diskimage_detach_log(image, wd1770_log, unit, "D81");
    wd->image = nullptr;
    return 0;
}

DiskImage *wd1770_get_image(unsigned int drive) { return drive < DRIVE_NUM ? wd1770[drive].image : nullptr; }

void wd1770_set_side(unsigned int drive, int side)
{
    if (drive < DRIVE_NUM) {
        wd1770[drive].side = side ? 1 : 0;
    }
}

// --- life cycle

void wd1770_init(DriveContext *drive)
{
    // one channel for all units, opened with the first
    if (wd1770_log == LOG_CHANNEL_NONE || (drive && drive->unit == 0)) {
        // A null drive is accepted and still opens the channel; it just gets no clock-guard
        // callback.
        wd1770_log = log_open("WD1770");
    }
    if (drive && drive->cpu && drive->cpu->clk_guard) {
        // The unit number itself travels in the callback's data pointer, so there is no record to
        // free; wd1770_clk_overflow_callback turns it back into an index.
        clock_guard_add_callback(drive->cpu->clk_guard, wd1770_clk_overflow_callback,
                                 reinterpret_cast<void *>(static_cast<intptr_t>(drive->unit)));
    }
}

void wd1770_reset(DriveContext *drive)
{
    Wd1770Context *wd = record_of(drive);
    wd->track = 0;
    wd->sector = 0;
    wd->data = 0;
    wd->busy_clk = 0;
    wd->spinup_clk = 0;
    wd->busy = 0;
    // The head is placed on track 20 while the track register reads 0. The two agree again after a
    // restore, a seek or a step with the update flag.
    wd->head_track = 20;
    wd->transfer_count = -1;
    wd->transfer_index = 0;
    wd->write_protect = 0;
    wd->motor = 0;
    wd->spinup_complete = 0;
    wd->record_not_found = 0;
    wd->frame_counter = 0;
    // A write that was still collecting is dropped here, as with a force interrupt; the image is
    // not touched.
    wd->pending_write = 0;
    wd->status_kind = 1;
}

void wd1770_vsync_hook(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        const DriveContext *drive = drive_context[i];
        if (drive && drive->type == DRIVE_TYPE_1581) {
            // The counter runs 0 to 10 and wraps, so the index bit is set while it is 0 and clear
            // for the ten frames after.
            wd1770[i].frame_counter = (wd1770[i].frame_counter + 1) % 11;
        }
    }
}

void wd1770_clk_overflow_callback(unsigned int amount, void *data)
{
    const intptr_t unit = reinterpret_cast<intptr_t>(data);
    if (unit < 0 || unit >= DRIVE_NUM) {
        return;
    }
    Wd1770Context *wd = &wd1770[unit];
    // The stamps move down by the same amount as the clock, so the differences taken in
    // status_read do not change. A stamp of 0 means none and is skipped, or it would turn into a
    // time that looks valid.
    uint32_t *stamps[] = {&wd->busy_clk, &wd->spinup_clk, &wd->attach_clk};
    for (uint32_t *stamp : stamps) {
        if (*stamp) {
            *stamp -= amount;
        }
    }
}
