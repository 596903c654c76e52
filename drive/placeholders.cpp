/* Placeholders of the true drive emulation until the drives exist. */
#include "drive/drive.h"

void drive_setup_contexts(void) {}
void drivecpu_early_init_all(void) {}
void drive_shutdown(void) {}

// No drive units: nothing to run, and the cable floats high.
DriveContext *drive_context[4] = {nullptr, nullptr, nullptr, nullptr};

void drivecpu_execute(DriveContext *drive, uint32_t clock)
{
    (void)drive;
    (void)clock;
}

void drivecpu_execute_all(uint32_t clock) { (void)clock; }

void parallel_cable_cpu_write(uint8_t value) { (void)value; }
uint8_t parallel_cable_cpu_read(void) { return 0xff; }
void parallel_cable_cpu_pulse(void) {}
void parallel_cable_cpu_undump(uint8_t value) { (void)value; }
void parallel_cable_cpu_execute(void) {}

int drive_resources_init(void) { return 0; }
void drive_resources_shutdown(void) {}
int drive_cmdline_options_init(void) { return 0; }
void drive_init(void) {}
void drive_reset(void) {}
void drive_set_machine_parameter(int cycles_per_second) { (void)cycles_per_second; }
void drive_vsync_hook(void) {}
void drivecpu_prevent_clk_overflow_all(uint32_t amount) { (void)amount; }

// No drive state to keep until the drives exist.
int drive_snapshot_write_module(Snapshot *s, int save_disks, int save_roms)
{
    (void)s;
    (void)save_disks;
    (void)save_roms;
    return 0;
}
int drive_snapshot_read_module(Snapshot *s)
{
    (void)s;
    return 0;
}

// No drive CPUs yet, so no monitor interfaces for them.
MonitorInterface *drivecpu_monitor_interface_get(int drive)
{
    (void)drive;
    return nullptr;
}
