/*
 * The RAM power-up pattern and its settings. DRAM does not come up cleared:
 * it holds runs of equal bytes that flip every few bytes, and a few programs
 * (and copy protections) rely on what is there.
 */
#pragma once

#include <cstdint>

int ram_resources_register(void);
int ram_cmdline_options_register(void);

// Fills length bytes with the power-up pattern.
void ram_init_fill_pattern(uint8_t *memory, uint32_t length);

// The first lines of the pattern for the settings dialog, newline-separated;
// a static buffer that the next call overwrites.
const char *ram_init_preview_text(void);
