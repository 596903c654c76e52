/*
 * Console windows (the monitor's text console): a ConsoleModel drawn in a
 * GTK drawing area in a monospace font. A console is known by its name; its
 * text, history and log outlive its widget.
 */
#pragma once

#include "monitor/mon-output.h"

typedef struct _GtkWidget GtkWidget;

int conwin_register_class(void);
void conwin_close_all(void);

// Called after the visible size changed (columns and rows are set).
using ConwinResizeFn = void (*)(Console *console);

// The console of that name with a new widget (the caller packs it).
Console *conwin_open(const char *name, GtkWidget **widget, ConwinResizeFn on_resize);
// Destroys the widget; a waiting conwin_read_line returns null.
void conwin_close(Console *console);
GtkWidget *conwin_widget(Console *console);
// Lets the console be made smaller than its size at creation.
void conwin_release_size(Console *console);
// 0, or -1 when Esc was pressed since the last line or the last -1.
int conwin_printf(Console *console, const char *format, ...) NUBO_PRINTF(2, 3);
// A heap line, or null when the widget went away meanwhile.
char *conwin_read_line(Console *console, const char *prompt);
// Ends a wait of conwin_read_line (a line was handed in elsewhere).
void conwin_end_wait(Console *console);
// Width and height in pixels of one character cell.
void conwin_cell_size(int *width, int *height);
