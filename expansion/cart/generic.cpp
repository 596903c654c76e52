/*
 * The generic cartridges: 8 KB at ROML (EXROM), 16 KB at ROML and ROMH
 * (EXROM and GAME), and Ultimax (GAME: ROMH at $E000, ROML only when the
 * CRT file had a packet for it). No registers, no freeze: the port's
 * default ROML and ROMH windows over bank 0.
 */
#include <cstring>

#include "core/util.h"
#include "expansion/cart/cartridge-types.h"

static const CartridgePortClaim claim_8kb = {"Generic 8KB", 1, 0};
static const CartridgePortClaim claim_16kb = {"Generic 16KB", 1, 1};
CartridgePortClaim cartridge_claim_generic_ultimax = {"Generic Ultimax", 0, 1};

static int load_8kb(const char *name, uint8_t *buffer)
{
    return load_file(name, buffer, 0x2000, LOAD_FILE_SKIP_START_ADDRESS);
}

static int load_16kb(const char *name, uint8_t *buffer)
{
    return load_file(name, buffer, 0x4000, LOAD_FILE_SKIP_START_ADDRESS);
}

static void attach_8kb(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    cartridge_config_changed(0, 0, 0);
}

static void attach_16kb(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    memcpy(romh_banks, buffer + 0x2000, 0x2000);
    cartridge_config_changed(1, 1, 0);
}

static void attach_ultimax(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    memcpy(romh_banks, buffer + 0x2000, 0x2000);
    cartridge_config_changed(3, 3, 0);
}

static void init_8kb(void) { cartridge_config_changed(0, 0, 0); }
static void init_16kb(void) { cartridge_config_changed(1, 1, 0); }
static void init_ultimax(void) { cartridge_config_changed(3, 3, 0); }

const CartridgeType cartridge_generic_8kb = {
    .code = CARTRIDGE_GENERIC_8KB,
    .claim = &claim_8kb,
    .io_source = 0,
    .load_raw = load_8kb,
    .attach_config = attach_8kb,
    .init_config = init_8kb,
};

const CartridgeType cartridge_generic_16kb = {
    .code = CARTRIDGE_GENERIC_16KB,
    .claim = &claim_16kb,
    .io_source = 0,
    .load_raw = load_16kb,
    .attach_config = attach_16kb,
    .init_config = init_16kb,
};

// Only a CRT file makes an Ultimax cartridge: no raw image.
const CartridgeType cartridge_generic_ultimax = {
    .code = CARTRIDGE_ULTIMAX,
    .claim = &cartridge_claim_generic_ultimax,
    .io_source = 0,
    .attach_config = attach_ultimax,
    .init_config = init_ultimax,
};
