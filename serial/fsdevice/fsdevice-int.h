/* The host-directory drive's unit records, shared by its two sources. */
#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/fileio/fileio.h"
#include "serial/fsdevice.h"

struct TapeImage;

constexpr unsigned int FSDEVICE_UNITS = 4;
constexpr unsigned int FSDEVICE_COMMAND_MAX = 1023;

enum FsdeviceMode {
    FSDEVICE_MODE_WRITE = 0,
    FSDEVICE_MODE_READ = 1,
    FSDEVICE_MODE_APPEND = 2,
    FSDEVICE_MODE_DIRECTORY = 3,
};

// DOS error numbers this drive reports.
enum {
    FSDEVICE_ERR_SCRATCHED = 1,
    FSDEVICE_ERR_MEMORY_READ = 4, // the text is the M-R reply
    FSDEVICE_ERR_SYNTAX = 30,
    FSDEVICE_ERR_SYNTAX_COMMAND = 31,
    FSDEVICE_ERR_SYNTAX_LONG = 32,
    FSDEVICE_ERR_SYNTAX_NAME = 33,
    FSDEVICE_ERR_WRITE_FILE_OPEN = 60,
    FSDEVICE_ERR_NOT_FOUND = 62,
    FSDEVICE_ERR_EXISTS = 63,
    FSDEVICE_ERR_BANNER = 73,
    FSDEVICE_ERR_NOT_EMPTY = 80,
    FSDEVICE_ERR_PERMISSION = 81,
};

struct FsdeviceChannel {
    FileioInfo *info;      // open file, or null
    TapeImage *tape;       // allocated once; its name is set while a tape file is served
    int listing_fd;        // folder being listed, or -1
    char **entries;        // its names, sorted
    unsigned int entry_count, entry_next;
    int mode;              // FsdeviceMode
    uint8_t *line;         // the listing line being delivered
    size_t line_length, line_capacity, read_position;
    int end_count;         // the final line has been built
    unsigned int file_type;
    uint8_t lookahead;
    int lookahead_valid, eof;
    uint8_t *pattern;      // PETSCII name pattern of the listing
    unsigned int pattern_length;
};

struct FsdeviceUnit {
    unsigned int unit;
    uint8_t *error_text;   // heap, error_length bytes
    unsigned int error_length, error_position;
    int last_error;
    uint8_t *command;      // FSDEVICE_COMMAND_MAX + 1 bytes
    unsigned int command_length;
    FsdeviceChannel channels[16];
    char *root;            // the folder made absolute, once resolved
    int root_fd;           // -1 until resolved
    char *current;         // subfolder of the root, "" at the root
    uint8_t mem_reply[256];
    unsigned int mem_reply_length;
};

FsdeviceUnit *fsdevice_unit(unsigned int unit);
// The current folder opened beneath the root, or -1 (errno says why).
int fsdevice_open_current(FsdeviceUnit *u);
int fsdevice_root_fd(FsdeviceUnit *u);
unsigned int fsdevice_read_format(unsigned int unit);
// 81 for EACCES and EPERM, else fallback.
int fsdevice_errno_code(int fallback);
int fsdevice_cbm_name_is_safe(const char *petscii, unsigned int length);

int fsdevice_command_put(FsdeviceUnit *u, uint8_t byte);
void fsdevice_command_execute(FsdeviceUnit *u);
