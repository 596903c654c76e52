// Cost of one frame's render-and-present in a desktop canvas window: the
// whole VIC-IIe picture (384 x 272) rendered into the window's surface and
// drawn on the X server, at 1x and at double size. Needs a display (DISPLAY,
// e.g. an Xvfb); prints milliseconds per frame. An optional argument sets the
// number of frames.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arch/canvas.h"
#include "core/resources.h"
#include "machine/mouse.h"
#include "ui/canvaswin.h"
#include "ui/mainwin.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned int W = 384, H = 272;

void drain(void)
{
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

// Renders and shows one frame, then waits until the server has drawn it.
void frame(VideoCanvas *canvas, GdkDisplay *display)
{
    ddcanvas_refresh_area(canvas, 0, 0, 0, 0, W, H);
    // the queued area is drawn at the next frame clock tick; draw it now
    // (the frame clock would pace the loop to the display's rate)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    for (int i = 0; i < MAINWIN_MAX_WINDOWS; i++) {
        GtkWidget *window = canvaswin_window(i);
        if (window && gtk_widget_get_window(window)) {
            gdk_window_process_updates(gtk_widget_get_window(window), TRUE);
        }
    }
#pragma GCC diagnostic pop
    drain();
    gdk_display_sync(display);
}

double measure(VideoCanvas *canvas, std::vector<uint8_t> &pixels, int frames)
{
    GdkDisplay *display = gdk_display_get_default();
    for (int i = 0; i < 10; i++) {
        frame(canvas, display);
    }
    auto start = Clock::now();
    for (int i = 0; i < frames; i++) {
        pixels[static_cast<size_t>(i) % pixels.size()] ^= 1;
        frame(canvas, display);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 500;
    if (frames <= 0) {
        frames = 500;
    }
    // the settings the window reads
    if (resources_init("C128") < 0 || mainwin_resources_init() < 0 || mouse_resources_register() < 0
        || resources_set_defaults() < 0) {
        printf("canvas_bench: settings failed\n");
        return 1;
    }
    if (mainwin_init(&argc, argv) != 0 || !mainwin_gui_active()) {
        printf("canvas_bench: no display, nothing measured\n");
        return 0;
    }
    VideoCanvas *canvas = video_canvas_create();
    std::vector<uint8_t> pixels(W * H);
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = static_cast<uint8_t>((i / 7 + i / W) % 16);
    }
    VideoDrawBuffer *db = canvas->draw_buffer;
    db->buffer = pixels.data();
    db->buffer_width = W;
    db->buffer_height = H;
    db->buffer_pitch = W;
    db->canvas_width = W;
    db->canvas_height = H;
    canvas->render_config->render_mode = VIDEO_RENDER_RGB_1X1;
    video_viewport_set_title(canvas, "NUBO: canvas bench");
    Palette *palette = palette_create(16, nullptr);
    for (unsigned int i = 0; i < 16; i++) {
        palette_set_entry(palette, i, static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16),
                          static_cast<uint8_t>(i * 8), 0);
    }
    canvas->palette = palette;
    unsigned int w = W, h = H;
    if (ddcanvas_create(canvas, &w, &h, 1) != canvas || !canvas_has_window(canvas)) {
        printf("canvas_bench: no canvas window\n");
        return 1;
    }
    canvaswin_show_windows();
    for (int i = 0; i < 20; i++) {
        drain();
        g_usleep(10000);
    }
    double one = measure(canvas, pixels, frames);
    printf("render and present, 1x (%ux%u): %.3f ms per frame\n", canvas->width, canvas->height, one);
    canvas->render_config->double_size_x = 1;
    canvas->render_config->double_size_y = 1;
    canvas->render_config->render_mode = VIDEO_RENDER_RGB_2X2;
    ddcanvas_resize(canvas, W, H);
    for (int i = 0; i < 20; i++) {
        drain();
        g_usleep(10000);
    }
    double two = measure(canvas, pixels, frames);
    printf("render and present, 2x (%ux%u): %.3f ms per frame\n", canvas->width, canvas->height, two);
    return 0;
}
