/*
 * The MC6821 PIA of the Dolphin DOS 3 parallel cable (cable type 2), mapped
 * at $5000-$5FFF of a 1541-family drive; register = address AND 3.
 *
 * Port A carries the cable's data, CA1 the computer's handshake pulse. The
 * control registers' bit 2 selects the data register (1) or the direction
 * register (0); bits 7 and 6 are the CA1/CB1 and CA2/CB2 flags. The PIA's
 * interrupt outputs are not wired in the drive: nothing here interrupts.
 * Port B has nothing connected: its inputs read 1.
 */
#pragma once

#include <cstdint>

struct DriveContext;
struct DriveState;

enum { MC6821_PRA = 0, MC6821_CRA = 1, MC6821_PRB = 2, MC6821_CRB = 3 };

// The control register bit that selects the data register over the DDR.
constexpr uint8_t MC6821_CR_DATA = 0x04;
constexpr uint8_t MC6821_CR_IRQ1 = 0x80;
constexpr uint8_t MC6821_CR_IRQ2 = 0x40;

// Lines for mc6821_set_signal.
enum { MC6821_SIG_CA1 = 0, MC6821_SIG_CA2 = 1, MC6821_SIG_CB1 = 2, MC6821_SIG_CB2 = 3 };

struct Mc6821Context {
    uint8_t ora;
    uint8_t ddra;
    uint8_t cra;
    uint8_t orb;
    uint8_t ddrb;
    uint8_t crb;
    DriveState *drive;
};

// --- life cycle
void mc6821_init(DriveContext *drive);
// All six registers 0.
void mc6821_reset(DriveContext *drive);

// --- register access (drive memory functions)
uint8_t mc6821_read(DriveContext *drive, uint16_t address);
void mc6821_store(DriveContext *drive, uint16_t address, uint8_t byte);

// --- control lines: sets the line's flag in CRA or CRB
void mc6821_set_signal(DriveContext *drive, int line);

// The PIA of a drive number 0..3 (for the tests and the monitor); null
// for any other number.
Mc6821Context *mc6821_get(unsigned int dnr);
