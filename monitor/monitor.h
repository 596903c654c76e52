/* The machine-language monitor. */
#pragma once

#include <csignal>

// Set from the interrupt-signal handler while the monitor runs: stop the
// current long output. The monitor clears it when it has stopped.
extern volatile sig_atomic_t mon_abort_flag;

void mon_shutdown(void);
// Only stores the flag, so it is safe in a signal handler.
void mon_set_abort(void);
