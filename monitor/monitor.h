/*
 * The machine-language monitor: what the rest of the program uses of it.
 * The CPU loops call its hooks between two instructions while the monitor
 * request bit of their interrupt status is set.
 */
#pragma once

#include <csignal>
#include <cstdint>

// Memory spaces: 0 default, 1 the computer (8502 and Z80), 2-5 drives 8-11.
enum {
    MON_MEMSPACE_DEFAULT = 0,
    MON_MEMSPACE_COMPUTER = 1,
    MON_NUM_MEMSPACES = 6,
};

// Bits of a memory space's hook mask.
enum {
    MON_MASK_BREAKPOINTS = 0x01, // execution checkpoints armed
    MON_MASK_WATCHPOINTS = 0x02, // load or store watchpoints armed
    MON_MASK_STEP = 0x04,        // a step, next or return command under way
};

// A list of checkpoints of one memory space (the monitor's own record).
struct MonCheckpointNode;

// Set from the interrupt-signal handler while the monitor runs: stop the
// current long output. The monitor clears it when it has stopped.
extern volatile sig_atomic_t mon_abort_flag;

void mon_shutdown(void);
// Only stores the flag, so it is safe in a signal handler.
void mon_set_abort(void);

// --- CPU hooks
extern int mon_mask[MON_NUM_MEMSPACES];
// The memory space of the CPU that calls the hooks or mon_enter.
extern int mon_trap_memspace;
// The execution checkpoints of each memory space.
extern MonCheckpointNode *mon_exec_checkpoints[MON_NUM_MEMSPACES];

// Whether the monitor changed that CPU's exported registers since the last
// call; clears the flag.
int mon_take_register_changed(int memspace);
// Non-zero when a checkpoint at address stops the CPU (then mon_enter).
int mon_checkpoints_hit(int memspace, uint16_t address, MonCheckpointNode *list);
// Runs the monitor's command loop for mon_trap_memspace.
void mon_enter(void);
void mon_step_tick(uint16_t address);
void mon_step_note_interrupt(void);
void mon_watch_check(uint16_t address);

// --- watch notes of the memory map's watch tables
void mon_watch_note_load(uint16_t address, int memspace);
void mon_watch_note_store(uint16_t address, int memspace);

struct MonitorInterface; // the monitor's record of one CPU
struct MonitorCpuType;   // the disassembler and registers of one CPU family

// Starts the monitor with the main CPU, the four drive CPUs (null where a
// drive has none) and a null-ended list of CPU types.
void mon_init(MonitorInterface *main_interface, MonitorInterface *drive_interfaces[4],
              MonitorCpuType **cpu_types);
void mon_cputype_6502_setup(MonitorCpuType *type);
void mon_cputype_z80_setup(MonitorCpuType *type);
