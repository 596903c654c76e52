/*
 * The read-only text dialog: a caption over a scrolled, read-only text (the
 * command-line option list, help texts), with OK and Cancel.
 *
 * Without a display the caption and the text go to stderr and the dialog
 * answers OK.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum { TEXTDLG_OK = 1, TEXTDLG_CANCEL = 2 };

// TEXTDLG_OK, or TEXTDLG_CANCEL for Cancel and closing.
int textdlg_show(GtkWidget *owner, const char *title, const char *caption, const char *text);
// The command-line options, under "Command line options".
int textdlg_show_options(GtkWidget *owner);

// --- test seam: answers without showing (null: show it)
using TextdlgAnswerFn = int (*)(const char *title, const char *caption, const char *text);
void textdlg_set_test_answer(TextdlgAnswerFn answer);
