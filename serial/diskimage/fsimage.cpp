/*
 * Host-file medium of a disk image.
 *
 * --- file helpers
 * --- record
 * --- open and close
 * --- sectors
 * --- creation
 */
#include "serial/diskimage/fsimage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/zfile.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage-gcr.h"
#include "serial/diskimage/fsimage-probe.h"

// Keeps a disk image in a host file and gives access to it by track and sector. fsimage_open opens
// the file and lets the probes set the image's type, on which every later sector access depends:
// sector formats become a file offset, while G64 goes to the GCR code. The media record is shared
// by all of this and has to be created before a name is set or the file opened; a null file handle
// in it marks a closed image. fsimage_create stands apart and writes blank files by name.
static LogChannel fsimage_log = LOG_CHANNEL_NONE;
static LogChannel create_log = LOG_CHANNEL_NONE;

// --- file helpers

long fsimage_file_length(FILE *f)
{
    // This leaves the stream at its end, so whoever reads or writes through the stream next must
    // position it first, as fsimage_write_at and the probes do. A result of -1 matches no format's
    // length.
    if (fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    return ftell(f);
}

// Straight from the file, one call for a sector: the stream's position and
// buffer are left as they are, and what is written reaches the file at once
// (fsimage_write_at flushes).
int fsimage_read_at(FILE *f, long offset, void *buffer, size_t length)
{
    int fd = fileno(f);
    if (offset < 0 || fd < 0) {
        return -1;
    }
    uint8_t *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, out + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means the end of the file, so a range that runs past it fails as a whole,
        // though the buffer may be partly filled. A shorter read before that goes on: 100 of 256
        // bytes are followed by a request for 156 at offset + 100.
        if (got <= 0) {
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return 0;
}

// The old length is taken before anything is written, as it is what a failed write is cut back to.
// Only the size is restored; bytes inside the old length may already hold new data.
int fsimage_write_at(FILE *f, long offset, const void *buffer, size_t length)
{
    long old_length = fsimage_file_length(f);
    if (old_length < 0 || offset < 0 || fseek(f, offset, SEEK_SET) != 0) {
        return -1;
    }
    if (fwrite(buffer, 1, length, f) == length && fflush(f) == 0) {
        return 0;
    }
    // what did reach the file beyond its old end goes again
    fflush(f);
    clearerr(f);
    // The cut comes after the flush, since bytes still buffered could otherwise be written later
    // and lengthen the file again.
    if (ftruncate(fileno(f), old_length) != 0) {
        log_error(fsimage_log, "Cannot restore the size of the disk image.");
    }
    return -1;
}

// --- record

void fsimage_media_create(DiskImage *image)
{
    // Zeroed memory is the closed state: no file, name, error information or cache.
    image->media = static_cast<FsImage *>(mem_alloc_zeroed(1, sizeof(FsImage)));
}

// Frees the record and what it owns but does not close the file, so fsimage_close has to come
// first for an open image.
void fsimage_media_destroy(DiskImage *image)
{
    FsImage *media = image->media;
    if (media == nullptr) {
        return;
    }
    mem_free(media->name);
    fsimage_error_info_destroy(media);
    fsimage_gcr_forget(media);
    mem_free(media);
    image->media = nullptr;
}

// Takes over the name, which must come from the mem_ allocator, and frees it even when there is no
// record to hold it. Setting the pointer already stored is allowed and frees nothing.
void fsimage_set_file_name(DiskImage *image, char *name)
{
    if (image->media == nullptr) {
        mem_free(name);
        return;
    }
    if (image->media->name != name) {
        mem_free(image->media->name);
    }
    image->media->name = name;
}

// The name still belongs to the record and is valid until another is set or the record is
// destroyed.
const char *fsimage_get_file_name(const DiskImage *image)
{
    return image->media ? image->media->name : nullptr;
}

FILE *fsimage_get_file_handle(const DiskImage *image)
{
    return image->media ? image->media->fd : nullptr;
}

// The buffer has the full size for every format, which is why fsimage_read_sector can check its
// index against one constant.
uint8_t *fsimage_error_info_create(FsImage *media)
{
    fsimage_error_info_destroy(media);
    media->error_info = static_cast<uint8_t *>(mem_alloc_zeroed(1, DISK_ERROR_INFO_SIZE));
    return media->error_info;
}

void fsimage_error_info_destroy(FsImage *media)
{
    mem_free(media->error_info);
    media->error_info = nullptr;
}

// --- open and close

int fsimage_open(DiskImage *image)
{
    FsImage *media = image->media;
    if (media == nullptr) {
        return -1;
    }
    if (image->read_only) {
        media->fd = zfile_open(media->name, "rb");
    } else {
        media->fd = zfile_open(media->name, "r+b");
        if (media->fd == nullptr) {
            media->fd = zfile_open(media->name, "rb");
            // The fallback marks the image read-only, so that fsimage_write_sector refuses before
            // it reaches a stream opened for reading.
            image->read_only = 1;
        }
    }
    if (media->fd == nullptr) {
        log_error(fsimage_log, "Cannot open file `%s'.", media->name ? media->name : "");
        return -1;
    }
    // The G64 probe may read tracks at once, so nothing kept from an earlier file may be left when
    // it runs.
    fsimage_gcr_forget(media);
    if (fsimage_probe(image) < 0) {
        zfile_close(media->fd);
        media->fd = nullptr;
        // A probe can fail after it has begun to load, so what it may have stored is dropped along
        // with the file.
        fsimage_error_info_destroy(media);
        fsimage_gcr_forget(media);
        log_message(fsimage_log, "Unknown disk image `%s'.", media->name ? media->name : "");
        return -1;
    }
    return 0;
}

int fsimage_close(DiskImage *image)
{
    FsImage *media = image->media;
    if (media == nullptr || media->fd == nullptr) {
        log_error(fsimage_log, "Cannot close file `%s'.", media && media->name ? media->name : "");
        return -1;
    }
    // The result is only kept here: the image counts as closed and its buffers go even when
    // closing fails.
    int result = zfile_close(media->fd);
    // cleared, so a second close or a sector access afterwards is refused
    media->fd = nullptr;
    fsimage_error_info_destroy(media);
    fsimage_gcr_forget(media);
    return result == 0 ? 0 : -1;
}

// --- sectors

int fsimage_error_info_to_dos(uint8_t code)
{
    // Codes 2 to 5 and 7 to 11 are the DOS number less 18, so 5 gives 23 and 11 gives 29; 15 and
    // 16 do not follow this. Other values, such as 0, 1 or 6, count as no error.
    switch (code) {
    case 2:
        return 20;
    case 3:
        return 21;
    case 4:
        return 22;
    case 5:
        return 23;
    case 7:
        return 25;
    case 8:
        return 26;
    case 9:
        return 27;
    case 10:
        return 28;
    case 11:
        return 29;
    case 15:
        return 74;
    case 16:
        return 24;
    default:
        return 0;
    }
}

// Types whose file is a plain run of 256-byte sectors. A new format of this kind also needs a size
// in blank_sector_bytes before it can be created.
static bool is_sector_type(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_D71:
    case DISK_IMAGE_TYPE_D81:
    case DISK_IMAGE_TYPE_D67:
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return true;
    default:
        return false;
    }
}

// Index 357 lies at 91392, or at 91456 in an X64 behind its 64-byte header.
static long sector_offset(const DiskImage *image, int index)
{
    long offset = static_cast<long>(index) * 256;
    if (image->type == DISK_IMAGE_TYPE_X64) {
        offset += X64_HEADER_LENGTH;
    }
    return offset;
}

// Three kinds of result: 0, a positive CBM DOS error, or -1 when the host file fails or the type
// is unknown.
int fsimage_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector)
{
    FsImage *media = image->media;
    if (media == nullptr || media->fd == nullptr) {
        log_error(fsimage_log, "Attempt to read without disk image.");
        return 74;
    }
    if (is_sector_type(image->type)) {
        int index = diskimage_check_sector(image, track, sector);
        if (index < 0) {
            log_error(fsimage_log, "Track %i, Sector %i out of bounds.", track, sector);
            return 66;
        }
        if (fsimage_read_at(media->fd, sector_offset(image, index), buffer, 256) < 0) {
            log_error(fsimage_log, "Error reading T:%i S:%i from disk image.", track, sector);
            return -1;
        }
        if (media->error_info == nullptr || static_cast<unsigned int>(index) >= DISK_ERROR_INFO_SIZE) {
            return 0;
        }
        // The buffer already holds the sector here, so a stored error comes with its data: an
        // error byte of 5 returns 23 and the 256 bytes read.
        return fsimage_error_info_to_dos(media->error_info[index]);
    }
    if (image->type == DISK_IMAGE_TYPE_G64) {
        // outside the disk is the DOS's illegal track or sector, as for every other type
        if (diskimage_check_sector(image, track, sector) < 0) {
            log_error(fsimage_log, "Track %i, Sector %i out of bounds.", track, sector);
            return 66;
        }
        return fsimage_gcr_read_sector(image, buffer, track, sector) < 0 ? -1 : 0;
    }
    log_error(fsimage_log, "Unknown disk image type %i.  Cannot read sector.", image->type);
    return -1;
}

// Unlike reading, every failure here is -1, with no DOS numbers, and the error information is
// neither consulted nor changed.
int fsimage_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                         unsigned int sector)
{
    FsImage *media = image->media;
    if (media == nullptr || media->fd == nullptr) {
        log_error(fsimage_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(fsimage_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (is_sector_type(image->type)) {
        int index = diskimage_check_sector(image, track, sector);
        if (index < 0) {
            log_error(fsimage_log, "Track: %i, Sector: %i out of bounds.", track, sector);
            return -1;
        }
        if (fsimage_write_at(media->fd, sector_offset(image, index), buffer, 256) < 0) {
            log_error(fsimage_log, "Error writing T:%i S:%i to disk image.", track, sector);
            return -1;
        }
        return 0;
    }
    if (image->type == DISK_IMAGE_TYPE_G64) {
        return fsimage_gcr_write_sector(image, buffer, track, sector) < 0 ? -1 : 0;
    }
    log_error(fsimage_log, "Unknown disk image.  Cannot write sector.");
    return -1;
}

// --- creation

static const uint8_t x64_header[X64_HEADER_LENGTH] = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1};

// Bytes of sector data in a blank image, or -1 for a type that has none.
static long blank_sector_bytes(int type)
{
    // These sizes must agree with the lengths the probes accept, or a new image would not be
    // recognised: 3200 * 256 is the 819200 of a D81. G64 gives -1 too, and fsimage_create lets it
    // through by its type.
    switch (type) {
    case DISK_IMAGE_TYPE_X64:
    case DISK_IMAGE_TYPE_D64:
        return 683L * 256;
    case DISK_IMAGE_TYPE_D71:
        return 1366L * 256;
    case DISK_IMAGE_TYPE_D81:
        return 3200L * 256;
    case DISK_IMAGE_TYPE_D67:
        return 690L * 256;
    case DISK_IMAGE_TYPE_D80:
        return 2083L * 256;
    case DISK_IMAGE_TYPE_D82:
        return 4166L * 256;
    default:
        return -1;
    }
}

int fsimage_create(const char *name, int type)
{
    long bytes = blank_sector_bytes(type);
    if (bytes < 0 && type != DISK_IMAGE_TYPE_G64) {
        log_error(create_log, "Wrong image type.  Cannot create disk image.");
        return -1;
    }
    // Opening with "wb" empties an existing file, so the type is checked before this.
    FILE *f = name ? fopen(name, "wb") : nullptr;
    if (f == nullptr) {
        log_error(create_log, "Cannot create disk image `%s'.", name ? name : "");
        return -1;
    }
    int result = 0;
    if (type == DISK_IMAGE_TYPE_G64) {
        result = fsimage_create_gcr(f);
    } else {
        // The header gives 35 tracks in byte 7, and with the 683 sectors below the file has
        // exactly the 174912 bytes the X64 probe asks for.
        if (type == DISK_IMAGE_TYPE_X64
            && fwrite(x64_header, 1, sizeof x64_header, f) != sizeof x64_header) {
            log_error(create_log, "Cannot write X64 header to disk image `%s'.", name);
        }
        static const uint8_t zero_sector[256] = {};
        for (long i = 0; i < bytes / 256; i++) {
            if (fwrite(zero_sector, 1, sizeof zero_sector, f) != sizeof zero_sector) {
                log_error(create_log, "Cannot seek to end of disk image `%s'.", name);
                result = -1;
                break;
            }
        }
    }
    // Buffered data may fail to reach the disk only at the close, so its result counts. The close
    // stands first in the condition so that it also runs after an earlier failure, which is then
    // not logged twice.
    if (fclose(f) != 0 && result == 0) {
        log_error(create_log, "Cannot create disk image `%s'.", name);
        result = -1;
    }
    return result;
}

// Sets up the G64 and probe code as well; the "Disk Create" channel is opened separately by
// fsimage_create_init.
void fsimage_init(void)
{
    if (fsimage_log == LOG_CHANNEL_NONE) {
        fsimage_log = log_open("Filesystem Image");
    }
    fsimage_gcr_init();
    fsimage_probe_init();
}

void fsimage_create_init(void)
{
    if (create_log == LOG_CHANNEL_NONE) {
        create_log = log_open("Disk Create");
    }
}

// Gives LOG_CHANNEL_NONE until fsimage_create_init has run.
int fsimage_create_log_channel(void) { return create_log; }
