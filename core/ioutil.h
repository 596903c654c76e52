/*
 * File-system layer: access tests, directories, the current directory, the
 * search for a file along a list of folders, directory listings.
 */
#pragma once

#include <cstddef>

enum { FS_ACCESS_READ = 4, FS_ACCESS_WRITE = 2, FS_ACCESS_EXECUTE = 1 };

enum FsErrnoKind {
    FS_ERRNO_NOT_PERMITTED = 0,
    FS_ERRNO_EXISTS = 1,
    FS_ERRNO_ACCESS = 2,
    FS_ERRNO_NO_ENTRY = 3,
    FS_ERRNO_RANGE = 4,
};

int fs_access(const char *path, int mode);
int fs_errno_is(int kind);
char *fs_getcwd(char *buffer, size_t size);
char *fs_current_dir(void);
int fs_chdir(const char *path);
int fs_mkdir(const char *path, int mode);
int fs_remove(const char *path);
int fs_rename(const char *old_path, const char *new_path);
int fs_stat(const char *path, size_t *size, int *is_directory);
int fs_max_path_length(void);
// A name holding "/" is a path; any other name is searched along the
// ":"-separated list. Returns a new text or null.
char *fs_find_file(const char *name, const char *search_path, int mode);

struct FsDir;
FsDir *fs_opendir(const char *path);
const char *fs_readdir(FsDir *dir);
void fs_closedir(FsDir *dir);
