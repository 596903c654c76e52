/* Fliplists: per-unit lists of disk images to step through. */
#pragma once

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_free_current_name(void);
void fliplist_shutdown(void);
