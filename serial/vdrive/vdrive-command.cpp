/*
 * The virtual drive's channel 15: the error channel text
 * "%02d,%s,%02d,%02d\r" and the DOS commands: B-A/F/P/R/W, C, I, M-R, N, P,
 * R, S, U0/U1/U2/U9/UJ and V.
 *
 * Each drive keeps its own pending error: a number other than 0 stays until
 * an OK is set on the same drive or the next command starts, so a command
 * keeps the error it set itself (with its track and sector) and never
 * answers with an older one. A scratch shows the count of files where the
 * number stands: "03,FILES SCRATCHED,01,00" for three.
 *
 * --- error channel
 * --- block commands
 * --- user and memory commands
 * --- files: copy, rename, scratch
 * --- disk: initialise, format, validate
 * --- dispatch
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/lib.h"
#include "core/log.h"
#include "machine/c128.h"
#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

// --- error channel

void vdrive_command_set_error(Vdrive *vdrive, int number, unsigned int track, unsigned int sector)
{
    // Handlers that know the track and sector call this before they return, and
    // vdrive_command_execute calls it again with 0,0 for the same result. The second call finds
    // the error pending and keeps the first track and sector. A number of 0 skips this branch and
    // so clears the error.
    bool shown_again = false;
    if (number != 0 && vdrive->pending_error != 0) {
        // the unread error stays; its text is rebuilt, since collecting a
        // command overwrites the channel's buffer
        number = vdrive->pending_error;
        track = vdrive->pending_track;
        sector = vdrive->pending_sector;
        shown_again = true;
    }
    vdrive->pending_error = number;
    vdrive->pending_track = track;
    vdrive->pending_sector = sector;
    VdriveBuffer *p = &vdrive->channels[15];
    // The buffer is allocated on first use and then reused for later replies.
    if (p->data == nullptr) {
        p->data = static_cast<uint8_t *>(mem_alloc(256));
    }
    // A memory read answers with raw bytes instead of text. Here end is the index of the last
    // byte, hence length - 1, and the clamp to at least 1 keeps it from going below zero.
    if (number == VDRIVE_MEMORY_READ) {
        int length = vdrive->mem_reply_length;
        length = length < 1 ? 1 : length > 256 ? 256 : length;
        memcpy(p->data, vdrive->mem_reply, static_cast<size_t>(length));
        p->end = static_cast<unsigned int>(length - 1);
    } else {
        int shown = number == VDRIVE_SCRATCHED ? vdrive->scratched_count : number;
        // The remainders keep the fields at two digits: 103 scratched files show as 03.
        int length = snprintf(reinterpret_cast<char *>(p->data), 256, "%02d,%s,%02d,%02d\r", shown % 100,
                              cbmdos_errortext(static_cast<unsigned int>(number)), track % 100, sector % 100);
        // snprintf returns the length the full text would have had, which can exceed the buffer,
        // and a negative value on failure.
        if (length < 1 || length > 255) {
            length = 255;
        }
        p->end = static_cast<unsigned int>(length - 1);
    }
    // Reading starts over at the first character of the new reply.
    p->pos = 0;
    p->access = 0;
    // An error that is merely shown again was logged when it was first set; the memory reply and
    // the version message are no errors.
    if (!shown_again && number != 0 && number != VDRIVE_MEMORY_READ && number != VDRIVE_DOS_VERSION) {
        log_message(vdrive_command_log, "ERR = %02d, %s, %02d, %02d", number == 1 ? vdrive->scratched_count : number,
                    cbmdos_errortext(static_cast<unsigned int>(number)), track, sector);
    }
}

// --- block commands

int vdrive_command_block_parameters(const char *text, int *values)
{
    // Reads up to four decimal numbers and returns how many it found; values not given are 0.
    // "5,0,18,0" gives 4 and "5 0" gives 2. No value can be negative, since a minus sign is not a
    // digit and ends the list.
    int count = 0;
    values[0] = values[1] = values[2] = values[3] = 0;
    const char *p = text;
    while (count < 4 && *p != 0) {
        while (*p == ' ' || *p == ',' || *p == '#' || *p == ')' || *p == 0x1d) {
            p++;
        }
        if (*p < '0' || *p > '9') {
            return count;
        }
        int value = 0;
        while (*p >= '0' && *p <= '9') {
            // Further digits are skipped once the value has six, so it cannot overflow: 1234567 is
            // read as 123456, still far outside the range of a track or sector.
            if (value < 100000) {
                value = value * 10 + (*p - '0');
            }
            p++;
        }
        values[count++] = value;
    }
    // A letter directly behind the fourth number is an error, as in "5,0,18,0X"; after a space or
    // comma it is ignored.
    if (count == 4 && ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) {
        return VDRIVE_SYNTAX;
    }
    return count;
}

// A drive without an image counts as writable here, so callers test for the missing image
// separately.
static bool image_read_only(const Vdrive *vdrive) { return vdrive->image != nullptr && vdrive->image->read_only; }

static bool is_buffer(const Vdrive *vdrive, int channel)
{
    // The channel number comes straight from the command text, so its range is checked before it
    // is used as an index.
    return channel >= 0 && channel < 16 && vdrive->channels[channel].mode == VDRIVE_BUFFER_MEMORY &&
           vdrive->channels[channel].data != nullptr;
}

static bool valid_block(const Vdrive *vdrive, int track, int sector)
{
    // The signs are tested before the casts, which would turn a negative number into a huge one.
    return track >= 0 && sector >= 0 &&
           vdrive_sector_valid(vdrive, static_cast<unsigned int>(track), static_cast<unsigned int>(sector));
}

// B-R, B-W, U1 and U2: channel, drive, track, sector.
static int block_transfer(Vdrive *vdrive, char what, const char *text)
{
    // The letter what tells the four commands apart: R and W for the block commands, 1 and 2 for
    // the user commands. All four numbers must be given, although the drive number is not used.
    int v[4];
    int count = vdrive_command_block_parameters(text, v);
    // Tested before the count, because VDRIVE_SYNTAX comes back through the same return value.
    if (count == VDRIVE_SYNTAX) {
        return VDRIVE_SYNTAX;
    }
    if (count < 4) {
        log_error(vdrive_command_log, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.", v[0], v[1], v[2], v[3]);
        return VDRIVE_SYNTAX;
    }
    if (!is_buffer(vdrive, v[0])) {
        return VDRIVE_NO_CHANNEL;
    }
    if (vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    if (!valid_block(vdrive, v[2], v[3])) {
        // The error is set here for its track and sector; the dispatcher knows only the number.
        vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, static_cast<unsigned int>(v[2] & 0xff),
                                 static_cast<unsigned int>(v[3] & 0xff));
        return VDRIVE_ILLEGAL_TRACK_SECTOR;
    }
    VdriveBuffer *p = &vdrive->channels[v[0]];
    const unsigned int track = static_cast<unsigned int>(v[2]), sector = static_cast<unsigned int>(v[3]);
    if (what == 'R' || what == '1') {
        // The sector is read into a block of its own, so a failed read leaves the channel's buffer
        // as it was.
        uint8_t block[256];
        int result = vdrive_read_sector(vdrive, block, track, sector);
        if (result != 0) {
            return result > 0 ? result : VDRIVE_NOT_READY;
        }
        memcpy(p->data, block, 256);
        // B-R takes byte 0 as the length: a 5 there sets end to 6, and reading begins at byte 1.
        // U1 leaves end alone and starts at byte 0, so the length byte is read like any other.
        if (what == 'R') {
            p->end = p->data[0] + 1u;
            p->pos = 1;
        } else {
            p->pos = 0;
        }
        return 0;
    }
    if (image_read_only(vdrive)) {
        return VDRIVE_WRITE_PROTECT;
    }
    // B-W stores the index of the last byte written in byte 0: with the pointer at 6 that is 5. An
    // untouched buffer gets 1. U2 writes the buffer exactly as it stands.
    if (what == 'W') {
        p->data[0] = static_cast<uint8_t>(p->pos > 1 ? p->pos - 1 : 1);
    }
    if (vdrive_write_sector(vdrive, p->data, track, sector) < 0) {
        return VDRIVE_NOT_READY;
    }
    // The pointer goes back to the start only after a successful write, behind the length byte for
    // B-W.
    p->pos = what == 'W' ? 1 : 0;
    return 0;
}

static int command_block(Vdrive *vdrive, char letter, const char *text)
{
    int v[4];
    switch (letter) {
    case 'A':
    case 'F': {
        // These two take drive, track and sector without a channel, so the track is v[1] and not
        // v[2] as in block_transfer.
        int count = vdrive_command_block_parameters(text, v);
        if (count == VDRIVE_SYNTAX || count < 3) {
            return VDRIVE_SYNTAX;
        }
        if (vdrive->image == nullptr) {
            return VDRIVE_NOT_READY;
        }
        if (!valid_block(vdrive, v[1], v[2])) {
            vdrive_command_set_error(vdrive, VDRIVE_ILLEGAL_TRACK_SECTOR, static_cast<unsigned int>(v[1] & 0xff),
                                     static_cast<unsigned int>(v[2] & 0xff));
            return VDRIVE_ILLEGAL_TRACK_SECTOR;
        }
        unsigned int track = static_cast<unsigned int>(v[1]), sector = static_cast<unsigned int>(v[2]);
        // Freeing a block that is free already is no error, so the result is not looked at. Both
        // commands change the map in memory and do not write it out here.
        if (letter == 'F') {
            vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
            return 0;
        }
        if (vdrive_bam_allocate(vdrive->format, vdrive->bam, track, sector)) {
            return 0;
        }
        // used: the reply names the next free sector, which stays free
        if (vdrive_bam_alloc_next_free(vdrive, vdrive->bam, &track, &sector) == 0) {
            // The search claims the sector it finds, so it has to be freed again for the reply to
            // be only a suggestion.
            vdrive_bam_free(vdrive->format, vdrive->bam, track, sector);
        } else {
            // With nothing free the reply shows 0,0. A request on the directory track ends here
            // too, as the search refuses to start from it.
            track = 0;
            sector = 0;
        }
        vdrive_command_set_error(vdrive, VDRIVE_NO_BLOCK, track, sector);
        return VDRIVE_NO_BLOCK;
    }
    case 'P': {
        int count = vdrive_command_block_parameters(text, v);
        if (count == VDRIVE_SYNTAX || count < 1) {
            return VDRIVE_SYNTAX;
        }
        // The pointer must lie inside the 256-byte buffer. If it is left out, v[1] is 0 and the
        // pointer goes to the start.
        if (!is_buffer(vdrive, v[0]) || v[1] > 255) {
            return VDRIVE_NO_CHANNEL;
        }
        vdrive->channels[v[0]].pos = static_cast<unsigned int>(v[1]);
        return 0;
    }
    case 'R':
    case 'W':
        return block_transfer(vdrive, letter, text);
    default:
        return VDRIVE_SYNTAX_COMMAND;
    }
}

// --- user and memory commands

int vdrive_command_memory_read(Vdrive *vdrive, unsigned int address, unsigned int count)
{
    // The reply is limited to 128 bytes; a count of 0, which also stands for a count left out,
    // asks for all of them.
    if (count == 0 || count > 128) {
        count = 128;
    }
    int type;
    switch (vdrive->format) {
    case VDRIVE_FORMAT_1571:
        type = 1571;
        break;
    case VDRIVE_FORMAT_1581:
        type = 1581;
        break;
    case VDRIVE_FORMAT_2040:
        type = 2040;
        break;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250:
        // Both of these formats answer from the ROM of the 1001.
        type = 1001;
        break;
    default:
        type = 1541;
        break;
    }
    for (unsigned int i = 0; i < count; i++) {
        // The cast makes the address wrap from $FFFF to $0000, where the zero bytes of the lower
        // half begin.
        uint16_t at = static_cast<uint16_t>(address + i);
        uint8_t byte = 0;
        // There is no drive memory behind the lower half, so it reads as 0. Above it a byte the
        // ROM cannot supply reads as $55.
        if (at >= 0x8000 && machine_drive_rom_read(type, at, &byte) < 0) {
            byte = 0x55;
        }
        vdrive->mem_reply[i] = byte;
    }
    vdrive->mem_reply_length = static_cast<int>(count);
    // Not an error but a marker: it makes vdrive_command_set_error put mem_reply into the channel
    // instead of a text.
    return VDRIVE_MEMORY_READ;
}

static int command_memory(Vdrive *vdrive, const uint8_t *bytes, unsigned int length, unsigned int minus)
{
    // M-R lo hi count
    unsigned int at = minus + 1;
    // The bytes are found by their distance from the minus sign. Both address bytes must be
    // present; the count may be missing.
    if (at >= length || bytes[at] != 'R' || at + 2 >= length) {
        return VDRIVE_SYNTAX;
    }
    // The low byte comes first: $00 $C0 is address $C000.
    unsigned int address = bytes[at + 1] | (bytes[at + 2] << 8);
    unsigned int count = at + 3 < length ? bytes[at + 3] : 0;
    return vdrive_command_memory_read(vdrive, address, count);
}

static int command_user(Vdrive *vdrive, const char *buf, const char *colon)
{
    // U0 does nothing and succeeds. It is caught before the mask below, which would turn it into 0
    // and send it to the default.
    if (buf[1] == '0') {
        return 0;
    }
    switch (buf[1] & 0x0f) {
    case 1:
        return block_transfer(vdrive, '1', colon ? colon + 1 : buf + 2);
    case 2:
        return block_transfer(vdrive, '2', colon ? colon + 1 : buf + 2);
    case 9:
        // UI+ and UI- are accepted without effect, so the channels stay open. The zero byte behind
        // the command makes buf[2] readable for a bare UI.
        if (buf[2] == '+' || buf[2] == '-') {
            return 0;
        }
        vdrive_close_all_channels(vdrive);
        return VDRIVE_DOS_VERSION;
    case 10:
        vdrive_close_all_channels(vdrive);
        return VDRIVE_DOS_VERSION;
    default:
        return VDRIVE_NOT_READY;
    }
}

// --- files: copy, rename, scratch

// A name of the command, parsed as for reading; false when empty or bad.
static bool parse_name(const char *text, unsigned int length, CbmdosCommand *cmd)
{
    // On success the caller owns parsed_name and has to free it; on failure it is freed here
    // already.
    memset(cmd, 0, sizeof *cmd);
    cmd->name = reinterpret_cast<const uint8_t *>(text);
    cmd->length = length;
    cmd->secondary = 0;
    if (cbmdos_command_parse(cmd) != CBMDOS_IPE_OK || cmd->parsed_length == 0) {
        mem_free(cmd->parsed_name);
        cmd->parsed_name = nullptr;
        return false;
    }
    if (cmd->parsed_length > CBMDOS_NAME_LENGTH) {
        cmd->parsed_length = CBMDOS_NAME_LENGTH; // longer names would run into the next entry
    }
    return true;
}

static const uint8_t *find_file(Vdrive *vdrive, const CbmdosCommand *cmd, int type)
{
    // Every call starts a new search from the first entry. A match leaves its directory block in
    // dir_block and its place in search_slot, search_track and search_sector, which command_rename
    // uses to change the entry.
    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(cmd->parsed_name),
                               static_cast<int>(cmd->parsed_length), type);
    return vdrive_dir_find_next_slot(vdrive);
}

static int command_rename(Vdrive *vdrive, const char *text)
{
    // The new name stands before the equals sign, the old one after it.
    const char *equals = strchr(text, '=');
    if (equals == nullptr) {
        return VDRIVE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    CbmdosCommand new_name, old_name;
    if (!parse_name(text, static_cast<unsigned int>(equals - text), &new_name)) {
        return VDRIVE_SYNTAX_NO_NAME;
    }
    if (!parse_name(equals + 1, static_cast<unsigned int>(strlen(equals + 1)), &old_name)) {
        mem_free(new_name.parsed_name);
        return VDRIVE_SYNTAX_NO_NAME;
    }
    int result = 0;
    if (image_read_only(vdrive)) {
        result = VDRIVE_WRITE_PROTECT;
    } else if (find_file(vdrive, &new_name, 0) != nullptr) {
        // The old name must be looked up last, since the change below goes to the entry of the
        // latest search.
        result = VDRIVE_FILE_EXISTS;
    } else if (find_file(vdrive, &old_name, old_name.filetype) == nullptr) {
        result = VDRIVE_FILE_NOT_FOUND;
    } else {
        uint8_t *slot = vdrive->dir_block + 32 * vdrive->search_slot;
        // The field is filled with $A0 before the copy, so a shorter new name leaves nothing of
        // the old one behind.
        memset(slot + VDRIVE_DE_NAME, 0xa0, 16);
        memcpy(slot + VDRIVE_DE_NAME, new_name.parsed_name, new_name.parsed_length);
        // A new type is optional. A closed PRG file, $82, renamed with type S becomes $81.
        if (new_name.filetype != 0) {
            // the closed and locked bits stay with the file
            slot[VDRIVE_DE_TYPE] = static_cast<uint8_t>((slot[VDRIVE_DE_TYPE] & 0xc0) | new_name.filetype);
        }
        // The whole directory block goes back, with its other entries as the search read them.
        if (vdrive_write_sector(vdrive, vdrive->dir_block, static_cast<unsigned int>(vdrive->search_track),
                                static_cast<unsigned int>(vdrive->search_sector)) < 0) {
            result = VDRIVE_WRITE_ERROR;
        }
    }
    mem_free(new_name.parsed_name);
    mem_free(old_name.parsed_name);
    return result;
}

static int command_scratch(Vdrive *vdrive, const char *text)
{
    CbmdosCommand cmd;
    if (!parse_name(text, static_cast<unsigned int>(strlen(text)), &cmd)) {
        return VDRIVE_SYNTAX_NO_NAME;
    }
    if (vdrive->image == nullptr) {
        mem_free(cmd.parsed_name);
        return VDRIVE_NOT_READY;
    }
    if (image_read_only(vdrive)) {
        mem_free(cmd.parsed_name);
        return VDRIVE_WRITE_PROTECT;
    }
    log_message(LOG_CHANNEL_DEFAULT, "remove name= '%s' len=%d (%d) type= %d.", cmd.parsed_name,
                static_cast<int>(cmd.parsed_length), static_cast<int>(strlen(text)), cmd.filetype);
    vdrive->scratched_count = 0;
    // each round removes one entry; the cap stops a directory that cannot be changed
    const unsigned int limit = 8 * vdrive_total_sectors(vdrive);
    // The limit is eight entries for each sector of the disk. The search starts again each round
    // because the removal has just changed the directory.
    for (unsigned int round = 0; round < limit; round++) {
        const uint8_t *entry = find_file(vdrive, &cmd, cmd.filetype);
        if (entry == nullptr) {
            break;
        }
        vdrive_dir_remove_entry(vdrive, entry);
        vdrive->scratched_count++;
    }
    mem_free(cmd.parsed_name);
    if (vdrive->scratched_count > 0) {
        // The 1 and 0 fill the places of track and sector. The count is taken from
        // scratched_count, which must be final by now.
        vdrive_command_set_error(vdrive, VDRIVE_SCRATCHED, 1, 0);
        return VDRIVE_SCRATCHED;
    }
    vdrive_command_set_error(vdrive, VDRIVE_FILE_NOT_FOUND, 1, 0);
    return VDRIVE_FILE_NOT_FOUND;
}

// The copy uses two free channels of its own, never the user's.
static int command_copy(Vdrive *vdrive, const char *text)
{
    // The form is new=first,second: all sources are written one after another into the same output
    // file.
    const char *equals = strchr(text, '=');
    if (equals == nullptr) {
        return VDRIVE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    int out = -1, in = -1;
    // Searches downward from 14, so with all channels free the output gets 14 and the input 13.
    // Channels 0, 1 and 15 are not considered.
    for (int ch = 14; ch >= 2 && in < 0; ch--) {
        if (vdrive->channels[ch].mode == VDRIVE_BUFFER_FREE) {
            if (out < 0) {
                out = ch;
            } else {
                in = ch;
            }
        }
    }
    // If in is set, out is set as well, so this one test covers both.
    if (in < 0) {
        return VDRIVE_NO_CHANNEL;
    }
    std::string_view dest(text, static_cast<size_t>(equals - text));
    // A drive prefix such as "0:" is dropped.
    if (size_t colon = dest.find(':'); colon != std::string_view::npos) {
        dest.remove_prefix(colon + 1);
    }
    // Without a type the new file becomes a program: NEW turns into "NEW,P,W", while "NEW,S" turns
    // into "NEW,S,W".
    char *dest_name = str_format("%.*s%s", static_cast<int>(dest.size()), dest.data(),
                                 dest.find(',') == std::string_view::npos ? ",P,W" : ",W");
    int status = vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(dest_name),
                                 static_cast<unsigned int>(strlen(dest_name)), static_cast<unsigned int>(out));
    mem_free(dest_name);
    // Every failed open returns this number, but an error the open itself left pending takes
    // precedence in the reply.
    if (status != SERIAL_ST_OK) {
        return VDRIVE_FILE_EXISTS;
    }
    const char *source = equals + 1;
    int result = 0;
    while (result == 0) {
        // The comma separates sources here, so a source name cannot carry a file type.
        const char *comma = strchr(source, ',');
        std::string_view name(source, comma ? static_cast<size_t>(comma - source) : strlen(source));
        if (size_t colon = name.find(':'); colon != std::string_view::npos) {
            name.remove_prefix(colon + 1);
        }
        char *source_name = str_format("%.*s,R", static_cast<int>(name.size()), name.data());
        status = vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(source_name),
                                 static_cast<unsigned int>(strlen(source_name)), static_cast<unsigned int>(in));
        mem_free(source_name);
        // Another kind of channel, such as a directory listing, is refused as a source. The
        // channel is closed on this path too.
        if (status != SERIAL_ST_OK || vdrive->channels[in].mode != VDRIVE_BUFFER_SEQUENTIAL) {
            vdrive_iec_close(vdrive, static_cast<unsigned int>(in));
            result = VDRIVE_FILE_NOT_FOUND;
            break;
        }
        for (;;) {
            uint8_t byte;
            int read_status = vdrive_iec_read(vdrive, &byte, static_cast<unsigned int>(in));
            if (read_status != SERIAL_ST_OK && read_status != SERIAL_ST_EOI) {
                // a read error (a looping chain, a bad block) fails the copy
                result = vdrive->pending_error != 0 ? vdrive->pending_error : VDRIVE_ILLEGAL_TRACK_SECTOR;
                break;
            }
            // The end-of-file status arrives together with the last byte, so the byte is written
            // before the status ends the loop; the other order would lose it.
            if (vdrive_iec_write(vdrive, byte, static_cast<unsigned int>(out)) != SERIAL_ST_OK) {
                result = VDRIVE_DISK_FULL;
                break;
            }
            if (read_status != SERIAL_ST_OK) {
                break;
            }
        }
        vdrive_iec_close(vdrive, static_cast<unsigned int>(in));
        if (comma == nullptr) {
            break;
        }
        source = comma + 1;
    }
    // Reached after success and failure alike, so the output channel does not stay open.
    vdrive_iec_close(vdrive, static_cast<unsigned int>(out));
    return result;
}

// --- disk: initialise, format, validate

int vdrive_command_initialize(Vdrive *vdrive)
{
    // The channels are closed before the map is read, because the read replaces the copy in memory
    // they have been working with. A drive without an image is no error here; validate tests for
    // it itself.
    vdrive_close_all_channels(vdrive);
    if (vdrive->image != nullptr) {
        vdrive_bam_read(vdrive);
    }
    return 0;
}

// Rebuilds the map from the files: free every sector, then claim what the directory and each file
// chain use.
int vdrive_command_validate(Vdrive *vdrive)
{
    vdrive_command_initialize(vdrive);
    if (vdrive->image == nullptr) {
        return VDRIVE_NOT_READY;
    }
    if (image_read_only(vdrive)) {
        return VDRIVE_WRITE_PROTECT;
    }
    // The old map is kept so that a failed run can put it back.
    uint8_t kept[sizeof vdrive->bam];
    memcpy(kept, vdrive->bam, sizeof kept);
    // Clearing sets the counts to zero, and each freed sector then adds one, so a track of 21
    // sectors ends at 21. Bits past the end of a track stay used.
    vdrive_bam_clear_tracks(vdrive->format, vdrive->bam);
    for (int t = 1; t <= vdrive->track_count; t++) {
        int n = vdrive_sectors_on_track(vdrive->format, static_cast<unsigned int>(t));
        for (int s = 0; s < n; s++) {
            vdrive_bam_free(vdrive->format, vdrive->bam, static_cast<unsigned int>(t), static_cast<unsigned int>(s));
        }
    }
    // This chain is claimed before any file, so a file that runs into it is reported with
    // VDRIVE_NO_BLOCK.
    int result = vdrive_bam_claim_chain(vdrive, static_cast<unsigned int>(vdrive->header_track),
                                        static_cast<unsigned int>(vdrive->header_sector));
    if (result == 0) {
        // The whole of track 53 is reserved, not only its BAM block. An image with fewer tracks
        // has no second side to reserve.
        if (vdrive->format == VDRIVE_FORMAT_1571 && vdrive->track_count >= 53) {
            int n = vdrive_sectors_on_track(vdrive->format, 53);
            for (int s = 0; s < n; s++) {
                vdrive_bam_allocate(vdrive->format, vdrive->bam, 53, static_cast<unsigned int>(s));
            }
        }
        // The header at 40/0 links straight to the directory, so the walk above does not pass
        // these two blocks.
        if (vdrive->format == VDRIVE_FORMAT_1581) {
            vdrive_bam_allocate(vdrive->format, vdrive->bam, 40, 1);
            vdrive_bam_allocate(vdrive->format, vdrive->bam, 40, 2);
        }
        static const uint8_t star[1] = {'*'};
        vdrive_dir_find_first_slot(vdrive, star, 1, 0);
        while (result == 0) {
            const uint8_t *entry = vdrive_dir_find_next_slot(vdrive);
            if (entry == nullptr) {
                break;
            }
            if (entry[VDRIVE_DE_TYPE] & 0x80) {
                // claims read blocks of their own; the search state stays
                result = vdrive_bam_claim_chain(vdrive, entry[VDRIVE_DE_TRACK], entry[VDRIVE_DE_SECTOR]);
                if (result == 0) {
                    // A file without side sectors has track 0 here, which claims nothing.
                    result = vdrive_bam_claim_chain(vdrive, entry[VDRIVE_DE_SS_TRACK], entry[VDRIVE_DE_SS_SECTOR]);
                }
            } else {
                // A file that was never closed loses its entry, and since its chain is not claimed
                // its blocks become free.
                vdrive->dir_block[32 * vdrive->search_slot + VDRIVE_DE_TYPE] = 0;
                if (vdrive_write_sector(vdrive, vdrive->dir_block, static_cast<unsigned int>(vdrive->search_track),
                                        static_cast<unsigned int>(vdrive->search_sector)) < 0) {
                    result = VDRIVE_WRITE_ERROR;
                }
            }
        }
    }
    // Only the map in memory is restored; entries removed from the directory before the failure
    // stay removed.
    if (result != 0) {
        memcpy(vdrive->bam, kept, sizeof kept);
        return result;
    }
    // The image gets the new map only after every chain has been claimed without error.
    vdrive_bam_write(vdrive);
    return 0;
}

int vdrive_command_format(Vdrive *vdrive, const char *text)
{
    if (text == nullptr) {
        return VDRIVE_SYNTAX;
    }
    if (image_read_only(vdrive)) {
        return VDRIVE_WRITE_PROTECT;
    }
    // An image kept in a host file also needs that file to be open.
    if (vdrive->image == nullptr ||
        (vdrive->image->device == DISK_IMAGE_DEVICE_FS && diskimage_fsimage_fd(vdrive->image) == nullptr)) {
        return VDRIVE_NOT_READY;
    }
    uint8_t name[17] = {0};
    uint8_t id[3] = {' ', ' ', 0};
    const char *comma = strchr(text, ',');
    // An empty name before the comma becomes a single space. Longer names are cut to 16 bytes,
    // which leaves the last byte of the array as terminator.
    if (comma == text) {
        name[0] = ' ';
    } else {
        size_t n = comma ? static_cast<size_t>(comma - text) : strlen(text);
        memcpy(name, text, n < 16 ? n : 16);
    }
    // Missing ID characters stay spaces: ",A" gives A and a space. The second character is looked
    // at only if the first exists, so the read stays inside the string.
    if (comma != nullptr && comma[1] != 0) {
        id[0] = static_cast<uint8_t>(comma[1]);
        if (comma[2] != 0) {
            id[1] = static_cast<uint8_t>(comma[2]);
        }
    }
    // An empty directory block with no next track. It has to be on the disk before the validate,
    // which would otherwise claim the files of the old directory.
    uint8_t block[256] = {0};
    block[1] = 0xff;
    if (vdrive_write_sector(vdrive, block, static_cast<unsigned int>(vdrive->directory_track),
                            static_cast<unsigned int>(vdrive->directory_sector)) < 0) {
        return VDRIVE_WRITE_ERROR;
    }
    vdrive_bam_create(vdrive, name, id);
    // The write cannot be left to the validate: that begins by reading the map from the image and
    // would bring back the old one.
    vdrive_bam_write(vdrive);
    return vdrive_command_validate(vdrive);
}

static int command_position(Vdrive *vdrive, const uint8_t *bytes, unsigned int length)
{
    if (length <= 1) {
        return VDRIVE_NO_CHANNEL;
    }
    // Only the low four bits count, so 98 means channel 2 and the index stays within 0 to 15.
    unsigned int channel = bytes[1] & 0x0f;
    // Arguments left out default to record 1 and position 1.
    unsigned int low = length < 3 ? 1 : bytes[2];
    unsigned int high = length < 4 ? 0 : bytes[3];
    unsigned int position = length <= 4 ? 1 : bytes[4];
    if (vdrive->channels[channel].mode != VDRIVE_BUFFER_RELATIVE) {
        return VDRIVE_NO_CHANNEL;
    }
    return vdrive_rel_position(vdrive, channel, low, high, position);
}

// --- dispatch

int vdrive_command_execute(Vdrive *vdrive, const uint8_t *bytes, unsigned int length)
{
    if (length == 0) {
        return 0;
    }
    // the command answers for itself: the power-on message or an older
    // unread error gives way to its result
    vdrive->pending_error = 0;
    // 128 bytes plus the terminator fit the 130 of raw, so this test must precede the copy.
    if (length > 128) {
        vdrive_command_set_error(vdrive, VDRIVE_SYNTAX_LONG, 0, 0);
        return VDRIVE_SYNTAX_LONG;
    }
    uint8_t raw[130];
    memcpy(raw, bytes, length);
    raw[length] = 0;
    // One trailing return is dropped. Should nothing remain, the switch below sees 0 and answers
    // with a syntax error.
    if (raw[length - 1] == '\r') {
        raw[--length] = 0;
    }
    const char *buf = reinterpret_cast<const char *>(raw);
    // The search goes by length and not by terminator, since M-R and P carry binary bytes that may
    // be zero.
    const char *colon = static_cast<const char *>(memchr(raw, ':', length));
    const char *minus = static_cast<const char *>(memchr(raw, '-', length));
    unsigned int handed = length;
    if (colon != nullptr) {
        size_t before = static_cast<size_t>(colon - buf);
        size_t text_length = strnlen(buf, length);
        handed = length - static_cast<unsigned int>(before < text_length ? before : text_length);
    }
    const char *after = colon != nullptr ? colon + 1 : nullptr;

    int result;
    switch (length > 0 ? raw[0] : 0) {
    case 'B':
        // A letter must follow the minus sign.
        if (minus == nullptr || minus + 1 >= buf + length) {
            result = VDRIVE_SYNTAX_COMMAND;
        } else {
            // The numbers start after the colon, or directly behind the letter if there is none:
            // "B-P 2 0" and "B-P:2 0" are the same.
            result = command_block(vdrive, minus[1], after ? after : (minus + 2 <= buf + length ? minus + 2 : ""));
        }
        break;
    case 'C':
        result = after ? command_copy(vdrive, after) : VDRIVE_SYNTAX;
        break;
    case 'I':
        result = vdrive_command_initialize(vdrive);
        break;
    case 'M':
        // M works on the raw bytes and ignores any colon, because its address bytes can have any
        // value.
        result = minus ? command_memory(vdrive, raw, length, static_cast<unsigned int>(minus - buf))
                       : VDRIVE_SYNTAX_COMMAND;
        break;
    case 'N':
        result = after ? vdrive_command_format(vdrive, after) : VDRIVE_SYNTAX;
        break;
    case 'P':
        result = command_position(vdrive, raw, handed);
        break;
    case 'R':
        result = after ? command_rename(vdrive, after) : VDRIVE_SYNTAX;
        break;
    case 'S':
        result = after ? command_scratch(vdrive, after) : VDRIVE_SYNTAX;
        break;
    case 'U':
        result = command_user(vdrive, buf, colon);
        break;
    case 'V':
        result = vdrive_command_validate(vdrive);
        break;
    default:
        result = VDRIVE_SYNTAX_COMMAND;
        break;
    }
    if (result == VDRIVE_SYNTAX_COMMAND) {
        char *shown = str_format("%.*s", static_cast<int>(length), buf);
        // Only unknown commands are logged here; other errors are logged when they are set.
        log_error(vdrive_command_log, "Wrong command `%s'.", shown);
        mem_free(shown);
    }
    // An error already set by the handler stays with its track and sector, while a result of 0
    // clears anything left pending on the way and shows OK.
    vdrive_command_set_error(vdrive, result, 0, 0);
    return result;
}
