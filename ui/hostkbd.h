/*
 * Host keyboard: keys by physical position. A key number is the PC scan code
 * of the key (1-88, e.g. keypad 1 = 79) with the extended keys moved to
 * numbers of their own (99-107); keymap files and keysets use these numbers.
 * Under X11 the key event's hardware keycode minus 8 is the Linux evdev code,
 * whose values 1-88 equal the scan codes; the extended keys go through a
 * table. Also: key labels, keymap-file numbers and the keypad keyset.
 */
#pragma once

// The key number of an evdev code; 0 for a key without one.
int hostkbd_keynum_of_evdev(unsigned int code);
// The key number of an X hardware keycode (evdev + 8); 0 without one.
int hostkbd_keynum_of_keycode(unsigned int keycode);
// Key presses and releases from the window: the keycode's key number goes to
// the keyboard matrix (kbd_handle_keydown / kbd_handle_keyup); keys without
// a number are dropped.
void hostkbd_key_down(unsigned int keycode);
void hostkbd_key_up(unsigned int keycode);
// The label of key numbers 0-107 ("None", "Esc", ... "Right Win95"); "" beyond.
const char *hostkbd_key_label(int key);

// The decimal value of a keymap-file token; text that is not a number gives 0.
int hostkbd_parse_keynum(const char *text);
// The same with the check: 0 and *key set for a whole decimal number that fits
// an int, -1 otherwise (*key untouched).
int hostkbd_parse_keynum_checked(const char *text, int *key);
// The key as decimal text in a static buffer that the next call overwrites.
const char *hostkbd_format_keynum(int key);
// Fills nine slots (fire, SW, S, SE, W, E, NW, N, NE) with the keypad keys.
void hostkbd_default_keypad_keyset(int *slots);

// Host key numbers the keypad keyset uses.
enum {
    HOSTKBD_KEY_KP7 = 71,
    HOSTKBD_KEY_KP8 = 72,
    HOSTKBD_KEY_KP9 = 73,
    HOSTKBD_KEY_KP4 = 75,
    HOSTKBD_KEY_KP6 = 77,
    HOSTKBD_KEY_KP1 = 79,
    HOSTKBD_KEY_KP2 = 80,
    HOSTKBD_KEY_KP3 = 81,
    HOSTKBD_KEY_NUMPAD_ENTER = 99,
    HOSTKBD_KEY_RIGHT_CTRL = 100,
    HOSTKBD_KEY_LABELS = 108,
};
