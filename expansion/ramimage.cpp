/*
 * Image files of the RAM expansions.
 *
 * --- attach   load an image of the right size, create a missing one
 * --- save     temporary file, then rename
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
#include "core/util.h"

// --- attach

int ramimage_attach(LogChannel log, const char *unit, const char *name, uint8_t *ram, size_t size)
{
    struct stat st;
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
    char *temp = str_concat(name, ".XXXXXX", nullptr);
    int fd = mkstemp(temp);
    if (fd < 0) {
        mem_free(temp);
        return -1;
    }
    // the image keeps its permissions; a new one gets the usual ones
    struct stat st;
    mode_t mode = stat(name, &st) == 0 ? (st.st_mode & 07777) : 0644;
    int result = 0;
    if (fchmod(fd, mode) != 0 || write_all(fd, ram, size) < 0 || fsync(fd) != 0) {
        result = -1;
    }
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

// --- size and image of a unit

int ramimage_change_size(const RamimageUnit *unit, int size_kb)
{
    if (!*unit->enabled) {
        *unit->size_kb = size_kb;
        return 0;
    }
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
