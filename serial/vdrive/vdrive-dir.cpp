/*
 * The virtual drive's directory: the search by name pattern and type over
 * the chain of directory blocks (eight 32-byte entries each), free slots and
 * new directory blocks, deleting files, and the LOAD"$" listing.
 *
 * Every search keeps the set of directory blocks it has read: a chain that
 * links back to a block already read ends the directory there.
 *
 * --- search
 * --- new entries and blocks
 * --- removal
 * --- listing
 */
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/vdrive.h"

// --- search

// Marks the block as read by this search; false when it was already.
static bool visit(Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    // The marks are one bit per sector of the image: index 19 is byte 2, bit 3, mask 0x08.
    int index = diskimage_sector_index(vdrive->image, track, sector);
    // A sector without a mark of its own counts as visited, so the walk ends there and nothing is
    // written outside dir_visited.
    if (index < 0 || index >= static_cast<int>(sizeof vdrive->dir_visited * 8)) {
        return false;
    }
    uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
    if (vdrive->dir_visited[index / 8] & bit) {
        return false;
    }
    vdrive->dir_visited[index / 8] |= bit;
    return true;
}

// Starts a search but returns no slot; vdrive_dir_find_next_slot does the walking from the state
// set here. A positive length searches by name, a negative one for a free slot. The drive holds a
// single search, so a new one replaces any walk still under way.
int vdrive_dir_find_first_slot(Vdrive *vdrive, const uint8_t *pattern, int length, int type)
{
    if (length > 0) {
        uint8_t *padded = cbmdos_name_pad(pattern, static_cast<unsigned int>(length));
        memcpy(vdrive->search_pattern, padded, 16);
        mem_free(padded);
    }
    vdrive->search_length = length;
    vdrive->search_type = type;
    vdrive->search_track = vdrive->directory_track;
    vdrive->search_sector = vdrive->directory_sector;
    // The next-slot call increments before it looks, so -1 makes it begin at slot 0.
    vdrive->search_slot = -1;
    memset(vdrive->dir_visited, 0, sizeof vdrive->dir_visited);
    if (vdrive->image == nullptr) {
        memset(vdrive->dir_block, 0, 256);
        return VDRIVE_NOT_READY;
    }
    // The first block is marked as well, so a later block that links back to it ends the walk.
    visit(vdrive, static_cast<unsigned int>(vdrive->search_track), static_cast<unsigned int>(vdrive->search_sector));
    int result = vdrive_read_sector(vdrive, vdrive->dir_block, static_cast<unsigned int>(vdrive->search_track),
                                    static_cast<unsigned int>(vdrive->search_sector));
    if (result != 0) {
        // nothing to walk: the block reads as an empty last one
        memset(vdrive->dir_block, 0, 256);
    }
    return result;
}

// Tests one 32-byte slot. A type byte of 0 means the slot is free: a negative length accepts only
// such slots, a name search refuses them.
int vdrive_dir_entry_matches(const uint8_t *slot, const uint8_t *pattern, int length, int type)
{
    if (length < 0) {
        return slot[VDRIVE_DE_TYPE] == 0;
    }
    if (slot[VDRIVE_DE_TYPE] == 0) {
        return 0;
    }
    // Type 0 accepts every file type. Only the low three bits are compared, so the flag bits 0x80
    // and 0x40 do not hide a file: 0x82 matches type 2.
    if (type != 0 && (slot[VDRIVE_DE_TYPE] & 7) != type) {
        return 0;
    }
    return cbmdos_name_matches(pattern, slot + VDRIVE_DE_NAME);
}

// A range of sectors on one track, both ends included, tried in rising order.
struct DirExtension {
    unsigned int track, first, last;
};

// Where a full directory grows, by format.
static unsigned int dir_extensions(int format, DirExtension *out)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_2040:
        out[0] = {18, 1, 18};
        return 1;
    case VDRIVE_FORMAT_1571:
        out[0] = {18, 1, 18};
        out[1] = {53, 1, 18}; // 53/0 is the second BAM block
        return 2;
    case VDRIVE_FORMAT_1581:
        out[0] = {40, 3, 39};
        return 1;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250:
        out[0] = {39, 1, 28};
        return 1;
    default:
        return 0;
    }
}

// Takes the first sector of the format's ranges that vdrive_dir_new_sector can claim and link. A
// sector that is in use gives nullptr there, and the next one is tried; nullptr from here means
// that no block could be added.
static uint8_t *extend_directory(Vdrive *vdrive)
{
    DirExtension ext[2];
    unsigned int n = dir_extensions(vdrive->format, ext);
    if (n == 0) {
        log_error(vdrive_dir_log, "Unknown disk type %i.  Cannot find directory slot.", vdrive->format);
        return nullptr;
    }
    for (unsigned int i = 0; i < n; i++) {
        for (unsigned int s = ext[i].first; s <= ext[i].last; s++) {
            if (!vdrive_sector_valid(vdrive, ext[i].track, s)) {
                continue;
            }
            uint8_t *block = vdrive_dir_new_sector(vdrive, ext[i].track, s);
            if (block != nullptr) {
                return block;
            }
        }
    }
    return nullptr;
}

// Moves to the next matching slot, reading on through the chain when the eight slots of dir_block
// are used up. Afterwards search_track, search_sector and search_slot name the place of the slot
// on the disk, and dir_block holds its whole block; callers rely on both to write the entry back.
uint8_t *vdrive_dir_find_next_slot(Vdrive *vdrive)
{
    if (vdrive->image == nullptr) {
        return nullptr;
    }
    vdrive->search_slot++;
    for (;;) {
        if (vdrive->search_slot > 7) {
            unsigned int track = vdrive->dir_block[0], sector = vdrive->dir_block[1];
            if (track == 0 || !vdrive_sector_valid(vdrive, track, sector) || !visit(vdrive, track, sector)) {
                break;
            }
            // Read into a local block first: if the read fails, dir_block still agrees with
            // search_track and search_sector.
            uint8_t block[256];
            if (vdrive_read_sector(vdrive, block, track, sector) != 0) {
                break;
            }
            memcpy(vdrive->dir_block, block, 256);
            vdrive->search_track = static_cast<int>(track);
            vdrive->search_sector = static_cast<int>(sector);
            vdrive->search_slot = 0;
        }
        for (; vdrive->search_slot <= 7; vdrive->search_slot++) {
            const uint8_t *slot = vdrive->dir_block + 32 * vdrive->search_slot;
            if (vdrive_dir_entry_matches(slot, vdrive->search_pattern, vdrive->search_length, vdrive->search_type)) {
                // The caller gets a copy, so changing it does not alter dir_block. In slot 0 the
                // first two bytes are the block's link, not part of the entry.
                memcpy(vdrive->last_found, slot, 32);
                return vdrive->last_found;
            }
        }
    }
    // end of the directory
    if (vdrive->search_length >= 0) {
        // A name search stops here; only a search for a free slot may make the directory grow.
        return nullptr;
    }
    uint8_t *block = extend_directory(vdrive);
    if (block != nullptr) {
        memcpy(vdrive->last_found, block, 32);
    }
    return block;
}

// --- new entries and blocks

uint8_t *vdrive_dir_new_sector(Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    if (!vdrive_bam_allocate(vdrive->format, vdrive->bam, track, sector)) {
        return nullptr;
    }
    // the empty block, and the BAM claiming it, reach the disk before the
    // link to it: a crash in between loses a block, never a chain
    uint8_t fresh[256] = {0};
    // Link track 0 with 0xff in byte 1 marks the last block of the chain.
    fresh[1] = 0xff;
    if (vdrive_write_sector(vdrive, fresh, track, sector) < 0 || vdrive_bam_write(vdrive) < 0) {
        vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
        return nullptr;
    }
    vdrive->dir_block[0] = static_cast<uint8_t>(track);
    vdrive->dir_block[1] = static_cast<uint8_t>(sector);
    if (vdrive_write_sector(vdrive, vdrive->dir_block, static_cast<unsigned int>(vdrive->search_track),
                            static_cast<unsigned int>(vdrive->search_sector)) < 0) {
        vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
        vdrive_bam_write(vdrive);
        return nullptr;
    }
    memcpy(vdrive->dir_block, fresh, 256);
    vdrive->search_slot = 0;
    vdrive->search_track = static_cast<int>(track);
    vdrive->search_sector = static_cast<int>(sector);
    visit(vdrive, track, sector);
    return vdrive->dir_block;
}

// Prepares a channel to write a new file, in memory only: the entry is built in the channel's
// entry_copy and no directory block is touched. The name is cut at 16 bytes and padded with 0xa0,
// so "AB" is followed by 14 of them.
void vdrive_dir_new_entry(VdriveBuffer *channel, const uint8_t *name, unsigned int length, int type)
{
    channel->entry = channel->entry_copy;
    memset(channel->entry, 0, 32);
    memset(channel->entry + VDRIVE_DE_NAME, 0xa0, 16);
    memcpy(channel->entry + VDRIVE_DE_NAME, name, length < 16 ? length : 16);
    // Bit 0x80 stays clear while the file is being written; the close sets it once the file is
    // complete.
    channel->entry[VDRIVE_DE_TYPE] = static_cast<uint8_t>(type & 0x7f);
    if (channel->data == nullptr) {
        channel->data = static_cast<uint8_t *>(mem_alloc(256));
    }
    memset(channel->data, 0, 256);
    channel->mode = VDRIVE_BUFFER_SEQUENTIAL;
    // Bytes 0 and 1 of a file block are its link, so data begins at 2.
    channel->pos = 2;
}

// --- removal

void vdrive_dir_free_chain(Vdrive *vdrive, unsigned int track, unsigned int sector)
{
    uint8_t block[256];
    // each freed sector is free afterwards, so a cycle ends at its repeat
    while (track != 0) {
        if (!vdrive_sector_valid(vdrive, track, sector) || diskimage_check_sector(vdrive->image, track, sector) < 0) {
            return;
        }
        if (!vdrive_bam_free(vdrive->format, vdrive->bam, track, sector)) {
            return;
        }
        if (vdrive_read_sector(vdrive, block, track, sector) != 0) {
            return;
        }
        track = block[0];
        sector = block[1];
    }
}

// Looks the entry up again by name and type, because the block and slot to clear are taken from
// the search state. This replaces the caller's own search.
void vdrive_dir_remove_entry(Vdrive *vdrive, const uint8_t *entry)
{
    uint8_t copy[32];
    // The entry may point into last_found, which the search below overwrites.
    memcpy(copy, entry, 32);
    int length = 0;
    while (length < 16 && copy[VDRIVE_DE_NAME + length] != 0xa0) {
        length++;
    }
    vdrive_dir_find_first_slot(vdrive, copy + VDRIVE_DE_NAME, length, copy[VDRIVE_DE_TYPE] & 7);
    const uint8_t *found = vdrive_dir_find_next_slot(vdrive);
    if (found == nullptr) {
        return;
    }
    memcpy(copy, found, 32);
    // the entry goes first: a crash before the BAM is written loses the
    // blocks, never hands out blocks a listed file still holds
    vdrive->dir_block[32 * vdrive->search_slot + VDRIVE_DE_TYPE] = 0;
    if (vdrive_write_sector(vdrive, vdrive->dir_block, static_cast<unsigned int>(vdrive->search_track),
                            static_cast<unsigned int>(vdrive->search_sector)) < 0) {
        // The entry is still listed on the disk, so its blocks must stay allocated.
        return;
    }
    vdrive_dir_free_chain(vdrive, copy[VDRIVE_DE_TRACK], copy[VDRIVE_DE_SECTOR]);
    vdrive_dir_free_chain(vdrive, copy[VDRIVE_DE_SS_TRACK], copy[VDRIVE_DE_SS_SECTOR]);
    vdrive_bam_write(vdrive);
}

// --- listing

void vdrive_dir_a0_to_space(uint8_t *bytes, unsigned int count)
{
    for (unsigned int i = 0; i < count; i++) {
        if (bytes[i] == 0xa0) {
            bytes[i] = ' ';
        }
    }
}

// Writes the four bytes that head a BASIC line: a link, then the number with its low byte first.
// 664 is 0x0298 and gives 0x98, 0x02. The link only has to be nonzero, as a zero link would end
// the program.
static void put_line_number(uint8_t *line, unsigned int number)
{
    line[0] = 1;
    line[1] = 1;
    line[2] = static_cast<uint8_t>(number & 0xff);
    line[3] = static_cast<uint8_t>(number >> 8);
}

// Builds the listing as a BASIC program in pieces of 32 bytes: load address and title line, one
// line per file, and the closing line. Three files give 32 + 96 + 32 = 160 bytes, which is the
// return value. On -1 the buffer holds an unfinished listing.
int vdrive_dir_create_listing(Vdrive *vdrive, const uint8_t *pattern, int length, int type, uint8_t *buffer)
{
    static const uint8_t star[1] = {'*'};
    if (length != 0 && pattern != nullptr && pattern[0] == '$') {
        pattern++;
        length--;
    }
    if (length > 0 && pattern != nullptr && pattern[0] == ':') {
        pattern++;
        length--;
    }
    if (length < 1 || pattern == nullptr) {
        pattern = star;
        length = 1;
    }

    uint8_t *l = buffer;
    l[0] = 0x01;
    l[1] = 0x04;
    put_line_number(l + 2, 0);
    l[6] = 0x12;
    l[7] = 0x22;
    memcpy(l + 8, vdrive->bam + vdrive->name_offset, 16);
    vdrive_dir_a0_to_space(l + 8, 16);
    l[24] = 0x22;
    l[25] = ' ';
    memcpy(l + 26, vdrive->bam + vdrive->id_offset, 5);
    vdrive_dir_a0_to_space(l + 26, 5);
    l[31] = 0;
    unsigned int size = 32;

    // The length is at least 1 here, so this is a name search and listing never extends the
    // directory. The result can be ignored: after a failed read the walk finds no entries, and the
    // title and closing lines remain.
    vdrive_dir_find_first_slot(vdrive, pattern, length, type);
    for (;;) {
        const uint8_t *entry = vdrive_dir_find_next_slot(vdrive);
        if (entry == nullptr) {
            break;
        }
        if (entry[VDRIVE_DE_TYPE] == 0) {
            continue;
        }
        // Only the start of a line is checked, so the buffer needs room past the limit for the
        // closing line.
        if (size >= VDRIVE_LISTING_LIMIT) {
            log_error(vdrive_dir_log, "Directory too long: giving up.");
            return -1;
        }
        uint8_t *line = buffer + size;
        memset(line, ' ', 32);
        unsigned int blocks = entry[VDRIVE_DE_BLOCKS_LO] | (entry[VDRIVE_DE_BLOCKS_HI] << 8);
        put_line_number(line, blocks);
        // LIST prints the number without padding, so the quote moves to keep the names aligned: 5
        // gets three spaces, 12 two, 123 one. From 1000 on the name stands one column further
        // right.
        unsigned int quote = blocks < 10 ? 7 : blocks < 100 ? 6 : 5;
        line[quote] = 0x22;
        memcpy(line + quote + 1, entry + VDRIVE_DE_NAME, 16);
        unsigned int name_length = 0;
        while (name_length < 16 && entry[VDRIVE_DE_NAME + name_length] != 0xa0) {
            name_length++;
        }
        vdrive_dir_a0_to_space(line + quote + 1, 16);
        // The quote closes right behind the name, at most at quote + 17. Bytes stored after the
        // first 0xa0 have been copied too and show behind the quote.
        line[quote + 1 + name_length] = 0x22;
        uint8_t t = entry[VDRIVE_DE_TYPE];
        // An asterisk marks a file that was never properly closed, one whose bit 0x80 is clear.
        line[quote + 18] = (t & 0x80) ? ' ' : '*';
        const char *type_name = cbmdos_filetype_name(t & 7);
        memcpy(line + quote + 19, type_name != nullptr ? type_name : "???", 3);
        // With quote at its highest, 7, this is offset 29, so the line's final zero at 31 is never
        // overwritten.
        line[quote + 22] = (t & 0x40) ? '<' : ' ';
        line[31] = 0;
        size += 32;
    }

    uint8_t *last = buffer + size;
    memset(last, ' ', 32);
    put_line_number(last, static_cast<unsigned int>(vdrive_bam_free_blocks(vdrive)));
    memcpy(last + 4, "BLOCKS FREE.", 12);
    // The first zero ends the line; the next two are the zero link that ends the program.
    last[29] = 0;
    last[30] = 0;
    last[31] = 0;
    return static_cast<int>(size + 32);
}
