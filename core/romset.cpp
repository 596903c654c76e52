/*
 * ROM sets.
 *
 * --- settings
 * --- ROM set files
 * --- the archive in memory
 * --- archive files
 */
#include "core/romset.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/util.h"
#include "machine/c128.h"

// Moves ROM choices between the settings registry, ROM set files and an in-memory array of named
// entries. Files are read and written through the registry's own item functions, while an archive
// entry keeps its settings as raw text lines that are interpreted only when the entry is selected.
// Selecting looks up each line's setting type and runs the matching setter, and a setter here can
// itself select, so a counter stops that loop. Loading an archive merges into the array, and
// saving writes the whole array as one text. The settings must be registered before use, and
// shutdown frees both the array and the setting strings.
static LogChannel romset_log = LOG_CHANNEL_NONE;

// Archive lines may hold long paths; only a line beyond all reason is refused.
static constexpr size_t ROMSET_LINE_MAX = 65536;

// --- the archive in memory (declared early: a setter selects)

struct RomsetLine {
    // Heap text owned by the line. A line read from an archive file may lack the "="; it is kept
    // and written back, but selecting skips it.
    char *text; // name, "=" and value
    RomsetLine *next;
};

struct RomsetArchiveEntry {
    // Unique within the archive and compared with case, unlike setting names: "Set" and "set" are
    // two entries.
    char *name;
    RomsetLine *lines;
};

// Growing may move this array, and deleting shifts its rows, so a RomsetArchiveEntry pointer or a
// tail pointing at its lines field holds only until the next entry_fresh() or delete.
static RomsetArchiveEntry *archive;
static int archive_count;
static int archive_capacity;
// A counter rather than a flag, so that a nested select does not clear the state of the outer one
// when it ends.
static int selecting; // an entry is being applied

// --- settings

static int romset_source_file;
// These three strings are heap copies made by the setters and freed in
// romset_resources_shutdown().
static char *romset_archive_name;
static char *romset_archive_active;
static char *romset_file_name;

static int romset_set_source_file(int value, void *param)
{
    (void)param;
    // A refused value leaves the previous one in place.
    if (value != 0 && value != 1) {
        return -1;
    }
    romset_source_file = value;
    return 0;
}

static int romset_set_archive_name(const char *value, void *param)
{
    (void)param;
    str_set(&romset_archive_name, value);
    return 0;
}

// Storing the name also applies the entry. A name that is not in the archive is still accepted,
// because the result of the select is ignored. While an entry is being applied, a
// "RomsetArchiveActive" line in it only stores the name.
static int romset_set_archive_active(const char *value, void *param)
{
    (void)param;
    // entries that name each other as the active one must not recurse
    if (str_set(&romset_archive_active, value) == 0 && !selecting) {
        romset_archive_select(value);
    }
    return 0;
}

static int romset_set_file_name(const char *value, void *param)
{
    (void)param;
    str_set(&romset_file_name, value);
    return 0;
}

// All settings here are RES_EVENT_NONE, so changes stay local during netplay and the strict values
// in both tables play no part. The row with a null name ends each table.
static const ResourceIntDecl romset_resources_int[] = {
    {"RomsetSourceFile", 1, RES_EVENT_NONE, 0, &romset_source_file, romset_set_source_file, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const ResourceStringDecl romset_resources_string[] = {
    {"RomsetArchiveName", "default", RES_EVENT_NONE, nullptr, &romset_archive_name, romset_set_archive_name,
     nullptr},
    {"RomsetArchiveActive", "", RES_EVENT_NONE, nullptr, &romset_archive_active, romset_set_archive_active,
     nullptr},
    {"RomsetFileName", "default", RES_EVENT_NONE, nullptr, &romset_file_name, romset_set_file_name, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

int romset_resources_init(void)
{
    if (resources_register_int(romset_resources_int) < 0) {
        return -1;
    }
    return resources_register_string(romset_resources_string);
}

void romset_resources_shutdown(void)
{
    // The registry was given the addresses of these variables, so each pointer is set to null once
    // its text is freed rather than left dangling.
    romset_archive_clear();
    mem_free(romset_archive_name);
    romset_archive_name = nullptr;
    mem_free(romset_archive_active);
    romset_archive_active = nullptr;
    mem_free(romset_file_name);
    romset_file_name = nullptr;
}

void romset_init(void)
{
    // Opened first, so that ROM set messages logged during machine_romset_init() already have
    // their channel.
    romset_log = log_open("Romset");
    machine_romset_init();
}

// --- ROM set files

static int ends_with_nocase(const char *name, const char *ending)
{
    size_t length = strlen(name);
    size_t ending_length = strlen(ending);
    // The length test must come first: for a name shorter than the ending the unsigned subtraction
    // would wrap around.
    return length >= ending_length && str_ncasecmp(name + length - ending_length, ending, ending_length) == 0;
}

// The name with the extension unless it already ends in it.
static char *name_with_extension(const char *name, const char *extension)
{
    // With ".yrs", "set" becomes "set.yrs" and "SET.YRS" stays as it is. Both branches return a
    // new string, so the caller frees it either way.
    if (ends_with_nocase(name, extension)) {
        return str_dup(name);
    }
    return str_concat(name, extension, nullptr);
}

// A setting without a companion flag belongs to no ROM set file.
static int in_romset_file(const char *resource)
{
    // The type is checked before the value is read: list item "FileName" leads to
    // "RomsetFileName", a string setting, and so counts as not flagged.
    char *flag = str_concat("Romset", resource, nullptr);
    int value = 0;
    if (resources_get_type(flag) != RES_INTEGER || resources_get_int(flag, &value) < 0) {
        value = 0;
    }
    mem_free(flag);
    return value != 0;
}

// Each item takes effect as it is read, so an invalid line does not undo those before it. An
// unknown setting is only warned about and leaves the result at 0, which lets a file with settings
// this machine lacks still load.
int romset_file_load(const char *name)
{
    if (!name) {
        log_error(romset_log, "ROM set filename is NULL!");
        return -1;
    }
    char *complete = nullptr;
    FILE *f = sysfile_open(name, &complete, "r");
    if (!f) {
        log_warning(romset_log, "Could not open file '%s' for reading (%s)!", name, strerror(errno));
        return -1;
    }
    log_message(romset_log, "Loading ROM set from file '%s'", name);

    int result = 0;
    // Counts calls to the item reader, one per line, for the messages only; the loop ends when the
    // reader returns 0.
    for (int line = 1;; ++line) {
        int r = resources_read_item_from_file(f);
        if (r == 0) {
            break;
        }
        if (r == -1) {
            log_error(romset_log, "%s: Invalid resource specification at line %d.", name, line);
            result = 1;
        } else if (r == -2) {
            log_warning(romset_log, "%s: Unknown resource specification at line %d.", name, line);
        }
    }
    fclose(f);
    mem_free(complete);
    return result;
}

int romset_file_save(const char *name, const char *const *resource_list)
{
    if (!name || !resource_list) {
        return -1;
    }
    // Opening with "w" empties an existing file at once, so a later write failure does not bring
    // the old contents back.
    char *path = name_with_extension(name, ".yrs");
    FILE *f = fopen(path, "w");
    if (!f) {
        log_warning(romset_log, "Could not open file '%s' for writing (%s)!", path, strerror(errno));
        mem_free(path);
        return -1;
    }
    log_message(romset_log, "Saving ROM set to file '%s'", path);
    int ok = 1;
    for (const char *const *p = resource_list; *p; ++p) {
        if (in_romset_file(*p) && resources_write_item_to_file(f, *p) < 0) {
            ok = 0;
        }
    }
    // a full disk shows only here; a cut file must not pass for saved
    if (ferror(f)) {
        ok = 0;
    }
    // Closing flushes what is still buffered, so a failure here is a write failure too. It runs
    // even when ok is already 0, to release the file.
    if (fclose(f) != 0) {
        ok = 0;
    }
    if (!ok) {
        log_warning(romset_log, "Could not write file '%s'!", path);
    }
    mem_free(path);
    return ok ? 0 : -1;
}

char *romset_file_list_text(const char *const *resource_list)
{
    // The result is always heap text the caller frees, even for a null list, which
    // romset_file_save() refuses instead.
    char *text = str_dup("");
    if (!resource_list) {
        return text;
    }
    for (const char *const *p = resource_list; *p; ++p) {
        if (in_romset_file(*p)) {
            char *line = resources_write_item_to_string(*p, "\r\n");
            if (line) {
                str_append_and_free(&text, line);
            }
        }
    }
    return text;
}

// --- the archive in memory

static void lines_free(RomsetLine *line)
{
    while (line) {
        // The link is read before the node that holds it is freed.
        RomsetLine *next = line->next;
        mem_free(line->text);
        mem_free(line);
        line = next;
    }
}

static int find_entry(const char *name)
{
    for (int i = 0; i < archive_count; ++i) {
        if (strcmp(archive[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// The entry of exactly this name with its lines dropped, or a new one at the end.
static RomsetArchiveEntry *entry_fresh(const char *name)
{
    int index = find_entry(name);
    if (index >= 0) {
        lines_free(archive[index].lines);
        archive[index].lines = nullptr;
        return &archive[index];
    }
    // Also true for the empty archive, where both are 0, so the first entry allocates room for 4
    // and the fifth grows it to 8.
    if (archive_count == archive_capacity) {
        archive_capacity += 4;
        archive = static_cast<RomsetArchiveEntry *>(
            mem_resize(archive, sizeof *archive * static_cast<size_t>(archive_capacity)));
    }
    RomsetArchiveEntry *e = &archive[archive_count++];
    e->name = str_dup(name);
    e->lines = nullptr;
    return e;
}

// Appends to the entry's lines; tail tracks the last link.
static void entry_append(RomsetLine ***tail, char *text)
{
    // Takes over text, which lines_free() later frees; callers pass a fresh heap string. Keeping
    // the tail makes each append constant time and preserves file order.
    RomsetLine *line = static_cast<RomsetLine *>(mem_alloc(sizeof *line));
    line->text = text;
    line->next = nullptr;
    **tail = line;
    *tail = &line->next;
}

static RomsetLine **entry_tail(RomsetArchiveEntry *e)
{
    RomsetLine **tail = &e->lines;
    while (*tail) {
        tail = &(*tail)->next;
    }
    return tail;
}

void romset_archive_clear(void)
{
    for (int i = 0; i < archive_count; ++i) {
        mem_free(archive[i].name);
        lines_free(archive[i].lines);
    }
    mem_free(archive);
    archive = nullptr;
    archive_count = 0;
    // The capacity must return to 0 with the pointer: otherwise the next entry_fresh() would skip
    // the allocation and write through null.
    archive_capacity = 0;
}

int romset_archive_count(void) { return archive_count; }

// The text still belongs to the entry, so it is valid only until that entry is deleted or the
// archive is cleared.
const char *romset_archive_item_name(int index)
{
    if (index < 0 || index >= archive_count) {
        return nullptr;
    }
    return archive[index].name;
}

// Returns 0 once the entry is found, even if setters refuse some values or lines are skipped. It
// does not change RomsetArchiveActive itself.
int romset_archive_select(const char *name)
{
    if (!name) {
        return -1;
    }
    int index = find_entry(name);
    if (index < 0) {
        return -1;
    }
    // a setter may reach back into the archive; work on a copy of the lines
    RomsetLine *copy = nullptr;
    RomsetLine **tail = &copy;
    for (const RomsetLine *line = archive[index].lines; line; line = line->next) {
        entry_append(&tail, str_dup(line->text));
    }
    ++selecting;
    for (const RomsetLine *line = copy; line; line = line->next) {
        // Splits at the first "=", so the value may contain further ones.
        const char *equals = strchr(line->text, '=');
        if (!equals) {
            continue;
        }
        size_t name_length = static_cast<size_t>(equals - line->text);
        char *resource = static_cast<char *>(mem_alloc(name_length + 1));
        memcpy(resource, line->text, name_length);
        resource[name_length] = '\0';
        char *value = str_dup(equals + 1);
        // Drops every double quote in place, so Name="a.bin" yields a.bin. The write position
        // never passes the read position.
        char *out = value;
        for (const char *in = value; *in; ++in) {
            if (*in != '"') {
                *out++ = *in;
            }
        }
        *out = '\0';
        switch (resources_get_type(resource)) {
        case RES_INTEGER: {
            // Text that does not start with a number gives 0. Out-of-range numbers are clamped
            // before the cast to int: where long has 64 bits, 3000000000 becomes INT_MAX.
            long number = strtol(value, nullptr, 10);
            number = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number;
            resources_set_int(resource, static_cast<int>(number));
            break;
        }
        case RES_STRING:
            resources_set_string(resource, value);
            break;
        // Names that the registry reports as neither type are skipped, so an entry may hold
        // settings this machine does not have.
        default:
            break;
        }
        mem_free(value);
        mem_free(resource);
    }
    --selecting;
    lines_free(copy);
    return 0;
}

// A name that the archive reader would take for a blank line, a comment or
// two lines: saving it would make the whole file unreadable from there on.
static int entry_name_storable(const char *name)
{
    const char *p = name;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return *p != '\0' && *p != '#' && strpbrk(name, "\r\n") == nullptr;
}

int romset_archive_item_create(const char *name, const char *const *resource_list)
{
    // Checked before entry_fresh(), so a refused name leaves the archive untouched.
    if (!name || !entry_name_storable(name)) {
        return -1;
    }
    // An existing entry of this name keeps its position and gets new lines. Unlike
    // romset_file_save(), the "Romset" flags are not consulted: each listed setting that can be
    // written as text is stored, and a null list gives an empty entry.
    RomsetArchiveEntry *e = entry_fresh(name);
    RomsetLine **tail = &e->lines;
    for (const char *const *p = resource_list; p && *p; ++p) {
        char *text = resources_write_item_to_string(*p, "");
        if (text) {
            entry_append(&tail, text);
        }
    }
    return 0;
}

int romset_archive_item_delete(const char *name)
{
    if (!name) {
        return -1;
    }
    int index = find_entry(name);
    if (index < 0) {
        return -1;
    }
    mem_free(archive[index].name);
    lines_free(archive[index].lines);
    // Closes the gap and keeps the order: deleting index 1 of 4 moves 2 rows. The capacity stays
    // for later entries.
    memmove(&archive[index], &archive[index + 1],
            sizeof *archive * static_cast<size_t>(archive_count - index - 1));
    --archive_count;
    return 0;
}

char *romset_archive_text(void)
{
    char *text = str_dup("");
    for (int i = 0; i < archive_count; ++i) {
        str_append_and_free(&text, str_concat(archive[i].name, "\r\n{\r\n", nullptr));
        for (const RomsetLine *line = archive[i].lines; line; line = line->next) {
            str_append_and_free(&text, str_concat("\t", line->text, "\r\n", nullptr));
        }
        str_append(&text, "}\r\n");
    }
    return text;
}

// --- archive files

// One line without its line end (CR LF, LF or a lone CR before LF) into
// *buffer. 0 at the end of the file, -1 for a line beyond ROMSET_LINE_MAX.
static int read_line(FILE *f, char **buffer, size_t *capacity)
{
    size_t n = 0;
    int c = EOF;
    while ((c = getc(f)) != EOF && c != '\n') {
        // A line of exactly 65536 characters passes; the next character makes it fail.
        if (n >= ROMSET_LINE_MAX) {
            return -1;
        }
        // Keeps one byte free for the terminator: with 256 bytes the buffer doubles when n reaches
        // 255.
        if (n + 1 >= *capacity) {
            *capacity = *capacity ? *capacity * 2 : 256;
            *buffer = static_cast<char *>(mem_resize(*buffer, *capacity));
        }
        (*buffer)[n++] = static_cast<char>(c);
    }
    // A last line without a line end has n above 0 and is still returned; the call after it
    // reports the end.
    if (c == EOF && n == 0) {
        return 0;
    }
    // Only an empty first line gets here without a buffer, since storing a character allocates
    // one.
    if (!*buffer) {
        *capacity = 256;
        *buffer = static_cast<char *>(mem_alloc(*capacity));
    }
    while (n > 0 && (*buffer)[n - 1] == '\r') {
        --n;
    }
    (*buffer)[n] = '\0';
    return 1;
}

// read_line() counting the lines read.
static int next_line(FILE *f, char **buffer, size_t *capacity, int *line_number)
{
    int r = read_line(f, buffer, capacity);
    // A too long line counts as well, so the parse error names it; the end of the file does not.
    if (r != 0) {
        ++*line_number;
    }
    return r;
}

static const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

// Adds to the archive already in memory, replacing the lines of entries with the same name. After
// a parse error the entries read so far remain, but none is selected.
int romset_archive_load(const char *name, int select_first)
{
    if (!name) {
        return -1;
    }
    FILE *f = fopen(name, "r");
    if (!f) {
        log_warning(romset_log, "Could not open file '%s' for reading!", name);
        return -1;
    }
    log_message(romset_log, "Loading ROM set archive from file '%s'", name);

    char *buffer = nullptr;
    size_t capacity = 0;
    char *first = nullptr;
    int line_number = 0;
    int result = 0;
    int r;
    while ((r = next_line(f, &buffer, &capacity, &line_number)) != 0) {
        if (r < 0) {
            result = -1;
            break;
        }
        const char *p = skip_blanks(buffer);
        // Blank lines and comments are skipped only between entries; inside the braces such lines
        // are stored like the others.
        if (*p == '\0' || *p == '#') {
            continue;
        }
        RomsetArchiveEntry *e = entry_fresh(p);
        // If the same name comes again later in the file, its last block is the one applied,
        // because selecting waits until everything is read.
        if (select_first && !first) {
            first = str_dup(e->name);
        }
        RomsetLine **tail = entry_tail(e);
        // The brace must be on the line right after the name; a blank line or comment between them
        // is a parse error.
        if (next_line(f, &buffer, &capacity, &line_number) <= 0 || *skip_blanks(buffer) != '{') {
            result = -1;
            break;
        }
        while ((r = next_line(f, &buffer, &capacity, &line_number)) > 0) {
            p = skip_blanks(buffer);
            if (*p == '}') {
                break;
            }
            // Stored without its leading blanks, because romset_archive_text() adds the tab again;
            // otherwise the indent would grow with each load and save.
            entry_append(&tail, str_dup(p));
        }
        // Leaving at "}" keeps r at 1, so 0 or less means the file ended or a line was too long
        // inside the entry.
        if (r <= 0) {
            result = -1;
            break;
        }
    }
    mem_free(buffer);
    fclose(f);
    if (result < 0) {
        log_warning(romset_log, "Parse error at line %d", line_number);
        mem_free(first);
        return -1;
    }
    if (first) {
        romset_archive_select(first);
        mem_free(first);
    }
    return 0;
}

int romset_archive_save(const char *name)
{
    if (!name) {
        return -1;
    }
    char *path = name_with_extension(name, ".yra");
    FILE *f = fopen(path, "w");
    if (!f) {
        log_warning(romset_log, "Could not open file '%s' for writing!", path);
        mem_free(path);
        return -1;
    }
    log_message(romset_log, "Saving ROM set archive to file '%s'", path);
    char *text = romset_archive_text();
    size_t length = strlen(text);
    // An empty archive has length 0, and fwrite() then returns 0, so it saves as an empty file and
    // counts as success.
    int ok = fwrite(text, 1, length, f) == length;
    mem_free(text);
    if (fclose(f) != 0) {
        ok = 0;
    }
    if (!ok) {
        log_warning(romset_log, "Could not write file '%s'!", path);
    }
    mem_free(path);
    return ok ? 0 : -1;
}
