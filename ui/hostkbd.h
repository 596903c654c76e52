/*
 * Host keyboard helpers: key numbers as keymap files write them (decimal,
 * the host's scan-code numbering, e.g. keypad 1 = 79) and the numeric-keypad
 * joystick keyset.
 */
#pragma once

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
    HOSTKBD_KEY_RIGHT_CTRL = 100,
};
