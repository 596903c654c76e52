/*
 * G64 images: raw GCR tracks of a 1541 disk with their speed zones.
 *
 * Layout: "GCR-1541", version 0, the number of track entries (half-tracks,
 * 70 to 84), the maximum track size 7928, a table of 32-bit track offsets
 * and a table of 32-bit speed entries (a zone 0..3, or the offset of a map
 * of two bits per track byte). A track block is a 16-bit length and the
 * track bytes. Whole track t is entry 2 * (t - 1).
 */
#pragma once

#include <cstdint>
#include <cstdio>

struct DiskImage;
struct FsImage;

constexpr unsigned int G64_HEADER_LENGTH = 12;
constexpr unsigned int G64_ENTRIES_WRITTEN = 84;
constexpr unsigned int G64_BLANK_TRACKS = 42;
constexpr unsigned int G64_TRACK_BLOCK_SIZE = 7930;
constexpr unsigned int G64_BLANK_SIZE = 333744;

// Fills the image's GcrImage from the file; 0 or -1.
int fsimage_gcr_read_image(DiskImage *image);
// Track t (from 1) into a 7928-byte buffer; an absent track reads as 6250
// bytes of $FF. 0 or -1.
int fsimage_gcr_read_track(DiskImage *image, unsigned int track, uint8_t *buffer, unsigned int *size);
// zone_maps is the GcrImage zone map of all tracks, or null. The caller's
// data is not changed.
int fsimage_gcr_write_track(DiskImage *image, unsigned int track, unsigned int length,
                            const uint8_t *zone_maps, const uint8_t *track_data);
int fsimage_gcr_read_sector(DiskImage *image, uint8_t *buffer, unsigned int track, unsigned int sector);
int fsimage_gcr_write_sector(DiskImage *image, const uint8_t *buffer, unsigned int track,
                             unsigned int sector);
// Drops what is kept from the open file (at its close).
void fsimage_gcr_forget(FsImage *media);
// A blank formatted 42-track G64 into a newly created file.
int fsimage_create_gcr(FILE *new_file);

void fsimage_gcr_init(void);
