/*
 * The RAM settings dialog (command 259): the power-up pattern of the RAM,
 * set at once from its lists with a live preview; Cancel sets it back.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum {
    DLGRAM_START_VALUE = 350,
    DLGRAM_VALUE_INVERT = 351,
    DLGRAM_PATTERN_INVERT = 352,
    DLGRAM_PREVIEW = 353,
    DLGRAM_GROUP = 354,
};

// 1 when OK ended it.
int dlg_ram_settings(GtkWidget *window);
