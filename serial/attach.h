/* The attach layer: disk images and host directories on units 8 to 11. */
#pragma once

int attach_resources_init(void);
int attach_cmdline_options_init(void);
void attach_init(void);
// 0 or a negative value.
int attach_disk_image(int unit, const char *name);
void attach_detach_all_at_shutdown(void);
void attach_shutdown(void);

struct Vdrive;
// The virtual drive of units 8 to 11; null, with "Wrong unit for vdrive",
// for any other unit.
Vdrive *attach_get_vdrive(unsigned int unit);
// The value of "FileSystemDevice8" .. "FileSystemDevice11"; -1 for others.
int attach_get_device_type(unsigned int unit);
