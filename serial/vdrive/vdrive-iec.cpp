/*
 * The virtual drive's serial interface: the byte handlers of units 8-11.
 * Opens by secondary address and name ('#' buffers, '$' listings, files for
 * reading, writing with '@' replace, and appending), byte reads and writes of
 * sequential files, listings, buffers and the command channel, and the close
 * that completes a written file's last block, BAM and directory entry.
 *
 * Nothing listed points at a block before that block and the BAM claiming
 * it are on the disk: a new file's entry, a replaced file's new chain and
 * an appended file's link to its new blocks are written at the close, last.
 *
 * A file block: byte 0 link track (0 in the last block), byte 1 link sector
 * or, in the last block, the position of the last data byte; data from 2.
 *
 * --- helpers
 * --- open
 * --- read
 * --- write
 * --- close
 * --- attach
 */
#include <cassert>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

// --- helpers

// Flags of a sequential write channel.
enum {
    WRITE_REPLACE = 1, // '@': the entry takes the new chain at a complete close
    WRITE_FAILED = 2,  // a block could not be had or written: the file is incomplete
    WRITE_NEW = 4,     // the entry reaches the directory at the close
    WRITE_APPEND = 8,  // data holds the file's old last block, as listed
    WRITE_HELD = 16,   // held: that block linked to the new ones, written at the close
};

static void free_channel(VdriveBuffer *p)
{
    mem_free(p->data);
    p->data = nullptr;
    mem_free(p->held);
    p->held = nullptr;
    p->mode = VDRIVE_BUFFER_FREE;
    p->entry = nullptr;
}

static uint8_t *block_data(VdriveBuffer *p)
{
    if (p->data == nullptr) {
        p->data = static_cast<uint8_t *>(mem_alloc(256));
    }
    return p->data;
}

static bool image_read_only(const Vdrive *vdrive) { return vdrive->image != nullptr && vdrive->image->read_only; }

// Marks a block of the chain being read; false when the chain has been
// there before (a loop) or the block lies beyond the marks.
static bool chain_visit(Vdrive *vdrive, VdriveBuffer *p, unsigned int track, unsigned int sector)
{
    int index = diskimage_sector_index(vdrive->image, track, sector);
    if (index < 0 || index >= static_cast<int>(sizeof p->chain_visited * 8)) {
        return false;
    }
    uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
    if (p->chain_visited[index / 8] & bit) {
        return false;
    }
    p->chain_visited[index / 8] |= bit;
    return true;
}

// A sequential read starts on the block: mode 2, position 2.
static int start_read(Vdrive *vdrive, unsigned int secondary, unsigned int track, unsigned int sector)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    p->mode = VDRIVE_BUFFER_SEQUENTIAL;
    p->access = CBMDOS_FAM_READ;
    p->pos = 2;
    uint8_t *data = block_data(p);
    memset(data, 0, 256);
    p->track = track;
    p->sector = sector;
    p->chain_blocks = 1;
    memset(p->chain_visited, 0, sizeof p->chain_visited);
    chain_visit(vdrive, p, track, sector);
    int result = vdrive_read_sector(vdrive, data, track, sector);
    vdrive_set_last_read(track, sector, data);
    if (result != 0) {
        free_channel(p);
        return SERIAL_ST_TIMEOUT;
    }
    return SERIAL_ST_OK;
}

int vdrive_iec_update_dirent(Vdrive *vdrive, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (p->entry == nullptr || p->entry_slot > 7) {
        return -1;
    }
    if (vdrive_read_sector(vdrive, vdrive->dir_block, p->entry_track, p->entry_sector) != 0) {
        return -1;
    }
    memcpy(vdrive->dir_block + 32 * p->entry_slot + 2, p->entry + 2, 30);
    return vdrive_write_sector(vdrive, vdrive->dir_block, p->entry_track, p->entry_sector);
}

// --- open

static int open_directory(Vdrive *vdrive, unsigned int secondary, const CbmdosCommand *cmd)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (secondary != 0) {
        // the raw directory track in chain order
        return start_read(vdrive, secondary, static_cast<unsigned int>(vdrive->directory_track), 0);
    }
    p->data = static_cast<uint8_t *>(mem_alloc(VDRIVE_LISTING_SIZE));
    int length = vdrive_dir_create_listing(vdrive, reinterpret_cast<const uint8_t *>(cmd->parsed_name),
                                           static_cast<int>(cmd->parsed_length), 0, p->data);
    if (length < 0) {
        free_channel(p);
        vdrive_command_set_error(vdrive, VDRIVE_FILE_NOT_FOUND, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }
    p->mode = VDRIVE_BUFFER_DIRECTORY_READ;
    p->end = static_cast<unsigned int>(length);
    p->pos = 0;
    return SERIAL_ST_OK;
}

// The existing chain of an appended file: its last block into data.
static int open_append(Vdrive *vdrive, VdriveBuffer *p)
{
    uint8_t *data = block_data(p);
    memset(data, 0, 256);
    p->entry[VDRIVE_DE_TYPE] &= 0x7f;
    unsigned int track = p->entry[VDRIVE_DE_TRACK], sector = p->entry[VDRIVE_DE_SECTOR];
    if (track == 0) {
        p->entry[VDRIVE_DE_BLOCKS_LO] = 0;
        p->entry[VDRIVE_DE_BLOCKS_HI] = 0;
        p->track = 0;
        p->sector = 0;
        p->pos = 2;
        return 0;
    }
    unsigned int blocks = 0xffff;
    const unsigned int limit = vdrive_total_sectors(vdrive);
    unsigned int walked = 0;
    for (;;) {
        // a chain longer than the disk is a cycle
        if (walked++ >= limit || vdrive_read_sector(vdrive, data, track, sector) != 0) {
            vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, track, sector);
            return -1;
        }
        blocks = (blocks + 1) & 0xffff;
        if (data[0] == 0) {
            break;
        }
        track = data[0];
        sector = data[1];
    }
    p->entry[VDRIVE_DE_BLOCKS_LO] = static_cast<uint8_t>(blocks & 0xff);
    p->entry[VDRIVE_DE_BLOCKS_HI] = static_cast<uint8_t>(blocks >> 8);
    p->track = track;
    p->sector = sector;
    // a last block with byte 1 below 2 holds no data: the first byte goes to 2
    p->pos = data[1] < 2 ? 2 : data[1] + 1u;
    return 0;
}

// Another channel writes a new file of the name, not yet in the directory.
static bool new_entry_pending(const Vdrive *vdrive, const VdriveBuffer *p)
{
    for (const VdriveBuffer &other : vdrive->channels) {
        if (&other != p && other.mode == VDRIVE_BUFFER_SEQUENTIAL && other.access != CBMDOS_FAM_READ &&
            other.entry != nullptr && (other.flags & WRITE_NEW) &&
            memcmp(other.entry + VDRIVE_DE_NAME, p->entry + VDRIVE_DE_NAME, 16) == 0) {
            return true;
        }
    }
    return false;
}

static int open_file_write(Vdrive *vdrive, unsigned int secondary, const CbmdosCommand *cmd, const uint8_t *name,
                           const uint8_t *found)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (image_read_only(vdrive)) {
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_PROTECT, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }
    if (found != nullptr) {
        const int found_track = vdrive->search_track, found_sector = vdrive->search_sector;
        const int found_slot = vdrive->search_slot;
        if (name[0] == '@') {
            memset(block_data(p), 0, 256);
            p->mode = VDRIVE_BUFFER_SEQUENTIAL;
            p->pos = 2;
            p->entry = p->entry_copy;
            memcpy(p->entry, found, 32);
            p->flags = WRITE_REPLACE;
            p->track = 0;
            p->sector = 0;
        } else if (cmd->mode == CBMDOS_FAM_APPEND) {
            p->entry = p->entry_copy;
            memcpy(p->entry, found, 32);
            if (open_append(vdrive, p) < 0) {
                free_channel(p);
                return SERIAL_ST_TIMEOUT;
            }
            p->mode = VDRIVE_BUFFER_SEQUENTIAL;
            if (p->track != 0) {
                p->flags |= WRITE_APPEND;
            }
        } else {
            free_channel(p);
            vdrive_command_set_error(vdrive, VDRIVE_FILE_EXISTS, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        // the entry on the disk stays as it is until the close
        vdrive->search_track = found_track;
        vdrive->search_sector = found_sector;
        vdrive->search_slot = found_slot;
    } else {
        int type = cmd->filetype != 0 ? cmd->filetype : CBMDOS_FT_SEQ;
        vdrive_dir_new_entry(p, reinterpret_cast<const uint8_t *>(cmd->parsed_name), cmd->parsed_length, type);
        if (new_entry_pending(vdrive, p)) {
            free_channel(p);
            vdrive_command_set_error(vdrive, VDRIVE_FILE_EXISTS, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        // a free slot must exist now; the entry reaches it at the close,
        // once its chain and the BAM are on the disk
        vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
        uint8_t *slot = vdrive_dir_find_next_slot(vdrive);
        if (slot == nullptr) {
            free_channel(p);
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        p->track = 0;
        p->sector = 0;
        p->flags |= WRITE_NEW;
    }
    p->access = cmd->mode == CBMDOS_FAM_APPEND ? CBMDOS_FAM_APPEND : CBMDOS_FAM_WRITE;
    p->entry_track = static_cast<uint8_t>(vdrive->search_track);
    p->entry_sector = static_cast<uint8_t>(vdrive->search_sector);
    p->entry_slot = static_cast<uint8_t>(vdrive->search_slot);
    return SERIAL_ST_OK;
}

int vdrive_iec_open(Vdrive *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary)
{
    if (vdrive == nullptr || secondary >= VDRIVE_CHANNELS) {
        return SERIAL_ST_NOT_PRESENT;
    }
    VdriveBuffer *p = &vdrive->channels[secondary];
    if ((name == nullptr || length == 0 || name[0] == 0) && p->mode != VDRIVE_BUFFER_COMMAND) {
        return SERIAL_ST_NOT_PRESENT;
    }
    if (vdrive->image == nullptr && p->mode != VDRIVE_BUFFER_COMMAND && name[0] != '#') {
        vdrive_command_set_error(vdrive, VDRIVE_NOT_READY, 18, 0);
        log_message(vdrive_iec_log, "Drive not ready.");
        return SERIAL_ST_TIMEOUT;
    }
    if (p->mode == VDRIVE_BUFFER_COMMAND) {
        int status = SERIAL_ST_OK;
        for (unsigned int i = 0; name != nullptr && i < length; i++) {
            status = vdrive_iec_write(vdrive, name[i], secondary);
        }
        p->access = (name != nullptr && length > 0) ? 1 : 0;
        return status;
    }
    vdrive_command_set_error(vdrive, VDRIVE_OK, 0, 0);
    if (p->mode != VDRIVE_BUFFER_FREE) {
        vdrive_command_set_error(vdrive, VDRIVE_NO_CHANNEL, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }

    CbmdosCommand cmd{};
    cmd.name = name;
    cmd.length = length;
    cmd.secondary = secondary;
    if (cbmdos_command_parse(&cmd) != CBMDOS_IPE_OK) {
        mem_free(cmd.parsed_name);
        return SERIAL_ST_TIMEOUT;
    }
    if (cmd.parsed_length > CBMDOS_NAME_LENGTH) {
        cmd.parsed_length = CBMDOS_NAME_LENGTH;
    }
    int status;
    if (name[0] == '#') {
        uint8_t *data = block_data(p);
        memset(data, 0, 256);
        p->mode = VDRIVE_BUFFER_MEMORY;
        p->pos = 1;
        p->end = 256;
        mem_free(cmd.parsed_name);
        return SERIAL_ST_OK;
    }
    p->flags = 0;
    if (name[0] == '$') {
        status = open_directory(vdrive, secondary, &cmd);
        mem_free(cmd.parsed_name);
        return status;
    }
    if (cmd.parsed_length == 0) {
        // no name behind the colon
        mem_free(cmd.parsed_name);
        vdrive_command_set_error(vdrive, VDRIVE_SYNTAX_NO_NAME, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }

    int type = (cmd.mode == CBMDOS_FAM_READ || cmd.mode == CBMDOS_FAM_APPEND) ? cmd.filetype : 0;
    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(cmd.parsed_name),
                               static_cast<int>(cmd.parsed_length), type);
    const uint8_t *found;
    do {
        found = vdrive_dir_find_next_slot(vdrive);
    } while (found != nullptr && (found[VDRIVE_DE_TYPE] & 7) == CBMDOS_FT_DEL);
    p->access = cmd.mode;
    p->entry = nullptr;

    if (cmd.filetype == CBMDOS_FT_REL || (found != nullptr && (found[VDRIVE_DE_TYPE] & 7) == CBMDOS_FT_REL)) {
        int record_length = cmd.record_length;
        if (found != nullptr) {
            if (record_length != 0 && found[VDRIVE_DE_RECORD_LENGTH] != record_length) {
                mem_free(cmd.parsed_name);
                vdrive_command_set_error(vdrive, VDRIVE_RECORD_NOT_PRESENT, 0, 0);
                return SERIAL_ST_TIMEOUT;
            }
            record_length = found[VDRIVE_DE_RECORD_LENGTH];
        }
        status = vdrive_rel_open(vdrive, secondary, record_length, reinterpret_cast<const uint8_t *>(cmd.parsed_name),
                                 cmd.parsed_length, found);
        mem_free(cmd.parsed_name);
        return status;
    }

    if (cmd.mode == CBMDOS_FAM_READ) {
        mem_free(cmd.parsed_name);
        if (found == nullptr) {
            free_channel(p);
            vdrive_command_set_error(vdrive, VDRIVE_FILE_NOT_FOUND, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        // the channel keeps its own copy of the entry it reads
        memcpy(p->entry_copy, found, 32);
        status = start_read(vdrive, secondary, found[VDRIVE_DE_TRACK], found[VDRIVE_DE_SECTOR]);
        if (status == SERIAL_ST_OK) {
            p->entry = p->entry_copy;
        }
        return status;
    }
    status = open_file_write(vdrive, secondary, &cmd, name, found);
    mem_free(cmd.parsed_name);
    return status;
}

// --- read

static int read_sequential(Vdrive *vdrive, VdriveBuffer *p, uint8_t *data)
{
    if (p->access != CBMDOS_FAM_READ) {
        return SERIAL_ST_TIMEOUT;
    }
    uint8_t *block = p->data;
    if (block[0] != 0 && p->pos >= 256) {
        uint8_t next[256];
        unsigned int track = block[0], sector = block[1];
        // a link back into the chain (or a chain longer than the disk) is a
        // loop, and a block that cannot be read ends the file too: both are
        // read errors, and the channel then reads as ended
        int error = 0;
        if (p->chain_blocks >= vdrive_total_sectors(vdrive) || !chain_visit(vdrive, p, track, sector)) {
            error = VDRIVE_ILLEGAL_TRACK_SECTOR;
        } else {
            int result = vdrive_read_sector(vdrive, next, track, sector);
            if (result != 0) {
                error = result > 0 ? result : VDRIVE_ILLEGAL_TRACK_SECTOR;
            }
        }
        if (error != 0) {
            vdrive_command_set_error(vdrive, error, track, sector);
            block[0] = 0;
            block[1] = 1;
            p->pos = 2;
            *data = 0xc7;
            return SERIAL_ST_TIMEOUT;
        }
        memcpy(block, next, 256);
        vdrive_set_last_read(track, sector, block);
        p->track = track;
        p->sector = sector;
        p->chain_blocks++;
        p->pos = 2;
    }
    if (block[0] == 0 && p->pos > block[1]) {
        *data = 0xc7;
        return SERIAL_ST_EOI;
    }
    *data = block[p->pos & 0xff];
    p->pos++;
    if (block[0] == 0 && p->pos > block[1]) {
        return SERIAL_ST_EOI;
    }
    return SERIAL_ST_OK;
}

int vdrive_iec_read(Vdrive *vdrive, uint8_t *data, unsigned int secondary)
{
    if (vdrive == nullptr || secondary >= VDRIVE_CHANNELS) {
        return SERIAL_ST_NOT_PRESENT;
    }
    VdriveBuffer *p = &vdrive->channels[secondary];
    switch (p->mode) {
    case VDRIVE_BUFFER_FREE:
        vdrive_command_set_error(vdrive, VDRIVE_FILE_NOT_OPEN, 0, 0);
        return SERIAL_ST_TIMEOUT;
    case VDRIVE_BUFFER_DIRECTORY_READ:
        if (p->pos >= p->end) {
            *data = 0xc7;
            return SERIAL_ST_EOI;
        }
        *data = p->data[p->pos++];
        return p->pos == p->end ? SERIAL_ST_EOI : SERIAL_ST_OK;
    case VDRIVE_BUFFER_SEQUENTIAL:
        return read_sequential(vdrive, p, data);
    case VDRIVE_BUFFER_MEMORY:
        *data = p->data[p->pos & 0xff];
        p->pos++;
        if (p->pos >= p->end || p->pos > 255) {
            p->pos = 1;
            return SERIAL_ST_EOI;
        }
        return SERIAL_ST_OK;
    case VDRIVE_BUFFER_RELATIVE:
        return vdrive_rel_read(vdrive, data, secondary);
    case VDRIVE_BUFFER_COMMAND:
        if (p->pos > p->end) {
            vdrive_command_set_error(vdrive, VDRIVE_OK, 0, 0);
        }
        *data = p->data[p->pos & 0xff];
        p->pos++;
        if (p->pos <= p->end) {
            return SERIAL_ST_OK;
        }
        // read to its last byte: the error is no longer pending, so the
        // next command's reply replaces it
        vdrive->pending_error = 0;
        return SERIAL_ST_EOI;
    default:
        log_error(vdrive_iec_log, "Fatal: unknown buffermode on floppy-read.");
        return SERIAL_ST_OK;
    }
}

// --- write

// The channel's file cannot be completed: DISK FULL or WRITE ERROR stays set.
static int write_failed(Vdrive *vdrive, VdriveBuffer *p, int error, unsigned int track, unsigned int sector)
{
    p->flags |= WRITE_FAILED;
    vdrive_command_set_error(vdrive, error, track, sector);
    return -1;
}

int vdrive_iec_write_block(Vdrive *vdrive, VdriveBuffer *p, int amount)
{
    uint8_t *entry = p->entry;
    if (p->track == 0) {
        unsigned int track, sector;
        if (vdrive_bam_alloc_first_free(vdrive, vdrive->bam, &track, &sector) < 0) {
            return write_failed(vdrive, p, VDRIVE_DISK_FULL, 0, 0);
        }
        p->track = track;
        p->sector = sector;
        const int at = (p->flags & WRITE_REPLACE) ? VDRIVE_DE_REPLACE_TRACK : VDRIVE_DE_TRACK;
        entry[at] = static_cast<uint8_t>(track);
        entry[at + 1] = static_cast<uint8_t>(sector);
        entry[VDRIVE_DE_BLOCKS_LO] = 0;
        entry[VDRIVE_DE_BLOCKS_HI] = 0;
    }
    if (amount == VDRIVE_WRITE_BLOCK_FULL) {
        unsigned int track = p->track, sector = p->sector;
        if (vdrive_bam_alloc_next_free(vdrive, vdrive->bam, &track, &sector) < 0) {
            return write_failed(vdrive, p, VDRIVE_DISK_FULL, 0, 0);
        }
        p->data[0] = static_cast<uint8_t>(track);
        p->data[1] = static_cast<uint8_t>(sector);
        if (p->flags & WRITE_APPEND) {
            // the listed chain ends there until the new blocks and the BAM are on the disk
            if (p->held == nullptr) {
                p->held = static_cast<uint8_t *>(mem_alloc(256));
            }
            memcpy(p->held, p->data, 256);
            p->held_track = p->track;
            p->held_sector = p->sector;
            p->flags = static_cast<uint8_t>((p->flags & ~WRITE_APPEND) | WRITE_HELD);
        } else if (vdrive_write_sector(vdrive, p->data, p->track, p->sector) < 0) {
            vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
            return write_failed(vdrive, p, VDRIVE_WRITE_ERROR, p->track, p->sector);
        }
        p->track = track;
        p->sector = sector;
    } else {
        p->data[0] = 0;
        p->data[1] = static_cast<uint8_t>(amount - 1);
        if (vdrive_write_sector(vdrive, p->data, p->track, p->sector) < 0) {
            return write_failed(vdrive, p, VDRIVE_WRITE_ERROR, p->track, p->sector);
        }
    }
    unsigned int blocks = (entry[VDRIVE_DE_BLOCKS_LO] | (entry[VDRIVE_DE_BLOCKS_HI] << 8)) + 1u;
    entry[VDRIVE_DE_BLOCKS_LO] = static_cast<uint8_t>(blocks & 0xff);
    entry[VDRIVE_DE_BLOCKS_HI] = static_cast<uint8_t>((blocks >> 8) & 0xff);
    return 0;
}

int vdrive_iec_write(Vdrive *vdrive, uint8_t data, unsigned int secondary)
{
    if (vdrive == nullptr || secondary >= VDRIVE_CHANNELS) {
        return SERIAL_ST_NOT_PRESENT;
    }
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (image_read_only(vdrive) && p->mode != VDRIVE_BUFFER_COMMAND) {
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_PROTECT, 0, 0);
        return SERIAL_ST_TIMEOUT;
    }
    switch (p->mode) {
    case VDRIVE_BUFFER_FREE:
        vdrive_command_set_error(vdrive, VDRIVE_FILE_NOT_OPEN, 0, 0);
        return SERIAL_ST_TIMEOUT;
    case VDRIVE_BUFFER_DIRECTORY_READ:
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_FILE_OPEN, 0, 0);
        return SERIAL_ST_TIMEOUT;
    case VDRIVE_BUFFER_SEQUENTIAL:
        if (p->access == CBMDOS_FAM_READ) {
            return SERIAL_ST_TIMEOUT;
        }
        if (p->flags & WRITE_FAILED) {
            // the file is cut short already: nothing more is taken
            vdrive_command_set_error(vdrive, VDRIVE_DISK_FULL, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        if (p->pos >= 256) {
            if (vdrive_iec_write_block(vdrive, p, VDRIVE_WRITE_BLOCK_FULL) < 0) {
                return SERIAL_ST_TIMEOUT;
            }
            p->pos = 2;
        }
        p->data[p->pos++] = data;
        return SERIAL_ST_OK;
    case VDRIVE_BUFFER_MEMORY:
        p->data[p->pos & 0xff] = data;
        p->pos++;
        if (p->pos >= p->end || p->pos > 255) {
            p->pos = 0;
        }
        return SERIAL_ST_OK;
    case VDRIVE_BUFFER_RELATIVE:
        return vdrive_rel_write(vdrive, data, secondary);
    case VDRIVE_BUFFER_COMMAND:
        if (p->access == 0) {
            p->pos = 0;
            p->access = 1;
        }
        if (p->pos > 255) {
            return SERIAL_ST_TIMEOUT;
        }
        p->data[p->pos++] = data;
        return SERIAL_ST_OK;
    default:
        // every mode is set in this drive: another one is a bug here, not an input
        log_error(vdrive_iec_log, "Fatal: Unknown write mode.");
        assert(!"unknown write mode");
        return SERIAL_ST_TIMEOUT;
    }
}

void vdrive_iec_flush(Vdrive *vdrive, unsigned int secondary)
{
    if (vdrive == nullptr || secondary != 15) {
        return;
    }
    VdriveBuffer *p = &vdrive->channels[15];
    if (p->mode != VDRIVE_BUFFER_COMMAND || p->access != 1) {
        return;
    }
    vdrive_command_execute(vdrive, p->data, p->pos);
    p->pos = 0;
}

void vdrive_iec_listen(Vdrive *vdrive, unsigned int secondary)
{
    if (vdrive != nullptr && secondary < VDRIVE_CHANNELS && vdrive->channels[secondary].mode == VDRIVE_BUFFER_RELATIVE) {
        vdrive_rel_next_record(vdrive, secondary);
    }
}

// --- close

// The entry of a new file into the slot found at the open, or into another
// free one when a file closed meanwhile took it.
static int put_new_entry(Vdrive *vdrive, VdriveBuffer *p)
{
    if (p->entry_slot > 7 || vdrive_read_sector(vdrive, vdrive->dir_block, p->entry_track, p->entry_sector) != 0 ||
        vdrive->dir_block[32 * p->entry_slot + VDRIVE_DE_TYPE] != 0) {
        vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
        if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
            return -1;
        }
        p->entry_track = static_cast<uint8_t>(vdrive->search_track);
        p->entry_sector = static_cast<uint8_t>(vdrive->search_sector);
        p->entry_slot = static_cast<uint8_t>(vdrive->search_slot);
    }
    memcpy(vdrive->dir_block + 32 * p->entry_slot + 2, p->entry + 2, 30);
    return vdrive_write_sector(vdrive, vdrive->dir_block, p->entry_track, p->entry_sector);
}

// Frees the blocks the channel has written from first on, and the one it
// holds; none of them is listed.
static void free_new_chain(Vdrive *vdrive, VdriveBuffer *p, unsigned int track, unsigned int sector)
{
    unsigned int written = p->entry[VDRIVE_DE_BLOCKS_LO] | (p->entry[VDRIVE_DE_BLOCKS_HI] << 8);
    uint8_t block[256];
    for (unsigned int i = 0; i < written && track != 0; i++) {
        if (vdrive_read_sector(vdrive, block, track, sector) != 0) {
            break;
        }
        vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
        track = block[0];
        sector = block[1];
    }
    if (p->track != 0) {
        vdrive_bam_free(vdrive->format, vdrive->bam, p->track, p->sector);
    }
}

// Every moment on the disk is safe: the blocks and the BAM claiming them
// are written before the entry that points at them, and a replaced chain
// is freed only once the entry has left it.
static void close_write(Vdrive *vdrive, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    uint8_t *entry = p->entry;
    const bool replace = (p->flags & WRITE_REPLACE) != 0;
    const bool is_new = (p->flags & WRITE_NEW) != 0;
    // the held block ends the chain; when the disk filled up it ends a cut
    // file, but never a cut replacement
    bool ended = false;
    if (!(p->flags & WRITE_FAILED) || (p->track != 0 && !replace)) {
        ended = vdrive_iec_write_block(vdrive, p, static_cast<int>(p->pos)) == 0;
    }
    const bool failed = (p->flags & WRITE_FAILED) != 0;
    if (!ended && (replace || is_new)) {
        // nothing listed points at the new blocks: they go, an old file stays
        const int at = replace ? VDRIVE_DE_REPLACE_TRACK : VDRIVE_DE_TRACK;
        free_new_chain(vdrive, p, entry[at], entry[at + 1]);
        vdrive_bam_write(vdrive);
        return;
    }
    if (!ended) {
        // an append without its last block: the listed file stays as it was
        return;
    }
    unsigned int old_track = 0, old_sector = 0;
    if (replace) {
        old_track = entry[VDRIVE_DE_TRACK];
        old_sector = entry[VDRIVE_DE_SECTOR];
        entry[VDRIVE_DE_TRACK] = entry[VDRIVE_DE_REPLACE_TRACK];
        entry[VDRIVE_DE_SECTOR] = entry[VDRIVE_DE_REPLACE_SECTOR];
        entry[VDRIVE_DE_REPLACE_TRACK] = 0;
        entry[VDRIVE_DE_REPLACE_SECTOR] = 0;
    }
    // a file cut short stays unclosed, as a CBM drive leaves it
    if (failed) {
        entry[VDRIVE_DE_TYPE] &= 0x7f;
    } else {
        entry[VDRIVE_DE_TYPE] |= 0x80;
    }
    if (vdrive_bam_write(vdrive) < 0) {
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_ERROR, 0, 0);
        return;
    }
    // an append: one write links the old chain to the new blocks
    if ((p->flags & WRITE_HELD) && vdrive_write_sector(vdrive, p->held, p->held_track, p->held_sector) < 0) {
        vdrive_command_set_error(vdrive, VDRIVE_WRITE_ERROR, p->held_track, p->held_sector);
        return;
    }
    int written = is_new ? put_new_entry(vdrive, p) : vdrive_iec_update_dirent(vdrive, secondary);
    if (written < 0) {
        if (is_new) {
            free_new_chain(vdrive, p, entry[VDRIVE_DE_TRACK], entry[VDRIVE_DE_SECTOR]);
            vdrive_bam_write(vdrive);
        }
        vdrive_command_set_error(vdrive, is_new ? VDRIVE_DISK_FULL : VDRIVE_WRITE_ERROR, 0, 0);
        return;
    }
    if (replace && old_track != 0) {
        vdrive_dir_free_chain(vdrive, old_track, old_sector);
        vdrive_bam_write(vdrive);
    }
}

static int close_sequential(Vdrive *vdrive, unsigned int secondary)
{
    VdriveBuffer *p = &vdrive->channels[secondary];
    if (p->access == CBMDOS_FAM_WRITE || p->access == CBMDOS_FAM_APPEND) {
        if (image_read_only(vdrive)) {
            vdrive_command_set_error(vdrive, VDRIVE_WRITE_PROTECT, 0, 0);
            return SERIAL_ST_TIMEOUT;
        }
        if (p->entry != nullptr) {
            close_write(vdrive, secondary);
        }
        p->entry = nullptr;
    }
    free_channel(p);
    return SERIAL_ST_OK;
}

int vdrive_iec_close(Vdrive *vdrive, unsigned int secondary)
{
    if (vdrive == nullptr || secondary >= VDRIVE_CHANNELS) {
        return SERIAL_ST_NOT_PRESENT;
    }
    VdriveBuffer *p = &vdrive->channels[secondary];
    switch (p->mode) {
    case VDRIVE_BUFFER_FREE:
        return SERIAL_ST_OK;
    case VDRIVE_BUFFER_DIRECTORY_READ:
    case VDRIVE_BUFFER_MEMORY:
        free_channel(p);
        return SERIAL_ST_OK;
    case VDRIVE_BUFFER_SEQUENTIAL:
        return close_sequential(vdrive, secondary);
    case VDRIVE_BUFFER_RELATIVE:
        return vdrive_rel_close(vdrive, secondary);
    case VDRIVE_BUFFER_COMMAND:
        vdrive_command_set_error(vdrive, VDRIVE_OK, 0, 0);
        return SERIAL_ST_OK;
    default:
        log_error(vdrive_iec_log, "Fatal: unknown floppy-close-mode: %i.", p->mode);
        return SERIAL_ST_OK;
    }
}

// --- attach

int vdrive_iec_attach(unsigned int unit, const char *name)
{
    return serial_device_attach(static_cast<int>(unit), name, vdrive_iec_read, vdrive_iec_write, vdrive_iec_open,
                                vdrive_iec_close, vdrive_iec_flush, vdrive_iec_listen);
}
