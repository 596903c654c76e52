/*
 * Placeholders of the machine-language monitor until it exists: no
 * checkpoint, watchpoint or step is ever armed, so the CPU loops find every
 * hook mask 0 and the hooks have nothing to do.
 */
#include "monitor/monitor.h"

volatile sig_atomic_t mon_abort_flag = 0;

void mon_init(MonitorInterface *main_interface, MonitorInterface *drive_interfaces[4],
              MonitorCpuType **cpu_types)
{
    (void)main_interface;
    (void)drive_interfaces;
    (void)cpu_types;
}

void mon_cputype_6502_setup(MonitorCpuType *type) { (void)type; }
void mon_cputype_z80_setup(MonitorCpuType *type) { (void)type; }

void mon_shutdown(void) {}

void mon_set_abort(void) { mon_abort_flag = 1; }

// --- CPU hooks

int mon_mask[MON_NUM_MEMSPACES];
int mon_trap_memspace;
MonCheckpointNode *mon_exec_checkpoints[MON_NUM_MEMSPACES];

int mon_take_register_changed(int memspace)
{
    (void)memspace;
    return 0;
}

int mon_checkpoints_hit(int memspace, uint16_t address, MonCheckpointNode *list)
{
    (void)memspace;
    (void)address;
    (void)list;
    return 0;
}

// Without a command loop there is nothing to stop for: the caller goes on.
void mon_enter(void) {}

void mon_step_tick(uint16_t address) { (void)address; }
void mon_step_note_interrupt(void) {}
void mon_watch_check(uint16_t address) { (void)address; }

// No watchpoints can be armed, so there is nothing to note.
void mon_watch_note_load(uint16_t address, int memspace)
{
    (void)address;
    (void)memspace;
}

void mon_watch_note_store(uint16_t address, int memspace)
{
    (void)address;
    (void)memspace;
}
