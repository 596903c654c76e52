/*
 * Interrupt status of one CPU (interface only so far).
 */
#pragma once

#include <cstdint>

enum {
    IK_NMI = 0x01,
    IK_IRQ = 0x02,
    IK_RESET = 0x04,
    IK_TRAP = 0x08,
    IK_MONITOR = 0x10,
    IK_CPU_SWITCH = 0x20,
};

struct InterruptStatus {
    unsigned int global_pending; // the pending bits above
};

InterruptStatus *interrupt_status_new(void);
void interrupt_status_destroy(InterruptStatus *status);
void interrupt_trigger_reset(InterruptStatus *status, uint32_t clock);
void interrupt_clock_warp(InterruptStatus *status, uint32_t amount, int direction);
