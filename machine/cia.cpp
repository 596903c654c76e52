/*
 * MOS 6526 CIA: registers, interrupts, time of day, alarms and life cycle.
 *
 * --- interrupts         the delayed timer path and direct assertion
 * --- underflows         the two timers' underflow work, in clock order
 * --- port B outputs     PB6/PB7 from the timers
 * --- time of day
 * --- store
 * --- read and peek
 * --- inputs             FLAG and the serial input
 * --- alarms
 * --- life cycle
 * --- clock guard
 *
 * The timers' state is current only to their own clk. Anything that looks
 * at a timer first brings it up to the access clock, and the work an
 * underflow causes (interrupt flag, toggle, serial shift, a count pulse for
 * timer B) always happens at the underflow's own clock, whether its alarm
 * ran on time or the access found it due.
 */
#include "machine/cia.h"

#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"

static inline uint32_t owner_clock(const CiaContext *cia)
{
    return *cia->clk_ptr;
}

// The cycle before clock, not wrapping below 0.
static inline uint32_t cycle_before(uint32_t clock)
{
    return clock ? clock - 1 : 0;
}

// --- interrupts

static inline void assert_line(CiaContext *cia, uint32_t clock)
{
    cia->callbacks.set_int(cia, cia->irq_kind, clock);
    cia->irq_line = cia->irq_kind != CIA_IRQ_KIND_NONE ? 1 : 0;
}

// A timer underflow at clock (or a mask store, with the store's clock + 1):
// the line follows one cycle later, with bit 7. An ICR read in the very
// cycle returns the new flag without bit 7 and clears it, and the line never
// rises for it; a read in the cycle before returns the flags before the
// underflow and changes nothing of it. The same whichever CPU input the
// chip drives (it does not know).
static void check_irq(CiaContext *cia, uint32_t clock)
{
    if (cia->icr_read_clk == clock) {
        return;
    }
    if (!(cia->icr_flags & cia->regs[CIA_ICR] & 0x7f)) {
        return;
    }
    assert_line(cia, clock + 1);
    cia->icr_flags |= CIA_IM_SET;
}

static void run_due_underflows(CiaContext *cia, uint32_t clock);

// TOD alarm, FLAG and serial input: no delay. Underflows of earlier cycles
// come first, so that their line clocks stay their own.
static void assert_direct(CiaContext *cia, int bit)
{
    uint32_t now = owner_clock(cia);
    run_due_underflows(cia, cycle_before(now));
    cia->icr_flags |= bit;
    if (cia->regs[CIA_ICR] & bit) {
        cia->icr_flags |= CIA_IM_SET;
        assert_line(cia, now);
    }
}

void cia_set_int_line(CiaContext *cia, int value, uint32_t clock)
{
    if (cia->irq_kind == CIA_IRQ_KIND_NMI) {
        interrupt_set_nmi(cia->int_status, cia->int_source, value, clock);
    } else if (cia->irq_kind == CIA_IRQ_KIND_IRQ) {
        interrupt_set_irq(cia->int_status, cia->int_source, value, clock);
    }
}

void cia_restore_int_line(CiaContext *cia, int value)
{
    if (cia->irq_kind == CIA_IRQ_KIND_NMI) {
        interrupt_restore_nmi(cia->int_status, cia->int_source, value);
    } else if (cia->irq_kind == CIA_IRQ_KIND_IRQ) {
        interrupt_restore_irq(cia->int_status, cia->int_source, value);
    }
}

// --- underflows

static inline void ta_advance(CiaContext *cia, uint32_t clock)
{
    uint32_t n = ciat_update(&cia->ta, clock);
    if (n) {
        cia->icr_flags |= CIA_IM_TA;
        cia->ta_toggle = (cia->ta_toggle + static_cast<int>(n & 1)) & 1;
    }
}

static inline void tb_advance(CiaContext *cia, uint32_t clock)
{
    uint32_t n = ciat_update(&cia->tb, clock);
    if (n) {
        cia->icr_flags |= CIA_IM_TB;
        cia->tb_toggle = (cia->tb_toggle + static_cast<int>(n & 1)) & 1;
    }
}

static inline bool tb_counts_ta(const CiaContext *cia)
{
    return (cia->regs[CIA_CRB] & 0x41) == 0x41;
}

// Timer A underflows at u.
static void ta_underflow(CiaContext *cia, uint32_t u)
{
    ta_advance(cia, u);
    alarm_unset(cia->ta.alarm);
    cia->ta.alarm_clk = CIA_CLOCK_NONE;

    // The next underflow matters only to an interrupt not yet reported, the
    // PB6 output, the serial port or timer B counting underflows.
    uint8_t cra = cia->regs[CIA_CRA];
    if ((cra & 0x29) == 0x01 &&
        (((cia->regs[CIA_ICR] & CIA_IM_TA) && !(cia->icr_flags & CIA_IM_SET)) ||
         (cra & 0x42) || (cia->regs[CIA_CRB] & 0x40))) {
        ciat_set_alarm(&cia->ta);
    }

    if (cra & 0x40) {
        if (cia->sr_count != 0 && --cia->sr_count == 0) {
            cia->icr_flags |= CIA_IM_SDR;
            cia->callbacks.store_sdr(cia, cia->sr_shifter);
        }
        if (cia->sr_count == 0 && cia->sdr_pending) {
            cia->sdr_pending = 0;
            cia->sr_shifter = cia->regs[CIA_SDR];
            cia->sr_count = 14;
        }
    }

    if (tb_counts_ta(cia)) {
        cia_update_tb(cia, u);
        cia->tb.state |= CIAT_STEP;
        ciat_set_alarm(&cia->tb);
    }

    check_irq(cia, u);
}

// Timer B underflows at u. An ICR read in the cycle before loses the flag.
static void tb_underflow(CiaContext *cia, uint32_t u)
{
    uint32_t n = ciat_update(&cia->tb, u);
    if (n && cia->icr_read_clk != u - 1) {
        cia->icr_flags |= CIA_IM_TB;
        cia->tb_toggle = (cia->tb_toggle + static_cast<int>(n & 1)) & 1;
    }
    alarm_unset(cia->tb.alarm);
    cia->tb.alarm_clk = CIA_CLOCK_NONE;

    if ((cia->regs[CIA_CRB] & 0x69) == 0x01 && (cia->regs[CIA_ICR] & CIA_IM_TB)) {
        ciat_set_alarm(&cia->tb);
    }

    check_irq(cia, u);
}

// Every underflow of either timer whose alarm is due by clock, earliest
// first (timer A first at the same clock). Each handler moves its timer's
// alarm past its own clock, so this ends.
static void run_due_underflows(CiaContext *cia, uint32_t clock)
{
    for (;;) {
        uint32_t a = cia->ta.alarm_clk;
        uint32_t b = cia->tb.alarm_clk;
        if (a <= b) {
            if (a == CIA_CLOCK_NONE || a > clock) {
                return;
            }
            ta_underflow(cia, a);
        } else {
            if (b > clock) {
                return;
            }
            tb_underflow(cia, b);
        }
    }
}

void cia_update_ta(CiaContext *cia, uint32_t clock)
{
    run_due_underflows(cia, clock);
    ta_advance(cia, clock);
}

void cia_update_tb(CiaContext *cia, uint32_t clock)
{
    run_due_underflows(cia, clock);
    if (tb_counts_ta(cia)) {
        ta_advance(cia, clock);
    }
    tb_advance(cia, clock);
}

static inline void update_both(CiaContext *cia, uint32_t clock)
{
    cia_update_ta(cia, clock);
    cia_update_tb(cia, clock);
}

// --- port B outputs

static uint8_t timer_outputs(CiaContext *cia, uint8_t value, uint32_t clock)
{
    uint8_t cra = cia->regs[CIA_CRA];
    if (cra & 0x02) {
        cia_update_ta(cia, clock);
        int bit = (cra & 0x04) ? cia->ta_toggle : (cia->ta.state & CIAT_UNDERFLOW) != 0;
        value = static_cast<uint8_t>((value & 0xbf) | (bit ? 0x40 : 0));
    }
    uint8_t crb = cia->regs[CIA_CRB];
    if (crb & 0x02) {
        cia_update_tb(cia, clock);
        int bit = (crb & 0x04) ? cia->tb_toggle : (cia->tb.state & CIAT_UNDERFLOW) != 0;
        value = static_cast<uint8_t>((value & 0x7f) | (bit ? 0x80 : 0));
    }
    return value;
}

// --- time of day

static inline int bcd_value(uint8_t x)
{
    return (x >> 4) * 10 + (x & 0x0f);
}

static inline uint8_t bcd_byte(int v)
{
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Advances one BCD register modulo limit; true on the carry.
static bool bcd_tick(uint8_t *reg, int limit)
{
    int t = bcd_value(*reg) + 1;
    *reg = bcd_byte(t % limit);
    return t >= limit;
}

static void tod_check_alarm(CiaContext *cia)
{
    if (!cia->tod_stopped && std::memcmp(&cia->regs[CIA_TOD_TEN], cia->tod_alarm_time, 4) == 0) {
        assert_direct(cia, CIA_IM_TOD);
    }
}

static void tod_tick(CiaContext *cia)
{
    uint8_t *r = cia->regs;
    if (bcd_tick(&r[CIA_TOD_TEN], 10) && bcd_tick(&r[CIA_TOD_SEC], 60) &&
        bcd_tick(&r[CIA_TOD_MIN], 60)) {
        // hours run 1-12; 11 to 12 flips AM/PM, 12 goes on to 1
        uint8_t h = r[CIA_TOD_HR] & 0x1f;
        uint8_t pm = r[CIA_TOD_HR] & 0x80;
        if (h == 0x11) {
            pm ^= 0x80;
        }
        if (h == 0x12) {
            h = 0x01;
        } else {
            h = static_cast<uint8_t>(h + 1);
            if (h == 0x0a) {
                h = 0x10;
            }
        }
        r[CIA_TOD_HR] = static_cast<uint8_t>((h & 0x1f) | pm);
    }
    tod_check_alarm(cia);
}

static void tod_store(CiaContext *cia, int reg, uint8_t value)
{
    bool alarm = (cia->regs[CIA_CRB] & 0x80) != 0;
    if (reg == CIA_TOD_HR) {
        value &= 0x9f;
        // the chip flips AM/PM when the clock is set to 12
        if ((value & 0x1f) == 0x12 && !alarm) {
            value ^= 0x80;
        }
    }
    if (alarm) {
        cia->tod_alarm_time[reg - CIA_TOD_TEN] = value;
    } else {
        cia->regs[reg] = value;
        if (reg == CIA_TOD_TEN) {
            cia->tod_stopped = 0;
        } else if (reg == CIA_TOD_HR) {
            cia->tod_stopped = 1;
        }
    }
    tod_check_alarm(cia);
}

// Reading the hours latches all four until the tenths are read.
static uint8_t tod_read(CiaContext *cia, int reg)
{
    if (!cia->tod_latched) {
        std::memcpy(cia->tod_latch, &cia->regs[CIA_TOD_TEN], 4);
    }
    if (reg == CIA_TOD_TEN) {
        cia->tod_latched = 0;
    } else if (reg == CIA_TOD_HR) {
        cia->tod_latched = 1;
    }
    return cia->tod_latch[reg - CIA_TOD_TEN];
}

// --- store

static void do_store(CiaContext *cia, int reg, uint8_t value)
{
    const uint32_t now = owner_clock(cia);
    const uint32_t s = cycle_before(now);

    switch (reg) {
    case CIA_PRA:
    case CIA_DDRA: {
        cia->regs[reg] = value;
        uint8_t v = static_cast<uint8_t>(cia->regs[CIA_PRA] | ~cia->regs[CIA_DDRA]);
        if (v != cia->last_pa) {
            cia->callbacks.store_pa(cia, now, v);
            cia->last_pa = v;
        }
        break;
    }
    case CIA_PRB:
    case CIA_DDRB: {
        cia->regs[reg] = value;
        uint8_t v = static_cast<uint8_t>(cia->regs[CIA_PRB] | ~cia->regs[CIA_DDRB]);
        v = timer_outputs(cia, v, s);
        if (v != cia->last_pb) {
            cia->callbacks.store_pb(cia, now, v);
            cia->last_pb = v;
        }
        if (reg == CIA_PRB) {
            cia->callbacks.pulse_pc(cia, s);
        }
        break;
    }
    case CIA_TAL:
        cia_update_ta(cia, s);
        cia->ta.latch = static_cast<uint16_t>((cia->ta.latch & 0xff00) | value);
        if (cia->ta.state & CIAT_LOAD) {
            cia->ta.counter = static_cast<uint16_t>((cia->ta.counter & 0xff00) | value);
        }
        ciat_set_alarm(&cia->ta);
        break;
    case CIA_TAH:
        cia_update_ta(cia, s);
        cia->ta.latch = static_cast<uint16_t>((cia->ta.latch & 0x00ff) | (value << 8));
        if ((cia->ta.state & CIAT_LOAD) || !(cia->ta.state & CIAT_STARTED)) {
            cia->ta.counter = cia->ta.latch;
        }
        ciat_set_alarm(&cia->ta);
        break;
    case CIA_TBL:
        cia_update_tb(cia, s);
        cia->tb.latch = static_cast<uint16_t>((cia->tb.latch & 0xff00) | value);
        if (cia->tb.state & CIAT_LOAD) {
            cia->tb.counter = static_cast<uint16_t>((cia->tb.counter & 0xff00) | value);
        }
        ciat_set_alarm(&cia->tb);
        break;
    case CIA_TBH:
        cia_update_tb(cia, s);
        cia->tb.latch = static_cast<uint16_t>((cia->tb.latch & 0x00ff) | (value << 8));
        if ((cia->tb.state & CIAT_LOAD) || !(cia->tb.state & CIAT_STARTED)) {
            cia->tb.counter = cia->tb.latch;
        }
        ciat_set_alarm(&cia->tb);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        tod_store(cia, reg, value);
        break;
    case CIA_SDR:
        if (cia->regs[CIA_CRA] & 0x40) {
            // earlier underflows shift what was there before this store
            cia_update_ta(cia, s);
            cia->regs[CIA_SDR] = value;
            cia->sdr_pending = 1;
            ciat_set_alarm(&cia->ta);
        } else {
            cia->regs[CIA_SDR] = value;
        }
        break;
    case CIA_ICR:
        update_both(cia, s);
        if (value & 0x80) {
            cia->regs[CIA_ICR] |= value & 0x7f;
        } else {
            cia->regs[CIA_ICR] &= static_cast<uint8_t>(~(value & 0x7f));
        }
        if (cia->icr_flags & cia->regs[CIA_ICR] & 0x7f) {
            check_irq(cia, s + 1);
        }
        if (cia->regs[CIA_ICR] & CIA_IM_TA) {
            ciat_set_alarm(&cia->ta);
        }
        if (cia->regs[CIA_ICR] & CIA_IM_TB) {
            ciat_set_alarm(&cia->tb);
        }
        break;
    case CIA_CRA:
        cia_update_ta(cia, s);
        // starting the timer sets the toggle output high
        if ((value & 0x01) && !(cia->regs[CIA_CRA] & 0x01)) {
            cia->ta_toggle = 1;
        }
        cia->ta.state = static_cast<uint16_t>((cia->ta.state & 0xffc6) | (value & 0x19) |
                                              ((value & 0x20) ? 0 : CIAT_PHI2IN));
        ciat_set_alarm(&cia->ta);
        cia->regs[CIA_CRA] = value & 0xef;
        break;
    case CIA_CRB:
        update_both(cia, s);
        if ((value & 0x01) && !(cia->regs[CIA_CRB] & 0x01)) {
            cia->tb_toggle = 1;
        }
        if (value & 0x40) {
            // counting timer A underflows: bit 5 (CNT) does not matter
            ciat_set_alarm(&cia->ta);
            cia->tb.state = static_cast<uint16_t>((cia->tb.state & 0xffc6) | (value & 0x19));
        } else {
            cia->tb.state = static_cast<uint16_t>((cia->tb.state & 0xffc6) | (value & 0x19) |
                                                  ((value & 0x20) ? 0 : CIAT_PHI2IN));
        }
        ciat_set_alarm(&cia->tb);
        cia->regs[CIA_CRB] = value & 0xef;
        break;
    default:
        break;
    }
}

void cia_store(CiaContext *cia, uint16_t address, uint8_t value)
{
    if (cia->callbacks.pre_store) {
        cia->callbacks.pre_store(cia);
    }
    int reg = address & 0x0f;
    if (cia->rmw_flag_ptr && *cia->rmw_flag_ptr) {
        // a read-modify-write instruction writes the unchanged byte first
        (*cia->clk_ptr)--;
        do_store(cia, reg, cia->last_read);
        (*cia->clk_ptr)++;
    }
    do_store(cia, reg, value);
}

// --- read and peek

// The registers whose read has no side effect beyond the owner's hooks.
static uint8_t read_plain(CiaContext *cia, int reg, uint32_t clock)
{
    switch (reg) {
    case CIA_PRA:
        return cia->callbacks.read_pa(cia);
    case CIA_DDRA:
    case CIA_DDRB:
        return cia->regs[reg];
    case CIA_TAL:
        cia_update_ta(cia, clock);
        return static_cast<uint8_t>(cia->ta.counter & 0xff);
    case CIA_TAH:
        cia_update_ta(cia, clock);
        return static_cast<uint8_t>(cia->ta.counter >> 8);
    case CIA_TBL:
        cia_update_tb(cia, clock);
        return static_cast<uint8_t>(cia->tb.counter & 0xff);
    case CIA_TBH:
        cia_update_tb(cia, clock);
        return static_cast<uint8_t>(cia->tb.counter >> 8);
    case CIA_SDR:
        cia->callbacks.read_sdr_hook(cia);
        return cia->regs[CIA_SDR];
    case CIA_CRA:
        // a one-shot timer that stopped reads with bit 0 clear
        cia_update_ta(cia, clock);
        return static_cast<uint8_t>((cia->regs[CIA_CRA] & 0xfe) | (cia->ta.state & CIAT_STARTED));
    case CIA_CRB:
        cia_update_tb(cia, clock);
        return static_cast<uint8_t>((cia->regs[CIA_CRB] & 0xfe) | (cia->tb.state & CIAT_STARTED));
    default:
        return 0xff;
    }
}

uint8_t cia_read(CiaContext *cia, uint16_t address)
{
    if (cia->callbacks.pre_read) {
        cia->callbacks.pre_read(cia);
    }
    int reg = address & 0x0f;

    // several reads at one owner clock count as successive cycles
    uint32_t now = owner_clock(cia);
    uint32_t r;
    if (now <= cia->read_clk) {
        cia->read_offset++;
        r = cia->read_clk + cia->read_offset;
    } else {
        cia->read_clk = now;
        cia->read_offset = 0;
        r = now;
    }

    uint8_t v;
    switch (reg) {
    case CIA_PRB:
        v = cia->callbacks.read_pb(cia);
        cia->callbacks.pulse_pc(cia, r);
        v = timer_outputs(cia, v, r);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        v = tod_read(cia, reg);
        break;
    case CIA_ICR:
        // underflows before this cycle still see the previous read
        run_due_underflows(cia, cycle_before(r));
        cia->icr_read_clk = r;
        update_both(cia, r);
        cia->callbacks.read_icr_hook(cia);
        ciat_set_alarm(&cia->ta);
        ciat_set_alarm(&cia->tb);
        // the read clears the flags; the line drops one cycle later
        v = static_cast<uint8_t>(cia->icr_flags & 0xff);
        cia->icr_flags = 0;
        cia->callbacks.set_int(cia, 0, r + 1);
        cia->irq_line = 0;
        break;
    default:
        v = read_plain(cia, reg, r);
        break;
    }
    cia->last_read = v;
    return v;
}

uint8_t cia_peek(CiaContext *cia, uint16_t address)
{
    if (cia->callbacks.pre_peek) {
        cia->callbacks.pre_peek(cia);
    }
    int reg = address & 0x0f;
    uint32_t now = owner_clock(cia);

    switch (reg) {
    case CIA_PRB:
        return timer_outputs(cia, cia->callbacks.read_pb(cia), now);
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        if (!cia->tod_latched) {
            std::memcpy(cia->tod_latch, &cia->regs[CIA_TOD_TEN], 4);
        }
        return cia->regs[reg];
    case CIA_ICR:
        update_both(cia, now);
        ciat_set_alarm(&cia->ta);
        ciat_set_alarm(&cia->tb);
        return static_cast<uint8_t>(cia->icr_flags & 0xff);
    default:
        return read_plain(cia, reg, now);
    }
}

// --- inputs

void cia_set_flag(CiaContext *cia)
{
    assert_direct(cia, CIA_IM_FLG);
}

void cia_set_sdr(CiaContext *cia, uint8_t value)
{
    if (cia->regs[CIA_CRA] & 0x40) {
        return;
    }
    cia->regs[CIA_SDR] = value;
    assert_direct(cia, CIA_IM_SDR);
}

// --- alarms

// The alarm must not stay due at a clock its timer has passed, or the CPU
// loop would run it forever; it follows alarm_clk.
static void sync_alarm(CiaTimer *timer, uint32_t clock)
{
    const Alarm *alarm = timer->alarm;
    if (alarm->pending_index < 0) {
        return;
    }
    if (alarm->context->pending[alarm->pending_index].clk > clock) {
        return;
    }
    if (timer->alarm_clk == CIA_CLOCK_NONE || timer->alarm_clk <= clock) {
        alarm_unset(timer->alarm);
    } else {
        alarm_set(timer->alarm, timer->alarm_clk);
    }
}

void cia_ta_alarm_handler(uint32_t offset, void *data)
{
    auto *cia = static_cast<CiaContext *>(data);
    uint32_t u = owner_clock(cia) - offset;
    run_due_underflows(cia, u);
    sync_alarm(&cia->ta, u);
}

void cia_tb_alarm_handler(uint32_t offset, void *data)
{
    auto *cia = static_cast<CiaContext *>(data);
    uint32_t u = owner_clock(cia) - offset;
    run_due_underflows(cia, u);
    sync_alarm(&cia->tb, u);
}

void cia_tod_alarm_handler(uint32_t offset, void *data)
{
    (void)offset;
    auto *cia = static_cast<CiaContext *>(data);
    // the next tick counts from the clock this one is handled at
    uint32_t period = cia->tod_period > 0 ? static_cast<uint32_t>(cia->tod_period) : CIA_TOD_PERIOD;
    cia->tod_clk = owner_clock(cia) + period;
    alarm_set(cia->tod_alarm, cia->tod_clk);
    if (!cia->tod_stopped) {
        tod_tick(cia);
    }
}

// --- life cycle

static void nothing_clock_value(CiaContext *, uint32_t, uint8_t) {}
static void nothing_value(CiaContext *, uint8_t) {}
static uint8_t nothing_read(CiaContext *)
{
    return 0xff;
}
static void nothing(CiaContext *) {}
static void nothing_clock(CiaContext *, uint32_t) {}

// The clock a CIA without an owner clock would read; never advances.
static uint32_t no_clock;

void cia_setup_defaults(CiaContext *cia)
{
    cia->log = LOG_CHANNEL_NONE;
    cia->read_clk = 0;
    cia->read_offset = 0;
    cia->last_read = 0;
    cia->tod_period = CIA_TOD_PERIOD;
    cia->int_source = -1;
}

void cia_init(CiaContext *cia, AlarmContext *alarm_context, InterruptStatus *int_status,
              ClockOverflowGuard *guard)
{
    ciat_build_table();

    CiaCallbacks *cb = &cia->callbacks;
    if (!cb->undump_pa) cb->undump_pa = nothing_clock_value;
    if (!cb->undump_pb) cb->undump_pb = nothing_clock_value;
    if (!cb->store_pa) cb->store_pa = nothing_clock_value;
    if (!cb->store_pb) cb->store_pb = nothing_clock_value;
    if (!cb->store_sdr) cb->store_sdr = nothing_value;
    if (!cb->read_pa) cb->read_pa = nothing_read;
    if (!cb->read_pb) cb->read_pb = nothing_read;
    if (!cb->read_icr_hook) cb->read_icr_hook = nothing;
    if (!cb->read_sdr_hook) cb->read_sdr_hook = nothing;
    if (!cb->set_int) cb->set_int = cia_set_int_line;
    if (!cb->restore_int) cb->restore_int = cia_restore_int_line;
    if (!cb->reset_hook) cb->reset_hook = nothing;
    if (!cb->pulse_pc) cb->pulse_pc = nothing_clock;
    if (!cia->clk_ptr) {
        cia->clk_ptr = &no_clock;
    }
    if (!cia->name) {
        cia->name = str_dup("CIA");
    }

    cia->log = log_open(cia->name);

    char *name = str_format("%s_TA", cia->name);
    cia->ta_alarm = alarm_new(alarm_context, name, cia_ta_alarm_handler, cia);
    mem_free(name);
    name = str_format("%s_TB", cia->name);
    cia->tb_alarm = alarm_new(alarm_context, name, cia_tb_alarm_handler, cia);
    mem_free(name);
    name = str_format("%s_TOD", cia->name);
    cia->tod_alarm = alarm_new(alarm_context, name, cia_tod_alarm_handler, cia);
    mem_free(name);

    cia->int_status = int_status;
    cia->int_source = int_status ? interrupt_register_source(int_status, cia->name) : -1;
    if (guard) {
        clock_guard_add_callback(guard, cia_clock_overflow, cia);
    }

    ciat_init(&cia->ta, owner_clock(cia), cia->ta_alarm);
    ciat_init(&cia->tb, owner_clock(cia), cia->tb_alarm);
}

void cia_reset(CiaContext *cia)
{
    const uint32_t now = owner_clock(cia);

    cia->tod_period = CIA_TOD_PERIOD;
    std::memset(cia->regs, 0, sizeof cia->regs);

    cia->icr_read_clk = 0;
    cia->sr_count = 0;
    cia->read_clk = 0;
    ciat_reset(&cia->ta, now);
    ciat_reset(&cia->tb, now);
    cia->sdr_pending = 0;

    std::memset(cia->tod_alarm_time, 0, sizeof cia->tod_alarm_time);
    std::memset(cia->tod_latch, 0, sizeof cia->tod_latch);
    cia->tod_latched = 0;
    cia->tod_stopped = 1;
    cia->regs[CIA_TOD_HR] = 1;

    cia->tod_clk = now + static_cast<uint32_t>(cia->tod_period);
    alarm_set(cia->tod_alarm, cia->tod_clk);

    cia->icr_flags = 0;
    cia->callbacks.set_int(cia, 0, now);
    cia->irq_line = 0;

    cia->last_pa = 0xff;
    cia->last_pb = 0xff;

    cia->callbacks.reset_hook(cia);
    cia->enabled = 1;
}

void cia_disable(CiaContext *cia)
{
    alarm_unset(cia->ta_alarm);
    alarm_unset(cia->tb_alarm);
    alarm_unset(cia->tod_alarm);
    cia->ta.alarm_clk = CIA_CLOCK_NONE;
    cia->tb.alarm_clk = CIA_CLOCK_NONE;
    cia->enabled = 0;
}

void cia_shutdown(CiaContext *cia)
{
    if (!cia) {
        return;
    }
    mem_free(cia->owner_data);
    mem_free(cia->name);
    mem_free(cia);
}

// --- clock guard

void cia_clock_overflow(unsigned int amount, void *data)
{
    auto *cia = static_cast<CiaContext *>(data);
    if (!cia->enabled) {
        return;
    }
    // the owner's clock has already lost the amount; catch up to where it was
    uint32_t before = owner_clock(cia) + amount;
    update_both(cia, before);
    ciat_clock_overflow(&cia->ta, amount);
    ciat_clock_overflow(&cia->tb, amount);
    cia->icr_read_clk = clock_rebase(cia->icr_read_clk, amount);
    cia->read_clk = clock_rebase(cia->read_clk, amount);
    if (cia->tod_clk != 0) {
        cia->tod_clk = clock_rebase(cia->tod_clk, amount);
    }
}
