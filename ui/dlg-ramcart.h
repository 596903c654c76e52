/*
 * The RAMCART settings dialog (command 227): the unit on or off, read-only,
 * its size and its image file.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DLGRAMCART_ENABLE = 286,
    DLGRAMCART_SIZE = 288,
    DLGRAMCART_FILE = 290,
    DLGRAMCART_BROWSE = 291,
    DLGRAMCART_READ_ONLY = 292,
};

extern const DlgSheetDesc dlgramcart_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_ramcart_settings(GtkWidget *window);
