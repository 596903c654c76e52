/*
 * The 6522 VIA core.
 *
 * --- helpers       interrupt output, empty callbacks
 * --- timer 1       lazy value, zero points and PB7
 * --- registers     store and read
 * --- lines         CA1, CA2, CB1, CB2 inputs
 * --- life cycle    init, reset, disable, clock overflow, shutdown
 * --- snapshot      the module under module_name
 */
#include "drive/chips/via.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"

// --- helpers

static void update_interrupt(ViaContext *via)
{
    // The level is worked out afresh from both registers, so every change to ifr or ier that can
    // alter it must be followed by this call. With ifr 0x42 and ier 0x40 the output is on;
    // clearing 0x40 from ifr turns it off although 0x02 is still set.
    via->set_int(via, via->int_num, (via->ifr & via->ier & 0x7f) ? via->irq_line : 0);
}

static void empty_byte(ViaContext *via, uint8_t byte)
{
    (void)via;
    (void)byte;
}
static void empty_port(ViaContext *via, uint8_t byte, uint8_t previous, uint16_t address)
{
    (void)via;
    (void)byte;
    (void)previous;
    (void)address;
}
static uint8_t empty_pcr(ViaContext *via, uint8_t byte, uint16_t address)
{
    (void)via;
    (void)address;
    return byte;
}
static uint8_t empty_read_pra(ViaContext *via, uint16_t address)
{
    (void)via;
    (void)address;
    // A port without an owner function reads as all ones, as if its pins were pulled high.
    return 0xff;
}
static uint8_t empty_read_prb(ViaContext *via)
{
    (void)via;
    return 0xff;
}
static void empty_int(ViaContext *via, int int_num, int value)
{
    (void)via;
    (void)int_num;
    (void)value;
}
static void empty_line(ViaContext *via, int level)
{
    (void)via;
    (void)level;
}
static void empty_reset(ViaContext *via) { (void)via; }

// The core calls these slots without a null test, except reset. This must run before the owner
// installs its own functions, because it overwrites every slot.
void via_fill_empty_callbacks(ViaContext *via)
{
    via->undump_pra = empty_byte;
    via->undump_prb = empty_byte;
    via->undump_pcr = empty_byte;
    via->undump_acr = empty_byte;
    via->store_pra = empty_port;
    via->store_prb = empty_port;
    via->store_pcr = empty_pcr;
    via->store_acr = empty_byte;
    via->store_sr = empty_byte;
    via->store_t2l = empty_byte;
    via->read_pra = empty_read_pra;
    via->read_prb = empty_read_prb;
    via->set_int = empty_int;
    via->restore_int = empty_int;
    via->set_ca2 = empty_line;
    via->set_cb2 = empty_line;
    via->reset = empty_reset;
}

void via_drive_set_int(ViaContext *via, int int_num, int value)
{
    // The change is stamped with the VIA owner's current clock, which the restore variant below
    // does without.
    interrupt_set_irq(via->context->cpu->int_status, int_num, value, *via->clk_ptr);
}

void via_drive_restore_int(ViaContext *via, int int_num, int value)
{
    interrupt_restore_irq(via->context->cpu->int_status, int_num, value);
}

// --- timer 1

static inline uint32_t t1_value(const ViaContext *via, uint32_t k)
{
    // Up to and including the zero point the count is a plain distance; after it the latch reloads
    // every t1_latch + 2 cycles. With latch 3 and zero point 105, clock 101 gives 3, 104 gives 0,
    // 105 gives 0xffff and 106 gives 3 again.
    if (k < via->t1_zero_clk + 1) {
        return (via->t1_zero_clk - k - 1) & 0xffff;
    }
    return (via->t1_latch - ((k - via->t1_zero_clk - 1) % (via->t1_latch + 2))) & 0xffff;
}

// The bias of 2 matches the 3 added in the T2CH store: latch 3 stored at rclk 100 sets the zero
// point to 106, and clock 101 reads 3. The count never reloads; it wraps through 0xffff.
static inline uint32_t t2_value(const ViaContext *via, uint32_t k) { return (via->t2_zero_clk - k - 2) & 0xffff; }

// Moves t1_zero_clk forward to the first zero point at or after c and folds the ones passed into
// the PB7 state. It relies on the latch and ACR that were in force during the elapsed time, so
// callers run it before changing either.
static void update_t1(ViaContext *via, uint32_t c)
{
    via->pb7_at_zero = 0;
    via->pb7_at_reload = 0;
    if (c > via->t1_zero_clk) {
        uint32_t period = via->t1_latch + 2;
        // Counts the zero points before c. With latch 3, zero point 105 and c 112 this is (7 + 4)
        // / 5 = 2, for 105 and 110, and the next zero point becomes 112 + 1 + 3 - 1 = 115.
        uint32_t n = (c - via->t1_zero_clk + via->t1_latch + 1) / period;
        if (!(via->regs[VIA_ACR] & 0x40)) {
            // In one-shot mode PB7 must not fall again on later zero points, so the high level is
            // latched outside the toggle. A zero point that coincided with the last ACR store is
            // taken off the count first.
            if (static_cast<int32_t>(n - static_cast<uint32_t>(via->pb7_acr_zero)) > 1 || via->pb7_toggle == 0) {
                via->pb7_oneshot_high = 1;
                via->pb7_acr_zero = 0;
            }
        }
        via->pb7_toggle ^= static_cast<int>(n & 1);
        via->t1_zero_clk = c + 1 + via->t1_latch - ((c - via->t1_zero_clk - 1) % period);
        // True when c is the cycle right after a zero point, the one in which the latch is
        // reloaded.
        if (c == via->t1_zero_clk - via->t1_latch - 1) {
            via->pb7_at_reload = 1;
        }
    }
    // A zero point exactly at c is not in n yet; pb7_level applies it through pb7_at_zero, and the
    // next update_t1 at a later clock counts it.
    if (via->t1_zero_clk == c) {
        via->pb7_at_zero = 1;
    }
}

static inline int pb7_level(const ViaContext *via)
{
    return ((via->pb7_toggle ^ via->pb7_at_zero) | via->pb7_oneshot_high) ? 1 : 0;
}

// Uses pb7_at_zero and pb7_at_reload as of the ACR store, so update_t1 must have run for that same
// clock.
static void adjust_pb7(ViaContext *via, uint8_t old_acr, uint8_t new_acr)
{
    if (((old_acr ^ new_acr) & 0x80) && (new_acr & 0x80)) {
        // Choosing the inverse of pb7_at_zero makes their exclusive or 1, so PB7 starts high when
        // the timer output is switched on, whether or not the count is at zero.
        via->pb7_toggle = via->pb7_at_zero ^ 1;
    }
    if ((old_acr ^ new_acr) & 0x40) {
        via->pb7_toggle ^= via->pb7_acr_zero;
        if ((new_acr & 0x40) && (via->pb7_at_zero || via->pb7_at_reload)) {
            if (via->t1_latch != 0) {
                // This stays set until a T1CH store, a mode change that takes the zero latch
                // branch, a reset or a snapshot load clears it.
                via->pb7_oneshot_high = 1;
            } else {
                via->pb7_oneshot_high = 0;
                if ((old_acr & 0x80) && via->pb7_at_zero && !via->pb7_at_reload) {
                    via->pb7_toggle ^= 1;
                }
            }
        }
    }
}

static void t1_alarm(uint32_t offset, void *data)
{
    (void)offset;
    ViaContext *via = static_cast<ViaContext *>(data);
    if (!(via->regs[VIA_ACR] & 0x40)) {
        // One-shot mode interrupts once per T1CH store. The due time 0 means none pending and is
        // tested as such by run_due_timers, clk_overflow and the snapshot code.
        alarm_unset(via->t1_alarm);
        via->t1_irq_clk = 0;
    } else {
        // Free-running mode steps from the previous due time rather than from the current clock,
        // so a late alarm does not make the period drift. With latch 3, a due time of 105 becomes
        // 110.
        via->t1_irq_clk += via->t1_latch + 2;
        alarm_set(via->t1_alarm, via->t1_irq_clk);
    }
    via->ifr |= VIA_IM_T1;
    update_interrupt(via);
}

static void t2_alarm(uint32_t offset, void *data)
{
    (void)offset;
    ViaContext *via = static_cast<ViaContext *>(data);
    alarm_unset(via->t2_alarm);
    via->t2_irq_clk = 0;
    via->ifr |= VIA_IM_T2;
    update_interrupt(via);
}

// Timer interrupts due by now are visible to a read.
static void run_due_timers(ViaContext *via)
{
    uint32_t clk = *via->clk_ptr;
    // Calling the alarm function directly also unsets or moves the alarm, so the same due point is
    // not signalled a second time later.
    if (via->t1_irq_clk && via->t1_irq_clk <= clk) {
        t1_alarm(clk - via->t1_irq_clk, via);
    }
    if (via->t2_irq_clk && via->t2_irq_clk <= clk) {
        t2_alarm(clk - via->t2_irq_clk, via);
    }
}

// --- registers

// The control line pairs share one layout: PCR bits 0-3 drive CA1/CA2, bits
// 4-7 (shifted down here) CB1/CB2, so one helper serves each side.
using ViaLineSetter = void (*ViaContext::*)(ViaContext *via, int level);

static inline void c2_handshake(ViaContext *via, uint8_t control, int ViaContext::*state, ViaLineSetter set)
{
    // Bits 2 and 3 select C2 as an output driven by port access. Control 0x08 pulls it low until
    // signal_c1 sees the active C1 edge; 0x0a is the pulse form, which goes low and high again
    // within this call.
    if ((control & 0x0c) == 0x08) {
        via->*state = 0;
        (via->*set)(via, 0);
        if ((control & 0x0e) == 0x0a) {
            via->*state = 1;
            (via->*set)(via, 1);
        }
    }
}

static inline void ca2_handshake(ViaContext *via)
{
    c2_handshake(via, via->regs[VIA_PCR], &ViaContext::ca2_state, &ViaContext::set_ca2);
}

static inline void cb2_handshake(ViaContext *via)
{
    c2_handshake(via, static_cast<uint8_t>(via->regs[VIA_PCR] >> 4), &ViaContext::cb2_state, &ViaContext::set_cb2);
}

static inline void clear_port_flags(ViaContext *via, uint8_t control, uint8_t c1_flag, uint8_t c2_flag)
{
    via->ifr &= static_cast<uint8_t>(~c1_flag);
    // The C2 flag survives a port access only when C2 is an independent input, that is bit 3 clear
    // and bit 1 set: controls 0x02 and 0x06 keep it, 0x00 and 0x0a clear it.
    if ((control & 0x0a) != 0x02) {
        via->ifr &= static_cast<uint8_t>(~c2_flag);
    }
}

static inline void clear_port_a_flags(ViaContext *via)
{
    clear_port_flags(via, via->regs[VIA_PCR], VIA_IM_CA1, VIA_IM_CA2);
}

static inline void clear_port_b_flags(ViaContext *via)
{
    clear_port_flags(via, static_cast<uint8_t>(via->regs[VIA_PCR] >> 4), VIA_IM_CB1, VIA_IM_CB2);
}

void via_store(ViaContext *via, uint16_t address, uint8_t byte)
{
    // A read-modify-write instruction stores the unmodified byte one cycle before the result. The
    // flag is cleared before the nested call, which would otherwise recurse without end, and the
    // clock is stepped back only for that first store.
    if (*via->rmw_flag) {
        *via->rmw_flag = 0;
        (*via->clk_ptr)--;
        via_store(via, address, via->last_read);
        (*via->clk_ptr)++;
    }
    // Timer stores count from the cycle before the owner's clock, while reads use the clock
    // itself. A T1CH store at clock 101 has rclk 100, and a read at clock 101 then returns the
    // full latch.
    const uint32_t rclk = *via->clk_ptr - 1;
    address &= 0x0f;

    switch (address) {
    case VIA_PRB:
        clear_port_b_flags(via);
        cb2_handshake(via);
        // Only these two flags were touched, so with both disabled the output cannot have changed
        // and the call is spared.
        if (via->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
            update_interrupt(via);
        }
        [[fallthrough]];
    case VIA_DDRB: {
        via->regs[address] = byte;
        // Pins set as inputs go out as ones: DDRB 0x0f with PRB 0x05 gives 0xf5. A direction
        // change therefore alters the output too, which is why DDRB shares this path but not the
        // flag clearing and handshake above.
        uint8_t out = static_cast<uint8_t>(~via->regs[VIA_DDRB] | via->regs[VIA_PRB]);
        via->store_prb(via, out, via->last_pb_out, address);
        via->last_pb_out = out;
        break;
    }
    case VIA_PRA:
        clear_port_a_flags(via);
        ca2_handshake(via);
        if (via->ier & (VIA_IM_CA1 | VIA_IM_CA2)) {
            update_interrupt(via);
        }
        [[fallthrough]];
    case VIA_PRA_NHS: {
        // Registers 1 and 15 are one port register, so both copies are kept equal. Only an access
        // through register 1 clears flags and does the handshake.
        via->regs[VIA_PRA_NHS] = byte;
        via->regs[VIA_PRA] = byte;
        uint8_t out = static_cast<uint8_t>(~via->regs[VIA_DDRA] | via->regs[VIA_PRA]);
        // The previous output goes along so the owner can tell which pins changed; last_pa_out may
        // be replaced only after the call.
        via->store_pra(via, out, via->last_pa_out, 1);
        via->last_pa_out = out;
        break;
    }
    case VIA_DDRA: {
        via->regs[VIA_DDRA] = byte;
        uint8_t out = static_cast<uint8_t>(~via->regs[VIA_DDRA] | via->regs[VIA_PRA]);
        via->store_pra(via, out, via->last_pa_out, VIA_DDRA);
        via->last_pa_out = out;
        break;
    }
    case VIA_T1CL:
    case VIA_T1LL:
        via->regs[VIA_T1LL] = byte;
        // The elapsed periods ran with the old latch, so they are settled before it changes. A
        // store to either low address leaves the running count alone; the new latch counts from
        // the next reload.
        update_t1(via, rclk);
        via->t1_latch = via->regs[VIA_T1LH] * 256u + byte;
        break;
    case VIA_T1CH:
        via->regs[VIA_T1LH] = byte;
        update_t1(via, rclk);
        via->t1_latch = byte * 256u + via->regs[VIA_T1LL];
        // One cycle shows the loaded latch, the count then needs t1_latch cycles to reach 0 and
        // one more to pass it. Latch 3 at rclk 100 gives 105, which is also when the interrupt is
        // due.
        via->t1_zero_clk = rclk + via->t1_latch + 2;
        via->t1_irq_clk = via->t1_zero_clk;
        alarm_set(via->t1_alarm, via->t1_irq_clk);
        via->ifr &= static_cast<uint8_t>(~VIA_IM_T1);
        // With the toggle and the one-shot level both 0, PB7 reads low from this load until the
        // count passes zero.
        via->pb7_toggle = 0;
        via->pb7_oneshot_high = 0;
        update_interrupt(via);
        break;
    case VIA_T1LH:
        via->regs[VIA_T1LH] = byte;
        update_t1(via, rclk);
        // Storing the high latch acknowledges the interrupt as T1CH does, but does not restart the
        // count or the alarm.
        via->ifr &= static_cast<uint8_t>(~VIA_IM_T1);
        via->t1_latch = via->regs[VIA_T1LH] * 256u + via->regs[VIA_T1LL];
        update_interrupt(via);
        break;
    case VIA_T2CL:
        via->regs[VIA_T2CL] = byte;
        // Only the latch changes here; the count and its interrupt start with the T2CH store.
        via->t2_latch = via->regs[VIA_T2CH] * 256u + byte;
        via->store_t2l(via, byte);
        break;
    case VIA_T2CH:
        via->regs[VIA_T2CH] = byte;
        via->t2_latch = byte * 256u + via->regs[VIA_T2CL];
        via->t2_zero_clk = rclk + via->t2_latch + 3;
        // The interrupt comes one cycle before t2_zero_clk, when t2_value reads 0xffff. For latch
        // 3 at rclk 100 that is clock 105.
        via->t2_irq_clk = rclk + via->t2_latch + 2;
        alarm_set(via->t2_alarm, via->t2_irq_clk);
        via->ifr &= static_cast<uint8_t>(~VIA_IM_T2);
        update_interrupt(via);
        break;
    case VIA_SR:
        via->regs[VIA_SR] = byte;
        via->store_sr(via, byte);
        break;
    case VIA_ACR: {
        // The order matters: the elapsed time is settled under the old ACR, adjust_pb7 then
        // compares old and new bits and uses the previous pb7_acr_zero, and only after that are
        // both replaced.
        update_t1(via, rclk);
        via->t1_latch = via->regs[VIA_T1LH] * 256u + via->regs[VIA_T1LL];
        adjust_pb7(via, via->regs[VIA_ACR], byte);
        via->pb7_acr_zero = via->pb7_at_zero;
        via->regs[VIA_ACR] = byte;
        via->store_acr(via, byte);
        break;
    }
    case VIA_PCR:
        // C2 rests high in every mode except the fixed low output. A byte of 0xcc sets both CA2
        // and CB2 low; 0xee sets both high.
        via->ca2_state = ((byte & 0x0e) == 0x0c) ? 0 : 1;
        via->set_ca2(via, via->ca2_state);
        via->cb2_state = ((byte & 0xe0) == 0xc0) ? 0 : 1;
        via->set_cb2(via, via->cb2_state);
        via->store_pcr(via, byte, VIA_PCR);
        // Stored after the callback, so during store_pcr the register still holds the old control
        // value; ACR is stored before its callback.
        via->regs[VIA_PCR] = byte;
        break;
    case VIA_IFR:
        // Ones clear flags and zeros leave them: storing 0x40 acknowledges timer 1 only.
        via->ifr &= static_cast<uint8_t>(~byte);
        update_interrupt(via);
        break;
    case VIA_IER:
        // Bit 7 chooses between setting and clearing the sources marked by ones. 0xc0 enables
        // timer 1 and 0x40 disables it; bit 7 itself never enters ier.
        if (byte & 0x80) {
            via->ier |= byte & 0x7f;
        } else {
            via->ier &= static_cast<uint8_t>(~byte);
        }
        update_interrupt(via);
        break;
    default:
        break;
    }
}

// The clock a read sees: reads within one CPU cycle (a chunk's catch-up
// before its clock moved) see successive cycles.
static inline uint32_t read_clock(ViaContext *via)
{
    const uint32_t clk = *via->clk_ptr;
    // The first read at clock 500 gets 500, a second 501 and a third 502. As soon as the owner's
    // clock is past read_clk the offset starts over.
    if (clk > via->read_clk) {
        via->read_clk = clk;
        via->read_offset = 0;
        return clk;
    }
    via->read_offset++;
    return via->read_clk + via->read_offset;
}

static inline uint8_t read_port_a(ViaContext *via)
{
    clear_port_a_flags(via);
    ca2_handshake(via);
    if (via->ier & (VIA_IM_CA1 | VIA_IM_CA2)) {
        update_interrupt(via);
    }
    uint8_t v = via->read_pra(via, 1);
    via->last_pa_in = v;
    return v;
}

// The CA1 and CA2 flags must already be cleared, as via_read_pra_with does, because the interrupt
// output computed here depends on them.
void via_port_a_read_control(ViaContext *via)
{
    ca2_handshake(via);
    if (via->ier & (VIA_IM_CA1 | VIA_IM_CA2)) {
        update_interrupt(via);
    }
}

uint8_t via_read_pra(ViaContext *via)
{
    // Gives the same value and side effects as via_read of register 1, without its address switch.
    return via_read_pra_with(via, [](ViaContext *v) { return v->read_pra(v, 1); });
}

uint8_t via_read(ViaContext *via, uint16_t address)
{
    const uint32_t rclk = read_clock(via);
    address &= 0x0f;
    // The clock may have reached a due point before its alarm ran. Without this an IFR read would
    // miss the flag, and a T1CL read would acknowledge an interrupt that the alarm then raised
    // afterwards.
    if (address >= VIA_T1CL && address <= VIA_IER) {
        run_due_timers(via);
    }

    uint8_t v;
    switch (address) {
    case VIA_PRB: {
        clear_port_b_flags(via);
        if (via->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
            update_interrupt(via);
        }
        uint8_t b = via->read_prb(via);
        via->last_pb_in = b;
        uint8_t ddr = via->regs[VIA_DDRB];
        // Input bits come from the pins, output bits from the register: pins 0xa3, DDRB 0x0f and
        // PRB 0x05 give 0xa5.
        v = static_cast<uint8_t>((b & ~ddr) | (via->regs[VIA_PRB] & ddr));
        // While ACR bit 7 is set, timer 1 supplies bit 7 whatever DDRB says. The PB7 state is
        // lazy, so it has to be brought up to this clock first.
        if (via->regs[VIA_ACR] & 0x80) {
            update_t1(via, rclk);
            via->t1_latch = via->regs[VIA_T1LH] * 256u + via->regs[VIA_T1LL];
            v = static_cast<uint8_t>((v & 0x7f) | (pb7_level(via) << 7));
        }
        break;
    }
    case VIA_PRA:
        v = read_port_a(via);
        break;
    case VIA_PRA_NHS:
        v = via->read_pra(via, VIA_PRA_NHS);
        via->last_pa_in = v;
        break;
    case VIA_T1CL:
        // Reading the low byte acknowledges the interrupt; reading the high byte does not.
        via->ifr &= static_cast<uint8_t>(~VIA_IM_T1);
        update_interrupt(via);
        v = static_cast<uint8_t>(t1_value(via, rclk));
        break;
    case VIA_T1CH:
        v = static_cast<uint8_t>(t1_value(via, rclk) >> 8);
        break;
    case VIA_T2CL:
        via->ifr &= static_cast<uint8_t>(~VIA_IM_T2);
        update_interrupt(via);
        v = static_cast<uint8_t>(t2_value(via, rclk));
        break;
    case VIA_T2CH:
        v = static_cast<uint8_t>(t2_value(via, rclk) >> 8);
        break;
    case VIA_IFR:
        // Bit 7 is computed for the read and sums up the enabled flags: ifr 0x42 with ier 0x40
        // reads 0xc2, with ier 0x20 it reads 0x42.
        v = static_cast<uint8_t>(via->ifr | ((via->ifr & via->ier) ? 0x80 : 0));
        break;
    case VIA_IER:
        // Bit 7 reads as one, so storing the value back enables the same sources again.
        v = static_cast<uint8_t>(via->ier | 0x80);
        break;
    default:
        v = via->regs[address];
        break;
    }
    // Kept for the first store of a read-modify-write instruction, which puts this byte back
    // unchanged.
    via->last_read = v;
    return v;
}

// --- lines

// An active edge on CA1/CB1 sets its flag and ends a handshake on CA2/CB2.
static inline void signal_c1(ViaContext *via, int edge, uint8_t control, int ViaContext::*state, ViaLineSetter set,
                             uint8_t flag)
{
    // Control bit 0 selects the active edge, 1 for rising; the other edge has no effect at all.
    if ((edge ? 1 : 0) == (control & 0x01)) {
        // Only the handshake mode waits for this edge. In pulse mode C2 has already returned high.
        if ((control & 0x0e) == 0x08 && via->*state == 0) {
            via->*state = 1;
            (via->*set)(via, 1);
        }
        via->ifr |= flag;
        update_interrupt(via);
    }
}

// CA2/CB2 as an input: an active edge sets its flag.
static inline void signal_c2(ViaContext *via, int edge, uint8_t control, uint8_t flag)
{
    // With bit 3 set C2 is an output, and edges on it are ignored.
    if (!(control & 0x08)) {
        if ((edge & 1) == ((control >> 2) & 1)) {
            via->ifr |= flag;
        }
        update_interrupt(via);
    }
}

void via_signal(ViaContext *via, int line, int edge)
{
    uint8_t pcr = via->regs[VIA_PCR];
    switch (line) {
    case VIA_SIG_CA1:
        signal_c1(via, edge, pcr, &ViaContext::ca2_state, &ViaContext::set_ca2, VIA_IM_CA1);
        break;
    case VIA_SIG_CA2:
        signal_c2(via, edge, pcr, VIA_IM_CA2);
        break;
    case VIA_SIG_CB1:
        signal_c1(via, edge, static_cast<uint8_t>(pcr >> 4), &ViaContext::cb2_state, &ViaContext::set_cb2, VIA_IM_CB1);
        break;
    case VIA_SIG_CB2:
        signal_c2(via, edge, static_cast<uint8_t>(pcr >> 4), VIA_IM_CB2);
        break;
    default:
        break;
    }
}

void via_restore_int(ViaContext *via, int value) { via->restore_int(via, via->int_num, value); }

// --- life cycle

void via_context_defaults(ViaContext *via)
{
    via->read_clk = 0;
    via->read_offset = 0;
    via->last_read = 0;
    // This value makes via_init open a log under the module name; an owner that has set its own
    // log keeps it.
    via->log = LOG_CHANNEL_NONE;
    via->module_name_alt1 = nullptr;
    via->module_name_alt2 = nullptr;
}

static void clk_overflow(unsigned int amount, void *data)
{
    ViaContext *via = static_cast<ViaContext *>(data);
    if (!via->enabled) {
        return;
    }
    uint32_t clk = *via->clk_ptr;
    // The formula needs *clk_ptr to be reduced already. With amount 1000, clock now 50 and an old
    // zero point of 1080 the distance is 30, giving 80. The mask keeps the zero point within 65535
    // cycles ahead of the clock.
    via->t1_zero_clk = clk + ((via->t1_zero_clk - clk - amount) & 0xffff);
    via->t2_zero_clk = clk + ((via->t2_zero_clk - clk - amount) & 0xffff);
    // 0 means no interrupt pending and must stay 0; subtracting from it would invent a due time.
    if (via->t1_irq_clk) {
        via->t1_irq_clk -= amount;
    }
    if (via->t2_irq_clk) {
        via->t2_irq_clk -= amount;
    }
    // Held at 0 instead of wrapping, since a huge read_clk would make every later read look like a
    // repeat within one cycle.
    via->read_clk = via->read_clk > amount ? via->read_clk - amount : 0;
}

// The name, the module name and the log field must be set beforehand. It has to precede via_reset,
// which unsets the two alarms created here.
void via_init(ViaContext *via, AlarmContext *alarms, InterruptStatus *status, ClockOverflowGuard *guard)
{
    if (via->log == LOG_CHANNEL_NONE) {
        via->log = log_open(via->module_name);
    }
    char *t1 = str_format("%sT1", via->name);
    char *t2 = str_format("%sT2", via->name);
    via->t1_alarm = alarm_new(alarms, t1, t1_alarm, via);
    via->t2_alarm = alarm_new(alarms, t2, t2_alarm, via);
    mem_free(t1);
    mem_free(t2);
    via->int_num = interrupt_register_source(status, via->name);
    if (guard) {
        clock_guard_add_callback(guard, clk_overflow, via);
    }
}

void via_reset(ViaContext *via)
{
    for (int i = 0; i < 4; i++) {
        via->regs[i] = 0;
    }
    // The timer registers match the 0xffff latches below, because later stores rebuild a latch
    // from these bytes. Register 10, the shift register, is in none of the loops and keeps its
    // content.
    for (int i = 4; i < 10; i++) {
        via->regs[i] = 0xff;
    }
    for (int i = 11; i < 16; i++) {
        via->regs[i] = 0;
    }
    via->t1_latch = 0xffff;
    via->t2_latch = 0xffff;
    via->t1_zero_clk = *via->clk_ptr;
    via->t2_zero_clk = *via->clk_ptr;
    via->read_clk = 0;
    via->ifr = 0;
    via->ier = 0;
    via->pb7_toggle = via->pb7_at_zero = via->pb7_oneshot_high = via->pb7_at_reload = via->pb7_acr_zero = 0;
    via->t1_irq_clk = 0;
    via->t2_irq_clk = 0;
    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);
    // With ifr and ier both 0 this releases an interrupt still asserted from before the reset.
    update_interrupt(via);
    // With direction and data registers at 0 every pin is an input, which goes out as ones.
    via->last_pa_out = 0xff;
    via->last_pb_out = 0xff;
    via->ca2_state = 1;
    via->cb2_state = 1;
    via->set_ca2(via, 1);
    via->set_cb2(via, 1);
    // The owner's hook runs after the core state is in place, so it sees the reset registers and
    // line states.
    if (via->reset) {
        via->reset(via);
    }
    via->enabled = 1;
}

void via_disable(ViaContext *via)
{
    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);
    // From here clk_overflow leaves the clocks alone; via_reset sets them afresh and enables the
    // context again.
    via->enabled = 0;
}

void via_shutdown(ViaContext *via)
{
    if (!via) {
        return;
    }
    // The context owns prv and these strings, so they must come from the allocator that mem_free
    // serves. The context goes last because the pointers are read from it.
    mem_free(via->prv);
    mem_free(via->name);
    mem_free(via->module_name);
    mem_free(via->module_name_alt1);
    mem_free(via->module_name_alt2);
    mem_free(via);
}

// --- snapshot

static constexpr uint8_t VIA_SNAP_MAJOR = 1;
static constexpr uint8_t VIA_SNAP_MINOR = 0;

int via_snapshot_write_module(ViaContext *via, Snapshot *s)
{
    // Brings ifr and the pending bits up to the current clock before either is saved.
    run_due_timers(via);
    SnapshotModule *m = snapshot_module_create(s, via->module_name, VIA_SNAP_MAJOR, VIA_SNAP_MINOR);
    if (!m) {
        return -1;
    }
    uint32_t clk = *via->clk_ptr;
    uint8_t pending = static_cast<uint8_t>((via->t1_irq_clk ? 0x80 : 0) | (via->t2_irq_clk ? 0x40 : 0));
    int pb7 = 0;
    if (via->regs[VIA_ACR] & 0x80) {
        pb7 = pb7_level(via);
    }
    // The order of these fields is the format, and the reader must follow it exactly. Timers are
    // saved as counts, not clocks, so the module can be loaded at a different clock.
    if (snapshot_module_write_byte(m, via->regs[VIA_PRA]) < 0 || snapshot_module_write_byte(m, via->regs[VIA_DDRA]) < 0
        || snapshot_module_write_byte(m, via->regs[VIA_PRB]) < 0
        || snapshot_module_write_byte(m, via->regs[VIA_DDRB]) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(via->t1_latch)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(t1_value(via, clk))) < 0
        || snapshot_module_write_byte(m, via->regs[VIA_T2CL]) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(t2_value(via, clk))) < 0
        || snapshot_module_write_byte(m, pending) < 0 || snapshot_module_write_byte(m, via->regs[VIA_SR]) < 0
        || snapshot_module_write_byte(m, via->regs[VIA_ACR]) < 0
        || snapshot_module_write_byte(m, via->regs[VIA_PCR]) < 0 || snapshot_module_write_byte(m, via->ifr) < 0
        || snapshot_module_write_byte(m, via->ier) < 0 || snapshot_module_write_byte(m, pb7 ? 0x80 : 0) < 0
        || snapshot_module_write_byte(m, 0) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>((via->ca2_state ? 0x80 : 0) | (via->cb2_state ? 0x40 : 0)))
               < 0
        || snapshot_module_write_byte(m, via->last_pa_in) < 0 || snapshot_module_write_byte(m, via->last_pb_in) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int via_snapshot_read_module(ViaContext *via, Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, via->module_name, &major, &minor);
    if (!m && via->module_name_alt1) {
        m = snapshot_module_open(s, via->module_name_alt1, &major, &minor);
    }
    if (!m && via->module_name_alt2) {
        m = snapshot_module_open(s, via->module_name_alt2, &major, &minor);
    }
    if (!m) {
        return -1;
    }
    // Only the major number is compared, so a change in the field layout needs a new one.
    if (major != VIA_SNAP_MAJOR) {
        log_error(via->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, VIA_SNAP_MAJOR,
                  VIA_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);
    via->t1_irq_clk = 0;
    via->t2_irq_clk = 0;

    uint8_t pra, ddra, prb, ddrb, t2l, pending, sr, acr, pcr, ifr, ier, pb7, skip, lines, pa_in, pb_in;
    uint16_t t1l, t1v, t2v;
    // Everything is read into locals first, so a short module fails before any register has
    // changed.
    if (snapshot_module_read_byte(m, &pra) < 0 || snapshot_module_read_byte(m, &ddra) < 0
        || snapshot_module_read_byte(m, &prb) < 0 || snapshot_module_read_byte(m, &ddrb) < 0
        || snapshot_module_read_word(m, &t1l) < 0 || snapshot_module_read_word(m, &t1v) < 0
        || snapshot_module_read_byte(m, &t2l) < 0 || snapshot_module_read_word(m, &t2v) < 0
        || snapshot_module_read_byte(m, &pending) < 0 || snapshot_module_read_byte(m, &sr) < 0
        || snapshot_module_read_byte(m, &acr) < 0 || snapshot_module_read_byte(m, &pcr) < 0
        || snapshot_module_read_byte(m, &ifr) < 0 || snapshot_module_read_byte(m, &ier) < 0
        || snapshot_module_read_byte(m, &pb7) < 0 || snapshot_module_read_byte(m, &skip) < 0
        || snapshot_module_read_byte(m, &lines) < 0 || snapshot_module_read_byte(m, &pa_in) < 0
        || snapshot_module_read_byte(m, &pb_in) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    const uint32_t clk = *via->clk_ptr;
    via->regs[VIA_PRA] = via->regs[VIA_PRA_NHS] = pra;
    via->regs[VIA_DDRA] = ddra;
    via->regs[VIA_PRB] = prb;
    via->regs[VIA_DDRB] = ddrb;
    // The output is derived from the saved registers and handed to the undump slot, not to
    // store_pra.
    via->last_pa_out = static_cast<uint8_t>(~ddra | pra);
    via->undump_pra(via, via->last_pa_out);
    via->last_pb_out = static_cast<uint8_t>(~ddrb | prb);
    via->undump_prb(via, via->last_pb_out);
    via->t1_latch = t1l;
    via->regs[VIA_T1LL] = static_cast<uint8_t>(t1l);
    via->regs[VIA_T1LH] = static_cast<uint8_t>(t1l >> 8);
    // The inverse of t1_value: a saved count of 3 at clock 200 gives zero point 204, and t1_value
    // at 200 is 3 again. Timer 2 below is undone the same way, its interrupt one cycle before its
    // zero point.
    via->t1_zero_clk = via->t1_irq_clk = clk + t1v + 1;
    via->regs[VIA_T2CL] = t2l;
    via->t2_zero_clk = clk + t2v + 2;
    via->t2_irq_clk = clk + t2v + 1;
    if (pending & 0x80) {
        alarm_set(via->t1_alarm, via->t1_irq_clk);
    } else {
        via->t1_irq_clk = 0;
    }
    if (pending & 0x40) {
        alarm_set(via->t2_alarm, via->t2_irq_clk);
    } else {
        via->t2_irq_clk = 0;
    }
    via->regs[VIA_SR] = sr;
    via->regs[VIA_ACR] = acr;
    via->regs[VIA_PCR] = pcr;
    via->ifr = ifr;
    via->ier = ier;
    via_restore_int(via, via->ifr & via->ier & 0x7f);
    // The saved level goes into the toggle alone; with the other two terms at 0, pb7_level returns
    // just that.
    via->pb7_toggle = pb7 ? 1 : 0;
    via->pb7_at_zero = 0;
    via->pb7_oneshot_high = 0;
    via->ca2_state = (lines & 0x80) ? 1 : 0;
    via->cb2_state = (lines & 0x40) ? 1 : 0;
    // These callbacks come after the registers and line states are restored, so an owner that
    // looks at the context finds the loaded values.
    via->undump_pcr(via, pcr);
    via->store_sr(via, sr);
    via->undump_acr(via, acr);
    via->last_pa_in = pa_in;
    via->last_pb_in = pb_in;
    return snapshot_module_close(m);
}
