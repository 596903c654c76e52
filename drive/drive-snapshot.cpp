/*
 * The drive snapshot.
 *
 * --- layout     module names, versions, the ROM part by type
 * --- write      "DRIVE", the units' CPUs and chips, disks, ROMs
 * --- staging    every module of the drive read and checked before use
 * --- read       applying a checked snapshot
 */
#include "drive/drive-snapshot.h"

#include <cstdio>
#include <cstring>

#include "arch/platform.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/zfile.h"
#include "drive/chips/wd1770.h"
#include "drive/drive-common.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/gcr.h"
#include "drive/ieee/fdc.h"
#include "drive/parallel-cable.h"
#include "drive/rotation.h"
#include "machine/c128.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/iecbus.h"
#include "serial/vdrive.h"

// --- layout

static constexpr uint8_t SNAP_MAJOR = 1;
static constexpr uint8_t SNAP_MINOR = 0;
static constexpr unsigned int SNAP_UNITS = 2;
// A zone entry is a multiple of 4096 and the quotient, 0 to 3, is the speed zone: 8192 stands for
// zone 2. check_unit_fields rejects anything else.
static constexpr uint32_t ZONE_ENTRIES = 4096;
// Length of the data array and of the speed zone array alike, as there is one zone byte for each
// data byte. Track t, counted from 1, starts at (t - 1) * GCR_MAX_TRACK_SIZE however short its
// contents are.
static constexpr uint32_t GCR_TRACK_BYTES = GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE;

// dnr counts from 0, so unit 9's ROM module is "DRIVEROM1". These names are the only link between
// the modules of one unit, and writer and reader must both build them here.
static void module_name(char *buffer, size_t size, const char *prefix, unsigned int dnr)
{
    snprintf(buffer, size, "%s%u", prefix, dnr);
}

// A newer module is logged and read all the same.
static void report_if_newer(uint8_t major, uint8_t minor)
{
    // The minor number counts only when the majors are equal: against 1.0, both 1.1 and 2.0 are
    // logged, while 1.0 and 0.9 pass silently.
    if (major > SNAP_MAJOR || (major == SNAP_MAJOR && minor > SNAP_MINOR)) {
        log_error(LOG_CHANNEL_DEFAULT, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
    }
}

// The unit's module prefix+dnr; null when the snapshot has none.
static SnapshotModule *open_unit_module(Snapshot *s, const char *prefix, unsigned int dnr, uint8_t *major,
                                        uint8_t *minor)
{
    char name[SNAPSHOT_MODULE_NAME_LEN];
    module_name(name, sizeof name, prefix, dnr);
    return snapshot_module_open(s, name, major, minor);
}

// The same, with a newer version logged.
static SnapshotModule *open_unit_module_logged(Snapshot *s, const char *prefix, unsigned int dnr)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = open_unit_module(s, prefix, dnr, &major, &minor);
    // A module that is not there logs nothing and yields null; the staging functions take that as
    // "nothing to restore", not as an error.
    if (m) {
        report_if_newer(major, minor);
    }
    return m;
}

static SnapshotModule *create_unit_module(Snapshot *s, const char *prefix, unsigned int dnr)
{
    char name[SNAPSHOT_MODULE_NAME_LEN];
    module_name(name, sizeof name, prefix, dnr);
    return snapshot_module_create(s, name, SNAP_MAJOR, SNAP_MINOR);
}

// The part of the ROM copy that a type's ROM fills; false for a type
// without a DOS ROM. The 1551 sits at $C000-$FFFF like the 1541.
static bool rom_part(int type, uint32_t *offset, uint32_t *size)
{
    // The ROM copy is 32K and stands for $8000-$FFFF, so an offset of 0x4000 is $C000 and 0x5000
    // is $D000. In each case offset plus size is 0x8000: the ROM ends at the top of the address
    // space, and the part fits UnitModules::rom exactly.
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        *offset = 0x4000;
        *size = 0x4000;
        return true;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_1581:
        *offset = 0;
        *size = 0x8000;
        return true;
    case DRIVE_TYPE_2040:
        *offset = 0x6000;
        *size = 0x2000;
        return true;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        *offset = 0x5000;
        *size = 0x3000;
        return true;
    default:
        // The outputs stay untouched here, so a caller must test the result before it uses them.
        return false;
    }
}

// Decides for which types check_unit_fields insists on a valid half-track. Other types may carry
// any number there, which is why has_track_buffer tests the range again before a track is
// addressed.
static bool is_gcr_type(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_2031:
        return true;
    default:
        return false;
    }
}

static bool is_1571_family(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573;
}

// The types a unit takes from a snapshot; unit 9 takes no dual drive, and
// holds 8050 and 8250 as no drive (their second half lives in unit 8).
static bool unit_takes(unsigned int dnr, int type)
{
    // An 8050 or 8250 in unit 9 goes through the default case like any other model; it is
    // effective_type that later turns it into no drive. The dual 2040, 3040 and 4040 are refused
    // outright for dnr 1, which makes the whole load fail.
    switch (type) {
    case DRIVE_TYPE_NONE:
        return true;
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        return dnr == 0;
    default:
        return drive_type_is_model(type);
    }
}

static int effective_type(unsigned int dnr, int type)
{
    // For example an 8250 gives 8250 for dnr 0 and DRIVE_TYPE_NONE for dnr 1. Loading must use
    // this value wherever it decides whether a unit runs, not the raw type from the module.
    return (dnr == 1 && (type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250)) ? DRIVE_TYPE_NONE : type;
}

// Lets an error path close its module and fail in one statement. The result of the close is
// dropped, since the caller gets -1 in either case.
static int close_failed(SnapshotModule *m)
{
    snapshot_module_close(m);
    return -1;
}

// --- write

// The image a unit's disk module describes: for the 1581 and the IEEE
// drives the one their controller holds (unit 9's is the second mechanism
// of a dual drive in unit 8).
static DiskImage *unit_image(unsigned int dnr)
{
    const DriveContext *context = drive_context[dnr];
    // A 1581 whose controller holds no image does not end the search: it falls through to the
    // drive's own image at the bottom.
    if (context->type == DRIVE_TYPE_1581) {
        DiskImage *image = wd1770_get_image(dnr);
        if (image) {
            return image;
        }
    }
    // For dnr 1 the second test looks at unit 8's type, because a dual drive there owns both
    // mechanisms whatever unit 9's own type says.
    if (drive_check_ieee_controller(context->type) || (dnr == 1 && drive_check_dual(drive_context[0]->type))) {
        const FdcContext *fdc = fdc_context(static_cast<int>(dnr));
        if (fdc && fdc->image) {
            return fdc->image;
        }
    }
    return context->drive->image;
}

// Every sector of every track, those the error table marks (codes 20 to
// 29) included: their data is read all the same, and leaving one out would
// shift every later sector for the reader, which takes them in order.
static bool sector_readable(int result) { return result == 0 || (result >= 20 && result <= 29); }

// Whether there is a disk is told by the module's name alone: "NOIMAGE" has no contents, "IMAGE"
// has the type word followed by bare sectors. No track or sector count is stored, so the order of
// the sectors is their only address.
int drive_snapshot_write_image_module(Snapshot *s, unsigned int dnr)
{
    DiskImage *image = unit_image(dnr);
    SnapshotModule *m = create_unit_module(s, image ? "IMAGE" : "NOIMAGE", dnr);
    if (!m) {
        return -1;
    }
    if (!image) {
        return snapshot_module_close(m);
    }
    if (snapshot_module_write_word(m, static_cast<uint16_t>(image->type)) < 0) {
        return close_failed(m);
    }
    uint8_t buffer[256];
    // The geometry is found by probing. The first sector that cannot be read ends a track, and a
    // track whose sector 0 already fails ends the disk. On a disk with 40 sectors per track,
    // sector 40 fails and the loop goes on with sector 0 of the next track.
    for (unsigned int track = 1;; track++) {
        unsigned int sector = 0;
        while (sector_readable(diskimage_read_sector(image, buffer, track, sector))) {
            if (snapshot_module_write_byte_array(m, buffer, sizeof buffer) < 0) {
                return close_failed(m);
            }
            sector++;
        }
        if (sector == 0) {
            break;
        }
    }
    return snapshot_module_close(m);
}

int drive_snapshot_write_gcrimage_module(Snapshot *s, unsigned int dnr)
{
    drive_image_gcr_ready(drive_context[dnr]->drive);
    const GcrImage *gcr = drive_context[dnr]->drive->gcr;
    // Having no GCR buffer is a failure here, not an empty module. drive_snapshot_write_module
    // therefore picks this writer only for units that had gcr_image_loaded set.
    if (!gcr) {
        return -1;
    }
    SnapshotModule *m = create_unit_module(s, "GCRIMAGE", dnr);
    if (!m) {
        return -1;
    }
    // stage_gcr reads the three arrays in this same order and with the same lengths. Nothing in
    // the module marks where one ends, so both sides have to change together.
    if (snapshot_module_write_byte_array(m, gcr->data, GCR_TRACK_BYTES) < 0
        || snapshot_module_write_byte_array(m, gcr->speed_zone, GCR_TRACK_BYTES) < 0
        || snapshot_module_write_dword_array(m, gcr->track_size, GCR_NUM_TRACKS) < 0) {
        return close_failed(m);
    }
    return snapshot_module_close(m);
}

int drive_snapshot_write_rom_module(Snapshot *s, unsigned int dnr)
{
    const DriveContext *context = drive_context[dnr];
    uint32_t offset = 0;
    uint32_t size = 0;
    // A type without a DOS ROM is an error, so the caller asks only for units that are enabled.
    if (!rom_part(context->type, &offset, &size)) {
        return -1;
    }
    SnapshotModule *m = create_unit_module(s, "DRIVEROM", dnr);
    if (!m) {
        return -1;
    }
    // Only the part the type uses is stored, without its offset or size. The reader works both out
    // again from the drive type, so a changed entry in rom_part also changes the module's format.
    if (snapshot_module_write_byte_array(m, context->drive->rom + offset, size) < 0) {
        return close_failed(m);
    }
    return snapshot_module_close(m);
}

// The fields carry no tags: read_unit_fields must take them in the same order and width. The chain
// stops at the first write that fails. The zone entry is a parameter because it comes from the
// rotation table and not from DriveState.
static int write_unit_fields(SnapshotModule *m, const DriveContext *context, uint32_t zone_entry)
{
    const DriveState *d = context->drive;
    return (snapshot_module_write_dword(m, d->snap_fraction_accum) < 0
            || snapshot_module_write_dword(m, d->attach_clk) < 0
            || snapshot_module_write_dword(m, d->snap_accum_bits) < 0
            || snapshot_module_write_byte(m, d->byte_ready_edge) < 0
            || snapshot_module_write_byte(m, d->clock_frequency) < 0
            || snapshot_module_write_word(m, static_cast<uint16_t>(d->current_half_track)) < 0
            || snapshot_module_write_dword(m, d->detach_clk) < 0 || snapshot_module_write_byte(m, d->disk_id[0]) < 0
            || snapshot_module_write_byte(m, d->disk_id[1]) < 0
            || snapshot_module_write_byte(m, d->extend_image_policy) < 0
            || snapshot_module_write_byte(m, static_cast<int>(d->snap_mode_change)) < 0
            || snapshot_module_write_dword(m, d->head_offset) < 0 || snapshot_module_write_byte(m, d->gcr_read) < 0
            || snapshot_module_write_byte(m, d->write_latch) < 0
            || snapshot_module_write_byte(m, d->idling_method) < 0
            || snapshot_module_write_byte(m, static_cast<int>(d->snap_rotation_mode)) < 0
            || snapshot_module_write_byte(m, d->parallel_cable) < 0
            || snapshot_module_write_byte(m, d->read_only) < 0
            || snapshot_module_write_dword(m, d->snap_last_clk) < 0
            || snapshot_module_write_dword(m, zone_entry) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(context->type)) < 0)
               ? -1
               : 0;
}

static int write_drive_module(Snapshot *s, const uint32_t *zone_entries)
{
    SnapshotModule *m = snapshot_module_create(s, "DRIVE", SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    // Stays 0 if the resource cannot be read; its result is not checked, so a value is written
    // either way.
    int video = 0;
    resources_get_int("MachineVideoStandard", &video);
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(video)) < 0) {
        return close_failed(m);
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        if (write_unit_fields(m, drive_context[dnr], zone_entries[dnr]) < 0) {
            return close_failed(m);
        }
    }
    // The attach/detach clocks of both units follow the field blocks of both units, and the
    // byte-ready pairs follow those. The file thus holds unit 8, unit 9, then 8, 9 again for each
    // later group, and read_drive_fields repeats the same three passes.
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        if (snapshot_module_write_dword(m, drive_context[dnr]->drive->attach_detach_clk) < 0) {
            return close_failed(m);
        }
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        const DriveState *d = drive_context[dnr]->drive;
        if (snapshot_module_write_byte(m, d->byte_ready_level) < 0
            || snapshot_module_write_byte(m, d->byte_ready_active) < 0) {
            return close_failed(m);
        }
    }
    return snapshot_module_close(m);
}

int drive_snapshot_write_module(Snapshot *s, int save_disks, int save_roms)
{
    // This module is written in both modes, ahead of the check for true drive emulation. The
    // number 10 or 8 depends on the mode, and the read side computes it the same way once it has
    // set the mode.
    if (vdrive_snapshot_module_write(s, drive_true_emulation ? 10 : 8) < 0) {
        return -1;
    }
    // With no "DRIVE" module in the snapshot, the reader switches true drive emulation off.
    if (!drive_true_emulation) {
        return 0;
    }
    // The functions called below use both contexts and their drive states without a test of their
    // own, so a null one has to be caught before anything of the drive is written.
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        if (!drive_context[dnr] || !drive_context[dnr]->drive) {
            return -1;
        }
    }
    // Pending GCR writes go back to the disk first, so that the image saved further down includes
    // them. The rotation table is also fetched before write_drive_module, which stores its
    // entries.
    drive_gcr_data_writeback_all();
    uint32_t zone_entries[DRIVE_NUM] = {};
    rotation_table_get(zone_entries);

    // The kind of disk is noted for both units before any module is written, so nothing the later
    // calls do to a drive can change which writer is chosen.
    bool gcr_disk[SNAP_UNITS];
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        gcr_disk[dnr] = drive_context[dnr]->drive->gcr_image_loaded != 0;
    }
    if (write_drive_module(s, zone_entries) < 0) {
        return -1;
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        DriveContext *context = drive_context[dnr];
        // A disabled unit gets neither CPU nor chip modules. The reader relies on the reverse:
        // stage_modules refuses a unit with a type that runs but no "DRIVECPU".
        if (context->enabled
            && (drivecpu_snapshot_write_module(context, s) < 0 || machine_drive_snapshot_write(context, s) < 0)) {
            return -1;
        }
    }
    if (save_disks) {
        for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
            int result = gcr_disk[dnr] ? drive_snapshot_write_gcrimage_module(s, dnr)
                                       : drive_snapshot_write_image_module(s, dnr);
            if (result < 0) {
                return -1;
            }
        }
    }
    if (save_roms) {
        for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
            if (drive_context[dnr]->enabled && drive_snapshot_write_rom_module(s, dnr) < 0) {
                return -1;
            }
        }
    }
    return 0;
}

// --- staging

namespace {

// One unit's fields of "DRIVE" as read, before anything is applied.
struct UnitFields {
    uint32_t fraction_accum;
    uint32_t attach_clk;
    uint32_t accum_bits;
    uint8_t byte_ready_edge;
    uint8_t clock_frequency;
    // Twice the track number, so 36 is track 18 and the lowest valid value for a GCR drive is 2.
    uint16_t half_track;
    uint32_t detach_clk;
    uint8_t disk_id[2];
    uint8_t extend_image_policy;
    uint8_t mode_change;
    uint32_t head_offset;
    uint8_t gcr_read;
    uint8_t write_latch;
    uint8_t idling_method;
    uint8_t rotation_mode;
    uint8_t parallel_cable;
    uint8_t read_only;
    uint32_t last_clk;
    uint32_t zone_entry;
    // Kept as the full 32 bits of the file until check_unit_fields has ruled out values above
    // 0xffff.
    uint32_t type;
    // This field and the two below come from the later groups of the module, not from the unit's
    // main block.
    uint32_t attach_detach_clk;
    uint8_t byte_ready_level;
    uint8_t byte_ready_active;
};

struct DriveFields {
    uint32_t video_standard;
    uint8_t major;
    uint8_t minor;
    UnitFields unit[SNAP_UNITS];
};

// What the disk and ROM modules of a unit hold, read ahead.
struct UnitModules {
    // Owned by this struct until free_modules destroys it. The struct is allocated zeroed, so
    // null, false and 0 mean "not in the snapshot" without further setup.
    GcrImage *gcr; // "GCRIMAGE%i", null when absent
    bool has_rom;
    // Laid out like the drive's own ROM copy. Only the range given by rom_part is filled, and
    // apply_rom copies the same range.
    uint8_t rom[0x8000];
    bool no_image;  // "NOIMAGE%i" is there
    // Just the type is staged. The sectors stay in the snapshot, and restore_image opens the
    // module a second time for them.
    int image_type; // of "IMAGE%i", 0 when absent
};

} // namespace

// On a short read the fields are partly filled; the caller then gives up before any of them
// reaches a drive.
static int read_unit_fields(SnapshotModule *m, UnitFields &u)
{
    return (snapshot_module_read_dword(m, &u.fraction_accum) < 0 || snapshot_module_read_dword(m, &u.attach_clk) < 0
            || snapshot_module_read_dword(m, &u.accum_bits) < 0
            || snapshot_module_read_byte(m, &u.byte_ready_edge) < 0
            || snapshot_module_read_byte(m, &u.clock_frequency) < 0
            || snapshot_module_read_word(m, &u.half_track) < 0 || snapshot_module_read_dword(m, &u.detach_clk) < 0
            || snapshot_module_read_byte(m, &u.disk_id[0]) < 0 || snapshot_module_read_byte(m, &u.disk_id[1]) < 0
            || snapshot_module_read_byte(m, &u.extend_image_policy) < 0
            || snapshot_module_read_byte(m, &u.mode_change) < 0
            || snapshot_module_read_dword(m, &u.head_offset) < 0 || snapshot_module_read_byte(m, &u.gcr_read) < 0
            || snapshot_module_read_byte(m, &u.write_latch) < 0
            || snapshot_module_read_byte(m, &u.idling_method) < 0
            || snapshot_module_read_byte(m, &u.rotation_mode) < 0
            || snapshot_module_read_byte(m, &u.parallel_cable) < 0 || snapshot_module_read_byte(m, &u.read_only) < 0
            || snapshot_module_read_dword(m, &u.last_clk) < 0 || snapshot_module_read_dword(m, &u.zone_entry) < 0
            || snapshot_module_read_dword(m, &u.type) < 0)
               ? -1
               : 0;
}

static int read_drive_fields(SnapshotModule *m, DriveFields &f)
{
    if (snapshot_module_read_dword(m, &f.video_standard) < 0) {
        return -1;
    }
    for (UnitFields &u : f.unit) {
        if (read_unit_fields(m, u) < 0) {
            return -1;
        }
    }
    for (UnitFields &u : f.unit) {
        if (snapshot_module_read_dword(m, &u.attach_detach_clk) < 0) {
            return -1;
        }
    }
    for (UnitFields &u : f.unit) {
        if (snapshot_module_read_byte(m, &u.byte_ready_level) < 0
            || snapshot_module_read_byte(m, &u.byte_ready_active) < 0) {
            return -1;
        }
    }
    return 0;
}

// The values that become a table choice, an index, an offset, a divisor
// or a loop count; the text names the first that is out of range.
static const char *check_unit_fields(unsigned int dnr, const UnitFields &u)
{
    const int type = static_cast<int>(u.type);
    // The size test comes first, so unit_takes only decides on values that survive the cast to int
    // unchanged.
    if (u.type > 0xffff || !unit_takes(dnr, type)) {
        return "drive type";
    }
    if (u.clock_frequency != 1 && u.clock_frequency != 2) {
        return "clock frequency";
    }
    // 12288 passes as zone 3; 4097 fails on the remainder, and 16384 fails because it would be
    // zone 4.
    if (u.zone_entry % ZONE_ENTRIES != 0 || u.zone_entry / ZONE_ENTRIES > 3) {
        return "speed zone";
    }
    // a committed rotation keeps fewer than 8 bits and less than one bit of fraction
    if (u.accum_bits > 7) {
        return "rotation bits";
    }
    if (u.fraction_accum > 0xffff) {
        return "rotation fraction";
    }
    // Tested against the size of the buffer and not of the track, since the disk is not loaded
    // yet. drive_snapshot_read_module fits the offset to the real track at the end.
    if (u.head_offset >= GCR_MAX_TRACK_SIZE) {
        return "head offset";
    }
    // Half-track 2 is track 1, the first in the buffer. A value of 1 would halve to track 0 and
    // address memory before the buffer, and one past the upper limit would run beyond its end.
    if (is_gcr_type(effective_type(dnr, type))
        && (u.half_track < 2 || u.half_track > 2 * GCR_NUM_TRACKS)) {
        return "half-track";
    }
    if (u.idling_method > 2) {
        return "idle method";
    }
    if (u.extend_image_policy > 2) {
        return "extend policy";
    }
    if (u.parallel_cable > 2) {
        return "parallel cable";
    }
    return nullptr;
}

// Takes the array for both units, never a single element. It may be called at any stage of
// loading, including after a failure, since units that were not reached still have the zeroed
// state.
static void free_modules(UnitModules *modules)
{
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        gcr_destroy_image(modules[dnr].gcr);
        modules[dnr].gcr = nullptr;
    }
    mem_free(modules);
}

// Returns 0 with mod.gcr null when the module is absent. On failure the image created here is left
// in mod.gcr, and the caller must pass the array to free_modules to release it.
static int stage_gcr(Snapshot *s, unsigned int dnr, UnitModules &mod)
{
    SnapshotModule *m = open_unit_module_logged(s, "GCRIMAGE", dnr);
    if (!m) {
        return 0;
    }
    mod.gcr = gcr_create_image();
    if (snapshot_module_read_byte_array(m, mod.gcr->data, GCR_TRACK_BYTES) < 0
        || snapshot_module_read_byte_array(m, mod.gcr->speed_zone, GCR_TRACK_BYTES) < 0
        || snapshot_module_read_dword_array(m, mod.gcr->track_size, GCR_NUM_TRACKS) < 0) {
        return close_failed(m);
    }
    snapshot_module_close(m);
    // Tracks lie GCR_MAX_TRACK_SIZE bytes apart, so a larger size would make the head run into the
    // next track or, on the last one, past the buffer.
    for (unsigned int t = 0; t < GCR_NUM_TRACKS; t++) {
        if (mod.gcr->track_size[t] > GCR_MAX_TRACK_SIZE) {
            log_error(LOG_CHANNEL_DEFAULT, "Snapshot of GCR image: track %u size %u exceeds %u.", t + 1,
                      mod.gcr->track_size[t], GCR_MAX_TRACK_SIZE);
            return -1;
        }
    }
    // Zones are stored per byte and not per track, so all of them have to be checked for the range
    // 0 to 3.
    for (unsigned int i = 0; i < GCR_TRACK_BYTES; i++) {
        if (mod.gcr->speed_zone[i] > 3) {
            log_error(LOG_CHANNEL_DEFAULT, "Snapshot of GCR image: speed zone %u out of range.",
                      mod.gcr->speed_zone[i]);
            return -1;
        }
    }
    return 0;
}

static int stage_rom(Snapshot *s, unsigned int dnr, int type, UnitModules &mod)
{
    SnapshotModule *m = open_unit_module_logged(s, "DRIVEROM", dnr);
    if (!m) {
        return 0;
    }
    uint32_t offset = 0;
    uint32_t size = 0;
    // A "DRIVEROM" module for a unit without a DOS ROM fails the load, since nothing says how many
    // bytes to read or where they belong. This includes a unit 9 whose type became none.
    if (!rom_part(type, &offset, &size)) {
        return close_failed(m);
    }
    if (snapshot_module_read_byte_array(m, mod.rom + offset, size) < 0) {
        return close_failed(m);
    }
    // Set only after the complete part was read, so apply_rom cannot copy half a ROM.
    mod.has_rom = true;
    return snapshot_module_close(m);
}

// The sizes are sector counts times 256: 80 tracks of 40 sectors make 819200 for a D81, and 2083
// sectors make 533248 for a D80; a D82 is twice that. 0 doubles as "cannot be restored", which
// stage_image tests.
static long image_size_of_type(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_D81:
        return 819200;
    case DISK_IMAGE_TYPE_D80:
        return 533248;
    case DISK_IMAGE_TYPE_D82:
        return 1066496;
    default:
        return 0;
    }
}

static int stage_image(Snapshot *s, unsigned int dnr, UnitModules &mod)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    // "NOIMAGE" is looked for first and wins if both modules exist. With neither, no_image and
    // image_type stay zero, and apply_image leaves the unit's disk alone.
    SnapshotModule *m = open_unit_module(s, "NOIMAGE", dnr, &major, &minor);
    if (m) {
        mod.no_image = true;
        return snapshot_module_close(m);
    }
    m = open_unit_module(s, "IMAGE", dnr, &major, &minor);
    if (!m) {
        return 0;
    }
    uint16_t type = 0;
    if (snapshot_module_read_word(m, &type) < 0) {
        return close_failed(m);
    }
    snapshot_module_close(m);
    if (image_size_of_type(type) == 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Snapshot of disk image unknown (type %d)", type);
        return -1;
    }
    mod.image_type = type;
    return 0;
}

// --- read

// A staged GCR image replaces the unit's disk.
static void apply_gcr(unsigned int dnr, const UnitModules &mod)
{
    if (!mod.gcr) {
        return;
    }
    DriveState *d = drive_context[dnr]->drive;
    // The buffer is created once and then reused. The staged image is copied into it as a whole,
    // so d->gcr keeps its address and the staged one still belongs to mod.
    if (!d->gcr) {
        d->gcr = gcr_create_image();
    }
    memcpy(d->gcr, mod.gcr, sizeof(GcrImage));
    // The GCR data is now the disk itself, with no image file behind it. A later save looks at
    // gcr_image_loaded and writes "GCRIMAGE" for the unit.
    d->gcr_image_loaded = 1;
    d->gcr_pending = 0;
    d->image = nullptr;
}

// A staged ROM goes into the part of the unit's ROM copy its type fills.
static void apply_rom(unsigned int dnr, const UnitModules &mod)
{
    DriveContext *context = drive_context[dnr];
    uint32_t offset = 0;
    uint32_t size = 0;
    // The range comes from the unit's current type, so the type has to be set before the ROM is
    // applied.
    if (mod.has_rom && rom_part(context->type, &offset, &size)) {
        memcpy(context->drive->rom + offset, mod.rom + offset, size);
        machine_drive_rom_do_checksum(dnr);
    }
}

int drive_snapshot_read_gcrimage_module(Snapshot *s, unsigned int dnr)
{
    // The array covers both units even though one is used, because free_modules walks all of it.
    // With 32K of ROM in each element it goes on the heap and not on the stack.
    UnitModules *modules = static_cast<UnitModules *>(mem_alloc_zeroed(SNAP_UNITS, sizeof(UnitModules)));
    // The index is tested before modules[dnr] is touched. A snapshot without the module gives 0
    // and changes nothing, as apply_gcr returns at once on a null image.
    int result = dnr < SNAP_UNITS ? stage_gcr(s, dnr, modules[dnr]) : -1;
    if (result == 0) {
        apply_gcr(dnr, modules[dnr]);
    }
    free_modules(modules);
    return result;
}

int drive_snapshot_read_rom_module(Snapshot *s, unsigned int dnr)
{
    if (dnr >= SNAP_UNITS) {
        return -1;
    }
    UnitModules *modules = static_cast<UnitModules *>(mem_alloc_zeroed(SNAP_UNITS, sizeof(UnitModules)));
    // When read on its own, the ROM is measured by the type the unit has now, not by a type from
    // the snapshot.
    int result = stage_rom(s, dnr, drive_context[dnr]->type, modules[dnr]);
    if (result == 0) {
        apply_rom(dnr, modules[dnr]);
    }
    free_modules(modules);
    return result;
}

// Makes a temporary file of the image's size, attaches it to the unit and
// writes the module's sectors into it in order.
static int restore_image(Snapshot *s, unsigned int dnr, int type)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = open_unit_module(s, "IMAGE", dnr, &major, &minor);
    uint16_t word = 0;
    // The type word has to be read again to reach the sectors behind it. Comparing it with the
    // staged type makes sure that the file size chosen below belongs to this module.
    if (!m || snapshot_module_read_word(m, &word) < 0 || word != type) {
        return m ? close_failed(m) : -1;
    }
    report_if_newer(major, minor);
    const long size = image_size_of_type(type);
    char *file_name = nullptr;
    FILE *f = platform_create_temp_file(&file_name, "w");
    if (!f) {
        log_error(LOG_CHANNEL_DEFAULT, "Could not create temporary file!");
        return close_failed(m);
    }
    // Writing one byte at size - 1 gives a file of the full length: for a D81 the byte goes to
    // offset 819199 and the file has 819200. The gap before it reads as zeros.
    if (fseek(f, size - 1, SEEK_SET) != 0 || fputc(0, f) == EOF) {
        log_error(LOG_CHANNEL_DEFAULT, "Could not create large temporary file");
        fclose(f);
        mem_free(file_name);
        return close_failed(m);
    }
    // Closed before the attach, which opens the file by its name, so that the length is already on
    // disk.
    fclose(f);
    const int unit = static_cast<int>(dnr) + 8;
    if (attach_disk_image(unit, file_name) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Invalid Disk Image");
        mem_free(file_name);
        return close_failed(m);
    }
    char *request = str_format("Disk image unit #%d imported from snapshot", unit);
    zfile_set_close_action(file_name, 1, request);
    mem_free(request);
    mem_free(file_name);

    Vdrive *vdrive = attach_get_vdrive(static_cast<unsigned int>(unit));
    DiskImage *image = vdrive ? vdrive->image : nullptr;
    uint8_t buffer[256];
    // One sector is read ahead, so the buffer holds the next sector still to be placed. If the
    // module has none, the loop does not start and the disk stays zeroed.
    bool more = image && snapshot_module_read_byte_array(m, buffer, sizeof buffer) == 0;
    for (unsigned int track = 1; more; track++) {
        unsigned int sector = 0;
        // A refused write means the track is full, and the buffer is kept for the next one. With
        // 40 sectors per track, the sector refused as number 40 of track 1 is written as sector 0
        // of track 2, so nothing is lost at the boundary.
        while (more && diskimage_write_sector(image, buffer, track, sector) == 0) {
            sector++;
            more = snapshot_module_read_byte_array(m, buffer, sizeof buffer) == 0;
        }
        // Not even sector 0 was accepted, so the disk is full; whatever the module still holds is
        // ignored.
        if (sector == 0) {
            break;
        }
    }
    snapshot_module_close(m);
    // The attach saw a file full of zeros. The block map has to be read again now that the real
    // sectors are in place.
    vdrive_bam_reread(static_cast<unsigned int>(unit));
    return 0;
}

static int apply_image(Snapshot *s, unsigned int dnr, const UnitModules &mod)
{
    // Having no disk is a saved state too: a disk attached before the load is removed.
    if (mod.no_image) {
        attach_detach_disk_image(static_cast<int>(dnr) + 8);
        return 0;
    }
    return mod.image_type ? restore_image(s, dnr, mod.image_type) : 0;
}

int drive_snapshot_read_image_module(Snapshot *s, unsigned int dnr)
{
    if (dnr >= SNAP_UNITS) {
        return -1;
    }
    UnitModules *modules = static_cast<UnitModules *>(mem_alloc_zeroed(SNAP_UNITS, sizeof(UnitModules)));
    int result = stage_image(s, dnr, modules[dnr]);
    if (result == 0) {
        result = apply_image(s, dnr, modules[dnr]);
    }
    free_modules(modules);
    return result;
}

// The three attach and detach clocks are left out, as loading the disks comes later;
// drive_snapshot_read_module sets them at the end. The zone entry is left out as well, and goes
// through restore_rotation.
static void apply_unit_fields(DriveContext *context, const UnitFields &u)
{
    DriveState *d = context->drive;
    d->snap_fraction_accum = u.fraction_accum;
    d->snap_accum_bits = u.accum_bits;
    d->byte_ready_edge = u.byte_ready_edge;
    d->clock_frequency = u.clock_frequency;
    d->current_half_track = u.half_track;
    d->disk_id[0] = u.disk_id[0];
    d->disk_id[1] = u.disk_id[1];
    d->extend_image_policy = u.extend_image_policy;
    d->snap_mode_change = u.mode_change;
    d->head_offset = u.head_offset;
    d->gcr_read = u.gcr_read;
    d->write_latch = u.write_latch;
    d->idling_method = u.idling_method;
    d->snap_rotation_mode = u.rotation_mode;
    d->parallel_cable = u.parallel_cable;
    d->read_only = u.read_only;
    d->snap_last_clk = u.last_clk;
    // The raw type for now: unit 9 may briefly hold an 8050 or 8250 until the pass with
    // set_unit_type replaces it by none.
    context->type = static_cast<int>(u.type);
    d->byte_ready_level = u.byte_ready_level;
    d->byte_ready_active = u.byte_ready_active;
}

// The rotation of units 8 and 9 from the snapshot; units 10 and 11 keep theirs.
static void restore_rotation(const DriveFields &f)
{
    uint32_t zone_entries[DRIVE_NUM] = {};
    // The current table is fetched first because rotation_table_set takes entries for all
    // DRIVE_NUM drives; without this the units not in the snapshot would get zeros. The snap_
    // fields are filled after the fetch and before the set.
    rotation_table_get(zone_entries);
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        const UnitFields &u = f.unit[dnr];
        DriveState *d = drive_context[dnr]->drive;
        d->snap_fraction_accum = u.fraction_accum;
        d->snap_accum_bits = u.accum_bits;
        d->snap_mode_change = u.mode_change;
        d->snap_rotation_mode = u.rotation_mode;
        d->snap_last_clk = u.last_clk;
        zone_entries[dnr] = u.zone_entry;
    }
    rotation_table_set(zone_entries);
}

static bool has_track_buffer(const DriveState *d)
{
    // The division drops the half step, so half-tracks 36 and 37 both use track 18. The range test
    // matters for types whose half-track was not checked on loading.
    const int track = d->current_half_track / 2;
    return d->gcr && track >= 1 && track <= static_cast<int>(GCR_NUM_TRACKS);
}

static void set_unit_type(unsigned int dnr, int type)
{
    DriveContext *context = drive_context[dnr];
    const unsigned int unit = dnr + 8;
    // No drive means more than a type: the unit is disabled and also reported as absent to the
    // bus.
    if (type == DRIVE_TYPE_NONE) {
        drive_disable(context);
        machine_bus_status_drivetype_set(unit, 0);
        return;
    }
    // The passes after this one test enabled to decide whether the unit's CPU and chips are read
    // from the snapshot.
    context->enabled = 1;
    // Sets up the type's regular ROM. It has to come before apply_rom, whose ROM from the snapshot
    // goes on top.
    machine_drive_rom_setup_image(dnr);
    drivemem_init(context, type);
    drivecpu_set_clk_ratio(context);
    resources_set_int_fmt("Drive%iIdleMethod", context->drive->idling_method, static_cast<int>(unit));
    drive_rom_idle_trap_patch(context->drive);
    drive_set_led_colour(type, static_cast<int>(dnr));
    machine_bus_status_drivetype_set(unit, 1);
}

// Tests for presence only: the contents are not read and a newer version is not logged.
static bool has_module(Snapshot *s, const char *prefix, unsigned int dnr)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = open_unit_module(s, prefix, dnr, &major, &minor);
    if (!m) {
        return false;
    }
    snapshot_module_close(m);
    return true;
}

// Reads and checks the drive's own modules (and that every unit that runs
// has its CPU's); null (with nothing applied)
// when one is broken or out of range.
static UnitModules *stage_modules(Snapshot *s, const DriveFields &f)
{
    UnitModules *modules = static_cast<UnitModules *>(mem_alloc_zeroed(SNAP_UNITS, sizeof(UnitModules)));
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        const int type = effective_type(dnr, static_cast<int>(f.unit[dnr].type));
        // Checked here, with nothing changed yet. Otherwise the gap would show up only when the
        // CPU is read, after the fields and types had been applied.
        if (type != DRIVE_TYPE_NONE && !has_module(s, "DRIVECPU", dnr)) {
            log_error(LOG_CHANNEL_DEFAULT, "Snapshot module DRIVECPU%u missing for unit %u.", dnr, dnr + 8);
            free_modules(modules);
            return nullptr;
        }
        // ROM is staged with the effective type, so it has the same range that apply_rom derives
        // later from the final type.
        if (stage_image(s, dnr, modules[dnr]) < 0 || stage_gcr(s, dnr, modules[dnr]) < 0
            || stage_rom(s, dnr, type, modules[dnr]) < 0) {
            free_modules(modules);
            return nullptr;
        }
    }
    return modules;
}

int drive_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, "DRIVE", &major, &minor);
    // No "DRIVE" module is a valid snapshot, taken without true drive emulation, and counts as
    // success.
    if (!m) {
        resources_set_int("DriveTrueEmulation", 0);
        return 0;
    }
    DriveFields f = {};
    f.major = major;
    f.minor = minor;
    if (read_drive_fields(m, f) < 0) {
        return close_failed(m);
    }
    snapshot_module_close(m);
    // Both units are checked before either is touched, so a bad unit 9 leaves unit 8 as it was.
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        if (!drive_context[dnr] || !drive_context[dnr]->drive) {
            return -1;
        }
        const char *bad = check_unit_fields(dnr, f.unit[dnr]);
        if (bad) {
            log_error(LOG_CHANNEL_DEFAULT, "Snapshot module DRIVE: %s of unit %u out of range.", bad, dnr + 8);
            return -1;
        }
    }
    UnitModules *modules = stage_modules(s, f);
    if (!modules) {
        return -1;
    }

    // checked: from here on the snapshot is applied
    drive_gcr_data_writeback_all();
    report_if_newer(major, minor);
    // Comes before the fields, so that what switching the emulation does to the drives is
    // overwritten by the snapshot's values.
    resources_set_int("DriveTrueEmulation", 1);
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        apply_unit_fields(drive_context[dnr], f.unit[dnr]);
    }
    restore_rotation(f);

    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        DriveContext *context = drive_context[dnr];
        DriveState *d = context->drive;
        // For half-track 36 this points 17 * GCR_MAX_TRACK_SIZE bytes into the data. A unit
        // without a GCR buffer keeps its pointer as it is.
        if (has_track_buffer(d)) {
            d->track_data = d->gcr->data + (d->current_half_track / 2 - 1) * GCR_MAX_TRACK_SIZE;
        }
        // the 1570 and 1571 take their clock (and side) from VIA1's port A
        if (context->type == DRIVE_TYPE_1581) {
            rotation_init_table(1, dnr);
        } else if (is_1571_family(context->type)) {
            // The 1571 family uses table 1 at a clock frequency of 2 and table 0 at 1; the 1581
            // has table 1 whatever its stored frequency says.
            rotation_init_table(d->clock_frequency == 2 ? 1 : 0, dnr);
        } else {
            d->side = 0;
            rotation_init_table(0, dnr);
        }
        resources_set_int("MachineVideoStandard", static_cast<int>(f.video_standard));
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        set_unit_type(dnr, effective_type(dnr, drive_context[dnr]->type));
        // From here on context->type alone tells whether the unit exists; apply_rom and the final
        // enabling pass depend on that.
        if (effective_type(dnr, drive_context[dnr]->type) == DRIVE_TYPE_NONE) {
            drive_context[dnr]->type = DRIVE_TYPE_NONE;
        }
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        // Both drive ends of the cable start with all bits set, before the chips restored below
        // put their own state on it.
        parallel_cable_drive_write(0xff, PARALLEL_WRITE, dnr);
    }

    // Errors are collected and not returned at once, so that the staged modules are freed in a
    // single place. Once result is negative, the remaining passes are skipped.
    int result = 0;
    for (unsigned int dnr = 0; dnr < SNAP_UNITS && result == 0; dnr++) {
        DriveContext *context = drive_context[dnr];
        if (context->enabled
            && (drivecpu_snapshot_read_module(context, s) < 0 || machine_drive_snapshot_read(context, s) < 0)) {
            result = -1;
        }
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS && result == 0; dnr++) {
        // The sector image or detach goes first and the GCR image second, since apply_gcr clears
        // d->image. If a unit has both, the GCR image is the disk that remains.
        if (apply_image(s, dnr, modules[dnr]) < 0) {
            result = -1;
            break;
        }
        apply_gcr(dnr, modules[dnr]);
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS && result == 0; dnr++) {
        apply_rom(dnr, modules[dnr]);
    }
    free_modules(modules);
    if (result < 0) {
        return -1;
    }

    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        DriveState *d = drive_context[dnr]->drive;
        // The GCR image just loaded brings its own track sizes. They must be taken over before the
        // head offset is fitted to track_size below.
        if (has_track_buffer(d)) {
            drive_update_track_size(d);
        }
    }
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        DriveContext *context = drive_context[dnr];
        if (context->type == DRIVE_TYPE_NONE) {
            continue;
        }
        drive_enable(context);
        const UnitFields &u = f.unit[dnr];
        // Set after the disks were attached or detached, so that the saved clocks remain and not
        // those of the load.
        context->drive->attach_clk = u.attach_clk;
        context->drive->detach_clk = u.detach_clk;
        context->drive->attach_detach_clk = u.attach_detach_clk;
    }
    // the chips' restore (a 1571's side select rescales the head against
    // the sizes of the disk before the load) and the re-attach may have
    // moved the disk: it turns on exactly from where it was saved
    for (unsigned int dnr = 0; dnr < SNAP_UNITS; dnr++) {
        DriveState *d = drive_context[dnr]->drive;
        d->head_offset = f.unit[dnr].head_offset;
        // a disk other than the one saved may have shorter tracks
        if (d->track_size != 0 && d->head_offset >= d->track_size) {
            d->head_offset %= d->track_size;
        }
    }
    // Repeated because the rotation tables were initialised and the chips restored after the first
    // call; the saved bits, fraction and zone have to be the last word.
    restore_rotation(f);

    iec_update_ports_hook();
    drive_update_ui_status();
    // The mode is 1 by now if the resource took the value, so the number matches the one the
    // module was written with.
    return vdrive_snapshot_module_read(s, drive_true_emulation ? 10 : 8) < 0 ? -1 : 0;
}
