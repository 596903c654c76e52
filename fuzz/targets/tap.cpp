/*
 * TAP images: the tape layer's walk (open, list, read every file it
 * decodes), then the decoder's steps over the pulses: every pulse to the
 * end, the pilot and header search of both formats, and a file selected by
 * number.
 *
 * The first byte picks the pulse bounds (bit 0: the C128's own table, or
 * the widest that still tell the three pulses apart), the walks over the
 * tape (bit 1: one of the decoder's, bits 5-6 saying which: every pulse,
 * the turbo pilot search, the search for either pilot, the header search;
 * bit 2: the tape layer's), and the file selected by number (bits 3-4).
 * Each walk passes over the whole tape, a file selected by number passes
 * over the files before it: an input runs the ones its first byte names,
 * so that a big tape costs a pass or two and not ten. The rest is the file.
 */
#include <cstdint>

#include "fuzz/fuzz-tape.h"
#include "fuzz/fuzz.h"
#include "serial/tape/tap.h"

// short, medium and long pulse, minimum and maximum, in cycles
static const int default_bounds[6] = {36 * 8, 54 * 8, 55 * 8, 73 * 8, 74 * 8, 100 * 8};
static const int wide_bounds[6] = {8, 54 * 8, 55 * 8, 73 * 8, 74 * 8, 255 * 8};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    tap_set_pulse_bounds((data[0] & 1) ? wide_bounds : default_bounds);
    std::string path = fuzz::write_input("in.tap", data + 1, size - 1);
    if (data[0] & 4) {
        fuzz::tape_walk(path);
    }
    int read_only = 1;
    TapImage *tap = tap_open(path.c_str(), &read_only);
    if (!tap) {
        return 0;
    }
    if (data[0] & 2) {
        tap_seek(tap, tap->offset);
        switch ((data[0] >> 5) & 3) {
        case 0:
            for (long n = 0; n < (1L << 22) && tap_read_pulse(tap) >= 0; n++) {
            }
            break;
        case 1:
            tap_find_pilot(tap, 1);
            break;
        case 2:
            tap_find_pilot(tap, -1);
            break;
        default:
            tap_find_next_header(tap);
            break;
        }
    }
    uint8_t buffer[512];
    if (tap_select_file(tap, (data[0] >> 3) & 3) == 0) {
        tap_current_file_info(tap);
        tap_read(tap, buffer, sizeof buffer);
    }
    tap_rewind(tap);
    tap_close(tap);
    return 0;
}
