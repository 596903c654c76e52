/*
 * The host-file medium of a disk image: opening it (through compressed-file
 * access, so a gzipped image is packed again on close), 256-byte sectors at
 * the offset the format gives, the per-sector error information of D64 and
 * D71 files as CBM DOS errors, and blank image files of every type.
 */
#pragma once

#include <cstdint>
#include <cstdio>

struct DiskImage;

// One byte per sector of the largest image (D82).
constexpr unsigned int DISK_ERROR_INFO_SIZE = 4166;
// The header in front of the D64 data of an X64.
constexpr unsigned int X64_HEADER_LENGTH = 64;

struct G64Cache;

struct FsImage {
    FILE *fd;             // the open file, or null
    char *name;           // owned, freed with the record
    uint8_t *error_info;  // DISK_ERROR_INFO_SIZE bytes, or null
    G64Cache *gcr_cache;  // a G64's tables and last track read, while it is open
};

void fsimage_media_create(DiskImage *image);
void fsimage_media_destroy(DiskImage *image);

void fsimage_set_file_name(DiskImage *image, char *name);
const char *fsimage_get_file_name(const DiskImage *image);
FILE *fsimage_get_file_handle(const DiskImage *image);

uint8_t *fsimage_error_info_create(FsImage *media);
void fsimage_error_info_destroy(FsImage *media);

int fsimage_open(DiskImage *image);
int fsimage_close(DiskImage *image);
int fsimage_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector);
int fsimage_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                         unsigned int sector);
// The CBM DOS error of an error-information byte (0 for none).
int fsimage_error_info_to_dos(uint8_t code);

int fsimage_create(const char *name, int type);

void fsimage_init(void);
void fsimage_create_init(void);
// The channel "Disk Create".
int fsimage_create_log_channel(void);

// --- shared with the probes and the G64 code

// The file's length, or -1.
long fsimage_file_length(FILE *f);
// Reads length bytes at offset, the stream not moved; 0, or -1 on an error
// or a short read.
int fsimage_read_at(FILE *f, long offset, void *buffer, size_t length);
// Writes length bytes at offset and flushes. On failure the file is cut
// back to the size it had before, so a failed write never grows it.
int fsimage_write_at(FILE *f, long offset, const void *buffer, size_t length);
