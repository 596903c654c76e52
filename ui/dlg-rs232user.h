/*
 * The RS-232 user port settings dialog (command 274): the interface on or
 * off, the RS-232 device it works on and its baud rate.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum { DLGRSUSER_ENABLE = 572, DLGRSUSER_DEVICE = 574, DLGRSUSER_BAUD = 576 };

extern const DlgSheetDesc dlgrsuser_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_rs232_userport_settings(GtkWidget *window);
