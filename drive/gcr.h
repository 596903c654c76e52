/*
 * GCR codec and the raw GCR disk of a drive.
 *
 * The 1541 family writes every 4-bit nibble as a 5-bit code with no more
 * than two 0 bits in a row, so that ten or more 1 bits (SYNC) can mark the
 * start of a block. A sector on the disk is SYNC, the 8-byte header block
 * (ID $08, checksum, sector, track, ID2, ID1, $0F, $0F), a gap, SYNC, the
 * 260-byte data block (ID $07, 256 data bytes, checksum, $00, $00) and a
 * second gap. A track is a ring: every search and every block wraps from the
 * end of the track to its start.
 *
 * The codec never reads or writes outside [track start, track start + size).
 */
#pragma once

#include <cstdint>

constexpr unsigned int GCR_NUM_TRACKS = 70;
constexpr unsigned int GCR_MAX_TRACK_SIZE = 7928;
// One sector in GCR: SYNC, header, gap, SYNC, data block, gap.
constexpr unsigned int GCR_SECTOR_SIZE = 360;
// The raw data block: ID, 256 bytes, checksum, two $00.
constexpr unsigned int GCR_RAW_SECTOR_SIZE = 260;
// The data block in GCR: 65 groups of 4 bytes in 5.
constexpr unsigned int GCR_DATA_BLOCK_SIZE = 325;

constexpr uint8_t GCR_HEADER_BLOCK_ID = 0x08;
constexpr uint8_t GCR_DATA_BLOCK_ID = 0x07;

// The raw disk of one drive. Whole track t (1..70) is buffer t - 1; only
// its first track_size[t - 1] bytes are on the disk. speed_zone holds the
// zone (0..3) of every byte, as G64 images carry it.
struct GcrImage {
    uint8_t data[GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE];
    uint8_t speed_zone[GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE];
    uint32_t track_size[GCR_NUM_TRACKS];
};

// Bytes per track by speed zone 0..3.
extern const unsigned int gcr_track_sizes[4];
extern const uint8_t gcr_nibble_to_gcr[16];
// Codes that are no GCR code decode to 0.
extern const uint8_t gcr_gcr_to_nibble[32];

// --- life cycle

// Zeroed; running out of memory ends the program.
GcrImage *gcr_create_image(void);
void gcr_destroy_image(GcrImage *image);

// --- groups

// Four bytes into five GCR bytes, high nibble first, most significant bit first.
void gcr_convert_4bytes_to_gcr(const uint8_t *source, uint8_t *dest);
void gcr_convert_gcr_to_4bytes(const uint8_t *source, uint8_t *dest);

// --- sectors

// The 360 GCR bytes of one sector from its 260-byte raw data block. The
// error code gives the header variants: 20 header ID $FF, 27 header checksum
// inverted, 29 first ID byte inverted (with a checksum that matches it).
// Codes 22 and 23 live in the raw block, which the caller prepares.
void gcr_convert_sector_to_gcr(const uint8_t *buffer, uint8_t *dest, unsigned int track,
                               unsigned int sector, uint8_t id1, uint8_t id2, int error_code);
// Decodes 325 GCR bytes from position into the 260-byte raw block,
// wrapping at the end of the track.
void gcr_convert_gcr_to_sector(uint8_t *buffer, const uint8_t *position, const uint8_t *track_start,
                               unsigned int track_size);

// The position just behind the header of track/sector, or null.
uint8_t *gcr_find_sector_header(unsigned int track, unsigned int sector, uint8_t *track_start,
                                unsigned int track_size);
// The first byte after the next SYNC from position, or null when no SYNC
// begins within 500 bytes.
uint8_t *gcr_find_sync(uint8_t *position, uint8_t *track_start, unsigned int track_size);

// 0 with the sector's 256 data bytes, or -1 (no header, no SYNC behind it,
// or a data block ID other than $07). The checksum is not verified.
int gcr_read_sector(const uint8_t *track_start, unsigned int track_size, uint8_t *buffer,
                    unsigned int track, unsigned int sector);
// Replaces the sector's data block in place; 0, or -1 when it is not found.
int gcr_write_sector(uint8_t *track_start, unsigned int track_size, const uint8_t *buffer,
                     unsigned int track, unsigned int sector);
