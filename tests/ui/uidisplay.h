/*
 * Helpers of the tests that open windows: one Xvfb with GTK on it for the
 * whole test process, the GTK queue served for a while, an RGB pixel and a
 * canvas's drawing area.
 */
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <time.h>

#include "tests/ui/uitest.h"
#include "ui/canvaswin.h"
#include "ui/mainwin.h"

namespace uitest {

// Serves the GTK queue for ms milliseconds, so windows are mapped and drawn.
inline void settle(int ms)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= ms) {
            break;
        }
        struct timespec pause = {0, 5 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// The process's Xvfb with the windows' GTK on it, brought up by the first
// call (program: the name GTK is given) and stopped at exit. nullptr when
// the server or GTK did not come up; a failed start is not tried again.
inline const Xvfb *gui_server(const char *program)
{
    static Xvfb *server;
    static int state; // 1 up, -1 failed
    if (state == 0) {
        state = -1;
        server = new Xvfb;
        // the server ends with this process, even a killed one
        if (server->start(true) == 0) {
            atexit([] { server->stop(); });
            setenv("DISPLAY", server->display().c_str(), 1);
            setenv("GDK_BACKEND", "x11", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            unsetenv("WAYLAND_DISPLAY");
            int argc = 1;
            char name[64];
            snprintf(name, sizeof name, "%s", program);
            char *argv[] = {name, nullptr};
            if (mainwin_init(&argc, argv) == 0 && mainwin_gui_active()) {
                state = 1;
            }
        }
    }
    return state == 1 ? server : nullptr;
}

// The drawing area of the window that shows the canvas, or null.
inline GtkWidget *area_of(VideoCanvas *canvas)
{
    for (int i = 0; i < MAINWIN_MAX_WINDOWS; i++) {
        GtkWidget *w = canvaswin_window(i);
        if (w && canvaswin_canvas_of(w) == canvas) {
            return mainwin_canvas_area(w);
        }
    }
    return nullptr;
}

} // namespace uitest
