/*
 * Full screen on GTK 3.
 *
 * --- option
 * --- choice validation
 * --- monitors
 * --- switching
 * --- suspension
 */
#include "ui/fullscreen.h"

#include <gtk/gtk.h>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "ui/canvaswin.h"
#include "ui/mainwin.h"
#include "video/video.h"

// --- option

static const CmdlineOption fullscreen_options[] = {
    {"-fullscreen", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "FullscreenEnabled", resource_value_int(1), 0,
     TEXT_START_IN_FULLSCREEN},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// The option sets "FullscreenEnabled" to 1 and switches no window itself. The entry with a null
// name ends the table.
int ddcanvas_cmdline_options_init(void) { return cmdline_register_options(fullscreen_options); }

// --- choice validation

static int mode_matches(const DisplayModeEntry &m, int device, const int *depth, const int *width,
                        const int *height, const int *rate)
{
    // A null pointer leaves that field open, so one function serves for matching by device alone
    // up to matching a complete mode.
    return m.device == device && (!depth || m.depth == *depth) && (!width || m.width == *width)
           && (!height || m.height == *height) && (!rate || m.rate == *rate);
}

static const DisplayModeEntry *first_match(const DisplayModeEntry *modes, int count, int device, const int *depth,
                                           const int *width, const int *height, const int *rate)
{
    // The earliest entry in list order wins, which makes the replacements chosen below
    // predictable. The result points into the caller's array.
    for (int i = 0; i < count; i++) {
        if (mode_matches(modes[i], device, depth, width, height, rate)) {
            return &modes[i];
        }
    }
    return nullptr;
}

void fullscreen_validate_choice(const DisplayModeEntry *modes, int count, int *device, int *width, int *height,
                                int *depth, int *rate)
{
    // With no modes to compare against, the values stay as they are, so a caller can still end up
    // with a device that does not exist.
    if (!modes || count <= 0) {
        return;
    }
    // Each step fixes one field and relies on those fixed before it. With the single mode 0,
    // 1920x1080, depth 24, 60 Hz, a request for device 3, 800x600, depth 16, 75 Hz ends as device
    // 0, depth 24, 1920x1080, rate 0.
    if (!first_match(modes, count, *device, nullptr, nullptr, nullptr, nullptr)) {
        *device = modes[0].device;
    }
    // The inner search cannot return null, because the device is known to have a mode by now.
    if (!first_match(modes, count, *device, depth, nullptr, nullptr, nullptr)) {
        *depth = first_match(modes, count, *device, nullptr, nullptr, nullptr, nullptr)->depth;
    }
    // Width and height are tested as a pair. If 1920x1200 is asked for and 1920x1080 is offered,
    // the whole size is replaced, never one side alone.
    if (!first_match(modes, count, *device, depth, width, height, nullptr)) {
        const DisplayModeEntry *m = first_match(modes, count, *device, depth, nullptr, nullptr, nullptr);
        *width = m->width;
        *height = m->height;
    }
    // Rate 0 stands for the default. It usually matches no mode, and then it is simply set to 0
    // again.
    if (!first_match(modes, count, *device, depth, width, height, rate)) {
        *rate = 0;
    }
}

// --- monitors

int fullscreen_list_modes(DisplayModeEntry *modes, int max)
{
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !modes) {
        return 0;
    }
    int n = gdk_display_get_n_monitors(display);
    int count = 0;
    for (int i = 0; i < n && count < max; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        // A skipped monitor leaves a gap in the device numbers. They remain GDK's indexes, which
        // the switching code passes back to GDK.
        if (!monitor) {
            continue;
        }
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        GdkVisual *visual = gdk_screen_get_system_visual(gdk_display_get_default_screen(display));
        // GDK gives the rate in millihertz, rounded here to whole hertz: 59940 gives 60440 / 1000
        // = 60, and an unknown rate of 0 stays 0. The depth comes from the screen's visual, so the
        // monitors share it, with 24 as the fallback.
        modes[count++] = {i, r.width, r.height, visual ? gdk_visual_get_depth(visual) : 24,
                          (gdk_monitor_get_refresh_rate(monitor) + 500) / 1000};
    }
    return count;
}

// --- switching

namespace {
// One slot for each window. The saved position and rate mean something only while active is set,
// since an inactive slot may be handed to another window.
struct FullscreenWindow {
    GtkWidget *window;
    int active;
    int x, y;             // the windowed position
    float windowed_rate;  // the canvas's refresh rate in the window
};
} // namespace

static FullscreenWindow states[MAINWIN_MAX_WINDOWS];
// Shared by the windows: it counts nested suspensions, not which window asked for them.
static int suspend_count;
// Negative means not taken yet. 0 is a valid content, stored when there is no monitor to ask or
// its rate is unknown.
static float cached_rate = -1.0f;

void fullscreen_forget_refresh_rate(void) { cached_rate = -1.0f; }

float fullscreen_cached_refresh_rate(void) { return cached_rate; }

static FullscreenWindow *state_of(GtkWidget *window, int make)
{
    // The window's own slot is looked for first, so a window never holds two. Callers must rule
    // out a null window, because it would match an unused slot here.
    for (FullscreenWindow &s : states) {
        if (s.window == window) {
            return &s;
        }
    }
    if (!make) {
        return nullptr;
    }
    for (FullscreenWindow &s : states) {
        // Slots of windows that have left full screen are reused. Null comes back only when each
        // slot belongs to an active window.
        if (!s.window || !s.active) {
            s = {window, 0, 0, 0, 0.0f};
            return &s;
        }
    }
    return nullptr;
}

int fullscreen_is_on(void)
{
    // This is the setting, not the state of a window. It stays on during a suspension, which is
    // how fullscreen_resume knows that there is something to return to.
    int value = 0;
    resources_get_int("FullscreenEnabled", &value);
    return value;
}

int fullscreen_active(GtkWidget *window)
{
    FullscreenWindow *s = window ? state_of(window, 0) : nullptr;
    return s && s->active;
}

// The menu bar and the status bar leave; the picture's area takes the screen.
static void set_layout(GtkWidget *window, int full)
{
    GtkWidget *area = mainwin_canvas_area(window);
    GtkWidget *box = area ? gtk_widget_get_parent(area) : nullptr;
    // Without a box around the picture there is no layout to change.
    if (!box || !GTK_IS_BOX(box)) {
        return;
    }
    GList *children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList *c = children; c; c = c->next) {
        GtkWidget *child = GTK_WIDGET(c->data);
        if (child != area) {
            gtk_widget_set_visible(child, !full);
        }
    }
    // Only the list is freed. The widgets in it belong to the container.
    g_list_free(children);
    // In full screen the area expands and fills the box, and in the window it goes back to its own
    // size.
    gtk_box_set_child_packing(GTK_BOX(box), area, full ? TRUE : FALSE, full ? TRUE : FALSE, 0, GTK_PACK_START);
}

static void set_blank_cursor(GtkWidget *window, int blank)
{
    // A window that is not realized has no GDK window yet, and so nothing to set a cursor on.
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    if (!gdk_window) {
        return;
    }
    GdkCursor *cursor = blank ? gdk_cursor_new_for_display(gdk_window_get_display(gdk_window), GDK_BLANK_CURSOR)
                              : nullptr;
    // A null cursor makes the window use its parent's again, which brings the normal pointer back.
    gdk_window_set_cursor(gdk_window, cursor);
    // The GDK window keeps its own reference, so the one from creating the cursor is released
    // here.
    if (cursor) {
        g_object_unref(cursor);
    }
}

void fullscreen_switch_on(GtkWidget *window)
{
    FullscreenWindow *s = window ? state_of(window, 1) : nullptr;
    // A second switch would overwrite the saved position and rate with the full-screen ones, and
    // switching off could not restore the window.
    if (!s || s->active) {
        return;
    }
    DisplayModeEntry modes[8];
    int count = fullscreen_list_modes(modes, 8);
    int device = 0, width = 0, height = 0, depth = 0, rate = 0;
    resources_get_int("FullscreenDevice", &device);
    resources_get_int("FullscreenWidth", &width);
    resources_get_int("FullscreenHeight", &height);
    resources_get_int("FullscreenBitdepth", &depth);
    resources_get_int("FullscreenRefreshRate", &rate);
    // The settings may name a monitor that has been unplugged. The correction is made on local
    // copies, and from here on the device alone is used, because the monitor keeps its current
    // mode.
    fullscreen_validate_choice(modes, count, &device, &width, &height, &depth, &rate);
    s->active = 1;
    // The position has to be read before the window is moved onto the monitor below.
    gtk_window_get_position(GTK_WINDOW(window), &s->x, &s->y);
    set_layout(window, 1);
    GdkMonitor *monitor = gdk_display_get_monitor(gtk_widget_get_display(window), device);
    GtkWidget *area = mainwin_canvas_area(window);
    if (monitor && area) {
        // the window covers the monitor even where no window manager does it
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        gtk_widget_set_size_request(area, r.width, r.height);
        gtk_window_move(GTK_WINDOW(window), r.x, r.y);
    }
    gtk_window_fullscreen_on_monitor(GTK_WINDOW(window), gtk_widget_get_screen(window), device);
    set_blank_cursor(window, 1);
    VideoCanvas *canvas = canvaswin_canvas_of(window);
    if (canvas) {
        // The rate is taken once and then shared by later switches until it is forgotten. A
        // monitor reporting 59940 gives 59.94, without the rounding used in the mode list.
        if (cached_rate < 0.0f) {
            cached_rate = monitor ? static_cast<float>(gdk_monitor_get_refresh_rate(monitor)) / 1000.0f : 0.0f;
        }
        // The canvas's own rate is saved before it is replaced, for fullscreen_switch_off to put
        // back.
        s->windowed_rate = canvas->refresh_rate;
        canvas->refresh_rate = cached_rate;
    }
    canvaswin_queue_all();
}

void fullscreen_switch_off(GtkWidget *window)
{
    FullscreenWindow *s = window ? state_of(window, 0) : nullptr;
    if (!s || !s->active) {
        return;
    }
    s->active = 0;
    gtk_window_unfullscreen(GTK_WINDOW(window));
    set_layout(window, 0);
    set_blank_cursor(window, 0);
    VideoCanvas *canvas = canvaswin_canvas_of(window);
    if (canvas) {
        canvas->refresh_rate = s->windowed_rate;
        mainwin_fit_client(window, static_cast<int>(canvas->width), static_cast<int>(canvas->height));
    }
    // The saved position is restored last, once the window has left full screen and has been
    // fitted to the canvas size.
    gtk_window_move(GTK_WINDOW(window), s->x, s->y);
    canvaswin_queue_all();
}

void fullscreen_toggle(GtkWidget *window)
{
    if (!window) {
        return; // no window to switch
    }
    // The direction follows the setting, not the window's own state.
    if (fullscreen_is_on()) {
        fullscreen_switch_off(window);
        resources_set_int("FullscreenEnabled", 0);
    } else {
        fullscreen_switch_on(window);
        resources_set_int("FullscreenEnabled", 1);
    }
}

// --- suspension

void fullscreen_suspend(GtkWidget *window)
{
    if (!fullscreen_is_on()) {
        return;
    }
    // Only the outermost suspension switches. Two nested calls take the count from 0 to 2 with one
    // switch off, and the two resumes take it back to 0 with one switch on.
    if (suspend_count == 0) {
        fullscreen_switch_off(window);
    }
    suspend_count++;
}

void fullscreen_resume(GtkWidget *window)
{
    // A resume without an open suspension is ignored, so the count cannot become negative.
    if (!fullscreen_is_on() || suspend_count == 0) {
        return;
    }
    if (--suspend_count == 0) {
        fullscreen_switch_on(window);
    }
}

static int small_mode(void)
{
    int width = 0, height = 0;
    resources_get_int("FullscreenWidth", &width);
    resources_get_int("FullscreenHeight", &height);
    // Both sides must be small: 320x240 counts, 640x400 does not. Settings still at 0x0 count as
    // small too.
    return width < 640 && height < 480;
}

void fullscreen_dialog_begin(GtkWidget *window)
{
    // In a small mode the window leaves full screen for the dialog. In larger ones it stays, and
    // just the pointer is shown so that the dialog can be used.
    if (small_mode()) {
        fullscreen_suspend(window);
    } else if (fullscreen_is_on() && suspend_count == 0 && window) {
        set_blank_cursor(window, 0);
    }
}

void fullscreen_dialog_end(GtkWidget *window)
{
    if (small_mode()) {
        fullscreen_resume(window);
    } else if (fullscreen_is_on() && suspend_count == 0 && window) {
        // Blanks the pointer again, unless full screen is still suspended and the window is an
        // ordinary one.
        set_blank_cursor(window, 1);
    }
}
