/*
 * Fliplists: a ring of disk image names per unit 8 to 11. The entry added
 * last is the head; flipping moves the head along the ring and attaches its
 * image. Lists are saved as text:
 *
 *   # Nubo fliplist file
 *   (empty line)
 *   UNIT 8
 *   name, one per line from the head along the next links
 *
 * --- rings
 * --- current image
 * --- flipping
 * --- files
 * --- settings and options
 */
#include "serial/fliplist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "arch/platform.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "serial/attach.h"

// Keeps four circular doubly linked lists in heads and does its work by moving, adding or removing
// the entry each slot points at. new_entry copies a name, insert links the entry and makes it the
// head, and unlink_entry is the one place where an entry is freed. The image remembered by
// fliplist_set_current enters a ring through fliplist_add_current_image; names read from a file
// take the same new_entry and insert path. Flipping hands the new head to attach_disk_image.
// Setting the file name loads that file at once, and fliplist_shutdown releases the rings and both
// stored names.
struct FliplistEntry {
    // In a ring both links are non-null: a lone entry points to itself. Walks therefore stop on
    // meeting the head again, not on null.
    FliplistEntry *next, *prev;
    // Heap copy owned by the entry, freed by unlink_entry.
    char *image;
    unsigned int unit;
};

static const char FLIPLIST_MAGIC[] = "# Nubo fliplist file";
constexpr unsigned int FLIPLIST_LINE_MAX = 1024;

// Indexed by unit - 8, so unit 11 uses slot 3; null means an empty ring. Check the number with
// unit_ok before indexing.
static FliplistEntry *heads[4];
static char *current_image;
// Goes with current_image: it decides which ring fliplist_add_current_image extends. A successful
// load that settled on a unit changes it too.
static unsigned int current_unit = 8;
static char *fliplist_file_name;

static bool unit_ok(unsigned int unit) { return unit >= 8 && unit <= 11; }

// --- rings

static void insert(FliplistEntry *entry)
{
    // A reference to the slot, so the assignment at the end changes the ring itself. The entry's
    // unit must already be 8 to 11; it is not checked here.
    FliplistEntry *&head = heads[entry->unit - 8];
    if (head == nullptr) {
        entry->next = entry;
        entry->prev = entry;
    } else {
        // The entry goes between the old head and the head's predecessor. Adding A, B, C in turn
        // leaves C as head, with next links C to B to A and back to C. The old tail must be linked
        // through head->prev before head->prev is overwritten.
        entry->next = head;
        entry->prev = head->prev;
        head->prev->next = entry;
        head->prev = entry;
    }
    head = entry;
}

static FliplistEntry *new_entry(unsigned int unit, const char *name)
{
    FliplistEntry *entry = static_cast<FliplistEntry *>(mem_alloc_zeroed(1, sizeof(FliplistEntry)));
    entry->image = str_dup(name);
    entry->unit = unit;
    return entry;
}

// Takes the entry out of its ring and frees it with its name, so callers must not use either
// afterwards. If it was the head, the next entry takes over.
static void unlink_entry(FliplistEntry *entry)
{
    FliplistEntry *&head = heads[entry->unit - 8];
    // An entry that is its own neighbour is the last one; the slot must become null, or it would
    // point at freed memory.
    if (entry->next == entry) {
        head = nullptr;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (head == entry) {
            head = entry->next;
        }
    }
    mem_free(entry->image);
    mem_free(entry);
}

void fliplist_clear(unsigned int unit)
{
    if (!unit_ok(unit)) {
        return;
    }
    // unlink_entry moves the head on, or sets it to null for the last entry, which ends the loop.
    while (heads[unit - 8] != nullptr) {
        unlink_entry(heads[unit - 8]);
    }
}

void fliplist_show(unsigned int unit)
{
    if (!unit_ok(unit)) {
        return;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Fliplist[%d] contains:", static_cast<int>(unit));
    FliplistEntry *head = heads[unit - 8];
    if (head == nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "\tnothing");
        return;
    }
    FliplistEntry *e = head;
    // A do-while, because the walk starts on the very entry that ends it.
    do {
        log_message(LOG_CHANNEL_DEFAULT, "\tUnit %d %s (n: %s, p:%s)", static_cast<int>(e->unit), e->image,
                    e->next->image, e->prev->image);
        e = e->next;
    } while (e != head);
}

const char *fliplist_get_head(unsigned int unit)
{
    return unit_ok(unit) && heads[unit - 8] ? heads[unit - 8]->image : nullptr;
}

// Only looks ahead; the head stays where it is. Steps wrap around: in a ring of three, 0 gives the
// head and 4 gives the same entry as 1.
const char *fliplist_get_next(unsigned int unit, unsigned int steps)
{
    if (!unit_ok(unit) || heads[unit - 8] == nullptr) {
        return nullptr;
    }
    FliplistEntry *e = heads[unit - 8];
    while (steps-- > 0) {
        e = e->next;
    }
    return e->image;
}

unsigned int fliplist_count(unsigned int unit)
{
    if (!unit_ok(unit) || heads[unit - 8] == nullptr) {
        return 0;
    }
    unsigned int n = 0;
    FliplistEntry *e = heads[unit - 8];
    do {
        n++;
        e = e->next;
    } while (e != heads[unit - 8]);
    return n;
}

// --- current image

void fliplist_set_current(unsigned int unit, const char *name)
{
    mem_free(current_image);
    // A null name forgets the image. The unit is stored unchecked; fliplist_add_current_image
    // tests it before use.
    current_image = name ? str_dup(name) : nullptr;
    current_unit = unit;
}

void fliplist_free_current_name(void)
{
    mem_free(current_image);
    current_image = nullptr;
}

void fliplist_add_current_image(unsigned int unit)
{
    (void)unit;
    // Nothing is added without a remembered, non-empty name and a valid current_unit. The ring
    // comes from current_unit, not from the argument.
    if (current_image == nullptr || current_image[0] == 0 || !unit_ok(current_unit)) {
        return;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Adding `%s' to fliplist[%d]", current_image, static_cast<int>(current_unit));
    insert(new_entry(current_unit, current_image));
    fliplist_show(current_unit);
}

// A null name removes the head. Otherwise the search starts at the head and follows the next
// links, and just the first match goes, so a duplicate further along stays.
void fliplist_remove_image(unsigned int unit, const char *name)
{
    if (!unit_ok(unit) || heads[unit - 8] == nullptr) {
        return;
    }
    FliplistEntry *head = heads[unit - 8];
    if (name == nullptr || strcmp(head->image, name) == 0) {
        // Logged before unlinking, since that frees the name being printed.
        log_message(LOG_CHANNEL_DEFAULT, "Removing `%s' from fliplist[%d]", head->image, static_cast<int>(unit));
        unlink_entry(head);
        fliplist_show(unit);
        return;
    }
    for (FliplistEntry *e = head->next; e != head; e = e->next) {
        if (strcmp(e->image, name) == 0) {
            unlink_entry(e);
            fliplist_show(unit);
            return;
        }
    }
    log_message(LOG_CHANNEL_DEFAULT, "Cannot remove `%s'; not found in fliplist[%d]", name, static_cast<int>(unit));
    fliplist_show(unit);
}

// --- flipping

void fliplist_attach_next(unsigned int unit, int direction)
{
    if (!unit_ok(unit) || heads[unit - 8] == nullptr) {
        return;
    }
    FliplistEntry *&head = heads[unit - 8];
    // Nonzero follows next, towards the entry added before the head; zero follows prev. With a
    // single entry both lead back to it, and the same image is attached again.
    head = direction ? head->next : head->prev;
    attach_disk_image(static_cast<int>(head->unit), head->image);
}

// --- files

static void save_unit(FILE *f, unsigned int unit)
{
    FliplistEntry *head = heads[unit - 8];
    if (head == nullptr) {
        return;
    }
    fprintf(f, "UNIT %d\n", static_cast<int>(unit));
    FliplistEntry *e = head;
    do {
        fprintf(f, "%s\n", e->image);
        e = e->next;
    } while (e != head);
}

int fliplist_save_file(int unit, const char *name)
{
    bool any = false;
    // Looks for something to save before the name is checked or the file opened. With nothing to
    // save the result is 0, even for a null name, and an existing file is not truncated.
    for (unsigned int u = 8; u <= 11; u++) {
        if ((unit == -1 || static_cast<unsigned int>(unit) == u) && heads[u - 8] != nullptr) {
            any = true;
        }
    }
    if (!any) {
        return 0;
    }
    if (name == nullptr || name[0] == 0) {
        return -1;
    }
    FILE *f = fopen(name, "w");
    if (f == nullptr) {
        return -1;
    }
    fprintf(f, "%s\n\n", FLIPLIST_MAGIC);
    for (unsigned int u = 8; u <= 11; u++) {
        if (unit == -1 || static_cast<unsigned int>(unit) == u) {
            save_unit(f, u);
        }
    }
    // Buffered text may reach the disk only on closing, so a failing fclose counts as a failed
    // save.
    return fclose(f) == 0 ? 0 : -1;
}

// Reads one line, at most FLIPLIST_LINE_MAX - 1 characters; the rest of a
// longer line is the next line, as with fgets. False at the end of file.
static bool read_line(FILE *f, char *line)
{
    return fgets(line, FLIPLIST_LINE_MAX, f) != nullptr;
}

static void trim_end(char *line)
{
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t')) {
        line[--n] = 0;
    }
}

int fliplist_load_file(int unit, const char *name, int attach)
{
    if (name == nullptr || name[0] == 0) {
        return -1;
    }
    if (unit != -1 && !unit_ok(static_cast<unsigned int>(unit))) {
        return -1;
    }
    FILE *f = fopen(name, "r");
    if (f == nullptr) {
        return -1;
    }
    char line[FLIPLIST_LINE_MAX];
    // Just the leading characters are compared, so the line ending does not matter. The test comes
    // before any ring is cleared: a file of another kind leaves the lists as they were.
    if (!read_line(f, line) || strncmp(line, FLIPLIST_MAGIC, strlen(FLIPLIST_MAGIC)) != 0) {
        log_message(LOG_CHANNEL_DEFAULT, "File %s is not a fliplist file", name);
        fclose(f);
        return -1;
    }
    // The unit that receives the next names; -1 until a UNIT line or the caller names one.
    int current = -1;
    if (unit == -1) {
        for (unsigned int u = 8; u <= 11; u++) {
            fliplist_clear(u);
        }
    } else {
        fliplist_clear(static_cast<unsigned int>(unit));
        current = unit;
    }
    while (read_line(f, line)) {
        // With a unit given by the caller these lines are skipped, and names from all sections go
        // into that unit's ring.
        if (strncmp(line, "UNIT ", 5) == 0) {
            if (unit == -1) {
                long value = 0;
                char *end = nullptr;
                if (str_parse_number(line + 5, &end, 10, &value) == 0 && value >= 8 && value <= 11) {
                    current = static_cast<int>(value);
                } else {
                    trim_end(line);
                    log_warning(LOG_CHANNEL_DEFAULT, "Fliplist line `%s' names no disk unit 8 to 11; ignored.", line);
                }
            }
            continue;
        }
        trim_end(line);
        if (line[0] == 0) {
            continue;
        }
        // Names ahead of a usable UNIT line go to unit 8.
        if (current == -1) {
            log_message(LOG_CHANNEL_DEFAULT, "Fliplist has inconsistent view for unit, assuming 8.\n");
            current = 8;
        }
        insert(new_entry(static_cast<unsigned int>(current), line));
    }
    fclose(f);
    // Still -1 when the file held neither a name nor a usable UNIT line; current_unit then keeps
    // its value and nothing is attached.
    if (current != -1) {
        current_unit = static_cast<unsigned int>(current);
        for (unsigned int u = 8; u <= 11; u++) {
            if (heads[u - 8] != nullptr) {
                fliplist_show(u);
            }
        }
        // Moves one step along the ring before attaching, so with several entries the image
        // attached is not that of the head left by loading. An empty ring attaches nothing.
        if (attach) {
            fliplist_attach_next(static_cast<unsigned int>(current), 1);
        }
    }
    return 0;
}

// --- settings and options

int fliplist_set_name(const char *name, void *param)
{
    (void)param;
    if (str_set(&fliplist_file_name, name) < 0) {
        return 0;
    }
    // The load result is dropped on purpose of the return value: a missing or foreign file does
    // not make the setting fail.
    fliplist_load_file(-1, fliplist_file_name, 0);
    return 0;
}

// Static because the resource table gets a pointer into this string, which has to outlive the
// registering function.
static std::string default_name;

int fliplist_resources_init(void)
{
    if (default_name.empty()) {
        char *path = platform_default_fliplist_path();
        default_name = path;
        mem_free(path);
    }
    const ResourceStringDecl resources[] = {
        {"FliplistName", default_name.c_str(), RES_EVENT_NONE, nullptr, &fliplist_file_name, fliplist_set_name, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    return resources_register_string(resources);
}

static const CmdlineOption fliplist_options[] = {
    {"-flipname", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FliplistName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_FLIPLIST_NAME},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int fliplist_cmdline_options_init(void) { return cmdline_register_options(fliplist_options); }

// Clears the pointers after freeing, so a second call finds empty rings and null names.
void fliplist_shutdown(void)
{
    for (unsigned int u = 8; u <= 11; u++) {
        fliplist_clear(u);
    }
    mem_free(fliplist_file_name);
    fliplist_file_name = nullptr;
    fliplist_free_current_name();
}
