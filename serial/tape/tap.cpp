/*
 * TAP images: the container and the decoder that turns the pulses back into
 * files.
 *
 * CBM blocks: a pilot of short pulses; each byte is a marker (long, medium),
 * eight bits least significant first and an odd-parity bit, a bit being a
 * short and a medium pulse (0) or a medium and a short one (1); a block is a
 * countdown 9..1 (bit 7 set on the first copy), the data, an XOR checksum
 * and an end marker (long, short), recorded twice. Turbo files: a pilot of
 * 0x02 bytes, one pulse per bit, most significant bit first.
 *
 * --- file access
 * --- pulses
 * --- container
 * --- pilots
 * --- CBM bytes and blocks
 * --- turbo bytes and blocks
 * --- files
 */
#include "serial/tape/tap.h"

#include <cstring>

#include "core/lib.h"
#include "core/util.h"
#include "core/zfile.h"

// pulse classes in units of 8 cycles; the CBM ones come from the machine
static int cbm_short_min = 36, cbm_short_max = 54;
// The default classes join without a hole, 54 to 55 and 73 to 74, so a pulse from 36 to 100
// belongs to exactly one of them.
static int cbm_medium_min = 55, cbm_medium_max = 73;
static int cbm_long_min = 74, cbm_long_max = 100;
static constexpr int TURBO0_MIN = 10, TURBO0_MAX = 34;
// Overlaps the CBM short range almost entirely. A single pulse therefore does not tell the formats
// apart; tap_find_pilot goes by the pattern of many.
static constexpr int TURBO1_MIN = 35, TURBO1_MAX = 54;

// Also the size of the error list in tap_cbm_read_block, so read_block_copy must stop before it
// would add one more.
static constexpr int CBM_ERRORS_MAX = 30;
static constexpr int CBM_SYNC_MISSES_MAX = 100000;
static constexpr int CBM_SYNC_ATTEMPTS_MAX = 50;
static constexpr int HEADER_BLOCK_MAX = 255;
static constexpr int TURBO_HEADER_LEN = 193;
// Bytes of file content in a data block; the type byte stands in front of them.
static constexpr int DATA_FILE_PAYLOAD = 191;

static bool is_short(int p) { return p >= cbm_short_min && p <= cbm_short_max; }
static bool is_medium(int p) { return p >= cbm_medium_min && p <= cbm_medium_max; }
static bool is_long(int p) { return p >= cbm_long_min && p <= cbm_long_max; }
static bool is_turbo0(int p) { return p >= TURBO0_MIN && p <= TURBO0_MAX; }
static bool is_turbo1(int p) { return p >= TURBO1_MIN && p <= TURBO1_MAX; }

// --- file access

static constexpr int WINDOW_SIZE = 65536;

// A seek only moves the position: the handle is placed at each read and
// write, the decoder reads from its window.
int tap_seek(TapImage *tap, long offset)
{
    // A refused seek leaves the position as it was.
    if (offset < 0) {
        return -1;
    }
    tap->file_pos = offset;
    return 0;
}

// Reads past the window, straight from the file; the count returned is smaller at the end of the
// file.
size_t tap_fread(TapImage *tap, uint8_t *buffer, size_t count)
{
    if (fseek(tap->fd, tap->file_pos, SEEK_SET) != 0) {
        return 0;
    }
    size_t got = fread(buffer, 1, count, tap->fd);
    tap->file_pos += static_cast<long>(got);
    return got;
}

size_t tap_fwrite(TapImage *tap, const uint8_t *buffer, size_t count)
{
    // Besides placing the handle, the seek is what C demands between a read and a write on the
    // same update stream.
    if (fseek(tap->fd, tap->file_pos, SEEK_SET) != 0) {
        return 0;
    }
    // the window may hold what this overwrites, or end before it
    tap->window_fill = 0;
    tap->window_at_end = 0;
    size_t put = fwrite(buffer, 1, count, tap->fd);
    tap->file_pos += static_cast<long>(put);
    return put;
}

// The slow half of read_file_byte: fills the window from the current position and gives its first
// byte, so the caller sees no difference from a hit. At the known end of the file it answers -1
// without touching the file again.
[[gnu::noinline]] static int window_load(TapImage *tap)
{
    // the window ends where the file does: nothing more until a write
    if (tap->window_at_end && tap->file_pos >= tap->window_start + tap->window_fill) {
        return -1;
    }
    tap->window_fill = 0;
    tap->window_at_end = 0;
    tap->window_start = tap->file_pos;
    if (fseek(tap->fd, tap->file_pos, SEEK_SET) != 0) {
        return -1;
    }
    size_t got = fread(tap->window, 1, WINDOW_SIZE, tap->fd);
    tap->window_fill = static_cast<int>(got);
    // A short read means the file ended inside this window. A write clears the mark, as the file
    // may have grown.
    tap->window_at_end = got < WINDOW_SIZE ? 1 : 0;
    if (got == 0) {
        return -1;
    }
    tap->file_pos++;
    return tap->window[0];
}

// One byte a pulse, from the window where it holds the position.
[[gnu::always_inline]] static inline int read_file_byte(TapImage *tap)
{
    // One comparison covers both sides: a position before the window gives a negative difference,
    // which turns into a huge unsigned number and fails the test.
    unsigned long at = static_cast<unsigned long>(tap->file_pos - tap->window_start);
    if (at < static_cast<unsigned long>(tap->window_fill)) {
        tap->file_pos++;
        return tap->window[at];
    }
    return window_load(tap);
}

// --- pulses

// A zero byte: 256 units in version 0, in versions 1 and 2 the 24-bit cycle
// count behind it.
[[gnu::noinline]] static int read_long_value(TapImage *tap)
{
    if (tap->version == 0) {
        return 256;
    }
    if (tap->version == 1 || tap->version == 2) {
        uint32_t cycles = 0;
        for (int i = 0; i < 3; i++) {
            int c = read_file_byte(tap);
            if (c < 0) {
                return -1;
            }
            cycles |= static_cast<uint32_t>(c) << (8 * i);
        }
        // The three bytes count single cycles, low byte first; the decoder works in units of 8.
        // 0x20, 0x4E, 0 is 20000 cycles and gives 2500.
        return static_cast<int>(cycles >> 3);
    }
    return 0;
}

[[gnu::always_inline]] static inline int read_value(TapImage *tap)
{
    int b = read_file_byte(tap);
    return b == 0 ? read_long_value(tap) : b;
}

// The decoder's pulse reader, inlined into its loops.
[[gnu::always_inline]] static inline int next_pulse(TapImage *tap)
{
    int v = read_value(tap);
    // In version 2 a value is only half a wave: 24 and 24 make a pulse of 48. If the second half
    // is missing, the pulse counts as the end of the data.
    if (v < 0 || tap->version != 2) {
        return v;
    }
    // two half waves make one pulse
    int w = read_value(tap);
    return w < 0 ? -1 : v + w;
}

int tap_read_pulse(TapImage *tap) { return next_pulse(tap); }

// One shared copy of the slow path, kept out of line so that the cursor's inlined loops stay
// small.
[[gnu::noinline]] static int pulse_through_image(TapImage *tap) { return next_pulse(tap); }

// The decoder's loops read the pulses through a cursor in locals, so that
// the position and the window stay in registers: a plain pulse byte in the
// window is taken here, anything else (the window's end, a long pulse, half
// waves) through the image, with the position handed over and back.
// Everything that takes a cursor is inlined into the function that holds
// it, or the cursor would live in memory.
struct PulseCursor {
    TapImage *tap;
    const uint8_t *window;
    long start;
    unsigned long fill;
    long pos;
    bool plain; // a byte is a pulse: not a tape of half waves

    // Takes over the image's position. From here until store() tap->file_pos is out of date, so
    // functions that take the image must not be called in between.
    [[gnu::always_inline]] explicit PulseCursor(TapImage *t) : tap(t) { load(); }
    [[gnu::always_inline]] void load()
    {
        window = tap->window;
        start = tap->window_start;
        fill = static_cast<unsigned long>(tap->window_fill);
        pos = tap->file_pos;
        plain = tap->version != 2;
    }
    // Has to come before every return that leaves the position to the caller; without it the
    // pulses read would be read again.
    [[gnu::always_inline]] void store() const { tap->file_pos = pos; }
    [[gnu::always_inline]] int next()
    {
        // pos may be set back freely. If the window has moved on since, the test fails and the
        // slow path loads the right part again.
        unsigned long at = static_cast<unsigned long>(pos - start);
        if (plain && at < fill) {
            int b = window[at];
            if (b != 0) {
                pos++;
                return b;
            }
        }
        store();
        int p = pulse_through_image(tap);
        // Reading through the image moves the position and may refill the window, so the copies
        // must all be taken anew.
        load();
        return p;
    }
};

// --- container

static void drop_decoded(TapImage *tap)
{
    // Null data with size 0 means not decoded yet, which lets tap_read try. A failed load leaves
    // null data with size 1 instead, and tap_read then refuses.
    mem_free(tap->current_file_data);
    tap->current_file_data = nullptr;
    tap->current_file_size = 0;
    tap->current_file_data_pos = 0;
}

static bool signature_ok(const uint8_t *sig)
{
    return memcmp(sig, "C64-TAPE-RAW", TAP_SIGNATURE_LEN) == 0 || memcmp(sig, "C16-TAPE-RAW", TAP_SIGNATURE_LEN) == 0;
}

// Tries to open for writing unless the caller asked for read-only. If that fails it falls back to
// reading and reports so through read_only, which in turn keeps the deck from recording.
TapImage *tap_open(const char *name, int *read_only)
{
    FILE *fd = nullptr;
    if (!*read_only) {
        fd = zfile_open(name, "r+");
    }
    if (!fd) {
        fd = zfile_open(name, "r");
        if (!fd) {
            return nullptr;
        }
        *read_only = 1;
    }
    uint8_t header[TAP_HDR_SIZE];
    long length = file_length(fd);
    // Asks for at least three bytes of pulses behind the header. The upper bound keeps the size
    // and the positions within an int.
    if (length < TAP_HDR_SIZE + 3 || length > 0x7fffffffL || fseek(fd, 0, SEEK_SET) != 0 || fread(header, 1, sizeof header, fd) != sizeof header
        || !signature_ok(header)) {
        zfile_close(fd);
        return nullptr;
    }
    TapImage *tap = static_cast<TapImage *>(mem_alloc_zeroed(1, sizeof(TapImage)));
    tap->file_name = str_dup(name);
    tap->fd = fd;
    tap->file_pos = TAP_HDR_SIZE;
    memcpy(tap->name, header, TAP_SIGNATURE_LEN);
    tap->version = header[12];
    tap->system = header[13];
    // The size comes from the file's real length, not from the header's size field.
    tap->size = static_cast<int>(length - TAP_HDR_SIZE);
    tap->offset = TAP_HDR_SIZE;
    tap->current_file_number = -1;
    tap->tap_file_record = static_cast<TapFileInfo *>(mem_alloc_zeroed(1, sizeof(TapFileInfo)));
    tap->window = static_cast<uint8_t *>(mem_alloc(WINDOW_SIZE));
    tap->read_only = *read_only;
    return tap;
}

int tap_close(TapImage *tap)
{
    int result = 0;
    if (tap->fd) {
        // An image that was only read is not touched; after a recording the header's size field at
        // offset 16 is brought up to date.
        if (tap->has_changed) {
            uint8_t size[4];
            bytes_put_le32(size, static_cast<uint32_t>(tap->size));
            if (fseek(tap->fd, 16, SEEK_SET) != 0 || fwrite(size, 1, 4, tap->fd) != 4) {
                result = -1;
            }
        }
        // A failed header write or close is reported, but the file is closed and the memory freed
        // all the same.
        if (zfile_close(tap->fd) < 0) {
            result = -1;
        }
        tap->fd = nullptr;
    }
    mem_free(tap->current_file_data);
    mem_free(tap->file_name);
    mem_free(tap->tap_file_record);
    mem_free(tap->window);
    mem_free(tap);
    return result;
}

// An existing file of this name is overwritten.
int tap_create_blank(const char *name)
{
    // Version 1 with a size of 4: one zero byte and its three count bytes, a single pulse of
    // length 0, enough to pass the minimum length in tap_open.
    static const uint8_t blank[24] = {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W',
                                      1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    if (!name || !*name) {
        return -1;
    }
    FILE *f = fopen(name, "wb");
    if (!f) {
        return -1;
    }
    bool ok = fwrite(blank, 1, sizeof blank, f) == sizeof blank;
    // Buffered bytes may reach the disk only here, so a failed close means a failed file.
    if (fclose(f) != 0) {
        ok = false;
    }
    return ok ? 0 : -1;
}

void tap_get_signature(TapImage *tap, uint8_t *out) { memcpy(out, tap->name, TAP_SIGNATURE_LEN); }

// Expects six cycle counts: lowest and highest for short, medium and long. The classes are shared,
// so this changes the decoding of every open image. 432 cycles become 54 units.
void tap_set_pulse_bounds(const int *cycles)
{
    cbm_short_min = cycles[0] / 8;
    cbm_short_max = cycles[1] / 8;
    cbm_medium_min = cycles[2] / 8;
    cbm_medium_max = cycles[3] / 8;
    cbm_long_min = cycles[4] / 8;
    cbm_long_max = cycles[5] / 8;
}

// --- pilots

// mode -1: either kind, 0: CBM only, 1: turbo only. 0 found a CBM pilot (the
// file stands at its start), 1 a turbo one (at the first pulse of a pilot
// byte), -1 the end of the data.
int tap_find_pilot(TapImage *tap, int mode)
{
    // Without knowing the format, 1000 short pulses in a row are asked for; where a CBM block is
    // expected, 32 are enough.
    int wanted = mode == -1 ? 1000 : 32;
    const bool turbo = mode != 0 && tap->system != 2; // no turbo format on C16 tapes
    PulseCursor c(tap);
    long cbm_start = c.pos;
    long turbo_start = c.pos;
    // Both patterns are followed at once: run counts short pulses in a row, j the pulses that fit
    // a turbo pilot. Repeated 0x02 bytes show a 1 followed by seven 0s, so each eighth pulse must
    // be a 1; 1600 pulses are 200 such bytes.
    int run = 0;
    int j = 0;
    for (;;) {
        if (run >= wanted) {
            break;
        }
        long at = c.pos;
        int p = c.next();
        if (p < 0) {
            c.store();
            return -1;
        }
        long after = c.pos;
        if (mode != 1) {
            if (is_short(p)) {
                run++;
            } else {
                run = 0;
                cbm_start = after;
            }
        }
        if (turbo) {
            if (j % 8 == 0) {
                if (is_turbo1(p)) {
                    j++;
                } else {
                    j = 0;
                    turbo_start = after;
                }
            } else if (is_turbo0(p)) {
                j++;
            } else if (is_turbo1(p)) {
                // A 1 in the wrong place may itself begin the pattern, so counting restarts with
                // this pulse, not behind it.
                j = 1;
                turbo_start = at;
            } else {
                j = 0;
                turbo_start = after;
            }
        }
        if (j >= 1600) {
            break;
        }
    }
    if (j < 1600) {
        // Goes back to the first pulse of the run, so the caller sees the whole pilot.
        tap_seek(tap, cbm_start);
        return 0;
    }
    // turbo_start is the 1 bit of a 0x02 byte, which only one more 0 follows. Two pulses on, with
    // one byte a pulse, the next byte begins; turbo_read_byte needs that alignment.
    tap_seek(tap, turbo_start + 2);
    return 1;
}

// --- CBM bytes and blocks

// 0 or 1, -1 at the end of the data, -2 for a pair that is no bit.
[[gnu::always_inline]] static inline int cbm_read_bit(PulseCursor &c)
{
    int p = c.next();
    if (p < 0) {
        return -1;
    }
    int q = c.next();
    if (q < 0) {
        return -1;
    }
    // A long pulse passes for the medium one here; only the order of short and longer decides the
    // bit.
    if (is_short(p) && (is_medium(q) || is_long(q))) {
        return 0;
    }
    if ((is_medium(p) || is_long(p)) && is_short(q)) {
        return 1;
    }
    return TAP_ERR_PULSE;
}

// The byte, -1 end of data, -2 error, -3 end-of-data marker.
[[gnu::always_inline]] static inline int cbm_read_byte(PulseCursor &c)
{
    int p;
    // Skips ahead to the next long pulse, so after an error in the middle of a byte the next call
    // finds the following byte by itself.
    do {
        p = c.next();
        if (p < 0) {
            return TAP_ERR_END;
        }
    } while (!is_long(p));
    p = c.next();
    if (p < 0) {
        return TAP_ERR_END;
    }
    if (is_short(p)) {
        return TAP_ERR_MARKER;
    }
    if (is_long(p)) {
        return TAP_ERR_PULSE;
    }
    // Starts at 1 for odd parity. 0x41 has two 1 bits, so parity ends at 1 and the ninth bit must
    // be 1, three ones in total.
    int parity = 1;
    int byte = 0;
    for (int i = 0; i < 8; i++) {
        int bit = cbm_read_bit(c);
        if (bit < 0) {
            return bit;
        }
        // Bits enter at the top and move down, so the first one read ends as bit 0.
        byte = (byte >> 1) | (bit << 7);
        parity ^= bit;
    }
    int bit = cbm_read_bit(c);
    if (bit < 0) {
        return bit;
    }
    return bit == parity ? byte : TAP_ERR_PULSE;
}

// Stands at the start of the next decodable byte: 0 (also when it gave up),
// -1 at the end of the data.
[[gnu::always_inline]] static inline int cbm_sync_at(PulseCursor &c)
{
    // Tries a whole byte at each long pulse and puts the position back, so the byte found is still
    // there to be read. Giving up also returns 0: the read that follows then reports the error.
    int misses = 0;
    int attempts = 0;
    for (;;) {
        long at = c.pos;
        int p = c.next();
        if (p < 0) {
            return -1;
        }
        if (!is_long(p)) {
            if (++misses > CBM_SYNC_MISSES_MAX) {
                return 0;
            }
            continue;
        }
        long after = c.pos;
        // cbm_read_byte looks for the long pulse itself, so it must see this one again.
        c.pos = at;
        int b = cbm_read_byte(c);
        if (b >= 0) {
            c.pos = at;
            return 0;
        }
        if (b == TAP_ERR_END) {
            return -1;
        }
        if (++attempts > CBM_SYNC_ATTEMPTS_MAX) {
            return 0;
        }
        // Goes on right behind the long pulse, not behind the failed byte, since the real start
        // may lie inside what was just read.
        c.pos = after;
        misses = 0;
    }
}

static int cbm_sync(TapImage *tap)
{
    PulseCursor c(tap);
    int r = cbm_sync_at(c);
    c.store();
    return r;
}

// Both copies go into the same buffer. The first notes the index of each unreadable byte in
// errors, the second has to supply exactly those. An error_count of -1 says there is no first copy
// to build on.
[[gnu::always_inline]] static inline int read_block_copy(PulseCursor &c, uint8_t *buffer, int *length, int *pass,
                                                          int *errors, int *error_count)
{
    if (cbm_sync_at(c) == -1) {
        return TAP_ERR_END;
    }
    int copy = 0;
    for (int k = 9; k >= 1; k--) {
        int b = cbm_read_byte(c);
        if (b == TAP_ERR_END) {
            return TAP_ERR_END;
        }
        if (b < 0 || (b & 0x7f) != k) {
            return TAP_ERR_PULSE;
        }
        // The first copy counts 0x89 to 0x81, the repeat 0x09 to 0x01; a change of the top bit
        // within the countdown is an error.
        int this_copy = (b & 0x80) ? 1 : 2;
        if (k == 9) {
            copy = this_copy;
        } else if (this_copy != copy) {
            return TAP_ERR_PULSE;
        }
    }
    *pass = copy;
    if (copy == 1) {
        *error_count = 0;
    }
    for (int i = 0;; i++) {
        int b = cbm_read_byte(c);
        if (b == TAP_ERR_END) {
            return TAP_ERR_END;
        }
        if (b == TAP_ERR_MARKER) {
            *length = i;
            return 0;
        }
        // Tested before the byte is stored, which keeps buffer within the length given on entry.
        if (i >= *length) {
            return TAP_ERR_LENGTH;
        }
        if (b >= 0) {
            buffer[i] = static_cast<uint8_t>(b);
        } else if (copy == 1) {
            if (*error_count >= CBM_ERRORS_MAX) {
                return TAP_ERR_ERRORS;
            }
            errors[(*error_count)++] = i;
        } else {
            // the repeat must be good wherever the first copy was bad
            if (*error_count < 0) {
                // Without a usable first copy, the repeat may not contain a single bad byte.
                return TAP_ERR_DOUBLE;
            }
            for (int e = 0; e < *error_count; e++) {
                if (errors[e] == i) {
                    return TAP_ERR_DOUBLE;
                }
            }
        }
        // For system 2 the block ends once the expected length is reached, without waiting for an
        // end marker.
        if (c.tap->system == 2 && i + 1 >= *length) {
            return 0;
        }
    }
}

int tap_cbm_read_byte(TapImage *tap)
{
    PulseCursor c(tap);
    int b = cbm_read_byte(c);
    c.store();
    return b;
}

int tap_cbm_read_block_copy(TapImage *tap, uint8_t *buffer, int *length, int *pass, int *errors, int *error_count)
{
    PulseCursor c(tap);
    int r = read_block_copy(c, buffer, length, pass, errors, error_count);
    c.store();
    return r;
}

// length: the largest length on entry, the block's on return (checksum included).
int tap_cbm_read_block(TapImage *tap, uint8_t *buffer, int *length)
{
    int errors[CBM_ERRORS_MAX];
    // The caller's length is passed on: after a first copy with errors it holds that copy's
    // length, which then limits the repeat.
    int error_count = -1;
    int pass = 1;
    int result;
    for (;;) {
        int copy = 0;
        result = tap_cbm_read_block_copy(tap, buffer, length, &copy, errors, &error_count);
        if (copy != 0) {
            pass = copy;
        }
        if (result == 0 && error_count == 0) {
            break;
        }
        if (result == TAP_ERR_END) {
            return TAP_ERR_END;
        }
        // A first copy that broke off is of no use to the repeat, so -1 asks for one without
        // errors.
        if (result < 0) {
            error_count = -1;
        }
        // Between the copies lies another pilot; it is skipped only if a second try is still to
        // come.
        if (pass < 2) {
            int r = tap_find_pilot(tap, 0);
            if (r < 0) {
                return r;
            }
        }
        pass++;
        if (pass > 2) {
            // A block completed from the repeat ends here with result 0; the checksum below is
            // computed only for a clean first copy.
            return result;
        }
    }
    // a clean first copy: skip the repeat, the checksum decides
    if (tap_find_pilot(tap, 0) < 0 || cbm_sync(tap) < 0) {
        return TAP_ERR_END;
    }
    // The block includes its checksum, so the XOR over everything must be zero: 0x11 ^ 0x22 ^ 0x33
    // = 0.
    uint8_t x = 0;
    for (int i = 0; i < *length; i++) {
        x ^= buffer[i];
    }
    return x == 0 ? 0 : TAP_ERR_CHECKSUM;
}

// The addresses are four bytes from start_at, low byte first, start before end. The block must
// reach to name_at + 16.
static void fill_info(TapImage *tap, const uint8_t *block, int type, int encoding, int start_at, int name_at)
{
    TapFileInfo *info = tap->tap_file_record;
    info->type = static_cast<uint8_t>(type);
    info->encoding = static_cast<uint8_t>(encoding);
    info->start_addr = static_cast<uint16_t>(block[start_at] | (block[start_at + 1] << 8));
    info->end_addr = static_cast<uint16_t>(block[start_at + 2] | (block[start_at + 3] << 8));
    memcpy(info->name, block + name_at, 16);
    info->name[16] = 0;
}

int tap_cbm_read_header(TapImage *tap)
{
    uint8_t block[HEADER_BLOCK_MAX] = {0};
    int length = HEADER_BLOCK_MAX;
    int r = tap_cbm_read_block(tap, block, &length);
    if (r < 0) {
        return r;
    }
    // The name begins at 5 and is 16 bytes long, so 21 bytes are the least that fill_info reads.
    if (length < 21) {
        return TAP_ERR_PULSE;
    }
    if (block[0] != 1 && block[0] != 3 && block[0] != 4) {
        return TAP_ERR_PULSE;
    }
    fill_info(tap, block, block[0], 1, 1, 5);
    return 0;
}

// --- turbo bytes and blocks

[[gnu::always_inline]] static inline int turbo_read_byte(PulseCursor &c)
{
    int byte = 0;
    for (int i = 0; i < 8; i++) {
        int p = c.next();
        if (p < 0) {
            return TAP_ERR_END;
        }
        int bit;
        if (is_turbo1(p)) {
            bit = 1;
        } else if (is_turbo0(p)) {
            bit = 0;
        } else {
            return TAP_ERR_PULSE;
        }
        // Turbo bits come highest first, the reverse of the CBM order.
        byte = (byte << 1) | bit;
    }
    return byte;
}

[[gnu::always_inline]] static inline int turbo_sync_at(PulseCursor &c)
{
    // Reads pilot bytes until one is not 2 and puts that one back. It works only from a byte
    // boundary, as tap_find_pilot leaves it.
    for (;;) {
        long at = c.pos;
        int b = turbo_read_byte(c);
        if (b < 0) {
            return b;
        }
        if (b != 2) {
            c.pos = at;
            return 0;
        }
    }
}

static int turbo_sync(TapImage *tap)
{
    PulseCursor c(tap);
    int r = turbo_sync_at(c);
    c.store();
    return r;
}

// A header block has type 1 or 2 and no checksum test; a data block has type 0 and a checksum byte
// behind it. With a null buffer the data is only skipped, and a wrong checksum does not matter.
// Returns the length or an error.
[[gnu::always_inline]] static inline int read_turbo_block(PulseCursor &c, int header, uint8_t *buffer, int length)
{
    int r = turbo_sync_at(c);
    if (r == TAP_ERR_END) {
        return TAP_ERR_END;
    }
    if (r < 0) {
        return TAP_ERR_DOUBLE;
    }
    for (int k = 9; k >= 1; k--) {
        int b = turbo_read_byte(c);
        if (b == TAP_ERR_END) {
            return TAP_ERR_END;
        }
        if (b != k) {
            return TAP_ERR_PULSE;
        }
    }
    int type = turbo_read_byte(c);
    if (type == TAP_ERR_END) {
        return TAP_ERR_END;
    }
    if (header ? (type != 1 && type != 2) : type != 0) {
        return TAP_ERR_MARKER;
    }
    uint8_t x = 0;
    for (int i = 0; i < length; i++) {
        int b = turbo_read_byte(c);
        if (b < 0) {
            return TAP_ERR_LENGTH;
        }
        if (buffer) {
            buffer[i] = static_cast<uint8_t>(b);
        }
        x = static_cast<uint8_t>(x ^ b);
    }
    if (header) {
        return length;
    }
    int checksum = turbo_read_byte(c);
    if (checksum < 0) {
        return TAP_ERR_LENGTH;
    }
    if (!buffer) {
        return length;
    }
    return (x ^ checksum) == 0 ? length : TAP_ERR_ERRORS;
}

static int turbo_read_block(TapImage *tap, int header, uint8_t *buffer, int length)
{
    PulseCursor c(tap);
    int r = read_turbo_block(c, header, buffer, length);
    c.store();
    return r;
}

static int turbo_read_header(TapImage *tap)
{
    uint8_t block[TURBO_HEADER_LEN];
    int r = turbo_read_block(tap, 1, block, TURBO_HEADER_LEN);
    if (r < 0) {
        return r;
    }
    // The type is entered as 1 whatever the block says; encoding 2 is what later sends
    // tap_load_file_data to the turbo decoder.
    fill_info(tap, block, 1, 2, 0, 5);
    return 0;
}

// The pulses looked at stay consumed. Callers can afford this because they stand in a pilot: a
// whole turbo byte leaves the alignment intact.
static bool next_is_turbo(TapImage *tap)
{
    if (tap->system == 2) {
        return false;
    }
    PulseCursor c(tap);
    bool turbo = turbo_read_byte(c) == 2;
    c.store();
    return turbo;
}

// --- files

// Skips pulse pairs that may belong to a pilot.
static void skip_pilot_pairs(TapImage *tap)
{
    PulseCursor c(tap);
    for (;;) {
        long at = c.pos;
        int a = c.next();
        int b = a < 0 ? -1 : c.next();
        if (a < 0 || b < 0) {
            c.store();
            return;
        }
        // The first pair that cannot be pilot is put back. Without this skip, the next search
        // would find the same pilot again.
        if (!(a >= cbm_short_min && b <= cbm_short_max)) {
            c.pos = at;
            c.store();
            return;
        }
    }
}

// 0 a CBM header, 1 a turbo one, -1 none; the position is at its pilot.
int tap_find_next_header(TapImage *tap)
{
    long last_try = -1;
    for (;;) {
        int kind = tap_find_pilot(tap, -1);
        if (kind < 0) {
            return -1;
        }
        long p = tap->file_pos;
        // Ensures progress: if a search ends no further than the last failed try, it goes one
        // pulse past it and starts again.
        if (p <= last_try) {
            // nothing moved since the last failed try: step one pulse past it
            if (tap_seek(tap, last_try) < 0 || next_pulse(tap) < 0) {
                return -1;
            }
            last_try = -1;
            continue;
        }
        last_try = p;
        if (kind == 1) {
            if (turbo_read_header(tap) >= 0) {
                // Reading the header filled tap_file_record; the position returns to the pilot so
                // that the file can be decoded, or skipped, from its start.
                tap_seek(tap, p);
                tap->current_file_seek_position = static_cast<int>(p - tap->offset);
                return 1;
            }
            tap_seek(tap, p);
            turbo_sync(tap);
        } else {
            if (tap_cbm_read_header(tap) >= 0) {
                tap_seek(tap, p);
                tap->current_file_seek_position = static_cast<int>(p - tap->offset);
                return 0;
            }
            tap_seek(tap, p);
            skip_pilot_pairs(tap);
        }
    }
}

static int seek_to_position(TapImage *tap)
{
    return tap_seek(tap, tap->offset + static_cast<long>(tap->current_file_seek_position));
}

// Skips the data blocks of a data file: each block that begins with 2.
static void skip_data_file_blocks(TapImage *tap)
{
    for (;;) {
        long at = tap->file_pos;
        uint8_t block[HEADER_BLOCK_MAX];
        int length = HEADER_BLOCK_MAX;
        if (tap_find_pilot(tap, 0) < 0 || tap_cbm_read_block(tap, block, &length) < 0 || length < 1
            || block[0] != 2) {
            // Goes back before the pilot of the block that did not belong, since it may be the
            // next file's header.
            tap_seek(tap, at);
            return;
        }
    }
}

static void skip_file_data(TapImage *tap)
{
    drop_decoded(tap);
    seek_to_position(tap);
    if (next_is_turbo(tap)) {
        if (turbo_read_header(tap) < 0) {
            return;
        }
        const TapFileInfo *info = tap->tap_file_record;
        // Only the pulses are passed over; no memory is needed for data that nobody asked for.
        turbo_read_block(tap, 0, nullptr, static_cast<int>(info->end_addr) - info->start_addr + 1);
        return;
    }
    // Passes the header and its repeat. Results are ignored on the way: if the tape ends here, the
    // next header search reports it.
    cbm_sync(tap);
    tap_find_pilot(tap, 0);
    cbm_sync(tap);
    if (tap->tap_file_record->type == 4) {
        skip_data_file_blocks(tap);
        return;
    }
    // Once for the data and once for its repeat.
    for (int i = 0; i < 2; i++) {
        tap_find_pilot(tap, 0);
        cbm_sync(tap);
    }
}

static int load_cbm_data(TapImage *tap)
{
    int r = tap_cbm_read_header(tap);
    if (r < 0) {
        return r;
    }
    const TapFileInfo *info = tap->tap_file_record;
    if (info->type == 1 || info->type == 3) {
        if (info->end_addr < info->start_addr) {
            return TAP_ERR_END;
        }
        // The CBM end address is one past the last byte, so the extra byte is room for the
        // checksum: 0x0801 to 0x1000 is 2047 bytes of file and 2048 in the block. The size set
        // below leaves the checksum out.
        int length = info->end_addr - info->start_addr + 1;
        uint8_t *data = static_cast<uint8_t *>(mem_alloc_zeroed(static_cast<size_t>(length), 1));
        r = tap_find_pilot(tap, 0);
        if (r >= 0) {
            r = tap_cbm_read_block(tap, data, &length);
        }
        if (r < 0) {
            mem_free(data);
            return r;
        }
        tap->current_file_data = data;
        tap->current_file_size = info->end_addr - info->start_addr;
        return 0;
    }
    if (info->type == 4) {
        size_t size = 0;
        size_t capacity = 0;
        // Gives a file without data blocks a pointer that is not null, which tap_read would
        // otherwise take for not decoded.
        uint8_t *data = static_cast<uint8_t *>(mem_alloc(1));
        for (;;) {
            long at = tap->file_pos;
            uint8_t block[HEADER_BLOCK_MAX];
            int length = HEADER_BLOCK_MAX;
            if (tap_find_pilot(tap, 0) < 0 || tap_cbm_read_block(tap, block, &length) < 0
                || length < DATA_FILE_PAYLOAD + 1 || block[0] != 2) {
                tap_seek(tap, at);
                break;
            }
            // Drops the type byte: three blocks give 573 bytes.
            data = static_cast<uint8_t *>(mem_buffer_append(data, &size, &capacity, block + 1, DATA_FILE_PAYLOAD));
        }
        tap->current_file_data = data;
        tap->current_file_size = static_cast<int>(size);
        return 0;
    }
    return TAP_ERR_END;
}

static int load_turbo_data(TapImage *tap)
{
    int r = turbo_read_header(tap);
    if (r < 0) {
        return r;
    }
    const TapFileInfo *info = tap->tap_file_record;
    if (info->end_addr < info->start_addr) {
        return TAP_ERR_END;
    }
    // Here the end address is the last byte itself, and the checksum is read apart from the data:
    // 0x0801 to 0x1000 is 2048 bytes, and all count as file.
    int length = info->end_addr - info->start_addr + 1;
    uint8_t *data = static_cast<uint8_t *>(mem_alloc_zeroed(static_cast<size_t>(length), 1));
    r = turbo_read_block(tap, 0, data, length);
    if (r < 0) {
        mem_free(data);
        return r;
    }
    tap->current_file_data = data;
    tap->current_file_size = length;
    return 0;
}

int tap_load_file_data(TapImage *tap)
{
    int position = tap->current_file_seek_position;
    drop_decoded(tap);
    int r;
    if (seek_to_position(tap) < 0) {
        r = TAP_ERR_END;
    } else if (tap->tap_file_record->encoding == 2) {
        r = load_turbo_data(tap);
    } else {
        r = load_cbm_data(tap);
    }
    // Decoding ran on along the tape; the position goes back to the file's pilot, from where the
    // deck or the next skip starts.
    tap->current_file_seek_position = position;
    seek_to_position(tap);
    if (r < 0) {
        // failed: every read of this file gives -1 until another is selected
        tap->current_file_size = 1;
        return r;
    }
    return 0;
}

int tap_rewind(TapImage *tap)
{
    drop_decoded(tap);
    tap->current_file_number = -1;
    tap->current_file_seek_position = 0;
    return tap_seek(tap, tap->offset);
}

int tap_select_next_file(TapImage *tap, int wrap)
{
    drop_decoded(tap);
    for (;;) {
        // Skipping uses the tap_file_record of the selected file; with none selected the search
        // simply starts at the stored position.
        if (tap->current_file_number >= 0) {
            skip_file_data(tap);
        } else {
            seek_to_position(tap);
        }
        if (tap_find_next_header(tap) >= 0) {
            tap->current_file_number++;
            return 0;
        }
        if (!wrap) {
            tap->current_file_number = -1;
            return -1;
        }
        // Cleared before the second round, so a tape without a header ends the loop.
        wrap = 0;
        tap_rewind(tap);
    }
}

int tap_select_file(TapImage *tap, int n)
{
    if (n < 0) {
        return -1;
    }
    // Files can only be counted from the front, so selecting file 2 takes three searches. On
    // failure no file is selected.
    tap_rewind(tap);
    while (tap->current_file_number != n) {
        if (tap_select_next_file(tap, 0) < 0) {
            return -1;
        }
    }
    return 0;
}

TapFileInfo *tap_current_file_info(TapImage *tap) { return tap->tap_file_record; }

int tap_read(TapImage *tap, uint8_t *buffer, int count)
{
    if (count < 0) {
        return -1;
    }
    // The first read decodes the whole file, choosing the first one if none is selected; later
    // reads copy from memory.
    if (!tap->current_file_data) {
        if (tap->current_file_size != 0) {
            return -1;
        }
        if (tap->current_file_number < 0 && tap_select_next_file(tap, 0) < 0) {
            return -1;
        }
        if (tap_load_file_data(tap) < 0) {
            return -1;
        }
        tap->current_file_data_pos = 0;
    }
    // At the end of the file nothing is left and the result is 0, where t64_read gives -1.
    int left = tap->current_file_size - tap->current_file_data_pos;
    int n = count < left ? count : left;
    if (n > 0) {
        memcpy(buffer, tap->current_file_data + tap->current_file_data_pos, static_cast<size_t>(n));
        tap->current_file_data_pos += n;
    }
    return n;
}
