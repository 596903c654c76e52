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
