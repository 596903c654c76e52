/*
 * The MMC64 settings dialog (command 228): the unit on or off, the BIOS
 * revision, flash jumper and file, and the card image.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DLGMMC64_ENABLE = 293,
    DLGMMC64_REVISION = 295,
    DLGMMC64_FLASH_JUMPER = 296,
    DLGMMC64_SAVE_BIOS = 297,
    DLGMMC64_BIOS_FILE = 299,
    DLGMMC64_BIOS_BROWSE = 300,
    DLGMMC64_READ_ONLY = 301,
    DLGMMC64_IMAGE_FILE = 303,
    DLGMMC64_IMAGE_BROWSE = 304,
};

extern const DlgSheetDesc dlgmmc64_sheet;

// Runs the dialog modally over window; 1 when OK wrote the settings.
int dlg_mmc64_settings(GtkWidget *window);
