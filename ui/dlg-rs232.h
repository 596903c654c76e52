/*
 * The RS-232 devices dialog (command 275): the names of the four host
 * devices ("RsDevice1" to "RsDevice4") the ACIA and the user-port RS-232
 * open. While those settings are not registered the page is disabled and
 * says why.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum {
    DLGRS232_DEVICE1 = 577, // 577 .. 580
    DLGRS232_REASON = 581,
};

// 1 when OK ended it.
int dlg_rs232_settings(GtkWidget *window);
