/*
 * Autostart: attach a disk or tape image, a snapshot or a program file,
 * reset the machine, then watch the screen once per frame and type what a
 * user would: LOAD and RUN, with PLAY pressed on the datasette for a TAP.
 * Disk loads through the serial traps run with true drive emulation off;
 * it is switched back on when the transfer ends, and the drive gets the
 * disk position the virtual drive reached.
 */
#pragma once

#include <cstdint>

enum { AUTOSTART_MODE_RUN = 0, AUTOSTART_MODE_LOAD = 1 };

enum AutostartStateValue {
    AUTOSTART_NONE = 0,
    AUTOSTART_ERROR = 1,
    AUTOSTART_LOADINGTAPE = 2,
    AUTOSTART_PRESSPLAYONTAPE = 3,
    AUTOSTART_WAITLOADREADY = 4, // RUN is typed at the next READY.
    AUTOSTART_LOADINGDISK = 5,
    AUTOSTART_WAITLOADING = 6,   // for the first byte under ATN
    AUTOSTART_LOADINGSNAPSHOT = 7,
    AUTOSTART_DONE = 8,
};

// min_clock 0 leaves autostart disabled. A negative line_length_address
// stands for a fixed line width of its magnitude; blink address 0: no test.
int autostart_init(uint32_t min_clock, int handle_drive_true_emulation, int blink_switch_address,
                   int screen_line_pointer_address, int cursor_column_address, int line_length_address);
void autostart_shutdown(void);

// program_name may be null; program_number counts files from 1 (0: none).
// The result is 0 or -1 (autostart logs its own errors).
int autostart_autodetect(const char *file_name, const char *program_name, int program_number, int mode);
int autostart_disk(const char *file_name, const char *program_name, int program_number, int mode);
int autostart_tape(const char *file_name, const char *program_name, int program_number, int mode);
int autostart_snapshot(const char *file_name, const char *program_name);
int autostart_prg(const char *file_name, int mode);

// After every main CPU reset.
void autostart_reset(void);
// Once per frame: the next step of a running autostart.
void autostart_advance(void);

// The current AutostartStateValue (status display, tests).
int autostart_get_state(void);
