/*
 * Render dispatch and the renderer registry.
 *
 * The dispatch draws render mode 3 (plain 1x1) itself and hands modes 1, 2,
 * 4 and 5 to three selector slots that the machine fills at video init;
 * each selector picks the renderer for the depth and the current PAL,
 * Scale2x and scan-line settings.
 *
 * --- clipping
 * --- dispatch
 * --- selectors
 */
#include "video/render/render.h"
#include "video/video.h"

static VideoRenderSelector selector_1x1_2x2;
static VideoRenderSelector selector_1x2;
static VideoRenderSelector selector_2x2_plain;

// --- clipping

static long long floor_div(long long a, long long b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// One axis of a request: target positions t0 .. t0 + count - 1 show source
// positions base + floor(t / scale). Keeps the target positions that are
// not negative and whose source lies in 0 .. source_size - 1; false when
// none is left.
static bool clip_axis(int *source, int *target, int *count, int scale, int source_size)
{
    long long t0 = *target;
    long long base = *source - floor_div(t0, scale);
    long long low = t0;
    if (low < 0) {
        low = 0;
    }
    if (low < -base * scale) {
        low = -base * scale;
    }
    long long high = t0 + *count;
    if (high > (source_size - base) * scale) {
        high = (source_size - base) * scale;
    }
    if (high <= low) {
        return false;
    }
    *target = static_cast<int>(low);
    *count = static_cast<int>(high - low);
    *source = static_cast<int>(base + floor_div(low, scale));
    return true;
}

// --- dispatch

void video_render_dispatch(VideoRenderConfig *config, const VideoRenderJob *job, int depth)
{
    if (config == nullptr || job == nullptr || job->width <= 0 || job->height <= 0
        || job->source == nullptr || job->target == nullptr) {
        return;
    }
    int mode = config->render_mode;
    int scale_x = (mode == VIDEO_RENDER_PAL_2X2 || mode == VIDEO_RENDER_RGB_2X2) ? 2 : 1;
    int scale_y = (mode == VIDEO_RENDER_PAL_2X2 || mode == VIDEO_RENDER_RGB_2X2
                   || mode == VIDEO_RENDER_RGB_1X2) ? 2 : 1;
    VideoRenderJob clipped = *job;
    if (!clip_axis(&clipped.xs, &clipped.xt, &clipped.width, scale_x, job->source_width)
        || !clip_axis(&clipped.ys, &clipped.yt, &clipped.height, scale_y, job->source_height)) {
        return;
    }

    VideoRenderColorTables *tables = &config->color_tables;
    switch (mode) {
    case VIDEO_RENDER_PAL_1X1:
    case VIDEO_RENDER_PAL_2X2:
        if (selector_1x1_2x2 != nullptr) {
            selector_1x1_2x2(config, &clipped, depth);
        }
        return;
    case VIDEO_RENDER_RGB_1X1:
        switch (depth) {
        case 8: video_render_1x1_8(tables, &clipped); return;
        case 16: video_render_1x1_16(tables, &clipped); return;
        case 24: video_render_1x1_24(tables, &clipped); return;
        case 32: video_render_1x1_32(tables, &clipped); return;
        default: return;
        }
    case VIDEO_RENDER_RGB_1X2:
        if (selector_1x2 != nullptr) {
            selector_1x2(config, &clipped, depth);
        }
        return;
    case VIDEO_RENDER_RGB_2X2:
        if (selector_2x2_plain != nullptr) {
            selector_2x2_plain(config, &clipped, depth);
        }
        return;
    default:
        return;
    }
}

// --- selectors

using PlainRenderer = void (*)(VideoRenderColorTables *, const VideoRenderJob *);
using LineRenderer = void (*)(VideoRenderColorTables *, const VideoRenderJob *, int);

// Index by depth: 0 for 8, 1 for 16, 2 for 24, 3 for 32, -1 otherwise.
static int depth_index(int depth)
{
    switch (depth) {
    case 8: return 0;
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return -1;
    }
}

static const PlainRenderer RENDER_1X1[4] = {video_render_1x1_8, video_render_1x1_16,
                                             video_render_1x1_24, video_render_1x1_32};
static const LineRenderer RENDER_1X2[4] = {video_render_1x2_8, video_render_1x2_16,
                                            video_render_1x2_24, video_render_1x2_32};
static const LineRenderer RENDER_2X2[4] = {video_render_2x2_8, video_render_2x2_16,
                                            video_render_2x2_24, video_render_2x2_32};
static const PlainRenderer RENDER_SCALE2X[4] = {video_render_scale2x_8, video_render_scale2x_16,
                                                 video_render_scale2x_24, video_render_scale2x_32};
static const PlainRenderer RENDER_PAL_1X1[4] = {video_render_pal_1x1_8, video_render_pal_1x1_16,
                                                 video_render_pal_1x1_24, video_render_pal_1x1_32};
static const LineRenderer RENDER_PAL_2X2[4] = {video_render_pal_2x2_8, video_render_pal_2x2_16,
                                                video_render_pal_2x2_24, video_render_pal_2x2_32};
// only 16 and 32 bits have the YUV renderers
static const PlainRenderer RENDER_YUV_1X1[4] = {nullptr, video_render_yuv_1x1_16, nullptr,
                                                 video_render_yuv_1x1_32};
static const LineRenderer RENDER_YUV_2X2[4] = {nullptr, video_render_yuv_2x2_16, nullptr,
                                                video_render_yuv_2x2_32};

static void select_1x1_2x2(VideoRenderConfig *config, const VideoRenderJob *job, int depth)
{
    int d = depth_index(depth);
    if (d < 0) {
        return;
    }
    VideoRenderColorTables *tables = &config->color_tables;
    int scanlines = config->double_scan;
    if (video_get_pal_scanline_shade() <= 0) {
        scanlines = 0;
    }
    int pal = video_get_pal_emulation();
    int yuv = pal && video_get_pal_mode() == 1 && RENDER_YUV_1X1[d] != nullptr;

    if (config->render_mode == VIDEO_RENDER_PAL_1X1) {
        if (!pal) {
            RENDER_1X1[d](tables, job);
        } else if (yuv) {
            RENDER_YUV_1X1[d](tables, job);
        } else {
            RENDER_PAL_1X1[d](tables, job);
        }
        return;
    }
    if (pal) {
        if (yuv) {
            RENDER_YUV_2X2[d](tables, job, scanlines);
        } else {
            RENDER_PAL_2X2[d](tables, job, scanlines);
        }
    } else if (config->scale2x) {
        RENDER_SCALE2X[d](tables, job);
    } else {
        RENDER_2X2[d](tables, job, scanlines);
    }
}

static void select_1x2(VideoRenderConfig *config, const VideoRenderJob *job, int depth)
{
    int d = depth_index(depth);
    if (d >= 0) {
        RENDER_1X2[d](&config->color_tables, job, config->double_scan);
    }
}

static void select_2x2_plain(VideoRenderConfig *config, const VideoRenderJob *job, int depth)
{
    int d = depth_index(depth);
    if (d < 0) {
        return;
    }
    if (config->scale2x) {
        RENDER_SCALE2X[d](&config->color_tables, job);
    } else {
        RENDER_2X2[d](&config->color_tables, job, config->double_scan);
    }
}

void video_render_register_1x1_2x2(void)
{
    selector_1x1_2x2 = select_1x1_2x2;
}

void video_render_register_1x2(void)
{
    selector_1x2 = select_1x2;
}

void video_render_register_2x2_plain(void)
{
    selector_2x2_plain = select_2x2_plain;
}

void video_render_unregister_all(void)
{
    selector_1x1_2x2 = nullptr;
    selector_1x2 = nullptr;
    selector_2x2_plain = nullptr;
}
