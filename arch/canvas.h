/*
 * Host canvas: the host half of each video canvas. The raster library asks
 * it to create a canvas for a chip's visible window, to resize it, to take
 * a new palette and, once per shown frame, to refresh the changed rectangle,
 * which it renders from the draw buffer through video_canvas_render and
 * then shows.
 *
 * Sizes and rectangles are passed in frame pixels; the host applies the
 * render configuration's doubling. The host colours are derived here: for
 * depths above 8 the component levels (video_render_set_rgb_levels), and
 * the host pixel of every palette entry (video_render_set_physical_color).
 *
 * Every canvas renders into a memory surface of 8, 16, 24 or 32 bits per
 * pixel (8: indexed by palette entry; 16: RGB 5-6-5; 24: blue, green, red
 * bytes; 32: 0x00RRGGBB) that records every rectangle it is asked to
 * refresh. Console mode and the tests stop there. On the desktop a window
 * back end (registered by the user interface) opens a window per canvas,
 * shows the 32-bit surface in it and is told which host rectangles changed.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct Palette;
struct VideoCanvas;

// --- what the video layer calls

// Clears the host fields of a new canvas; no draw-buffer hooks.
void ddcanvas_init_host_part(VideoCanvas *canvas);
// Creates the host canvas for a visible window of *width by *height frame
// pixels, keeps a copy of the viewport title, sets depth and refresh rate
// and installs the colours. The canvas, or null on failure.
VideoCanvas *ddcanvas_create(VideoCanvas *canvas, unsigned int *width, unsigned int *height, int mapped);
// Frees the host half, then the canvas itself (video_canvas_destroy).
void ddcanvas_destroy(VideoCanvas *canvas);
void ddcanvas_resize(VideoCanvas *canvas, unsigned int width, unsigned int height);
// Stores the palette in the canvas and recomputes the host colours; 0.
int ddcanvas_set_palette(VideoCanvas *canvas, Palette *palette);
// Renders the rectangle of the draw buffer at (xs, ys) to (xt, yt) of the
// host canvas and shows it; everything in frame pixels.
void ddcanvas_refresh_area(VideoCanvas *canvas, unsigned int xs, unsigned int ys, unsigned int xt,
                           unsigned int yt, unsigned int width, unsigned int height);
// No host lists full-screen outputs per chip.
void ddcanvas_clear_render_host(int *fullscreen_count);
// The host's video settings: none so far; 0.
int ddcanvas_resources_init(void);

// --- colour format

// Shift and loss of one colour mask: shift = the zero bits below the mask,
// loss = 8 - the contiguous one bits from there (0 when 8 or more). A zero
// mask gives shift 0, loss 8.
struct CanvasMaskShift {
    unsigned int shift;
    unsigned int loss;
};
CanvasMaskShift canvas_mask_shift(uint32_t mask);

struct CanvasColorFormat {
    CanvasMaskShift red, green, blue;
};
CanvasColorFormat canvas_color_format(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);
// The host value of one component level: (level >> loss) << shift.
uint32_t canvas_component(const CanvasMaskShift &c, uint8_t level);
uint32_t canvas_format_pixel(const CanvasColorFormat &format, uint8_t red, uint8_t green, uint8_t blue);

// --- the window back end

struct CanvasWindowOps {
    // Opens the window of a new canvas (host size in canvas->width and
    // canvas->height, 32-bit surface allocated); 0, or -1 to stay in memory.
    int (*open)(VideoCanvas *canvas);
    // The surface was reallocated (new size or pixels).
    void (*surface_changed)(VideoCanvas *canvas);
    // A host rectangle of the surface was rendered and is to be shown.
    void (*shown)(VideoCanvas *canvas, unsigned int x, unsigned int y, unsigned int width, unsigned int height);
    // The canvas goes: drop the window's reference to it.
    void (*close)(VideoCanvas *canvas);
    // 1 while the window is on the screen (mapped, not iconified); null:
    // always.
    int (*seen)(const VideoCanvas *canvas);
};
// Canvases created from now on open windows through ops (null: none).
void canvas_set_window_ops(const CanvasWindowOps *ops);
// 1 when the canvas has a window.
int canvas_has_window(const VideoCanvas *canvas);
// 1 when what the canvas shows can be seen: its window is on the screen,
// or it has none (the memory surface is then the output, as in console
// mode).
int canvas_is_seen(const VideoCanvas *canvas);

// --- the memory back end

struct CanvasRefresh {
    unsigned int xs, ys; // source, frame pixels
    unsigned int xt, yt; // target, frame pixels before doubling
    unsigned int width, height;
};

struct CanvasSurface {
    uint8_t *pixels;
    unsigned int width; // host pixels
    unsigned int height;
    unsigned int pitch; // bytes
    int depth;
};

// The depth of memory canvases created from now on: 8, 16, 24 or 32
// (factory 32); -1 for another value.
int canvas_memory_set_depth(int depth);
int canvas_memory_get_depth(void);
// 0 with the canvas's surface, -1 when it has none.
int canvas_memory_surface(const VideoCanvas *canvas, CanvasSurface *surface);
// The rectangles asked for since the last clear, oldest first. The most
// recent 1024 are kept.
const CanvasRefresh *canvas_memory_refreshes(const VideoCanvas *canvas, size_t *count);
void canvas_memory_clear_refreshes(VideoCanvas *canvas);
// Red, green and blue of the host pixel at (x, y); -1 outside the surface.
int canvas_memory_read_rgb(const VideoCanvas *canvas, unsigned int x, unsigned int y, uint8_t rgb[3]);
// The host pixel of a colour at depth 16, 24 or 32.
uint32_t canvas_host_pixel(int depth, uint8_t red, uint8_t green, uint8_t blue);
