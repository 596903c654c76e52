/*
 * The Ethernet settings dialog (command 260): the CS8900a cartridge off, as
 * a TFE or as an RR-Net, and the host's network interface it uses.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

enum {
    DLGETH_MODE = 355,
    DLGETH_INTERFACE = 357,
    DLGETH_ADAPTER_NAME = 358,
    DLGETH_ADAPTER_DESCRIPTION = 359,
};

extern const DlgSheetDesc dlgeth_sheet;

// Where the host's adapters come from: the cartridge's own enumeration
// (tfe_enumadapter_*) unless a test puts another in its place (null: back).
struct DlgethAdapters {
    int (*open)(void);
    int (*next)(char **name, char **description);
    int (*close)(void);
};
void dlgeth_set_adapter_source(const DlgethAdapters *source);

// Runs the dialog modally over window; 1 when OK wrote the settings.
// Without packet capture it says so and writes nothing.
int dlg_ethernet_settings(GtkWidget *window);
