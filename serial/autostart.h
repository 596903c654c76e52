/* Autostart: attach an image, load its program and run it. */
#pragma once

#include <cstdint>

enum { AUTOSTART_MODE_RUN = 0, AUTOSTART_MODE_LOAD = 1 };

// program_name may be null; the result is 0 or -1 (autostart logs its own errors).
int autostart_autodetect(const char *file_name, const char *program_name, int program_number,
                         int mode);
void autostart_reset(void);
void autostart_shutdown(void);

// Once per frame: the next step of a running autostart.
void autostart_advance(void);
int autostart_init(uint32_t min_clock, int handle_drive_true_emulation, int blink_switch_address,
                   int screen_line_pointer_address, int cursor_column_address, int line_length_address);
