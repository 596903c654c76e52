/*
 * The IEEE drives' disk controller.
 *
 * --- state         the four controllers, type tests
 * --- jobs          read, write, verify, seek, bump, execute, format, ID
 * --- poll          the start-up handshake and the job pass
 * --- images        attach, detach, the remembered image
 * --- life cycle    init, reset, clocks
 * --- snapshot      "FDC%i"
 */
#include "drive/ieee/fdc.h"

#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "serial/attach.h"
#include "serial/diskimage.h"

static constexpr uint8_t FDC_SNAP_MAJOR = 0;
static constexpr uint8_t FDC_SNAP_MINOR = 0;

// --- state

static FdcContext fdc[DRIVE_NUM];
static LogChannel fdc_log = LOG_CHANNEL_NONE;

FdcContext *fdc_context(int unit) { return (unit >= 0 && unit < DRIVE_NUM) ? &fdc[unit] : nullptr; }

static bool is_8050_family(int type)
{
    return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

static bool is_4040_family(int type) { return type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040; }

// Slot 0's data lies at buffer + 0x100 and slot 14's at buffer + 0xf00; the 256 bytes before them
// hold the job codes, the headers and the controller's variables.
static uint8_t *data_buffer(FdcContext *c, int slot) { return c->buffer + 0x100 * (slot + 1); }

// --- jobs

static int id_matches(const uint8_t *header, const uint8_t *id) { return header[0] == id[0] && header[1] == id[1]; }

static int read_into(DiskImage *image, uint8_t *buffer, int track, int sector)
{
    if (diskimage_read_sector(image, buffer, static_cast<unsigned int>(track), static_cast<unsigned int>(sector))
        != 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Cannot read T:%d S:%d from disk image.", track, sector);
        return -1;
    }
    return 0;
}

// Sectors on a track of the format, by the controller's type; 0 when no
// zone fits.
static int format_sectors(const FdcContext *c, int track)
{
    static const int limits[4] = {0, 17, 24, 30};
    static const int sectors_2040[4] = {21, 20, 18, 17};
    const uint8_t *b = c->buffer;
    if (c->drive_type == DRIVE_TYPE_2040 || is_4040_family(c->drive_type)) {
        // Tested from the highest zone down, so track 31 takes zone 3 (17 sectors on a 2040) and
        // track 18 takes zone 1 (20 sectors). The 4040 family has its counts in the buffer page in
        // the opposite order, zone 3 at 0x99 and zone 0 at 0x9c.
        for (int z = 3; z >= 0; z--) {
            if (track > limits[z]) {
                return c->drive_type == DRIVE_TYPE_2040 ? sectors_2040[z] : b[0x9c - z];
            }
        }
        return 0;
    }
    // The limits here are exclusive and are read from the buffer page, one set for tracks below 78
    // and one for the rest. Scanning goes from entry 3 down, and the first limit greater than the
    // track wins.
    const uint8_t *zone_limits = b + (track < 78 ? 0xb0 : 0xb4);
    for (int z = 3; z >= 0; z--) {
        if (zone_limits[z] > track) {
            return b[0x99 + z];
        }
    }
    return 0;
}

// The DOS hands its own format code over in slot 0's buffer; anything else
// is not a format request.
static bool format_requested(const FdcContext *c)
{
    // The code is longer than a slot's 256 bytes, so the comparison runs on into slot 1's buffer,
    // and for the 8050 family into slot 2's.
    const uint8_t *code = c->buffer + 0x100;
    if (c->drive_type == DRIVE_TYPE_2040) {
        return memcmp(code, c->iprom + 0x2040, 0x200) == 0;
    }
    if (is_4040_family(c->drive_type)) {
        return memcmp(code, c->iprom + 0x1000, 0x200) == 0;
    }
    return memcmp(code, c->iprom, 0x300) == 0;
}

// The caller has seen the DOS's format code in slot 0's buffer.
static int job_format(FdcContext *c, FdcContext *target, int unit, const uint8_t *header)
{
    if (target->image->read_only) {
        return 8;
    }
    int last = 35;
    if (is_8050_family(c->drive_type)) {
        // The start-up handshake puts 1 here for an 8050, giving 77 tracks, and 2 for the
        // double-sided types, giving 154.
        last = c->buffer[0xac] > 1 ? 154 : 77;
    }
    static const uint8_t zeros[256] = {};
    int result = 1;
    int sectors = 0;
    for (int track = 1; track <= last && result == 1; track++) {
        const int n = format_sectors(c, track);
        // A track that no zone covers keeps the count of the track before it.
        if (n) {
            sectors = n;
        }
        for (int sector = 0; sector < sectors; sector++) {
            if (diskimage_write_sector(target->image, zeros, static_cast<unsigned int>(track),
                                       static_cast<unsigned int>(sector))
                < 0) {
                log_error(LOG_CHANNEL_DEFAULT, "Could not update T:%d S:%d on disk image.", track, sector);
                result = 5;
                break;
            }
        }
    }
    // The first two header bytes become the disk's ID, which later jobs are compared with.
    attach_write_disk_id(static_cast<unsigned int>(unit + 8), header);
    return result;
}

// One job of slot i; *at_once is set for a job that skips the head's
// bookkeeping.
static int run_job(FdcContext *c, int slot, int code, int drive_number, bool *at_once)
{
    *at_once = false;
    // A dual drive is run by the controller in fdc[0], and bit 0 of the job picks fdc[0] or fdc[1]
    // as the mechanism. A single drive works on its own entry and answers 3 for drive 1.
    int unit = static_cast<int>(c - fdc);
    if (drive_check_dual(c->drive_type)) {
        unit = drive_number;
    } else if (drive_number == 1) {
        *at_once = true;
        return 3;
    }
    FdcContext *target = &fdc[unit];
    // Without a disk only the execute job goes on, as it looks at the buffer and not at the image.
    if (!target->image && code != FDC_JOB_EXECUTE) {
        *at_once = true;
        return 3;
    }
    uint8_t id[2] = {0, 0};
    attach_read_disk_id(static_cast<unsigned int>(unit + 8), id);
    // Headers are 8 bytes apart: ID in bytes 0 and 1, track in 2, sector in 3. Slot 2's starts at
    // buffer + 0x31.
    uint8_t *header = c->buffer + 0x21 + 8 * slot;
    uint8_t *data = data_buffer(c, slot);
    const int track = header[2];
    const int sector = header[3];
    int head_track = track;
    // Bit 7 is clear in each result, so a finished slot is not run again: 1 is success, 5 a failed
    // write while formatting, 7 a verify mismatch, 8 a protected disk, 11 a differing ID, 15 a
    // failed access or an unknown execute job.
    int result;
    switch (code) {
    case FDC_JOB_READ:
        if (!id_matches(header, id)) {
            result = 11;
        } else {
            result = read_into(target->image, data, track, sector) < 0 ? 15 : 1;
        }
        break;
    case FDC_JOB_WRITE:
        if (!id_matches(header, id)) {
            result = 11;
        } else if (target->image->read_only) {
            result = 8;
        } else if (diskimage_write_sector(target->image, data, static_cast<unsigned int>(track),
                                          static_cast<unsigned int>(sector))
                   < 0) {
            log_error(LOG_CHANNEL_DEFAULT, "Could not update T:%d S:%d on disk image.", track, sector);
            result = 15;
        } else {
            result = 1;
        }
        break;
    case FDC_JOB_VERIFY: {
        uint8_t disk[256];
        if (!id_matches(header, id)) {
            result = 11;
        } else if (read_into(target->image, disk, track, sector) < 0) {
            result = 15;
        } else {
            result = memcmp(disk, data, sizeof disk) == 0 ? 1 : 7;
        }
        break;
    }
    case FDC_JOB_SEEK:
        // The seek hands back the ID read from the disk, so a read or write that follows with this
        // header passes the ID test.
        header[0] = id[0];
        header[1] = id[1];
        header[3] = 1;
        result = 1;
        break;
    case FDC_JOB_BUMP:
        head_track = 1;
        if (c->drive_type == DRIVE_TYPE_2040) {
            header[2] = 18;
        }
        result = 1;
        break;
    case FDC_JOB_EXECUTE: {
        static const uint8_t restart[4] = {0x78, 0x6c, 0xfc, 0xff};
        const uint8_t *code_buffer = c->buffer + 0x100;
        // Buffer code is not executed, only recognised. A match sends the controller back into its
        // handshake, to state 3 for the 4040 family and state 1 for the 8050 family. The next poll
        // acts on the new state; the remaining slots of this pass still run.
        if (is_4040_family(c->drive_type) && memcmp(code_buffer, c->iprom + 0x12f8, 0x100) == 0) {
            c->state = 3;
            *at_once = true;
            return 0;
        }
        if (is_8050_family(c->drive_type) && memcmp(code_buffer, restart, sizeof restart) == 0) {
            c->state = 1;
            *at_once = true;
            return 0;
        }
        result = 15;
        break;
    }
    case FDC_JOB_FORMAT:
        if (c->drive_type == DRIVE_TYPE_2040 || is_4040_family(c->drive_type) || is_8050_family(c->drive_type)) {
            // A buffer without the format code is answered as done, with disk and head left alone.
            if (!format_requested(c)) {
                *at_once = true;
                return 1;
            }
            result = job_format(c, target, unit, header);
        } else {
            result = 15;
        }
        break;
    case FDC_JOB_CHECK_ID:
        result = id_matches(header, id) ? 1 : 11;
        break;
    default:
        result = 0;
        break;
    }
    if (drive_context[unit] && drive_context[unit]->drive) {
        // Half-tracks count double, so track 18 becomes 36. In a dual drive this moves the head of
        // the selected mechanism.
        drive_context[unit]->drive->current_half_track = 2 * head_track;
    }
    target->last_track = header[2];
    target->last_sector = header[3];
    return result;
}

// --- poll

static void job_pass(FdcContext *c)
{
    uint8_t *b = c->buffer;
    // One change is reported per pass. Attaching or detaching adds 2, so the flag is raised in two
    // passes running, even if the DOS clears it in between.
    if (c->num_changes > 0) {
        b[0xa6] = 1;
        c->num_changes--;
    }
    if (c == &fdc[0] && drive_check_dual(c->drive_type) && fdc[1].num_changes > 0) {
        b[0xa7] = 1;
        fdc[1].num_changes--;
    }
    // Slots run from 14 down to 0. Bit 7 marks a waiting job, bit 0 the drive and the rest the
    // code: 0x81 is code 0x80 on drive 1. The result overwrites the job byte, which tells the DOS
    // that the job is done.
    for (int slot = 14; slot >= 0; slot--) {
        const uint8_t job = b[0x03 + slot];
        if (job & 0x80) {
            bool at_once = false;
            b[0x03 + slot] = static_cast<uint8_t>(run_job(c, slot, job & 0xfe, job & 1, &at_once));
        }
    }
    b[0xa1] = 0;
    b[0xa2] = 0;
}

static void schedule(FdcContext *c, uint32_t clock)
{
    // The due time is kept beside the alarm because the snapshot and the clock overflow callback
    // need it.
    c->alarm_clk = clock;
    alarm_set(c->alarm, clock);
}

void fdc_alarm_callback(uint32_t offset, void *data)
{
    DriveContext *drive = static_cast<DriveContext *>(data);
    FdcContext *c = &fdc[drive->unit];
    // This is the moment the alarm was due, so delays counted from it do not drift when it is
    // served late.
    const uint32_t t = *drive->clk - offset;
    uint8_t *b = c->buffer;
    const bool far = is_8050_family(c->drive_type);
    switch (c->state) {
    // The first step after a reset. A 2040 skips the handshake and goes straight to the job passes
    // in state 4; the others wait in states 2 and 3 for the DOS to answer.
    case 1:
        drive->drive->current_half_track = far ? 76 : 36;
        b[0] = far ? 2 : 0x3f;
        c->state = c->drive_type == DRIVE_TYPE_2040 ? 4 : 2;
        schedule(c, t + 2000);
        break;
    case 2:
        // The 8050 family answers by clearing buffer[0], the 4040 family by putting 0xd0 in slot
        // 0's job byte. That byte is taken away here, as its bit 7 would make state 4 run it as a
        // job.
        if (far) {
            if (b[0] == 0) {
                b[0] = 1;
                c->state = 3;
            }
        } else if (b[0x03] == 0xd0) {
            b[0x03] = 0;
            c->state = 3;
        }
        schedule(c, t + 2000);
        break;
    case 3:
        // Until the DOS has cleared buffer[0] this state repeats every 2000 cycles. The value put
        // in buffer[0xac] is what job_format later reads to find the number of tracks.
        if (b[0] == 0 && far) {
            b[0x01] = 14;
            b[0x02] = 45;
            b[0xac] = c->drive_type == DRIVE_TYPE_8050 ? 1 : 2;
            b[0xea] = 1;
            b[0xee] = 5;
            b[0x00] = 3;
            c->state = 4;
            schedule(c, t + 10000);
        } else if (b[0] == 0 && is_4040_family(c->drive_type)) {
            b[0x00] = 0x0f;
            c->state = 4;
            schedule(c, t + 10000);
        } else {
            schedule(c, t + 2000);
        }
        break;
    case 4:
        job_pass(c);
        schedule(c, t + FDC_POLL_CYCLES);
        break;
    default:
        alarm_unset(c->alarm);
        break;
    }
}

// --- images

static const char *image_type_text(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_D80:
        return "D80";
    case DISK_IMAGE_TYPE_D82:
        return "D82";
    case DISK_IMAGE_TYPE_D64:
        return "D64";
    case DISK_IMAGE_TYPE_X64:
        return "X64";
    case DISK_IMAGE_TYPE_G64:
        return "G64";
    case DISK_IMAGE_TYPE_D67:
        return "D67";
    default:
        return nullptr;
    }
}

// Whether a controller of that type takes the image; type 0 takes the list
// of the 2040 when asked for a detach.
static bool image_fits(int drive_type, const DiskImage *image)
{
    const int t = image->type;
    if (is_8050_family(drive_type)) {
        return t == DISK_IMAGE_TYPE_D80 || t == DISK_IMAGE_TYPE_D82;
    }
    return t == DISK_IMAGE_TYPE_D64 || t == DISK_IMAGE_TYPE_X64 || t == DISK_IMAGE_TYPE_G64
           || t == DISK_IMAGE_TYPE_D67;
}

static int deciding_type(unsigned int unit)
{
    // A dual drive in fdc[0] rules both units, so unit 9 then follows the type of unit 8.
    return drive_check_dual(fdc[0].drive_type) ? fdc[0].drive_type : fdc[unit - 8].drive_type;
}

int fdc_attach_image(DiskImage *image, unsigned int unit)
{
    if (!image || (unit != 8 && unit != 9)) {
        return -1;
    }
    FdcContext *c = &fdc[unit - 8];
    // Remembered before the type check, so an image refused now can be attached by fdc_reset once
    // the type fits.
    c->realimage = image;
    const int type = deciding_type(unit);
    if (type == DRIVE_TYPE_NONE || !image_fits(type, image)) {
        return -1;
    }
    diskimage_attach_log(image, fdc_log, unit, image_type_text(image->type));
    c->num_changes += 2;
    c->image = image;
    return 0;
}

static void drop_image(FdcContext *c, unsigned int unit)
{
    const char *text = image_type_text(c->image->type);
    diskimage_detach_log(c->image, fdc_log, unit, text ? text : "");
    c->num_changes += 2;
    c->image = nullptr;
}

int fdc_detach_image(DiskImage *image, unsigned int unit)
{
    if (!image || (unit != 8 && unit != 9)) {
        return -1;
    }
    FdcContext *c = &fdc[unit - 8];
    // Forgotten first, or the next reset would attach the image again.
    c->realimage = nullptr;
    if (!image_fits(deciding_type(unit), image)) {
        return -1;
    }
    if (c->image) {
        drop_image(c, unit);
    }
    c->image = nullptr;
    return 0;
}

// --- life cycle

void fdc_init(DriveContext *drive)
{
    FdcContext *c = &fdc[drive->unit];
    // The job table and variables start 0x100 into the drive's RAM, and iprom 0x4000 into its ROM;
    // the offsets used above count from there.
    c->buffer = drive->cpu_memory->drive_ram + 0x100;
    c->iprom = drive->drive->rom + 0x4000;
    if (fdc_log == LOG_CHANNEL_NONE || drive->unit == 0) {
        fdc_log = log_open("fdc");
    }
    char *name = str_format("fdc%i", drive->unit);
    c->alarm = alarm_new(drive->cpu->alarm_context, name, fdc_alarm_callback, drive);
    mem_free(name);
    // The unit number itself travels in the pointer argument; the callback turns it back into a
    // number and never dereferences it.
    clock_guard_add_callback(drive->cpu->clk_guard, fdc_clk_overflow_callback,
                             reinterpret_cast<void *>(static_cast<intptr_t>(drive->unit)));
}

void fdc_reset(int unit, int type)
{
    if (unit < 0 || unit >= DRIVE_NUM) {
        return;
    }
    FdcContext *c = &fdc[unit];
    if (c->image) {
        // The old count is dropped, so detaching here and attaching again below leave 4 changes to
        // report.
        c->num_changes = 0;
        drop_image(c, static_cast<unsigned int>(unit + 8));
    }
    // This is still the old type: a controller that was dual must release the second disk too,
    // while the test further down uses the new type.
    if (unit == 0 && drive_check_dual(c->drive_type) && fdc[1].image) {
        fdc[1].num_changes = 0;
        drop_image(&fdc[1], 9);
    }
    if (drive_check_ieee_controller(type)) {
        // Set before the images are attached again, since fdc_attach_image judges them by this
        // type.
        c->drive_type = type;
        c->state = 1;
        if (c->alarm && drive_context[unit]) {
            schedule(c, *drive_context[unit]->clk + 20);
        }
    } else {
        c->drive_type = DRIVE_TYPE_NONE;
        if (c->alarm) {
            alarm_unset(c->alarm);
        }
        c->state = FDC_STATE_INACTIVE;
    }
    if (c->realimage) {
        fdc_attach_image(c->realimage, static_cast<unsigned int>(unit + 8));
    }
    if (unit == 0 && drive_check_dual(type) && fdc[1].realimage) {
        fdc_attach_image(fdc[1].realimage, 9);
    }
}

void fdc_shutdown(int unit)
{
    if (unit >= 0 && unit < DRIVE_NUM) {
        fdc[unit] = FdcContext{};
    }
}

void fdc_clk_overflow_callback(unsigned int amount, void *data)
{
    const intptr_t unit = reinterpret_cast<intptr_t>(data);
    if (unit < 0 || unit >= DRIVE_NUM) {
        return;
    }
    FdcContext *c = &fdc[unit];
    if (c->state != FDC_STATE_INACTIVE) {
        // Follows the clock as it is set back, stopping at 0: 5000 less 3000 leaves 2000, while
        // 1000 less 3000 gives 0 instead of wrapping.
        c->alarm_clk = c->alarm_clk > amount ? c->alarm_clk - amount : 0;
    }
}

// --- snapshot
//
//   state                                         byte
//   cycles to the next poll                       dword
//   mechanisms in the module (1)                  byte
//   last track, last sector (per mechanism)       bytes

int fdc_snapshot_write_module(Snapshot *s, int unit)
{
    FdcContext *c = fdc_context(unit);
    if (!c || c->state == FDC_STATE_INACTIVE) {
        return 0;
    }
    char *name = str_format("FDC%i", unit);
    SnapshotModule *m = snapshot_module_create(s, name, FDC_SNAP_MAJOR, FDC_SNAP_MINOR);
    mem_free(name);
    if (!m) {
        return -1;
    }
    const uint32_t clk = *drive_context[unit]->clk;
    // An overdue alarm makes the difference wrap: 5 cycles late is stored as 0xfffffffb, which the
    // reading side takes as -5.
    if (snapshot_module_write_byte(m, c->state) < 0 || snapshot_module_write_dword(m, c->alarm_clk - clk) < 0
        || snapshot_module_write_byte(m, 1) < 0 || snapshot_module_write_byte(m, c->last_track & 0xff) < 0
        || snapshot_module_write_byte(m, c->last_sector & 0xff) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int fdc_snapshot_read_module(Snapshot *s, int unit)
{
    FdcContext *c = fdc_context(unit);
    if (!c || !drive_context[unit]) {
        return -1;
    }
    char *name = str_format("FDC%i", unit);
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
    if (!m) {
        log_message(fdc_log, "Could not find snapshot module %s", name);
        mem_free(name);
        return -1;
    }
    mem_free(name);
    if (major != FDC_SNAP_MAJOR) {
        log_error(fdc_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, FDC_SNAP_MAJOR,
                  FDC_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    uint8_t state, mechanisms, track, sector;
    uint32_t cycles;
    if (snapshot_module_read_byte(m, &state) < 0 || snapshot_module_read_dword(m, &cycles) < 0
        || snapshot_module_read_byte(m, &mechanisms) < 0 || snapshot_module_read_byte(m, &track) < 0
        || snapshot_module_read_byte(m, &sector) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // A module with two mechanisms carries another track and sector, read past here and not used.
    // Larger counts are refused below.
    if (mechanisms > 1) {
        uint8_t spare[2];
        if (snapshot_module_read_byte_array(m, spare, sizeof spare) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    // the controller never waits longer than a job pass; a poll a little
    // overdue (the alarm not yet served when the module was written) is
    // fine, anything else is a damaged module, refused before it is used
    const int32_t wait = static_cast<int32_t>(cycles);
    if (state > FDC_STATE_RUNNING || mechanisms < 1 || mechanisms > 2 || wait < -1000 || wait > FDC_POLL_CYCLES) {
        if (state <= FDC_STATE_RUNNING) {
            log_error(fdc_log, "Snapshot module FDC%i: controller state out of range.", unit);
        }
        snapshot_module_close(m);
        return -1;
    }
    // The controller is changed only after all values have been read and checked, so a refused
    // module leaves it as it was. For an overdue poll the sum wraps and gives a time just past.
    c->state = state;
    schedule(c, *drive_context[unit]->clk + cycles);
    c->last_track = track;
    c->last_sector = sector;
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
