/*
 * The canvas windows on GTK 3.
 *
 * --- state
 * --- window back end
 * --- drawing
 * --- repaint
 * --- queries
 */
#include "ui/canvaswin.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "arch/canvas.h"
#include "core/resources.h"
#include "ui/fullscreen.h"
#include "ui/mainwin.h"
#include "video/video.h"

// --- state

namespace {
// Binds each video canvas to a GTK window and keeps the pairs in a small table of slots that the
// other functions search. The canvas layer calls in through window_ops: opening fills a slot, a
// changed surface is wrapped again and repainted, and a rendered rectangle is queued for drawing.
// The queued draw then paints the wrapped pixels. One function works out the picture's placement
// for both queueing and drawing, so the two agree on where a pixel lies. A closed canvas leaves
// its slot behind with a null canvas, which every search has to allow for.
struct CanvasWindow {
    VideoCanvas *canvas;
    GtkWidget *window;
    GtkWidget *area;
    cairo_surface_t *surface; // wraps the canvas surface's pixels
    int shown;                // the window appeared (at the first frame)
};
} // namespace

// Slots are filled in creation order and slot_count only grows, so an index passed to
// canvaswin_window keeps its meaning. A closed slot is not filled again and still counts towards
// MAINWIN_MAX_WINDOWS.
static CanvasWindow slots[MAINWIN_MAX_WINDOWS];
static int slot_count;

static CanvasWindow *slot_of_canvas(const VideoCanvas *canvas)
{
    for (int i = 0; i < slot_count; i++) {
        if (slots[i].canvas == canvas) {
            return &slots[i];
        }
    }
    return nullptr;
}

static CanvasWindow *slot_of_area(const GtkWidget *area)
{
    for (int i = 0; i < slot_count; i++) {
        // The canvas test skips closed slots, so a caller may use slot->canvas without a check of
        // its own.
        if (slots[i].area == area && slots[i].canvas) {
            return &slots[i];
        }
    }
    return nullptr;
}

// --- window back end

static void wrap_surface(CanvasWindow *slot)
{
    // Cairo does not copy the pixels it is given, so the wrapper has to be rebuilt whenever the
    // canvas's pixel memory changes.
    if (slot->surface) {
        cairo_surface_destroy(slot->surface);
        slot->surface = nullptr;
    }
    CanvasSurface s;
    // Each refusal leaves slot->surface null, and the area is then drawn plain black. The pitch
    // has to equal cairo's stride for the width: RGB24 takes 4 bytes a pixel, so 384 pixels need a
    // pitch of 1536.
    if (canvas_memory_surface(slot->canvas, &s) < 0 || s.pixels == nullptr || s.depth != 32 || s.width == 0
        || s.height == 0
        || static_cast<int>(s.pitch) != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(s.width))) {
        return;
    }
    slot->surface = cairo_image_surface_create_for_data(s.pixels, CAIRO_FORMAT_RGB24, static_cast<int>(s.width),
                                                        static_cast<int>(s.height), static_cast<int>(s.pitch));
}

static int open_window(VideoCanvas *canvas)
{
    if (!mainwin_gui_active() || slot_count >= MAINWIN_MAX_WINDOWS) {
        return -1;
    }
    int fullscreen = 0;
    resources_get_int("FullscreenEnabled", &fullscreen);
    GtkWidget *window = mainwin_create(canvas->title ? canvas->title : "NUBO", static_cast<int>(canvas->width),
                                       static_cast<int>(canvas->height), fullscreen, canvas);
    if (!window) {
        return -1;
    }
    // The slot is taken only once the window exists, so a failed open leaves no half-filled entry.
    CanvasWindow *slot = &slots[slot_count++];
    slot->canvas = canvas;
    slot->window = window;
    slot->area = mainwin_canvas_area(window);
    wrap_surface(slot);
    // the window appears with the first frame: start-up messages still go
    // to the terminal, as before any window exists
    gtk_widget_hide(window);
    canvas->refresh_rate = canvaswin_refresh_rate(window);
    return 0;
}

void canvaswin_show_windows(void)
{
    for (int i = 0; i < slot_count; i++) {
        CanvasWindow *slot = &slots[i];
        // The shown flag lets this run again at little cost, and a window opened later appears at
        // the next call.
        if (slot->shown || !slot->canvas || !slot->window) {
            continue;
        }
        slot->shown = 1;
        gtk_widget_show(slot->window);
        // Showing can put the window on another monitor than the one assumed at opening, so the
        // rate is read again.
        slot->canvas->refresh_rate = canvaswin_refresh_rate(slot->window);
        int fullscreen = 0;
        resources_get_int("FullscreenEnabled", &fullscreen);
        if (fullscreen) {
            fullscreen_switch_on(slot->window);
        }
    }
}

// The wrapper must hold the new pixels before the repaint, since shown() gives up without one.
// Outside full screen the window is then fitted to the picture; at full screen it keeps its size
// and the picture is scaled instead. The last call queues the whole area, because the black border
// may have moved too.
static void surface_changed(VideoCanvas *canvas)
{
    CanvasWindow *slot = slot_of_canvas(canvas);
    if (!slot) {
        return;
    }
    wrap_surface(slot);
    // the new surface shows the picture at once, not only after the next frame
    canvaswin_repaint(canvas, 0, 0, static_cast<int>(canvas->width), static_cast<int>(canvas->height));
    if (!fullscreen_active(slot->window)) {
        mainwin_fit_client(slot->window, static_cast<int>(canvas->width), static_cast<int>(canvas->height));
    }
    if (slot->area) {
        gtk_widget_queue_draw(slot->area);
    }
}

static void shown(VideoCanvas *canvas, unsigned int x, unsigned int y, unsigned int width, unsigned int height)
{
    CanvasWindow *slot = slot_of_canvas(canvas);
    if (!slot || !slot->surface || !slot->area) {
        return;
    }
    // The pixels were written without cairo's knowledge, so the changed part has to be marked
    // before cairo reads the surface again.
    cairo_surface_mark_dirty_rectangle(slot->surface, static_cast<int>(x), static_cast<int>(y),
                                       static_cast<int>(width), static_cast<int>(height));
    CanvasPlacement p = canvaswin_placement(slot->window);
    if (p.width != static_cast<int>(canvas->width) || p.height != static_cast<int>(canvas->height)) {
        // scaled: the rectangle's pixels cover the area's rounded out
        double sx = static_cast<double>(p.width) / canvas->width;
        double sy = static_cast<double>(p.height) / canvas->height;
        int x0 = static_cast<int>(x * sx), y0 = static_cast<int>(y * sy);
        // Truncating and adding 1 rounds the end outwards. With 384 pixels shown 576 wide the
        // scale is 1.5: x 1 with width 1 covers 1.5 to 3.0, and columns 1 to 3 are queued.
        int x1 = static_cast<int>((x + width) * sx) + 1, y1 = static_cast<int>((y + height) * sy) + 1;
        gtk_widget_queue_draw_area(slot->area, p.x + x0, p.y + y0, x1 - x0, y1 - y0);
        return;
    }
    gtk_widget_queue_draw_area(slot->area, static_cast<int>(x) + p.x, static_cast<int>(y) + p.y,
                               static_cast<int>(width), static_cast<int>(height));
}

// Drops the cairo wrapper, which points into the canvas's pixels, and clears the canvas pointer so
// that drawing and placement pass over the slot. The GTK window is not destroyed here, and its
// pointer stays in the slot.
static void close_canvas(VideoCanvas *canvas)
{
    CanvasWindow *slot = slot_of_canvas(canvas);
    if (!slot) {
        return;
    }
    if (slot->surface) {
        cairo_surface_destroy(slot->surface);
        slot->surface = nullptr;
    }
    slot->canvas = nullptr;
}

// A canvas without a slot or window counts as seen. Otherwise the window must be mapped and not
// iconified, so one still hidden before the first frame gives 0.
static int window_seen(const VideoCanvas *canvas)
{
    CanvasWindow *slot = slot_of_canvas(canvas);
    if (!slot || !slot->window) {
        return 1;
    }
    if (!gtk_widget_get_mapped(slot->window)) {
        return 0;
    }
    GdkWindow *gdk = gtk_widget_get_window(slot->window);
    return gdk == nullptr || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

static const CanvasWindowOps window_ops = {
    .open = open_window,
    .surface_changed = surface_changed,
    .shown = shown,
    .close = close_canvas,
    .seen = window_seen,
};

void canvaswin_init(void)
{
    if (mainwin_gui_active()) {
        canvas_set_window_ops(&window_ops);
    }
}

// --- drawing

CanvasPlacement canvaswin_fit(int area_width, int area_height, int picture_width, int picture_height,
                              int integer_steps)
{
    if (area_width <= 0 || area_height <= 0 || picture_width <= 0 || picture_height <= 0) {
        return {0, 0, picture_width > 0 ? picture_width : 0, picture_height > 0 ? picture_height : 0};
    }
    // The products below are taken in 64 bits, as two large int sizes multiplied could overflow.
    const long long aw = area_width, ah = area_height, pw = picture_width, ph = picture_height;
    long long width, height;
    // Compares aw / pw with ah / ph without dividing. For an area of 1920x1080 and a picture of
    // 384x272, 522240 is above 414720, so the height limits: height 1080, width (414720 + 136) /
    // 272 = 1525, at x 197. Adding half the divisor rounds to the nearest pixel.
    if (aw * ph <= ah * pw) {
        // the width limits: it fills the area's width
        width = aw;
        height = (ph * aw + pw / 2) / pw;
    } else {
        height = ah;
        width = (pw * ah + ph / 2) / ph;
    }
    if (integer_steps) {
        // The same sizes give min(5, 3) = 3 steps, which is 1152x816 at 384,132. With an area
        // smaller than the picture, steps is 0 and the fitted size stays.
        long long steps = std::min(aw / pw, ah / ph);
        if (steps >= 1) {
            width = pw * steps;
            height = ph * steps;
        }
    }
    return {static_cast<int>((aw - width) / 2), static_cast<int>((ah - height) / 2), static_cast<int>(width),
            static_cast<int>(height)};
}

// Reads the area's allocated size at each call, so a resize needs no stored geometry to be
// updated. A window that is unknown, closed or without an area gives an empty rectangle. Unscaled,
// a 384 wide picture in a 300 wide area starts at x -42.
CanvasPlacement canvaswin_placement(GtkWidget *window)
{
    for (int i = 0; i < slot_count; i++) {
        if (slots[i].window == window && slots[i].canvas && slots[i].area) {
            int aw = gtk_widget_get_allocated_width(slots[i].area);
            int ah = gtk_widget_get_allocated_height(slots[i].area);
            int cw = static_cast<int>(slots[i].canvas->width);
            int ch = static_cast<int>(slots[i].canvas->height);
            if (fullscreen_active(window)) {
                return canvaswin_fit(aw, ah, cw, ch, 0);
            }
            // truncating toward zero, as the picture may be larger than the area
            return {(aw - cw) / 2, (ah - ch) / 2, cw, ch};
        }
    }
    return {0, 0, 0, 0};
}

void canvaswin_offset(GtkWidget *window, int *x, int *y)
{
    CanvasPlacement p = canvaswin_placement(window);
    *x = p.x;
    *y = p.y;
}

void canvaswin_draw(GtkWidget *area, cairo_t *cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    CanvasWindow *slot = slot_of_area(area);
    // Zero sizes have to stop here, as both are divisors below; the area then stays black.
    if (!slot || !slot->surface || slot->canvas->width == 0 || slot->canvas->height == 0) {
        return;
    }
    CanvasPlacement p = canvaswin_placement(slot->window);
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    // From here one unit is one canvas pixel, so the source and the rectangle are given in canvas
    // pixels. The translation comes before the scale, or the offset would be scaled as well.
    cairo_scale(cr, static_cast<double>(p.width) / slot->canvas->width,
                static_cast<double>(p.height) / slot->canvas->height);
    cairo_set_source_surface(cr, slot->surface, 0, 0);
    // no filtering: pixels stay sharp whatever the scale
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, slot->canvas->width, slot->canvas->height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void canvaswin_queue_all(void)
{
    for (int i = 0; i < slot_count; i++) {
        if (slots[i].area && slots[i].canvas) {
            gtk_widget_queue_draw(slots[i].area);
        }
    }
}

// --- repaint

CanvasHostRect canvaswin_align_rect(CanvasHostRect rect, int double_x, int double_y)
{
    // For example, x 5 with width 3 becomes x 4 with width 4. The start is moved first, because
    // that changes the width whose parity is tested next.
    if (double_x) {
        if (rect.x & 1) {
            rect.x--;
            rect.width++;
        }
        rect.width += rect.width & 1;
    }
    if (double_y) {
        if (rect.y & 1) {
            rect.y--;
            rect.height++;
        }
        rect.height += rect.height & 1;
    }
    return rect;
}

// Turns a rectangle of host pixels into the source and target positions that ddcanvas_refresh_area
// takes. It aligns, cuts at the left and top, divides by the doubling, shifts into the draw
// buffer's coordinates and cuts there once more.
void canvaswin_repaint(VideoCanvas *canvas, int x, int y, int width, int height)
{
    if (!canvas || !canvas->render_config || !canvas->draw_buffer || !canvas->viewport || !canvas->geometry
        || width <= 0 || height <= 0) {
        return;
    }
    const VideoRenderConfig *config = canvas->render_config;
    int xm = config->double_size_x ? 2 : 1;
    int ym = config->double_size_y ? 2 : 1;
    CanvasHostRect r = canvaswin_align_rect({x, y, width, height}, xm == 2, ym == 2);
    // Cutting after the alignment removes an even count at double size, so whole doubled pixels
    // remain: x -3 with width 10 is aligned to x -4 with width 12, then cut to x 0 with width 8.
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (r.width <= 0 || r.height <= 0) {
        return;
    }
    // frame pixels: the surface's (xt, yt) shows the draw buffer's (xs, ys)
    const VideoViewport *vp = canvas->viewport;
    long long xt = r.x / xm, yt = r.y / ym;
    long long w = (r.width + xm - 1) / xm, h = (r.height + ym - 1) / ym;
    long long xs = xt + static_cast<long long>(canvas->geometry->extra_left) + vp->first_x - vp->x_offset;
    long long ys = yt + static_cast<long long>(vp->first_line) - vp->y_offset;
    // Columns left of the draw buffer have no source, so the target moves right by as many: xs -8,
    // xt 0, w 100 become xs 0, xt 8, w 92.
    if (xs < 0) {
        xt -= xs;
        w += xs;
        xs = 0;
    }
    if (ys < 0) {
        yt -= ys;
        h += ys;
        ys = 0;
    }
    // This test must come before the casts, which would turn a negative size into a huge unsigned
    // one.
    if (w <= 0 || h <= 0 || xs > 0xffff || ys > 0xffff || xt > 0xffff || yt > 0xffff) {
        return;
    }
    ddcanvas_refresh_area(canvas, static_cast<unsigned int>(xs), static_cast<unsigned int>(ys),
                          static_cast<unsigned int>(xt), static_cast<unsigned int>(yt), static_cast<unsigned int>(w),
                          static_cast<unsigned int>(h));
}

// --- queries

VideoCanvas *canvaswin_canvas_of(GtkWidget *window)
{
    for (int i = 0; i < slot_count; i++) {
        // A closed slot still matches by window and then returns its cleared canvas, which is
        // null.
        if (slots[i].window == window) {
            return slots[i].canvas;
        }
    }
    return nullptr;
}

GtkWidget *canvaswin_window(int index)
{
    return index >= 0 && index < slot_count && slots[index].canvas ? slots[index].window : nullptr;
}

float canvaswin_refresh_rate(GtkWidget *window)
{
    GdkDisplay *display = gdk_display_get_default();
    if (!display) {
        return 0.0f;
    }
    // A window that is not realized has no GdkWindow, so the primary monitor is asked, and the
    // first monitor if there is no primary one.
    GdkWindow *gdk_window = window ? gtk_widget_get_window(window) : nullptr;
    GdkMonitor *monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) {
        return 0.0f;
    }
    // milli-hertz; 0 when the display does not say
    return static_cast<float>(gdk_monitor_get_refresh_rate(monitor)) / 1000.0f;
}
