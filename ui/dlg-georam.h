/*
 * The GEORAM settings dialog (command 226): the unit on or off, its size
 * and its image file.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum { DLGGEORAM_ENABLE = 282, DLGGEORAM_SIZE = 283, DLGGEORAM_FILE = 284, DLGGEORAM_BROWSE = 285 };

extern const DlgSheetDesc dlggeoram_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_georam_settings(GtkWidget *window);
