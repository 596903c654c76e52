/*
 * Fliplists: per-unit rings of disk image names (units 8 to 11) to step
 * through, saved to and loaded from ".yfl" text files.
 */
#pragma once

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_free_current_name(void);
void fliplist_shutdown(void);

void fliplist_set_current(unsigned int unit, const char *name);
void fliplist_add_current_image(unsigned int unit);
void fliplist_remove_image(unsigned int unit, const char *name);
void fliplist_attach_next(unsigned int unit, int direction);
void fliplist_clear(unsigned int unit);
// unit -1: all units. 0 or -1.
int fliplist_save_file(int unit, const char *name);
int fliplist_load_file(int unit, const char *name, int attach);
void fliplist_show(unsigned int unit);
int fliplist_set_name(const char *name, void *param);

// For the menus and tests: the name of the head entry, null for an empty
// ring; and the entry count steps away along the next links.
const char *fliplist_get_head(unsigned int unit);
const char *fliplist_get_next(unsigned int unit, unsigned int steps);
unsigned int fliplist_count(unsigned int unit);
