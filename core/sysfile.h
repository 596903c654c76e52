/*
 * System-file locator: finds ROM images, keymaps, palettes and the like along
 * the search path of the setting "Directory", where "$$" stands for the
 * program's own folders of the machine, the drives and the printers.
 *
 * The environment variable NUBO_FALLBACK_DIRECTORY names folders searched
 * after that path; it is no setting, so it is never saved. Relative folders
 * in "Directory" are made absolute when it is set, in the stored value too.
 */
#pragma once

#include <cstdio>

constexpr const char *SYSFILE_FALLBACK_VARIABLE = "NUBO_FALLBACK_DIRECTORY";

int sysfile_init(const char *machine_name);
int sysfile_resources_init(void);
void sysfile_resources_shutdown(void);
int sysfile_cmdline_options_init(void);
void sysfile_shutdown(void);

int sysfile_set_search_path(const char *value, void *param);
// The search path built from "Directory" and the fallback folders (absolute
// folders separated by ":").
const char *sysfile_search_path(void);

FILE *sysfile_open(const char *name, char **complete_path, const char *mode);
int sysfile_load(const char *name, unsigned char *dest, int minsize, int maxsize);
