/*
 * Image files of the RAM expansions (REU, GEORAM, RAMCART): the raw RAM,
 * exactly the unit's size, no header. An existing file of another size is
 * never touched; a save goes to a temporary file renamed over the image, so
 * a crash or a full disk never leaves half an image behind.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/log.h"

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

// A unit whose RAM activate() sets up (loading its image) and deactivate()
// gives back (saving it); its size and image name change with the unit
// switched off and on again around them.
struct RamimageUnit {
    int *enabled;
    int *size_kb;
    char **filename;
    int (*activate)(void);
    int (*deactivate)(void);
};

// The new size, already checked; when the unit does not come up with it, the
// old size comes back (and the unit with it, if it can). 0 or -1.
int ramimage_change_size(const RamimageUnit *unit, int size_kb);
// The new image name ("" none); a name that cannot be written is refused.
int ramimage_change_filename(const RamimageUnit *unit, const char *name);
