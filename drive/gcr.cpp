/*
 * GCR codec.
 *
 * --- tables
 * --- groups
 * --- sectors
 * --- searching a track
 */
#include "drive/gcr.h"

#include <cstring>

#include "core/lib.h"

// --- tables

const unsigned int gcr_track_sizes[4] = {6250, 6666, 7142, 7692};

// Turns four bits into a five-bit code with no more than two 0 bits in a row, even across
// neighbouring codes.
const uint8_t gcr_nibble_to_gcr[16] = {
    0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
    0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15,
};

// The inverse of the table above: nibble 0 becomes 0x0a, and entry 0x0a gives 0 back. Codes that
// no nibble produces also give 0, so bad GCR is decoded without an error.
const uint8_t gcr_gcr_to_nibble[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 1, 0, 12, 4, 5,
    0, 0, 2, 3, 0, 15, 6, 7, 0, 9, 10, 11, 0, 13, 14, 0,
};

GcrImage *gcr_create_image(void)
{
    return static_cast<GcrImage *>(mem_alloc_zeroed(1, sizeof(GcrImage)));
}

void gcr_destroy_image(GcrImage *image) { mem_free(image); }

// --- groups

void gcr_convert_4bytes_to_gcr(const uint8_t *source, uint8_t *dest)
{
    // Collects eight five-bit codes into 40 bits, the first nibble ending up highest. Four zero
    // bytes become 0x52 0x94 0xa5 0x29 0x4a.
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits = (bits << 10) | (static_cast<uint64_t>(gcr_nibble_to_gcr[source[i] >> 4]) << 5)
               | gcr_nibble_to_gcr[source[i] & 0x0f];
    }
    // The last code sits in the lowest bits, so the output is filled from its end.
    for (int i = 4; i >= 0; i--) {
        dest[i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
}

void gcr_convert_gcr_to_4bytes(const uint8_t *source, uint8_t *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++) {
        bits = (bits << 8) | source[i];
    }
    // Runs backwards for the same reason: the lowest ten bits belong to the fourth byte.
    for (int i = 3; i >= 0; i--) {
        uint8_t low = gcr_gcr_to_nibble[bits & 0x1f];
        uint8_t high = gcr_gcr_to_nibble[(bits >> 5) & 0x1f];
        dest[i] = static_cast<uint8_t>((high << 4) | low);
        bits >>= 10;
    }
}

// --- sectors

void gcr_convert_sector_to_gcr(const uint8_t *buffer, uint8_t *dest, unsigned int track,
                               unsigned int sector, uint8_t id1, uint8_t id2, int error_code)
{
    uint8_t header[8];
    // Error 29 changes the ID before the checksum is formed, so the header is sound but names
    // another disk. Error 27 inverts the checksum alone, afterwards.
    if (error_code == 29) {
        id1 ^= 0xff;
    }
    header[0] = error_code == 20 ? 0xff : GCR_HEADER_BLOCK_ID;
    // For track 18, sector 0 and the ID bytes 0x41 and 0x42 this gives 0x12 ^ 0x41 ^ 0x42 = 0x11.
    header[1] = static_cast<uint8_t>(track ^ sector ^ id1 ^ id2);
    if (error_code == 27) {
        header[1] ^= 0xff;
    }
    header[2] = static_cast<uint8_t>(sector);
    header[3] = static_cast<uint8_t>(track);
    header[4] = id2;
    header[5] = id1;
    header[6] = 0x0f;
    header[7] = 0x0f;

    // The layout is 5 bytes of sync, 10 of header, 9 of gap, 5 of sync, 325 of data and 6 of gap:
    // 360 bytes, all of which dest must have room for.
    memset(dest, 0xff, 5);
    gcr_convert_4bytes_to_gcr(header, dest + 5);
    gcr_convert_4bytes_to_gcr(header + 4, dest + 10);
    memset(dest + 15, 0x55, 9);
    memset(dest + 24, 0xff, 5);
    for (unsigned int i = 0; i < GCR_RAW_SECTOR_SIZE / 4; i++) {
        gcr_convert_4bytes_to_gcr(buffer + 4 * i, dest + 29 + 5 * i);
    }
    memset(dest + 29 + GCR_DATA_BLOCK_SIZE, 0x55, 6);
}

void gcr_convert_gcr_to_sector(uint8_t *buffer, const uint8_t *position, const uint8_t *track_start,
                               unsigned int track_size)
{
    // The track is a ring: a block that begins near its end goes on at its first byte, so the
    // position is kept as an index that can wrap.
    size_t pos = static_cast<size_t>(position - track_start);
    for (unsigned int group = 0; group < GCR_RAW_SECTOR_SIZE / 4; group++) {
        uint8_t gcr[5];
        for (int i = 0; i < 5; i++) {
            gcr[i] = track_start[pos];
            if (++pos >= track_size) {
                pos = 0;
            }
        }
        gcr_convert_gcr_to_4bytes(gcr, buffer + 4 * group);
    }
}

// --- searching a track

uint8_t *gcr_find_sector_header(unsigned int track, unsigned int sector, uint8_t *track_start,
                                unsigned int track_size)
{
    if (track_size == 0) {
        return nullptr;
    }
    size_t pos = 0;
    bool wrapped = false;
    unsigned int sync_count = 0;

    // A wrap ends the search only after the header in hand is tested, so a header lying across the
    // track's end is still found.
    while (!wrapped) {
        // to the next SYNC; this scan stops at the end of the track
        while (track_start[pos] != 0xff) {
            if (++pos >= track_size) {
                return nullptr;
            }
        }
        while (track_start[pos] == 0xff) {
            if (++pos >= track_size) {
                pos = 0;
                wrapped = true;
            }
            // Counts the sync bytes of the whole search, so a track of nothing but 0xff ends with
            // null instead of going round forever.
            if (++sync_count >= track_size) {
                return nullptr;
            }
        }
        uint8_t gcr[5];
        for (int i = 0; i < 5; i++) {
            gcr[i] = track_start[pos];
            if (++pos >= track_size) {
                pos = 0;
                wrapped = true;
            }
        }
        uint8_t header[4];
        gcr_convert_gcr_to_4bytes(gcr, header);
        // Only the block ID, sector and track are compared. The result points just behind the
        // first five header bytes, so the next sync from there is that of the data block.
        if (header[0] == GCR_HEADER_BLOCK_ID && header[2] == sector && header[3] == track) {
            return track_start + pos;
        }
    }
    return nullptr;
}

uint8_t *gcr_find_sync(uint8_t *position, uint8_t *track_start, unsigned int track_size)
{
    if (track_size == 0) {
        return nullptr;
    }
    size_t pos = static_cast<size_t>(position - track_start);
    if (pos >= track_size) {
        return nullptr;
    }
    unsigned int count = 0;
    while (track_start[pos] != 0xff) {
        // Gives up when no sync starts within 500 bytes. After a header found in a freshly encoded
        // sector only 14 bytes come before the data sync.
        if (++count >= 500) {
            return nullptr;
        }
        if (++pos >= track_size) {
            pos = 0;
        }
    }
    // bounded by the track, so a ring of $FF cannot keep it going
    count = 0;
    while (track_start[pos] == 0xff) {
        if (++count > track_size) {
            return nullptr;
        }
        if (++pos >= track_size) {
            pos = 0;
        }
    }
    // The first byte after the sync, where the GCR groups of the block begin.
    return track_start + pos;
}

int gcr_read_sector(const uint8_t *track_start, unsigned int track_size, uint8_t *buffer,
                    unsigned int track, unsigned int sector)
{
    // the searches only read; they take a writable pointer as the write path does
    uint8_t *start = const_cast<uint8_t *>(track_start);
    uint8_t *header = gcr_find_sector_header(track, sector, start, track_size);
    if (header == nullptr) {
        return -1;
    }
    uint8_t *data = gcr_find_sync(header, start, track_size);
    if (data == nullptr) {
        return -1;
    }
    uint8_t raw[GCR_RAW_SECTOR_SIZE];
    gcr_convert_gcr_to_sector(raw, data, track_start, track_size);
    if (raw[0] != GCR_DATA_BLOCK_ID) {
        return -1;
    }
    // Copied only after every test has passed, so a failed read leaves the caller's buffer as it
    // was.
    memcpy(buffer, raw + 1, 256);
    return 0;
}

int gcr_write_sector(uint8_t *track_start, unsigned int track_size, const uint8_t *buffer,
                     unsigned int track, unsigned int sector)
{
    // The header and both syncs stay as they are; only the data block is replaced. If either
    // search fails, the track is unchanged.
    uint8_t *header = gcr_find_sector_header(track, sector, track_start, track_size);
    if (header == nullptr) {
        return -1;
    }
    uint8_t *data = gcr_find_sync(header, track_start, track_size);
    if (data == nullptr) {
        return -1;
    }
    uint8_t raw[GCR_RAW_SECTOR_SIZE];
    raw[0] = GCR_DATA_BLOCK_ID;
    memcpy(raw + 1, buffer, 256);
    uint8_t checksum = 0;
    for (int i = 0; i < 256; i++) {
        checksum ^= buffer[i];
    }
    raw[257] = checksum;
    raw[258] = 0;
    raw[259] = 0;

    // Written byte by byte, because the block may run over the track's end and continue at its
    // start, just as gcr_convert_gcr_to_sector reads it.
    size_t pos = static_cast<size_t>(data - track_start);
    for (unsigned int group = 0; group < GCR_RAW_SECTOR_SIZE / 4; group++) {
        uint8_t gcr[5];
        gcr_convert_4bytes_to_gcr(raw + 4 * group, gcr);
        for (int i = 0; i < 5; i++) {
            track_start[pos] = gcr[i];
            if (++pos >= track_size) {
                pos = 0;
            }
        }
    }
    return 0;
}
