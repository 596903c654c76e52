/*
 * Placeholder of the Z80 until it exists: with no Z80 to run, every
 * hand-over gives the bus straight back to the 8502.
 */
#include "z80/z80.h"

static void (*run_hook)(void);

void z80_loop(InterruptStatus *status, AlarmContext *alarms)
{
    (void)status;
    (void)alarms;
    if (run_hook) {
        run_hook();
    }
}

void z80_placeholder_set_run_hook(void (*hook)(void)) { run_hook = hook; }
