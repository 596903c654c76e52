/* The attach layer: disk images and host directories on units 8 to 11. */
#pragma once

#include <cstdint>
#include <string>

int attach_resources_init(void);
int attach_cmdline_options_init(void);
void attach_init(void);
// 0 or a negative value; refused while event history plays back; with
// netplay connected the request goes to the peer first.
int attach_disk_image(int unit, const char *name);
// Unit -1 detaches 8 to 11.
int attach_detach_disk_image(int unit);
// Event history's replay: a name attaches, an empty one detaches.
void attach_event_playback(unsigned int unit, const char *name);
void attach_detach_all_at_shutdown(void);
void attach_shutdown(void);

struct Vdrive;
// The virtual drive of units 8 to 11; null, with "Wrong unit for vdrive",
// for any other unit.
Vdrive *attach_get_vdrive(unsigned int unit);
// The value of "FileSystemDevice8" .. "FileSystemDevice11"; -1 for others.
int attach_get_device_type(unsigned int unit);
// The file of the attached image, or null.
const char *attach_get_disk_image_name(unsigned int unit);
// 1 when something serves the unit on the bus: its true drive with its ROM,
// the virtual drive through the KERNAL's traps, or the host's line-level
// device ("IECDevice8" .. "IECDevice11").
int attach_unit_has_drive(unsigned int unit);
// What the user is told when an image goes to a unit nothing serves.
std::string attach_no_drive_text(unsigned int unit);
int attach_read_disk_id(unsigned int unit, uint8_t *id);
int attach_write_disk_id(unsigned int unit, const uint8_t *id);
