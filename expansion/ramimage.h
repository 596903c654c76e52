/*
 * Image files of the RAM expansions (REU, GEORAM, RAMCART): the raw RAM,
 * exactly the unit's size, no header. An existing file of another size is
 * never touched; a save goes to a temporary file renamed over the image, so
 * a crash or a full disk never leaves half an image behind.
 *
 * The three units also share their life cycle: switched on and off, their
 * size and image name changed by their settings, their RAM in snapshots.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/log.h"

struct SnapshotModule;

enum {
    RAMIMAGE_LOADED = 0,
    RAMIMAGE_CREATED = 1,
    RAMIMAGE_FAILED = -1,
};

// Loads the image into ram (size bytes) or, when no file of that name
// exists, creates it from ram. unit names the device in the log texts.
int ramimage_attach(LogChannel log, const char *unit, const char *name, uint8_t *ram, size_t size);

// Writes ram to the image through a temporary file; 0 or -1.
int ramimage_save(const char *name, const uint8_t *ram, size_t size);

// A RAM expansion switched on and off by its settings: the RAM activate()
// sets up (loading its image) and deactivate() gives back (saving it); its
// size and image name change with the unit switched off and on again around
// them. name is the unit's log channel and the word of its log texts.
struct RamimageUnit {
    const char *name; // also the setting that switches it on
    const char *size_setting;
    LogChannel *log;
    const int *sizes; // the sizes in KB the unit comes in
    size_t size_count;
    int *enabled;
    int *size_kb;
    char **filename;
    uint8_t **ram; // null while off
    uint32_t *size;
    void (*reset)(void); // the registers, after an image was loaded (or none named)
    int (*activate)(void);
    int (*deactivate)(void);
};

// The unit's log channel, opened with its first message: the settings can
// switch it on before its init (from the command line).
LogChannel ramimage_channel(const RamimageUnit *unit);
int ramimage_size_allowed(const RamimageUnit *unit, int size_kb);

// Allocates the zeroed RAM and loads the image, or creates a missing one
// (then the registers stay as they were). 0 or -1.
int ramimage_activate(const RamimageUnit *unit);
// Saves the image and frees the RAM; a failed save keeps the unit on. 0 or -1.
int ramimage_deactivate(const RamimageUnit *unit);

// Switching on and off, the size (checked against the list), the image
// name ("" none; a name that cannot be written is refused). When the unit
// does not come up with a new size, the old size comes back (and the unit
// with it, if it can). 0 or -1.
int ramimage_set_enabled(const RamimageUnit *unit, int value);
int ramimage_change_size(const RamimageUnit *unit, int size_kb);
int ramimage_change_filename(const RamimageUnit *unit, const char *name);

// The same as setters of the unit's settings, whose param is the unit.
int ramimage_enabled_setter(int value, void *param);
int ramimage_size_setter(int value, void *param);
int ramimage_filename_setter(const char *name, void *param);

// A snapshot module's size in KB, one of the unit's; 0 or -1.
int ramimage_snapshot_read_size(const RamimageUnit *unit, SnapshotModule *m, uint32_t *size_kb);
// The unit switched on with that size through its settings, then its RAM
// read from the module; 0 or -1.
int ramimage_snapshot_read_ram(const RamimageUnit *unit, SnapshotModule *m, uint32_t size_kb);

// The end of the program: the image saved (a failure only logged), the RAM
// freed, the unit off and its channel closed.
void ramimage_shutdown(const RamimageUnit *unit);
// The settings' end: the image name freed.
void ramimage_resources_shutdown(const RamimageUnit *unit);
