/* The GEORAM: a 256-byte window at $DE00 and its block/page registers at $DF80-$DFFF. */
#pragma once

#include <cstdint>

// Non-zero while "GEORAM" is on.
extern int georam_enabled;

uint8_t georam_io1_read(uint16_t address);
void georam_io1_store(uint16_t address, uint8_t value);
uint8_t georam_io2_read(uint16_t address);
void georam_io2_store(uint16_t address, uint8_t value);

int georam_resources_init(void);
void georam_resources_shutdown(void);
int georam_cmdline_options_init(void);
void georam_init(void);
void georam_reset(void);
// Saves the image and frees the expansion memory.
void georam_shutdown(void);
