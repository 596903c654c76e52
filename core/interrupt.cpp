/*
 * Interrupt status of one CPU: sources, requests, clock warp and snapshot.
 * The line operations that run on every interrupt edge are inline in the
 * header.
 *
 * --- life cycle
 * --- lines
 * --- clocks
 * --- requests
 * --- snapshot
 */
#include "core/interrupt.h"

#include <cstdint>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/maincpu.h"

// --- life cycle

InterruptStatus *interrupt_status_new(void)
{
    return static_cast<InterruptStatus *>(mem_alloc_zeroed(1, sizeof(InterruptStatus)));
}

static void free_sources(InterruptStatus *status)
{
    for (uint32_t i = 0; i < status->num_sources; i++) {
        mem_free(status->names[i]);
    }
    mem_free(status->names);
    mem_free(status->lines);
    status->names = nullptr;
    status->lines = nullptr;
    status->num_sources = 0;
}

InterruptStatus *interrupt_status_init(InterruptStatus *status, uint32_t *last_opcode_info)
{
    if (!status) {
        return nullptr;
    }
    free_sources(status); // a second init must not leak the first's sources
    status->last_opcode_info = last_opcode_info;
    return status;
}

void interrupt_status_reset(InterruptStatus *status)
{
    if (!status) {
        return;
    }
    uint32_t num_sources = status->num_sources;
    uint32_t *lines = status->lines;
    char **names = status->names;
    uint32_t *last_opcode_info = status->last_opcode_info;

    if (lines) {
        memset(lines, 0, num_sources * sizeof *lines);
    }
    memset(status, 0, sizeof *status);

    status->num_sources = num_sources;
    status->lines = lines;
    status->names = names;
    status->last_opcode_info = last_opcode_info;
}

void interrupt_status_destroy(InterruptStatus *status)
{
    if (!status) {
        return;
    }
    free_sources(status);
    mem_free(status);
}

int interrupt_register_source(InterruptStatus *status, const char *name)
{
    if (!status) {
        return -1;
    }
    uint32_t count = status->num_sources + 1;
    status->lines = static_cast<uint32_t *>(mem_resize(status->lines, count * sizeof *status->lines));
    status->names = static_cast<char **>(mem_resize(status->names, count * sizeof *status->names));
    status->lines[count - 1] = 0;
    status->names[count - 1] = str_dup(name ? name : "");
    status->num_sources = count;
    return static_cast<int>(count - 1);
}

void interrupt_set_nmi_hook(InterruptStatus *status, InterruptHook hook)
{
    if (status) {
        status->nmi_hook = hook;
    }
}

void interrupt_set_reset_hook(InterruptStatus *status, InterruptHook hook)
{
    if (status) {
        status->reset_hook = hook;
    }
}

// --- lines

void interrupt_set_irq_count_error(void)
{
    log_error(LOG_CHANNEL_DEFAULT, "interrupt_set_irq(): wrong nirq!");
}

void interrupt_set_nmi_count_error(void)
{
    log_error(LOG_CHANNEL_DEFAULT, "interrupt_set_nmi(): wrong nnmi!");
}

static bool valid_source(const InterruptStatus *status, int source)
{
    return status && static_cast<uint32_t>(source) < status->num_sources;
}

// Chips call these after their own state was read from a snapshot. The
// clocks came from the snapshot, so an assertion here never moves them.
void interrupt_restore_irq(InterruptStatus *status, int source, int value)
{
    if (!valid_source(status, source)) {
        return;
    }
    uint32_t *line = &status->lines[source];
    if (!status->recount) {
        if (value) {
            *line |= INTERRUPT_LINE_IRQ;
        } else {
            *line &= ~INTERRUPT_LINE_IRQ;
        }
        return;
    }
    if (value) {
        if (!(*line & INTERRUPT_LINE_IRQ)) {
            status->nirq++;
            status->pending |= IK_IRQ;
            *line |= INTERRUPT_LINE_IRQ;
        }
    } else if ((*line & INTERRUPT_LINE_IRQ) && status->nirq > 0) {
        *line &= ~INTERRUPT_LINE_IRQ;
        if (--status->nirq == 0) {
            status->pending &= ~static_cast<uint32_t>(IK_IRQ);
        }
    }
}

void interrupt_restore_nmi(InterruptStatus *status, int source, int value)
{
    if (!valid_source(status, source)) {
        return;
    }
    uint32_t *line = &status->lines[source];
    if (!status->recount) {
        if (value) {
            *line |= INTERRUPT_LINE_NMI;
        } else {
            *line &= ~INTERRUPT_LINE_NMI;
        }
        return;
    }
    if (value) {
        if (!(*line & INTERRUPT_LINE_NMI)) {
            if (status->nnmi == 0 && !(status->pending & IK_NMI)) {
                status->pending |= IK_NMI;
            }
            status->nnmi++;
            *line |= INTERRUPT_LINE_NMI;
        }
    } else if ((*line & INTERRUPT_LINE_NMI) && status->nnmi > 0) {
        status->nnmi--;
        *line &= ~INTERRUPT_LINE_NMI;
        // an NMI released within the cycle of its edge is not taken
        if (maincpu_clk == status->nmi_clk) {
            status->pending &= ~static_cast<uint32_t>(IK_NMI);
        }
    }
}

// --- clocks

static uint32_t warp_down(uint32_t clock, uint32_t amount)
{
    return clock > amount ? clock - amount : 0;
}

void interrupt_clock_warp(InterruptStatus *status, uint32_t amount, int direction)
{
    if (!status || direction == 0) {
        return;
    }
    if (direction > 0) {
        status->irq_clk += amount;
        status->nmi_clk += amount;
        status->stolen_end_clk += amount;
    } else {
        status->irq_clk = warp_down(status->irq_clk, amount);
        status->nmi_clk = warp_down(status->nmi_clk, amount);
        status->stolen_end_clk = warp_down(status->stolen_end_clk, amount);
    }
}

// --- requests

void interrupt_trigger_reset(InterruptStatus *status, uint32_t clock)
{
    (void)clock;
    if (status) {
        status->pending |= IK_RESET;
    }
}

void interrupt_ack_reset(InterruptStatus *status)
{
    if (!status) {
        return;
    }
    status->pending &= ~static_cast<uint32_t>(IK_RESET);
    if (status->reset_hook) {
        status->reset_hook();
    }
}

void interrupt_maincpu_trigger_trap(InterruptTrapCallback callback, void *data)
{
    InterruptStatus *status = main_interrupt_status;
    if (!status) {
        return;
    }
    if (status->trap_func) {
        // one already waits: this one runs after it, none is lost
        if (status->num_queued_traps < INTERRUPT_MAX_QUEUED_TRAPS) {
            status->queued_trap_func[status->num_queued_traps] = callback;
            status->queued_trap_data[status->num_queued_traps] = data;
            status->num_queued_traps++;
        } else {
            log_error(LOG_CHANNEL_DEFAULT, "Too many CPU traps queued; one is dropped.");
        }
        status->pending |= IK_TRAP;
        return;
    }
    status->trap_func = callback;
    status->trap_data = data;
    status->pending |= IK_TRAP;
}

void interrupt_ack_trap(InterruptStatus *status, uint16_t pc)
{
    if (!status) {
        return;
    }
    // Take the trap out before running it: the callback may queue the next.
    InterruptTrapCallback callback = status->trap_func;
    void *data = status->trap_data;
    status->trap_func = nullptr;
    status->trap_data = nullptr;
    status->pending &= ~static_cast<uint32_t>(IK_TRAP);
    if (status->num_queued_traps > 0) {
        status->trap_func = status->queued_trap_func[0];
        status->trap_data = status->queued_trap_data[0];
        status->num_queued_traps--;
        memmove(status->queued_trap_func, status->queued_trap_func + 1,
                status->num_queued_traps * sizeof status->queued_trap_func[0]);
        memmove(status->queued_trap_data, status->queued_trap_data + 1,
                status->num_queued_traps * sizeof status->queued_trap_data[0]);
        status->pending |= IK_TRAP;
    }
    if (callback) {
        callback(pc, data);
    }
}

void interrupt_request_monitor(InterruptStatus *status)
{
    if (status) {
        status->pending |= IK_MONITOR;
    }
}

void interrupt_ack_monitor(InterruptStatus *status)
{
    if (status) {
        status->pending &= ~static_cast<uint32_t>(IK_MONITOR);
    }
}

void interrupt_request_cpu_switch(InterruptStatus *status)
{
    if (status) {
        status->pending |= IK_CPU_SWITCH;
    }
}

void interrupt_ack_cpu_switch(InterruptStatus *status)
{
    if (status) {
        status->pending &= ~static_cast<uint32_t>(IK_CPU_SWITCH);
    }
}

// --- snapshot

int interrupt_snapshot_write_clocks(const InterruptStatus *status, SnapshotModule *m)
{
    if (!status || !m) {
        return -1;
    }
    if (snapshot_module_write_dword(m, status->irq_clk) < 0
        || snapshot_module_write_dword(m, status->nmi_clk) < 0
        || snapshot_module_write_dword(m, status->last_stolen_cycles) < 0
        || snapshot_module_write_dword(m, status->stolen_end_clk) < 0) {
        return -1;
    }
    return 0;
}

int interrupt_snapshot_write_state(const InterruptStatus *status, SnapshotModule *m)
{
    if (!status || !m) {
        return -1;
    }
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(status->nirq)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(status->nnmi)) < 0
        || snapshot_module_write_dword(m, status->pending) < 0) {
        return -1;
    }
    return 0;
}

int interrupt_snapshot_read_clocks(InterruptStatus *status, SnapshotModule *m)
{
    if (!status || !m) {
        return -1;
    }
    if (status->lines) {
        memset(status->lines, 0, status->num_sources * sizeof *status->lines);
    }
    status->pending = 0;
    status->nirq = 0;
    status->nnmi = 0;
    if (snapshot_module_read_dword(m, &status->irq_clk) < 0
        || snapshot_module_read_dword(m, &status->nmi_clk) < 0
        || snapshot_module_read_dword(m, &status->last_stolen_cycles) < 0
        || snapshot_module_read_dword(m, &status->stolen_end_clk) < 0) {
        return -1;
    }
    status->recount = 1;
    return 0;
}

// A count from a file is at least 0 and at most the number of sources that
// could hold the line.
static int32_t clamp_count(uint32_t value, uint32_t num_sources)
{
    int32_t count = static_cast<int32_t>(value);
    if (count < 0) {
        return 0;
    }
    if (static_cast<uint32_t>(count) > num_sources) {
        return static_cast<int32_t>(num_sources);
    }
    return count;
}

int interrupt_snapshot_read_state(InterruptStatus *status, SnapshotModule *m)
{
    if (!status || !m) {
        return 0;
    }
    // A module written before these values existed ends here: the recount
    // flag stays set and the chips' restore calls rebuild the counts. Nothing
    // is stored before all three were read, or the rebuild would count on
    // top of a half-read state.
    uint32_t nirq;
    uint32_t nnmi;
    uint32_t pending;
    if (snapshot_module_read_dword(m, &nirq) < 0
        || snapshot_module_read_dword(m, &nnmi) < 0
        || snapshot_module_read_dword(m, &pending) < 0) {
        return 0;
    }
    status->nirq = clamp_count(nirq, status->num_sources);
    status->nnmi = clamp_count(nnmi, status->num_sources);
    // The snapshot carries only the line requests: a reset, trap, monitor
    // entry or hand-over read from a file would act on state that is not
    // there (a trap bit without its callback, for one).
    constexpr uint32_t lines = IK_NMI | IK_IRQ;
    status->pending = (status->pending & ~lines) | (pending & lines);
    // IRQ is a level: pending exactly while some source holds it
    if (status->nirq > 0) {
        status->pending |= IK_IRQ;
    } else {
        status->pending &= ~static_cast<uint32_t>(IK_IRQ);
    }
    status->recount = 0;
    return 0;
}
