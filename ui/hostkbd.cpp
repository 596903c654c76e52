/*
 * Host keyboard helpers shared by the keymap reader and writer.
 */
#include "ui/hostkbd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

int hostkbd_parse_keynum_checked(const char *text, int *key)
{
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return -1;
    }
    *key = static_cast<int>(value);
    return 0;
}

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
    static char buffer[20];
    snprintf(buffer, sizeof(buffer), "%d", key);
    return buffer;
}

void hostkbd_default_keypad_keyset(int *slots)
{
    static const int keypad[9] = {
        HOSTKBD_KEY_RIGHT_CTRL, HOSTKBD_KEY_KP1, HOSTKBD_KEY_KP2, HOSTKBD_KEY_KP3, HOSTKBD_KEY_KP4,
        HOSTKBD_KEY_KP6,        HOSTKBD_KEY_KP7, HOSTKBD_KEY_KP8, HOSTKBD_KEY_KP9,
    };
    for (int i = 0; i < 9; i++) {
        slots[i] = keypad[i];
    }
}
