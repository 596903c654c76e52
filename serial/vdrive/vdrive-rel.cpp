/*
 * The virtual drive's relative files: fixed-length records over a chain of
 * data blocks, found through side sectors (and, on the 1581 and 8250, a
 * super side sector), in the CBM DOS layout.
 *
 * Record r (from 0) of length R starts at byte r*R of the file's data; data
 * block i is pointer i % 120 of side sector i / 120; six side sectors form a
 * group. An empty record is $FF and zeros; the last block's byte 1 is the
 * position of the last byte of the last complete record.
 *
 * A channel keeps the current record, the position inside it, the data
 * block in work and all side sectors. Everything read from the disk is
 * checked before use: the record length, the side-sector chain and numbers,
 * and every block pointer.
 *
 * --- formats
 * --- side sectors and blocks
 * --- growth
 * --- open and close
 * --- records
 */
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

// A side sector has 16 bytes of header and 120 track/sector pairs: 16 + 2 * 120 = 256.
constexpr unsigned int REL_POINTERS = 120;
constexpr unsigned int REL_GROUP = 6;
// Group pointers start at byte 3 of the super side sector, so the last pair, number 125, takes
// bytes 253 and 254 and stays inside the block.
constexpr unsigned int REL_MAX_GROUPS = 126;
// Marks p->end as not yet worked out. No real position can equal it, since a record has at most
// 254 bytes.
constexpr unsigned int REL_END_UNKNOWN = 0xffffffffu;

// --- formats

int vdrive_rel_max_blocks(int format)
{
    // The limits count side sectors as well as data, as file_size() does. With 706, for example,
    // 700 data blocks and their 6 side sectors fit exactly. The 0 for an unknown format makes
    // add_block() refuse every block as too large.
    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_1571:
    case VDRIVE_FORMAT_2040:
        return 706;
    case VDRIVE_FORMAT_1581:
        return 3026;
    case VDRIVE_FORMAT_8050:
        return 726;
    case VDRIVE_FORMAT_8250:
        return 4126;
    default:
        log_message(vdrive_rel_log, "Unknown disk type %i.  Cannot determine max REL size.", format);
        return 0;
    }
}

static bool has_super_side_sector(int format)
{
    // Decides in add_block() whether a file may go beyond one group, that is 6 * 120 = 720 data
    // blocks.
    switch (format) {
    case VDRIVE_FORMAT_1581:
    case VDRIVE_FORMAT_8250:
        return true;
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_1571:
    case VDRIVE_FORMAT_2040:
    case VDRIVE_FORMAT_8050:
        return false;
    default:
        log_message(vdrive_rel_log, "Unknown disk type %i.  Cannot determine if it supports super side sectors.",
                    format);
        return false;
    }
}

static bool image_read_only(const Vdrive *vdrive) { return vdrive->image != nullptr && vdrive->image->read_only; }

// --- side sectors and blocks

static uint8_t *side_sector(VdriveBuffer *p, unsigned int j) { return p->ss_blocks + 256 * j; }

static void free_tables(VdriveBuffer *p)
{
    // The pointers are nulled and the counts reset so that add_group() can build the tables anew
    // for the next file. The data block is not part of this; callers free p->data themselves.
    mem_free(p->ss_blocks);
    mem_free(p->ss_tracks);
    mem_free(p->ss_sectors);
    mem_free(p->ss_changed);
    mem_free(p->sss_block);
    mem_free(p->next_data);
    p->ss_blocks = p->ss_tracks = p->ss_sectors = p->ss_changed = p->sss_block = p->next_data = nullptr;
    p->ss_groups = 0;
    p->ss_count = 0;
}

// Room for one more group of six side sectors, cleared.
static void add_group(VdriveBuffer *p)
{
    unsigned int groups = p->ss_groups + 1;
    // Resizing can move the array, so a pointer taken from side_sector() before this call must not
    // be used after it.
    p->ss_blocks = static_cast<uint8_t *>(mem_resize(p->ss_blocks, groups * REL_GROUP * 256));
    p->ss_tracks = static_cast<uint8_t *>(mem_resize(p->ss_tracks, groups * REL_GROUP));
    p->ss_sectors = static_cast<uint8_t *>(mem_resize(p->ss_sectors, groups * REL_GROUP));
    p->ss_changed = static_cast<uint8_t *>(mem_resize(p->ss_changed, groups * REL_GROUP));
    memset(p->ss_blocks + p->ss_groups * REL_GROUP * 256, 0, REL_GROUP * 256);
    memset(p->ss_tracks + p->ss_groups * REL_GROUP, 0, REL_GROUP);
    memset(p->ss_sectors + p->ss_groups * REL_GROUP, 0, REL_GROUP);
    memset(p->ss_changed + p->ss_groups * REL_GROUP, 0, REL_GROUP);
    p->ss_groups = groups;
}

static void data_pointer(VdriveBuffer *p, unsigned int i, unsigned int *track, unsigned int *sector)
{
    // Example: block 250 is pointer 10 of side sector 2, at bytes 36 and 37.
    const uint8_t *ss = side_sector(p, i / REL_POINTERS);
    *track = ss[16 + 2 * (i % REL_POINTERS)];
    *sector = ss[17 + 2 * (i % REL_POINTERS)];
}

static int flush_block(Vdrive *vdrive, VdriveBuffer *p)
{
    // Bit 0 of flags means that data differs from the disk. The target is p->track and p->sector,
    // so this has to run before either those or the data change.
    if (p->flags & 1) {
        p->flags &= static_cast<uint8_t>(~1);
        if (vdrive_write_sector(vdrive, p->data, p->track, p->sector) < 0) {
            return -1;
        }
    }
    return 0;
}

// Data block i into data; -1 (66 set) when it cannot be read.
static int load_block(Vdrive *vdrive, VdriveBuffer *p, unsigned int i)
{
    // Callers go byte by byte, so most calls end here. The block in memory may also be newer than
    // the one on the disk.
    if (p->data_valid && p->data_index == i) {
        return 0;
    }
    flush_block(vdrive, p);
    // Invalid until the read has succeeded; otherwise a failed read could leave a half-filled
    // buffer that passes for the old block.
    p->data_valid = 0;
    // Beyond data_blocks there is no pointer to follow, and the side sector looked up might lie
    // outside the allocated tables.
    if (i >= p->data_blocks) {
        return -1;
    }
    unsigned int track, sector;
    data_pointer(p, i, &track, &sector);
    if (vdrive_read_sector(vdrive, p->data, track, sector) != 0) {
        log_error(vdrive_rel_log, "Cannot read track %i sector %i.", static_cast<int>(track), static_cast<int>(sector));
        vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, track, sector);
        return -1;
    }
    p->track = track;
    p->sector = sector;
    p->data_index = i;
    p->data_valid = 1;
    return 0;
}

static int get_byte(Vdrive *vdrive, VdriveBuffer *p, unsigned long offset, uint8_t *byte)
{
    // Each block carries 254 file bytes after its two link bytes. Offset 600 is in block 2 (600 /
    // 254), at byte 600 % 254 + 2 = 94. Records may cross a block boundary, which is why every
    // byte finds its block anew.
    if (load_block(vdrive, p, static_cast<unsigned int>(offset / 254)) < 0) {
        return -1;
    }
    *byte = p->data[offset % 254 + 2];
    return 0;
}

static int put_byte(Vdrive *vdrive, VdriveBuffer *p, unsigned long offset, uint8_t byte)
{
    if (load_block(vdrive, p, static_cast<unsigned int>(offset / 254)) < 0) {
        return -1;
    }
    p->data[offset % 254 + 2] = byte;
    // The byte stays in memory until another block is loaded, add_block() links a new block, or
    // the channel closes.
    p->flags |= 1;
    return 0;
}

// The last side sector first and the super side sector last: each block
// is on the disk before the one that links to it.
static void write_side_sectors(Vdrive *vdrive, VdriveBuffer *p)
{
    // The test comes before the decrement, so the unsigned counter runs down to 0 without wrapping
    // and the loop is skipped when there are no side sectors.
    for (unsigned int j = p->ss_count; j-- > 0;) {
        if (p->ss_changed[j] && p->ss_tracks[j] != 0) {
            vdrive_write_sector(vdrive, side_sector(p, j), p->ss_tracks[j], p->ss_sectors[j]);
        }
        p->ss_changed[j] = 0;
    }
    // Track 0 means that the super side sector exists only in memory, on formats without one, and
    // must not reach the disk.
    if (p->sss_changed && p->sss_track != 0) {
        vdrive_write_sector(vdrive, p->sss_block, p->sss_track, p->sss_sector);
    }
    p->sss_changed = 0;
}

// The block count for the directory. A 1581 file with 121 data blocks has 2 side sectors and the
// super side sector: 124.
static unsigned int file_size(const VdriveBuffer *p) { return p->data_blocks + p->ss_count + (p->sss_track ? 1 : 0); }

// Reads the side sectors of the found entry; -1 when they are unreadable or
// do not fit together.
static int read_side_sectors(Vdrive *vdrive, VdriveBuffer *p)
{
    const unsigned int track = p->entry[VDRIVE_DE_SS_TRACK], sector = p->entry[VDRIVE_DE_SS_SECTOR];
    p->sss_block = static_cast<uint8_t *>(mem_alloc(256));
    if (!vdrive_sector_valid(vdrive, track, sector) || vdrive_read_sector(vdrive, p->sss_block, track, sector) != 0) {
        log_error(vdrive_rel_log, "Cannot read side sector.");
        return -1;
    }
    // Byte 2 tells the two kinds apart: $FE in a super side sector, the number 0 to 5 in a plain
    // one.
    if (p->sss_block[2] == 0xfe) {
        p->sss_track = static_cast<uint8_t>(track);
        p->sss_sector = static_cast<uint8_t>(sector);
    } else {
        // Without a super side sector one is made up in memory with a single group, the chain just
        // found, so the loop below serves both layouts. Its track of 0 keeps it from being
        // written.
        memset(p->sss_block, 0, 256);
        p->sss_block[0] = p->sss_block[3] = static_cast<uint8_t>(track);
        p->sss_block[1] = p->sss_block[4] = static_cast<uint8_t>(sector);
        p->sss_block[2] = 0xfe;
        p->sss_track = 0;
        p->sss_sector = 0;
    }
    p->sss_changed = 0;
    unsigned int groups = 0;
    // The first zero track ends the group list; the bound keeps the index inside the 256 bytes.
    while (groups < REL_MAX_GROUPS && p->sss_block[3 + 2 * groups] != 0) {
        groups++;
    }
    if (groups == 0) {
        log_error(vdrive_rel_log, "Cannot read side sector.");
        return -1;
    }
    if (p->sss_track == 0 && groups > 1) {
        return -1;
    }
    bool last_seen = false;
    for (unsigned int g = 0; g < groups && !last_seen; g++) {
        add_group(p);
        // Each group starts from its pointer in the super side sector, not from the link in the
        // last side sector of the group before.
        unsigned int t = p->sss_block[3 + 2 * g], s = p->sss_block[4 + 2 * g];
        for (unsigned int k = 0; k < REL_GROUP; k++) {
            unsigned int j = g * REL_GROUP + k;
            uint8_t *ss = side_sector(p, j);
            if (!vdrive_sector_valid(vdrive, t, s) || vdrive_read_sector(vdrive, ss, t, s) != 0) {
                log_error(vdrive_rel_log, "Cannot read side sector.");
                return -1;
            }
            // The numbers restart at 0 in every group. Together with the bound of six per group,
            // this stops a chain that loops back or skips a side sector.
            if (ss[2] != k) {
                log_error(vdrive_rel_log, "Side sector number do not match.");
                return -1;
            }
            p->ss_tracks[j] = static_cast<uint8_t>(t);
            p->ss_sectors[j] = static_cast<uint8_t>(s);
            p->ss_count = j + 1;
            // A link track of 0 marks the last side sector of the whole file; groups listed after
            // it are not read.
            if (ss[0] == 0) {
                last_seen = true;
                break;
            }
            t = ss[0];
            s = ss[1];
        }
    }
    if (!last_seen) {
        // a chain that runs on past its groups
        return -1;
    }
    // every side sector but the last is full; the last holds 1 to 120 pointers
    const uint8_t *last = side_sector(p, p->ss_count - 1);
    // Byte 1 of the last side sector is the position of its last used byte, 15 + 2n for n
    // pointers: 17 for one, 255 for 120. Smaller or even values cannot come from whole pointers.
    if (last[1] < 17 || ((last[1] - 15) & 1) != 0) {
        return -1;
    }
    unsigned int n = (last[1] - 15u) / 2;
    p->data_blocks = (p->ss_count - 1) * REL_POINTERS + n;
    // All data pointers are checked once here, so load_block() can use them without testing them
    // again.
    for (unsigned int i = 0; i < p->data_blocks; i++) {
        unsigned int dt, ds;
        data_pointer(p, i, &dt, &ds);
        if (!vdrive_sector_valid(vdrive, dt, ds)) {
            return -1;
        }
    }
    return 0;
}

static unsigned int count_records(Vdrive *vdrive, VdriveBuffer *p)
{
    if (p->data_blocks == 0) {
        return 0;
    }
    if (load_block(vdrive, p, p->data_blocks - 1) < 0) {
        log_error(vdrive_rel_log, "Cannot read relative file data sector.");
        return 0;
    }
    // Data starts at byte 2, so a last position of 201 means 200 bytes in use; in a one-block file
    // with records of 100 that gives 2 records. The test for 0 keeps the unsigned subtraction from
    // wrapping.
    unsigned int last = p->data[1] >= 1 ? p->data[1] - 1u : 0;
    return static_cast<unsigned int>(((p->data_blocks - 1ul) * 254 + last) / p->record_length);
}

// --- growth

// One more data block at the end of the file, filled with empty records.
static int add_block(Vdrive *vdrive, VdriveBuffer *p)
{
    const int format = vdrive->format;
    const unsigned int i = p->data_blocks;
    const bool new_ss = i % REL_POINTERS == 0;
    const unsigned int j = i / REL_POINTERS;
    const bool sss = has_super_side_sector(format);
    // Blocks needed besides the data block: a side sector at every 120th block and, for the very
    // first, perhaps the super side sector. Block 0 on a 1581 thus costs 3 blocks in all.
    const unsigned int extra = (new_ss ? 1 : 0) + (i == 0 && sss ? 1 : 0);
    // Both limits are tested before anything is allocated, so a refusal leaves the BAM and the
    // file unchanged. Without a super side sector there is only group 0.
    if (file_size(p) + 1 + extra > static_cast<unsigned int>(vdrive_rel_max_blocks(format)) ||
        (new_ss && (j / REL_GROUP >= (sss ? REL_MAX_GROUPS : 1)))) {
        vdrive_command_set_error(vdrive, VDRIVE_FILE_TOO_LARGE, 0, 0);
        return -1;
    }
    unsigned int dt, ds;
    if (i == 0) {
        if (vdrive_bam_alloc_first_free(vdrive, vdrive->bam, &dt, &ds) < 0) {
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return -1;
        }
    } else {
        // The allocator takes the previous block's address as its starting point and returns the
        // new one in the same variables.
        data_pointer(p, i - 1, &dt, &ds);
        if (vdrive_bam_alloc_next_free(vdrive, vdrive->bam, &dt, &ds) < 0) {
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return -1;
        }
    }
    unsigned int st = dt, sst = 0, sss_t = dt, sss_s = 0, ss_s = ds;
    if (new_ss) {
        if (vdrive_bam_alloc_next_free(vdrive, vdrive->bam, &st, &ss_s) < 0) {
            // What this call has already claimed is given back, or the blocks would stay marked as
            // used without belonging to a file.
            vdrive_bam_free(format, vdrive->bam, dt, ds);
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return -1;
        }
        sst = ss_s;
        if (i == 0 && sss) {
            sss_t = st;
            sss_s = sst;
            if (vdrive_bam_alloc_next_free(vdrive, vdrive->bam, &sss_t, &sss_s) < 0) {
                vdrive_bam_free(format, vdrive->bam, dt, ds);
                vdrive_bam_free(format, vdrive->bam, st, sst);
                vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
                return -1;
            }
        }
    }

    // the new block: the empty-record pattern running on over the file's bytes
    const unsigned int r = p->record_length;
    uint8_t block[256];
    const unsigned long first = 254ul * i;
    for (unsigned int k = 0; k < 254; k++) {
        // Counts from the start of the file, because records do not line up with blocks. With
        // records of 100, block 1 begins at offset 254, inside record 2, and its first $FF is for
        // offset 300, at k = 46.
        block[2 + k] = ((first + k) % r) == 0 ? 0xff : 0x00;
    }
    const unsigned int records = static_cast<unsigned int>((first + 254) / r);
    block[0] = 0;
    // The position of the last complete record's end. Records of 100 in two blocks: 508 / 100 = 5
    // records, the last byte is offset 499, and 499 - 254 + 2 = 247. A length of at most 254
    // ensures that a record ends in every block, so the value stays within 2 to 255.
    block[1] = static_cast<uint8_t>(records * static_cast<unsigned long>(r) - 1 - first + 2);
    // Written from a local buffer, since p->data may still hold another block with unsaved
    // changes.
    vdrive_write_sector(vdrive, block, dt, ds);
    // the old last block links to the new one once it, and the BAM claiming
    // it and its side sector, are on the disk
    if (i > 0) {
        vdrive_bam_write(vdrive);
        if (load_block(vdrive, p, i - 1) < 0) {
            return -1;
        }
        // Until now bytes 0 and 1 said "last block" and how far it was used; as a link they hold
        // the next track and sector.
        p->data[0] = static_cast<uint8_t>(dt);
        p->data[1] = static_cast<uint8_t>(ds);
        p->flags |= 1;
        flush_block(vdrive, p);
    }

    if (new_ss) {
        // The tables grow before side_sector() is called for the new entry, which would otherwise
        // point outside them.
        if (j % REL_GROUP == 0) {
            add_group(p);
        }
        uint8_t *ss = side_sector(p, j);
        memset(ss, 0, 256);
        ss[3] = static_cast<uint8_t>(r);
        p->ss_tracks[j] = static_cast<uint8_t>(st);
        p->ss_sectors[j] = static_cast<uint8_t>(sst);
        const unsigned int g = j / REL_GROUP, k = j % REL_GROUP;
        ss[2] = static_cast<uint8_t>(k);
        if (j > 0) {
            uint8_t *prev = side_sector(p, j - 1);
            // The link replaces the end mark and the last-byte position of the previous side
            // sector, which is full by now.
            prev[0] = static_cast<uint8_t>(st);
            prev[1] = static_cast<uint8_t>(sst);
            p->ss_changed[j - 1] = 1;
        }
        // The first side sector of a group is also entered in the super side sector, which is kept
        // up in memory even on formats that never write it.
        if (k == 0) {
            ss[4] = static_cast<uint8_t>(st);
            ss[5] = static_cast<uint8_t>(sst);
            p->sss_block[3 + 2 * g] = static_cast<uint8_t>(st);
            p->sss_block[4 + 2 * g] = static_cast<uint8_t>(sst);
            if (j == 0) {
                p->sss_block[0] = static_cast<uint8_t>(st);
                p->sss_block[1] = static_cast<uint8_t>(sst);
            }
            p->sss_block[2] = 0xfe;
            p->sss_changed = 1;
        } else {
            // Bytes 4 to 15 of every side sector list the addresses of all six in its group, so
            // each earlier member has to learn the new address and be written again.
            for (unsigned int m = g * REL_GROUP; m < j; m++) {
                side_sector(p, m)[4 + 2 * k] = static_cast<uint8_t>(st);
                side_sector(p, m)[5 + 2 * k] = static_cast<uint8_t>(sst);
                p->ss_changed[m] = 1;
            }
            // Copied after the loop, when the first member's list already contains the new side
            // sector.
            memcpy(ss + 4, side_sector(p, g * REL_GROUP) + 4, 12);
        }
        p->ss_count = j + 1;
        // Only the first block sets the start of the chain in the entry. A nonzero track there is
        // what grow() and vdrive_rel_open() take as proof that the file exists.
        if (i == 0) {
            p->entry[VDRIVE_DE_TRACK] = static_cast<uint8_t>(dt);
            p->entry[VDRIVE_DE_SECTOR] = static_cast<uint8_t>(ds);
            if (sss) {
                p->sss_track = static_cast<uint8_t>(sss_t);
                p->sss_sector = static_cast<uint8_t>(sss_s);
                p->entry[VDRIVE_DE_SS_TRACK] = static_cast<uint8_t>(sss_t);
                p->entry[VDRIVE_DE_SS_SECTOR] = static_cast<uint8_t>(sss_s);
            } else {
                p->entry[VDRIVE_DE_SS_TRACK] = static_cast<uint8_t>(st);
                p->entry[VDRIVE_DE_SS_SECTOR] = static_cast<uint8_t>(sst);
            }
        }
    }
    uint8_t *ss = side_sector(p, j);
    const unsigned int n = i % REL_POINTERS;
    ss[16 + 2 * n] = static_cast<uint8_t>(dt);
    ss[17 + 2 * n] = static_cast<uint8_t>(ds);
    // The position of the pointer's second byte, the value read_side_sectors() turns back into a
    // count: n = 0 gives 17, n = 119 gives 255.
    ss[1] = static_cast<uint8_t>(2 * n + 17);
    ss[0] = 0;
    p->ss_changed[j] = 1;
    p->data_blocks = i + 1;
    p->record_count = records;
    return 0;
}

// Adds blocks until the record exists; 0, or 1 after a failure (error set).
static int grow(Vdrive *vdrive, VdriveBuffer *p, unsigned int record, unsigned int secondary)
{
    int result = 0;
    // One block can complete several records. To reach record 9 with a length of 100, the count
    // goes 2, 5, 7, 10 and the loop stops after four blocks. Every block completes at least one,
    // so the loop always advances.
    while (record >= p->record_count) {
        if (add_block(vdrive, p) < 0) {
            result = 1;
            break;
        }
    }
    // Also done after a failure, because the blocks added before it are part of the file.
    vdrive_bam_write(vdrive);
    write_side_sectors(vdrive, p);
    // the size, and at the first block the entry's chain, go to the directory
    // last; a new file without a block gets no entry
    unsigned int size = file_size(p);
    p->entry[VDRIVE_DE_BLOCKS_LO] = static_cast<uint8_t>(size & 0xff);
    p->entry[VDRIVE_DE_BLOCKS_HI] = static_cast<uint8_t>(size >> 8);
    if (p->entry[VDRIVE_DE_TRACK] != 0) {
        vdrive_iec_update_dirent(vdrive, secondary);
    }
    return result;
}

// --- records

static void pad_record(Vdrive *vdrive, VdriveBuffer *p)
{
    // Bit 1 of flags means that the current record was written only in part. The rest is filled
    // with zeros, so nothing of its old contents remains behind the new data.
    if (p->flags & 2) {
        const unsigned long base = static_cast<unsigned long>(p->record) * p->record_length;
        for (unsigned int q = p->pos; q < p->record_length; q++) {
            if (put_byte(vdrive, p, base + q, 0) < 0) {
                break;
            }
        }
        p->flags &= static_cast<uint8_t>(~2);
    }
    p->flags &= static_cast<uint8_t>(~4);
}

static void next_record(VdriveBuffer *p)
{
    // This may step past the last record. Reading there reports a missing record, while writing
    // makes the file grow.
    p->record++;
    p->pos = 0;
    p->end = REL_END_UNKNOWN;
}

int vdrive_rel_position(Vdrive *vdrive, unsigned int secondary, unsigned int low, unsigned int high,
                        unsigned int position)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    // Positions count from 1, and 0 is taken as 1.
    unsigned int byte = position > 1 ? position - 1 : 0;
    if (byte >= p->record_length) {
        log_error(vdrive_rel_log, "Position larger than record!?");
        return VDRIVE_OVERFLOW_IN_RECORD;
    }
    // The old record is padded while p->record and p->pos still refer to it. The range check comes
    // earlier, so a refused position leaves the channel as it was.
    pad_record(vdrive, p);
    // Record numbers also count from 1: low 44 and high 1 make 300, kept as record 299.
    unsigned int r = low + 256 * high;
    r = r > 0 ? r - 1 : 0;
    p->record = r;
    p->end = REL_END_UNKNOWN;
    // The missing record stays selected, so a following write creates it. Record 0 of an empty
    // file is not an error.
    if (r >= p->record_count) {
        p->pos = 0;
        return r == 0 ? 0 : VDRIVE_RECORD_NOT_PRESENT;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Requested position %d, %d on channel %d.", static_cast<int>(r),
                static_cast<int>(byte), static_cast<int>(secondary));
    p->pos = byte;
    return 0;
}

// The last byte of the current record to deliver: its last non-zero byte,
// not before the position.
static int find_end(Vdrive *vdrive, VdriveBuffer *p)
{
    const unsigned long base = static_cast<unsigned long>(p->record) * p->record_length;
    unsigned int q = p->record_length - 1;
    // Runs backwards and stops at the position, so at least one byte is delivered. A record "ABC"
    // followed by zeros ends at 2, and an empty one delivers just its $FF.
    while (q > p->pos) {
        uint8_t b;
        if (get_byte(vdrive, p, base + q, &b) < 0) {
            return -1;
        }
        if (b != 0) {
            break;
        }
        q--;
    }
    p->end = q;
    return 0;
}

int vdrive_rel_read(Vdrive *vdrive, uint8_t *data, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (p->record >= p->record_count) {
        *data = 13;
        vdrive_command_set_error(vdrive, VDRIVE_RECORD_NOT_PRESENT, 0, 0);
        return SERIAL_ST_EOI;
    }
    // The end is looked for once per record; positioning, writing and moving on reset it to
    // unknown.
    if (p->end == REL_END_UNKNOWN && find_end(vdrive, p) < 0) {
        *data = 0xc7;
        return SERIAL_ST_EOI;
    }
    const unsigned long base = static_cast<unsigned long>(p->record) * p->record_length;
    if (get_byte(vdrive, p, base + p->pos, data) < 0) {
        *data = 0xc7;
        return SERIAL_ST_EOI;
    }
    p->pos++;
    // The byte at p->end is the last and goes out with EOI. With an end of 2, bytes 0 and 1 return
    // OK, byte 2 returns EOI, and the channel moves on to the next record.
    if (p->pos <= p->end) {
        return SERIAL_ST_OK;
    }
    next_record(p);
    log_message(LOG_CHANNEL_DEFAULT, "Forced from read to position %d, 0 on channel %d.", static_cast<int>(p->record),
                static_cast<int>(secondary));
    return SERIAL_ST_EOI;
}

int vdrive_rel_write(Vdrive *vdrive, uint8_t data, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (image_read_only(vdrive)) {
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_PROTECT, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }
    // The file grows only when a byte is really written to a missing record, not when it is
    // selected.
    if (p->record >= p->record_count && grow(vdrive, p, p->record, secondary) != 0) {
        return SERIAL_ST_OK;
    }
    // Surplus bytes are refused with an error and the position stays at the end, so they do not
    // spill into the next record.
    if (p->pos >= p->record_length) {
        vdrive_command_set_error(vdrive, VDRIVE_OVERFLOW_IN_RECORD, 0, 0);
        return SERIAL_ST_OK;
    }
    const unsigned long base = static_cast<unsigned long>(p->record) * p->record_length;
    if (put_byte(vdrive, p, base + p->pos, data) < 0) {
        return SERIAL_ST_OK;
    }
    p->pos++;
    p->end = REL_END_UNKNOWN;
    // Bit 2 records that something was written, for vdrive_rel_next_record(); bit 1 stays set only
    // while the record is incomplete.
    p->flags |= 4;
    if (p->pos < p->record_length) {
        p->flags |= 2;
    } else {
        p->flags &= static_cast<uint8_t>(~2);
    }
    return SERIAL_ST_OK;
}

void vdrive_rel_next_record(Vdrive *vdrive, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    // Acts only after a write, since reading moves on by itself. pad_record() clears the bit, so a
    // second call does nothing.
    if ((p->flags & 4) == 0) {
        return;
    }
    pad_record(vdrive, p);
    next_record(p);
    log_message(LOG_CHANNEL_DEFAULT, "Forced from write to position %d, 0 on channel %d.", static_cast<int>(p->record),
                static_cast<int>(secondary));
}

// --- open and close

int vdrive_rel_open(Vdrive *vdrive, unsigned int secondary, int record_length, const uint8_t *name,
                    unsigned int name_length, const uint8_t *found)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    char *shown = str_format("%.*s", static_cast<int>(name_length), reinterpret_cast<const char *>(name));
    if (found != nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "Open existing REL file '%s' with record length %i on channel %d.", shown,
                    record_length, static_cast<int>(secondary));
    } else {
        log_message(LOG_CHANNEL_DEFAULT, "Open new REL file '%s' with record length %i on channel %d.", shown,
                    record_length, static_cast<int>(secondary));
    }
    mem_free(shown);
    // The length is a divisor throughout, and add_block() relies on its being no more than 254.
    if (record_length < 2 || record_length > 254) {
        // no record arithmetic without a usable length
        vdrive_command_set_error(vdrive, found ? VDRIVE_RECORD_NOT_PRESENT : VDRIVE_OVERFLOW_IN_RECORD, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }
    if (found == nullptr) {
        // a new file is refused before the channel gets anything: the
        // channel stays as it was, free, without a buffer
        if (image_read_only(vdrive)) {
            vdrive_command_set_error(vdrive, VDRIVE_WRITE_PROTECT, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        // The search leaves the free slot's place in the drive's search fields, which are copied
        // into the channel further down. No other directory search may come in between.
        vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
        if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
    }
    free_tables(p);
    p->record_length = static_cast<unsigned int>(record_length);
    p->data = static_cast<uint8_t *>(mem_resize(p->data, 256));
    memset(p->data, 0, 256);
    p->data_valid = 0;
    p->data_blocks = 0;
    p->flags = 0;
    // The channel works on its own copy of the entry; the remembered track, sector and slot say
    // where it belongs in the directory.
    p->entry = p->entry_copy;
    if (found != nullptr) {
        memcpy(p->entry, found, 32);
        p->entry_track = static_cast<uint8_t>(vdrive->search_track);
        p->entry_sector = static_cast<uint8_t>(vdrive->search_sector);
        p->entry_slot = static_cast<uint8_t>(vdrive->search_slot);
        if (read_side_sectors(vdrive, p) < 0) {
            free_tables(p);
            mem_free(p->data);
            p->data = nullptr;
            p->entry = nullptr;
            vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
    } else {
        // the slot the search above found
        memset(p->entry, 0, 32);
        // The name is padded with $A0 to 16 characters, and a longer one is cut.
        memset(p->entry + VDRIVE_DE_NAME, 0xa0, 16);
        memcpy(p->entry + VDRIVE_DE_NAME, name, name_length < 16 ? name_length : 16);
        p->entry[VDRIVE_DE_TYPE] = 0x80 | CBMDOS_FT_REL;
        p->entry[VDRIVE_DE_RECORD_LENGTH] = static_cast<uint8_t>(record_length);
        // the slot gets the entry once the first block is on the disk
        p->entry_track = static_cast<uint8_t>(vdrive->search_track);
        p->entry_sector = static_cast<uint8_t>(vdrive->search_sector);
        p->entry_slot = static_cast<uint8_t>(vdrive->search_slot);
        p->sss_block = static_cast<uint8_t *>(mem_alloc_zeroed(1, 256));
        p->sss_block[2] = 0xfe;
        // Stays 0 until the first block allocates a super side sector, if the format has one.
        p->sss_track = p->sss_sector = 0;
        p->sss_changed = 0;
    }
    p->mode = VDRIVE_BUFFER_RELATIVE;
    p->access = CBMDOS_FAM_READ;
    p->record = 0;
    p->pos = 0;
    p->end = REL_END_UNKNOWN;
    // Needs the side sectors and the cleared data state from above. A new file has no blocks yet
    // and gets 0.
    p->record_count = count_records(vdrive, p);
    if (found == nullptr) {
        // A new file gets its first block at once. The result is not needed, since the entry's
        // track shows whether the block was made.
        grow(vdrive, p, 0, secondary);
        if (p->entry[VDRIVE_DE_TRACK] == 0) {
            // not one block: no file, and the error stays set
            free_tables(p);
            mem_free(p->data);
            p->data = nullptr;
            p->entry = nullptr;
            p->mode = VDRIVE_BUFFER_FREE;
            return SERIAL_ST_TIMEOUT;
        }
    }
    vdrive_rel_position(vdrive, secondary, 1, 0, 1);
    return SERIAL_ST_OK;
}

int vdrive_rel_close(Vdrive *vdrive, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    log_message(LOG_CHANNEL_DEFAULT, "VDrive REL close channel %d.", static_cast<int>(secondary));
    if (!image_read_only(vdrive)) {
        // Padding changes the data block, so it comes before the flush; the side sectors follow,
        // and only then are the buffers freed. On a read-only image nothing is written.
        pad_record(vdrive, p);
        flush_block(vdrive, p);
        write_side_sectors(vdrive, p);
    }
    free_tables(p);
    mem_free(p->data);
    p->data = nullptr;
    p->entry = nullptr;
    p->mode = VDRIVE_BUFFER_FREE;
    return SERIAL_ST_OK;
}
