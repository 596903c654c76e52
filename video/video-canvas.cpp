/*
 * Canvas of a video chip: its records, the installed palette, render
 * requests from the host, whole-canvas refreshes and the viewport (where the
 * visible window lies in the frame).
 *
 * --- canvas
 * --- palette
 * --- rendering and refresh
 * --- viewport
 */
#include "arch/canvas.h"
#include "core/lib.h"
#include "core/main.h"
#include "video/palette.h"
#include "video/video.h"

// --- canvas

int video_output_suppressed(void)
{
    return sid_player_mode;
}

// The records are zeroed, so palette, title and pixel buffer are null when the host part runs.
// That call comes last because it is handed the canvas with its four records in place.
VideoCanvas *video_canvas_create(void)
{
    auto *canvas = static_cast<VideoCanvas *>(mem_alloc_zeroed(1, sizeof(VideoCanvas)));
    canvas->render_config = static_cast<VideoRenderConfig *>(mem_alloc_zeroed(1, sizeof(VideoRenderConfig)));
    canvas->draw_buffer = static_cast<VideoDrawBuffer *>(mem_alloc_zeroed(1, sizeof(VideoDrawBuffer)));
    canvas->viewport = static_cast<VideoViewport *>(mem_alloc_zeroed(1, sizeof(VideoViewport)));
    canvas->geometry = static_cast<VideoGeometry *>(mem_alloc_zeroed(1, sizeof(VideoGeometry)));
    ddcanvas_init_host_part(canvas);
    return canvas;
}

// Also frees the installed palette, which the canvas has owned since video_canvas_set_palette. The
// title goes first, while the viewport holding its pointer still exists.
void video_canvas_destroy(VideoCanvas *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    if (canvas->viewport != nullptr) {
        mem_free(canvas->viewport->title);
    }
    mem_free(canvas->viewport);
    mem_free(canvas->render_config);
    mem_free(canvas->draw_buffer);
    mem_free(canvas->geometry);
    palette_free(canvas->palette);
    mem_free(canvas);
}

// Resets just the mode, the double-scan flag and the physical colours; chip_colors, the YUV tables
// and the external palette settings keep their values.
void video_render_config_init(VideoRenderConfig *config)
{
    config->render_mode = VIDEO_RENDER_NULL;
    config->double_scan = 0;
    for (uint32_t &color : config->color_tables.physical_colors) {
        color = 0;
    }
}

void video_empty_hook(void) {}

int video_platform_resources_init(void)
{
    return ddcanvas_resources_init();
}

// --- palette

int video_canvas_set_palette(VideoCanvas *canvas, Palette *palette)
{
    // This function takes ownership of the palette even when it fails, so a caller must not free
    // or use it after a -1.
    if (canvas == nullptr || palette == nullptr) {
        palette_free(palette);
        return -1;
    }
    Palette *old = canvas->palette;
    // The host gets the new palette before the old one is freed, so a refusal leaves the old one
    // installed. While created is unset the palette is just stored.
    if (canvas->created && ddcanvas_set_palette(canvas, palette) < 0) {
        canvas->palette = old;
        palette_free(palette);
        return -1;
    }
    canvas->palette = palette;
    if (old != palette) {
        palette_free(old);
    }
    if (canvas->created) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

// --- rendering and refresh

void video_canvas_render(VideoCanvas *canvas, uint8_t *target, int width, int height, int xs,
                         int ys, int xt, int yt, int target_pitch, int depth)
{
    if (canvas == nullptr || canvas->draw_buffer == nullptr || canvas->draw_buffer->buffer == nullptr) {
        return;
    }
    const VideoDrawBuffer *db = canvas->draw_buffer;
    // The job borrows both pixel buffers and lives on the stack, so it must not be kept beyond the
    // dispatch call.
    VideoRenderJob job;
    job.source = db->buffer;
    job.source_width = static_cast<int>(db->buffer_width);
    job.source_height = static_cast<int>(db->buffer_height);
    job.source_pitch = static_cast<int>(db->buffer_pitch);
    job.target = target;
    job.target_pitch = target_pitch;
    job.width = width;
    job.height = height;
    job.xs = xs;
    job.ys = ys;
    job.xt = xt;
    job.yt = yt;
    video_render_dispatch(canvas->render_config, &job, depth);
}

void video_canvas_refresh_all(VideoCanvas *canvas)
{
    if (canvas == nullptr || video_output_suppressed()) {
        return;
    }
    const VideoViewport *vp = canvas->viewport;
    const VideoGeometry *g = canvas->geometry;
    const VideoDrawBuffer *db = canvas->draw_buffer;
    // These are unsigned, so a plain subtraction would wrap to a huge count if the window began
    // beyond the frame. With screen_width 384 and first_x 32, 352 columns remain, and a 400 wide
    // canvas refreshes just those 352.
    unsigned int columns = g->screen_width > vp->first_x ? g->screen_width - vp->first_x : 0;
    unsigned int lines = g->screen_height > vp->first_line ? g->screen_height - vp->first_line : 0;
    unsigned int width = db->canvas_width < columns ? db->canvas_width : columns;
    unsigned int height = db->canvas_height < lines ? db->canvas_height : lines;
    // extra_left is added to the source column alone; the limits above count from the frame
    // without it.
    ddcanvas_refresh_area(canvas, vp->first_x + g->extra_left, vp->first_line, vp->x_offset,
                          vp->y_offset, width, height);
}

// --- viewport

void video_viewport_get(VideoCanvas *canvas, VideoViewport **viewport, VideoGeometry **geometry)
{
    // Either output may be null if the caller wants just the other; a null canvas sets the
    // requested ones to null.
    if (viewport != nullptr) {
        *viewport = canvas ? canvas->viewport : nullptr;
    }
    if (geometry != nullptr) {
        *geometry = canvas ? canvas->geometry : nullptr;
    }
}

void video_viewport_set_title(VideoCanvas *canvas, const char *title)
{
    if (canvas == nullptr) {
        return;
    }
    mem_free(canvas->viewport->title);
    canvas->viewport->title = title ? str_dup(title) : nullptr;
}

void video_viewport_recenter(VideoCanvas *canvas)
{
    if (canvas == nullptr || !canvas->initialized) {
        return;
    }
    VideoViewport *vp = canvas->viewport;
    const VideoGeometry *g = canvas->geometry;
    unsigned int w = canvas->draw_buffer->canvas_width;
    unsigned int h = canvas->draw_buffer->canvas_height;

    // A window at least as wide as the frame shows all of it, centred: 400 against 384 gives
    // x_offset 8.
    if (w >= g->screen_width) {
        vp->first_x = 0;
        vp->x_offset = (w - g->screen_width) >> 1;
    } else {
        vp->x_offset = 0;
        if (g->gfx_area_moves) {
            vp->first_x = (g->screen_width - w) >> 1;
        } else {
            // A narrower window is centred on the graphics area instead of the frame. With gfx_x
            // 32, gfx_width 320 and w 360, half is 20 and first_x 12.
            vp->first_x = g->gfx_x;
            if (w > g->gfx_width) {
                unsigned int half = (w - g->gfx_width) >> 1;
                // a window that would start left of the frame starts at its edge
                vp->first_x = half < vp->first_x ? vp->first_x - half : 0;
            }
        }
    }

    if (h >= g->screen_height) {
        vp->first_line = 0;
        vp->y_offset = (h - g->screen_height) >> 1;
        vp->last_line = g->screen_height - 1;
    } else {
        vp->y_offset = 0;
        if (g->gfx_area_moves) {
            vp->first_line = (g->screen_height - h) >> 1;
        } else {
            vp->first_line = g->gfx_y;
            if (h > g->gfx_height) {
                if (h - g->gfx_height > g->gfx_y) {
                    vp->first_line = 0;
                } else {
                    vp->first_line = g->gfx_y - ((h - g->gfx_height) >> 1);
                }
            }
        }
        // last_line is inclusive: first_line 31 with h 240 gives 270.
        vp->last_line = vp->first_line + h - 1;
    }

    // a window sticking out at one end only moves to the first displayed line
    if ((vp->first_line < g->first_displayed_line && vp->last_line < g->last_displayed_line)
        || (vp->first_line > g->first_displayed_line && vp->last_line > g->last_displayed_line)) {
        vp->first_line = g->first_displayed_line;
        vp->last_line = g->first_displayed_line + h - 1;
    }

    if (!video_output_suppressed()) {
        ddcanvas_resize(canvas, w, h);
    }
    // Comes last because it reads the offsets and first line worked out above.
    video_canvas_refresh_all(canvas);
}
