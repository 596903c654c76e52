/*
 * The datasette's pulse reader: the next gap of the TAP in cycles, forwards
 * or backwards, through a window of the pulse data held in memory.
 *
 * Backwards a one-byte gap is the byte before the position; a long gap
 * (a zero and a 24-bit cycle count) is found by scanning back to a place
 * that is surely a gap boundary and stepping forwards from there.
 *
 * --- window
 * --- decoding
 * --- gaps
 */
#include "serial/datasette.h"

#include "core/log.h"
#include "serial/tape/datasette-int.h"
#include "serial/tape/tap.h"

// --- window

static constexpr long WINDOW_SIZE = 100000;
static uint8_t window[WINDOW_SIZE];
static long window_start; // position of window[0]
static long window_fill;

int datasette_half_toggle;
int datasette_kept_half;

void datasette_reader_flush(void)
{
    window_start = 0;
    window_fill = 0;
}

// Loads the window so that it holds pos: from pos on going forwards, up to
// pos going backwards. 0 on failure.
static int window_load(long pos, int direction)
{
    TapImage *tap = datasette_tape;
    long start = direction > 0 ? pos : pos + 1 - WINDOW_SIZE;
    if (start < 0) {
        start = 0;
    }
    if (tap_seek(tap, tap->offset + start) < 0) {
        log_error(datasette_log, "Cannot read in tap-file.");
        window_fill = 0;
        return 0;
    }
    window_start = start;
    window_fill = static_cast<long>(tap_fread(tap, window, WINDOW_SIZE));
    return pos - window_start < window_fill ? 1 : 0;
}

// The byte at pos of the pulse data; -1 outside it.
static int byte_at(long pos, int direction)
{
    if (pos < 0 || pos >= datasette_tape->size) {
        return -1;
    }
    if (pos < window_start || pos >= window_start + window_fill) {
        if (!window_load(pos, direction)) {
            return -1;
        }
    }
    return window[pos - window_start];
}

// --- decoding

// A gap in cycles from the settings and the file: at least a cycle (a gap
// of 0 would read as the end of the tape) and never so long that the deck's
// sums of gaps overflow, whatever the settings or a snapshot hold.
static int bounded_gap(int64_t cycles)
{
    return cycles < 1 ? 1 : cycles > DATASETTE_MAX_GAP ? DATASETTE_MAX_GAP : static_cast<int>(cycles);
}

// The gap stored at pos and its size in bytes; 0 on failure.
static int decode_gap(long pos, int *gap, int *size)
{
    int b = byte_at(pos, 1);
    if (b < 0) {
        return 0;
    }
    *size = 1;
    if (b != 0) {
        *gap = bounded_gap(int64_t(b) * 8 + datasette_speed_tuning);
        return 1;
    }
    if (datasette_tape->version == 0) {
        *gap = bounded_gap(int64_t(datasette_zero_gap_delay) + datasette_speed_tuning);
        return 1;
    }
    int cycles = 0;
    for (int i = 0; i < 3; i++) {
        int c = byte_at(pos + 1 + i, 1);
        if (c < 0) {
            cycles = 0; // cut short by the end of the data
            break;
        }
        cycles |= c << (8 * i);
    }
    *gap = cycles ? cycles : bounded_gap(datasette_zero_gap_delay);
    *size = 4;
    return 1;
}

// --- gaps

// The gap ending at position p going backwards and the bytes it takes.
static int read_back(long p, int *gap, int *size)
{
    TapImage *tap = datasette_tape;
    if (p <= 0) {
        return 0;
    }
    int before4 = p >= 4 ? byte_at(p - 4, -1) : -1;
    if (tap->version == 0 || p < 4 || before4 != 0) {
        int g, s;
        if (!decode_gap(p - 1, &g, &s)) {
            return 0;
        }
        *gap = g;
        *size = 1;
        return 1;
    }
    // the last gap may be a long one, or a byte that ends one: find a sure
    // boundary before it (three non-zero bytes in a row) and step forwards
    long q = p - 4;
    int run = 0;
    while (q > 0 && run < 3) {
        q--;
        int b = byte_at(q, -1);
        if (b < 0) {
            return 0;
        }
        run = b ? run + 1 : 0;
    }
    while (q < p - 4) {
        int b = byte_at(q, 1);
        if (b < 0) {
            return 0;
        }
        q += b ? 1 : 4;
    }
    return decode_gap(q, gap, size);
}

static int read_one(int direction, int *gap, int *size)
{
    TapImage *tap = datasette_tape;
    long p = tap->current_file_seek_position;
    if (direction > 0) {
        if (p >= tap->size) {
            return 0;
        }
        return decode_gap(p, gap, size);
    }
    return read_back(p, gap, size);
}

int datasette_read_gap(int direction)
{
    TapImage *tap = datasette_tape;
    if (!tap) {
        return 0;
    }
    if (tap->system == 2) {
        if (tap->version == 1) {
            // one stored wave, delivered as two equal half waves
            if (datasette_half_toggle) {
                datasette_half_toggle = 0;
                return datasette_kept_half;
            }
            int gap, size;
            if (!read_one(direction, &gap, &size)) {
                return 0;
            }
            tap->current_file_seek_position += direction * size;
            datasette_kept_half = gap;
            datasette_half_toggle = 1;
            return gap;
        }
        if (tap->version == 2) {
            int gap, size;
            if (!read_one(direction, &gap, &size)) {
                return 0;
            }
            tap->current_file_seek_position += direction * size;
            datasette_half_toggle ^= 1;
            return 2 * gap;
        }
        return 0;
    }
    int gap, size;
    if (!read_one(direction, &gap, &size)) {
        return 0;
    }
    tap->current_file_seek_position += direction * size;
    return gap;
}
