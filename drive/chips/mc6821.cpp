/*
 * The MC6821 PIA of the parallel cable.
 *
 * --- state       one PIA per drive
 * --- registers   data/direction select, the cable on port A
 * --- lines       CA1/CA2/CB1/CB2 flags
 */
#include "drive/chips/mc6821.h"

#include "drive/drive.h"
#include "drive/parallel-cable.h"

// --- state

static Mc6821Context pias[DRIVE_NUM];

// The mask folds a unit number onto the array: unit 8 gives entry 0 and unit 11 entry 3 (8 & 3, 11
// & 3). It needs DRIVE_NUM to be a power of two.
static Mc6821Context &pia_of(const DriveContext *drive) { return pias[drive->unit & (DRIVE_NUM - 1)]; }

Mc6821Context *mc6821_get(unsigned int dnr) { return dnr < DRIVE_NUM ? &pias[dnr] : nullptr; }

void mc6821_init(DriveContext *drive) { pia_of(drive).drive = drive->drive; }

void mc6821_reset(DriveContext *drive)
{
    Mc6821Context &pia = pia_of(drive);
    // The drive pointer set by mc6821_init stays; the registers alone are cleared.
    pia.ora = pia.ddra = pia.cra = 0;
    pia.orb = pia.ddrb = pia.crb = 0;
}

// --- registers

static bool on_cable(const DriveContext *drive) { return drive->drive && drive->drive->parallel_cable == 2; }

// The cable sees the output bits, and 1 on every input bit.
static void drive_cable(const DriveContext *drive, uint8_t ora, uint8_t ddra)
{
    if (on_cable(drive)) {
        // Oring with ~ddra forces the input bits to 1: ora 0x12 with ddra 0x0f puts 0xf2 on the
        // cable.
        parallel_cable_drive_write(static_cast<uint8_t>(ora | ~ddra), PARALLEL_WRITE,
                                   static_cast<unsigned int>(drive->unit));
    }
}

void mc6821_store(DriveContext *drive, uint16_t address, uint8_t byte)
{
    Mc6821Context &pia = pia_of(drive);
    switch (address & 3) {
    case MC6821_PRA:
        if (pia.cra & MC6821_CR_DATA) {
            pia.ora = byte;
        } else {
            pia.ddra = byte;
        }
        // Sent after either kind of store, because a new direction changes the levels on the cable
        // just as new data does.
        drive_cable(drive, pia.ora, pia.ddra);
        break;
    case MC6821_CRA:
        pia.cra = byte;
        break;
    case MC6821_PRB:
        if (pia.crb & MC6821_CR_DATA) {
            pia.orb = byte;
        } else {
            pia.ddrb = byte;
        }
        break;
    default:
        pia.crb = byte;
        break;
    }
}

uint8_t mc6821_read(DriveContext *drive, uint16_t address)
{
    Mc6821Context &pia = pia_of(drive);
    switch (address & 3) {
    case MC6821_PRA: {
        // With the direction register selected the read ends here, so it neither strobes the
        // computer nor clears the CA1 flag.
        if (!(pia.cra & MC6821_CR_DATA)) {
            return pia.ddra;
        }
        uint8_t in = 0xff;
        if (on_cable(drive)) {
            // CA2 in pulse output mode (bits 5 and 3) strobes the computer
            in = parallel_cable_drive_read((pia.cra & 0x28) == 0x28);
        }
        pia.cra &= static_cast<uint8_t>(~MC6821_CR_IRQ1);
        // Output bits read back the latch, input bits the cable: ora 0x5a, ddra 0xf0 and in 0x3c
        // give 0x50 | 0x0c = 0x5c. Without the cable, in stays 0xff.
        return static_cast<uint8_t>((pia.ora & pia.ddra) | (in & ~pia.ddra));
    }
    case MC6821_CRA:
        return pia.cra;
    case MC6821_PRB:
        if (!(pia.crb & MC6821_CR_DATA)) {
            return pia.ddrb;
        }
        pia.crb &= static_cast<uint8_t>(~MC6821_CR_IRQ1);
        // For example, orb 0x05 with ddrb 0x0f reads 0xf5.
        return static_cast<uint8_t>((pia.orb & pia.ddrb) | ~pia.ddrb);
    default:
        return pia.crb;
    }
}

// --- lines

void mc6821_set_signal(DriveContext *drive, int line)
{
    Mc6821Context &pia = pia_of(drive);
    switch (line) {
    case MC6821_SIG_CA1:
        pia.cra |= MC6821_CR_IRQ1;
        break;
    case MC6821_SIG_CA2:
        pia.cra |= MC6821_CR_IRQ2;
        break;
    case MC6821_SIG_CB1:
        pia.crb |= MC6821_CR_IRQ1;
        break;
    case MC6821_SIG_CB2:
        pia.crb |= MC6821_CR_IRQ2;
        break;
    default:
        break;
    }
}
