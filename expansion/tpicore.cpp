/*
 * The 6525 TPI core.
 *
 * --- helpers       empty callbacks, port outputs, the interrupt output
 * --- latches       set, push (AIR read), pop (AIR write)
 * --- registers     store and read
 * --- life cycle    reset, shutdown
 * --- snapshot      the module named after the chip
 *
 * Register map (A0-A2):
 *   0 PRA   1 PRB   2 PRC (interrupt mode: latches I0-I4, bit 5 active)
 *   3 DDRA  4 DDRB  5 DDRC (interrupt mode: the mask)
 *   6 CR    7 AIR (read: take the active interrupt; write: the next one)
 */
#include "expansion/tpicore.h"

#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"

static constexpr uint8_t TPI_SNAP_MAJOR = 1;
static constexpr uint8_t TPI_SNAP_MINOR = 0;

// --- helpers

static void empty_byte(TpiContext *tpi, uint8_t byte)
{
    (void)tpi;
    (void)byte;
}
static uint8_t empty_read(TpiContext *tpi)
{
    (void)tpi;
    return 0xff;
}
static void empty_reset(TpiContext *tpi) { (void)tpi; }
static void empty_line(TpiContext *tpi, int level)
{
    (void)tpi;
    (void)level;
}
static void empty_int(int irq_line, int value)
{
    (void)irq_line;
    (void)value;
}

void tpi_fill_empty_callbacks(TpiContext *tpi)
{
    tpi->store_pa = empty_byte;
    tpi->store_pb = empty_byte;
    tpi->store_pc = empty_byte;
    tpi->read_pa = empty_read;
    tpi->read_pb = empty_read;
    tpi->read_pc = empty_read;
    tpi->undump_pa = empty_byte;
    tpi->undump_pb = empty_byte;
    tpi->undump_pc = empty_byte;
    tpi->reset = empty_reset;
    tpi->set_ca = empty_line;
    tpi->set_cb = empty_line;
    tpi->set_int = empty_int;
    tpi->restore_int = empty_int;
}

static int irq_mode(const TpiContext *tpi) { return tpi->c_tpi[TPI_CR] & TPI_CR_IRQ_MODE; }
static int priority_mode(const TpiContext *tpi) { return tpi->c_tpi[TPI_CR] & TPI_CR_PRIORITY; }

static uint8_t port_value(const TpiContext *tpi, int pr, int ddr)
{
    return static_cast<uint8_t>(~tpi->c_tpi[ddr] | tpi->c_tpi[pr]);
}

// The callback sees the old value in oldpX, so it can tell a change.
static void set_port_a(TpiContext *tpi)
{
    const uint8_t byte = port_value(tpi, TPI_PRA, TPI_DDRA);
    tpi->store_pa(tpi, byte);
    tpi->oldpa = byte;
}

static void set_port_b(TpiContext *tpi)
{
    const uint8_t byte = port_value(tpi, TPI_PRB, TPI_DDRB);
    tpi->store_pb(tpi, byte);
    tpi->oldpb = byte;
}

static void set_port_c(TpiContext *tpi)
{
    const uint8_t byte = port_value(tpi, TPI_PRC, TPI_DDRC);
    tpi->store_pc(tpi, byte);
    tpi->oldpc = byte;
}

static void set_ca(TpiContext *tpi, int level)
{
    tpi->ca_state = static_cast<uint8_t>(level);
    tpi->set_ca(tpi, level);
}

static void set_cb(TpiContext *tpi, int level)
{
    tpi->cb_state = static_cast<uint8_t>(level);
    tpi->set_cb(tpi, level);
}

static void update_int(TpiContext *tpi)
{
    tpi->set_int(tpi->irq_line, tpi->c_tpi[TPI_AIR] ? tpi->irq_number : 0);
}

static uint8_t highest_bit(uint8_t bits)
{
    for (uint8_t bit = 0x10; bit; bit >>= 1) {
        if (bits & bit) {
            return bit;
        }
    }
    return 0;
}

// --- latches

// A latch whose mask bit is clear is kept but interrupts nothing; in
// priority mode only enabled latches outrank a new one.
void set_latch_bit(TpiContext *tpi, int bit)
{
    const uint8_t b = static_cast<uint8_t>(bit & TPI_LATCH_BITS);
    tpi->c_tpi[TPI_PRC] |= b;
    if (!(tpi->c_tpi[TPI_DDRC] & b)) {
        return;
    }
    if (priority_mode(tpi)) {
        const uint8_t others = tpi->c_tpi[TPI_PRC] & tpi->c_tpi[TPI_DDRC] & TPI_LATCH_BITS & static_cast<uint8_t>(~b);
        if (b > others) {
            tpi->c_tpi[TPI_AIR] = b;
            tpi->set_int(tpi->irq_line, tpi->irq_number);
        }
    } else if (!tpi->c_tpi[TPI_AIR]) {
        tpi->c_tpi[TPI_AIR] = b;
        tpi->set_int(tpi->irq_line, tpi->irq_number);
    }
    tpi->irq_stack |= b;
}

// Reading AIR: the active interrupt is taken. In priority mode nothing is
// active until AIR is written; without it the waiting latches all are.
uint8_t push_irq_state(TpiContext *tpi)
{
    const uint8_t active = tpi->c_tpi[TPI_AIR];
    tpi->c_tpi[TPI_PRC] &= static_cast<uint8_t>(~active);
    tpi->irq_stack &= static_cast<uint8_t>(~active);
    tpi->c_tpi[TPI_AIR] = 0;
    if (!priority_mode(tpi)) {
        tpi->c_tpi[TPI_AIR] = tpi->irq_stack;
        tpi->irq_stack = 0;
    }
    update_int(tpi);
    return active;
}

// Writing AIR: in priority mode the highest waiting latch becomes active
// (it stays on the stack until AIR is read).
void pop_irq_state(TpiContext *tpi)
{
    if (priority_mode(tpi) && tpi->irq_stack) {
        tpi->c_tpi[TPI_AIR] = highest_bit(tpi->irq_stack);
    }
    update_int(tpi);
}

// --- registers

void tpi_store(TpiContext *tpi, uint16_t address, uint8_t byte)
{
    if (*tpi->rmw_flag) {
        // the first, unchanged store of a read-modify-write, a cycle earlier
        *tpi->rmw_flag = 0;
        (*tpi->clk_ptr)--;
        tpi_store(tpi, address, tpi->last_read);
        (*tpi->clk_ptr)++;
    }
    address &= 7;
    switch (address) {
    case TPI_PRA:
    case TPI_DDRA:
        tpi->c_tpi[address] = byte;
        set_port_a(tpi);
        break;
    case TPI_PRB:
    case TPI_DDRB: {
        tpi->c_tpi[address] = byte;
        set_port_b(tpi);
        const uint8_t cr = tpi->c_tpi[TPI_CR];
        if (!(cr & TPI_CR_CB_FIXED)) {
            set_cb(tpi, 0);
            if (cr & TPI_CR_CB_LEVEL) {
                set_cb(tpi, 1);
            }
        }
        break;
    }
    case TPI_PRC:
    case TPI_DDRC:
        if (irq_mode(tpi)) {
            if (address == TPI_PRC) {
                tpi->c_tpi[TPI_PRC] &= byte;
            } else {
                tpi->c_tpi[TPI_DDRC] = byte;
                for (uint8_t bit = 0x10; bit; bit >>= 1) {
                    if (tpi->c_tpi[TPI_PRC] & byte & bit) {
                        set_latch_bit(tpi, bit);
                    }
                }
            }
        } else {
            tpi->c_tpi[address] = byte;
            set_port_c(tpi);
        }
        break;
    case TPI_CR:
        tpi->c_tpi[TPI_CR] = byte;
        if (byte & TPI_CR_CA_FIXED) {
            set_ca(tpi, (byte & TPI_CR_CA_LEVEL) ? 1 : 0);
        } else if (byte & TPI_CR_CA_LEVEL) {
            set_ca(tpi, 1);
        }
        if (byte & TPI_CR_CB_FIXED) {
            set_cb(tpi, (byte & TPI_CR_CB_LEVEL) ? 1 : 0);
        } else if (byte & TPI_CR_CB_LEVEL) {
            set_cb(tpi, 1);
        }
        break;
    default:
        pop_irq_state(tpi);
        break;
    }
}

uint8_t tpi_read(TpiContext *tpi, uint16_t address)
{
    uint8_t byte;
    address &= 7;
    switch (address) {
    case TPI_PRA: {
        byte = tpi->read_pa(tpi);
        const uint8_t cr = tpi->c_tpi[TPI_CR];
        if (!(cr & TPI_CR_CA_FIXED)) {
            set_ca(tpi, 0);
            if (cr & TPI_CR_CA_LEVEL) {
                set_ca(tpi, 1);
            }
        }
        break;
    }
    case TPI_PRB:
        byte = tpi->read_pb(tpi);
        break;
    case TPI_PRC:
        if (irq_mode(tpi)) {
            byte = static_cast<uint8_t>(0xc0 | (tpi->c_tpi[TPI_AIR] ? 0x20 : 0)
                                        | (tpi->c_tpi[TPI_PRC] & TPI_LATCH_BITS));
        } else {
            byte = tpi->read_pc(tpi);
        }
        break;
    case TPI_AIR:
        byte = push_irq_state(tpi);
        break;
    default:
        byte = tpi->c_tpi[address];
        break;
    }
    tpi->last_read = byte;
    return byte;
}

// --- life cycle

void tpi_reset(TpiContext *tpi)
{
    if (!tpi) {
        return;
    }
    for (uint8_t &reg : tpi->c_tpi) {
        reg = 0;
    }
    tpi->irq_stack = 0;
    tpi->set_int(tpi->irq_line, 0);
    tpi->oldpa = 0xff;
    tpi->oldpb = 0xff;
    tpi->oldpc = 0xff;
    set_ca(tpi, 0);
    set_cb(tpi, 0);
    tpi->reset(tpi);
}

void tpi_clear_irq_state(TpiContext *tpi)
{
    tpi->irq_stack = 0;
    tpi->last_read = 0;
}

void tpi_shutdown(TpiContext *tpi)
{
    if (!tpi) {
        return;
    }
    mem_free(tpi->prv);
    mem_free(tpi->myname);
    mem_free(tpi);
}

// --- snapshot
//
//   PRA PRB PRC DDRA DDRB DDRC CR AIR    bytes
//   interrupt stack                      byte
//   bit 7 CA state, bit 6 CB state       byte

int tpi_snapshot_write_module(TpiContext *tpi, Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, tpi->myname, TPI_SNAP_MAJOR, TPI_SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const uint8_t lines = static_cast<uint8_t>((tpi->ca_state ? 0x80 : 0) | (tpi->cb_state ? 0x40 : 0));
    if (snapshot_module_write_byte_array(m, tpi->c_tpi, TPI_REGISTERS) < 0
        || snapshot_module_write_byte(m, tpi->irq_stack) < 0 || snapshot_module_write_byte(m, lines) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    return 0;
}

int tpi_snapshot_read_module(TpiContext *tpi, Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, tpi->myname, &major, &minor);
    if (!m) {
        return -1;
    }
    if (major != TPI_SNAP_MAJOR) {
        snapshot_module_close(m);
        return -1;
    }
    uint8_t regs[TPI_REGISTERS];
    uint8_t stack;
    uint8_t lines;
    if (snapshot_module_read_byte_array(m, regs, TPI_REGISTERS) < 0 || snapshot_module_read_byte(m, &stack) < 0
        || snapshot_module_read_byte(m, &lines) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // only the five latches can wait or be active: anything else is a
    // damaged module, refused before anything changes
    if ((stack | regs[TPI_AIR]) & static_cast<uint8_t>(~TPI_LATCH_BITS) || (lines & 0x3f)) {
        log_error(tpi->log, "Snapshot module %s: interrupt state out of range.", tpi->myname);
        snapshot_module_close(m);
        return -1;
    }
    tpi->restore_int(tpi->irq_line, 0);
    for (int i = 0; i < TPI_REGISTERS; i++) {
        tpi->c_tpi[i] = regs[i];
    }
    tpi->irq_stack = stack;
    tpi->oldpa = port_value(tpi, TPI_PRA, TPI_DDRA);
    tpi->undump_pa(tpi, tpi->oldpa);
    tpi->oldpb = port_value(tpi, TPI_PRB, TPI_DDRB);
    tpi->undump_pb(tpi, tpi->oldpb);
    if (!irq_mode(tpi)) {
        tpi->oldpc = port_value(tpi, TPI_PRC, TPI_DDRC);
        tpi->undump_pc(tpi, tpi->oldpc);
    }
    tpi->ca_state = (lines & 0x80) ? 1 : 0;
    tpi->cb_state = (lines & 0x40) ? 1 : 0;
    tpi->set_ca(tpi, tpi->ca_state);
    tpi->set_cb(tpi, tpi->cb_state);
    tpi->restore_int(tpi->irq_line, tpi->c_tpi[TPI_AIR] ? tpi->irq_number : 0);
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
