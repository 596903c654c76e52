/*
 * The KCS Power Cartridge: 16 KB of ROM and 256 bytes of RAM at $DF00. The
 * I/O1 reads switch it between 8 KB and off by address bit 1, a store
 * gives 16 KB, and reading the upper half of I/O2 gives Ultimax.
 */
#include <cstring>

#include "expansion/cart/cartridge-types.h"
#include "machine/c128io.h"

static uint8_t kcs_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_KCS_POWER;
    uint8_t c = address & 2;
    cartridge_config_changed(c, c, 0);
    return roml_banks[0x1e00 + (address & 0xff)];
}

static void kcs_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    cartridge_config_changed(1, 1, 1);
}

static uint8_t kcs_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_KCS_POWER;
    if ((address & 0xff) >= 0x80) {
        cartridge_config_changed(0x43, 0x43, 0);
    }
    return export_ram[0x1f00 + (address & 0xff)];
}

static void kcs_io2_store(uint16_t address, uint8_t value)
{
    if (!cartridge_ultimax_state.phi2) {
        cartridge_config_changed(1, 1, 1);
    }
    export_ram[0x1f00 + (address & 0xff)] = value;
}

static void kcs_attach(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, CARTRIDGE_BANK_SIZE);
    memcpy(romh_banks, buffer + CARTRIDGE_BANK_SIZE, CARTRIDGE_BANK_SIZE);
    cartridge_config_changed(0, 0, 0);
}

static void kcs_init(void) { cartridge_config_changed(0, 0, 0); }
static void kcs_freeze(void) { cartridge_config_changed(3, 3, 0); }

static const CartridgePortClaim claim_kcs = {"KCS Power", 1, 1};

const CartridgeType cartridge_kcs_power = {
    .code = CARTRIDGE_KCS_POWER,
    .claim = &claim_kcs,
    .io_source = IO_SOURCE_KCS_POWER,
    .attach_config = kcs_attach,
    .init_config = kcs_init,
    .io1_read = kcs_io1_read,
    .io1_store = kcs_io1_store,
    .io2_read = kcs_io2_read,
    .io2_store = kcs_io2_store,
    .freeze = kcs_freeze,
};
