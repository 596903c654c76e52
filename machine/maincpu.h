/*
 * The 8502 main CPU: its clock, its interrupt status, the monitor's view of
 * it and the interpreter loop that runs the machine.
 */
#pragma once

#include <cstdint>

struct InterruptStatus;
struct MonitorInterface; // the monitor's record of one CPU

// Cycles since the last rebase of the main clock guard.
extern uint32_t maincpu_clk;
extern InterruptStatus *main_interrupt_status;
extern MonitorInterface *maincpu_monitor_interface;

// Created before any module exists; freed at shutdown (null-safe).
InterruptStatus *maincpu_int_status_create(void);
void maincpu_int_status_free(void);

MonitorInterface *maincpu_monitor_interface_new(void);

// Runs the machine; never returns in practice.
void maincpu_loop(void);

// The 8502's registers as handed to traps, the monitor, snapshots and the
// hand-over to the Z80. The CPU loop keeps N and Z as their sources: the N
// flag is bit 7 of n_source, Z is set when z_source is 0.
struct CpuRegs6502 {
    uint32_t pc; // readers use the low 16 bits
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t sp;
    uint8_t p; // without N and Z
    uint8_t n_source;
    uint8_t z_source;
};

extern CpuRegs6502 maincpu_regs;
