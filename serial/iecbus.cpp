/*
 * The IEC bus lines.
 *
 * --- line state        the wired AND of the computer and the units 4-11
 * --- unit modes        nothing, true drive or line-level IEC device per unit
 * --- computer access   the read and write functions chosen from the modes
 */
#include "serial/iecbus.h"

#include <cstring>

#include "drive/drive.h"
#include "expansion/cart/cartridge.h"
#include "expansion/tpi.h"
#include "machine/cia.h"
#include "serial/iecdevice.h"
#include "serial/serial.h"

static IecBusState iecbus;
static void (*update_ports)(void);
void (*iecbus_drive_atn_signal)(DriveContext *drive, int level);

// --- line state

void iecbus_init(void)
{
    memset(&iecbus, 0xff, sizeof iecbus);
    iecbus.drv_port = 0x85;
}

IecBusState *iec_get_bus_state(void) { return &iecbus; }

void iec_cpu_write(uint8_t data)
{
    // port bit 3 -> ATN (bit 4), bit 4 -> CLK (bit 6), bit 5 -> DATA (bit 7)
    iecbus.cpu_bus = static_cast<uint8_t>((((data & 0xf0) << 1) | (data & 0x08)) << 1);
}

void iec_update_ports(void)
{
    uint8_t port = iecbus.cpu_bus;
    for (unsigned int unit = 4; unit < 12; unit++) {
        port &= iecbus.drive_bus[unit];
    }
    iecbus.cpu_port = port;
    iecbus.drv_port = static_cast<uint8_t>(((port >> 4) & 0x04) | (port >> 7) | ((iecbus.cpu_bus << 3) & 0x80));
}

void iec_update_ports_hook(void) { iec_update_ports(); }

void iec_install_update_ports(void) { update_ports = iec_update_ports; }

// The IEEE-488 bus is there while the interface is on the port.
int machine_bus_types(void) { return tpi_ieee488_active() ? 3 : 1; }

// DATA from port bit 1, gated by port bit 4 against the computer's ATN (the
// drive's ATN acknowledge); CLK from port bit 3.
static uint8_t drive_bus_byte(uint8_t port, int is_1581)
{
    uint8_t atn_gate = is_1581 ? static_cast<uint8_t>(port | iecbus.cpu_bus)
                               : static_cast<uint8_t>(~port ^ iecbus.cpu_bus);
    uint8_t t = static_cast<uint8_t>(atn_gate & ((port & 0xfe) << 3));
    t = static_cast<uint8_t>(t | (port & 0x08));
    return static_cast<uint8_t>(t << 3);
}

void iec_drive_write(uint8_t data, unsigned int drive)
{
    unsigned int unit = 8 + (drive & 3);
    iecbus.drive_bus[unit] = drive_bus_byte(data, 0);
    iecbus.drive_data[unit] = data;
    iec_update_ports();
}

uint8_t iecbus_device_read(void) { return iecbus.drv_port; }

int iecbus_device_write(unsigned int unit, uint8_t data)
{
    if (unit >= 16) {
        return 0;
    }
    iecbus.drive_bus[unit] = data;
    if (update_ports != nullptr) {
        update_ports();
    }
    return 1;
}

// --- unit modes

static int switch_truedrive;
static int switch_virtual;
static uint8_t switch_drive[16];
static uint8_t switch_iecdevice[16];
static uint8_t unit_mode[16];

// Indexed by 8 * true drive + 4 * drive enabled + 2 * IEC device + virtual
// devices: the IEC device wins, then the true drive.
static const uint8_t mode_table[16] = {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2};

static void update_callbacks(void);

void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int on)
{
    unsigned int flag = on ? 1 : 0;
    switch (kind) {
    case IECBUS_STATUS_TRUEDRIVE:
        switch_truedrive = flag;
        break;
    case IECBUS_STATUS_DRIVETYPE:
        if (unit < 16) {
            switch_drive[unit] = static_cast<uint8_t>(flag);
        }
        break;
    case IECBUS_STATUS_IECDEVICE:
        if (unit < 16) {
            switch_iecdevice[unit] = static_cast<uint8_t>(flag);
        }
        break;
    case IECBUS_STATUS_VIRTUALDEVICES:
        switch_virtual = flag;
        break;
    default:
        return;
    }
    for (unsigned int u = 0; u < 16; u++) {
        unsigned int index = 8 * switch_truedrive + 4 * switch_drive[u] + 2 * switch_iecdevice[u] + switch_virtual;
        unit_mode[u] = mode_table[index];
    }
    update_callbacks();
}

int iecbus_unit_mode(unsigned int unit) { return unit < 16 ? unit_mode[unit] : static_cast<int>(IECBUS_MODE_NONE); }

// --- computer access

static uint8_t (*cpu_read)(uint32_t clock);
static void (*cpu_write)(uint8_t data, uint32_t clock);

// ATN as last seen by the drives; released at start.
static uint8_t old_atn = 0x10;

static DriveContext *drive_of_unit(unsigned int unit)
{
    return (unit >= 8 && unit < 12) ? drive_context[unit - 8] : nullptr;
}

// ATN changed: the 1541 family sees it on VIA 1's CA1, the 1581 as a FLAG
// edge of its CIA when ATN falls.
static void signal_atn(DriveContext *drive, uint8_t atn)
{
    if (drive == nullptr) {
        return;
    }
    if (drive->type == DRIVE_TYPE_1581) {
        if (!atn && drive->cia1581 != nullptr) {
            cia_set_flag(drive->cia1581);
        }
    } else if (iecbus_drive_atn_signal != nullptr) {
        iecbus_drive_atn_signal(drive, atn ? 0 : 1);
    }
}

static void refresh_drive_unit(unsigned int unit)
{
    DriveContext *drive = drive_of_unit(unit);
    int is_1581 = drive != nullptr && drive->type == DRIVE_TYPE_1581;
    iecbus.drive_bus[unit] = drive_bus_byte(iecbus.drive_data[unit], is_1581);
}

// Only CLK (bit 6) and DATA (bit 7) are inputs of port A; the ATN bit of the
// wired AND must not be ORed into the port's output bit 4 (CLK out), where
// a read-modify-write of $DD00 would pull CLK by accident.
static constexpr uint8_t CPU_INPUT_LINES = 0xc0;

static uint8_t read_nothing(uint32_t clock)
{
    (void)clock;
    return static_cast<uint8_t>(((iecbus.last_written >> 4) & 3) << 6);
}

static void write_nothing(uint8_t data, uint32_t clock)
{
    (void)clock;
    iecbus.last_written = data;
}

static uint8_t read_drives(uint32_t clock)
{
    drivecpu_execute_all(clock);
    return iecbus.cpu_port & CPU_INPUT_LINES;
}

static void write_one_drive(unsigned int unit, uint8_t data, uint32_t clock)
{
    DriveContext *drive = drive_of_unit(unit);
    if (drive != nullptr) {
        drivecpu_execute(drive, clock);
    }
    iec_cpu_write(data);
    uint8_t atn = iecbus.cpu_bus & 0x10;
    if (atn != old_atn) {
        signal_atn(drive, atn);
        old_atn = atn;
    }
    refresh_drive_unit(unit);
    iec_update_ports();
}

static void write_drive8(uint8_t data, uint32_t clock) { write_one_drive(8, data, clock); }
static void write_drive9(uint8_t data, uint32_t clock) { write_one_drive(9, data, clock); }

static uint8_t read_general(uint32_t clock)
{
    drivecpu_execute_all(clock);
    iecdevice_run_all(clock);
    return iecbus.cpu_port & CPU_INPUT_LINES;
}

static void write_general(uint8_t data, uint32_t clock)
{
    drivecpu_execute_all(clock);
    iecdevice_run_all(clock);
    iec_cpu_write(data);
    uint8_t atn = iecbus.cpu_bus & 0x10;
    bool atn_changed = atn != old_atn;
    old_atn = atn;
    for (unsigned int unit = 8; unit < 12; unit++) {
        if (unit_mode[unit] != IECBUS_MODE_TRUEDRIVE) {
            continue;
        }
        if (atn_changed) {
            signal_atn(drive_of_unit(unit), atn);
        }
        refresh_drive_unit(unit);
    }
    iec_update_ports();
}

static void update_callbacks(void)
{
    unsigned int key = unit_mode[8] | unit_mode[9] << 2 | unit_mode[10] << 6 | unit_mode[11] << 8
                       | unit_mode[4] << 10 | unit_mode[5] << 12 | unit_mode[6] << 14 | unit_mode[7] << 16;
    switch (key) {
    case 0:
        cpu_read = read_nothing;
        cpu_write = write_nothing;
        break;
    case 1:
        cpu_read = read_drives;
        cpu_write = write_drive8;
        break;
    case 4:
        cpu_read = read_drives;
        cpu_write = write_drive9;
        break;
    default:
        cpu_read = read_general;
        cpu_write = write_general;
        break;
    }
}

uint8_t iecbus_callback_read(uint32_t clock)
{
    if (cpu_read == nullptr) {
        update_callbacks();
    }
    return cpu_read(clock);
}

void iecbus_callback_write(uint8_t lines, uint32_t clock)
{
    if (cpu_write == nullptr) {
        update_callbacks();
    }
    cpu_write(lines, clock);
}

// After a snapshot: the lines as they were, without an ATN edge for the
// drives. The byte is also what a bus without devices reads back.
void iecbus_cpu_undump(uint8_t lines)
{
    iec_cpu_write(lines);
    old_atn = iecbus.cpu_bus & 0x10;
    iecbus.last_written = lines;
    iec_update_ports();
}
