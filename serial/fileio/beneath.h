/*
 * Opening host files strictly beneath a directory. Names come from the
 * emulated program (and so from any downloaded disk): an absolute name, a
 * ".." component or a symbolic link that leads out of the directory is
 * refused (errno EXDEV or ELOOP). openat2() with RESOLVE_BENEATH and
 * RESOLVE_NO_MAGICLINKS does the work where the kernel has it; elsewhere a
 * walk opens one component at a time with O_NOFOLLOW, which refuses every
 * symbolic link. The process's current directory is never used or changed.
 */
#pragma once

#include <sys/types.h>

struct stat;

// 1 when path is relative and none of its components is "..".
int beneath_path_is_contained(const char *path);
// A single name: not empty, not "." or "..", no '/'.
int beneath_name_is_plain(const char *name);

// Like openat(); O_CLOEXEC is always added. An empty path opens dirfd's
// directory itself.
int beneath_open(int dirfd, const char *path, int flags, mode_t mode);
// stat() of path beneath dirfd (symbolic links inside are followed); 0 or -1.
int beneath_stat(int dirfd, const char *path, struct stat *st);
// The directory that holds the last component of path, opened beneath
// dirfd, and that component (a pointer into path); -1 when path has no
// plain last component or the parent cannot be opened.
int beneath_open_parent(int dirfd, const char *path, const char **last);
// A heap copy of the name of the first entry of the directory whose name
// equals name without regard to case (suffix appended to name when not
// null); null when there is none.
char *beneath_find_nocase(int dirfd, const char *name, const char *suffix);

// Only for tests: 0 forces the component walk, 1 returns to openat2().
void beneath_use_openat2(int on);
