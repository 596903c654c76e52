/*
 * The GEORAM: 64 KB to 4 MB of RAM in blocks of 16 KB, each 64 pages of 256
 * bytes; the selected page shows at $DE00-$DEFF, the page register (even
 * addresses) and the block register (odd ones) sit at $DF80-$DFFF. The RAM
 * can be kept in an image file (raw, exactly the unit's size).
 */
#pragma once

#include <cstdint>

#include "core/snapshot.h"

// Non-zero while "GEORAM" is on.
extern int georam_enabled;

// The window: address & $FF.
uint8_t georam_io1_read(uint16_t address);
void georam_io1_store(uint16_t address, uint8_t value);
// The registers: address & 1 (0 page, 1 block).
uint8_t georam_io2_read(uint16_t address);
void georam_io2_store(uint16_t address, uint8_t value);

int georam_resources_init(void);
void georam_resources_shutdown(void);
int georam_cmdline_options_init(void);
void georam_init(void);
void georam_reset(void);
// Saves the image and frees the expansion memory.
void georam_shutdown(void);

// The module "GEORAM": registers and RAM; reading it switches the unit on
// with the module's size.
int georam_snapshot_write_module(Snapshot *s);
int georam_snapshot_read_module(Snapshot *s);
