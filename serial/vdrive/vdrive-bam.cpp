/*
 * The virtual drive's block availability map: reading and writing the BAM
 * blocks of each format, the track entries (a free count and a bitmap,
 * 1 = free), allocation outward from the directory track, chain claiming for
 * validate, blocks free, and the fresh BAM of the format command.
 *
 * BAM blocks per format (the order of Vdrive::bam):
 *   1541, 2040  18/0                    tracks 1-35 at 4*t, 36-40 at 4*t+48
 *   1571        18/0, 53/0              36-70: count at $DD+t-36, bitmap at block 1 + 3*(t-36)
 *   1581        40/0, 40/1, 40/2        6-byte entries at 16 of blocks 1 and 2
 *   8050        39/0, 38/0, 38/3        5-byte entries at 6 of blocks 1 and 2
 *   8250        39/0, 38/0, 38/3, 38/6, 38/9
 *
 * --- track entries
 * --- reading and writing
 * --- allocation
 * --- new BAM and disk ID
 */
#include <cstring>

#include "core/log.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/vdrive.h"

// --- track entries

struct BamRange {
    // The block member is an index into the 256-byte blocks of Vdrive::bam, in the order
    // bam_blocks lists them, not a sector number.
    unsigned int block, low, high; // tracks low .. high - 1
};

// After the six header bytes a block has room for 50 entries: 6 + 50 * 5 = 256. The bounds here
// must agree with the low and high bytes vdrive_bam_create puts into the block headers.
static const BamRange ranges_8050[] = {{1, 1, 51}, {2, 51, 78}};
static const BamRange ranges_8250[] = {{1, 1, 51}, {2, 51, 101}, {3, 101, 151}, {4, 151, 155}};

// Free count and bitmap of a track; false when the track has no entry.
static bool track_location(int format, uint8_t *bam, unsigned int track, uint8_t **count, uint8_t **bitmap,
                           unsigned int *bitmap_bytes)
{
    // Track 0 is refused first: 4 * 0 would point at the link bytes, and the unsigned track - 1
    // further down would wrap.
    if (track < 1) {
        return false;
    }
    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_2040:
    case VDRIVE_FORMAT_1571:
        *bitmap_bytes = 3;
        // Track 18, for example, has its count at 72 and its bitmap at 73 to 75.
        if (track <= 35) {
            *count = bam + 4 * track;
            *bitmap = *count + 1;
            return true;
        }
        // On the second side the count and the bitmap lie in different blocks, so the bitmap is
        // not at count + 1. Track 53 has its count at $DD + 17 = $EE and its bitmap at 256 + 51 =
        // 307.
        if (format == VDRIVE_FORMAT_1571 && track <= 70) {
            *count = bam + 0xdd + (track - 36);
            *bitmap = bam + 256 + 3 * (track - 36);
            return true;
        }
        // Track 36 lands at 4 * 36 + 48 = $C0. The 2040 has no entries here and drops to the false
        // below.
        if (format == VDRIVE_FORMAT_1541 && track <= 40) {
            *count = bam + 4 * track + 48;
            *bitmap = *count + 1;
            return true;
        }
        return false;
    case VDRIVE_FORMAT_1581:
        *bitmap_bytes = 5;
        // Forty entries of six bytes fill each block from 16 to 255; track 41 is the first one of
        // the second block.
        if (track <= 40) {
            *count = bam + 256 + 16 + 6 * (track - 1);
        } else if (track <= 80) {
            *count = bam + 512 + 16 + 6 * (track - 41);
        } else {
            return false;
        }
        *bitmap = *count + 1;
        return true;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250: {
        *bitmap_bytes = 4;
        const BamRange *ranges = format == VDRIVE_FORMAT_8050 ? ranges_8050 : ranges_8250;
        unsigned int n = format == VDRIVE_FORMAT_8050 ? 2 : 4;
        for (unsigned int i = 0; i < n; i++) {
            // Track 60 of an 8050 falls into the second range: 512 + 6 + 5 * 9 = 563.
            if (track >= ranges[i].low && track < ranges[i].high) {
                *count = bam + 256 * ranges[i].block + 6 + 5 * (track - ranges[i].low);
                *bitmap = *count + 1;
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// The result points into the given map, so a write through it changes that map. It is null when
// the format has no entry for the track.
uint8_t *vdrive_bam_track_entry(int format, uint8_t *bam, unsigned int track)
{
    uint8_t *count, *bitmap;
    unsigned int bytes;
    if (!track_location(format, bam, track, &count, &bitmap, &bytes)) {
        return nullptr;
    }
    return count;
}

// Tests and claims in one step: 1 means the sector was free and is now used. 0 stands both for a
// sector already used and for one outside the map, so a caller that must tell them apart checks
// the sector first.
int vdrive_bam_allocate(int format, uint8_t *bam, unsigned int track, unsigned int sector)
{
    uint8_t *count, *bitmap;
    unsigned int bytes;
    // This bounds the bitmap bytes only, not the length of the track: sector 23 still fits three
    // bytes where a track has 17 sectors.
    if (!track_location(format, bam, track, &count, &bitmap, &bytes) || sector / 8 >= bytes) {
        return 0;
    }
    // The lowest bit is the lowest sector: sector 17 is bit 1 of byte 2.
    uint8_t bit = static_cast<uint8_t>(1u << (sector % 8));
    if ((bitmap[sector / 8] & bit) == 0) {
        return 0;
    }
    bitmap[sector / 8] &= static_cast<uint8_t>(~bit);
    // a count that disagrees with its bitmap (0 with free bits) does not wrap
    if (*count > 0) {
        (*count)--;
    }
    return 1;
}

// The reverse of vdrive_bam_allocate. A sector that is free already gives 0 and leaves the count
// alone, so freeing it twice does not count it twice.
int vdrive_bam_free(int format, uint8_t *bam, unsigned int track, unsigned int sector)
{
    uint8_t *count, *bitmap;
    unsigned int bytes;
    if (!track_location(format, bam, track, &count, &bitmap, &bytes) || sector / 8 >= bytes) {
        return 0;
    }
    uint8_t bit = static_cast<uint8_t>(1u << (sector % 8));
    if ((bitmap[sector / 8] & bit) != 0) {
        return 0;
    }
    bitmap[sector / 8] |= bit;
    // The count stays at 255 rather than wrapping to 0.
    if (*count < 0xff) {
        (*count)++;
    }
    return 1;
}

// Three answers: 1 free, 0 used, -1 for a sector outside the map. Since -1 is also true in a
// condition, compare with 1 or test for greater than 0.
int vdrive_bam_is_free(Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    uint8_t *count, *bitmap;
    unsigned int bytes;
    if (!track_location(vdrive->format, vdrive->bam, track, &count, &bitmap, &bytes) || sector / 8 >= bytes) {
        return -1;
    }
    return (bitmap[sector / 8] >> (sector % 8)) & 1;
}

// --- reading and writing

struct BamBlock {
    unsigned int track, sector;
};

// The position in this list fixes the place in memory: entry i is kept at bam + 256 * i, which
// track_location relies on. The caller's array needs room for five entries; 0 means an unknown
// format.
static unsigned int bam_blocks(int format, BamBlock *blocks)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_2040:
        blocks[0] = {18, 0};
        return 1;
    case VDRIVE_FORMAT_1571:
        blocks[0] = {18, 0};
        blocks[1] = {53, 0};
        return 2;
    case VDRIVE_FORMAT_1581:
        blocks[0] = {40, 0};
        blocks[1] = {40, 1};
        blocks[2] = {40, 2};
        return 3;
    case VDRIVE_FORMAT_8050:
        blocks[0] = {39, 0};
        blocks[1] = {38, 0};
        blocks[2] = {38, 3};
        return 3;
    case VDRIVE_FORMAT_8250:
        blocks[0] = {39, 0};
        blocks[1] = {38, 0};
        blocks[2] = {38, 3};
        blocks[3] = {38, 6};
        blocks[4] = {38, 9};
        return 5;
    default:
        return 0;
    }
}

// Stops at the first block that fails, by which time the blocks before it have already replaced
// their copies in memory.
int vdrive_bam_read(Vdrive *vdrive)
{
    BamBlock blocks[5];
    unsigned int n = bam_blocks(vdrive->format, blocks);
    if (n == 0 || vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    for (unsigned int i = 0; i < n; i++) {
        int result = diskimage_read_sector(vdrive->image, vdrive->bam + 256 * i, blocks[i].track, blocks[i].sector);
        // A positive result is an error number and is passed on as it is; a negative one has no
        // number of its own and becomes VDRIVE_NOT_READY.
        if (result > 0) {
            return result;
        }
        if (result < 0) {
            return VDRIVE_NOT_READY;
        }
    }
    return 0;
}

// Whatever was changed in the map in memory and not yet written is replaced by what the image
// holds.
int vdrive_bam_reread(unsigned int unit)
{
    Vdrive *vdrive = attach_get_vdrive(unit);
    if (vdrive == nullptr) {
        return -1;
    }
    return vdrive_bam_read(vdrive);
}

int vdrive_bam_write(Vdrive *vdrive)
{
    BamBlock blocks[5];
    unsigned int n = bam_blocks(vdrive->format, blocks);
    if (n == 0 || vdrive->image == nullptr) {
        return -1;
    }
    int result = 0;
    for (unsigned int i = 0; i < n; i++) {
        // A failed block does not stop the others from being written. The results are merged bit
        // by bit, so only zero or nonzero is meaningful, not the exact value.
        result |= diskimage_write_sector(vdrive->image, vdrive->bam + 256 * i, blocks[i].track, blocks[i].sector);
    }
    return result;
}

// --- allocation

static int sectors_on(const Vdrive *vdrive, unsigned int track)
{
    // A track the format does not have counts as zero sectors, so loops over it simply do not run.
    int n = vdrive_sectors_on_track(vdrive->format, track);
    return n > 0 ? n : 0;
}

// A block of the BAM itself, which a BAM from another tool may show free.
static bool is_bam_block(int format, unsigned int track, unsigned int sector)
{
    BamBlock blocks[5];
    unsigned int n = bam_blocks(format, blocks);
    for (unsigned int i = 0; i < n; i++) {
        if (blocks[i].track == track && blocks[i].sector == sector) {
            return true;
        }
    }
    return false;
}

// The lowest free sector of the track, allocated; -1 when none.
static int take_on_track(Vdrive *vdrive, uint8_t *bam, unsigned int track)
{
    int n = sectors_on(vdrive, track);
    for (int s = 0; s < n; s++) {
        // Must come before the allocation, or a file could be given the sector that holds the map
        // and overwrite it.
        if (is_bam_block(vdrive->format, track, static_cast<unsigned int>(s))) {
            continue;
        }
        if (vdrive_bam_allocate(vdrive->format, bam, track, static_cast<unsigned int>(s))) {
            return s;
        }
    }
    return -1;
}

// Searches by distance from the directory track, the lower side first: from 18 the order is 17,
// 19, 16, 20. The directory track is never tried, as d starts at 1. On failure track and sector
// keep their old values.
int vdrive_bam_alloc_first_free(Vdrive *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector)
{
    int half = vdrive_disk_half(vdrive->format);
    int dir = vdrive->directory_track;
    for (int d = 1; d <= half; d++) {
        const int candidates[2] = {dir - d, dir + d};
        for (int t : candidates) {
            // The directory need not lie in the middle, so one side can run off the disk while the
            // other still has tracks to offer.
            if (t < 1 || t > vdrive->track_count) {
                continue;
            }
            int s = take_on_track(vdrive, bam, static_cast<unsigned int>(t));
            if (s >= 0) {
                *track = static_cast<unsigned int>(t);
                *sector = static_cast<unsigned int>(s);
                return 0;
            }
        }
    }
    return -1;
}

// Only the track is read on entry; the sector is purely a result, and each track is searched from
// sector 0. The caller's values change only on success.
int vdrive_bam_alloc_next_free(Vdrive *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector)
{
    const int dir = vdrive->directory_track;
    const int last = vdrive->track_count;
    const int from = static_cast<int>(*track);
    // From the directory track there is no side to continue on, so nothing is allocated.
    if (from == dir) {
        return -1;
    }
    // three runs of tracks: on from the current one, then each side of the directory
    struct Run {
        int first, last, step;
    };
    Run runs[3];
    // From track 20 with the directory on 18 and 35 tracks, the runs are 20 to 35, 19 to 35 and 17
    // down to 1. The second run passes over full tracks again, but also reaches those between the
    // directory and the start.
    if (from < dir) {
        runs[0] = {from, 1, -1};
        runs[1] = {dir - 1, 1, -1};
        runs[2] = {dir + 1, last, 1};
    } else {
        runs[0] = {from, last, 1};
        runs[1] = {dir + 1, last, 1};
        runs[2] = {dir - 1, 1, -1};
    }
    for (const Run &run : runs) {
        for (int t = run.first; run.step > 0 ? t <= run.last : t >= run.last; t += run.step) {
            if (t < 1 || t > last) {
                continue;
            }
            int s = take_on_track(vdrive, bam, static_cast<unsigned int>(t));
            if (s >= 0) {
                *track = static_cast<unsigned int>(t);
                *sector = static_cast<unsigned int>(s);
                return 0;
            }
        }
    }
    return -1;
}

// Expects a map in which the sectors of the chain are still free, as vdrive_command_validate
// prepares it. Two chains that share a sector fail at it with VDRIVE_NO_BLOCK. Sectors claimed
// before a failure stay claimed, so the caller has to restore the map. A start on track 0 is an
// empty chain and succeeds.
int vdrive_bam_claim_chain(Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    uint8_t block[256];
    // every claimed sector becomes used, so a cycle ends with 65 at its repeat
    while (track != 0) {
        if (!vdrive_sector_valid(vdrive, track, sector) || diskimage_check_sector(vdrive->image, track, sector) < 0) {
            // Set here, while the track and sector are known; the caller gets only the number.
            vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, track, sector);
            return VDRIVE_ILLEGAL_TRACK_SECTOR;
        }
        if (!vdrive_bam_allocate(vdrive->format, vdrive->bam, track, sector)) {
            vdrive_command_set_error(vdrive, VDRIVE_NO_BLOCK, track, sector);
            return VDRIVE_NO_BLOCK;
        }
        int result = vdrive_read_sector(vdrive, block, track, sector);
        if (result > 0) {
            return result;
        }
        if (result < 0) {
            return VDRIVE_NOT_READY;
        }
        // Bytes 0 and 1 link to the next sector. In the last one the track is 0, and byte 1 is
        // then not used as a sector.
        track = block[0];
        sector = block[1];
    }
    return 0;
}

// Zeroes counts and bitmaps only, so every sector reads as used while links, name and ID survive.
// The sectors that exist must then be freed one by one.
void vdrive_bam_clear_tracks(int format, uint8_t *bam)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
        memset(bam + 4, 0, 140);
        // Five entries of four bytes, tracks 36 to 40.
        memset(bam + 0xc0, 0, 0xd4 - 0xc0);
        break;
    case VDRIVE_FORMAT_2040:
        memset(bam + 4, 0, 140);
        break;
    case VDRIVE_FORMAT_1571:
        memset(bam + 4, 0, 140);
        // 35 counts in the first block, then 35 bitmaps of three bytes in the second.
        memset(bam + 0xdd, 0, 0x100 - 0xdd);
        memset(bam + 256, 0, 105);
        break;
    case VDRIVE_FORMAT_1581:
        memset(bam + 256 + 16, 0, 240);
        memset(bam + 512 + 16, 0, 240);
        break;
    case VDRIVE_FORMAT_8050:
        memset(bam + 256 + 6, 0, 250);
        memset(bam + 512 + 6, 0, 250);
        break;
    case VDRIVE_FORMAT_8250:
        for (unsigned int b = 1; b <= 4; b++) {
            memset(bam + 256 * b + 6, 0, 250);
        }
        break;
    default:
        break;
    }
}

// Adds up the stored counts and does not look at the bitmaps.
int vdrive_bam_free_blocks(Vdrive *vdrive)
{
    int blocks = 0;
    for (int t = 1; t <= vdrive->track_count; t++) {
        if (t == vdrive->directory_track) {
            continue;
        }
        // Track 18 + 35 = 53 holds the second BAM block and is left out like the directory track.
        if (vdrive->format == VDRIVE_FORMAT_1571 && t == vdrive->directory_track + 35) {
            continue;
        }
        uint8_t *count = vdrive_bam_track_entry(vdrive->format, vdrive->bam, static_cast<unsigned int>(t));
        if (count != nullptr) {
            blocks += *count;
        }
    }
    return blocks;
}

// --- new BAM and disk ID

// Name (at most 16 bytes, to a zero byte) and ID (at most 2) into block 0.
static void put_name_and_id(Vdrive *vdrive, const uint8_t *name, const uint8_t *id)
{
    // No padding is added here: the caller fills the field with $A0 first, and a short name leaves
    // the rest of that fill in place.
    for (unsigned int i = 0; name != nullptr && i < 16 && name[i] != 0; i++) {
        vdrive->bam[vdrive->name_offset + i] = name[i];
    }
    for (unsigned int i = 0; id != nullptr && i < 2 && id[i] != 0; i++) {
        vdrive->bam[vdrive->id_offset + i] = id[i];
    }
}

// Builds the map in memory only, with every track entry at zero, so the whole disk reads as used.
// vdrive_command_format writes it out and lets the validate fill in the free sectors.
void vdrive_bam_create(Vdrive *vdrive, const uint8_t *name, const uint8_t *id)
{
    uint8_t *bam = vdrive->bam;
    memset(bam, 0, sizeof vdrive->bam);
    const int format = vdrive->format;
    if (format < 0 || format > VDRIVE_FORMAT_2040) {
        return;
    }
    if (format != VDRIVE_FORMAT_8050 && format != VDRIVE_FORMAT_8250) {
        bam[0] = static_cast<uint8_t>(vdrive->directory_track);
        bam[1] = static_cast<uint8_t>(vdrive->directory_sector);
        bam[2] = format == VDRIVE_FORMAT_1581 ? 'D' : 'A';
        if (format == VDRIVE_FORMAT_1571) {
            bam[3] = 0x80;
        }
        // The fill has to precede the name and ID, which are laid over it.
        memset(bam + vdrive->name_offset, 0xa0, format == VDRIVE_FORMAT_1581 ? 25 : 27);
        put_name_and_id(vdrive, name, id);
    }
    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_1571:
        bam[165] = '2';
        bam[166] = 'A';
        break;
    case VDRIVE_FORMAT_2040:
        bam[2] = 1;
        bam[164] = ' ';
        bam[165] = ' ';
        break;
    case VDRIVE_FORMAT_1581: {
        bam[25] = '3';
        bam[26] = 'D';
        // The ID is copied from block 0, so put_name_and_id must have run by now. The first block
        // links to 40/2 and the second ends the chain.
        const uint8_t b1[7] = {40, 2, 'D', 0xbb, bam[22], bam[23], 0xc0};
        const uint8_t b2[7] = {0, 0xff, 'D', 0xbb, bam[22], bam[23], 0xc0};
        memcpy(bam + 256, b1, 7);
        memcpy(bam + 512, b2, 7);
        break;
    }
    default: { // 8050, 8250
        bam[0] = 38;
        bam[1] = 0;
        bam[2] = 'C';
        memset(bam + vdrive->name_offset, 0xa0, 27);
        put_name_and_id(vdrive, name, id);
        bam[27] = '2';
        bam[28] = 'C';
        auto header = [bam](unsigned int block, uint8_t t, uint8_t s, uint8_t low, uint8_t high) {
            uint8_t *b = bam + 256 * block;
            b[0] = t;
            b[1] = s;
            b[2] = 'C';
            b[4] = low;
            b[5] = high;
        };
        // The links run from 39/0 through 38/0 and 38/3 to the directory at 39/1, so one walk from
        // 39/0 reaches the BAM blocks and the directory. The high byte is one past the last track,
        // as in BamRange.
        header(1, 38, 3, 1, 51);
        if (format == VDRIVE_FORMAT_8050) {
            header(2, 39, 1, 51, 78);
        } else {
            header(2, 38, 6, 51, 101);
            header(3, 38, 9, 101, 151);
            header(4, 39, 1, 151, 155);
        }
        break;
    }
    }
}

// Takes the ID from the map in memory, not from the image, and stores exactly two bytes with no
// terminator.
int vdrive_bam_get_disk_id(unsigned int unit, uint8_t *id)
{
    Vdrive *vdrive = (unit >= 8 && unit <= 11) ? attach_get_vdrive(unit) : nullptr;
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    memcpy(id, vdrive->bam + vdrive->id_offset, 2);
    return 0;
}

// Changes the map in memory only; the image gets the new ID when vdrive_bam_write next runs.
int vdrive_bam_set_disk_id(unsigned int unit, const uint8_t *id)
{
    Vdrive *vdrive = (unit >= 8 && unit <= 11) ? attach_get_vdrive(unit) : nullptr;
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    memcpy(vdrive->bam + vdrive->id_offset, id, 2);
    return 0;
}
