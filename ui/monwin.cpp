/*
 * The monitor windows on GTK: the frame with its menu, toolbar and console,
 * the disassembly and register windows beside it, and their saved layout.
 *
 * --- state and commands
 * --- disassembly window
 * --- register window
 * --- layout
 * --- front end
 */
#include "ui/monwin.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/lib.h"
#include "core/signals.h"
#include "core/resources.h"
#include "monitor/mon-cpu.h"
#include "monitor/mon-disasm-view.h"
#include "monitor/mon-output.h"
#include "monitor/monitor.h"
#include "ui/conwin.h"
#include "ui/mainwin.h"
#include "ui/monlayout.h"

// --- state and commands

static GtkWidget *frame;
static GtkWidget *client; // the box the console lives in
// Null while the console is shut. show_console sets it and on_console_destroy clears it, so a test
// for null tells whether the console window exists.
static Console *console;
static GtkWidget *console_widget;
// The Console handed to the monitor by front_open and front_open_headless. It is a record of its
// own that copies the real console's size, so the monitor can stay open with no console window at
// all.
static Console record = {80, 5, 1, 0, nullptr};
// The child that last got the focus. It stays set when the focus moves to the frame, so that the
// memory space items in the frame's menu still know which window they act on.
static GtkWidget *active_child;
// on_owned_destroy takes a window out of this list while it is being destroyed, so code that
// destroys windows must not hold an iterator into it.
static std::vector<GtkWidget *> owned; // newest first
// Menu items by command id, with toolbar buttons in the same way below. A new id must stay under
// 320, and an id without a widget stays null, which set_check allows for.
static GtkWidget *items[320];
static GtkWidget *buttons[320];
// Above zero while set_check changes ticks. GTK emits the same signals for a change made by code
// as for a click, and on_item and on_button_clicked ignore them while this is set.
static int updating_menu;

// The record of one disassembly window. The window carries it as "monwin-record", and
// on_owned_destroy frees the view and then the record. A nonzero setting_scroll tells dis_thumb
// that the scrollbar is being moved by code.
struct DisWin {
    GtkWidget *window;
    GtkWidget *area;
    GtkAdjustment *adjustment;
    MonitorDisasmView *view;
    int setting_scroll;
};

// The record of one register window. old_values holds, in register list order, the values the next
// draw compares with. An empty vector means there is nothing to compare with yet, and reg_draw
// then fills it.
struct RegWin {
    GtkWidget *window;
    GtkWidget *area;
    int memspace;
    std::vector<int> old_values;
};

static int kind_of(GtkWidget *window) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "monwin-kind")); }
static void *record_of(GtkWidget *window) { return g_object_get_data(G_OBJECT(window), "monwin-record"); }

// Passed along with a submitted line. The text is not needed here; what counts is that the console
// stops waiting.
static void end_wait(Console *target, const char *line)
{
    (void)line;
    conwin_end_wait(target);
}

// Menu and toolbar commands reach the monitor as if typed: the frame hands in "x", "z", "n" or
// "ret" and leaves the work to the monitor's own command handling.
static void hand_line(const char *line) { mon_submit_input_line(console, line, end_wait); }

// Brings the menu item and the toolbar button of one id to the same state. Ids that exist in one
// place alone are fine, and plain items without a tick just get their sensitivity.
static void set_check(int id, int sensitive, int active)
{
    updating_menu++;
    if (items[id]) {
        gtk_widget_set_sensitive(items[id], sensitive);
        if (GTK_IS_CHECK_MENU_ITEM(items[id])) {
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(items[id]), active);
        }
    }
    if (buttons[id]) {
        gtk_widget_set_sensitive(buttons[id], sensitive);
        if (GTK_IS_TOGGLE_TOOL_BUTTON(buttons[id])) {
            gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(buttons[id]), active);
        }
    }
    updating_menu--;
}

static void update_menu_state(void) { set_check(304, 1, console != nullptr); }

// Used when no child window is active: without a target, Computer, Drive 8 and Drive 9 are greyed
// and unticked.
static void clear_memspace_items(void)
{
    for (int id = 305; id <= 307; id++) {
        set_check(id, 0, 0);
    }
}

// Shows a window's memory space in the three items and in its title. Spaces 4 and 5 have a name
// for the title but no item, so none is ticked for them; a number outside 1 to 5 gives an empty
// name.
static void show_memspace(GtkWidget *window, int memspace)
{
    static const char *names[] = {"", "Computer", "Drive 8", "Drive 9", "Drive 10", "Drive 11"};
    const char *name = memspace >= 1 && memspace <= 5 ? names[memspace] : "";
    int tde = 0;
    resources_get_int("DriveTrueEmulation", &tde);
    // Without true drive emulation the items are greyed and Computer is ticked whatever the space
    // is. With it, space 2 ticks Drive 8 alone.
    set_check(305, tde, !tde || memspace == 1);
    set_check(306, tde, tde && memspace == 2);
    set_check(307, tde, tde && memspace == 3);
    if (tde && window) {
        std::string title = gtk_window_get_title(GTK_WINDOW(window));
        // The title is cut at its first colon before the new name is added, so names do not pile
        // up: "Disassembly:Drive 8" becomes "Disassembly" and then "Disassembly:Computer".
        size_t colon = title.find(':');
        title = (colon == std::string::npos ? title : title.substr(0, colon)) + ":" + name;
        gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    }
}

// A disassembly window keeps its memory space in the view, a register window in its own record. A
// window that is not of the disassembly kind is taken for a register window, so a third kind needs
// a branch here.
static int child_memspace(GtkWidget *window)
{
    if (kind_of(window) == MONLAYOUT_KIND_DISASM) {
        return mon_disasm_view_get_memspace(static_cast<DisWin *>(record_of(window))->view);
    }
    return static_cast<RegWin *>(record_of(window))->memspace;
}

static gboolean on_child_focus(GtkWidget *window, GdkEventFocus *event, gpointer data)
{
    (void)data;
    // Losing the focus changes nothing, which keeps active_child valid while the user is in the
    // frame's menu.
    if (event->in) {
        active_child = window;
        show_memspace(window, child_memspace(window));
    }
    // FALSE lets GTK go on with its own focus handling.
    return FALSE;
}

static void child_set_memspace(GtkWidget *window, int id);
static GtkWidget *open_disasm(void);
static GtkWidget *open_registers(void);
static void show_console(int open);

// The one place where menu and toolbar commands meet, since both use the same ids. Stop and Exit
// share the line "x". Ids not listed are ignored.
static void frame_command(int id)
{
    switch (id) {
    case 101:
    case 292:
        hand_line("x");
        break;
    case 295:
        hand_line("z");
        break;
    case 296:
        hand_line("n");
        break;
    case 297:
        hand_line("ret");
        break;
    case 301:
        open_registers();
        break;
    case 303:
        open_disasm();
        break;
    case 304:
        // The choice follows whether a console exists, not the tick of the widget that was
        // clicked.
        show_console(!console);
        // GTK has already toggled the clicked widget but not its twin in the menu or toolbar. This
        // sets both from the console's real state.
        update_menu_state();
        break;
    case 305:
    case 306:
    case 307:
        // With no active child there is nothing to switch; the items are greyed then as well.
        if (active_child) {
            child_set_memspace(active_child, id);
        }
        break;
    default:
        break;
    }
}

static void on_item(GtkWidget *item, gpointer data)
{
    (void)item;
    if (!updating_menu) {
        frame_command(GPOINTER_TO_INT(data));
    }
}

struct MenuRow {
    int id; // 0: separator
    const char *text;
    int check;
};

// Builds one drop-down menu from its rows and hangs it on the bar. Items with an id are entered in
// the items table, which is how set_check finds them later, so make_frame must clear that table
// before the first call.
static GtkWidget *add_menu(GtkWidget *bar, const char *title, const MenuRow *rows, size_t n)
{
    GtkWidget *menu = gtk_menu_new();
    for (size_t i = 0; i < n; i++) {
        GtkWidget *item;
        if (rows[i].id == 0) {
            item = gtk_separator_menu_item_new();
        } else {
            item = rows[i].check ? gtk_check_menu_item_new_with_mnemonic(rows[i].text)
                                 : gtk_menu_item_new_with_mnemonic(rows[i].text);
            items[rows[i].id] = item;
            // The id travels as the signal's data, so on_item serves the whole menu without
            // looking at the widget.
            g_signal_connect(item, "activate", G_CALLBACK(on_item), GINT_TO_POINTER(rows[i].id));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    GtkWidget *top = gtk_menu_item_new_with_mnemonic(title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

static void on_button_clicked(GtkToolButton *button, gpointer data)
{
    (void)button;
    if (!updating_menu) {
        frame_command(GPOINTER_TO_INT(data));
    }
}

static GtkWidget *make_toolbar(void)
{
    // The ids repeat those of the menus in make_frame, so a button and its menu item run the same
    // command and are ticked together.
    static const MenuRow rows[] = {
        {292, "Stop", 0}, {0, nullptr, 0},    {295, "Into", 0},  {296, "Over", 0},
        {297, "Return", 0}, {0, nullptr, 0},  {301, "Registers", 0}, {303, "Disassembly", 0},
        {0, nullptr, 0},  {304, "Console", 1}, {0, nullptr, 0},  {305, "C", 1},
        {306, "8", 1},    {307, "9", 1},
    };
    GtkWidget *bar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_TEXT);
    for (const MenuRow &row : rows) {
        GtkToolItem *item;
        if (row.id == 0) {
            item = gtk_separator_tool_item_new();
        } else {
            item = row.check ? gtk_toggle_tool_button_new() : gtk_tool_button_new(nullptr, row.text);
            gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), row.text);
            buttons[row.id] = GTK_WIDGET(item);
            g_signal_connect(item, "clicked", G_CALLBACK(on_button_clicked), GINT_TO_POINTER(row.id));
        }
        gtk_toolbar_insert(GTK_TOOLBAR(bar), item, -1);
    }
    return bar;
}

static void on_console_resize(Console *c)
{
    // A size reported while conwin_open is still running finds console not yet set and is passed
    // over; front_open copies the size afterwards.
    if (c == console) {
        record.columns = c->columns;
        record.rows = c->rows;
    }
}

static void on_console_destroy(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
    // The pointers are cleared here, whichever way the console went, so that show_console can open
    // a new one and front_print stops writing.
    console = nullptr;
    console_widget = nullptr;
    // front_close clears frame before it destroys the window. The menu and toolbar are going too
    // at that point and must not be touched.
    if (frame) {
        update_menu_state();
    }
}

// Opens or shuts the console inside the frame. Opening needs client, so make_frame must have run.
// Asking for a state that already holds opens no second console and closes nothing.
static void show_console(int open)
{
    record.closed = 0;
    if (open) {
        if (console) {
            return;
        }
        console = conwin_open("Monitor", &console_widget, on_console_resize);
        // Connected right after opening, so that console and console_widget do not outlive the
        // widget.
        g_signal_connect(console_widget, "destroy", G_CALLBACK(on_console_destroy), nullptr);
        gtk_box_pack_start(GTK_BOX(client), console_widget, TRUE, TRUE, 0);
        gtk_widget_show(console_widget);
        gtk_widget_grab_focus(console_widget);
    } else if (console) {
        // console is not cleared here; on_console_destroy does that when the widget goes.
        conwin_close(console);
    }
}

static gboolean on_frame_delete(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void)widget;
    (void)event;
    (void)data;
    hand_line("x");
    // TRUE stops GTK from destroying the frame on its own. The close button thus only asks the
    // monitor to exit, with the same line as Stop.
    return TRUE;
}

// Builds the frame but does not show it: front_open loads the layout first and shows the window
// afterwards. The menus, toolbar and client box are shown inside the hidden frame.
static void make_frame(void)
{
    frame = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(frame), "NUBO monitor");
    gtk_window_move(GTK_WINDOW(frame), 0, 0);
    g_signal_connect(frame, "delete-event", G_CALLBACK(on_frame_delete), nullptr);
    // The tables still point at widgets of an earlier frame if the monitor was closed and opened
    // again. They must be cleared before the menus and the toolbar fill them.
    std::fill(std::begin(items), std::end(items), nullptr);
    std::fill(std::begin(buttons), std::end(buttons), nullptr);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GtkWidget *bar = gtk_menu_bar_new();
    static const MenuRow file[] = {{101, "E_xit", 0}};
    static const MenuRow debug[] = {
        {292, "_Stop Debug", 0}, {0, nullptr, 0}, {295, "Step _into", 0},
        {296, "Step _over", 0},  {297, "Step until _return", 0},
    };
    static const MenuRow view[] = {
        {301, "_Register window", 0}, {303, "_Disassembly window", 0}, {304, "_Console window", 1},
        {0, nullptr, 0},              {305, "_Computer", 1},           {306, "Drive _8", 1},
        {307, "Drive _9", 1},
    };
    add_menu(bar, "_File", file, G_N_ELEMENTS(file));
    add_menu(bar, "_Debug", debug, G_N_ELEMENTS(debug));
    add_menu(bar, "_View", view, G_N_ELEMENTS(view));
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), make_toolbar(), FALSE, FALSE, 0);
    client = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), client, TRUE, TRUE, 0);
    gtk_widget_show_all(box);
    // No child window has the focus yet, so the memory space items start greyed.
    clear_memspace_items();
}

// --- owned windows

static void on_owned_destroy(GtkWidget *window, gpointer data)
{
    (void)data;
    // Taking the window out of the list first is also what lets the loop in front_close come to
    // its end.
    owned.erase(std::remove(owned.begin(), owned.end(), window), owned.end());
    if (active_child == window) {
        active_child = nullptr;
        clear_memspace_items();
    }
    // The kind decides the type the record is cast back to, so it must match what new_owned was
    // given. The view goes before the record that points to it.
    if (kind_of(window) == MONLAYOUT_KIND_DISASM) {
        DisWin *d = static_cast<DisWin *>(record_of(window));
        mon_disasm_view_free(d->view);
        delete d;
    } else {
        delete static_cast<RegWin *>(record_of(window));
    }
}

// Makes a tool window of the frame and hands it the record: from here on the record lives as long
// as the window and is deleted in on_owned_destroy. The frame must exist, as the window is made
// transient for it.
static GtkWidget *new_owned(const char *title, int kind, void *rec, int width, int height)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(frame));
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    // Kind and record are set before the signals are connected, because both handlers read them.
    g_object_set_data(G_OBJECT(window), "monwin-kind", GINT_TO_POINTER(kind));
    g_object_set_data(G_OBJECT(window), "monwin-record", rec);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_child_focus), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_owned_destroy), nullptr);
    // Put in front to keep the newest first; save_layout relies on this order when it walks the
    // list backwards.
    owned.insert(owned.begin(), window);
    return window;
}

// --- disassembly window

static void dis_set_scroll(DisWin *d, uint16_t position)
{
    // Setting the value emits "value-changed", which runs dis_thumb. The flag keeps that from
    // setting the start of the view a second time.
    d->setting_scroll = 1;
    gtk_adjustment_set_value(d->adjustment, position);
    d->setting_scroll = 0;
    // Redraws even when the value stays the same, since a breakpoint or the program counter may
    // have changed without any scrolling.
    gtk_widget_queue_draw(d->area);
}

static gboolean dis_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    DisWin *d = static_cast<DisWin *>(data);
    // Background and text colour for each style number worked out below.
    static const double colours[6][2][3] = {
        {{1, 1, 1}, {0, 0, 0}}, {{0, 0, 1}, {1, 1, 1}}, {{0, 0.5, 0.5}, {1, 1, 1}},
        {{0, 0, 1}, {1, 1, 1}}, {{1, 0, 0}, {0, 0, 0}}, {{1, 1, 0}, {0, 0, 0}},
    };
    int cw, ch;
    conwin_cell_size(&cw, &ch);
    int width = gtk_widget_get_allocated_width(widget);
    // One row more than fits whole, so that a partly visible last line is drawn too. With cells 16
    // high, 300 pixels hold 18 whole rows and n is 19; the view gets both counts.
    int n = gtk_widget_get_allocated_height(widget) / ch + 1;
    MonitorDisasmLine *lines = mon_disasm_view_build_lines(d->view, n, n - 1);
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, nullptr);
    PangoFontDescription *font = pango_font_description_from_string("Monospace 10");
    pango_layout_set_font_description(layout, font);
    int i = 0;
    for (MonitorDisasmLine *line = lines; line; line = line->next, i++) {
        int f = line->flags;
        // 0 is a plain line, 1 the program counter, 2 and 3 the program counter on an enabled or
        // disabled breakpoint, 4 and 5 such breakpoints elsewhere. The enabled flag counts only
        // together with the breakpoint flag.
        int style = (f & MON_DISASM_LINE_PC) ? ((f & MON_DISASM_LINE_BREAKPOINT)
                                                     ? ((f & MON_DISASM_LINE_BREAKPOINT_ENABLED) ? 2 : 3)
                                                     : 1)
                    : (f & MON_DISASM_LINE_BREAKPOINT) ? ((f & MON_DISASM_LINE_BREAKPOINT_ENABLED) ? 4 : 5)
                                                       : 0;
        const double *bg = colours[style][0];
        const double *fg = colours[style][1];
        cairo_set_source_rgb(cr, bg[0], bg[1], bg[2]);
        // The background covers the full width of the area, not just the text, so a marked line
        // shows as a bar.
        cairo_rectangle(cr, 0, i * ch, width, ch);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, fg[0], fg[1], fg[2]);
        pango_layout_set_text(layout, line->text, -1);
        cairo_move_to(cr, 0, i * ch);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    // The lines hold the text being drawn, so they are freed after the loop.
    mon_disasm_lines_free(lines);
    return TRUE;
}

// Runs a command of the context menu or the left button on the view, then moves the scrollbar to
// where the view now starts. An id not listed, such as 0, returns without a redraw.
static void dis_command(DisWin *d, int id)
{
    switch (id) {
    case 305:
    case 306:
    case 307:
        child_set_memspace(d->window, id);
        // The space is changed first, so that the jump goes to the program counter of the new
        // space.
        mon_disasm_view_goto_pc(d->view);
        break;
    case 313:
        mon_disasm_view_goto_pc(d->view);
        break;
    case 315:
        mon_disasm_view_set_breakpoint(d->view);
        break;
    case 316:
        mon_disasm_view_unset_breakpoint(d->view);
        break;
    case 317:
        mon_disasm_view_enable_breakpoint(d->view);
        break;
    case 318:
        mon_disasm_view_disable_breakpoint(d->view);
        break;
    default:
        return;
    }
    dis_set_scroll(d, d->view->first_address);
}

static void dis_menu_item(GtkWidget *item, gpointer data)
{
    // The signal's data already holds the command id, so the window's record comes along as object
    // data on the item.
    DisWin *d = static_cast<DisWin *>(g_object_get_data(G_OBJECT(item), "monwin-dis"));
    dis_command(d, GPOINTER_TO_INT(data));
}

// The left button runs the default breakpoint action of the clicked line at once; the right button
// opens a menu of what is possible there.
static gboolean dis_click(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    DisWin *d = static_cast<DisWin *>(data);
    // The keys of dis_key arrive only while the area has the focus, so a click on it takes the
    // focus.
    gtk_widget_grab_focus(widget);
    // GTK sends a further double-click event on top of the two presses. Dropping it keeps a double
    // click from counting as three actions.
    if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3)) {
        return FALSE;
    }
    int cw, ch;
    conwin_cell_size(&cw, &ch);
    int bits = 0;
    int defaults = 0;
    // The pointer position is turned from pixels into character cells: with cells 16 high, y = 40
    // is row 2. The view answers with the possible actions in bits and the left button's action in
    // defaults.
    mon_disasm_view_menu_state(d->view, static_cast<int>(event->x) / cw, static_cast<int>(event->y) / ch, &bits,
                               &defaults);
    static const struct {
        int bit;
        int id;
        const char *text;
    } breakpoint_items[] = {
        {MON_DISASM_MENU_SET, 315, "_set breakpoint"},
        {MON_DISASM_MENU_UNSET, 316, "_unset breakpoint"},
        {MON_DISASM_MENU_ENABLE, 317, "_enable breakpoint"},
        {MON_DISASM_MENU_DISABLE, 318, "_disable breakpoint"},
    };
    if (event->button == 1) {
        // If no default bit is set, chosen stays 0 and dis_command does nothing. Should several be
        // set, the last row of the table wins.
        int chosen = 0;
        for (const auto &row : breakpoint_items) {
            if (defaults & row.bit) {
                chosen = row.id;
            }
        }
        dis_command(d, chosen);
        return TRUE;
    }
    GtkWidget *menu = gtk_menu_new();
    // Adds a row to the menu; id 0 stands for a separator, which gets neither a handler nor a
    // text.
    auto add = [&](int id, const char *text, int sensitive) {
        GtkWidget *item = id ? gtk_menu_item_new_with_mnemonic(text) : gtk_separator_menu_item_new();
        if (id) {
            g_object_set_data(G_OBJECT(item), "monwin-dis", d);
            g_signal_connect(item, "activate", G_CALLBACK(dis_menu_item), GINT_TO_POINTER(id));
            gtk_widget_set_sensitive(item, sensitive);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    };
    add(313, "go_to PC", 1);
    add(0, nullptr, 1);
    for (const auto &row : breakpoint_items) {
        // Breakpoint actions that do not apply are left out, whereas the memory spaces below are
        // greyed so that the group keeps its shape.
        if (bits & row.bit) {
            add(row.id, row.text, 1);
        }
    }
    // The group is shown when at least one of the three spaces can be chosen.
    if (bits & (MON_DISASM_MENU_COMPUTER | MON_DISASM_MENU_DRIVE8 | MON_DISASM_MENU_DRIVE9)) {
        add(0, nullptr, 1);
        add(305, "_Computer", bits & MON_DISASM_MENU_COMPUTER);
        add(306, "Drive _8", bits & MON_DISASM_MENU_DRIVE8);
        add(307, "Drive _9", bits & MON_DISASM_MENU_DRIVE9);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent *>(event));
    return TRUE;
}

// The view moves first and returns its new start, which the scrollbar then takes over.
static void dis_scroll_by(DisWin *d, int direction) { dis_set_scroll(d, mon_disasm_view_scroll(d->view, direction)); }

static gboolean dis_key(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void)widget;
    DisWin *d = static_cast<DisWin *>(data);
    switch (event->keyval) {
    case GDK_KEY_Page_Up:
        dis_scroll_by(d, MON_SCROLL_PAGE_UP);
        // TRUE keeps GTK from also using the key, for instance to move the focus to another
        // widget. Keys not handled here are passed on.
        return TRUE;
    case GDK_KEY_Page_Down:
        dis_scroll_by(d, MON_SCROLL_PAGE_DOWN);
        return TRUE;
    case GDK_KEY_Up:
        dis_scroll_by(d, MON_SCROLL_UP);
        return TRUE;
    case GDK_KEY_Down:
        dis_scroll_by(d, MON_SCROLL_DOWN);
        return TRUE;
    default:
        return FALSE;
    }
}

static gboolean dis_wheel(GtkWidget *widget, GdkEventScroll *event, gpointer data)
{
    (void)widget;
    DisWin *d = static_cast<DisWin *>(data);
    if (event->direction == GDK_SCROLL_UP) {
        dis_scroll_by(d, MON_SCROLL_UP);
    } else if (event->direction == GDK_SCROLL_DOWN) {
        dis_scroll_by(d, MON_SCROLL_DOWN);
    }
    return TRUE;
}

static void dis_thumb(GtkAdjustment *adjustment, gpointer data)
{
    DisWin *d = static_cast<DisWin *>(data);
    // Acts on moves by the user alone. Moves made by dis_set_scroll come from the view in the
    // first place.
    if (!d->setting_scroll) {
        mon_disasm_view_set_start(d->view, static_cast<uint16_t>(gtk_adjustment_get_value(adjustment)));
        gtk_widget_queue_draw(d->area);
    }
}

// Opens a further disassembly window; several can be open at once, each with a view of its own.
// Returns the window so that load_layout can place it.
static GtkWidget *open_disasm(void)
{
    DisWin *d = new DisWin();
    d->window = new_owned("Disassembly", MONLAYOUT_KIND_DISASM, d, 300, 300);
    // The view must be there before the window is shown, since drawing, the focus handler and
    // on_owned_destroy use it.
    d->view = mon_disasm_view_new();
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    d->area = gtk_drawing_area_new();
    // A drawing area takes no focus and no button, key or scroll events unless told to. Without
    // these two calls the handlers connected below would stay silent.
    gtk_widget_set_can_focus(d->area, TRUE);
    gtk_widget_add_events(d->area, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_SCROLL_MASK);
    g_signal_connect(d->area, "draw", G_CALLBACK(dis_draw), d);
    g_signal_connect(d->area, "button-press-event", G_CALLBACK(dis_click), d);
    g_signal_connect(d->area, "key-press-event", G_CALLBACK(dis_key), d);
    g_signal_connect(d->area, "scroll-event", G_CALLBACK(dis_wheel), d);
    // The range covers 16-bit addresses. With a page size of 1 the highest value is 65536 - 1 =
    // 65535, so the cast to uint16_t in dis_thumb does not wrap.
    d->adjustment = gtk_adjustment_new(0, 0, 65536, 1, 16, 1);
    g_signal_connect(d->adjustment, "value-changed", G_CALLBACK(dis_thumb), d);
    GtkWidget *scrollbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, d->adjustment);
    gtk_box_pack_start(GTK_BOX(box), d->area, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), scrollbar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(d->window), box);
    dis_set_scroll(d, mon_disasm_view_scroll(d->view, 0));
    gtk_widget_show_all(d->window);
    return d->window;
}

// --- register window

static gboolean reg_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    RegWin *r = static_cast<RegWin *>(data);
    int cw, ch;
    conwin_cell_size(&cw, &ch);
    MonitorRegister *list = mon_get_register_list(r->memspace);
    if (r->old_values.empty()) {
        for (MonitorRegister *reg = list; reg; reg = reg->next) {
            // The complement differs from the value in every bit, so with nothing to compare with,
            // all values come out red, each flag bit included.
            r->old_values.push_back(~reg->value);
        }
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, nullptr);
    PangoFontDescription *font = pango_font_description_from_string("Monospace 10");
    pango_layout_set_font_description(layout, font);
    // Takes its position in character cells, so the layout below can count columns instead of
    // pixels.
    auto text_at = [&](const char *text, int length, int column, int row, int red) {
        cairo_set_source_rgb(cr, red ? 1 : 0, 0, 0);
        pango_layout_set_text(layout, text, length);
        cairo_move_to(cr, column * cw, row * ch);
        pango_cairo_show_layout(cr, layout);
    };
    int g = 0;
    size_t i = 0;
    for (MonitorRegister *reg = list; reg; reg = reg->next, i++) {
        // The XOR leaves a 1 for each bit that changed. A register beyond the remembered ones
        // counts as unchanged.
        int changed = i < r->old_values.size() ? (r->old_values[i] ^ reg->value) : 0;
        int name_length = static_cast<int>(strlen(reg->name));
        int w;
        if (reg->show_as_flags) {
            w = reg->size;
            // Flags are drawn bit by bit, highest first, each in its own colour: with 8 flags
            // starting at column g, bit 7 stands at g and bit 0 at g + 7.
            for (int bit = reg->size - 1, column = g; bit >= 0; bit--, column++) {
                text_at((reg->value >> bit) & 1 ? "1" : "0", 1, column, 1, (changed >> bit) & 1);
            }
        } else {
            char value[16];
            if (reg->size == 8) {
                snprintf(value, sizeof value, "%02X ", reg->value & 0xff);
                // The width leaves out the blank at the end of the formatted text, so text_at
                // draws the digits only.
                w = 2;
            } else if (reg->size == 16) {
                snprintf(value, sizeof value, "%04X ", reg->value & 0xffff);
                w = 4;
            } else {
                // For other sizes no value is shown, and the column is as wide as the name.
                value[0] = '\0';
                w = name_length;
            }
            if (value[0]) {
                text_at(value, w, g, 1, changed != 0);
            }
        }
        // The name is centred over its value: two letters over 8 flags start (8 - 2) / 2 = 3
        // columns in.
        text_at(reg->name, name_length, g + (w - name_length) / 2, 0, 0);
        // One blank column parts the registers.
        g += w + 1;
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    mem_free(list);
    // The blank after the last register is taken off again: widths 4, 2 and 2 bring g to 11 and
    // give 10 columns. An empty list still asks for one column.
    int width = cw * std::max(g - 1, 1);
    int height = 2 * ch;
    // The needed size is known only after the list has been laid out. If it differs, the area asks
    // for it and the window shrinks to that request; the remembered values are dropped, so the
    // next draw fills them afresh.
    if (gtk_widget_get_allocated_width(widget) != width || gtk_widget_get_allocated_height(widget) != height) {
        r->old_values.clear();
        gtk_widget_set_size_request(widget, width, height);
        gtk_window_resize(GTK_WINDOW(r->window), 1, 1);
    }
    return TRUE;
}

// Takes the present values as the base for the next red marks. The loop is bounded by old_values,
// so a window that has not been drawn yet stays empty and is filled by reg_draw.
static void reg_remember(RegWin *r)
{
    MonitorRegister *list = mon_get_register_list(r->memspace);
    size_t i = 0;
    for (MonitorRegister *reg = list; reg && i < r->old_values.size(); reg = reg->next, i++) {
        r->old_values[i] = reg->value;
    }
    mem_free(list);
}

static GtkWidget *open_registers(void)
{
    RegWin *r = new RegWin();
    r->memspace = 1;
    r->window = new_owned("Register", MONLAYOUT_KIND_REGISTERS, r, 100, 100);
    // A default place; load_layout moves the window again when a position is stored.
    gtk_window_move(GTK_WINDOW(r->window), 30, 100);
    gtk_window_set_resizable(GTK_WINDOW(r->window), FALSE);
    r->area = gtk_drawing_area_new();
    g_signal_connect(r->area, "draw", G_CALLBACK(reg_draw), r);
    gtk_container_add(GTK_CONTAINER(r->window), r->area);
    gtk_widget_show_all(r->window);
    return r->window;
}

// Switches a child to the space of a menu id: 305 is the computer (1), 306 drive 8 (2) and 307
// drive 9 (3).
static void child_set_memspace(GtkWidget *window, int id)
{
    int memspace = id - 304;
    if (kind_of(window) == MONLAYOUT_KIND_DISASM) {
        DisWin *d = static_cast<DisWin *>(record_of(window));
        mon_disasm_view_set_memspace(d->view, memspace);
        gtk_widget_queue_draw(d->area);
    } else {
        RegWin *r = static_cast<RegWin *>(record_of(window));
        r->memspace = memspace;
        // The remembered values belong to the registers of the old space and must not be compared
        // with those of the new one.
        r->old_values.clear();
        gtk_widget_queue_draw(r->area);
    }
    // Also puts the tick back when the user clicks the item that was already ticked, which GTK has
    // just unticked.
    show_memspace(window, memspace);
}

// --- layout

static MonPlacement placement_of(GtkWidget *window)
{
    MonPlacement p = {MONLAYOUT_PLACEMENT_SIZE, 0, 1, -1, -1, -1, -1, 0, 0, 0, 0};
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        p.show = 3;
    }
    p.left = x;
    p.top = y;
    p.right = x + w;
    p.bottom = y + h;
    return p;
}

static void apply_placement(GtkWidget *window, const MonPlacement &p, int resize)
{
    gtk_window_move(GTK_WINDOW(window), p.left, p.top);
    int w = p.right - p.left;
    int h = p.bottom - p.top;
    // The numbers come from stored text, so an empty, reversed or huge rectangle keeps the
    // window's present size. The position is applied in each case.
    if (resize && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        gtk_window_resize(GTK_WINDOW(window), w, h);
    }
}

// Must run while the frame and its windows still exist, as positions and sizes are asked from
// them.
static void save_layout(void)
{
    MonLayout layout;
    layout.frame = placement_of(frame);
    // Oldest first: load_layout opens the entries in this order, which leaves the owned list in
    // the same order as before.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        layout.entries.push_back({kind_of(*it), placement_of(*it)});
    }
    if (console) {
        // The console lives inside the frame and has no place of its own, so its entry carries the
        // frame's. load_layout does not look at it.
        layout.entries.push_back({MONLAYOUT_KIND_CONSOLE, layout.frame});
    }
    std::vector<uint8_t> bytes = monlayout_bytes(layout);
    std::string text = monlayout_encode(bytes.data(), bytes.size());
    resources_set_string("MonitorDimensions", text.c_str());
}

// 1 when a stored layout was applied (its console entry or none opened).
static int load_layout(void)
{
    const char *text = nullptr;
    if (resources_get_string("MonitorDimensions", &text) < 0 || !text || !*text) {
        return 0;
    }
    MonLayout layout;
    // Damaged text decodes to no bytes, which hold no frame placement, so the parse fails and
    // front_open falls back to its default.
    if (monlayout_parse(monlayout_decode(text), &layout) < 0) {
        return 0;
    }
    apply_placement(frame, layout.frame, 1);
    for (const MonLayoutEntry &entry : layout.entries) {
        if (entry.kind == MONLAYOUT_KIND_CONSOLE) {
            show_console(1);
        } else if (entry.kind == MONLAYOUT_KIND_DISASM) {
            apply_placement(open_disasm(), entry.placement, 1);
        } else if (entry.kind == MONLAYOUT_KIND_REGISTERS) {
            // Position only: the size of a register window follows from its register list in
            // reg_draw.
            apply_placement(open_registers(), entry.placement, 0);
        }
    }
    // Also 1 when the layout names no console, so front_open leaves the console shut as the user
    // had it.
    return 1;
}

// --- front end

static Console *front_open(void)
{
    // The frame is built and the layout applied on the first open alone. A frame left standing by
    // front_leave_keep_open is used again as it is.
    if (!frame) {
        make_frame();
        if (!load_layout()) {
            show_console(1);
            // as small as the console at its first size (80 x 25) allows
            gtk_window_resize(GTK_WINDOW(frame), 1, 1);
        }
    }
    record.closed = 0;
    if (console) {
        record.columns = console->columns;
        record.rows = console->rows;
        record.may_stay_open = 1;
    } else {
        // With no console there is no size to copy, so the record gets fixed values.
        record.columns = 80;
        record.rows = 5;
        record.may_stay_open = 1;
    }
    update_menu_state();
    gtk_widget_show(frame);
    gtk_window_present(GTK_WINDOW(frame));
    if (console) {
        conwin_release_size(console);
    }
    // The same static record on each call; the caller does not own it.
    return &record;
}

// Marks an existing frame as open without raising it. With no frame yet it has to do the full
// open.
static Console *front_open_headless(void)
{
    if (!frame) {
        return front_open();
    }
    record.closed = 0;
    return &record;
}

// Called when the monitor is left, so that the next stop shows in red what changed while the
// machine ran. Disassembly windows have nothing to remember.
void monwin_notify_leave(void)
{
    for (GtkWidget *window : owned) {
        if (kind_of(window) == MONLAYOUT_KIND_REGISTERS) {
            reg_remember(static_cast<RegWin *>(record_of(window)));
        }
    }
}

static void front_close(void)
{
    record.closed = 1;
    if (!frame) {
        return;
    }
    monwin_notify_leave();
    // Before the windows are destroyed, because save_layout reads the owned list, the frame and
    // console.
    save_layout();
    while (!owned.empty()) {
        // The destroy handler takes the window off the list, so the front is a different window on
        // each turn until none is left.
        gtk_widget_destroy(owned.front());
    }
    GtkWidget *old = frame;
    // Cleared before the destroy, so that on_console_destroy, which runs inside it, sees no frame
    // and leaves the menu alone.
    frame = nullptr;
    client = nullptr;
    gtk_widget_destroy(old);
    console = nullptr;
    console_widget = nullptr;
    active_child = nullptr;
}

// Leaves the windows on screen: the record is marked closed and the register values are
// remembered, but nothing is destroyed or saved.
static void front_leave_keep_open(void)
{
    record.closed = 1;
    monwin_notify_leave();
}

static void front_update_all(void)
{
    for (GtkWidget *window : owned) {
        if (kind_of(window) == MONLAYOUT_KIND_DISASM) {
            DisWin *d = static_cast<DisWin *>(record_of(window));
            // The view is brought to the program counter first, as dis_set_scroll then needs the
            // start address that results.
            mon_disasm_view_sync_pc(d->view);
            dis_set_scroll(d, d->view->first_address);
        } else {
            // old_values is left as it is, so that the redraw marks the changes since the monitor
            // was last left.
            gtk_widget_queue_draw(static_cast<RegWin *>(record_of(window))->area);
        }
    }
    if (frame) {
        gtk_widget_queue_draw(frame);
    }
}

// The text goes through "%s", so percent signs in it are printed as they are. Without a console
// nothing is printed and the result is 0.
static int front_print(const char *text) { return console ? conwin_printf(console, "%s", text) : 0; }

// With a console the line is typed there. Without one this pumps events until a menu command
// leaves a pending line or the console is opened again, and returns null in both cases; a pending
// line stays with the caller.
static char *front_read_line(char **pending_line, const char *prompt)
{
    if (console) {
        return conwin_read_line(console, prompt);
    }
    // a timer wakes the wait now and then, so an exit signal is served here
    guint timer = g_timeout_add(250, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!*pending_line && !console) {
        if (signals_exit_requested()) {
            exit(0);
        }
        mainwin_pump_one();
    }
    // The timer repeats until it is removed, so the wait must take it away before it returns.
    g_source_remove(timer);
    return nullptr;
}

static const MonFrontEnd window_frontend = {
    .name = "window",
    .open = front_open,
    .open_headless = front_open_headless,
    .close = front_close,
    .leave_keep_open = front_leave_keep_open,
    .update_all = front_update_all,
    .print = front_print,
    .read_line = front_read_line,
};

// Beside the emulator window the monitor is a window of its own; only a
// "-console" run keeps the terminal.
void monwin_install(void)
{
    if (mainwin_gui_active()) {
        mon_frontend_set(&window_frontend);
    }
}

