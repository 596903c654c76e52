/*
 * CIA timers: the state pipeline, its transition table and the lazy
 * advance.
 *
 * --- transition table
 * --- life cycle
 * --- stepping and advance
 * --- next underflow and alarm
 *
 * One cycle of a timer:
 *   1. with COUNT set and the counter not 0, the counter decrements;
 *   2. the state word moves one pipeline step;
 *   3. a counter of 0 with COUNT set is an underflow (LOAD and UNDERFLOW);
 *   4. LOAD reloads the counter from the latch and drops COUNT;
 *   5. an underflow of an armed one-shot timer stops it.
 * The advance must give exactly what stepping gives; its shortcuts only
 * apply to states that the pipeline leaves unchanged (or to the two short
 * periods that repeat one state), so no transient bit outlives its cycle.
 */
#include "machine/cia.h"

#include "core/alarm.h"
#include "core/clkguard.h"

// --- transition table

static uint16_t ciat_table[CIAT_TABLE_SIZE];
static bool ciat_table_built;

// Only start, one-shot and the system-clock input persist; every other bit
// is produced anew from the previous cycle.
static uint16_t transition(uint16_t s)
{
    uint16_t n = s & (CIAT_STARTED | CIAT_ONE_SHOT | CIAT_PHI2IN);
    if ((s & CIAT_STARTED) && (s & CIAT_PHI2IN)) {
        n |= CIAT_COUNT_ARMED;
    }
    if ((s & CIAT_COUNT_ARMED) || ((s & CIAT_STEP) && (s & CIAT_STARTED))) {
        n |= CIAT_COUNT;
    }
    if (s & CIAT_COUNT) {
        n |= CIAT_COUNTED;
    }
    if (s & CIAT_FORCE_LOAD) {
        n |= CIAT_LOAD_ARMED;
    }
    if (s & CIAT_LOAD_ARMED) {
        n |= CIAT_LOAD;
    }
    if (s & CIAT_ONE_SHOT) {
        n |= CIAT_ONE_SHOT_ARMED;
    }
    if (s & CIAT_ONE_SHOT_ARMED) {
        n |= CIAT_ONE_SHOT_SETTLED;
    }
    return n;
}

void ciat_build_table(void)
{
    if (ciat_table_built) {
        return;
    }
    for (uint32_t s = 0; s < CIAT_TABLE_SIZE; s++) {
        ciat_table[s] = transition(static_cast<uint16_t>(s));
    }
    ciat_table_built = true;
}

static inline uint16_t next_state(uint16_t s)
{
    return ciat_table[s & (CIAT_TABLE_SIZE - 1)];
}

uint16_t ciat_next_state(uint16_t state)
{
    return next_state(state);
}

// --- life cycle

void ciat_init(CiaTimer *timer, uint32_t clock, Alarm *alarm)
{
    ciat_build_table();
    timer->clk = clock;
    timer->counter = 0xffff;
    timer->latch = 0xffff;
    timer->alarm_clk = CIA_CLOCK_NONE;
    timer->state = 0;
    timer->alarm = alarm;
    timer->underflows = 0;
}

void ciat_reset(CiaTimer *timer, uint32_t clock)
{
    timer->clk = clock;
    timer->alarm_clk = CIA_CLOCK_NONE;
    timer->counter = 0xffff;
    timer->latch = 0xffff;
    timer->state = 0;
    timer->underflows = 0;
    if (timer->alarm) {
        alarm_unset(timer->alarm);
    }
}

// --- stepping and advance

// The states the two shortest continuous periods repeat at every underflow.
static constexpr uint16_t PERIOD_ONE_STATE = CIAT_LOAD | CIAT_UNDERFLOW | CIAT_PHI2IN |
                                             CIAT_COUNT_ARMED | CIAT_STARTED; // latch 0
static constexpr uint16_t PERIOD_TWO_STATE = PERIOD_ONE_STATE | CIAT_COUNTED; // latch 1

// Steps 3 to 5 of a cycle; 1 for an underflow.
static inline uint32_t finish_cycle(CiaTimer *t)
{
    uint32_t n = 0;
    if (t->counter == 0 && (t->state & CIAT_COUNT)) {
        t->state |= CIAT_LOAD | CIAT_UNDERFLOW;
        n = 1;
    }
    if (t->state & CIAT_LOAD) {
        t->counter = t->latch;
        t->state &= static_cast<uint16_t>(~CIAT_COUNT);
    }
    if ((t->state & CIAT_UNDERFLOW) && (t->state & (CIAT_ONE_SHOT_ARMED | CIAT_ONE_SHOT_SETTLED))) {
        t->state &= static_cast<uint16_t>(~(CIAT_STARTED | CIAT_COUNT_ARMED));
    }
    return n;
}

uint32_t ciat_update(CiaTimer *t, uint32_t target)
{
    uint32_t n = 0;
    while (t->clk < target) {
        const uint16_t s = t->state;
        if (next_state(s) == s) {
            if (!(s & CIAT_COUNT)) {
                // stopped, or waiting for count pulses: nothing moves
                t->clk = target;
                break;
            }
            if (t->counter != 0) {
                // steady counting: run down the counter, skip whole periods
                uint32_t left = target - t->clk;
                if (t->counter > left) {
                    t->counter = static_cast<uint16_t>(t->counter - left);
                    t->clk = target;
                    break;
                }
                t->clk += t->counter;
                t->counter = 0;
                uint32_t k = 0;
                if (!(s & (CIAT_ONE_SHOT | CIAT_ONE_SHOT_ARMED))) {
                    uint32_t period = uint32_t(t->latch) + 1;
                    k = (target - t->clk) / period;
                    t->clk += k * period;
                    n += k;
                }
                n += finish_cycle(t);
                if (k && t->latch == 0) {
                    // with latch 0 the cycle before a later underflow does not count
                    t->state &= static_cast<uint16_t>(~CIAT_COUNTED);
                }
                continue;
            }
        } else if (s == PERIOD_TWO_STATE && t->counter == 1 && t->latch == 1) {
            uint32_t d = (target - t->clk) & ~1u;
            if (d > 0) {
                t->clk += d;
                n += d / 2;
                n += finish_cycle(t);
                continue;
            }
        } else if (s == PERIOD_ONE_STATE && t->counter == 0 && t->latch == 0) {
            uint32_t d = target - t->clk;
            t->clk = target;
            n += d;
            n += finish_cycle(t);
            break;
        }
        // one cycle
        if ((t->state & CIAT_COUNT) && t->counter != 0) {
            t->counter--;
        }
        t->state = next_state(t->state);
        t->clk++;
        n += finish_cycle(t);
    }
    t->underflows += n;
    return n;
}

void ciat_clock_overflow(CiaTimer *timer, uint32_t amount)
{
    timer->clk = clock_rebase(timer->clk, amount);
    timer->alarm_clk = clock_rebase(timer->alarm_clk, amount);
}

// --- next underflow and alarm

uint32_t ciat_next_underflow(const CiaTimer *timer)
{
    uint16_t s = timer->state;
    uint16_t counter = timer->counter;
    uint32_t clk = timer->clk;

    // The pipeline settles within a few cycles (every transient bit lasts
    // one cycle, the one-shot bits two), so this ends after a few passes.
    for (;;) {
        if (next_state(s) == s && (s & CIAT_COUNT) && counter != 0) {
            return clk + counter;
        }
        if (!(s & (CIAT_COUNT_ARMED | CIAT_COUNT | CIAT_COUNTED)) &&
            (!(s & CIAT_STARTED) || !(s & (CIAT_STEP | CIAT_PHI2IN))) &&
            ((s & CIAT_ONE_SHOT) ? (s & CIAT_ONE_SHOT_ARMED) && (s & CIAT_ONE_SHOT_SETTLED)
                                 : !(s & (CIAT_ONE_SHOT_ARMED | CIAT_ONE_SHOT_SETTLED)))) {
            // nothing counts, and nothing will before the next store
            return CIA_CLOCK_NONE;
        }
        if ((s & CIAT_COUNT) && counter != 0) {
            counter--;
        }
        s = next_state(s);
        clk++;
        if (counter == 0 && (s & CIAT_COUNT)) {
            return clk;
        }
        if (s & CIAT_LOAD) {
            counter = timer->latch;
            s &= static_cast<uint16_t>(~CIAT_COUNT);
        }
    }
}

void ciat_set_alarm(CiaTimer *timer)
{
    timer->alarm_clk = ciat_next_underflow(timer);
    if (!timer->alarm) {
        return;
    }
    if (timer->alarm_clk == CIA_CLOCK_NONE) {
        alarm_unset(timer->alarm);
    } else {
        alarm_set(timer->alarm, timer->alarm_clk);
    }
}
