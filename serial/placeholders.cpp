/*
 * Placeholders of the serial bus and media until they exist. There is no media
 * layer yet, so attaching and autostarting fail instead of pretending success.
 */
#include "core/log.h"
#include "serial/autostart.h"
#include "serial/fsdevice.h"

// --- autostart

// Autostart opens its channel in its init, or on first use when asked
// before it.
static LogChannel autostart_log = LOG_CHANNEL_NONE;

int autostart_init(uint32_t min_clock, int handle_drive_true_emulation, int blink_switch_address,
                   int screen_line_pointer_address, int cursor_column_address, int line_length_address)
{
    (void)min_clock;
    (void)handle_drive_true_emulation;
    (void)blink_switch_address;
    (void)screen_line_pointer_address;
    (void)cursor_column_address;
    (void)line_length_address;
    if (autostart_log == LOG_CHANNEL_NONE) {
        autostart_log = log_open("Autostart");
    }
    return 0;
}

int autostart_autodetect(const char *file_name, const char *program_name, int program_number,
                         int mode)
{
    (void)program_name;
    (void)program_number;
    (void)mode;
    if (autostart_log == LOG_CHANNEL_NONE) {
        autostart_log = log_open("Autostart");
    }
    log_error(autostart_log, "Cannot autostart `%s': autostart is not available yet.",
              file_name ? file_name : "");
    return -1;
}

void autostart_reset(void) {}
void autostart_advance(void) {}
void autostart_shutdown(void) {}
