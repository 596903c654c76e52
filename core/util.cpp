/*
 * File and path utilities.
 */
#include "core/util.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lib.h"
#include "core/log.h"

// --- whole files
// --- line and word readers
// --- byte order
// --- paths and names

// --- whole files

long file_length(FILE *f)
{
    // The current position is saved first and restored after the seek to the end, so a caller can
    // measure a file in the middle of reading it. A stream that cannot seek, such as a pipe, gives
    // -1.
    long position = ftell(f);
    if (position < 0) {
        return -1;
    }
    if (fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    long length = ftell(f);
    fseek(f, position, SEEK_SET);
    return length;
}

// Returns 0 or -1. Without LOAD_FILE_REPEAT_TO_FILL the contents must match size exactly, after
// any start address is dropped; with it they may be shorter. A read error can leave dest partly
// overwritten.
int load_file(const char *name, void *dest, size_t size, int flags)
{
    if (name == nullptr || *name == '\0') {
        log_error(LOG_CHANNEL_NONE, "No file name given for load_file().");
        return -1;
    }
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        return -1;
    }

    long file_size = file_length(f);
    if (file_size < 0) {
        fclose(f);
        return -1;
    }
    size_t length = static_cast<size_t>(file_size);
    long offset = 0;
    // a file 2 or 3 bytes above a multiple of 4 carries a start address
    if ((flags & LOAD_FILE_SKIP_START_ADDRESS) && (length & 2)) {
        // For example, 8194 bytes have bit 1 set, so reading starts at offset 2 and 8192 bytes
        // count as contents. A file of 8192 bytes has the bit clear and is taken whole.
        offset = 2;
        length -= 2;
    }
    if (length > size || (!(flags & LOAD_FILE_REPEAT_TO_FILL) && length != size)) {
        fclose(f);
        return -1;
    }
    // an empty file can never fill anything by repetition
    if ((flags & LOAD_FILE_REPEAT_TO_FILL) && length == 0) {
        fclose(f);
        return -1;
    }

    uint8_t *out = static_cast<uint8_t *>(dest);
    size_t filled = 0;
    int result = 0;
    // The body runs once without the repeat flag. With it, each pass seeks back to the start of
    // the contents and adds one whole copy: 4096 bytes into an area of 10000 give two copies, and
    // the last 1808 bytes keep their old values. As length is at most size here, size - filled
    // cannot wrap below zero.
    do {
        if (fseek(f, offset, SEEK_SET) != 0
            || fread(out + filled, 1, length, f) != length) {
            result = -1;
            break;
        }
        filled += length;
    } while ((flags & LOAD_FILE_REPEAT_TO_FILL) && size - filled >= length);

    fclose(f);
    return result;
}

int save_file(const char *name, const void *data, size_t size)
{
    if (name == nullptr || *name == '\0') {
        log_error(LOG_CHANNEL_NONE, "No file name given for save_file().");
        return -1;
    }
    FILE *f = fopen(name, "wb");
    if (f == nullptr) {
        return -1;
    }
    int result = 0;
    // With size 0 nothing is written and data is not read, but the file is still created or
    // emptied by the open above.
    if (size > 0 && fwrite(data, 1, size, f) != size) {
        result = -1;
    }
    // buffered data is written at close; a failure there loses it too
    if (fclose(f) != 0) {
        result = -1;
    }
    return result;
}

int file_exists(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        return 0;
    }
    // A successful open is not enough, since POSIX systems can let a directory be opened for
    // reading.
    struct stat st;
    int result = (fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode)) ? 1 : 0;
    fclose(f);
    return result;
}

// Tests by really opening the file, so permissions and read-only file systems are judged by the
// system itself. Returns 0 or -1 and leaves no new file behind.
int file_check_writable(const char *name)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    struct stat st;
    if (stat(name, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return -1;
        }
        // no truncation: the test must not touch the contents; a FIFO
        // without reader fails at once instead of blocking
        int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        close(fd);
        return 0;
    }
    // Only a missing name goes on to the creation test. A missing parent folder also gives ENOENT,
    // and then the open below fails.
    if (errno != ENOENT) {
        return -1;
    }
    // O_EXCL: only a file made here is removed again
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    unlink(name);
    return 0;
}

// --- line and word readers

int file_read_line(char *buffer, int size, FILE *f)
{
    // A line longer than size - 1 characters comes in pieces over several calls. An empty line
    // returns 0, so only a negative result means end of file or an error.
    if (buffer == nullptr || f == nullptr || size < 2) {
        return -1;
    }
    if (fgets(buffer, size, f) == nullptr) {
        return -1;
    }
    size_t length = strlen(buffer);
    // Line ends go before the blanks, as blanks in front of them would otherwise stay. "  ab \r\n"
    // shrinks from 7 characters to 5, then to 4, and ends as "ab" with the result 2. Tabs are
    // kept.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) {
        length--;
    }
    while (length > 0 && buffer[length - 1] == ' ') {
        length--;
    }
    buffer[length] = '\0';
    size_t start = 0;
    while (start < length && buffer[start] == ' ') {
        start++;
    }
    if (start > 0) {
        // The areas overlap, hence memmove; the extra byte carries the terminator along.
        memmove(buffer, buffer + start, length - start + 1);
        length -= start;
    }
    return static_cast<int>(length);
}

// size counts bytes, not elements: 16 fills four entries. The file holds the values low byte first
// on any host.
int file_read_dword_array(FILE *f, uint32_t *array, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // read into a scratch block so that a short file leaves the array alone
    uint8_t *bytes = static_cast<uint8_t *>(mem_alloc(size));
    if (fread(bytes, 1, size, f) != size) {
        mem_free(bytes);
        return -1;
    }
    for (size_t i = 0; i < size / 4; i++) {
        array[i] = bytes_get_le32(bytes + i * 4);
    }
    mem_free(bytes);
    return 0;
}

int file_write_dword_array(FILE *f, const uint32_t *array, size_t size)
{
    // Bytes beyond the last whole dword are not written: a size of 10 writes 8 bytes.
    size_t count = size / 4;
    if (count == 0) {
        return 0;
    }
    uint8_t *bytes = static_cast<uint8_t *>(mem_alloc(count * 4));
    for (size_t i = 0; i < count; i++) {
        bytes_put_le32(bytes + i * 4, array[i]);
    }
    int result = (fwrite(bytes, 1, count * 4, f) == count * 4) ? 0 : -1;
    mem_free(bytes);
    return result;
}

// --- byte order

void bytes_put_be32(uint8_t *p, uint32_t value)
{
    // 0x12345678 is stored as 12 34 56 78; the little-endian variant below stores 78 56 34 12.
    // Shifting the value makes the result independent of the host's byte order and of the
    // alignment of p.
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

void bytes_put_le32(uint8_t *p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

void bytes_put_be16(uint8_t *p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void bytes_put_le16(uint8_t *p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t bytes_get_le32(const uint8_t *p)
{
    // Each byte is widened before its shift: a plain uint8_t becomes a signed int, which a top
    // byte of 0x80 or more would overflow when shifted by 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
           | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// --- paths and names

void path_split(const char *path, char **directory, char **name)
{
    // Either output pointer may be null when that part is not wanted. The strings handed out are
    // new and belong to the caller.
    if (path == nullptr) {
        if (directory != nullptr) {
            *directory = nullptr;
        }
        if (name != nullptr) {
            *name = nullptr;
        }
        return;
    }
    const char *separator = strrchr(path, '/');
    if (separator == nullptr) {
        if (directory != nullptr) {
            *directory = nullptr;
        }
        if (name != nullptr) {
            *name = str_dup(path);
        }
        return;
    }
    if (directory != nullptr) {
        // The separator goes into neither part: "roms/kernal" gives "roms" and "kernal", and
        // "roms/" gives an empty name. A path without a separator gives a null directory instead
        // of an empty one.
        size_t length = static_cast<size_t>(separator - path);
        *directory = static_cast<char *>(mem_alloc(length + 1));
        memcpy(*directory, path, length);
        (*directory)[length] = '\0';
    }
    if (name != nullptr) {
        *name = str_dup(separator + 1);
    }
}

// Whether name already carries the extension. The "." before it is not
// looked at, so "fooprg" counts as ending in "prg".
static int has_extension(const char *name, const char *extension)
{
    size_t name_length = strlen(name);
    size_t extension_length = strlen(extension);
    // At least one character must stand before the dot's place. The length test comes first, as it
    // also keeps the start of the compared tail inside name.
    return name_length > extension_length + 1
           && str_ncasecmp(name + name_length - extension_length, extension,
                           extension_length) == 0;
}

// *name must be a heap string, because it is resized and may move; older copies of the pointer are
// then stale.
void path_add_extension(char **name, const char *extension)
{
    if (name == nullptr || *name == nullptr || extension == nullptr || *extension == '\0') {
        return;
    }
    if (has_extension(*name, extension)) {
        return;
    }
    size_t name_length = strlen(*name);
    size_t extension_length = strlen(extension);
    *name = static_cast<char *>(mem_resize(*name, name_length + extension_length + 2));
    (*name)[name_length] = '.';
    memcpy(*name + name_length + 1, extension, extension_length + 1);
}

// The result is a new string for the caller to free, even when no extension had to be added.
char *path_with_extension(const char *name, const char *extension)
{
    if (name == nullptr) {
        return nullptr;
    }
    char *result = str_dup(name);
    path_add_extension(&result, extension);
    return result;
}

void path_add_extension_in_buffer(char *buffer, const char *extension, size_t size)
{
    if (buffer == nullptr || extension == nullptr || *extension == '\0') {
        return;
    }
    // size is the capacity of the whole buffer. A buffer without a terminator within it is left
    // alone, and this is tested before has_extension, which would read past the end.
    size_t name_length = strnlen(buffer, size);
    if (name_length >= size || has_extension(buffer, extension)) {
        return;
    }
    size_t extension_length = strlen(extension);
    // "disk" with "d64" needs 4 + 1 + 3 + 1 = 9 bytes. When the room is short the name stays
    // unchanged and the caller gets no sign of it.
    if (name_length + 1 + extension_length + 1 > size) {
        return;
    }
    buffer[name_length] = '.';
    memcpy(buffer + name_length + 1, extension, extension_length + 1);
}

int str_ncasecmp(const char *a, const char *b, size_t n)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const unsigned char *pa = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(b);
    for (size_t i = 0; i < n; i++) {
        // Where both strings end together the result is 0; otherwise the shorter one sorts first.
        if (pa[i] == 0 || pb[i] == 0) {
            return pa[i] - pb[i];
        }
        int fa = tolower(pa[i]);
        int fb = tolower(pb[i]);
        if (fa != fb) {
            return fa - fb;
        }
    }
    // the byte after n equal ones decides, so "d64x" does not match "d64"
    return pa[n] - pb[n];
}
