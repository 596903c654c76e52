/*
 * The machine's Z80: the loop that runs inside the 8502 loop's call on the
 * main clock. Each pass runs due alarms, serves IRQ, traps, reset and the
 * monitor (never NMI), divides the T-states since the last pass by the
 * VIC-IIe's clock stretch (the remainder carried), then runs one
 * instruction through the active Z80 memory tables: RAM read and written
 * and the BIOS read directly, every other page through its function.
 */
#include "z80/z80.h"

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "monitor/monitor.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "z80/z80mem.h"

CpuRegsZ80 z80_regs;
uint32_t z80_last_opcode_info;
uint32_t z80_alarm_step_clk;

static Z80State live;
static int exit_flag;
// Left at a loop-end request with the bus still the Z80's: the next call
// goes on where it stopped, with the reset it served meanwhile.
static bool suspended;
static bool suspended_reset;
static void (*run_hook)(void);

// The stretch state shared with the 8502 loop's fast-mode scaling.
static uint32_t &stretch_last_clk = vicii_last_scaled_clk;

namespace {

// Every access through the page functions, the clock in maincpu_clk: what
// the loop's direct paths must match (selected by the tests that compare).
struct PageTraits {
    Z80_INLINE void clk_add(uint32_t n) { maincpu_clk += n; }
    Z80_INLINE void clk_out() {}
    Z80_INLINE void clk_in() {}
    Z80_INLINE uint32_t now() { return maincpu_clk; }
    Z80_INLINE void set_now(uint32_t clk) { maincpu_clk = clk; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(maincpu_clk); }
    Z80_INLINE uint32_t &opinfo() { return z80_last_opcode_info; }
    Z80_INLINE uint8_t read(uint32_t addr) { return z80mem_read(addr); }
    Z80_INLINE void store(uint32_t addr, uint8_t value) { z80mem_store(addr, value); }
    Z80_INLINE uint8_t in(uint32_t port) { return z80mem_io_read(port); }
    Z80_INLINE void out(uint32_t port, uint8_t value) { z80mem_io_store(port, value); }
};

// The loop's own traits: the clock in a local that goes to maincpu_clk
// before every call that may read or move it and comes back after it; the
// pages of the current RAM bank and the BIOS read and written here,
// without the call.
struct LoopTraits {
    uint32_t clk;

    Z80_INLINE void clk_add(uint32_t n) { clk += n; }
    Z80_INLINE void clk_out() { maincpu_clk = clk; }
    Z80_INLINE void clk_in() { clk = maincpu_clk; }
    Z80_INLINE uint32_t now() { return clk; }
    Z80_INLINE void set_now(uint32_t c) { clk = c; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(clk); }
    Z80_INLINE uint32_t &opinfo() { return z80_last_opcode_info; }
    Z80_INLINE uint8_t read(uint32_t addr)
    {
        uint8_t value;
        if (z80mem_read_direct(addr, &value)) {
            return value;
        }
        clk_out();
        value = z80mem_read_tab[addr >> 8](static_cast<uint16_t>(addr));
        clk_in();
        return value;
    }
    Z80_INLINE void store(uint32_t addr, uint8_t value)
    {
        if (z80mem_store_direct(addr, value)) {
            return;
        }
        clk_out();
        z80mem_store_tab[addr >> 8](static_cast<uint16_t>(addr), value);
        clk_in();
    }
    // All four bytes in one load where they lie in one page of RAM or the
    // BIOS; else byte by byte, in order, as the core reads them.
    Z80_INLINE uint32_t fetch4(uint32_t pc)
    {
        uint32_t word;
        if (z80mem_fetch4_direct(pc, &word)) {
            return word;
        }
        uint32_t b0 = read(pc);
        uint32_t b1 = read((pc + 1) & 0xffff);
        uint32_t b2 = read((pc + 2) & 0xffff);
        uint32_t b3 = read((pc + 3) & 0xffff);
        return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
    }
    Z80_INLINE uint8_t in(uint32_t port)
    {
        clk_out();
        uint8_t value = z80mem_io_read(port);
        clk_in();
        return value;
    }
    Z80_INLINE void out(uint32_t port, uint8_t value)
    {
        clk_out();
        z80mem_io_store(port, value);
        clk_in();
    }
};

} // namespace

static bool page_functions_only;

void z80_set_page_functions_only(bool on) { page_functions_only = on; }

Z80State *z80_live_state(void) { return &live; }

void z80_regs_import(void)
{
    const CpuRegsZ80 &r = z80_regs;
    live.a = static_cast<uint8_t>(r.af >> 8);
    live.f = static_cast<uint8_t>(r.af);
    live.b = static_cast<uint8_t>(r.bc >> 8);
    live.c = static_cast<uint8_t>(r.bc);
    live.d = static_cast<uint8_t>(r.de >> 8);
    live.e = static_cast<uint8_t>(r.de);
    live.h = static_cast<uint8_t>(r.hl >> 8);
    live.l = static_cast<uint8_t>(r.hl);
    live.ixh = static_cast<uint8_t>(r.ix >> 8);
    live.ixl = static_cast<uint8_t>(r.ix);
    live.iyh = static_cast<uint8_t>(r.iy >> 8);
    live.iyl = static_cast<uint8_t>(r.iy);
    live.sp = r.sp;
    if (live.pc != r.pc) {
        live.halt_len = 0; // moved off the HALT from outside
    }
    live.pc = r.pc;
    live.i = r.i;
    live.r = r.r;
    live.a2 = static_cast<uint8_t>(r.af2 >> 8);
    live.f2 = static_cast<uint8_t>(r.af2);
    live.b2 = static_cast<uint8_t>(r.bc2 >> 8);
    live.c2 = static_cast<uint8_t>(r.bc2);
    live.d2 = static_cast<uint8_t>(r.de2 >> 8);
    live.e2 = static_cast<uint8_t>(r.de2);
    live.h2 = static_cast<uint8_t>(r.hl2 >> 8);
    live.l2 = static_cast<uint8_t>(r.hl2);
}

static uint16_t pair(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

void z80_regs_export(void)
{
    CpuRegsZ80 &r = z80_regs;
    r.af = pair(live.a, live.f);
    r.bc = pair(live.b, live.c);
    r.de = pair(live.d, live.e);
    r.hl = pair(live.h, live.l);
    r.ix = pair(live.ixh, live.ixl);
    r.iy = pair(live.iyh, live.iyl);
    r.sp = live.sp;
    r.pc = live.pc;
    r.i = live.i;
    r.r = live.r;
    r.af2 = pair(live.a2, live.f2);
    r.bc2 = pair(live.b2, live.c2);
    r.de2 = pair(live.d2, live.e2);
    r.hl2 = pair(live.h2, live.l2);
}

void z80_reset(void)
{
    live.pc = 0;
    z80_regs.pc = 0;
    live.iff1 = 0;
    live.iff2 = 0;
    live.im = 0;
    live.halt_len = 0;
    suspended = false;
    suspended_reset = false;
}

void z80_return_to_8502(void) { exit_flag = 1; }

bool z80_loop_suspended(void) { return suspended; }

void z80_loop_owe_reset_vector(void) { suspended_reset = true; }

void z80_set_run_hook(void (*hook)(void)) { run_hook = hook; }

static Z80_INLINE void run_due_alarms(AlarmContext *alarms)
{
    while (maincpu_clk >= alarms->next_clk) {
        alarm_context_dispatch(alarms, maincpu_clk);
    }
}

static void serve_monitor(void)
{
    mon_trap_memspace = MON_MEMSPACE_COMPUTER;
    if (mon_take_register_changed(MON_MEMSPACE_COMPUTER)) {
        z80_regs_import();
    }
    int mask = mon_mask[MON_MEMSPACE_COMPUTER];
    if (mask == 0) {
        return;
    }
    z80_regs_export();
    // edits made in the monitor take effect before the next instruction
    if (mask & MON_MASK_BREAKPOINTS) {
        if (mon_checkpoints_hit(MON_MEMSPACE_COMPUTER, live.pc, mon_exec_checkpoints[MON_MEMSPACE_COMPUTER])) {
            mon_enter();
        }
        z80_regs_import();
    }
    if (mask & MON_MASK_STEP) {
        mon_step_tick(live.pc);
        z80_regs_import();
    }
    if (mask & MON_MASK_WATCHPOINTS) {
        mon_watch_check(live.pc);
        z80_regs_import();
    }
}

// The requests a pass serves beyond the alarms: an IRQ the Z80 takes, a
// trap, a reset, the monitor. NMI and the hand-over wait for the 8502.
static Z80_INLINE bool pending_to_serve(uint32_t pending)
{
    if (pending & (IK_TRAP | IK_RESET | IK_MONITOR)) {
        return true;
    }
    return (pending & IK_IRQ) && live.iff1 && !(z80_last_opcode_info & Z80_OPINFO_NO_IRQ);
}

// With maincpu_clk current; returns true when a reset was served.
template <class T> static bool serve_pending(InterruptStatus *status, AlarmContext *alarms, Z80Core<T> &core)
{
    bool reset_served = false;
    uint32_t pending = status->pending & 0xff;
    if ((pending & IK_IRQ) && live.iff1 && !(z80_last_opcode_info & Z80_OPINFO_NO_IRQ)) {
        if (mon_mask[MON_MEMSPACE_COMPUTER] & MON_MASK_STEP) {
            mon_step_note_interrupt();
        }
        core.t.clk_in();
        core.irq();
        core.t.clk_out();
    }
    if (pending & IK_TRAP) {
        z80_regs_export();
        interrupt_ack_trap(status, live.pc);
        z80_regs_import();
        if (status->pending & IK_RESET) {
            pending |= IK_RESET;
        }
    }
    if (pending & IK_RESET) {
        interrupt_ack_reset(status);
        maincpu_reset();
        // the machine reset resets the Z80 and restarts the clock scaling;
        // made sure of here, so that the clock cannot leap back from 6
        z80_reset();
        stretch_last_clk = maincpu_clk;
        z80_alarm_step_clk = maincpu_clk;
        vicii_scale_remainder = 0;
        z80_last_opcode_info = 0;
        reset_served = true;
    }
    if (pending & IK_MONITOR) {
        serve_monitor();
    }
    run_due_alarms(alarms);
    return reset_served;
}

// Returns false at a loop end, with *reset_served kept for the next call.
template <class T> static bool run(InterruptStatus *status, AlarmContext *alarms, bool *reset_served)
{
    T traits;
    Z80Core<T> core{live, traits};
    traits.clk_in();
    do {
        // one compare for the alarms while nothing the Z80 serves is
        // pending: NMI and the hand-over to it wait for the 8502
        if (traits.now() >= alarms->next_clk || (status->pending & ~(IK_NMI | IK_CPU_SWITCH))) {
            traits.clk_out();
            run_due_alarms(alarms);
            uint32_t pending = status->pending;
            if (pending) {
                // the loop's end is served as the 8502 loop serves it:
                // before the other requests, which wait for the next pass
                if (pending & IK_LOOP_END) {
                    return false;
                }
                // serving nothing would run the alarms just run
                if (pending_to_serve(pending)) {
                    *reset_served |= serve_pending(status, alarms, core);
                }
            }
            traits.clk_in();
        }
        uint32_t clk = traits.now();
        // the scaling may leave the clock below a step's; the alarms that
        // step ran stay run
        if (clk > z80_alarm_step_clk) {
            z80_alarm_step_clk = clk;
        }
        uint32_t stretch = vicii_clock_stretch;
        if (stretch == 2) {
            uint32_t cycles = vicii_scale_remainder + (clk - stretch_last_clk);
            clk = stretch_last_clk + (cycles >> 1);
            vicii_scale_remainder = cycles & 1;
        } else if (stretch > 1) {
            uint32_t cycles = vicii_scale_remainder + (clk - stretch_last_clk);
            clk = stretch_last_clk + cycles / stretch;
            vicii_scale_remainder = cycles % stretch;
        } else if (vicii_scale_remainder != 0) {
            // undivided: what was left of a stretch comes in whole
            clk += vicii_scale_remainder;
            vicii_scale_remainder = 0;
        }
        stretch_last_clk = clk;
        traits.set_now(clk);

        core.step();
        status->num_dma_entries = 0;
    } while (!exit_flag);
    traits.clk_out();
    return true;
}

bool z80_loop(InterruptStatus *status, AlarmContext *alarms)
{
    if (run_hook) {
        run_hook();
        return true;
    }
    if (!z80mem_tables_built()) {
        z80mem_initialize(); // a machine set up without the memory map's init
    }
    // no page of the Z80 map offers a direct-fetch window
    static uint8_t *fetch_base;
    static int32_t fetch_limit = -1;
    z80mem_set_fetch_ptrs(&fetch_base, &fetch_limit);
    // the VDC's accesses step its lines by the loop's alarm steps
    z80_alarm_step_clk = maincpu_clk;
    vdc_set_alarm_step_clock(&z80_alarm_step_clk);
    bool reset_served = suspended && suspended_reset;
    suspended = false;
    suspended_reset = false;
    z80_regs_import();
    exit_flag = 0;
    bool ran_out = page_functions_only ? run<PageTraits>(status, alarms, &reset_served)
                                       : run<LoopTraits>(status, alarms, &reset_served);
    if (!ran_out) {
        suspended = true;
        suspended_reset = reset_served;
        z80_regs_export();
        vdc_set_alarm_step_clock(nullptr);
        return false;
    }
    vdc_set_alarm_step_clock(nullptr);
    z80_regs_export();
    if (reset_served) {
        // the 8502 was reset while the Z80 ran: it starts at its reset
        // vector, as seen through the configuration the Z80 left
        uint32_t lo = c128mem_read(0xfffc);
        uint32_t hi = c128mem_read(0xfffd);
        maincpu_regs.pc = lo | (hi << 8);
    }
    return true;
}
