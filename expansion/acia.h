/* The ACIA 6551 cartridge at $DE00 (SwiftLink, Turbo232). */
#pragma once

#include <cstdint>

// Non-zero while "Acia1Enable" is on.
extern int acia_de_enabled;

uint8_t acia_read(uint16_t reg);
void acia_store(uint16_t reg, uint8_t value);

int acia_resources_init(void);
int acia_mode_resources_init(void);
int acia_cmdline_options_init(void);
void acia_init(void);
void acia_reset(void);
