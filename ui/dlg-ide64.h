/*
 * The IDE64 settings dialog (command 272): the hard disk image and its
 * geometry, autodetected or chosen, with the size it gives.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DLGIDE64_BROWSE = 497,
    DLGIDE64_IMAGE = 498,
    DLGIDE64_AUTODETECT = 499,
    DLGIDE64_GEOMETRY = 500,
    DLGIDE64_CYLINDERS = 502,
    DLGIDE64_HEADS = 504,
    DLGIDE64_SECTORS = 506,
    DLGIDE64_SIZE = 507,
};

extern const DlgSheetDesc dlgide64_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_ide64_settings(GtkWidget *window);
