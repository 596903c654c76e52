/*
 * The RAMCART: 64 or 128 KB of RAM in pages of 256 bytes; the selected page
 * shows at $DF00-$DFFF, its bank registers sit at $DE00 (low) and $DE01
 * (high, bit 0, only on a 128 KB unit). It asserts EXROM and takes ROML: in
 * its read-only mode a 128 KB unit shows the page as ROM at $8000-$80FF. The
 * RAM can be kept in an image file (raw, exactly the unit's size).
 */
#pragma once

#include <cstdint>

#include "core/snapshot.h"

// Non-zero while "RAMCART" is on.
extern int ramcart_enabled;

// The bank registers: address & 1.
uint8_t ramcart_io1_read(uint16_t address);
void ramcart_io1_store(uint16_t address, uint8_t value);
// The window: the full address.
uint8_t ramcart_io2_read(uint16_t address);
void ramcart_io2_store(uint16_t address, uint8_t value);

// ROML ($8000-$9FFF): the cartridge port's ROML handlers call these first
// while the RAMCART is on. Outside the read-only window they reach the
// computer's RAM under ROML.
uint8_t ramcart_roml_read(uint16_t address);
void ramcart_roml_store(uint16_t address, uint8_t value);

int ramcart_resources_init(void);
void ramcart_resources_shutdown(void);
int ramcart_cmdline_options_init(void);
void ramcart_init(void);
void ramcart_reset(void);
// Saves the image and frees the expansion memory.
void ramcart_shutdown(void);

// The module "RAMCART": registers and RAM; reading it switches the unit on
// with the module's size.
int ramcart_snapshot_write_module(Snapshot *s);
int ramcart_snapshot_read_module(Snapshot *s);
