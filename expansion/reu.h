/* The REU: what the memory map uses of it. */
#pragma once

#include <cstdint>

// Called with -1 after every store to $FF00: starts a transfer that was
// armed to wait for that write; nothing otherwise.
void reu_dma_start(int value);

// --- registers at $DF00-$DF0F
// Non-zero while "REU" is on.
extern int reu_enabled;
uint8_t reu_io2_read(uint16_t reg);
void reu_io2_store(uint16_t reg, uint8_t value);

int reu_resources_init(void);
void reu_resources_shutdown(void);
int reu_cmdline_options_init(void);
void reu_init(void);
void reu_reset(void);
// Saves the image and frees the expansion memory.
void reu_shutdown(void);
