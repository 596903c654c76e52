/* The RAMCART: bank registers at $DE00-$DE01 and a 256-byte window at $DF00. */
#pragma once

#include <cstdint>

// Non-zero while "RAMCART" is on.
extern int ramcart_enabled;

uint8_t ramcart_io1_read(uint16_t address);
void ramcart_io1_store(uint16_t address, uint8_t value);
uint8_t ramcart_io2_read(uint16_t address);
void ramcart_io2_store(uint16_t address, uint8_t value);

int ramcart_resources_init(void);
void ramcart_resources_shutdown(void);
int ramcart_cmdline_options_init(void);
void ramcart_init(void);
void ramcart_reset(void);
// Saves the image and frees the expansion memory.
void ramcart_shutdown(void);
