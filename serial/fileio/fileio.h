/*
 * CBM files on the host: raw (the host file holds exactly the CBM file's
 * bytes and its name stands for the CBM name) or in a P00 container (a
 * 26-byte header "C64File\0", the 16-byte CBM name, a zero byte and the REL
 * record length, then the bytes, under an 8-character host name with an
 * extension .P00-.P98, .S00, .U00, .D00 or .R00).
 *
 * Every name is resolved beneath a directory (beneath.h): CBM names are
 * single host names, never paths. The *_at forms take an open directory;
 * the others open the directory named by path (or the current directory,
 * or for a host name the part before its last '/').
 */
#pragma once

#include <cstdint>
#include <cstdio>

// Format bits: which forms an open tries (P00 first).
enum {
    FILEIO_FORMAT_RAW = 1,
    FILEIO_FORMAT_P00 = 2,
};

// Commands: the mode in bits 0-3, FILEIO_COMMAND_FSNAME marks a host name
// (no PETSCII conversion, no wildcard search). A raw write never replaces
// an existing host file (errno EEXIST) unless FILEIO_COMMAND_REPLACE is set.
enum {
    FILEIO_COMMAND_READ = 0,
    FILEIO_COMMAND_WRITE = 1,
    FILEIO_COMMAND_READWRITE = 2,
    FILEIO_COMMAND_APPEND = 3,
    FILEIO_COMMAND_MASK = 0x0f,
    FILEIO_COMMAND_FSNAME = 0x10,
    FILEIO_COMMAND_REPLACE = 0x20,
};

// Results of rename and scratch.
enum {
    FILEIO_FILE_OK = 0,
    FILEIO_FILE_NOT_FOUND = 1,
    FILEIO_FILE_EXISTS = 2,
    FILEIO_FILE_PERMISSION = 3,
    FILEIO_FILE_SCRATCHED = 4,
};

constexpr unsigned int P00_HDR_LEN = 26;

struct RawFile {
    FILE *fd;
    char *path; // the directory part as given, or null
    char *name; // the host name
};

struct FileioInfo {
    uint8_t *name;            // the CBM name (PETSCII), zero-terminated
    unsigned int length;
    unsigned int type;        // CbmdosFileType
    unsigned int format;      // FILEIO_FORMAT_RAW or FILEIO_FORMAT_P00
    RawFile *rawfile;
};

// The host form of a CBM name (PETSCII) as ASCII, without control bytes:
// CR, the other control codes and the DEL that PETSCII $5F would give all
// become '.'. A character, and a heap copy of a zero-terminated name.
uint8_t fileio_host_name_char(uint8_t petscii);
char *fileio_host_name(const char *petscii);

// Null when no form opens; errno tells why the last one failed.
FileioInfo *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                        unsigned int type);
FileioInfo *fileio_open_at(int dirfd, const char *file_name, unsigned int format, unsigned int command,
                           unsigned int type);
void fileio_close(FileioInfo *info);
unsigned int fileio_read(FileioInfo *info, uint8_t *buffer, unsigned int count);
unsigned int fileio_write(FileioInfo *info, const uint8_t *buffer, unsigned int count);
int fileio_get_error(FileioInfo *info);
// The host file's size in bytes (the container's header included); 0 when
// it cannot be read.
unsigned long fileio_get_size(FileioInfo *info);

// CBM names (PETSCII); FILEIO_FILE_* results.
unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format);
unsigned int fileio_rename_at(int dirfd, const char *src_name, const char *dest_name, unsigned int format);
unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format);
unsigned int fileio_scratch_at(int dirfd, const char *file_name, unsigned int format);

// --- raw host files (mode: FILEIO_COMMAND_READ ... APPEND)

// Reads and writes refuse anything but a regular file; writes never follow
// a symbolic link. extra_flags are added to open(2)'s (O_EXCL for new
// containers).
RawFile *rawfile_open_at(int dirfd, const char *name, unsigned int mode, int extra_flags);
RawFile *rawfile_open(const char *name, const char *path, unsigned int mode);
void rawfile_close(RawFile *file);
unsigned int rawfile_read(RawFile *file, void *buffer, unsigned int count);
unsigned int rawfile_write(RawFile *file, const void *buffer, unsigned int count);
int rawfile_seek(RawFile *file, long offset);
int rawfile_error(RawFile *file);
// 0, FILEIO_FILE_EXISTS, FILEIO_FILE_PERMISSION (EPERM, EACCES) or
// FILEIO_FILE_NOT_FOUND; an existing target is never replaced.
unsigned int rawfile_rename_at(int dirfd, const char *src_name, const char *dest_name);
// FILEIO_FILE_SCRATCHED, FILEIO_FILE_PERMISSION or FILEIO_FILE_NOT_FOUND;
// a directory is never removed.
unsigned int rawfile_remove_at(int dirfd, const char *name);

// --- P00 containers

// The type of a container extension (".P00", ".s12", ...), -1 for none.
int p00_check_extension(const char *name);
// Heap: name (at most 16 characters) reduced to at most 8 host characters.
char *p00_reduce_name(const uint8_t *name, unsigned int length);
// Heap: a host name for a new container that does not exist in dirfd yet.
char *p00_new_file_name(int dirfd, const uint8_t *name, unsigned int length, unsigned int type);
// Heap: the host name of the first container whose CBM name matches the
// pattern (PETSCII, '*' and '?' allowed).
char *p00_find_file(int dirfd, const uint8_t *pattern, unsigned int length);
// 0 with the $A0-free name (17 bytes: 16 and a zero) and the record length.
int p00_read_header(RawFile *file, uint8_t *name, unsigned int *record_length);
int p00_write_header(RawFile *file, const uint8_t *name, unsigned int length, unsigned int record_length);
FileioInfo *fileio_p00_open(int dirfd, const char *file_name, unsigned int command, unsigned int type);
unsigned int p00_rename(int dirfd, const char *src_name, const char *dest_name);
unsigned int p00_scratch(int dirfd, const char *file_name);
