/*
 * The two control ports as the machine reads them, fed by host joysticks,
 * the keyboard keysets and the mouse buttons. A change reaches the ports only
 * when the "Joystick" alarm fires a random 0-16383 cycles later, the way a
 * real switch closes at no particular point of a frame.
 */
#pragma once

#include <cstdint>

struct Snapshot;

// Port bits, 1 = active.
enum {
    JOYSTICK_UP = 0x01,
    JOYSTICK_DOWN = 0x02,
    JOYSTICK_LEFT = 0x04,
    JOYSTICK_RIGHT = 0x08,
    JOYSTICK_FIRE = 0x10,
};

// Keyset slots.
enum {
    KEYSET_FIRE = 0,
    KEYSET_SW = 1,
    KEYSET_S = 2,
    KEYSET_SE = 3,
    KEYSET_W = 4,
    KEYSET_E = 5,
    KEYSET_NW = 6,
    KEYSET_N = 7,
    KEYSET_NE = 8,
    KEYSET_SLOTS = 9,
    KEYSET_COUNT = 3, // 0 the numeric keypad, 1 and 2 from the settings
};

// Entries 1 and 2: ports 1 and 2. Entry 0 is no port (0 after a full
// publication). CIA1 reads this.
extern uint8_t joystick_value[3];

// --- host input (ignored during event playback; ports other than 1 and 2 too)
void joystick_set_value_absolute(int port, uint8_t value);
// Sets bits; a direction releases its opposite.
void joystick_set_value_or(int port, uint8_t value);
void joystick_set_value_and(int port, uint8_t mask);
// Latch and ports to 0 at once, without an alarm or an event.
void joystick_clear_all(void);

// --- keysets: 1 when the key belongs to the keyset and was used up
int joystick_check_set(int key, int keyset, int port);
int joystick_check_clr(int key, int keyset, int port);
void joystick_clear_keyset_flags(void);
// The key number of a slot (0 = none), for the settings dialog and tests.
int joystick_keyset_key(int keyset, int slot);

// --- event history and netplay: size is the payload's length, checked
void joystick_event_playback(uint32_t offset, const void *data, unsigned int size);
void joystick_netplay_set_value(const void *data, unsigned int size);
void joystick_netplay_set_delay(const void *data, unsigned int size);

// --- life cycle
// Registers the keyset settings and "JoyDevice1"/"JoyDevice2".
// The device "JoyDevice1"/"JoyDevice2" chose for port 1 or 2 (0: none or unregistered).
int joystick_device(int port);
int joystick_resources_register(void);
// Creates the "Joystick" alarm and fills keyset 0 with the keypad.
int joystick_init(void);
void joystick_shutdown(void);

int joystick_snapshot_write_module(Snapshot *s);
int joystick_snapshot_read_module(Snapshot *s);
