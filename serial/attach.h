/* The attach layer: disk images and host directories on units 8 to 11. */
#pragma once

int attach_resources_init(void);
int attach_cmdline_options_init(void);
void attach_init(void);
// 0 or a negative value.
int attach_disk_image(int unit, const char *name);
void attach_detach_all_at_shutdown(void);
void attach_shutdown(void);
