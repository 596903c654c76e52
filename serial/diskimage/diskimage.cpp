/*
 * Disk image core: the geometry of the drive families, the image record and
 * the dispatch of its operations to the host-file back end or a real drive.
 *
 * --- geometry
 * --- medium and life cycle
 * --- sectors and tracks
 * --- messages and start-up
 */
#include "serial/diskimage.h"

#include "core/lib.h"
#include "core/log.h"
#include "machine/c128.h"
#include "serial/diskimage/fsimage-gcr.h"
#include "serial/diskimage/fsimage-probe.h"
#include "serial/diskimage/fsimage.h"
#include "serial/tape.h"

// Holds the geometry of the drive families and passes each image operation to the host-file
// functions or the real drive, as image->device says. The tables give sector counts and speed
// zones, and sums made from them at compile time let diskimage_sector_index turn a track and
// sector into a linear number without a loop. A record starts zeroed, needs its device and then
// its medium before it is opened, and gives up the medium before the record itself is freed. The
// log channels and the sector hook are shared by all images, and diskimage_init opens the
// channels.
static LogChannel disk_image_log = LOG_CHANNEL_NONE;
static LogChannel real_image_log = LOG_CHANNEL_NONE;

// --- geometry

// Entry 0 is track 0, which no disk has.
static constexpr uint8_t sectors_1541[43] = {
    0,  21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 19, 19, 19, 19,
    19, 19, 19, 18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,
};

// Both sides in one table: tracks 36 to 70 repeat the counts of tracks 1 to 35.
static constexpr uint8_t sectors_1571[71] = {
    0,  21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 19, 19, 19, 19, 19, 19,
    19, 18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 19, 19, 19, 19, 19, 19, 19, 18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17,
};

// Differs from the first 35 tracks of sectors_1541 only in tracks 18 to 24, which have 20 sectors
// instead of 19. That makes 690 sectors in all against 683.
static constexpr uint8_t sectors_2040[36] = {
    0,  21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    20, 20, 20, 20, 20, 20, 20, 18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17,
};

// One side of 77 tracks. The counts add up to 2083, the number diskimage_sector_index adds for the
// second side of a D82, so a change here must be made there too.
static constexpr uint8_t sectors_8050[78] = {
    0,  29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
    27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 25, 25, 25, 25, 25, 25,
    25, 25, 25, 25, 25, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
};

// Indexed by track - 1, while the sector tables are indexed by the track itself: track 18 is entry
// 17 here (zone 2) and entry 18 in sectors_1541 (19 sectors).
static const uint8_t speed_map_1541[42] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2,
    2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Two equal halves of 35 entries, one for each side, so track 36 at index 35 is back in zone 3.
static const uint8_t speed_map_1571[70] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
};

unsigned int diskimage_speed_map_1541(unsigned int index) { return speed_map_1541[index]; }

unsigned int diskimage_speed_map_1571(unsigned int index) { return speed_map_1571[index]; }

// The sizes of the tables include the unused entry 0, so a D64 takes tracks up to 42. D81 and G64
// have no case and end in the default; a caller that wants the counts for a G64 passes the D64
// type.
unsigned int diskimage_sectors_per_track(unsigned int type, unsigned int track)
{
    const uint8_t *table;
    unsigned int entries;
    switch (type) {
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_D64:
        table = sectors_1541;
        entries = sizeof sectors_1541;
        break;
    case DISK_IMAGE_TYPE_D71:
        table = sectors_1571;
        entries = sizeof sectors_1571;
        break;
    case DISK_IMAGE_TYPE_D67:
        table = sectors_2040;
        entries = sizeof sectors_2040;
        break;
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        table = sectors_8050;
        entries = sizeof sectors_8050;
        break;
    default:
        log_message(disk_image_log, "Unknown disk type %i.  Cannot calculate sectors per track", type);
        return 0;
    }
    // Track 0 passes this test and gets the 0 of entry 0, without a log line.
    if (track >= entries) {
        log_message(disk_image_log, "Track %i exceeds sector map.", track);
        return 0;
    }
    return table[track];
}

// The sectors of tracks 1 .. t - 1 of a table, for every t, worked out at
// compile time.
template <size_t N>
struct SectorsBefore {
    // Entries 0 and 1 stay 0, as nothing comes before track 1.
    int track[N] = {};
    constexpr explicit SectorsBefore(const uint8_t (&table)[N])
    {
        // Each sum builds on the one before it, so the order matters. For the 1541 table track[2]
        // is 21 and track[18] is 17 * 21 = 357.
        for (size_t t = 2; t < N; t++) {
            track[t] = track[t - 1] + table[t - 1];
        }
    }
};
static constexpr SectorsBefore<43> before_1541(sectors_1541);
static constexpr SectorsBefore<36> before_2040(sectors_2040);
static constexpr SectorsBefore<78> before_8050(sectors_8050);

// One side of a zoned disk: sector inside track, track inside 1..last.
template <size_t N>
static int zoned_index(const uint8_t (&table)[N], const SectorsBefore<N> &before, unsigned int last, unsigned int track,
                       unsigned int sector)
{
    // last is the limit of the image and N that of the table; both are tested, before table[track]
    // is read, so a larger last can't lead outside the table.
    if (track < 1 || track > last || track >= N || sector >= table[track]) {
        return -1;
    }
    // Track 18, sector 1 of a D64 gives 357 + 1 = 358.
    return before.track[track] + static_cast<int>(sector);
}

int diskimage_sector_index(const DiskImage *image, unsigned int track, unsigned int sector)
{
    // Tested for all types at once: the D81 formula below would wrap around on track - 1.
    if (track == 0) {
        return -1;
    }
    // an image never has more tracks than its file holds
    unsigned int tracks = image->tracks > 0 ? static_cast<unsigned int>(image->tracks) : 0;
    // Only the 1541 family is limited by the track count of the file; the other types use the
    // fixed track count of their drive.
    switch (image->type) {
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_G64:
        // 42 is the last track in the table. An image with no tracks set gives a limit of 0, which
        // refuses every track.
        return zoned_index(sectors_1541, before_1541, tracks < 42 ? tracks : 42, track, sector);
    case DISK_IMAGE_TYPE_D71:
        if (track > 70) {
            return -1;
        }
        if (track > 35) {
            // The second side has the layout of the first, so it is looked up as tracks 1 to 35
            // and moved up by the 683 sectors of side one. Track 36, sector 0 becomes 683. The -1
            // must be caught before the addition, or a bad sector would come out as 682.
            int index = zoned_index(sectors_1541, before_1541, 35, track - 35, sector);
            return index < 0 ? -1 : 683 + index;
        }
        return zoned_index(sectors_1541, before_1541, 35, track, sector);
    case DISK_IMAGE_TYPE_D81:
        if (track > 80 || sector >= 40) {
            return -1;
        }
        // No zones here: every track has 40 sectors, so track 80, sector 39 is 79 * 40 + 39 =
        // 3199, the last one.
        return static_cast<int>((track - 1) * 40 + sector);
    case DISK_IMAGE_TYPE_D67:
        return zoned_index(sectors_2040, before_2040, 35, track, sector);
    case DISK_IMAGE_TYPE_D80:
        return zoned_index(sectors_8050, before_8050, 77, track, sector);
    case DISK_IMAGE_TYPE_D82:
        if (track > 154) {
            return -1;
        }
        if (track > 77) {
            // Same method as for the D71: track 78, sector 0 is 2083, and the last sector, track
            // 154, sector 22, is 4165.
            int index = zoned_index(sectors_8050, before_8050, 77, track - 77, sector);
            return index < 0 ? -1 : 2083 + index;
        }
        return zoned_index(sectors_8050, before_8050, 77, track, sector);
    default:
        return -1;
    }
}

int diskimage_check_sector(const DiskImage *image, unsigned int track, unsigned int sector)
{
    if (image->device == DISK_IMAGE_DEVICE_FS) {
        return diskimage_sector_index(image, track, sector);
    }
    // Here 0 means only that nothing was checked; it is not a sector number to work with.
    return 0;
}

// --- medium and life cycle

static void log_unknown_device(const DiskImage *image)
{
    log_error(disk_image_log, "Unknow image device %i.", image->device);
}

// Zeroed, so an image no one has filled in yet has no medium and no GcrImage.
DiskImage *diskimage_new(void) { return static_cast<DiskImage *>(mem_alloc_zeroed(1, sizeof(DiskImage))); }

// Frees the record alone. The medium has to go first through diskimage_media_destroy, since the
// only pointer to it is in this record.
void diskimage_free(DiskImage *image) { mem_free(image); }

// Chooses by image->device, so the device must be set before this call and stay the same until the
// medium is destroyed. A new record is zeroed and therefore counts as a host file.
void diskimage_media_create(DiskImage *image)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        fsimage_media_create(image);
        break;
    case DISK_IMAGE_DEVICE_REAL:
        image->media = nullptr;
        break;
    default:
        log_unknown_device(image);
    }
}

void diskimage_media_destroy(DiskImage *image)
{
    // A null image is accepted here and in diskimage_close, so a caller can tear down a slot that
    // holds none.
    if (image == nullptr) {
        return;
    }
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        fsimage_media_destroy(image);
        break;
    case DISK_IMAGE_DEVICE_REAL:
        break;
    default:
        log_unknown_device(image);
    }
}

int diskimage_open(DiskImage *image)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_open(image);
    case DISK_IMAGE_DEVICE_REAL:
        // Nothing is opened for a real drive, and type and tracks keep the values they had.
        return 0;
    default:
        log_unknown_device(image);
        return -1;
    }
}

int diskimage_close(DiskImage *image)
{
    if (image == nullptr) {
        return 0;
    }
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_close(image);
    case DISK_IMAGE_DEVICE_REAL:
        return 0;
    default:
        log_unknown_device(image);
        return -1;
    }
}

void diskimage_set_file_name(DiskImage *image, char *name) { fsimage_set_file_name(image, name); }

const char *diskimage_get_file_name(const DiskImage *image) { return fsimage_get_file_name(image); }

void diskimage_fsimage_name_set(DiskImage *image, char *name)
{
    if (image->device == DISK_IMAGE_DEVICE_FS) {
        fsimage_set_file_name(image, name);
    } else {
        // The name belongs to the image layer from the call on, whatever the device, so it is
        // freed here when there is no file to carry it.
        mem_free(name);
    }
}

FILE *diskimage_fsimage_fd(const DiskImage *image) { return fsimage_get_file_handle(image); }

int diskimage_create_image(const char *name, int type) { return fsimage_create(name, type); }

int image_create(const char *name, int type)
{
    // 1531 is not a DiskImageType value, so it must be caught before the disk image code sees it.
    if (type == 1531) {
        return tape_image_create_tap(name);
    }
    return diskimage_create_image(name, type);
}

// --- sectors and tracks

int diskimage_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_read_sector(image, buffer, track, sector);
    case DISK_IMAGE_DEVICE_REAL:
        return machine_bus_read_sector(8, track, sector, buffer);
    default:
        log_unknown_device(image);
        return -1;
    }
}

// One hook for the whole program, not one per image; the hook learns nothing but its own context.
static void (*sector_written_hook)(void *context);
static void *sector_written_context;

void diskimage_set_sector_written_hook(void (*hook)(void *context), void *context)
{
    sector_written_hook = hook;
    sector_written_context = context;
}

int diskimage_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                           unsigned int sector)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS: {
        int result = fsimage_write_sector(image, buffer, track, sector);
        // A refused or failed write does not reach the hook, so its calls count the sectors
        // written.
        if (result == 0 && sector_written_hook != nullptr) {
            sector_written_hook(sector_written_context);
        }
        return result;
    }
    case DISK_IMAGE_DEVICE_REAL:
        // a real drive is only read
        return 0;
    default:
        log_unknown_device(image);
        return -1;
    }
}

int diskimage_write_gcr_track(DiskImage *image, unsigned int track, unsigned int length,
                              const uint8_t *zone_map, const uint8_t *track_data)
{
    // There is no switch on the device here: a real drive has a null medium, which
    // fsimage_gcr_write_track refuses with -1.
    return fsimage_gcr_write_track(image, track, length, zone_map, track_data);
}

int diskimage_read_gcr_image(DiskImage *image) { return fsimage_gcr_read_image(image); }

// --- messages and start-up

static void image_log(const DiskImage *image, int channel, unsigned int unit, const char *type_name,
                      const char *what)
{
    // A real drive has no file name to report, so it is passed over in silence.
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return;
    }
    const char *name = diskimage_get_file_name(image);
    // An image without a name prints as an empty string, because a null pointer must not reach %s.
    log_message(channel, "Unit %d: %s disk image %s: %s.", static_cast<int>(unit), type_name, what,
                name ? name : "");
}

void diskimage_attach_log(const DiskImage *image, int channel, unsigned int unit, const char *type_name)
{
    image_log(image, channel, unit, type_name, "attached");
}

void diskimage_detach_log(const DiskImage *image, int channel, unsigned int unit, const char *type_name)
{
    image_log(image, channel, unit, type_name, "detached");
}

int diskimage_resources_init(void) { return 0; }

int diskimage_cmdline_options_init(void) { return 0; }

void diskimage_init(void)
{
    // The guards let this run more than once without opening a second channel; the two calls in
    // the middle run every time.
    if (disk_image_log == LOG_CHANNEL_NONE) {
        disk_image_log = log_open("Disk Access");
    }
    fsimage_create_init();
    fsimage_init();
    if (real_image_log == LOG_CHANNEL_NONE) {
        real_image_log = log_open("Real Image");
    }
}
