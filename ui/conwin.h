/* Console windows (the monitor's text console). */
#pragma once

int conwin_register_class(void);
void conwin_close_all(void);
