/* The joystick ports and the key sets that stand in for joysticks. */
#pragma once

int joystick_resources_register(void);
int joystick_init(void);
