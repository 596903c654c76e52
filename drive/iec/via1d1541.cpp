/*
 * VIA1 of the 1541, 1541-II, 1570, 1571 and 1571CR: port B on the IEC
 * lines (DATA, CLK, ATN acknowledge, device number, ATN in), port A the
 * 1570/1571 controls or the 1541's parallel port, CA1 the ATN input.
 */
#include "core/lib.h"
#include "drive/chips/via.h"
#include "drive/drive-common.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "drive/parallel-cable.h"
#include "drive/rotation.h"
#include "machine/c128.h"
#include "machine/cia1.h"
#include "serial/iecbus.h"

namespace {

// The chip core passes the hooks below only a ViaContext; this record on its prv pointer leads
// them to the bus state and the drive's number, which counts from 0, so number 0 is bus unit 8.
struct Via1Private {
    int number;
    DriveState *drive;
    IecBusState *bus;
};

} // namespace

static Via1Private *priv(ViaContext *via) { return static_cast<Via1Private *>(via->prv); }

// --- port B: the bus lines

static void write_bus(ViaContext *via, uint8_t out)
{
    Via1Private *p = priv(via);
    IecBusState *bus = p->bus;
    const unsigned int unit = 8 + static_cast<unsigned int>(p->number);
    const uint8_t c = bus->cpu_bus;
    bus->drive_data[unit] = static_cast<uint8_t>(~out);
    // Bit 6 is CLK, released while PB3 is 0. Bit 7 is DATA, released only while PB1 is 0 and PB4
    // differs from the ATN bit, bit 4 of cpu_bus. With that bit set, out 0x00 gives 0xc0 and out
    // 0x02 gives 0x40. The mask 0xfe keeps PB0 from being shifted into the CLK position.
    bus->drive_bus[unit] = static_cast<uint8_t>(
        (((c ^ out) & ((~out & 0xfe) << 3)) | (~out & 0x08)) << 3);
    uint8_t l = c;
    // One puller holds a line low, so the level is the AND of the computer's byte and those of
    // units 4 to 11.
    for (unsigned int u = 4; u < 12; u++) {
        l &= bus->drive_bus[u];
    }
    bus->cpu_port = l;
    // Moves the levels to the port's layout: DATA from bit 7 to 0, CLK from bit 6 to 2, ATN from
    // bit 4 of cpu_bus to 7. With all three lines released the result is 0x85.
    bus->drv_port = static_cast<uint8_t>((((l & 0x40) | (l >> 3)) >> 4) | ((c & 0xf0) << 3));
}

static void store_prb(ViaContext *via, uint8_t out, uint8_t previous, uint16_t address)
{
    (void)address;
    if (out == previous) {
        return;
    }
    write_bus(via, out);
}

static void undump_prb(ViaContext *via, uint8_t out) { write_bus(via, out); }

static uint8_t read_prb(ViaContext *via)
{
    Via1Private *p = priv(via);
    // The XOR inverts the three line inputs, so released lines read 0. PB1, PB3 and PB4 come back
    // from the output register, and the drive number lands in bits 5 and 6: number 1 adds 0x20.
    return static_cast<uint8_t>(((p->bus->drv_port | (via->regs[VIA_PRB] & 0x1a)) ^ 0x85) | (p->number << 5));
}

// --- port A

static bool has_controls(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573;
}

// A 1541 on the standard cable: port A is the cable's data port, and an
// access to PRA (with handshake) pulses CA2 to the computer's FLAG when the
// PCR puts CA2 in pulse output mode.
static bool on_cable(const DriveContext *context)
{
    return !has_controls(context->type) && context->drive->parallel_cable == 1;
}

static bool cable_handshake(const ViaContext *via, uint16_t address)
{
    return address == VIA_PRA && (via->regs[VIA_PCR] & 0x0e) == 0x0a;
}

static void store_pra(ViaContext *via, uint8_t out, uint8_t previous, uint16_t address)
{
    DriveContext *context = via->context;
    if (on_cable(context)) {
        parallel_cable_drive_write(out, cable_handshake(via, address) ? PARALLEL_WRITE_HS : PARALLEL_WRITE,
                                   static_cast<unsigned int>(context->unit));
        return;
    }
    if (!has_controls(context->type)) {
        return;
    }
    // Only a control that changed is acted on: 0x00 to 0x24 switches clock and side but leaves the
    // fast serial port alone.
    const uint8_t d = out ^ previous;
    if (d & 0x20) {
        drivecpu_set_1mhz_2mhz(out & 0x20, context);
    }
    if (d & 0x04) {
        iec_drive_set_side((out >> 2) & 1, context);
    }
    if (d & 0x02) {
        fastserial_drive_enable(out & 2, context->unit);
    }
}

static void undump_pra(ViaContext *via, uint8_t out)
{
    DriveContext *context = via->context;
    if (on_cable(context)) {
        parallel_cable_drive_write(out, PARALLEL_WRITE, static_cast<unsigned int>(context->unit));
        return;
    }
    if (!has_controls(context->type)) {
        return;
    }
    drivecpu_set_1mhz_2mhz(out & 0x20, context);
    iec_drive_set_side((out >> 2) & 1, context);
}

static uint8_t read_pra(ViaContext *via, uint16_t address)
{
    DriveContext *context = via->context;
    if (on_cable(context)) {
        return parallel_cable_drive_read(cable_handshake(via, address) ? 1 : 0);
    }
    const uint8_t ddr = via->regs[VIA_DDRA];
    if (has_controls(context->type)) {
        DriveState *drive = context->drive;
        // The disk must catch up first, or a byte already due would not show in byte_ready_edge.
        if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
            rotation_rotate_if_due(drive);
        }
        // Bit 7 is low while a byte is ready, and this read does not clear the edge. Bit 0 is low
        // only on half-track 2, which is track 1.
        uint8_t value = drive->byte_ready_edge ? 0x00 : 0x80;
        if (drive->current_half_track != 2) {
            value |= 1;
        }
        return static_cast<uint8_t>((value & ~ddr) | (via->regs[VIA_PRA] & ddr));
    }
    return static_cast<uint8_t>((via->regs[VIA_PRA] & ddr) | ~ddr);
}

static uint8_t store_pcr(ViaContext *via, uint8_t byte, uint16_t address)
{
    (void)via;
    (void)address;
    return byte;
}

// --- set-up

void iec_drive_atn_signal(DriveContext *drive, int level)
{
    if (drive && drive->via1d1541 && drive->via1d1541->enabled && drive->cpu) {
        via_signal(drive->via1d1541, VIA_SIG_CA1, level);
    }
}

void iec_drive_via1_setup_context(DriveContext *drive)
{
    Via1Private *p = static_cast<Via1Private *>(mem_alloc_zeroed(1, sizeof(Via1Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    p->bus = iec_get_bus_state();
    ViaContext *via = drive_via_new(drive, p, "1541Drive%dVia1", "1541VIA1D%d");
    via->undump_pra = undump_pra;
    via->store_pra = store_pra;
    via->undump_prb = undump_prb;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
    via->module_name_alt1 = str_format("VIA1D%d", drive->unit);
    via->module_name_alt2 = str_dup("VIA1D1541");
    drive->via1d1541 = via;
    // One hook serves every unit, as each set-up installs the same function and the context passed
    // in picks the VIA.
    iecbus_drive_atn_signal = iec_drive_atn_signal;
}

void iec_drive_via1_init(DriveContext *drive) { drive_via_init(drive, drive->via1d1541); }
