/*
 * The MMC64 card reader of C64 mode: an 8 KB BIOS in the ROML window, an
 * MMC/SD card in SPI mode over a card image file, and the clock port of the
 * RR-Net. Its registers are in the I/O2 page:
 *
 *   $DF10  SPI data: commands and block data in, responses and data out
 *   $DF11  control (bit 7 disable, 6 two start tokens, 3 clock port at
 *          $DF22, 1 identification at $DF13, 0 BIOS off)
 *   $DF12  status (bit 3 no card, bit 4 write protected, bit 5 flash jumper)
 *   $DF13  identification; the unlock sequences are written here
 *
 * A block read sends the start token $FE (two with control bit 6), then
 * the block length of data bytes and a 16-bit check value, as an SD card
 * answers CMD17.
 */
#pragma once

#include <cstdint>

// Non-zero while "MMC64" is on; the clock port's switch (bit 0 of the
// enable register) and its place ($DE02 or $DF22).
extern int mmc64_enabled;
extern int mmc64_clockport_enabled;
extern int mmc64_hw_clockport;

// The longest block CMD16 accepts (MMC cards: READ_BL_LEN at most 2048).
enum { MMC64_BLOCK_MAX = 2048 };

uint8_t mmc64_io2_read(uint16_t address);
void mmc64_io2_store(uint16_t address, uint8_t value);
void mmc64_clockport_enable_store(uint8_t value);
// The BIOS in the ROML window, or the RAM under it while switched off.
uint8_t mmc64_roml_read(uint16_t address);

// --- life cycle
int mmc64_resources_init(void);
void mmc64_resources_shutdown(void);
int mmc64_cmdline_options_init(void);
// At the machine's end: the card image closed, a changed BIOS written back.
void mmc64_shutdown(void);

// --- internal steps, also for tests
void mmc64_reset(void);
int mmc64_bios_load(void);
int mmc64_bios_save(void);
// Marks the BIOS as changed (a flash write), so that "MMC64_bios_write"
// saves it.
void mmc64_bios_changed(void);
