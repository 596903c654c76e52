/*
 * P00 containers: the 26-byte header, container names (the CBM name
 * reduced to 8 host characters with a type extension and a counter), the
 * search by CBM name, open, rename and scratch.
 *
 * --- names
 * --- header
 * --- search
 * --- open, rename, scratch
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "serial/cbmdos.h"
#include "serial/fileio/beneath.h"
#include "serial/fileio/fileio.h"

// The zero is written out as the eighth element, so sizeof gives exactly the bytes to compare and
// to write, and the zero is part of the match.
static const char p00_magic[8] = {'C', '6', '4', 'F', 'i', 'l', 'e', '\0'};
// A letter's position is its file type number: p00_check_extension() turns letter into number and
// p00_new_file_name() number into letter, so the order must stay. Type 2 gives 'P'.
static const char p00_type_letters[] = "DSPUR";

// --- names

int p00_check_extension(const char *name)
{
    const char *dot = name ? strrchr(name, '.') : nullptr;
    // Four characters are the dot, a letter and two digits. The last dot counts, so "a.b.P00"
    // passes. For ".s12" the letter is raised to 'S' and the result is 1.
    if (dot == nullptr || strlen(dot) != 4) {
        return -1;
    }
    if (dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9') {
        return -1;
    }
    char letter = dot[1];
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    const char *found = letter ? strchr(p00_type_letters, letter) : nullptr;
    return found ? static_cast<int>(found - p00_type_letters) : -1;
}

static int is_vowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
static int is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Removes characters of a class from the right until 8 or fewer remain.
static void drop_from_right(char *name, size_t *length, int (*in_class)(char))
{
    // Going from the right, a removal at i shifts down only characters already looked at, so none
    // is skipped. The count *length - i takes in the zero after the last character, which keeps
    // the string terminated.
    for (size_t i = *length; i-- > 0 && *length > 8;) {
        if (in_class(name[i])) {
            memmove(name + i, name + i + 1, *length - i);
            (*length)--;
        }
    }
}

static int is_underscore(char c) { return c == '_'; }
static int is_any(char c)
{
    (void)c;
    return 1;
}

// "SPACE INVADERS" becomes "SPACE_INVADERS" (14); dropping the underscore leaves 13, and dropping
// the vowels E, A, I, E, A from the right leaves "SPCNVDRS" (8), where it stops. The buffer holds
// 16 characters and a zero with one byte to spare.
char *p00_reduce_name(const uint8_t *name, unsigned int length)
{
    char *reduced = static_cast<char *>(mem_alloc_zeroed(CBMDOS_NAME_LENGTH + 2, 1));
    size_t count = 0;
    for (unsigned int i = 0; i < length && i < CBMDOS_NAME_LENGTH && name[i] != 0; i++) {
        uint8_t c = name[i];
        if (c == ' ' || c == '-') {
            reduced[count++] = '_';
        } else if (c >= 'a' && c <= 'z') {
            reduced[count++] = static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            reduced[count++] = static_cast<char>(c);
        }
        // anything else, shifted letters and graphics among it, is dropped
    }
    // A name made only of dropped characters still needs a host name, so it becomes "_".
    if (count == 0) {
        reduced[count++] = '_';
    }
    // The order decides what survives: underscores go first, then vowels, then other letters, so
    // digits, which often tell parts of a series apart, last longest. The final pass accepts
    // everything and so guarantees at most 8.
    drop_from_right(reduced, &count, is_underscore);
    drop_from_right(reduced, &count, is_vowel);
    drop_from_right(reduced, &count, is_letter);
    drop_from_right(reduced, &count, is_any);
    reduced[count] = '\0';
    return reduced;
}

char *p00_new_file_name(int dirfd, const uint8_t *name, unsigned int length, unsigned int type)
{
    // The array's size counts the terminating zero, so types 0 to 4 pass.
    if (type >= sizeof p00_type_letters - 1) {
        return nullptr;
    }
    char *reduced = p00_reduce_name(name, length);
    char *candidate = str_format("%s.%c00", reduced, p00_type_letters[type]);
    mem_free(reduced);
    size_t end = strlen(candidate);
    for (int counter = 1; counter <= 99; counter++) {
        struct stat st;
        // Without following links, a link that leads nowhere still counts as taken, and so does a
        // name whose check fails for another reason than ENOENT. The answer holds only for this
        // moment; callers create with O_EXCL or rename without replacing.
        if (fstatat(dirfd, candidate, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            return candidate;
        }
        if (counter == 99) {
            break; // .P99 is never used
        }
        // Overwrites the two digits in place. The first round tests "00", and the round with
        // counter 99 tests "98", written at the end of the one before.
        snprintf(candidate + end - 2, 3, "%02i", counter);
    }
    mem_free(candidate);
    return nullptr;
}

// --- header

int p00_read_header(RawFile *file, uint8_t *name, unsigned int *record_length)
{
    uint8_t header[P00_HDR_LEN];
    // The seek makes this independent of where the stream stood. On success it stands at byte 26,
    // the first data byte, so a following fileio_read() starts with the file's contents.
    if (rawfile_seek(file, 0) < 0 || rawfile_read(file, header, P00_HDR_LEN) != P00_HDR_LEN ||
        memcmp(header, p00_magic, sizeof p00_magic) != 0) {
        return -1;
    }
    // The name fills bytes 8 to 23 with no room for a terminator when it has 16 characters, so the
    // caller's buffer needs 17 bytes.
    memcpy(name, header + 8, CBMDOS_NAME_LENGTH);
    name[CBMDOS_NAME_LENGTH] = 0;
    if (record_length != nullptr) {
        *record_length = header[25];
    }
    return 0;
}

int p00_write_header(RawFile *file, const uint8_t *name, unsigned int length, unsigned int record_length)
{
    uint8_t header[P00_HDR_LEN];
    memset(header, 0, sizeof header);
    memcpy(header, p00_magic, sizeof p00_magic);
    for (unsigned int i = 0; i < length && i < CBMDOS_NAME_LENGTH && name[i] != 0; i++) {
        header[8 + i] = name[i];
    }
    header[25] = static_cast<uint8_t>(record_length);
    if (rawfile_seek(file, 0) < 0 || rawfile_write(file, header, P00_HDR_LEN) != P00_HDR_LEN) {
        return -1;
    }
    // Flushing brings a write error to light here instead of at close, and puts the header on the
    // host before any data follows.
    return fflush(file->fd) == 0 ? 0 : -1;
}

// --- search

static void p00_pad_name(uint8_t *name)
{
    // Headers fill a short name with zeros, while the pattern from cbmdos_name_pad() is filled
    // with CBMDOS_NAME_PAD. Both must have the same filling before they are compared.
    for (unsigned int i = 0; i < CBMDOS_NAME_LENGTH; i++) {
        if (name[i] == 0) {
            name[i] = CBMDOS_NAME_PAD;
        }
    }
}

// The CBM name is inside the container, so each host file with a fitting extension is opened and
// its header read until one matches. Files that do not open or lack the magic are passed over.
// With several matches the directory's listing order decides.
char *p00_find_file(int dirfd, const uint8_t *pattern, unsigned int length)
{
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    uint8_t *padded = cbmdos_name_pad(pattern, length);
    char *found = nullptr;
    while (const struct dirent *entry = readdir(dir)) {
        if (!beneath_name_is_plain(entry->d_name) || p00_check_extension(entry->d_name) < 0) {
            continue;
        }
        RawFile *file = rawfile_open_at(dirfd, entry->d_name, FILEIO_COMMAND_READ, 0);
        if (file == nullptr) {
            continue;
        }
        uint8_t name[CBMDOS_NAME_LENGTH + 1];
        int ok = p00_read_header(file, name, nullptr) == 0;
        rawfile_close(file);
        if (!ok) {
            continue;
        }
        p00_pad_name(name);
        if (cbmdos_name_matches(padded, name)) {
            found = str_dup(entry->d_name);
            break;
        }
    }
    mem_free(padded);
    closedir(dir);
    return found;
}

// --- open, rename, scratch

FileioInfo *fileio_p00_open(int dirfd, const char *file_name, unsigned int command, unsigned int type)
{
    unsigned int mode = command & FILEIO_COMMAND_MASK;
    const uint8_t *cbm_name = reinterpret_cast<const uint8_t *>(file_name);
    unsigned int cbm_length = static_cast<unsigned int>(strlen(file_name));
    char *host_name;
    if (command & FILEIO_COMMAND_FSNAME) {
        host_name = str_dup(file_name);
    } else if (mode > FILEIO_COMMAND_APPEND) {
        errno = EINVAL;
        return nullptr;
    } else if (mode == FILEIO_COMMAND_WRITE) {
        host_name = p00_new_file_name(dirfd, cbm_name, cbm_length, type);
    } else {
        host_name = p00_find_file(dirfd, cbm_name, cbm_length);
    }
    if (host_name == nullptr) {
        // For a write, null means that the type has no letter or that the names up to counter 98
        // are taken; for the other modes, that no container matched.
        errno = mode == FILEIO_COMMAND_WRITE ? EEXIST : ENOENT;
        return nullptr;
    }
    // The type comes from the extension, not from the type argument. A host name given by the
    // caller may have no container extension; it is then refused with ENOENT.
    int extension_type = p00_check_extension(host_name);
    RawFile *file = nullptr;
    if (extension_type >= 0) {
        file = rawfile_open_at(dirfd, host_name, mode, mode == FILEIO_COMMAND_WRITE ? O_EXCL : 0);
    } else {
        errno = ENOENT;
    }
    mem_free(host_name);
    if (file == nullptr) {
        return nullptr;
    }

    uint8_t name[CBMDOS_NAME_LENGTH + 1];
    memset(name, 0, sizeof name);
    int ok;
    if (mode == FILEIO_COMMAND_WRITE) {
        memcpy(name, cbm_name, cbm_length < CBMDOS_NAME_LENGTH ? cbm_length : CBMDOS_NAME_LENGTH);
        ok = p00_write_header(file, name, CBMDOS_NAME_LENGTH, 0) == 0;
    } else {
        // Reading the header also moves the stream past it. In append mode O_APPEND sends writes
        // to the end of the file regardless.
        ok = p00_read_header(file, name, nullptr) == 0;
        // other tools pad the name with shifted spaces instead of zeros
        for (unsigned int i = 0; i < CBMDOS_NAME_LENGTH; i++) {
            if (name[i] == CBMDOS_NAME_PAD) {
                name[i] = 0;
            }
        }
    }
    // A file with a container extension but no valid header is reported as missing, which lets
    // fileio_open_at() go on to the raw form.
    if (!ok) {
        rawfile_close(file);
        errno = ENOENT;
        return nullptr;
    }
    FileioInfo *info = static_cast<FileioInfo *>(mem_alloc_zeroed(1, sizeof(FileioInfo)));
    info->name = reinterpret_cast<uint8_t *>(str_dup(reinterpret_cast<char *>(name)));
    info->length = static_cast<unsigned int>(strlen(reinterpret_cast<char *>(name)));
    info->type = static_cast<unsigned int>(extension_type);
    info->format = FILEIO_FORMAT_P00;
    info->rawfile = file;
    return info;
}

// The CBM name lives in the header and the host name is derived from it, so both are changed:
// header first, then the host file. The type letter is kept.
unsigned int p00_rename(int dirfd, const char *src_name, const char *dest_name)
{
    const uint8_t *dest = reinterpret_cast<const uint8_t *>(dest_name);
    unsigned int dest_length = static_cast<unsigned int>(strlen(dest_name));
    // The source is searched too, so renaming a file to the name it already has gives
    // FILEIO_FILE_EXISTS.
    char *existing = p00_find_file(dirfd, dest, dest_length);
    if (existing != nullptr) {
        mem_free(existing);
        return FILEIO_FILE_EXISTS;
    }
    char *host_name = p00_find_file(dirfd, reinterpret_cast<const uint8_t *>(src_name),
                                    static_cast<unsigned int>(strlen(src_name)));
    if (host_name == nullptr) {
        return FILEIO_FILE_NOT_FOUND;
    }
    int type = p00_check_extension(host_name);
    // Read-write mode does not truncate: the header is replaced in place and the data from byte 26
    // on stays.
    RawFile *file = type >= 0 ? rawfile_open_at(dirfd, host_name, FILEIO_COMMAND_READWRITE, 0) : nullptr;
    if (file == nullptr) {
        unsigned int result = (errno == EPERM || errno == EACCES) ? FILEIO_FILE_PERMISSION : FILEIO_FILE_NOT_FOUND;
        mem_free(host_name);
        return result;
    }
    int written = p00_write_header(file, dest, dest_length, 0);
    rawfile_close(file);
    // The container's present host name counts as taken. "GAME!" in GAME.P00, renamed to "GAME",
    // reduces to the same letters and so moves to GAME.P01.
    char *new_name = written == 0 ? p00_new_file_name(dirfd, dest, dest_length, static_cast<unsigned int>(type))
                                  : nullptr;
    unsigned int result = FILEIO_FILE_NOT_FOUND;
    if (new_name != nullptr) {
        result = rawfile_rename_at(dirfd, host_name, new_name);
    }
    mem_free(new_name);
    mem_free(host_name);
    return result;
}

unsigned int p00_scratch(int dirfd, const char *file_name)
{
    // The name may be a pattern, but one call removes just the first match.
    char *host_name = p00_find_file(dirfd, reinterpret_cast<const uint8_t *>(file_name),
                                    static_cast<unsigned int>(strlen(file_name)));
    if (host_name == nullptr) {
        return FILEIO_FILE_NOT_FOUND;
    }
    unsigned int result = rawfile_remove_at(dirfd, host_name);
    mem_free(host_name);
    return result;
}
