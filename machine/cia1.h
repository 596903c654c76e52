/* CIA1 at $DC00-$DCFF: keyboard, joysticks, the fast serial port. */
#pragma once

#include <cstdint>

uint8_t cia1_read(uint16_t address);
void cia1_store(uint16_t address, uint8_t value);
// Without side effects (the monitor).
uint8_t cia1_peek(uint16_t address);

// The fast serial link's direction from MMU MCR bit 3 (the value AND 8):
// non-zero output, 0 input.
void fastserial_set_direction(int direction);
