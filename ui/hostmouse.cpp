/*
 * Host mouse for the 1351.
 *
 * --- position and POT values
 * --- grab
 * --- events and polling
 */
#include "ui/hostmouse.h"

#include <gtk/gtk.h>

#include "core/resources.h"
#include "machine/mouse.h"

// Sums of host motion; unsigned, so they wrap instead of overflowing.
static uint32_t mouse_x;
// Kept in host direction, growing downwards; the inversion happens when the POT value is read.
static uint32_t mouse_y;
// The state apply() last decided on; grab_window tells which window really holds the pointer.
static int grabbed;

static GtkWidget *focus_window; // the focused emulator window, or null
static int window_seen;         // a window has reported its focus
static GtkWidget *grab_window;  // the window holding the pointer, or null
// These ids belong to grab_window and mean something only while it is not null.
static gulong motion_handler, press_handler, release_handler;
static int buttons[2];          // left, right as the events left them
static int warping;

// --- position and POT values

static int mouse_on(void)
{
    int value = 0;
    // A failed lookup counts as off.
    return resources_get_int("Mouse", &value) == 0 && value != 0;
}

// The 1351 reports position modulo 64 in bits 1-6; only the low bits of the
// sums reach the POT values.
uint8_t hostmouse_pot_x(void)
{
    if (!mouse_on()) {
        return 0xff;
    }
    // Bits 2 to 7 of the sum land in bits 1 to 6, so four host pixels make one step: a sum of 10
    // gives 4, and 256 is back at 0.
    return static_cast<uint8_t>((mouse_x >> 1) & 0x7e);
}

// Host y grows downwards, the 1351's upwards.
uint8_t hostmouse_pot_y(void)
{
    if (!mouse_on()) {
        return 0xff;
    }
    // Inverting before the shift turns the direction round: a sum of 0 gives $7E, and 4 pixels
    // further down gives $7C.
    return static_cast<uint8_t>((~mouse_y >> 1) & 0x7e);
}

void hostmouse_set_position(int x, int y)
{
    // A negative position wraps modulo 2^32, which keeps the low bits continuous: x = -4 reads as
    // $7E, one step below 0.
    mouse_x = static_cast<uint32_t>(x);
    mouse_y = static_cast<uint32_t>(y);
}

void hostmouse_move(int dx, int dy)
{
    mouse_x += static_cast<uint32_t>(dx);
    mouse_y += static_cast<uint32_t>(dy);
}

int hostmouse_grabbed(void) { return grabbed; }

// --- grab

static void centre_of(GtkWidget *window, int *x, int *y)
{
    *x = gtk_widget_get_allocated_width(window) / 2;
    *y = gtk_widget_get_allocated_height(window) / 2;
}

// Puts the pointer back in the middle, so that it never runs into a screen edge and motion can go
// on in any direction.
static void warp_to_centre(GtkWidget *window)
{
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!gdk_window || !pointer) {
        return;
    }
    int cx, cy, ox, oy;
    centre_of(window, &cx, &cy);
    // gdk_device_warp takes screen coordinates, so the window's origin is added to the centre,
    // which is relative to the window.
    gdk_window_get_origin(gdk_window, &ox, &oy);
    warping = 1;
    gdk_device_warp(pointer, gtk_widget_get_screen(window), ox + cx, oy + cy);
}

// Motion is measured as the distance from the centre, where the last warp left the pointer. In a
// 640 by 400 window an event at (325, 198) adds 5 to x and takes 2 from y.
static gboolean on_motion(GtkWidget *window, GdkEventMotion *event, gpointer data)
{
    (void)data;
    int cx, cy;
    centre_of(window, &cx, &cy);
    int dx = static_cast<int>(event->x) - cx;
    int dy = static_cast<int>(event->y) - cy;
    // The warp itself causes a motion event at the centre; it is swallowed here and starts no
    // further warp.
    if (warping && dx == 0 && dy == 0) {
        warping = 0;
        return TRUE;
    }
    if (dx != 0 || dy != 0) {
        hostmouse_move(dx, dy);
        warp_to_centre(window);
    }
    return TRUE;
}

static gboolean on_button(GtkWidget *window, GdkEventButton *event, gpointer data)
{
    (void)window;
    (void)data;
    int pressed = event->type == GDK_BUTTON_PRESS;
    if (event->button == 1) {
        buttons[0] = pressed;
    } else if (event->button == 3) {
        buttons[1] = pressed;
    }
    return TRUE;
}

// Does nothing when no window holds the pointer, so apply() may call it at any time.
static void release_pointer(void)
{
    if (!grab_window) {
        return;
    }
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(grab_window));
    if (seat) {
        gdk_seat_ungrab(seat);
    }
    g_signal_handler_disconnect(grab_window, motion_handler);
    g_signal_handler_disconnect(grab_window, press_handler);
    g_signal_handler_disconnect(grab_window, release_handler);
    grab_window = nullptr;
    buttons[0] = buttons[1] = 0;
}

static void take_pointer(GtkWidget *window)
{
    if (grab_window == window) {
        return;
    }
    // There is one grab_window and one set of handler ids, so the old window must let go before a
    // new one is recorded.
    release_pointer();
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    if (!gdk_window || !seat) {
        return;
    }
    GdkCursor *blank = gdk_cursor_new_for_display(gtk_widget_get_display(window), GDK_BLANK_CURSOR);
    GdkGrabStatus status = gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_POINTER, TRUE, blank, nullptr,
                                         nullptr, nullptr);
    // The grab keeps the cursor it needs; this drops only the reference made here.
    if (blank) {
        g_object_unref(blank);
    }
    // grab_window is still null here, so the next apply() tries the grab again.
    if (status != GDK_GRAB_SUCCESS) {
        return;
    }
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    motion_handler = g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    press_handler = g_signal_connect(window, "button-press-event", G_CALLBACK(on_button), nullptr);
    release_handler = g_signal_connect(window, "button-release-event", G_CALLBACK(on_button), nullptr);
    grab_window = window;
    warp_to_centre(window);
}

static void apply(void)
{
    // Until a window has reported its focus, "Mouse" alone decides; with no focus_window nothing
    // is taken from the host then.
    grabbed = mouse_on() && (!window_seen || focus_window != nullptr);
    if (grabbed && focus_window) {
        take_pointer(focus_window);
    } else {
        release_pointer();
    }
}

void hostmouse_grab_changed(void) { apply(); }

void hostmouse_update_acquire(GtkWidget *window, int focused)
{
    window_seen = 1;
    if (focused) {
        // When focus passes between two windows the reports may come in either order: a late loss
        // from the old window does not clear the new one.
        focus_window = window;
    } else if (focus_window == window) {
        focus_window = nullptr;
    }
    apply();
}

// --- events and polling

void hostmouse_poll(void)
{
    // Without a grab the mouse port is left alone.
    if (!grab_window) {
        return;
    }
    mouse_button_left(buttons[0]);
    mouse_button_right(buttons[1]);
}
