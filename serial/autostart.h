/* Autostart: attach an image, load its program and run it. */
#pragma once

enum { AUTOSTART_MODE_RUN = 0, AUTOSTART_MODE_LOAD = 1 };

// program_name may be null; the result is 0 or -1 (autostart logs its own errors).
int autostart_autodetect(const char *file_name, const char *program_name, int program_number,
                         int mode);
void autostart_reset(void);
void autostart_shutdown(void);
