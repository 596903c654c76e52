/* The keyboard matrix, host key events and keymaps. */
#pragma once

// Opens the "Keyboard" log and loads the active keymap; the result is that load's.
int kbd_init(void);
void kbd_shutdown(void);
