/*
 * Disk images as the attach layer opens them: the type probe over a file of
 * any size (D64 with and without error information, D67, D71, D80, D81,
 * D82, X64, G64), then sectors of every track of the recognised geometry
 * (the first and the last, and where the file gives each sector its own
 * error byte the first sector of each error code; on a G64 track the
 * first, a middle and the last, the search stopping at the first sector it
 * does not find), a few outside it, and for a G64 every GCR
 * track (from the file and, with a GcrImage, the whole disk loaded by the
 * probe). Last the file, which is the target's own copy, is opened for
 * writing, a sector and a GCR track are written back and the tracks
 * written to are read again.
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
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/lib.h"
#include "drive/gcr.h"
#include "fuzz/fuzz.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage.h"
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

static int track_count(const DiskImage *image)
{
    return image->tracks < 0 ? 0 : image->tracks > 160 ? 160 : image->tracks;
}

// What a G64 sector search finds on a track is known before it runs when
// the track holds only SYNC bytes (nothing, on any track: one search per
// input stands for all of them) or no SYNC byte at all (nothing, for any
// sector). The track as the sector reader sees it: the loaded GcrImage's,
// or the file's.
enum class GcrTrack { plain, sync_only, no_sync, unreadable };
static bool sync_only_searched;
// the error codes of the file's error information read so far
static bool error_code_read[256];

static GcrTrack classify_gcr_track(DiskImage *image, unsigned int t)
{
    static uint8_t buffer[GCR_MAX_TRACK_SIZE];
    const uint8_t *data = buffer;
    unsigned int size = 0;
    if (image->gcr != nullptr && t >= 1 && t <= GCR_NUM_TRACKS) {
        data = image->gcr->data + (t - 1) * GCR_MAX_TRACK_SIZE;
        size = image->gcr->track_size[t - 1];
    } else if (fsimage_gcr_read_track(image, t, buffer, &size) < 0) {
        return GcrTrack::unreadable;
    }
    if (size > GCR_MAX_TRACK_SIZE) {
        size = GCR_MAX_TRACK_SIZE;
    }
    if (size == 0 || memchr(data, 0xff, size) == nullptr) {
        return GcrTrack::no_sync;
    }
    static uint8_t syncs[GCR_MAX_TRACK_SIZE];
    if (syncs[0] != 0xff) {
        memset(syncs, 0xff, sizeof syncs);
    }
    return memcmp(data, syncs, size) == 0 ? GcrTrack::sync_only : GcrTrack::plain;
}

// One past the track's last sector: a check of the geometry alone, so on
// the first track, the directory's and the last.
static void read_past_the_last(DiskImage *image, unsigned int t, unsigned int count)
{
    if (t == 1 || t == 18 || t == static_cast<unsigned int>(track_count(image))) {
        uint8_t sector[256];
        diskimage_read_sector(image, sector, t, count);
    }
}

// Reads sectors of a track. A sector of a sector image is read from the
// track's first offset plus its number, so the first and the last stand for
// the rest, and with error information (a byte per sector from the file)
// also the first sector with each error code the file holds. A G64 sector is searched
// for along its track, a pass over the whole track for each: the first, a
// middle and the last, and after one that is not on its track only the
// track's last.
static void read_track(DiskImage *image, unsigned int t)
{
    uint8_t sector[256];
    const bool gcr = image->type == DISK_IMAGE_TYPE_G64;
    unsigned int count = diskimage_sectors_per_track(geometry_type(image), t);
    if (count > 256) {
        count = 256;
    }
    if (!gcr) {
        const uint8_t *errors = image->media ? image->media->error_info : nullptr;
        for (unsigned int s = 0; s < count; s++) {
            int index = errors ? diskimage_sector_index(image, t, s) : -1;
            uint8_t code = index >= 0 && static_cast<unsigned int>(index) < DISK_ERROR_INFO_SIZE ? errors[index] : 0;
            bool new_code = code > 1 && !error_code_read[code];
            if (s == 0 || s + 1 == count || new_code) {
                error_code_read[code] = true;
                diskimage_read_sector(image, sector, t, s);
            }
        }
        read_past_the_last(image, t, count);
        return;
    }
    unsigned int reads = 3;
    if (gcr && count > 0) {
        switch (classify_gcr_track(image, t)) {
        case GcrTrack::sync_only:
            reads = sync_only_searched ? 0 : 1;
            sync_only_searched = true;
            break;
        case GcrTrack::no_sync:
            reads = 1;
            break;
        default:
            break;
        }
    }
    const unsigned int picked[3] = {0, count / 2, count - 1};
    for (unsigned int i = 0; i < reads && i < count; i++) {
        unsigned int s = picked[i];
        if (diskimage_read_sector(image, sector, t, s) < 0) {
            if (s + 1 < count && reads > 1) {
                diskimage_read_sector(image, sector, t, count - 1);
            }
            break;
        }
    }
    read_past_the_last(image, t, count);
}

static void read_outside(DiskImage *image)
{
    uint8_t sector[256];
    static const unsigned int outside[][2] = {{0, 0}, {255, 0}, {1, 255}, {0xffffffffu, 0xffffffffu}};
    for (const auto &ts : outside) {
        diskimage_read_sector(image, sector, ts[0], ts[1]);
    }
    diskimage_read_sector(image, sector, static_cast<unsigned int>(track_count(image)) + 1, 0);
}

static void read_gcr_track(DiskImage *image, unsigned int t)
{
    static uint8_t track[GCR_MAX_TRACK_SIZE];
    unsigned int size = 0;
    if (fsimage_gcr_read_track(image, t, track, &size) == 0 && size > GCR_MAX_TRACK_SIZE) {
        __builtin_trap(); // a track never says it is longer than its buffer
    }
}

static void read_everything(DiskImage *image)
{
    int tracks = track_count(image);
    for (unsigned int t = 1; t <= static_cast<unsigned int>(tracks); t++) {
        read_track(image, t);
    }
    read_outside(image);
    if (image->type == DISK_IMAGE_TYPE_G64) {
        for (unsigned int t = 0; t <= static_cast<unsigned int>(tracks) + 1; t++) {
            read_gcr_track(image, t);
        }
    }
}

// After the write-back only the tracks written to have changed (the sector
// written is the track's first).
static void read_written(DiskImage *image)
{
    int tracks = track_count(image);
    for (unsigned int t : {1u, 2u, 18u, static_cast<unsigned int>(tracks), static_cast<unsigned int>(tracks) + 1}) {
        if (t <= static_cast<unsigned int>(tracks)) {
            read_track(image, t);
        }
        if (image->type == DISK_IMAGE_TYPE_G64) {
            read_gcr_track(image, t);
        }
    }
    read_outside(image);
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

// The file of the given size, zeros but for length bytes at "at": a hole
// the size of the image and the bytes written into it, so that a blank
// image costs no pages.
static std::string write_padded(const char *name, long wanted, size_t at, const uint8_t *body, size_t length)
{
    std::string path = fuzz::folder() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, wanted) != 0) {
        __builtin_trap(); // the private folder takes a file
    }
    while (length > 0) {
        ssize_t n = pwrite(fd, body, length, static_cast<off_t>(at));
        if (n <= 0) {
            __builtin_trap();
        }
        body += n;
        at += static_cast<size_t>(n);
        length -= static_cast<size_t>(n);
    }
    close(fd);
    return path;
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
    std::string path;
    if (wanted <= 0 || static_cast<long>(length) >= wanted) {
        path = fuzz::write_input("disk.img", body, length);
    } else {
        size_t at = (mode & 0x10) ? static_cast<size_t>(wanted) - length : 0;
        path = write_padded("disk.img", wanted, at, body, length);
    }
    GcrImage *gcr = (mode & 0x20) ? gcr_disk : nullptr;
    int read_only = (mode & 0x40) ? 1 : 0;

    sync_only_searched = false;
    memset(error_code_read, 0, sizeof error_code_read);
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
    read_written(image);
    close_image(image);
    return 0;
}
