/*
 * The IEEE-488 interface cartridge of the C64 mode: a 6525 TPI in the I/O2
 * page whose port A carries the bus's control lines and port B its data
 * lines. Port A: bit 0 device (1: ATN released, the ATN input read on bit
 * 3), bit 1 talker (drives DAV, EOI and the data byte; else listener,
 * drives NRFD and NDAC), bit 3 ATN, bit 4 DAV, bit 5 EOI, bit 6 NDAC,
 * bit 7 NRFD, each line active low. The cartridge's ROM and its attachment
 * (type -11) are the cartridge port's.
 */
#pragma once

#include <cstdint>

#include "expansion/tpicore.h"

struct MachineContext;

// The setting "IEEE488": the interface is plugged in without its ROM
// cartridge (a program of the user's drives the TPI).
extern int ieee488_enabled;

// Creates the TPI and stores it in the machine context's TPI field.
void tpi_ieee488_setup_context(MachineContext *machine);
void tpi_ieee488_init(TpiContext *tpi);

// Whether the interface is on the port: the setting or the cartridge type.
int tpi_ieee488_active(void);

// The I/O2 page ($DF00-$DFFF): the TPI's registers at address AND 7; a read
// marks the IEEE-488 interface as the device that answered.
void tpi_ieee488_store(uint16_t address, uint8_t byte);
uint8_t tpi_ieee488_read(uint16_t address);
