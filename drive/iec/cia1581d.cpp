/*
 * The CIA of the 1581: the serial bus lines, the fast serial direction,
 * the disk side, the LED, the device number, write protect and the disk
 * change sense.
 *
 * --- port A      side, LED, device number, disk change
 * --- port B      the IEC lines, fast serial direction, write protect
 * --- serial      bytes shifted out go to the computer's fast serial input
 * --- set-up      context, names, callbacks, init
 */
#include "drive/iec/cia1581d.h"

#include "core/lib.h"
#include "drive/chips/wd1770.h"
#include "drive/drive-common.h"
#include "drive/drive.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "serial/iecbus.h"

namespace {

struct Cia1581Private {
    int number; // drive 0-3
    DriveState *drive;
    IecBusState *bus;
};

} // namespace

// A disk pushed in reads as changing this long after the attach.
static constexpr uint32_t DISK_CHANGE_CYCLES = 1800000;

static Cia1581Private *priv(CiaContext *cia) { return static_cast<Cia1581Private *>(cia->owner_data); }

// --- port A

static void set_led(DriveState *drive, uint8_t value)
{
    drive->led_status = (value >> 6) & 1;
    if (drive->led_status) {
        drive->led_active_ticks += *drive->clk - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = *drive->clk;
}

static void store_pa(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)clock;
    Cia1581Private *p = priv(cia);
    wd1770_set_side(static_cast<unsigned int>(p->number), value & 1);
    set_led(p->drive, value);
}

static void undump_pa(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)clock;
    Cia1581Private *p = priv(cia);
    wd1770_set_side(static_cast<unsigned int>(p->number), value & 1);
    p->drive->led_status = (value >> 6) & 1;
}

// True while no disk is in or one went in less than the window ago; the
// first look after the window forgets the attach.
static bool disk_changing(const Cia1581Private *p)
{
    Wd1770Context *wd = wd1770_context(static_cast<unsigned int>(p->number));
    if (!wd || !wd->image) {
        return true;
    }
    if (wd->attach_clk != 0) {
        if (*p->drive->clk - wd->attach_clk < DISK_CHANGE_CYCLES) {
            return true;
        }
        wd->attach_clk = 0;
    }
    return false;
}

static uint8_t read_pa(CiaContext *cia)
{
    const Cia1581Private *p = priv(cia);
    uint8_t v = static_cast<uint8_t>(p->number << 3);
    if (!disk_changing(p)) {
        v |= 0x80;
    }
    const uint8_t ddr = cia->regs[CIA_DDRA];
    return static_cast<uint8_t>((cia->regs[CIA_PRA] & ddr) | (v & ~ddr));
}

// --- port B

// DATA is released while PB1 is clear and either ATN is released by the
// computer or PB4 (ATN acknowledge) is clear; CLK while PB3 is clear.
static void write_bus(Cia1581Private *p, uint8_t out)
{
    IecBusState *bus = p->bus;
    const unsigned int unit = 8 + static_cast<unsigned int>(p->number);
    const uint8_t c = bus->cpu_bus;
    const uint8_t inv = static_cast<uint8_t>(~out);
    bus->drive_data[unit] = inv;
    bus->drive_bus[unit] = static_cast<uint8_t>((((c | inv) & ((inv & 0xfe) << 3)) | (inv & 0x08)) << 3);
    uint8_t l = c;
    for (unsigned int u = 4; u < 12; u++) {
        l &= bus->drive_bus[u];
    }
    bus->cpu_port = l;
    bus->drv_port = static_cast<uint8_t>((((l & 0x40) | (l >> 3)) >> 4) | ((c & 0xf0) << 3));
}

// The core calls this only for a changed output byte.
static void store_pb(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)clock;
    Cia1581Private *p = priv(cia);
    write_bus(p, value);
    fastserial_drive_enable(value & 0x20, p->number);
}

// A restored drive holds its lines as it did when the snapshot was taken.
static void undump_pb(CiaContext *cia, uint32_t clock, uint8_t value) { store_pb(cia, clock, value); }

// DATA, CLK and ATN in read inverted (1 = line low); PB6 0 = protected.
static uint8_t read_pb(CiaContext *cia)
{
    const Cia1581Private *p = priv(cia);
    uint8_t v = static_cast<uint8_t>((p->bus->drv_port | (cia->regs[CIA_PRB] & 0x1a)) ^ 0x85);
    if (!p->drive->read_only) {
        v |= 0x40;
    }
    const uint8_t ddr = cia->regs[CIA_DDRB];
    return static_cast<uint8_t>((cia->regs[CIA_PRB] & ddr) | (v & ~ddr));
}

static void reset_hook(CiaContext *cia) { priv(cia)->drive->led_status = 1; }

// --- serial

static void store_sdr(CiaContext *cia, uint8_t value) { fastserial_receive_byte(value, priv(cia)->number); }

// --- set-up

void iec_drive_cia1581_setup_context(DriveContext *drive)
{
    Cia1581Private *p = static_cast<Cia1581Private *>(mem_alloc_zeroed(1, sizeof(Cia1581Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    p->bus = iec_get_bus_state();
    CiaContext *cia = drive_cia_new(drive, "CIA1581D%d", p);
    CiaCallbacks *cb = &cia->callbacks;
    cb->undump_pa = undump_pa;
    cb->store_pa = store_pa;
    cb->undump_pb = undump_pb;
    cb->store_pb = store_pb;
    cb->store_sdr = store_sdr;
    cb->read_pa = read_pa;
    cb->read_pb = read_pb;
    cb->reset_hook = reset_hook;
    drive->cia1581 = cia;
}

void iec_drive_cia1581_init(DriveContext *drive) { drive_cia_init(drive, drive->cia1581); }

uint8_t iec_drive_cia1581_read(DriveContext *drive, uint16_t address) { return cia_read(drive->cia1581, address); }

void iec_drive_cia1581_store(DriveContext *drive, uint16_t address, uint8_t value)
{
    cia_store(drive->cia1581, address, value);
}
