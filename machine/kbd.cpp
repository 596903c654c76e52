/*
 * Keyboard matrix: key events, the shift-key emulation, the "Keyboard" latch
 * alarm, the hold of a latched change until a scan saw it, event history,
 * netplay and the "KEYBOARD" snapshot module.
 */
// --- state
// --- random delay
// --- matrix
// --- key events
// --- latch
// --- hold
// --- events and netplay
// --- life cycle and snapshot
#include "machine/kbd.h"

#include <cstring>

#include "core/alarm.h"
#include "core/event.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"

// --- state

uint32_t kbd_matrix[KBD_ROWS];
uint32_t kbd_rev_matrix[KBD_COLUMNS];
uint32_t kbd_latched_matrix[KBD_ROWS];
uint32_t kbd_latched_rev_matrix[KBD_COLUMNS];

KbdLayout kbd_layout = {0, 0, 0, 0, KBD_VSHIFT_NONE, -1, -1, -1, -1};

static uint32_t netplay_matrix[KBD_ROWS];
static uint32_t netplay_rev_matrix[KBD_COLUMNS];
static uint32_t netplay_delay;
static int netplay_clear_request;

static int left_down, right_down, virtual_down;
static int last_row, last_column;

// A change that reached the latched matrix stays there until the machine has
// read a line of a changed key and a frame and a quarter have passed (the
// KERNAL scans once per frame, from its interrupt): later changes wait behind
// it in order, so a press and its release within one frame still close the
// key for a scan, and a key typed twice opens between the two presses.
namespace {
struct MatrixState {
    uint32_t rows[KBD_ROWS];
};
} // namespace
constexpr int HOLD_QUEUE_SIZE = 256;
static MatrixState hold_queue[HOLD_QUEUE_SIZE];
static int hold_first, hold_count;
static uint32_t sent_matrix[KBD_ROWS]; // the state last handed to the latch alarm
static int in_flight;                   // that state has not reached the latched matrix yet
static int holding;                     // the latched state is held
static int hold_seen;                   // a line of a changed key was read
static uint32_t hold_start, hold_seen_at;
uint32_t kbd_watch_rows, kbd_watch_columns;

static KbdMatrixHook matrix_hook;
static void (*key_4080_handler)(void);
static void (*key_caps_handler)(void);
static void (*restore_handler)(int pressed);

static Alarm *keyboard_alarm;
static Alarm *hold_alarm;
static LogChannel keyboard_log = LOG_CHANNEL_NONE;
static int initialised;

// --- random delay

// xorshift32: any generator covering 0-16383 would do; this one is seedable
// for tests and never sticks (the state is never 0).
static uint32_t random_state = 0x2545f491u;

void kbd_random_seed(uint32_t seed) { random_state = seed ? seed : 0x2545f491u; }

uint32_t kbd_random_delay(void)
{
    uint32_t x = random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_state = x;
    return x & 0x3fff;
}

// --- matrix

int kbd_set_key(int row, int column, int pressed)
{
    if (row < 0 || column < 0 || row >= KBD_ROWS || column >= KBD_COLUMNS) {
        return -1;
    }
    if (pressed) {
        kbd_matrix[row] |= 1u << column;
        kbd_rev_matrix[column] |= 1u << row;
    } else {
        kbd_matrix[row] &= ~(1u << column);
        kbd_rev_matrix[column] &= ~(1u << row);
    }
    return 0;
}

static void rebuild_rev(const uint32_t *rows, uint32_t *rev)
{
    memset(rev, 0, sizeof(uint32_t) * KBD_COLUMNS);
    for (int r = 0; r < KBD_ROWS; r++) {
        for (int c = 0; c < KBD_COLUMNS; c++) {
            if (rows[r] & (1u << c)) {
                rev[c] |= 1u << r;
            }
        }
    }
}

// Only columns 0-7 exist; higher bits of a received word are dropped.
static void matrix_from_payload(const void *data, uint32_t *rows)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (int r = 0; r < KBD_ROWS; r++) {
        rows[r] = bytes_get_le32(p + 4 * r) & 0xffu;
    }
}

static void matrix_to_payload(const uint32_t *rows, uint8_t *p)
{
    for (int r = 0; r < KBD_ROWS; r++) {
        bytes_put_le32(p + 4 * r, rows[r]);
    }
}

static void hold_reset(void);

void kbd_clear_keymatrix(void)
{
    hold_reset();
    memset(kbd_matrix, 0, sizeof(kbd_matrix));
    memset(kbd_rev_matrix, 0, sizeof(kbd_rev_matrix));
    memset(kbd_latched_matrix, 0, sizeof(kbd_latched_matrix));
    memset(kbd_latched_rev_matrix, 0, sizeof(kbd_latched_rev_matrix));
}

static void kbd_latch(void);

void kbd_release_all(void)
{
    // a history being played back holds the keys, not the host
    if (event_playback_active()) {
        return;
    }
    left_down = 0;
    right_down = 0;
    virtual_down = 0;
    uint32_t any = 0;
    for (uint32_t row : kbd_matrix) {
        any |= row;
    }
    if (any == 0) {
        return;
    }
    memset(kbd_matrix, 0, sizeof(kbd_matrix));
    memset(kbd_rev_matrix, 0, sizeof(kbd_rev_matrix));
    kbd_latch();
}

void kbd_clear_all(void)
{
    kbd_clear_keymatrix();
    joystick_clear_all();
    left_down = 0;
    right_down = 0;
    virtual_down = 0;
    joystick_clear_keyset_flags();
}

// --- latch

static void publish_rows(const uint32_t *rows, const uint32_t *rev)
{
    memcpy(kbd_latched_matrix, rows, sizeof(kbd_latched_matrix));
    memcpy(kbd_latched_rev_matrix, rev, sizeof(kbd_latched_rev_matrix));
    if (matrix_hook != nullptr) {
        matrix_hook(kbd_latched_matrix);
    }
}

void kbd_publish_matrix(void)
{
    if (netplay_is_connected()) {
        publish_rows(netplay_matrix, netplay_rev_matrix);
    } else {
        publish_rows(kbd_matrix, kbd_rev_matrix);
    }
}

static void hold_begin(const uint32_t *before);

static void kbd_latch_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(keyboard_alarm);
    if (netplay_is_connected()) {
        publish_rows(netplay_matrix, netplay_rev_matrix);
    } else {
        uint32_t before[KBD_ROWS], rev[KBD_COLUMNS];
        memcpy(before, kbd_latched_matrix, sizeof(before));
        rebuild_rev(sent_matrix, rev);
        publish_rows(sent_matrix, rev);
        in_flight = 0;
        hold_begin(before);
    }
    uint8_t payload[KBD_MATRIX_PAYLOAD];
    matrix_to_payload(kbd_latched_matrix, payload);
    event_record(EV_KEY_MATRIX, payload, KBD_MATRIX_PAYLOAD);
}

// Hands a state to the latch: a random delay later the machine sees it.
static void send_state(const uint32_t *rows)
{
    memcpy(sent_matrix, rows, sizeof(sent_matrix));
    holding = 0;
    kbd_watch_rows = 0;
    kbd_watch_columns = 0;
    if (keyboard_alarm != nullptr) {
        in_flight = 1;
        alarm_set(keyboard_alarm, maincpu_clk + kbd_random_delay());
    }
}

// --- hold

static uint32_t frame_cycles(void)
{
    return machine_timing.cycles_per_frame > 0 ? static_cast<uint32_t>(machine_timing.cycles_per_frame) : 19656u;
}

// Cycles until the held state may give way; 0 when it may now. A clock
// rebased under the hold makes the elapsed times huge: the hold ends.
static uint32_t hold_remaining(void)
{
    const uint32_t frame = frame_cycles();
    const uint32_t since_start = maincpu_clk - hold_start;
    if (!hold_seen) {
        // a program that never reads the keyboard keeps nothing waiting long
        const uint32_t longest = 4 * frame;
        return since_start >= longest ? 0 : longest - since_start;
    }
    // a frame and a quarter after the latch, and a quarter frame after the
    // read: a scan that began with the read has ended
    const uint32_t since_read = maincpu_clk - hold_seen_at;
    const uint32_t shortest = frame + frame / 4;
    uint32_t left = since_start >= shortest ? 0 : shortest - since_start;
    const uint32_t after_read = since_read >= frame / 4 ? 0 : frame / 4 - since_read;
    return left > after_read ? left : after_read;
}

static void hold_alarm_set(void)
{
    if (hold_alarm != nullptr) {
        alarm_set(hold_alarm, maincpu_clk + hold_remaining());
    }
}

static void hold_next(void);

// The latched state changed from before: hold it until a read of a changed
// key's row or column.
static void hold_begin(const uint32_t *before)
{
    uint32_t rows = 0, columns = 0;
    for (int r = 0; r < KBD_ROWS; r++) {
        uint32_t changed = (before[r] ^ kbd_latched_matrix[r]) & 0xffu;
        if (changed) {
            rows |= 1u << r;
            columns |= changed;
        }
    }
    holding = rows != 0;
    hold_seen = 0;
    hold_start = maincpu_clk;
    kbd_watch_rows = rows;
    kbd_watch_columns = columns;
    if (hold_count > 0) {
        // a state equal to the latched one (a host's key repeat) holds
        // nothing: what queued behind it goes on at once
        if (holding) {
            hold_alarm_set();
        } else {
            hold_next();
        }
    }
}

void kbd_scan_seen(void)
{
    kbd_watch_rows = 0;
    kbd_watch_columns = 0;
    if (!holding || hold_seen) {
        return;
    }
    hold_seen = 1;
    hold_seen_at = maincpu_clk;
    if (hold_count > 0) {
        hold_alarm_set();
    }
}

// The next queued state that differs from the latched one goes to the latch.
static void hold_next(void)
{
    holding = 0;
    kbd_watch_rows = 0;
    kbd_watch_columns = 0;
    while (hold_count > 0) {
        const MatrixState *state = &hold_queue[hold_first];
        hold_first = (hold_first + 1) % HOLD_QUEUE_SIZE;
        hold_count--;
        if (memcmp(state->rows, kbd_latched_matrix, sizeof(state->rows)) != 0) {
            send_state(state->rows);
            return;
        }
    }
}

static void hold_alarm_fired(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(hold_alarm);
    if (!holding || in_flight) {
        return;
    }
    if (hold_remaining() > 0) {
        hold_alarm_set();
        return;
    }
    hold_next();
}

// Queues the host matrix behind the state in flight or held; a full queue
// takes the newest state in place of its last.
static void hold_queue_state(void)
{
    if (hold_count > 0) {
        int last = (hold_first + hold_count - 1) % HOLD_QUEUE_SIZE;
        if (memcmp(hold_queue[last].rows, kbd_matrix, sizeof(kbd_matrix)) == 0) {
            return;
        }
        if (hold_count == HOLD_QUEUE_SIZE) {
            memcpy(hold_queue[last].rows, kbd_matrix, sizeof(kbd_matrix));
            return;
        }
    } else if (memcmp(sent_matrix, kbd_matrix, sizeof(kbd_matrix)) == 0) {
        return;
    }
    int at = (hold_first + hold_count) % HOLD_QUEUE_SIZE;
    memcpy(hold_queue[at].rows, kbd_matrix, sizeof(kbd_matrix));
    hold_count++;
    if (holding && !in_flight && hold_count == 1) {
        hold_alarm_set();
    }
}

static void hold_reset(void)
{
    hold_first = 0;
    hold_count = 0;
    in_flight = 0;
    holding = 0;
    hold_seen = 0;
    kbd_watch_rows = 0;
    kbd_watch_columns = 0;
    memset(sent_matrix, 0, sizeof(sent_matrix));
    if (hold_alarm != nullptr) {
        alarm_unset(hold_alarm);
    }
}

static void kbd_latch(void)
{
    if (netplay_is_connected()) {
        // the peers' latch: every change goes out as it comes
        uint8_t word[4];
        bytes_put_le32(word, kbd_random_delay());
        netplay_record_event(EV_KEY_DELAY, word, 4);
        uint8_t payload[KBD_MATRIX_PAYLOAD];
        matrix_to_payload(kbd_matrix, payload);
        netplay_record_event(EV_KEY_MATRIX, payload, KBD_MATRIX_PAYLOAD);
        return;
    }
    if (holding && !in_flight && hold_count == 0 && hold_remaining() == 0) {
        holding = 0; // held long enough already
    }
    if (in_flight || holding || hold_count > 0) {
        hold_queue_state();
        return;
    }
    send_state(kbd_matrix);
}

// --- key events

static void set_left_shift(int pressed)
{
    kbd_set_key(kbd_layout.lshift_row, kbd_layout.lshift_column, pressed);
}

static void set_right_shift(int pressed)
{
    kbd_set_key(kbd_layout.rshift_row, kbd_layout.rshift_column, pressed);
}

static int left_wanted(void)
{
    return left_down || (virtual_down && kbd_layout.vshift == KBD_VSHIFT_LEFT);
}

static int right_wanted(void)
{
    return right_down || (virtual_down && kbd_layout.vshift == KBD_VSHIFT_RIGHT);
}

static void kbd_keydown_apply_shift(const KeymapEntry *entry)
{
    last_row = entry->row;
    last_column = entry->column;
    if (entry->shift == 0 || (entry->shift & KBD_SHIFT_DESHIFT)) {
        // the key needs the shift keys up; the host's shift state is kept
        set_left_shift(0);
        set_right_shift(0);
        return;
    }
    if (entry->shift & KBD_SHIFT_VIRTUAL) {
        virtual_down = 1;
    }
    if (entry->shift & KBD_SHIFT_LEFT) {
        left_down = 1;
    }
    if (entry->shift & KBD_SHIFT_RIGHT) {
        right_down = 1;
    }
    if (left_wanted()) {
        set_left_shift(1);
    }
    if (right_wanted()) {
        set_right_shift(1);
    }
}

static void kbd_keyup_apply_shift(const KeymapEntry *entry)
{
    last_row = entry->row;
    last_column = entry->column;
    if (entry->shift & KBD_SHIFT_VIRTUAL) {
        virtual_down = 0;
    }
    if (entry->shift & KBD_SHIFT_LEFT) {
        left_down = 0;
    }
    if (entry->shift & KBD_SHIFT_RIGHT) {
        right_down = 0;
    }
    set_right_shift(right_wanted());
    set_left_shift(left_wanted());
}

static void restore_key(int pressed)
{
    uint8_t word[4];
    bytes_put_le32(word, static_cast<uint32_t>(pressed));
    if (netplay_is_connected()) {
        netplay_record_event(EV_KEY_RESTORE, word, 4);
        return;
    }
    if (restore_handler != nullptr) {
        restore_handler(pressed);
    }
    event_record(EV_KEY_RESTORE, word, 4);
}

static int joy_device(const char *name)
{
    int value = 0;
    if (resources_get_int(name, &value) < 0) {
        return 0;
    }
    return value;
}

// Offers the key to the keysets that "JoyDevice1"/"JoyDevice2" select.
static int keyset_takes(int key, int pressed)
{
    static const char *const devices[2] = {"JoyDevice1", "JoyDevice2"};
    for (int port = 1; port <= 2; port++) {
        int device = joy_device(devices[port - 1]);
        if (device < 1 || device > 3) {
            continue;
        }
        int taken = pressed ? joystick_check_set(key, device - 1, port)
                            : joystick_check_clr(key, device - 1, port);
        if (taken) {
            return 1;
        }
    }
    return 0;
}

void kbd_handle_keydown(int key)
{
    if (event_playback_active()) {
        return;
    }
    if (key == kbd_layout.restore1 || key == kbd_layout.restore2) {
        restore_key(1);
        return;
    }
    if (key == kbd_layout.key_4080) {
        if (key_4080_handler != nullptr) {
            key_4080_handler();
        }
        return;
    }
    if (key == kbd_layout.key_caps) {
        if (key_caps_handler != nullptr) {
            key_caps_handler();
        }
        return;
    }
    if (keyset_takes(key, 1)) {
        return;
    }
    int found = 0;
    for (int i = 0; i < keymap_count; i++) {
        const KeymapEntry *entry = &keymap_table[i];
        if (entry->key != key) {
            continue;
        }
        kbd_keydown_apply_shift(entry);
        found = 1;
        // a chained key takes its later definition while a shift is held
        if (!((entry->shift & KBD_SHIFT_COMBO) && (left_down || right_down))) {
            break;
        }
    }
    if (!found) {
        return;
    }
    kbd_set_key(last_row, last_column, 1);
    kbd_latch();
}

void kbd_handle_keyup(int key)
{
    if (event_playback_active()) {
        return;
    }
    if (key == kbd_layout.restore1 || key == kbd_layout.restore2) {
        restore_key(0);
        return;
    }
    if (key == kbd_layout.key_4080 || key == kbd_layout.key_caps) {
        return;
    }
    if (keyset_takes(key, 0)) {
        return;
    }
    int found = 0;
    for (int i = 0; i < keymap_count; i++) {
        const KeymapEntry *entry = &keymap_table[i];
        if (entry->key != key) {
            continue;
        }
        kbd_keyup_apply_shift(entry);
        kbd_set_key(entry->row, entry->column, 0);
        found = 1;
        if (!(entry->shift & KBD_SHIFT_COMBO)) {
            break;
        }
    }
    if (found) {
        kbd_latch();
    }
}

void kbd_set_matrix_callback(KbdMatrixHook hook) { matrix_hook = hook; }
void kbd_set_key_caps_callback(void (*handler)(void)) { key_caps_handler = handler; }
void kbd_set_key_4080_callback(void (*handler)(void)) { key_4080_handler = handler; }
void kbd_set_restore_callback(void (*handler)(int pressed)) { restore_handler = handler; }

// --- events and netplay

void kbd_event_playback(uint32_t offset, const void *data, unsigned int size)
{
    (void)offset;
    if (data == nullptr || size != KBD_MATRIX_PAYLOAD) {
        return;
    }
    matrix_from_payload(data, kbd_matrix);
    rebuild_rev(kbd_matrix, kbd_rev_matrix);
    kbd_publish_matrix();
}

void kbd_restore_event_playback(uint32_t offset, const void *data, unsigned int size)
{
    (void)offset;
    if (data == nullptr || size != 4) {
        return;
    }
    if (restore_handler != nullptr) {
        restore_handler(bytes_get_le32(static_cast<const uint8_t *>(data)) != 0);
    }
}

void kbd_netplay_set_matrix(const void *data, unsigned int size)
{
    if (data == nullptr || size != KBD_MATRIX_PAYLOAD) {
        return;
    }
    matrix_from_payload(data, netplay_matrix);
    rebuild_rev(netplay_matrix, netplay_rev_matrix);
    if (netplay_clear_request) {
        kbd_clear_all();
        netplay_clear_request = 0;
    }
    if (keyboard_alarm != nullptr) {
        alarm_set(keyboard_alarm, maincpu_clk + netplay_delay);
    }
}

void kbd_netplay_set_delay(const void *data, unsigned int size)
{
    if (data == nullptr || size != 4) {
        return;
    }
    netplay_delay = bytes_get_le32(static_cast<const uint8_t *>(data));
}

void kbd_netplay_request_clear(void) { netplay_clear_request = 1; }

// --- life cycle and snapshot

int kbd_is_initialised(void) { return initialised; }

int kbd_init(void)
{
    keyboard_log = log_open("Keyboard");
    if (keyboard_alarm == nullptr && main_alarm_context != nullptr) {
        keyboard_alarm = alarm_new(main_alarm_context, "Keyboard", kbd_latch_alarm, nullptr);
    }
    if (hold_alarm == nullptr && main_alarm_context != nullptr) {
        hold_alarm = alarm_new(main_alarm_context, "KeyboardHold", hold_alarm_fired, nullptr);
    }
    initialised = 1;
    return kbd_keymap_load_active();
}

// Also takes the alarm out of the main context, which outlives the keyboard.
void kbd_shutdown(void)
{
    kbd_keymap_free();
    if (keyboard_alarm != nullptr) {
        alarm_destroy(keyboard_alarm);
        keyboard_alarm = nullptr;
    }
    if (hold_alarm != nullptr) {
        alarm_destroy(hold_alarm);
        hold_alarm = nullptr;
    }
    hold_reset();
    initialised = 0;
    left_down = right_down = virtual_down = 0;
    netplay_delay = 0;
    netplay_clear_request = 0;
}

int kbd_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, "KEYBOARD", 1, 0);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_dword_array(m, kbd_latched_matrix, KBD_ROWS) < 0
        || snapshot_module_write_dword_array(m, kbd_latched_rev_matrix, KBD_COLUMNS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int kbd_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, "KEYBOARD", &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    uint32_t rows[KBD_ROWS];
    uint32_t columns[KBD_COLUMNS];
    if (snapshot_module_read_dword_array(m, rows, KBD_ROWS) < 0
        || snapshot_module_read_dword_array(m, columns, KBD_COLUMNS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    memcpy(kbd_latched_matrix, rows, sizeof(rows));
    memcpy(kbd_latched_rev_matrix, columns, sizeof(columns));
    return snapshot_module_close(m);
}

int kbd_log_channel(void) { return keyboard_log; }
