/*
 * Host canvas with the memory back end.
 *
 * --- colour format
 * --- host colours
 * --- memory surface
 * --- canvas operations
 */
#include "arch/canvas.h"

#include <cstring>

#include "core/lib.h"
#include "video/palette.h"
#include "video/video.h"

static constexpr size_t REFRESH_KEEP = 1024;

struct CanvasHost {
    uint8_t *pixels;
    unsigned int width;
    unsigned int height;
    unsigned int pitch;
    int depth;
    uint8_t colors[256][3]; // the installed palette, for 8-bit surfaces
    CanvasRefresh *refreshes;
    size_t refresh_count;
    int windowed;
};

static int memory_depth = 32;
static const CanvasWindowOps *window_ops;

// --- colour format

CanvasMaskShift canvas_mask_shift(uint32_t mask)
{
    CanvasMaskShift c = {0, 8};
    if (mask == 0) {
        return c;
    }
    while (!(mask & 1u)) {
        mask >>= 1;
        c.shift++;
    }
    unsigned int ones = 0;
    while (mask & 1u) {
        mask >>= 1;
        ones++;
    }
    c.loss = ones >= 8 ? 0 : 8 - ones;
    return c;
}

CanvasColorFormat canvas_color_format(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask)
{
    return {canvas_mask_shift(red_mask), canvas_mask_shift(green_mask), canvas_mask_shift(blue_mask)};
}

uint32_t canvas_component(const CanvasMaskShift &c, uint8_t level)
{
    return (static_cast<uint32_t>(level) >> c.loss) << c.shift;
}

uint32_t canvas_format_pixel(const CanvasColorFormat &format, uint8_t red, uint8_t green, uint8_t blue)
{
    return canvas_component(format.red, red) | canvas_component(format.green, green)
           | canvas_component(format.blue, blue);
}

static CanvasColorFormat format_of_depth(int depth)
{
    if (depth == 16) {
        return canvas_color_format(0xf800u, 0x07e0u, 0x001fu);
    }
    return canvas_color_format(0xff0000u, 0x00ff00u, 0x0000ffu);
}

void canvas_set_window_ops(const CanvasWindowOps *ops) { window_ops = ops; }

int canvas_has_window(const VideoCanvas *canvas)
{
    return canvas != nullptr && canvas->host != nullptr && canvas->host->windowed;
}

int canvas_is_seen(const VideoCanvas *canvas)
{
    if (!canvas_has_window(canvas) || window_ops == nullptr || window_ops->seen == nullptr) {
        return 1;
    }
    return window_ops->seen(canvas) != 0;
}

// --- host colours

uint32_t canvas_host_pixel(int depth, uint8_t red, uint8_t green, uint8_t blue)
{
    return canvas_format_pixel(format_of_depth(depth), red, green, blue);
}

static void install_colors(VideoCanvas *canvas)
{
    int depth = canvas->depth;
    CanvasColorFormat format = format_of_depth(depth);
    if (depth > 8) {
        for (unsigned int level = 0; level < 256; level++) {
            uint8_t l = static_cast<uint8_t>(level);
            video_render_set_rgb_levels(level, canvas_component(format.red, l), canvas_component(format.green, l),
                                        canvas_component(format.blue, l));
        }
        video_color_rebuild_tables();
    }
    const Palette *palette = canvas->palette;
    if (palette == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < palette->count && i < VIDEO_PHYSICAL_COLORS; i++) {
        const PaletteEntry *e = &palette->entries[i];
        uint32_t value = depth == 8 ? i : canvas_format_pixel(format, e->red, e->green, e->blue);
        video_render_set_physical_color(canvas->render_config, i, value, depth);
        if (canvas->host != nullptr) {
            canvas->host->colors[i][0] = e->red;
            canvas->host->colors[i][1] = e->green;
            canvas->host->colors[i][2] = e->blue;
        }
    }
}

// --- memory surface

static void surface_allocate(CanvasHost *host, unsigned int width, unsigned int height)
{
    mem_free(host->pixels);
    unsigned int bytes = static_cast<unsigned int>(host->depth / 8);
    // lines start on 4-byte boundaries, as a display surface's do
    host->pitch = (width * bytes + 3u) & ~3u;
    host->width = width;
    host->height = height;
    size_t size = static_cast<size_t>(host->pitch) * height;
    host->pixels = static_cast<uint8_t *>(mem_alloc_zeroed(size ? size : 1, 1));
}

static void record_refresh(CanvasHost *host, const CanvasRefresh &refresh)
{
    if (host->refreshes == nullptr) {
        host->refreshes = static_cast<CanvasRefresh *>(mem_alloc(REFRESH_KEEP * sizeof(CanvasRefresh)));
    }
    if (host->refresh_count == REFRESH_KEEP) {
        // a canvas nobody reads (console mode) keeps only the recent ones
        size_t drop = REFRESH_KEEP / 2;
        memmove(host->refreshes, host->refreshes + drop, (REFRESH_KEEP - drop) * sizeof(CanvasRefresh));
        host->refresh_count -= drop;
    }
    host->refreshes[host->refresh_count++] = refresh;
}

int canvas_memory_set_depth(int depth)
{
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        return -1;
    }
    memory_depth = depth;
    return 0;
}

int canvas_memory_get_depth(void)
{
    return memory_depth;
}

int canvas_memory_surface(const VideoCanvas *canvas, CanvasSurface *surface)
{
    if (canvas == nullptr || canvas->host == nullptr || surface == nullptr) {
        return -1;
    }
    surface->pixels = canvas->host->pixels;
    surface->width = canvas->host->width;
    surface->height = canvas->host->height;
    surface->pitch = canvas->host->pitch;
    surface->depth = canvas->host->depth;
    return 0;
}

const CanvasRefresh *canvas_memory_refreshes(const VideoCanvas *canvas, size_t *count)
{
    if (canvas == nullptr || canvas->host == nullptr) {
        if (count != nullptr) {
            *count = 0;
        }
        return nullptr;
    }
    if (count != nullptr) {
        *count = canvas->host->refresh_count;
    }
    return canvas->host->refreshes;
}

void canvas_memory_clear_refreshes(VideoCanvas *canvas)
{
    if (canvas != nullptr && canvas->host != nullptr) {
        canvas->host->refresh_count = 0;
    }
}

int canvas_memory_read_rgb(const VideoCanvas *canvas, unsigned int x, unsigned int y, uint8_t rgb[3])
{
    if (canvas == nullptr || canvas->host == nullptr) {
        return -1;
    }
    const CanvasHost *host = canvas->host;
    if (x >= host->width || y >= host->height) {
        return -1;
    }
    const uint8_t *p = host->pixels + static_cast<size_t>(y) * host->pitch
                       + static_cast<size_t>(x) * static_cast<size_t>(host->depth / 8);
    uint32_t v = 0;
    switch (host->depth) {
    case 8:
        memcpy(rgb, host->colors[*p], 3);
        return 0;
    case 16: {
        uint16_t w;
        memcpy(&w, p, sizeof w);
        // widen 5 and 6 bits to 8 the way the levels were narrowed
        rgb[0] = static_cast<uint8_t>((w >> 11) << 3);
        rgb[1] = static_cast<uint8_t>(((w >> 5) & 0x3f) << 2);
        rgb[2] = static_cast<uint8_t>((w & 0x1f) << 3);
        return 0;
    }
    case 24:
        v = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        break;
    default:
        memcpy(&v, p, sizeof v);
        break;
    }
    rgb[0] = static_cast<uint8_t>(v >> 16);
    rgb[1] = static_cast<uint8_t>(v >> 8);
    rgb[2] = static_cast<uint8_t>(v);
    return 0;
}

// --- canvas operations

void ddcanvas_init_host_part(VideoCanvas *canvas)
{
    canvas->title = nullptr;
    canvas->width = 0;
    canvas->height = 0;
    canvas->host = nullptr;
    canvas->draw_buffer_hooks = nullptr;
}

static void host_size(const VideoCanvas *canvas, unsigned int width, unsigned int height,
                      unsigned int *host_width, unsigned int *host_height)
{
    const VideoRenderConfig *config = canvas->render_config;
    *host_width = width * (config->double_size_x ? 2u : 1u);
    *host_height = height * (config->double_size_y ? 2u : 1u);
}

VideoCanvas *ddcanvas_create(VideoCanvas *canvas, unsigned int *width, unsigned int *height, int mapped)
{
    (void)mapped;
    if (canvas == nullptr || width == nullptr || height == nullptr) {
        return nullptr;
    }
    if (canvas->host == nullptr) {
        canvas->host = static_cast<CanvasHost *>(mem_alloc_zeroed(1, sizeof(CanvasHost)));
    }
    mem_free(canvas->title);
    const char *title = canvas->viewport ? canvas->viewport->title : nullptr;
    canvas->title = str_dup(title ? title : "");
    // a window shows 32-bit pixels (0x00RRGGBB, the desktop's RGB24)
    int depth = window_ops != nullptr ? 32 : memory_depth;
    canvas->depth = depth;
    canvas->refresh_rate = 0.0f; // no display behind a memory surface
    canvas->host->depth = depth;
    host_size(canvas, *width, *height, &canvas->width, &canvas->height);
    surface_allocate(canvas->host, canvas->width, canvas->height);
    install_colors(canvas);
    if (canvas->host->windowed) {
        window_ops->surface_changed(canvas);
    } else if (window_ops != nullptr && window_ops->open(canvas) == 0) {
        canvas->host->windowed = 1;
    }
    return canvas;
}

void ddcanvas_destroy(VideoCanvas *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    if (canvas->host != nullptr) {
        if (canvas->host->windowed && window_ops != nullptr) {
            window_ops->close(canvas);
        }
        mem_free(canvas->host->pixels);
        mem_free(canvas->host->refreshes);
        mem_free(canvas->host);
        canvas->host = nullptr;
    }
    mem_free(canvas->title);
    canvas->title = nullptr;
    video_canvas_destroy(canvas);
}

void ddcanvas_resize(VideoCanvas *canvas, unsigned int width, unsigned int height)
{
    if (canvas == nullptr || canvas->host == nullptr) {
        return;
    }
    unsigned int w, h;
    host_size(canvas, width, height, &w, &h);
    int changed = w != canvas->host->width || h != canvas->host->height;
    if (changed) {
        surface_allocate(canvas->host, w, h);
    }
    canvas->width = w;
    canvas->height = h;
    if (changed && canvas->host->windowed && window_ops != nullptr) {
        window_ops->surface_changed(canvas);
    }
}

int ddcanvas_set_palette(VideoCanvas *canvas, Palette *palette)
{
    if (canvas == nullptr) {
        return -1;
    }
    canvas->palette = palette;
    install_colors(canvas);
    return 0;
}

void ddcanvas_refresh_area(VideoCanvas *canvas, unsigned int xs, unsigned int ys, unsigned int xt,
                           unsigned int yt, unsigned int width, unsigned int height)
{
    if (canvas == nullptr || canvas->host == nullptr) {
        return;
    }
    CanvasHost *host = canvas->host;
    record_refresh(host, {xs, ys, xt, yt, width, height});

    const VideoRenderConfig *config = canvas->render_config;
    unsigned long long x = xt, y = yt, w = width, h = height;
    if (config->double_size_x) {
        x *= 2;
        w *= 2;
    }
    if (config->double_size_y) {
        y *= 2;
        h *= 2;
    }
    if (x >= host->width || y >= host->height) {
        return;
    }
    if (w > host->width - x) {
        w = host->width - x;
    }
    if (h > host->height - y) {
        h = host->height - y;
    }
    if (w == 0 || h == 0 || xs > 0x7fffffffu || ys > 0x7fffffffu) {
        return;
    }
    video_canvas_render(canvas, host->pixels, static_cast<int>(w), static_cast<int>(h),
                        static_cast<int>(xs), static_cast<int>(ys), static_cast<int>(x),
                        static_cast<int>(y), static_cast<int>(host->pitch), host->depth);
    if (host->windowed && window_ops != nullptr) {
        window_ops->shown(canvas, static_cast<unsigned int>(x), static_cast<unsigned int>(y),
                          static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    }
}

void ddcanvas_clear_render_host(int *fullscreen_count)
{
    if (fullscreen_count != nullptr) {
        *fullscreen_count = 0;
    }
}

int ddcanvas_resources_init(void)
{
    return 0;
}
