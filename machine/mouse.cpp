/*
 * 1351 mouse glue: "Mouse", "Mouseport", their options and the buttons.
 */
#include "machine/mouse.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "machine/joystick.h"
#include "ui/hostmouse.h"

// Holds the two mouse settings and turns button changes into joystick lines on the selected port.
// The resource setters are the writers of both variables, and the button functions read mouse_port
// at every call. Positions come straight from the host mouse code.
static int mouse_enabled;
static int mouse_port = 1;

static int mouse_set_enabled(int value, void *param)
{
    (void)param;
    mouse_enabled = value;
    // Told after the flag is stored, so a look at the setting from there finds the new value.
    hostmouse_grab_changed();
    return 0;
}

static int mouse_set_port(int value, void *param)
{
    (void)param;
    // A refused value, such as 3, leaves the old port in place, so the button functions can pass
    // mouse_port on unchecked.
    if (value != 1 && value != 2) {
        return -1;
    }
    mouse_port = value;
    return 0;
}

static const ResourceIntDecl mouse_resources_int[] = {
    {"Mouse", 0, RES_EVENT_SAME, 0, &mouse_enabled, mouse_set_enabled, nullptr},
    {"Mouseport", 1, RES_EVENT_SAME, 0, &mouse_port, mouse_set_port, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const CmdlineOption mouse_cmdline_options[] = {
    {"-mouse", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Mouse", 0, 0, TEXT_ENABLE_MOUSE},
    {"+mouse", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Mouse", resource_value_int(0), 0,
     TEXT_DISABLE_MOUSE},
    {"-mouseport", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Mouseport", 0, TEXT_KBD_VALUE_PARAM,
     TEXT_SELECT_MOUSE_PORT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int mouse_resources_register(void)
{
    return resources_register_int(mouse_resources_int) < 0 ? -1 : 0;
}

int mouse_cmdline_options_register(void)
{
    return cmdline_register_options(mouse_cmdline_options) < 0 ? -1 : 0;
}

// The left button is the fire line, the right one the up line.
void mouse_button_left(int pressed)
{
    if (pressed) {
        joystick_set_value_or(mouse_port, JOYSTICK_FIRE);
    } else {
        // The complement clears this one line and leaves the port's others alone; the cast brings
        // the promoted int back to a byte.
        joystick_set_value_and(mouse_port, static_cast<uint8_t>(~JOYSTICK_FIRE));
    }
}

void mouse_button_right(int pressed)
{
    if (pressed) {
        joystick_set_value_or(mouse_port, JOYSTICK_UP);
    } else {
        joystick_set_value_and(mouse_port, static_cast<uint8_t>(~JOYSTICK_UP));
    }
}

// Neither position function tests mouse_enabled here; the host mouse's value is passed on as it
// is.
uint8_t mouse_get_pot_x(void) { return hostmouse_pot_x(); }
uint8_t mouse_get_pot_y(void) { return hostmouse_pot_y(); }
