/*
 * The cartridge's page functions in the C64 configurations and its I/O1
 * and I/O2 answers, by the active type's row.
 *
 *   $8000-$9FFF  ROML: 8 KB and 16 KB modes with LORAM and HIRAM, and
 *                Ultimax (where it also takes stores)
 *   $A000-$BFFF  ROMH in 16 KB mode with HIRAM; in Ultimax open bus
 *   $E000-$FFFF  ROMH in Ultimax
 *   $1000-$7FFF, $C000-$CFFF  open bus in Ultimax
 *   $D000-$DFFF  the I/O chips in Ultimax, unless the type answers itself
 *
 * Without a handler of its own a type reads the default windows: export
 * RAM or the ROML bank, and the ROMH bank.
 */
#include "expansion/cart/cartridge-types.h"
#include "expansion/mmc64.h"
#include "expansion/ramcart.h"
#include "machine/c128mem.h"
#include "video/vicii.h"

static inline const CartridgeType *active_row(void) { return cartridge_active_row; }

static inline size_t bank_offset(int bank, int banks, uint16_t address)
{
    return static_cast<size_t>(bank & (banks - 1)) * CARTRIDGE_BANK_SIZE + (address & 0x1fff);
}

// --- the default windows

uint8_t cartridge_default_roml_read(uint16_t address)
{
    if (export_ram_enabled) {
        return export_ram[address & 0x1fff];
    }
    return roml_banks[bank_offset(roml_bank, CARTRIDGE_ROML_BANKS, address)];
}

uint8_t cartridge_default_romh_read(uint16_t address)
{
    return romh_banks[bank_offset(romh_bank, CARTRIDGE_ROMH_BANKS, address)];
}

uint8_t cartridge_roml_image_read(uint16_t address)
{
    if (cartridge_active_type == CARTRIDGE_NONE) {
        return 0;
    }
    return roml_banks[bank_offset(roml_bank, CARTRIDGE_ROML_BANKS, address)];
}

uint8_t cartridge_romh_image_read(uint16_t address)
{
    if (cartridge_active_type == CARTRIDGE_NONE) {
        return 0;
    }
    return cartridge_default_romh_read(address);
}

// --- ROML and ROMH

uint8_t cartridge_roml_read(uint16_t address)
{
    // the MMC64's BIOS comes first in the window while the unit is on
    if (mmc64_enabled) {
        return mmc64_roml_read(address);
    }
    if (ramcart_enabled) {
        return ramcart_roml_read(address);
    }
    const CartridgeType *row = active_row();
    if (row == nullptr) {
        return vicii_phi1_bus_value_synced(); // nothing drives the bus
    }
    if (row->roml_read) {
        return row->roml_read(address);
    }
    return cartridge_default_roml_read(address);
}

void cartridge_roml_store(uint16_t address, uint8_t value)
{
    if (ramcart_enabled) {
        ramcart_roml_store(address, value);
        return;
    }
    const CartridgeType *row = active_row();
    if (row && row->roml_store) {
        row->roml_store(address, value);
    } else if (row && export_ram_enabled) {
        export_ram[address & 0x1fff] = value;
    }
}

uint8_t cartridge_romh_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row == nullptr) {
        return vicii_phi1_bus_value_synced();
    }
    if (row->romh_read) {
        return row->romh_read(address);
    }
    return cartridge_default_romh_read(address);
}

// --- Ultimax

uint8_t cartridge_ultimax_1000_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_1000_read) {
        return row->ultimax_1000_read(address);
    }
    return vicii_phi1_bus_value_synced();
}

void cartridge_ultimax_1000_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_1000_store) {
        row->ultimax_1000_store(address, value);
    }
}

uint8_t cartridge_ultimax_a000_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_a000_read) {
        return row->ultimax_a000_read(address);
    }
    return vicii_phi1_bus_value_synced();
}

void cartridge_ultimax_a000_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_a000_store) {
        row->ultimax_a000_store(address, value);
    }
}

void cartridge_ultimax_e000_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_e000_store) {
        row->ultimax_e000_store(address, value);
    }
}

uint8_t cartridge_ultimax_d000_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_d000_read) {
        return row->ultimax_d000_read(address);
    }
    return c128mem_io_read(address);
}

void cartridge_ultimax_d000_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->ultimax_d000_store) {
        row->ultimax_d000_store(address, value);
    } else {
        c128mem_io_store(address, value);
    }
}

// --- I/O1 and I/O2: a type without a handler leaves the bus open and
// io_read_source at 0

uint8_t cartridge_io1_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row && row->io1_read) {
        return row->io1_read(address);
    }
    return vicii_phi1_bus_value_synced();
}

void cartridge_io1_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->io1_store) {
        row->io1_store(address, value);
    }
}

uint8_t cartridge_io2_read(uint16_t address)
{
    const CartridgeType *row = active_row();
    if (row && row->io2_read) {
        return row->io2_read(address);
    }
    return vicii_phi1_bus_value_synced();
}

void cartridge_io2_store(uint16_t address, uint8_t value)
{
    const CartridgeType *row = active_row();
    if (row && row->io2_store) {
        row->io2_store(address, value);
    }
}
