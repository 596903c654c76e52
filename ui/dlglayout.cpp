/*
 * Layout of dialog controls after their texts were translated.
 */
#include "ui/dlglayout.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "core/lib.h"
#include "core/translate.h"
#include "ui/langres.h"

// Finds dialog controls by number and fits their widths, positions and texts to the current
// language. The link from id to widget is kept as data on the dialog object itself, under a string
// key made from the id, so controls must be registered before the list functions can reach them;
// ids without a widget are skipped. Widths come from the text a control holds at that moment, so
// dlglayout_set_texts has to run before measuring or resizing.
static std::string id_key(int id) { return "nubo-control-" + std::to_string(id); }

// The dialog stores the bare pointer and takes no reference to the control. Registering an id
// again replaces the earlier widget, and a null control removes the entry.
void dlglayout_register(GtkWidget *dialog, int id, GtkWidget *control)
{
    if (dialog && id != 0) {
        g_object_set_data(G_OBJECT(dialog), id_key(id).c_str(), control);
    }
}

GtkWidget *dlglayout_control(GtkWidget *dialog, int id)
{
    if (!dialog || id == 0) {
        return nullptr;
    }
    return static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(dialog), id_key(id).c_str()));
}

// Turns "&Save && e_xit" into "_Save & e__xit": underscores are doubled because GTK would take a
// single one as an access key mark. A null text gives an empty string. The caller owns the result
// and releases it with mem_free.
char *dlglayout_mnemonic(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        // The pair has to be tested before the single ampersand, or "&&" would become two access
        // key marks.
        if (*p == '&' && p[1] == '&') {
            out += '&';
            p++;
        } else if (*p == '&') {
            out += '_';
        } else if (*p == '_') {
            out += "__";
        } else {
            out += *p;
        }
    }
    return str_dup(out.c_str());
}

// The widget that draws a control's text: a button's or check box's label
// child, else the control itself.
static GtkWidget *text_widget(GtkWidget *control)
{
    // Check boxes and radio buttons derive from GtkButton, so this test covers them too.
    if (GTK_IS_BUTTON(control)) {
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(control));
        if (child && GTK_IS_LABEL(child)) {
            return child;
        }
    }
    return control;
}

// The returned text belongs to the widget and must not be freed. A label gives its text without
// mnemonic underscores, so these do not widen the measurement. The button case is reached only
// when the button's child is not a label.
static const char *text_of(GtkWidget *control)
{
    GtkWidget *w = text_widget(control);
    if (GTK_IS_LABEL(w)) {
        return gtk_label_get_text(GTK_LABEL(w));
    }
    if (GTK_IS_BUTTON(w)) {
        return gtk_button_get_label(GTK_BUTTON(w));
    }
    if (GTK_IS_ENTRY(w)) {
        return gtk_entry_get_text(GTK_ENTRY(w));
    }
    return nullptr;
}

int dlglayout_text_extent(GtkWidget *control, int *width, int *height)
{
    int w = 0, h = 0;
    const char *text = control ? text_of(control) : nullptr;
    int result = -1;
    if (text) {
        PangoLayout *layout = gtk_widget_create_pango_layout(text_widget(control), text);
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        result = 0;
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    return result;
}

// A control without a text measures 0, so it gets width 0, or 20 as a check box. A check box whose
// text is 80 pixels wide gets 100.
static int fitted_width(GtkWidget *control, int kind)
{
    int w = 0;
    dlglayout_text_extent(control, &w, nullptr);
    return w + (kind == DLGLAYOUT_KIND_CHECK ? DLGLAYOUT_CHECK_EXTRA : 0);
}

void dlglayout_measure(GtkWidget *dialog, const DlglayoutItem *items, int *max_width, int *total_height)
{
    if (!max_width || !total_height) {
        return;
    }
    *max_width = 0;
    *total_height = 0;
    for (const DlglayoutItem *item = items; item && item->id != 0; item++) {
        GtkWidget *control = dlglayout_control(dialog, item->id);
        if (!control) {
            continue;
        }
        int w = 0, h = 0;
        dlglayout_text_extent(control, &w, &h);
        // The mark's room is added before the comparison, so a check box with a 90 pixel text
        // counts as 110 and wins over a plain text of 100.
        w += item->kind == DLGLAYOUT_KIND_CHECK ? DLGLAYOUT_CHECK_EXTRA : 0;
        if (w > *max_width) {
            *max_width = w;
        }
        *total_height += h;
    }
}

// The height a control keeps: its own request, else its natural height.
static int kept_height(GtkWidget *control)
{
    int h = -1;
    // Without a height request this yields -1, and passing -1 back to gtk_widget_set_size_request
    // leaves the height to GTK.
    gtk_widget_get_size_request(control, nullptr, &h);
    return h;
}

static void move_x(GtkWidget *control, int x)
{
    GtkWidget *parent = gtk_widget_get_parent(control);
    // Only a GtkFixed places its children by coordinates. The current y is read back first because
    // gtk_fixed_move sets both.
    if (parent && GTK_IS_FIXED(parent)) {
        int y = 0;
        gtk_container_child_get(GTK_CONTAINER(parent), control, "y", &y, nullptr);
        gtk_fixed_move(GTK_FIXED(parent), control, x, y);
    }
}

void dlglayout_resize_at(GtkWidget *dialog, const DlglayoutItem *items, int x)
{
    for (const DlglayoutItem *item = items; item && item->id != 0; item++) {
        GtkWidget *control = dlglayout_control(dialog, item->id);
        if (control) {
            gtk_widget_set_size_request(control, fitted_width(control, item->kind), kept_height(control));
            move_x(control, x);
        }
    }
}

void dlglayout_move_to(GtkWidget *dialog, const DlglayoutItem *items, int x)
{
    for (const DlglayoutItem *item = items; item && item->id != 0; item++) {
        GtkWidget *control = dlglayout_control(dialog, item->id);
        if (control) {
            move_x(control, x);
        }
    }
}

void dlglayout_resize_in_place(GtkWidget *dialog, const DlglayoutItem *items)
{
    for (const DlglayoutItem *item = items; item && item->id != 0; item++) {
        GtkWidget *control = dlglayout_control(dialog, item->id);
        if (control) {
            gtk_widget_set_size_request(control, fitted_width(control, item->kind), kept_height(control));
        }
    }
}

// Buttons and labels get the converted text with its access key; an entry has no mnemonics and
// takes the text as it is. The converted copy is freed here, after the widget has made its own.
static void set_control_text(GtkWidget *control, const char *text)
{
    char *label = dlglayout_mnemonic(text);
    if (GTK_IS_BUTTON(control)) {
        gtk_button_set_label(GTK_BUTTON(control), label);
        gtk_button_set_use_underline(GTK_BUTTON(control), TRUE);
    } else if (GTK_IS_LABEL(control)) {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(control), label);
    } else if (GTK_IS_ENTRY(control)) {
        gtk_entry_set_text(GTK_ENTRY(control), text);
    }
    mem_free(label);
}

void dlglayout_set_texts(GtkWidget *dialog, const DlglayoutText *texts)
{
    // A row with id 0 does not end the list while its string id is set, so a title row needs no
    // control id.
    for (const DlglayoutText *t = texts; t && (t->id != 0 || t->string_id != 0); t++) {
        const char *text = langres_string(t->string_id);
        if (!text) {
            text = "";
        }
        if (t->kind == DLGLAYOUT_KIND_TITLE) {
            // For a widget outside a window, gtk_widget_get_toplevel returns the topmost ancestor
            // it finds, hence the window test before the title is set.
            GtkWidget *top = dialog ? gtk_widget_get_toplevel(dialog) : nullptr;
            if (top && GTK_IS_WINDOW(top)) {
                std::string plain;
                for (const char *p = text; *p; p++) {
                    // A window title has no access key, so a single ampersand is dropped and a
                    // pair leaves one: "&Sound && SID" becomes "Sound & SID".
                    if (*p != '&' || p[1] == '&') {
                        plain += *p;
                    }
                    if (*p == '&' && p[1] == '&') {
                        p++;
                    }
                }
                gtk_window_set_title(GTK_WINDOW(top), plain.c_str());
            }
        } else if (t->kind == DLGLAYOUT_KIND_TEXT) {
            GtkWidget *control = dlglayout_control(dialog, t->id);
            if (control) {
                set_control_text(control, text);
            }
        }
    }
}
