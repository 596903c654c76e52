/*
 * Placeholders of the parts of the user interface that are not built yet:
 * the console windows and the window canvas's options.
 */
#include "ui/c128ui.h"
#include "ui/conwin.h"

// --- console windows

int conwin_register_class(void) { return 0; }
void conwin_close_all(void) {}

int ddcanvas_cmdline_options_init(void) { return 0; }
