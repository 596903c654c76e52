/*
 * The two RIOTs of the IEEE drives with the separate disk controller.
 *
 * RIOT1 carries the eight data lines (port A in, port B out). RIOT2 port A
 * drives the handshake (PA0 ATN acknowledge, PA1 NDAC, PA2 NRFD, PA3 EOI,
 * PA4 DAV) and reads ATN (PA7, also the edge input), DAV (PA6) and EOI
 * (PA5); port B reads NRFD (PB7), NDAC (PB6) and the device number (PB0,
 * 0 for unit 8) and drives the LEDs (PB3 second drive, PB4, PB5).
 * RIOT2's interrupt reaches the drive CPU.
 *
 * --- RIOT1
 * --- RIOT2 handshake and LEDs
 * --- RIOT2 callbacks
 * --- ATN
 * --- set-up
 */
#include "core/interrupt.h"
#include "core/lib.h"
#include "drive/chips/riot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieee.h"
#include "drive/ieee/ieee488.h"

namespace {

struct Riot2Private {
    int number;
    DriveState *drive;
    int atn_state; // 1 while the unit has been told ATN is asserted
    int int_num;
};

} // namespace

static Riot2Private *priv(RiotContext *riot) { return static_cast<Riot2Private *>(riot->prv); }

static const IeeeDriveBusOps *bus_of(RiotContext *riot) { return riot->context->func; }

// --- RIOT1

static void riot1_store_prb(RiotContext *riot, uint8_t byte)
{
    // the data lines are released while ATN is asserted
    bus_of(riot)->set_bus(ieee488_lines.atn ? 0xff : byte);
}

static void riot1_undump_prb(RiotContext *riot, uint8_t byte) { bus_of(riot)->set_bus(byte); }

static uint8_t riot1_read_pra(RiotContext *riot)
{
    return static_cast<uint8_t>((ieee488_bus_data & ~riot->ddra) | (riot->ora & riot->ddra));
}

static uint8_t riot1_read_prb(RiotContext *riot)
{
    return static_cast<uint8_t>((riot->orb & riot->ddrb) | ~riot->ddrb);
}

static void riot1_reset(RiotContext *riot) { riot1_store_prb(riot, 0xff); }

// --- RIOT2 handshake and LEDs

static void handshake_nrfd_ndac(RiotContext *riot, uint8_t v)
{
    const IeeeDriveBusOps *bus = bus_of(riot);
    const int atn = priv(riot)->atn_state;
    bus->set_nrfd(atn != (v & 0x01) || !(v & 0x04));
    bus->set_ndac((v & 0x02) || (!(v & 0x01) && atn == 1));
}

static void handshake(RiotContext *riot, uint8_t v)
{
    handshake_nrfd_ndac(riot, v);
    const IeeeDriveBusOps *bus = bus_of(riot);
    bus->set_eoi(!(v & 0x08));
    bus->set_dav(!(v & 0x10));
}

static void leds(RiotContext *riot, uint8_t v, bool undump)
{
    Riot2Private *p = priv(riot);
    DriveState *drive = p->drive;
    drive->led_status = (v >> 4) & 3;
    if (p->number == 0 && drive_check_dual(riot->context->type) && drive_context[1] && drive_context[1]->drive) {
        drive_context[1]->drive->led_status = ((v >> 3) & 1) | (((v >> 5) & 1) << 1);
    }
    if (undump) {
        if (drive->led_status & 1) {
            drive->led_active_ticks += *drive->clk - drive->led_last_change_clk;
        }
        drive->led_last_change_clk = *drive->clk;
    }
}

// --- RIOT2 callbacks

static void riot2_store_pra(RiotContext *riot, uint8_t byte) { handshake(riot, byte); }
static void riot2_store_prb(RiotContext *riot, uint8_t byte) { leds(riot, byte, false); }
static void riot2_undump_prb(RiotContext *riot, uint8_t byte) { leds(riot, byte, true); }

static uint8_t riot2_read_pra(RiotContext *riot)
{
    uint8_t input = 0x1f;
    if (ieee488_lines.atn) {
        input |= 0x80;
    }
    if (!ieee488_lines.dav) {
        input |= 0x40;
    }
    if (!ieee488_lines.eoi) {
        input |= 0x20;
    }
    return static_cast<uint8_t>((input & ~riot->ddra) | (riot->ora & riot->ddra));
}

static uint8_t riot2_read_prb(RiotContext *riot)
{
    uint8_t input = 0x38;
    if (!ieee488_lines.nrfd) {
        input |= 0x80;
    }
    if (!ieee488_lines.ndac) {
        input |= 0x40;
    }
    // the device number: unit 8 answers as drive 0, every other unit as 1
    if (priv(riot)->number != 0) {
        input |= 0x01;
    }
    return static_cast<uint8_t>((input & ~riot->ddrb) | (riot->orb & riot->ddrb));
}

static void riot2_reset(RiotContext *riot)
{
    Riot2Private *p = priv(riot);
    p->atn_state = 0;
    const IeeeDriveBusOps *bus = bus_of(riot);
    bus->set_dav(0);
    bus->set_eoi(0);
    handshake_nrfd_ndac(riot, riot->pa_out);
    p->drive->led_status = 3;
}

static void riot2_set_irq(RiotContext *riot, int asserted, uint32_t clock)
{
    interrupt_set_irq(riot->context->cpu->int_status, priv(riot)->int_num, asserted, clock);
}

static void riot2_restore_irq(RiotContext *riot, int asserted)
{
    interrupt_restore_irq(riot->context->cpu->int_status, priv(riot)->int_num, asserted ? 2 : 0);
}

// --- ATN

void riot2_atn(RiotContext *riot, int asserted)
{
    if (!riot || !drive_check_ieee_controller(riot->context->type)) {
        return;
    }
    Riot2Private *p = priv(riot);
    const int flag = asserted ? 1 : 0;
    if (flag != p->atn_state) {
        riot_signal(riot, 0, flag);
    }
    p->atn_state = flag;
    RiotContext *riot1 = riot->context->riot1;
    if (riot1) {
        riot1_store_prb(riot1, riot1->pb_out);
    }
    handshake_nrfd_ndac(riot, riot->pa_out);
}

// --- set-up

static RiotContext *new_riot(DriveContext *drive, const char *format)
{
    RiotContext *riot = static_cast<RiotContext *>(mem_alloc_zeroed(1, sizeof(RiotContext)));
    riot->context = drive;
    riot->clk_ptr = drive->clk;
    riot->rmw_flag = &drive->cpu->rmw_flag;
    riot_fill_empty_callbacks(riot);
    riot_context_defaults(riot);
    riot->name = str_format(format, drive->unit);
    riot->pa_out = riot->pb_out = 0xff;
    return riot;
}

void riot1_setup_context(DriveContext *drive)
{
    RiotContext *riot = new_riot(drive, "RIOT1D%d");
    riot->undump_prb = riot1_undump_prb;
    riot->store_prb = riot1_store_prb;
    riot->read_pra = riot1_read_pra;
    riot->read_prb = riot1_read_prb;
    riot->reset = riot1_reset;
    drive->riot1 = riot;
}

void riot2_setup_context(DriveContext *drive)
{
    RiotContext *riot = new_riot(drive, "RIOT2D%d");
    Riot2Private *p = static_cast<Riot2Private *>(mem_alloc_zeroed(1, sizeof(Riot2Private)));
    p->number = drive->unit;
    p->drive = drive->drive;
    p->int_num = interrupt_register_source(drive->cpu->int_status, riot->name);
    riot->prv = p;
    riot->undump_pra = riot2_store_pra;
    riot->store_pra = riot2_store_pra;
    riot->undump_prb = riot2_undump_prb;
    riot->store_prb = riot2_store_prb;
    riot->read_pra = riot2_read_pra;
    riot->read_prb = riot2_read_prb;
    riot->reset = riot2_reset;
    riot->set_irq = riot2_set_irq;
    riot->restore_irq = riot2_restore_irq;
    drive->riot2 = riot;
}

void riot1_init(DriveContext *drive)
{
    riot_init(drive->riot1, drive->cpu->alarm_context, drive->cpu->clk_guard);
}

void riot2_init(DriveContext *drive)
{
    riot_init(drive->riot2, drive->cpu->alarm_context, drive->cpu->clk_guard);
}
