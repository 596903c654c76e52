/* Disk image access (D64, D71, D81, G64 ...). */
#pragma once

int diskimage_resources_init(void);
int diskimage_cmdline_options_init(void);
void diskimage_init(void);
