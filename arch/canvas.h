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
 * One back end so far: the memory canvas, a heap surface of 8, 16, 24 or 32
 * bits per pixel (8: indexed by palette entry; 16: RGB 5-6-5; 24: blue,
 * green, red bytes; 32: 0x00RRGGBB) that records every rectangle it is
 * asked to refresh. Console mode and the tests draw into it; the window
 * back end comes with the user interface.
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
