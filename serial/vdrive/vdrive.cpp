/*
 * The virtual drive's core: the drive record, the geometry of each DOS
 * format, set-up and shutdown, and attaching and detaching an image.
 *
 * --- log channels
 * --- geometry
 * --- set-up and channels
 * --- image attach
 * --- last sector read
 */
#include "serial/vdrive.h"

#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "serial/diskimage.h"

// --- log channels

int vdrive_log = LOG_CHANNEL_NONE;
// All seven channels hold LOG_CHANNEL_NONE until vdrive_init has run.
int vdrive_command_log = LOG_CHANNEL_NONE;
int vdrive_dir_log = LOG_CHANNEL_NONE;
int vdrive_iec_log = LOG_CHANNEL_NONE;
int vdrive_internal_log = LOG_CHANNEL_NONE;
int vdrive_rel_log = LOG_CHANNEL_NONE;
int vdrive_snapshot_log = LOG_CHANNEL_NONE;

// Only vdrive_log is tested, and it stands for all seven channels: once it is open, later calls
// return at once.
void vdrive_init(void)
{
    if (vdrive_log != LOG_CHANNEL_NONE) {
        return;
    }
    vdrive_log = log_open("VDrive");
    vdrive_command_log = log_open("VDriveCommand");
    vdrive_dir_log = log_open("VDriveDIR");
    vdrive_iec_log = log_open("VDriveIEC");
    vdrive_internal_log = log_open("VDrive Internal");
    vdrive_rel_log = log_open("VDriveREL");
    vdrive_snapshot_log = log_open("VDriveSnapshot");
}

// --- geometry

struct VdriveGeometry {
    int header_track, header_sector, name_offset, directory_track, directory_sector, disk_half;
};

// Indexed directly by the format number, so the rows must keep the order of the VDRIVE_FORMAT
// constants, and a new format needs a row here as well as a wider bound in format_known.
static const VdriveGeometry geometry[] = {
    {18, 0, 144, 18, 1, 22},
    {18, 0, 144, 18, 1, 52},
    {40, 0, 4, 40, 3, 40},
    {39, 0, 6, 39, 1, 39},
    {39, 0, 6, 39, 1, 39},
    {18, 0, 144, 18, 1, 22},
};

static bool format_known(int format) { return format >= 0 && format <= VDRIVE_FORMAT_2040; }

// Needs vdrive->format to be set first, as vdrive_attach_image does. An unknown format is logged
// and leaves the previous geometry in place.
void vdrive_set_geometry(Vdrive *vdrive)
{
    if (!format_known(vdrive->format)) {
        log_error(vdrive_log, "Unknown disk type %i.  Cannot set disk geometry.", vdrive->format);
        return;
    }
    const VdriveGeometry &g = geometry[vdrive->format];
    vdrive->header_track = g.header_track;
    vdrive->header_sector = g.header_sector;
    vdrive->name_offset = g.name_offset;
    // The ID starts 18 bytes after the name in each format, so it has no column in the table: a
    // name at 144 puts it at 162, one at 4 puts it at 22.
    vdrive->id_offset = g.name_offset + 18;
    vdrive->directory_track = g.directory_track;
    vdrive->directory_sector = g.directory_sector;
}

int vdrive_disk_half(int format)
{
    if (!format_known(format)) {
        log_error(vdrive_log, "Unknown disk type %i.  Cannot calculate disk half.", format);
        return -1;
    }
    return geometry[format].disk_half;
}

// Returns -1 for an unknown format, so callers must test the sign before using the result as a
// count.
int vdrive_sectors_on_track(int format, unsigned int track)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
        return static_cast<int>(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, track));
    case VDRIVE_FORMAT_1571:
        return static_cast<int>(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D71, track));
    case VDRIVE_FORMAT_1581:
        return 40;
    case VDRIVE_FORMAT_8050:
        return static_cast<int>(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D80, track));
    case VDRIVE_FORMAT_8250:
        // Both halves share the D80 layout: track 78 is looked up as track 1, and track 154 as
        // track 77.
        return static_cast<int>(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D80, track > 77 ? track - 77 : track));
    case VDRIVE_FORMAT_2040:
        return static_cast<int>(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D67, track));
    default:
        log_error(vdrive_log, "Unknown disk type %i.  Cannot calculate max sectors", format);
        return -1;
    }
}

// Tracks count from 1. An unknown format adds 0 for each track instead of -1; 80 tracks in the
// 1581 format give 80 * 40 = 3200.
unsigned int vdrive_total_sectors(const Vdrive *vdrive)
{
    unsigned int total = 0;
    for (int t = 1; t <= vdrive->track_count; t++) {
        int n = vdrive_sectors_on_track(vdrive->format, static_cast<unsigned int>(t));
        total += n > 0 ? static_cast<unsigned int>(n) : 0;
    }
    return total;
}

int vdrive_sector_valid(const Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    if (track < 1 || track > static_cast<unsigned int>(vdrive->track_count)) {
        return 0;
    }
    int n = vdrive_sectors_on_track(vdrive->format, track);
    // Sectors count from 0, so with 40 on a track 39 is the last one accepted. The test n > 0
    // comes first because -1 cast to unsigned would let nearly any sector pass.
    return n > 0 && sector < static_cast<unsigned int>(n);
}

int vdrive_read_sector(Vdrive *vdrive, uint8_t *buffer, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    return diskimage_read_sector(vdrive->image, buffer, track, sector);
}

int vdrive_write_sector(Vdrive *vdrive, const uint8_t *buffer, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return -1;
    }
    return diskimage_write_sector(vdrive->image, buffer, track, sector);
}

// --- set-up and channels

int vdrive_device_setup(Vdrive *vdrive, unsigned int unit)
{
    vdrive->unit = static_cast<int>(unit);
    for (unsigned int i = 0; i < VDRIVE_CHANNELS - 1; i++) {
        vdrive->channels[i].mode = VDRIVE_BUFFER_FREE;
    }
    VdriveBuffer &command = vdrive->channels[15];
    command.mode = VDRIVE_BUFFER_COMMAND;
    // A repeated set-up reuses the buffer; it is allocated again only after vdrive_free_buffers
    // has cleared the pointer.
    if (command.data == nullptr) {
        command.data = static_cast<uint8_t *>(mem_alloc(256));
    }
    memset(command.data, 0, 256);
    // the pending error belongs to this drive alone: a fresh set-up starts clear
    vdrive->pending_error = 0;
    vdrive_command_set_error(vdrive, VDRIVE_DOS_VERSION, 0, 0);
    return 0;
}

// The pointers are cleared so that a second call cannot free the same memory twice. The channel
// modes are not changed.
void vdrive_free_buffers(Vdrive *vdrive)
{
    for (VdriveBuffer &channel : vdrive->channels) {
        mem_free(channel.data);
        channel.data = nullptr;
        mem_free(channel.held);
        channel.held = nullptr;
    }
}

void vdrive_close_all_channels(Vdrive *vdrive)
{
    for (unsigned int i = 0; i < VDRIVE_CHANNELS; i++) {
        int mode = vdrive->channels[i].mode;
        // The command channel keeps its mode and buffer when an image is detached.
        if (mode != VDRIVE_BUFFER_FREE && mode != VDRIVE_BUFFER_COMMAND) {
            vdrive_iec_close(vdrive, i);
        }
    }
}

// --- image attach

static const char *image_type_name(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_X64:
        return "X64";
    case DISK_IMAGE_TYPE_G64:
        return "G64";
    case DISK_IMAGE_TYPE_D64:
        return "D64";
    case DISK_IMAGE_TYPE_D71:
        return "D71";
    case DISK_IMAGE_TYPE_D81:
        return "D81";
    case DISK_IMAGE_TYPE_D67:
        return "D67";
    case DISK_IMAGE_TYPE_D80:
        return "D80";
    case DISK_IMAGE_TYPE_D82:
        return "D82";
    default:
        // Null marks a type that attach and detach both turn away, so a new type needs a name here
        // before its case in vdrive_attach_image can be reached.
        return nullptr;
    }
}

// Each step feeds the next: the image type picks the format, and the format picks the geometry.
// Returns -1 for an unsupported type, with only the unit changed, or when the BAM cannot be read.
int vdrive_attach_image(DiskImage *image, unsigned int unit, Vdrive *vdrive)
{
    vdrive->unit = static_cast<int>(unit);
    const char *type_name = image_type_name(image->type);
    if (type_name == nullptr) {
        return -1;
    }
    diskimage_attach_log(image, vdrive_log, unit, type_name);
    vdrive->track_count = image->tracks;
    switch (image->type) {
    case DISK_IMAGE_TYPE_G64:
        // A G64 image counts as 35 tracks, whatever image->tracks says.
        vdrive->track_count = 35;
        vdrive->format = VDRIVE_FORMAT_1541;
        break;
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_D64:
        vdrive->format = VDRIVE_FORMAT_1541;
        break;
    case DISK_IMAGE_TYPE_D71:
        vdrive->format = VDRIVE_FORMAT_1571;
        break;
    case DISK_IMAGE_TYPE_D81:
        vdrive->format = VDRIVE_FORMAT_1581;
        break;
    case DISK_IMAGE_TYPE_D67:
        vdrive->format = VDRIVE_FORMAT_2040;
        break;
    case DISK_IMAGE_TYPE_D80:
        vdrive->format = VDRIVE_FORMAT_8050;
        break;
    // Only D82 gets here, because image_type_name has already turned away the types without a
    // name.
    default:
        vdrive->format = VDRIVE_FORMAT_8250;
        break;
    }
    vdrive_set_geometry(vdrive);
    // Set before the BAM is read, since vdrive_read_sector answers VDRIVE_NOT_READY while this
    // pointer is null.
    vdrive->image = image;
    if (vdrive_bam_read(vdrive) != 0) {
        log_error(vdrive_log, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(DiskImage *image, unsigned int unit, Vdrive *vdrive)
{
    if (image == nullptr) {
        return;
    }
    const char *type_name = image_type_name(image->type);
    if (type_name == nullptr) {
        return;
    }
    diskimage_detach_log(image, vdrive_log, unit, type_name);
    // Channels are closed while the image is still set; once it is null, vdrive_write_sector
    // returns -1 and nothing more could reach the image.
    vdrive_close_all_channels(vdrive);
    vdrive->image = nullptr;
}

// --- last sector read

static unsigned int last_read_track, last_read_sector;
// One record serves all drives, so the latest vdrive_set_last_read replaces what any other drive
// left.
static uint8_t last_read_block[256];

void vdrive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *block)
{
    last_read_track = track;
    last_read_sector = sector;
    memcpy(last_read_block, block, 256);
}

// Hands out a pointer to the shared block, not a copy, so its contents change with the next
// vdrive_set_last_read.
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, uint8_t **block)
{
    *track = last_read_track;
    *sector = last_read_sector;
    *block = last_read_block;
}
