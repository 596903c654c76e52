/* The Digimax sampler cartridge: four DAC registers at its base address. */
#pragma once

#include <cstdint>

// Non-zero while "DIGIMAX" is on; the base address of its registers.
extern int digimax_enabled;
extern int digimax_address;

uint8_t digimax_read(uint16_t reg);
void digimax_store(uint16_t reg, uint8_t value);
// Sees every CIA2 register store before the CIA does (the user-port DAC).
void digimax_userport_store(uint16_t address, uint8_t value);

int digimax_resources_init(void);
int digimax_cmdline_options_init(void);
