/*
 * The full-screen settings page.
 *
 * --- choice lists
 * --- page state
 * --- dialog
 */
#include "ui/fullscreen-page.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/resources.h"
#include "core/vsync.h"
#include "ui/langres.h"

// --- choice lists

// Inserts value in ascending order unless present; the new count.
static int insert_choice(FullscreenChoiceItem *items, int count, int max, int value, const char *text)
{
    int at = 0;
    while (at < count && items[at].value < value) {
        at++;
    }
    if ((at < count && items[at].value == value) || count >= max) {
        return count;
    }
    memmove(&items[at + 1], &items[at], static_cast<size_t>(count - at) * sizeof items[0]);
    items[at].value = value;
    snprintf(items[at].text, sizeof items[at].text, "%s", text);
    return count + 1;
}

int fullscreen_depth_choices(const DisplayModeEntry *modes, int count, int device, FullscreenChoiceItem *items,
                             int max)
{
    int n = 0;
    for (int i = 0; modes && items && i < count; i++) {
        if (modes[i].device == device) {
            char text[24];
            snprintf(text, sizeof text, "%d", modes[i].depth);
            n = insert_choice(items, n, max, modes[i].depth, text);
        }
    }
    return n;
}

int fullscreen_resolution_choices(const DisplayModeEntry *modes, int count, int device, int depth,
                                  FullscreenChoiceItem *items, int max)
{
    int n = 0;
    for (int i = 0; modes && items && i < count; i++) {
        const DisplayModeEntry &m = modes[i];
        if (m.device == device && m.depth == depth && m.width >= 0 && m.width <= 0x7fff && m.height >= 0
            && m.height <= 0xffff) {
            char text[24];
            snprintf(text, sizeof text, "%dx%d", m.width, m.height);
            n = insert_choice(items, n, max, m.width * 65536 + m.height, text);
        }
    }
    return n;
}

int fullscreen_rate_choices(const DisplayModeEntry *modes, int count, int device, int depth, int width, int height,
                            FullscreenChoiceItem *items, int max)
{
    if (!items || max <= 0) {
        return 0;
    }
    int n = insert_choice(items, 0, max, 0, "Default");
    for (int i = 0; modes && i < count; i++) {
        const DisplayModeEntry &m = modes[i];
        if (m.device == device && m.depth == depth && m.width == width && m.height == height && m.rate > 0) {
            char text[24];
            snprintf(text, sizeof text, "%d", m.rate);
            n = insert_choice(items, n, max, m.rate, text);
        }
    }
    return n;
}

// --- page state

static int read_setting(const char *name, int fallback)
{
    int value = fallback;
    if (resources_get_type(name) < 0 || resources_get_int(name, &value) < 0) {
        return fallback;
    }
    return value;
}

void fullscreen_page_read(FullscreenPageState *state)
{
    state->device = read_setting("FullscreenDevice", 0);
    state->width = read_setting("FullscreenWidth", 0);
    state->height = read_setting("FullscreenHeight", 0);
    state->depth = read_setting("FullscreenBitdepth", 0);
    state->rate = read_setting("FullscreenRefreshRate", 0);
    state->vblank_sync = read_setting("VBLANKSync", 0);
    state->primary_rendering = read_setting("DXPrimarySurfaceRendering", -1);
}

void fullscreen_page_choose(FullscreenPageState *state, int list, int value, const DisplayModeEntry *modes,
                            int count)
{
    switch (list) {
    case FULLSCREEN_LIST_DEVICE:
        state->device = value;
        break;
    case FULLSCREEN_LIST_DEPTH:
        state->depth = value;
        break;
    case FULLSCREEN_LIST_RESOLUTION:
        state->width = (value >> 16) & 0xffff;
        state->height = value & 0xffff;
        break;
    case FULLSCREEN_LIST_RATE:
        state->rate = value;
        break;
    default:
        return;
    }
    fullscreen_validate_choice(modes, count, &state->device, &state->width, &state->height, &state->depth,
                               &state->rate);
}

int fullscreen_page_apply(const FullscreenPageState *state)
{
    int result = 0;
    result |= resources_set_int("FullscreenDevice", state->device);
    result |= resources_set_int("FullscreenBitdepth", state->depth);
    result |= resources_set_int("FullscreenWidth", state->width);
    result |= resources_set_int("FullscreenHeight", state->height);
    result |= resources_set_int("FullscreenRefreshRate", state->rate);
    result |= resources_set_int("VBLANKSync", state->vblank_sync);
    if (state->primary_rendering >= 0 && resources_get_type("DXPrimarySurfaceRendering") >= 0) {
        result |= resources_set_int("DXPrimarySurfaceRendering", state->primary_rendering);
    }
    fullscreen_forget_refresh_rate();
    return result < 0 ? -1 : 0;
}

// --- dialog

namespace {
struct FullscreenPage {
    GtkWidget *dialog;
    GtkWidget *lists[4]; // FullscreenPageList order
    GtkWidget *vblank;
    GtkWidget *primary;
    FullscreenPageState state;
    DisplayModeEntry modes[16];
    int mode_count;
    int filling; // the lists change under our hands: no choices then
};
} // namespace

static FullscreenPage *open_page;

static void fill_list(GtkWidget *combo, const FullscreenChoiceItem *items, int count, int selected)
{
    GtkComboBoxText *box = GTK_COMBO_BOX_TEXT(combo);
    gtk_combo_box_text_remove_all(box);
    int active = -1;
    for (int i = 0; i < count; i++) {
        char id[16];
        snprintf(id, sizeof id, "%d", items[i].value);
        gtk_combo_box_text_append(box, id, items[i].text);
        if (items[i].value == selected) {
            active = i;
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
}

static void fill_page(FullscreenPage *page)
{
    FullscreenPageState &s = page->state;
    fullscreen_validate_choice(page->modes, page->mode_count, &s.device, &s.width, &s.height, &s.depth, &s.rate);
    page->filling = 1;
    FullscreenChoiceItem items[16];
    int n = 0;
    GdkDisplay *display = gtk_widget_get_display(page->dialog);
    int monitors = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < monitors && n < 16; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        const char *model = monitor ? gdk_monitor_get_model(monitor) : nullptr;
        char text[24];
        if (model && *model) {
            snprintf(text, sizeof text, "%s", model);
        } else {
            snprintf(text, sizeof text, "Monitor %d", i + 1);
        }
        n = insert_choice(items, n, 16, i, text);
    }
    fill_list(page->lists[FULLSCREEN_LIST_DEVICE], items, n, s.device);
    n = fullscreen_depth_choices(page->modes, page->mode_count, s.device, items, 16);
    fill_list(page->lists[FULLSCREEN_LIST_DEPTH], items, n, s.depth);
    n = fullscreen_resolution_choices(page->modes, page->mode_count, s.device, s.depth, items, 16);
    fill_list(page->lists[FULLSCREEN_LIST_RESOLUTION], items, n, s.width * 65536 + s.height);
    n = fullscreen_rate_choices(page->modes, page->mode_count, s.device, s.depth, s.width, s.height, items, 16);
    fill_list(page->lists[FULLSCREEN_LIST_RATE], items, n, s.rate);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(page->vblank), s.vblank_sync != 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(page->primary), s.primary_rendering > 0);
    page->filling = 0;
}

static void on_list_changed(GtkComboBox *combo, gpointer data)
{
    FullscreenPage *page = open_page;
    if (!page || page->filling) {
        return;
    }
    const char *id = gtk_combo_box_get_active_id(combo);
    if (!id) {
        return;
    }
    fullscreen_page_choose(&page->state, GPOINTER_TO_INT(data), atoi(id), page->modes, page->mode_count);
    fill_page(page);
}

static void on_check_toggled(GtkToggleButton *button, gpointer data)
{
    FullscreenPage *page = open_page;
    if (!page || page->filling) {
        return;
    }
    int *value = GPOINTER_TO_INT(data) ? &page->state.primary_rendering : &page->state.vblank_sync;
    *value = gtk_toggle_button_get_active(button) ? 1 : 0;
}

static GtkWidget *add_row(GtkWidget *grid, int row, const char *label, int list)
{
    GtkWidget *text = gtk_label_new(label);
    gtk_widget_set_halign(text, GTK_ALIGN_START);
    GtkWidget *combo = gtk_combo_box_text_new();
    gtk_widget_set_hexpand(combo, TRUE);
    g_signal_connect(combo, "changed", G_CALLBACK(on_list_changed), GINT_TO_POINTER(list));
    gtk_grid_attach(GTK_GRID(grid), text, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
    return combo;
}

static GtkWidget *build_page(FullscreenPage *page)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    page->lists[FULLSCREEN_LIST_DEVICE] = add_row(grid, 0, "Driver:", FULLSCREEN_LIST_DEVICE);
    page->lists[FULLSCREEN_LIST_DEPTH] = add_row(grid, 1, "Bitdepth:", FULLSCREEN_LIST_DEPTH);
    page->lists[FULLSCREEN_LIST_RESOLUTION] = add_row(grid, 2, "Resolution:", FULLSCREEN_LIST_RESOLUTION);
    page->lists[FULLSCREEN_LIST_RATE] = add_row(grid, 3, "Refreshrate:", FULLSCREEN_LIST_RATE);
    page->vblank = gtk_check_button_new_with_label("VBLANK synchronization");
    page->primary = gtk_check_button_new_with_label("Render to DX Primary surface");
    // without that setting there is nothing to switch
    gtk_widget_set_sensitive(page->primary, page->state.primary_rendering >= 0);
    g_signal_connect(page->vblank, "toggled", G_CALLBACK(on_check_toggled), GINT_TO_POINTER(0));
    g_signal_connect(page->primary, "toggled", G_CALLBACK(on_check_toggled), GINT_TO_POINTER(1));
    gtk_grid_attach(GTK_GRID(grid), page->vblank, 0, 4, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), page->primary, 0, 5, 2, 1);
    return grid;
}

int fullscreen_settings_dialog(GtkWidget *parent)
{
    if (open_page || !gdk_display_get_default()) {
        return 0;
    }
    vsync_suspend_speed_eval();
    fullscreen_dialog_begin(parent);
    FullscreenPage page = {};
    fullscreen_page_read(&page.state);
    page.mode_count = fullscreen_list_modes(page.modes, 16);
    GtkWindow *owner = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    page.dialog = gtk_dialog_new_with_buttons(langres_text(IDS_VIDEO_SETTINGS), owner,
                                              GTK_DIALOG_MODAL,
                                              "_OK", GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, "_Apply",
                                              GTK_RESPONSE_APPLY, nullptr);
    GtkWidget *notebook = gtk_notebook_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), build_page(&page), gtk_label_new(langres_text(IDS_FULLSCREEN)));
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(page.dialog))), notebook, TRUE, TRUE, 0);
    open_page = &page;
    fill_page(&page);
    gtk_widget_show_all(page.dialog);
    int applied = 0;
    for (;;) {
        int response = gtk_dialog_run(GTK_DIALOG(page.dialog));
        if (response == GTK_RESPONSE_APPLY || response == GTK_RESPONSE_OK) {
            fullscreen_page_apply(&page.state);
            applied = 1;
        }
        if (response != GTK_RESPONSE_APPLY) {
            break;
        }
    }
    open_page = nullptr;
    gtk_widget_destroy(page.dialog);
    fullscreen_dialog_end(parent);
    return applied;
}

GtkWidget *fullscreen_settings_dialog_widget(void) { return open_page ? open_page->dialog : nullptr; }
