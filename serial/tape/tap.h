/*
 * TAP images: a 20-byte header and the lengths of the pulses the read head
 * delivers, one unit being 8 cycles. A non-zero byte is a pulse of that
 * many units; a zero byte is 256 units in version 0 and introduces a 24-bit
 * cycle count in versions 1 and 2; version 2 stores half waves.
 *
 * Besides the container this decodes the CBM KERNAL tape format and one
 * turbo format back into files.
 */
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int TAP_HDR_SIZE = 20;
constexpr int TAP_SIGNATURE_LEN = 12;

// Decoder results.
enum {
    TAP_ERR_END = -1,      // end of data or a read failure
    TAP_ERR_PULSE = -2,    // bad pulses or parity
    TAP_ERR_MARKER = -3,   // unexpected end marker or block type
    TAP_ERR_LENGTH = -4,   // block too long or a bad turbo byte
    TAP_ERR_ERRORS = -5,   // more than 30 bad bytes, or a bad turbo checksum
    TAP_ERR_DOUBLE = -6,   // the same byte bad in both copies, or an unusable turbo pilot
    TAP_ERR_CHECKSUM = -7, // CBM checksum mismatch
};

struct TapFileInfo {
    uint8_t name[17];
    uint8_t type;     // 1 or 3 program, 4 data file
    uint8_t encoding; // 1 CBM, 2 turbo
    uint16_t start_addr;
    uint16_t end_addr;
};

struct TapImage {
    char *file_name;
    FILE *fd;
    int size; // bytes of pulse data
    uint8_t version;
    uint8_t system; // 2: a C16 tape
    uint8_t name[TAP_SIGNATURE_LEN];
    int current_file_number; // -1: none
    int current_file_seek_position; // the play position, from the data start
    int current_file_data_pos;      // read offset in the decoded data
    int current_file_size;          // decoded length; without data nonzero means failed
    uint8_t *current_file_data;
    int offset; // the data start: 20
    TapFileInfo *tap_file_record;
    // the datasette's
    int cycle_counter;       // counter position, units of 8 cycles
    int cycle_counter_total; // tape length, same units
    int counter;             // 0-999
    int mode;                // DatasetteMode
    int read_only;
    int has_changed;
    long file_pos; // the read and write position in the file
    // the decoder reads the file through a window of it
    uint8_t *window;
    long window_start;
    int window_fill;
    int window_at_end; // the last load reached the end of the file
};

TapImage *tap_open(const char *name, int *read_only);
int tap_close(TapImage *tap);
int tap_create_blank(const char *name);
void tap_get_signature(TapImage *tap, uint8_t *out);
void tap_set_pulse_bounds(const int *cycles); // six values: short, medium, long min/max

int tap_rewind(TapImage *tap);
int tap_select_file(TapImage *tap, int n);
int tap_select_next_file(TapImage *tap, int wrap);
TapFileInfo *tap_current_file_info(TapImage *tap);
int tap_read(TapImage *tap, uint8_t *buffer, int count);

// File access that keeps file_pos with the handle.
int tap_seek(TapImage *tap, long offset);
size_t tap_fread(TapImage *tap, uint8_t *buffer, size_t count);
size_t tap_fwrite(TapImage *tap, const uint8_t *buffer, size_t count);

// --- the decoder's steps (exposed for tests)
// The next pulse in units; -1 past the end of the file.
int tap_read_pulse(TapImage *tap);
int tap_find_pilot(TapImage *tap, int mode);
int tap_cbm_read_byte(TapImage *tap);
int tap_cbm_read_block_copy(TapImage *tap, uint8_t *buffer, int *length, int *pass, int *errors, int *error_count);
int tap_cbm_read_block(TapImage *tap, uint8_t *buffer, int *length);
int tap_cbm_read_header(TapImage *tap);
int tap_find_next_header(TapImage *tap);
int tap_load_file_data(TapImage *tap);
