/*
 * Labels, command files and the working directory.
 *
 * --- labels     per memory space: a name list and 256 address buckets
 * --- recording  record, stop, the typed lines
 * --- playback   command files, label files
 */
#include "monitor/mon-labels.h"

#include <cstdio>
#include <cstring>

#include "core/ioutil.h"
#include "core/lib.h"
#include "core/sysfile.h"
#include "monitor/mon-output.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"

// --- labels

namespace {

// Each label is held by two of these nodes, one in the name list of its space and one in an
// address bucket, and both point at the same text. The nodes are freed separately, the text once.
struct LabelNode {
    uint16_t address;
    char *name;
    LabelNode *next;
};

constexpr int BUCKETS = 256;

struct LabelSpace {
    LabelNode *names;            // newest first; shares the bucket node's text
    LabelNode *buckets[BUCKETS]; // address % 255, newest first; owns the text
};

LabelSpace spaces[MON_NUM_MEMSPACES];

int bucket_of(uint16_t address) { return address % 255; }

int resolve_memspace(int memspace) { return memspace == 0 ? mon_default_memspace : memspace; }

// Turns 0 into the default first, then yields null for a number outside 1 to MON_NUM_MEMSPACES -
// 1. The callers here treat null like a space without labels.
LabelSpace *space_of(int memspace)
{
    memspace = resolve_memspace(memspace);
    return (memspace >= 1 && memspace < MON_NUM_MEMSPACES) ? &spaces[memspace] : nullptr;
}

LabelNode *find_by_name(LabelSpace *space, const char *name)
{
    for (LabelNode *n = space->names; n; n = n->next) {
        if (strcmp(n->name, name) == 0) {
            return n;
        }
    }
    return nullptr;
}

// The label must be a node of the name list, as find_by_name returns it, because the first loop
// compares node pointers.
void remove_label(LabelSpace *space, LabelNode *label)
{
    for (LabelNode **at = &space->names; *at; at = &(*at)->next) {
        if (*at == label) {
            *at = label->next;
            break;
        }
    }
    // Both values are copied out because the node is freed before the bucket search needs them.
    char *name = label->name;
    uint16_t address = label->address;
    mem_free(label);
    for (LabelNode **at = &space->buckets[bucket_of(address)]; *at; at = &(*at)->next) {
        // Comparing pointers instead of characters finds the twin node, the one that shares this
        // very text. The text is freed only here, after both nodes are unlinked.
        if ((*at)->name == name) {
            LabelNode *node = *at;
            *at = node->next;
            mem_free(node->name);
            mem_free(node);
            return;
        }
    }
}

} // namespace

void mon_labels_init(void)
{
    for (auto &space : spaces) {
        // The loop ends because each call unlinks the head it is given.
        while (space.names) {
            remove_label(&space, space.names);
        }
    }
}

const char *mon_label_find_name(int memspace, uint16_t address)
{
    LabelSpace *space = space_of(memspace);
    if (!space) {
        return nullptr;
    }
    for (LabelNode *n = space->buckets[bucket_of(address)]; n; n = n->next) {
        // A bucket mixes addresses, so the full address must match: $0001 and $0100 both land in
        // bucket 1, since 256 % 255 is 1.
        if (n->address == address) {
            return n->name;
        }
    }
    return nullptr;
}

int mon_label_find_address(int memspace, const char *name)
{
    // .PC is answered from the current program counter before the lists are searched.
    // mon_label_add refuses that name, so no stored label is hidden by this.
    if (strcmp(name, ".PC") == 0) {
        return mon_get_pc(resolve_memspace(memspace));
    }
    LabelSpace *space = space_of(memspace);
    LabelNode *n = space ? find_by_name(space, name) : nullptr;
    return n ? n->address : -1;
}

void mon_label_add(uint32_t address, const char *name)
{
    if (strcmp(name, ".PC") == 0) {
        mon_printf("Error: .PC is a reserved label.\n");
        return;
    }
    LabelSpace *space = space_of(mon_addr_memspace(address));
    if (!space) {
        return;
    }
    uint16_t location = mon_addr_location(address);
    LabelNode *existing = find_by_name(space, name);
    // The warning is left out when this name already sits at the address: adding .b where .a
    // stands warns, adding .a there again does not.
    if (mon_label_find_name(mon_addr_memspace(address), location) && !(existing && existing->address == location)) {
        mon_printf("Warning: label(s) for address $%04x already exist.\n", location);
    }
    // Moving a name drops its old pair of nodes first. The message has to precede remove_label,
    // which frees the node whose address it prints.
    if (existing && existing->address != location) {
        mon_printf("Changing address of label %s from $%04x to $%04x\n", name, existing->address, location);
        remove_label(space, existing);
    }
    char *text = str_dup(name);
    LabelNode *by_name = static_cast<LabelNode *>(mem_alloc(sizeof(LabelNode)));
    *by_name = LabelNode{location, text, space->names};
    space->names = by_name;
    LabelNode *by_address = static_cast<LabelNode *>(mem_alloc(sizeof(LabelNode)));
    *by_address = LabelNode{location, text, space->buckets[bucket_of(location)]};
    // Going in at the front makes this the label that mon_label_find_name returns for the address.
    space->buckets[bucket_of(location)] = by_address;
}

void mon_label_remove(int memspace, const char *name)
{
    LabelSpace *space = space_of(memspace);
    LabelNode *label = space ? find_by_name(space, name) : nullptr;
    if (!label) {
        mon_printf("Symbol %s not found.\n", name);
        return;
    }
    remove_label(space, label);
}

void mon_labels_show(int memspace)
{
    LabelSpace *space = space_of(memspace);
    for (LabelNode *n = space ? space->names : nullptr; n; n = n->next) {
        mon_printf("$%04x %s\n", n->address, n->name);
    }
}

void mon_save_labels(int memspace, const char *file_name)
{
    FILE *f = fopen(file_name, "w");
    if (!f) {
        mon_printf("Saving for `%s' failed.\n", file_name);
        return;
    }
    mon_printf("Saving symbol table to `%s'...\n", file_name);
    // The prefix is taken from the resolved number, so a save of space 0 writes the prefix of the
    // actual default space.
    int resolved = resolve_memspace(memspace);
    LabelSpace *space = space_of(memspace);
    for (LabelNode *n = space ? space->names : nullptr; n; n = n->next) {
        fprintf(f, "al %s:%04x %s\n", mon_memspace_prefix(resolved), n->address, n->name);
    }
    fclose(f);
}

// --- recording

static int recording;
// Non-null exactly while recording is 1; start, stop, init and the write error path change the two
// together.
static FILE *record_file;
static char *record_name;
static int playback_pending;
static char *playback_name;

void mon_record_init(void)
{
    if (record_file) {
        fclose(record_file);
        record_file = nullptr;
    }
    recording = 0;
    playback_pending = 0;
}

void mon_record_start(const char *file_name)
{
    if (recording) {
        mon_printf("Recording already in progress. Use 'stop' to end recording.\n");
        return;
    }
    mem_free(record_name);
    record_name = str_dup(file_name);
    record_file = fopen(file_name, "w");
    if (!record_file) {
        mon_printf("Cannot create `%s'.\n", file_name);
        return;
    }
    // Without a buffer each line reaches the file at once, and a failed write shows in the fprintf
    // result of that same line. The call must come before the first output.
    setbuf(record_file, nullptr);
    recording = 1;
}

void mon_record_stop(void)
{
    if (!recording) {
        mon_printf("No file is currently being recorded.\n");
        return;
    }
    fclose(record_file);
    record_file = nullptr;
    mon_printf("Closed file %s.\n", record_name);
    recording = 0;
}

void mon_record_line(const char *line)
{
    if (!recording) {
        return;
    }
    if (fprintf(record_file, "%s\n", line) < 0) {
        mon_printf("Error while recording commands. Output file closed.\n");
        // Clearing the flag with the file makes later lines return early instead of writing to a
        // closed stream.
        fclose(record_file);
        record_file = nullptr;
        recording = 0;
    }
}

// --- playback

void mon_playback_request(const char *file_name)
{
    // Only one request is held; a second one before the run replaces the first.
    mem_free(playback_name);
    playback_name = str_dup(file_name);
    playback_pending = 1;
}

void mon_playback_run_pending(void)
{
    if (!playback_pending) {
        return;
    }
    // The name is moved out of the shared pointer for the run. A played line that requests another
    // file frees playback_name, which would otherwise be the string still in use here.
    char *name = playback_name;
    playback_name = nullptr;
    mon_playback(name);
    mem_free(name);
}

// Reads one whole line, however long; false at the end of the file.
static bool read_whole_line(FILE *f, char **line)
{
    size_t size = 256;
    size_t length = 0;
    char *text = static_cast<char *>(mem_alloc(size));
    int c;
    while ((c = fgetc(f)) != EOF) {
        // Keeps room for the next character and the terminator: with 254 characters held in 256
        // bytes the buffer grows to 512.
        if (length + 2 >= size) {
            size *= 2;
            text = static_cast<char *>(mem_resize(text, size));
        }
        text[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    text[length] = '\0';
    // Nothing read means the end of the file, since an empty line still holds its newline. A last
    // line without a newline is returned as usual.
    if (length == 0) {
        mem_free(text);
        return false;
    }
    *line = text;
    return true;
}

void mon_playback(const char *file_name)
{
    FILE *f = fopen(file_name, "r");
    // A name that does not open as given is tried again through sysfile_open.
    if (!f) {
        f = sysfile_open(file_name, nullptr, "r");
    }
    if (!f) {
        mon_printf("Playback for `%s' failed.\n", file_name);
        playback_pending = 0;
        return;
    }
    char *line = nullptr;
    while (read_whole_line(f, &line)) {
        // Compared while the newline is still attached, so this test has to stay ahead of the
        // trimming below.
        if (strcmp(line, "stop\n") == 0) {
            mem_free(line);
            break;
        }
        size_t length = strlen(line);
        if (length && line[length - 1] == '\n') {
            line[--length] = '\0';
        }
        // The carriage return is last only once the newline is cut, so the order of the two steps
        // matters for files with CR LF line ends.
        if (length && line[length - 1] == '\r') {
            line[--length] = '\0';
        }
        mon_run_command_line(line);
        mem_free(line);
    }
    fclose(f);
    playback_pending = 0;
}

void mon_chdir(const char *directory)
{
    // The messages print the path with %s, so a null directory is replaced before use.
    const char *path = directory ? directory : "";
    if (fs_chdir(path) < 0) {
        mon_printf("Cannot change to directory `%s':\n", path);
        return;
    }
    mon_printf("Changing to directory: `%s'\n", path);
}
