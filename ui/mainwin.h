/* The emulator's main window. */
#pragma once

int mainwin_init(int *argc, char **argv);
int mainwin_init_late(void);
int mainwin_resources_init(void);
void mainwin_resources_shutdown(void);
int mainwin_cmdline_options_init(void);
void mainwin_pump_one(void);
