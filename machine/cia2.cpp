/*
 * CIA2 as the C128 wires it. Port A's outputs go through inverters to the
 * video bank lines (bits 0-1) and the serial bus (ATN, CLOCK, DATA on bits
 * 3-5), so the bus and the VIC-IIe see the complement of the output byte;
 * bits 6-7 read CLOCK and DATA back. PA2 and port B are the user port.
 */
#include "machine/cia2.h"

#include <cstring>

#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "drive/drive.h"
#include "expansion/digimax.h"
#include "expansion/printer.h"
#include "expansion/rsuser.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "serial/serial.h"
#include "video/vicii.h"

// PAL cycles per second; the user-port RS-232 derives its bit timing from it.
static constexpr long CIA2_CYCLES_PER_SECOND = 985248;

static CiaContext *cia2;
static int vic_bank;

static int restore_source = -1;
static InterruptStatus *restore_status; // the status restore_source belongs to
// 1 while no key in column 4 is down
static int lightpen_column4_free = 1;

// --- the ports

static void set_vic_bank(int bank)
{
    vic_bank = bank;
    c128mem_set_vbank(bank);
}

static void store_pa(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)clock;
    if (value == cia->last_pa) {
        return;
    }
    if (rsuser_enabled && ((value ^ cia->last_pa) & 0x04)) {
        rsuser_write_txd(value & 0x04);
    }
    uint8_t t = static_cast<uint8_t>(~value);
    int bank = t & 3;
    if (bank != vic_bank) {
        set_vic_bank(bank);
    }
    iecbus_callback_write(t, maincpu_clk);
    printer_userport_write_strobe(t & 0x04);
}

// After a snapshot: the lines are set without the write's side effects, and
// the bank is always applied since memory was restored underneath.
static void undump_pa(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)cia;
    (void)clock;
    if (rsuser_enabled) {
        rsuser_write_txd(value & 0x04);
    }
    uint8_t t = static_cast<uint8_t>(~value);
    set_vic_bank(t & 3);
    iecbus_cpu_undump(t);
}

static void store_pb(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)cia;
    (void)clock;
    parallel_cable_cpu_write(value);
    rsuser_write_ctrl(value);
}

static void undump_pb(CiaContext *cia, uint32_t clock, uint8_t value)
{
    (void)cia;
    (void)clock;
    parallel_cable_cpu_undump(value);
    printer_userport_write_data(value);
    rsuser_write_ctrl(value);
}

static void pulse_pc(CiaContext *cia, uint32_t clock)
{
    (void)clock;
    parallel_cable_cpu_pulse();
    printer_userport_write_data(cia->last_pb);
}

static uint8_t read_pa(CiaContext *cia)
{
    uint8_t bus = iecbus_callback_read(maincpu_clk);
    return static_cast<uint8_t>(bus | (cia->regs[CIA_PRA] & 0x3f) | (~cia->regs[CIA_DDRA] & 0x3f));
}

// Output bits read back their latch, input bits the device.
static uint8_t read_pb(CiaContext *cia)
{
    uint8_t in = rsuser_enabled ? rsuser_read_ctrl() : parallel_cable_cpu_read();
    uint8_t ddr = cia->regs[CIA_DDRB];
    return static_cast<uint8_t>((cia->regs[CIA_PRB] & ddr) | (in & ~ddr));
}

static void read_icr_hook(CiaContext *cia)
{
    (void)cia;
    parallel_cable_cpu_execute();
}

static void reset_hook(CiaContext *cia)
{
    (void)cia;
    printer_userport_write_strobe(1);
    printer_userport_write_data(0xff);
    rsuser_write_ctrl(0xff);
    rsuser_write_txd(1);
    set_vic_bank(0);
}

static void pre_store(CiaContext *cia)
{
    (void)cia;
    vicii_run_pending_alarms_for_write();
}

static void pre_read(CiaContext *cia)
{
    (void)cia;
    vicii_run_pending_alarms(0);
}

// --- life cycle

void cia2_setup_context(void)
{
    if (cia2) {
        return;
    }
    cia2 = static_cast<CiaContext *>(mem_alloc_zeroed(1, sizeof(CiaContext)));
    cia_setup_defaults(cia2);
    cia2->tod_period = CIA_TOD_PERIOD;
    cia2->clk_ptr = &maincpu_clk;
    cia2->rmw_flag_ptr = &maincpu_rmw_flag;
    cia2->irq_kind = CIA_IRQ_KIND_NMI;
    cia2->name = str_dup("CIA2");
    CiaCallbacks *cb = &cia2->callbacks;
    cb->store_pa = store_pa;
    cb->undump_pa = undump_pa;
    cb->store_pb = store_pb;
    cb->undump_pb = undump_pb;
    cb->pulse_pc = pulse_pc;
    cb->read_pa = read_pa;
    cb->read_pb = read_pb;
    cb->read_icr_hook = read_icr_hook;
    // set_int and restore_int: the core's own, on the NMI line of the main status
    cb->reset_hook = reset_hook;
    cb->pre_store = pre_store;
    cb->pre_read = pre_read;
    cb->pre_peek = pre_read;
    vic_bank = 0;
}

CiaContext *cia2_get_context(void) { return cia2; }

void cia2_init(void)
{
    if (cia2) {
        cia_init(cia2, main_alarm_context, main_interrupt_status, main_clock_guard);
    }
}

void cia2_shutdown(void)
{
    cia_shutdown(cia2);
    cia2 = nullptr;
}

void cia2_rsuser_init(void) { rsuser_init(CIA2_CYCLES_PER_SECOND, cia2_set_flag, cia2_set_sdr); }

// --- registers: before the chip is set up and initialised the page is an
// open bus

static inline bool ready(void) { return cia2 && cia2->ta_alarm; }

uint8_t cia2_read(uint16_t address)
{
    return ready() ? cia_read(cia2, address) : 0xff;
}

void cia2_store(uint16_t address, uint8_t value)
{
    digimax_userport_store(address, value);
    if (ready()) {
        cia_store(cia2, address, value);
    }
}

uint8_t cia2_peek(uint16_t address)
{
    return ready() ? cia_peek(cia2, address) : 0xff;
}

void cia2_set_flag(void)
{
    if (ready()) {
        cia_set_flag(cia2);
    }
}

void cia2_set_sdr(uint8_t value)
{
    if (ready()) {
        cia_set_sdr(cia2, value);
    }
}

int cia2_vic_bank(void) { return vic_bank; }

// --- RESTORE key and light pen

void restore_key_init(void)
{
    // a status at the address of a freed one is a new record: ask its names
    InterruptStatus *st = main_interrupt_status;
    bool registered = st && restore_status == st && restore_source >= 0
                      && static_cast<uint32_t>(restore_source) < st->num_sources
                      && strcmp(st->names[restore_source], "RestoreKEY") == 0;
    if (st && !registered) {
        restore_source = interrupt_register_source(main_interrupt_status, "RestoreKEY");
        restore_status = main_interrupt_status;
    }
    kbd_set_restore_callback(restore_key_set);
    kbd_set_matrix_callback(lightpen_keyboard_hook);
}

// The NMI line is a wired OR with CIA2: only the first source to pull it
// makes an NMI.
void restore_key_set(int pressed)
{
    if (restore_status && restore_status == main_interrupt_status) {
        interrupt_set_nmi(restore_status, restore_source, pressed ? 1 : 0, maincpu_clk);
    }
}

void lightpen_keyboard_hook(const uint32_t *latched_matrix)
{
    int free = 1;
    for (int r = 0; r < 8; r++) {
        if (latched_matrix[r] & 0x10) {
            free = 0;
            break;
        }
    }
    if (lightpen_column4_free && !free) {
        vicii_trigger_light_pen(maincpu_clk);
    }
    lightpen_column4_free = free;
}
