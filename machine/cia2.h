/* CIA2 at $DD00-$DDFF: the serial bus, the video bank, the user port. */
#pragma once

#include <cstdint>

uint8_t cia2_read(uint16_t address);
void cia2_store(uint16_t address, uint8_t value);
// Without side effects (the monitor, the screen address).
uint8_t cia2_peek(uint16_t address);
