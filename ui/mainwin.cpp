/*
 * The emulator windows on GTK 3 and the program's one event queue.
 *
 * Everything runs on the emulation thread: frame pacing drains the pending
 * events once per frame, and modal waits (pause, boxes) run single
 * gtk_main_iteration_do steps until they are answered.
 *
 * --- state
 * --- start-up and exit
 * --- menus
 * --- window events
 * --- windows
 * --- event queue
 * --- closing and dropping
 * --- boxes
 * --- pause and titles
 * --- status forwarding
 * --- frame hooks
 */
#include "ui/mainwin.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arch/canvas.h"
#include "arch/platform.h"
#include "arch/hosttimer.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/main.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/signals.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "ui/c128ui.h"
#include "ui/canvaswin.h"
#include "ui/dlg-media.h"
#include "ui/filesel.h"
#include "ui/hostjoy.h"
#include "ui/hostkbd.h"
#include "ui/hostmouse.h"
#include "ui/langres.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"
#include "ui/ui.h"
#include "video/video.h"

// --- state

namespace {
// Bounds the rows whose items are remembered. A menu row past this limit would still be built and
// shown, but it would not be relabelled or greyed out.
constexpr int MENU_ENTRIES = 512;
// Commands 1 to 399 can be looked up by number; an item with a command outside that range still
// works but has no place in items.
constexpr int MAX_COMMAND = 400;

// One slot per emulator window. The widgets belong to GTK and go away with the window, while the
// two title strings belong to the slot. A slot whose window was destroyed stays counted with
// window set to null, so loops over the slots must test that field.
struct MainWindow {
    GtkWidget *window;
    GtkWidget *area;   // the picture
    GtkWidget *bar;    // the status bar, or null
    GtkWidget *menubar;
    // Indexed by row, so a command that appears in two menus has two places here, but one place in
    // items below.
    GtkWidget *entries[MENU_ENTRIES]; // per menu table row: its item
    GtkWidget *items[MAX_COMMAND];    // per command: its item
    char *title;                      // base title
    // The title last given to the window, owned by the slot and replaced through set_title.
    char *shown_title;
    int width, height;
    // Zero while the window is iconified, maximised or full-screen, so that on_configure does not
    // store the position of such a state.
    int normal_state;
    VideoCanvas *canvas;
};
} // namespace

// Set once GTK has opened a display. It stays 0 when start-up falls back to console mode, and then
// the functions that touch GTK return early.
static int gui_active;
// A window that exists without being an emulator window. ui_get_main_window falls back to it, and
// boxes_shown recognises by it that there is no real window yet.
static GtkWidget *hidden_window;
static MainWindow windows[MAINWIN_MAX_WINDOWS];
// Counts the slots handed out and is not lowered when a window is destroyed, so a slot's number
// stays the same for the life of the program.
static int window_count;

static int paused;
// How many more speed updates a timed status text survives; 0 means that no text is waiting to be
// removed.
static int status_countdown;
static int input_focus;
// Not cleared when the window is destroyed, so it may only be compared with live windows, as
// box_owner does, and not used directly.
static GtkWidget *last_active;
static char *title_format;
// Set inside signal handlers and acted on by end_if_asked after the event has been served, so that
// the program does not exit from the middle of GTK's own window destruction.
static int quit_requested;
static int updating_checks;

// When set, this answers the boxes in place of GTK, and boxes_shown counts a box as possible even
// without a window.
static MainwinBoxAnswerFn box_answer;
static MainwinAttachFn drop_attach;
static MainwinAutostartFn drop_autostart;

// Error texts recently shown or logged, so one that repeats every frame is
// shown once and then only logged.
namespace {
struct RecentError {
    char *text;
    // The value of frame_counter when the text was last raised, not when it first appeared.
    unsigned long frame;
};
} // namespace
static RecentError recent_errors[8];
// Advanced by ui_frame_dispatch_events only, so it measures emulated frames and stands still while
// a pause or a box waits.
static unsigned long frame_counter;
static constexpr unsigned long ERROR_REPEAT_FRAMES = 50;

static UiFrameCalls frame_calls;

// Said once on stderr when the machine runs: a start-up that fails (or
// "-help") tells only its own outcome.
static char *no_display_note;

// Returns window_count when the window is unknown, so callers must test the result against it
// before using it as an index. A null window matches no slot, not even one whose window has gone.
static int slot_of(GtkWidget *window)
{
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window && windows[i].window == window) {
            return i;
        }
    }
    return window_count;
}

int mainwin_gui_active(void) { return gui_active && !console_mode; }
int mainwin_window_count(void) { return window_count; }
GtkWidget *mainwin_window(int index) { return index >= 0 && index < window_count ? windows[index].window : nullptr; }

GtkWidget *mainwin_statusbar(int index) { return index >= 0 && index < window_count ? windows[index].bar : nullptr; }

// --- start-up and exit

static void mainwin_exit(void)
{
    // Runs from atexit and frees what the module itself owns. The widgets are left alone here.
    filesel_free();
    for (int i = 0; i < window_count; i++) {
        mem_free(windows[i].title);
        windows[i].title = nullptr;
        mem_free(windows[i].shown_title);
        windows[i].shown_title = nullptr;
    }
    mem_free(title_format);
    title_format = nullptr;
    for (RecentError &e : recent_errors) {
        mem_free(e.text);
        e.text = nullptr;
    }
}

// Succeeds even without a display: the program then continues in console mode, and the reason is
// kept in no_display_note until the machine runs.
int mainwin_init(int *argc, char **argv)
{
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent.
    int have_x11 = x11 && x11[0];
    int have_wayland = wayland && wayland[0];
    if (!have_x11 && !have_wayland) {
        str_set(&no_display_note,
                "nubo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), running as with -console");
        console_mode = 1;
        return 0;
    }
    // positions, pointer grabs and warps need X11; Wayland only without it
    gdk_set_allowed_backends(have_x11 ? "x11" : "wayland");
    // numbers in the settings file and texts stay in the "C" locale
    gtk_disable_setlocale();
    // This variant reports a display that cannot be opened; plain gtk_init would end the program
    // instead of leaving room for the console fallback.
    if (!gtk_init_check(argc, &argv)) {
        char *note = str_format("nubo: cannot open the display %s, running as with -console",
                                have_x11 ? x11 : wayland);
        str_set(&no_display_note, note);
        mem_free(note);
        console_mode = 1;
        return 0;
    }
    gui_active = 1;
    // F10 belongs to the machine, not to the menu bar
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);

    hidden_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(hidden_window), "No title");
    window_count = 0;
    statusbar_init_brushes();
    langres_cache_title_format();
    canvaswin_init();
    return 0;
}

int mainwin_init_late(void)
{
    atexit(mainwin_exit);
    return 0;
}

// --- menus

GtkWidget *mainwin_owner_window(GtkWidget *widget)
{
    // a menu's items sit in a popup window of their own: follow the menus
    // back to the widget they hang from
    for (int depth = 0; widget && depth < 32; depth++) {
        // For an item two menus deep, the first pass goes from the item's menu to the parent item,
        // the second from that item's menu to the menu bar's item. That one has no menu above it,
        // which ends the loop.
        GtkWidget *menu = gtk_widget_get_ancestor(widget, GTK_TYPE_MENU);
        if (!menu) {
            break;
        }
        widget = gtk_menu_get_attach_widget(GTK_MENU(menu));
    }
    if (!widget) {
        return nullptr;
    }
    GtkWidget *top = gtk_widget_get_toplevel(widget);
    // GTK returns the topmost ancestor even if it is not a window, as for a widget that was never
    // placed in one, so the result has to be checked.
    return GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top) ? top : nullptr;
}

// Keys held when the window loses the keyboard would stay down in the
// machine: their releases go elsewhere.
static void release_machine_keys(void) { kbd_release_all(); }

static void on_item_activate(GtkMenuItem *item, gpointer data)
{
    // The mark is being set by mainwin_update_menu_checks, not clicked by the user.
    if (updating_checks) {
        return;
    }
    int command = GPOINTER_TO_INT(data);
    // a click on a check item flips its mark; the next opening shows the setting
    mainwin_command(command, 0, mainwin_owner_window(GTK_WIDGET(item)));
}

static void on_menu_show(GtkWidget *menu, gpointer data)
{
    (void)menu;
    MainWindow *w = static_cast<MainWindow *>(data);
    vsync_suspend_speed_eval();
    release_machine_keys();
    // Marks and availability are computed at each opening, so nothing has to update the menu when
    // a setting changes elsewhere.
    if (w->window) {
        mainwin_update_menu_checks(w->window);
    }
}

static const UiAccelerator *accel_of(int command)
{
    // The first matching row wins: a command with several shortcuts shows the one listed first.
    for (int i = 0; i < uimenu_c128_accel_count; i++) {
        if (uimenu_c128_accels[i].command == command) {
            return &uimenu_c128_accels[i];
        }
    }
    return nullptr;
}

// Builds the submenu that starts at row *index into shell; *index ends after its END.
static void build_menu(MainWindow *w, GtkWidget *shell, size_t *index, size_t count)
{
    // All recursion levels share one index. With the rows submenu, item, END, item, the outer call
    // takes row 0, the inner call takes rows 1 and 2 and returns at END, and the outer call goes
    // on with row 3. A missing END would pull the following rows into the submenu.
    while (*index < count) {
        // The index moves on before the row is handled, so the recursive call starts at the first
        // child; i keeps this row's own number for entries.
        size_t i = (*index)++;
        const UiMenuEntry &e = uimenu_c128_menu[i];
        GtkWidget *item = nullptr;
        switch (e.kind) {
        case UIMENU_END:
            return;
        case UIMENU_SEPARATOR:
            item = gtk_separator_menu_item_new();
            break;
        case UIMENU_SUBMENU: {
            item = gtk_menu_item_new_with_label(translate_text(e.label));
            GtkWidget *menu = gtk_menu_new();
            // The pointer leads into the static windows array, so it stays valid after the window
            // is destroyed; on_menu_show tests the window field instead.
            g_signal_connect(menu, "show", G_CALLBACK(on_menu_show), w);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
            build_menu(w, menu, index, count);
            break;
        }
        default:
            if (e.kind == UIMENU_ITEM) {
                item = gtk_menu_item_new_with_label(translate_text(e.label));
            } else {
                item = gtk_check_menu_item_new_with_label(translate_text(e.label));
                gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), e.kind == UIMENU_RADIO);
            }
            if (const UiAccelerator *a = accel_of(e.command)) {
                GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
                if (GTK_IS_ACCEL_LABEL(label)) {
                    // This only displays the shortcut next to the text. Pressing the keys works
                    // through the group built in install_accelerators, from the same table.
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), a->keyval,
                                              static_cast<GdkModifierType>(a->mods));
                }
            }
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), GINT_TO_POINTER(e.command));
            // If two rows carry the same command, the later one is kept.
            if (e.command > 0 && e.command < MAX_COMMAND) {
                w->items[e.command] = item;
            }
            break;
        }
        if (i < MENU_ENTRIES) {
            w->entries[i] = item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
}

// The texts are replaced in the existing items, so the pointers in entries and items and the
// connected signals stay valid across a change of language.
static void relabel_menu(MainWindow *w)
{
    size_t count = uimenu_c128_menu_size;
    for (size_t i = 0; i < count && i < MENU_ENTRIES; i++) {
        const UiMenuEntry &e = uimenu_c128_menu[i];
        // Rows without a text, and rows whose item is gone, are passed over.
        if (w->entries[i] && e.label) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(w->entries[i]), translate_text(e.label));
        }
    }
}

void mainwin_reload_menus(void)
{
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window) {
            relabel_menu(&windows[i]);
        }
    }
    // the titles carry the translated format and pause words too
    if (paused) {
        mainwin_titles_paused(1);
    }
}

GtkWidget *mainwin_menu_item(GtkWidget *window, int command)
{
    int slot = slot_of(window);
    // Null stands for an unknown window, a command outside 1 to 399, or a command with no menu
    // item.
    if (slot >= window_count || command <= 0 || command >= MAX_COMMAND) {
        return nullptr;
    }
    return windows[slot].items[command];
}

// Whether an item does something now: the machine's tables, its settings
// and an attached cartridge come and go after the menu is built.
static void apply_availability(MainWindow *w)
{
    // Goes by row and not by command, so a command that stands in several menus is greyed out in
    // all of those places within the first 512 rows.
    size_t count = uimenu_c128_menu_size;
    for (size_t i = 0; i < count && i < MENU_ENTRIES; i++) {
        const UiMenuEntry &e = uimenu_c128_menu[i];
        if (w->entries[i] && (e.kind == UIMENU_ITEM || e.kind == UIMENU_CHECK || e.kind == UIMENU_RADIO)) {
            gtk_widget_set_sensitive(w->entries[i], mainwin_command_available(e.command) ? TRUE : FALSE);
        }
    }
}

static void apply_mark(int command, int checked, void *context)
{
    MainWindow *w = static_cast<MainWindow *>(context);
    if (command <= 0 || command >= MAX_COMMAND || !w->items[command]) {
        return; // an accelerator row: no item
    }
    if (GTK_IS_CHECK_MENU_ITEM(w->items[command])) {
        // GTK emits "activate" when the state really changes, which is why the caller holds
        // updating_checks during this call.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w->items[command]), checked ? TRUE : FALSE);
    }
}

void mainwin_update_menu_checks(GtkWidget *window)
{
    int slot = slot_of(window);
    if (slot >= window_count) {
        return;
    }
    // a changed mark emits "activate": it must not run the command again
    updating_checks = 1;
    // The computation calls apply_mark for this window's slot before it returns, so the guard has
    // to cover just this one call.
    uimenu_compute_checks(apply_mark, &windows[slot]);
    updating_checks = 0;
    apply_availability(&windows[slot]);
}

static gboolean on_accel(GtkAccelGroup *group, GObject *acceleratable, guint keyval, GdkModifierType mods,
                         gpointer data)
{
    (void)group;
    (void)keyval;
    (void)mods;
    // the Alt held for the accelerator is down in the machine too
    release_machine_keys();
    // The offset UI_ACCEL separates a shortcut from a menu click with the same command number, for
    // which on_item_activate passes the bare number.
    mainwin_command(UI_ACCEL + GPOINTER_TO_INT(data), 0,
                    GTK_IS_WIDGET(acceleratable) ? mainwin_owner_window(GTK_WIDGET(acceleratable)) : nullptr);
    return TRUE;
}

// Each window gets a group of its own, made from the shared accelerator table.
static void install_accelerators(GtkWidget *window)
{
    GtkAccelGroup *group = gtk_accel_group_new();
    for (int i = 0; i < uimenu_c128_accel_count; i++) {
        const UiAccelerator &a = uimenu_c128_accels[i];
        GClosure *closure = g_cclosure_new(G_CALLBACK(on_accel), GINT_TO_POINTER(a.command), nullptr);
        gtk_accel_group_connect(group, a.keyval, static_cast<GdkModifierType>(a.mods), GTK_ACCEL_VISIBLE,
                                closure);
    }
    gtk_window_add_accel_group(GTK_WINDOW(window), group);
    // The window holds its own reference to the group, so it lives as long as the window does.
    g_object_unref(group);
}

// --- window events

static gboolean on_delete(GtkWidget *window, GdkEvent *event, gpointer data)
{
    (void)event;
    (void)data;
    // The user may refuse in the confirmation box. GTK's default handler would destroy the window
    // regardless, so it must not run after this one.
    mainwin_close_request(window);
    return TRUE; // the close request destroys the window itself
}

static void on_destroy(GtkWidget *window, gpointer data)
{
    (void)data;
    // The lookup must come before the slot's window field is cleared, since slot_of finds the slot
    // by that field.
    int slot = slot_of(window);
    if (slot < window_count) {
        windows[slot].window = nullptr;
        windows[slot].area = nullptr;
        windows[slot].bar = nullptr;
        // The menu items are destroyed together with the window; without this, mainwin_menu_item
        // and the relabelling would use dangling pointers.
        memset(windows[slot].items, 0, sizeof windows[slot].items);
        memset(windows[slot].entries, 0, sizeof windows[slot].entries);
    }
    // Closing one emulator window ends the whole program, also when others are still open.
    quit_requested = 1;
}

// Keys go to the machine first: Tab and F10 must not move the focus or open
// the menu bar. Alt combinations (but Alt+F10) are the accelerators' and the menu's.
static int key_for_menu(const GdkEventKey *event)
{
    // Alt+D gives 1 and is left to GTK; Alt+F10, plain F10 and Tab give 0 and go to the machine.
    return (event->state & GDK_MOD1_MASK) && event->keyval != GDK_KEY_F10;
}

static gboolean on_key_press(GtkWidget *window, GdkEventKey *event, gpointer data)
{
    (void)window;
    (void)data;
    if (key_for_menu(event)) {
        return FALSE;
    }
    // The hardware code names the key's position and not the symbol on it, so it does not change
    // with Shift or the host's keyboard layout.
    hostkbd_key_down(event->hardware_keycode);
    return TRUE;
}

static gboolean on_key_release(GtkWidget *window, GdkEventKey *event, gpointer data)
{
    (void)window;
    (void)data;
    // A release is passed on even with Alt held. Otherwise a key pressed first and let go after
    // Alt went down would stay pressed in the machine.
    hostkbd_key_up(event->hardware_keycode);
    return key_for_menu(event) ? FALSE : TRUE;
}

static gboolean on_configure(GtkWidget *window, GdkEventConfigure *event, gpointer data)
{
    (void)event;
    (void)data;
    int slot = slot_of(window);
    if (slot < window_count && windows[slot].normal_state) {
        int x, y;
        // These coordinates fit gtk_window_move, which mainwin_create uses to restore them; the
        // event's own numbers may refer to the client area inside the frame and would shift the
        // window at each start.
        gtk_window_get_position(GTK_WINDOW(window), &x, &y);
        // The slot number completes the resource's name, for example "Window0Xpos" for the first
        // window.
        resources_set_int_fmt("Window%dXpos", x, slot);
        resources_set_int_fmt("Window%dYpos", y, slot);
    }
    return FALSE;
}

static gboolean on_window_state(GtkWidget *window, GdkEventWindowState *event, gpointer data)
{
    (void)data;
    int slot = slot_of(window);
    if (slot < window_count) {
        unsigned int odd = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
        // Any one of the three states makes this 0; it returns to 1 when the last of them is gone.
        windows[slot].normal_state = (event->new_window_state & odd) == 0;
    }
    return FALSE;
}

static gboolean on_focus_in(GtkWidget *window, GdkEvent *event, gpointer data)
{
    (void)event;
    (void)data;
    input_focus = 1;
    // Kept after the focus is lost, so that box_owner still knows the window while a menu or
    // dialog has the keyboard.
    last_active = window;
    hostmouse_update_acquire(window, 1);
    return FALSE;
}

static gboolean on_focus_out(GtkWidget *window, GdkEvent *event, gpointer data)
{
    (void)event;
    (void)data;
    input_focus = 0;
    // The key releases that follow go to another window, so the keys are lifted here.
    release_machine_keys();
    hostmouse_update_acquire(window, 0);
    return FALSE;
}

static void on_drag_data(GtkWidget *window, GdkDragContext *context, gint x, gint y, GtkSelectionData *data,
                         guint info, guint time, gpointer user)
{
    (void)window;
    (void)context;
    (void)x;
    (void)y;
    (void)info;
    (void)time;
    (void)user;
    // Null when the dropped data is not a list of URIs. Of several dropped files the first one is
    // used.
    gchar **uris = gtk_selection_data_get_uris(data);
    if (uris && uris[0]) {
        // Gives null for a URI that does not name a local file, such as a web page; the drop is
        // then ignored.
        gchar *name = g_filename_from_uri(uris[0], nullptr, nullptr);
        if (name) {
            GdkKeymap *keymap = gdk_keymap_get_for_display(gdk_display_get_default());
            int shift = (gdk_keymap_get_modifier_state(keymap) & GDK_SHIFT_MASK) != 0;
            // Copied into a string so that GLib's buffer can be released before the call below,
            // which may open a box and wait for the user.
            std::string file(name);
            g_free(name);
            mainwin_drop_file(file, shift);
        }
    }
    g_strfreev(uris);
}

static gboolean on_draw_area(GtkWidget *area, cairo_t *cr, gpointer data)
{
    (void)data;
    canvaswin_draw(area, cr);
    return TRUE;
}

// --- windows

GtkWidget *mainwin_create(const char *title, int width, int height, int no_status_bar, VideoCanvas *canvas)
{
    // A null result covers console mode as well as a full slot table.
    if (!gui_active || window_count >= MAINWIN_MAX_WINDOWS) {
        return nullptr;
    }
    // Read before window_count is raised, because the new window's slot number is the current
    // count. INT32_MIN remains when nothing was stored.
    int x = INT32_MIN, y = INT32_MIN;
    resources_get_int_fmt("Window%dXpos", &x, window_count);
    resources_get_int_fmt("Window%dYpos", &y, window_count);

    MainWindow *w = &windows[window_count];
    memset(w, 0, sizeof *w);
    w->title = str_dup(title ? title : "");
    w->canvas = canvas;
    // Assumed until the first state event arrives, so that an early move is stored.
    w->normal_state = 1;

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) {
        log_error(LOG_CHANNEL_DEFAULT, "Window creation failed");
    }
    w->window = window;
    w->width = width;
    w->height = height;
    // The slot is counted before the contents are built, because mainwin_fit_client finds it
    // through slot_of, which looks only at counted slots. Raising the count later would leave the
    // picture area without its size.
    window_count++;
    if (!window) {
        return nullptr;
    }
    gtk_window_set_title(GTK_WINDOW(window), w->title);
    // The user cannot resize the window; its size follows from the size requests that
    // mainwin_fit_client sets on the picture and the status bar.
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Both coordinates must be stored; with just one the window manager chooses the place.
    if (x != INT32_MIN && y != INT32_MIN) {
        gtk_window_move(GTK_WINDOW(window), x, y);
    }

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    w->menubar = gtk_menu_bar_new();
    size_t index = 0;
    build_menu(w, w->menubar, &index, uimenu_c128_menu_size);
    apply_availability(w);
    gtk_box_pack_start(GTK_BOX(box), w->menubar, FALSE, FALSE, 0);
    w->area = gtk_drawing_area_new();
    g_signal_connect(w->area, "draw", G_CALLBACK(on_draw_area), nullptr);
    gtk_box_pack_start(GTK_BOX(box), w->area, FALSE, FALSE, 0);
    if (!no_status_bar) {
        w->bar = statusbar_create(window);
        // The bar is optional twice over: the caller may not want one, and its creation may give
        // none. Later code therefore tests the field for null.
        if (w->bar) {
            gtk_box_pack_start(GTK_BOX(box), w->bar, FALSE, FALSE, 0);
        }
    }
    mainwin_fit_client(window, width, height);

    install_accelerators(window);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
    // With these defaults GTK accepts the drag and finishes the drop itself, so on_drag_data only
    // has to read the data.
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);

    int on_top = 0;
    // The setting may have been applied before this window existed, when mainwin_set_topmost could
    // not reach it.
    if (resources_get_int("AlwaysOnTop", &on_top) == 0 && on_top) {
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    }
    // Shown after the handlers are connected, so the first focus, state and position events are
    // not missed.
    gtk_widget_show_all(window);
    return window;
}

void mainwin_fit_client(GtkWidget *window, int width, int height)
{
    int slot = slot_of(window);
    if (slot >= window_count) {
        return;
    }
    MainWindow *w = &windows[slot];
    w->width = width;
    w->height = height;
    if (w->area) {
        // At least 1, since GTK takes -1 as "no size requested" and would fall back to the
        // widget's natural size.
        gtk_widget_set_size_request(w->area, width > 0 ? width : 1, height > 0 ? height : 1);
    }
    if (w->bar) {
        // The bar takes the picture's width but keeps its own height.
        gtk_widget_set_size_request(w->bar, width > 0 ? width : 1, statusbar_height());
    }
    gtk_widget_queue_resize(window);
}

void mainwin_set_topmost(int flag)
{
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window) {
            gtk_window_set_keep_above(GTK_WINDOW(windows[i].window), flag ? TRUE : FALSE);
        }
    }
}

// The first slot with a live window wins. Without one the result is the hidden window, which is
// null when GTK was not started.
GtkWidget *ui_get_main_window(void)
{
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window) {
            return windows[i].window;
        }
    }
    return hidden_window;
}

GtkWidget *mainwin_canvas_area(GtkWidget *window)
{
    int slot = slot_of(window);
    return slot < window_count ? windows[slot].area : nullptr;
}

// --- event queue

static void end_if_asked(void)
{
    if (quit_requested) {
        // exit() runs the registered exit handlers, among them mainwin_exit once mainwin_init_late
        // has been called. This function does not return in that case.
        exit(0);
    }
}

void mainwin_pump_one(void)
{
    if (!gui_active) {
        return;
    }
    // Waits until there is an event to serve, so a paused program sleeps here instead of spinning.
    gtk_main_iteration_do(TRUE);
    end_if_asked();
}

void mainwin_pump_pending(void)
{
    if (!gui_active) {
        return;
    }
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
        // Tested after each event and not after the loop: events still queued behind a close are
        // no longer served.
        end_if_asked();
    }
}

// --- closing and dropping

void mainwin_post_close(GtkWidget *window)
{
    if (window && GTK_IS_WINDOW(window)) {
        // GTK delivers this as a delete event from its queue, so it arrives at
        // mainwin_close_request through on_delete and the caller returns before any box opens.
        gtk_window_close(GTK_WINDOW(window));
    } else {
        mainwin_close_request(window);
    }
}

void mainwin_close_request(GtkWidget *window)
{
    // These starting values hold if a setting cannot be read: ask first and do not save.
    int confirm = 1;
    int save = 0;
    resources_get_int("ConfirmOnExit", &confirm);
    resources_get_int("SaveResourcesOnExit", &save);
    vsync_suspend_speed_eval();
    if (confirm) {
        int answer = mainwin_message_box(translate_text(IDS_REALLY_EXIT), "NUBO", MAINWIN_BOX_YESNO_DEFAULT_NO);
        // Closing the box by other means than its buttons counts as No, and the program keeps
        // running.
        if (answer != MAINWIN_ANSWER_YES) {
            return;
        }
    }
    // Saved while the window still exists. A failure is reported, but it does not stop the exit.
    if (save && resources_save(nullptr) < 0) {
        ui_show_error("%s", translate_text(IDS_CANNOT_SAVE_SETTINGS));
    }
    if (window && GTK_IS_WIDGET(window)) {
        // The destroy handler sets quit_requested; without a window the flag has to be set
        // directly.
        gtk_widget_destroy(window);
    } else {
        quit_requested = 1;
    }
}

void mainwin_set_drop_actions(MainwinAttachFn attach, MainwinAutostartFn autostart)
{
    drop_attach = attach;
    drop_autostart = autostart;
}

// A refused drop: the status bar keeps saying it after the box is gone.
static void drop_failed(int text)
{
    // Untimed, so the speed updates do not remove it.
    ui_show_status_message(translate_text(text), 0);
    ui_show_error("%s", translate_text(text));
}

void mainwin_drop_file(const std::string &name, int shift)
{
    // the whole name: a cut one would attach another file
    if (shift) {
        // With Shift the file is attached to device 8 and nothing is started; without Shift it is
        // started automatically. An installed action takes the place of the built-in one.
        int result = drop_attach ? drop_attach(8, name.c_str()) : attach_disk_image(8, name.c_str());
        if (result < 0) {
            drop_failed(IDS_CANNOT_ATTACH_FILE);
        }
    } else {
        // Both ways report failure with a negative result.
        int result = drop_autostart ? drop_autostart(name.c_str(), nullptr, 0, 0)
                                    : autostart_autodetect(name.c_str(), nullptr, 0, 0);
        if (result < 0) {
            drop_failed(IDS_CANNOT_AUTOSTART_FILE);
        }
    }
}

// --- boxes

void mainwin_set_box_answer(MainwinBoxAnswerFn answer) { box_answer = answer; }

// Chooses the parent of a box: the only live window, else the active one, else the one last
// focused, else the last live one in slot order. The result is null when no window is left.
static GtkWidget *box_owner(void)
{
    int live = 0;
    GtkWidget *only = nullptr;
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window) {
            live++;
            only = windows[i].window;
        }
    }
    if (live == 1) {
        return only;
    }
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window && gtk_window_is_active(GTK_WINDOW(windows[i].window))) {
            return windows[i].window;
        }
    }
    // a menu or dialog holds the keyboard: the window the user worked in last
    for (int i = 0; i < window_count; i++) {
        if (windows[i].window && windows[i].window == last_active) {
            return last_active;
        }
    }
    return only;
}

static void on_box_response(GtkDialog *dialog, gint response, gpointer data)
{
    (void)dialog;
    *static_cast<gint *>(data) = response;
}

// Returns once the user has answered, serving the event queue meanwhile, so other handlers can run
// before it returns. The caller must not rely on state that such handlers change.
int mainwin_message_box(const char *text, const char *caption, int type)
{
    if (box_answer) {
        return box_answer(text, caption, type);
    }
    if (!mainwin_gui_active()) {
        // Nobody can answer without a display: notices count as acknowledged and questions as
        // refused, so nothing is confirmed on the user's behalf.
        return type == MAINWIN_BOX_ERROR || type == MAINWIN_BOX_INFO ? MAINWIN_ANSWER_OK : MAINWIN_ANSWER_NO;
    }
    GtkWidget *owner = box_owner();
    GtkMessageType kind = type == MAINWIN_BOX_ERROR  ? GTK_MESSAGE_ERROR
                          : type == MAINWIN_BOX_INFO ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_QUESTION;
    // The text is passed as an argument of "%s", so percent signs in a file name are shown as they
    // are.
    GtkWidget *dialog = gtk_message_dialog_new(owner ? GTK_WINDOW(owner) : nullptr,
                                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               kind, GTK_BUTTONS_NONE, "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption : "");
    if (type == MAINWIN_BOX_ERROR || type == MAINWIN_BOX_INFO) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), translate_text(IDS_BUTTON_OK), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), translate_text(IDS_BUTTON_YES), GTK_RESPONSE_YES);
        gtk_dialog_add_button(GTK_DIALOG(dialog), translate_text(IDS_BUTTON_NO), GTK_RESPONSE_NO);
        // The default button is the one Enter presses. Quitting uses the variant that defaults to
        // No, so a stray Enter does not end the program.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                        type == MAINWIN_BOX_YESNO_DEFAULT_NO ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    }
    // The handler writes into this local variable, which stays alive because the loop below runs
    // inside this function.
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), &response);
    gtk_widget_show_all(dialog);
    // the modal wait serves the queue one event at a time
    while (response == GTK_RESPONSE_NONE) {
        gtk_main_iteration_do(TRUE);
        // A termination signal leaves the response at GTK_RESPONSE_NONE, which the switch below
        // treats like a dismissed box.
        if (signals_exit_requested()) {
            break;
        }
    }
    gtk_widget_destroy(dialog);
    switch (response) {
    case GTK_RESPONSE_YES:
        return MAINWIN_ANSWER_YES;
    case GTK_RESPONSE_OK:
        return MAINWIN_ANSWER_OK;
    // Reached when the box was closed by Escape or its title bar, or when the wait was cut short:
    // OK for a notice, No for a question.
    default:
        return type == MAINWIN_BOX_ERROR || type == MAINWIN_BOX_INFO ? MAINWIN_ANSWER_OK : MAINWIN_ANSWER_NO;
    }
}

// A box needs a window on screen; before that and in console mode the text
// goes to the terminal.
static int boxes_shown(void)
{
    // An installed answer function is enough by itself. Otherwise GTK must be active, the program
    // not already exiting, and a real emulator window visible; the hidden window does not count.
    GtkWidget *main_window = ui_get_main_window();
    return box_answer
           || (mainwin_gui_active() && !lib_exit_in_progress && main_window != hidden_window
               && gtk_widget_get_visible(main_window));
}

// The text may quote a file or a peer: its control bytes reach the terminal escaped.
static void print_on_terminal(const char *text)
{
    char *safe = log_safe_text(text);
    size_t length = strlen(safe);
    fputs(safe, stderr);
    // The length is tested first because an empty text has no last character to look at.
    if (length == 0 || safe[length - 1] != '\n') {
        fputc('\n', stderr);
    }
    fflush(stderr);
    mem_free(safe);
}

// 1 when the same text was shown or logged a moment ago: an error raised
// every frame gets one box, the repeats go to the log only.
static int repeated_error(const char *text)
{
    RecentError *oldest = &recent_errors[0];
    for (RecentError &e : recent_errors) {
        if (e.text && strcmp(e.text, text) == 0) {
            // With the limit of 50, a text shown at frame 100 and raised again at 130 is a repeat.
            // Raised next at 180 it is still one, since 50 frames have passed since 130, while 231
            // is 51 frames after 180 and opens a new box.
            int repeat = frame_counter - e.frame <= ERROR_REPEAT_FRAMES;
            // The stamp moves with every repeat, so an error raised each frame stays quiet for as
            // long as it lasts and not just for the first 50 frames.
            e.frame = frame_counter;
            return repeat;
        }
        // Finds the entry to replace: an empty one, else the one whose text was raised longest
        // ago.
        if (!e.text || e.frame < oldest->frame) {
            oldest = &e;
        }
    }
    mem_free(oldest->text);
    oldest->text = str_dup(text);
    oldest->frame = frame_counter;
    return 0;
}

static void show_error(const char *text)
{
    // Logged before anything is decided, so the log also has the repeats and the texts that go to
    // the terminal.
    log_message(LOG_CHANNEL_DEFAULT, "%s", text);
    if (!boxes_shown()) {
        print_on_terminal(text);
        return;
    }
    // Asked only when a box could open; texts printed on the terminal are not entered in the list
    // and do not suppress a later box.
    if (repeated_error(text)) {
        return;
    }
    mainwin_message_box(text, translate_text(IDS_NUBO_ERROR), MAINWIN_BOX_ERROR);
}

void ui_show_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    // The finished text is compared for repeats, so the same message about two different files
    // opens two boxes.
    show_error(text);
    mem_free(text);
    vsync_suspend_speed_eval();
}

void ui_show_error_text(const char *text)
{
    // Takes a finished text and not a format, so percent signs in it have no meaning.
    show_error(text ? text : "");
    if (!boxes_shown()) {
        vsync_suspend_speed_eval();
    }
}

void ui_show_info(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    // Unlike errors, information is neither logged nor checked for repeats.
    if (boxes_shown()) {
        mainwin_message_box(text, translate_text(IDS_NUBO_INFORMATION), MAINWIN_BOX_INFO);
    } else {
        print_on_terminal(text);
    }
    mem_free(text);
    vsync_suspend_speed_eval();
}

int ui_ask_jam_action(const char *text)
{
    // The translated text serves as the format, with the given text as its one argument; a
    // translation with other conversions than the English text would break this call.
    char *question = str_format(translate_text(IDS_START_MONITOR), text ? text : "");
    // The result is 2 for Yes and 1 for No; 1 is also the answer when no box can be shown and the
    // question is only printed.
    int answer = 1;
    if (boxes_shown()) {
        answer = mainwin_message_box(question, translate_text(IDS_NUBO_CPU_JAM), MAINWIN_BOX_YESNO)
                         == MAINWIN_ANSWER_YES
                     ? 2
                     : 1;
        vsync_suspend_speed_eval();
    } else {
        print_on_terminal(question);
    }
    mem_free(question);
    return answer;
}

int ui_ask_extend_image(void)
{
    if (!boxes_shown()) {
        // Without a box the image is left as it is, which is also what No means.
        return 0;
    }
    int answer = mainwin_message_box(translate_text(IDS_EXTEND_TO_40_TRACK), translate_text(IDS_NUBO_QUESTION),
                                     MAINWIN_BOX_YESNO);
    vsync_suspend_speed_eval();
    return answer == MAINWIN_ANSWER_YES ? 1 : 0;
}

// The images the machine does not start without, by their settings.
static const char *const required_roms[] = {"KernalIntName", "BasicLoName",  "BasicHiName",
                                             "ChargenIntName", "Kernal64Name", "Basic64Name"};

std::string mainwin_startup_failure_text(void)
{
    std::string missing;
    for (const char *setting : required_roms) {
        const char *name = nullptr;
        // A setting that is empty or cannot be read has no file name to report, so it is skipped
        // and not counted as missing.
        if (resources_get_string(setting, &name) < 0 || !name || !name[0]) {
            continue;
        }
        // Opened through the same search as system files, so an image found in any of the searched
        // folders counts as present.
        FILE *f = sysfile_open(name, nullptr, "rb");
        if (f) {
            fclose(f);
            continue;
        }
        // The separator goes before every name but the first, giving "a, b" for two missing files.
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    // Each named image could be opened, so the cause lies elsewhere and the text points to the
    // log.
    if (missing.empty()) {
        return "Nubo could not start the machine; the log says why.";
    }
    char *folder = platform_user_data_dir("C128");
    std::string text = "Nubo cannot start: the C128's system ROMs are missing: " + missing +
                       ".\n\nCopy these images (raw files without a header) into the folder\n" +
                       (folder ? folder : "~/.local/share/nubo/C128") +
                       "\nand start Nubo again. The README's section \"System ROMs\" names the files, their sizes "
                       "and the other folders searched.";
    mem_free(folder);
    return text;
}

void ui_startup_failed(void)
{
    // started from a launcher, the terminal's lines reach nobody
    if (!box_answer && !mainwin_gui_active()) {
        return;
    }
    std::string text = mainwin_startup_failure_text();
    mainwin_message_box(text.c_str(), translate_text(IDS_NUBO_ERROR), MAINWIN_BOX_ERROR);
}

// --- pause and titles

static void set_title(int slot, char *title)
{
    MainWindow *w = &windows[slot];
    mem_free(w->shown_title);
    w->shown_title = title;
    if (w->window) {
        gtk_window_set_title(GTK_WINDOW(w->window), title);
    }
}

// The pointer is valid until the slot's next title change; callers that keep it longer need a
// copy.
const char *mainwin_title(int index)
{
    if (index < 0 || index >= window_count || !windows[index].shown_title) {
        return "";
    }
    return windows[index].shown_title;
}

void mainwin_titles_paused(int is_paused)
{
    const char *word = translate_text(is_paused ? IDS_PAUSED : IDS_RESUMED);
    for (int i = 0; i < window_count; i++) {
        // Built from the base title and not from the shown one, so the words do not pile up over
        // repeated pauses.
        set_title(i, str_format("%s (%s)", windows[i].title ? windows[i].title : "", word));
    }
}

static void pause_loop(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    if (!paused) {
        return; // resumed again before the machine stopped
    }
    mainwin_titles_paused(1);
    vsync_suspend_speed_eval();
    // The machine stands still because this trap does not return. An event served by
    // mainwin_pump_one has to call mainwin_pause_toggle, which clears the flag and ends the loop.
    while (paused) {
        hosttimer_sleep(hosttimer_frequency() / 100);
        mainwin_pump_one();
        if (signals_exit_requested()) {
            exit(0);
        }
    }
}

void mainwin_pause_toggle(void)
{
    // A connected session ignores the request, so one side cannot stop alone.
    if (netplay_is_connected()) {
        return;
    }
    paused = !paused;
    if (paused) {
        // The trap is only requested here; the machine stops later, when the CPU reaches it. A
        // second toggle before that point makes pause_loop return at once.
        interrupt_maincpu_trigger_trap(pause_loop, nullptr);
    } else {
        mainwin_titles_paused(0);
    }
}

int mainwin_is_paused(void) { return paused; }

void mainwin_set_title_format(const char *format)
{
    // A null or empty format selects the built-in one. Any format must take a string, two integers
    // and a string in this order, as mainwin_titles_speed passes them.
    str_set(&title_format, format && format[0] ? format : "%s at %d%% speed, %d fps%s");
}

void mainwin_titles_speed(float speed, float fps, int warp)
{
    // Adding a half before cutting off the fraction rounds to the nearest whole number: 99.6
    // becomes 100 and 99.4 becomes 99.
    int speed_i = static_cast<int>(speed + 0.5f);
    int fps_i = static_cast<int>(fps + 0.5f);
    const char *format = title_format ? title_format : "%s at %d%% speed, %d fps%s";
    for (int i = 0; i < window_count; i++) {
        set_title(i, str_format(format, windows[i].title ? windows[i].title : "", speed_i, fps_i,
                                warp ? " (warp)" : ""));
    }
    statusbar_set_speed(speed_i, fps_i, warp);
    // A timed text starts at 5 and is removed by the fifth update. A countdown of 0 is left alone,
    // so an untimed text stays until another one replaces it.
    if (status_countdown > 0 && --status_countdown == 0) {
        statusbar_set_text("");
    }
}

// --- status forwarding

static const char *file_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    // "/disks/a.d64" gives "a.d64", and a name without a slash is returned whole. The result
    // points into path and must not outlive it.
    return slash ? slash + 1 : path;
}

void ui_show_status_message(const char *text, int timed)
{
    statusbar_set_text(text);
    // Every new text sets the countdown anew, so a timer left from an earlier text cannot remove
    // this one too early.
    status_countdown = timed > 0 ? 5 : 0;
}

void ui_status_drives_enable(unsigned int mask, const int *led_colours) { statusbar_set_drives(mask, led_colours); }

void ui_status_drive_track(unsigned int unit, unsigned int base, unsigned int half_track)
{
    (void)base;
    // The position arrives in half tracks: 35 is shown as track 17.5 and 36 as track 18.
    statusbar_set_drive_track(unit, half_track * 0.5);
}

void ui_status_drive_led(unsigned int unit, unsigned int led1, unsigned int led2)
{
    // A lamp counts as lit above 100. The two lamps become bits 0 and 1, so 150 and 0 give 1, and
    // 150 and 150 give 3.
    statusbar_set_drive_led(unit, (led1 > 100 ? 1 : 0) | (led2 > 100 ? 2 : 0));
}

void ui_status_disk_image(unsigned int unit, const char *path)
{
    char *text;
    if (path && path[0]) {
        // Units count from 0 while devices count from 8, so unit 1 becomes "9". The number is made
        // into a string because the message takes its arguments as strings.
        char *number = str_format("%u", unit + 8);
        text = str_format(translate_text(IDS_ATTACHED_S_TO_DEVICE_S), file_part(path), number);
        mem_free(number);
    } else {
        char *number = str_format("%u", unit + 8);
        text = str_format(translate_text(IDS_DETACHED_DEVICE_S), number);
        mem_free(number);
    }
    ui_show_status_message(text, 1);
    mem_free(text);
}

void ui_status_tape_present(int flag) { statusbar_set_tape_present(flag); }
void ui_status_tape_motor(int on) { statusbar_set_tape_motor(on); }
void ui_status_tape_control(int state) { statusbar_set_tape_control(state); }
void ui_status_tape_counter(int count) { statusbar_set_tape_counter(count); }

void ui_status_tape_image(const char *path)
{
    // A null or empty path reports the tape as detached.
    if (path && path[0]) {
        char *text = str_format(translate_text(IDS_ATTACHED_TAPE_S), file_part(path));
        ui_show_status_message(text, 1);
        mem_free(text);
    } else {
        ui_show_status_message(translate_text(IDS_DETACHED_TAPE), 1);
    }
}

// The status bar's modes as used here are 0 for none, 1 for recording and 2 for playback.
void ui_status_recording(int on) { statusbar_set_event_mode(on ? 1 : 0); }

void ui_status_playback(int on, const char *version)
{
    if (!on) {
        statusbar_set_event_mode(0);
        return;
    }
    statusbar_set_event_mode(2);
    // A recording that does not name its version gets a message of its own instead of an empty
    // place in the text.
    if (version && version[0]) {
        char *text = str_format(translate_text(IDS_HISTORY_RECORDED_WITH_S), version);
        ui_show_status_message(text, 1);
        mem_free(text);
    } else {
        ui_show_status_message(translate_text(IDS_HISTORY_UNKNOWN_RELEASE), 1);
    }
}

void ui_status_event_time(unsigned int current, unsigned int total) { statusbar_set_event_time(current, total); }

void ui_status_joyports(const unsigned char *values)
{
    // Remembers what was last forwarded for elements 1 and 2, and unchanged values are not sent
    // again. The 0xff start values let the first call through unless both ports report 0xff;
    // element 0 is not compared.
    static unsigned char shown[3] = {0, 0xff, 0xff};
    if (!values || (values[1] == shown[1] && values[2] == shown[2])) {
        return;
    }
    shown[1] = values[1];
    shown[2] = values[2];
    statusbar_set_joyports(values);
}

// --- frame hooks

void ui_frame_poll_input(void)
{
    frame_calls.polls++;
    hostmouse_poll();
    kbdbuf_flush();
    hostjoy_poll();
}

void ui_frame_dispatch_events(void)
{
    frame_calls.dispatches++;
    // Counted before the early return below, so frames pass in console mode too.
    frame_counter++;
    // Printed on the first frame and then released. This stands before the test for the GUI
    // because the note exists precisely when there is none.
    if (no_display_note) {
        char *safe = log_safe_text(no_display_note);
        fprintf(stderr, "%s\n", safe);
        fflush(stderr);
        mem_free(safe);
        mem_free(no_display_note);
        no_display_note = nullptr;
    }
    if (!mainwin_gui_active()) {
        return;
    }
    dlg_event_history_status();
    // Shown before the queue is drained, so the events this causes can be served within the same
    // frame.
    canvaswin_show_windows();
    mainwin_pump_pending();
}

void ui_frame_show_speed(double speed, double frame_rate, int warp)
{
    // Recorded even when no window exists, so the values can be read through ui_frame_calls in
    // console mode as well.
    frame_calls.speed_shows++;
    frame_calls.speed = speed;
    frame_calls.frame_rate = frame_rate;
    frame_calls.warp = warp;
    mainwin_titles_speed(static_cast<float>(speed), static_cast<float>(frame_rate), warp);
}

UiFrameCalls *ui_frame_calls(void) { return &frame_calls; }
