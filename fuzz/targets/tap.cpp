/*
 * TAP images: the tape layer's walk (open, list, read every file it
 * decodes), then the decoder's steps over the pulses: every pulse to the
 * end, the pilot and header search of both formats, and the files selected
 * by number.
 *
 * The first byte picks the pulse bounds (bit 0: the C128's own table, or
 * the widest that still tell the three pulses apart) and whether the pulse
 * walk runs (bit 1); the rest is the file.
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
    fuzz::tape_walk(path);
    int read_only = 1;
    TapImage *tap = tap_open(path.c_str(), &read_only);
    if (!tap) {
        return 0;
    }
    if (data[0] & 2) {
        tap_seek(tap, tap->offset);
        for (long n = 0; n < (1L << 22) && tap_read_pulse(tap) >= 0; n++) {
        }
        tap_seek(tap, tap->offset);
        tap_find_pilot(tap, 1);
        tap_seek(tap, tap->offset);
        tap_find_pilot(tap, -1);
        tap_seek(tap, tap->offset);
        tap_find_next_header(tap);
    }
    uint8_t buffer[512];
    for (int n = 0; n < 4; n++) {
        if (tap_select_file(tap, n) == 0) {
            tap_current_file_info(tap);
            tap_read(tap, buffer, sizeof buffer);
        }
    }
    tap_rewind(tap);
    tap_close(tap);
    return 0;
}
