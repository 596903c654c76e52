/*
 * The 8502 main CPU: its clock, its interrupt status, the monitor's view of
 * it and the interpreter loop that runs the machine.
 */
#pragma once

#include <cstdint>

struct InterruptStatus;
struct MonitorInterface; // the monitor's record of one CPU
struct Snapshot;

// Cycles since the last rebase of the main clock guard.
extern uint32_t maincpu_clk;
extern InterruptStatus *main_interrupt_status;
extern MonitorInterface *maincpu_monitor_interface;

// Last-opcode word: the opcode being executed in the low byte (0 after an
// interrupt was taken) and the interrupt-timing bits above it.
extern uint32_t maincpu_last_opcode_info;
// A branch taken within its page: interrupts become due a cycle later.
constexpr uint32_t OPINFO_DELAYS_INTERRUPT = 0x100;
// SEI (or PLP) set I: an IRQ already due is still taken before the next opcode.
constexpr uint32_t OPINFO_SETS_I = 0x200;
// CLI (or PLP) cleared I: the IRQ waits one more opcode.
constexpr uint32_t OPINFO_CLEARS_I = 0x400;

// 1 while a read-modify-write instruction makes its store; the chips then
// write the unchanged value one cycle earlier themselves.
extern int maincpu_rmw_flag;
// The target of the most recent jump (its page decides the fast fetch).
extern uint32_t maincpu_last_jump_pc;

// Created before any module exists; freed at shutdown (null-safe).
InterruptStatus *maincpu_int_status_create(void);
// Points the status at maincpu_last_opcode_info.
void maincpu_int_status_init(void);
void maincpu_int_status_free(void);

// Initialises the interrupt status and allocates the monitor's record.
MonitorInterface *maincpu_monitor_interface_new(void);

// Runs the machine from a reset; returns only when maincpu_request_loop_end
// asked for it, with the registers exported.
void maincpu_loop(void);

// The CPU reset (clock 6, the machine reset); the Z80 loop's entry.
void maincpu_reset(void);
void maincpu_do_reset(void);

// Whether a pending NMI or IRQ is old enough to be taken at clock.
int maincpu_nmi_due(const InterruptStatus *status, uint32_t clock);
int maincpu_irq_due(const InterruptStatus *status, uint32_t clock);

// Pointer p with p + address the byte at address in direct fetch; null when
// the address's page has no direct memory.
uint8_t *maincpu_page_base(uint32_t address);

// The "MAINCPU" module, written and read with the registers exported.
int maincpu_snapshot_write_module(Snapshot *s);
int maincpu_snapshot_read_module(Snapshot *s);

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

// --- test seams

// Runs count passes of the loop without its start-up, with the registers
// imported from maincpu_regs first and exported back at the end. Each pass
// tests the alarms, the pending requests and the 2 MHz mode itself: the
// machine they make is the one the program's own loop makes with its stop
// clock.
void maincpu_run_passes(uint32_t count);

// The program's own loop without its reset: the registers imported from
// maincpu_regs, exported back when maincpu_request_loop_end (from an alarm
// or a hook) had the loop return before its next fetch.
void maincpu_loop_continue(void);
void maincpu_request_loop_end(void);

// The question asked at a JAM; machine_jam_query unless a test puts its own
// (null restores it).
using MaincpuJamQuery = int (*)(const char *format, ...);
void maincpu_set_jam_query(MaincpuJamQuery query);
