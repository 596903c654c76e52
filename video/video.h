/*
 * Video output layer: the canvas of each video chip, its colour model, the
 * viewport and the dispatch of render requests to the pixel renderers.
 *
 * A chip never writes host pixels. Its mode functions write palette indexes
 * into the canvas's draw buffer (one byte per pixel); the host canvas
 * (arch/canvas.h) asks for changed rectangles once per frame, and only then
 * are they turned into host pixels through the colour tables prepared here
 * whenever the palette or a colour setting changes.
 *
 * --- canvas records   VideoCanvas and its four sub-records
 * --- chip records     capabilities, colour model, display settings
 * --- canvas           create, palette, render, refresh, viewport
 * --- colour model     palette computation and the global colour settings
 * --- renderers        dispatch and the selector registry
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct CanvasHost;
struct Palette;
struct VideoCanvas;
struct VideoChipSettings;

// --- chip records

// Render modes of VideoRenderConfig::render_mode.
enum VideoRenderMode {
    VIDEO_RENDER_NULL = 0,
    VIDEO_RENDER_PAL_1X1 = 1, // 1x1, with the PAL emulation variants
    VIDEO_RENDER_PAL_2X2 = 2, // 2x2, with the PAL emulation and Scale2x variants
    VIDEO_RENDER_RGB_1X1 = 3, // plain 1x1
    VIDEO_RENDER_RGB_1X2 = 4, // lines doubled
    VIDEO_RENDER_RGB_2X2 = 5, // 2x2 without PAL emulation
};

struct VideoChipMode {
    int size_x;
    int size_y;
    int render_mode;
};

// What a chip's picture allows; filled by the chip before its settings are
// registered, static for the program's life.
struct VideoChipCap {
    int dsize_allowed;
    int dsize_default;
    int dsize_limit_width;  // 0: no limit
    int dsize_limit_height; // 0: no limit
    int dscan_allowed;
    int hwscale_allowed;
    int scale2x_allowed;
    int internal_palette_allowed;
    int palemulation_allowed;
    const char *external_palette_name; // the default palette file
    VideoChipMode single_mode;
    VideoChipMode double_mode;
    int fullscreen_count; // the host sets it; no host lists full-screen outputs
    const char **fullscreen_names;
};

// One colour of a chip's built-in model: a luminance and a phase angle of
// the colour carrier.
struct VideoChipColorEntry {
    float luminance; // 0-256
    float angle;     // degrees
    int direction;   // 1, 0 (no colour), -1 (opposite phase)
    const char *name;
};

struct VideoChipColors {
    int count;
    const VideoChipColorEntry *entries; // null: the chip always uses its palette file
    float saturation;
    float phase; // degrees
};

// --- canvas records

constexpr int VIDEO_PHYSICAL_COLORS = 256;
constexpr int VIDEO_YUV_TABLE_SIZE = 128;
constexpr int VIDEO_PAL_LINE_WORDS = 3072; // (y, u, v) triples of one line

// Everything a renderer reads besides the source pixels: the host pixel of
// each palette index, the PAL tables and the PAL renderers' two line buffers.
struct VideoRenderColorTables {
    uint32_t physical_colors[VIDEO_PHYSICAL_COLORS];
    int32_t ytable_low[VIDEO_YUV_TABLE_SIZE];
    int32_t ytable_high[VIDEO_YUV_TABLE_SIZE];
    int32_t cbtable[VIDEO_YUV_TABLE_SIZE];
    int32_t crtable[VIDEO_YUV_TABLE_SIZE];
    int32_t line_yuv_0[VIDEO_PAL_LINE_WORDS];
    int32_t line_yuv_1[VIDEO_PAL_LINE_WORDS];
};

struct VideoRenderConfig {
    const VideoChipCap *chip_cap;
    int render_mode; // VideoRenderMode
    int double_size_x;
    int double_size_y;
    int double_scan;
    int hw_scale;
    int scale2x;
    int external_palette;              // the palette file instead of the chip's model
    const char *external_palette_name; // points at the chip's "PaletteFile" value
    const VideoChipColors *chip_colors;
    VideoRenderColorTables color_tables;
};

// The frame of palette indexes. Each line holds the extra left border, the
// screen and the extra right border.
struct VideoDrawBuffer {
    uint8_t *buffer;
    unsigned int buffer_width; // bytes of one line's pixels
    unsigned int buffer_height;
    unsigned int buffer_pitch; // bytes from one line to the next
    unsigned int canvas_width; // visible window, in frame pixels
    unsigned int canvas_height;
};

struct VideoViewport {
    char *title;
    unsigned int x_offset; // where the frame starts in a larger canvas
    unsigned int y_offset;
    unsigned int first_line; // first and last frame line shown
    unsigned int last_line;
    unsigned int first_x; // first frame column shown
    int update_canvas;    // refreshes go to the host
};

struct VideoGeometry {
    unsigned int screen_width; // frame size without the extra borders
    unsigned int screen_height;
    unsigned int gfx_width;
    unsigned int gfx_height;
    unsigned int text_width;
    unsigned int text_height;
    unsigned int gfx_x; // graphics area in the frame
    unsigned int gfx_y;
    int gfx_area_moves;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    unsigned int extra_left; // off-screen border columns of every line
    unsigned int extra_right;
};

// Optional host operations for the draw buffer; without them it lives on
// the heap.
struct VideoDrawBufferHooks {
    int (*alloc)(VideoCanvas *canvas, uint8_t **buffer, unsigned int width, unsigned int height,
                 unsigned int *pitch);
    void (*free)(VideoCanvas *canvas, uint8_t *buffer);
    void (*clear)(VideoCanvas *canvas, uint8_t *buffer, uint8_t value, unsigned int width,
                  unsigned int height, unsigned int pitch);
};

struct VideoCanvas {
    int initialized; // set by raster_init
    int created;     // the host canvas exists
    // host half (arch/canvas.cpp)
    char *title;
    unsigned int width; // host size in host pixels, doubling applied
    unsigned int height;
    int depth;          // bits per host pixel: 8, 16, 24 or 32
    float refresh_rate; // of the host display in hertz; 0 when unknown
    VideoRenderConfig *render_config;
    VideoDrawBuffer *draw_buffer;
    VideoViewport *viewport;
    VideoGeometry *geometry;
    Palette *palette; // owned
    VideoChipSettings *display_settings;
    CanvasHost *host; // the host's surfaces, owned by the host half
    const VideoDrawBufferHooks *draw_buffer_hooks;
};

// --- per-chip display settings (video-resources.cpp)

struct VideoChipSettings {
    VideoCanvas **canvas_ref; // where the chip keeps its canvas pointer
    const VideoChipCap *cap;
    int double_scan;
    int double_size;
    int hw_scale;
    int scale2x;
    int external_palette;
    char *palette_file;
};

// Registers "<prefix>DoubleScan", "HwScale", "Scale2x", "DoubleSize",
// "PaletteFile" and "ExternalPalette" as the capability allows.
int video_chip_resources_init(const char *prefix, VideoCanvas **canvas_ref, const VideoChipCap *cap);
int video_chip_cmdline_options_init(const char *prefix, const VideoChipCap *cap);
void video_chip_resources_free(VideoCanvas *canvas);

// --- canvas (video-canvas.cpp)

VideoCanvas *video_canvas_create(void);
void video_canvas_destroy(VideoCanvas *canvas);
void video_render_config_init(VideoRenderConfig *config);
// Takes ownership of palette. Before the host canvas exists it is only
// stored; a host refusal frees it, keeps the old one and gives -1.
int video_canvas_set_palette(VideoCanvas *canvas, Palette *palette);
// Called by the host: a rectangle of the draw buffer at frame position
// (xs, ys) becomes host pixels at (xt, yt) of target. width and height are
// in target pixels.
void video_canvas_render(VideoCanvas *canvas, uint8_t *target, int width, int height, int xs,
                         int ys, int xt, int yt, int target_pitch, int depth);
void video_canvas_refresh_all(VideoCanvas *canvas);
void video_viewport_get(VideoCanvas *canvas, VideoViewport **viewport, VideoGeometry **geometry);
void video_viewport_recenter(VideoCanvas *canvas);
void video_viewport_set_title(VideoCanvas *canvas, const char *title);
int video_platform_resources_init(void);
void video_empty_hook(void);

// Non-zero when no host output exists: no palette file is loaded, no host
// canvas is created and nothing is refreshed. Only SID-player mode; console
// mode renders into the memory canvas.
int video_output_suppressed(void);

// --- colour model (video-color.cpp)

struct VideoToneTables {
    // host bits of component value 0-255, set by the host canvas
    uint32_t host_red[256];
    uint32_t host_green[256];
    uint32_t host_blue[256];
    // host bits of a signed component value -256..511, at index value + 256;
    // the shade set is dimmed for the PAL scan lines
    uint32_t tone_red[768];
    uint32_t tone_green[768];
    uint32_t tone_blue[768];
    uint32_t shade_red[768];
    uint32_t shade_green[768];
    uint32_t shade_blue[768];
};
extern VideoToneTables video_tones;

// Registers "ColorSaturation", "ColorContrast", "ColorBrightness",
// "ColorGamma", "PALEmulation", "PALScanLineShade", "PALBlur", "PALMode".
int video_color_resources_init(void);
void video_color_set_canvas(VideoCanvas *canvas);
void video_color_set_chip_colors(VideoCanvas *canvas, const VideoChipColors *colors);
int video_color_update_palette(VideoCanvas *canvas);
void video_color_rebuild_tables(void);
void video_render_set_physical_color(VideoRenderConfig *config, unsigned int index, uint32_t value,
                                     int depth);
void video_render_set_rgb_levels(unsigned int level, uint32_t red, uint32_t green, uint32_t blue);
int video_get_pal_emulation(void);
int video_get_pal_mode(void);
int video_get_pal_scanline_shade(void);

// The colour model's tone curve at component value x, for the current
// gamma, brightness and contrast.
float video_color_tone(float x);

// --- renderers (video-render.cpp)

// One render request. The source extent bounds every read: rectangles are
// clipped to it and neighbours outside it repeat the edge pixel.
struct VideoRenderJob {
    const uint8_t *source; // draw buffer, line 0 column 0
    int source_width;      // columns that may be read
    int source_height;     // lines that may be read
    int source_pitch;
    uint8_t *target; // surface, line 0 column 0
    int target_pitch;
    int width; // target pixels and lines
    int height;
    int xs; // first source column and line
    int ys;
    int xt; // first target column and line
    int yt;
};

using VideoRenderSelector = void (*)(VideoRenderConfig *config, const VideoRenderJob *job, int depth);

// Clips the request to the source and to non-negative target positions,
// then calls the renderer of the render mode and depth.
void video_render_dispatch(VideoRenderConfig *config, const VideoRenderJob *job, int depth);
void video_render_register_1x1_2x2(void);
void video_render_register_1x2(void);
void video_render_register_2x2_plain(void);
// Empties the three selector slots (tests).
void video_render_unregister_all(void);
