/*
 * The one-line input dialog: a caption, an entry with the request's text,
 * OK and Cancel. Texts of any length (std::string in and out).
 *
 * Without a display the caption goes to stderr and the dialog answers
 * Cancel: the text stays as it was.
 */
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

struct InputdlgRequest {
    GtkWidget *owner;   // may be null
    const char *title;
    const char *caption; // above the entry; may be null
    std::string text;    // in: shown in the entry; out: the typed text after OK
    int result;          // 1 after OK, else 0
};

// Runs the dialog; returns request->result.
int inputdlg_show(InputdlgRequest *request);

// --- test seam: answers without showing (null: show it); the answer sets
// request->text and returns 1 for OK, 0 for Cancel
using InputdlgAnswerFn = int (*)(InputdlgRequest *request);
void inputdlg_set_test_answer(InputdlgAnswerFn answer);
