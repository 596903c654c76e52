/*
 * Console windows: the monitor's text console in a GTK drawing area.
 *
 * --- list      consoles by name, start-up and exit
 * --- drawing   rows, selection, blinking cursor
 * --- events    keys, mouse selection, size
 * --- log       the "*.dbg" log and its save dialog
 * --- output and input
 */
#include "ui/conwin.h"

#include <gtk/gtk.h>

#include <cstdarg>
#include <cstring>

#include "core/lib.h"
#include "core/signals.h"
#include "core/translate.h"
#include "core/util.h"
#include "ui/conmodel.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/monwin.h"
#include "ui/ui.h"

// Keeps a list of named text consoles and connects each one's ConsoleModel to a GTK drawing area.
// Key, mouse and size callbacks change the model and queue a repaint through redraw; they run
// while conwin_printf or conwin_read_line pumps the main loop. The struct is the user data of the
// signals and the blink timer, so it has to outlive the widget. Destroying the widget clears area,
// stops the timer and ends a waiting read, while the model stays for the next conwin_open of that
// name. Font and cell size are shared by the consoles, and conwin_open measures them before it
// connects the callbacks that divide by them.
struct ConsoleWindow {
    ConsoleWindow *next;
    // The handle callers hold. Its window_state leads back to this struct, so the struct must keep
    // its address for as long as a caller uses the handle.
    Console console;
    ConsoleModel model;
    char *name;
    // Null while the console has no widget; on_destroy clears it, and the code that touches the
    // widget tests it first.
    GtkWidget *area;
    ConwinResizeFn on_resize;
    // 1 from the press of button 1 or 3 until a release; on_motion extends the selection only in
    // that time.
    int selecting;
    int cursor_drawn;
    // The GLib source id of the timer, 0 once on_destroy has removed it.
    guint blink_timer;
};

static ConsoleWindow *consoles;
// Start values until measure_font has run. They must stay above zero because cell_at and on_size
// divide by them.
static int cell_width = 8;
static int cell_height = 16;
// Made by the first measure_font and freed by conwin_close_all; the null left there lets a later
// conwin_open make it again.
static PangoFontDescription *font;
// The state of the append box when a log dialog was last accepted; it presets the next dialog, and
// a cancelled one leaves it as it was.
static int log_append;

// --- list

int conwin_register_class(void)
{
    // Drops the list without freeing entries, so this belongs before the first conwin_open.
    consoles = nullptr;
    monwin_install();
    return 0;
}

void conwin_close_all(void)
{
    // The order matters: conwin_close destroys the widget, and on_destroy then still writes to the
    // struct, so the delete has to come last.
    while (consoles) {
        ConsoleWindow *cw = consoles;
        consoles = cw->next;
        conwin_close(&cw->console);
        // Closing a widget leaves its log open, so the file is closed here with the console
        // itself.
        if (cw->model.log) {
            fclose(cw->model.log);
        }
        mem_free(cw->name);
        delete cw;
    }
    if (font) {
        pango_font_description_free(font);
        font = nullptr;
    }
}

// Looks the name up with an exact compare and otherwise puts a new entry at the head of the list.
// The returned struct stays owned by the list.
static ConsoleWindow *find_or_new(const char *name)
{
    for (ConsoleWindow *cw = consoles; cw; cw = cw->next) {
        if (strcmp(cw->name, name) == 0) {
            return cw;
        }
    }
    ConsoleWindow *cw = new ConsoleWindow();
    // The braces of new ConsoleWindow() zero the plain members; 80 by 25 holds until conwin_open
    // copies the model's size over it.
    cw->console = {80, 25, 0, 0, cw};
    cw->name = str_dup(name);
    cw->next = consoles;
    consoles = cw;
    return cw;
}

static void measure_font(GtkWidget *widget)
{
    if (!font) {
        font = pango_font_description_from_string("Monospace 10");
    }
    // One blank is enough to measure, since the characters of a monospace font share one width.
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, " ");
    pango_layout_set_font_description(layout, font);
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    // A zero measurement falls back to 8 by 16, which keeps the divisions by the cell size
    // defined.
    cell_width = w > 0 ? w : 8;
    cell_height = h > 0 ? h : 16;
}

void conwin_cell_size(int *width, int *height)
{
    *width = cell_width;
    *height = cell_height;
}

// --- drawing

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    ConsoleModel *m = &cw->model;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, nullptr);
    pango_layout_set_font_description(layout, font);
    for (int y = 0; y < m->rows; y++) {
        std::string row = conmodel_row(m, y);
        // The selected cells of a row are filled before its text is drawn. In a single pass, the
        // black of the next cell could cover a glyph that reaches beyond its own.
        for (int x = 0; x < m->columns; x++) {
            if (conmodel_selected(m, x, y)) {
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_rectangle(cr, x * cell_width, y * cell_height, cell_width, cell_height);
                cairo_fill(cr);
            }
        }
        for (int x = 0; x < m->columns; x++) {
            if (row[x] == ' ') {
                continue;
            }
            int inverse = conmodel_selected(m, x, y);
            // The flag doubles as the grey level: 0 draws black text on white, 1 draws white text
            // on the black of the selection.
            cairo_set_source_rgb(cr, inverse, inverse, inverse);
            pango_layout_set_text(layout, &row[x], 1);
            cairo_move_to(cr, x * cell_width, y * cell_height);
            pango_cairo_show_layout(cr, layout);
        }
    }
    g_object_unref(layout);
    if (cw->cursor_drawn && m->reading) {
        // lower half of the cell in insert mode, lower quarter in overwrite mode
        int h = m->insert_mode ? cell_height / 2 : cell_height / 4;
        // Difference with white inverts what lies below, so the cursor shows on white and black
        // alike and the character stays readable. With cells 16 high, cursor_y 2 and insert mode,
        // h is 8 and the bar covers pixels 40 to 47.
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, m->cursor_x * cell_width, (m->cursor_y + 1) * cell_height - h, cell_width, h);
        cairo_fill(cr);
    }
    return TRUE;
}

// Without a widget this does nothing, so output to a closed console still reaches its model.
static void redraw(ConsoleWindow *cw)
{
    if (cw->area) {
        gtk_widget_queue_draw(cw->area);
    }
}

static gboolean on_blink(gpointer data)
{
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    cw->cursor_drawn = !cw->cursor_drawn;
    redraw(cw);
    return G_SOURCE_CONTINUE;
}

// --- log

static FILE *ask_log_file(ConsoleWindow *cw)
{
    GtkWidget *top = cw->area ? gtk_widget_get_toplevel(cw->area) : nullptr;
    GtkWidget *dialog = gtk_file_chooser_dialog_new(translate_text(IDS_LOGGING_CONSOLE_OUTPUT),
                                                    GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // The chooser does not ask before it replaces a file: with the append box off, the "wt" below
    // empties an existing one.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), FALSE);
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, translate_text(IDS_CONSOLE_LOG_FILES));
    gtk_file_filter_add_pattern(filter, "*.dbg");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    // a new file name is allowed: a log usually starts as a new file
    GtkWidget *append = gtk_check_button_new_with_mnemonic(translate_text(IDS_APPEND_LOG));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(append), log_append);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), append);
    FILE *file = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        log_append = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(append));
        char *chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (chosen) {
            char *name = str_dup(chosen);
            g_free(chosen);
            size_t length = strlen(name);
            // The length test comes first because the pointer would otherwise start before the
            // name: "a.b" has 3 characters. The compare is exact, so "run.DBG" also goes to
            // path_add_extension.
            if (length < 4 || strcmp(name + length - 4, ".dbg") != 0) {
                path_add_extension(&name, "dbg");
            }
            file = fopen(name, log_append ? "at+" : "wt");
            if (!file) {
                ui_show_error(translate_text(IDS_CANNOT_WRITE_LOG_FILE_S), name);
            }
            mem_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return file;
}

// --- events

static void copy_selection(ConsoleWindow *cw)
{
    // An empty selection leaves the clipboard's content as it was.
    std::string text = conmodel_copy(&cw->model);
    if (!text.empty() && cw->area) {
        GtkClipboard *clipboard = gtk_widget_get_clipboard(cw->area, GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    }
}

static gboolean on_key(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void)widget;
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    ConsoleModel *m = &cw->model;
    int ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    static const struct {
        guint keyval;
        ConmodelKey key;
    } keys[] = {
        {GDK_KEY_End, CONMODEL_KEY_END},       {GDK_KEY_Home, CONMODEL_KEY_HOME},
        {GDK_KEY_Left, CONMODEL_KEY_LEFT},     {GDK_KEY_Right, CONMODEL_KEY_RIGHT},
        {GDK_KEY_Up, CONMODEL_KEY_UP},         {GDK_KEY_Down, CONMODEL_KEY_DOWN},
        {GDK_KEY_Insert, CONMODEL_KEY_INSERT}, {GDK_KEY_Delete, CONMODEL_KEY_DELETE},
    };
    // These keys count as handled even when no line is being read; otherwise GTK would take the
    // arrows to move the focus.
    for (const auto &k : keys) {
        if (event->keyval == k.keyval) {
            if (m->reading) {
                conmodel_key(m, k.key);
                redraw(cw);
            }
            return TRUE;
        }
    }
    int c = 0;
    if (ctrl && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C)) {
        copy_selection(cw);
        return TRUE;
    }
    if (ctrl && (event->keyval == GDK_KEY_l || event->keyval == GDK_KEY_L)) {
        // Ctrl+L is a switch: it closes an open log, or asks for a file. After a cancelled or
        // failed dialog the log stays null, so the next Ctrl+L asks again.
        if (m->log) {
            fclose(m->log);
            m->log = nullptr;
        } else {
            m->log = ask_log_file(cw);
        }
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Escape) {
        // Just a flag; conwin_printf turns it into its -1 after the next piece of output.
        m->esc_pressed = 1;
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        c = 13;
    } else if (event->keyval == GDK_KEY_BackSpace) {
        c = 8;
    } else if (!ctrl && !(event->state & GDK_MOD1_MASK)) {
        guint32 u = gdk_keyval_to_unicode(event->keyval);
        // What lies outside 32 to 127 becomes 0 and goes back to GTK unhandled, for example a
        // keypress that yields 228.
        c = (u >= 32 && u <= 127) ? static_cast<int>(u) : 0;
    }
    if (c == 0) {
        return FALSE;
    }
    if (m->reading) {
        conmodel_char(m, c);
        redraw(cw);
    }
    return TRUE;
}

// Turns pixels into a cell: x 20 at width 8 is column 2. A drag beyond the edge gives cells
// outside the grid, which are passed on to the model unclamped.
static void cell_at(double px, double py, int *x, int *y)
{
    *x = static_cast<int>(px) / cell_width;
    *y = static_cast<int>(py) / cell_height;
}

static gboolean on_button(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    // Key events go to the focused widget, so a click makes the console the one that is typed
    // into.
    gtk_widget_grab_focus(widget);
    int x, y;
    cell_at(event->x, event->y, &x, &y);
    // Serves press and release alike. The third argument tells a button 3 press from a button 1
    // press; the extra double-click event matches neither branch.
    if (event->type == GDK_BUTTON_PRESS && (event->button == 1 || event->button == 3)) {
        conmodel_select_start(&cw->model, x, y, event->button == 3);
        cw->selecting = 1;
    } else if (event->type == GDK_BUTTON_RELEASE && cw->selecting) {
        conmodel_select_to(&cw->model, x, y);
        cw->selecting = 0;
    }
    redraw(cw);
    return TRUE;
}

static gboolean on_motion(GtkWidget *widget, GdkEventMotion *event, gpointer data)
{
    (void)widget;
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    if (cw->selecting) {
        int x, y;
        cell_at(event->x, event->y, &x, &y);
        conmodel_select_to(&cw->model, x, y);
        redraw(cw);
    }
    return TRUE;
}

static void on_size(GtkWidget *widget, GdkRectangle *allocation, gpointer data)
{
    (void)widget;
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    ConsoleModel *m = &cw->model;
    // Rounds up so that a partly visible cell counts: 645 pixels at width 8 give (645 + 7) / 8 =
    // 81 columns.
    int columns = (allocation->width + cell_width - 1) / cell_width;
    int rows = (allocation->height + cell_height - 1) / cell_height;
    if (columns == m->columns && rows == m->rows) {
        return;
    }
    // The typed text is copied, taken out of the model before the resize and put back after it, so
    // the resize works without a half-edited line on the screen.
    std::string kept(m->input, m->input_length);
    int reading = m->reading;
    if (reading) {
        conmodel_set_input(m, "");
    }
    conmodel_resize(m, columns, rows);
    // Copied from the model rather than from the local values, so the handle agrees with the size
    // the model really took.
    cw->console.columns = m->columns;
    cw->console.rows = m->rows;
    if (reading) {
        conmodel_set_input(m, kept.c_str());
    }
    if (cw->on_resize) {
        cw->on_resize(&cw->console);
    }
    redraw(cw);
}

static void on_destroy(GtkWidget *widget, gpointer data)
{
    (void)widget;
    ConsoleWindow *cw = static_cast<ConsoleWindow *>(data);
    // The timer holds a pointer to this struct and would go on firing after the widget is gone.
    if (cw->blink_timer) {
        g_source_remove(cw->blink_timer);
        cw->blink_timer = 0;
    }
    cw->area = nullptr;
    // Ends the loop in conwin_read_line, which then sees the null area and returns null.
    cw->model.line_complete = 1;
    cw->console.may_stay_open = 0;
}

// --- opening and closing

Console *conwin_open(const char *name, GtkWidget **widget, ConwinResizeFn on_resize)
{
    ConsoleWindow *cw = find_or_new(name);
    cw->selecting = 0;
    cw->model.selection_shown = 0;
    cw->cursor_drawn = 0;
    cw->on_resize = on_resize;
    GtkWidget *area = gtk_drawing_area_new();
    cw->area = area;
    // Has to precede the size request, which multiplies by the measured cell.
    measure_font(area);
    gtk_widget_set_can_focus(area, TRUE);
    gtk_widget_add_events(area, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                    | GDK_POINTER_MOTION_MASK);
    // the console's size at creation; the frame may make it larger or smaller afterwards
    gtk_widget_set_size_request(area, cw->model.columns * cell_width, cw->model.rows * cell_height);
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), cw);
    g_signal_connect(area, "key-press-event", G_CALLBACK(on_key), cw);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_button), cw);
    g_signal_connect(area, "button-release-event", G_CALLBACK(on_button), cw);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(on_motion), cw);
    g_signal_connect(area, "size-allocate", G_CALLBACK(on_size), cw);
    g_signal_connect(area, "destroy", G_CALLBACK(on_destroy), cw);
    cw->console.columns = cw->model.columns;
    cw->console.rows = cw->model.rows;
    cw->console.may_stay_open = 1;
    // Fires twice a second. Besides blinking, it bounds how long conwin_read_line sleeps between
    // two looks at the exit signal.
    cw->blink_timer = g_timeout_add(500, on_blink, cw);
    if (widget) {
        *widget = area;
    }
    return &cw->console;
}

// Lets the console be made smaller than its first size.
void conwin_release_size(Console *console)
{
    ConsoleWindow *cw = console ? console->window_state : nullptr;
    if (cw && cw->area) {
        // With cells of 8 by 16 the new minimum is 320 by 320 pixels.
        gtk_widget_set_size_request(cw->area, 40 * cell_width, 20 * cell_height);
    }
}

void conwin_close(Console *console)
{
    ConsoleWindow *cw = console ? console->window_state : nullptr;
    if (cw && cw->area) {
        // on_destroy does the cleaning up; the ConsoleWindow itself stays in the list with its
        // text.
        gtk_widget_destroy(cw->area);
    }
}

GtkWidget *conwin_widget(Console *console)
{
    ConsoleWindow *cw = console ? console->window_state : nullptr;
    return cw ? cw->area : nullptr;
}

// --- output and input

int conwin_printf(Console *console, const char *format, ...)
{
    ConsoleWindow *cw = console->window_state;
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    conmodel_output(&cw->model, text);
    mem_free(text);
    redraw(cw);
    // an Esc typed while the output runs reaches the key handler here
    mainwin_pump_pending();
    if (cw->model.esc_pressed) {
        cw->model.esc_pressed = 0;
        return -1;
    }
    return 0;
}

char *conwin_read_line(Console *console, const char *prompt)
{
    ConsoleWindow *cw = console->window_state;
    conmodel_output(&cw->model, prompt);
    conmodel_begin_input(&cw->model);
    // Forgets an Esc left over from earlier output.
    cw->model.esc_pressed = 0;
    redraw(cw);
    // Three things end the wait: a finished line, conwin_end_wait, and the loss of the widget.
    while (!cw->model.line_complete && cw->area) {
        // the blink timer wakes the wait, so an exit signal is served here
        if (signals_exit_requested()) {
            exit(0);
        }
        mainwin_pump_one();
    }
    cw->model.reading = 0;
    if (!cw->area) {
        cw->model.input_length = 0;
        return nullptr;
    }
    std::string line = conmodel_take_line(&cw->model);
    // an Esc typed while the line was edited does not stop the command's output
    cw->model.esc_pressed = 0;
    redraw(cw);
    return str_dup(line.c_str());
}

void conwin_end_wait(Console *console)
{
    ConsoleWindow *cw = console ? console->window_state : nullptr;
    if (cw) {
        // Only sets the flag; the waiting conwin_read_line notices it after its current pump and
        // returns what the model holds.
        cw->model.line_complete = 1;
    }
}
