/* The CS8900a Ethernet cartridge (TFE, or RR-Net on the clock port). */
#pragma once

#include <cstdint>

// Non-zero while "ETHERNET_ACTIVE" is on; non-zero in RR-Net mode.
extern int tfe_enabled;
extern int tfe_as_rr_net;

uint8_t tfe_read(uint16_t reg);
void tfe_store(uint16_t reg, uint8_t value);

// --- the host's adapters, for the settings dialog: 1 ok, 0 failed or at
// the end; name and description are heap copies the caller frees.
int tfe_enumadapter_open(void);
int tfe_enumadapter_next(char **name, char **description);
int tfe_enumadapter_close(void);

int tfe_resources_init(void);
int tfe_cmdline_options_init(void);
void tfe_init(void);
void tfe_shutdown(void);
