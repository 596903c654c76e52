/*
 * VIA1 of the 2031: port A the eight data lines, port B the handshake
 * (PB0 ATN acknowledge, PB1 NRFD, PB2 NDAC, PB3 EOI, PB4 talk enable,
 * PB6 DAV, PB7 ATN in), CA1 the ATN input and CA2 the device-number
 * switch enable.
 *
 * --- bus outputs
 * --- callbacks
 * --- ATN and set-up
 */
#include "core/lib.h"
#include "drive/chips/via.h"
#include "drive/drive-common.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieee.h"
#include "drive/ieee/ieee488.h"

namespace {

// One per VIA1, created in via1d2031_setup_context and reached through via->prv in the callbacks.
struct Via1d2031Private {
    int number;
    DriveState *drive;
    // Gates both directions: 1 lets port A, EOI and DAV out and makes NRFD and NDAC readable, 0
    // does the reverse.
    int talk_enable; // PB4 of the last port B output
};

} // namespace

static Via1d2031Private *priv(ViaContext *via) { return static_cast<Via1d2031Private *>(via->prv); }
static const IeeeDriveBusOps *bus_of(ViaContext *via) { return via->context->func; }
static int atn_asserted(void) { return ieee488_lines.atn ? 1 : 0; }

// --- bus outputs

static void set_nrfd(ViaContext *via, uint8_t v)
{
    // ATN is compared with PB0 whatever the talk enable says: with ATN asserted (1) and PB0 still
    // 0 the line is pulled until the drive writes PB0 = 1. It is pulled again if ATN goes away
    // while PB0 stays 1.
    const int talk = priv(via)->talk_enable;
    bus_of(via)->set_nrfd((!talk && !(v & 0x02)) || atn_asserted() != (v & 0x01));
}

static void set_ndac(ViaContext *via, uint8_t v)
{
    const int talk = priv(via)->talk_enable;
    bus_of(via)->set_ndac((!talk && !(v & 0x04)) || atn_asserted() != (v & 0x01));
}

static void control_outputs(ViaContext *via, uint8_t v, bool undump)
{
    Via1d2031Private *p = priv(via);
    const IeeeDriveBusOps *bus = bus_of(via);
    // Must be updated first, since set_nrfd and set_ndac below read it from the private data.
    p->talk_enable = (v & 0x10) ? 1 : 0;
    // Turning talk on puts out the byte already latched in port A; turning it off releases the
    // data lines.
    bus->set_bus(p->talk_enable ? via->last_pa_out : 0xff);
    bus->set_eoi(p->talk_enable && !(v & 0x08));
    bus->set_dav(p->talk_enable && !(v & 0x40));
    // Every line change is told at once to the emulated devices' state machine, so the order of
    // these two calls is visible on the bus.
    if (undump) {
        set_ndac(via, v);
        set_nrfd(via, v);
    } else {
        set_nrfd(via, v);
        set_ndac(via, v);
    }
}

// --- callbacks

static void undump_pra(ViaContext *via, uint8_t byte) { bus_of(via)->set_bus(priv(via)->talk_enable ? byte : 0xff); }

static void store_pra(ViaContext *via, uint8_t byte, uint8_t previous, uint16_t address)
{
    (void)previous;
    (void)address;
    undump_pra(via, byte);
}

static void undump_prb(ViaContext *via, uint8_t byte) { control_outputs(via, byte, true); }

static void store_prb(ViaContext *via, uint8_t byte, uint8_t previous, uint16_t address)
{
    (void)address;
    // An unchanged byte needs no work here, because a change of ATN is handled by via1d2031_atn.
    if (byte == previous) {
        return;
    }
    control_outputs(via, byte, false);
}

static uint8_t store_pcr(ViaContext *via, uint8_t byte, uint16_t address)
{
    (void)via;
    (void)address;
    return byte;
}

static uint8_t read_pra(ViaContext *via, uint16_t address)
{
    (void)address;
    const uint8_t ddr = via->regs[VIA_DDRA];
    const uint8_t out = via->regs[VIA_PRA] & ddr;
    // While talking, input bits read 1 instead of the bus: with DDRA $0F and PRA $35 the result is
    // $05 | $F0 = $F5.
    if (priv(via)->talk_enable) {
        return static_cast<uint8_t>(out | ~ddr);
    }
    return static_cast<uint8_t>(out | (~ddr & ieee488_bus_data));
}

static uint8_t read_prb(ViaContext *via)
{
    // Bits 0-6 start high and a pulled line clears its bit; PB7 works the other way round and is 1
    // while ATN is asserted.
    uint8_t input = 0x7f;
    if (ieee488_lines.atn) {
        input |= 0x80;
    }
    // Only the lines driven by the other side are sensed: NRFD and NDAC as talker, EOI and DAV as
    // listener. The remaining ones read 1.
    if (priv(via)->talk_enable) {
        if (ieee488_lines.nrfd) {
            input &= static_cast<uint8_t>(~0x02);
        }
        if (ieee488_lines.ndac) {
            input &= static_cast<uint8_t>(~0x04);
        }
    } else {
        if (ieee488_lines.eoi) {
            input &= static_cast<uint8_t>(~0x08);
        }
        if (ieee488_lines.dav) {
            input &= static_cast<uint8_t>(~0x40);
        }
    }
    const uint8_t ddr = via->regs[VIA_DDRB];
    uint8_t value = static_cast<uint8_t>((input & ~ddr) | (via->regs[VIA_PRB] & ddr));
    // the device-number switches answer while CA2 is low
    if (via->ca2_state == 0) {
        // Applied after the output bits are merged in, so the switches win even over pins set as
        // outputs.
        value &= static_cast<uint8_t>(~0x02);
        if ((priv(via)->number & 1) == 0) {
            value &= static_cast<uint8_t>(~0x01);
        }
    }
    return value;
}

static void reset(ViaContext *via)
{
    const IeeeDriveBusOps *bus = bus_of(via);
    bus->set_ndac(0);
    bus->set_nrfd(0);
    bus->set_dav(0);
    bus->set_eoi(0);
    bus->set_bus(0xff);
    // With talk on, PB1 and PB2 cannot pull NRFD and NDAC; only a mismatch of ATN and PB0 can.
    priv(via)->talk_enable = 1;
}

// --- ATN and set-up

void via1d2031_atn(ViaContext *via, int asserted)
{
    if (!via || via->context->type != DRIVE_TYPE_2031) {
        return;
    }
    // The new level must already be in ieee488_lines, because the two calls below read ATN from
    // there and not from the argument.
    via_signal(via, VIA_SIG_CA1, asserted ? 1 : 0);
    set_nrfd(via, via->last_pb_out);
    set_ndac(via, via->last_pb_out);
}

void via1d2031_setup_context(DriveContext *drive)
{
    Via1d2031Private *p = static_cast<Via1d2031Private *>(mem_alloc_zeroed(1, sizeof(Via1d2031Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    p->talk_enable = 1;
    ViaContext *via = drive_via_new(drive, p, "2031Drive%dVia1", "2031VIA1D%d");
    via->undump_pra = undump_pra;
    via->store_pra = store_pra;
    via->undump_prb = undump_prb;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
    via->reset = reset;
    via->module_name_alt1 = str_format("VIA1D%d", drive->unit);
    drive->via1d2031 = via;
}

void via1d2031_init(DriveContext *drive) { drive_via_init(drive, drive->via1d2031); }
