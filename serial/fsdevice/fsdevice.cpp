/*
 * The host-directory drive: units, settings, the error channel, the bus
 * handlers, the listing and the files. The commands of channel 15 are in
 * fsdevice-cmd.cpp.
 *
 * --- units and their root
 * --- settings and options
 * --- error channel
 * --- listing
 * --- files
 * --- handlers
 * --- life cycle
 */
#include "serial/fsdevice/fsdevice-int.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "serial/cbmdos.h"
#include "serial/fileio/beneath.h"
#include "serial/serial.h"
#include "serial/tape.h"

// --- units and their root

static FsdeviceUnit fsdevice_units[FSDEVICE_UNITS];

// The four settings per unit, indexed by unit - 8. The folder strings are heap copies, replaced in
// fsdevice_set_dir and freed in fsdevice_resources_shutdown.
static char *fsdevice_dir[FSDEVICE_UNITS];
static int fsdevice_convert_p00[FSDEVICE_UNITS];
static int fsdevice_save_p00[FSDEVICE_UNITS];
static int fsdevice_hide_cbm_files[FSDEVICE_UNITS];

// The range check for unit numbers from outside: null for anything but 8 to 11. Code that indexes
// the setting arrays directly relies on this check having been made.
FsdeviceUnit *fsdevice_unit(unsigned int unit)
{
    return (unit >= 8 && unit < 8 + FSDEVICE_UNITS) ? &fsdevice_units[unit - 8] : nullptr;
}

// Forgets the resolved folder and returns to its top, so the next access resolves the setting
// afresh. root_fd becomes -1 after closing, or a later call would close a number that may by then
// belong to another file.
static void drop_root(FsdeviceUnit *u)
{
    if (u->root_fd >= 0) {
        close(u->root_fd);
    }
    u->root_fd = -1;
    mem_free(u->root);
    u->root = nullptr;
    str_set(&u->current, "");
}

// The configured folder, made absolute once; an empty setting is the
// unit's factory folder, never "/".
static int ensure_root(FsdeviceUnit *u)
{
    // Resolved on first use, then kept: later accesses go through the open descriptor, even if the
    // folder is renamed on the host.
    if (u->root_fd >= 0) {
        return 0;
    }
    const char *dir = fsdevice_dir[u->unit - 8];
    if (dir == nullptr || dir[0] == '\0') {
        dir = ".";
    }
    char *resolved = realpath(dir, nullptr);
    if (resolved == nullptr) {
        return -1;
    }
    int fd = open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // free may change errno, and callers turn errno into a drive error, so the reason of the
        // failed open is carried across it.
        int saved = errno;
        free(resolved);
        errno = saved;
        return -1;
    }
    u->root = str_dup(resolved);
    free(resolved);
    u->root_fd = fd;
    return 0;
}

// Returns a new descriptor that the caller must close, unlike fsdevice_root_fd, which lends the
// unit's own and must not have it closed.
int fsdevice_open_current(FsdeviceUnit *u)
{
    if (ensure_root(u) < 0) {
        return -1;
    }
    return beneath_open(u->root_fd, u->current ? u->current : "", O_RDONLY | O_DIRECTORY, 0);
}

int fsdevice_root_fd(FsdeviceUnit *u) { return ensure_root(u) < 0 ? -1 : u->root_fd; }

// Which file formats a lookup accepts. Without ConvertP00 it is raw alone; with it P00 and raw, or
// P00 alone when HideCBMFiles is set. The unit must be valid, as it indexes the settings
// unchecked.
unsigned int fsdevice_read_format(unsigned int unit)
{
    unsigned int i = unit - 8;
    if (!fsdevice_convert_p00[i]) {
        return FILEIO_FORMAT_RAW;
    }
    return FILEIO_FORMAT_P00 | (fsdevice_hide_cbm_files[i] ? 0 : FILEIO_FORMAT_RAW);
}

static unsigned int write_format(unsigned int unit)
{
    return fsdevice_save_p00[unit - 8] ? FILEIO_FORMAT_P00 : FILEIO_FORMAT_RAW;
}

// Reads errno, so call it straight after the failing operation, before a close or another call can
// overwrite the value.
int fsdevice_errno_code(int fallback)
{
    return (errno == EACCES || errno == EPERM) ? FSDEVICE_ERR_PERMISSION : fallback;
}

// --- settings and options

static unsigned int unit_of(void *param) { return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param)); }

// Accepts the folder without looking at it; one that does not exist shows up as an error on first
// access. Dropping the root also takes the unit out of any subfolder, whose path belonged to the
// old folder.
static int fsdevice_set_dir(const char *value, void *param)
{
    unsigned int unit = unit_of(param);
    str_set(&fsdevice_dir[unit - 8], value ? value : "");
    drop_root(fsdevice_unit(unit));
    return 0;
}

static int fsdevice_set_convert_p00(int value, void *param)
{
    fsdevice_convert_p00[unit_of(param) - 8] = value ? 1 : 0;
    return 0;
}

static int fsdevice_set_save_p00(int value, void *param)
{
    fsdevice_save_p00[unit_of(param) - 8] = value ? 1 : 0;
    return 0;
}

static int fsdevice_set_hide_cbm_files(int value, void *param)
{
    unsigned int i = unit_of(param) - 8;
    // Hiding raw files makes sense only while P00 files are recognised, so it is refused without
    // ConvertP00. If ConvertP00 is switched off later, the flag stays set but fsdevice_read_format
    // ignores it.
    if (value && !fsdevice_convert_p00[i]) {
        return -1;
    }
    fsdevice_hide_cbm_files[i] = value ? 1 : 0;
    return 0;
}

// Carries the unit number itself in the callback's pointer argument; unit_of turns it back. It is
// never dereferenced.
#define FSDEVICE_PARAM(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

static const ResourceStringDecl fsdevice_string_resources[] = {
    {"FSDevice8Dir", ".", RES_EVENT_NONE, nullptr, &fsdevice_dir[0], fsdevice_set_dir, FSDEVICE_PARAM(8)},
    {"FSDevice9Dir", ".", RES_EVENT_NONE, nullptr, &fsdevice_dir[1], fsdevice_set_dir, FSDEVICE_PARAM(9)},
    {"FSDevice10Dir", ".", RES_EVENT_NONE, nullptr, &fsdevice_dir[2], fsdevice_set_dir, FSDEVICE_PARAM(10)},
    {"FSDevice11Dir", ".", RES_EVENT_NONE, nullptr, &fsdevice_dir[3], fsdevice_set_dir, FSDEVICE_PARAM(11)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// The three integer settings of one unit. #n builds the names, so 8 gives "FSDevice8ConvertP00".
// The save argument is the SaveP00 default: 1 for units 8 to 10, 0 for unit 11.
#define FSDEVICE_INT_RESOURCES(n, save)                                                            \
    {"FSDevice" #n "ConvertP00", 1, RES_EVENT_NONE, 0, &fsdevice_convert_p00[n - 8], fsdevice_set_convert_p00, \
     FSDEVICE_PARAM(n)},                                                                          \
    {"FSDevice" #n "SaveP00", save, RES_EVENT_NONE, 0, &fsdevice_save_p00[n - 8], fsdevice_set_save_p00,     \
     FSDEVICE_PARAM(n)},                                                                          \
    {"FSDevice" #n "HideCBMFiles", 0, RES_EVENT_NONE, 0, &fsdevice_hide_cbm_files[n - 8],           \
     fsdevice_set_hide_cbm_files, FSDEVICE_PARAM(n)}

static const ResourceIntDecl fsdevice_int_resources[] = {
    FSDEVICE_INT_RESOURCES(8, 1), FSDEVICE_INT_RESOURCES(9, 1), FSDEVICE_INT_RESOURCES(10, 1),
    FSDEVICE_INT_RESOURCES(11, 0), {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

#undef FSDEVICE_INT_RESOURCES

int fsdevice_resources_init(void)
{
    // Done before registering, because fsdevice_set_dir ends in drop_root: with the zero a static
    // record starts with, root_fd would look open and descriptor 0 would be closed.
    for (unsigned int i = 0; i < FSDEVICE_UNITS; i++) {
        fsdevice_units[i].unit = 8 + i;
        fsdevice_units[i].root_fd = -1;
    }
    if (resources_register_string(fsdevice_string_resources) < 0) {
        return -1;
    }
    return resources_register_int(fsdevice_int_resources);
}

void fsdevice_resources_shutdown(void)
{
    for (unsigned int i = 0; i < FSDEVICE_UNITS; i++) {
        mem_free(fsdevice_dir[i]);
        fsdevice_dir[i] = nullptr;
    }
}

// "-fs8 <name>": the folder, with a separator behind it.
static int fsdevice_option_fs(const char *argument, void *param)
{
    char *dir = str_concat(argument ? argument : "", "/", nullptr);
    fsdevice_set_directory(dir, unit_of(param));
    mem_free(dir);
    return 0;
}

static const CmdlineOption fsdevice_options[] = {
    {"-fs8", CMDLINE_CALL_FUNCTION, 1, fsdevice_option_fs, FSDEVICE_PARAM(8), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_USE_AS_DIRECTORY_FSDEVICE_8},
    {"-fs9", CMDLINE_CALL_FUNCTION, 1, fsdevice_option_fs, FSDEVICE_PARAM(9), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_USE_AS_DIRECTORY_FSDEVICE_9},
    {"-fs10", CMDLINE_CALL_FUNCTION, 1, fsdevice_option_fs, FSDEVICE_PARAM(10), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_USE_AS_DIRECTORY_FSDEVICE_10},
    {"-fs11", CMDLINE_CALL_FUNCTION, 1, fsdevice_option_fs, FSDEVICE_PARAM(11), nullptr, 0, TEXT_NAME_PARAM,
     TEXT_USE_AS_DIRECTORY_FSDEVICE_11},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int fsdevice_cmdline_options_init(void) { return cmdline_register_options(fsdevice_options); }

const char *fsdevice_get_path(unsigned int unit)
{
    if (fsdevice_unit(unit) == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "fsdevice_get_path() called with invalid device %d.", static_cast<int>(unit));
        return nullptr;
    }
    return fsdevice_dir[unit - 8];
}

// Goes through the named setting instead of writing fsdevice_dir, so that the value is handled as
// a resource.
void fsdevice_set_directory(const char *path, unsigned int unit)
{
    if (fsdevice_unit(unit) == nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "Invalid unit number %d.", static_cast<int>(unit));
        return;
    }
    resources_set_string_fmt("FSDevice%iDir", path, static_cast<int>(unit));
}

const char *fsdevice_get_current_dir(unsigned int unit)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    return u ? (u->current ? u->current : "") : nullptr;
}

// --- error channel

static const char fsdevice_banner[] = "NUBO FS DRIVER V2.0";

// Replaces the text waiting on channel 15. The texts have the form "62,text,00,00" and a carriage
// return; code 4 delivers the raw bytes of mem_reply instead. The unit owns the text and reading
// starts again at its first byte.
void fsdevice_error(unsigned int unit, int code)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr) {
        return;
    }
    // a pending error stays until it is read
    if (code != 0 && u->last_error != 0 && u->last_error != FSDEVICE_ERR_BANNER && u->error_length != 0) {
        return;
    }
    u->last_error = code;
    mem_free(u->error_text);
    if (code == FSDEVICE_ERR_MEMORY_READ) {
        // At least one byte is requested, so an empty reply still has a buffer.
        u->error_text = static_cast<uint8_t *>(mem_alloc(u->mem_reply_length ? u->mem_reply_length : 1));
        memcpy(u->error_text, u->mem_reply, u->mem_reply_length);
        u->error_length = u->mem_reply_length;
    } else {
        const char *text = code == FSDEVICE_ERR_BANNER ? fsdevice_banner : cbmdos_errortext(static_cast<unsigned int>(code));
        // a scratch names its count of files where DOS does: one file here
        char *line = str_format("%02d,%s,%02d,00\r", code, text, code == FSDEVICE_ERR_SCRATCHED ? 1 : 0);
        u->error_text = reinterpret_cast<uint8_t *>(line);
        u->error_length = static_cast<unsigned int>(strlen(line));
        if (code != 0 && code != FSDEVICE_ERR_BANNER) {
            log_message(LOG_CHANNEL_DEFAULT, "Fsdevice: ERR = %02d, %s", code, text);
        }
    }
    u->error_position = 0;
}

int fsdevice_get_last_error(unsigned int unit)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    return u ? u->last_error : -1;
}

// Delivers one byte of the status text. With the last byte the text is replaced by that of code 0,
// so an error is reported once and then counts as read.
static int error_get_byte(FsdeviceUnit *u, uint8_t *data)
{
    // No text has been built yet, or shutdown dropped it: prepare the one for code 0 so that there
    // is a byte to return.
    if (u->error_length == 0) {
        fsdevice_error(u->unit, 0);
    }
    *data = u->error_text[u->error_position++];
    // The byte is already stored in data here, which matters because fsdevice_error frees the text
    // it came from.
    if (u->error_position >= u->error_length) {
        fsdevice_error(u->unit, 0);
        return SERIAL_ST_EOI;
    }
    return SERIAL_ST_OK;
}

// --- listing

static void line_clear(FsdeviceChannel *ch)
{
    ch->line_length = 0;
    ch->read_position = 0;
}

static void line_put(FsdeviceChannel *ch, const void *data, size_t count)
{
    // Appending may move the buffer, so the returned pointer must replace the old one; length and
    // capacity are updated through their addresses.
    ch->line = static_cast<uint8_t *>(mem_buffer_append(ch->line, &ch->line_length, &ch->line_capacity, data, count));
}

static void line_byte(FsdeviceChannel *ch, uint8_t byte) { line_put(ch, &byte, 1); }

static void line_spaces(FsdeviceChannel *ch, size_t count)
{
    while (count-- > 0) {
        line_byte(ch, ' ');
    }
}

// Releases names, folder and pattern and leaves the channel ready for another listing. It can be
// called again without harm once listing_fd is -1, but not on a zero-filled channel, where it
// would close descriptor 0.
static void listing_close(FsdeviceChannel *ch)
{
    for (unsigned int i = 0; i < ch->entry_count; i++) {
        mem_free(ch->entries[i]);
    }
    mem_free(ch->entries);
    ch->entries = nullptr;
    ch->entry_count = 0;
    ch->entry_next = 0;
    if (ch->listing_fd >= 0) {
        close(ch->listing_fd);
    }
    ch->listing_fd = -1;
    mem_free(ch->pattern);
    ch->pattern = nullptr;
    ch->pattern_length = 0;
}

// The names of the folder, "." and ".." left out, sorted so that the
// listing does not depend on the host's order.
static int listing_read_names(FsdeviceChannel *ch)
{
    // Opens the folder a second time because closedir closes the descriptor it was given, while
    // listing_fd is still needed to stat and open the entries.
    int fd = openat(ch->listing_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        // When fdopendir fails it has not taken over the descriptor, so it is closed here.
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    size_t capacity = 0;
    while (const struct dirent *entry = readdir(dir)) {
        if (!beneath_name_is_plain(entry->d_name)) {
            continue;
        }
        // Room grows 16, 32, 64 and so on. The count must start at 0, which listing_close sees to
        // before each new listing.
        if (ch->entry_count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            ch->entries = static_cast<char **>(mem_resize(ch->entries, capacity * sizeof(char *)));
        }
        ch->entries[ch->entry_count++] = str_dup(entry->d_name);
    }
    closedir(dir);
    std::sort(ch->entries, ch->entries + ch->entry_count,
              [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    return 0;
}

// '?' one character, '*' at the end the rest when one is left, '*' before a
// character skips to its first occurrence; the name must end with the
// pattern.
static int listing_name_matches(const uint8_t *pattern, unsigned int pattern_length, const uint8_t *name,
                                unsigned int length)
{
    unsigned int n = 0;
    for (unsigned int p = 0; p < pattern_length; p++) {
        if (pattern[p] == '*') {
            if (p + 1 == pattern_length) {
                return n < length;
            }
            // Stops at the first occurrence and does not try later ones. "A*C" matches "ABC": the
            // star skips B and C then ends the name. For "ACBC" it stops at the first C, two
            // characters remain, and the match fails.
            while (n < length && name[n] != pattern[p + 1]) {
                n++;
            }
            if (n == length) {
                return 0;
            }
            continue;
        }
        if (n >= length || (pattern[p] != '?' && pattern[p] != name[n])) {
            return 0;
        }
        n++;
    }
    return n == length;
}

// The first line of a listing, with the folder's name in quotes. Names shorter than
// CBMDOS_NAME_LENGTH are filled with spaces; longer ones are not cut.
static void build_header(FsdeviceChannel *ch, const char *dir_name)
{
    static const uint8_t start[] = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"'};
    line_clear(ch);
    line_put(ch, start, sizeof start);
    char *name = charset_convert_string(str_dup(dir_name), CHARSET_ASCII_TO_PETSCII);
    size_t length = strlen(name);
    line_put(ch, name, length);
    mem_free(name);
    if (length < CBMDOS_NAME_LENGTH) {
        line_spaces(ch, CBMDOS_NAME_LENGTH - length);
    }
    line_put(ch, "\" NUBO ", 7);
    line_byte(ch, 0x00);
}

static void build_final_line(FsdeviceChannel *ch)
{
    static const uint8_t start[] = {0x01, 0x01, 0x00, 0x00};
    line_clear(ch);
    line_put(ch, start, sizeof start);
    line_put(ch, "BLOCKS FREE.", 12);
    line_spaces(ch, 13);
    line_byte(ch, 0x00);
    line_byte(ch, 0x00);
    line_byte(ch, 0x00);
    // Tells read_dir that no line follows this one, so its last byte carries the end signal.
    ch->end_count = 1;
}

static void build_entry_line(FsdeviceChannel *ch, unsigned long size, const uint8_t *name, unsigned int length,
                             int is_dir, unsigned int type, int writable)
{
    // Rounded up to units of 254 bytes: 0 bytes give 0 blocks, 1 and 254 give 1, 255 gives 2. The
    // count is sent as two bytes, low first, hence the limit of 65535.
    unsigned long blocks = (size + 253) / 254;
    if (blocks > 65535) {
        blocks = 65535;
    }
    line_clear(ch);
    uint8_t start[] = {0x01, 0x01, static_cast<uint8_t>(blocks & 0xff), static_cast<uint8_t>(blocks >> 8)};
    line_put(ch, start, sizeof start);
    // Keeps the names in one column as the number gets wider: 5 is followed by three spaces, 42 by
    // two, 999 by one and 1000 by none.
    line_spaces(ch, (blocks < 10) + (blocks < 100) + (blocks < 1000));
    line_byte(ch, '"');
    line_put(ch, name, length);
    line_byte(ch, '"');
    if (length < CBMDOS_NAME_LENGTH) {
        line_spaces(ch, CBMDOS_NAME_LENGTH - length);
    }
    if (is_dir) {
        line_put(ch, " DIR", 4);
    } else {
        line_byte(ch, blocks == 0 ? '*' : ' ');
        // A type beyond CBMDOS_FT_REL gets no name, so the lookup is never asked for one.
        const char *type_name = type <= CBMDOS_FT_REL ? cbmdos_filetype_name(type) : nullptr;
        if (type_name != nullptr) {
            line_put(ch, type_name, 3);
        }
    }
    if (!writable) {
        line_byte(ch, '<');
    }
    // Pads to 27 characters, not counting the four leading bytes. A 10-block PRG with a
    // 16-character name takes 2 + 18 + 4 = 24, so three spaces follow. Longer lines are left as
    // they are.
    if (ch->line_length - 4 < 27) {
        line_spaces(ch, 27 - (ch->line_length - 4));
    }
    line_byte(ch, 0x00);
}

// The next entry's line; 0 when the folder is exhausted.
static int build_next_entry(FsdeviceUnit *u, FsdeviceChannel *ch)
{
    while (ch->entry_next < ch->entry_count) {
        // Moves on before any test, so an entry that is skipped below is not looked at again.
        const char *host_name = ch->entries[ch->entry_next++];
        struct stat st;
        // only what stays beneath the root, and only folders and regular
        // files: a FIFO or a device node is never opened
        if (beneath_stat(ch->listing_fd, host_name, &st) != 0) {
            continue;
        }
        int writable = faccessat(ch->listing_fd, host_name, W_OK, 0) == 0;
        if (S_ISDIR(st.st_mode)) {
            char *name = charset_convert_string(str_dup(host_name), CHARSET_ASCII_TO_PETSCII);
            unsigned int length = static_cast<unsigned int>(strlen(name));
            // Without a pattern everything matches. Folders are compared by their converted host
            // name, files further down by the name fileio reports, which need not be the host
            // name.
            int match = ch->pattern_length == 0 ||
                        listing_name_matches(ch->pattern, ch->pattern_length, reinterpret_cast<uint8_t *>(name), length);
            if (match) {
                build_entry_line(ch, 0, reinterpret_cast<uint8_t *>(name), length, 1, 0, writable);
            }
            mem_free(name);
            if (match) {
                return 1;
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        // Opened just to learn its name, type and size. A file that cannot be opened in the
        // accepted formats is left out, which is how HideCBMFiles takes effect in a listing.
        FileioInfo *info = fileio_open_at(ch->listing_fd, host_name, fsdevice_read_format(u->unit),
                                          FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
        if (info == nullptr) {
            continue;
        }
        int match = ch->pattern_length == 0 ||
                    listing_name_matches(ch->pattern, ch->pattern_length, info->name, info->length);
        if (match) {
            // Must come before fileio_close, since the name belongs to info.
            build_entry_line(ch, fileio_get_size(info), info->name, info->length, 0, info->type, writable);
        }
        fileio_close(info);
        if (match) {
            return 1;
        }
    }
    return 0;
}

// Hands out the listing byte by byte and builds each line only when the one before is used up:
// header first, from open_dir, then one line per entry, then the final line.
static int read_dir(FsdeviceUnit *u, FsdeviceChannel *ch, uint8_t *data)
{
    if (ch->listing_fd < 0) {
        return SERIAL_ST_TIMEOUT;
    }
    if (ch->read_position >= ch->line_length) {
        // Reading past the end repeats the filler byte with the end signal; nothing more is built.
        if (ch->end_count > 0) {
            *data = 0xc7;
            return SERIAL_ST_EOI;
        }
        if (!build_next_entry(u, ch)) {
            build_final_line(ch);
        }
    }
    *data = ch->line[ch->read_position++];
    if (ch->read_position >= ch->line_length && ch->end_count > 0) {
        return SERIAL_ST_EOI;
    }
    return SERIAL_ST_OK;
}

// Lists a folder on secondary address 0. The folder part is taken from the ASCII name and the
// pattern from the PETSCII one, using the same offset, so the two must correspond character by
// character.
static int open_dir(FsdeviceUnit *u, FsdeviceChannel *ch, unsigned int secondary, const char *ascii,
                    const char *petscii)
{
    if (secondary != 0 || ch->mode != FSDEVICE_MODE_READ) {
        fsdevice_error(u->unit, FSDEVICE_ERR_WRITE_FILE_OPEN);
        return SERIAL_ST_TIMEOUT;
    }
    size_t length = strlen(ascii);
    const char *slash = strrchr(ascii, '/');
    const char *tail = slash ? slash + 1 : ascii;
    char *dir;
    size_t pattern_start = length;
    // Only wildcards in the last component make it a pattern. "sub/a*" splits into folder "sub"
    // and pattern "a*" starting at offset 4; "a*" leaves an empty folder name, meaning the current
    // one. Without wildcards the whole name is the folder.
    if (cbmdos_has_wildcards(reinterpret_cast<const uint8_t *>(tail), static_cast<unsigned int>(strlen(tail)))) {
        pattern_start = static_cast<size_t>(tail - ascii);
        dir = str_dup(ascii);
        dir[slash ? slash - ascii : 0] = '\0';
    } else {
        dir = str_dup(ascii);
    }
    if (!beneath_path_is_contained(dir)) {
        mem_free(dir);
        fsdevice_error(u->unit, FSDEVICE_ERR_NOT_FOUND);
        return SERIAL_ST_TIMEOUT;
    }
    int current = fsdevice_open_current(u);
    if (current < 0) {
        mem_free(dir);
        fsdevice_error(u->unit, fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND));
        return SERIAL_ST_TIMEOUT;
    }
    int fd = beneath_open(current, dir, O_RDONLY | O_DIRECTORY, 0);
    // The exact spelling has priority; only if it does not exist is the whole path tried in lower
    // case.
    if (fd < 0 && errno == ENOENT) {
        for (char *p = dir; *p; p++) {
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        }
        fd = beneath_open(current, dir, O_RDONLY | O_DIRECTORY, 0);
    }
    close(current);
    if (fd < 0) {
        mem_free(dir);
        fsdevice_error(u->unit, FSDEVICE_ERR_NOT_FOUND);
        return SERIAL_ST_TIMEOUT;
    }
    // The channel may still hold an earlier listing, as fsdevice_open turns away only channels
    // with an open file or tape. From here on it owns fd, and listing_close releases it on
    // failure.
    listing_close(ch);
    ch->listing_fd = fd;
    if (listing_read_names(ch) < 0) {
        listing_close(ch);
        mem_free(dir);
        fsdevice_error(u->unit, FSDEVICE_ERR_NOT_FOUND);
        return SERIAL_ST_TIMEOUT;
    }
    // the pattern is compared with CBM names, so it stays in PETSCII
    if (pattern_start < length) {
        ch->pattern_length = static_cast<unsigned int>(length - pattern_start);
        ch->pattern = static_cast<uint8_t *>(mem_alloc(ch->pattern_length));
        memcpy(ch->pattern, petscii + pattern_start, ch->pattern_length);
    }
    // The header shows the folder asked for, else the current subfolder, else the configured
    // folder, and "." if that is empty.
    const char *shown = dir;
    if (dir[0] == '\0') {
        shown = (u->current && u->current[0]) ? u->current : fsdevice_dir[u->unit - 8];
        if (shown == nullptr || shown[0] == '\0') {
            shown = ".";
        }
    }
    build_header(ch, shown);
    mem_free(dir);
    // Set last: after a failure the mode stays at reading, where a channel without a file answers
    // with a timeout.
    ch->mode = FSDEVICE_MODE_DIRECTORY;
    ch->end_count = 0;
    return SERIAL_ST_OK;
}

// --- files

// A CBM name becomes one host name: no '/', no NUL, not "." or "..".
int fsdevice_cbm_name_is_safe(const char *petscii, unsigned int length)
{
    // A length that differs from strlen reveals a NUL inside the name. The remaining rules are
    // tested on the converted name, because that is what the host would see.
    if (petscii == nullptr || strlen(petscii) != length) {
        return 0;
    }
    char *ascii = fileio_host_name(petscii);
    int safe = beneath_name_is_plain(ascii);
    mem_free(ascii);
    return safe;
}

// The name doubles as the flag for an open tape. The TapeImage itself stays allocated after use,
// so its mere presence says nothing.
static int tape_served(const FsdeviceChannel *ch) { return ch->tape != nullptr && ch->tape->name != nullptr; }

static void tape_stop(FsdeviceChannel *ch)
{
    if (tape_served(ch)) {
        tape_image_close(ch->tape); // frees the name too
    }
}

// A T64 or TAP file of the folder is served as its first program. The
// file is opened beneath the folder like any other name, and the tape
// layer, which opens by path, is handed that open file through /proc, so
// a link out of the folder or a name swapped in between is never read.
static int open_tape(FsdeviceChannel *ch, int current, const char *ascii)
{
    // The type is not known yet, so O_NONBLOCK keeps a FIFO from stalling the open and O_NOCTTY
    // keeps a terminal from becoming the controlling one. fstat then lets regular files through
    // only.
    int fd = beneath_open(current, ascii, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0 && errno == ENOENT) {
        // host names are case-sensitive: the exact name first, then any case
        char *found = beneath_find_nocase(current, ascii, nullptr);
        if (found != nullptr) {
            fd = beneath_open(current, found, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
            mem_free(found);
        }
    }
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (ch->tape == nullptr) {
        ch->tape = static_cast<TapeImage *>(mem_alloc_zeroed(1, sizeof(TapeImage)));
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ch->tape->name = str_dup(path);
    ch->tape->read_only = 1;
    int opened = tape_image_open(ch->tape);
    // The descriptor has to stay open until tape_image_open returns, because the /proc path refers
    // to it by number.
    close(fd);
    if (opened < 0) {
        // Also clears the way for open_file, which goes on to try the name as an ordinary file;
        // with the name left set, the channel would count as serving a tape.
        tape_image_close(ch->tape);
        return -1;
    }
    tape_image_rewind(ch->tape);
    tape_image_seek_to_file(ch->tape, 0);
    const TapeFileRecord *rec = tape_image_get_current_file_record(ch->tape);
    // For these records the start address goes ahead of the data, low byte first. It is put in the
    // line buffer, which read_tape empties before it touches the tape.
    if (rec->type == 1 || rec->type == 3) {
        line_byte(ch, static_cast<uint8_t>(rec->start_addr & 0xff));
        line_byte(ch, static_cast<uint8_t>(rec->start_addr >> 8));
    }
    return 0;
}

// replace: the name began with "@:" or "@0:", so a save may replace a file
static int open_file(FsdeviceUnit *u, FsdeviceChannel *ch, const char *ascii, const char *petscii, int replace)
{
    unsigned int unit = u->unit;
    // A wildcard can select an existing file to read, but cannot name one to write or append to.
    if (ch->mode != FSDEVICE_MODE_READ &&
        cbmdos_has_wildcards(reinterpret_cast<const uint8_t *>(ascii), static_cast<unsigned int>(strlen(ascii)))) {
        fsdevice_error(unit, FSDEVICE_ERR_SYNTAX_NAME);
        return SERIAL_ST_TIMEOUT;
    }
    if (!fsdevice_cbm_name_is_safe(petscii, static_cast<unsigned int>(strlen(petscii)))) {
        fsdevice_error(unit, FSDEVICE_ERR_SYNTAX_NAME);
        return SERIAL_ST_TIMEOUT;
    }
    int current = fsdevice_open_current(u);
    if (current < 0) {
        fsdevice_error(unit, fsdevice_errno_code(FSDEVICE_ERR_NOT_FOUND));
        return SERIAL_ST_TIMEOUT;
    }
    FileioInfo *info;
    int failure;
    // Each mode has its own fallback error: a failed write reports that the file exists, the
    // others that it was not found. A permission problem overrides both.
    switch (ch->mode) {
    case FSDEVICE_MODE_WRITE:
        info = fileio_open_at(current, petscii, write_format(unit),
                              FILEIO_COMMAND_WRITE | (replace ? FILEIO_COMMAND_REPLACE : 0), ch->file_type);
        failure = FSDEVICE_ERR_EXISTS;
        break;
    case FSDEVICE_MODE_APPEND:
        info = fileio_open_at(current, petscii, fsdevice_read_format(unit), FILEIO_COMMAND_APPEND, ch->file_type);
        failure = FSDEVICE_ERR_NOT_FOUND;
        break;
    default:
        ch->lookahead_valid = 0;
        ch->eof = 0;
        // Must precede open_tape, which may put the start address into this buffer.
        line_clear(ch);
        // Tape images are tried first; anything the tape layer does not accept is opened as a
        // normal file.
        if (open_tape(ch, current, ascii) == 0) {
            close(current);
            return SERIAL_ST_OK;
        }
        info = fileio_open_at(current, petscii, fsdevice_read_format(unit), FILEIO_COMMAND_READ, ch->file_type);
        failure = FSDEVICE_ERR_NOT_FOUND;
        break;
    }
    // Worked out before close, which could change errno.
    int code = info ? 0 : fsdevice_errno_code(failure);
    close(current);
    if (info == nullptr) {
        fsdevice_error(unit, code);
        return SERIAL_ST_TIMEOUT;
    }
    ch->info = info;
    return SERIAL_ST_OK;
}

// Stays one byte ahead of the bus so that the end signal can go out with the last byte itself. For
// data A, B: the first call returns A after fetching B, the second returns B, finds nothing more
// and signals the end.
static int read_tape(FsdeviceChannel *ch, uint8_t *data)
{
    if (ch->read_position < ch->line_length) {
        *data = ch->line[ch->read_position++];
        return SERIAL_ST_OK;
    }
    if (ch->eof) {
        *data = 0xc7;
        uint8_t extra;
        return tape_image_read(ch->tape, &extra, 1) == 1 ? SERIAL_ST_OK : SERIAL_ST_EOI;
    }
    if (!ch->lookahead_valid) {
        // No first byte at all: an empty program gives the filler byte together with the end
        // signal.
        if (tape_image_read(ch->tape, &ch->lookahead, 1) != 1) {
            ch->eof = 1;
            *data = 0xc7;
            return SERIAL_ST_EOI;
        }
        ch->lookahead_valid = 1;
    }
    *data = ch->lookahead;
    if (tape_image_read(ch->tape, &ch->lookahead, 1) != 1) {
        ch->lookahead_valid = 0;
        ch->eof = 1;
        return SERIAL_ST_EOI;
    }
    return SERIAL_ST_OK;
}

// The same one-byte lookahead as in read_tape, but a short read is checked with fileio_get_error
// first, so that a read error becomes a timeout and is not taken for the end of the file.
static int read_file(FsdeviceChannel *ch, uint8_t *data)
{
    if (tape_served(ch)) {
        return read_tape(ch, data);
    }
    if (ch->info == nullptr) {
        return SERIAL_ST_TIMEOUT;
    }
    if (ch->eof) {
        *data = 0xc7;
        uint8_t extra;
        return fileio_read(ch->info, &extra, 1) == 1 ? SERIAL_ST_OK : SERIAL_ST_EOI;
    }
    if (!ch->lookahead_valid) {
        if (fileio_read(ch->info, &ch->lookahead, 1) != 1) {
            if (fileio_get_error(ch->info)) {
                return SERIAL_ST_TIMEOUT;
            }
            ch->eof = 1;
            *data = 0xc7;
            return SERIAL_ST_EOI;
        }
        ch->lookahead_valid = 1;
    }
    *data = ch->lookahead;
    if (fileio_read(ch->info, &ch->lookahead, 1) != 1) {
        if (fileio_get_error(ch->info)) {
            return SERIAL_ST_TIMEOUT;
        }
        ch->lookahead_valid = 0;
        ch->eof = 1;
        return SERIAL_ST_EOI;
    }
    return SERIAL_ST_OK;
}

// --- handlers

int fsdevice_read(unsigned int unit, uint8_t *data, unsigned int secondary)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr || secondary >= 16) {
        return SERIAL_ST_TIMEOUT;
    }
    if (secondary == 15) {
        return error_get_byte(u, data);
    }
    FsdeviceChannel *ch = &u->channels[secondary];
    // The mode set by fsdevice_open selects the source. Channels opened for writing or appending
    // cannot be read.
    switch (ch->mode) {
    case FSDEVICE_MODE_READ:
        return read_file(ch, data);
    case FSDEVICE_MODE_DIRECTORY:
        return read_dir(u, ch, data);
    default:
        return SERIAL_ST_TIMEOUT;
    }
}

int fsdevice_write(unsigned int unit, uint8_t data, unsigned int secondary)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr || secondary >= 16) {
        return SERIAL_ST_TIMEOUT;
    }
    if (secondary == 15) {
        // Only collected here; the command runs when fsdevice_flush is called for channel 15.
        return fsdevice_command_put(u, data);
    }
    FsdeviceChannel *ch = &u->channels[secondary];
    if ((ch->mode == FSDEVICE_MODE_WRITE || ch->mode == FSDEVICE_MODE_APPEND) && ch->info != nullptr) {
        return fileio_write(ch->info, &data, 1) == 1 ? SERIAL_ST_OK : SERIAL_ST_TIMEOUT;
    }
    return SERIAL_ST_TIMEOUT;
}

// Opens a file or a listing on channels 0 to 14; on channel 15 the name is command text. The
// parsed name belongs to this function and is freed on every way out.
int fsdevice_open(unsigned int unit, const uint8_t *name, unsigned int length, unsigned int secondary)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr || secondary >= 16) {
        return SERIAL_ST_TIMEOUT;
    }
    FsdeviceChannel *ch = &u->channels[secondary];
    // A channel in use is refused and keeps its file; it has to be closed first.
    if (ch->info != nullptr || tape_served(ch)) {
        return SERIAL_ST_TIMEOUT;
    }
    if (secondary == 15) {
        int status = SERIAL_ST_OK;
        // The bytes join whatever is already buffered and are not executed yet. The status is that
        // of the last byte; an empty name gives OK.
        for (unsigned int i = 0; i < length; i++) {
            status = fsdevice_command_put(u, name[i]);
        }
        return status;
    }
    CbmdosCommand command;
    memset(&command, 0, sizeof command);
    command.name = name;
    command.length = length;
    command.secondary = secondary;
    int parsed = cbmdos_command_parse(&command);
    // The parser's failure code is passed on directly as the drive's error number.
    if (parsed != CBMDOS_IPE_OK) {
        mem_free(command.parsed_name);
        fsdevice_error(unit, parsed);
        return SERIAL_ST_TIMEOUT;
    }
    ch->file_type = static_cast<unsigned int>(command.filetype);
    // a NUL inside the name would cut it short on the host
    if (strlen(command.parsed_name) != command.parsed_length) {
        mem_free(command.parsed_name);
        fsdevice_error(unit, FSDEVICE_ERR_SYNTAX_NAME);
        return SERIAL_ST_TIMEOUT;
    }
    char *petscii = command.parsed_name;
    char *ascii = fileio_host_name(petscii);
    int replace = name[0] == '@' && memchr(name, ':', length) != nullptr;
    // The mode must be set before the call below, as both open_dir and open_file decide by it. Any
    // mode other than write and append is treated as reading.
    switch (command.mode) {
    case CBMDOS_FAM_WRITE:
        ch->mode = FSDEVICE_MODE_WRITE;
        break;
    case CBMDOS_FAM_APPEND:
        ch->mode = FSDEVICE_MODE_APPEND;
        break;
    default:
        ch->mode = FSDEVICE_MODE_READ;
        break;
    }
    int status = (length > 0 && name[0] == '$') ? open_dir(u, ch, secondary, ascii, petscii)
                                                : open_file(u, ch, ascii, petscii, replace);
    mem_free(petscii);
    mem_free(ascii);
    // Success resets the error channel, including an error nobody has read. On failure the code
    // set by open_dir or open_file stays.
    if (status == SERIAL_ST_OK) {
        fsdevice_error(unit, 0);
    }
    return status;
}

// Releases what the channel holds and resets its reading state for the next open. Closing a
// channel with nothing open reports a timeout but still does the reset; closing channel 15 just
// clears the error text.
int fsdevice_close(unsigned int unit, unsigned int secondary)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr || secondary >= 16) {
        return SERIAL_ST_TIMEOUT;
    }
    if (secondary == 15) {
        fsdevice_error(unit, 0);
        return SERIAL_ST_OK;
    }
    FsdeviceChannel *ch = &u->channels[secondary];
    int status = SERIAL_ST_OK;
    if (ch->mode == FSDEVICE_MODE_DIRECTORY) {
        if (ch->listing_fd < 0) {
            status = SERIAL_ST_TIMEOUT;
        }
        listing_close(ch);
    } else {
        // Tested before tape_stop, after which a served tape no longer counts as open.
        if (ch->info == nullptr && !tape_served(ch)) {
            status = SERIAL_ST_TIMEOUT;
        }
        tape_stop(ch);
        fileio_close(ch->info);
        ch->info = nullptr;
    }
    ch->lookahead_valid = 0;
    ch->eof = 0;
    line_clear(ch);
    ch->end_count = 0;
    return status;
}

void fsdevice_flush(unsigned int unit, unsigned int secondary)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    // Runs the collected command. Other channels have nothing to do here, and an empty buffer is
    // left alone so that a flush without a command does not change the error text.
    if (u == nullptr || secondary != 15 || u->command_length == 0) {
        return;
    }
    fsdevice_command_execute(u);
}

// The unit is a template argument, so each instance is a plain function that knows its unit
// without needing the context pointer.
template <unsigned int U> static int table_read(Vdrive *context, uint8_t *data, unsigned int secondary)
{
    (void)context;
    return fsdevice_read(U, data, secondary);
}
template <unsigned int U> static int table_write(Vdrive *context, uint8_t data, unsigned int secondary)
{
    (void)context;
    return fsdevice_write(U, data, secondary);
}
template <unsigned int U>
static int table_open(Vdrive *context, const uint8_t *name, unsigned int length, unsigned int secondary)
{
    (void)context;
    return fsdevice_open(U, name, length, secondary);
}
template <unsigned int U> static int table_close(Vdrive *context, unsigned int secondary)
{
    (void)context;
    return fsdevice_close(U, secondary);
}
template <unsigned int U> static void table_flush(Vdrive *context, unsigned int secondary)
{
    (void)context;
    fsdevice_flush(U, secondary);
}

// One unit's set of callbacks, handed to serial_device_attach in this order.
struct FsdeviceHandlers {
    SerialGetFn getf;
    SerialPutFn putf;
    SerialOpenFn openf;
    SerialCloseFn closef;
    SerialFlushFn flushf;
};

// The table's handlers get the unit's Vdrive, which may not exist: each
// unit has its own set instead.
#define FSDEVICE_HANDLERS(n)                                                                       \
    {.getf = table_read<n>, .putf = table_write<n>, .openf = table_open<n>, .closef = table_close<n>,     \
     .flushf = table_flush<n>}
static const FsdeviceHandlers fsdevice_handlers[FSDEVICE_UNITS] = {
    FSDEVICE_HANDLERS(8), FSDEVICE_HANDLERS(9), FSDEVICE_HANDLERS(10), FSDEVICE_HANDLERS(11)};
#undef FSDEVICE_HANDLERS

// Brings all sixteen channels to the idle state but keeps their line buffers and tape records for
// reuse. The mode is set explicitly because its zero value means writing.
static void close_all_channels(FsdeviceUnit *u)
{
    for (FsdeviceChannel &ch : u->channels) {
        tape_stop(&ch);
        fileio_close(ch.info);
        ch.info = nullptr;
        listing_close(&ch);
        line_clear(&ch);
        ch.mode = FSDEVICE_MODE_READ;
        ch.end_count = 0;
        ch.lookahead_valid = 0;
        ch.eof = 0;
    }
}

// fsdevice_init must have run first: it marks the listing descriptors as closed, and with zeros in
// them the clean-up below would close descriptor 0.
int fsdevice_attach(unsigned int unit, const char *name)
{
    FsdeviceUnit *u = fsdevice_unit(unit);
    if (u == nullptr) {
        return 1;
    }
    const FsdeviceHandlers &h = fsdevice_handlers[unit - 8];
    // Registered before anything is reset, so a refusal leaves the unit's open files and error
    // text untouched.
    if (serial_device_attach(static_cast<int>(unit), name, h.getf, h.putf, h.openf, h.closef, h.flushf, nullptr) !=
        0) {
        return 1;
    }
    close_all_channels(u);
    u->command_length = 0;
    // Without this an unread error would keep the banner from being set.
    u->last_error = 0;
    fsdevice_error(unit, FSDEVICE_ERR_BANNER);
    return 0;
}

// --- life cycle

void fsdevice_init(void)
{
    for (unsigned int i = 0; i < FSDEVICE_UNITS; i++) {
        FsdeviceUnit *u = &fsdevice_units[i];
        u->unit = 8 + i;
        // A null command buffer marks a unit that is not set up, so calling this again does not
        // disturb open channels. fsdevice_shutdown tests and restores the same mark.
        if (u->command == nullptr) {
            u->command = static_cast<uint8_t *>(mem_alloc(FSDEVICE_COMMAND_MAX + 1));
            // A folder resolved before this point is kept; otherwise the descriptor is set to -1,
            // since 0 would pass for an open one.
            u->root_fd = u->root ? u->root_fd : -1;
            for (FsdeviceChannel &ch : u->channels) {
                ch.listing_fd = -1;
            }
        }
        // May already be set, because drop_root fills it in whenever a folder setting changes.
        if (u->current == nullptr) {
            u->current = str_dup("");
        }
    }
}

void fsdevice_shutdown(void)
{
    for (FsdeviceUnit &u : fsdevice_units) {
        // A unit that was never set up is passed over; its zeroed listing descriptors must not be
        // closed.
        if (u.command == nullptr) {
            continue;
        }
        // Comes before the tape records are freed, since tape_stop still needs them to close a
        // served image.
        close_all_channels(&u);
        for (FsdeviceChannel &ch : u.channels) {
            mem_free(ch.line);
            ch.line = nullptr;
            // Has to go back to 0 with the pointer, or a later append would believe there is still
            // room.
            ch.line_capacity = 0;
            mem_free(ch.tape);
            ch.tape = nullptr;
        }
        // Leaves a fresh empty string in current, so current is freed after this call and not
        // before.
        drop_root(&u);
        mem_free(u.current);
        u.current = nullptr;
        mem_free(u.command);
        u.command = nullptr;
        mem_free(u.error_text);
        u.error_text = nullptr;
        // With the length at 0, error_get_byte builds a new text instead of reading the freed one.
        u.error_length = 0;
    }
}
