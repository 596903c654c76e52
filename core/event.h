/* Event history (interface only so far). */
#pragma once

#include <cstddef>

enum EventType {
    EV_KEY_MATRIX = 1,
    EV_KEY_RESTORE = 2,
    EV_JOY_PORTS = 3,
    EV_MACHINE_RESET = 8,
    EV_KEY_DELAY = 12,
    EV_JOY_DELAY = 13,
    EV_INPUT_CLEAR = 15,
    EV_SETTING_CHANGE = 16,
};

int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(void);
void event_shutdown(void);
void event_record(unsigned int type, const void *data, unsigned int size);
int event_record_active(void);
int event_playback_active(void);
void event_reset_hook(void);
