/*
 * File-system layer on POSIX.
 */
#include "core/ioutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arch/platform.h"
#include "core/lib.h"

// --- host operations
// --- current directory
// --- file search
// --- directory listing

enum {
    FS_MAX_PATH_LENGTH = 1024,
    FS_MAX_RESULT_LENGTH = 1018, // longest path fs_find_file hands back
    FS_MAX_CWD_LENGTH = 896,
    FS_MAX_CWD_BUFFER = 1 << 20,
};

// --- host operations

int fs_access(const char *path, int mode)
{
    if (path == nullptr) {
        return -1;
    }
    int host_mode = 0;
    if (mode & FS_ACCESS_READ) {
        host_mode |= R_OK;
    }
    if (mode & FS_ACCESS_WRITE) {
        host_mode |= W_OK;
    }
    if (mode & FS_ACCESS_EXECUTE) {
        host_mode |= X_OK;
    }
    return access(path, host_mode == 0 ? F_OK : host_mode) == 0 ? 0 : -1;
}

int fs_errno_is(int kind)
{
    switch (kind) {
    case FS_ERRNO_NOT_PERMITTED:
        return errno == EPERM;
    case FS_ERRNO_EXISTS:
        return errno == EEXIST;
    case FS_ERRNO_ACCESS:
        return errno == EACCES;
    case FS_ERRNO_NO_ENTRY:
        return errno == ENOENT;
    case FS_ERRNO_RANGE:
        return errno == ERANGE;
    default:
        return 0;
    }
}

int fs_chdir(const char *path)
{
    return chdir(path);
}

int fs_mkdir(const char *path, int mode)
{
    return mkdir(path, static_cast<mode_t>(mode));
}

int fs_remove(const char *path)
{
    return remove(path);
}

int fs_rename(const char *old_path, const char *new_path)
{
    return rename(old_path, new_path);
}

int fs_stat(const char *path, size_t *size, int *is_directory)
{
    return platform_stat(path, size, is_directory);
}

int fs_max_path_length(void)
{
    return FS_MAX_PATH_LENGTH;
}

// --- current directory

char *fs_getcwd(char *buffer, size_t size)
{
    return getcwd(buffer, size);
}

char *fs_current_dir(void)
{
    // kept between calls, so a deep directory costs the doubling only once
    static size_t buffer_size = 128;

    for (;;) {
        char *buffer = static_cast<char *>(mem_alloc(buffer_size));
        if (getcwd(buffer, buffer_size) != nullptr) {
            return buffer;
        }
        int error = errno;
        mem_free(buffer);
        if (error != ERANGE || buffer_size >= FS_MAX_CWD_BUFFER) {
            errno = error;
            return nullptr;
        }
        buffer_size *= 2;
    }
}

// --- file search

// Copies path into out with its components normalised: repeated separators
// become one, "." is dropped and ".." takes back the component before it,
// never going above the start or the root. out holds at least as many bytes
// as path, since nothing is ever added.
static void normalise_path(char *out, const char *path)
{
    size_t floor = (path[0] == '/') ? 1 : 0;
    size_t out_length = floor;
    const char *p = path;

    out[0] = '/';
    while (*p != '\0') {
        while (*p == '/') {
            p++;
        }
        const char *start = p;
        while (*p != '\0' && *p != '/') {
            p++;
        }
        size_t length = static_cast<size_t>(p - start);
        if (length == 0 || (length == 1 && start[0] == '.')) {
            continue;
        }
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            while (out_length > floor && out[out_length - 1] != '/') {
                out_length--;
            }
            if (out_length > floor) {
                out_length--;
            }
            continue;
        }
        if (out_length > floor) {
            out[out_length++] = '/';
        }
        memcpy(out + out_length, start, length);
        out_length += length;
    }
    // "dir/" names a directory: keep its closing separator
    size_t path_length = strlen(path);
    if (path_length > 0 && path[path_length - 1] == '/' && out_length > floor) {
        out[out_length++] = '/';
    }
    out[out_length] = '\0';
}

static char *find_path(const char *name)
{
    char joined[FS_MAX_PATH_LENGTH];
    char normalised[FS_MAX_PATH_LENGTH];
    size_t name_length = strlen(name);

    if (platform_path_is_relative(name)) {
        char cwd[FS_MAX_CWD_LENGTH + 1];
        if (getcwd(cwd, sizeof(cwd)) == nullptr) {
            return nullptr;
        }
        size_t cwd_length = strlen(cwd);
        int needs_slash = (cwd_length == 0 || cwd[cwd_length - 1] != '/');
        if (cwd_length + needs_slash + name_length > FS_MAX_RESULT_LENGTH) {
            return nullptr;
        }
        memcpy(joined, cwd, cwd_length);
        if (needs_slash) {
            joined[cwd_length++] = '/';
        }
        memcpy(joined + cwd_length, name, name_length + 1);
    } else {
        if (name_length > FS_MAX_RESULT_LENGTH) {
            return nullptr;
        }
        memcpy(joined, name, name_length + 1);
    }
    normalise_path(normalised, joined);
    return str_dup(normalised);
}

static char *find_along_list(const char *name, const char *search_path, int mode)
{
    char buffer[FS_MAX_PATH_LENGTH];
    size_t name_length = strlen(name);
    const char *p = search_path;

    while (*p != '\0') {
        const char *start = p;
        while (*p != '\0' && *p != ':') {
            p++;
        }
        size_t dir_length = static_cast<size_t>(p - start);
        if (*p == ':') {
            p++;
        }
        if (dir_length == 0) {
            continue;
        }
        int needs_slash = (start[dir_length - 1] != '/');
        if (dir_length + needs_slash + name_length > FS_MAX_RESULT_LENGTH) {
            continue;
        }
        memcpy(buffer, start, dir_length);
        size_t length = dir_length;
        if (needs_slash) {
            buffer[length++] = '/';
        }
        memcpy(buffer + length, name, name_length + 1);
        if (fs_access(buffer, mode) == 0) {
            return str_dup(buffer);
        }
    }
    return nullptr;
}

char *fs_find_file(const char *name, const char *search_path, int mode)
{
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    if (strchr(name, '/') != nullptr) {
        return find_path(name);
    }
    if (search_path == nullptr) {
        return nullptr;
    }
    return find_along_list(name, search_path, mode);
}

// --- directory listing

struct FsDir {
    DIR *dir;
};

FsDir *fs_opendir(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    DIR *dir = opendir(path);
    if (dir == nullptr) {
        return nullptr;
    }
    FsDir *listing = static_cast<FsDir *>(mem_alloc(sizeof(FsDir)));
    listing->dir = dir;
    return listing;
}

const char *fs_readdir(FsDir *dir)
{
    if (dir == nullptr) {
        return nullptr;
    }
    struct dirent *entry = readdir(dir->dir);
    return entry != nullptr ? entry->d_name : nullptr;
}

void fs_closedir(FsDir *dir)
{
    if (dir == nullptr) {
        return;
    }
    closedir(dir->dir);
    mem_free(dir);
}
