/*
 * The Z80 second processor. It has no clock of its own: the 8502 loop hands
 * it the bus at every reset and whenever the MMU selects it, and it runs on
 * the main clock, alarms and interrupt status until it hands the bus back.
 */
#pragma once

struct AlarmContext;
struct InterruptStatus;

// Runs the Z80 until the MMU selects the 8502 again, with the 8502's
// registers exported.
void z80_loop(InterruptStatus *status, AlarmContext *alarms);

// The MMU selected the 8502: the loop returns after the current instruction.
void z80_return_to_8502(void);

// --- placeholder test seam (goes with the Z80)
// Called from z80_loop while the Z80 does not exist; null for none.
void z80_placeholder_set_run_hook(void (*hook)(void));
