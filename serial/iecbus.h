/*
 * The IEC serial bus lines: ATN, CLK and DATA are open-collector lines that
 * the computer (through CIA2 port A) and every device can pull low; the
 * level is the wired AND of all. This module keeps each side's drive, the
 * combined levels as the computer and the devices see them, the bus mode of
 * each unit, and the computer's read and write functions chosen from those
 * modes. Drives and line-level IEC devices are brought up to the main clock
 * when the computer touches the port; nothing runs on a timer.
 *
 * Line bytes use 1 for a released (high) line and 0 for a pulled one.
 */
#pragma once

#include <cstdint>

struct DriveContext;

struct IecBusState {
    uint8_t drive_bus[16];  // per unit: bit 7 DATA, bit 6 CLK that unit releases
    uint8_t drive_data[16]; // per unit: its last (inverted) port byte, units 8-11
    uint8_t drv_port;       // what the devices read: bit 7 ATN, bit 2 CLK, bit 0 DATA
    uint8_t cpu_bus;        // the computer's drive: bit 4 ATN, bit 6 CLK, bit 7 DATA
    uint8_t cpu_port;       // the wired AND the computer reads
    uint8_t last_written;   // the computer's last byte while no device is emulated
};

// Unit bus modes.
enum { IECBUS_MODE_NONE = 0, IECBUS_MODE_TRUEDRIVE = 1, IECBUS_MODE_IECDEVICE = 2 };

// Switches of iecbus_status_set.
enum {
    IECBUS_STATUS_TRUEDRIVE = 0,
    IECBUS_STATUS_DRIVETYPE = 1,
    IECBUS_STATUS_IECDEVICE = 2,
    IECBUS_STATUS_VIRTUALDEVICES = 3,
};

// Every byte $FF, the devices' input $85 (all lines high).
void iecbus_init(void);
IecBusState *iec_get_bus_state(void);

// --- the computer's side
// The computer's port output, inverted (1 = released): bit 3 ATN, 4 CLK, 5 DATA.
void iec_cpu_write(uint8_t data);
// Recomputes the wired AND for the computer and the devices' input.
void iec_update_ports(void);
void iec_update_ports_hook(void);
// Makes iec_update_ports the line update of iecbus_device_write.
void iec_install_update_ports(void);
// 3 (IEC and IEEE-488) with the IEEE-488 cartridge attached, else 1.
int machine_bus_types(void);

// --- the devices' side
// A drive's inverted port byte (drive index 0-3, 1541 family formula).
void iec_drive_write(uint8_t data, unsigned int drive);
uint8_t iecbus_device_read(void);
// 0 for a unit above 15; else stores the unit's line byte, updates the
// lines and gives 1.
int iecbus_device_write(unsigned int unit, uint8_t data);

// Kind: IECBUS_STATUS_*; recomputes the unit modes and the computer's
// read and write functions.
void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int on);
int iecbus_unit_mode(unsigned int unit);

// The drive layer's ATN input of a drive's VIA 1 (CA1, level 1 while ATN
// is low); null while no drive has a VIA.
extern void (*iecbus_drive_atn_signal)(DriveContext *drive, int level);
