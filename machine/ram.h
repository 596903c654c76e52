/* The RAM power-up pattern and its settings. */
#pragma once

int ram_resources_register(void);
int ram_cmdline_options_register(void);
