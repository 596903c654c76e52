/*
 * The Z80 second processor. It has no clock of its own: the 8502 loop hands
 * it the bus at every reset and whenever the MMU selects it, and it runs on
 * the main clock, alarms and interrupt status until it hands the bus back.
 */
#pragma once

#include <cstdint>

#include "z80/z80core.h"

struct AlarmContext;
struct InterruptStatus;

// The Z80's registers as the monitor, trap callbacks and the hand-overs see
// them. IFF1, IFF2 and IM live only in the running core.
struct CpuRegsZ80 {
    uint16_t af;
    uint16_t bc;
    uint16_t de;
    uint16_t hl;
    uint16_t ix;
    uint16_t iy;
    uint16_t sp;
    uint16_t pc;
    uint8_t i;
    uint8_t r;
    uint16_t af2;
    uint16_t bc2;
    uint16_t de2;
    uint16_t hl2;
};

extern CpuRegsZ80 z80_regs;

// Set at every fetch to the instruction's first byte; DI and EI add
// Z80_OPINFO_NO_IRQ.
extern uint32_t z80_last_opcode_info;

// The latest clock the loop's alarm steps have run the alarms by: noted
// before the T-states since the step before are scaled back, which may
// leave the clock below it.
extern uint32_t z80_alarm_step_clk;

// Runs the Z80 until the MMU selects the 8502 again, with the 8502's
// registers exported, and returns true. A loop-end request (IK_LOOP_END)
// stops it before the next instruction with the bus still the Z80's: it
// returns false, leaves the request pending, and the next call goes on.
bool z80_loop(InterruptStatus *status, AlarmContext *alarms);

// True while the Z80 loop is stopped at a loop end.
bool z80_loop_suspended(void);

// The stopped loop, once the Z80 hands the bus back, sets the 8502 to the
// reset vector of the configuration the Z80 left (as after a reset).
void z80_loop_owe_reset_vector(void);

// The MMU selected the 8502: the loop returns after the current instruction.
void z80_return_to_8502(void);

// PC 0, interrupts off, IM 0; the other registers keep their values.
void z80_reset(void);

void z80_regs_import(void);
void z80_regs_export(void);

// The live registers (for tests and the monitor's view of IFF1/IFF2/IM).
Z80State *z80_live_state(void);

// --- test seam
// With a hook set, z80_loop calls it instead of running the Z80 (tests of
// the 8502 loop that need no Z80); null for none.
void z80_set_run_hook(void (*hook)(void));

// With on set, z80_loop makes every memory access through the page
// functions with the clock in maincpu_clk (the tests that compare the
// loop's direct paths with them); off by default.
void z80_set_page_functions_only(bool on);
