/*
 * Scale2x: every source pixel E becomes four target pixels. A sub-pixel
 * takes the colour of a neighbour P when P continues an edge: P equals the
 * vertical neighbour V on its side, while the opposite horizontal neighbour
 * Q differs from V and P differs from the other vertical neighbour N.
 * Otherwise it keeps E. So a staircase of single pixels becomes a diagonal,
 * and flat areas and lone pixels stay as they are.
 *
 * Colours are compared as host pixel values. Both lines of a pair are
 * always drawn.
 */
#include "video/render/render-pixel.h"
#include "video/render/render.h"

using namespace render_pixel;

namespace {

// The two sub-pixels of source pixel E on one target line: v is the
// vertical neighbour on this line's side, m the one on the other side. The
// tests are combined without branches: their outcome follows the picture,
// which a branch predictor cannot.
inline uint32_t left_half(uint32_t d, uint32_t e, uint32_t f, uint32_t v, uint32_t m)
{
    return ((d == v) & (f != v) & (d != m)) ? d : e;
}

inline uint32_t right_half(uint32_t d, uint32_t e, uint32_t f, uint32_t v, uint32_t m)
{
    return ((f == v) & (d != v) & (f != m)) ? f : e;
}

// One source line to its upper and lower target line, each when present.
template <int D>
void scale2x_line(const VideoRenderJob *job, const uint32_t *pc, int source, uint8_t *upper, uint8_t *lower)
{
    constexpr int B = Pixel<D>::bytes;
    const int last_column = job->source_width - 1;
    const uint8_t *row = source_line(job, source);
    const uint8_t *above = source_line(job, source - 1);
    const uint8_t *below = source_line(job, source + 1);

    int x = job->xs;
    uint32_t d = pc[row[x > 0 ? x - 1 : 0]];
    uint32_t e = pc[row[x]];
    int t = 0;
    if (job->xt & 1) {
        uint32_t f = pc[row[x < last_column ? x + 1 : last_column]];
        uint32_t b = pc[above[x]], h = pc[below[x]];
        if (upper) {
            Pixel<D>::put(upper, right_half(d, e, f, b, h));
        }
        if (lower) {
            Pixel<D>::put(lower, right_half(d, e, f, h, b));
        }
        d = e;
        e = f;
        x++;
        t = 1;
    }
    for (; t < job->width; t += 2, x++) {
        uint32_t f = pc[row[x < last_column ? x + 1 : last_column]];
        uint32_t b = pc[above[x]], h = pc[below[x]];
        bool pair = t + 1 < job->width;
        if (upper) {
            Pixel<D>::put(upper + t * B, left_half(d, e, f, b, h));
            if (pair) {
                Pixel<D>::put(upper + (t + 1) * B, right_half(d, e, f, b, h));
            }
        }
        if (lower) {
            Pixel<D>::put(lower + t * B, left_half(d, e, f, h, b));
            if (pair) {
                Pixel<D>::put(lower + (t + 1) * B, right_half(d, e, f, h, b));
            }
        }
        d = e;
        e = f;
    }
}

template <int D> void render_scale2x(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    const uint32_t *pc = tables->physical_colors;
    int first = job->yt;
    int end = job->yt + job->height;
    // target lines 2k and 2k + 1 show source line ys + k - yt / 2
    for (int line = first & ~1; line < end; line += 2) {
        int source = job->ys + (line >> 1) - (job->yt >> 1);
        uint8_t *upper = line >= first ? target_at<D>(job, line, job->xt) : nullptr;
        uint8_t *lower = line + 1 < end ? target_at<D>(job, line + 1, job->xt) : nullptr;
        scale2x_line<D>(job, pc, source, upper, lower);
    }
}

} // namespace

void video_render_scale2x_8(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_scale2x<8>(tables, job);
}

void video_render_scale2x_16(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_scale2x<16>(tables, job);
}

void video_render_scale2x_24(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_scale2x<24>(tables, job);
}

void video_render_scale2x_32(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_scale2x<32>(tables, job);
}
