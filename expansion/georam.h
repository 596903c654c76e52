/* The GEORAM: a 256-byte window at $DE00 and its block/page registers at $DF80-$DFFF. */
#pragma once

#include <cstdint>

// Non-zero while "GEORAM" is on.
extern int georam_enabled;

uint8_t georam_io1_read(uint16_t address);
void georam_io1_store(uint16_t address, uint8_t value);
uint8_t georam_io2_read(uint16_t address);
void georam_io2_store(uint16_t address, uint8_t value);
