/* ROM sets: placeholder until the module exists. */
#include "core/romset.h"
#include "core/log.h"

static LogChannel romset_log = LOG_CHANNEL_NONE;

int romset_resources_init(void) { return 0; }
void romset_resources_shutdown(void) {}
void romset_init(void) { romset_log = log_open("Romset"); }
