/*
 * The machine's Z80: the loop that runs inside the 8502 loop's call on the
 * main clock. Each pass runs due alarms, serves IRQ, traps, reset and the
 * monitor (never NMI), divides the T-states since the last pass by the
 * VIC-IIe's clock stretch (the remainder carried), then runs one
 * instruction through the active Z80 memory tables.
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

struct MachineTraits {
    Z80_INLINE void clk_add(uint32_t n) { maincpu_clk += n; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(maincpu_clk); }
    Z80_INLINE uint32_t &opinfo() { return z80_last_opcode_info; }
    Z80_INLINE uint8_t read(uint32_t addr) { return z80mem_read(addr); }
    Z80_INLINE void store(uint32_t addr, uint8_t value) { z80mem_store(addr, value); }
    Z80_INLINE uint8_t in(uint32_t port) { return z80mem_io_read(port); }
    Z80_INLINE void out(uint32_t port, uint8_t value) { z80mem_io_store(port, value); }
};

} // namespace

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

// Returns true when a reset was served.
static bool serve_pending(InterruptStatus *status, AlarmContext *alarms, Z80Core<MachineTraits> &core)
{
    bool reset_served = false;
    uint32_t pending = status->pending & 0xff;
    if ((pending & IK_IRQ) && live.iff1 && !(z80_last_opcode_info & Z80_OPINFO_NO_IRQ)) {
        if (mon_mask[MON_MEMSPACE_COMPUTER] & MON_MASK_STEP) {
            mon_step_note_interrupt();
        }
        core.irq();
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
    MachineTraits traits;
    Z80Core<MachineTraits> core{live, traits};
    // the VDC's accesses step its lines by the loop's alarm steps
    z80_alarm_step_clk = maincpu_clk;
    vdc_set_alarm_step_clock(&z80_alarm_step_clk);
    bool reset_served = suspended && suspended_reset;
    suspended = false;
    suspended_reset = false;
    z80_regs_import();
    exit_flag = 0;
    do {
        run_due_alarms(alarms);
        if (status->pending) {
            // the loop's end is served as the 8502 loop serves it: before
            // the other requests, which wait for the next pass
            if (status->pending & IK_LOOP_END) {
                suspended = true;
                suspended_reset = reset_served;
                z80_regs_export();
                vdc_set_alarm_step_clock(nullptr);
                return false;
            }
            reset_served |= serve_pending(status, alarms, core);
        }
        // the scaling may leave the clock below a step's; the alarms that
        // step ran stay run
        if (maincpu_clk > z80_alarm_step_clk) {
            z80_alarm_step_clk = maincpu_clk;
        }
        uint32_t stretch = vicii_clock_stretch ? vicii_clock_stretch : 1;
        uint32_t cycles = vicii_scale_remainder + (maincpu_clk - stretch_last_clk);
        maincpu_clk = stretch_last_clk + cycles / stretch;
        vicii_scale_remainder = cycles % stretch;
        stretch_last_clk = maincpu_clk;

        core.step();
        status->num_dma_entries = 0;
    } while (!exit_flag);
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
