/*
 * CIA1 as the C128 wires it. Port A drives the keyboard rows and reads
 * joystick 2, port B reads the columns and joystick 1; either port can
 * select and the other read, so both scan directions work. A joystick pulls
 * its port's lines low whatever the direction registers say, as it does on
 * the real board.
 */
#include "machine/cia1.h"

#include <array>
#include <cstring>

#include "core/clkguard.h"
#include "core/lib.h"
#include "core/machine.h"
#include "drive/drive.h"
#include "expansion/rsuser.h"
#include "machine/cia.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

static CiaContext *cia1;

static uint8_t extended_keyboard_mask;

static int fast_serial_output;
static int drive_fast_serial_output[4] = {1, 1, 1, 1};

// --- write cycles per opcode

static constexpr bool is_rmw_with_memory(int op)
{
    int high = op >> 4;
    int low = op & 0x0f;
    bool rmw_rows = high <= 7 || high >= 0xc;
    if (!rmw_rows) {
        return false;
    }
    if (low == 0x6 || low == 0xe) {
        return true; // ASL ROL LSR ROR DEC INC in zp, zp X, abs, abs X
    }
    if (low == 0x3 || low == 0x7 || low == 0xf) {
        return true; // SLO RLA SRE RRA DCP ISB
    }
    // $xB: abs Y forms in the odd rows; the even rows hold ANC, ALR, ARR,
    // AXS and SBC, immediates
    return low == 0xb && (high & 1);
}

static constexpr bool is_store(int op)
{
    switch (op) {
    case 0x81: case 0x85: case 0x8d: case 0x91: case 0x95: case 0x99: case 0x9d: // STA
    case 0x86: case 0x8e: case 0x96: // STX
    case 0x84: case 0x8c: case 0x94: // STY
    case 0x83: case 0x87: case 0x8f: case 0x97: // SAX
    case 0x93: case 0x9f: // SHA
    case 0x9e: // SHX
    case 0x9c: // SHY
    case 0x9b: // TAS
        return true;
    default:
        return false;
    }
}

static constexpr std::array<uint8_t, 256> make_write_cycles(void)
{
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; op++) {
        if (op == 0x00) {
            t[op] = 3; // BRK pushes PC and P
        } else if (op == 0x20 || is_rmw_with_memory(op)) {
            t[op] = 2;
        } else if (op == 0x48 || op == 0x08 || is_store(op)) {
            t[op] = 1;
        }
    }
    return t;
}

const std::array<uint8_t, 256> opcode_write_cycles = make_write_cycles();

// --- the ports

// Columns on port B: rows selected by port A lines that are low (an output
// 0 or joystick 2 pulling) and by the K lines $D02F selects.
static uint8_t read_pb(CiaContext *cia)
{
    uint8_t v = 0xff;
    uint8_t m = static_cast<uint8_t>(cia->last_pa & ~joystick_value[2]);
    if (kbd_watch_rows & (static_cast<uint32_t>(~m & 0xffu) | ((~extended_keyboard_mask & 7u) << 8))) {
        kbd_scan_seen();
    }
    for (int r = 0; r < 8; r++) {
        if (!(m & (1u << r))) {
            v = static_cast<uint8_t>(v & ~kbd_latched_matrix[r]);
        }
    }
    for (int k = 0; k < 3; k++) {
        if (!(extended_keyboard_mask & (1u << k))) {
            v = static_cast<uint8_t>(v & ~kbd_latched_matrix[8 + k]);
        }
    }
    uint8_t ddr_view = static_cast<uint8_t>(cia->regs[CIA_PRB] | ~cia->regs[CIA_DDRB]);
    return static_cast<uint8_t>(v & ddr_view & ~joystick_value[1]);
}

// Rows on port A, columns selected by port B; the K rows have no port A line.
static uint8_t read_pa(CiaContext *cia)
{
    uint8_t v = 0xff;
    uint8_t m = static_cast<uint8_t>(cia->last_pb & ~joystick_value[1]);
    if (kbd_watch_columns & ~m & 0xffu) {
        kbd_scan_seen();
    }
    for (int c = 0; c < 8; c++) {
        if (!(m & (1u << c))) {
            v = static_cast<uint8_t>(v & ~(kbd_latched_rev_matrix[c] & 0xff));
        }
    }
    uint8_t ddr_view = static_cast<uint8_t>(cia->regs[CIA_PRA] | ~cia->regs[CIA_DDRA]);
    return static_cast<uint8_t>(v & ddr_view & ~joystick_value[2]);
}

// PB4 is also the light-pen input: driving it low triggers the latch.
static void store_pb(CiaContext *cia, uint32_t clock, uint8_t value)
{
    if ((value ^ 0x10) & cia->last_pb & 0x10) {
        vicii_trigger_light_pen(clock);
    }
}

static void store_sdr(CiaContext *cia, uint8_t value)
{
    (void)cia;
    fastserial_send_byte(value);
    if (rsuser_enabled) {
        rsuser_send_sdr_byte(value);
    }
}

// A byte a drive shifts out before this read must already be in CIA1.
static void catch_up_drives(CiaContext *cia)
{
    (void)cia;
    drivecpu_execute_all(maincpu_clk);
}

static void pre_store(CiaContext *cia)
{
    (void)cia;
    vicii_run_pending_alarms(opcode_write_cycles[maincpu_last_opcode_info & 0xff]);
}

static void pre_read(CiaContext *cia)
{
    (void)cia;
    vicii_run_pending_alarms(0);
}

// --- life cycle

void cia1_setup_context(void)
{
    if (cia1) {
        return;
    }
    cia1 = static_cast<CiaContext *>(mem_alloc_zeroed(1, sizeof(CiaContext)));
    cia_setup_defaults(cia1);
    cia1->tod_period = CIA_TOD_PERIOD;
    cia1->clk_ptr = &maincpu_clk;
    cia1->rmw_flag_ptr = &maincpu_rmw_flag;
    cia1->irq_kind = CIA_IRQ_KIND_IRQ;
    cia1->name = str_dup("CIA1");
    CiaCallbacks *cb = &cia1->callbacks;
    cb->store_pb = store_pb;
    cb->store_sdr = store_sdr;
    cb->read_pa = read_pa;
    cb->read_pb = read_pb;
    cb->read_icr_hook = catch_up_drives;
    cb->read_sdr_hook = catch_up_drives;
    // set_int and restore_int: the core's own, on the main status given below
    cb->pre_store = pre_store;
    cb->pre_read = pre_read;
    cb->pre_peek = pre_read;
}

CiaContext *cia1_get_context(void) { return cia1; }

void cia1_init(void)
{
    if (cia1) {
        cia_init(cia1, main_alarm_context, main_interrupt_status, main_clock_guard);
    }
}

void cia1_shutdown(void)
{
    cia_shutdown(cia1);
    cia1 = nullptr;
}

// --- registers: before the chip is set up and initialised the page is an
// open bus

static inline bool ready(void) { return cia1 && cia1->ta_alarm; }

uint8_t cia1_read(uint16_t address)
{
    return ready() ? cia_read(cia1, address) : 0xff;
}

void cia1_store(uint16_t address, uint8_t value)
{
    if (ready()) {
        cia_store(cia1, address, value);
    }
}

uint8_t cia1_peek(uint16_t address)
{
    return ready() ? cia_peek(cia1, address) : 0xff;
}

void cia1_set_extended_keyboard_mask(uint8_t value) { extended_keyboard_mask = value; }

// --- fast serial link

void fastserial_init(void)
{
    fast_serial_output = 0;
    for (int &flag : drive_fast_serial_output) {
        flag = 1;
    }
}

void fastserial_set_direction(int direction) { fast_serial_output = direction; }

void fastserial_drive_enable(int flag, int drive)
{
    if (drive >= 0 && drive < 4) {
        drive_fast_serial_output[drive] = flag;
    }
}

void fastserial_send_byte(uint8_t value)
{
    if (!fast_serial_output) {
        return;
    }
    for (DriveContext *drive : drive_context) {
        if (!drive || !drive->enabled) {
            continue;
        }
        drivecpu_execute(drive, maincpu_clk);
        switch (drive->type) {
        case DRIVE_TYPE_1570:
        case DRIVE_TYPE_1571:
        case DRIVE_TYPE_1573:
            if (drive->cia1571) {
                cia_set_sdr(drive->cia1571, value);
            }
            break;
        case DRIVE_TYPE_1581:
            if (drive->cia1581) {
                cia_set_sdr(drive->cia1581, value);
            }
            break;
        default:
            break;
        }
    }
}

void fastserial_receive_byte(uint8_t value, int drive)
{
    if (drive < 0 || drive >= 4 || !drive_fast_serial_output[drive] || !ready()) {
        return;
    }
    cia_set_sdr(cia1, value);
}
