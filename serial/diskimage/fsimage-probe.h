/*
 * Disk image type detection: the format of an opened file from its size
 * and, for X64 and G64, its header. Sets the image's type and track count
 * and loads the error information of D64 and D71 files.
 */
#pragma once

struct DiskImage;

// 0 when a probe recognised the file, -1 when none did.
int fsimage_probe(DiskImage *image);

// Each gives 1 when it recognised the file, else 0.
int fsimage_probe_d64(DiskImage *image);
int fsimage_probe_d67(DiskImage *image);
int fsimage_probe_d71(DiskImage *image);
int fsimage_probe_d81(DiskImage *image);
int fsimage_probe_d80(DiskImage *image);
int fsimage_probe_d82(DiskImage *image);
int fsimage_probe_g64(DiskImage *image);
int fsimage_probe_x64(DiskImage *image);

void fsimage_probe_log_recognised(const DiskImage *image, const char *format_name);
// -1 with "Cannot read block %d." when count is below expected.
int fsimage_probe_check_blocks(int count, int expected);

void fsimage_probe_init(void);
