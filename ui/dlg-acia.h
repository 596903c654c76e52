/*
 * The ACIA settings dialog (command 273): the cartridge on or off, the
 * RS-232 device it works on, its interrupt and its mode. A machine offers
 * the controls it has; the C128 has no choice of location.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DLGACIA_ENABLE = 563,
    DLGACIA_DEVICE = 565,
    DLGACIA_LOCATION = 567,
    DLGACIA_INTERRUPT = 569,
    DLGACIA_MODE = 571,
};

extern const DlgSheetDesc dlgacia_sheet;

// Runs the dialog modally over window with the controls offered (each 0 or
// 1); 1 when OK wrote the settings. The menu's command 273 offers (1, 0, 1, 1).
int dlg_acia_settings(GtkWidget *window, int enable_offered, int location_offered, int interrupt_offered,
                      int mode_offered);
