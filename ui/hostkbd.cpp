/*
 * Host keyboard: key numbers from X keycodes, labels, keymap-file numbers.
 *
 * --- key numbers
 * --- keymap-file numbers
 */
#include "ui/hostkbd.h"

#include "machine/kbd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

// --- key numbers

namespace {
// One row pairs an evdev code with the key number this program gives it.
struct ExtendedKey {
    unsigned int evdev;
    int key;
};
} // namespace

// Keys with a PC "extended" scan code; the others above 88 have no number.
static const ExtendedKey extended_keys[] = {
    {96, 99},   // keypad Enter
    {97, 100},  // right Ctrl
    {98, 103},  // keypad /
    {102, 89},  // Home
    {103, 90},  // Up
    {104, 91},  // Page Up
    {105, 92},  // Left
    {106, 93},  // Right
    {107, 94},  // End
    {108, 95},  // Down
    {109, 96},  // Page Down
    {110, 97},  // Insert
    {111, 98},  // Delete
    {125, 106}, // left Windows key
    {126, 107}, // right Windows key
};

// Codes 1 to 88 are returned as they are, so 30 stays 30, labelled "A". Higher codes are looked
// up: 96 gives 99, while 89 is not in the table and falls through to 0.
int hostkbd_keynum_of_evdev(unsigned int code)
{
    if (code >= 1 && code <= 88) {
        return static_cast<int>(code);
    }
    for (const ExtendedKey &e : extended_keys) {
        if (e.evdev == code) {
            return e.key;
        }
    }
    return 0;
}

int hostkbd_keynum_of_keycode(unsigned int keycode)
{
    // The test comes before the subtraction, which is unsigned and would wrap for keycodes below
    // 8. Keycode 38 becomes evdev 30, and keycode 104 becomes 96, then key 99.
    return keycode < 8 ? 0 : hostkbd_keynum_of_evdev(keycode - 8);
}

void hostkbd_key_down(unsigned int keycode)
{
    int key = hostkbd_keynum_of_keycode(keycode);
    if (key != 0) {
        kbd_handle_keydown(key);
    }
}

void hostkbd_key_up(unsigned int keycode)
{
    // The same mapping as for the press, so a release always names the key number its press did.
    int key = hostkbd_keynum_of_keycode(keycode);
    if (key != 0) {
        kbd_handle_keyup(key);
    }
}

// The position in the list is the key number, so an entry added or dropped in the middle would
// shift the labels of all keys after it.
static const char *const key_labels[HOSTKBD_KEY_LABELS] = {
    "None", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "Enter", "Left Ctrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Left Shift", "\\",
    "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Numpad *", "Left Alt", "Space",
    "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Num Lock", "Scroll Lock",
    "Numpad 7", "Numpad 8", "Numpad 9", "Numpad -", "Numpad 4", "Numpad 5", "Numpad 6", "Numpad +",
    "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0", "Numpad .", "SysReq", "85", "86", "F11", "F12",
    "Home", "Up", "PgUp", "Left", "Right", "End", "Down", "PgDown", "Ins", "Del", "Numpad Enter",
    "Right Ctrl", "Pause", "PrtScr", "Numpad /", "Right Alt", "Break", "Left Win95", "Right Win95",
};

const char *hostkbd_key_label(int key)
{
    return key >= 0 && key < HOSTKBD_KEY_LABELS ? key_labels[key] : "";
}

// --- keymap-file numbers

int hostkbd_parse_keynum_checked(const char *text, int *key)
{
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long value = strtol(text, &end, 10);
    // "12x" fails because text is left over, and "x" because nothing was read. Leading blanks and
    // a sign pass, as strtol takes them; the limit is that of an int, not of the key numbers.
    if (end == text || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return -1;
    }
    *key = static_cast<int>(value);
    return 0;
}

// A result of 0 can mean the text "0" or a failed parse; callers that must tell them apart use the
// checked form.
int hostkbd_parse_keynum(const char *text)
{
    int key = 0;
    if (hostkbd_parse_keynum_checked(text, &key) < 0) {
        return 0;
    }
    return key;
}

const char *hostkbd_format_keynum(int key)
{
    // The longest int, "-2147483648", takes 12 bytes with its terminator.
    static char buffer[20];
    snprintf(buffer, sizeof(buffer), "%d", key);
    return buffer;
}

void hostkbd_default_keypad_keyset(int *slots)
{
    // Slot order, with fire first; the keypad's 5 has no slot, so 4 is followed by 6.
    static const int keypad[9] = {
        HOSTKBD_KEY_RIGHT_CTRL, HOSTKBD_KEY_KP1, HOSTKBD_KEY_KP2, HOSTKBD_KEY_KP3, HOSTKBD_KEY_KP4,
        HOSTKBD_KEY_KP6,        HOSTKBD_KEY_KP7, HOSTKBD_KEY_KP8, HOSTKBD_KEY_KP9,
    };
    for (int i = 0; i < 9; i++) {
        slots[i] = keypad[i];
    }
}
