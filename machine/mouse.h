/*
 * The 1351 proportional mouse: its buttons act on a control port like the
 * joystick's fire and up lines, its position is read through the SID's POT X
 * and POT Y registers.
 */
#pragma once

#include <cstdint>

int mouse_resources_register(void);
int mouse_cmdline_options_register(void);

void mouse_button_left(int pressed);
void mouse_button_right(int pressed);

// $FF while "Mouse" is off.
uint8_t mouse_get_pot_x(void);
uint8_t mouse_get_pot_y(void);
