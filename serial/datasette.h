/* The datasette: the processor port's motor and write lines. */
#pragma once

// On: the motor runs at once; off: it stops a while later.
void datasette_set_motor(int on);
// The write line's level; rising edges become pulses while recording.
void datasette_toggle_write_bit(int level);

int datasette_resources_init(void);
int datasette_cmdline_options_init(void);
void datasette_init(void);
void datasette_reset(void);
