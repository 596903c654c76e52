/*
 * The settings dialogs on GTK 3: a model sheet (dlgmodel) shown as a
 * GtkDialog with a GtkNotebook of its pages (a dialog of one page without
 * tabs), OK and Cancel, and Apply for a property sheet. The dialog is modal
 * over the emulator window and its wait serves the one event queue as the
 * message boxes do; the user's actions go to the model, and the controls
 * show what the model holds after each of them.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum DlgViewResponse {
    DLGVIEW_WAIT = 0, // (test driver) wait for the dialog's own buttons
    DLGVIEW_OK = 1,
    DLGVIEW_CANCEL = 2,
    DLGVIEW_APPLY = 3,
    DLGVIEW_CLOSE = 4, // the close box (Esc is Cancel)
};

// Runs the sheet modally over parent. 1 when OK ended it (the settings
// written), 0 when it was cancelled or closed. Without a display (and
// without a test driver) nothing is shown and nothing written: 0.
int dlgview_run(const DlgSheetDesc *desc, GtkWidget *parent);

// The innermost settings dialog on screen (null when none): the owner of
// the selectors and boxes a page's own actions open.
GtkWidget *dlgview_active_dialog(void);

// One page's controls in a grid (a settings page, or the extra widget of a
// file selector). The page must outlive the widget; the controls show the
// model once the page is created. dialog: the window browse buttons open
// over (may be null).
GtkWidget *dlgview_build_page(DlgPage *page, GtkWidget *dialog);
// The controls of a built page show what its model holds.
void dlgview_sync_page(GtkWidget *page_widget);
// The widget of control id in a built page (a radio group's box), or null.
GtkWidget *dlgview_control_widget(GtkWidget *page_widget, int id);

// --- test seam: stands in for the user of every sheet dlgview_run shows.
// Called once the dialog is up (dialog null without a display) and again
// after an OK or Apply that a page refused; the answer is what the user
// pressed (DLGVIEW_WAIT: the driver queued clicks on the dialog itself).
using DlgViewDriver = int (*)(DlgSheet *sheet, GtkWidget *dialog);
void dlgview_set_test_driver(DlgViewDriver driver);
// The notebook of the sheet on screen (null when none): for drivers.
GtkWidget *dlgview_notebook(GtkWidget *dialog);
