/* Event history: placeholder until the module exists. */
#include "core/event.h"

int event_resources_init(void) { return 0; }
int event_cmdline_options_init(void) { return 0; }
void event_init(void) {}
void event_shutdown(void) {}

void event_record(unsigned int type, const void *data, unsigned int size)
{
    (void)type;
    (void)data;
    (void)size;
}

int event_record_active(void) { return 0; }
int event_playback_active(void) { return 0; }
void event_reset_hook(void) {}
