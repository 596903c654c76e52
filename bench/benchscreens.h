/* Whole-machine benchmarks: what the shown frames of both screens hold. */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "video/vdc.h"
#include "video/vicii.h"
#include "video/video.h"

// The editor's routine of the test ROM set: the note on both screens (the
// KERNAL's self test calls it with the system ROMs and I/O mapped, as a
// bench program runs).
constexpr uint16_t BENCH_NOTE = 0xc020;
// the note's colours: VIC-IIe white on text row 2, VDC attribute white
constexpr uint8_t BENCH_NOTE_VIC_WHITE = 1;
constexpr uint8_t BENCH_NOTE_VDC_WHITE = 15;
constexpr unsigned int BENCH_NOTE_VIC_FIRST_LINE = 51 + 2 * 8;

inline void bench_clear_draw_buffer(VideoCanvas *canvas)
{
    const VideoDrawBuffer *db = canvas ? canvas->draw_buffer : nullptr;
    if (db && db->buffer) {
        memset(db->buffer, 0xff, static_cast<size_t>(db->buffer_pitch) * db->buffer_height);
    }
}

inline uint8_t bench_buffer_pixel(const VideoDrawBuffer *db, unsigned int line, unsigned int x)
{
    if (line >= db->buffer_height || x >= db->buffer_width) {
        return 0xff;
    }
    return db->buffer[static_cast<size_t>(line) * db->buffer_pitch + x];
}

// Pixels of the colour on the lines [first, last).
inline unsigned int bench_count_color(const VideoCanvas *canvas, uint8_t color, unsigned int first, unsigned int last)
{
    const VideoDrawBuffer *db = canvas ? canvas->draw_buffer : nullptr;
    unsigned int n = 0;
    if (!db || !db->buffer) {
        return 0;
    }
    for (unsigned int line = first; line < last && line < db->buffer_height; line++) {
        for (unsigned int x = 0; x < db->buffer_width; x++) {
            n += bench_buffer_pixel(db, line, x) == color;
        }
    }
    return n;
}

// Both draw buffers to a value no colour has, before a run.
inline void bench_clear_screens(void)
{
    bench_clear_draw_buffer(vicii_get_canvas());
    bench_clear_draw_buffer(vdc_get_canvas());
}

// Empty when the shown frames hold the note: on the VDC's screen, and on
// the VIC-IIe's when its screen is on.
inline std::string bench_check_note(bool vicii_on)
{
    if (bench_count_color(vdc_get_canvas(), BENCH_NOTE_VDC_WHITE, 0, 0xffff) == 0) {
        return "the VDC's screen shows no note";
    }
    if (vicii_on
        && bench_count_color(vicii_get_canvas(), BENCH_NOTE_VIC_WHITE, BENCH_NOTE_VIC_FIRST_LINE,
                             BENCH_NOTE_VIC_FIRST_LINE + 8) == 0) {
        return "the VIC-IIe's screen shows no note";
    }
    return "";
}
