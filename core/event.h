/*
 * Event history: records every input that reaches the machine from outside,
 * stamped with the main clock, between a start state (a start snapshot, a
 * hard reset, or the end of an earlier recording) and an end snapshot that
 * carries the list as the snapshot module "EVENT". Playback restores the
 * start state and feeds each event back at its recorded clock through the
 * "Event" alarm. Netplay uses the same lists for the events it exchanges.
 *
 * History files and netplay peers are outside input: every payload is
 * checked against its type (event_payload_check) before it is stored or
 * applied, and an attach never names a host file of the sender's choice.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct Snapshot;

enum EventType {
    EV_LIST_END = 0,
    EV_KEY_MATRIX = 1,
    EV_KEY_RESTORE = 2,
    EV_JOY_PORTS = 3,
    EV_DATASETTE = 4,
    EV_START = 5,
    EV_ATTACH_DISK = 6,
    EV_ATTACH_TAPE = 7,
    EV_MACHINE_RESET = 8,
    EV_TIME_TICK = 9,
    EV_ATTACH_IMAGE = 10,
    EV_OVERFLOW = 11,
    EV_KEY_DELAY = 12,
    EV_JOY_DELAY = 13,
    EV_REGISTERS = 14,
    EV_INPUT_CLEAR = 15,
    EV_SETTING_CHANGE = 16,
    EV_TYPE_MAX = 16,
};

enum EventStartMode {
    EVENT_START_MODE_FILE_SAVE = 0,
    EVENT_START_MODE_FILE_LOAD = 1,
    EVENT_START_MODE_RESET = 2,
    EVENT_START_MODE_PLAYBACK = 3,
};

// Bounds on payloads from files and peers.
constexpr uint32_t EVENT_PAYLOAD_MAX = 32u << 20; // image contents included
constexpr uint32_t EVENT_NAME_MAX = 1024;         // names, with their terminator
constexpr uint32_t EVENT_VERSION_MAX = 16;        // the start event's version text
// Time ticks a list read from a file may get (about 290 hours).
constexpr uint32_t EVENT_TICKS_MAX = 1u << 20;

struct EventNode {
    uint32_t type;
    uint32_t clock;
    uint32_t size;
    uint8_t *data; // owned, null when size is 0
    EventNode *next;
};

// Always ends in a node of type 0. current: while recording the empty tail
// that the next append fills, during playback the next event to replay.
struct EventList {
    EventNode *head;
    EventNode *current;
};

// --- life cycle
int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(void);
void event_shutdown(void);

// --- lists
EventList *event_list_create(void);
void event_list_destroy(EventList *list);
// Null for a type that is never recorded (9, 13, above 16) or a payload that
// does not fit its type; else the new empty tail.
EventNode *event_list_append(EventList *list, unsigned int type, const void *data, unsigned int size);
EventList *event_list_append_attach(EventList *list, unsigned int unit, const char *name, int read_only);
// Applies every event up to the first end node at once (netplay state).
void event_list_replay_now(EventList *list);
// 0 when size bytes of data are a well-formed payload of type, else -1.
int event_payload_check(unsigned int type, const void *data, size_t size);
// The embedded-image registry: names whose contents a list already carries.
void event_image_registry_clear(void);

// --- recording and playback
void event_record(unsigned int type, const void *data, unsigned int size);
void event_record_attach_image(unsigned int unit, const char *name, int read_only);
void event_apply_attach_image(const void *data, unsigned int size);
int event_record_start(void);
int event_record_stop(void);
int event_playback_start(void);
int event_playback_stop(void);
int event_set_milestone(void);
int event_reset_to_milestone(void);
int event_record_active(void);
int event_playback_active(void);
void event_reset_hook(void);
void event_alarm_handler(uint32_t offset, void *data);
void event_clock_overflow(unsigned int amount, void *data);

// --- snapshot module "EVENT" (nothing when event_mode is 0)
int event_snapshot_write_module(Snapshot *s, int event_mode);
int event_snapshot_read_module(Snapshot *s, int event_mode);

// --- what event history reaches outside the core. Defaults: the machine's
// snapshot and reset, the attach layer, and no status display. Tests put
// recording stubs here.
struct EventHooks {
    int (*write_snapshot)(const char *name, int event_mode);
    int (*read_snapshot)(const char *name, int event_mode);
    void (*trigger_reset)(unsigned int mode);
    void (*reset_playback)(const void *data, unsigned int size);
    void (*datasette)(uint32_t offset, const void *data, unsigned int size);
    // An empty name detaches.
    void (*attach_disk)(unsigned int unit, const char *name);
    void (*attach_tape)(const char *name);
    void (*display_recording)(int on);
    void (*display_playback)(int on, const char *version);
    void (*display_time)(unsigned int current, unsigned int total);
    // Called for every event playback replays, before it is applied.
    void (*replayed)(uint32_t type, uint32_t clock, const void *data, unsigned int size);
};
// Null restores the defaults; a null slot keeps its default.
void event_set_hooks(const EventHooks *hooks);

// --- for tests
EventList *event_history(void);
unsigned int event_total_seconds(void);
unsigned int event_elapsed_seconds(void);
const char *event_playback_version(void);
