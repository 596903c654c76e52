/*
 * Host joysticks and game controllers on SDL2, read once per frame into the
 * control ports. "JoyDevice1"/"JoyDevice2": 0 none, 1 the keypad keyset,
 * 2 and 3 keysets A and B, 4 + i the host joystick i in SDL's device order.
 * Directions come from the first two axes (a quarter of the range from
 * either end) or the first hat; fire from the chosen button (0: any
 * button but the autofire one); autofire while its button is held.
 */
#pragma once

#include <cstdint>

int hostjoy_resources_init(void);
int hostjoy_cmdline_options_init(void);
// Starts SDL's joystick and game-controller subsystems; 0, -1 without them.
int hostjoy_init(void);
void hostjoy_shutdown(void);
// Once per frame: every port set to a host joystick gets its value.
void hostjoy_poll(void);
// The joystick value (bits up, down, left, right, fire) of a port's device.
uint8_t hostjoy_read(int port);
// The number of host joysticks; their names for the settings dialog.
int hostjoy_device_count(void);
const char *hostjoy_device_name(int index);

// The lists of the joystick settings dialog: add(name, value, context) for
// each entry in order. The devices are the host joysticks with their
// "JoyDevice1"/"JoyDevice2" values (4 + SDL's device index); the axes and
// buttons of the joystick a device value names are counted from 1 as
// "JoyAutofire1Axis", "JoyFire1Button" and "JoyAutofire1Button" count them.
// The number of entries added.
using HostjoyListAdd = void (*)(const char *name, int value, void *context);
int hostjoy_fill_device_list(HostjoyListAdd add, void *context);
int hostjoy_fill_axis_list(HostjoyListAdd add, void *context, int device);
int hostjoy_fill_button_list(HostjoyListAdd add, void *context, int device);
// There is nothing to calibrate: the dialog shows the command disabled.
int hostjoy_can_calibrate(void);

// Autofire period in main cycles from an axis value: ((value - minimum) *
// 8192) / (maximum - minimum) + 1 in unsigned 32-bit arithmetic; a zero
// range counts as 16 of 0 to 32. Never 0.
uint32_t hostjoy_autofire_period(int32_t value, int32_t minimum, int32_t maximum);
// The fire bit of autofire at a clock: bit 4 of clock / period.
uint8_t hostjoy_autofire_bit(uint32_t clock, uint32_t period);
