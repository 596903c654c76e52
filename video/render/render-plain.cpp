/*
 * Plain renderers: every pixel is the host pixel of its palette index,
 * 1x1, with lines doubled (1x2), or with columns and lines doubled (2x2).
 */
#include "video/render/render-pixel.h"
#include "video/render/render.h"

using namespace render_pixel;

namespace {

// Each source byte becomes a host pixel through one lookup in physical_colors, and the depth
// parameter only selects how that pixel is stored. The templates pass this lookup as a lambda to
// the row walkers; the line-doubling ones wrap it in a second lambda for doubled_lines, which
// picks the source line and decides whether a target line is drawn or filled. The macro at the end
// gives every depth its externally visible functions.
template <int D> void render_1x1(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    const uint32_t *pc = tables->physical_colors;
    for (int n = 0; n < job->height; n++) {
        // source_line clamps the line but not the column, so xs to xs + width - 1 must already lie
        // inside the source line.
        const uint8_t *src = source_line(job, job->ys + n) + job->xs;
        row_1x<D>(target_at<D>(job, job->yt + n, job->xt), job->width,
                  [src, pc](int k) { return pc[src[k]]; });
    }
}

template <int D> void render_1x2(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines)
{
    const uint32_t *pc = tables->physical_colors;
    doubled_lines<D>(job, scanlines, pc[0], [job, pc](uint8_t *dst, int line, int) {
        const uint8_t *src = source_line(job, line) + job->xs;
        row_1x<D>(dst, job->width, [src, pc](int k) { return pc[src[k]]; });
    });
}

template <int D> void render_2x2(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines)
{
    const uint32_t *pc = tables->physical_colors;
    doubled_lines<D>(job, scanlines, pc[0], [job, pc](uint8_t *dst, int line, int) {
        const uint8_t *src = source_line(job, line) + job->xs;
        // An odd xt with width 4 reads source columns 0, 1, 1, 2.
        row_2x<D>(dst, job->width, job->xt & 1, [src, pc](int k) { return pc[src[k]]; });
    });
}

} // namespace

// The depth is pasted into the function name and is also the template argument, so it must be a
// literal with a Pixel specialization.
#define NUBO_PLAIN_RENDERERS(depth)                                                                  \
    void video_render_1x1_##depth(VideoRenderColorTables *tables, const VideoRenderJob *job)         \
    {                                                                                                \
        render_1x1<depth>(tables, job);                                                              \
    }                                                                                                \
    void video_render_1x2_##depth(VideoRenderColorTables *tables, const VideoRenderJob *job,         \
                                  int scanlines)                                                     \
    {                                                                                                \
        render_1x2<depth>(tables, job, scanlines);                                                   \
    }                                                                                                \
    void video_render_2x2_##depth(VideoRenderColorTables *tables, const VideoRenderJob *job,         \
                                  int scanlines)                                                     \
    {                                                                                                \
        render_2x2<depth>(tables, job, scanlines);                                                   \
    }

NUBO_PLAIN_RENDERERS(8)
NUBO_PLAIN_RENDERERS(16)
NUBO_PLAIN_RENDERERS(24)
NUBO_PLAIN_RENDERERS(32)
