/*
 * Confined opening of host paths.
 *
 * --- name checks
 * --- openat2
 * --- component walk
 * --- helpers
 */
#include "serial/fileio/beneath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "core/lib.h"

// --- name checks

int beneath_path_is_contained(const char *path)
{
    if (path == nullptr || path[0] == '/') {
        return 0;
    }
    const char *p = path;
    while (*p != '\0') {
        const char *end = strchr(p, '/');
        size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        // Only a whole component counts, so "a..b" passes, while "a/../b" is refused even though
        // it would end beneath the start. An empty path is accepted and stands for the directory
        // itself.
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            return 0;
        }
        if (end == nullptr) {
            break;
        }
        p = end + 1;
    }
    return 1;
}

int beneath_name_is_plain(const char *name)
{
    return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

// --- openat2

static int openat2_state = 1; // 1 try it, 0 the kernel has none

static int open_with_openat2(int dirfd, const char *path, int flags, mode_t mode)
{
    struct open_how how;
    // The kernel reads the whole structure, so no field may hold leftover stack data.
    memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    // Symbolic links are followed as long as they stay beneath dirfd. The component walk differs:
    // a link in a middle component ends it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dirfd, path[0] ? path : ".", &how, sizeof how));
}

// --- component walk

static int open_by_walk(int dirfd, const char *path, int flags, mode_t mode)
{
    int current = -1; // -1: still at dirfd, which is not ours to close
    const char *p = path;
    for (;;) {
        while (*p == '/') {
            p++;
        }
        const char *end = strchr(p, '/');
        size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        const char *rest = end ? end : p + length;
        // Slashes behind a component are skipped before asking whether it is the last, so "a//b/"
        // opens "a" as a directory and then "b" with the caller's flags. An empty path becomes
        // ".".
        while (*rest == '/') {
            rest++;
        }
        int last = (*rest == '\0');
        char component[256];
        if (length >= sizeof component) {
            errno = ENAMETOOLONG;
            break;
        }
        memcpy(component, p, length);
        component[length] = '\0';
        if (length == 0 || strcmp(component, ".") == 0) {
            strcpy(component, ".");
        }
        int base = current >= 0 ? current : dirfd;
        int next;
        if (last) {
            next = openat(base, component, flags | O_NOFOLLOW | O_CLOEXEC, mode);
        } else {
            // O_PATH needs no read permission on the directories in between. Each one is opened
            // from the descriptor before it, so renaming a parent meanwhile cannot redirect the
            // walk.
            next = openat(base, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // Closing could overwrite the errno of a failed openat, which the caller needs.
        int saved = errno;
        if (current >= 0) {
            close(current);
        }
        errno = saved;
        if (next < 0) {
            return -1;
        }
        if (last) {
            return next;
        }
        current = next;
        p = rest;
    }
    // Reached only when a component is too long; the directory opened last is still held then.
    if (current >= 0) {
        int saved = errno;
        close(current);
        errno = saved;
    }
    return -1;
}

int beneath_open(int dirfd, const char *path, int flags, mode_t mode)
{
    if (path == nullptr || strlen(path) >= 4096) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Checked ahead of both methods so that they refuse the same paths; openat2 alone would allow
    // a ".." that stays beneath dirfd.
    if (!beneath_path_is_contained(path)) {
        errno = EXDEV;
        return -1;
    }
    if (openat2_state) {
        int fd = open_with_openat2(dirfd, path, flags, mode);
        if (fd >= 0) {
            return fd;
        }
        // a filter that blocks the call answers EPERM or ENOSYS: the walk is
        // just as strict, so it decides
        if (errno == ENOSYS) {
            // A missing call is remembered, and later opens go straight to the walk. EPERM is not,
            // since it may concern this one file.
            openat2_state = 0;
        } else if (errno != EPERM) {
            return -1;
        }
    }
    return open_by_walk(dirfd, path, flags, mode);
}

void beneath_use_openat2(int on) { openat2_state = on ? 1 : 0; }

// --- helpers

int beneath_stat(int dirfd, const char *path, struct stat *st)
{
    // O_PATH lets a file be examined that may not be read.
    int fd = beneath_open(dirfd, path, O_PATH, 0);
    if (fd < 0) {
        return -1;
    }
    int result = fstat(fd, st);
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

// For "a/b/c.d64" this opens "a/b" and sets last to "c.d64", which points into path and lives only
// as long as it. A path ending in a slash has no last name and gives EINVAL.
int beneath_open_parent(int dirfd, const char *path, const char **last)
{
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (!beneath_name_is_plain(name)) {
        errno = EINVAL;
        return -1;
    }
    *last = name;
    if (slash == nullptr) {
        return beneath_open(dirfd, "", O_RDONLY | O_DIRECTORY, 0);
    }
    char *parent = str_dup(path);
    parent[slash - path] = '\0';
    int fd = beneath_open(dirfd, parent, O_RDONLY | O_DIRECTORY, 0);
    int saved = errno;
    mem_free(parent);
    errno = saved;
    return fd;
}

char *beneath_find_nocase(int dirfd, const char *name, const char *suffix)
{
    // A fresh open instead of a duplicate, which would share its read position with dirfd. After
    // fdopendir the descriptor belongs to dir, and closedir closes it.
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return nullptr;
    }
    char *wanted = suffix ? str_concat(name, suffix, nullptr) : str_dup(name);
    char *found = nullptr;
    while (const struct dirent *entry = readdir(dir)) {
        // The first match in directory order wins, so with both "GAME" and "game" present either
        // may be returned. The caller frees the result.
        if (strcasecmp(entry->d_name, wanted) == 0 && beneath_name_is_plain(entry->d_name)) {
            found = str_dup(entry->d_name);
            break;
        }
    }
    mem_free(wanted);
    closedir(dir);
    return found;
}
