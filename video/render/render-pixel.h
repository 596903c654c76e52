/*
 * Building blocks of the renderers: storing a host pixel by depth, and the
 * walks over doubled columns and lines that every doubling kind shares.
 *
 * Doubling maps target column t (counted from the rectangle's first target
 * column xt) to source column xs + ((xt & 1) + t) / 2: an odd xt starts
 * with the second half of source pixel xs. Target line n maps to source line
 * ys + ((yt & 1) + n) / 2, and the target line's parity tells the first
 * (even) from the second (odd) line of a pair.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "video/video.h"

namespace render_pixel {

template <int DEPTH> struct Pixel;

template <> struct Pixel<8> {
    static constexpr int bytes = 1;
    static void put(uint8_t *p, uint32_t v) { *p = static_cast<uint8_t>(v); }
    // the byte is repeated in the low 16 bits of a physical colour
    static void put_pair(uint8_t *p, uint32_t v)
    {
        uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, sizeof w);
    }
};

template <> struct Pixel<16> {
    static constexpr int bytes = 2;
    static void put(uint8_t *p, uint32_t v)
    {
        uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, sizeof w);
    }
    // the 16-bit value is repeated in both halves of a physical colour
    static void put_pair(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof v); }
};

template <> struct Pixel<24> {
    static constexpr int bytes = 3;
    static void put(uint8_t *p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    static void put_pair(uint8_t *p, uint32_t v)
    {
        put(p, v);
        put(p + 3, v);
    }
};

template <> struct Pixel<32> {
    static constexpr int bytes = 4;
    static void put(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof v); }
    static void put_pair(uint8_t *p, uint32_t v)
    {
        put(p, v);
        put(p + 4, v);
    }
};

inline int clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// Line y of the draw buffer, with lines outside it repeating the edge line.
inline const uint8_t *source_line(const VideoRenderJob *job, int y)
{
    y = clamp(y, 0, job->source_height - 1);
    return job->source + static_cast<ptrdiff_t>(y) * job->source_pitch;
}

template <int DEPTH> inline uint8_t *target_at(const VideoRenderJob *job, int line, int column)
{
    return job->target + static_cast<ptrdiff_t>(line) * job->target_pitch
           + static_cast<ptrdiff_t>(column) * Pixel<DEPTH>::bytes;
}

template <int DEPTH> inline void fill_row(uint8_t *dst, int width, uint32_t value)
{
    for (int x = 0; x < width; x++) {
        Pixel<DEPTH>::put(dst + x * Pixel<DEPTH>::bytes, value);
    }
}

// width target pixels, one per source column: color(k) is the host pixel of
// the rectangle's source column k.
template <int DEPTH, typename ColorOf> inline void row_1x(uint8_t *dst, int width, ColorOf color)
{
    for (int x = 0; x < width; x++) {
        Pixel<DEPTH>::put(dst + x * Pixel<DEPTH>::bytes, color(x));
    }
}

// width target pixels, two per source column; odd: the row starts with the
// second half of source column 0.
template <int DEPTH, typename ColorOf>
inline void row_2x(uint8_t *dst, int width, int odd, ColorOf color)
{
    constexpr int B = Pixel<DEPTH>::bytes;
    int t = 0;
    int k = 0;
    if (odd && width > 0) {
        Pixel<DEPTH>::put(dst, color(0));
        t = 1;
        k = 1;
    }
    for (; t + 1 < width; t += 2, k++) {
        Pixel<DEPTH>::put_pair(dst + t * B, color(k));
    }
    if (t < width) {
        Pixel<DEPTH>::put(dst + t * B, color(k));
    }
}

// Every target line of a line-doubled rectangle: draw(dst, source line,
// second) draws one, unless it is the first of a pair with scan lines off.
template <int DEPTH, typename DrawLine>
inline void doubled_lines(const VideoRenderJob *job, int scanlines, uint32_t dark, DrawLine draw)
{
    for (int n = 0; n < job->height; n++) {
        int line = job->yt + n;
        int source = job->ys + (((job->yt & 1) + n) >> 1);
        uint8_t *dst = target_at<DEPTH>(job, line, job->xt);
        int second = line & 1;
        if (!second && !scanlines) {
            fill_row<DEPTH>(dst, job->width, dark);
        } else {
            draw(dst, source, second);
        }
    }
}

} // namespace render_pixel
