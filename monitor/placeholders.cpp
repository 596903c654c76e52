/* Placeholders of the machine-language monitor until it exists. */
#include "monitor/monitor.h"

volatile sig_atomic_t mon_abort_flag = 0;

void mon_shutdown(void) {}

void mon_set_abort(void) { mon_abort_flag = 1; }
