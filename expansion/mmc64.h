/* The MMC64 card reader: registers at $DF10-$DF13 and its clock port. */
#pragma once

#include <cstdint>

// Non-zero while "MMC64" is on; the clock port's switch (bit 0 of the
// enable register) and its place ($DE02 or $DF22).
extern int mmc64_enabled;
extern int mmc64_clockport_enabled;
extern int mmc64_hw_clockport;

uint8_t mmc64_io2_read(uint16_t address);
void mmc64_io2_store(uint16_t address, uint8_t value);
void mmc64_clockport_enable_store(uint8_t value);
