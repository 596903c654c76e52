/*
 * TAP images: the tape layer's walk (open, list, read every file it
 * decodes), or one of the decoder's steps over the pulses: every pulse to
 * the end, the pilot and header search of both formats, or a file selected
 * by number.
 *
 * The first byte picks the pulse bounds (bit 0: the C128's own table, or
 * the widest that still tell the three pulses apart) and what runs (bits
 * 1-2): 0 the tape layer's walk, 1 the same and then its repositioning
 * (rewind, file 1, the next), 2 a walk of the decoder (bits 5-6: every
 * pulse, the turbo pilot search, the search for either pilot, the header
 * search), 3 the file selected by number (bits 3-4) and read. Each of them
 * passes over the tape once or a few times, so one input runs one of them.
 * The rest is the file.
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
    const int what = (data[0] >> 1) & 3;
    if (what < 2) {
        fuzz::tape_walk(path, what == 1);
        return 0;
    }
    int read_only = 1;
    TapImage *tap = tap_open(path.c_str(), &read_only);
    if (!tap) {
        return 0;
    }
    if (what == 2) {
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
    } else if (tap_select_file(tap, (data[0] >> 3) & 3) == 0) {
        uint8_t buffer[512];
        tap_current_file_info(tap);
        tap_read(tap, buffer, sizeof buffer);
    }
    tap_rewind(tap);
    tap_close(tap);
    return 0;
}
