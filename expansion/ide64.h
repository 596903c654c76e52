/*
 * The IDE64 interface (cartridge type -7): a 64 KB ROM in four 16 KB banks,
 * 32 KB of RAM, an ATA hard-disk controller over a disk image file on the
 * host, and a DS1302-style serial clock whose 31 bytes of battery RAM are
 * kept in the setting "IDE64Config". All registers are in the I/O1 page:
 *
 *   $DE20-$DE27  ATA data, error/feature, sector count, sector number,
 *                cylinder low/high, device/head, status/command (through the
 *                16-bit latch at $DE30/$DE31)
 *   $DE2E        ATA alternate status / device control
 *   $DE32-$DE35  ROM bank (read $DE32: bank and mode)
 *   $DE5F        clock chip serial line
 *   $DE60-$DEFF  ROM bytes of the bank; $DEFB control, $DEFC-$DEFF mode
 */
#pragma once

#include <cstdint>

#include "expansion/cart/cartridge-types.h"

extern const CartridgeType cartridge_ide64;
extern const CartridgePortClaim cartridge_claim_ide64;

// The geometry settings' variables (kept by the cartridge port); the
// attach's geometry detection sets them directly.
extern int ide64_cylinders;
extern int ide64_heads;
extern int ide64_sectors;
extern int ide64_autodetect;

// The largest geometry the settings give; a geometry read from an image's
// header obeys them too.
enum { IDE64_MAX_CYLINDERS = 1024, IDE64_MAX_HEADS = 16, IDE64_MAX_SECTORS = 63 };

// A new "IDE64Cylinders", "IDE64Heads" or "IDE64Sectors": the current
// geometry words of the identify block follow.
void ide64_geometry_setting_changed(void);

// Test and fuzz seam: the identify block (64 little-endian words) and
// whether a disk image is open.
const uint8_t *ide64_identify_block(void);
int ide64_image_open(void);
