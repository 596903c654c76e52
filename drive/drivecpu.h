/*
 * The drive 6502 of one unit: the shared 6502 core with the drive's traits
 * (its own clock, interrupt status, alarms and clock guard; V tied to the
 * disk's byte-ready signal; the $00 idle trap), and the catch-up with the
 * main clock through the clock-ratio tables.
 */
#pragma once

#include <cstdint>

#include "machine/maincpu.h"

struct AlarmContext;
struct ClockOverflowGuard;
struct DriveContext;
struct InterruptStatus;
struct MonitorInterface;
struct Snapshot;

struct DriveCpuContext {
    int rmw_flag;
    InterruptStatus *int_status;
    AlarmContext *alarm_context;
    ClockOverflowGuard *clk_guard;
    MonitorInterface *monitor_interface;
    uint32_t last_clk;        // main clock the drive has been run up to
    uint32_t last_exc_cycles; // drive cycles the last chunk ran over
    uint32_t stop_clk;
    uint32_t cycle_accum; // 1/65536 drive cycles
    // The opcode fetch window: fetch_ptr[PC - fetch_start] for PC from
    // fetch_start while PC - fetch_start < fetch_size; fetch_ptr is the
    // first byte of the window inside its block.
    const uint8_t *fetch_ptr;
    uint32_t fetch_start;
    uint32_t fetch_size;
    uint32_t last_opcode_info;
    CpuRegs6502 regs;
    uint8_t *stack_page;
    int monspace;
    char *snap_module_name;
    char *identification_string;
};

// Answers the JAM question: 1 reset, 2 hard reset, 3 monitor, 0 go on.
using DrivecpuJamQuery = int (*)(const char *format, ...);

void drivecpu_setup_context(DriveContext *drive);
void drivecpu_early_init(DriveContext *drive);
void drivecpu_shutdown(DriveContext *drive);
void drivecpu_reset(DriveContext *drive);
void drive_mem_setup(DriveContext *drive, int type);
void drivecpu_trigger_reset(unsigned int unit);
void drivecpu_resync(DriveContext *drive);
void drivecpu_wake_up(DriveContext *drive);
void drivecpu_set_bank_base(DriveContext *drive);
// The clock-ratio tables from clock_frequency and the sync factor.
void drivecpu_set_clk_ratio(DriveContext *drive);
void drivecpu_set_1mhz_2mhz(int flag, DriveContext *drive);
void drivecpu_set_jam_query(DrivecpuJamQuery query);
// "DRIVECPU%d" with the unit index: 0 or -1.
int drivecpu_snapshot_write_module(DriveContext *drive, Snapshot *s);
int drivecpu_snapshot_read_module(DriveContext *drive, Snapshot *s);

// 16.16 drive cycles of a 1 MHz drive per main cycle.
extern uint32_t drive_sync_factor;
