/*
 * The REU settings dialog (command 225): the unit on or off, its size and
 * its image file.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum { DLGREU_ENABLE = 276, DLGREU_SIZE = 278, DLGREU_FILE = 280, DLGREU_BROWSE = 281 };

extern const DlgSheetDesc dlgreu_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_reu_settings(GtkWidget *window);
