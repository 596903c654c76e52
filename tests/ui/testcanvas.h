/*
 * A canvas for the window and repaint tests: it draws a buffer of one byte
 * a pixel, in four colours of its own.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "video/palette.h"
#include "video/video.h"

namespace uitest {

// A new canvas whose draw buffer (and frame) is pixels, width by height;
// the caller picks the render mode and creates the host side.
inline VideoCanvas *pixel_canvas(std::vector<uint8_t> &pixels, unsigned int width, unsigned int height)
{
    VideoCanvas *c = video_canvas_create();
    VideoDrawBuffer *db = c->draw_buffer;
    db->buffer = pixels.data();
    db->buffer_width = width;
    db->buffer_height = height;
    db->buffer_pitch = width;
    db->canvas_width = width;
    db->canvas_height = height;
    Palette *palette = palette_create(4, nullptr);
    palette_set_entry(palette, 0, 0x10, 0x20, 0x30, 0);
    palette_set_entry(palette, 1, 255, 0, 0, 0);
    palette_set_entry(palette, 2, 0, 255, 0, 0);
    palette_set_entry(palette, 3, 0x40, 0x80, 0xc0, 0);
    c->palette = palette;
    return c;
}

} // namespace uitest
