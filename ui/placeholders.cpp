/*
 * Placeholders of the parts of the user interface that are not built yet:
 * the console windows, the host joysticks and the window canvas's options.
 */
#include "ui/c128ui.h"
#include "ui/conwin.h"
#include "ui/hostjoy.h"

// --- console windows, host joysticks

int conwin_register_class(void) { return 0; }
void conwin_close_all(void) {}

int hostjoy_init(void) { return 0; }
int hostjoy_cmdline_options_init(void) { return 0; }
void hostjoy_shutdown(void) {}

int ddcanvas_cmdline_options_init(void) { return 0; }
