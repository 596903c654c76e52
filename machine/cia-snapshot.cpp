/*
 * CIA snapshot module, named after the CIA, version 1.2.
 *
 * Layout (little endian): PRA, PRB, DDRA, DDRB (1 each); timer A and B
 * counters (2 each); TOD tenths, seconds, minutes, hours, SDR, mask, CRA,
 * CRB (1 each); timer A and B latches (2 each); interrupt data; underflow
 * and toggle bits; shift count x 2; TOD alarm (4); ICR read age; TOD latch
 * flags; TOD latch (4); cycles to the next TOD tick (4); since 1.1 the two
 * timer state words (2 each); since 1.2 the shifter and the pending flag;
 * last the interrupt line.
 *
 * Modules come from files: a module that ends early leaves the rest at
 * reset values, and values that the chip cannot hold are brought into its
 * range before they are used.
 */
#include "machine/cia.h"

#include "core/alarm.h"
#include "core/log.h"
#include "core/snapshot.h"

// the ICR read age is kept for reads at most this many cycles back
static constexpr uint32_t ICR_READ_AGE_MAX = 120;

// --- writing

int cia_snapshot_write_module(CiaContext *cia, Snapshot *s)
{
    uint32_t c = *cia->clk_ptr;
    cia_update_ta(cia, c);
    cia_update_tb(cia, c);
    uint8_t icr = cia_peek(cia, CIA_ICR);

    SnapshotModule *m = snapshot_module_create(s, cia->name, CIA_SNAPSHOT_MAJOR, CIA_SNAPSHOT_MINOR);
    if (!m) {
        return -1;
    }

    uint8_t bits = static_cast<uint8_t>(((cia->ta.state & CIAT_UNDERFLOW) ? 0x04 : 0) |
                                        ((cia->tb.state & CIAT_UNDERFLOW) ? 0x08 : 0) |
                                        (cia->ta_toggle ? 0x40 : 0) | (cia->tb_toggle ? 0x80 : 0));
    uint8_t age = 0;
    if (cia->icr_read_clk != 0 && c - cia->icr_read_clk <= ICR_READ_AGE_MAX) {
        age = static_cast<uint8_t>(c - cia->icr_read_clk + 128);
    }

    if (snapshot_module_write_byte_array(m, cia->regs, 4) < 0 ||
        snapshot_module_write_word(m, cia->ta.counter) < 0 ||
        snapshot_module_write_word(m, cia->tb.counter) < 0 ||
        snapshot_module_write_byte_array(m, &cia->regs[CIA_TOD_TEN], 8) < 0 ||
        snapshot_module_write_word(m, cia->ta.latch) < 0 ||
        snapshot_module_write_word(m, cia->tb.latch) < 0 ||
        snapshot_module_write_byte(m, icr) < 0 ||
        snapshot_module_write_byte(m, bits) < 0 ||
        snapshot_module_write_byte(m, cia->sr_count * 2) < 0 ||
        snapshot_module_write_byte_array(m, cia->tod_alarm_time, 4) < 0 ||
        snapshot_module_write_byte(m, age) < 0 ||
        snapshot_module_write_byte(m, (cia->tod_latched ? 1 : 0) | (cia->tod_stopped ? 2 : 0)) < 0 ||
        snapshot_module_write_byte_array(m, cia->tod_latch, 4) < 0 ||
        snapshot_module_write_dword(m, cia->tod_clk - c) < 0 ||
        snapshot_module_write_word(m, cia->ta.state) < 0 ||
        snapshot_module_write_word(m, cia->tb.state) < 0 ||
        snapshot_module_write_byte(m, cia->sr_shifter) < 0 ||
        snapshot_module_write_byte(m, cia->sdr_pending ? 1 : 0) < 0 ||
        snapshot_module_write_byte(m, cia->irq_line ? 1 : 0) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// --- reading

namespace {

// Reads in module order until the first value that is not there; from then
// on nothing is read and the targets keep what they held.
struct ModuleReader {
    SnapshotModule *m;
    bool ok;

    bool byte(uint8_t *value)
    {
        uint8_t v;
        ok = ok && snapshot_module_read_byte(m, &v) == 0;
        if (ok) {
            *value = v;
        }
        return ok;
    }
    bool bytes(uint8_t *values, size_t count)
    {
        for (size_t i = 0; i < count; i++) {
            byte(&values[i]);
        }
        return ok;
    }
    bool word(uint16_t *value)
    {
        uint16_t v;
        ok = ok && snapshot_module_read_word(m, &v) == 0;
        if (ok) {
            *value = v;
        }
        return ok;
    }
    bool dword(uint32_t *value)
    {
        uint32_t v;
        ok = ok && snapshot_module_read_dword(m, &v) == 0;
        if (ok) {
            *value = v;
        }
        return ok;
    }
};

} // namespace

// Version 1.0 kept no state word: a stable one from the control register.
static uint16_t state_from_control(uint8_t control, bool timer_b)
{
    uint16_t state = control & (CIAT_STARTED | CIAT_ONE_SHOT);
    bool cycles = timer_b ? (control & 0x60) == 0 : (control & 0x20) == 0;
    if (cycles) {
        state |= CIAT_PHI2IN;
    }
    if (control & 0x01) {
        state |= CIAT_COUNT_ARMED | CIAT_COUNT | CIAT_COUNTED;
    }
    if (control & 0x08) {
        state |= CIAT_ONE_SHOT_ARMED | CIAT_ONE_SHOT_SETTLED;
    }
    return state;
}

static void restore_timer(CiaTimer *timer, uint32_t clock, uint16_t counter, uint16_t latch,
                          uint16_t state)
{
    timer->clk = clock;
    timer->counter = counter;
    timer->latch = latch;
    timer->state = state & CIAT_STATE_MASK;
    ciat_set_alarm(timer);
}

int cia_snapshot_read_module(CiaContext *cia, Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, cia->name, &major, &minor);
    if (!m) {
        return -1;
    }
    if (major != CIA_SNAPSHOT_MAJOR) {
        log_error(cia->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  CIA_SNAPSHOT_MAJOR, CIA_SNAPSHOT_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    const uint32_t c = *cia->clk_ptr;
    cia_reset(cia);
    cia->ta.state = static_cast<uint16_t>((cia->ta.state & 0xffe6) | CIAT_PHI2IN);
    ciat_set_alarm(&cia->ta);
    cia->tb.state = static_cast<uint16_t>((cia->tb.state & 0xffe6) | CIAT_PHI2IN);
    ciat_set_alarm(&cia->tb);
    alarm_unset(cia->tod_alarm);

    ModuleReader in{m, true};

    in.bytes(cia->regs, 4);
    uint8_t pa = static_cast<uint8_t>(cia->regs[CIA_PRA] | ~cia->regs[CIA_DDRA]);
    cia->callbacks.undump_pa(cia, c, pa);
    cia->last_pa = pa;
    uint8_t pb = static_cast<uint8_t>(cia->regs[CIA_PRB] | ~cia->regs[CIA_DDRB]);
    cia->callbacks.undump_pb(cia, c, pb);
    cia->last_pb = pb;

    uint16_t ta_counter = cia->ta.counter;
    uint16_t tb_counter = cia->tb.counter;
    in.word(&ta_counter);
    in.word(&tb_counter);
    in.bytes(&cia->regs[CIA_TOD_TEN], 8);
    // the control registers are kept without the load strobe
    cia->regs[CIA_CRA] &= 0xef;
    cia->regs[CIA_CRB] &= 0xef;
    uint16_t ta_latch = cia->ta.latch;
    uint16_t tb_latch = cia->tb.latch;
    in.word(&ta_latch);
    in.word(&tb_latch);

    uint8_t b = 0;
    if (in.byte(&b)) {
        cia->icr_flags = b;
    }
    if (in.byte(&b)) {
        cia->tb_toggle = (b >> 7) & 1;
        cia->ta_toggle = (b >> 6) & 1;
    }
    if (in.byte(&b)) {
        // a byte takes 14 underflows; more is no state of the chip
        cia->sr_count = b / 2 > 14 ? 14 : b / 2;
    }
    in.bytes(cia->tod_alarm_time, 4);
    if (in.byte(&b)) {
        uint32_t age = b >= 128 ? b - 128u : ICR_READ_AGE_MAX + 1;
        cia->icr_read_clk = age <= ICR_READ_AGE_MAX && age < c ? c - age : 0;
    }
    if (in.byte(&b)) {
        cia->tod_latched = b & 1;
        cia->tod_stopped = (b >> 1) & 1;
    }
    in.bytes(cia->tod_latch, 4);
    uint32_t distance = 0;
    if (in.dword(&distance)) {
        // a tick that was overdue comes at once; none is further than a period
        uint32_t period = static_cast<uint32_t>(cia->tod_period);
        if (distance >= 0x80000000u) {
            distance = 0;
        } else if (distance > period) {
            distance = period;
        }
        cia->tod_clk = c + distance;
    }
    // also when the module ended before it: the time of day keeps ticking
    alarm_set(cia->tod_alarm, cia->tod_clk);

    uint16_t ta_state;
    uint16_t tb_state;
    if (minor >= 1) {
        ta_state = cia->ta.state;
        tb_state = cia->tb.state;
        in.word(&ta_state);
        in.word(&tb_state);
    } else {
        ta_state = state_from_control(cia->regs[CIA_CRA], false);
        tb_state = state_from_control(cia->regs[CIA_CRB], true);
    }
    restore_timer(&cia->ta, c, ta_counter, ta_latch, ta_state);
    restore_timer(&cia->tb, c, tb_counter, tb_latch, tb_state);

    if (minor >= 2) {
        in.byte(&cia->sr_shifter);
        if (in.byte(&b)) {
            cia->sdr_pending = b ? 1 : 0;
        }
    }

    uint8_t line = cia->regs[CIA_ICR] & 0x80;
    in.byte(&line);
    cia->irq_line = line ? 1 : 0;

    cia->callbacks.restore_int(cia, cia->irq_line ? cia->irq_kind : 0);
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
