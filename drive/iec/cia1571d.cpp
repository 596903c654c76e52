/*
 * The CIA of the 1570, 1571 and 1571CR.
 *
 * --- ports       port B on the standard parallel cable, the PC strobe
 * --- serial      bytes shifted out go to the computer's fast serial input
 * --- set-up      context, names, callbacks, init
 */
#include "drive/iec/cia1571d.h"

#include "core/lib.h"
#include "drive/drive-common.h"
#include "drive/drive.h"
#include "drive/parallel-cable.h"
#include "machine/cia.h"
#include "machine/cia1.h"

namespace {

struct Cia1571Private {
    int number; // drive 0-3
    DriveState *drive;
};

} // namespace

static Cia1571Private *priv(CiaContext *cia) { return static_cast<Cia1571Private *>(cia->owner_data); }

static bool standard_cable(CiaContext *cia) { return priv(cia)->drive->parallel_cable == 1; }

// --- ports

static void store_pb(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)clock;
    if (standard_cable(cia)) {
        parallel_cable_drive_write(value, PARALLEL_WRITE, static_cast<unsigned int>(priv(cia)->number));
    }
}

static void undump_pb(CiaContext *cia, uint32_t clock, uint8_t value) { store_pb(cia, clock, value); }

// A read of the cable strobes the computer's FLAG.
static uint8_t read_pb(CiaContext *cia)
{
    const uint8_t v = standard_cable(cia) ? parallel_cable_drive_read(1) : 0xff;
    const uint8_t ddr = cia->regs[CIA_DDRB];
    return static_cast<uint8_t>((cia->regs[CIA_PRB] & ddr) | (v & ~ddr));
}

// A strobe without new data.
static void pulse_pc(CiaContext *cia, uint32_t clock)
{
    (void)clock;
    if (standard_cable(cia)) {
        parallel_cable_drive_write(0, PARALLEL_HS, static_cast<unsigned int>(priv(cia)->number));
    }
}

// No inputs on port A.
static uint8_t read_pa(CiaContext *cia)
{
    const uint8_t ddr = cia->regs[CIA_DDRA];
    return static_cast<uint8_t>((cia->regs[CIA_PRA] & ddr) | ~ddr);
}

// --- serial

static void store_sdr(CiaContext *cia, uint8_t value) { fastserial_receive_byte(value, priv(cia)->number); }

// --- set-up

void iec_drive_cia1571_setup_context(DriveContext *drive)
{
    Cia1571Private *p = static_cast<Cia1571Private *>(mem_alloc_zeroed(1, sizeof(Cia1571Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    CiaContext *cia = drive_cia_new(drive, "CIA1571D%d", p);
    CiaCallbacks *cb = &cia->callbacks;
    cb->undump_pb = undump_pb;
    cb->store_pb = store_pb;
    cb->store_sdr = store_sdr;
    cb->read_pa = read_pa;
    cb->read_pb = read_pb;
    cb->pulse_pc = pulse_pc;
    drive->cia1571 = cia;
}

void iec_drive_cia1571_init(DriveContext *drive) { drive_cia_init(drive, drive->cia1571); }

uint8_t iec_drive_cia1571_read(DriveContext *drive, uint16_t address) { return cia_read(drive->cia1571, address); }

void iec_drive_cia1571_store(DriveContext *drive, uint16_t address, uint8_t value)
{
    cia_store(drive->cia1571, address, value);
}
