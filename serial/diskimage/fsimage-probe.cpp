/*
 * Disk image type detection.
 *
 * --- helpers
 * --- sector images
 * --- G64 and X64
 */
#include "serial/diskimage/fsimage-probe.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage-gcr.h"
#include "serial/diskimage/fsimage.h"

// Finds the format of an opened disk image by running one probe after another until one accepts
// the file. Sector formats are told by their exact length and then read through, so a file that
// cannot be read in full is refused. G64 and X64 are told by header bytes, which are checked
// against the file length. An accepting probe sets the image's type and track count and drops
// older error information; D64 and D71 then load the error bytes stored behind their sectors. The
// file must already be open in the image's media.
static LogChannel probe_log = LOG_CHANNEL_NONE;

// --- helpers

void fsimage_probe_log_recognised(const DiskImage *image, const char *format_name)
{
    const char *name = fsimage_get_file_name(image);
    log_message(probe_log, "%s disk image recognised: %s, %d tracks%s", format_name, name ? name : "",
                image->tracks, image->read_only ? " (read only)." : ".");
}

// Blocks count from 0, so the number of blocks read is also the number of the first one missing:
// 100 blocks read of 690 logs block 100.
int fsimage_probe_check_blocks(int count, int expected)
{
    if (count < expected) {
        log_error(probe_log, "Cannot read block %d.", count);
        return -1;
    }
    return 0;
}

// Whole 256-byte blocks from the start, at most most of them; read in big
// chunks, as the file is read through at every attach.
static int whole_blocks(FILE *f, int most)
{
    rewind(f);
    uint8_t chunk[64 * 256];
    const long wanted = 256L * most;
    long total = 0;
    while (total < wanted) {
        size_t want = static_cast<size_t>(std::min(wanted - total, static_cast<long>(sizeof chunk)));
        size_t got = fread(chunk, 1, want, f);
        total += static_cast<long>(got);
        // A short read means the end of the file or an error, and both end the count. The division
        // below drops a partial last block, so 1000 bytes count as 3 blocks.
        if (got < want) {
            break;
        }
    }
    return static_cast<int>(total / 256);
}

// Whole 256-byte blocks from the start, up to limit + 1 of them; a count
// above limit logs the too-large message.
static int count_blocks(FILE *f, int limit, const char *too_large)
{
    // One block past the limit is enough to show that a file is too large: with a limit of 690 at
    // most 691 blocks are read. The count is still returned, so the caller decides on failure.
    int count = whole_blocks(f, limit + 1);
    if (count > limit) {
        log_error(probe_log, "%s", too_large);
    }
    return count;
}

// Reads count error bytes at offset into a fresh error-info buffer.
static int load_error_info(FsImage *media, long offset, size_t count)
{
    uint8_t *info = fsimage_error_info_create(media);
    // The buffer is zeroed and has room for the largest image, so bytes past count stay 0, which
    // means no error. After a failure no buffer is left and sectors read as free of errors.
    if (count > DISK_ERROR_INFO_SIZE || fsimage_read_at(media->fd, offset, info, count) < 0) {
        fsimage_error_info_destroy(media);
        return -1;
    }
    return 0;
}

// Sectors of a 1541-family disk of the given number of tracks (up to 42).
static unsigned int sectors_of_tracks(int tracks)
{
    unsigned int sum = 0;
    for (int t = 1; t <= tracks; t++) {
        sum += diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, static_cast<unsigned int>(t));
    }
    return sum;
}

// --- sector images

int fsimage_probe_d64(DiskImage *image)
{
    FsImage *media = image->media;
    long length = fsimage_file_length(media->fd);
    int tracks = 0;
    bool error_info = false;
    for (int t = 35; t <= 42 && tracks == 0; t++) {
        // 35 tracks hold 683 sectors, 174848 bytes, and each further track adds 17 sectors or 4352
        // bytes. With one error byte per sector a sector takes 257 bytes, hence 175531 and 4369. A
        // 40-track file is 196608 bytes, or 197376 with error bytes.
        if (length == 174848L + 4352L * (t - 35)) {
            tracks = t;
        } else if (length == 175531L + 4369L * (t - 35)) {
            tracks = t;
            error_info = true;
        }
    }
    if (tracks == 0) {
        return 0;
    }
    rewind(media->fd);
    uint8_t chunk[64 * 256];
    long total = 0;
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, media->fd)) > 0) {
        total += static_cast<long>(got);
    }
    // The length came from a seek alone; reading fewer bytes than that means part of the file is
    // unreadable.
    if (total < length) {
        log_error(probe_log, "Cannot read D64 image.");
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_D64;
    image->tracks = tracks;
    // Information left from an earlier file has to go even when this one has none, or its errors
    // would be reported for the new sectors.
    fsimage_error_info_destroy(media);
    if (error_info) {
        unsigned int sectors = sectors_of_tracks(tracks);
        // The error bytes start right behind the sector data, in sector order: at 174848 for the
        // 683 sectors of 35 tracks.
        if (load_error_info(media, 256L * sectors, sectors) < 0) {
            return 0;
        }
    }
    fsimage_probe_log_recognised(image, "D64");
    return 1;
}

int fsimage_probe_d67(DiskImage *image)
{
    FsImage *media = image->media;
    // 690 sectors of 256 bytes. No D64 length accepted above equals this, so the order of the two
    // probes does not matter.
    if (fsimage_file_length(media->fd) != 176640) {
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_D67;
    image->tracks = 35;
    int count = count_blocks(media->fd, 690, "Disk image too large");
    if (fsimage_probe_check_blocks(count, 690) < 0) {
        return 0;
    }
    fsimage_error_info_destroy(media);
    fsimage_probe_log_recognised(image, "D67");
    return 1;
}

int fsimage_probe_d71(DiskImage *image)
{
    FsImage *media = image->media;
    long length = fsimage_file_length(media->fd);
    if (length != 349696 && length != 351062) {
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_D71;
    image->tracks = 70;
    // Counting stops at 1366 blocks because the longer form carries 1366 error bytes behind them.
    // A count with one block to spare, as count_blocks makes, would find 1367 there.
    int count = whole_blocks(media->fd, 1366);
    if (fsimage_probe_check_blocks(count, 1366) < 0) {
        return 0;
    }
    fsimage_error_info_destroy(media);
    if (length == 351062 && load_error_info(media, 1366L * 256, 1366) < 0) {
        return 0;
    }
    fsimage_probe_log_recognised(image, "D71");
    return 1;
}

// What tells one size-only format from another. The limit lies above the expected number of blocks
// and only bounds the reading and the too-large message; acceptance needs exactly the expected
// number.
struct BlockProbe {
    long length;
    int type;
    int tracks;
    int blocks;
    int limit;
    const char *name;
};

static int probe_blocks(DiskImage *image, const BlockProbe &probe)
{
    FsImage *media = image->media;
    if (fsimage_file_length(media->fd) != probe.length) {
        return 0;
    }
    image->type = probe.type;
    image->tracks = probe.tracks;
    int count = count_blocks(media->fd, probe.limit, "Disk image too large.");
    if (count != probe.blocks) {
        // Called for its message only: it logs when blocks are missing and stays silent when there
        // are too many, and the probe fails in both cases.
        fsimage_probe_check_blocks(count, probe.blocks);
        return 0;
    }
    fsimage_error_info_destroy(media);
    fsimage_probe_log_recognised(image, probe.name);
    return 1;
}

int fsimage_probe_d81(DiskImage *image)
{
    static const BlockProbe probe = {
        .length = 819200, .type = DISK_IMAGE_TYPE_D81, .tracks = 80, .blocks = 3200, .limit = 3213, .name = "D81"};
    return probe_blocks(image, probe);
}

int fsimage_probe_d80(DiskImage *image)
{
    static const BlockProbe probe = {
        .length = 533248, .type = DISK_IMAGE_TYPE_D80, .tracks = 77, .blocks = 2083, .limit = 2089, .name = "D80"};
    return probe_blocks(image, probe);
}

int fsimage_probe_d82(DiskImage *image)
{
    static const BlockProbe probe = {
        .length = 1066496, .type = DISK_IMAGE_TYPE_D82, .tracks = 154, .blocks = 4166, .limit = 4172, .name = "D82"};
    return probe_blocks(image, probe);
}

// --- G64 and X64

int fsimage_probe_g64(DiskImage *image)
{
    FsImage *media = image->media;
    uint8_t header[32];
    if (fsimage_read_at(media->fd, 0, header, sizeof header) < 0) {
        log_error(probe_log, "Cannot read image header.");
        return 0;
    }
    if (memcmp(header, "GCR-1541", 8) != 0) {
        return 0;
    }
    if (header[8] != 0) {
        log_error(probe_log, "Import GCR: Unknown GCR image version %i.", header[8]);
        return 0;
    }
    if (header[9] < 70 || header[9] > 84) {
        log_error(probe_log, "Import GCR: Invalid number of tracks (%i).", header[9]);
        return 0;
    }
    // Low byte first: $F8 $1E gives 7928.
    unsigned int track_field = header[10] | (header[11] << 8);
    // other writers give the longest track they hold (cc1541: 7692); blocks are
    // never longer than 7928 bytes
    if (track_field < 5000 || track_field > 7928) {
        log_error(probe_log, "Import GCR: Invalid track field number %i.", track_field);
        return 0;
    }
    // both tables must be in the file before any entry is trusted
    long tables_end = G64_HEADER_LENGTH + 8L * header[9];
    if (fsimage_file_length(media->fd) < tables_end) {
        log_error(probe_log, "Cannot read image header.");
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_G64;
    // Entries are half-tracks, so 84 entries make 42 tracks and an odd 71 makes 35.
    image->tracks = header[9] / 2;
    fsimage_error_info_destroy(media);
    fsimage_probe_log_recognised(image, "GCR");
    // Tracks are loaded only when the image has a GcrImage to fill. Type and track count are set
    // before this call, and a failed load makes the whole probe fail.
    if (image->gcr != nullptr && fsimage_gcr_read_image(image) < 0) {
        return 0;
    }
    return 1;
}

int fsimage_probe_x64(DiskImage *image)
{
    FsImage *media = image->media;
    uint8_t header[X64_HEADER_LENGTH];
    if (fsimage_read_at(media->fd, 0, header, sizeof header) < 0) {
        return 0;
    }
    static const uint8_t magic[4] = {0x43, 0x15, 0x41, 0x64};
    if (memcmp(header, magic, sizeof magic) != 0 || header[7] > 42 || header[7] == 0) {
        return 0;
    }
    // the header's track count must be backed by the file
    long needed = X64_HEADER_LENGTH + 256L * sectors_of_tracks(header[7]);
    // For 35 tracks this is 64 + 683 * 256 = 174912 bytes. A longer file is accepted; what follows
    // the sectors is ignored.
    if (fsimage_file_length(media->fd) < needed) {
        log_error(probe_log, "X64 image too short for %d tracks.", header[7]);
        return 0;
    }
    image->type = DISK_IMAGE_TYPE_X64;
    image->tracks = header[7];
    fsimage_error_info_destroy(media);
    fsimage_probe_log_recognised(image, "X64");
    return 1;
}

int fsimage_probe(DiskImage *image)
{
    // The six size probes come first, so a file they accept is settled without a look at its
    // header. Each probe checks the length or header before it changes the image.
    static int (*const probes[])(DiskImage *) = {
        fsimage_probe_d64, fsimage_probe_d67, fsimage_probe_d71, fsimage_probe_d81,
        fsimage_probe_d80, fsimage_probe_d82, fsimage_probe_g64, fsimage_probe_x64,
    };
    for (auto probe : probes) {
        if (probe(image)) {
            return 0;
        }
    }
    return -1;
}

void fsimage_probe_init(void)
{
    // Repeated calls keep the channel that is already open.
    if (probe_log == LOG_CHANNEL_NONE) {
        probe_log = log_open("Filesystem Image Probe");
    }
}
