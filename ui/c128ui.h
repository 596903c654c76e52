/* The C128's part of the emulator window: its menu tables, command hook and canvases. */
#pragma once

typedef struct _GtkWidget GtkWidget;
struct VideoCanvas;

// Registers the C128's toggle and radio tables and its command hook.
void c128ui_init(void);
void c128ui_command(int command, GtkWidget *window);
// The canvas of the VIC-IIe (0) and of the VDC (1), null when not made.
VideoCanvas *c128ui_canvas(int index);
int ddcanvas_cmdline_options_init(void);
