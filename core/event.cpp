/*
 * Event history.
 *
 * --- payload checks
 * --- lists and the embedded-image registry
 * --- replay
 * --- recording
 * --- playback
 * --- alarm, reset hook and clock rebase
 * --- snapshot module "EVENT"
 * --- settings, options and life cycle
 *
 * Every action that touches the machine (start, stop, milestones) runs as a
 * CPU trap, between two instructions. Clocks of a list are main clock values
 * as they were when the event happened; after a reset event they count from
 * the reset, and a clock rebase is in the list as an event of its own, so a
 * replay can place every event on its exact cycle.
 */
#include "core/event.h"

#include <cstdio>
#include <cstring>

#include "arch/platform.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/ioutil.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate.h"
#include "core/util.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/datasette.h"
#include "serial/tape.h"
#include "ui/ui.h"

// Records input and machine events with their clock in a linked list, stores that list in
// snapshots and plays it back on the same cycles. A recording begins in record_start_trap(), grows
// through event_record() and ends in record_stop_trap(), which writes the end snapshot holding the
// list. Playback reads the list from that snapshot, restores the start state and lets one alarm
// fire for each event in turn; replay_one() hands the payload to the module concerned. Recording
// and playback share the list, the alarm and the second counter, so only one of them may run at a
// time.
static const char EVENT_VERSION_TEXT[] = "1.21";
static const char SNAP_MODULE_NAME[] = "EVENT";
static constexpr uint8_t SNAP_MAJOR = 0;
static constexpr uint8_t SNAP_MINOR = 0;
// Being the largest clock value, it also ends the loop in insert_ticks(): no clock lies above it,
// so no further tick is made.
static constexpr uint32_t CLOCK_NONE = 0xffffffffu;

static LogChannel event_log = LOG_CHANNEL_DEFAULT;

// Owned here. The last node is an empty tail: while recording, current points to that tail and the
// next event is written into it; during playback current is the event to be replayed next.
static EventList *history;
// One alarm for two uses: the next second while recording, the next event during playback. It
// stays null until event_init() finds an alarm context, so the code outside the alarm handler
// tests it before use.
static Alarm *event_alarm;
static int record_active;
static int playback_active;
// Set from the stop request until its trap has run. record_active is still 1 in that span, so
// whatever adds to the list has to test both.
static int stop_pending;
// Clock at which the next recorded second is due; all ones when there is none. It has to follow
// the clock through resets and rebases, which event_list_append() and event_clock_overflow() see
// to.
static uint32_t next_tick;
static unsigned int elapsed_seconds;
static unsigned int total_seconds;
static unsigned int milestone_seconds;
// The next_tick that belongs to the last milestone; 0 until one is set in the current recording.
static uint32_t milestone_next_tick;
// Playback has asked for its opening reset but that reset has not happened yet; event_reset_hook()
// schedules the first event then.
static int start_pending;
static char playback_version[EVENT_VERSION_MAX];

static char *snapshot_dir;
static char *start_snapshot;
static char *end_snapshot;
static int start_mode;
// Path of the snapshot used last. It outlives the trap that set it, so the error texts can name
// it.
static char *last_path;

// --- texts

// A translated text with its "%s" and "%d" placeholders filled in order; the
// arguments never act as formats.
static char *fill_text(int id, const char *first, const char *second = nullptr)
{
    const char *tmpl = translate_text(id);
    char *out = str_dup("");
    const char *args[2] = {first, second};
    // Counts the placeholders filled so far. With "abc" and "7", the text "Read %s, %d of 50%"
    // gives "Read abc, 7 of 50%": the final percent sign has no letter behind it and is copied as
    // it is. A third placeholder would stay in the text unfilled.
    int used = 0;
    const char *p = tmpl;
    while (*p) {
        const char *mark = strchr(p, '%');
        if (!mark) {
            str_append(&out, p);
            break;
        }
        char *head = static_cast<char *>(mem_alloc(static_cast<size_t>(mark - p) + 1));
        memcpy(head, p, static_cast<size_t>(mark - p));
        head[mark - p] = '\0';
        str_append_and_free(&out, head);
        if ((mark[1] == 's' || mark[1] == 'd' || mark[1] == 'i') && used < 2) {
            str_append(&out, args[used] ? args[used] : "");
            used++;
            p = mark + 2;
        } else {
            str_append(&out, "%");
            p = mark + 1;
        }
    }
    return out;
}

static void show_error(int id, const char *first = nullptr, const char *second = nullptr)
{
    char *text = fill_text(id, first, second);
    ui_show_error_text(text);
    mem_free(text);
}

// --- hooks

static int default_write_snapshot(const char *name, int event_mode)
{
    return machine_write_snapshot(name, 1, 1, event_mode);
}

static int default_read_snapshot(const char *name, int event_mode) { return machine_read_snapshot(name, event_mode); }

static void default_reset_playback(const void *data, unsigned int size)
{
    // The payload goes on as a bare pointer without its length, so the four bytes are made sure of
    // here.
    if (size == 4) {
        machine_reset_event_playback(EV_MACHINE_RESET, data);
    }
}

// Replayed changes take the internal roads: the public ones are refused
// while playback runs and would go back to a netplay peer.
static void default_datasette(uint32_t offset, const void *data, unsigned int size)
{
    datasette_event_playback(offset, data, size);
}

static void default_attach_disk(unsigned int unit, const char *name) { attach_event_playback(unit, name); }

static void default_attach_tape(const char *name) { tape_image_event_playback(1, name); }

static void no_display_recording(int on) { (void)on; }
static void no_display_playback(int on, const char *version)
{
    (void)on;
    (void)version;
}
static void no_display_time(unsigned int current, unsigned int total)
{
    (void)current;
    (void)total;
}

static const EventHooks default_hooks = {
    .write_snapshot = default_write_snapshot,
    .read_snapshot = default_read_snapshot,
    .trigger_reset = machine_trigger_reset,
    .reset_playback = default_reset_playback,
    .datasette = default_datasette,
    .attach_disk = default_attach_disk,
    .attach_tape = default_attach_tape,
    .display_recording = no_display_recording,
    .display_playback = no_display_playback,
    .display_time = no_display_time,
    .replayed = nullptr,
};

static EventHooks hooks = default_hooks;

void event_set_hooks(const EventHooks *h)
{
    // Starting from the defaults makes a null slot mean "keep the default", and a null table puts
    // all of them back. Slots set by an earlier call do not linger.
    hooks = default_hooks;
    if (!h) {
        return;
    }
#define TAKE(slot) \
    if (h->slot) { \
        hooks.slot = h->slot; \
    }
    TAKE(write_snapshot)
    TAKE(read_snapshot)
    TAKE(trigger_reset)
    TAKE(reset_playback)
    TAKE(datasette)
    TAKE(attach_disk)
    TAKE(attach_tape)
    TAKE(display_recording)
    TAKE(display_playback)
    TAKE(display_time)
    TAKE(replayed)
#undef TAKE
}

// --- payload checks

// Length of a terminated string at data within size bytes, or -1.
static long terminated_length(const uint8_t *data, size_t size, size_t limit)
{
    // The limit counts the terminator: with a limit of 256 the longest accepted text has 255
    // characters. Nothing behind data + size is read, even when no terminator is there.
    size_t n = size < limit ? size : limit;
    const void *end = memchr(data, '\0', n);
    if (!end) {
        return -1;
    }
    return static_cast<const uint8_t *>(end) - data;
}

static int has_control_chars(const uint8_t *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[i] < 0x20 || text[i] == 0x7f) {
            return 1;
        }
    }
    return 0;
}

// A start snapshot name is looked up in "EventSnapshotDir": a plain file
// name, nothing that leaves that folder.
static int plain_file_name(const uint8_t *name, size_t length)
{
    // Both kinds of slash are refused on every platform, since a history may be played on another
    // system than the one it was recorded on.
    if (length == 0 || has_control_chars(name, length) || memchr(name, '/', length) || memchr(name, '\\', length)) {
        return 0;
    }
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        return 0;
    }
    return 1;
}

static int valid_unit(unsigned int unit) { return unit == 1 || (unit >= 8 && unit <= 11); }

// Layout: a mode byte, for a file start the snapshot name with its terminator, then optionally the
// version text with its own. For "start.ysf" and "1.21" the name ends at offset 11, the version
// takes 5 bytes, and 16 must be the whole size; a stray byte behind it is refused.
static int check_start_payload(const uint8_t *p, size_t size)
{
    if (size == 0) {
        return 0; // a start event in the middle of a list (modes 1 and 3)
    }
    if (p[0] > EVENT_START_MODE_PLAYBACK) {
        return -1;
    }
    size_t pos = 1;
    if (p[0] == EVENT_START_MODE_FILE_SAVE) {
        long n = terminated_length(p + 1, size - 1, EVENT_NAME_MAX);
        if (n < 0 || !plain_file_name(p + 1, static_cast<size_t>(n))) {
            return -1;
        }
        pos += static_cast<size_t>(n) + 1;
    }
    if (pos == size) {
        return 0;
    }
    long v = terminated_length(p + pos, size - pos, EVENT_VERSION_MAX);
    if (v < 0 || pos + static_cast<size_t>(v) + 1 != size || has_control_chars(p + pos, static_cast<size_t>(v))) {
        return -1;
    }
    return 0;
}

// The one gate for payloads: appending, reading a snapshot and replaying all go through it, and
// the code behind it reads fixed offsets and terminated names without testing again. A new event
// type needs a case here and in size_allowed(), or it is refused. Returns 0 for a well-formed
// payload and -1 otherwise.
int event_payload_check(unsigned int type, const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Comes first because the cases below read p as soon as the size fits.
    if (size > EVENT_PAYLOAD_MAX || (size > 0 && !p)) {
        return -1;
    }
    switch (type) {
    case EV_LIST_END:
    case EV_TIME_TICK:
    case EV_OVERFLOW:
    case EV_INPUT_CLEAR:
        return size == 0 ? 0 : -1;
    case EV_KEY_MATRIX:
        return size == KBD_MATRIX_PAYLOAD ? 0 : -1;
    case EV_KEY_RESTORE:
    case EV_DATASETTE:
    case EV_MACHINE_RESET:
        return size == 4 ? 0 : -1;
    case EV_KEY_DELAY:
    case EV_JOY_DELAY:
        // the latch delays are drawn from 0-16383 cycles; a larger one would
        // put a peer's input arbitrarily far into the future
        return size == 4 && (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) <= 0x3fff ? 0 : -1;
    case EV_JOY_PORTS:
        return size == 3 && p[0] <= 2 ? 0 : -1;
    case EV_REGISTERS:
        return size == 20 ? 0 : -1;
    case EV_START:
        return check_start_payload(p, size);
    case EV_ATTACH_DISK:
    case EV_ATTACH_TAPE: {
        // a detach of every disk unit is stored with the unit byte $FF and no name
        const bool detach_all = type == EV_ATTACH_DISK && size == 2 && p[0] == 0xff && p[1] == 0;
        // Unit 1 goes with the tape type and no other; a disk event needs unit 8 to 11 or the
        // detach of all units.
        if (size < 2 || (!valid_unit(p[0]) && !detach_all) || (type == EV_ATTACH_TAPE) != (p[0] == 1)) {
            return -1;
        }
        long n = terminated_length(p + 1, size - 1, EVENT_NAME_MAX);
        // Unit byte, name and terminator must fill the payload exactly. A detach of unit 8 is the
        // two bytes 08 00: n is 0 and 0 + 2 is the size.
        return n >= 0 && static_cast<size_t>(n) + 2 == size ? 0 : -1;
    }
    case EV_ATTACH_IMAGE: {
        if (size < 3 || !valid_unit(p[0]) || p[1] > 1) {
            return -1;
        }
        long n = terminated_length(p + 2, size - 2, EVENT_NAME_MAX);
        // Bytes behind the name are the image contents and may be absent, so the size is not
        // compared with the name here. The name itself must not be empty.
        return n > 0 && !has_control_chars(p + 2, static_cast<size_t>(n)) ? 0 : -1;
    }
    case EV_SETTING_CHANGE: {
        long n = terminated_length(p, size, EVENT_NAME_MAX);
        // At least one byte of value has to follow the terminated name: a one-letter name needs 3
        // bytes or more.
        return n > 0 && static_cast<size_t>(n) + 1 < size ? 0 : -1;
    }
    default:
        return -1;
    }
}

// --- lists and the embedded-image registry

namespace {
// One entry per image name met in the current list. While recording, an entry means the contents
// need not be embedded again; during playback it leads from the recorded name to the temporary
// copy on this host.
struct ImageEntry {
    char *name;
    char *mapped; // the temporary file during playback, or null
    ImageEntry *next;
};
} // namespace

static ImageEntry *image_registry;

static ImageEntry *registry_find(const char *name)
{
    for (ImageEntry *e = image_registry; e; e = e->next) {
        if (strcmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

static ImageEntry *registry_add(const char *name)
{
    auto *e = static_cast<ImageEntry *>(mem_alloc(sizeof(ImageEntry)));
    e->name = str_dup(name);
    e->mapped = nullptr;
    e->next = image_registry;
    image_registry = e;
    return e;
}

// Called whenever a list is begun, cut or dropped, because the entries describe one list only.
// Temporary files are deleted along with their entries, so nothing may need a mapped path
// afterwards.
void event_image_registry_clear(void)
{
    while (image_registry) {
        ImageEntry *e = image_registry;
        image_registry = e->next;
        if (e->mapped) {
            fs_remove(e->mapped); // our own temporary copy
            mem_free(e->mapped);
        }
        mem_free(e->name);
        mem_free(e);
    }
}

static EventNode *node_new(void)
{
    // The list code counts on a zeroed node reading as EV_LIST_END: an untouched tail then ends
    // the list without being marked.
    return static_cast<EventNode *>(mem_alloc_zeroed(1, sizeof(EventNode)));
}

static void nodes_free(EventNode *node)
{
    while (node) {
        EventNode *next = node->next;
        mem_free(node->data);
        mem_free(node);
        node = next;
    }
}

// A new list is one empty node that serves as head and tail at once, so the first event lands in
// the head itself.
EventList *event_list_create(void)
{
    auto *list = static_cast<EventList *>(mem_alloc(sizeof(EventList)));
    list->head = node_new();
    list->current = list->head;
    return list;
}

void event_list_destroy(EventList *list)
{
    if (!list) {
        return;
    }
    nodes_free(list->head);
    mem_free(list);
}

// Fills the tail with an event that owns data (size bytes) and links a new
// empty tail behind it.
static EventNode *fill_tail(EventList *list, uint32_t type, uint32_t clock, uint8_t *data, uint32_t size)
{
    // The event goes into the existing tail and not into a new node, so a pointer to the tail
    // taken beforehand points to the event afterwards. event_record_stop() relies on this. The
    // list owns data from here on.
    EventNode *tail = list->current;
    tail->type = type;
    tail->clock = clock;
    tail->size = size;
    tail->data = data;
    tail->next = node_new();
    list->current = tail->next;
    // The returned node is the new empty tail, not the event just stored.
    return list->current;
}

static uint8_t *copy_bytes(const void *data, size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    auto *copy = static_cast<uint8_t *>(mem_alloc(size));
    memcpy(copy, data, size);
    return copy;
}

// Returns the new tail, or null when the event was refused. The caller keeps its data, since the
// list stores a copy stamped with the current main clock. Time ticks are turned away because
// insert_ticks() derives them on reading.
EventNode *event_list_append(EventList *list, unsigned int type, const void *data, unsigned int size)
{
    if (!list || type > EV_TYPE_MAX || type == EV_TIME_TICK || type == EV_JOY_DELAY) {
        return nullptr;
    }
    if (type == EV_LIST_END || type == EV_OVERFLOW || type == EV_INPUT_CLEAR) {
        // These three carry no payload, so a length passed by the caller is dropped instead of
        // failing the check.
        size = 0;
    }
    if (event_payload_check(type, data, size) < 0) {
        log_warning(event_log, "Refusing a malformed event of type %u (%u bytes).", type, size);
        return nullptr;
    }
    if (type == EV_MACHINE_RESET && list == history && next_tick != CLOCK_NONE) {
        // If the next second was due at 5000000 and the reset comes at 4200000, it is now due
        // 800000 cycles after the reset. This has to happen before event_reset_hook() sets the
        // alarm again from next_tick. Lists other than the history leave the tick alone.
        next_tick -= maincpu_clk; // the ticks count from the reset on
    }
    return fill_tail(list, type, maincpu_clk, copy_bytes(data, size), size);
}

// Records an attach together with the image. The payload is unit, read-only flag and name,
// followed by the file contents the first time a name turns up in the list; later attaches of that
// name carry the name alone and rely on the copy made from the first. The list is returned in any
// case, also when nothing was added.
EventList *event_list_append_attach(EventList *list, unsigned int unit, const char *name, int read_only)
{
    if (!list || !name || !valid_unit(unit)) {
        return list;
    }
    size_t name_size = strlen(name) + 1;
    if (name_size < 2 || name_size > EVENT_NAME_MAX) {
        log_warning(event_log, "Refusing to record an attach of an unusable name.");
        return list;
    }
    size_t size = 2 + name_size;
    auto *data = static_cast<uint8_t *>(mem_alloc(size));
    data[0] = static_cast<uint8_t>(unit);
    data[1] = read_only ? 1 : 0;
    memcpy(data + 2, name, name_size);
    if (!registry_find(name)) {
        registry_add(name);
        FILE *f = fopen(name, "rb");
        if (!f) {
            log_error(event_log, "Cannot open image file %s", name);
        } else {
            long length = file_length(f);
            // A negative length is sorted out first, since the cast would turn it into a huge
            // number. The bound covers header and contents together, so the event also passes the
            // limit when it is read back.
            if (length < 0 || static_cast<uint64_t>(length) + size > EVENT_PAYLOAD_MAX) {
                log_error(event_log, "Cannot load image file %s", name);
            } else {
                data = static_cast<uint8_t *>(mem_resize(data, size + static_cast<size_t>(length)));
                if (fread(data + size, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
                    log_error(event_log, "Cannot load image file %s", name);
                } else {
                    // The size grows only after a complete read; until then the enlarged buffer
                    // still counts as header only. Unit 8 with "a.d64" makes a header of 8 bytes,
                    // and a file of 1000 bytes brings the event to 1008.
                    size += static_cast<size_t>(length);
                }
            }
            fclose(f);
        }
    }
    fill_tail(list, EV_ATTACH_IMAGE, maincpu_clk, data, static_cast<uint32_t>(size));
    return list;
}

// --- replay

void event_apply_attach_image(const void *data, unsigned int size)
{
    if (event_payload_check(EV_ATTACH_IMAGE, data, size) < 0) {
        log_warning(event_log, "Ignoring a malformed image attach event.");
        return;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    unsigned int unit = p[0];
    int read_only = p[1];
    const char *name = reinterpret_cast<const char *>(p + 2);
    size_t name_size = strlen(name) + 1;
    // Whatever lies behind the name's terminator is the image. The check above guarantees the
    // terminator, so strlen() stays inside the payload and the subtraction below cannot go under
    // zero.
    const uint8_t *contents = p + 2 + name_size;
    size_t contents_size = size - 2 - name_size;
    const char *mapped;
    if (contents_size > 0) {
        char *temp_name = nullptr;
        FILE *f = platform_create_temp_file(&temp_name, "wb");
        if (!f) {
            show_error(TEXT_CANNOT_CREATE_IMAGE_FILE);
            return;
        }
        int ok = fwrite(contents, 1, contents_size, f) == contents_size;
        // Buffered data may fail to reach the disk only on closing, so the result of fclose()
        // counts as part of the write. The stream is closed even when the write had already
        // failed.
        ok = (fclose(f) == 0) && ok;
        if (!ok) {
            show_error(TEXT_CANNOT_WRITE_IMAGE_FILE_S, temp_name);
            fs_remove(temp_name);
            mem_free(temp_name);
            return;
        }
        // The old copy is given up only once the new one is complete. The entry then owns
        // temp_name, and the registry deletes the file later.
        ImageEntry *e = registry_find(name);
        if (!e) {
            e = registry_add(name);
        }
        if (e->mapped) {
            fs_remove(e->mapped);
            mem_free(e->mapped);
        }
        e->mapped = temp_name;
        mapped = e->mapped;
    } else {
        // only ever a copy this list carried: never a host name of the sender's
        ImageEntry *e = registry_find(name);
        if (!e || !e->mapped) {
            show_error(TEXT_CANNOT_FIND_MAPPED_NAME_S, name);
            return;
        }
        mapped = e->mapped;
    }
    if (unit == 1) {
        hooks.attach_tape(mapped);
    } else {
        // Set before the attach, so the unit's read-only setting is already in place when the
        // image arrives.
        resources_set_int_fmt("AttachDevice%dReadonly", read_only, static_cast<int>(unit));
        hooks.attach_disk(unit, mapped);
    }
}

// Attach by name: only the detach (an empty name) is honoured; a name would
// let a history file or a peer open any host file.
static void replay_attach_by_name(unsigned int type, const uint8_t *p, unsigned int size)
{
    if (event_payload_check(type, p, size) < 0) {
        log_warning(event_log, "Ignoring a malformed attach event.");
        return;
    }
    const char *name = reinterpret_cast<const char *>(p + 1);
    if (*name != '\0') {
        log_warning(event_log, "Ignoring an attach of a host file by name.");
        return;
    }
    if (p[0] == 1) {
        hooks.attach_tape("");
    } else {
        hooks.attach_disk(p[0], "");
    }
}

// The replay of one event by its type. 1 when the type was handled.
static int replay_one(const EventNode *e, uint32_t offset)
{
    if (event_payload_check(e->type, e->data, e->size) < 0) {
        log_warning(event_log, "Ignoring a malformed event of type %u.", e->type);
        return 1;
    }
    switch (e->type) {
    case EV_KEY_MATRIX:
        kbd_event_playback(offset, e->data, e->size);
        return 1;
    case EV_KEY_RESTORE:
        kbd_restore_event_playback(offset, e->data, e->size);
        return 1;
    case EV_JOY_PORTS:
        joystick_event_playback(offset, e->data, e->size);
        return 1;
    case EV_DATASETTE:
        hooks.datasette(offset, e->data, e->size);
        return 1;
    case EV_ATTACH_DISK:
    case EV_ATTACH_TAPE:
        replay_attach_by_name(e->type, e->data, e->size);
        return 1;
    case EV_MACHINE_RESET:
        hooks.reset_playback(e->data, e->size);
        return 1;
    case EV_ATTACH_IMAGE:
        event_apply_attach_image(e->data, e->size);
        return 1;
    case EV_OVERFLOW:
        // Nothing to apply: the entry marks where recorded clocks jump, which matters when a list
        // is read and its ticks are counted.
        return 1;
    case EV_KEY_DELAY:
        kbd_netplay_set_delay(e->data, e->size);
        return 1;
    case EV_JOY_DELAY:
        joystick_netplay_set_delay(e->data, e->size);
        return 1;
    case EV_REGISTERS:
        return 1;
    case EV_INPUT_CLEAR:
        kbd_netplay_request_clear();
        return 1;
    case EV_SETTING_CHANGE:
        resources_apply_change_event(e->data, e->size);
        return 1;
    default:
        return 0;
    }
}

// Applies a whole list at once, in order and without regard to the recorded clocks. Key matrix and
// joystick therefore go to the direct setters and not to the playback functions that take an
// offset; what is left is shared with normal playback through replay_one(). The list itself is
// neither changed nor freed.
void event_list_replay_now(EventList *list)
{
    if (!list) {
        return;
    }
    for (EventNode *e = list->head; e && e->type != EV_LIST_END; e = e->next) {
        switch (e->type) {
        case EV_KEY_MATRIX:
            kbd_netplay_set_matrix(e->data, e->size);
            break;
        case EV_JOY_PORTS:
            joystick_netplay_set_value(e->data, e->size);
            break;
        case EV_REGISTERS:
            break;
        case EV_START:
        case EV_TIME_TICK:
        case EV_OVERFLOW:
            log_error(event_log, "Unknow event type %u.", e->type);
            break;
        default:
            if (!replay_one(e, 0)) {
                log_error(event_log, "Unknow event type %u.", e->type);
            }
            break;
        }
    }
}

// --- recording

static const char *start_name(void) { return start_snapshot ? start_snapshot : "start.ysf"; }
static const char *end_name(void) { return end_snapshot ? end_snapshot : "end.ysf"; }

// The caller owns the result. No separator is added between folder and name: set_snapshot_dir()
// makes sure the folder ends in one.
static char *snapshot_path(const char *name) { return str_concat(snapshot_dir ? snapshot_dir : "./", name, nullptr); }

static void set_path(const char *name)
{
    // The old path is freed before the new one is built, so name must not point into last_path.
    mem_free(last_path);
    last_path = snapshot_path(name);
}

// Between a stop request and its trap nothing more is recorded: the end
// event must stay the last one.
void event_record(unsigned int type, const void *data, unsigned int size)
{
    if (record_active == 1 && history && !stop_pending) {
        event_list_append(history, type, data, size);
    }
}

void event_record_attach_image(unsigned int unit, const char *name, int read_only)
{
    if (record_active == 1 && history && !stop_pending) {
        event_list_append_attach(history, unit, name, read_only);
    }
}

static void new_history(void)
{
    // The registry goes together with the list, otherwise an image known from the old list would
    // be left without contents in the new one.
    event_list_destroy(history);
    history = event_list_create();
    event_image_registry_clear();
}

// The head becomes a start event of its mode part plus the version text.
static void fix_start_event(EventList *list)
{
    EventNode *head = list->head;
    if (head->type != EV_START || head->size == 0) {
        size_t name_size = strlen(start_name()) + 1;
        auto *data = static_cast<uint8_t *>(mem_alloc(1 + name_size));
        data[0] = EVENT_START_MODE_FILE_SAVE;
        memcpy(data + 1, start_name(), name_size);
        if (head->type == EV_START) {
            // a start event without its mode: replace it in place
            mem_free(head->data);
            head->data = data;
            head->size = static_cast<uint32_t>(1 + name_size);
        } else {
            EventNode *start = node_new();
            start->type = EV_START;
            // The new head takes the clock of the event it precedes, so clocks do not run
            // backwards at the start of the list.
            start->clock = head->clock;
            start->size = static_cast<uint32_t>(1 + name_size);
            start->data = data;
            start->next = head;
            list->head = start;
            head = start;
        }
    }
    size_t mode_size = 1;
    if (head->data[0] == EVENT_START_MODE_FILE_SAVE) {
        const void *end = memchr(head->data + 1, '\0', head->size - 1);
        // For a file start the mode part reaches through the terminator of the name: with
        // "start.ysf" that sits at offset 10, which makes 11 bytes. An older version text behind
        // it is left out, and the 5 bytes of "1.21" with its terminator give 16.
        mode_size = end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - head->data) + 1 : head->size;
    }
    size_t size = mode_size + sizeof EVENT_VERSION_TEXT;
    auto *data = static_cast<uint8_t *>(mem_alloc(size));
    // The new payload is built before the old one is freed, as its first part comes from there.
    memcpy(data, head->data, mode_size);
    memcpy(data + mode_size, EVENT_VERSION_TEXT, sizeof EVENT_VERSION_TEXT);
    mem_free(head->data);
    head->data = data;
    head->size = static_cast<uint32_t>(size);
}

static void record_start_event(int mode)
{
    if (mode == EVENT_START_MODE_FILE_SAVE) {
        size_t name_size = strlen(start_name()) + 1;
        auto *data = static_cast<uint8_t *>(mem_alloc(1 + name_size));
        data[0] = EVENT_START_MODE_FILE_SAVE;
        memcpy(data + 1, start_name(), name_size);
        fill_tail(history, EV_START, maincpu_clk, data, static_cast<uint32_t>(1 + name_size));
    } else if (mode == EVENT_START_MODE_RESET) {
        uint8_t byte = EVENT_START_MODE_RESET;
        fill_tail(history, EV_START, maincpu_clk, copy_bytes(&byte, 1), 1);
    } else {
        // A recording continued from an end snapshot gets an empty start event in the middle of
        // the list; the mode and version belong to the head, which fix_start_event() completes
        // next.
        fill_tail(history, EV_START, maincpu_clk, nullptr, 0);
    }
    fix_start_event(history);
}

// Names of embedded images go into the registry; the list is cut at its
// first end and that node becomes the tail.
static void prepare_append(EventList *list)
{
    event_image_registry_clear();
    EventNode *e = list->head;
    // Relies on an end node being in the list, which read_records() and the empty tail provide.
    // Registering the names keeps a continued recording from embedding the same images twice.
    for (; e->type != EV_LIST_END; e = e->next) {
        if (e->type == EV_ATTACH_IMAGE && event_payload_check(e->type, e->data, e->size) == 0) {
            const char *name = reinterpret_cast<const char *>(e->data + 2);
            if (!registry_find(name)) {
                registry_add(name);
            }
        }
    }
    // Whatever follows the first end is dropped, since playback would never get past it. The end
    // node then takes the next recorded event.
    nodes_free(e->next);
    e->next = nullptr;
    mem_free(e->data);
    e->data = nullptr;
    e->size = 0;
    list->current = e;
}

// Runs between two instructions, where a snapshot can be written or read. On a failure it returns
// before record_active is set, so recording stays off. Each mode ends with the list ready for
// appending and next_tick set; the alarm for the seconds follows at the bottom.
static void record_start_trap(uint16_t pc, void *data)
{
    (void)pc;
    int mode = static_cast<int>(reinterpret_cast<intptr_t>(data));
    switch (mode) {
    case EVENT_START_MODE_FILE_SAVE:
        set_path(start_name());
        // The start state is saved without the history. The old list is replaced only after this
        // has worked, so a failed start does not lose it.
        if (hooks.write_snapshot(last_path, 0) < 0) {
            show_error(TEXT_CANT_CREATE_START_SNAP_S, last_path);
            hooks.display_recording(0);
            return;
        }
        new_history();
        record_active = 1;
        record_start_event(mode);
        next_tick = maincpu_clk;
        elapsed_seconds = 0;
        break;
    case EVENT_START_MODE_FILE_LOAD:
        set_path(end_name());
        if (hooks.read_snapshot(last_path, 1) < 0 || !history) {
            show_error(TEXT_ERROR_READING_END_SNAP_S, last_path);
            hooks.display_recording(0);
            return;
        }
        prepare_append(history);
        record_active = 1;
        record_start_event(mode);
        next_tick = maincpu_clk;
        // The end snapshot brought its own list, and total_seconds was counted while reading it;
        // the display goes on from there.
        elapsed_seconds = total_seconds;
        break;
    case EVENT_START_MODE_RESET:
        hooks.trigger_reset(MACHINE_RESET_HARD);
        new_history();
        record_active = 1;
        record_start_event(mode);
        // The reset sets the time base of this recording, so the first second counts from 0.
        // event_reset_hook() sets the alarm again when the reset arrives, which needs
        // record_active to be 1 by then.
        next_tick = 0;
        elapsed_seconds = 0;
        break;
    case EVENT_START_MODE_PLAYBACK: {
        if (!history) {
            return;
        }
        // the played list up to the next event becomes the recording
        EventNode *e = history->current;
        nodes_free(e->next);
        e->next = nullptr;
        mem_free(e->data);
        e->data = nullptr;
        e->type = EV_LIST_END;
        e->size = 0;
        e->clock = 0;
        event_image_registry_clear();
        fix_start_event(history);
        record_active = 1;
        next_tick = maincpu_clk;
        break;
    }
    default:
        log_error(event_log, "Unknown event start mode %i", mode);
        return;
    }
    // A milestone of an earlier recording must not supply the tick for this one.
    milestone_next_tick = 0;
    if (event_alarm) {
        alarm_set(event_alarm, next_tick);
    }
}

int event_record_start(void)
{
    if (start_mode == EVENT_START_MODE_PLAYBACK) {
        if (!playback_active) {
            return -1;
        }
        // Stopping first clears playback_active, which the test below would otherwise reject. The
        // list and its position survive the stop, and the trap needs both.
        event_playback_stop();
    }
    if (record_active || playback_active) {
        return -1;
    }
    // The mode travels in the pointer itself, so a change of the setting before the trap runs has
    // no effect on this start.
    interrupt_maincpu_trigger_trap(record_start_trap, reinterpret_cast<void *>(static_cast<intptr_t>(start_mode)));
    hooks.display_recording(1);
    return 0;
}

// The end event sits in the node that was the tail before the stop.
static EventNode *stop_end_node;

static void record_stop_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    stop_pending = 0;
    set_path(end_name());
    // Written with the history, so this snapshot is all playback needs to find the events.
    // record_active falls only after it has succeeded.
    if (hooks.write_snapshot(last_path, 1) < 0) {
        show_error(TEXT_CANT_CREATE_END_SNAP_S, last_path);
        // Still recording: take the end event back so that what comes next
        // is not cut off behind it, and let the seconds tick on.
        if (history && stop_end_node && stop_end_node->next == history->current) {
            nodes_free(stop_end_node->next);
            stop_end_node->next = nullptr;
            stop_end_node->type = EV_LIST_END;
            stop_end_node->size = 0;
            history->current = stop_end_node;
        }
        stop_end_node = nullptr;
        hooks.display_recording(1);
        if (event_alarm && next_tick != CLOCK_NONE) {
            alarm_set(event_alarm, next_tick);
        }
        return;
    }
    stop_end_node = nullptr;
    record_active = 0;
}

int event_record_stop(void)
{
    if (!record_active || stop_pending || !history) {
        return -1;
    }
    // Taken before the append, which moves current on. The node noted here becomes the end event,
    // stamped with the clock of the request and not of the trap.
    stop_end_node = history->current;
    event_list_append(history, EV_LIST_END, nullptr, 0);
    // Set after the end event is in the list; from here on event_record() refuses more until the
    // trap has run.
    stop_pending = 1;
    interrupt_maincpu_trigger_trap(record_stop_trap, nullptr);
    hooks.display_recording(0);
    if (event_alarm) {
        alarm_unset(event_alarm);
    }
    return 0;
}

// --- milestones

static void set_milestone_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    set_path(end_name());
    if (hooks.write_snapshot(last_path, 1) < 0) {
        show_error(TEXT_CANT_CREATE_END_SNAP_S, last_path);
        return;
    }
    // Noted only after the snapshot is written, so a failed attempt leaves the previous pair of
    // values in force. Both are needed to carry on counting seconds at this point later.
    milestone_seconds = elapsed_seconds;
    milestone_next_tick = next_tick;
}

int event_set_milestone(void)
{
    if (!record_active) {
        return -1;
    }
    interrupt_maincpu_trigger_trap(set_milestone_trap, nullptr);
    return 0;
}

static void reset_to_milestone_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    // Off while the snapshot is loaded, so nothing the load sets off is recorded or counted. If it
    // fails, recording stays ended.
    record_active = 0;
    set_path(end_name());
    if (hooks.read_snapshot(last_path, 1) < 0 || !history) {
        show_error(TEXT_ERROR_READING_END_SNAP_S, last_path);
        hooks.display_recording(0);
        return;
    }
    // Reading leaves current on the head; appending there would overwrite the first event. This
    // moves it to the end of the list.
    prepare_append(history);
    record_active = 1;
    if (event_alarm && milestone_next_tick != 0) {
        alarm_set(event_alarm, milestone_next_tick);
    }
    elapsed_seconds = milestone_seconds;
    // Has to follow the load: event_snapshot_read_module() sets next_tick to all ones.
    next_tick = milestone_next_tick;
}

int event_reset_to_milestone(void)
{
    if (playback_active || !record_active) {
        return -1;
    }
    interrupt_maincpu_trigger_trap(reset_to_milestone_trap, nullptr);
    return 0;
}

// --- playback

static void playback_schedule_next(void)
{
    if (!history || !history->current || !event_alarm) {
        return;
    }
    uint32_t c = history->current->clock;
    // The first test keeps the subtraction from wrapping. With the clock at 0x300000, an event at
    // 0x100100 lies more than the margin of 0xFFFFF behind it; an amount of 0x1FFFFE moves it to
    // 0x3000FE, just ahead. An event only slightly late is not shifted.
    if (maincpu_clk > CLOCK_GUARD_MARGIN && c < maincpu_clk - CLOCK_GUARD_MARGIN && main_clock_guard) {
        // recorded after a rebase that this run has not made yet
        c += clock_guard_sub_amount(main_clock_guard);
    }
    alarm_set(event_alarm, c);
}

static void advance(void)
{
    // Stops at the last node, so current never becomes null this way.
    if (history && history->current && history->current->next) {
        history->current = history->current->next;
    }
}

static void copy_version(const uint8_t *text, size_t size)
{
    size_t n = 0;
    // One byte is held back for the terminator, so a text without one, or one that is too long, is
    // cut and still ends properly.
    while (n < size && n < EVENT_VERSION_MAX - 1 && text[n] != '\0') {
        n++;
    }
    memcpy(playback_version, text, n);
    playback_version[n] = '\0';
}

// Takes two snapshots: the end snapshot supplies the event list, the start snapshot or a reset
// supplies the state to begin from. Each failure returns before playback_active is set, after the
// display was told that playback is off.
static void playback_start_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    playback_version[0] = '\0';
    set_path(end_name());
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(last_path, &major, &minor, "C128");
    if (!s) {
        show_error(TEXT_CANT_OPEN_END_SNAP_S, last_path);
        hooks.display_playback(0, nullptr);
        return;
    }
    new_history();
    // A snapshot without the event module is no error for the reader, which then leaves the empty
    // list made just above. The missing second node reveals this, as it does for a stored list
    // without events.
    if (event_snapshot_read_module(s, 1) < 0 || history->head->next == nullptr) {
        snapshot_close(s);
        show_error(TEXT_CANT_FIND_SECTION_END_SNAP);
        hooks.display_playback(0, nullptr);
        return;
    }
    snapshot_close(s);
    history->current = history->head;

    EventNode *head = history->head;
    if (head->type == EV_START && head->size > 0) {
        if (head->data[0] == EVENT_START_MODE_FILE_SAVE) {
            const char *name = reinterpret_cast<const char *>(head->data + 1);
            size_t name_size = strlen(name) + 1; // terminated: checked on reading
            char *path = snapshot_path(name);
            // Event mode 0: the list just read from the end snapshot must not be replaced by one
            // from the start snapshot. If the recorded name cannot be read, the configured start
            // snapshot is tried, and the message names both paths.
            if (hooks.read_snapshot(path, 0) < 0) {
                set_path(start_name());
                if (hooks.read_snapshot(last_path, 0) < 0) {
                    show_error(TEXT_ERROR_READING_START_SNAP_TRIED, path, last_path);
                    mem_free(path);
                    hooks.display_playback(0, nullptr);
                    return;
                }
            }
            mem_free(path);
            if (1 + name_size < head->size) {
                copy_version(head->data + 1 + name_size, head->size - 1 - name_size);
            }
            // The start event is done once the state is restored, so the alarm is set for the
            // event behind it.
            advance();
            playback_schedule_next();
        } else if (head->data[0] == EVENT_START_MODE_RESET) {
            hooks.trigger_reset(MACHINE_RESET_HARD);
            if (head->size > 1) {
                copy_version(head->data + 1, head->size - 1);
            }
            advance();
            // Clocks behind a reset start count from that reset, so setting the alarm now would
            // use the old time base. event_reset_hook() does it once the clock has started anew.
            start_pending = 1;
        }
    } else {
        // No usable start event at the head: the state comes from the configured start snapshot,
        // and current stays on the head, so the first node is already an event to replay.
        set_path(start_name());
        if (hooks.read_snapshot(last_path, 0) < 0) {
            show_error(TEXT_ERROR_READING_START_SNAP);
            hooks.display_playback(0, nullptr);
            return;
        }
        playback_schedule_next();
    }
    playback_active = 1;
    elapsed_seconds = 0;
    hooks.display_playback(1, playback_version);
}

int event_playback_start(void)
{
    if (record_active || playback_active) {
        return -1;
    }
    interrupt_maincpu_trigger_trap(playback_start_trap, nullptr);
    return 0;
}

int event_playback_stop(void)
{
    if (!playback_active) {
        return -1;
    }
    // The list and the position in it are kept; a recording that continues a playback is cut off
    // at that position.
    playback_active = 0;
    start_pending = 0;
    if (event_alarm) {
        alarm_unset(event_alarm);
    }
    hooks.display_playback(0, nullptr);
    return 0;
}

// --- alarm, reset hook and clock rebase

void event_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    // Whoever is active sets the alarm again below. Without this a finished playback would leave
    // it pending.
    alarm_unset(event_alarm);
    if (record_active) {
        hooks.display_time(elapsed_seconds++, 0);
        uint32_t second = machine_timing.cycles_per_second > 0
                              ? static_cast<uint32_t>(machine_timing.cycles_per_second)
                              : 1000000u;
        // Counts from the clock that was due and not from the current one, so late calls do not
        // add up: a second due at 1000 but served at 1003 is still followed by one at 1000 plus a
        // second.
        next_tick += second;
        alarm_set(event_alarm, next_tick);
        return;
    }
    if (!playback_active || !history || !history->current) {
        return;
    }
    EventNode *e = history->current;
    if (hooks.replayed) {
        // The offset is how late the alarm was served; subtracting it gives the clock the event
        // was due at, 1000 for a call at 1003 with offset 3.
        hooks.replayed(e->type, maincpu_clk - offset, e->data, e->size);
    }
    switch (e->type) {
    case EV_LIST_END:
        event_playback_stop();
        return;
    case EV_TIME_TICK:
        hooks.display_time(++elapsed_seconds, total_seconds);
        break;
    default:
        if (!replay_one(e, offset)) {
            log_error(event_log, "Unknow event type %u.", e->type);
        }
        break;
    }
    // a reset event is followed by the reset hook
    if (playback_active && history->current->type != EV_LIST_END && history->current->type != EV_MACHINE_RESET) {
        advance();
        playback_schedule_next();
    }
}

void event_reset_hook(void)
{
    if (!history) {
        return;
    }
    if (playback_active) {
        if (start_pending) {
            // the first event may itself be a reset: it has not been replayed yet
            start_pending = 0;
            playback_schedule_next();
        } else if (history->current && history->current->type == EV_MACHINE_RESET) {
            advance();
            playback_schedule_next();
        }
    }
    if (record_active && event_alarm && !stop_pending) {
        // next_tick was already converted to the new time base when the reset event was appended,
        // or was set to 0 by a recording that starts with a reset.
        alarm_set(event_alarm, next_tick);
    }
}

void event_clock_overflow(unsigned int amount, void *data)
{
    (void)data;
    if (record_active && history && !stop_pending) {
        // The guard has already lowered the clock when it calls, so the entry carries a clock from
        // after the rebase. read_records() allows for this when it places the ticks.
        event_list_append(history, EV_OVERFLOW, nullptr, 0);
        if (next_tick != 0 && next_tick != CLOCK_NONE) {
            // Moves the next second along with the clock, or its alarm would lie a whole amount
            // too late. A value not above the amount becomes 0 and is due at once.
            next_tick = next_tick > amount ? next_tick - amount : 0;
        }
    }
}

// --- snapshot module "EVENT"

int event_snapshot_write_module(Snapshot *s, int event_mode)
{
    // Outside event mode nothing is written and the call still succeeds, so a start snapshot
    // carries no history.
    if (!event_mode) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    if (history) {
        // A record is type, clock and size as dwords, then the payload if there is one. The empty
        // tail is written too and ends the list for the reader. Ticks are left out because they
        // follow from the other clocks and the machine's timing.
        for (EventNode *e = history->head; e; e = e->next) {
            if (e->type == EV_TIME_TICK) {
                continue;
            }
            if (snapshot_module_write_dword(m, e->type) < 0 || snapshot_module_write_dword(m, e->clock) < 0
                || snapshot_module_write_dword(m, e->size) < 0
                || (e->size > 0 && snapshot_module_write_byte_array(m, e->data, e->size) < 0)) {
                snapshot_module_close(m);
                return -1;
            }
        }
    } else if (snapshot_module_write_dword(m, 0) < 0 || snapshot_module_write_dword(m, 0) < 0
               || snapshot_module_write_dword(m, 0) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// The length alone against the type, before anything is allocated.
static int size_allowed(uint32_t type, uint32_t size)
{
    switch (type) {
    case EV_LIST_END:
    case EV_TIME_TICK:
    case EV_OVERFLOW:
    case EV_INPUT_CLEAR:
        return size == 0;
    case EV_KEY_MATRIX:
        return size == KBD_MATRIX_PAYLOAD;
    case EV_KEY_RESTORE:
    case EV_DATASETTE:
    case EV_MACHINE_RESET:
    case EV_KEY_DELAY:
    case EV_JOY_DELAY:
        return size == 4;
    case EV_JOY_PORTS:
        return size == 3;
    case EV_REGISTERS:
        return size == 20;
    case EV_START:
        return size <= 1 + EVENT_NAME_MAX + EVENT_VERSION_MAX;
    case EV_ATTACH_DISK:
    case EV_ATTACH_TAPE:
        return size >= 2 && size <= 1 + EVENT_NAME_MAX;
    case EV_SETTING_CHANGE:
        return size >= 2 && size <= 2 * EVENT_NAME_MAX;
    case EV_ATTACH_IMAGE:
        return size >= 3 && size <= EVENT_PAYLOAD_MAX;
    default:
        return 0;
    }
}

// Time ticks up to (not including) clock. -1 past the tick bound.
static int insert_ticks(EventList *list, uint32_t clock, uint32_t *tick, unsigned int *count)
{
    uint32_t second = machine_timing.cycles_per_second > 0 ? static_cast<uint32_t>(machine_timing.cycles_per_second)
                                                           : 0;
    // With 1000000 cycles a second, a tick of 500 and a clock of 2500000, ticks go in at 500,
    // 1000500 and 2000500, and the next one is left at 3000500 for a later call.
    while (*tick < clock) {
        if (second == 0) {
            *tick = CLOCK_NONE; // no timing yet: no ticks
            return 0;
        }
        // The bound covers the whole list, not one gap: the count is shared by all calls for it,
        // so far-apart clocks cannot fill the memory with ticks.
        if (*count >= EVENT_TICKS_MAX) {
            return -1;
        }
        fill_tail(list, EV_TIME_TICK, *tick, nullptr, 0);
        (*count)++;
        if (*tick > CLOCK_NONE - 1 - second) {
            *tick = CLOCK_NONE; // the next one would wrap: no more ticks
            return 0;
        }
        *tick += second;
    }
    return 0;
}

// Reads records up to the first end and rebuilds the second ticks between them. The variable tick
// is the clock of the next second and is led through starts, rebases and resets exactly as
// next_tick was while recording. On -1 the list is incomplete and the caller has to destroy it;
// payloads not yet linked are freed here.
static int read_records(SnapshotModule *m, EventList *list, unsigned int *ticks)
{
    uint32_t tick = CLOCK_NONE;
    int first = 1;
    for (;;) {
        uint32_t type, clock, size;
        if (snapshot_module_read_dword(m, &type) < 0 || snapshot_module_read_dword(m, &clock) < 0
            || snapshot_module_read_dword(m, &size) < 0) {
            return -1;
        }
        // the length is checked against the type before anything is allocated
        if (type > EV_TYPE_MAX || size > EVENT_PAYLOAD_MAX) {
            log_error(event_log, "Event of type %u with %u bytes refused.", type, size);
            return -1;
        }
        if (!size_allowed(type, size)) {
            log_error(event_log, "Event of type %u with %u bytes refused.", type, size);
            return -1;
        }
        uint8_t *data = nullptr;
        if (size > 0) {
            data = static_cast<uint8_t *>(mem_alloc(size));
            if (snapshot_module_read_byte_array(m, data, size) < 0) {
                mem_free(data);
                return -1;
            }
        }
        if (event_payload_check(type, data, size) < 0) {
            log_error(event_log, "Malformed event of type %u refused.", type);
            mem_free(data);
            return -1;
        }
        if (type == EV_TIME_TICK) {
            // Dropped because the ticks are worked out anew below; keeping stored ones would count
            // those seconds twice. The checks above admit this type without payload only, so there
            // is nothing to free.
            continue;
        }
        if (first) {
            tick = clock;
            first = 0;
        }
        if (type == EV_START) {
            // Behind a reset start the clocks begin at 0, whatever the clock of the start event
            // says; for any other start the seconds count from the event itself.
            tick = (size > 0 && data[0] == EVENT_START_MODE_RESET) ? 0 : clock;
        } else {
            if (insert_ticks(list, clock, &tick, ticks) < 0) {
                mem_free(data);
                return -1;
            }
            if (type == EV_OVERFLOW && main_clock_guard) {
                // The clock of this event is already the lowered one, so the seconds between the
                // last event and the limit are still to be filled in. The next tick then moves
                // down by the guard's amount: with a limit of 0x2FFFFD, no base and a tick of
                // 0x300100, the amount 0x1FFFFE leaves 0x100102.
                if (insert_ticks(list, main_clock_guard->limit, &tick, ticks) < 0) {
                    mem_free(data);
                    return -1;
                }
                if (tick != CLOCK_NONE) {
                    tick = clock_rebase(tick, clock_guard_sub_amount(main_clock_guard));
                }
            }
        }
        if (type == EV_LIST_END) {
            EventNode *tail = list->current;
            // The end needs no node of its own: the empty tail already ends the list and only
            // lacks the clock at which playback is to stop.
            tail->clock = clock;
            return 0;
        }
        fill_tail(list, type, clock, data, size);
        if (type == EV_MACHINE_RESET && tick != CLOCK_NONE) {
            // Same conversion as in event_list_append(): a second due at 5000000 with a reset at
            // 4200000 is 800000 cycles off afterwards.
            tick = tick > clock ? tick - clock : 0;
        }
    }
}

int event_snapshot_read_module(Snapshot *s, int event_mode)
{
    if (!event_mode) {
        return 0;
    }
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (!m) {
        // Success, with the present history untouched. A caller that must have events has to look
        // at the list itself.
        return 0; // no history in this snapshot
    }
    if (major > SNAP_MAJOR || (major == SNAP_MAJOR && minor > SNAP_MINOR)) {
        log_error(event_log, "Snapshot module %s version %d.%d is newer than %d.%d.", SNAP_MODULE_NAME, major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    // Records go into a separate list, so a damaged module leaves the history and its position as
    // they were.
    EventList *list = event_list_create();
    unsigned int ticks = 0;
    int result = read_records(m, list, &ticks);
    snapshot_module_close(m);
    if (result < 0) {
        // a broken list replaces nothing
        event_list_destroy(list);
        return -1;
    }
    event_list_destroy(history);
    history = list;
    history->current = history->head;
    // The stored list does not say when the next recorded second is due; a recording that goes on
    // from here sets the tick itself.
    next_tick = CLOCK_NONE;
    // The first tick falls on the start itself: three ticks at 500, 1000500 and 2000500 span two
    // seconds.
    total_seconds = ticks > 0 ? ticks - 1 : 0;
    return 0;
}

// --- settings, options and life cycle

static int set_snapshot_dir(const char *value, void *param)
{
    (void)param;
    const char *v = value ? value : "";
    size_t n = strlen(v);
    // Paths are built by plain joining, so "snaps" is stored as "snaps/" and "snaps/" stays as it
    // is.
    if (n > 0 && v[n - 1] == '/') {
        str_set(&snapshot_dir, v);
        return 0;
    }
    char *with_slash = str_concat(v, "/", nullptr);
    str_set(&snapshot_dir, with_slash); // -1 only for an unchanged value
    mem_free(with_slash);
    return 0;
}

static int set_start_snapshot(const char *value, void *param)
{
    (void)param;
    str_set(&start_snapshot, value ? value : "");
    return 0;
}

static int set_end_snapshot(const char *value, void *param)
{
    (void)param;
    str_set(&end_snapshot, value ? value : "");
    return 0;
}

static int set_start_mode(int value, void *param)
{
    (void)param;
    // The range test takes the file start as the lowest mode and playback as the highest; a mode
    // outside these two would be refused here.
    if (value < EVENT_START_MODE_FILE_SAVE || value > EVENT_START_MODE_PLAYBACK) {
        return -1;
    }
    start_mode = value;
    return 0;
}

static const ResourceStringDecl event_resources_string[] = {
    {"EventSnapshotDir", "./", RES_EVENT_NONE, nullptr, &snapshot_dir, set_snapshot_dir, nullptr},
    {"EventStartSnapshot", "start.ysf", RES_EVENT_NONE, nullptr, &start_snapshot, set_start_snapshot, nullptr},
    {"EventEndSnapshot", "end.ysf", RES_EVENT_NONE, nullptr, &end_snapshot, set_end_snapshot, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl event_resources_int[] = {
    {"EventStartMode", EVENT_START_MODE_FILE_SAVE, RES_EVENT_NONE, 0, &start_mode, set_start_mode, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int event_resources_init(void)
{
    if (resources_register_string(event_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(event_resources_int);
}

static int cmdline_playback(const char *argument, void *param)
{
    (void)argument;
    (void)param;
    // This only queues a trap, so playback begins once the CPU runs and not while the options are
    // parsed. A refusal here makes the parser report the option as not valid.
    return event_playback_start();
}

static const CmdlineOption event_cmdline_options[] = {
    {"-playback", CMDLINE_CALL_FUNCTION, 0, cmdline_playback, nullptr, nullptr, 0, 0,
     TEXT_PLAYBACK_RECORDED_EVENTS},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int event_cmdline_options_init(void)
{
    if (cmdline_register_options(event_cmdline_options) < 0) {
        return -1;
    }
    // netplay has no slot of its own in the option order; its options follow
    return netplay_cmdline_options_init();
}

void event_init(void)
{
    event_log = log_open("Event");
    // The alarm context and the clock guard have to exist by now; a missing one is passed over
    // silently. Without the alarm no seconds are counted and no event is played, without the guard
    // no rebase is recorded.
    if (main_alarm_context && !event_alarm) {
        event_alarm = alarm_new(main_alarm_context, "Event", event_alarm_handler, nullptr);
    }
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, event_clock_overflow, nullptr);
    }
}

void event_shutdown(void)
{
    mem_free(snapshot_dir);
    snapshot_dir = nullptr;
    mem_free(start_snapshot);
    start_snapshot = nullptr;
    mem_free(end_snapshot);
    end_snapshot = nullptr;
    mem_free(last_path);
    last_path = nullptr;
    // Pointers and flags are reset after freeing because the reset hook and the clock callback may
    // still be called; with a null history and cleared flags they do nothing.
    event_list_destroy(history);
    history = nullptr;
    event_image_registry_clear();
    // the alarm belongs to the main context, which frees it
    event_alarm = nullptr;
    record_active = 0;
    playback_active = 0;
    stop_pending = 0;
    start_pending = 0;
    stop_end_node = nullptr;
}

int event_record_active(void) { return record_active; }
int event_playback_active(void) { return playback_active; }
// Still owned here, and valid only until the next start or successful snapshot read replaces the
// list.
EventList *event_history(void) { return history; }
unsigned int event_total_seconds(void) { return total_seconds; }
unsigned int event_elapsed_seconds(void) { return elapsed_seconds; }
const char *event_playback_version(void) { return playback_version; }
