/*
 * Interrupt status of one CPU: the IRQ and NMI inputs as the sum of every
 * chip that pulls them, the clock at which each line went active (so that
 * the CPU takes an interrupt on its exact cycle), the bookkeeping that moves
 * those clocks when DMA steals cycles, and the word of pending requests the
 * CPU loop tests before every instruction.
 *
 * IRQ is a level: it stays active while any source holds it. NMI is an
 * edge: the first source to pull it makes it pending, and it stays pending
 * after the line goes inactive until the CPU takes it.
 */
#pragma once

#include <cstdint>

struct SnapshotModule;

// Pending request bits.
enum {
    IK_NMI = 0x01,
    IK_IRQ = 0x02,
    IK_RESET = 0x04,
    IK_TRAP = 0x08,
    IK_MONITOR = 0x10,
    IK_CPU_SWITCH = 0x20, // hand-over to the Z80
    IK_LOOP_END = 0x40,   // the main CPU's loop returns (benches and tests)
};

// Per-source line flags.
constexpr uint32_t INTERRUPT_LINE_NMI = 0x01;
constexpr uint32_t INTERRUPT_LINE_IRQ = 0x02;

// Bit of the CPU's last-opcode word: the opcode delays interrupts by a cycle.
constexpr uint32_t INTERRUPT_OPINFO_DELAYS_INTERRUPT = 0x100;

// Stolen-cycle runs recorded per opcode; the stealing code never comes near.
constexpr uint32_t INTERRUPT_MAX_DMA_ENTRIES = 10007;
// Traps queued behind the pending one (a pause and a snapshot in one frame).
constexpr uint32_t INTERRUPT_MAX_QUEUED_TRAPS = 16;

using InterruptTrapCallback = void (*)(uint16_t pc, void *data);
using InterruptHook = void (*)(void);

struct InterruptStatus {
    uint32_t num_sources;
    uint32_t *lines;   // per source: INTERRUPT_LINE_* held by it
    char **names;      // per source: owned copy of the registered name
    int32_t nirq;      // sources holding IRQ
    uint32_t irq_clk;  // latest IRQ assertion, moved by stolen cycles
    int32_t nnmi;      // sources holding NMI
    uint32_t nmi_clk;  // latest NMI edge, moved by stolen cycles
    // Stolen-cycle runs of the current opcode; the CPU loop empties the
    // table after every opcode.
    uint32_t num_dma_entries;
    uint32_t dma_cycles_left[INTERRUPT_MAX_DMA_ENTRIES]; // clock at the steal - DMA start
    uint32_t dma_start_clk[INTERRUPT_MAX_DMA_ENTRIES];
    InterruptTrapCallback trap_func;
    void *trap_data;
    uint32_t *last_opcode_info; // the CPU's last-opcode word; null reads as 0
    uint32_t last_stolen_cycles; // length of the latest back-to-back run
    uint32_t stolen_end_clk;     // where that run ended
    uint32_t pending;            // IK_* bits, read by the CPU loop directly
    InterruptHook nmi_hook;      // called each time the CPU takes an NMI
    InterruptHook reset_hook;    // called when the CPU acknowledges a reset
    // Set while a snapshot without counts is being read: the restore calls
    // then rebuild nirq, nnmi and the IRQ/NMI bits from the lines.
    int recount;
    // Traps queued while trap_func was pending, served in order after it.
    uint32_t num_queued_traps;
    InterruptTrapCallback queued_trap_func[INTERRUPT_MAX_QUEUED_TRAPS];
    void *queued_trap_data[INTERRUPT_MAX_QUEUED_TRAPS];
};

// --- life cycle
InterruptStatus *interrupt_status_new(void);
InterruptStatus *interrupt_status_init(InterruptStatus *status, uint32_t *last_opcode_info);
void interrupt_status_reset(InterruptStatus *status);
void interrupt_status_destroy(InterruptStatus *status);
// Returns the new source number, -1 without a record.
int interrupt_register_source(InterruptStatus *status, const char *name);
void interrupt_set_nmi_hook(InterruptStatus *status, InterruptHook hook);
void interrupt_set_reset_hook(InterruptStatus *status, InterruptHook hook);

// --- lines (the inline operations below)
void interrupt_set_irq_count_error(void);
void interrupt_set_nmi_count_error(void);
void interrupt_restore_irq(InterruptStatus *status, int source, int value);
void interrupt_restore_nmi(InterruptStatus *status, int source, int value);

// --- stolen cycles

// Appends a stolen-cycle run to the current opcode's table; -1 (nothing
// recorded) when the table is full.
inline int interrupt_add_dma_entry(InterruptStatus *status, uint32_t cycles_left, uint32_t start_clock)
{
    uint32_t n = status->num_dma_entries;
    if (n >= INTERRUPT_MAX_DMA_ENTRIES) {
        return -1;
    }
    status->dma_cycles_left[n] = cycles_left;
    status->dma_start_clk[n] = start_clock;
    status->num_dma_entries = n + 1;
    return 0;
}

inline void interrupt_clear_dma_entries(InterruptStatus *status) { status->num_dma_entries = 0; }

// The clock an interrupt raised at clock during stolen cycles counts from:
// early enough to be taken as soon as the stolen cycles end when the CPU had
// enough of its opcode left before the DMA, else the end of the stolen run.
inline void interrupt_delay_after_stolen_cycles(const InterruptStatus *status, uint32_t clock,
                                                uint32_t *out)
{
    uint32_t opinfo = status->last_opcode_info ? *status->last_opcode_info : 0;
    uint32_t d = (opinfo & INTERRUPT_OPINFO_DELAYS_INTERRUPT) ? 2 : 1;

    uint32_t n = status->num_dma_entries;
    if (n > INTERRUPT_MAX_DMA_ENTRIES) {
        n = INTERRUPT_MAX_DMA_ENTRIES;
    }
    uint32_t cycles = 0;
    uint32_t later_cycles = 0;
    uint32_t later_start = 0xffffffffu;
    uint32_t i = n;
    while (i > 0) {
        --i;
        if (status->dma_start_clk[i] - 1 <= clock) {
            cycles = status->dma_cycles_left[i];
            break;
        }
        later_cycles = status->dma_cycles_left[i];
        later_start = status->dma_start_clk[i];
        cycles = later_cycles; // the oldest entry's when the walk runs out
    }
    if (cycles - later_cycles > later_start - clock - 1) {
        cycles = later_cycles + later_start - clock - 1;
    }
    *out = status->stolen_end_clk;
    if (cycles >= d) {
        *out = status->stolen_end_clk - d - 1;
    }
}

// The clock a line that goes active at clock counts from.
inline uint32_t interrupt_line_clock(const InterruptStatus *status, uint32_t clock)
{
    if (status->stolen_end_clk <= clock) {
        return clock;
    }
    uint32_t placed;
    interrupt_delay_after_stolen_cycles(status, clock, &placed);
    return placed;
}

// --- lines

// value 0 releases the source's IRQ line, anything else asserts it.
inline void interrupt_set_irq(InterruptStatus *status, int source, int value, uint32_t clock)
{
    if (!status || static_cast<uint32_t>(source) >= status->num_sources) {
        return;
    }
    uint32_t *line = &status->lines[source];
    if (value) {
        if (!(*line & INTERRUPT_LINE_IRQ)) {
            status->nirq++;
            status->pending |= IK_IRQ;
            *line |= INTERRUPT_LINE_IRQ;
            // every new assertion moves the clock, also while others hold IRQ
            status->irq_clk = interrupt_line_clock(status, clock);
        }
    } else if (*line & INTERRUPT_LINE_IRQ) {
        if (status->nirq > 0) {
            *line &= ~INTERRUPT_LINE_IRQ;
            if (--status->nirq == 0) {
                status->pending &= ~static_cast<uint32_t>(IK_IRQ);
            }
        } else {
            interrupt_set_irq_count_error();
        }
    }
}

// value 0 releases the source's NMI line, anything else asserts it. Only the
// edge counts: a release leaves a seen NMI pending.
inline void interrupt_set_nmi(InterruptStatus *status, int source, int value, uint32_t clock)
{
    if (!status || static_cast<uint32_t>(source) >= status->num_sources) {
        return;
    }
    uint32_t *line = &status->lines[source];
    if (value) {
        if (!(*line & INTERRUPT_LINE_NMI)) {
            if (status->nnmi == 0 && !(status->pending & IK_NMI)) {
                status->pending |= IK_NMI;
                status->nmi_clk = interrupt_line_clock(status, clock);
            }
            status->nnmi++;
            *line |= INTERRUPT_LINE_NMI;
        }
    } else if (*line & INTERRUPT_LINE_NMI) {
        if (status->nnmi > 0) {
            status->nnmi--;
            *line &= ~INTERRUPT_LINE_NMI;
        } else {
            interrupt_set_nmi_count_error();
        }
    }
}

// --- clocks

// direction > 0 adds amount to the line and stolen-end clocks, < 0
// subtracts it (stopping at 0), 0 does nothing.
void interrupt_clock_warp(InterruptStatus *status, uint32_t amount, int direction);

// --- requests
// The clock is not used: the reset is taken at the next instruction.
void interrupt_trigger_reset(InterruptStatus *status, uint32_t clock);
void interrupt_ack_reset(InterruptStatus *status);
// Queues callback on main_interrupt_status; one queued while another waits
// runs after it (up to INTERRUPT_MAX_QUEUED_TRAPS behind the first).
void interrupt_maincpu_trigger_trap(InterruptTrapCallback callback, void *data);
void interrupt_ack_trap(InterruptStatus *status, uint16_t pc);
void interrupt_request_monitor(InterruptStatus *status);
void interrupt_ack_monitor(InterruptStatus *status);
void interrupt_request_cpu_switch(InterruptStatus *status);
void interrupt_ack_cpu_switch(InterruptStatus *status);

// --- snapshot (values inside the CPU's own module)
int interrupt_snapshot_write_clocks(const InterruptStatus *status, SnapshotModule *m);
int interrupt_snapshot_write_state(const InterruptStatus *status, SnapshotModule *m);
int interrupt_snapshot_read_clocks(InterruptStatus *status, SnapshotModule *m);
int interrupt_snapshot_read_state(InterruptStatus *status, SnapshotModule *m);
