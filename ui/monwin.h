/*
 * The monitor windows: the monitor frame (menu, toolbar and the console as
 * its client area) and the disassembly and register windows as tool windows
 * of it, with their placement kept in "MonitorDimensions".
 */
#pragma once

// Makes the windows the monitor's front end when a desktop window runs
// and standard input is no terminal.
void monwin_install(void);
void monwin_notify_leave(void);
