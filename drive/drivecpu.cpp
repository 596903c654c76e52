/*
 * The drive CPUs.
 *
 * --- state         the sync factor, the JAM question
 * --- fetch window  derived from the page functions installed
 * --- traits        the drive's clock, memory and hooks for the core
 * --- rare paths    idle trap, JAM, pending requests
 * --- loop          catch-up in chunks, one instruction
 * --- set-up        contexts, reset, clock ratio, overflow
 * --- snapshot      "DRIVECPU%d"
 */
#include "drive/drivecpu.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivemem.h"
#include "drive/rotation.h"
#include "machine/6502core.h"
#include "machine/c128.h"
#include "monitor/monitor.h"

// Runs the 6502 of the disk drives in step with the main clock. drivecpu_execute turns elapsed
// main cycles into a limit on the drive's own clock, stop_clk, and run_chunk works up to it,
// serving alarms and pending requests before it executes an instruction. During a run the
// registers live in a local copy, which is written to cpu->regs for code that reads them there and
// loaded back after calls that may change them. A context goes through drivecpu_setup_context,
// drivecpu_early_init and a reset before it can run. Cycles run past a limit are carried into the
// next chunk, so the two clocks do not drift apart.
#define DRIVECPU_NOINLINE __attribute__((noinline))

// --- state

uint32_t drive_sync_factor;

static DrivecpuJamQuery jam_query = machine_jam_query;

// A null query brings back machine_jam_query, so drivecpu_jam can call the pointer without testing
// it.
void drivecpu_set_jam_query(DrivecpuJamQuery query) { jam_query = query ? query : machine_jam_query; }

// --- fetch window

// The window is the run of pages around PC that one plain memory function
// maps linearly onto one host block, minus two bytes at its end so that an
// instruction's three bytes lie inside it. The pointer always points into
// the block.
void drivecpu_set_bank_base(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    // The window starts out empty. With fetch_size 0 the unsigned test PC - fetch_start <
    // fetch_size fails for every PC, so the early returns below leave all fetching to fetch_slow.
    cpu->fetch_ptr = nullptr;
    cpu->fetch_start = 0;
    cpu->fetch_size = 0;
    if (drive->type == DRIVE_TYPE_1001) {
        return;
    }
    // The PC comes from cpu->regs, not from the loop's local copy. A caller holding a newer PC has
    // to store it there first, or the window may not cover it.
    uint32_t pc = cpu->regs.pc;
    unsigned int first = 0;
    unsigned int end = 0;
    const uint8_t *base = drivemem_direct_page(drive, pc >> 8, &first, &end);
    if (!base) {
        return;
    }
    cpu->fetch_ptr = base;
    cpu->fetch_start = first << 8;
    // end is exclusive. For pages $C0 to $FF, first is 0xc0 and end 0x100, which gives start
    // 0xc000 and size 0x3ffe; the last PC inside is $FFFD, whose operands at $FFFE and $FFFF are
    // still in the block.
    cpu->fetch_size = ((end - first) << 8) - 2;
}

// --- traits

namespace {

// The hooks through which the shared core reaches one drive. The four pointers are borrowed from
// the DriveContext, and drivecpu_execute builds a fresh set for a run.
struct DriveCpuTraits {
    static constexpr bool HAS_V_HOOKS = true;

    DriveContext *d;
    DriveCpuContext *cpu;
    DriveCpuMemory *mem;
    uint32_t *clk;

    CPU6502_INLINE void clk_add(uint32_t n) { *clk += n; }
    CPU6502_INLINE uint32_t &opinfo() { return cpu->last_opcode_info; }
    CPU6502_INLINE void set_rmw(int on) { cpu->rmw_flag = on; }
    // The page index is taken from the uncut address and just the argument is cut to 16 bits, so
    // the caller must pass an address whose page has an entry in the table.
    CPU6502_INLINE uint8_t read(uint32_t addr) { return mem->read_func[addr >> 8](d, static_cast<uint16_t>(addr)); }
    CPU6502_INLINE void store(uint32_t addr, uint8_t value)
    {
        mem->store_func[addr >> 8](d, static_cast<uint16_t>(addr), value);
    }
    // Uses the entry of page 0 whatever the upper address bits are, which saves the shift.
    CPU6502_INLINE uint8_t zero_read(uint32_t addr) { return mem->read_func[0](d, static_cast<uint16_t>(addr)); }
    CPU6502_INLINE void zero_store(uint32_t addr, uint8_t value)
    {
        mem->store_func[0](d, static_cast<uint16_t>(addr), value);
    }
    // Points straight into drive_ram, so stack accesses made through it bypass the page functions.
    CPU6502_INLINE uint8_t *stack_page() { return cpu->stack_page; }

    // A jump within the window keeps it: every change of the page tables
    // recomputes the window itself.
    CPU6502_INLINE void jump(CpuRegs6502 &r, uint32_t pc)
    {
        r.pc = pc;
        // One unsigned comparison checks both ends. With fetch_start 0xc000, a PC of 0xbfff gives
        // 0xffffffff, which is not below any window size.
        if (pc - cpu->fetch_start < cpu->fetch_size) {
            return;
        }
        // drivecpu_set_bank_base reads the PC from here, so it must be stored before the call.
        cpu->regs.pc = pc;
        drivecpu_set_bank_base(d);
    }

    int brk(CpuRegs6502 &r, uint32_t *replacement);
    void jam(CpuRegs6502 &r);
    uint32_t brk_vector();

    // Brings the disk up to the present before looking at the byte-ready level. V is set here but
    // not cleared, and the level stays up until v_clear or the rotation code changes it.
    CPU6502_INLINE void v_test(CpuRegs6502 &r)
    {
        DriveState *ds = d->drive;
        if (ds->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
            rotation_rotate_if_due(ds);
        }
        if (ds->byte_ready_level) {
            r.p |= CPU6502_P_V;
        }
    }
    // The disk is turned first, so that a byte already due raises the level before it is cleared.
    // In the other order that byte would set V again after the clear.
    CPU6502_INLINE void v_clear(CpuRegs6502 &)
    {
        DriveState *ds = d->drive;
        if (ds->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
            rotation_rotate_if_due(ds);
        }
        ds->byte_ready_level = 0;
    }
};

} // namespace

// --- rare paths

static void run_alarms_until(DriveContext *drive, uint32_t clock)
{
    AlarmContext *alarms = drive->cpu->alarm_context;
    // The loop ends once the handlers have moved next_clk beyond the limit. They are given the
    // drive's current clock, which can be later than the limit.
    while (alarms->next_clk <= clock) {
        alarm_context_dispatch(alarms, *drive->clk);
    }
}

// Opcode $00: the idle loops of the DOS ROMs, else a real BRK.
DRIVECPU_NOINLINE int DriveCpuTraits::brk(CpuRegs6502 &r, uint32_t *replacement)
{
    (void)replacement;
    *clk += 7;
    DriveState *ds = d->drive;
    uint32_t pc = r.pc & 0xffff;
    uint32_t target;
    bool skip = false;
    // The trap is chosen by the address alone. The first two addresses may skip idle time, while
    // the third just continues at its target.
    if (pc == 0xec9b) {
        target = 0xebff;
        skip = true;
    } else if (pc == 0xead9) {
        target = 0xeabd;
        skip = true;
    } else if (pc == 0xdaee) {
        target = 0xdaf6;
    } else {
        // The 7 cycles are already on the clock here as well, which is why brk_vector looks back
        // from it.
        return CPU6502_BRK_REAL;
    }
    if (skip && ds->idling_method == 2) {
        // Idle time is skipped up to the next alarm or the end of the chunk, whichever is first,
        // and the clock is never moved back. At clock 1000 with stop_clk 1200, an alarm at 1100
        // gives 1100 and one at 1500 gives 1200. If stop_clk has already been passed, the clock
        // stays as it is.
        uint32_t next = cpu->alarm_context->next_clk;
        if (next > *clk) {
            *clk = next < cpu->stop_clk ? next : (cpu->stop_clk > *clk ? cpu->stop_clk : *clk);
        }
    }
    jump(r, target);
    return CPU6502_BRK_DONE;
}

// Alarms due up to two cycles before the present run first, so that an interrupt they raise is in
// the status when the vector is chosen for that same clock.
DRIVECPU_NOINLINE uint32_t DriveCpuTraits::brk_vector()
{
    run_alarms_until(d, *clk - 2);
    return cpu6502_brk_vector(cpu->int_status, *clk - 2);
}

static const char *model_name(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001: return "  1001";
    case DRIVE_TYPE_1541: return "  1541";
    case DRIVE_TYPE_1541II: return "1541-II";
    case DRIVE_TYPE_1551: return "  1551";
    case DRIVE_TYPE_1570: return "  1570";
    case DRIVE_TYPE_1571: return "  1571";
    case DRIVE_TYPE_1573: return "  1571CR";
    case DRIVE_TYPE_1581: return "  1581";
    case DRIVE_TYPE_2031: return "  2031";
    case DRIVE_TYPE_2040: return "  2040";
    case DRIVE_TYPE_3040: return "  3040";
    case DRIVE_TYPE_4040: return "  4040";
    case DRIVE_TYPE_8050: return "  8050";
    case DRIVE_TYPE_8250: return "  8250";
    default: return "  Drive";
    }
}

// A JAM opcode asks the user each time it is fetched.
static DRIVECPU_NOINLINE void drivecpu_jam(DriveCpuTraits &t, CpuRegs6502 &r)
{
    // The registers are stored before the question, since the monitor answer works on cpu->regs
    // and loads them back from there.
    t.cpu->regs = r;
    int answer = jam_query("%s CPU: JAM at $%04X  ", model_name(t.d->type), static_cast<unsigned int>(r.pc & 0xffff));
    switch (answer) {
    case 1:
    case 2:
        // PC is moved off the JAM opcode before the reset is requested.
        t.jump(r, 0xeaa0);
        machine_trigger_reset(answer == 2 ? MACHINE_RESET_HARD : MACHINE_RESET_SOFT);
        break;
    case 3:
        mon_trap_memspace = t.cpu->monspace;
        mon_enter();
        // The monitor may have changed any register, including PC, so the local copy and the fetch
        // window are both renewed.
        r = t.cpu->regs;
        drivecpu_set_bank_base(t.d);
        break;
    // PC is left alone here. The cycle charged keeps the clock moving, so the chunk still reaches
    // its end while the CPU sits on the JAM.
    default:
        *t.clk += 1;
        break;
    }
}

void DriveCpuTraits::jam(CpuRegs6502 &r) { drivecpu_jam(*this, r); }

static void do_reset(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    // The monitor request is noted before the interrupt status is reset and raised again at the
    // end, so that a drive reset does not switch off breakpoints or stepping.
    bool monitor = (cpu->int_status->pending & IK_MONITOR) != 0;
    log_message(drive->drive->log, "RESET.");
    interrupt_status_reset(cpu->int_status);
    *drive->clk = 6;
    rotation_reset(drive->drive);
    machine_drive_reset(drive);
    if (monitor) {
        interrupt_request_monitor(cpu->int_status);
    }
}

// Serves the requests in a fixed order: NMI or IRQ, trap, reset, monitor, CPU switch. The pending
// argument is the caller's snapshot; a reset asked for by the trap handler is the one later
// request that is added to it. Register changes are passed through cpu->regs and copied back into
// r.
static DRIVECPU_NOINLINE void serve_pending(DriveCpuTraits &t, CpuRegs6502 &r, uint32_t pending)
{
    DriveCpuContext *cpu = t.cpu;
    InterruptStatus *status = cpu->int_status;
    const uint32_t clk = *t.clk;
    bool nmi_taken = false;
    if ((pending & IK_NMI) && maincpu_nmi_due(status, clk)) {
        if (mon_mask[cpu->monspace] & MON_MASK_STEP) {
            mon_step_note_interrupt();
        }
        // An NMI is edge-triggered, so the request is used up when taken. The IRQ below stays
        // pending, because its line is a level that the device has to release.
        status->pending &= ~static_cast<uint32_t>(IK_NMI);
        if (status->nmi_hook) {
            status->nmi_hook();
        }
        cpu6502_take_interrupt(t, r, 0xfffa);
        nmi_taken = true;
    }
    if (!nmi_taken && (pending & IK_IRQ) && (!(r.p & CPU6502_P_I) || (cpu->last_opcode_info & CPU6502_OPINFO_SETS_I))
        && maincpu_irq_due(status, clk)) {
        if (mon_mask[cpu->monspace] & MON_MASK_STEP) {
            mon_step_note_interrupt();
        }
        cpu6502_take_interrupt(t, r, 0xfffe);
    }
    if (pending & IK_TRAP) {
        cpu->regs = r;
        interrupt_ack_trap(status, static_cast<uint16_t>(r.pc));
        r = cpu->regs;
        // The snapshot in pending was taken before the trap ran, so a reset requested by its
        // handler has to be picked up here to be served in this pass.
        if (status->pending & IK_RESET) {
            pending |= IK_RESET;
        }
    }
    if (pending & IK_RESET) {
        interrupt_ack_reset(status);
        do_reset(t.d);
        // The vector is read after do_reset, through the page functions as they stand then. Low
        // byte $A0 and high byte $EA give $EAA0.
        uint32_t hi = t.read(0xfffd);
        uint32_t lo = t.read(0xfffc);
        t.jump(r, lo | (hi << 8));
    }
    if (pending & IK_MONITOR) {
        const int space = cpu->monspace;
        mon_trap_memspace = space;
        cpu->regs = r;
        if (mon_take_register_changed(space)) {
            r = cpu->regs;
            drivecpu_set_bank_base(t.d);
        }
        int mask = mon_mask[space];
        // The monitor request is not acknowledged, so these checks run before each instruction
        // while it stays pending. spin_bvc refuses to run with anything pending and so cannot jump
        // over them.
        if (mask & MON_MASK_BREAKPOINTS) {
            if (mon_checkpoints_hit(space, static_cast<uint16_t>(r.pc), mon_exec_checkpoints[space])) {
                mon_enter();
            }
            r = cpu->regs;
        }
        if (mask & MON_MASK_STEP) {
            mon_step_tick(static_cast<uint16_t>(r.pc));
            r = cpu->regs;
        }
        if (mask & MON_MASK_WATCHPOINTS) {
            mon_watch_check(static_cast<uint16_t>(r.pc));
            r = cpu->regs;
        }
        // The monitor may have moved PC or changed the memory mapping, so the window is made anew.
        drivecpu_set_bank_base(t.d);
    }
    if (pending & IK_CPU_SWITCH) {
        interrupt_ack_cpu_switch(status);
        drivecpu_set_bank_base(t.d);
    }
}

// Fetches through the page functions when PC lies outside the window. The clock is stepped so that
// the opcode is read at the current cycle, the first operand one later and the second two later,
// and is then put back. The bytes come back packed: AD 34 12 gives 0x1234ad.
static DRIVECPU_NOINLINE uint32_t fetch_slow(DriveCpuTraits &t, CpuRegs6502 &r)
{
    // PC is not cut to 16 bits at each step. Once beyond the guard it is folded back through jump,
    // which also renews the window if needed.
    if (r.pc > CPU6502_GUARD_END) {
        t.jump(r, r.pc & 0xffff);
    }
    uint32_t pc = r.pc;
    uint32_t opcode = t.read(pc);
    *t.clk += 1;
    uint32_t op1 = t.read(cpu6502_wrap_past_guard(pc + 1));
    uint32_t op2 = 0;
    // The third byte is read just for opcodes that use it, as an extra read through a page
    // function could have a side effect on a device register.
    if (cpu6502_has_abs_operand(opcode)) {
        *t.clk += 1;
        op2 = t.read(cpu6502_wrap_past_guard(pc + 2));
        *t.clk -= 1;
    }
    *t.clk -= 1;
    return opcode | (op1 << 8) | (op2 << 16);
}

// --- loop

// BVC * with V clear: the DOS waiting for byte-ready. Each turn takes 3
// cycles (a taken branch within its page, whose dummy read of the next
// opcode lies in the fetch window) and looks at the disk once. The turns
// before the next byte are made at once, the turn that brings it as the
// branch makes it (falling through once V is set), and the turns end where
// the loop has work: the end of the chunk, an alarm, anything pending. The
// clock, the disk's last look and the opcode word are left as the single
// turns leave them, and as a CLV and LDA abs that follow leave them.
static DRIVECPU_NOINLINE bool spin_bvc(DriveCpuTraits &t, CpuRegs6502 &r)
{
    DriveCpuContext *cpu = t.cpu;
    DriveState *ds = t.d->drive;
    const uint32_t pc = r.pc;
    // Nothing has been changed when this returns false, so the branch can run the ordinary way.
    // The page test keeps the 3-cycle count right: at $12FE the next opcode is at $1300, and a
    // taken branch across pages costs 4 cycles.
    if ((r.p & CPU6502_P_V) || ds->byte_ready_level || ds->byte_ready_active != DRIVE_BYTE_READY_ROTATING
        || cpu->int_status->pending || ((pc ^ (pc + 2)) >> 8)) {
        return false;
    }
    uint32_t *clk = t.clk;
    const AlarmContext *alarms = cpu->alarm_context;
    for (;;) {
        uint32_t start = *clk;
        // Cycles since the rotation code's reference point. With start 1000, rotation_from 990 and
        // rotation_due 30, since is 10 and the byte is due at 1020.
        const uint32_t since = start - ds->rotation_from;
        if (since < ds->rotation_due) {
            uint32_t bound = cpu->stop_clk;
            if (alarms->next_clk < bound) {
                bound = alarms->next_clk;
            }
            const uint32_t due = start + (ds->rotation_due - since);
            // No byte can arrive before the bound, so all turns starting before it are made at
            // once. With start 1000 and bound 1015 that is (15 + 2) / 3 = 5 turns: the clock ends
            // at 1015 and the last look was at 1012, the start of the fifth turn.
            if (due >= bound) {
                // the turns up to the chunk's end or the alarm; the loop
                // checked this turn's start against both
                const uint32_t turns = bound > start ? (bound - start + 2) / 3 : 1;
                *clk = start + 3 * turns;
                ds->rotation_poll_clk = start + 3 * (turns - 1);
                ds->rotation_polled = 1;
                // A taken branch delays the recognition of an interrupt, so the flag has to be
                // left for the interrupt checks that follow.
                cpu->last_opcode_info = 0x50 | CPU6502_OPINFO_DELAYS_INTERRUPT;
                return true;
            }
            // the turns before the one that finds the byte
            start += 3 * ((due - start + 2) / 3);
            *clk = start;
            // start is now the first turn at or after due. From 1000 with due 1020, (20 + 2) / 3 =
            // 7 turns lead to 1021, and the last look that found nothing was at 1018.
            ds->rotation_poll_clk = start - 3;
            ds->rotation_polled = 1;
            // Rounding up to a whole turn can pass a bound that due itself did not reach. With due
            // 1020 and a bound of 1021, the turn at 1021 must wait until the loop has done its
            // work.
            if (start >= cpu->stop_clk || start >= alarms->next_clk) {
                cpu->last_opcode_info = 0x50 | CPU6502_OPINFO_DELAYS_INTERRUPT;
                return true;
            }
        }
        rotation_rotate_disk(ds);
        if (ds->byte_ready_level) {
            // the branch falls through; a CLV after it, and an LDA abs after
            // that, are run here when the loop would run them next: inside
            // the chunk, before the next alarm, nothing pending (V is set
            // and cleared again)
            const uint32_t offset = pc + 2 - cpu->fetch_start;
            const uint32_t clv = start + 2;
            // The CLV is run here only if it lies in the window, where it can be read without side
            // effects, and if the disk's look has raised nothing that must be served first.
            if (offset < cpu->fetch_size && cpu->fetch_ptr[offset] == 0xb8 && !cpu->int_status->pending) {
                const uint32_t bound = alarms->next_clk < cpu->stop_clk ? alarms->next_clk : cpu->stop_clk;
                if (clv < bound) {
                    // CLV: 2 cycles, then V written as 0 (v_clear)
                    cpu->last_opcode_info = 0xb8;
                    *clk = clv + 2;
                    // The same steps as v_clear, made with the clock already past the CLV. V in
                    // r.p needs no write, as it was clear on entry.
                    if (ds->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
                        rotation_rotate_if_due(ds);
                    }
                    ds->byte_ready_level = 0;
                    r.pc = pc + 3;
                    // the disk's look moved no alarm and raised nothing
                    if (clv + 2 < bound && offset + 1 < cpu->fetch_size && cpu->fetch_ptr[offset + 1] == 0xad) {
                        // LDA abs: its read 3 cycles on, 1 more after it
                        const uint8_t *p = cpu->fetch_ptr + offset + 1;
                        // With the byte found at 1021, CLV starts at 1023 and LDA at 1025. Its
                        // read happens at 1028 and it ends at 1029, which makes its 4 cycles.
                        cpu->last_opcode_info = 0xad;
                        *clk = clv + 5;
                        // The read goes through the page functions, so a device register sees it
                        // at the right clock.
                        r.a = t.read(static_cast<uint32_t>(p[1] | p[2] << 8));
                        *clk += 1;
                        cpu6502_set_nz(r, r.a);
                        r.pc = pc + 6;
                    }
                    return true;
                }
            }
            // Without a CLV to run, the branch is simply not taken: 2 cycles, V set, and no
            // interrupt delay in the opcode word.
            r.p |= CPU6502_P_V;
            r.pc = pc + 2;
            *clk = start + 2;
            cpu->last_opcode_info = 0x50;
            return true;
        }
        *clk = start + 3;
        cpu->last_opcode_info = 0x50 | CPU6502_OPINFO_DELAYS_INTERRUPT;
        // The look may have raised an interrupt or moved an alarm, so the conditions run_chunk
        // tests between instructions are tested here before another turn.
        if (*clk >= cpu->stop_clk || *clk >= alarms->next_clk || cpu->int_status->pending) {
            return true;
        }
    }
}

static CPU6502_INLINE void run_chunk(DriveCpuTraits &t, CpuRegs6502 &r)
{
    DriveCpuContext *cpu = t.cpu;
    AlarmContext *alarms = cpu->alarm_context;
    uint32_t *clk = t.clk;
    while (*clk < cpu->stop_clk) {
        while (*clk >= alarms->next_clk) {
            alarm_context_dispatch(alarms, *clk);
        }
        uint32_t pending = cpu->int_status->pending;
        if (pending) {
            serve_pending(t, r, pending);
            // Taking an interrupt adds cycles, so further alarms can have become due before the
            // next fetch.
            while (*clk >= alarms->next_clk) {
                alarm_context_dispatch(alarms, *clk);
            }
        }
        uint32_t opcode;
        uint32_t op1;
        uint32_t op2;
        uint32_t offset = r.pc - cpu->fetch_start;
        if (offset < cpu->fetch_size) {
            const uint8_t *p = cpu->fetch_ptr + offset;
            opcode = p[0];
            op1 = p[1];
            op2 = p[2];
            // A true result means the clock and PC have already been advanced, so the loop starts
            // over with its checks instead of executing the opcode.
            if (opcode == 0x50 && op1 == 0xfe && spin_bvc(t, r)) {
                continue;
            }
        } else {
            uint32_t bytes = fetch_slow(t, r);
            opcode = bytes & 0xff;
            op1 = (bytes >> 8) & 0xff;
            op2 = bytes >> 16;
        }
        // Written after serve_pending, which needs the previous instruction's word to decide
        // whether an interrupt may be taken.
        cpu->last_opcode_info = opcode;
        cpu6502_execute(t, r, opcode, op1, op2);
    }
}

void drivecpu_execute(DriveContext *drive, uint32_t clock)
{
    DriveCpuContext *cpu = drive->cpu;
    // no unit runs before drive init has given it a ROM
    if (!cpu || !cpu->alarm_context || !drive_init_was_called) {
        return;
    }
    // This may move last_clk forward, so it must come before the elapsed cycles are counted.
    drivecpu_wake_up(drive);
    uint32_t n = clock > cpu->last_clk ? clock - cpu->last_clk : 0;
    if (n) {
        DriveCpuTraits t{drive, cpu, drive->cpu_memory, drive->clk};
        CpuRegs6502 r = cpu->regs;
        const DriveCpuMemory *mem = drive->cpu_memory;
        while (n) {
            // The step indexes the ratio tables, so they must have an entry for 4096 itself.
            uint32_t step = n > 4096 ? 4096 : n;
            n -= step;
            // Taking off the earlier overrun puts the new limit at the old limit plus the
            // converted cycles. If the overrun is larger than the step, say 3 against 1, the limit
            // lies 2 behind the clock, nothing runs, and 2 is carried on.
            cpu->stop_clk = *drive->clk + mem->clk_conv[step] - cpu->last_exc_cycles;
            cpu->cycle_accum += mem->clk_frac[step];
            // Fractions add up until they make a whole drive cycle. An accumulator of 0x8000 plus
            // 0x9000 gives 0x11000, so 0x1000 is kept and the chunk gets one cycle more.
            if (cpu->cycle_accum >= 0x10000) {
                cpu->cycle_accum -= 0x10000;
                cpu->stop_clk++;
            }
            run_chunk(t, r);
            cpu->last_exc_cycles = *drive->clk - cpu->stop_clk;
        }
        cpu->regs = r;
    }
    cpu->last_clk = clock;
}

void drivecpu_execute_all(uint32_t clock)
{
    for (DriveContext *drive : drive_context) {
        if (drive && drive->enabled) {
            drivecpu_execute(drive, clock);
        }
    }
}

// --- set-up

static uint8_t monitor_peek(int bank, uint16_t address, void *context)
{
    return drivecpu_monitor_read(bank, address, context);
}

// A PC set from the monitor can lie outside the window, so it is made again from cpu->regs.
static void monitor_pc_changed(void *context) { drivecpu_set_bank_base(static_cast<DriveContext *>(context)); }

void drivecpu_setup_context(DriveContext *drive)
{
    // The zeroed context has no alarm context yet, and drivecpu_execute does nothing until
    // drivecpu_early_init supplies one.
    drive->cpu = static_cast<DriveCpuContext *>(mem_alloc_zeroed(1, sizeof(DriveCpuContext)));
    drive->cpu_memory = static_cast<DriveCpuMemory *>(mem_alloc_zeroed(1, sizeof(DriveCpuMemory)));
    DriveCpuContext *cpu = drive->cpu;
    cpu->int_status = interrupt_status_new();
    // The interrupt status is given the address of the field that traits and loop write, so the
    // context must not be moved or freed while the status is in use.
    interrupt_status_init(cpu->int_status, &cpu->last_opcode_info);
    drive_int_status[drive->unit] = cpu->int_status;
    cpu->rmw_flag = 0;
    cpu->stack_page = drive->cpu_memory->drive_ram + 0x100;
    cpu->snap_module_name = str_format("DRIVECPU%d", drive->unit);
    // Units count from 0 here, while the name uses the device number: unit 0 becomes DRIVE#8.
    cpu->identification_string = str_format("DRIVE#%d", drive->unit + 8);
    MonitorInterface *mi = mon_interface_new();
    mi->cpu_regs = &cpu->regs;
    mi->z80_cpu_regs = nullptr;
    mi->int_status = cpu->int_status;
    mi->clk = drive->clk;
    mi->current_bank = 0;
    mi->mem_bank_list = nullptr;
    mi->mem_bank_from_name = nullptr;
    mi->mem_bank_read = drivecpu_monitor_read;
    mi->mem_bank_peek = monitor_peek;
    mi->mem_bank_write = drivecpu_monitor_store;
    mi->mem_ioreg_list_get = drivemem_ioreg_list;
    mi->toggle_watchpoints = drivecpu_toggle_watchpoints;
    mi->pc_changed = monitor_pc_changed;
    mi->get_line_cycle = nullptr;
    mi->context = drive;
    cpu->monitor_interface = mi;
    cpu->monspace = mon_memspace_of_drive(drive->unit);
}

void drivecpu_early_init(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    cpu->clk_guard = clock_guard_new(drive->clk, 0xfff00000u);
    cpu->alarm_context = alarm_context_new(cpu->identification_string);
    // Comes last, so that the alarm context and clock guard already exist when the drive's devices
    // are set up.
    machine_drive_init(drive);
}

void drivecpu_shutdown(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    if (!cpu) {
        return;
    }
    // The devices are shut down while the alarm context and guard still exist. Both are tested
    // below because drivecpu_early_init may not have run.
    machine_drive_shutdown(drive);
    if (cpu->alarm_context) {
        alarm_context_destroy(cpu->alarm_context);
    }
    if (cpu->clk_guard) {
        clock_guard_destroy(cpu->clk_guard);
    }
    mem_free(cpu->monitor_interface);
    interrupt_status_destroy(cpu->int_status);
    // drivecpu_trigger_reset tests this entry, so it must not keep pointing at the destroyed
    // status.
    drive_int_status[drive->unit] = nullptr;
    mem_free(cpu->snap_module_name);
    mem_free(cpu->identification_string);
    mem_free(drive->cpu_memory);
    mem_free(cpu);
    drive->cpu = nullptr;
    drive->cpu_memory = nullptr;
}

void drivecpu_resync(DriveContext *drive)
{
    // Main cycles that have passed so far are dropped, not run: the next catch-up counts from now,
    // with no overrun to pay back.
    drive->cpu->last_clk = maincpu_clk;
    drive->cpu->last_exc_cycles = 0;
}

void drivecpu_reset(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    *drive->clk = 0;
    drivecpu_resync(drive);
    bool monitor = (cpu->int_status->pending & IK_MONITOR) != 0;
    interrupt_status_reset(cpu->int_status);
    if (monitor) {
        interrupt_request_monitor(cpu->int_status);
    }
    // The reset is only requested here. serve_pending carries it out and loads PC from the vector
    // when the drive next runs. It has to follow interrupt_status_reset, which would otherwise
    // drop it.
    interrupt_trigger_reset(cpu->int_status, *drive->clk);
}

void drive_mem_setup(DriveContext *drive, int type)
{
    drivemem_init(drive, type);
    drivecpu_reset(drive);
    // Comes after drivemem_init, as the window is derived from the page functions installed there.
    drivecpu_set_bank_base(drive);
}

void drivecpu_trigger_reset(unsigned int unit)
{
    if (unit < DRIVE_NUM && drive_int_status[unit]) {
        interrupt_trigger_reset(drive_int_status[unit], drive_clk[unit] + 1);
    }
}

void drivecpu_wake_up(DriveContext *drive)
{
    DriveCpuContext *cpu = drive->cpu;
    // A gap of more than 0xffffff main cycles is skipped instead of being run, and the drive's own
    // clock stays where it is. Until that clock has passed 934639, the cycles are run however long
    // the gap is.
    if (maincpu_clk - cpu->last_clk > 0xffffff && *drive->clk > 934639) {
        log_message(drive->drive->log, "Skipping cycles.");
        cpu->last_clk = maincpu_clk;
    }
}

void drivecpu_set_clk_ratio(DriveContext *drive)
{
    DriveCpuMemory *mem = drive->cpu_memory;
    uint32_t ratio = static_cast<uint32_t>(drive->drive->clock_frequency) * drive_sync_factor;
    for (uint32_t i = 0; i < DRIVE_CLK_TABLE_SIZE; i++) {
        // A 16.16 product split into whole cycles and fraction. With a ratio of 0x18000, i = 3
        // gives 0x48000: 4 cycles and 0x8000 left over. At i = 4096 it fits in 32 bits while the
        // ratio is below 0x100000.
        uint32_t p = i * ratio;
        mem->clk_conv[i] = p >> 16;
        mem->clk_frac[i] = p & 0xffff;
    }
}

void drivecpu_set_1mhz_2mhz(int flag, DriveContext *drive)
{
    if (!drive_init_was_called) {
        return;
    }
    DriveState *ds = drive->drive;
    // The disk is first brought up to now at the old speed, before the rotation is set up for the
    // new one.
    if (ds->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_disk(ds);
    }
    rotation_init(flag ? 1 : 0, static_cast<unsigned int>(drive->unit));
    ds->clock_frequency = flag ? 2 : 1;
    // The tables contain clock_frequency as a factor, so they have to be rebuilt once it has
    // changed.
    drivecpu_set_clk_ratio(drive);
}

void drivecpu_prevent_clk_overflow_all(uint32_t amount)
{
    for (DriveContext *drive : drive_context) {
        if (!drive || !drive->cpu || !drive->cpu->clk_guard) {
            continue;
        }
        DriveCpuContext *cpu = drive->cpu;
        if (amount) {
            if (drive->enabled) {
                // Subtracting from a smaller last_clk would wrap to a huge value, so the drive
                // catches up first. With amount 1000, last_clk 900 and maincpu_clk 50 it runs to
                // 1050, and the subtraction leaves 50.
                if (cpu->last_clk < amount) {
                    drivecpu_execute_all(maincpu_clk + amount);
                }
                cpu->last_clk -= amount;
            } else {
                cpu->last_clk = maincpu_clk;
            }
        }
        // This guards the drive's own clock, which is separate from the main one, so it is called
        // even when amount is 0.
        clock_guard_prevent_overflow(cpu->clk_guard);
    }
}

MonitorInterface *drivecpu_monitor_interface_get(int drive)
{
    if (drive < 0 || drive >= DRIVE_NUM || !drive_context[drive] || !drive_context[drive]->cpu) {
        return nullptr;
    }
    return drive_context[drive]->cpu->monitor_interface;
}

// --- snapshot

static constexpr uint8_t DRIVECPU_SNAP_MAJOR = 1;
static constexpr uint8_t DRIVECPU_SNAP_MINOR = 1;

// The size fixes how many RAM bytes the module holds, so writer and reader must see the same drive
// type. An unknown type gives 0 and the RAM is left out.
static uint32_t snapshot_ram_size(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_2031:
        return 0x800;
    case DRIVE_TYPE_1581:
        return 0x2000;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0x1100;
    default:
        return 0;
    }
}

int drivecpu_snapshot_write_module(DriveContext *drive, Snapshot *s)
{
    DriveCpuContext *cpu = drive->cpu;
    SnapshotModule *m = snapshot_module_create(s, cpu->snap_module_name, DRIVECPU_SNAP_MAJOR, DRIVECPU_SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const CpuRegs6502 &r = cpu->regs;
    const uint32_t ram = snapshot_ram_size(drive->type);
    // The order of these writes is the file layout and must match the reader's. The first failure
    // ends the chain, and the module is closed before -1 is returned.
    if (snapshot_module_write_dword(m, *drive->clk) < 0 || snapshot_module_write_byte(m, r.a) < 0
        || snapshot_module_write_byte(m, r.x) < 0 || snapshot_module_write_byte(m, r.y) < 0
        || snapshot_module_write_byte(m, r.sp) < 0 || snapshot_module_write_word(m, static_cast<uint16_t>(r.pc)) < 0
        || snapshot_module_write_byte(m, cpu6502_compose_status(r)) < 0
        || snapshot_module_write_dword(m, cpu->last_opcode_info) < 0
        || snapshot_module_write_dword(m, cpu->last_clk) < 0 || snapshot_module_write_dword(m, cpu->cycle_accum) < 0
        || snapshot_module_write_dword(m, cpu->last_exc_cycles) < 0
        || interrupt_snapshot_write_clocks(cpu->int_status, m) < 0
        || (ram && snapshot_module_write_byte_array(m, drive->cpu_memory->drive_ram, ram) < 0)
        || interrupt_snapshot_write_state(cpu->int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int drivecpu_snapshot_read_module(DriveContext *drive, Snapshot *s)
{
    DriveCpuContext *cpu = drive->cpu;
    uint8_t major = 0;
    uint8_t minor = 0;
    // every version is read with this layout
    SnapshotModule *m = snapshot_module_open(s, cpu->snap_module_name, &major, &minor);
    if (!m) {
        return -1;
    }
    // Done before the stored values are loaded, since it overwrites the clock, last_clk and the
    // overrun.
    drivecpu_reset(drive);
    uint32_t clk = 0;
    uint8_t a, x, y, sp, status;
    uint16_t pc;
    uint32_t opinfo, last_clk, accum, exc;
    // The values go into locals first, so a module that ends too early leaves no half-loaded
    // registers behind.
    if (snapshot_module_read_dword(m, &clk) < 0 || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0 || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0 || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0 || snapshot_module_read_dword(m, &opinfo) < 0
        || snapshot_module_read_dword(m, &last_clk) < 0 || snapshot_module_read_dword(m, &accum) < 0
        || snapshot_module_read_dword(m, &exc) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    *drive->clk = clk;
    cpu->regs.a = a;
    cpu->regs.x = x;
    cpu->regs.y = y;
    cpu->regs.sp = sp;
    cpu->regs.pc = pc;
    cpu6502_decompose_status(cpu->regs, status);
    cpu->last_opcode_info = opinfo;
    cpu->last_clk = last_clk;
    // a fraction of a drive cycle never reaches a whole one
    cpu->cycle_accum = accum & 0xffff;
    cpu->last_exc_cycles = exc;
    log_message(drive->drive->log, "RESET (For undump).");
    // Drops the reset that drivecpu_reset requested. Left pending, it would send the drive through
    // the reset vector instead of on from the restored PC. The saved interrupt data is read after
    // this, so it is not wiped.
    interrupt_status_reset(cpu->int_status);
    machine_drive_reset(drive);
    const uint32_t ram = snapshot_ram_size(drive->type);
    if (interrupt_snapshot_read_clocks(cpu->int_status, m) < 0
        || (ram && snapshot_module_read_byte_array(m, drive->cpu_memory->drive_ram, ram) < 0)) {
        snapshot_module_close(m);
        return -1;
    }
    // Needs the restored PC, so it cannot be left to the reset above.
    drivecpu_set_bank_base(drive);
    if (interrupt_snapshot_read_state(cpu->int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}
