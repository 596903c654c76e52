/*
 * Placeholders of the parts of the user interface that are not built yet:
 * the console windows.
 */
#include "ui/conwin.h"

// --- console windows

int conwin_register_class(void) { return 0; }
void conwin_close_all(void) {}
