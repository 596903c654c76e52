/* The host-directory drive (units 8 to 11 reading and writing host files). */
#pragma once

int fsdevice_resources_init(void);
void fsdevice_resources_shutdown(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_init(void);
void fsdevice_shutdown(void);
