// The cycle-by-cycle CIA model of the tests.

#include "tests/machine/cia_reference.h"

namespace ciaref {

namespace {

// state bits
constexpr uint16_t START = 0x0001;
constexpr uint16_t COUNT_ARMED = 0x0002;
constexpr uint16_t STEP = 0x0004;
constexpr uint16_t ONE_SHOT = 0x0008;
constexpr uint16_t FORCE_LOAD = 0x0010;
constexpr uint16_t PHI2 = 0x0020;
constexpr uint16_t COUNT = 0x0040;
constexpr uint16_t LOAD_ARMED = 0x0080;
constexpr uint16_t ONE_SHOT_ARMED = 0x0100;
constexpr uint16_t LOAD = 0x0200;
constexpr uint16_t UNDERFLOW = 0x0400;
constexpr uint16_t COUNTED = 0x0800;
constexpr uint16_t ONE_SHOT_SETTLED = 0x1000;

} // namespace

uint16_t next_state(uint16_t s)
{
    // Only these three bits hold from cycle to cycle; each other bit is set again below or lasts
    // one cycle. The tests read s, never n, so a bit moves one stage per call: FORCE_LOAD becomes
    // LOAD only on the second step.
    uint16_t n = s & (START | ONE_SHOT | PHI2);
    if ((s & START) && (s & PHI2)) n |= COUNT_ARMED;
    if ((s & COUNT_ARMED) || ((s & STEP) && (s & START))) n |= COUNT;
    if (s & COUNT) n |= COUNTED;
    if (s & FORCE_LOAD) n |= LOAD_ARMED;
    if (s & LOAD_ARMED) n |= LOAD;
    if (s & ONE_SHOT) n |= ONE_SHOT_ARMED;
    if (s & ONE_SHOT_ARMED) n |= ONE_SHOT_SETTLED;
    return n;
}

bool step_timer(Timer &t)
{
    // The decrement uses the state before the step, the underflow test below the state after it. A
    // counter of 5 that keeps counting reaches 0 in the fifth cycle and underflows in that same
    // cycle.
    if ((t.state & COUNT) && t.counter != 0) {
        t.counter--;
    }
    t.state = next_state(t.state);
    bool underflow = false;
    if (t.counter == 0 && (t.state & COUNT)) {
        t.state |= LOAD | UNDERFLOW;
        underflow = true;
        t.underflows++;
    }
    if (t.state & LOAD) {
        t.counter = t.latch;
        // Without COUNT the reloaded counter stands still for one cycle, which makes the period
        // latch + 1: latch 5 underflows every 6 cycles. With latch 0, COUNT is back in the next
        // cycle and the counter is still 0, so every cycle underflows.
        t.state &= static_cast<uint16_t>(~COUNT);
    }
    if ((t.state & UNDERFLOW) && (t.state & (ONE_SHOT_ARMED | ONE_SHOT_SETTLED))) {
        // COUNT_ARMED has to go along with START, or it would become one more COUNT and take 1 off
        // the latch value left in the counter.
        t.state &= static_cast<uint16_t>(~(START | COUNT_ARMED));
    }
    return underflow;
}

Reference::Reference(int kind, uint32_t reset_clock) : irq_kind(kind), now(reset_clock)
{
    regs[11] = 1;
}

void Reference::set_line(int value, uint32_t clock)
{
    int asserted = value != 0 && irq_kind != 0;
    if (asserted != irq_line) {
        lines.push_back({asserted, clock});
    }
    irq_line = asserted;
}

void Reference::check_irq(uint32_t clock)
{
    // a read in this very cycle took the flag: no line for it
    if (icr_read_clk == clock) {
        return;
    }
    if (!(icr_flags & regs[13] & 0x7f)) {
        return;
    }
    set_line(1, clock + 1);
    icr_flags |= 0x80;
}

void Reference::cycle()
{
    now++;
    // Both timers step before any effect is handled, so the STEP that timer A's underflow gives
    // timer B below is first seen in the next cycle.
    bool ua = step_timer(ta);
    bool ub = step_timer(tb);
    if (ua) {
        icr_flags |= 0x01;
        ta_toggle ^= 1;
        if (regs[14] & 0x40) {
            // The underflow that brings the count to 0 delivers the byte and, in the test below,
            // loads a waiting one at once. Two bytes in a row therefore finish exactly 14
            // underflows apart.
            if (sr_count != 0 && --sr_count == 0) {
                icr_flags |= 0x08;
                sdr_out.push_back(sr_shifter);
            }
            if (sr_count == 0 && sdr_pending) {
                sdr_pending = 0;
                sr_shifter = regs[12];
                sr_count = 14;
            }
        }
        if ((regs[15] & 0x41) == 0x41) {
            tb.state |= STEP;
        }
        check_irq(now);
    }
    if (ub) {
        // A read of register 13 in the cycle before costs timer B both its flag and its toggle
        // flip. check_irq still runs, because another enabled flag may be waiting for its line.
        if (icr_read_clk != now - 1) {
            icr_flags |= 0x02;
            tb_toggle ^= 1;
        }
        check_irq(now);
    }
}

void Reference::advance(uint32_t clock)
{
    while (now < clock) {
        cycle();
    }
}

uint8_t Reference::outputs(uint8_t value, uint32_t clock)
{
    advance(clock);
    if (regs[14] & 0x02) {
        // Outside toggle mode the bit is high only in the cycle of the underflow itself, since
        // next_state drops UNDERFLOW.
        int bit = (regs[14] & 0x04) ? ta_toggle : (ta.state & UNDERFLOW) != 0;
        value = static_cast<uint8_t>((value & 0xbf) | (bit << 6));
    }
    if (regs[15] & 0x02) {
        int bit = (regs[15] & 0x04) ? tb_toggle : (tb.state & UNDERFLOW) != 0;
        value = static_cast<uint8_t>((value & 0x7f) | (bit << 7));
    }
    return value;
}

uint8_t Reference::read_at(int reg, uint32_t r, bool peek)
{
    switch (reg) {
    case 0:
        return pa_input;
    case 1:
        if (!peek) {
            pulses.push_back(r);
        }
        return outputs(pb_input, r);
    case 2:
    case 3:
        return regs[reg];
    case 4:
    case 5:
        advance(r);
        return reg == 4 ? ta.counter & 0xff : ta.counter >> 8;
    case 6:
    case 7:
        advance(r);
        return reg == 6 ? tb.counter & 0xff : tb.counter >> 8;
    case 12:
        return regs[12];
    case 13: {
        if (peek) {
            advance(r);
            return static_cast<uint8_t>(icr_flags);
        }
        // The cycles before r run normally. Cycle r runs with icr_read_clk already set, so an
        // underflow there puts its flag into the returned value, but check_irq neither raises the
        // line nor sets bit 7.
        advance(r - 1);
        icr_read_clk = r;
        advance(r);
        uint8_t v = static_cast<uint8_t>(icr_flags);
        icr_flags = 0;
        set_line(0, r + 1);
        return v;
    }
    case 14:
        advance(r);
        // Bit 0 comes from the pipeline, because a one-shot underflow clears START there and
        // leaves regs[14] as it was written.
        return static_cast<uint8_t>((regs[14] & 0xfe) | (ta.state & START));
    case 15:
        advance(r);
        return static_cast<uint8_t>((regs[15] & 0xfe) | (tb.state & START));
    default:
        return 0; // time of day: not modelled
    }
}

uint8_t Reference::read(int reg, uint32_t owner_clock)
{
    uint32_t r;
    // Three reads at owner clock 100 count as cycles 100, 101 and 102; the next later owner clock
    // sets the offset back to 0.
    if (owner_clock <= read_clk) {
        read_offset++;
        r = read_clk + read_offset;
    } else {
        read_clk = owner_clock;
        read_offset = 0;
        r = owner_clock;
    }
    last_read = read_at(reg, r, false);
    return last_read;
}

uint8_t Reference::peek(int reg, uint32_t owner_clock)
{
    return read_at(reg, owner_clock, true);
}

void Reference::store(int reg, uint8_t value, uint32_t owner_clock, bool rmw)
{
    if (rmw) {
        store_at(reg, last_read, owner_clock - 1);
    }
    store_at(reg, value, owner_clock);
}

void Reference::store_at(int reg, uint8_t value, uint32_t owner_clock)
{
    const uint32_t s = owner_clock - 1;
    switch (reg) {
    case 0:
    case 2: {
        regs[reg] = value;
        uint8_t v = static_cast<uint8_t>(regs[0] | ~regs[2]);
        if (v != last_pa) {
            pa_stores.push_back({owner_clock, v});
            last_pa = v;
        }
        break;
    }
    case 1:
    case 3: {
        regs[reg] = value;
        uint8_t v = outputs(static_cast<uint8_t>(regs[1] | ~regs[3]), s);
        if (v != last_pb) {
            pb_stores.push_back({owner_clock, v});
            last_pb = v;
        }
        if (reg == 1) {
            pulses.push_back(s);
        }
        break;
    }
    case 4:
    case 6: {
        advance(s);
        Timer &t = reg == 4 ? ta : tb;
        t.latch = static_cast<uint16_t>((t.latch & 0xff00) | value);
        // In the very cycle of a load the counter still follows the latch, so the new low byte
        // reaches both.
        if (t.state & LOAD) {
            t.counter = static_cast<uint16_t>((t.counter & 0xff00) | value);
        }
        break;
    }
    case 5:
    case 7: {
        advance(s);
        Timer &t = reg == 5 ? ta : tb;
        t.latch = static_cast<uint16_t>((t.latch & 0x00ff) | (value << 8));
        if ((t.state & LOAD) || !(t.state & START)) {
            t.counter = t.latch;
        }
        break;
    }
    case 12:
        advance(s);
        regs[12] = value;
        if (regs[14] & 0x40) {
            sdr_pending = 1;
        }
        break;
    case 13:
        advance(s);
        if (value & 0x80) {
            regs[13] |= value & 0x7f;
        } else {
            regs[13] &= static_cast<uint8_t>(~(value & 0x7f));
        }
        if (icr_flags & regs[13] & 0x7f) {
            // Passing s + 1 puts the line at owner_clock + 1: a store at 1120 that enables a set
            // flag asserts at 1121.
            check_irq(s + 1);
        }
        break;
    case 14:
        advance(s);
        if ((value & 0x01) && !(regs[14] & 0x01)) {
            ta_toggle = 1;
        }
        // The mask clears START, ONE_SHOT, FORCE_LOAD and PHI2 and leaves stages already under way
        // alone, so a stop or start acts through the pipeline. Control bits 0, 3 and 4 have the
        // same positions as the state bits.
        ta.state = static_cast<uint16_t>((ta.state & 0xffc6) | (value & 0x19) |
                                         ((value & 0x20) ? 0 : PHI2));
        regs[14] = value & 0xef;
        break;
    case 15:
        advance(s);
        if ((value & 0x01) && !(regs[15] & 0x01)) {
            tb_toggle = 1;
        }
        tb.state = static_cast<uint16_t>((tb.state & 0xffc6) | (value & 0x19) |
                                         ((value & 0x60) ? 0 : PHI2));
        regs[15] = value & 0xef;
        break;
    default:
        break; // time of day: not modelled
    }
}

void Reference::set_flag(uint32_t owner_clock)
{
    advance(owner_clock - 1);
    icr_flags |= 0x10;
    if (regs[13] & 0x10) {
        icr_flags |= 0x80;
        // Unlike an underflow, which goes through check_irq, the line changes at owner_clock
        // itself, not a cycle later.
        set_line(1, owner_clock);
    }
}

void Reference::set_sdr(uint8_t value, uint32_t owner_clock)
{
    if (regs[14] & 0x40) {
        return;
    }
    advance(owner_clock - 1);
    regs[12] = value;
    icr_flags |= 0x08;
    if (regs[13] & 0x08) {
        icr_flags |= 0x80;
        set_line(1, owner_clock);
    }
}

} // namespace ciaref
