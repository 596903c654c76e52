/*
 * Keymap table, the ".ykm" reader and writer, and the keymap settings.
 */
// --- table
// --- reader
// --- writer
// --- settings
#include "machine/keymap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate-texts.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "ui/hostkbd.h"

// --- table

KeymapEntry *keymap_table;
// Entries in use: 0 to keymap_count - 1 are the keymap, and the slot after them holds the zeroed
// end mark.
int keymap_count;
// Entries that fit, not counting the end mark. The allocation is always one entry larger, so
// set_end_mark stays inside it even when keymap_count equals keymap_capacity.
int keymap_capacity;

static constexpr int KEYMAP_INITIAL_CAPACITY = 149;

// Frees the table it finds, so a caller that wants to keep the old one must take the pointer and
// null keymap_table first, as kbd_load_keymap_file does. The zeroed memory already serves as the
// end mark of an empty table.
void kbd_keymap_alloc(void)
{
    mem_free(keymap_table);
    keymap_capacity = KEYMAP_INITIAL_CAPACITY;
    keymap_table = static_cast<KeymapEntry *>(
        mem_alloc_zeroed(static_cast<size_t>(keymap_capacity) + 1, sizeof(KeymapEntry)));
    keymap_count = 0;
}

void kbd_keymap_free(void)
{
    mem_free(keymap_table);
    keymap_table = nullptr;
    keymap_count = 0;
    keymap_capacity = 0;
}

// Must follow each change of keymap_count while a table exists. It writes at index keymap_count,
// which is what the spare slot is for.
static void set_end_mark(void)
{
    keymap_table[keymap_count] = KeymapEntry{0, 0, 0, 0};
}

// Replaces the key's existing definition or appends a new one. The table is allocated on first
// use, and growing it may move it, so pointers to entries do not outlive a call.
void kbd_keymap_set_entry(int key, int row, int column, int shift)
{
    if (keymap_table == nullptr) {
        kbd_keymap_alloc();
    }
    for (int i = 0; i < keymap_count; i++) {
        KeymapEntry *e = &keymap_table[i];
        // An entry flagged KBD_SHIFT_COMBO is never overwritten, because it announces a further
        // definition of the same key. With key 5 stored with flag 32, a second line for key 5 is
        // appended; a third then overwrites that second one if it has no combo flag itself.
        if (e->key == key && !(e->shift & KBD_SHIFT_COMBO)) {
            e->row = row;
            e->column = column;
            e->shift = shift;
            return;
        }
    }
    if (keymap_count == keymap_capacity) {
        // Grows by half, rounded down: 149, 223, 334 and so on. The end mark's slot is added to
        // the byte size only, not to the capacity.
        keymap_capacity += keymap_capacity / 2;
        keymap_table = static_cast<KeymapEntry *>(mem_resize(
            keymap_table, (static_cast<size_t>(keymap_capacity) + 1) * sizeof(KeymapEntry)));
    }
    keymap_table[keymap_count++] = KeymapEntry{key, row, column, shift};
    set_end_mark();
}

// Maps the negative rows to the single-key slots of kbd_layout: "key -3 1" sets restore2, "key -4
// 0" sets key_4080. Each slot holds one host key, so a later line for it replaces the earlier one.
// Other pairs change nothing and give -1, which the line reader logs.
int kbd_set_special_key(int key, int row, int column)
{
    if (row == -3 && column == 0) {
        kbd_layout.restore1 = key;
    } else if (row == -3 && column == 1) {
        kbd_layout.restore2 = key;
    } else if (row == -4 && column == 0) {
        kbd_layout.key_4080 = key;
    } else if (row == -4 && column == 1) {
        kbd_layout.key_caps = key;
    } else {
        return -1;
    }
    return 0;
}

// --- reader

static constexpr int KEYMAP_LINE_MAX = 998;

// Like atoi, but out-of-range text saturates instead of being undefined.
static int token_to_int(const char *text)
{
    // Text that is not a number yields 0, as strtol does. Where long is no wider than int, strtol
    // itself has already clamped the value and the tests below do not fire.
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// "!INCLUDE" bookkeeping of one load: the files being read, by device and
// inode (a file met again among them is a cycle), the includes so far, and
// whether one was refused, which fails the whole load.
struct OpenKeymapFile {
    dev_t device;
    ino_t inode;
};
static OpenKeymapFile open_files[KEYMAP_INCLUDE_DEPTH_MAX];
// Number of files being read now, and so the number of valid elements in open_files. Zero marks a
// call of kbd_parse_keymap as the start of a new load.
static int include_depth;
static int include_count;
// Once set it stays set until the next top-level load, so the read loop of each nested level sees
// it and stops.
static int include_refused;

// Continues the tokenising that parse_keyword began, through the same save pointer. The targets
// are changed only for numbers that are present: an empty list leaves both alone, and a lone row
// leaves the column as it was.
static void keyword_shift(char **save, int *row, int *column)
{
    char *r = strtok_r(nullptr, " \t,", save);
    if (r == nullptr) {
        return;
    }
    *row = token_to_int(r);
    char *c = strtok_r(nullptr, " \t,", save);
    if (c != nullptr) {
        *column = token_to_int(c);
    }
}

// Handles a line starting with '!' and cuts it up in place. An unknown keyword is passed over
// without a message.
static void parse_keyword(char *line)
{
    // The tokeniser state is local, and each level of kbd_parse_keymap has its own line buffer, so
    // an !INCLUDE can parse a whole file in the middle of this call without disturbing the outer
    // line.
    char *save = nullptr;
    char *keyword = strtok_r(line + 1, " \t:", &save);
    if (keyword == nullptr) {
        // nothing to do
    } else if (strcmp(keyword, "LSHIFT") == 0) {
        keyword_shift(&save, &kbd_layout.lshift_row, &kbd_layout.lshift_column);
    } else if (strcmp(keyword, "RSHIFT") == 0) {
        keyword_shift(&save, &kbd_layout.rshift_row, &kbd_layout.rshift_column);
    } else if (strcmp(keyword, "VSHIFT") == 0) {
        // A missing word leaves the setting alone, while an unknown word switches the virtual
        // shift off.
        char *word = strtok_r(nullptr, " \t,\r", &save);
        if (word != nullptr) {
            if (strcmp(word, "RSHIFT") == 0) {
                kbd_layout.vshift = KBD_VSHIFT_RIGHT;
            } else if (strcmp(word, "LSHIFT") == 0) {
                kbd_layout.vshift = KBD_VSHIFT_LEFT;
            } else {
                kbd_layout.vshift = KBD_VSHIFT_NONE;
            }
        }
    } else if (strcmp(keyword, "CLEAR") == 0) {
        // Empties the table but keeps its memory and capacity. The positions of the left and right
        // shift keys are not reset here, so they stay until an !LSHIFT or !RSHIFT line changes
        // them.
        keymap_count = 0;
        set_end_mark();
        kbd_layout.restore1 = -1;
        kbd_layout.restore2 = -1;
        kbd_layout.key_4080 = -1;
        kbd_layout.key_caps = -1;
        kbd_layout.vshift = KBD_VSHIFT_NONE;
    } else if (strcmp(keyword, "INCLUDE") == 0) {
        char *name = strtok_r(nullptr, " \t", &save);
        if (name != nullptr) {
            // The result is not needed: an include that cannot be opened is passed over and
            // reading goes on, while a refused one is signalled through include_refused.
            kbd_parse_keymap(name);
        }
    } else if (strcmp(keyword, "UNDEF") == 0) {
        char *token = strtok_r(nullptr, " \t", &save);
        if (token != nullptr) {
            int key = hostkbd_parse_keynum(token);
            for (int i = 0; key >= 0 && i < keymap_count; i++) {
                if (keymap_table[i].key == key) {
                    // The last entry fills the gap, so removal does not keep the order of the
                    // table. If the removed entry is the last, it is copied onto itself and then
                    // dropped by the count.
                    keymap_table[i] = keymap_table[keymap_count - 1];
                    keymap_count--;
                    set_end_mark();
                    break;
                }
            }
        }
    }
    joystick_clear_keyset_flags();
}

// Reads "key row column flag". A row of 0 or more is a matrix position; a negative row goes to
// kbd_set_special_key, which needs no flag.
static void kbd_parse_key_line(char *line)
{
    char *save = nullptr;
    char *key_token = strtok_r(line, " \t:", &save);
    if (key_token == nullptr) {
        return;
    }
    int key = 0;
    // Status and key number are returned separately because 0 is a valid host key number.
    if (hostkbd_parse_keynum_checked(key_token, &key) < 0 || key < 0) {
        log_error(kbd_log_channel(), "Could not find key `%s'!", key_token);
        return;
    }
    char *row_token = strtok_r(nullptr, " \t,", &save);
    char *column_token = strtok_r(nullptr, " \t,", &save);
    if (row_token == nullptr || column_token == nullptr) {
        return;
    }
    int row = token_to_int(row_token);
    int column = token_to_int(column_token);
    char *flags_token = strtok_r(nullptr, " \t", &save);
    if (row >= 0) {
        // a position outside the matrix would be written nowhere sensible
        if (row >= KBD_ROWS || column < 0 || column >= KBD_COLUMNS) {
            log_error(kbd_log_channel(), "Bad row/column value (%d/%d) for keysym `%s'.", row,
                      column, key_token);
            return;
        }
        // A matrix position is stored only when the line also gives its shift flag.
        if (flags_token != nullptr) {
            kbd_keymap_set_entry(key, row, column, token_to_int(flags_token));
        }
        return;
    }
    if (kbd_set_special_key(key, row, column) < 0) {
        log_error(kbd_log_channel(), "Bad row/column value (%d/%d) for keysym `%s'.", row, column,
                  key_token);
    }
}

// One line into buffer without its line end (LF, CR LF or a lone CR before
// LF). A longer line is cut at KEYMAP_LINE_MAX and the rest skipped. Returns
// 0 at the end of the file, on a read error or for a line starting with NUL.
static int read_keymap_line(FILE *f, char *buffer, size_t size)
{
    // fgets keeps the line end and always adds a NUL, so a buffer of KEYMAP_LINE_MAX + 2 bytes
    // holds a line of 998 characters complete with its LF.
    if (fgets(buffer, static_cast<int>(size), f) == nullptr || buffer[0] == '\0') {
        return 0;
    }
    size_t length = strlen(buffer);
    int complete = length > 0 && buffer[length - 1] == '\n';
    // The rest of an overlong line is thrown away here, otherwise the next call would take it for
    // a line of its own. A last line without LF has already set the end-of-file flag and needs no
    // skipping.
    if (!complete && !feof(f)) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    // Strips all trailing CR and LF characters: "ab" CR LF has length 4 and ends with length 2.
    // Without this a CR would stick to the last token, and "CLEAR" would not match.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) {
        buffer[--length] = '\0';
    }
    return 1;
}

// A refused include ends the load: the file is not read and every file
// still being read stops.
static int refuse_include(FILE *f, const char *format, const char *name)
{
    if (f != nullptr) {
        fclose(f);
    }
    log_error(kbd_log_channel(), format, name);
    include_refused = 1;
    return -1;
}

// Comparing device and inode finds the same file under another path or through a link. Files
// already finished are no longer in the list, so including one file twice in a row is allowed.
static int file_is_open_already(const struct stat &st)
{
    for (int i = 0; i < include_depth; i++) {
        if (open_files[i].device == st.st_dev && open_files[i].inode == st.st_ino) {
            return 1;
        }
    }
    return 0;
}

// Reads one file as a patch to the current table and calls itself through !INCLUDE. Returns -1 for
// a null name, a file that cannot be opened or a refused include; only the last also stops the
// files around it.
int kbd_parse_keymap(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    // Only a top-level call resets the bookkeeping, and it does not count as an include itself.
    // The total limit is needed besides the depth limit, because files that include several others
    // multiply even at a small depth.
    if (include_depth == 0) {
        include_count = 0;
        include_refused = 0;
    } else if (++include_count > KEYMAP_INCLUDES_MAX) {
        return refuse_include(nullptr, "Keymap `%s' not read: too many !INCLUDE lines.", name);
    }
    // Also guards the write to open_files below, whose last valid index is
    // KEYMAP_INCLUDE_DEPTH_MAX - 1.
    if (include_depth >= KEYMAP_INCLUDE_DEPTH_MAX) {
        return refuse_include(nullptr, "Keymap `%s' not read: !INCLUDE nested too deeply.", name);
    }
    char *complete_path = nullptr;
    FILE *f = sysfile_open(name, &complete_path, "rt");
    if (f == nullptr) {
        mem_free(complete_path);
        return -1;
    }
    // Zeroed because the fields are stored in open_files even when fstat fails.
    struct stat st = {};
    if (fstat(fileno(f), &st) == 0 && file_is_open_already(st)) {
        mem_free(complete_path);
        return refuse_include(f, "Keymap `%s' not read: it includes itself.", name);
    }
    log_message(kbd_log_channel(), "Loading keymap `%s'.", complete_path ? complete_path : name);
    mem_free(complete_path);
    // Needed for direct callers; kbd_load_keymap_file has already set up an empty table.
    if (keymap_table == nullptr) {
        kbd_keymap_alloc();
    }

    open_files[include_depth] = OpenKeymapFile{st.st_dev, st.st_ino};
    // Raised before the first line is read, so that an include in this file finds the file itself
    // in open_files. Each path from here on reaches the matching decrement.
    include_depth++;
    char buffer[KEYMAP_LINE_MAX + 2];
    // The flag is tested first: after a nested file was refused, no further line is read at this
    // level.
    while (!include_refused && read_keymap_line(f, buffer, sizeof(buffer))) {
        // A '#' cuts the line wherever it stands, so a comment may follow an entry. A line left
        // with only blanks passes the test below and is dropped by kbd_parse_key_line, which finds
        // no token in it.
        char *comment = strchr(buffer, '#');
        if (comment != nullptr) {
            *comment = '\0';
        }
        if (buffer[0] == '\0') {
            continue;
        }
        if (buffer[0] == '!') {
            parse_keyword(buffer);
        } else {
            kbd_parse_key_line(buffer);
        }
    }
    include_depth--;
    fclose(f);
    return include_refused ? -1 : 0;
}

// Loads a file into a fresh table instead of patching the current one. kbd_layout is not cleared,
// so shift positions and special keys carry over unless the file sets them or uses !CLEAR.
int kbd_load_keymap_file(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    // the previous keymap, back in place when an include is refused
    KeymapEntry *old_table = keymap_table;
    int old_count = keymap_count;
    int old_capacity = keymap_capacity;
    KbdLayout old_layout = kbd_layout;
    // Detaches the old table first, since kbd_keymap_alloc would free it and leave old_table
    // dangling.
    keymap_table = nullptr;
    kbd_keymap_alloc();
    int result = kbd_parse_keymap(name);
    if (result < 0 && include_refused) {
        // Drops the half-filled new table before the old pointer goes back. Table, count and
        // capacity belong together and must be restored as a set.
        kbd_keymap_free();
        keymap_table = old_table;
        keymap_count = old_count;
        keymap_capacity = old_capacity;
        kbd_layout = old_layout;
        joystick_clear_keyset_flags();
        return -1;
    }
    mem_free(old_table);
    return result;
}

// --- writer

static const char *const keymap_header[] = {
    "# NUBO keyboard mapping file",
    "#",
    "# A Keyboard map is read in as patch to the current map.",
    "#",
    "# File format:",
    "# - comment lines start with '#'",
    "# - keyword lines start with '!keyword'",
    "# - normal line has 'keysym/scancode row column shiftflag'",
    "#",
    "# Keywords and their lines are:",
    "# '!CLEAR'               clear whole table",
    "# '!INCLUDE filename'    read file as mapping file",
    "# '!LSHIFT row col'      left shift keyboard row/column",
    "# '!RSHIFT row col'      right shift keyboard row/column",
    "# '!VSHIFT shiftkey'     virtual shift key (RSHIFT or LSHIFT)",
    "# '!UNDEF keysym'        remove keysym from table",
    "#",
    "# Shiftflag can have the values:",
    "# 0      key is not shifted for this keysym/scancode",
    "# 1      key is shifted for this keysym/scancode",
    "# 2      left shift",
    "# 4      right shift",
    "# 8      key can be shifted or not with this keysym/scancode",
    "# 16     deshift key for this keysym/scancode",
    "# 32     another definition for this keysym/scancode follows",
    "#",
    "# Negative row values:",
    "# 'keysym -1 n' joystick #1, direction n",
    "# 'keysym -2 n' joystick #2, direction n",
    "# 'keysym -3 0' first RESTORE key",
    "# 'keysym -3 1' second RESTORE key",
    "# 'keysym -4 0' 40/80 column key",
    "# 'keysym -4 1' CAPS (ASCII/DIN) key",
    "#",
};

// Writes the current keymap in the form the reader takes. Returns -1 if the file cannot be opened
// or a write fails.
int kbd_keymap_dump(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    FILE *f = fopen(name, "w");
    if (f == nullptr) {
        return -1;
    }
    for (const char *line : keymap_header) {
        fprintf(f, "%s\n", line);
    }
    fprintf(f, "\n");
    // Comes before all settings so that reading the file replaces a keymap instead of adding to
    // it. It also lets the lines below leave out an unset virtual shift or special key, since
    // !CLEAR has already reset those.
    fprintf(f, "!CLEAR\n");
    fprintf(f, "!LSHIFT %d %d\n", kbd_layout.lshift_row, kbd_layout.lshift_column);
    fprintf(f, "!RSHIFT %d %d\n", kbd_layout.rshift_row, kbd_layout.rshift_column);
    if (kbd_layout.vshift != KBD_VSHIFT_NONE) {
        fprintf(f, "!VSHIFT %s\n", kbd_layout.vshift == KBD_VSHIFT_RIGHT ? "RSHIFT" : "LSHIFT");
    }
    fprintf(f, "\n");
    // every entry, key 0 included: the count, not the end mark, ends the table
    for (int i = 0; i < keymap_count; i++) {
        const KeymapEntry *e = &keymap_table[i];
        // All four fields are written, because the reader stores a matrix entry only when the flag
        // is there.
        fprintf(f, "%s %d %d %d\n", hostkbd_format_keynum(e->key), e->row, e->column, e->shift);
    }
    fprintf(f, "\n");
    if (kbd_layout.restore1 != -1 || kbd_layout.restore2 != -1) {
        fprintf(f, "#\n# Restore key mappings\n#\n");
        if (kbd_layout.restore1 != -1) {
            fprintf(f, "%s -3 0\n", hostkbd_format_keynum(kbd_layout.restore1));
        }
        if (kbd_layout.restore2 != -1) {
            fprintf(f, "%s -3 1\n", hostkbd_format_keynum(kbd_layout.restore2));
        }
        fprintf(f, "\n");
    }
    if (kbd_layout.key_4080 != -1) {
        fprintf(f, "#\n# 40/80 column key mapping\n#\n");
        fprintf(f, "%s -4 0\n\n", hostkbd_format_keynum(kbd_layout.key_4080));
    }
    if (kbd_layout.key_caps != -1) {
        fprintf(f, "#\n# CAPS (ASCII/DIN) key mapping\n#\n");
        fprintf(f, "%s -4 1\n\n", hostkbd_format_keynum(kbd_layout.key_caps));
    }
    // The error flag has to be read before fclose ends the stream. fclose is checked too, as
    // buffered text may be written only then and fail, for example on a full disk.
    int failed = ferror(f);
    if (fclose(f) != 0) {
        failed = 1;
    }
    return failed ? -1 : 0;
}

// --- settings

static int keymap_index;
// Names by keymap index, 0 for KeymapSymFile and 1 for KeymapPosFile. They are replaced through
// str_set and freed at shutdown.
static char *keymap_files[2];

static const char *const keymap_file_settings[2] = {"KeymapSymFile", "KeymapPosFile"};

// Setter of KeymapIndex. It does not skip an unchanged index, and kbd_set_keymap_file builds on
// that to load a new file name for the active kind.
int kbd_set_keymap_index(int kind, void *param)
{
    (void)param;
    if (kind != 0 && kind != 1) {
        return -1;
    }
    const char *name = nullptr;
    // Looks the name up as a setting, so the file settings must be registered before this setter
    // runs.
    if (resources_get_string(keymap_file_settings[kind], &name) < 0) {
        return -1;
    }
    // Before kbd_init the choice is only noted; kbd_keymap_load_active uses it later.
    if (!kbd_is_initialised()) {
        keymap_index = kind;
        return 0;
    }
    if (kbd_load_keymap_file(name) < 0) {
        log_error(kbd_log_channel(), "Cannot load keymap `%s'.", name ? name : "(null)");
        return -1;
    }
    // Set only after the load succeeded, so a failed switch leaves the setting at its old value.
    keymap_index = kind;
    return 0;
}

int kbd_set_keymap_file(const char *name, int kind)
{
    if (kind < 0 || kind >= 2) {
        return -1;
    }
    int active = 0;
    if (resources_get_int("KeymapIndex", &active) < 0) {
        return -1;
    }
    if (str_set(&keymap_files[kind], name) < 0) {
        return 0;
    }
    // Only the active kind needs loading now. The other name is just stored and read when the
    // index switches to it.
    if (active == kind) {
        resources_set_int("KeymapIndex", active);
    }
    return 0;
}

// Loads by the stored index and name directly, without going through the settings. An index other
// than 1 selects the first file.
int kbd_keymap_load_active(void)
{
    const char *name = keymap_files[keymap_index == 1 ? 1 : 0];
    if (kbd_load_keymap_file(name) < 0) {
        log_error(kbd_log_channel(), "Cannot load keymap `%s'.", name ? name : "(null)");
        return -1;
    }
    return 0;
}

static int set_keymap_file(const char *name, void *param)
{
    // The setting's parameter carries the array index itself, packed into a pointer; it is never
    // dereferenced.
    return kbd_set_keymap_file(name, static_cast<int>(reinterpret_cast<intptr_t>(param)));
}

// The last field of each row is the index into keymap_files and must match the element named in
// that row. The row of nulls ends the table.
static const ResourceStringDecl keymap_resources_string[] = {
    {"KeymapSymFile", "win_sym.ykm", RES_EVENT_NONE, nullptr, &keymap_files[0], set_keymap_file,
     reinterpret_cast<void *>(0)},
    {"KeymapPosFile", "win_pos.ykm", RES_EVENT_NONE, nullptr, &keymap_files[1], set_keymap_file,
     reinterpret_cast<void *>(1)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl keymap_resources_int[] = {
    {"KeymapIndex", 0, RES_EVENT_NONE, 0, &keymap_index, kbd_set_keymap_index, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const CmdlineOption keymap_cmdline_options[] = {
    {"-keymap", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "KeymapIndex", 0, TEXT_KBD_NUMBER_PARAM,
     TEXT_SPECIFY_KEYMAP_INDEX},
    {"-symkeymap", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "KeymapSymFile", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_SYM_KEYMAP_NAME},
    {"-poskeymap", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "KeymapPosFile", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_POS_KEYMAP_NAME},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// The file names first: the index's setter reads them.
int kbd_keymap_resources_register_files(void) { return resources_register_string(keymap_resources_string); }

int kbd_keymap_resources_register_index(void) { return resources_register_int(keymap_resources_int); }

int kbd_keymap_resources_register(void)
{
    // The index is registered only if the file names were, and either failure is passed on.
    return kbd_keymap_resources_register_files() < 0 ? -1 : kbd_keymap_resources_register_index();
}

int kbd_keymap_cmdline_options_register(void)
{
    return cmdline_register_options(keymap_cmdline_options);
}

// Each pointer is nulled after freeing, so neither a second shutdown nor a later str_set meets a
// stale string.
void kbd_keymap_resources_shutdown(void)
{
    for (char *&name : keymap_files) {
        mem_free(name);
        name = nullptr;
    }
    keymap_index = 0;
}
