/*
 * PAL emulation through the pair palette. With PAL emulation on, the canvas
 * palette of a chip with at most 16 colours holds 16 x 16 entries: entry
 * 16 a + p has the luminance of colour p and the chroma averaged with colour
 * a. A PAL set mixes the chroma of neighbouring lines, so each pixel looks
 * up its entry with a = the pixel one line up and one column to the left.
 */
#include "video/render/render-pixel.h"
#include "video/render/render.h"

using namespace render_pixel;

namespace {

// Indexes above 15 do not exist in a 16-colour model; masking keeps the
// lookup inside the 256-entry table whatever the buffer holds.
inline uint32_t pair_color(const uint32_t *pc, uint8_t above_left, uint8_t pixel)
{
    return pc[((above_left & 15u) << 4) | (pixel & 15u)];
}

template <int D> void render_pal_1x1(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    const uint32_t *pc = tables->physical_colors;
    for (int n = 0; n < job->height; n++) {
        int source = job->ys + n;
        const uint8_t *row = source_line(job, source);
        const uint8_t *above = source_line(job, source - 1);
        int xs = job->xs;
        row_1x<D>(target_at<D>(job, job->yt + n, job->xt), job->width, [=](int k) {
            int x = xs + k;
            return pair_color(pc, above[x > 0 ? x - 1 : 0], row[x]);
        });
    }
}

template <int D>
void render_pal_2x2(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines)
{
    const uint32_t *pc = tables->physical_colors;
    doubled_lines<D>(job, scanlines, pc[0], [job, pc](uint8_t *dst, int source, int) {
        const uint8_t *row = source_line(job, source);
        const uint8_t *above = source_line(job, source - 1);
        int xs = job->xs;
        row_2x<D>(dst, job->width, job->xt & 1, [=](int k) {
            int x = xs + k;
            return pair_color(pc, above[x > 0 ? x - 1 : 0], row[x]);
        });
    });
}

} // namespace

#define NUBO_PAL_RENDERERS(depth)                                                                    \
    void video_render_pal_1x1_##depth(VideoRenderColorTables *tables, const VideoRenderJob *job)     \
    {                                                                                                \
        render_pal_1x1<depth>(tables, job);                                                          \
    }                                                                                                \
    void video_render_pal_2x2_##depth(VideoRenderColorTables *tables, const VideoRenderJob *job,     \
                                      int scanlines)                                                 \
    {                                                                                                \
        render_pal_2x2<depth>(tables, job, scanlines);                                               \
    }

NUBO_PAL_RENDERERS(8)
NUBO_PAL_RENDERERS(16)
NUBO_PAL_RENDERERS(24)
NUBO_PAL_RENDERERS(32)
