/*
 * The IEEE-488 interface cartridge: the machine's TPI and its glue to the
 * IEEE-488 bus.
 *
 * --- state          device and talker flags
 * --- control lines  port A out (handshake and ATN), port A in
 * --- data lines     port B out and in
 * --- callbacks      the table of the machine's TPI, reset
 * --- machine        setup, init, the I/O2 page
 *
 * Every line operation uses the computer's party mask; the drives catch up
 * with the main clock before the computer reads the bus and inside the ATN
 * change, after the other lines have changed.
 */
#include "expansion/tpi.h"

#include "core/lib.h"
#include "core/log.h"
#include "drive/drive.h"
#include "drive/ieee/ieee488.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"

// Port A bits.
enum {
    PA_DEVICE = 0x01,
    PA_TALKER = 0x02,
    PA_ATN = 0x08,
    PA_DAV = 0x10,
    PA_EOI = 0x20,
    PA_NDAC = 0x40,
    PA_NRFD = 0x80,
};

static constexpr uint8_t CPU = IEEE488_MASK_CPU;
static constexpr uint8_t CPU_RELEASE = static_cast<uint8_t>(~IEEE488_MASK_CPU);

// --- state

int ieee488_enabled;

static int ieee_is_dev = 1;
static int ieee_is_out = 1;

int tpi_ieee488_active(void) { return ieee488_enabled || cartridge_active_type == CARTRIDGE_IEEE488; }

// --- control lines

static void line(void (*pull)(uint8_t), void (*release)(uint8_t), int pulled)
{
    pulled ? pull(CPU) : release(CPU_RELEASE);
}

static void control_outputs(TpiContext *tpi, uint8_t byte, int restoring)
{
    ieee_is_dev = byte & PA_DEVICE;
    ieee_is_out = byte & PA_TALKER;
    cpu_set_bus(ieee_is_out ? tpi->oldpb : 0xff);
    if (ieee_is_out) {
        clr_ndac(CPU_RELEASE);
        clr_nrfd(CPU_RELEASE);
        line(set_dav, clr_dav, !(byte & PA_DAV));
        line(set_eoi, clr_eoi, !(byte & PA_EOI));
    } else {
        line(set_nrfd, clr_nrfd, !(byte & PA_NRFD));
        line(set_ndac, clr_ndac, !(byte & PA_NDAC));
        clr_dav(CPU_RELEASE);
        clr_eoi(CPU_RELEASE);
    }
    if (restoring) {
        if (ieee_is_dev || (byte & PA_ATN)) {
            ieee488_restore_clr_atn(CPU_RELEASE);
        } else {
            ieee488_restore_set_atn(CPU);
        }
    } else if (ieee_is_dev) {
        ieee488_cpu_set_atn(0);
    } else {
        ieee488_cpu_set_atn(!(byte & PA_ATN));
    }
}

static void store_pa(TpiContext *tpi, uint8_t byte)
{
    if (byte != tpi->oldpa) {
        control_outputs(tpi, byte, 0);
    }
}

static void undump_pa(TpiContext *tpi, uint8_t byte) { control_outputs(tpi, byte, 1); }

static uint8_t read_pa(TpiContext *tpi)
{
    drivecpu_execute_all(maincpu_clk);
    uint8_t byte = 0xff;
    if (ieee_is_out) {
        if (ieee488_lines.nrfd) {
            byte &= static_cast<uint8_t>(~PA_NRFD);
        }
        if (ieee488_lines.ndac) {
            byte &= static_cast<uint8_t>(~PA_NDAC);
        }
    } else {
        if (ieee488_lines.dav) {
            byte &= static_cast<uint8_t>(~PA_DAV);
        }
        if (ieee488_lines.eoi) {
            byte &= static_cast<uint8_t>(~PA_EOI);
        }
    }
    if (ieee_is_dev && ieee488_lines.atn) {
        byte &= static_cast<uint8_t>(~PA_ATN);
    }
    const uint8_t ddr = tpi->c_tpi[TPI_DDRA];
    return static_cast<uint8_t>((byte & ~ddr) | (tpi->c_tpi[TPI_PRA] & ddr));
}

// --- data lines

static void store_pb(TpiContext *tpi, uint8_t byte)
{
    (void)tpi;
    cpu_set_bus(ieee_is_out ? byte : 0xff);
}

static uint8_t read_pb(TpiContext *tpi)
{
    drivecpu_execute_all(maincpu_clk);
    const uint8_t ddr = tpi->c_tpi[TPI_DDRB];
    const uint8_t out = tpi->c_tpi[TPI_PRB] & ddr;
    if (ieee_is_out) {
        return static_cast<uint8_t>(out | ~ddr);
    }
    return static_cast<uint8_t>(out | (~ddr & ieee488_bus_data));
}

// --- callbacks: port C, CA, CB and the interrupt output are not connected

static void store_pc(TpiContext *tpi, uint8_t byte)
{
    (void)tpi;
    c128mem_tpi_port_c_stub((byte & 0x08) ? 0 : 1);
}

static uint8_t read_pc(TpiContext *tpi)
{
    const uint8_t ddr = tpi->c_tpi[TPI_DDRC];
    return static_cast<uint8_t>((tpi->c_tpi[TPI_PRC] & ddr) | ~ddr);
}

// Releases every line of the computer's.
static void reset(TpiContext *tpi)
{
    (void)tpi;
    ieee488_cpu_set_atn(0);
    clr_ndac(CPU_RELEASE);
    clr_nrfd(CPU_RELEASE);
    clr_dav(CPU_RELEASE);
    clr_eoi(CPU_RELEASE);
    cpu_set_bus(0xff);
    ieee_is_dev = 1;
    ieee_is_out = 1;
}

// --- machine

void tpi_ieee488_setup_context(MachineContext *machine)
{
    tpi_shutdown(machine->tpi);
    TpiContext *tpi = static_cast<TpiContext *>(mem_alloc_zeroed(1, sizeof(TpiContext)));
    tpi->prv = nullptr;
    tpi->context = machine;
    tpi->rmw_flag = &maincpu_rmw_flag;
    tpi->clk_ptr = &maincpu_clk;
    tpi->myname = str_dup("TPI");
    tpi->log = LOG_CHANNEL_NONE;
    tpi->oldpa = 0xff;
    tpi->oldpb = 0xff;
    tpi->oldpc = 0xff;
    tpi_clear_irq_state(tpi);
    tpi_fill_empty_callbacks(tpi);
    tpi->store_pa = store_pa;
    tpi->store_pb = store_pb;
    tpi->store_pc = store_pc;
    tpi->read_pa = read_pa;
    tpi->read_pb = read_pb;
    tpi->read_pc = read_pc;
    tpi->undump_pa = undump_pa;
    tpi->undump_pb = store_pb;
    tpi->reset = reset;
    machine->tpi = tpi;
    ieee_is_dev = 1;
    ieee_is_out = 1;
}

void tpi_ieee488_init(TpiContext *tpi)
{
    if (tpi) {
        tpi->log = log_open(tpi->myname);
    }
}

void tpi_ieee488_store(uint16_t address, uint8_t byte)
{
    if (machine_context.tpi) {
        tpi_store(machine_context.tpi, address & 7, byte);
    }
}

uint8_t tpi_ieee488_read(uint16_t address)
{
    if (!machine_context.tpi) {
        return 0xff;
    }
    io_read_source = IO_SOURCE_IEEE488;
    return tpi_read(machine_context.tpi, address & 7);
}
