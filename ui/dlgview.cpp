/*
 * The settings dialogs on GTK 3.
 *
 * --- texts
 * --- page widgets
 * --- showing the model
 * --- user actions
 * --- sheets
 */
#include "ui/dlgview.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/signals.h"
#include "core/vsync.h"
#include "ui/filesel.h"
#include "ui/fullscreen.h"
#include "ui/langres.h"
#include "ui/mainwin.h"

namespace {
// The widgets of one table row. The pointers are borrowed from the GTK containers that hold them,
// and widget stays null for a row that shows nothing, such as a group's end.
struct ViewControl {
    GtkWidget *widget = nullptr; // check, combo, entry, button, radio box
    GtkWidget *label = nullptr;
    std::vector<GtkWidget *> radios; // a radio group's buttons; the last one stands for "none"
    std::vector<std::string> shown;  // the entries the combo holds
};

// Joins a page of the model to its widgets and is the data pointer of their signal handlers. It is
// freed together with the page's outer grid; the model page is borrowed and must outlive the
// widgets.
struct ViewPage {
    DlgPage *page = nullptr;
    GtkWidget *dialog = nullptr;
    std::vector<ViewControl> controls; // one per model row
    int syncing = 0;                   // the widgets change under our hands
};
} // namespace

// When set, next_response asks it for the answers, which also lets dlgview_run work without a
// display.
static DlgViewDriver test_driver;
// The innermost dialog now running. dlgview_run sets it and puts the previous one back at the end,
// so nested dialogs unwind in order.
static GtkWidget *active_dialog;

GtkWidget *dlgview_active_dialog(void) { return active_dialog; }

// The response a page's action ends the dialog with.
enum { DLGVIEW_RESPONSE_ENDED = 100 };

void dlgview_set_test_driver(DlgViewDriver driver) { test_driver = driver; }

// --- texts

// A table text with its '&' mnemonic as GTK marks it ('_'); "&&" is '&'.
static std::string mnemonic(const char *text)
{
    // "R&&D_a &b" becomes "R&D__a _b": the double mark turns into a plain '&', the underscore is
    // doubled so that GTK shows it, and the single mark becomes GTK's. A null text gives an empty
    // string.
    std::string out;
    for (const char *c = text; c && *c; c++) {
        if (*c == '&') {
            if (c[1] == '&') {
                out += '&';
                c++;
            } else {
                out += '_';
            }
        } else if (*c == '_') {
            out += "__";
        } else {
            out += *c;
        }
    }
    return out;
}

static GtkWidget *label_of(const char *text)
{
    GtkWidget *label = gtk_label_new_with_mnemonic(mnemonic(text).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

// --- page widgets

static ViewPage *view_of(GtkWidget *page_widget)
{
    // A widget that dlgview_build_page did not return carries no such data and gives null.
    return page_widget ? static_cast<ViewPage *>(g_object_get_data(G_OBJECT(page_widget), "dlgview-page"))
                       : nullptr;
}

// GLib calls this when the outer grid drops its data, which ends the life of the ViewPage.
static void free_view(gpointer data) { delete static_cast<ViewPage *>(data); }

static int slot_in(const ViewPage *vp, int id)
{
    // The view has one control per model row in the same order, so the slot fits both vp->controls
    // and the page's own controls.
    const DlgControl *rows = vp->page->desc->controls;
    for (size_t i = 0; i < vp->controls.size(); i++) {
        if (rows[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

static void sync(ViewPage *vp);

// The entry of a text field (an editable combo's own entry).
static GtkWidget *text_entry(GtkWidget *widget)
{
    // An editable combo wraps its entry as its child, and text is read and set on that child.
    // Other widgets passed here are the entry themselves.
    return GTK_IS_COMBO_BOX(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
}

static void on_check(GtkToggleButton *button, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    // The toggle came from sync and not from the user; passing it on would run the page's
    // functions and write immediate settings for no reason.
    if (vp->syncing) {
        return;
    }
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dlgview-id"));
    dlgpage_set_check(vp->page, id, gtk_toggle_button_get_active(button));
    // The page's changed and enable functions may have altered other controls as well, so the
    // whole page is shown again.
    sync(vp);
}

static void on_radio(GtkToggleButton *button, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    // Picking a radio button emits "toggled" twice, for the one going off and the one going on.
    // The second alone carries the new choice.
    if (vp->syncing || !gtk_toggle_button_get_active(button)) {
        return;
    }
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dlgview-id"));
    int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dlgview-index"));
    dlgpage_choose(vp->page, id, index);
    sync(vp);
}

static void on_combo(GtkComboBox *combo, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    if (vp->syncing) {
        return;
    }
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "dlgview-id"));
    // GTK reports no active entry as -1, which dlgpage_choose also takes as none.
    dlgpage_choose(vp->page, id, gtk_combo_box_get_active(combo));
    sync(vp);
}

static void on_entry(GtkEditable *entry, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    if (vp->syncing) {
        return;
    }
    // For an editable combo the signal comes from the inner entry, which is why the id is tagged
    // there too. Picking one of the choices changes that entry's text and so arrives here as well.
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "dlgview-id"));
    dlgpage_set_text(vp->page, id, gtk_entry_get_text(GTK_ENTRY(entry)));
    sync(vp);
}

static void on_browse(GtkButton *button, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dlgview-id"));
    const DlgControl *row = dlgpage_row(vp->page, id);
    // The target is looked up in the view, not in the model, because the path is put into its
    // widget.
    int target = row ? slot_in(vp, row->target) : -1;
    if (target < 0) {
        return;
    }
    // the chosen path goes into the field; its change reaches the model
    GtkWidget *owner = vp->dialog ? vp->dialog : gtk_widget_get_toplevel(GTK_WIDGET(button));
    // No sync is needed afterwards: the entry's "changed" signal runs on_entry, which updates the
    // model and shows the page again.
    filesel_choose_into_control(owner, dlgmodel_text(row->title_id), row->mask, row->mode,
                                text_entry(vp->controls[static_cast<size_t>(target)].widget));
}

static gboolean on_focus_out(GtkWidget *entry, GdkEvent *event, gpointer data)
{
    (void)event;
    ViewPage *vp = static_cast<ViewPage *>(data);
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "dlgview-id"));
    dlgpage_leave_field(vp->page, id);
    sync(vp);
    // FALSE lets the event go on to GTK's own focus handling, which the entry needs.
    return FALSE;
}

// A page's own action; when it ended the dialog, the dialog goes.
static void on_button(GtkButton *button, gpointer data)
{
    ViewPage *vp = static_cast<ViewPage *>(data);
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dlgview-id"));
    dlgpage_press(vp->page, id);
    // The page is shown before the end is tested, so what the action did to the controls is
    // visible even if the dialog stays.
    sync(vp);
    if (vp->page->ended && vp->dialog && GTK_IS_DIALOG(vp->dialog)) {
        // Wakes the wait in next_response. The number itself reads as Cancel there, but
        // dlgview_run asks dlgsheet_ended first, so the cancelled functions do not run.
        gtk_dialog_response(GTK_DIALOG(vp->dialog), DLGVIEW_RESPONSE_ENDED);
    }
}

// The id travels on the widget because the handlers share one ViewPage as their data and need to
// know which control spoke.
static void tag(GtkWidget *widget, int id) { g_object_set_data(G_OBJECT(widget), "dlgview-id", GINT_TO_POINTER(id)); }

static GtkWidget *new_grid(void)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    return grid;
}

// Walks the table once and lays the rows out in a grid of four columns: label and control in 0 and
// 1, a control shown beside the previous one in 2 and 3. The contents come from sync, and so stay
// empty while the page is not created.
GtkWidget *dlgview_build_page(DlgPage *page, GtkWidget *dialog)
{
    ViewPage *vp = new ViewPage;
    vp->page = page;
    vp->dialog = dialog;
    vp->controls.resize(page->controls.size());

    GtkWidget *outer = new_grid();
    gtk_container_set_border_width(GTK_CONTAINER(outer), 12);
    // Hands vp over to the grid, which deletes it through free_view. The signal handlers below may
    // use it as long as the widgets exist.
    g_object_set_data_full(G_OBJECT(outer), "dlgview-page", vp, free_view);
    GtkWidget *grid = outer;
    int outer_row = 0, row = -1;
    // Points at the row counter of the grid being filled. The outer counter rests while a group is
    // open: if the group's frame took outer row 2, its contents start at 0 and the next control
    // after the group gets outer row 3.
    int *row_of_grid = &outer_row;
    int group_row = 0;

    const DlgControl *rows = page->desc->controls;
    for (size_t i = 0; i < vp->controls.size(); i++) {
        const DlgControl &r = rows[i];
        ViewControl &vc = vp->controls[i];
        // With row at -1 the grid has no control yet to stand beside, so the flag is ignored for
        // the first one.
        int same = (r.flags & DLG_SAME_ROW) && row >= 0;
        // The end of a group shows nothing, so it must not use up a row.
        if (!same && r.kind != DLG_GROUP_END) {
            row = (*row_of_grid)++;
        }
        int column = same ? 2 : 0;
        switch (r.kind) {
        case DLG_CHECK:
            vc.widget = gtk_check_button_new_with_mnemonic(mnemonic(dlgmodel_row_text(&r)).c_str());
            g_signal_connect(vc.widget, "toggled", G_CALLBACK(on_check), vp);
            gtk_grid_attach(GTK_GRID(grid), vc.widget, column, row, 2, 1);
            break;
        case DLG_RADIO: {
            GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
            GSList *group = nullptr;
            const DlgControlState &s = page->controls[i];
            // Runs one step past the entries: three entries make four buttons, the last with index
            // -1. GTK keeps one button of a group active, so an extra one is needed to stand for
            // no choice. The buttons are made here once; sync changes their state but adds none.
            for (size_t e = 0; e <= s.entries.size(); e++) {
                int none = e == s.entries.size();
                GtkWidget *b = gtk_radio_button_new_with_mnemonic(group, none ? "" : mnemonic(s.entries[e].c_str()).c_str());
                group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
                tag(b, r.id);
                g_object_set_data(G_OBJECT(b), "dlgview-index", GINT_TO_POINTER(none ? -1 : static_cast<int>(e)));
                g_signal_connect(b, "toggled", G_CALLBACK(on_radio), vp);
                gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
                if (none) {
                    // Keeps the extra button hidden when build_dialog shows the whole dialog with
                    // gtk_widget_show_all.
                    gtk_widget_set_no_show_all(b, TRUE); // a group with nothing checked
                }
                vc.radios.push_back(b);
            }
            vc.widget = box;
            if (r.text_id || r.text) {
                vc.label = label_of(dlgmodel_row_text(&r));
                gtk_widget_set_valign(vc.label, GTK_ALIGN_START);
                gtk_grid_attach(GTK_GRID(grid), vc.label, column, row, 1, 1);
                gtk_grid_attach(GTK_GRID(grid), box, column + 1, row, 1, 1);
            } else {
                gtk_grid_attach(GTK_GRID(grid), box, column, row, 2, 1);
            }
            break;
        }
        case DLG_LIST:
        case DLG_NUMBER:
        case DLG_THOUSANDTHS:
        case DLG_STRING:
            if (r.kind == DLG_LIST) {
                // Starts without entries. show_entries fills it, so a list that the page's init
                // function builds appears without further code here.
                vc.widget = gtk_combo_box_text_new();
                gtk_widget_set_hexpand(vc.widget, TRUE);
                g_signal_connect(vc.widget, "changed", G_CALLBACK(on_combo), vp);
            } else if (r.kind == DLG_STRING && r.choices) {
                // a text that can be typed or picked from the choices
                vc.widget = gtk_combo_box_text_new_with_entry();
                gtk_widget_set_hexpand(vc.widget, TRUE);
                // The choices are added here and not by sync, which handles just the text of such
                // a field.
                for (const std::string &e : page->controls[i].entries) {
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(vc.widget), e.c_str());
                }
                GtkWidget *entry = gtk_bin_get_child(GTK_BIN(vc.widget));
                // on_entry reads the id from the widget that sent the signal, and that is the
                // inner entry. The combo itself gets its tag after the switch.
                tag(entry, r.id);
                g_signal_connect(entry, "changed", G_CALLBACK(on_entry), vp);
            } else {
                vc.widget = gtk_entry_new();
                gtk_widget_set_hexpand(vc.widget, TRUE);
                g_signal_connect(vc.widget, "changed", G_CALLBACK(on_entry), vp);
                // Leaving the field is reported separately from typing, so a page can wait for the
                // finished text in its left function.
                g_signal_connect(vc.widget, "focus-out-event", G_CALLBACK(on_focus_out), vp);
            }
            if (r.text_id || r.text) {
                vc.label = label_of(dlgmodel_row_text(&r));
                // A label cannot take the focus, so its mnemonic key is directed to the field
                // beside it.
                gtk_label_set_mnemonic_widget(GTK_LABEL(vc.label), vc.widget);
                gtk_grid_attach(GTK_GRID(grid), vc.label, column, row, 1, 1);
                gtk_grid_attach(GTK_GRID(grid), vc.widget, column + 1, row, 1, 1);
            } else {
                gtk_grid_attach(GTK_GRID(grid), vc.widget, column, row, 2, 1);
            }
            break;
        case DLG_BROWSE:
            vc.widget = gtk_button_new_with_mnemonic(mnemonic(dlgmodel_row_text(&r)).c_str());
            g_signal_connect(vc.widget, "clicked", G_CALLBACK(on_browse), vp);
            gtk_grid_attach(GTK_GRID(grid), vc.widget, column, row, 1, 1);
            break;
        case DLG_BUTTON:
            vc.widget = gtk_button_new_with_mnemonic(mnemonic(dlgmodel_row_text(&r)).c_str());
            g_signal_connect(vc.widget, "clicked", G_CALLBACK(on_button), vp);
            gtk_grid_attach(GTK_GRID(grid), vc.widget, column, row, 1, 1);
            break;
        case DLG_LABEL:
            vc.widget = label_of(dlgmodel_row_text(&r));
            gtk_grid_attach(GTK_GRID(grid), vc.widget, column, row, 2, 1);
            break;
        case DLG_TEXT: {
            GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                           GTK_POLICY_AUTOMATIC);
            gtk_widget_set_size_request(scroller, 360, 140);
            gtk_widget_set_hexpand(scroller, TRUE);
            gtk_widget_set_vexpand(scroller, TRUE);
            // The row keeps the text view and not the scroller around it, since sync needs the
            // view's buffer. The scroller is what goes into the grid.
            vc.widget = gtk_text_view_new();
            gtk_text_view_set_editable(GTK_TEXT_VIEW(vc.widget), FALSE);
            gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(vc.widget), FALSE);
            gtk_text_view_set_monospace(GTK_TEXT_VIEW(vc.widget), TRUE);
            gtk_container_add(GTK_CONTAINER(scroller), vc.widget);
            gtk_grid_attach(GTK_GRID(grid), scroller, 0, row, 4, 1);
            break;
        }
        case DLG_GROUP: {
            // the title's '&' marks its mnemonic as in every other label
            GtkWidget *frame = gtk_frame_new(nullptr);
            gtk_frame_set_label_widget(GTK_FRAME(frame), label_of(dlgmodel_row_text(&r)));
            GtkWidget *inner = new_grid();
            gtk_container_set_border_width(GTK_CONTAINER(inner), 6);
            gtk_container_add(GTK_CONTAINER(frame), inner);
            gtk_grid_attach(GTK_GRID(grid), frame, 0, row, 4, 1);
            vc.widget = frame;
            // The following rows go into the frame until the group ends. Resetting row keeps the
            // first of them from being placed beside a control outside the group.
            grid = inner;
            group_row = 0;
            row_of_grid = &group_row;
            row = -1;
            break;
        }
        case DLG_GROUP_END:
            // Goes back to the outermost grid and not to an enclosing group, so groups in a table
            // cannot be nested.
            grid = outer;
            row_of_grid = &outer_row;
            row = -1;
            break;
        default:
            break;
        }
        // Radio buttons were tagged one by one above, because they and not their box send the
        // signals.
        if (vc.widget && r.kind != DLG_RADIO) {
            tag(vc.widget, r.id);
        }
    }
    // Fills the widgets at once if the page has been created already. Otherwise it does nothing,
    // and the contents follow when the page is first shown.
    sync(vp);
    return outer;
}

GtkWidget *dlgview_control_widget(GtkWidget *page_widget, int id)
{
    // For a radio group the result is the box around the buttons, and for a group its frame.
    ViewPage *vp = view_of(page_widget);
    int slot = vp ? slot_in(vp, id) : -1;
    return slot < 0 ? nullptr : vp->controls[static_cast<size_t>(slot)].widget;
}

// --- showing the model

static void show_entries(ViewControl &vc, const DlgControlState &s)
{
    GtkComboBox *combo = GTK_COMBO_BOX(vc.widget);
    // The entries are rebuilt only when they differ, as this runs after each user action on the
    // page and emptying the combo would also drop its selection.
    if (vc.shown != s.entries) {
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
        for (const std::string &e : s.entries) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), e.c_str());
        }
        vc.shown = s.entries;
    }
    // Must follow the rebuild, which leaves nothing selected. An index of -1 selects nothing.
    if (gtk_combo_box_get_active(combo) != s.index) {
        gtk_combo_box_set_active(combo, s.index);
    }
}

static void sync(ViewPage *vp)
{
    // The settings have not been read yet, so the states hold defaults that must not appear as if
    // they were the user's settings.
    if (!vp->page->created) {
        return;
    }
    // The calls below emit the same signals as the user does. While the count is above zero the
    // change handlers return at once, so showing the model does not feed back into it.
    vp->syncing++;
    const DlgControl *rows = vp->page->desc->controls;
    for (size_t i = 0; i < vp->controls.size(); i++) {
        ViewControl &vc = vp->controls[i];
        const DlgControlState &s = vp->page->controls[i];
        if (!vc.widget) {
            continue;
        }
        switch (rows[i].kind) {
        case DLG_CHECK:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vc.widget), s.index > 0);
            break;
        case DLG_RADIO: {
            // With three entries there are four buttons: index 2 picks the third, while -1 or 3
            // picks the hidden last one.
            size_t at = s.index >= 0 && static_cast<size_t>(s.index) + 1 < vc.radios.size()
                            ? static_cast<size_t>(s.index)
                            : vc.radios.size() - 1;
            // Activating one button makes GTK release the others of the group, so they are not
            // cleared by hand.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vc.radios[at]), TRUE);
            // Stops before the hidden button, which has no entry in the model to ask about.
            for (size_t e = 0; e + 1 < vc.radios.size(); e++) {
                int usable = dlgpage_entry_enabled(vp->page, rows[i].id, static_cast<int>(e));
                gtk_widget_set_sensitive(vc.radios[e], usable);
            }
            break;
        }
        case DLG_LABEL: {
            // a label the page's functions fill: what they put there, and a
            // label without a text of its own shows it even when empty
            bool own_text = rows[i].text_id || rows[i].text;
            if ((!s.text.empty() || !own_text) && s.text != gtk_label_get_text(GTK_LABEL(vc.widget))) {
                // This sets plain text: an '&' or '_' put there by the page's functions shows as
                // it is and marks no mnemonic.
                gtk_label_set_text(GTK_LABEL(vc.widget), s.text.c_str());
            }
            break;
        }
        case DLG_LIST:
            show_entries(vc, s);
            break;
        case DLG_NUMBER:
        case DLG_THOUSANDTHS:
        case DLG_STRING: {
            GtkWidget *entry = text_entry(vc.widget);
            // While the user types, the model already holds the same text, and setting it again
            // would move the cursor. The text is replaced only when the model differs, for example
            // after a page function corrected it.
            if (s.text != gtk_entry_get_text(GTK_ENTRY(entry))) {
                gtk_entry_set_text(GTK_ENTRY(entry), s.text.c_str());
            }
            break;
        }
        case DLG_TEXT: {
            GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vc.widget));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar *shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            // Compared first so that an unchanged text keeps its scroll position and selection.
            // The copy taken from the buffer must be freed either way.
            if (s.text != shown) {
                gtk_text_buffer_set_text(buffer, s.text.c_str(), -1);
            }
            g_free(shown);
            break;
        }
        default:
            break;
        }
        // disabled controls keep their contents
        gtk_widget_set_sensitive(vc.widget, s.enabled);
        // The label is greyed with its control so that both read as one.
        if (vc.label) {
            gtk_widget_set_sensitive(vc.label, s.enabled);
        }
    }
    vp->syncing--;
}

void dlgview_sync_page(GtkWidget *page_widget)
{
    if (ViewPage *vp = view_of(page_widget)) {
        sync(vp);
    }
}

// --- sheets

namespace {
// The state of one running dialog. It lives on the stack of dlgview_run and the signal handlers
// point to it, so the dialog must be destroyed before that function returns. Without a display the
// widget pointers stay null.
struct SheetRun {
    DlgSheet sheet;
    GtkWidget *dialog = nullptr;
    GtkWidget *notebook = nullptr;
    std::vector<GtkWidget *> page_widgets;
    // Above zero while the code itself builds, switches or destroys the notebook, so
    // on_switch_page does not take that for the user's doing.
    int building = 0;
    int escaped = 0; // Esc asked the dialog to close: a Cancel
    // GTK_RESPONSE_NONE means that nothing was pressed yet; next_response waits for another value
    // and then resets it.
    gint response = GTK_RESPONSE_NONE;
};
} // namespace

static void on_switch_page(GtkNotebook *notebook, GtkWidget *child, guint index, gpointer data)
{
    (void)notebook;
    SheetRun *run = static_cast<SheetRun *>(data);
    if (run->building) {
        return;
    }
    // This order is needed: the select writes the page being left, if it writes then, and reads
    // the new one on its first visit. Only after that does the sync have contents to show.
    dlgsheet_select(&run->sheet, static_cast<int>(index));
    dlgview_sync_page(child);
}

static void on_response(GtkDialog *dialog, gint response, gpointer data)
{
    (void)dialog;
    // Just notes the answer. next_response sees it when the event has been handled, so pages are
    // not written from inside a signal.
    static_cast<SheetRun *>(data)->response = response;
}

static void on_escape(GtkDialog *dialog, gpointer data)
{
    (void)dialog;
    // GTK answers Esc by closing the dialog like the close box, with the same response. This
    // handler runs before that, and the mark tells the two apart.
    static_cast<SheetRun *>(data)->escaped = 1;
}

static void show_current(SheetRun *run)
{
    if (!run->notebook) {
        return;
    }
    // The model has chosen the page already and the notebook merely follows, so the switch must
    // not go back to the model.
    run->building++;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(run->notebook), run->sheet.current);
    run->building--;
    GtkWidget *page_widget = run->page_widgets[static_cast<size_t>(run->sheet.current)];
    dlgview_sync_page(page_widget);
    DlgPage *page = dlgsheet_page(&run->sheet, run->sheet.current);
    GtkWidget *focus = page && page->focus ? dlgview_control_widget(page_widget, page->focus) : nullptr;
    // A widget that cannot take the focus, such as the box of a radio group, is passed over and
    // GTK's choice stands.
    if (focus && gtk_widget_get_can_focus(focus)) {
        gtk_widget_grab_focus(focus);
    }
}

// Needs a sheet opened by dlgsheet_open: the page widgets keep pointers into sheet.pages, so that
// list must not change from here on.
static void build_dialog(SheetRun *run, GtkWidget *parent)
{
    const DlgSheetDesc *desc = run->sheet.desc;
    int tabs = (desc->flags & DLG_SHEET_TABS) != 0;
    GtkWindow *owner = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    run->dialog = gtk_dialog_new_with_buttons(dlgmodel_text(desc->title_id), owner,
                                              static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL
                                                                          | GTK_DIALOG_DESTROY_WITH_PARENT),
                                              nullptr, nullptr);
    GtkDialog *dialog = GTK_DIALOG(run->dialog);
    // the button texts carry GTK's own mnemonic marks
    int ok = !(desc->flags & DLG_SHEET_NO_OK);
    if (ok) {
        gtk_dialog_add_button(dialog, dlgmodel_text(IDS_BUTTON_OK), GTK_RESPONSE_OK);
    }
    gtk_dialog_add_button(dialog, dlgmodel_text(IDS_BUTTON_CANCEL), GTK_RESPONSE_CANCEL);
    if (tabs && !(desc->flags & DLG_SHEET_NO_APPLY)) {
        gtk_dialog_add_button(dialog, dlgmodel_text(IDS_BUTTON_APPLY), GTK_RESPONSE_APPLY);
    }
    // With no OK button the default falls to Cancel, which is present in every sheet.
    gtk_dialog_set_default_response(dialog, ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);

    // The notebook may pick a page by itself while pages are added and shown. Without the guard
    // the model would write and read pages that the user did not select.
    run->building++;
    run->notebook = gtk_notebook_new();
    // A dialog without tabs uses a notebook too, with its tabs and border hidden, so both sorts
    // share the code that follows.
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(run->notebook), tabs);
    gtk_notebook_set_show_border(GTK_NOTEBOOK(run->notebook), tabs);
    for (int i = 0; i < dlgsheet_page_count(&run->sheet); i++) {
        DlgPage *page = dlgsheet_page(&run->sheet, i);
        // a page never shown is never read: its widgets wait empty
        GtkWidget *widget = dlgview_build_page(page, run->dialog);
        run->page_widgets.push_back(widget);
        gtk_notebook_append_page(GTK_NOTEBOOK(run->notebook), widget, gtk_label_new(dlgmodel_text(page->desc->title_id)));
    }
    g_signal_connect(run->notebook, "switch-page", G_CALLBACK(on_switch_page), run);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(dialog)), run->notebook, TRUE, TRUE, 0);
    g_signal_connect(run->dialog, "response", G_CALLBACK(on_response), run);
    g_signal_connect(run->dialog, "close", G_CALLBACK(on_escape), run);
    // the close box answers like a button; the run destroys the dialog itself
    g_signal_connect(run->dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
    gtk_widget_show_all(run->dialog);
    run->building--;
    show_current(run);
}

// What the user pressed next.
static int next_response(SheetRun *run, int *rounds)
{
    if (test_driver) {
        // The driver is asked at most 100 times in one run; the next round answers Cancel, which
        // ends the loop in dlgview_run.
        if ((*rounds)++ >= 100) {
            return DLGVIEW_CANCEL; // a driver that never lets go
        }
        int answer = test_driver(&run->sheet, run->dialog);
        // DLGVIEW_WAIT hands over to the real event loop below, for a driver that works the
        // widgets itself. Without a dialog no event could ever answer, so it counts as Cancel.
        if (answer != DLGVIEW_WAIT || !run->dialog) {
            return answer == DLGVIEW_WAIT ? DLGVIEW_CANCEL : answer;
        }
    } else if (!run->dialog) {
        return DLGVIEW_CANCEL;
    }
    // the modal wait serves the queue one event at a time
    while (run->response == GTK_RESPONSE_NONE && !signals_exit_requested()) {
        // Sleeps until an event comes. If the program is asked to exit, the loop ends with no
        // response, which the switch below turns into Cancel.
        gtk_main_iteration_do(TRUE);
    }
    gint response = run->response;
    // Both marks are cleared before returning, or the next round, after an Apply or a refused OK,
    // would find the old answer and not wait.
    run->response = GTK_RESPONSE_NONE;
    int escaped = run->escaped;
    run->escaped = 0;
    switch (response) {
    case GTK_RESPONSE_OK:
        return DLGVIEW_OK;
    case GTK_RESPONSE_APPLY:
        return DLGVIEW_APPLY;
    case GTK_RESPONSE_DELETE_EVENT:
        return escaped ? DLGVIEW_CANCEL : DLGVIEW_CLOSE;
    // Takes in the Cancel button, the end of a page's own action and an exit request.
    default:
        return DLGVIEW_CANCEL;
    }
}

int dlgview_run(const DlgSheetDesc *desc, GtkWidget *parent)
{
    int gui = mainwin_gui_active() && gdk_display_get_default();
    // With neither a display nor a driver nobody could answer, so the call returns as if not
    // accepted and no page is read.
    if (!gui && !test_driver) {
        return 0;
    }
    vsync_suspend_speed_eval();
    SheetRun run;
    if (gui) {
        fullscreen_dialog_begin(parent);
    }
    // the pages read when first shown, not before
    dlgsheet_open(&run.sheet, desc);
    if (gui) {
        // Comes after the sheet is opened, so the pages exist at their final addresses and the
        // front page has been read when its widgets are first filled.
        build_dialog(&run, parent);
    }
    int result = 0;
    int rounds = 0;
    GtkWidget *outer = active_dialog; // a dialog opened from a dialog
    active_dialog = run.dialog;
    for (;;) {
        int answer = next_response(&run, &rounds);
        // Tested before the answer is looked at, because a page's own end arrives as Cancel and
        // would otherwise run the cancelled functions. The result stays 0.
        if (dlgsheet_ended(&run.sheet)) {
            break; // a page's action ended it, having done its part
        }
        // A driver may answer OK even where the sheet has no such button.
        if (answer == DLGVIEW_OK && (desc->flags & DLG_SHEET_NO_OK)) {
            answer = DLGVIEW_CANCEL;
        }
        if (answer == DLGVIEW_CLOSE) {
            if (desc->flags & DLG_SHEET_CLOSE_WRITES) {
                // The result of the run stays 0 here, even when the pages were written. That is
                // the answer for OK alone.
                dlgsheet_apply(&run.sheet); // ends even when a page refused
            }
            break;
        }
        if (answer == DLGVIEW_CANCEL) {
            dlgsheet_cancel(&run.sheet);
            break;
        }
        if (answer == DLGVIEW_OK || answer == DLGVIEW_APPLY) {
            if (dlgsheet_apply(&run.sheet) != 0) {
                show_current(&run); // the refusing page stays in front
                continue;
            }
            if (answer == DLGVIEW_APPLY) {
                // The dialog stays open with result still 0, so Apply followed by Cancel returns 0
                // although settings were written.
                continue;
            }
            result = 1;
        }
        break;
    }
    active_dialog = outer;
    dlgsheet_close(&run.sheet);
    if (run.dialog) {
        // GTK removes the pages one by one and may switch to another each time. With the guard
        // this neither writes nor reads a page, nor moves the page just remembered.
        run.building++; // the notebook's pages go: no page switches now
        gtk_widget_destroy(run.dialog);
        // run.dialog is set exactly when there is a display, so this call pairs with
        // fullscreen_dialog_begin above.
        fullscreen_dialog_end(parent);
    }
    vsync_suspend_speed_eval();
    return result;
}


GtkWidget *dlgview_notebook(GtkWidget *dialog)
{
    if (!dialog) {
        return nullptr;
    }
    // The notebook is found by its type among the direct children of the content area, where
    // build_dialog packed it. The argument must be a GtkDialog.
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GList *children = gtk_container_get_children(GTK_CONTAINER(content));
    GtkWidget *found = nullptr;
    for (GList *c = children; c; c = c->next) {
        if (GTK_IS_NOTEBOOK(c->data)) {
            found = GTK_WIDGET(c->data);
        }
    }
    // Frees the list alone; the widgets in it still belong to the dialog.
    g_list_free(children);
    return found;
}
