/*
 * The MOS 6522 VIA of the drives. Timers are not counted per cycle: their
 * values come from the owner's clock when read, and an alarm on the
 * owner's alarm context fires when a timer interrupt is due. The shift
 * register only stores; timer 2 runs as a one-shot interval timer.
 */
#pragma once

#include <cstdint>

struct Alarm;
struct AlarmContext;
struct ClockOverflowGuard;
struct DriveContext;
struct InterruptStatus;
struct Snapshot;

enum {
    VIA_PRB = 0,
    VIA_PRA = 1,
    VIA_DDRB = 2,
    VIA_DDRA = 3,
    VIA_T1CL = 4,
    VIA_T1CH = 5,
    VIA_T1LL = 6,
    VIA_T1LH = 7,
    VIA_T2CL = 8,
    VIA_T2CH = 9,
    VIA_SR = 10,
    VIA_ACR = 11,
    VIA_PCR = 12,
    VIA_IFR = 13,
    VIA_IER = 14,
    VIA_PRA_NHS = 15,
};

enum { VIA_IM_CA2 = 0x01, VIA_IM_CA1 = 0x02, VIA_IM_SR = 0x04, VIA_IM_CB2 = 0x08, VIA_IM_CB1 = 0x10,
       VIA_IM_T2 = 0x20, VIA_IM_T1 = 0x40 };

enum { VIA_SIG_CA1 = 0, VIA_SIG_CA2 = 1, VIA_SIG_CB1 = 2, VIA_SIG_CB2 = 3 };

struct ViaContext {
    uint8_t regs[16];
    uint8_t ifr;
    uint8_t ier;
    uint32_t t1_latch;
    uint32_t t2_latch;
    uint32_t t1_zero_clk;
    uint32_t t2_zero_clk;
    uint32_t t1_irq_clk; // 0 = none pending
    uint32_t t2_irq_clk;
    int pb7_toggle;
    int pb7_at_zero;
    int pb7_oneshot_high;
    int pb7_at_reload;
    int pb7_acr_zero;
    uint8_t last_pa_out;
    uint8_t last_pb_out;
    uint8_t last_pa_in;
    uint8_t last_pb_in;
    int ca2_state;
    int cb2_state;
    Alarm *t1_alarm;
    Alarm *t2_alarm;
    int log;
    uint32_t read_clk;
    uint32_t read_offset;
    uint8_t last_read;
    int irq_line;
    int int_num;
    char *name;
    char *module_name;
    char *module_name_alt1;
    char *module_name_alt2;
    uint32_t *clk_ptr;
    int *rmw_flag;
    int enabled;
    void *prv;
    DriveContext *context;

    void (*undump_pra)(ViaContext *via, uint8_t byte);
    void (*undump_prb)(ViaContext *via, uint8_t byte);
    void (*undump_pcr)(ViaContext *via, uint8_t byte);
    void (*undump_acr)(ViaContext *via, uint8_t byte);
    void (*store_pra)(ViaContext *via, uint8_t byte, uint8_t previous, uint16_t address);
    void (*store_prb)(ViaContext *via, uint8_t byte, uint8_t previous, uint16_t address);
    uint8_t (*store_pcr)(ViaContext *via, uint8_t byte, uint16_t address);
    void (*store_acr)(ViaContext *via, uint8_t byte);
    void (*store_sr)(ViaContext *via, uint8_t byte);
    void (*store_t2l)(ViaContext *via, uint8_t byte);
    uint8_t (*read_pra)(ViaContext *via, uint16_t address);
    uint8_t (*read_prb)(ViaContext *via);
    void (*set_int)(ViaContext *via, int int_num, int value);
    void (*restore_int)(ViaContext *via, int int_num, int value);
    void (*set_ca2)(ViaContext *via, int level);
    void (*set_cb2)(ViaContext *via, int level);
    void (*reset)(ViaContext *via);
};

// Every slot the empty function; the owner fills the ones it needs.
void via_fill_empty_callbacks(ViaContext *via);
void via_context_defaults(ViaContext *via);
void via_init(ViaContext *via, AlarmContext *alarms, InterruptStatus *status, ClockOverflowGuard *guard);
void via_reset(ViaContext *via);
void via_disable(ViaContext *via);
// Frees prv, the names and the context; null does nothing.
void via_shutdown(ViaContext *via);
void via_store(ViaContext *via, uint16_t address, uint8_t byte);
uint8_t via_read(ViaContext *via, uint16_t address);
// via_read of port A (register 1), the byte the DOS reads from the disk.
uint8_t via_read_pra(ViaContext *via);
// The CA2 handshake and the interrupt output of a port A read, for the
// control settings that have them.
void via_port_a_read_control(ViaContext *via);
// via_read_pra with the port's pins given by read(via), inline for an owner
// that knows them: the read clock, the CA1 and CA2 flags, then the value.
template <class Read> inline uint8_t via_read_pra_with(ViaContext *via, Read read)
{
    const uint32_t clk = *via->clk_ptr;
    if (clk > via->read_clk) {
        via->read_clk = clk;
        via->read_offset = 0;
    } else {
        via->read_offset++;
    }
    const uint8_t pcr = via->regs[VIA_PCR];
    via->ifr &= static_cast<uint8_t>(~VIA_IM_CA1);
    if ((pcr & 0x0a) != 0x02) {
        via->ifr &= static_cast<uint8_t>(~VIA_IM_CA2);
    }
    if ((pcr & 0x0c) == 0x08 || (via->ier & (VIA_IM_CA1 | VIA_IM_CA2))) {
        via_port_a_read_control(via);
    }
    const uint8_t v = read(via);
    via->last_pa_in = v;
    via->last_read = v;
    return v;
}
void via_signal(ViaContext *via, int line, int edge);
void via_restore_int(ViaContext *via, int value);
int via_snapshot_write_module(ViaContext *via, Snapshot *s);
int via_snapshot_read_module(ViaContext *via, Snapshot *s);
// The interrupt output of a drive VIA onto its CPU's IRQ line.
void via_drive_set_int(ViaContext *via, int int_num, int value);
void via_drive_restore_int(ViaContext *via, int int_num, int value);
