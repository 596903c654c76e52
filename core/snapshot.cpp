/*
 * Snapshot files.
 *
 * --- records            the open file and module records
 * --- file helpers       little-endian values on a plain stream
 * --- opening            plain, gzip-compressed and archived files
 * --- files              create, open, close, abort
 * --- modules            create, open (the walk), close
 * --- writers, readers   bounded module access
 *
 * Files come from other people: every length read from a file is checked
 * before it is used, positions are computed in 64 bits, and the format's
 * 32-bit positions bound everything (a module ends at or below 0xFFFFFFFF).
 */
#include "core/snapshot.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "arch/platform.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/util.h"
#include "core/vsync.h"
#include "core/zfile.h"

const char snapshot_magic[19] = {'N', 'U', 'B', 'O', ' ', 'S', 'n', 'a', 'p', 's',
                                 'h', 'o', 't', ' ', 'F', 'i', 'l', 'e', 0x1a};

// the highest position the format can express: no module may end past it
static constexpr uint64_t SNAPSHOT_POSITION_LIMIT = 0xffffffffu;

// --- records

struct SnapshotModule {
    FILE *file;
    int write_flag;
    uint32_t size;              // writing: header + data so far; reading: the size field
    uint64_t start_offset;      // position of the module's first header byte
    uint64_t size_field_offset; // position of the size field
    Snapshot *owner;
    SnapshotModule *next; // the owner's records not freed yet
};

struct Snapshot {
    FILE *file;
    uint64_t first_module_offset;
    int write_flag;
    uint64_t file_size; // reading: bytes in the file (unpacked)
    char *target_name;  // writing: where the file goes on close
    char *temp_name;    // writing: the file being written
    int write_error;    // writing: a write failed, the file must not be used
    int from_archive;   // reading: the stream is compressed-file access's copy
    SnapshotModule *modules;
};

static uint64_t decompress_limit = SNAPSHOT_DECOMPRESS_LIMIT;

void snapshot_set_decompress_limit(uint64_t bytes)
{
    decompress_limit = bytes != 0 ? bytes : SNAPSHOT_DECOMPRESS_LIMIT;
}

static void module_unlink(SnapshotModule *m)
{
    for (SnapshotModule **link = &m->owner->modules; *link != nullptr; link = &(*link)->next) {
        if (*link == m) {
            *link = m->next;
            return;
        }
    }
}

static void snapshot_free(Snapshot *s)
{
    while (s->modules != nullptr) {
        SnapshotModule *next = s->modules->next;
        mem_free(s->modules);
        s->modules = next;
    }
    mem_free(s->target_name);
    mem_free(s->temp_name);
    mem_free(s);
}

static int has_open_write_module(const Snapshot *s)
{
    for (const SnapshotModule *m = s->modules; m != nullptr; m = m->next) {
        if (m->write_flag) {
            return 1;
        }
    }
    return 0;
}

// A name field holds the name when its first n bytes are the name's and
// either the field is full or a 0 follows: "CIA" does not match "CIA1".
static int name_matches(const uint8_t *field, const char *name)
{
    size_t n = strnlen(name, SNAPSHOT_MODULE_NAME_LEN);
    if (memcmp(field, name, n) != 0) {
        return 0;
    }
    return n == SNAPSHOT_MODULE_NAME_LEN || field[n] == 0;
}

static uint16_t get_le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// --- file helpers

int snapshot_write_byte(FILE *f, uint8_t value)
{
    return fputc(value, f) == EOF ? -1 : 0;
}

int snapshot_write_word(FILE *f, uint16_t value)
{
    uint8_t bytes[2];
    bytes_put_le16(bytes, value);
    return fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes) ? 0 : -1;
}

int snapshot_write_dword(FILE *f, uint32_t value)
{
    uint8_t bytes[4];
    bytes_put_le32(bytes, value);
    return fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes) ? 0 : -1;
}

int snapshot_write_padded_string(FILE *f, const char *text, uint8_t fill, int length)
{
    if (length < 0) {
        return -1;
    }
    size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(length)) : 0;
    if (n > 0 && fwrite(text, 1, n, f) != n) {
        return -1;
    }
    for (size_t i = n; i < static_cast<size_t>(length); i++) {
        if (fputc(fill, f) == EOF) {
            return -1;
        }
    }
    return 0;
}

int snapshot_read_byte(FILE *f, uint8_t *value)
{
    int c = fgetc(f);
    if (c == EOF) {
        return -1;
    }
    *value = static_cast<uint8_t>(c);
    return 0;
}

int snapshot_read_word(FILE *f, uint16_t *value)
{
    uint8_t bytes[2];
    if (fread(bytes, 1, sizeof(bytes), f) != sizeof(bytes)) {
        return -1;
    }
    *value = get_le16(bytes);
    return 0;
}

int snapshot_read_dword(FILE *f, uint32_t *value)
{
    uint8_t bytes[4];
    if (fread(bytes, 1, sizeof(bytes), f) != sizeof(bytes)) {
        return -1;
    }
    *value = bytes_get_le32(bytes);
    return 0;
}

// --- opening

// Only regular files: a FIFO or a device named as a snapshot would block
// or never end. O_NONBLOCK keeps the open itself from waiting on a FIFO.
static FILE *open_regular_file(const char *name, uint64_t *size)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0
        || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return f;
}

// Unpacks a gzip file (one or more members) into an anonymous temporary
// stream. Anything but a clean end of the last member fails: a corrupt or
// truncated stream, or more output than the limit (so a small hostile file
// cannot fill the disk). Data after the last member that does not start a
// new one is ignored, as gzip itself does.
static FILE *gunzip_to_temp_file(FILE *in, uint64_t *size)
{
    FILE *out = platform_create_temp_file(nullptr, "w+b");
    if (out == nullptr) {
        return nullptr;
    }
    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        fclose(out);
        return nullptr;
    }

    static constexpr size_t CHUNK = 16384;
    uint8_t *in_buffer = static_cast<uint8_t *>(mem_alloc(CHUNK));
    uint8_t *out_buffer = static_cast<uint8_t *>(mem_alloc(CHUNK));
    uint64_t total = 0;
    int member_done = 0;
    int ok = 0;

    for (;;) {
        if (zs.avail_in == 0) {
            size_t n = fread(in_buffer, 1, CHUNK, in);
            if (n == 0) {
                ok = !ferror(in) && member_done;
                break;
            }
            zs.next_in = in_buffer;
            zs.avail_in = static_cast<uInt>(n);
        }
        if (member_done) {
            if (zs.next_in[0] != 0x1f) {
                ok = 1;
                break;
            }
            if (inflateReset(&zs) != Z_OK) {
                break;
            }
            member_done = 0;
        }
        zs.next_out = out_buffer;
        zs.avail_out = static_cast<uInt>(CHUNK);
        int ret = inflate(&zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
            break;
        }
        size_t have = CHUNK - zs.avail_out;
        if (have > decompress_limit - total) {
            break;
        }
        if (have > 0 && fwrite(out_buffer, 1, have, out) != have) {
            break;
        }
        total += have;
        if (ret == Z_STREAM_END) {
            member_done = 1;
        }
    }

    inflateEnd(&zs);
    mem_free(in_buffer);
    mem_free(out_buffer);
    if (!ok || fflush(out) != 0 || fseeko(out, 0, SEEK_SET) != 0) {
        fclose(out);
        return nullptr;
    }
    *size = total;
    return out;
}

// --- files

// The temporary file goes beside the target, so that the final rename
// stays within one file system and is atomic.
static char *temp_template_for(const char *target)
{
    const char *slash = strrchr(target, '/');
    if (slash == nullptr) {
        return str_dup(".nubo-snapshot-XXXXXX");
    }
    size_t dir_length = static_cast<size_t>(slash - target) + 1;
    char *directory = static_cast<char *>(mem_alloc(dir_length + 1));
    memcpy(directory, target, dir_length);
    directory[dir_length] = '\0';
    char *result = str_concat(directory, ".nubo-snapshot-XXXXXX", nullptr);
    mem_free(directory);
    return result;
}

// The rename is durable only once the folder's entry is on disk; best effort.
static void sync_directory_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    char *directory;
    if (slash == nullptr) {
        directory = str_dup(".");
    } else if (slash == path) {
        directory = str_dup("/");
    } else {
        size_t length = static_cast<size_t>(slash - path);
        directory = static_cast<char *>(mem_alloc(length + 1));
        memcpy(directory, path, length);
        directory[length] = '\0';
    }
    int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    mem_free(directory);
}

Snapshot *snapshot_create(const char *file_name, uint8_t major, uint8_t minor,
                          const char *machine_name)
{
    if (file_name == nullptr || *file_name == '\0' || machine_name == nullptr) {
        return nullptr;
    }
    char *temp_name = temp_template_for(file_name);
    int fd = mkostemp(temp_name, O_CLOEXEC);
    if (fd < 0) {
        mem_free(temp_name);
        return nullptr;
    }
    // mkstemp makes the file private; give it the mode a plain create would
    mode_t mask = umask(0);
    umask(mask);
    // a failure keeps 0600, which is only stricter
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(temp_name);
        mem_free(temp_name);
        return nullptr;
    }
    off_t position = -1;
    if (fwrite(snapshot_magic, 1, sizeof(snapshot_magic), f) != sizeof(snapshot_magic)
        || snapshot_write_byte(f, major) < 0 || snapshot_write_byte(f, minor) < 0
        || snapshot_write_padded_string(f, machine_name, 0, SNAPSHOT_MACHINE_NAME_LEN) < 0
        || (position = ftello(f)) < 0) {
        fclose(f);
        unlink(temp_name);
        mem_free(temp_name);
        return nullptr;
    }
    Snapshot *s = static_cast<Snapshot *>(mem_alloc_zeroed(1, sizeof(Snapshot)));
    s->file = f;
    s->first_module_offset = static_cast<uint64_t>(position);
    s->write_flag = 1;
    s->target_name = str_dup(file_name);
    s->temp_name = temp_name;
    return s;
}

Snapshot *snapshot_open(const char *file_name, uint8_t *major, uint8_t *minor,
                        const char *machine_name)
{
    if (file_name == nullptr || *file_name == '\0' || machine_name == nullptr) {
        return nullptr;
    }
    uint64_t file_size = 0;
    FILE *f = open_regular_file(file_name, &file_size);
    if (f == nullptr) {
        return nullptr;
    }
    uint8_t sniff[2];
    int gzip = fread(sniff, 1, sizeof(sniff), f) == sizeof(sniff) && sniff[0] == 0x1f && sniff[1] == 0x8b;
    if (gzip) {
        FILE *plain = fseeko(f, 0, SEEK_SET) == 0 ? gunzip_to_temp_file(f, &file_size) : nullptr;
        fclose(f);
        if (plain == nullptr) {
            return nullptr;
        }
        f = plain;
    } else if (fseeko(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }

    uint8_t header[SNAPSHOT_HEADER_SIZE];
    int from_archive = 0;
    int plain = fread(header, 1, sizeof(header), f) == sizeof(header)
                && memcmp(header, snapshot_magic, sizeof(snapshot_magic)) == 0;
    if (!plain && gzip) {
        fclose(f);
        return nullptr;
    }
    if (!plain) {
        // perhaps an archive that holds the snapshot: compressed-file access
        // unpacks it (gzip is unpacked above, within its bound)
        fclose(f);
        f = zfile_open(file_name, "rb");
        if (f == nullptr) {
            return nullptr;
        }
        from_archive = 1;
        off_t end = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
        plain = end >= 0 && fseeko(f, 0, SEEK_SET) == 0 && fread(header, 1, sizeof(header), f) == sizeof(header)
                && memcmp(header, snapshot_magic, sizeof(snapshot_magic)) == 0;
        file_size = end >= 0 ? static_cast<uint64_t>(end) : 0;
        if (!plain) {
            zfile_close(f);
            return nullptr;
        }
    }
    if (major != nullptr) {
        *major = header[19];
    }
    if (minor != nullptr) {
        *minor = header[20];
    }
    if (!name_matches(header + 21, machine_name)) {
        log_error(LOG_CHANNEL_DEFAULT, "SNAPSHOT: Wrong machine type.");
        from_archive ? zfile_close(f) : fclose(f);
        return nullptr;
    }
    Snapshot *s = static_cast<Snapshot *>(mem_alloc_zeroed(1, sizeof(Snapshot)));
    s->file = f;
    s->first_module_offset = SNAPSHOT_HEADER_SIZE;
    s->write_flag = 0;
    s->file_size = file_size;
    s->from_archive = from_archive;
    // loading takes host time that must not count as lateness
    vsync_suspend_speed_eval();
    return s;
}

int snapshot_close(Snapshot *s)
{
    if (s == nullptr) {
        return -1;
    }
    int result = 0;
    if (s->write_flag) {
        // a module still open has no size in its header: the file is unreadable past it
        if (s->write_error || has_open_write_module(s)) {
            result = -1;
        }
        if (fflush(s->file) != 0 || (result == 0 && fsync(fileno(s->file)) != 0)) {
            result = -1;
        }
        if (fclose(s->file) != 0) {
            result = -1;
        }
        if (result == 0 && rename(s->temp_name, s->target_name) != 0) {
            result = -1;
        }
        if (result == 0) {
            sync_directory_of(s->target_name);
        } else {
            unlink(s->temp_name);
        }
    } else if ((s->from_archive ? zfile_close(s->file) : fclose(s->file)) != 0) {
        result = -1;
    }
    snapshot_free(s);
    return result;
}

void snapshot_abort(Snapshot *s)
{
    if (s == nullptr) {
        return;
    }
    s->from_archive ? zfile_close(s->file) : fclose(s->file);
    if (s->write_flag) {
        unlink(s->temp_name);
    }
    snapshot_free(s);
}

// --- modules

SnapshotModule *snapshot_module_create(Snapshot *s, const char *name, uint8_t major, uint8_t minor)
{
    if (s == nullptr || !s->write_flag || s->write_error || name == nullptr
        || has_open_write_module(s)) {
        return nullptr;
    }
    off_t position = ftello(s->file);
    if (position < 0) {
        return nullptr;
    }
    uint64_t start = static_cast<uint64_t>(position);
    if (start + SNAPSHOT_MODULE_HEADER_SIZE > SNAPSHOT_POSITION_LIMIT
        || snapshot_write_padded_string(s->file, name, 0, SNAPSHOT_MODULE_NAME_LEN) < 0
        || snapshot_write_byte(s->file, major) < 0 || snapshot_write_byte(s->file, minor) < 0
        || snapshot_write_dword(s->file, 0) < 0) {
        s->write_error = 1;
        return nullptr;
    }
    SnapshotModule *m = static_cast<SnapshotModule *>(mem_alloc_zeroed(1, sizeof(SnapshotModule)));
    m->file = s->file;
    m->write_flag = 1;
    m->size = SNAPSHOT_MODULE_HEADER_SIZE;
    m->start_offset = start;
    m->size_field_offset = start + SNAPSHOT_MODULE_HEADER_SIZE - 4;
    m->owner = s;
    m->next = s->modules;
    s->modules = m;
    return m;
}

SnapshotModule *snapshot_module_open(Snapshot *s, const char *name, uint8_t *major, uint8_t *minor)
{
    if (s == nullptr || s->write_flag || name == nullptr) {
        return nullptr;
    }
    // Every step moves forward by at least a header's size and no module may
    // end past the 32-bit limit, so the walk ends on any input.
    uint64_t start = s->first_module_offset;
    for (;;) {
        uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE];
        if (start + SNAPSHOT_MODULE_HEADER_SIZE > s->file_size
            || fseeko(s->file, static_cast<off_t>(start), SEEK_SET) != 0
            || fread(header, 1, sizeof(header), s->file) != sizeof(header)) {
            break;
        }
        uint32_t size = bytes_get_le32(header + 18);
        if (size < SNAPSHOT_MODULE_HEADER_SIZE || start + size > SNAPSHOT_POSITION_LIMIT) {
            break;
        }
        if (name_matches(header, name)) {
            if (major != nullptr) {
                *major = header[16];
            }
            if (minor != nullptr) {
                *minor = header[17];
            }
            SnapshotModule *m =
                static_cast<SnapshotModule *>(mem_alloc_zeroed(1, sizeof(SnapshotModule)));
            m->file = s->file;
            m->write_flag = 0;
            m->size = size;
            m->start_offset = start;
            m->size_field_offset = start + SNAPSHOT_MODULE_HEADER_SIZE - 4;
            m->owner = s;
            m->next = s->modules;
            s->modules = m;
            return m;
        }
        start += size;
    }
    fseeko(s->file, static_cast<off_t>(s->first_module_offset), SEEK_SET);
    return nullptr;
}

int snapshot_module_close(SnapshotModule *m)
{
    if (m == nullptr) {
        return -1;
    }
    uint64_t end = m->start_offset + m->size;
    if (m->write_flag) {
        if (fseeko(m->file, static_cast<off_t>(m->size_field_offset), SEEK_SET) != 0
            || snapshot_write_dword(m->file, m->size) < 0
            || fseeko(m->file, static_cast<off_t>(end), SEEK_SET) != 0) {
            m->owner->write_error = 1;
            return -1;
        }
    } else if (fseeko(m->file, static_cast<off_t>(end), SEEK_SET) != 0) {
        return -1;
    }
    module_unlink(m);
    mem_free(m);
    return 0;
}

// --- writers

// Refuses a write that would carry the module past the format's limit; any
// refused or failed write spoils the whole file.
static int module_write_check(SnapshotModule *m, size_t count, size_t element_size)
{
    if (m == nullptr || !m->write_flag) {
        return -1;
    }
    if (m->owner->write_error) {
        return -1;
    }
    uint64_t room = SNAPSHOT_POSITION_LIMIT - (m->start_offset + m->size);
    if (count > room / element_size) {
        m->owner->write_error = 1;
        return -1;
    }
    return 0;
}

static int module_write_raw(SnapshotModule *m, const uint8_t *data, size_t length)
{
    if (fwrite(data, 1, length, m->file) != length) {
        m->owner->write_error = 1;
        return -1;
    }
    m->size += static_cast<uint32_t>(length);
    return 0;
}

int snapshot_module_write_byte(SnapshotModule *m, int value)
{
    if (module_write_check(m, 1, 1) < 0) {
        return -1;
    }
    uint8_t byte = static_cast<uint8_t>(value);
    return module_write_raw(m, &byte, 1);
}

int snapshot_module_write_word(SnapshotModule *m, uint16_t value)
{
    if (module_write_check(m, 1, 2) < 0) {
        return -1;
    }
    uint8_t bytes[2];
    bytes_put_le16(bytes, value);
    return module_write_raw(m, bytes, sizeof(bytes));
}

int snapshot_module_write_dword(SnapshotModule *m, uint32_t value)
{
    if (module_write_check(m, 1, 4) < 0) {
        return -1;
    }
    uint8_t bytes[4];
    bytes_put_le32(bytes, value);
    return module_write_raw(m, bytes, sizeof(bytes));
}

int snapshot_module_write_byte_array(SnapshotModule *m, const uint8_t *values, size_t count)
{
    if (m == nullptr || !m->write_flag) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    if (module_write_check(m, count, 1) < 0) {
        return -1;
    }
    return module_write_raw(m, values, count);
}

static constexpr size_t CONVERT_CHUNK = 256;

// Word and double-word arrays go through a small buffer of little-endian
// bytes, a chunk at a time.
template <typename T, size_t SIZE, void (*PUT)(uint8_t *, T)>
static int module_write_array(SnapshotModule *m, const T *values, size_t count)
{
    if (m == nullptr || !m->write_flag) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    if (module_write_check(m, count, SIZE) < 0) {
        return -1;
    }
    uint8_t buffer[CONVERT_CHUNK * SIZE];
    while (count > 0) {
        size_t n = count < CONVERT_CHUNK ? count : CONVERT_CHUNK;
        for (size_t i = 0; i < n; i++) {
            PUT(buffer + SIZE * i, values[i]);
        }
        if (module_write_raw(m, buffer, SIZE * n) < 0) {
            return -1;
        }
        values += n;
        count -= n;
    }
    return 0;
}

int snapshot_module_write_word_array(SnapshotModule *m, const uint16_t *values, size_t count)
{
    return module_write_array<uint16_t, 2, bytes_put_le16>(m, values, count);
}

int snapshot_module_write_dword_array(SnapshotModule *m, const uint32_t *values, size_t count)
{
    return module_write_array<uint32_t, 4, bytes_put_le32>(m, values, count);
}

// --- readers

// Fails before reading when count values would pass the module's end or the
// file's: a module's size field may claim more than the file holds. Gives
// the position the read starts at.
static int module_read_check(SnapshotModule *m, size_t count, size_t element_size, off_t *start)
{
    if (m == nullptr || m->write_flag) {
        return -1;
    }
    off_t position = ftello(m->file);
    if (position < 0) {
        return -1;
    }
    uint64_t here = static_cast<uint64_t>(position);
    uint64_t end = m->start_offset + m->size;
    if (end > m->owner->file_size) {
        end = m->owner->file_size;
    }
    if (here > end || count > (end - here) / element_size) {
        return -1;
    }
    *start = position;
    return 0;
}

// A short read (the file changed under us) puts the position back to where
// the value started, so a failed read has consumed nothing.
static int module_read_raw(SnapshotModule *m, uint8_t *data, size_t length, off_t start)
{
    if (fread(data, 1, length, m->file) != length) {
        fseeko(m->file, start, SEEK_SET);
        return -1;
    }
    return 0;
}

int snapshot_module_read_byte(SnapshotModule *m, uint8_t *value)
{
    off_t start;
    if (module_read_check(m, 1, 1, &start) < 0) {
        return -1;
    }
    return module_read_raw(m, value, 1, start);
}

int snapshot_module_read_word(SnapshotModule *m, uint16_t *value)
{
    uint8_t bytes[2];
    off_t start;
    if (module_read_check(m, 1, 2, &start) < 0
        || module_read_raw(m, bytes, sizeof(bytes), start) < 0) {
        return -1;
    }
    *value = get_le16(bytes);
    return 0;
}

int snapshot_module_read_dword(SnapshotModule *m, uint32_t *value)
{
    uint8_t bytes[4];
    off_t start;
    if (module_read_check(m, 1, 4, &start) < 0
        || module_read_raw(m, bytes, sizeof(bytes), start) < 0) {
        return -1;
    }
    *value = bytes_get_le32(bytes);
    return 0;
}

int snapshot_module_read_byte_array(SnapshotModule *m, uint8_t *values, size_t count)
{
    if (m == nullptr || m->write_flag) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    off_t start;
    if (module_read_check(m, count, 1, &start) < 0) {
        return -1;
    }
    return module_read_raw(m, values, count, start);
}

template <typename T, size_t SIZE, T (*GET)(const uint8_t *)>
static int module_read_array(SnapshotModule *m, T *values, size_t count)
{
    if (m == nullptr || m->write_flag) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    off_t start;
    if (module_read_check(m, count, SIZE, &start) < 0) {
        return -1;
    }
    uint8_t buffer[CONVERT_CHUNK * SIZE];
    while (count > 0) {
        size_t n = count < CONVERT_CHUNK ? count : CONVERT_CHUNK;
        if (module_read_raw(m, buffer, SIZE * n, start) < 0) {
            return -1;
        }
        for (size_t i = 0; i < n; i++) {
            values[i] = GET(buffer + SIZE * i);
        }
        values += n;
        count -= n;
    }
    return 0;
}

int snapshot_module_read_word_array(SnapshotModule *m, uint16_t *values, size_t count)
{
    return module_read_array<uint16_t, 2, get_le16>(m, values, count);
}

int snapshot_module_read_dword_array(SnapshotModule *m, uint32_t *values, size_t count)
{
    return module_read_array<uint32_t, 4, bytes_get_le32>(m, values, count);
}

int snapshot_module_read_byte_into_int(SnapshotModule *m, int *value)
{
    uint8_t byte;
    if (snapshot_module_read_byte(m, &byte) < 0) {
        return -1;
    }
    *value = byte;
    return 0;
}

int snapshot_module_read_word_into_int(SnapshotModule *m, int *value)
{
    uint16_t word;
    if (snapshot_module_read_word(m, &word) < 0) {
        return -1;
    }
    *value = word;
    return 0;
}

int snapshot_module_read_dword_into_int(SnapshotModule *m, int *value)
{
    uint32_t dword;
    if (snapshot_module_read_dword(m, &dword) < 0) {
        return -1;
    }
    *value = static_cast<int>(dword);
    return 0;
}
