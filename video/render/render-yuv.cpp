/*
 * PAL emulation from the YUV tables, at 16 and 32 bits.
 *
 * For every source position of a line a triple (y, u, v) is built once: y
 * is a three-tap blur of the luma around the pixel (weights from
 * "PALBlur"), u and v the chroma summed over the pixel, the two pixels to
 * its left and the one to its right. A target pixel averages the 8 chroma
 * samples of its own and the previous line's triple, turns (y, u, v) into
 * red, green and blue and stores the host bits of each from the tone
 * tables. Two line buffers hold the current and the previous line.
 *
 * A line buffer holds 1024 triples; wider rectangles are drawn as strips
 * side by side, which gives the same pixels since every triple depends on
 * the source alone.
 */
#include "video/render/render-pixel.h"
#include "video/render/render.h"

using namespace render_pixel;

namespace {

constexpr int MAX_POSITIONS = VIDEO_PAL_LINE_WORDS / 3;

// Triples for count source columns from first on; columns outside the line
// repeat its edge pixel.
void fill_line(const VideoRenderColorTables *t, int32_t *buffer, const uint8_t *row, int first,
               int count, int source_width, bool luma)
{
    uint8_t index[MAX_POSITIONS + 3];
    for (int j = 0; j < count + 3; j++) {
        index[j] = row[clamp(first - 2 + j, 0, source_width - 1)] & (VIDEO_YUV_TABLE_SIZE - 1);
    }
    for (int k = 0; k < count; k++) {
        const uint8_t *p = index + k;
        int32_t *triple = buffer + 3 * k;
        triple[0] = luma ? (t->ytable_low[p[1]] + t->ytable_high[p[2]] + t->ytable_low[p[3]]) >> 8 : 0;
        triple[1] = t->cbtable[p[0]] + t->cbtable[p[1]] + t->cbtable[p[2]] + t->cbtable[p[3]];
        triple[2] = t->crtable[p[0]] + t->crtable[p[1]] + t->crtable[p[2]] + t->crtable[p[3]];
    }
}

// Indexes into the tone tables (component value + 256).
struct Components {
    int r, g, b;
};

inline Components components(const int32_t *current, const int32_t *previous)
{
    int y = current[0];
    int u = (previous[1] + current[1]) >> 3;
    int v = (previous[2] + current[2]) >> 3;
    return {clamp(((y + v) >> 8) + 256, 0, 767),
            clamp(((256 * y - 130 * v - 50 * u) >> 16) + 256, 0, 767),
            clamp(((y + u) >> 8) + 256, 0, 767)};
}

inline Components midway(Components a, Components b)
{
    return {(a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1};
}

struct Tones {
    const uint32_t *red, *green, *blue;
    uint32_t operator()(Components c) const { return red[c.r] | green[c.g] | blue[c.b]; }
};

const Tones TONES = {video_tones.tone_red, video_tones.tone_green, video_tones.tone_blue};
const Tones SHADES = {video_tones.shade_red, video_tones.shade_green, video_tones.shade_blue};

template <int D> void yuv_1x1_strip(VideoRenderColorTables *t, const VideoRenderJob *job)
{
    constexpr int B = Pixel<D>::bytes;
    int32_t *previous = t->line_yuv_0;
    int32_t *current = t->line_yuv_1;
    fill_line(t, previous, source_line(job, job->ys - 1), job->xs, job->width, job->source_width, false);
    for (int n = 0; n < job->height; n++) {
        fill_line(t, current, source_line(job, job->ys + n), job->xs, job->width, job->source_width, true);
        uint8_t *dst = target_at<D>(job, job->yt + n, job->xt);
        for (int x = 0; x < job->width; x++) {
            Pixel<D>::put(dst + x * B, TONES(components(current + 3 * x, previous + 3 * x)));
        }
        int32_t *swap = previous;
        previous = current;
        current = swap;
    }
}

// The tone-table indexes of every position of a line: each is used by
// two target pixels on each of two target lines.
void line_components(Components *out, int count, const int32_t *current, const int32_t *previous)
{
    for (int k = 0; k < count; k++) {
        out[k] = components(current + 3 * k, previous + 3 * k);
    }
}

template <int D>
void draw_2x(uint8_t *dst, int width, int odd, const Components *c, const Tones &tones)
{
    constexpr int B = Pixel<D>::bytes;
    int t = 0;
    int k = 0;
    if (odd && width > 0) {
        Pixel<D>::put(dst, tones(midway(c[0], c[1])));
        t = 1;
        k = 1;
    }
    for (; t < width; t += 2, k++) {
        Pixel<D>::put(dst + t * B, tones(c[k]));
        if (t + 1 < width) {
            Pixel<D>::put(dst + (t + 1) * B, tones(midway(c[k], c[k + 1])));
        }
    }
}

template <int D> void yuv_2x2_strip(VideoRenderColorTables *t, const VideoRenderJob *job, int scanlines)
{
    int odd = job->xt & 1;
    int positions = (odd + job->width + 1) / 2 + 1;
    int32_t *previous = t->line_yuv_0;
    int32_t *current = t->line_yuv_1;
    Components comps[MAX_POSITIONS];
    fill_line(t, previous, source_line(job, job->ys - 1), job->xs, positions, job->source_width, false);
    bool prepared = false;
    for (int n = 0; n < job->height; n++) {
        int line = job->yt + n;
        int source = job->ys + (((job->yt & 1) + n) >> 1);
        uint8_t *dst = target_at<D>(job, line, job->xt);
        if (!prepared) {
            fill_line(t, current, source_line(job, source), job->xs, positions, job->source_width, true);
            line_components(comps, positions, current, previous);
            prepared = true;
        }
        if (!(line & 1)) {
            draw_2x<D>(dst, job->width, odd, comps, TONES);
            continue;
        }
        if (scanlines) {
            draw_2x<D>(dst, job->width, odd, comps, SHADES);
        } else {
            fill_row<D>(dst, job->width, t->physical_colors[0]);
        }
        int32_t *swap = previous;
        previous = current;
        current = swap;
        prepared = false;
    }
}

template <int D> void render_yuv_1x1(VideoRenderColorTables *t, const VideoRenderJob *job)
{
    for (int done = 0; done < job->width;) {
        VideoRenderJob strip = *job;
        strip.width = job->width - done < MAX_POSITIONS ? job->width - done : MAX_POSITIONS;
        strip.xs = job->xs + done;
        strip.xt = job->xt + done;
        yuv_1x1_strip<D>(t, &strip);
        done += strip.width;
    }
}

template <int D> void render_yuv_2x2(VideoRenderColorTables *t, const VideoRenderJob *job, int scanlines)
{
    constexpr int MAX_TARGET = 2 * (MAX_POSITIONS - 2);
    for (int done = 0; done < job->width;) {
        VideoRenderJob strip = *job;
        strip.xt = job->xt + done;
        strip.xs = job->xs + (((job->xt & 1) + done) >> 1);
        int width = job->width - done;
        if (width > MAX_TARGET) {
            // the next strip starts on the first half of a source pixel
            width = MAX_TARGET - ((strip.xt + MAX_TARGET) & 1);
        }
        strip.width = width;
        yuv_2x2_strip<D>(t, &strip, scanlines);
        done += width;
    }
}

} // namespace

void video_render_yuv_1x1_16(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_yuv_1x1<16>(tables, job);
}

void video_render_yuv_1x1_32(VideoRenderColorTables *tables, const VideoRenderJob *job)
{
    render_yuv_1x1<32>(tables, job);
}

void video_render_yuv_2x2_16(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines)
{
    render_yuv_2x2<16>(tables, job, scanlines);
}

void video_render_yuv_2x2_32(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines)
{
    render_yuv_2x2<32>(tables, job, scanlines);
}
