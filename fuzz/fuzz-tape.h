/*
 * What the tape targets share: a tape image opened through the tape layer,
 * its files listed and each read to its end, as the tape traps and the
 * image contents listing walk them.
 */
#pragma once

#include <cstdint>
#include <string>

#include "serial/tape.h"

namespace fuzz {

// reposition: afterwards also rewind, read, seek to file 1 and to the next
inline void tape_walk(const std::string &path, bool reposition = true)
{
    TapeImage *image = tape_image_new(path.c_str(), 1);
    if (!image) {
        return;
    }
    uint8_t name[24] = {};
    tape_image_get_header(image, name);
    tape_image_get_current_file_record(image);
    uint8_t buffer[4096];
    // every file once, in order; a tape of many empty entries stops early
    for (int files = 0; files < 300 && tape_image_seek_to_next_file(image, 0) == 0; files++) {
        tape_image_get_current_file_record(image);
        long total = 0;
        int got;
        while ((got = tape_image_read(image, buffer, sizeof buffer)) > 0 && total < (1L << 20)) {
            if (got > static_cast<int>(sizeof buffer)) {
                __builtin_trap(); // a read never gives more than asked
            }
            total += got;
        }
    }
    if (!reposition) {
        tape_image_free(image);
        return;
    }
    if (tape_image_rewind(image) == 0) {
        tape_image_get_current_file_record(image);
        tape_image_read(image, buffer, 100);
    }
    tape_image_seek_to_file(image, 1);
    tape_image_read(image, buffer, sizeof buffer);
    tape_image_seek_to_next_file(image, 1);
    tape_image_get_current_file_record(image);
    tape_image_free(image);
}

} // namespace fuzz
