/*
 * The datasette settings dialog (command 236): whether the datasette resets
 * with the CPU, the extra delay at each trigger and the delay a zero gap
 * stands for.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DATASETTEDLG_RESET_WITH_CPU = 253,
    DATASETTEDLG_SPEED_TUNING = 254,
    DATASETTEDLG_ZERO_GAP_DELAY = 255,
};

extern const DlgSheetDesc datasettedlg_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_datasette_settings(GtkWidget *window);
