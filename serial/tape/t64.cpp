/*
 * T64 archives.
 *
 * The file is outside input: the header and the whole directory must lie
 * within it, the used count may not exceed the maximum, and every
 * selectable entry's data must start inside the file; anything else is
 * refused at open. Data that runs past the end reads short (the receive
 * trap then reports a truncated file); nothing is read beyond the file.
 *
 * --- helpers
 * --- open and close
 * --- directory
 * --- data
 */
#include "serial/tape/t64.h"

#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/util.h"
#include "core/zfile.h"

// --- helpers

static const char *const t64_signatures[] = {"C64 tape image file", "C64S tape file", "C64S tape image file"};

static uint16_t get_le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Compares just as many bytes as the known text has, so whatever fills the rest of the 32-byte
// field does not matter.
static bool signature_matches(const uint8_t *magic)
{
    for (const char *sig : t64_signatures) {
        if (memcmp(magic, sig, strlen(sig)) == 0) {
            return true;
        }
    }
    return false;
}

// Leaves the handle right behind the 64 header bytes, where read_records goes on without a seek of
// its own.
static int read_header(T64Image *t64)
{
    uint8_t buf[T64_HEADER_LEN];
    if (fseek(t64->fd, 0, SEEK_SET) != 0 || fread(buf, 1, sizeof buf, t64->fd) != sizeof buf) {
        return -1;
    }
    if (!signature_matches(buf)) {
        return -1;
    }
    T64Header &h = t64->header;
    memcpy(h.magic, buf, 32);
    h.version = get_le16(buf + 32);
    h.max_entries = get_le16(buf + 34);
    // Must come before the checks below: a count of 0 becomes 1, so the directory has to end at 64
    // + 32 = 96 or earlier, and a used count of 1 is still accepted.
    if (h.max_entries == 0) {
        h.max_entries = 1;
    }
    h.num_entries = get_le16(buf + 36);
    memcpy(h.tape_name, buf + 40, 24);
    if (h.num_entries > h.max_entries) {
        return -1;
    }
    // the directory must lie wholly inside the file
    long dir_end = T64_HEADER_LEN + static_cast<long>(h.max_entries) * T64_REC_LEN;
    if (dir_end > t64->file_length) {
        return -1;
    }
    return 0;
}

// Relies on read_header having checked max_entries against the file length. After a failure the
// records stay attached to t64, and t64_free releases them.
static int read_records(T64Image *t64)
{
    int max = t64->header.max_entries;
    t64->file_records = static_cast<T64FileRecord *>(mem_alloc_zeroed(static_cast<size_t>(max), sizeof(T64FileRecord)));
    for (int i = 0; i < max; i++) {
        uint8_t buf[T64_REC_LEN];
        if (fread(buf, 1, sizeof buf, t64->fd) != sizeof buf) {
            return -1;
        }
        T64FileRecord &r = t64->file_records[i];
        r.entry_type = buf[0];
        r.cbm_type = buf[1];
        r.start_addr = get_le16(buf + 2);
        r.end_addr = get_le16(buf + 4);
        // Only entries of type 1 have this offset checked. One equal to the file length passes;
        // t64_read then gets 0 bytes.
        r.contents = bytes_get_le32(buf + 8);
        memcpy(r.cbm_name, buf + 16, 16);
        // a selectable entry whose data begins outside the file is hostile
        if (r.entry_type == 1 && (r.contents < static_cast<uint32_t>(T64_HEADER_LEN)
                                  || static_cast<long>(r.contents) > t64->file_length)) {
            return -1;
        }
    }
    return 0;
}

// --- open and close

T64Image *t64_new(void)
{
    T64Image *t64 = static_cast<T64Image *>(mem_alloc_zeroed(1, sizeof(T64Image)));
    t64->current_file_number = -1;
    return t64;
}

// Does not close the file: t64_open and t64_close do that first. Null is accepted.
void t64_free(T64Image *t64)
{
    if (!t64) {
        return;
    }
    mem_free(t64->file_records);
    mem_free(t64->file_name);
    mem_free(t64);
}

T64Image *t64_open(const char *name, int *read_only)
{
    FILE *fd = zfile_open(name, "r");
    if (!fd) {
        return nullptr;
    }
    *read_only = 1;
    T64Image *t64 = t64_new();
    t64->fd = fd;
    t64->file_length = file_length(fd);
    // The order counts: read_records needs the entry count from the header, and the header check
    // needs the file length.
    if (t64->file_length < 0 || read_header(t64) < 0 || read_records(t64) < 0) {
        zfile_close(fd);
        t64->fd = nullptr;
        t64_free(t64);
        return nullptr;
    }
    t64->file_name = str_dup(name);
    return t64;
}

// The image is freed even when closing the file fails, so the pointer is invalid after this call
// either way.
int t64_close(T64Image *t64)
{
    int result = 0;
    if (t64->fd) {
        result = zfile_close(t64->fd);
        t64->fd = nullptr;
    }
    t64_free(t64);
    return result;
}

// --- directory

int t64_select_file(T64Image *t64, int n)
{
    // Takes any slot of the directory, also one that is not of type 1; only t64_select_next_file
    // looks at the type.
    if (n < 0 || n >= t64->header.max_entries) {
        return -1;
    }
    t64->current_file_number = n;
    t64->current_file_seek_position = 0;
    return 0;
}

int t64_rewind(T64Image *t64) { return t64_select_file(t64, 0); }

int t64_select_next_file(T64Image *t64, int wrap)
{
    // Wrapping is used up after one turn, so the search ends. With three slots, slot 2 selected
    // and only slot 0 used, n runs to 3, wraps to 0 and selects it. The type is tested before the
    // lap check, so a lone used entry finds itself again. On failure the selection stays.
    int n = t64->current_file_number;
    for (;;) {
        n++;
        if (n >= t64->header.max_entries) {
            if (!wrap) {
                return -1;
            }
            wrap = 0;
            n = 0;
        }
        if (t64->file_records[n].entry_type == 1) {
            break;
        }
        // a whole lap without a used entry
        if (n == t64->current_file_number) {
            return -1;
        }
    }
    t64->current_file_number = n;
    t64->current_file_seek_position = 0;
    return 0;
}

// The result points into the image's own directory and dies with it.
T64FileRecord *t64_get_entry(T64Image *t64, int n)
{
    if (n < 0 || n >= t64->header.max_entries) {
        return nullptr;
    }
    return &t64->file_records[n];
}

T64FileRecord *t64_current_entry(T64Image *t64)
{
    if (t64->current_file_number < 0) {
        log_error(LOG_CHANNEL_NONE, "T64: Negative file number.");
        return nullptr;
    }
    return t64_get_entry(t64, t64->current_file_number);
}

// Copies 16 of the field's 24 bytes and adds no terminator.
void t64_get_tape_name(T64Image *t64, uint8_t *out) { memcpy(out, t64->header.tape_name, 16); }

unsigned int t64_entry_size(const T64FileRecord *rec)
{
    // The cast makes the difference wrap: start 0xC000 with end 0x0000 gives 0x4000, a file
    // reaching up to the top of memory.
    return static_cast<uint16_t>(rec->end_addr - rec->start_addr);
}

// --- data

int t64_read(T64Image *t64, uint8_t *buffer, int count)
{
    if (!t64->fd || t64->current_file_number < 0 || count < 0) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    T64FileRecord *rec = t64_current_entry(t64);
    if (!rec) {
        return -1;
    }
    int size = static_cast<int>(t64_entry_size(rec));
    int offset = t64->current_file_seek_position;
    // The end of the entry is reported as -1, not as 0.
    if (offset >= size) {
        return -1;
    }
    long where = static_cast<long>(rec->contents) + offset;
    if (where > t64->file_length || fseek(t64->fd, where, SEEK_SET) != 0) {
        return -1;
    }
    // Never reads into the next file: with size 2047 and offset 2000, a request for 100 bytes gets
    // 47.
    int want = count < size - offset ? count : size - offset;
    int got = static_cast<int>(fread(buffer, 1, static_cast<size_t>(want), t64->fd));
    // Moves by what was really read, so a file cut short gives its last bytes and then 0.
    t64->current_file_seek_position += got;
    return got;
}
