/*
 * Compressed file access.
 *
 * --- entries
 * --- external programs
 * --- gzip and bzip2
 * --- archives
 * --- zipcode, Lynx and TZX
 * --- open and close
 * --- packing back
 */
#include "core/zfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "arch/platform.h"
#include "core/ioutil.h"
#include "core/util.h"
#include "core/lib.h"
#include "core/log.h"

static LogChannel zlog = LOG_CHANNEL_NONE;
static int zinit_done;

// Lines of a listing longer than this are skipped: no archive program
// writes such names, and the reader must stay bounded.
static constexpr size_t LISTING_LINE_MAX = 65536;

// --- entries

struct ZfileEntry {
    char *tmp_name;       // the unpacked copy; null for plain files
    char *orig_name;      // the name given to zfile_open, expanded
    int write_mode;
    FILE *stream;         // null once closed (an entry kept after a failure)
    int type;
    int action;
    char *request_string;
    int keep_copy;        // packing back failed: the copy holds what was written
    ZfileEntry *prev;
    ZfileEntry *next;
};

static ZfileEntry *zfile_list;

static void entry_add(char *tmp_name, char *orig_name, int type, int write_mode, FILE *stream)
{
    ZfileEntry *e = static_cast<ZfileEntry *>(mem_alloc_zeroed(1, sizeof *e));
    e->tmp_name = tmp_name;
    e->orig_name = orig_name;
    e->type = type;
    e->write_mode = write_mode;
    e->stream = stream;
    e->next = zfile_list;
    if (zfile_list) {
        zfile_list->prev = e;
    }
    zfile_list = e;
}

static void entry_unlink_and_free(ZfileEntry *e)
{
    if (e->prev) {
        e->prev->next = e->next;
    } else {
        zfile_list = e->next;
    }
    if (e->next) {
        e->next->prev = e->prev;
    }
    mem_free(e->tmp_name);
    mem_free(e->orig_name);
    mem_free(e->request_string);
    mem_free(e);
}

static void remove_logged(const char *name)
{
    if (unlink(name) < 0) {
        log_error(zlog, "Cannot unlink `%s': %s", name, strerror(errno));
    }
}

// A second call keeps the list: its entries still own temporary copies.
int zfile_init(void)
{
    if (zinit_done) {
        return 0;
    }
    if (zlog == LOG_CHANNEL_NONE) {
        zlog = log_open("ZFile");
    }
    zfile_list = nullptr;
    zinit_done = 1;
    return 0;
}

int zfile_open_count(void)
{
    int count = 0;
    for (const ZfileEntry *e = zfile_list; e; e = e->next) {
        ++count;
    }
    return count;
}

// --- external programs

// A relative name that starts with "-" would be taken for an option; tar
// takes a name with a ":" before its first "/" for "host:file" and would
// start a remote shell.
static char *path_argument(const char *name)
{
    const char *colon = strchr(name, ':');
    const char *slash = strchr(name, '/');
    if (name[0] == '-' || (colon && (!slash || colon < slash))) {
        return str_concat("./", name, nullptr);
    }
    return str_dup(name);
}

// Names that come from an archive's listing are outside input: one that
// starts with "-" could be an option, a control character could end the
// name early or hide part of it.
static int entry_name_acceptable(const char *name, size_t length)
{
    if (length == 0 || name[0] == '-') {
        return 0;
    }
    // a zero byte in the listing would cut the name handed on
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) {
            return 0;
        }
    }
    return 1;
}

// unzip takes member names as patterns ("[", "*", "?", with "\" escaping):
// "Game [a].d64" would match nothing, "*.d64" every image.
static char *unzip_literal(const char *name)
{
    size_t length = strlen(name);
    char *out = static_cast<char *>(mem_alloc(2 * length + 1));
    char *q = out;
    for (const char *p = name; *p; ++p) {
        if (*p == '\\' || *p == '[' || *p == '*' || *p == '?') {
            *q++ = '\\';
        }
        *q++ = *p;
    }
    *q = '\0';
    return out;
}

// Runs args[0] with args (null-terminated). With out_name, standard output
// goes to *out_name (a new temporary file when *out_name is null). The exit
// status, or -1 when it could not run.
static int run_tool(const char *const *args, char **out_name)
{
    return platform_spawn(args[0], const_cast<char *const *>(args), out_name, nullptr);
}

// Runs the tool with standard output into a new temporary file; its name,
// or null (nothing left behind) when the tool failed.
static char *run_tool_to_temp(const char *const *args)
{
    char *out = nullptr;
    int status = run_tool(args, &out);
    if (status != 0) {
        if (out) {
            unlink(out);
            mem_free(out);
        }
        return nullptr;
    }
    return out;
}

// --- gzip and bzip2

static char *try_gzip(const char *name)
{
    if (!platform_has_gzip_extension(name)) {
        return nullptr;
    }
    char *tmp_name = nullptr;
    FILE *out = platform_create_temp_file(&tmp_name, "wb");
    if (!out) {
        return nullptr;
    }
    gzFile in = gzopen(name, "rb");
    if (!in) {
        fclose(out);
        unlink(tmp_name);
        mem_free(tmp_name);
        return nullptr;
    }
    uint8_t buffer[256];
    int ok = 1;
    for (;;) {
        int n = gzread(in, buffer, sizeof buffer);
        if (n < 0) {
            // a damaged stream must not pass for a shorter image
            ok = 0;
            break;
        }
        if (n == 0) {
            break;
        }
        if (fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            ok = 0;
            break;
        }
    }
    gzclose(in);
    if (fclose(out) != 0) {
        ok = 0;
    }
    if (!ok) {
        unlink(tmp_name);
        mem_free(tmp_name);
        return nullptr;
    }
    return tmp_name;
}

static int ends_with_nocase(const char *name, const char *ending)
{
    size_t length = strlen(name);
    size_t ending_length = strlen(ending);
    return length >= ending_length && strcasecmp(name + length - ending_length, ending) == 0;
}

static char *try_bzip2(const char *name)
{
    log_message(LOG_CHANNEL_DEFAULT, "L1: %s", name);
    if (strlen(name) <= 4 || !ends_with_nocase(name, ".bz2")) {
        return nullptr;
    }
    char *arg = path_argument(name);
    const char *args[] = {"bzip2", "-cd", "--", arg, nullptr};
    char *out = nullptr;
    int status = run_tool(args, &out);
    mem_free(arg);
    log_message(LOG_CHANNEL_DEFAULT, "L2: %i", status);
    if (status == 0) {
        log_message(LOG_CHANNEL_DEFAULT, "L3: %s", out);
        return out;
    }
    if (out) {
        unlink(out);
        mem_free(out);
    }
    return nullptr;
}

// --- archives

struct ArchiveRow {
    const char *program;
    const char *list_option;
    const char *extract_option;
    const char *extension;
    const char *header_word; // null: names start in column 0
    int end_of_options;      // the program takes "--" before its operands
    int pattern_names;       // member names are patterns (unzip)
};

// unzip takes "--" before the archive; tar only before the member names
// (its "f" takes the next word); lha and zoo know no "--".
static const ArchiveRow archive_rows[] = {
    {"unzip", "-l", "-p", ".zip", "Name", 1, 1},
    {"lha", "lv", "pq", ".lzh", nullptr, 0, 0},
    {"lha", "lv", "pq", ".lha", nullptr, 0, 0},
    {"gtar", "-tf", "-xOf", ".tar", nullptr, 2, 0},
    {"tar", "-tf", "-xOf", ".tar", nullptr, 2, 0},
    {"gtar", "-ztf", "-zxOf", ".tar.gz", nullptr, 2, 0},
    {"tar", "-ztf", "-zxOf", ".tar.gz", nullptr, 2, 0},
    {"gtar", "-ztf", "-zxOf", ".tgz", nullptr, 2, 0},
    {"tar", "-ztf", "-zxOf", ".tgz", nullptr, 2, 0},
    {"zoo", "lf1q", "xpq", ".zoo", nullptr, 0, 0},
};

static const char *const image_extensions[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41",
    ".x64", ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

// One line without its line end into *buffer; 0 at the end of the file, -1
// for a line longer than LISTING_LINE_MAX (consumed and dropped).
static int read_listing_line(FILE *f, char **buffer, size_t *capacity, size_t *length)
{
    size_t n = 0;
    int c = EOF;
    int too_long = 0;
    while ((c = getc(f)) != EOF && c != '\n') {
        if (n >= LISTING_LINE_MAX) {
            too_long = 1;
            continue;
        }
        if (n + 1 >= *capacity) {
            *capacity = *capacity ? *capacity * 2 : 256;
            *buffer = static_cast<char *>(mem_resize(*buffer, *capacity));
        }
        (*buffer)[n++] = static_cast<char>(c);
    }
    if (c == EOF && n == 0 && !too_long) {
        return 0;
    }
    if (!*buffer) {
        *capacity = 256;
        *buffer = static_cast<char *>(mem_alloc(*capacity));
    }
    while (n > 0 && (*buffer)[n - 1] == '\r') {
        --n;
    }
    (*buffer)[n] = '\0';
    *length = n;
    return too_long ? -1 : 1;
}

static int has_image_extension(const char *text, size_t n)
{
    for (const char *ext : image_extensions) {
        size_t ext_length = strlen(ext);
        if (n >= ext_length && str_ncasecmp(text + n - ext_length, ext, ext_length) == 0) {
            return 1;
        }
    }
    return 0;
}

char *zfile_listing_find_entry(FILE *listing, const char *header_word)
{
    size_t header_length = header_word ? strlen(header_word) : 0;
    long column = header_word ? -1 : 0;
    char *line = nullptr;
    size_t capacity = 0;
    size_t length = 0;
    char *found = nullptr;
    int r;
    while (!found && (r = read_listing_line(listing, &line, &capacity, &length)) != 0) {
        if (r < 0) {
            continue;
        }
        // the longest cut that hits wins, so a name keeps its whole tail
        for (long n = static_cast<long>(length); n >= 0; --n) {
            if (column < 0) {
                if (static_cast<size_t>(n) >= header_length
                    && memcmp(line + n - static_cast<long>(header_length), header_word, header_length) == 0) {
                    column = n - static_cast<long>(header_length);
                }
                if (column < 0) {
                    continue;
                }
            }
            int hit = 0;
            if (column + 2 < n && line[column] >= '1' && line[column] <= '4' && line[column + 1] == '!') {
                hit = 1;
            } else if (n >= column + 4 && has_image_extension(line + column, static_cast<size_t>(n - column))) {
                hit = 1;
            }
            if (!hit) {
                continue;
            }
            size_t name_length = static_cast<size_t>(n - column);
            char *name = static_cast<char *>(mem_alloc(name_length + 1));
            memcpy(name, line + column, name_length);
            name[name_length] = '\0';
            if (entry_name_acceptable(name, name_length)) {
                found = name;
            } else {
                log_warning(zlog, "Refusing archive entry with a leading `-' or control characters.");
                mem_free(name);
            }
            break;
        }
    }
    mem_free(line);
    return found;
}

// The unpacked entry; "" when the archive holds an image but is opened for
// writing; null when the row does not apply.
static char *try_archive(const char *name, int write_mode, const ArchiveRow *row)
{
    size_t ext_length = strlen(row->extension);
    if (strlen(name) <= ext_length || !ends_with_nocase(name, row->extension)) {
        return nullptr;
    }
    char *archive = path_argument(name);
    const char *list_args[6];
    int count = 0;
    list_args[count++] = row->program;
    list_args[count++] = row->list_option;
    if (row->end_of_options == 1) {
        list_args[count++] = "--";
    }
    list_args[count++] = archive;
    list_args[count] = nullptr;

    char *listing_name = run_tool_to_temp(list_args);
    if (!listing_name) {
        mem_free(archive);
        return nullptr;
    }
    FILE *listing = fopen(listing_name, "r");
    char *entry = listing ? zfile_listing_find_entry(listing, row->header_word) : nullptr;
    if (listing) {
        fclose(listing);
    }
    unlink(listing_name);
    mem_free(listing_name);
    if (!entry) {
        mem_free(archive);
        return nullptr;
    }
    if (write_mode) {
        mem_free(archive);
        mem_free(entry);
        return str_dup("");
    }

    const char *extract_args[12];
    char *parts[4] = {nullptr, nullptr, nullptr, nullptr};
    count = 0;
    extract_args[count++] = row->program;
    extract_args[count++] = row->extract_option;
    if (row->end_of_options == 1) {
        extract_args[count++] = "--";
    }
    extract_args[count++] = archive;
    if (row->end_of_options == 2) {
        extract_args[count++] = "--";
    }
    if (entry[1] == '!' && entry[0] >= '1' && entry[0] <= '4') {
        // a zipcode set: its four parts in order
        for (int i = 0; i < 4; ++i) {
            parts[i] = row->pattern_names ? unzip_literal(entry) : str_dup(entry);
            parts[i][0] = static_cast<char>('1' + i);
            extract_args[count++] = parts[i];
        }
    } else {
        parts[0] = row->pattern_names ? unzip_literal(entry) : str_dup(entry);
        extract_args[count++] = parts[0];
    }
    extract_args[count] = nullptr;
    char *result = run_tool_to_temp(extract_args);
    for (char *part : parts) {
        mem_free(part);
    }
    mem_free(entry);
    mem_free(archive);
    return result;
}

// --- zipcode, Lynx and TZX

int zipcode_read_sector(FILE *f, int track, int *sector, uint8_t *buffer)
{
    int trk = getc(f);
    int sec = getc(f);
    if (trk == EOF || sec == EOF) {
        return -1;
    }
    *sector = sec;
    if ((trk & 0x3f) != track) {
        return -1;
    }
    if (trk & 0x80) {
        int length = getc(f);
        int marker = getc(f);
        if (length == EOF || marker == EOF) {
            return -2;
        }
        int consumed = 0;
        size_t filled = 0;
        while (consumed < length) {
            int c = getc(f);
            if (c == EOF) {
                return -3;
            }
            if (c != marker) {
                if (filled >= 256) {
                    return -6;
                }
                buffer[filled++] = static_cast<uint8_t>(c);
                consumed += 1;
                continue;
            }
            int run = getc(f);
            int value = getc(f);
            if (run == EOF || value == EOF) {
                return 1;
            }
            // the runs of a damaged record may add up to more than a sector
            if (filled + static_cast<size_t>(run) > 256) {
                return -6;
            }
            memset(buffer + filled, value, static_cast<size_t>(run));
            filled += static_cast<size_t>(run);
            consumed += 3;
        }
        return 0;
    }
    if (trk & 0x40) {
        int value = getc(f);
        if (value == EOF) {
            return -4;
        }
        memset(buffer, value, 256);
        return 0;
    }
    if (fread(buffer, 1, 256, f) != 256) {
        return -5;
    }
    return 0;
}

static const char *base_name(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

static int zipcode_track1_valid(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (!f) {
        return 0;
    }
    int ok = fseek(f, 4, SEEK_SET) == 0;
    int seen[21] = {0};
    uint8_t buffer[256];
    for (int i = 0; ok && i < 20; ++i) {
        int sector = -1;
        if (zipcode_read_sector(f, 1, &sector, buffer) != 0 || sector < 0 || sector > 20 || seen[sector]) {
            ok = 0;
            break;
        }
        seen[sector] = 1;
    }
    fclose(f);
    return ok;
}

// A name to hand to a tool that writes it: a fresh file from mkstemp.
static char *tool_output_name(void) { return platform_temp_name(); }

static char *run_tool_into(const char *const *args, char *tmp_name)
{
    if (run_tool(args, nullptr) == 0) {
        return tmp_name;
    }
    unlink(tmp_name);
    mem_free(tmp_name);
    return nullptr;
}

static char *try_zipcode(const char *name, int write_mode)
{
    const char *base = base_name(name);
    if (strlen(base) < 3 || base[1] != '!') {
        return nullptr;
    }
    if (!zipcode_track1_valid(name)) {
        return nullptr;
    }
    if (write_mode) {
        return str_dup("");
    }
    char *tmp_name = tool_output_name();
    if (!tmp_name) {
        return nullptr;
    }
    char *arg = path_argument(name);
    const char *args[] = {"floppyctl", "-zcreate", tmp_name, arg, nullptr};
    char *result = run_tool_into(args, tmp_name);
    mem_free(arg);
    return result;
}

int zfile_is_lynx(FILE *f)
{
    if (getc(f) != 0x01 || getc(f) != 0x08) {
        return 0;
    }
    int zeros = 0;
    int c;
    while (zeros < 3) {
        c = getc(f);
        if (c == EOF) {
            return 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
    }
    if (getc(f) != 0x0d) {
        return 0;
    }
    char text[256];
    size_t n = 0;
    while (n < 254) {
        c = getc(f);
        if (c == EOF) {
            break;
        }
        text[n++] = static_cast<char>(c);
        if (c == 0x0d) {
            break;
        }
    }
    text[n] = '\0';
    return strtol(text, nullptr, 10) != 0;
}

static char *try_lynx(const char *name, int write_mode)
{
    FILE *f = fopen(name, "rb");
    if (!f) {
        return nullptr;
    }
    int lynx = zfile_is_lynx(f);
    fclose(f);
    if (!lynx) {
        return nullptr;
    }
    if (write_mode) {
        return str_dup("");
    }
    char *tmp_name = tool_output_name();
    if (!tmp_name) {
        return nullptr;
    }
    char *arg = path_argument(name);
    const char *args[] = {"floppyctl", "-format", "lynximage,00", "x64", tmp_name, "-unlynx", arg, nullptr};
    char *result = run_tool_into(args, tmp_name);
    mem_free(arg);
    return result;
}

static char *try_tzx(const char *name)
{
    if (strlen(name) <= 4 || !ends_with_nocase(name, ".tzx")) {
        return nullptr;
    }
    char *arg = path_argument(name);
    const char *args[] = {"64tzxtap", arg, nullptr};
    char *result = run_tool_to_temp(args);
    mem_free(arg);
    return result;
}

// The temporary copy, "" for a packing that cannot be written, or null.
static char *zfile_unpack(const char *name, int write_mode, int *type)
{
    char *result = nullptr;
    for (const ArchiveRow &row : archive_rows) {
        if ((result = try_archive(name, write_mode, &row)) != nullptr) {
            *type = ZFILE_TYPE_ARCHIVE;
            return result;
        }
    }
    if ((result = try_gzip(name)) != nullptr) {
        *type = ZFILE_TYPE_GZIP;
    } else if ((result = try_bzip2(name)) != nullptr) {
        *type = ZFILE_TYPE_BZIP2;
    } else if ((result = try_zipcode(name, write_mode)) != nullptr) {
        *type = ZFILE_TYPE_ZIPCODE;
    } else if ((result = try_lynx(name, write_mode)) != nullptr) {
        *type = ZFILE_TYPE_LYNX;
    } else if ((result = try_tzx(name)) != nullptr) {
        *type = ZFILE_TYPE_TZX;
    }
    return result;
}

// --- packing back

static int compress_gzip(const char *src, const char *dest)
{
    FILE *in = fopen(src, "rb");
    if (!in) {
        return -1;
    }
    gzFile out = gzopen(dest, "w9");
    if (!out) {
        fclose(in);
        return -1;
    }
    uint8_t buffer[256];
    int ok = 1;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (gzwrite(out, buffer, static_cast<unsigned>(n)) != static_cast<int>(n)) {
            ok = 0;
            break;
        }
    }
    if (ferror(in)) {
        ok = 0;
    }
    fclose(in);
    if (gzclose(out) != Z_OK) {
        ok = 0;
    }
    return ok ? 0 : -1;
}

static int compress_bzip2(const char *src, const char *dest)
{
    char *src_arg = path_argument(src);
    char *out = str_dup(dest);
    const char *args[] = {"bzip2", "-c", "--", src_arg, nullptr};
    int status = run_tool(args, &out);
    mem_free(out);
    mem_free(src_arg);
    return status == 0 ? 0 : -1;
}

// The packed file is on disk before the backup that guards it goes.
static void sync_file(const char *name)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static int compress_into(const char *src, const char *dest, int type);

static int zfile_compress(const char *src, const char *dest, int type)
{
    if (type == ZFILE_TYPE_GZIP || type == ZFILE_TYPE_BZIP2) {
        // through a symbolic link the file it points at is packed again (the
        // backup lies beside it), not the link replaced by a file of its own
        char *real = realpath(dest, nullptr);
        if (real) {
            char *copy = str_dup(real);
            free(real);
            int result = compress_into(src, copy, type);
            mem_free(copy);
            return result;
        }
    }
    return compress_into(src, dest, type);
}

static int compress_into(const char *src, const char *dest, int type)
{
    switch (type) {
    case ZFILE_TYPE_GZIP:
    case ZFILE_TYPE_BZIP2:
        break;
    case ZFILE_TYPE_ARCHIVE:
        log_error(zlog, "compress: trying to compress archive-file.");
        return -1;
    case ZFILE_TYPE_ZIPCODE:
        log_error(zlog, "compress: trying to compress zipcode-file.");
        return -1;
    case ZFILE_TYPE_LYNX:
        log_error(zlog, "compress: trying to compress lynx-file.");
        return -1;
    case ZFILE_TYPE_TZX:
        log_error(zlog, "compress: trying to compress tzx-file.");
        return -1;
    default:
        log_error(zlog, "compress: unknown compression type");
        return -1;
    }

    if (access(dest, W_OK) != 0) {
        return -1;
    }
    struct stat st;
    int have_mode = stat(dest, &st) == 0;
    char *backup = nullptr;
    if (access(dest, R_OK) == 0) {
        backup = platform_backup_name(dest);
        unlink(backup);
        if (rename(dest, backup) < 0) {
            log_error(zlog, "Could not make pre-compression backup.");
            mem_free(backup);
            return -1;
        }
    }

    int result = type == ZFILE_TYPE_GZIP ? compress_gzip(src, dest) : compress_bzip2(src, dest);
    if (result == 0) {
        if (have_mode) {
            // the packed file replaces the old one, so it keeps its mode
            chmod(dest, st.st_mode & 07777);
        }
        sync_file(dest);
        if (backup && unlink(backup) < 0) {
            log_error(zlog, "Warning: could not remove backup file.");
        }
        mem_free(backup);
        return 0;
    }
    unlink(dest);
    if (backup && rename(backup, dest) < 0) {
        log_error(zlog, "Could not restore backup file after failed compression.");
    }
    mem_free(backup);
    return -1;
}

// --- open and close

FILE *zfile_open(const char *name, const char *mode)
{
    if (!zinit_done) {
        zfile_init();
    }
    if (!name || !*name || !mode) {
        return nullptr;
    }
    char *expanded = nullptr;
    if (platform_expand_path(&expanded, name) < 0 || !expanded) {
        return nullptr;
    }
    int write_mode = strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr;
    if (write_mode && access(expanded, F_OK | W_OK) != 0) {
        mem_free(expanded);
        return nullptr;
    }

    int type = ZFILE_TYPE_NONE;
    char *tmp_name = zfile_unpack(expanded, write_mode, &type);
    if (tmp_name) {
        if (*tmp_name == '\0') {
            mem_free(tmp_name);
            mem_free(expanded);
            errno = EACCES;
            return nullptr;
        }
        FILE *stream = fopen(tmp_name, mode);
        if (!stream) {
            int saved = errno;
            unlink(tmp_name);
            mem_free(tmp_name);
            mem_free(expanded);
            errno = saved;
            return nullptr;
        }
        entry_add(tmp_name, expanded, type, write_mode, stream);
        return stream;
    }

    FILE *stream = fopen(expanded, mode);
    if (!stream) {
        mem_free(expanded);
        return nullptr;
    }
    entry_add(nullptr, expanded, ZFILE_TYPE_NONE, write_mode, stream);
    return stream;
}

// After the stream was closed: packs back, removes the copy and the file of
// a close action, and ends the entry.
static int entry_finish(ZfileEntry *e)
{
    if (e->tmp_name) {
        if (e->write_mode && zfile_compress(e->tmp_name, e->orig_name, e->type) < 0) {
            if (e->type == ZFILE_TYPE_GZIP || e->type == ZFILE_TYPE_BZIP2) {
                e->keep_copy = 1;
                log_error(zlog, "Could not pack `%s' again; what was written is kept in `%s'.", e->orig_name,
                          e->tmp_name);
            }
            errno = EBADF;
            return -1;
        }
        remove_logged(e->tmp_name);
    }
    if (e->action == ZFILE_DELETE || e->action == ZFILE_REQUEST) {
        remove_logged(e->orig_name);
    }
    entry_unlink_and_free(e);
    return 0;
}

int zfile_close(FILE *stream)
{
    if (!zinit_done) {
        errno = EBADF;
        return -1;
    }
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    ZfileEntry *e = zfile_list;
    while (e && e->stream != stream) {
        e = e->next;
    }
    if (!e) {
        return fclose(stream);
    }
    // the stream is gone after fclose whatever it returns: a kept entry must
    // never match a later stream at the same address
    e->stream = nullptr;
    if (fclose(stream) != 0) {
        return -1;
    }
    return entry_finish(e);
}

int zfile_set_close_action(const char *name, int action, const char *request)
{
    if (!name) {
        return -1;
    }
    char *expanded = nullptr;
    if (platform_expand_path(&expanded, name) < 0 || !expanded) {
        return -1;
    }
    ZfileEntry *e = zfile_list;
    while (e && strcmp(e->orig_name, expanded) != 0) {
        e = e->next;
    }
    mem_free(expanded);
    if (!e) {
        return -1;
    }
    e->action = action;
    mem_free(e->request_string);
    e->request_string = request ? str_dup(request) : nullptr;
    return 0;
}

void zfile_shutdown(void)
{
    while (zfile_list) {
        ZfileEntry *e = zfile_list;
        if (e->tmp_name && !e->keep_copy) {
            int keep = 0;
            if (e->stream && e->write_mode && (e->type == ZFILE_TYPE_GZIP || e->type == ZFILE_TYPE_BZIP2)) {
                // still open at exit: what was written must not be lost
                keep = fflush(e->stream) != 0 || zfile_compress(e->tmp_name, e->orig_name, e->type) < 0;
            }
            if (keep) {
                log_error(zlog, "Could not pack `%s' again; what was written is kept in `%s'.", e->orig_name,
                          e->tmp_name);
            } else {
                unlink(e->tmp_name);
            }
        }
        entry_unlink_and_free(e);
    }
    zinit_done = 0;
    // the log's channels may already be gone at exit
    zlog = LOG_CHANNEL_NONE;
}
