/*
 * Disk image access: one record per open image (D64, D67, D71, D80, D81,
 * D82, G64, X64 in a host file, or a real drive on unit 8), sector and GCR
 * track access, and the disk geometry of the Commodore drive families.
 *
 * Sector reads give 0, a CBM DOS error number (20 to 29 from the image's
 * error information, 66 for a track or sector outside the image, 74 when no
 * file is open) or -1; writes give 0 or -1 and never change anything else
 * in the file when they fail.
 */
#pragma once

#include <cstdint>
#include <cstdio>

struct FsImage;
struct GcrImage;

enum DiskImageDevice {
    DISK_IMAGE_DEVICE_FS = 0,
    DISK_IMAGE_DEVICE_REAL = 1,
};

// The drive model numbers, but X64 and G64.
enum DiskImageType {
    DISK_IMAGE_TYPE_X64 = 0,
    DISK_IMAGE_TYPE_G64 = 100,
    DISK_IMAGE_TYPE_D64 = 1541,
    DISK_IMAGE_TYPE_D71 = 1571,
    DISK_IMAGE_TYPE_D81 = 1581,
    DISK_IMAGE_TYPE_D67 = 2040,
    DISK_IMAGE_TYPE_D80 = 8050,
    DISK_IMAGE_TYPE_D82 = 8250,
};

struct DiskImage {
    FsImage *media;  // the host file; null for a real drive
    int read_only;   // nonzero: every write is refused
    int device;      // DiskImageDevice
    int type;        // DiskImageType, set when the file is opened
    int tracks;      // set when the file is opened
    GcrImage *gcr;   // the raw disk of the true drive holding a G64, or null
};

// --- geometry

// Zone 0..3 of track index + 1 (0..41, 0..69); the index is not checked.
unsigned int diskimage_speed_map_1541(unsigned int index);
unsigned int diskimage_speed_map_1571(unsigned int index);
// 0, with a log line, for a track beyond the table or an unknown type.
unsigned int diskimage_sectors_per_track(unsigned int type, unsigned int track);
// The linear sector number, or -1 outside the image.
int diskimage_sector_index(const DiskImage *image, unsigned int track, unsigned int sector);
// The sector index for a host file, 0 for any other device.
int diskimage_check_sector(const DiskImage *image, unsigned int track, unsigned int sector);

// --- medium and life cycle

DiskImage *diskimage_new(void);
void diskimage_free(DiskImage *image);
void diskimage_media_create(DiskImage *image);
void diskimage_media_destroy(DiskImage *image);
int diskimage_open(DiskImage *image);
int diskimage_close(DiskImage *image);
// The image keeps the heap name it is given and frees it.
void diskimage_set_file_name(DiskImage *image, char *name);
const char *diskimage_get_file_name(const DiskImage *image);
void diskimage_fsimage_name_set(DiskImage *image, char *name);
FILE *diskimage_fsimage_fd(const DiskImage *image);
int diskimage_create_image(const char *name, int type);

// --- sectors and tracks

int diskimage_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector);
int diskimage_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                           unsigned int sector);
// Tests only: called after each sector that reached a host file (null: none).
void diskimage_set_sector_written_hook(void (*hook)(void *context), void *context);
int diskimage_write_gcr_track(DiskImage *image, unsigned int track, unsigned int length,
                              const uint8_t *zone_map, const uint8_t *track_data);
int diskimage_read_gcr_image(DiskImage *image);

// --- messages and start-up

void diskimage_attach_log(const DiskImage *image, int channel, unsigned int unit, const char *type_name);
void diskimage_detach_log(const DiskImage *image, int channel, unsigned int unit, const char *type_name);

// The disk images have no settings or options of their own.
int diskimage_resources_init(void);
int diskimage_cmdline_options_init(void);
void diskimage_init(void);

// The create-image entry of the user interface and the virtual drive: type
// 1531 makes a blank TAP, every other type a blank disk image.
int image_create(const char *name, int type);
