/*
 * CBM files on the host: the open, rename and scratch front, raw host files.
 *
 * --- raw host files
 * --- raw CBM files
 * --- front
 */
#include "serial/fileio/fileio.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "core/charset.h"
#include "core/lib.h"
#include "serial/cbmdos.h"
#include "serial/fileio/beneath.h"

// --- raw host files

static int open_flags(unsigned int mode)
{
    // Only reading leaves out O_NOFOLLOW, so a symbolic link inside the directory can be read
    // through but not written through. Append asks for O_RDWR because a P00 container opened that
    // way has its header read first. O_RDONLY is 0 on Linux, so the answer for an unknown mode has
    // to be negative to stand apart.
    switch (mode) {
    case FILEIO_COMMAND_READ:
        return O_RDONLY;
    case FILEIO_COMMAND_WRITE:
        return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case FILEIO_COMMAND_READWRITE:
        return O_RDWR | O_NOFOLLOW;
    case FILEIO_COMMAND_APPEND:
        return O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW;
    default:
        return -1;
    }
}

// Indexed by the mode, 0 to 3, with no range check of its own: rawfile_open_at() gets here after
// open_flags() has refused other values. The strings must agree with the flags there. Under
// fdopen() "wb" truncates nothing; O_TRUNC has already done that.
static const char *stream_mode(unsigned int mode)
{
    static const char *const modes[] = {"rb", "wb", "r+b", "a+b"};
    return modes[mode];
}

// Opens in two steps: an O_PATH probe that shows what the name stands for without opening it for
// data, then the real open, checked again with fstat(). On success the RawFile owns the stream and
// a copy of name; dirfd stays the caller's. On failure the result is null and errno is part of the
// answer, since the callers pass it on.
RawFile *rawfile_open_at(int dirfd, const char *name, unsigned int mode, int extra_flags)
{
    int flags = open_flags(mode);
    if (flags < 0 || !beneath_name_is_plain(name)) {
        errno = EINVAL;
        return nullptr;
    }
    // look before opening: a FIFO or a device node is never opened
    struct stat st;
    // With O_NOFOLLOW the probe of a link gives the link itself, so a write to one ends in ELOOP
    // below. For a read the link is followed and its target is judged.
    int probe = beneath_open(dirfd, name, O_PATH | (flags & O_NOFOLLOW), 0);
    if (probe >= 0) {
        int ok = fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
        int is_link = fstat(probe, &st) == 0 && S_ISLNK(st.st_mode);
        close(probe);
        if (!ok) {
            errno = is_link ? ELOOP : (S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
            return nullptr;
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        // A missing file is fine when the mode creates it (write, append). Any other failure, or a
        // missing file in the other modes, ends here with the probe's errno.
        return nullptr;
    }
    // The name may stand for something else by now, so O_NONBLOCK keeps the open from waiting on a
    // FIFO and O_NOCTTY keeps a terminal from becoming the controlling one. The 0666 matters when
    // a file is created and is narrowed by the umask.
    int fd = beneath_open(dirfd, name, flags | extra_flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        return nullptr;
    }
    // This check is made on the descriptor that will be used, so it holds whatever happened to the
    // name since the probe.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENXIO;
        return nullptr;
    }
    // O_NONBLOCK was wanted for the open alone. The other status flags, O_APPEND among them, must
    // survive, hence the read and write back.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *stream = fdopen(fd, stream_mode(mode));
    if (stream == nullptr) {
        int saved = errno;
        // A failed fdopen() leaves the descriptor open and ours to close; close() may change
        // errno.
        close(fd);
        errno = saved;
        return nullptr;
    }
    RawFile *file = static_cast<RawFile *>(mem_alloc_zeroed(1, sizeof(RawFile)));
    file->fd = stream;
    file->name = str_dup(name);
    return file;
}

// Opens the directory of path (or of name's directory part, or "."), and
// hands back the last component of name.
static int open_directory_of(const char *name, const char *path, char **base)
{
    // A given path is opened and name is kept whole, slashes included. Without one,
    // "disks/game.prg" is split at its last '/' into "disks" and "game.prg", and a name with no
    // '/' goes with the current directory.
    const char *slash = path == nullptr ? strrchr(name, '/') : nullptr;
    int fd;
    if (path != nullptr) {
        fd = open(path[0] ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *base = str_dup(name);
    } else if (slash != nullptr) {
        char *dir = str_dup(name);
        // slash points into name, so its offset is applied to the copy. For "/game" the copy
        // becomes empty, which stands for the root directory.
        dir[slash - name] = '\0';
        fd = open(dir[0] ? dir : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        mem_free(dir);
        *base = str_dup(slash + 1);
    } else {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *base = str_dup(name);
    }
    if (fd < 0) {
        mem_free(*base);
        *base = nullptr;
    }
    return fd;
}

// With a path, name must be a single plain name: it is left whole and rawfile_open_at() refuses a
// '/' with EINVAL. With a null path, name may carry its own directory part, which is not recorded
// in the RawFile.
RawFile *rawfile_open(const char *name, const char *path, unsigned int mode)
{
    char *base;
    int dirfd = open_directory_of(name, path, &base);
    if (dirfd < 0) {
        return nullptr;
    }
    RawFile *file = rawfile_open_at(dirfd, base, mode, 0);
    int saved = errno;
    if (file != nullptr && path != nullptr) {
        file->path = str_dup(path);
    }
    mem_free(base);
    close(dirfd);
    errno = saved;
    return file;
}

// fclose() writes out what is still buffered and closes the descriptor with the stream. Null is
// accepted, so the result of a failed open may be passed in.
void rawfile_close(RawFile *file)
{
    if (file == nullptr) {
        return;
    }
    fclose(file->fd);
    mem_free(file->path);
    mem_free(file->name);
    mem_free(file);
}

// An item size of 1 makes the result a byte count. Fewer than count bytes means end of file or an
// error; rawfile_error() tells them apart.
unsigned int rawfile_read(RawFile *file, void *buffer, unsigned int count)
{
    return static_cast<unsigned int>(fread(buffer, 1, count, file->fd));
}

unsigned int rawfile_write(RawFile *file, const void *buffer, unsigned int count)
{
    return static_cast<unsigned int>(fwrite(buffer, 1, count, file->fd));
}

int rawfile_seek(RawFile *file, long offset) { return fseek(file->fd, offset, SEEK_SET) == 0 ? 0 : -1; }

int rawfile_error(RawFile *file) { return ferror(file->fd); }

// Reads errno, so it must be called straight after the failed system call, with nothing between
// that could change it.
static unsigned int permission_or(unsigned int other)
{
    return (errno == EPERM || errno == EACCES) ? static_cast<unsigned int>(FILEIO_FILE_PERMISSION) : other;
}

unsigned int rawfile_rename_at(int dirfd, const char *src_name, const char *dest_name)
{
    if (!beneath_name_is_plain(src_name) || !beneath_name_is_plain(dest_name)) {
        return FILEIO_FILE_NOT_FOUND;
    }
    // RENAME_NOREPLACE makes the test for an existing target and the rename one step in the
    // kernel; a separate look first would leave a gap in which the target could appear.
    if (renameat2(dirfd, src_name, dirfd, dest_name, RENAME_NOREPLACE) == 0) {
        return FILEIO_FILE_OK;
    }
    if (errno == EEXIST) {
        return FILEIO_FILE_EXISTS;
    }
    return permission_or(FILEIO_FILE_NOT_FOUND);
}

unsigned int rawfile_remove_at(int dirfd, const char *name)
{
    if (!beneath_name_is_plain(name)) {
        return FILEIO_FILE_NOT_FOUND;
    }
    // Without AT_REMOVEDIR the call refuses directories. A symbolic link is removed itself, not
    // the file it leads to.
    if (unlinkat(dirfd, name, 0) == 0) {
        return FILEIO_FILE_SCRATCHED;
    }
    return permission_or(FILEIO_FILE_NOT_FOUND);
}

// --- raw CBM files

uint8_t fileio_host_name_char(uint8_t petscii)
{
    uint8_t c = charset_petscii_to_ascii(petscii, 0);
    // a line feed or a DEL in a host name only confuses the host's tools
    return (c != 0 && c < 0x20) || c == 0x7f ? '.' : c;
}

char *fileio_host_name(const char *petscii)
{
    char *name = str_dup(petscii);
    for (char *p = name; *p != '\0'; p++) {
        *p = static_cast<char>(fileio_host_name_char(static_cast<uint8_t>(*p)));
    }
    return name;
}

static void lower_in_place(uint8_t *text, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++) {
        // text is unsigned, so tolower() gets 0 to 255 as it requires; a negative char would be
        // undefined.
        text[i] = static_cast<uint8_t>(tolower(text[i]));
    }
}

// The first host file matching a wildcard pattern: an exact match in
// listing order first, then one without regard to case.
static char *fileio_raw_find(int dirfd, const char *pattern)
{
    uint8_t *padded = cbmdos_name_pad(reinterpret_cast<const uint8_t *>(pattern),
                                      static_cast<unsigned int>(strlen(pattern)));
    char *found = nullptr;
    for (int pass = 0; pass < 2 && found == nullptr; pass++) {
        // Each pass lists the directory from its start through a descriptor of its own, so dirfd's
        // read position is left alone. Once fdopendir() succeeds the DIR owns fd and closedir()
        // closes it; before that it has to be closed by hand.
        int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            if (fd >= 0) {
                close(fd);
            }
            break;
        }
        // The pattern can be lowered for good, since pass 1 is the last. With files "Game" and
        // "GAME" the pattern "GA*" takes "GAME" in pass 0; with "Game" alone it takes that in pass
        // 1.
        if (pass == 1) {
            lower_in_place(padded, CBMDOS_NAME_LENGTH);
        }
        while (const struct dirent *entry = readdir(dir)) {
            if (!beneath_name_is_plain(entry->d_name)) {
                continue;
            }
            unsigned int length = static_cast<unsigned int>(strlen(entry->d_name));
            uint8_t *candidate = cbmdos_name_pad(reinterpret_cast<const uint8_t *>(entry->d_name), length);
            if (pass == 1) {
                lower_in_place(candidate, length < CBMDOS_NAME_LENGTH ? length : CBMDOS_NAME_LENGTH);
            }
            int match = cbmdos_name_matches(padded, candidate);
            mem_free(candidate);
            if (match) {
                found = str_dup(entry->d_name);
                break;
            }
        }
        closedir(dir);
    }
    mem_free(padded);
    return found;
}

// For reading (and appending to) an existing file: the exact host name,
// else the first with the same letters in another case, else (reading) the
// name with the extension of its type: "game" finds GAME.PRG.
static char *resolve_existing(int dirfd, const char *name, unsigned int mode, unsigned int type)
{
    struct stat st;
    // An error other than ENOENT also returns the name as it is and leaves the open that follows
    // to report the trouble.
    if (beneath_stat(dirfd, name, &st) == 0 || errno != ENOENT) {
        return str_dup(name);
    }
    char *found = beneath_find_nocase(dirfd, name, nullptr);
    if (found == nullptr && mode == FILEIO_COMMAND_READ) {
        const char *type_name = cbmdos_filetype_name(
            type >= CBMDOS_FT_SEQ && type <= CBMDOS_FT_REL ? type : static_cast<unsigned int>(CBMDOS_FT_PRG));
        char *suffix = str_concat(".", type_name, nullptr);
        found = beneath_find_nocase(dirfd, name, suffix);
        mem_free(suffix);
    }
    if (found == nullptr) {
        // The name comes back even when nothing fits, so the caller has a string to open and free
        // in every case. A read then fails on the missing file; an append creates it under this
        // name.
        errno = ENOENT;
        return str_dup(name);
    }
    return found;
}

// Settles on one host name, opens it and wraps the stream. Without wildcards, write and read-write
// take the converted name exactly; the search without regard to case is for read and append.
static FileioInfo *fileio_raw_open(int dirfd, const char *file_name, unsigned int command, unsigned int type)
{
    unsigned int mode = command & FILEIO_COMMAND_MASK;
    int host_name = (command & FILEIO_COMMAND_FSNAME) != 0;
    char *name = host_name ? str_dup(file_name) : fileio_host_name(file_name);

    if (!host_name && cbmdos_has_wildcards(reinterpret_cast<const uint8_t *>(name),
                                           static_cast<unsigned int>(strlen(name)))) {
        char *found = fileio_raw_find(dirfd, name);
        mem_free(name);
        if (found == nullptr) {
            errno = ENOENT;
            return nullptr;
        }
        name = found;
    } else if (!host_name && (mode == FILEIO_COMMAND_READ || mode == FILEIO_COMMAND_APPEND)) {
        char *resolved = resolve_existing(dirfd, name, mode, type);
        mem_free(name);
        name = resolved;
    }

    // two CBM names can give one host name: a save replaces only when asked to
    int exclusive = mode == FILEIO_COMMAND_WRITE && !(command & FILEIO_COMMAND_REPLACE) ? O_EXCL : 0;
    RawFile *file = rawfile_open_at(dirfd, name, mode, exclusive);
    mem_free(name);
    if (file == nullptr) {
        return nullptr;
    }
    FileioInfo *info = static_cast<FileioInfo *>(mem_alloc_zeroed(1, sizeof(FileioInfo)));
    info->name = reinterpret_cast<uint8_t *>(str_dup(file_name));
    // file_name is ASCII in this case, while info->name has to hold PETSCII in both.
    if (host_name) {
        charset_convert_string(reinterpret_cast<char *>(info->name), CHARSET_ASCII_TO_PETSCII);
    }
    info->length = static_cast<unsigned int>(strlen(reinterpret_cast<char *>(info->name)));
    info->type = type;
    info->format = FILEIO_FORMAT_RAW;
    info->rawfile = file;
    return info;
}

static unsigned int fileio_raw_rename(int dirfd, const char *src_name, const char *dest_name)
{
    char *src = fileio_host_name(src_name);
    char *dest = fileio_host_name(dest_name);
    unsigned int result = rawfile_rename_at(dirfd, src, dest);
    mem_free(src);
    mem_free(dest);
    return result;
}

static unsigned int fileio_raw_scratch(int dirfd, const char *file_name)
{
    char *name = fileio_host_name(file_name);
    unsigned int result = rawfile_remove_at(dirfd, name);
    mem_free(name);
    return result;
}

// --- front

FileioInfo *fileio_open_at(int dirfd, const char *file_name, unsigned int format, unsigned int command,
                           unsigned int type)
{
    if (file_name == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    FileioInfo *info = nullptr;
    int saved = ENOENT;
    if (format & FILEIO_FORMAT_P00) {
        info = fileio_p00_open(dirfd, file_name, command, type);
        saved = errno;
    }
    // Raw is tried after any P00 failure, not just a missing container, and its errno then
    // replaces the earlier one. A write that succeeded as P00 makes no raw file.
    if (info == nullptr && (format & FILEIO_FORMAT_RAW)) {
        info = fileio_raw_open(dirfd, file_name, command, type);
        saved = errno;
    }
    errno = saved;
    return info;
}

FileioInfo *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                        unsigned int type)
{
    if (file_name == nullptr) {
        return nullptr;
    }
    // The empty path put in for null opens the current directory and also keeps
    // open_directory_of() from splitting. A CBM name "A/B" thus stays whole: a container can hold
    // it, under a host name such as AB.P00, while the raw form refuses the '/'.
    char *base;
    // a CBM name never names a directory; only a host name is split
    int dirfd = open_directory_of(file_name, (command & FILEIO_COMMAND_FSNAME) || path ? path : "", &base);
    if (dirfd < 0) {
        return nullptr;
    }
    FileioInfo *info = fileio_open_at(dirfd, base, format, command, type);
    int saved = errno;
    // The path is stored here because fileio_open_at() knows the directory by its descriptor
    // alone. With a null path the field stays null from the zeroed allocation.
    if (info != nullptr && path != nullptr) {
        info->rawfile->path = str_dup(path);
    }
    mem_free(base);
    close(dirfd);
    errno = saved;
    return info;
}

void fileio_close(FileioInfo *info)
{
    if (info == nullptr) {
        return;
    }
    rawfile_close(info->rawfile);
    mem_free(info->name);
    mem_free(info);
}

unsigned int fileio_read(FileioInfo *info, uint8_t *buffer, unsigned int count)
{
    return rawfile_read(info->rawfile, buffer, count);
}

unsigned int fileio_write(FileioInfo *info, const uint8_t *buffer, unsigned int count)
{
    return rawfile_write(info->rawfile, buffer, count);
}

int fileio_get_error(FileioInfo *info) { return rawfile_error(info->rawfile); }

// Asks the host about the open descriptor, so bytes still waiting in the stream's buffer are not
// counted. A container with 100 data bytes on the host gives 126.
unsigned long fileio_get_size(FileioInfo *info)
{
    struct stat st;
    if (info == nullptr || fstat(fileno(info->rawfile->fd), &st) != 0) {
        return 0;
    }
    return static_cast<unsigned long>(st.st_size);
}

// "Not found" from the container form lets the raw form be tried. Another result, such as
// FILEIO_FILE_EXISTS, is final, so one call renames at most one file.
unsigned int fileio_rename_at(int dirfd, const char *src_name, const char *dest_name, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        unsigned int result = p00_rename(dirfd, src_name, dest_name);
        if (result != FILEIO_FILE_NOT_FOUND) {
            return result;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        unsigned int result = fileio_raw_rename(dirfd, src_name, dest_name);
        if (result != FILEIO_FILE_NOT_FOUND) {
            return result;
        }
    }
    return FILEIO_FILE_NOT_FOUND;
}

// If both a container and a raw file fit the name, the container goes and the raw file stays until
// a further call.
unsigned int fileio_scratch_at(int dirfd, const char *file_name, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        unsigned int result = p00_scratch(dirfd, file_name);
        if (result != FILEIO_FILE_NOT_FOUND) {
            return result;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        unsigned int result = fileio_raw_scratch(dirfd, file_name);
        if (result != FILEIO_FILE_NOT_FOUND) {
            return result;
        }
    }
    return FILEIO_FILE_NOT_FOUND;
}

// Null and "" both mean the current directory. The caller closes the descriptor.
static int open_path(const char *path)
{
    return open(path && path[0] ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format)
{
    int dirfd = open_path(path);
    if (dirfd < 0) {
        return FILEIO_FILE_NOT_FOUND;
    }
    unsigned int result = fileio_rename_at(dirfd, src_name, dest_name, format);
    close(dirfd);
    return result;
}

unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format)
{
    int dirfd = open_path(path);
    if (dirfd < 0) {
        return FILEIO_FILE_NOT_FOUND;
    }
    unsigned int result = fileio_scratch_at(dirfd, file_name, format);
    close(dirfd);
    return result;
}
