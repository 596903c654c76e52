/*
 * The host-directory drive's command channel: M-R, CD, CD_ (up one
 * folder), /, MD, RD, UI, I, R and S. Folder arguments are paths below the
 * unit's current subfolder and never leave the root.
 *
 * --- command buffer
 * --- folders
 * --- files
 * --- dispatch
 */
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/lib.h"
#include "machine/c128.h"
#include "serial/fileio/beneath.h"
#include "serial/fsdevice/fsdevice-int.h"
#include "serial/serial.h"

// --- command buffer

int fsdevice_command_put(FsdeviceUnit *u, uint8_t byte)
{
    if (u->command_length == 0) {
        // a new command answers for itself, whatever the channel still holds
        u->last_error = 0;
    }
    if (u->command_length >= FSDEVICE_COMMAND_MAX) {
        fsdevice_error(u->unit, FSDEVICE_ERR_SYNTAX_LONG);
        return SERIAL_ST_TIMEOUT;
    }
    u->command[u->command_length++] = byte;
    return SERIAL_ST_OK;
}

// --- folders

static char *join(const char *base, const char *name)
{
    return base[0] ? str_concat(base, "/", name, nullptr) : str_dup(name);
}

// Walks path component by component from the current subfolder: an exact
// name first, then one that differs only in case. The new subfolder on
// success.
static int change_dir(FsdeviceUnit *u, const char *path)
{
    if (path[0] == '\0' || !beneath_path_is_contained(path)) {
        return FSDEVICE_ERR_NOT_FOUND;
    }
    int root = fsdevice_root_fd(u);
    if (root < 0) {
        return fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
    }
    char *current = str_dup(u->current);
    char *copy = str_dup(path);
    int code = 0;
    for (char *save = nullptr, *component = strtok_r(copy, "/", &save); component != nullptr;
         component = strtok_r(nullptr, "/", &save)) {
        if (strcmp(component, ".") == 0) {
            continue;
        }
        char *next = join(current, component);
        int fd = beneath_open(root, next, O_RDONLY | O_DIRECTORY, 0);
        if (fd < 0 && errno == ENOENT) {
            int parent = beneath_open(root, current, O_RDONLY | O_DIRECTORY, 0);
            char *found = parent >= 0 ? beneath_find_nocase(parent, component, nullptr) : nullptr;
            if (parent >= 0) {
                close(parent);
            }
            if (found != nullptr) {
                mem_free(next);
                next = join(current, found);
                mem_free(found);
                fd = beneath_open(root, next, O_RDONLY | O_DIRECTORY, 0);
            } else {
                errno = ENOENT;
            }
        }
        if (fd < 0) {
            code = fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
            mem_free(next);
            break;
        }
        close(fd);
        mem_free(current);
        current = next;
    }
    if (code == 0) {
        mem_free(u->current);
        u->current = current;
    } else {
        mem_free(current);
    }
    mem_free(copy);
    return code;
}

// One folder up, never above the root.
static int change_dir_up(FsdeviceUnit *u)
{
    if (u->current == nullptr || u->current[0] == '\0') {
        return FSDEVICE_ERR_NOT_FOUND;
    }
    char *slash = strrchr(u->current, '/');
    if (slash != nullptr) {
        *slash = '\0';
    } else {
        u->current[0] = '\0';
    }
    return 0;
}

// Opens the parent folder of path, beneath the current one, and runs action
// on it with the last name; the folders are closed again after it.
static int run_in_parent(FsdeviceUnit *u, const char *path, int (*action)(int parent, const char *last))
{
    if (path[0] == '\0' || !beneath_path_is_contained(path)) {
        return FSDEVICE_ERR_NOT_FOUND;
    }
    int current = fsdevice_open_current(u);
    if (current < 0) {
        return fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
    }
    const char *last;
    int parent = beneath_open_parent(current, path, &last);
    int code;
    if (parent < 0) {
        code = fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
    } else {
        code = action(parent, last);
        close(parent);
    }
    close(current);
    return code;
}

static int make_dir_at(int parent, const char *last)
{
    if (mkdirat(parent, last, 0770) == 0) {
        return 0;
    }
    if (errno == ENOENT) {
        return FSDEVICE_ERR_NOT_FOUND;
    }
    if (errno == EACCES || errno == EPERM) {
        return FSDEVICE_ERR_PERMISSION;
    }
    if (errno == EEXIST) {
        return FSDEVICE_ERR_EXISTS;
    }
    return FSDEVICE_ERR_SYNTAX_COMMAND;
}

static int remove_dir_at(int parent, const char *last)
{
    if (unlinkat(parent, last, AT_REMOVEDIR) == 0) {
        return 0;
    }
    if (errno == EACCES || errno == EPERM) {
        return FSDEVICE_ERR_PERMISSION;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return FSDEVICE_ERR_NOT_FOUND;
    }
    return FSDEVICE_ERR_NOT_EMPTY;
}

static int make_dir(FsdeviceUnit *u, const char *path) { return run_in_parent(u, path, make_dir_at); }

// Removes an empty folder; a file of that name is left alone.
static int remove_dir(FsdeviceUnit *u, const char *path) { return run_in_parent(u, path, remove_dir_at); }

// --- files

// The drive's error code for a rename or scratch result.
static int file_result_code(unsigned int result)
{
    switch (result) {
    case FILEIO_FILE_NOT_FOUND:
        return FSDEVICE_ERR_NOT_FOUND;
    case FILEIO_FILE_EXISTS:
        return FSDEVICE_ERR_EXISTS;
    case FILEIO_FILE_PERMISSION:
        return FSDEVICE_ERR_PERMISSION;
    case FILEIO_FILE_SCRATCHED:
        return FSDEVICE_ERR_SCRATCHED;
    default:
        return 0;
    }
}

static int rename_file(FsdeviceUnit *u, const char *argument)
{
    const char *equals = strchr(argument, '=');
    if (equals == nullptr || equals == argument || equals[1] == '\0') {
        return FSDEVICE_ERR_SYNTAX;
    }
    char *new_name = str_dup(argument);
    new_name[equals - argument] = '\0';
    const char *old_name = equals + 1;
    int code;
    if (!fsdevice_cbm_name_is_safe(new_name, static_cast<unsigned int>(strlen(new_name))) ||
        !fsdevice_cbm_name_is_safe(old_name, static_cast<unsigned int>(strlen(old_name)))) {
        code = FSDEVICE_ERR_SYNTAX_NAME;
    } else {
        int current = fsdevice_open_current(u);
        if (current < 0) {
            code = fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
        } else {
            code = file_result_code(
                fileio_rename_at(current, old_name, new_name, fsdevice_read_format(u->unit)));
            close(current);
        }
    }
    mem_free(new_name);
    return code;
}

static int scratch_file(FsdeviceUnit *u, const char *argument)
{
    if (argument[0] == '\0') {
        return FSDEVICE_ERR_SYNTAX;
    }
    if (!fsdevice_cbm_name_is_safe(argument, static_cast<unsigned int>(strlen(argument)))) {
        return FSDEVICE_ERR_SYNTAX_NAME;
    }
    int current = fsdevice_open_current(u);
    if (current < 0) {
        return fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND);
    }
    int code = file_result_code(fileio_scratch_at(current, argument, fsdevice_read_format(u->unit)));
    close(current);
    return code;
}

// The bytes of drive memory: DOS ROM of a 1541 from $8000, zeros below.
static int memory_read(FsdeviceUnit *u, unsigned int address, unsigned int count)
{
    if (count == 0 || count > 128) {
        count = 128;
    }
    for (unsigned int i = 0; i < count; i++) {
        uint16_t at = static_cast<uint16_t>(address + i);
        uint8_t byte = 0;
        if (at >= 0x8000 && machine_drive_rom_read(1541, at, &byte) < 0) {
            byte = 0x55;
        }
        u->mem_reply[i] = byte;
    }
    u->mem_reply_length = count;
    return FSDEVICE_ERR_MEMORY_READ;
}

// --- dispatch

void fsdevice_command_execute(FsdeviceUnit *u)
{
    unsigned int length = u->command_length;
    while (length > 0 && u->command[length - 1] == 0x0d) {
        length--;
    }
    // PETSCII copy, zero-filled behind the command so that a short M-R
    // reads its missing bytes as 0; cut at its first ':'
    uint8_t petscii[FSDEVICE_COMMAND_MAX + 8];
    memset(petscii, 0, sizeof petscii);
    memcpy(petscii, u->command, length);
    const char *petscii_argument = "";
    uint8_t *colon = static_cast<uint8_t *>(memchr(petscii, ':', length));
    if (colon != nullptr) {
        *colon = 0;
        petscii_argument = reinterpret_cast<const char *>(colon + 1);
    }
    // ASCII copy: leading spaces skipped, cut at its first ':'
    char ascii_buffer[FSDEVICE_COMMAND_MAX + 8];
    memset(ascii_buffer, 0, sizeof ascii_buffer);
    for (unsigned int i = 0; i < length; i++) {
        // a NUL byte would end the text early: it becomes a '.'
        ascii_buffer[i] = u->command[i] ? static_cast<char>(fileio_host_name_char(u->command[i])) : '.';
    }
    char *ascii = ascii_buffer;
    while (*ascii == ' ') {
        ascii++;
    }
    char *ascii_colon = strchr(ascii, ':');
    const char *argument = "";
    if (ascii_colon != nullptr) {
        *ascii_colon = '\0';
        argument = ascii_colon + 1;
    }
    int has_colon = ascii_colon != nullptr;

    // a NUL in a name or path would cut it short on the host
    const uint8_t *first_colon = static_cast<const uint8_t *>(memchr(u->command, ':', length));
    int nul_in_argument = first_colon != nullptr &&
                          memchr(first_colon, 0, length - static_cast<unsigned int>(first_colon - u->command)) != nullptr;

    int code;
    if (petscii[0] == 'M' && petscii[1] == '-' && petscii[2] == 'R') {
        code = memory_read(u, static_cast<unsigned int>(petscii[3] | (petscii[4] << 8)), petscii[5]);
    } else if (nul_in_argument) {
        code = FSDEVICE_ERR_SYNTAX_NAME;
    } else if (strcasecmp(ascii, "cd") == 0) {
        code = change_dir(u, argument);
    } else if (petscii[0] == 'C' && petscii[1] == 'D' && petscii[2] == 0x5f && petscii[3] == 0) {
        code = change_dir_up(u);
    } else if (ascii[0] == '/') {
        if (argument[0] == '\0') {
            code = FSDEVICE_ERR_SYNTAX;
        } else if (const char *comma = strchr(argument, ','); comma != nullptr) {
            size_t name_length = static_cast<size_t>(comma - argument);
            if (strlen(comma) != 7 || comma[5] != ',' || comma[6] != 'c' || name_length == 0) {
                code = FSDEVICE_ERR_SYNTAX;
            } else {
                char *name = str_dup(argument);
                name[name_length] = '\0';
                code = make_dir(u, name);
                mem_free(name);
            }
        } else {
            code = change_dir(u, argument);
        }
    } else if (strcasecmp(ascii, "md") == 0) {
        code = make_dir(u, argument);
    } else if (strcasecmp(ascii, "rd") == 0) {
        code = remove_dir(u, argument);
    } else if (strcasecmp(ascii, "ui") == 0) {
        code = FSDEVICE_ERR_BANNER;
    } else if (ascii[0] == 'i' && has_colon) {
        code = 0;
    } else if (ascii[0] == 'r' && has_colon) {
        code = rename_file(u, petscii_argument);
    } else if (ascii[0] == 's' && has_colon) {
        code = scratch_file(u, petscii_argument);
    } else {
        code = FSDEVICE_ERR_SYNTAX;
    }
    fsdevice_error(u->unit, code);
    u->command_length = 0;
}
