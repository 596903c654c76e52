/*
 * The DIGIMAX settings dialog (command 325): the sound cartridge on or off
 * and where its registers are (the user port, or a page of I/O1 or I/O2).
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum { DLGDIGIMAX_ENABLE = 701, DLGDIGIMAX_BASE = 703 };

extern const DlgSheetDesc dlgdigimax_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_digimax_settings(GtkWidget *window);
