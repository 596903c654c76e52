/* The C128's part of the emulator window: its menus and the full-screen option. */
#pragma once

// Sets up the C128's menus and command handler.
void c128ui_init(void);
int ddcanvas_cmdline_options_init(void);
