/*
 * The ACIA 6551 cartridge (plain, Swiftlink, Turbo232).
 *
 * --- state
 * --- interrupts   IRQ or NMI, the pending switch
 * --- timing       the baud tables, the character time
 * --- device       DTR opens and closes the RS-232 device
 * --- alarm        one byte each way per character time
 * --- registers
 * --- snapshot     "Acia1"
 * --- settings
 * --- options
 * --- life cycle
 */
#include "expansion/acia.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate.h"
#include "expansion/rs232drv.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/maincpu.h"

// --- state

enum { ACIA_INT_NONE = 0, ACIA_INT_NMI = 1, ACIA_INT_IRQ = 2 };

// Transmit states: a byte waits for the next alarm, or the last one went
// out and the transmitter is busy until the next alarm.
enum { TX_IDLE = 0, TX_SENT = 1, TX_WAITING = 2 };

int acia_de_enabled = 0;

static uint8_t txdata;
static uint8_t rxdata;
static uint8_t status = ACIA_ST_TX_EMPTY;
static uint8_t cmd;
static uint8_t ctrl;
static uint8_t ectrl;
// Counts down by one per alarm, from TX_WAITING through TX_SENT to TX_IDLE, so the numeric order
// of the states matters.
static int tx_state;
// Kept apart from status, which does not hold ACIA_ST_IRQ itself; acia_peek and the snapshot
// writer merge the bit in.
static int irq_pending;
static int int_kind = ACIA_INT_NMI; // the kind of the factory "Acia1Irq" 2
static int int_num = -1;
static Alarm *acia_alarm;
// Absolute CPU clock of the next alarm, meaningful only while alarm_active is set. It is our own
// copy, from which the snapshot works out the cycles left.
static uint32_t alarm_clk;
static int alarm_active;
static int ticks = 21111;
// Negative while the device is closed. Bit 0 of cmd decides whether it should be open.
static int fd = -1;
// What the last read of registers up to ACIA_CONTROL returned; acia_store replays it as the first
// write of a read-modify-write.
static uint8_t last_read;

static int setting_device;
static int setting_irq = 2;
static int setting_mode = ACIA_MODE_NORMAL;

static LogChannel acia_log = LOG_CHANNEL_DEFAULT;

// --- interrupts

static void set_line(int kind, int value)
{
    // Before acia_init and after acia_shutdown there is no source to drive. Callers still keep
    // irq_pending, so the status register works without a line.
    if (main_interrupt_status == nullptr || int_num < 0) {
        return;
    }
    if (kind == ACIA_INT_IRQ) {
        interrupt_set_irq(main_interrupt_status, int_num, value, maincpu_clk);
    } else if (kind == ACIA_INT_NMI) {
        interrupt_set_nmi(main_interrupt_status, int_num, value, maincpu_clk);
    }
}

// The pending flag is set even for ACIA_INT_NONE: a program can then poll the status register, and
// set_irq can move a pending interrupt to another line.
static void raise_interrupt(void)
{
    set_line(int_kind, 1);
    irq_pending = 1;
}

static void release_interrupt(void)
{
    set_line(int_kind, 0);
    irq_pending = 0;
}

// --- timing

static const double baud_table[16] = {10,   50,   75,   109.92, 134.58, 150,  300,  600,
                                      1200, 1800, 2400, 3600,   4800,   7200, 9600, 19200};
// Indexed by the low two bits of ectrl, and used only in Turbo232 mode while the low four bits of
// ctrl are 0.
static const double high_table[4] = {230400, 115200, 57600, 28800};

static double cycles_per_second(void)
{
    int c = machine_get_cycles_per_second();
    // The fallback keeps the rate divisions positive when the machine reports no clock rate.
    return c > 0 ? c : 985248;
}

// Turns the selected rate into cycles between alarms, rounded down. At 985248 cycles per second,
// ctrl rate 8 (1200) gives 821 in normal mode and 410 in the other modes, which run the table at
// double speed; Turbo232 with rate 0 and ectrl 0 gives 4. An alarm already set keeps its clock,
// and the new count applies from the next start.
static void recompute_ticks(void)
{
    double c = cycles_per_second();
    double t;
    if (setting_mode == ACIA_MODE_TURBO232 && (ctrl & 0x0f) == 0) {
        t = c / high_table[ectrl & 3];
    } else if (setting_mode == ACIA_MODE_NORMAL) {
        t = c / baud_table[ctrl & 0x0f];
    } else {
        t = c / (2.0 * baud_table[ctrl & 0x0f]);
    }
    ticks = static_cast<int>(t);
    if (ticks < 1) {
        ticks = 1; // a machine slower than the fastest rate still moves bytes
    }
}

int acia_ticks(void) { return ticks; }

// --- device

static void alarm_start(uint32_t clk)
{
    alarm_clk = clk;
    alarm_active = 1;
    if (acia_alarm) {
        alarm_set(acia_alarm, clk);
    }
}

static void alarm_stop(void)
{
    alarm_active = 0;
    if (acia_alarm) {
        alarm_unset(acia_alarm);
    }
}

static void device_open(void)
{
    // An open device is left alone, so setting_device takes effect only at the next open after a
    // close.
    if (fd < 0) {
        fd = rs232drv_open(setting_device);
    }
}

static void device_close(void)
{
    if (fd >= 0) {
        rs232drv_close(fd);
        fd = -1;
    }
}

// --- alarm

static void acia_alarm_fire(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    // Sending comes before the countdown. A byte stored while idle goes out one cycle later (2 to
    // 1), and the alarm after that frees the transmitter (1 to 0). A byte stored in between puts
    // the state back to 2 and goes out at that next alarm. With no device open the byte is
    // dropped, but the states advance the same way.
    if (tx_state == TX_WAITING && fd >= 0) {
        rs232drv_putc(fd, txdata);
    }
    if (tx_state) {
        tx_state--;
    }
    uint8_t byte;
    // The test for a full receiver must come before rs232drv_getc: no byte is fetched until the
    // program has read the last one, so rxdata is not overwritten.
    if (fd >= 0 && !(status & ACIA_ST_RX_FULL) && rs232drv_getc(fd, &byte) > 0) {
        rxdata = byte;
        status |= ACIA_ST_RX_FULL;
        // Command bit 1 set turns the receive interrupt off; the byte still arrives and sets
        // ACIA_ST_RX_FULL.
        if (!(cmd & 0x02)) {
            raise_interrupt();
        }
    } else if ((cmd & 0x0c) == 0x04) {
        // Transmit interrupt, selected by command bits 2 and 3 being 01. It is raised at each
        // alarm that brings no byte, whether or not one was sent.
        raise_interrupt();
    }
    status |= ACIA_ST_TX_EMPTY;
    // The alarm rearms itself even with nothing to send, because reception is polled here too. It
    // runs until alarm_stop.
    alarm_start(maincpu_clk + static_cast<uint32_t>(ticks));
}

static void clk_overflow(unsigned int amount, void *data)
{
    (void)data;
    // alarm_clk must go down with the CPU clock, or the snapshot would record a wait that is too
    // long by amount.
    if (alarm_active) {
        alarm_clk -= amount;
    }
}

// --- registers

static uint16_t reg_of(uint16_t address)
{
    // Outside Turbo232 mode the four registers repeat: address offset 5 is register 1 there, but
    // register 5 with the wider mask.
    return static_cast<uint16_t>(address & (setting_mode == ACIA_MODE_TURBO232 ? 7 : 3));
}

static void store_reg(uint16_t reg, uint8_t value)
{
    switch (reg) {
    case ACIA_DATA:
        txdata = value;
        // With command bit 0 clear the byte is only latched and no transmission starts.
        if (cmd & 0x01) {
            if (tx_state == TX_IDLE) {
                // This moves the single alarm forward, so the next receive poll comes early as
                // well. In TX_SENT the running alarm is kept, since the transmitter is still busy.
                // In TX_WAITING the new byte simply replaces the unsent one.
                alarm_start(maincpu_clk + 1);
                tx_state = TX_WAITING;
            } else if (tx_state == TX_SENT) {
                tx_state = TX_WAITING;
            }
            status &= static_cast<uint8_t>(~ACIA_ST_TX_EMPTY);
        }
        break;
    case ACIA_STATUS:
        // a programmed reset
        device_close();
        // The written value is ignored. Clearing the low five bits also drops bit 0, which matches
        // the device just closed; the top three bits survive.
        cmd &= 0xe0;
        status &= static_cast<uint8_t>(~ACIA_ST_OVERRUN);
        tx_state = TX_IDLE;
        release_interrupt();
        alarm_stop();
        break;
    case ACIA_COMMAND:
        cmd = value;
        // Only a change opens or closes the device. Rewriting the command register with the device
        // open does not restart the alarm.
        if ((cmd & 0x01) && fd < 0) {
            device_open();
            alarm_start(maincpu_clk + static_cast<uint32_t>(ticks));
        } else if (!(cmd & 0x01) && fd >= 0) {
            device_close();
            alarm_stop();
        }
        break;
    case ACIA_CONTROL:
        ctrl = value;
        recompute_ticks();
        break;
    case ACIA_EXTENDED:
        // The extended register takes a value only while the control register selects rate 0.
        if ((ctrl & 0x0f) == 0) {
            ectrl = value;
            recompute_ticks();
        }
        break;
    default:
        break;
    }
}

void acia_store(uint16_t address, uint8_t value)
{
    uint16_t reg = reg_of(address);
    if (setting_mode == ACIA_MODE_TURBO232 && reg >= 4 && reg <= 6) {
        return;
    }
    // a read-modify-write writes the old value a cycle before the new one
    if (maincpu_rmw_flag) {
        maincpu_rmw_flag = 0;
        // store_reg sets alarms relative to maincpu_clk, so the old value needs the clock of its
        // own cycle. With an idle transmitter and bit 0 set, the old value arms the alarm for the
        // current clock, then the new value replaces it in txdata, and only the new byte goes out.
        maincpu_clk--;
        store_reg(reg, last_read);
        maincpu_clk++;
    }
    store_reg(reg, value);
}

// Reads without side effects: flags and interrupt stay as they are. acia_read builds on it and
// adds the acknowledgements.
uint8_t acia_peek(uint16_t address)
{
    switch (reg_of(address)) {
    case ACIA_DATA:
        return rxdata;
    case ACIA_STATUS:
        return static_cast<uint8_t>(status | (irq_pending ? ACIA_ST_IRQ : 0));
    case ACIA_COMMAND:
        return cmd;
    case ACIA_CONTROL:
        return ctrl;
    case ACIA_EXTENDED:
        // The stored rate does not read back; the result is only ever 4 or 0.
        return (ctrl & 0x0f) == 0 || ectrl != 0 ? 4 : 0;
    default:
        return 0;
    }
}

uint8_t acia_read(uint16_t address)
{
    uint16_t reg = reg_of(address);
    if (setting_mode == ACIA_MODE_TURBO232 && reg >= 4 && reg <= 6) {
        return 0; // not answered
    }
    io_read_source = IO_SOURCE_ACIA;
    // The value is taken before the flags change, so a status read still returns the interrupt bit
    // that it then clears.
    uint8_t value = acia_peek(reg);
    switch (reg) {
    case ACIA_DATA:
        status &= static_cast<uint8_t>(~ACIA_ST_RX_FULL);
        break;
    case ACIA_STATUS:
        release_interrupt();
        break;
    default:
        break;
    }
    if (reg <= ACIA_CONTROL) {
        last_read = value;
    }
    return value;
}

// --- snapshot

static const char SNAP_MODULE_NAME[] = "Acia1";
enum { SNAP_MAJOR = 1, SNAP_MINOR = 0 };

int acia_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // Stored relative to the current clock, with 0 meaning no alarm. An alarm at 5000 seen at
    // clock 4200 gives 800; one already due is written as 1 so that it isn't lost.
    uint32_t due = 0;
    if (alarm_active) {
        due = alarm_clk > maincpu_clk ? alarm_clk - maincpu_clk : 1;
    }
    if (snapshot_module_write_byte(m, txdata) < 0 || snapshot_module_write_byte(m, rxdata) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(status | (irq_pending ? ACIA_ST_IRQ : 0))) < 0
        || snapshot_module_write_byte(m, cmd) < 0 || snapshot_module_write_byte(m, ctrl) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(tx_state)) < 0
        || snapshot_module_write_dword(m, due) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int acia_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    // Alarm and interrupt are dropped before the module is opened, so they stay off if reading
    // fails.
    alarm_stop();
    if (main_interrupt_status && int_num >= 0) {
        // Both lines are cleared, whichever one int_kind selects at the moment.
        interrupt_restore_irq(main_interrupt_status, int_num, 0);
        interrupt_restore_nmi(main_interrupt_status, int_num, 0);
    }
    irq_pending = 0;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    if (major != SNAP_MAJOR) {
        log_error(acia_log, "Snapshot module version (%d.%d) not supported.", major, minor);
        snapshot_module_close(m);
        return -1;
    }
    // Everything is read into locals first: a module that ends early leaves the registers and the
    // device untouched.
    uint8_t tx, rx, st, command, control, state;
    uint32_t due;
    if (snapshot_module_read_byte(m, &tx) < 0 || snapshot_module_read_byte(m, &rx) < 0
        || snapshot_module_read_byte(m, &st) < 0 || snapshot_module_read_byte(m, &command) < 0
        || snapshot_module_read_byte(m, &control) < 0 || snapshot_module_read_byte(m, &state) < 0
        || snapshot_module_read_dword(m, &due) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    txdata = tx;
    rxdata = rx;
    // The interrupt bit has to be stripped here. Left in status, it would go on reading as set
    // after release_interrupt.
    status = static_cast<uint8_t>(st & ~ACIA_ST_IRQ);
    if (st & ACIA_ST_IRQ) {
        raise_interrupt();
    }
    cmd = command;
    if ((cmd & 0x01) && fd < 0) {
        device_open();
    } else if (!(cmd & 0x01) && fd >= 0) {
        device_close();
    }
    ctrl = control;
    recompute_ticks();
    // a state no transmitter has is taken as idle
    tx_state = state <= TX_WAITING ? static_cast<int>(state) : static_cast<int>(TX_IDLE);
    if (due) {
        // no rate has a character time above a tenth of a second (10 baud):
        // a longer count is the file's fault, not a wait
        uint32_t longest = static_cast<uint32_t>(cycles_per_second() / baud_table[0]) + 1;
        // At 985248 cycles per second the limit is 98524 + 1 = 98525 cycles.
        if (due > longest) {
            due = longest;
        }
        alarm_start(maincpu_clk + due);
    }
    return 0;
}

// --- settings

static int set_device(int value, void *param)
{
    (void)param;
    // The new number is stored all the same; the open handle stays with the old device.
    if (fd >= 0) {
        log_error(acia_log, "Device open, change effective only after close!");
    }
    setting_device = value;
    return 0;
}

static int set_irq(int value, void *param)
{
    (void)param;
    // Indexed by the setting, whose order differs from the enum: 1 is IRQ and 2 is NMI.
    static const int kinds[3] = {ACIA_INT_NONE, ACIA_INT_IRQ, ACIA_INT_NMI};
    if (value < 0 || value > 2) {
        return -1;
    }
    int kind = kinds[value];
    if (kind != int_kind) {
        // The old line must be lowered before int_kind changes, since release_interrupt drives
        // only the current kind and would leave the old one raised. A pending interrupt then moves
        // to the new line.
        set_line(int_kind, 0);
        int_kind = kind;
        if (irq_pending) {
            set_line(int_kind, 1);
        }
    }
    setting_irq = value;
    return 0;
}

static int set_mode(int value, void *param)
{
    (void)param;
    if (value < 0 || value > 2) {
        return -1;
    }
    // The mode also changes the register mask in reg_of and the rate, hence the new tick count.
    setting_mode = value;
    recompute_ticks();
    return 0;
}

static const ResourceIntDecl acia_settings[] = {
    {"Acia1Dev", 0, RES_EVENT_NONE, 0, &setting_device, set_device, nullptr},
    {"Acia1Irq", 2, RES_EVENT_NONE, 0, &setting_irq, set_irq, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// A table of its own, so the mode can be registered separately from the device and interrupt
// settings.
static const ResourceIntDecl acia_mode_settings[] = {
    {"Acia1Mode", ACIA_MODE_NORMAL, RES_EVENT_NONE, 0, &setting_mode, set_mode, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int acia_resources_init(void) { return resources_register_int(acia_settings); }
int acia_mode_resources_init(void) { return resources_register_int(acia_mode_settings); }

// --- options

static const CmdlineOption acia_options[] = {
    {"-myaciadev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Acia1Dev", 0, TEXT_RS232_DEVICE_PARAM,
     TEXT_ACIA_DEVICE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int acia_cmdline_options_init(void) { return cmdline_register_options(acia_options); }

// --- life cycle

void acia_init(void)
{
    // Without an interrupt status int_num stays negative and set_line does nothing. Settings
    // applied before this point are therefore harmless to the lines.
    int_num = main_interrupt_status ? interrupt_register_source(main_interrupt_status, "Acia1") : -1;
    // the context owns the alarm and frees it with itself
    acia_alarm = main_alarm_context ? alarm_new(main_alarm_context, "Acia1", acia_alarm_fire, nullptr) : nullptr;
    alarm_active = 0;
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, clk_overflow, nullptr);
    }
    acia_log = log_open("Acia1");
    fd = -1;
}

void acia_reset(void)
{
    cmd = 0;
    ctrl = 0;
    ectrl = 0;
    // Must follow the clearing of ctrl and ectrl, from which the rate is taken.
    recompute_ticks();
    status = ACIA_ST_TX_EMPTY;
    tx_state = TX_IDLE;
    device_close();
    alarm_stop();
    release_interrupt();
}

void acia_shutdown(void)
{
    device_close();
    // Only the pointer is dropped, as the alarm belongs to its context. With int_num at -1, later
    // calls leave the interrupt lines alone.
    acia_alarm = nullptr;
    alarm_active = 0;
    int_num = -1;
    irq_pending = 0;
}
