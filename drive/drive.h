/* True drive emulation: the four drive units 8 to 11. */
#pragma once

#include <cstdint>

// Allocates the four drive contexts; runs before the settings are registered.
void drive_setup_contexts(void);
void drivecpu_early_init_all(void);
void drive_shutdown(void);

// --- what the computer side uses of a drive unit

struct CiaContext;

enum {
    DRIVE_TYPE_NONE = 0,
    DRIVE_TYPE_1541 = 1541,
    DRIVE_TYPE_1570 = 1570,
    DRIVE_TYPE_1571 = 1571,
    DRIVE_TYPE_1573 = 1573,
    DRIVE_TYPE_1581 = 1581,
};

struct DriveContext {
    int enabled;
    int type;              // DRIVE_TYPE_*
    CiaContext *cia1571;   // the 1570/1571/1573's CIA, else null
    CiaContext *cia1581;   // the 1581's CIA, else null
};

// Units 8 to 11; null while a unit has no context.
extern DriveContext *drive_context[4];

// Run one drive's CPU (every enabled drive's) up to the main clock value.
void drivecpu_execute(DriveContext *drive, uint32_t clock);
void drivecpu_execute_all(uint32_t clock);

// The parallel cable on CIA2's port B and its PC handshake line.
void parallel_cable_cpu_write(uint8_t value);
uint8_t parallel_cable_cpu_read(void);
void parallel_cable_cpu_pulse(void);
void parallel_cable_cpu_undump(uint8_t value);
void parallel_cable_cpu_execute(void);

struct MonitorInterface;

int drive_resources_init(void);
void drive_resources_shutdown(void);
int drive_cmdline_options_init(void);
void drive_init(void);
void drive_reset(void);
void drive_set_machine_parameter(int cycles_per_second);
// Once per frame.
void drive_vsync_hook(void);
// The main clock was moved back by amount: the drives' sync clocks follow.
void drivecpu_prevent_clk_overflow_all(uint32_t amount);
struct Snapshot;
// "DRIVE" and the per-unit modules.
int drive_snapshot_write_module(Snapshot *s, int save_disks, int save_roms);
int drive_snapshot_read_module(Snapshot *s);
MonitorInterface *drivecpu_monitor_interface_get(int drive);
