/*
 * Disk images as the attach layer opens them: the type probe over a file of
 * any size (D64 with and without error information, D67, D71, D80, D81,
 * D82, X64, G64), then every sector of the recognised geometry, a few
 * outside it, and for a G64 every GCR track (from the file and, with a
 * GcrImage, the whole disk loaded by the probe; on a G64 track the search
 * stops at the first sector it does not find). Last the file, which is
 * the target's own copy, is opened for writing and a sector and a GCR
 * track are written back.
 *
 * The first byte picks the file: bits 0-3 a size from the table (0: the
 * input as it is), bit 4 puts the input at the end of the file instead of
 * its start (where the error information lives), bit 5 gives the image a
 * GcrImage, bit 6 opens it read-only. The rest of the file is zeros, so a
 * blank image is a handful of bytes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "drive/gcr.h"
#include "fuzz/fuzz.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage-gcr.h"

static const long image_sizes[16] = {
    0,       // the input as it is
    174848,  // D64, 35 tracks
    175531,  // D64 with error information
    196608,  // D64, 40 tracks
    197376,  // D64, 40 tracks with error information
    205312,  // D64, 42 tracks
    176640,  // D67
    349696,  // D71
    351062,  // D71 with error information
    819200,  // D81
    533248,  // D80
    1066496, // D82
    174912,  // X64 of 35 tracks
    196672,  // X64 of 40 tracks
    333744,  // blank G64
    0,
};

static GcrImage *gcr_disk;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    diskimage_init();
    gcr_disk = gcr_create_image();
    return 0;
}

static DiskImage *open_image(const std::string &path, int read_only, GcrImage *gcr)
{
    DiskImage *image = diskimage_new();
    image->read_only = read_only;
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    image->gcr = gcr;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(path.c_str()));
    if (diskimage_open(image) < 0) {
        diskimage_media_destroy(image);
        diskimage_free(image);
        return nullptr;
    }
    return image;
}

static void close_image(DiskImage *image)
{
    diskimage_close(image);
    diskimage_media_destroy(image);
    diskimage_free(image);
}

// The geometry the sectors are counted by: X64 and G64 hold 1541 disks.
static unsigned int geometry_type(const DiskImage *image)
{
    if (image->type == DISK_IMAGE_TYPE_X64 || image->type == DISK_IMAGE_TYPE_G64) {
        return DISK_IMAGE_TYPE_D64;
    }
    return static_cast<unsigned int>(image->type);
}

static void read_everything(DiskImage *image)
{
    uint8_t sector[256];
    unsigned int type = geometry_type(image);
    int tracks = image->tracks < 0 ? 0 : image->tracks > 160 ? 160 : image->tracks;
    for (unsigned int t = 1; t <= static_cast<unsigned int>(tracks); t++) {
        unsigned int count = diskimage_sectors_per_track(type, t);
        for (unsigned int s = 0; s < count && s < 256; s++) {
            // a G64 sector that is not on its track is looked for all round
            // the track: after one, only the track's last sector is tried
            if (diskimage_read_sector(image, sector, t, s) < 0 && image->type == DISK_IMAGE_TYPE_G64) {
                if (s + 1 < count) {
                    diskimage_read_sector(image, sector, t, count - 1);
                }
                break;
            }
        }
        // one past the track's last sector
        diskimage_read_sector(image, sector, t, count);
    }
    static const unsigned int outside[][2] = {{0, 0}, {255, 0}, {1, 255}, {0xffffffffu, 0xffffffffu}};
    for (const auto &ts : outside) {
        diskimage_read_sector(image, sector, ts[0], ts[1]);
    }
    diskimage_read_sector(image, sector, static_cast<unsigned int>(tracks) + 1, 0);
    if (image->type == DISK_IMAGE_TYPE_G64) {
        static uint8_t track[GCR_MAX_TRACK_SIZE];
        for (unsigned int t = 0; t <= static_cast<unsigned int>(tracks) + 1; t++) {
            unsigned int size = 0;
            if (fsimage_gcr_read_track(image, t, track, &size) == 0 && size > GCR_MAX_TRACK_SIZE) {
                __builtin_trap(); // a track never says it is longer than its buffer
            }
        }
    }
}

static void write_back(DiskImage *image)
{
    uint8_t sector[256];
    memset(sector, 0x5a, sizeof sector);
    unsigned int track = image->tracks >= 18 ? 18 : 1;
    if (diskimage_write_sector(image, sector, track, 0) == 0) {
        uint8_t back[256];
        int result = diskimage_read_sector(image, back, track, 0);
        if (image->type != DISK_IMAGE_TYPE_G64 && (result < 0 || result == 66)) {
            __builtin_trap(); // a sector just written reads back
        }
    }
    diskimage_write_sector(image, sector, static_cast<unsigned int>(image->tracks) + 1, 0);
    if (image->type == DISK_IMAGE_TYPE_G64) {
        static uint8_t data[GCR_MAX_TRACK_SIZE];
        unsigned int size = 0;
        if (fsimage_gcr_read_track(image, 1, data, &size) == 0) {
            const uint8_t *zones = image->gcr ? image->gcr->speed_zone : nullptr;
            diskimage_write_gcr_track(image, 1, size, zones, data);
            fsimage_gcr_read_track(image, 1, data, &size);
        }
        diskimage_write_gcr_track(image, 2, 7000, nullptr, data);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    int mode = data[0];
    const uint8_t *body = data + 1;
    size_t length = size - 1;
    long wanted = image_sizes[mode & 15];
    std::string file;
    if (wanted <= 0 || static_cast<long>(length) >= wanted) {
        file.assign(reinterpret_cast<const char *>(body), length);
    } else {
        file.assign(static_cast<size_t>(wanted), '\0');
        size_t at = (mode & 0x10) ? static_cast<size_t>(wanted) - length : 0;
        memcpy(file.data() + at, body, length);
    }
    std::string path = fuzz::write_input("disk.img", reinterpret_cast<const uint8_t *>(file.data()), file.size());
    GcrImage *gcr = (mode & 0x20) ? gcr_disk : nullptr;
    int read_only = (mode & 0x40) ? 1 : 0;

    DiskImage *image = open_image(path, read_only, gcr);
    if (!image) {
        return 0;
    }
    read_everything(image);
    close_image(image);
    if (read_only) {
        return 0;
    }
    // the copy is the target's own: written to as a drive would
    image = open_image(path, 0, gcr);
    if (!image) {
        __builtin_trap(); // what opened once opens again
    }
    write_back(image);
    read_everything(image);
    close_image(image);
    return 0;
}
