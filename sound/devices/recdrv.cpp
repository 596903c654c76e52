/*
 * The file behind a sound recording: created under a temporary name beside
 * the one asked for, renamed when it is complete, removed when it failed.
 */
#include "sound/devices/recdrv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"

// --- state

static int last_close_result;

int sound_record_close_result(void) { return last_close_result; }

static LogChannel record_log(void)
{
    static LogChannel channel = LOG_CHANNEL_NONE;
    if (channel == LOG_CHANNEL_NONE) {
        channel = log_open("Sound");
    }
    return channel;
}

// --- opening

static void forget(RecordFile *rf)
{
    // Frees the names and resets the record, but neither closes the stream nor removes the
    // temporary file, so callers deal with both before they come here.
    mem_free(rf->name);
    mem_free(rf->temp_name);
    rf->file = nullptr;
    rf->name = nullptr;
    rf->temp_name = nullptr;
    rf->position = 0;
    rf->failed = 0;
}

// A device or a pipe may be slow to take a writer; a pipe without a reader
// fails at once instead of stopping the emulation.
static int open_in_place(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    // Non-blocking mode is wanted for the open alone: left on, a full pipe would refuse bytes and
    // recdrv_write() would mark the recording failed.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A new file beside name; never follows or reuses an existing entry.
static int create_temporary(const char *name, char **temp_name)
{
    // For a.iff and process 123 the names tried are a.iff.123.part, then a.iff.123-1.part up to
    // a.iff.123-99.part.
    for (int attempt = 0; attempt < 100; attempt++) {
        char *candidate = attempt == 0 ? str_format("%s.%ld.part", name, static_cast<long>(getpid()))
                                       : str_format("%s.%ld-%d.part", name, static_cast<long>(getpid()), attempt);
        int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temp_name = candidate;
            return fd;
        }
        // Saved first because freeing the candidate may change errno. Only a name already taken is
        // worth another number; a missing directory, say, would fail a hundred times.
        int error = errno;
        mem_free(candidate);
        if (error != EEXIST) {
            return -1;
        }
    }
    return -1;
}

int recdrv_open(RecordFile *rf, const char *param, const char *default_name)
{
    const char *name = (param != nullptr && *param != '\0') ? param : default_name;
    if (rf->file != nullptr) {
        recdrv_close(rf);
    }
    forget(rf);
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    struct stat st;
    // lstat() rather than stat(), so a symbolic link counts as itself and is written through in
    // place; the rename at close would replace the link.
    int exists = lstat(name, &st) == 0;
    int fd;
    char *temp_name = nullptr;
    if (exists && !S_ISREG(st.st_mode)) {
        fd = open_in_place(name);
    } else {
        // a file that may not be written is not replaced either
        if (exists && access(name, W_OK) != 0) {
            return -1;
        }
        fd = create_temporary(name, &temp_name);
        if (fd >= 0 && exists) {
            // The rename swaps in a new file, so it takes over the permission bits of the one it
            // replaces.
            fchmod(fd, st.st_mode & 07777);
        }
    }
    if (fd < 0) {
        return -1;
    }
    rf->file = fdopen(fd, "wb");
    if (rf->file == nullptr) {
        close(fd);
        if (temp_name != nullptr) {
            unlink(temp_name);
        }
        mem_free(temp_name);
        return -1;
    }
    rf->name = str_dup(name);
    rf->temp_name = temp_name;
    return 0;
}

// --- writing

int recdrv_write(RecordFile *rf, const void *data, size_t size)
{
    // After one failure the record refuses further bytes, so no gap can form in the middle.
    if (rf->file == nullptr || rf->failed) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    if (fwrite(data, 1, size, rf->file) != size) {
        rf->failed = 1;
        return -1;
    }
    rf->position += static_cast<long>(size);
    return 0;
}

int recdrv_flush(RecordFile *rf)
{
    if (rf->file == nullptr || rf->failed) {
        return -1;
    }
    if (fflush(rf->file) != 0) {
        rf->failed = 1;
        return -1;
    }
    return 0;
}

int recdrv_patch(RecordFile *rf, long offset, const void *data, size_t size)
{
    // Only bytes already written can be replaced: with position 48, four bytes at 44 pass and at
    // 45 are refused, which leaves the recording unmarked. A pipe cannot seek, so there the patch
    // marks it failed.
    if (rf->file == nullptr || rf->failed || offset < 0 || offset + static_cast<long>(size) > rf->position) {
        return -1;
    }
    if (fseek(rf->file, offset, SEEK_SET) != 0 || fwrite(data, 1, size, rf->file) != size
        || fseek(rf->file, rf->position, SEEK_SET) != 0) {
        rf->failed = 1;
        return -1;
    }
    return 0;
}

// --- closing

int recdrv_close(RecordFile *rf)
{
    if (rf->file == nullptr) {
        forget(rf);
        return 0;
    }
    int failed = rf->failed;
    if (!failed && fflush(rf->file) != 0) {
        failed = 1;
    }
    // The data is synced before the rename, so that a crash does not leave the name on a
    // half-written file. EINVAL means that the target does not support syncing and is no failure.
    if (!failed && rf->temp_name != nullptr && fsync(fileno(rf->file)) != 0 && errno != EINVAL) {
        failed = 1;
    }
    // Runs after a failure too, as it releases the descriptor; a late write error it reports also
    // counts.
    if (fclose(rf->file) != 0) {
        failed = 1;
    }
    rf->file = nullptr;
    if (rf->temp_name != nullptr) {
        if (!failed && rename(rf->temp_name, rf->name) != 0) {
            failed = 1;
        }
        if (failed) {
            unlink(rf->temp_name);
        }
    }
    if (failed) {
        log_error(record_log(), "Recording file `%s' could not be written%s.", rf->name,
                  rf->temp_name != nullptr ? " and was removed" : "");
    }
    forget(rf);
    last_close_result = failed ? -1 : 0;
    return last_close_result;
}

// Unlike recdrv_close() this logs nothing and leaves the last close result as it was; a target
// written in place is closed but not removed.
void recdrv_discard(RecordFile *rf)
{
    if (rf->file != nullptr) {
        fclose(rf->file);
        if (rf->temp_name != nullptr) {
            unlink(rf->temp_name);
        }
    }
    forget(rf);
}

int recdrv_check_parameters(const int *speed, const int *fragsize, const int *fragnr, const int *channels)
{
    if (speed == nullptr || fragsize == nullptr || fragnr == nullptr || channels == nullptr) {
        return -1;
    }
    // Only the rate and channel count are checked by value; the fragment size and count just have
    // to be present.
    if (*speed <= 0 || *channels < 1 || *channels > 2) {
        return -1;
    }
    return 0;
}
