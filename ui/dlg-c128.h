/*
 * The C128 settings sheet (command 267): the machine type (the keyboard and
 * character set variant) and the internal and external function ROMs.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum {
    DLGC128_MACHINE_TYPE = 369,
    DLGC128_INTERNAL_ON = 370,
    DLGC128_INTERNAL_NAME = 371,
    DLGC128_INTERNAL_BROWSE = 372,
    DLGC128_EXTERNAL_ON = 373,
    DLGC128_EXTERNAL_NAME = 374,
    DLGC128_EXTERNAL_BROWSE = 375,
    DLGC128_INTERNAL_GROUP = 376,
    DLGC128_EXTERNAL_GROUP = 377,
};

// 1 when OK ended the sheet.
int dlg_c128_settings(GtkWidget *window);
