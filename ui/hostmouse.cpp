/*
 * Host mouse for the 1351: the accumulated position and the POT values.
 */
#include "ui/hostmouse.h"

#include "core/resources.h"

static int mouse_x;
static int mouse_y;
static int grabbed;

static int mouse_on(void)
{
    int value = 0;
    return resources_get_int("Mouse", &value) == 0 && value != 0;
}

// The 1351 reports position modulo 64 in bits 1-6; the arithmetic shift keeps
// the sign, so moving left past 0 wraps like the real counter.
uint8_t hostmouse_pot_x(void)
{
    if (!mouse_on()) {
        return 0xff;
    }
    return static_cast<uint8_t>((mouse_x >> 1) & 0x7e);
}

// Host y grows downwards, the 1351's upwards.
uint8_t hostmouse_pot_y(void)
{
    if (!mouse_on()) {
        return 0xff;
    }
    return static_cast<uint8_t>((~mouse_y >> 1) & 0x7e);
}

void hostmouse_grab_changed(void) { grabbed = mouse_on(); }

void hostmouse_set_position(int x, int y)
{
    mouse_x = x;
    mouse_y = y;
}

// Wraps instead of overflowing: only the low bits reach the POT values.
void hostmouse_move(int dx, int dy)
{
    mouse_x = static_cast<int>(static_cast<unsigned int>(mouse_x) + static_cast<unsigned int>(dx));
    mouse_y = static_cast<int>(static_cast<unsigned int>(mouse_y) + static_cast<unsigned int>(dy));
}

int hostmouse_grabbed(void) { return grabbed; }
