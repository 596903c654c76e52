// Render cost of one full PAL frame of the VIC-IIe (384 x 272 visible
// pixels out of a 504-byte draw-buffer line) into a 32-bit host surface, for
// every renderer kind, with the colour tables built by the real colour
// model. Prints milliseconds per frame, frames per second and the share of
// a 50 Hz frame's time. An optional argument scales the workload.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arch/canvas.h"
#include "core/resources.h"
#include "video/palette.h"
#include "video/render/render.h"
#include "video/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// The empty asm takes the pointer and declares memory touched, so the compiler must assume the
// frame is read and cannot drop drawing whose result nobody looks at.
inline void clobber(void *p) { asm volatile("" : : "g"(p) : "memory"); }

constexpr int EXTRA_LEFT = 104, SCREEN_W = 384, EXTRA_RIGHT = 16;
constexpr int BUFFER_W = EXTRA_LEFT + SCREEN_W + EXTRA_RIGHT, BUFFER_H = 312;
constexpr int FIRST_LINE = 16, VISIBLE_W = 384, VISIBLE_H = 272;

const VideoChipColorEntry MODEL_ENTRIES[16] = {
    {0, -45.0f, 0, nullptr},    {256, 157.5f, 0, nullptr},  {56, 112.5f, 1, nullptr},   {191, 112.5f, -1, nullptr},
    {128, -135.0f, -1, nullptr}, {128, -135.0f, 1, nullptr}, {56, 0.0f, 1, nullptr},     {191, 0.0f, -1, nullptr},
    {128, -45.0f, -1, nullptr}, {56, 157.5f, 1, nullptr},   {128, 112.5f, 1, nullptr},  {56, 112.5f, 0, nullptr},
    {128, -135.0f, 0, nullptr}, {191, -135.0f, 1, nullptr}, {128, 0.0f, 1, nullptr},    {191, 0.0f, 0, nullptr},
};
// The count must match the length of MODEL_ENTRIES.
const VideoChipColors MODEL = {16, MODEL_ENTRIES, 48.0f, -4.5f};

struct Kind {
    const char *name;
    int scale; // 1 or 2 per axis
    void (*render)(VideoRenderColorTables *, const VideoRenderJob *);
};

// These wrappers give the renderers one signature, so that the table in main can hold them. Where
// a last argument is fixed here, 1 goes with the double-scan kinds and 0 with the scan-line look.
void r_1x1(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_1x1_32(t, j); }
void r_1x2(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_1x2_32(t, j, 1); }
void r_2x2(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_2x2_32(t, j, 1); }
void r_2x2_dark(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_2x2_32(t, j, 0); }
void r_scale2x(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_scale2x_32(t, j); }
void r_pal_1x1(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_pal_1x1_32(t, j); }
void r_pal_2x2(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_pal_2x2_32(t, j, 1); }
void r_yuv_1x1(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_yuv_1x1_32(t, j); }
void r_yuv_2x2(VideoRenderColorTables *t, const VideoRenderJob *j) { video_render_yuv_2x2_32(t, j, 1); }

// A screen of text-like content: 8x8 cells of one colour on a background,
// with a few colour changes per line.
void fill_frame(std::vector<uint8_t> &buffer)
{
    // The fixed seed gives the same picture on every run, so that timings compare equal work.
    uint32_t x = 12345;
    for (int y = 0; y < BUFFER_H; y++) {
        for (int c = 0; c < BUFFER_W; c++) {
            int cell = (c / 8) + (y / 8) * 64;
            x = x * 1103515245u + 12345u;
            // True for about one pixel in four. The test uses bits 16 and 17 because the lowest
            // bits of such a generator repeat after a few steps.
            bool set = ((x >> 16) & 3) == 0;
            buffer[static_cast<size_t>(y) * BUFFER_W + c] = static_cast<uint8_t>(set ? (cell % 15) + 1 : 6);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    double scale = argc > 1 ? atof(argv[1]) : 1.0;
    // The negated test also catches NaN, besides zero, negative numbers and text that atof turns
    // into 0.
    if (!(scale > 0.0)) {
        scale = 1.0;
    }
    const int frames = static_cast<int>(200 * scale) > 0 ? static_cast<int>(200 * scale) : 1;

    resources_init("C128");
    video_color_resources_init();
    resources_set_defaults();

    VideoCanvas *canvas = video_canvas_create();
    VideoChipCap cap = {};
    cap.palemulation_allowed = 1;
    // The canvas keeps a pointer to this local, so cap must outlive it; the canvas is destroyed
    // before main returns.
    canvas->render_config->chip_cap = &cap;
    video_color_set_chip_colors(canvas, &MODEL);
    for (unsigned int l = 0; l < 256; l++) {
        video_render_set_rgb_levels(l, canvas_host_pixel(32, static_cast<uint8_t>(l), 0, 0),
                                    canvas_host_pixel(32, 0, static_cast<uint8_t>(l), 0),
                                    canvas_host_pixel(32, 0, 0, static_cast<uint8_t>(l)));
    }
    // the pair palette, so that the PAL kinds have their tables
    resources_set_int("PALEmulation", 1);
    video_color_update_palette(canvas);
    // Fetched only after the update, so that the loop copies the colours just computed into the
    // render tables.
    const Palette *palette = canvas->palette;
    for (unsigned int i = 0; i < palette->count; i++) {
        const PaletteEntry &e = palette->entries[i];
        video_render_set_physical_color(canvas->render_config, i, canvas_host_pixel(32, e.red, e.green, e.blue), 32);
    }
    VideoRenderColorTables *tables = &canvas->render_config->color_tables;

    std::vector<uint8_t> source(static_cast<size_t>(BUFFER_W) * (BUFFER_H + 1));
    fill_frame(source);
    // Sized for the largest kind and shared by all: 768 pixels * 4 bytes * 544 lines = 1671168
    // bytes.
    std::vector<uint8_t> target(static_cast<size_t>(2 * VISIBLE_W) * 4 * (2 * VISIBLE_H));

    const Kind kinds[] = {
        {"1x1", 1, r_1x1},
        {"1x2 (double scan)", 1, r_1x2},
        {"2x2 (double scan)", 2, r_2x2},
        {"2x2 (scan lines)", 2, r_2x2_dark},
        {"Scale2x", 2, r_scale2x},
        {"PAL 1x1 indexed", 1, r_pal_1x1},
        {"PAL 2x2 indexed", 2, r_pal_2x2},
        {"PAL 1x1 YUV", 1, r_yuv_1x1},
        {"PAL 2x2 YUV", 2, r_yuv_2x2},
    };

    printf("render_bench: full PAL frame, %dx%d visible, 32-bit target, %d frames per kind\n", VISIBLE_W,
           VISIBLE_H, frames);
    printf("%-20s %10s %10s %12s %10s\n", "kind", "ms/frame", "frames/s", "Mpixel/s", "% of 20ms");
    for (const Kind &kind : kinds) {
        // The 1x2 kind keeps scale 1 for its width but still doubles the lines, so it is
        // recognised by its function. Targets are 384 x 272 for 1x1, 384 x 544 for 1x2 and 768 x
        // 544 for 2x2.
        bool lines_doubled = kind.render == r_1x2 || kind.scale == 2;
        VideoRenderJob job;
        job.source = source.data();
        job.source_width = BUFFER_W;
        job.source_height = BUFFER_H;
        job.source_pitch = BUFFER_W;
        job.target = target.data();
        job.width = VISIBLE_W * kind.scale;
        job.height = VISIBLE_H * (lines_doubled ? 2 : 1);
        job.target_pitch = job.width * 4;
        job.xs = EXTRA_LEFT;
        job.ys = FIRST_LINE;
        job.xt = 0;
        job.yt = 0;

        // One untimed frame brings the source, target and tables into the caches, so the first
        // timed frame does not pay for it.
        kind.render(tables, &job); // warm up
        auto start = Clock::now();
        for (int f = 0; f < frames; f++) {
            kind.render(tables, &job);
            clobber(target.data());
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // 200 frames in 0.4 s give 2 ms per frame, 500 frames per second and 10% of a 20 ms frame.
        // Mpixel/s counts target pixels, so a 2x2 kind is credited with four times those of 1x1.
        double ms = seconds * 1000.0 / frames;
        double pixels = static_cast<double>(job.width) * job.height * frames;
        printf("%-20s %10.3f %10.0f %12.1f %9.1f%%\n", kind.name, ms, frames / seconds, pixels / seconds / 1e6,
               ms / 20.0 * 100.0);
    }

    video_canvas_destroy(canvas);
    resources_shutdown();
    return 0;
}
