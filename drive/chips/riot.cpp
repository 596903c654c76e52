/*
 * The 6532 RIOT core.
 *
 * --- helpers       interrupt output, empty callbacks, the timer's value
 * --- registers     store and read
 * --- lines         the PA7 input
 * --- life cycle    defaults, init, reset, disable, alarms, clocks, shutdown
 * --- snapshot      the module named after the chip
 *
 * Register map (A0-A4):
 *   A2 = 0            A1 A0: output A, DDR A, output B, DDR B
 *   A2 = 1, A4 = 0    write: PA7 edge control from A1 A0 (data unused)
 *   A2 = 1, A4 = 1    write: timer, prescaler by A1 A0, interrupt enable A3
 *   A2 = 1, A0 = 0    read: timer, A3 sets the interrupt enable
 *   A2 = 1, A0 = 1    read: interrupt flags (PA7 flag cleared)
 */
#include "drive/chips/riot.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"

// Emulates the chip's two ports, its interval timer and its PA7 edge flag for an owner that
// supplies the callbacks. The timer is not stepped: a start clock, a count and a divider are
// stored, and the current value is worked out from the clock when needed. An alarm marks the cycle
// at which the count reaches 0 while the timer interrupt is enabled. Flag changes during operation
// pass through one helper that drives the interrupt line, whereas reset and snapshot loading set
// that state directly. Name, clock pointer and callbacks must be in place before init, and init
// must run before reset, which needs the alarm.
static constexpr uint8_t RIOT_SNAP_MAJOR = 0;
static constexpr uint8_t RIOT_SNAP_MINOR = 0;

static const int dividers[4] = {1, 8, 64, 1024};

// --- helpers

static void empty_byte(RiotContext *riot, uint8_t byte)
{
    (void)riot;
    (void)byte;
}
static uint8_t empty_read(RiotContext *riot)
{
    (void)riot;
    return 0xff;
}
static void empty_reset(RiotContext *riot) { (void)riot; }
static void empty_set_irq(RiotContext *riot, int asserted, uint32_t clock)
{
    (void)riot;
    (void)asserted;
    (void)clock;
}
static void empty_restore_irq(RiotContext *riot, int asserted)
{
    (void)riot;
    (void)asserted;
}

// The core calls these pointers without a null check, so each one needs a function. An owner fills
// the table first and then replaces the callbacks it needs; an unreplaced port read gives 0xff.
void riot_fill_empty_callbacks(RiotContext *riot)
{
    riot->undump_pra = empty_byte;
    riot->undump_prb = empty_byte;
    riot->store_pra = empty_byte;
    riot->store_prb = empty_byte;
    riot->read_pra = empty_read;
    riot->read_prb = empty_read;
    riot->reset = empty_reset;
    riot->set_irq = empty_set_irq;
    riot->restore_irq = empty_restore_irq;
}

// Every change of the flags comes through here. The timer flag is only set
// while its interrupt is enabled, so bit 7 always asserts the line.
static void update_flags(RiotContext *riot, uint8_t flags)
{
    // The PA7 flag counts only while bit 1 of the edge control enables its interrupt; the flag
    // itself is recorded either way.
    const bool wanted = (flags & RIOT_FLAG_TIMER) || ((flags & RIOT_FLAG_PA7) && (riot->edge_control & 2));
    // set_irq is called only when the line changes, so the owner sees one call per transition. It
    // runs before irq_line and irq_flags are updated, so a callback that looks at them still finds
    // the old state.
    if (wanted && !riot->irq_line) {
        riot->set_irq(riot, 1, *riot->clk_ptr);
    } else if (!wanted && riot->irq_line) {
        riot->set_irq(riot, 0, *riot->clk_ptr);
    }
    riot->irq_line = wanted ? 1 : 0;
    riot->irq_flags = flags;
}

// Once the count has passed 0 the timer runs on at one step a cycle; the
// start follows in whole turns of 256 so that the distance stays small.
static void timer_catch_up(RiotContext *riot, uint32_t clock)
{
    const uint32_t elapsed = clock - riot->timer_start;
    const uint32_t divider = static_cast<uint32_t>(riot->divider);
    // The test is "greater than", so the last step at 0 still lasts a full divider period: with
    // count 9 and divider 8 the value is 0 for elapsed cycles 72 to 79, and the switch comes at
    // 80.
    if (elapsed / divider > static_cast<uint32_t>(riot->timer_count)) {
        // This must come before the next two assignments, as it needs the old count and divider.
        riot->timer_start += static_cast<uint32_t>(riot->timer_count) * divider;
        riot->timer_count = 255;
        riot->divider = 1;
    }
    if (riot->divider == 1) {
        // Whole turns leave the 8-bit value unchanged: a distance of 0x234 moves the start by
        // 0x200 and leaves 0x34.
        riot->timer_start += (clock - riot->timer_start) & ~0xffu;
    }
}

static uint8_t timer_value(const RiotContext *riot, uint32_t clock)
{
    const uint32_t steps = (clock - riot->timer_start) / static_cast<uint32_t>(riot->divider);
    // The subtraction may go below 0; the cast to a byte then wraps it, as the 8-bit counter does.
    return static_cast<uint8_t>(static_cast<uint32_t>(riot->timer_count) - steps);
}

static uint32_t timer_zero_clock(const RiotContext *riot)
{
    return riot->timer_start + static_cast<uint32_t>(riot->timer_count) * static_cast<uint32_t>(riot->divider);
}

uint8_t riot_peek_timer(const RiotContext *riot)
{
    // Catching up rewrites start, count and divider, so it is done on a copy and looking at the
    // timer changes nothing in the chip.
    RiotContext copy = *riot;
    timer_catch_up(&copy, *riot->clk_ptr);
    return timer_value(&copy, *riot->clk_ptr);
}

static void set_port_a(RiotContext *riot)
{
    // Input bits go out as 1, so ddra 0x0f with ora 0x05 gives 0xf5. Changing either register can
    // change the result, which is why stores to both end up here.
    riot->pa_out = static_cast<uint8_t>(~riot->ddra | riot->ora);
    riot->store_pra(riot, riot->pa_out);
}

static void set_port_b(RiotContext *riot)
{
    riot->pb_out = static_cast<uint8_t>(~riot->ddrb | riot->orb);
    riot->store_prb(riot, riot->pb_out);
}

// --- registers

void riot_store(RiotContext *riot, uint16_t address, uint8_t byte)
{
    if (*riot->rmw_flag) {
        // the first, unchanged store of a read-modify-write, a cycle earlier
        *riot->rmw_flag = 0;
        (*riot->clk_ptr)--;
        // Stores the value last read through riot_read. The flag is cleared beforehand, otherwise
        // this call would recurse without end; the clock is set back by one so that a timer start
        // or line change made here carries the earlier cycle.
        riot_store(riot, address, riot->last_read);
        (*riot->clk_ptr)++;
    }
    address &= 0x1f;
    if (!(address & 0x04)) {
        switch (address & 3) {
        case 0:
            riot->ora = byte;
            set_port_a(riot);
            break;
        case 1:
            riot->ddra = byte;
            set_port_a(riot);
            break;
        case 2:
            riot->orb = byte;
            set_port_b(riot);
            break;
        default:
            riot->ddrb = byte;
            set_port_b(riot);
            break;
        }
        return;
    }
    if (address & 0x10) {
        uint8_t flags = riot->irq_flags & static_cast<uint8_t>(~RIOT_FLAG_TIMER);
        riot->divider = dividers[address & 3];
        riot->timer_irq_enable = (address & 0x08) ? 1 : 0;
        riot->timer_start = *riot->clk_ptr;
        if (byte) {
            // The first step is taken at once: storing 10 with divider 8 leaves count 9, and the
            // alarm is due 9 * 8 = 72 cycles after the store.
            riot->timer_count = byte - 1;
            if (riot->timer_irq_enable) {
                alarm_set(riot->alarm, timer_zero_clock(riot));
            }
        } else {
            // A stored 0 counts as already past zero: the timer runs on from 255 at one step a
            // cycle, and an enabled interrupt is flagged here rather than by the alarm.
            riot->timer_count = 255;
            riot->divider = 1;
            if (riot->timer_irq_enable) {
                flags |= RIOT_FLAG_TIMER;
            }
        }
        update_flags(riot, flags);
        if (!riot->timer_irq_enable) {
            alarm_unset(riot->alarm);
        }
        return;
    }
    // a newly enabled PA7 interrupt with its flag set asserts the line at once
    riot->edge_control = static_cast<uint8_t>(address & 3);
    update_flags(riot, riot->irq_flags);
}

uint8_t riot_read(RiotContext *riot, uint16_t address)
{
    const uint32_t clk = *riot->clk_ptr;
    uint32_t read_clk;
    // Several reads may arrive without the clock having moved on. Each repeat is taken as one
    // cycle later, so reads at clock 100 see the timer at 100, 101 and 102. Only timer_value uses
    // this adjusted clock; alarms and catching up use the real one.
    if (clk > riot->read_clk) {
        riot->read_clk = clk;
        riot->read_offset = 0;
        read_clk = clk;
    } else {
        riot->read_offset++;
        read_clk = riot->read_clk + static_cast<uint32_t>(riot->read_offset);
    }
    address &= 0x1f;
    uint8_t value;
    if (!(address & 0x04)) {
        switch (address & 3) {
        case 0:
            value = riot->read_pra(riot);
            break;
        case 1:
            value = riot->ddra;
            break;
        case 2:
            value = riot->read_prb(riot);
            break;
        default:
            value = riot->ddrb;
            break;
        }
    } else if (!(address & 0x01)) {
        // Reading the timer acknowledges its interrupt, which drops the line unless an enabled PA7
        // flag still holds it.
        update_flags(riot, riot->irq_flags & static_cast<uint8_t>(~RIOT_FLAG_TIMER));
        timer_catch_up(riot, clk);
        riot->timer_irq_enable = (address & 0x08) ? 1 : 0;
        if (riot->timer_irq_enable) {
            // The alarm callback removes its alarm, so it must be set again here for the next pass
            // through 0 to be flagged.
            alarm_set(riot->alarm, timer_zero_clock(riot));
        } else {
            alarm_unset(riot->alarm);
        }
        value = timer_value(riot, read_clk);
    } else {
        // Taken before the PA7 flag is cleared below, so the reader still sees it. The timer flag
        // survives this read.
        value = riot->irq_flags;
        if (riot->timer_irq_enable) {
            timer_catch_up(riot, clk);
            alarm_set(riot->alarm, timer_zero_clock(riot));
        }
        update_flags(riot, riot->irq_flags & static_cast<uint8_t>(~RIOT_FLAG_PA7));
    }
    riot->last_read = value;
    return value;
}

// --- lines

void riot_signal(RiotContext *riot, int line, int level)
{
    (void)line;
    const bool positive = riot->edge_control & 1;
    const bool edge = (level && positive) || (!level && !positive);
    // The previous level is not remembered: a level that matches the selected polarity counts as
    // an edge on every call, so this is meant to be called on changes of the line.
    if (edge) {
        update_flags(riot, riot->irq_flags | RIOT_FLAG_PA7);
    } else {
        update_flags(riot, riot->irq_flags & static_cast<uint8_t>(~RIOT_FLAG_PA7));
    }
}

// --- life cycle

void riot_context_defaults(RiotContext *riot)
{
    riot->log = LOG_CHANNEL_NONE;
    riot->read_clk = 0;
    riot->read_offset = 0;
    riot->last_read = 0;
    riot->edge_control = 0;
    riot->irq_flags = 0;
    riot->irq_line = 0;
    // The timer code divides by this, so it must never be 0, not even before the first reset.
    riot->divider = 1;
}

void riot_init(RiotContext *riot, AlarmContext *alarms, ClockOverflowGuard *guard)
{
    riot->log = log_open(riot->name);
    char *alarm_name = str_format("%sT1", riot->name);
    riot->alarm = alarm_new(alarms, alarm_name, riot_alarm_callback, riot);
    mem_free(alarm_name);
    // The timer keeps absolute clock values, which must be moved whenever the clock is set back.
    clock_guard_add_callback(guard, riot_clk_overflow_callback, riot);
}

void riot_reset(RiotContext *riot)
{
    riot->ora = riot->ddra = riot->orb = riot->ddrb = 0;
    riot->read_clk = 0;
    riot->read_offset = 0;
    alarm_unset(riot->alarm);
    // With both registers 0 all pins are inputs, so 0xff is what set_port_a would work out. The
    // store callbacks are not called; the owner's reset callback runs further down.
    riot->pa_out = 0xff;
    riot->pb_out = 0xff;
    riot->edge_control = 0;
    riot->irq_flags = 0;
    riot->irq_line = 0;
    // Called directly, since update_flags would skip the call when the line is already recorded as
    // low.
    riot->set_irq(riot, 0, *riot->clk_ptr);
    riot->timer_start = *riot->clk_ptr;
    riot->timer_count = 255;
    riot->divider = 1;
    riot->timer_irq_enable = 0;
    riot->reset(riot);
    riot->enabled = 1;
}

void riot_disable(RiotContext *riot)
{
    alarm_unset(riot->alarm);
    // From here on the overflow callback leaves the timer's clocks alone, so they go stale until
    // riot_reset sets them afresh.
    riot->enabled = 0;
}

void riot_alarm_callback(uint32_t offset, void *data)
{
    (void)offset;
    RiotContext *riot = static_cast<RiotContext *>(data);
    // The alarm fires once; a later store to the timer, or a read of the timer or the flags, sets
    // it again.
    alarm_unset(riot->alarm);
    update_flags(riot, riot->irq_flags | RIOT_FLAG_TIMER);
}

void riot_clk_overflow_callback(unsigned int amount, void *data)
{
    RiotContext *riot = static_cast<RiotContext *>(data);
    if (!riot->enabled) {
        return;
    }
    // Must run while the clock and timer_start are still on the same scale, hence before the
    // subtraction.
    timer_catch_up(riot, *riot->clk_ptr);
    riot->timer_start -= amount;
    // timer_start may wrap below 0, as only differences from it are used. read_clk is compared by
    // size, so it is held at 0 instead.
    riot->read_clk = riot->read_clk > amount ? riot->read_clk - amount : 0;
}

void riot_shutdown(RiotContext *riot)
{
    if (!riot) {
        return;
    }
    mem_free(riot->prv);
    mem_free(riot->name);
    mem_free(riot);
}

// --- snapshot
//
//   output A, DDR A, output B, DDR B, edge control    bytes
//   flags (bit 0 while the line is asserted)          byte
//   timer value                                       byte
//   divider (1, 8, 64, 1024)                          word
//   phase: cycles spent in the current step           word
//   timer interrupt enable                            byte

int riot_snapshot_write_module(RiotContext *riot, Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, riot->name, RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const uint32_t clk = *riot->clk_ptr;
    // Done first so that the value, divider and phase written below describe the same state.
    timer_catch_up(riot, clk);
    const uint32_t elapsed = clk - riot->timer_start;
    const uint32_t divider = static_cast<uint32_t>(riot->divider);
    // For example, count 9 with divider 8 and 20 cycles elapsed is written as value 7 and phase 4.
    // The first failed write skips the rest. Bit 0 of the flags byte is free to carry the line's
    // state.
    if (snapshot_module_write_byte(m, riot->ora) < 0 || snapshot_module_write_byte(m, riot->ddra) < 0
        || snapshot_module_write_byte(m, riot->orb) < 0 || snapshot_module_write_byte(m, riot->ddrb) < 0
        || snapshot_module_write_byte(m, riot->edge_control) < 0
        || snapshot_module_write_byte(m, riot->irq_flags | (riot->irq_line ? 1 : 0)) < 0
        || snapshot_module_write_byte(m, timer_value(riot, clk)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(divider)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(elapsed % divider)) < 0
        || snapshot_module_write_byte(m, riot->timer_irq_enable ? 1 : 0) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

static bool is_divider(int value)
{
    for (int d : dividers) {
        if (value == d) {
            return true;
        }
    }
    return false;
}

int riot_snapshot_read_module(RiotContext *riot, Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, riot->name, &major, &minor);
    if (!m) {
        log_message(riot->log, "Could not find snapshot module %s", riot->name);
        return -1;
    }
    if (major != RIOT_SNAP_MAJOR) {
        log_error(riot->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, RIOT_SNAP_MAJOR,
                  RIOT_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    uint8_t ora, ddra, orb, ddrb, edge, flags, value, enable;
    uint16_t divider, phase;
    // Everything goes into locals first, so a module that ends early leaves the chip unchanged.
    if (snapshot_module_read_byte(m, &ora) < 0 || snapshot_module_read_byte(m, &ddra) < 0
        || snapshot_module_read_byte(m, &orb) < 0 || snapshot_module_read_byte(m, &ddrb) < 0
        || snapshot_module_read_byte(m, &edge) < 0 || snapshot_module_read_byte(m, &flags) < 0
        || snapshot_module_read_byte(m, &value) < 0 || snapshot_module_read_word(m, &divider) < 0
        || snapshot_module_read_word(m, &phase) < 0 || snapshot_module_read_byte(m, &enable) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // the divider is divided by and the phase must lie within one step:
    // anything else is a damaged module, refused before anything changes
    if (!is_divider(divider) || phase >= divider) {
        log_error(riot->log, "Snapshot module %s: timer state out of range.", riot->name);
        snapshot_module_close(m);
        return -1;
    }
    alarm_unset(riot->alarm);
    riot->ora = ora;
    riot->ddra = ddra;
    riot->pa_out = static_cast<uint8_t>(~ddra | ora);
    // The undump callbacks pass the restored levels on, in place of the store callbacks used for
    // register writes.
    riot->undump_pra(riot, riot->pa_out);
    riot->orb = orb;
    riot->ddrb = ddrb;
    riot->pb_out = static_cast<uint8_t>(~ddrb | orb);
    riot->undump_prb(riot, riot->pb_out);
    riot->edge_control = edge & 3;
    if (flags & 1) {
        // Set directly, and reported through restore_irq, so that loading does not count as a new
        // transition with a set_irq call.
        riot->irq_line = 1;
        riot->restore_irq(riot, 1);
    } else {
        riot->irq_line = 0;
    }
    riot->irq_flags = flags & (RIOT_FLAG_TIMER | RIOT_FLAG_PA7);
    riot->timer_count = value;
    riot->divider = divider;
    // Value 7, divider 8 and phase 4 put the zero at clock - 4 + 56, 52 cycles ahead, just as when
    // saved. The clock must already hold its restored value, since a later change would shift the
    // timer.
    riot->timer_start = *riot->clk_ptr - phase;
    riot->timer_irq_enable = enable ? 1 : 0;
    if (riot->timer_irq_enable) {
        alarm_set(riot->alarm, timer_zero_clock(riot));
    }
    // Makes the next read count as the first in its cycle, which also resets read_offset.
    riot->read_clk = 0;
    // By now the chip has taken on the new state, even if the close fails and -1 is returned.
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
