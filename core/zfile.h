/*
 * Compressed file access: opens packed images and snapshots as if they were
 * the plain file.
 *
 * zfile_open recognises the packing from the name and the contents (gzip,
 * bzip2, zip/lha/tar/zoo archives holding an image, zipcode disk sets, Lynx
 * archives, TZX tapes), unpacks into a temporary file and hands out a stream
 * over that copy. zfile_close packs a copy opened for writing back into the
 * file it came from (gzip and bzip2 only) and removes the copy.
 *
 * External programs are started with an argument vector along PATH, never
 * through a shell; a program that is missing or fails counts as a method
 * that does not apply.
 */
#pragma once

#include <cstdint>
#include <cstdio>

enum ZfileType {
    ZFILE_TYPE_NONE = 0,
    ZFILE_TYPE_GZIP = 1,
    ZFILE_TYPE_BZIP2 = 2,
    ZFILE_TYPE_ARCHIVE = 3,
    ZFILE_TYPE_ZIPCODE = 4,
    ZFILE_TYPE_LYNX = 5,
    ZFILE_TYPE_TZX = 6,
};

// What happens to the file of the given name when its stream is closed.
enum ZfileCloseAction {
    ZFILE_KEEP = 0,
    ZFILE_DELETE = 1,
    ZFILE_REQUEST = 2, // deleted as well; the text is kept for the user interface
};

int zfile_init(void);
// Null for a missing or empty name, for a file that cannot be opened, and
// for writing into something that cannot be packed again (errno EACCES).
// A mode with "w" or "+" needs an existing writable file.
FILE *zfile_open(const char *name, const char *mode);
// 0, or -1 when the close or the packing back failed (errno EBADF).
int zfile_close(FILE *stream);
int zfile_set_close_action(const char *name, int action, const char *request);
// Frees the list. Copies still open for writing are packed back first; the
// temporary copies are removed, except one whose packing back failed on
// close (it then holds the only copy of what was written, and was logged).
void zfile_shutdown(void);

// The names other modules may know from fopen/fclose.
inline FILE *zfile_fopen(const char *name, const char *mode) { return zfile_open(name, mode); }
inline int zfile_fclose(FILE *stream) { return zfile_close(stream); }
inline int zfile_close_action(const char *name, int action, const char *request)
{
    return zfile_set_close_action(name, action, request);
}

// Reads one zipcode sector record of the expected track into the 256-byte
// buffer. 0 on success; negative for a broken record; 1 when a run is cut
// short. A record that would fill more than 256 bytes gives -6.
int zipcode_read_sector(FILE *f, int track, int *sector, uint8_t *buffer);

// --- exposed for tests

// The archive entry that a listing names: the first line whose name column
// ends with an image extension or starts a zipcode part ("1!" to "4!"); with
// a header word, the name column is where that word starts in the header
// line. A heap copy, or null. Entries that could be taken for options or
// hold control characters are skipped.
char *zfile_listing_find_entry(FILE *listing, const char *header_word);
// 1 when the file starts like a Lynx archive.
int zfile_is_lynx(FILE *f);
// Number of entries in the open list.
int zfile_open_count(void);
