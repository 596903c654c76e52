/*
 * The status bar, drawn with cairo into a drawing area under each emulator
 * window.
 *
 * --- stored values
 * --- layout
 * --- drawing
 * --- bars
 */
#include "ui/statusbar.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/translate.h"
#include "ui/langres.h"

// --- stored values

namespace {
// Keeps one set of status values in file-level variables and paints them into at most two bars.
// The setters store a value and queue a redraw, and on_draw reads the values back when GTK paints.
// A change of drive mask or event mode can move the part edges, so it repaints whole bars; the
// other setters go through redraw_part to the one part that shows the value. The layout is not
// cached: painting and redrawing both work it out afresh with statusbar_layout, so they agree on
// where a part lies.
struct Rgb {
    double r, g, b;
};
} // namespace

// green, red, black, yellow, grey
static Rgb brush_green, brush_red, brush_black, brush_yellow, brush_grey;

static char message[STATUSBAR_MESSAGE_MAX + 1];
static char speed_text[128];

static int tape_present, tape_motor, tape_control, tape_counter;
static unsigned char joyports[2];

static unsigned int drive_mask;
// Borrowed from the caller of statusbar_set_drives and may be null. The entries are read while
// painting, so the array must stay valid as long as it is set here.
static const int *drive_led_colours;
static double drive_track[4];
static int drive_led[4];

static int event_mode;
static unsigned int event_current, event_total;

static GtkWidget *bars[2];
static int bar_count;
static int bar_height;
static int redraws[STATUSBAR_MAX_PARTS];

// All five colours are zero, that is black, until this runs, so it has to come before the first
// paint.
void statusbar_init_brushes(void)
{
    brush_green = {0.0, 1.0, 0.0};
    brush_red = {1.0, 0.0, 0.0};
    brush_black = {0.0, 0.0, 0.0};
    brush_yellow = {1.0, 1.0, 0.0};
    brush_grey = {128.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0};
}

int statusbar_height(void) { return bar_height; }
const int *statusbar_redraw_counts(void) { return redraws; }
void statusbar_reset_redraw_counts(void) { memset(redraws, 0, sizeof redraws); }

// --- layout

void statusbar_layout(int width, StatusbarLayout *layout)
{
    memset(layout, 0, sizeof *layout);
    for (int &part : layout->drive_part) {
        part = -1;
    }
    for (auto &units : layout->part_units) {
        units[0] = units[1] = -1;
    }
    // Enabled units are packed two to a part in unit order, starting at part 2. With mask 0x0b,
    // units 0 and 1 share part 2 and unit 3 takes the first slot of part 3, whose second slot
    // stays -1.
    int enabled = 0;
    for (int unit = 0; unit < 4; unit++) {
        if (drive_mask & (1u << unit)) {
            int part = 2 + enabled / 2;
            layout->drive_part[unit] = part;
            layout->part_units[part][enabled % 2] = unit;
            enabled++;
        }
    }
    // Rounds up for an odd number of units: three give 1 + 4 / 2 = 3. None gives 1, the tape part,
    // so there are two parts without drives.
    int last_drive_part = 1 + (enabled + 1) / 2;
    layout->parts = last_drive_part + 1;
    layout->event_part = -1;
    if (event_mode != 0) {
        layout->event_part = layout->parts++;
    }

    // Edges are set from the right, and part 0 gets what is left over. At width 800 with mask 0x0b
    // and an event mode set, the right edges are 800 for the event part, 720 and 650 for the
    // drives, 580 for the tape and 490 for the message.
    int edge = width;
    if (layout->event_part >= 0) {
        layout->right[layout->event_part] = edge;
        edge -= 80;
    }
    for (int part = last_drive_part; part >= 1; part--) {
        layout->right[part] = edge;
        edge -= 70;
    }
    // This is also the left edge of part 1, so the extra 20 pixels make the tape part 90 wide.
    layout->right[0] = edge - 20;
}

void statusbar_part_rect(const StatusbarLayout *layout, int part, int *left, int *right)
{
    *left = part == 0 ? 0 : layout->right[part - 1];
    *right = layout->right[part];
}

// --- drawing

static void fill(cairo_t *cr, const Rgb &c, double x0, double y0, double x1, double y1)
{
    // The arguments are two corners, not a position and a size. The colour stays set as the cairo
    // source afterwards.
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
}

// Text in the rectangle, word-wrapped, in the widget's font and colour.
// small: the narrow parts' font, 8 pixels high, so their labels fit the
// boxes they are given
static void text_in(GtkWidget *widget, cairo_t *cr, const char *text, int x0, int y0, int x1, int y1,
                    int small = 1, int one_line = 0)
{
    // On a narrow bar a rectangle can end up empty or inverted, and then nothing is drawn.
    if (!text || !text[0] || x1 <= x0 || y1 <= y0) {
        return;
    }
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, text);
    if (small) {
        PangoFontDescription *font = pango_font_description_from_string("Sans");
        // An absolute size is in device units, so the text does not grow with the font resolution
        // as a size in points would.
        pango_font_description_set_absolute_size(font, 8 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
    }
    pango_layout_set_width(layout, (x1 - x0) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (one_line) {
        // a line too long keeps its start and its end: "listening on … port 6502."
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
    }
    // The clip cuts off lines that wrap past the bottom. The restore below lifts it again, as it
    // would otherwise hide whatever is drawn next.
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    GtkStyleContext *style = gtk_widget_get_style_context(widget);
    GdkRGBA colour;
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_move_to(cr, x0, y0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

static void draw_tape_and_joysticks(GtkWidget *w, cairo_t *cr, int left, int top)
{
    if (tape_present) {
        text_in(w, cr, translate_text(IDS_TAPE), left + 2, top + 2, left + 34, top + 18);
        fill(cr, tape_motor ? brush_yellow : brush_grey, left + 36, top + 1, left + 50, top + 15);
        double x0 = left + 39, y0 = top + 4;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.0);
        // A state outside 0 to 4 leaves the motor box without a symbol.
        switch (tape_control) {
        case 0:
            fill(cr, brush_black, x0, y0, left + 47, top + 12);
            break;
        case 1:
        case 4:
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x0 + 4, y0 + 4);
            cairo_line_to(cr, x0, y0 + 8);
            cairo_close_path(cr);
            cairo_fill(cr);
            if (tape_control == 4) {
                // Red is set before the save so that the restore keeps it. The scale applies only
                // while the path is built: the unit circle becomes one of radius 3.5 centred at
                // left + 58.5, between the motor box and the counter.
                cairo_set_source_rgb(cr, 1, 0, 0);
                cairo_save(cr);
                cairo_translate(cr, x0 + 19.5, y0 + 4.5);
                cairo_scale(cr, 3.5, 3.5);
                cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
                cairo_restore(cr);
                cairo_fill(cr);
            }
            break;
        case 2:
        case 3:
            // Draws two chevrons four pixels apart. State 2 has the tips at the right; state 3
            // swaps a and b, which puts them at the left. The half pixels centre the line of width
            // 1 on whole pixels.
            for (int shift = 0; shift <= 4; shift += 4) {
                double a = tape_control == 2 ? 0 : 4;
                double b = tape_control == 2 ? 4 : 0;
                cairo_move_to(cr, x0 + a + shift + 0.5, y0 + 0.5);
                cairo_line_to(cr, x0 + b + shift + 0.5, y0 + 4.5);
                cairo_line_to(cr, x0 + a + shift + 0.5, y0 + 8.5);
                cairo_stroke(cr);
            }
            break;
        default:
            break;
        }
        char counter[16];
        // The display wraps at three digits, so 1042 appears as 042.
        snprintf(counter, sizeof counter, "%03i", tape_counter % 1000);
        text_in(w, cr, counter, left + 65, top + 2, left + 100, top + 18);
    }
    text_in(w, cr, translate_text(IDS_JOYSTICK), left + 2, top + 22, left + 48, top + 38);
    static const int offsets[5][2] = {{5, 0}, {5, 10}, {0, 5}, {10, 5}, {5, 5}}; // up down left right fire
    for (int port = 0; port < 2; port++) {
        int x = left + (port == 0 ? 52 : 70);
        for (int bit = 0; bit < 5; bit++) {
            // A value of 0x11 for port 0 turns the up square green and the fire square red, the
            // latter at left + 57, top + 27. Bits above 4 are ignored.
            int set = (joyports[port] >> bit) & 1;
            const Rgb &c = !set ? brush_grey : (bit == 4 ? brush_red : brush_green);
            int sx = x + offsets[bit][0], sy = top + 22 + offsets[bit][1];
            fill(cr, c, sx, sy, sx + 3, sy + 3);
        }
    }
}

static void draw_drive_part(GtkWidget *w, cairo_t *cr, const StatusbarLayout *layout, int part, int left, int top)
{
    for (int k = 0; k < 2; k++) {
        int unit = layout->part_units[part][k];
        // The first slot is filled before the second, so no unit can follow a -1.
        if (unit < 0) {
            break;
        }
        int y = top + 2 + 20 * k;
        char text[32];
        // Unit 0 on track 18.5 reads " 8: 18.5".
        snprintf(text, sizeof text, "%2d: %.1f", unit + 8, drive_track[unit]);
        text_in(w, cr, text, left + 2, y, left + 45, y + 16);
        const Rgb *c = &brush_black;
        // An unlit LED stays black. A lit one is green if its colour entry is nonzero, and red if
        // the entry is zero or no table is set.
        if (drive_led[unit]) {
            c = (drive_led_colours && drive_led_colours[unit]) ? &brush_green : &brush_red;
        }
        fill(cr, *c, left + 47, y, left + 63, y + 12);
    }
}

static void draw_event_part(GtkWidget *w, cairo_t *cr, int left, int right, int top, int bottom)
{
    char *text;
    if (event_mode == 1) {
        // Times are in seconds and are split into minutes and seconds: 125 is passed as 2 and 5.
        text = str_format(translate_text(IDS_RECORDING_TIME), static_cast<int>(event_current / 60), static_cast<int>(event_current % 60));
    } else if (event_mode == 2) {
        text = str_format(translate_text(IDS_PLAYBACK_TIME), static_cast<int>(event_current / 60),
                          static_cast<int>(event_current % 60), static_cast<int>(event_total / 60),
                          static_cast<int>(event_total % 60));
    } else {
        // Copied so that the mem_free below fits all three branches.
        text = str_dup(translate_text(IDS_UNKNOWN));
    }
    text_in(w, cr, text, left + 2, top + 2, right - 2, bottom - 2);
    mem_free(text);
}

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    (void)data;
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    GtkStyleContext *style = gtk_widget_get_style_context(widget);
    gtk_render_background(style, cr, 0, 0, width, height);

    StatusbarLayout layout;
    statusbar_layout(width, &layout);
    for (int part = 0; part < layout.parts; part++) {
        int left, right;
        statusbar_part_rect(&layout, part, &left, &right);
        if (part > 0) {
            // a thin groove between the parts
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_rectangle(cr, left, 1, 1, height - 2);
            cairo_fill(cr);
        }
        // The event part has to be tested before the drive case, which takes every number left
        // over. An event_part of -1 matches nothing.
        if (part == 0) {
            // the speed on the first line, the message under it
            text_in(widget, cr, speed_text, left + 2, 2, right - 2, 18, 0);
            text_in(widget, cr, message, left + 2, 20, right - 2, height - 2, 0, 1);
        } else if (part == 1) {
            draw_tape_and_joysticks(widget, cr, left, 0);
        } else if (part == layout.event_part) {
            draw_event_part(widget, cr, left, right, 0, height);
        } else {
            draw_drive_part(widget, cr, &layout, part, left, 0);
        }
    }
    // TRUE ends the draw signal here, so no later handler paints over the bar.
    return TRUE;
}

static void redraw_part(int part)
{
    // A unit that is not enabled, or an event time without an event part, arrives as -1 and is
    // dropped before it is counted.
    if (part < 0 || part >= STATUSBAR_MAX_PARTS) {
        return;
    }
    // Counts requests, not paints: once per call, whether there are two bars or none.
    redraws[part]++;
    for (int i = 0; i < bar_count; i++) {
        GtkWidget *bar = bars[i];
        // on_destroy can leave a null slot below bar_count.
        if (!bar) {
            continue;
        }
        StatusbarLayout layout;
        statusbar_layout(gtk_widget_get_allocated_width(bar), &layout);
        if (part >= layout.parts) {
            continue;
        }
        int left, right;
        statusbar_part_rect(&layout, part, &left, &right);
        // This only queues the area. GTK calls on_draw later, so several changes can share one
        // paint.
        gtk_widget_queue_draw_area(bar, left, 0, right - left, gtk_widget_get_allocated_height(bar));
    }
}

// Used when part edges may move. It leaves the redraw counts alone.
static void relayout_all(void)
{
    for (int i = 0; i < bar_count; i++) {
        if (bars[i]) {
            gtk_widget_queue_draw(bars[i]);
        }
    }
}

// --- values

void statusbar_set_text(const char *text)
{
    // The fixed format keeps percent signs in the message from being read as conversions. Null
    // clears the message, and text beyond STATUSBAR_MESSAGE_MAX bytes is cut.
    snprintf(message, sizeof message, "%s", text ? text : "");
    redraw_part(0);
}

const char *statusbar_text(void) { return message; }

void statusbar_set_speed(int speed, int fps, int warp)
{
    // A translation of this format has to take two ints and a string, in this order.
    char *text = str_format(translate_text(IDS_SPEED_STATUS), speed, fps, warp ? " (warp)" : "");
    snprintf(speed_text, sizeof speed_text, "%s", text);
    mem_free(text);
    redraw_part(0);
}

const char *statusbar_speed_text(void) { return speed_text; }

void statusbar_set_drives(unsigned int mask, const int *led_colours)
{
    // Bits 0 to 3 stand for units 8 to 11; higher ones are dropped.
    drive_mask = mask & 0x0f;
    drive_led_colours = led_colours;
    relayout_all();
}

static int unit_part(unsigned int unit)
{
    StatusbarLayout layout;
    // Any width will do, since part numbers depend only on the drive mask and the event mode.
    statusbar_layout(1000, &layout);
    return unit < 4 ? layout.drive_part[unit] : -1;
}

void statusbar_set_drive_track(unsigned int unit, double track)
{
    if (unit >= 4) {
        return;
    }
    drive_track[unit] = track;
    redraw_part(unit_part(unit));
}

void statusbar_set_drive_led(unsigned int unit, int state)
{
    if (unit >= 4) {
        return;
    }
    drive_led[unit] = state;
    redraw_part(unit_part(unit));
}

void statusbar_set_tape_present(int flag)
{
    tape_present = flag;
    redraw_part(1);
}

void statusbar_set_tape_motor(int flag)
{
    tape_motor = flag;
    redraw_part(1);
}

void statusbar_set_tape_control(int state)
{
    tape_control = state;
    redraw_part(1);
}

void statusbar_set_tape_counter(int count)
{
    // An unchanged count costs no repaint.
    if (count == tape_counter) {
        return;
    }
    tape_counter = count;
    redraw_part(1);
}

void statusbar_set_joyports(const unsigned char *values)
{
    // Element 0 is not read; values needs at least three entries, with the two ports at 1 and 2.
    joyports[0] = values[1];
    joyports[1] = values[2];
    redraw_part(1);
}

void statusbar_set_event_mode(int mode)
{
    event_mode = mode;
    // Cleared so that a new mode does not start by showing the times of the last one.
    event_current = event_total = 0;
    relayout_all();
}

void statusbar_set_event_time(unsigned int current, unsigned int total)
{
    event_current = current;
    event_total = total;
    StatusbarLayout layout;
    statusbar_layout(1000, &layout);
    // With event mode 0 the times are stored but the part is -1, so nothing is redrawn.
    redraw_part(layout.event_part);
}

// --- bars

static void on_destroy(GtkWidget *widget, gpointer data)
{
    (void)data;
    // bars holds plain pointers without a reference, so the slot must be cleared here or
    // redraw_part would go on using a dead widget.
    for (GtkWidget *&bar : bars) {
        if (bar == widget) {
            bar = nullptr;
        }
    }
}

GtkWidget *statusbar_create(GtkWidget *window)
{
    (void)window;
    if (bar_count >= 2) {
        return nullptr;
    }
    GtkWidget *area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, -1, STATUSBAR_HEIGHT);
    gtk_widget_set_name(area, "statusbar");
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(area, "destroy", G_CALLBACK(on_destroy), nullptr);
    bars[bar_count++] = area;
    bar_height = STATUSBAR_HEIGHT;
    // The widget is returned with a floating reference, which the container it is packed into
    // takes over.
    return area;
}

void statusbar_destroy_all(void)
{
    for (int i = 0; i < bar_count; i++) {
        if (bars[i]) {
            gtk_widget_destroy(bars[i]);
            bars[i] = nullptr;
        }
    }
    // Frees both slots for statusbar_create; the height reads 0 until it makes a bar again.
    bar_count = 0;
    bar_height = 0;
}
