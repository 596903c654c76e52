/*
 * The Final Cartridges: the V1 switches itself off by any I/O1 access and
 * on by any I/O2 access; the V3 has one register at $DFFF that sets the
 * bank, GAME, EXROM and the freeze NMI directly.
 *
 * --- V1  16 KB
 * --- V3  64 KB in four banks of 16 KB
 */
#include <cstring>

#include "expansion/cart/cartridge-types.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"

static uint8_t rom_byte(int bank, unsigned offset)
{
    return roml_banks[static_cast<size_t>(bank) * CARTRIDGE_BANK_SIZE + (offset & 0x1fff)];
}

static void init_16kb(void) { cartridge_config_changed(1, 1, 0); }
static void freeze_ultimax(void) { cartridge_config_changed(3, 3, 0); }

// --- V1

static uint8_t fc1_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_FINAL1;
    cartridge_config_changed(0x42, 0x42, 0);
    return rom_byte(0, 0x1e00 + (address & 0xff));
}

static void fc1_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    cartridge_config_changed(0x42, 0x42, 1);
}

static uint8_t fc1_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_FINAL1;
    cartridge_config_changed(1, 1, 0);
    return rom_byte(0, 0x1f00 + (address & 0xff));
}

static void fc1_io2_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    cartridge_config_changed(1, 1, 1);
}

static void fc1_attach(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, CARTRIDGE_BANK_SIZE);
    memcpy(romh_banks, buffer + CARTRIDGE_BANK_SIZE, CARTRIDGE_BANK_SIZE);
    cartridge_config_changed(1, 1, 0);
}

static const CartridgePortClaim claim_fc1 = {"Final V1", 1, 0};

const CartridgeType cartridge_final_v1 = {
    .code = CARTRIDGE_FINAL_I,
    .claim = &claim_fc1,
    .io_source = IO_SOURCE_FINAL1,
    .attach_config = fc1_attach,
    .init_config = init_16kb,
    .io1_read = fc1_io1_read,
    .io1_store = fc1_io1_store,
    .io2_read = fc1_io2_read,
    .io2_store = fc1_io2_store,
    .freeze = freeze_ultimax,
};

// --- V3

static uint8_t fc3_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_FINAL3;
    return rom_byte(roml_bank, 0x1e00 + (address & 0xff));
}

static uint8_t fc3_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_FINAL3;
    return rom_byte(roml_bank, 0x1f00 + (address & 0xff));
}

// $DFFF: bits 0-1 bank, bit 4 EXROM (low active), bit 5 GAME (low active),
// bit 6 releases the NMI; EXROM alone asserts it. The video chip is not
// caught up here.
static void fc3_io2_store(uint16_t address, uint8_t value)
{
    if ((address & 0xff) != 0xff) {
        return;
    }
    cartridge_roml_bank_set(value & 3);
    cartridge_romh_bank_set(value & 3);
    export_game = (value & 0x20) ? 0 : 1;
    export_exrom = (value & 0x10) ? 0 : 1;
    c128mem_port_config_changed();
    cartridge_ultimax_state.phi1 = cartridge_ultimax_state.phi2 = export_game && !export_exrom;
    if ((value & 0x30) == 0x10) {
        cartridge_nmi_raise();
    }
    if (value & 0x40) {
        cartridge_nmi_release();
    }
}

static void fc3_attach(const uint8_t *buffer)
{
    for (int i = 0; i < 4; i++) {
        memcpy(roml_banks + i * CARTRIDGE_BANK_SIZE, buffer + i * 0x4000, CARTRIDGE_BANK_SIZE);
        memcpy(romh_banks + i * CARTRIDGE_BANK_SIZE, buffer + i * 0x4000 + CARTRIDGE_BANK_SIZE, CARTRIDGE_BANK_SIZE);
    }
    cartridge_config_changed(1, 1, 0);
}

static const CartridgePortClaim claim_fc3 = {"Final V3", 1, 0};

const CartridgeType cartridge_final_v3 = {
    .code = CARTRIDGE_FINAL_III,
    .claim = &claim_fc3,
    .io_source = IO_SOURCE_FINAL3,
    .attach_config = fc3_attach,
    .init_config = init_16kb,
    .io1_read = fc3_io1_read,
    .io2_read = fc3_io2_read,
    .io2_store = fc3_io2_store,
    .freeze = freeze_ultimax,
};
