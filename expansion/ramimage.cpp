/*
 * Image files of the RAM expansions.
 *
 * --- attach   load an image of the right size, create a missing one
 * --- save     temporary file, then rename
 * --- unit     switching on and off, size and image of a unit
 */
#include "expansion/ramimage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lib.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/util.h"

// --- attach

int ramimage_attach(LogChannel log, const char *unit, const char *name, uint8_t *ram, size_t size)
{
    struct stat st;
    // A missing file is the one case that leads to a new image. Another stat error, such as a
    // directory that may not be searched, counts as a failure, since the file may well exist.
    if (stat(name, &st) != 0) {
        if (errno != ENOENT) {
            log_error(log, "Reading %s image %s failed.", unit, name);
            return RAMIMAGE_FAILED;
        }
        if (ramimage_save(name, ram, size) < 0) {
            log_error(log, "Creating %s image %s failed.", unit, name);
            return RAMIMAGE_FAILED;
        }
        log_message(log, "Creating %s image %s.", unit, name);
        return RAMIMAGE_CREATED;
    }
    // an existing file of another size is someone's data: refused, untouched
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
        log_error(log, "Reading %s image %s failed.", unit, name);
        log_error(log, "The %s image %s holds %lld bytes, not the %zu of the unit; it is left as it is.", unit, name,
                  static_cast<long long>(st.st_size), size);
        return RAMIMAGE_FAILED;
    }
    // The caller drops the buffer when this fails, so a partly filled one does not come into use.
    if (load_file(name, ram, size, 0) < 0) {
        log_error(log, "Reading %s image %s failed.", unit, name);
        return RAMIMAGE_FAILED;
    }
    log_message(log, "Reading %s image %s.", unit, name);
    return RAMIMAGE_LOADED;
}

// --- save

static int write_all(int fd, const uint8_t *data, size_t size)
{
    // write may take fewer bytes than asked: if 40000 of 65536 are written, the next round starts
    // there with the remaining 25536. After EINTR nothing was written and the same call is
    // repeated.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int ramimage_save(const char *name, const uint8_t *ram, size_t size)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    // mkstemp replaces the six X with a unique suffix. Building on the image's own path keeps both
    // files in one directory, as rename cannot cross file systems.
    char *temp = str_concat(name, ".XXXXXX", nullptr);
    int fd = mkstemp(temp);
    if (fd < 0) {
        mem_free(temp);
        return -1;
    }
    // the image keeps its permissions; a new one gets the usual ones
    struct stat st;
    // mkstemp gives the file to its owner alone, hence the fchmod below. The mask drops the file
    // type bits: 0100640 becomes 0640.
    mode_t mode = stat(name, &st) == 0 ? (st.st_mode & 07777) : 0644;
    int result = 0;
    // The data must reach the disk before the rename, or a crash could leave the image's name on
    // an empty or short file.
    if (fchmod(fd, mode) != 0 || write_all(fd, ram, size) < 0 || fsync(fd) != 0) {
        result = -1;
    }
    // close can report a late write error, so it also decides whether the rename takes place.
    if (close(fd) != 0) {
        result = -1;
    }
    if (result == 0 && rename(temp, name) != 0) {
        result = -1;
    }
    if (result < 0) {
        unlink(temp);
    }
    mem_free(temp);
    return result;
}

// --- unit

LogChannel ramimage_channel(const RamimageUnit *unit)
{
    if (*unit->log == LOG_CHANNEL_NONE) {
        *unit->log = log_open(unit->name);
    }
    return *unit->log;
}

int ramimage_size_allowed(const RamimageUnit *unit, int size_kb)
{
    for (size_t i = 0; i < unit->size_count; i++) {
        if (unit->sizes[i] == size_kb) {
            return 1;
        }
    }
    return 0;
}

// Null and empty both mean that no image is kept, so the RAM's contents are lost when the unit
// goes off.
static int has_filename(const RamimageUnit *unit) { return *unit->filename != nullptr && **unit->filename != '\0'; }

int ramimage_activate(const RamimageUnit *unit)
{
    // Without a size this succeeds but allocates nothing, so code that uses the RAM must test its
    // pointer and not rely on the enabled flag.
    if (*unit->size_kb <= 0) {
        return 0;
    }
    uint32_t size = static_cast<uint32_t>(*unit->size_kb) * 1024;
    uint8_t *ram = static_cast<uint8_t *>(mem_alloc_zeroed(size, 1));
    LogChannel log = ramimage_channel(unit);
    log_message(log, "%dKB unit installed.", *unit->size_kb);
    // With no image named this value stands, which leads to the register reset below.
    int r = RAMIMAGE_LOADED;
    if (has_filename(unit)) {
        // The image goes into a local buffer; the unit's pointer and size are set after success,
        // so a failure here leaves them as they were.
        r = ramimage_attach(log, unit->name, *unit->filename, ram, size);
        if (r == RAMIMAGE_FAILED) {
            mem_free(ram);
            return -1;
        }
    }
    *unit->ram = ram;
    *unit->size = size;
    // The reset has to follow the new pointer and size, because the REU's reset derives a status
    // bit from its size.
    if (r == RAMIMAGE_LOADED) {
        unit->reset();
    }
    return 0;
}

int ramimage_deactivate(const RamimageUnit *unit)
{
    if (*unit->ram == nullptr) {
        return 0;
    }
    if (has_filename(unit)) {
        LogChannel log = ramimage_channel(unit);
        if (ramimage_save(*unit->filename, *unit->ram, *unit->size) < 0) {
            log_error(log, "Writing %s image %s failed.", unit->name, *unit->filename);
            return -1;
        }
        log_message(log, "Writing %s image %s.", unit->name, *unit->filename);
    }
    mem_free(*unit->ram);
    *unit->ram = nullptr;
    *unit->size = 0;
    return 0;
}

int ramimage_set_enabled(const RamimageUnit *unit, int value)
{
    int on = value != 0;
    if (on == *unit->enabled) {
        return 0;
    }
    // The unit's own hooks are called because they can do more than the shared functions, as the
    // REU's deactivate does.
    if (on ? unit->activate() < 0 : unit->deactivate() < 0) {
        return -1;
    }
    *unit->enabled = on;
    return 0;
}

int ramimage_change_size(const RamimageUnit *unit, int size_kb)
{
    if (size_kb == *unit->size_kb) {
        return 0;
    }
    if (!ramimage_size_allowed(unit, size_kb)) {
        log_error(ramimage_channel(unit), "Unknown %s size %d.", unit->name, size_kb);
        return -1;
    }
    // While the unit is off there is no RAM to replace, and the number waits for the next
    // activation.
    if (!*unit->enabled) {
        *unit->size_kb = size_kb;
        return 0;
    }
    // Deactivating saves a named image at the old size, so the new activation then refuses it:
    // going from 512 to 1024 KB finds 524288 bytes where 1048576 are wanted. The old size is put
    // back and -1 returned.
    if (unit->deactivate() < 0) {
        return -1;
    }
    int old = *unit->size_kb;
    *unit->size_kb = size_kb;
    if (unit->activate() < 0) {
        // the old unit comes back with its image
        *unit->size_kb = old;
        if (unit->activate() < 0) {
            *unit->enabled = 0;
        }
        return -1;
    }
    return 0;
}

int ramimage_change_filename(const RamimageUnit *unit, const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    if (*unit->filename != nullptr && strcmp(name, *unit->filename) == 0) {
        return 0;
    }
    if (*name != '\0' && file_check_writable(name) != 0) {
        return -1;
    }
    if (!*unit->enabled) {
        str_set(unit->filename, name);
        return 0;
    }
    // The old RAM must be saved under the old name before the name changes; the other way round it
    // would be written over the new image.
    if (unit->deactivate() < 0) {
        return -1;
    }
    str_set(unit->filename, name);
    if (unit->activate() < 0) {
        *unit->enabled = 0;
        return -1;
    }
    return 0;
}

int ramimage_enabled_setter(int value, void *param)
{
    return ramimage_set_enabled(static_cast<const RamimageUnit *>(param), value);
}

int ramimage_size_setter(int value, void *param)
{
    return ramimage_change_size(static_cast<const RamimageUnit *>(param), value);
}

int ramimage_filename_setter(const char *name, void *param)
{
    return ramimage_change_filename(static_cast<const RamimageUnit *>(param), name);
}

int ramimage_snapshot_read_size(const RamimageUnit *unit, SnapshotModule *m, uint32_t *size_kb)
{
    uint32_t kb = 0;
    // The bound, 2097151, keeps the cast to int positive and a later multiplication by 1024 within
    // range.
    if (snapshot_module_read_dword(m, &kb) < 0 || kb > 0x7fffffff / 1024
        || !ramimage_size_allowed(unit, static_cast<int>(kb))) {
        return -1;
    }
    *size_kb = kb;
    return 0;
}

int ramimage_snapshot_read_ram(const RamimageUnit *unit, SnapshotModule *m, uint32_t size_kb)
{
    // The size goes first, since the RAM is allocated with the size set at that moment. Going
    // through the settings runs each unit's own setter, such as the one that claims the port for
    // the RAMCART. The final tests matter because the read below fills *unit->size bytes at that
    // pointer.
    if (resources_set_int(unit->size_setting, static_cast<int>(size_kb)) < 0
        || resources_set_int(unit->name, 1) < 0 || *unit->ram == nullptr || *unit->size != size_kb * 1024) {
        return -1;
    }
    return snapshot_module_read_byte_array(m, *unit->ram, *unit->size);
}

void ramimage_shutdown(const RamimageUnit *unit)
{
    // A successful save has already freed the RAM. What a failed one leaves behind is freed next,
    // without a second try.
    unit->deactivate();
    if (*unit->ram != nullptr) {
        mem_free(*unit->ram);
        *unit->ram = nullptr;
        *unit->size = 0;
    }
    *unit->enabled = 0;
    log_close(*unit->log);
    *unit->log = LOG_CHANNEL_NONE;
}

void ramimage_resources_shutdown(const RamimageUnit *unit)
{
    mem_free(*unit->filename);
    *unit->filename = nullptr;
}
