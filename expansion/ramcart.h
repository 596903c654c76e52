/* The RAMCART: bank registers at $DE00-$DE01 and a 256-byte window at $DF00. */
#pragma once

#include <cstdint>

// Non-zero while "RAMCART" is on.
extern int ramcart_enabled;

uint8_t ramcart_io1_read(uint16_t address);
void ramcart_io1_store(uint16_t address, uint8_t value);
uint8_t ramcart_io2_read(uint16_t address);
void ramcart_io2_store(uint16_t address, uint8_t value);
