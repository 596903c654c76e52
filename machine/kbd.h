/*
 * The C128 keyboard matrix and host key events.
 *
 * Host key numbers (the keymap files' numbering) go through the keymap to a
 * matrix position. The host-side matrix changes at once; the "Keyboard"
 * alarm copies it a random 0-16383 cycles later into the latched matrix that
 * CIA1 scans, so a key closes at no particular point of the scan. A latched
 * change is held until CIA1 has read a line of a changed key and a frame and
 * a quarter have passed (at most four frames without a read); changes made
 * meanwhile wait in order, so a quick press and release reaches a scan.
 *
 * Rows 0-7 are CIA1's port A lines, rows 8-10 the C128's extra lines K0-K2;
 * rows 11-15 exist only in the data. Columns 0-7 are port B.
 */
#pragma once

#include <cstdint>

struct Snapshot;

constexpr int KBD_ROWS = 16;
constexpr int KBD_COLUMNS = 8;
// The matrix event payload: 16 row words, little-endian.
constexpr unsigned int KBD_MATRIX_PAYLOAD = KBD_ROWS * 4;

// Host side: bit c of row r set while that key is down; the reverse matrix
// is always the transpose.
extern uint32_t kbd_matrix[KBD_ROWS];
extern uint32_t kbd_rev_matrix[KBD_COLUMNS];
// What the machine sees.
extern uint32_t kbd_latched_matrix[KBD_ROWS];
extern uint32_t kbd_latched_rev_matrix[KBD_COLUMNS];

// Where the emulated shift keys are and which host keys are special; the
// keymap file sets them.
enum { KBD_VSHIFT_NONE = 0, KBD_VSHIFT_RIGHT = 1, KBD_VSHIFT_LEFT = 2 };
struct KbdLayout {
    int lshift_row, lshift_column;
    int rshift_row, rshift_column;
    int vshift; // KBD_VSHIFT_*
    int restore1, restore2, key_4080, key_caps; // host key numbers, -1 = none
};
extern KbdLayout kbd_layout;

// Shift flags of a keymap entry.
enum {
    KBD_SHIFT_NONE = 0,
    KBD_SHIFT_VIRTUAL = 1,
    KBD_SHIFT_LEFT = 2,
    KBD_SHIFT_RIGHT = 4,
    KBD_SHIFT_ALLOW = 8,
    KBD_SHIFT_DESHIFT = 16,
    KBD_SHIFT_COMBO = 32, // another definition for the key follows
};

// --- life cycle
// Opens the "Keyboard" log and loads the active keymap; the result is that load's.
int kbd_init(void);
void kbd_shutdown(void);

// --- matrix
// -1 for a position outside the matrix.
int kbd_set_key(int row, int column, int pressed);
void kbd_handle_keydown(int key);
void kbd_handle_keyup(int key);
void kbd_publish_matrix(void);
// While a latched change waits to be read: its rows (bit 8-10 the K lines)
// and its columns; 0 otherwise. CIA1 calls kbd_scan_seen when a read
// selects one of them.
extern uint32_t kbd_watch_rows;
extern uint32_t kbd_watch_columns;
void kbd_scan_seen(void);
void kbd_clear_keymatrix(void);
void kbd_clear_all(void);
// Every host key goes up, through the latch as a release does (so a
// recording and a netplay peer see it); the host lost the keyboard.
void kbd_release_all(void);

// --- the machine's hooks
using KbdMatrixHook = void (*)(const uint32_t *latched_matrix);
void kbd_set_matrix_callback(KbdMatrixHook hook);
// The handler of the host key the keymap gives the CAPS (ASCII/DIN) key.
void kbd_set_key_caps_callback(void (*handler)(void));
// The handler of the host key the keymap gives the 40/80 DISPLAY key.
void kbd_set_key_4080_callback(void (*handler)(void));
// The RESTORE line (the machine's NMI source); pressed 1 or 0.
void kbd_set_restore_callback(void (*handler)(int pressed));

// --- event history and netplay: size is the payload's length, checked
void kbd_event_playback(uint32_t offset, const void *data, unsigned int size);
void kbd_restore_event_playback(uint32_t offset, const void *data, unsigned int size);
void kbd_netplay_set_matrix(const void *data, unsigned int size);
void kbd_netplay_set_delay(const void *data, unsigned int size);
void kbd_netplay_request_clear(void);

// --- snapshot "KEYBOARD"
int kbd_snapshot_write_module(Snapshot *s);
int kbd_snapshot_read_module(Snapshot *s);

// --- the input latches' random delay (keyboard and joystick)
void kbd_random_seed(uint32_t seed);
// 0 .. 16383.
uint32_t kbd_random_delay(void);

// 1 once kbd_init ran: keymap settings load files from then on.
int kbd_is_initialised(void);
// The "Keyboard" log channel (the keymap reader's messages go there too).
int kbd_log_channel(void);
