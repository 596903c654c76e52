/*
 * The monitor windows: the monitor frame (menu, toolbar and the console as
 * its client area) and the disassembly and register windows as tool windows
 * of it, with their placement kept in "MonitorDimensions".
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

// Makes the windows the monitor's front end when a desktop window runs
// and standard input is no terminal.
void monwin_install(void);
void monwin_notify_leave(void);
// Test views: the frame (null while closed) and the owned windows.
GtkWidget *monwin_frame(void);
