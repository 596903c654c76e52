/*
 * Layout of dialog controls after their texts were translated: a control's
 * text measured in its own font (Pango), widths fitted to texts, controls
 * moved to a column. Controls are named by id within their dialog
 * (dlglayout_register); those placed in a GtkFixed are moved there, the
 * others only get their width as a size request.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum { DLGLAYOUT_KIND_TEXT = 0, DLGLAYOUT_KIND_CHECK = 1, DLGLAYOUT_KIND_TITLE = -1 };
// Room a check box or radio button needs for its mark.
enum { DLGLAYOUT_CHECK_EXTRA = 20 };

// A list of controls, ended by id 0.
struct DlglayoutItem {
    int id;
    int kind; // DLGLAYOUT_KIND_CHECK adds room for the mark
};
// A list of texts, ended by a row whose id and string id are both 0.
struct DlglayoutText {
    int id;
    int string_id; // an id of the per-language string tables (langres_string)
    int kind;      // DLGLAYOUT_KIND_TITLE: the dialog's title; DLGLAYOUT_KIND_TEXT: the control's text
};

// Names control by id in dialog; null when the id has no control.
void dlglayout_register(GtkWidget *dialog, int id, GtkWidget *control);
GtkWidget *dlglayout_control(GtkWidget *dialog, int id);

// The text of a label, button, check box or entry and its pixel size in the
// control's font; 0, or -1 with both 0 for a control without a text.
int dlglayout_text_extent(GtkWidget *control, int *width, int *height);
// The widest text (+20 for kind 1) and the sum of the text heights; both 0
// for an empty list; nothing happens when a result pointer is null.
void dlglayout_measure(GtkWidget *dialog, const DlglayoutItem *items, int *max_width, int *total_height);
// Each control gets its text's width (+20 for kind 1) and is moved to x,
// keeping its top and height.
void dlglayout_resize_at(GtkWidget *dialog, const DlglayoutItem *items, int x);
// Each control is moved to x, keeping its top and size.
void dlglayout_move_to(GtkWidget *dialog, const DlglayoutItem *items, int x);
// Each control gets its text's width (+20 for kind 1), keeping position and height.
void dlglayout_resize_in_place(GtkWidget *dialog, const DlglayoutItem *items);
// The per-language texts of the title and the controls; other kinds are skipped.
void dlglayout_set_texts(GtkWidget *dialog, const DlglayoutText *texts);

// A Windows text with "&" before its access key as a GTK mnemonic ("_").
char *dlglayout_mnemonic(const char *text);
