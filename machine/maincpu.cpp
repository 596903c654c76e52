/*
 * The 8502 main CPU: the interpreter loop around the shared 6502 core, the
 * reset, the interrupt due tests and the "MAINCPU" snapshot module.
 *
 * --- state         globals, the fast-fetch window
 * --- traits        the 8502's clock, memory and hooks for the core; the loop's
 *                   own, with the clock in a register and RAM without calls
 * --- rare paths    BRK and the KERNAL traps, JAM, pending requests
 * --- loop          one pass: alarms, requests, alarms, scaling, fetch, execute
 * --- set-up        interrupt status, monitor record, reset, due tests
 * --- snapshot      "MAINCPU"
 */
#include "machine/maincpu.h"

#include <cstdint>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "machine/6502core.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "monitor/monitor.h"
#include "video/vicii.h"
#include "z80/z80.h"

#define MAINCPU_NOINLINE __attribute__((noinline))
// The loop's functions: out of line, and (GCC) without the SLP vectorizer,
// which would pack the register block into vectors carried round the loop.
#if defined(__clang__)
#define MAINCPU_LOOP __attribute__((noinline))
#else
#define MAINCPU_LOOP __attribute__((noinline, optimize("no-tree-slp-vectorize")))
#endif

static_assert(OPINFO_DELAYS_INTERRUPT == INTERRUPT_OPINFO_DELAYS_INTERRUPT);
static_assert(OPINFO_DELAYS_INTERRUPT == CPU6502_OPINFO_DELAYS_INTERRUPT);
static_assert(OPINFO_SETS_I == CPU6502_OPINFO_SETS_I);
static_assert(OPINFO_CLEARS_I == CPU6502_OPINFO_CLEARS_I);

// --- state

uint32_t maincpu_clk;
CpuRegs6502 maincpu_regs;
InterruptStatus *main_interrupt_status;
MonitorInterface *maincpu_monitor_interface;
uint32_t maincpu_last_opcode_info;
int maincpu_rmw_flag;
uint32_t maincpu_last_jump_pc;

// The fast-fetch window: fetch_base + PC is the opcode while PC is below
// fetch_limit (signed). The memory map rewrites both through the pointers
// it was handed when a store changes the configuration.
static uint8_t *fetch_base;
static int32_t fetch_limit = -1;

static MaincpuJamQuery jam_query = machine_jam_query;

static const char MAINCPU_SNAP_MODULE_NAME[] = "MAINCPU";
static constexpr uint8_t MAINCPU_SNAP_MAJOR = 1;
static constexpr uint8_t MAINCPU_SNAP_MINOR = 1;

// The opcode the KERNAL traps put over a routine's entry.
static constexpr uint8_t BRK_OPCODE = 0x00;

// --- traits

uint8_t *maincpu_page_base(uint32_t address)
{
    // no direct memory past $FFFF: the guard page's base is null
    if (address > 0xffff) {
        return nullptr;
    }
    uint8_t *entry = c128mem_base_tab_ptr[address >> 8];
    if (!entry) {
        return nullptr;
    }
    // integer arithmetic: the result points before the host block
    return reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(entry) - (address & 0xff00));
}

static CPU6502_INLINE void set_fetch_window(uint32_t pc)
{
    maincpu_last_jump_pc = pc;
    fetch_base = maincpu_page_base(pc);
    fetch_limit = c128mem_limit_tab_ptr[pc >> 8];
}

// The rare paths get and give back the registers in this block: a copy
// passed by value, packed into host registers, makes the compiler keep the
// loop's own registers packed as well.
static CpuRegs6502 slow_regs;

// Field by field: a copy of the whole block would make them one packed word.
static CPU6502_INLINE void regs_copy(CpuRegs6502 &to, const CpuRegs6502 &from)
{
    to.pc = from.pc;
    to.a = from.a;
    to.x = from.x;
    to.y = from.y;
    to.sp = from.sp;
    to.p = from.p;
    to.n_source = from.n_source;
    to.z_source = from.z_source;
}

static void maincpu_brk_slow(uint32_t *result);
static void maincpu_jam_slow(void);
static uint32_t maincpu_brk_vector_slow(void);

namespace {

struct MainCpuTraits {
    static constexpr bool HAS_V_HOOKS = false;

    CPU6502_INLINE void clk_add(uint32_t n) { maincpu_clk += n; }
    CPU6502_INLINE uint32_t &opinfo() { return maincpu_last_opcode_info; }
    CPU6502_INLINE void set_rmw(int on) { maincpu_rmw_flag = on; }

    CPU6502_INLINE uint8_t read(uint32_t addr)
    {
        return c128mem_read_tab_ptr[addr >> 8](static_cast<uint16_t>(addr));
    }
    CPU6502_INLINE void store(uint32_t addr, uint8_t value)
    {
        c128mem_store_tab_ptr[addr >> 8](static_cast<uint16_t>(addr), value);
    }
    CPU6502_INLINE uint8_t zero_read(uint32_t addr) { return c128mem_zero_read(static_cast<uint16_t>(addr)); }
    CPU6502_INLINE void zero_store(uint32_t addr, uint8_t value)
    {
        c128mem_zero_store(static_cast<uint16_t>(addr), value);
    }
    CPU6502_INLINE uint8_t *stack_page() { return c128mem_stack_page; }

    // A jump within the page of the last one keeps its window: the memory
    // tables refresh the window of that page whenever they change.
    CPU6502_INLINE void jump(CpuRegs6502 &r, uint32_t pc)
    {
        r.pc = pc;
        if ((pc ^ maincpu_last_jump_pc) & ~0xffu) {
            set_fetch_window(pc);
        }
    }

    // Out of line, with the registers through slow_regs.
    CPU6502_INLINE int brk(CpuRegs6502 &r, uint32_t *replacement)
    {
        uint32_t result;
        regs_copy(slow_regs, r);
        maincpu_brk_slow(&result);
        regs_copy(r, slow_regs);
        if (result == 0xffffffffu) {
            return CPU6502_BRK_REAL;
        }
        if (result == 0) {
            return CPU6502_BRK_DONE;
        }
        *replacement = result;
        return CPU6502_BRK_REPLACE;
    }

    CPU6502_INLINE uint32_t brk_vector() { return maincpu_brk_vector_slow(); }

    CPU6502_INLINE void jam(CpuRegs6502 &r)
    {
        regs_copy(slow_regs, r);
        maincpu_jam_slow();
        regs_copy(r, slow_regs);
    }

    CPU6502_INLINE void v_test(CpuRegs6502 &) {}
    CPU6502_INLINE void v_clear(CpuRegs6502 &) {}
};

// The clock at which the program's loop leaves its one-compare pass for the
// full one: the earliest alarm, or 0 (at once) while a request is pending,
// the machine runs at 2 MHz or the last instruction's stolen-cycle runs are
// still recorded. Only a chip's page function or a pass's own slow steps
// change what it is made of.
static CPU6502_INLINE uint32_t loop_stop_clk(void)
{
    uint32_t now = main_interrupt_status->pending | main_interrupt_status->num_dma_entries
                   | static_cast<uint32_t>(vicii_fast_mode);
    return now ? 0 : main_alarm_context->next_clk;
}

// The loop's own traits. Within an instruction the clock is counted in clk,
// which the compiler keeps in a host register; it goes to maincpu_clk before
// any call that may read or move it (a chip's page function, BRK, JAM) and
// comes back after it. A page of the current RAM bank and the zero page past
// the processor port ($00, $01) are read and written here, without the call;
// every other page (ROM, I/O, common RAM, the monitor's watch functions)
// through its function. With STOP, each return from a call also takes the
// stop clock anew.
static uint32_t loop_stop;

template <bool STOP> struct LoopTraits : MainCpuTraits {
    uint32_t clk;

    CPU6502_INLINE void clk_add(uint32_t n) { clk += n; }
    CPU6502_INLINE void clk_out() { maincpu_clk = clk; }
    CPU6502_INLINE void clk_in()
    {
        clk = maincpu_clk;
        if constexpr (STOP) {
            loop_stop = loop_stop_clk();
        }
    }

    CPU6502_INLINE uint8_t read(uint32_t addr)
    {
        MemReadFunc f = c128mem_read_tab_ptr[addr >> 8];
        if (f == c128mem_ram_read) {
            return c128mem_ram_bank[addr & 0xffff];
        }
        clk_out();
        uint8_t value = f(static_cast<uint16_t>(addr));
        clk_in();
        return value;
    }
    CPU6502_INLINE void store(uint32_t addr, uint8_t value)
    {
        MemStoreFunc f = c128mem_store_tab_ptr[addr >> 8];
        if (f == c128mem_ram_store) {
            c128mem_ram_bank[addr & 0xffff] = value;
            return;
        }
        clk_out();
        f(static_cast<uint16_t>(addr), value);
        clk_in();
    }
    CPU6502_INLINE uint8_t zero_read(uint32_t addr)
    {
        if (addr > 1) {
            return c128mem_zero_page[addr];
        }
        clk_out();
        uint8_t value = c128mem_zero_read(static_cast<uint16_t>(addr));
        clk_in();
        return value;
    }
    CPU6502_INLINE void zero_store(uint32_t addr, uint8_t value)
    {
        if (addr > 1) {
            c128mem_zero_page[addr] = value;
            return;
        }
        clk_out();
        c128mem_zero_store(static_cast<uint16_t>(addr), value);
        clk_in();
    }

    CPU6502_INLINE int brk(CpuRegs6502 &r, uint32_t *replacement)
    {
        clk_out();
        int how = MainCpuTraits::brk(r, replacement);
        clk_in();
        return how;
    }
    CPU6502_INLINE uint32_t brk_vector()
    {
        clk_out();
        uint32_t vector = MainCpuTraits::brk_vector();
        clk_in();
        return vector;
    }
    CPU6502_INLINE void jam(CpuRegs6502 &r)
    {
        clk_out();
        MainCpuTraits::jam(r);
        clk_in();
    }
};

} // namespace

static inline void regs_export(const CpuRegs6502 &r) { maincpu_regs = r; }

// Importing also jumps to the imported PC: the caller may have moved it.
static inline CpuRegs6502 regs_import(void)
{
    CpuRegs6502 r = maincpu_regs;
    r.pc &= 0xffff;
    set_fetch_window(r.pc);
    return r;
}

// --- rare paths

// BRK: 7 cycles, then a KERNAL trap when one covers this address. *result:
// all ones for a real BRK, 0 when a trap handled it, else the three ROM
// bytes to run in its place.
static CpuRegs6502 brk_trap(CpuRegs6502 r, uint32_t *result)
{
    *result = 0xffffffffu;
    maincpu_clk += 7;
    regs_export(r);
    if (!c128mem_trap_area_mapped(static_cast<uint16_t>(r.pc))) {
        return r;
    }
    int trap = traps_handler();
    if (trap < 0) {
        return r;
    }
    if (trap == 0) {
        *result = 0;
        return regs_import();
    }
    uint32_t bytes = static_cast<uint32_t>(trap) & 0xffffff;
    r = regs_import();
    if ((bytes & 0xff) == BRK_OPCODE) {
        // the covered instruction is a BRK itself: run it as one, once,
        // instead of asking the trap again for ever
        return r;
    }
    maincpu_clk -= 7;
    maincpu_last_opcode_info = bytes & 0xff;
    *result = bytes;
    return r;
}

// A real BRK after its pushes: the alarms due by its vector fetch run now
// (the next pass would run them first anyway), so that an NMI they raise in
// time takes the fetch over. The 7 cycles are counted; the low vector byte
// is read in cycle 5. A chip alarm that steals cycles moves the fetch along.
static MAINCPU_NOINLINE uint32_t maincpu_brk_vector_slow(void)
{
    AlarmContext *alarms = main_alarm_context;
    while (alarms->next_clk <= maincpu_clk - 2) {
        alarm_context_dispatch(alarms, maincpu_clk);
    }
    return cpu6502_brk_vector(main_interrupt_status, maincpu_clk - 2);
}

// The reset as a pass serves it: the Z80 runs first, then the 8502 starts
// at the reset vector of whatever configuration the Z80 left.
static CpuRegs6502 serve_reset(CpuRegs6502 r)
{
    MainCpuTraits t;
    interrupt_ack_reset(main_interrupt_status);
    maincpu_do_reset();
    uint32_t hi = t.read(0xfffd);
    uint32_t lo = t.read(0xfffc);
    t.jump(r, lo | (hi << 8));
    regs_export(r);
    if (!z80_loop(main_interrupt_status, main_alarm_context)) {
        // stopped at a loop end: the bus stays the Z80's until it goes on
        interrupt_request_cpu_switch(main_interrupt_status);
        z80_loop_owe_reset_vector();
        return regs_import();
    }
    interrupt_ack_cpu_switch(main_interrupt_status);
    r = regs_import();
    hi = t.read(0xfffd);
    lo = t.read(0xfffc);
    t.jump(r, lo | (hi << 8));
    return r;
}

static CpuRegs6502 jam_query_user(CpuRegs6502 r)
{
    regs_export(r);
    switch (jam_query("   Main CPU: JAM at $%04X   ", static_cast<unsigned int>(r.pc & 0xffff))) {
    case JAM_RESET:
        // on the spot: neither recorded as an event nor sent to a peer
        return serve_reset(r);
    case JAM_HARD_RESET:
        c128mem_powerup();
        return serve_reset(r);
    case JAM_MONITOR:
        mon_trap_memspace = MON_MEMSPACE_COMPUTER;
        mon_enter();
        return regs_import();
    default:
        // PC stays on the JAM opcode: the next pass asks again
        maincpu_clk += 1;
        return r;
    }
}

static CpuRegs6502 serve_monitor(CpuRegs6502 r)
{
    mon_trap_memspace = MON_MEMSPACE_COMPUTER;
    if (mon_take_register_changed(MON_MEMSPACE_COMPUTER)) {
        r = regs_import();
    }
    int mask = mon_mask[MON_MEMSPACE_COMPUTER];
    if (mask == 0) {
        return r;
    }
    regs_export(r);
    if (mask & MON_MASK_BREAKPOINTS) {
        if (mon_checkpoints_hit(MON_MEMSPACE_COMPUTER, static_cast<uint16_t>(r.pc),
                                mon_exec_checkpoints[MON_MEMSPACE_COMPUTER])) {
            mon_enter();
        }
        r = regs_import();
    }
    if (mask & MON_MASK_STEP) {
        mon_step_tick(static_cast<uint16_t>(r.pc));
        r = regs_import();
    }
    if (mask & MON_MASK_WATCHPOINTS) {
        mon_watch_check(static_cast<uint16_t>(r.pc));
        r = regs_import();
    }
    return r;
}

static void note_interrupt_for_monitor(void)
{
    if (mon_mask[MON_MEMSPACE_COMPUTER] & MON_MASK_STEP) {
        mon_step_note_interrupt();
    }
}

// Step 2 of a pass: the requests of the pending word as it was read; a bit
// set meanwhile waits for the next pass, except a reset asked by a trap.
static CpuRegs6502 serve_pending(CpuRegs6502 r, uint32_t pending)
{
    MainCpuTraits t;
    InterruptStatus *status = main_interrupt_status;

    bool nmi_taken = false;
    if ((pending & IK_NMI) && maincpu_nmi_due(status, maincpu_clk)) {
        note_interrupt_for_monitor();
        status->pending &= ~static_cast<uint32_t>(IK_NMI);
        if (status->nmi_hook) {
            status->nmi_hook();
        }
        cpu6502_take_interrupt(t, r, 0xfffa);
        nmi_taken = true;
    }
    // IRQ follows the line: the pending bit is never cleared here
    if (!nmi_taken && (pending & IK_IRQ)
        && (!(r.p & CPU6502_P_I) || (maincpu_last_opcode_info & OPINFO_SETS_I))
        && maincpu_irq_due(status, maincpu_clk)) {
        note_interrupt_for_monitor();
        cpu6502_take_interrupt(t, r, 0xfffe);
    }

    if (pending & IK_TRAP) {
        regs_export(r);
        interrupt_ack_trap(status, static_cast<uint16_t>(r.pc));
        r = regs_import();
        if (status->pending & IK_RESET) {
            pending |= IK_RESET;
        }
    }
    if (pending & IK_RESET) {
        r = serve_reset(r);
    }
    if (pending & IK_MONITOR) {
        r = serve_monitor(r);
    }
    // a reset served above ran the Z80 and took the switch already
    if ((pending & IK_CPU_SWITCH) && (status->pending & IK_CPU_SWITCH)) {
        regs_export(r);
        if (z80_loop(status, main_alarm_context)) {
            interrupt_ack_cpu_switch(status);
        }
        r = regs_import();
    }
    return r;
}

static MAINCPU_NOINLINE void maincpu_brk_slow(uint32_t *result) { slow_regs = brk_trap(slow_regs, result); }
static MAINCPU_NOINLINE void maincpu_jam_slow(void) { slow_regs = jam_query_user(slow_regs); }
static MAINCPU_NOINLINE void maincpu_serve_pending(uint32_t pending)
{
    slow_regs = serve_pending(slow_regs, pending);
}

// The fetch through the read table, for regions without direct memory:
// byte k is read with the clock k higher, and the clock is put back.
static MAINCPU_NOINLINE uint32_t maincpu_fetch_slow(uint32_t pc)
{
    MainCpuTraits t;
    uint32_t opcode = t.read(pc);
    maincpu_clk += 1;
    uint32_t op1 = t.read(cpu6502_wrap_past_guard(pc + 1));
    uint32_t op2 = 0;
    if (cpu6502_has_abs_operand(opcode)) {
        maincpu_clk += 1;
        op2 = t.read(cpu6502_wrap_past_guard(pc + 2));
        maincpu_clk -= 1;
    }
    maincpu_clk -= 1;
    return opcode | (op1 << 8) | (op2 << 16);
}

// --- loop

static CPU6502_INLINE void run_due_alarms(AlarmContext *alarms)
{
    while (maincpu_clk >= alarms->next_clk) {
        alarm_context_dispatch(alarms, maincpu_clk);
    }
}

// One pass's fetch and instruction.
template <class T> static CPU6502_INLINE void fetch_and_execute(T &t, CpuRegs6502 &r)
{
    uint32_t opcode;
    uint32_t op1;
    uint32_t op2;
    if (static_cast<int32_t>(r.pc) < fetch_limit) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(fetch_base) + r.pc);
        opcode = p[0];
        op1 = p[1];
        op2 = p[2];
    } else {
        // straight-line code past the guard page goes on where the real
        // CPU's 16-bit PC is; PC went down, so the window of the last jump
        // no longer fits it
        if (r.pc > CPU6502_GUARD_END) {
            t.jump(r, r.pc & 0xffff);
        }
        t.clk_out();
        uint32_t bytes = maincpu_fetch_slow(r.pc);
        t.clk_in();
        opcode = bytes & 0xff;
        op1 = (bytes >> 8) & 0xff;
        op2 = bytes >> 16;
    }
    maincpu_last_opcode_info = opcode;
    cpu6502_execute(t, r, opcode, op1, op2);
}

// A pass's steps before the fetch: alarms, requests, alarms, scaling. True
// when the loop is to end (the own loop only: a loop-end request, or the Z80
// keeping the bus); a bounded pass that hands the bus on without getting it
// back skips its instruction instead (*skip).
template <bool BOUNDED, class T>
static CPU6502_INLINE bool full_pass(T &t, CpuRegs6502 &r, AlarmContext *alarms, InterruptStatus *status,
                                     bool *skip)
{
    t.clk_out();
    run_due_alarms(alarms);
    uint32_t pending = status->pending;
    if (pending) {
        if constexpr (!BOUNDED) {
            if (pending & IK_LOOP_END) {
                status->pending &= ~static_cast<uint32_t>(IK_LOOP_END);
                // with the cycles the alarms stole
                t.clk_in();
                return true;
            }
        }
        regs_copy(slow_regs, r);
        maincpu_serve_pending(pending);
        regs_copy(r, slow_regs);
        if (__builtin_expect(z80_loop_suspended(), 0)) {
            // the Z80 stopped at the loop's end and keeps the bus
            t.clk_in();
            if constexpr (!BOUNDED) {
                status->pending &= ~static_cast<uint32_t>(IK_LOOP_END);
                return true;
            }
            *skip = true;
            return false;
        }
        // with nothing pending nothing ran since the first alarm step
        run_due_alarms(alarms);
    }
    vicii_scale_fast_mode_cycles();
    t.clk_in();
    return false;
}

// The registers come in and go out through slow_regs. The alarm context
// and the interrupt status stay for the machine's life.
//
// The bounded passes test the alarms, the pending word and the 2 MHz mode
// before every instruction and empty the stolen-cycle table after it.
static CPU6502_INLINE void run_bounded_passes(uint32_t count)
{
    LoopTraits<false> t;
    t.clk_in();
    AlarmContext *const alarms = main_alarm_context;
    InterruptStatus *const status = main_interrupt_status;
    CpuRegs6502 r;
    regs_copy(r, slow_regs);
    for (; count > 0; count--) {
        bool due = t.clk >= alarms->next_clk;
        if (__builtin_expect(due | (status->pending != 0) | (vicii_fast_mode != 0), 0)) {
            bool skip = false;
            full_pass<true>(t, r, alarms, status, &skip);
            if (skip) {
                continue;
            }
        } else {
            // at 1 MHz the scaling only notes the clock
            vicii_last_scaled_clk = t.clk;
        }
        fetch_and_execute(t, r);
        interrupt_clear_dma_entries(status);
    }
    t.clk_out();
    regs_copy(slow_regs, r);
}

// The program's own loop compares the clock with the stop clock alone, and
// empties the stolen-cycle table at the start of the next full pass
// instead: nothing reads it in between. Entries found at the start stay for
// the first instruction, whose full pass starts past the emptying.
static CPU6502_INLINE void run_own_loop(void)
{
    LoopTraits<true> t;
    t.clk_in();
    AlarmContext *const alarms = main_alarm_context;
    InterruptStatus *const status = main_interrupt_status;
    CpuRegs6502 r;
    regs_copy(r, slow_regs);
    bool unused_skip = false;
    bool end;
    if (status->num_dma_entries != 0) {
        end = full_pass<false>(t, r, alarms, status, &unused_skip);
    } else if (t.clk >= loop_stop) {
        interrupt_clear_dma_entries(status);
        end = full_pass<false>(t, r, alarms, status, &unused_skip);
    } else {
        vicii_last_scaled_clk = t.clk;
        end = false;
    }
    if (!end) {
        for (;;) {
            fetch_and_execute(t, r);
            // one test for the common pass: no alarm due, nothing pending,
            // 1 MHz, no stolen cycles recorded
            if (__builtin_expect(t.clk >= loop_stop, 0)) {
                interrupt_clear_dma_entries(status);
                if (full_pass<false>(t, r, alarms, status, &unused_skip)) {
                    break;
                }
            } else {
                // at 1 MHz the scaling only notes the clock
                vicii_last_scaled_clk = t.clk;
            }
        }
    }
    t.clk_out();
    regs_copy(slow_regs, r);
}

// The program's loop, one copy for the start and for the benches' re-entry;
// the registers in and out through slow_regs.
static MAINCPU_LOOP void run_until_end(void) { run_own_loop(); }

void maincpu_loop(void)
{
    CpuRegs6502 r = {};
    c128mem_set_cpu_fetch_ptrs(&fetch_base, &fetch_limit);
    // the first pass serves this before any fetch
    machine_trigger_reset(MACHINE_RESET_SOFT);
    slow_regs = r;
    run_until_end();
    regs_export(slow_regs);
}

void maincpu_loop_continue(void)
{
    c128mem_set_cpu_fetch_ptrs(&fetch_base, &fetch_limit);
    slow_regs = regs_import();
    run_until_end();
    regs_export(slow_regs);
}

void maincpu_request_loop_end(void) { main_interrupt_status->pending |= IK_LOOP_END; }

MAINCPU_LOOP void maincpu_run_passes(uint32_t count)
{
    c128mem_set_cpu_fetch_ptrs(&fetch_base, &fetch_limit);
    slow_regs = regs_import();
    run_bounded_passes(count);
    regs_export(slow_regs);
}

void maincpu_set_jam_query(MaincpuJamQuery query) { jam_query = query ? query : machine_jam_query; }

// --- set-up

InterruptStatus *maincpu_int_status_create(void)
{
    main_interrupt_status = interrupt_status_new();
    return main_interrupt_status;
}

void maincpu_int_status_init(void)
{
    interrupt_status_init(main_interrupt_status, &maincpu_last_opcode_info);
}

void maincpu_int_status_free(void)
{
    interrupt_status_destroy(main_interrupt_status);
    main_interrupt_status = nullptr;
}

// The monitor's bank functions take a context, which the computer needs not.
static uint8_t monitor_bank_read(int bank, uint16_t address, void *context)
{
    (void)context;
    return c128mem_bank_read(bank, address);
}

static uint8_t monitor_bank_peek(int bank, uint16_t address, void *context)
{
    (void)context;
    return c128mem_bank_peek(bank, address);
}

static void monitor_bank_write(int bank, uint16_t address, uint8_t value, void *context)
{
    (void)context;
    c128mem_bank_write(bank, address, value);
}

static MonitorIoArea *monitor_ioreg_list(void *context)
{
    (void)context;
    return c128mem_ioreg_list();
}

static void monitor_toggle_watchpoints(int on, void *context)
{
    (void)context;
    c128mem_toggle_watchpoints(on);
}

MonitorInterface *maincpu_monitor_interface_new(void)
{
    maincpu_int_status_init();
    MonitorInterface *mi = mon_interface_new();
    mi->cpu_regs = &maincpu_regs;
    mi->z80_cpu_regs = &z80_regs;
    mi->int_status = main_interrupt_status;
    mi->clk = &maincpu_clk;
    mi->current_bank = 0;
    mi->mem_bank_list = c128mem_bank_list;
    mi->mem_bank_from_name = c128mem_bank_from_name;
    mi->mem_bank_read = monitor_bank_read;
    mi->mem_bank_peek = monitor_bank_peek;
    mi->mem_bank_write = monitor_bank_write;
    mi->mem_ioreg_list_get = monitor_ioreg_list;
    mi->toggle_watchpoints = monitor_toggle_watchpoints;
    mi->pc_changed = nullptr;
    mi->get_line_cycle = machine_get_line_cycle;
    mi->context = nullptr;
    maincpu_monitor_interface = mi;
    return mi;
}

void maincpu_reset(void) { maincpu_do_reset(); }

void maincpu_do_reset(void)
{
    InterruptStatus *status = main_interrupt_status;
    // a reset must not take the machine out of the monitor's hooks
    bool monitor = status && (status->pending & IK_MONITOR);
    interrupt_status_reset(status);
    if (monitor) {
        interrupt_request_monitor(status);
    }
    maincpu_clk = 6;
    machine_after_cpu_reset();
}

// An interrupt line that went active at clock c is taken from c + 2 on, or
// c + 3 after a branch taken within its page.
static inline uint32_t interrupt_delay(uint32_t opinfo)
{
    return (opinfo & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
}

static inline uint32_t last_opcode_info(const InterruptStatus *status)
{
    return status->last_opcode_info ? *status->last_opcode_info : 0;
}

int maincpu_nmi_due(const InterruptStatus *status, uint32_t clock)
{
    return clock >= status->nmi_clk + interrupt_delay(last_opcode_info(status));
}

int maincpu_irq_due(const InterruptStatus *status, uint32_t clock)
{
    uint32_t opinfo = last_opcode_info(status);
    if (opinfo & OPINFO_CLEARS_I) {
        return 0;
    }
    return clock >= status->irq_clk + interrupt_delay(opinfo);
}

// --- snapshot

int maincpu_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, MAINCPU_SNAP_MODULE_NAME, MAINCPU_SNAP_MAJOR,
                                               MAINCPU_SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const CpuRegs6502 &r = maincpu_regs;
    if (snapshot_module_write_dword(m, maincpu_clk) < 0 || snapshot_module_write_byte(m, r.a) < 0
        || snapshot_module_write_byte(m, r.x) < 0 || snapshot_module_write_byte(m, r.y) < 0
        || snapshot_module_write_byte(m, r.sp) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(r.pc)) < 0
        || snapshot_module_write_byte(m, cpu6502_compose_status(r)) < 0
        || snapshot_module_write_dword(m, maincpu_last_opcode_info) < 0
        || interrupt_snapshot_write_clocks(main_interrupt_status, m) < 0
        || interrupt_snapshot_write_state(main_interrupt_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int maincpu_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    // every version is read with this layout
    SnapshotModule *m = snapshot_module_open(s, MAINCPU_SNAP_MODULE_NAME, &major, &minor);
    if (!m) {
        return -1;
    }
    maincpu_rmw_flag = 0;

    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t sp;
    uint16_t pc;
    uint8_t status;
    if (snapshot_module_read_dword(m, &maincpu_clk) < 0 || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0 || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0 || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0
        || snapshot_module_read_dword(m, &maincpu_last_opcode_info) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    maincpu_regs.a = a;
    maincpu_regs.x = x;
    maincpu_regs.y = y;
    maincpu_regs.sp = sp;
    maincpu_regs.pc = pc;
    cpu6502_decompose_status(maincpu_regs, status);

    if (interrupt_snapshot_read_clocks(main_interrupt_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    interrupt_snapshot_read_state(main_interrupt_status, m);
    return snapshot_module_close(m);
}
