/*
 * The ACIA 6551 cartridge in I/O1 ($DE00-$DEFF), as a plain 6551, a
 * Swiftlink (the same chip on a doubled clock) or a Turbo232 (a Swiftlink
 * with an extended register at 7 for 230400 to 28800 baud). Four (Turbo232:
 * eight) registers repeat across the page. Bytes go out and come in through
 * an RS-232 device (rs232drv), opened while the program holds DTR on.
 *
 * Time is one alarm on the main clock ("Acia1") that moves at most one byte
 * each way per character time; the cartridge's interrupt line goes to IRQ or
 * NMI. Not emulated: parity, word lengths other than 8, the modem lines and
 * overrun (the receiver only polls while its register is empty).
 */
#pragma once

#include <cstdint>

struct Snapshot;

enum {
    ACIA_DATA = 0,
    ACIA_STATUS = 1,
    ACIA_COMMAND = 2,
    ACIA_CONTROL = 3,
    ACIA_EXTENDED = 7, // Turbo232 only
};

// Status bits.
enum {
    ACIA_ST_OVERRUN = 0x04,
    ACIA_ST_RX_FULL = 0x08,
    ACIA_ST_TX_EMPTY = 0x10,
    ACIA_ST_IRQ = 0x80,
};

enum { ACIA_MODE_NORMAL = 0, ACIA_MODE_SWIFTLINK = 1, ACIA_MODE_TURBO232 = 2 };

// Non-zero while "Acia1Enable" is on.
extern int acia_de_enabled;

int acia_resources_init(void);
int acia_mode_resources_init(void);
int acia_cmdline_options_init(void);
void acia_init(void);
void acia_reset(void);
// Closes the device and lets go of the alarm and the interrupt source,
// which go with the machine's contexts.
void acia_shutdown(void);

uint8_t acia_read(uint16_t reg);
void acia_store(uint16_t reg, uint8_t value);
// The register as a read would give it, without its side effects.
uint8_t acia_peek(uint16_t reg);

// The character time in main CPU cycles.
int acia_ticks(void);

int acia_snapshot_write_module(Snapshot *s);
int acia_snapshot_read_module(Snapshot *s);
