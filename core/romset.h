/*
 * ROM sets: named choices of the ROM image files of the machine and its
 * drives.
 *
 * A ROM set file (".yrs") holds settings lines; a ROM set archive (".yra")
 * holds several named sets, each a name, "{", one tab-indented settings line
 * per ROM and "}", lines ending in CR LF. The archive lives in memory and an
 * entry of it is applied by name. Which ROM settings a file holds is said by
 * the integer setting "Romset" followed by the setting's name.
 */
#pragma once

int romset_resources_init(void);
void romset_resources_shutdown(void);
void romset_init(void);

// 0, 1 when a line was invalid (the others were applied), -1 when the file
// cannot be opened. Found along the system-file search path.
int romset_file_load(const char *name);
// Saves the settings of the null-terminated list whose "Romset" flag is set;
// ".yrs" is added to the name unless it ends in it.
int romset_file_save(const char *name, const char *const *resource_list);
// The same settings as lines ending in CR LF (heap text).
char *romset_file_list_text(const char *const *resource_list);

int romset_archive_load(const char *name, int select_first);
int romset_archive_save(const char *name);
// The whole archive in the file's layout (heap text).
char *romset_archive_text(void);
int romset_archive_select(const char *name);
int romset_archive_item_create(const char *name, const char *const *resource_list);
int romset_archive_item_delete(const char *name);
int romset_archive_count(void);
const char *romset_archive_item_name(int index);
// Empties the in-memory archive.
void romset_archive_clear(void);
