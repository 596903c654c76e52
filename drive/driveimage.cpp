/*
 * Disk images in the true drives, and the ROM set-up common to the families.
 *
 * --- geometry   track sizes and sector positions
 * --- encoding   a sector image into GCR tracks
 * --- attach     type check, stamps, detach
 * --- ROMs       loading every family's DOS ROM, idle-trap patches
 */
#include "drive/driveimage.h"

#include <cstring>

#include "core/log.h"
#include "drive/drive.h"
#include "drive/gcr.h"
#include "machine/c128.h"
#include "serial/diskimage.h"

// Puts disk images into the emulated drives, takes them out again, and loads the drive ROMs. An
// attach checks the image type against the drive type, stamps the drive clock, then reads a G64's
// tracks or encodes the sectors into the drive's GCR buffer; with true emulation off, gcr_pending
// defers the encoding until drive_image_gcr_ready. Disk ID and track sizes must be known before
// encoding, because sector headers carry the one and sector offsets derive from the other. A
// detach hands the GCR data to the writeback before it clears the buffer.
int drive_rom_load_ok;

static LogChannel image_log = LOG_CHANNEL_NONE;
static LogChannel rom_log = LOG_CHANNEL_NONE;

// Opened at every drive init: a handle kept from before a shutdown may
// name another channel by now.
void drive_image_init(void) { image_log = log_open("DriveImage"); }

void drive_rom_init(void) { rom_log = log_open("DriveROM"); }

// Takes an index from 0, not a unit number. An index out of range and a slot without a context
// both give null, so callers need one test; the range is tested first so that drive_context is not
// indexed beyond DRIVE_NUM.
static DriveState *state_of(unsigned int drive)
{
    return drive < DRIVE_NUM && drive_context[drive] ? drive_context[drive]->drive : nullptr;
}

// --- geometry

static void track_sizes(DriveState *drive, unsigned int tracks, unsigned int (*speed_map)(unsigned int))
{
    GcrImage *gcr = drive->gcr;
    if (!gcr) {
        return;
    }
    for (unsigned int t = 0; t < tracks; t++) {
        // The mask keeps the zone within the four entries of gcr_track_sizes. Zone 3 has the
        // longest tracks, 7692 bytes, and zone 0 the shortest, 6250.
        unsigned int zone = speed_map(t) & 3;
        gcr->track_size[t] = gcr_track_sizes[zone];
        // The zone is kept per byte, so the track's whole fixed-size slot is filled, including the
        // part beyond track_size.
        memset(gcr->speed_zone + t * GCR_MAX_TRACK_SIZE, static_cast<int>(zone), GCR_MAX_TRACK_SIZE);
    }
}

void drive_image_track_sizes_1541(DriveState *drive) { track_sizes(drive, 42, diskimage_speed_map_1541); }
void drive_image_track_sizes_1571(DriveState *drive) { track_sizes(drive, 70, diskimage_speed_map_1571); }

// Spreads the sectors evenly over the track. Sector 5 of 21 on a 7692-byte track 1 starts at 5 *
// 7692 / 21 = 1831; multiplying before dividing keeps the rounding loss below one byte.
uint32_t drive_image_sector_offset(unsigned int track, unsigned int sector, unsigned int sectors,
                                   const DriveState *drive)
{
    // Zero sectors would divide by zero, and tracks count from 1, so track 0 would underflow the
    // subtraction. The 0 returned is also the real offset of track 1, sector 0, so it does not
    // mark an error by itself.
    if (sectors == 0 || track < 1 || track > GCR_NUM_TRACKS) {
        return 0;
    }
    return (track - 1) * GCR_MAX_TRACK_SIZE + sector * drive->gcr->track_size[track - 1] / sectors;
}

// The ID is two bytes of sector 18/0. A positive result is a disk error code and still updates the
// ID; a negative one leaves the old ID in place, so callers test for below zero.
int drive_image_read_disk_id(unsigned int drive)
{
    DriveState *d = state_of(drive);
    if (!d || !d->image) {
        return -1;
    }
    uint8_t buffer[256];
    int result = diskimage_read_sector(d->image, buffer, 18, 0);
    if (result >= 0) {
        d->disk_id[0] = buffer[0xa2];
        d->disk_id[1] = buffer[0xa3];
    }
    return result;
}

// --- encoding

static const char *image_type_name(int type)
{
    // Null is more than a missing label: drive_image_attach refuses a type that has no name here,
    // even if it passed the type check.
    switch (type) {
    case DISK_IMAGE_TYPE_X64: return "X64";
    case DISK_IMAGE_TYPE_G64: return "G64";
    case DISK_IMAGE_TYPE_D64: return "D64";
    case DISK_IMAGE_TYPE_D71: return "D71";
    case DISK_IMAGE_TYPE_D67: return "D67";
    default: return nullptr;
    }
}

// The track sizes and speed zones of a sector image in the drive's type,
// the head set on them.
static void sector_image_geometry(DriveState *drive)
{
    const DiskImage *image = drive->image;
    const int type = drive->context->type;
    const bool sector_1541 = image->type == DISK_IMAGE_TYPE_D64 || image->type == DISK_IMAGE_TYPE_D67
                             || image->type == DISK_IMAGE_TYPE_X64;
    // The 1571 and 1573 are absent here because the next test gives them the 70-track layout even
    // for a single-sided image.
    if (sector_1541
        && (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_2031)) {
        drive_image_track_sizes_1541(drive);
    }
    if (image->type == DISK_IMAGE_TYPE_D71 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573
        || type == DRIVE_TYPE_2031) {
        drive_image_track_sizes_1571(drive);
    }
    drive_set_half_track(drive->current_half_track, drive);
}

void drive_image_read_d64(DriveState *drive)
{
    DiskImage *image = drive->image;
    if (!image || !drive->gcr) {
        return;
    }
    // Cleared first, so that a later drive_image_gcr_ready does not encode again and replace what
    // the tracks hold by then.
    drive->gcr_pending = 0;
    sector_image_geometry(drive);

    // A negative track count becomes 0 here; the bare cast would turn it into a huge number.
    const unsigned int tracks = image->tracks > 0 ? static_cast<unsigned int>(image->tracks) : 0;
    for (unsigned int t = 1; t <= tracks && t <= GCR_NUM_TRACKS; t++) {
        uint8_t *track_start = drive->gcr->data + (t - 1) * GCR_MAX_TRACK_SIZE;
        // Whatever no sector covers stays 0xff, as do the places of sectors skipped below.
        memset(track_start, 0xff, GCR_MAX_TRACK_SIZE);
        const unsigned int map_type = image->type == DISK_IMAGE_TYPE_X64 ? DISK_IMAGE_TYPE_D64 : image->type;
        const unsigned int sectors = diskimage_sectors_per_track(map_type, t);
        const uint32_t size = drive->gcr->track_size[t - 1];
        for (unsigned int s = 0; s < sectors; s++) {
            // The raw block is the block ID, 256 data bytes from index 1, the checksum at 257 and
            // two zero bytes: 260 bytes, or 65 groups of four, which become 325 bytes of GCR.
            uint8_t raw[GCR_RAW_SECTOR_SIZE] = {};
            int code = diskimage_read_sector(image, raw + 1, t, s);
            if (code < 0) {
                log_error(drive->log, "Cannot read T:%d S:%d from disk image.", t, s);
                continue;
            }
            // Error 21 means that no sync was found. Zeroing the whole track removes every 0xff,
            // including the sectors already encoded, and the rest of the track is not read.
            if (code == 21) {
                memset(track_start, 0x00, GCR_MAX_TRACK_SIZE);
                break;
            }
            // Errors 22 and 23 are reproduced in the data block, by a wrong block ID and an
            // inverted checksum. The header errors 20, 27 and 29 are left to
            // gcr_convert_sector_to_gcr, which gets the code.
            raw[0] = code == 22 ? 0xff : GCR_DATA_BLOCK_ID;
            uint8_t checksum = 0;
            for (unsigned int i = 1; i <= 256; i++) {
                checksum ^= raw[i];
            }
            raw[257] = code == 23 ? static_cast<uint8_t>(~checksum) : checksum;
            raw[258] = 0;
            raw[259] = 0;
            uint32_t offset = drive_image_sector_offset(t, s, sectors, drive);
            // the sector's 360 bytes lie inside its track
            if (size < GCR_SECTOR_SIZE || offset - (t - 1) * GCR_MAX_TRACK_SIZE + GCR_SECTOR_SIZE > size) {
                // A sector that would pass the track's end is dropped. On a 7692-byte track the
                // last of 21 sectors starts at 7325 and ends at 7685, so it fits.
                continue;
            }
            gcr_convert_sector_to_gcr(raw, drive->gcr->data + offset, t, s, drive->disk_id[0], drive->disk_id[1], code);
        }
    }
}

void drive_image_gcr_ready(DriveState *drive)
{
    // The encoding clears the flag, so repeated calls cost nothing, and a null drive is accepted.
    if (drive && drive->gcr_pending) {
        drive_image_read_d64(drive);
    }
}

// --- attach

int drive_check_image_format(int image_type, unsigned int drive)
{
    DriveState *d = state_of(drive);
    if (!d) {
        return -1;
    }
    const int type = d->context->type;
    switch (image_type) {
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_G64:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_D67:
        switch (type) {
        case DRIVE_TYPE_1541:
        case DRIVE_TYPE_1541II:
        case DRIVE_TYPE_1570:
        case DRIVE_TYPE_1571:
        case DRIVE_TYPE_1573:
        case DRIVE_TYPE_2031:
        case DRIVE_TYPE_2040:
        case DRIVE_TYPE_3040:
        case DRIVE_TYPE_4040:
            return 0;
        default:
            return -1;
        }
    case DISK_IMAGE_TYPE_D71:
        // A D71 is two-sided, so the 1570, which takes a D64, is refused here.
        return (type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573) ? 0 : -1;
    case DISK_IMAGE_TYPE_D81:
        return type == DRIVE_TYPE_1581 ? 0 : -1;
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return (type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250) ? 0 : -1;
    default:
        return -1;
    }
}

int drive_image_attach(DiskImage *image, unsigned int unit)
{
    if (unit < 8 || unit > 11 || !image) {
        return -1;
    }
    const unsigned int index = unit - 8;
    DriveState *drive = state_of(index);
    if (!drive || drive_check_image_format(image->type, index) < 0) {
        return -1;
    }
    drive->read_only = image->read_only;
    drive->attach_clk = *drive->clk;
    // A detach_clk of 0 means that no detach has been stamped yet, so a first attach does not
    // count as a disk change.
    if (drive->detach_clk != 0) {
        drive->attach_detach_clk = *drive->clk;
    }
    drive->ask_extend_disk_image = 1;
    const char *name = image_type_name(image->type);
    if (!name || !drive->gcr) {
        return -1;
    }
    diskimage_attach_log(image, image_log, unit, name);
    drive->image = image;
    drive->gcr_pending = 0;
    // Image and drive share the drive's one buffer. The link must be made before
    // diskimage_read_gcr_image, which is given only the image.
    image->gcr = drive->gcr;
    if (image->type == DISK_IMAGE_TYPE_G64) {
        if (diskimage_read_gcr_image(image) < 0) {
            return -1;
        }
        drive_set_half_track(drive->current_half_track, drive);
    } else {
        if (drive_image_read_disk_id(index) < 0) {
            return -1;
        }
        if (drive_true_emulation) {
            drive_image_read_d64(drive);
        } else {
            // the virtual drive serves the unit: the tracks are encoded when
            // the true drive is switched on, which attaches the image again
            sector_image_geometry(drive);
            drive->gcr_pending = 1;
        }
    }
    drive->gcr_image_loaded = 1;
    return 0;
}

int drive_image_detach(DiskImage *image, unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        return -1;
    }
    DriveState *drive = state_of(unit - 8);
    if (!drive) {
        return -1;
    }
    // A drive without an image skips just the log entry: its buffer is still cleared, the detach
    // stamped and 0 returned.
    if (drive->image) {
        const char *name = image_type_name(drive->image->type);
        if (!name) {
            return -1;
        }
        diskimage_detach_log(drive->image, image_log, unit, name);
    }
    (void)image;
    // Must come while the image and the tracks are both still there; after the memset there would
    // be nothing left to write back.
    drive_gcr_data_writeback(drive);
    if (drive->gcr) {
        memset(drive->gcr->data, 0, sizeof drive->gcr->data);
    }
    drive->detach_clk = *drive->clk;
    drive->gcr_image_loaded = 0;
    drive->gcr_pending = 0;
    drive->read_only = 0;
    if (drive->image) {
        // The buffer stays with the drive, so the image must lose its pointer before the drive
        // forgets the image.
        drive->image->gcr = nullptr;
    }
    drive->image = nullptr;
    return 0;
}

// --- ROMs

// The drive types without a ROM, ", " between them; null outside
// drive_rom_load_images.
static char *missing_roms;

void drive_rom_note_missing(const char *model)
{
    if (!missing_roms || !model) {
        return;
    }
    // The separator precedes every name but the first, as in "1541, 1581". drive_rom_load_images
    // takes a comma as the sign of several types, so a model name must not contain one.
    if (*missing_roms) {
        str_append(&missing_roms, ", ");
    }
    str_append(&missing_roms, model);
}

int drive_rom_load_images(void)
{
    drive_rom_load_ok = 1;
    // An empty string rather than null, since null makes drive_rom_note_missing ignore its call.
    // It must exist before the loaders run.
    missing_roms = str_dup("");
    machine_drive_rom_load();
    const int none = machine_drive_rom_check_loaded(9999) < 0;
    if (none) {
        log_detail(rom_log, LOG_LEVEL_ERROR, "No ROM image found at all!  Hardware-level emulation is not available.");
    }
    if (none) {
        log_warning(rom_log, "No drive ROM image found (%s): true drive emulation is not available.",
                    missing_roms);
    } else if (*missing_roms) {
        const int several = strchr(missing_roms, ',') != nullptr;
        log_warning(rom_log, "No ROM image for the drive type%s %s: true drive emulation of %s is not available.",
                    several ? "s" : "", missing_roms, several ? "those types" : "that type");
    }
    mem_free(missing_roms);
    // A later drive_rom_note_missing must find null here, not the freed string.
    missing_roms = nullptr;
    return none ? -1 : 0;
}

void drive_rom_idle_trap_patch(DriveState *drive)
{
    // The ROM buffer begins at address 0x8000, so each address below is reduced by that: 0xec9b is
    // index 0x6c9b.
    const int type = drive->context->type;
    uint8_t *rom = drive->rom;
    if (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II) {
        // a copy patched already keeps the bytes saved from the ROM itself
        const bool patched = rom[0xec9b - 0x8000] == 0x00 && rom[0xeae4 - 0x8000] == 0xea
                             && rom[0xeae5 - 0x8000] == 0xea && rom[0xeae8 - 0x8000] == 0xea
                             && rom[0xeae9 - 0x8000] == 0xea;
        if (patched) {
            return;
        }
        // The original bytes are saved whatever the idling method, but only method 2 patches them.
        // Saving again from an unpatched copy is harmless, because it still holds the same bytes.
        drive->rom_idle_save[0] = rom[0xec9b - 0x8000];
        drive->rom_idle_save[4] = rom[0xeae4 - 0x8000];
        drive->rom_idle_save[5] = rom[0xeae5 - 0x8000];
        drive->rom_idle_save[6] = rom[0xeae8 - 0x8000];
        drive->rom_idle_save[7] = rom[0xeae9 - 0x8000];
        if (drive->idling_method == 2) {
            rom[0xeae4 - 0x8000] = 0xea;
            rom[0xeae5 - 0x8000] = 0xea;
            rom[0xeae8 - 0x8000] = 0xea;
            rom[0xeae9 - 0x8000] = 0xea;
            rom[0xec9b - 0x8000] = 0x00;
        }
    } else if (type == DRIVE_TYPE_1581) {
        // The three bytes are a 6502 JMP to 0xafca, low address byte first. Nothing is saved for
        // this type, and writing the same values twice changes nothing.
        rom[0xaf6f - 0x8000] = 0x4c;
        rom[0xaf70 - 0x8000] = 0xca;
        rom[0xaf71 - 0x8000] = 0xaf;
        rom[0xdaee - 0x8000] = 0x00;
    }
}
