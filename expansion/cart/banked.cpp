/*
 * The banked and special ROM cartridges: utility and language ROMs, game
 * cartridges that switch banks by a register, and the EPROM boards. None
 * has a freeze button.
 *
 * --- helpers       configurations, images, the bank registers
 * --- language ROMs Simon's Basic, Westermann, Warpspeed, Structured Basic,
 *                   Mikro Assembler, Epyx Fastload, REX, IEEE-488 interface
 * --- game banks    bank by value, scrambled, by address, by read, with a
 *                   switch-off bit; Super Games, Comal-80, Zaxxon, Ross
 * --- Magic Formel  RAM page in I/O1, ROMH bank and off by address in I/O2
 * --- EPROM boards  Dela EP64, EP7x8, EP256; REX EP256
 */
#include <cstring>

#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/crt.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "video/vicii.h"

enum {
    TYPE_SIMONS_BASIC = 4,
    TYPE_BANK_BY_VALUE_16KB = 5,
    TYPE_SCRAMBLED_16KB = 7,
    TYPE_SUPER_GAMES = 8,
    TYPE_REX = 12,
    TYPE_MAGIC_FORMEL = 14,
    TYPE_BANK_BY_ADDRESS_8KB = 15,
    TYPE_BANK_BY_READ_8KB = 17,
    TYPE_ZAXXON = 18,
    TYPE_BANK_SWITCH_OFF_8KB = 19,
    TYPE_COMAL80 = 21,
    TYPE_ROSS = 23,
    TYPE_DELA_EP64 = 24,
    TYPE_DELA_EP7X8 = 25,
    TYPE_DELA_EP256 = 26,
    TYPE_REX_EP256 = 27,
    TYPE_MIKRO_ASSEMBLER = 28,
};

// --- helpers

static constexpr size_t BANK = CARTRIDGE_BANK_SIZE;

static void config(uint8_t mode, int from_cpu) { cartridge_config_changed(mode, mode, from_cpu); }

static uint8_t open_bus(void) { return vicii_phi1_bus_value_synced(); }

// The lines as a register sets them, without the bank bits of a
// configuration byte; the memory map follows.
static void lines_set(uint8_t game, uint8_t exrom)
{
    export_game = game;
    export_exrom = exrom;
    c128mem_port_config_changed();
    machine_update_memory_ptrs();
}

static void banks_set(int bank)
{
    cartridge_roml_bank_set(bank);
    cartridge_romh_bank_set(bank);
}

// A ROM byte of ROML bank 0 at base + the I/O offset.
static uint8_t rom_at(uint16_t base, uint16_t address) { return roml_banks[base + (address & 0xff)]; }

static void image_roml(const uint8_t *buffer, size_t size) { memcpy(roml_banks, buffer, size); }
static void image_romh(const uint8_t *buffer, size_t size) { memcpy(romh_banks, buffer, size); }

// ROML bank i and ROMH bank i from the two halves of 16 KB bank i.
static void image_16kb_banks(const uint8_t *buffer, int banks)
{
    for (int i = 0; i < banks; i++) {
        memcpy(roml_banks + i * BANK, buffer + i * 2 * BANK, BANK);
        memcpy(romh_banks + i * BANK, buffer + i * 2 * BANK + BANK, BANK);
    }
}

// The big game cartridges: 64 ROML banks, ROMH banks from 128 KB on.
static void image_512kb(const uint8_t *buffer)
{
    image_roml(buffer, 64 * BANK);
    image_romh(buffer + 16 * BANK, 16 * BANK);
}

static void config_0(void) { config(0, 0); }
static void config_1(void) { config(1, 0); }
static void attach_8kb(const uint8_t *buffer)
{
    image_roml(buffer, BANK);
    config_0();
}
static void attach_16kb(const uint8_t *buffer)
{
    image_roml(buffer, BANK);
    image_romh(buffer + BANK, BANK);
    config_1();
}

static const CartridgePortClaim claim_simons_basic = {"Simon's Basic", 1, 1};
static const CartridgePortClaim claim_westermann = {"Westermann", 1, 0};
static const CartridgePortClaim claim_warpspeed = {"Warpspeed", 1, 0};
static const CartridgePortClaim claim_structured_basic = {"Structured Basic", 1, 0};
static const CartridgePortClaim claim_mikro_assembler = {"Mikro Assembler", 1, 0};
static const CartridgePortClaim claim_epyx = {"Epyx Fastload", 0, 0};
static const CartridgePortClaim claim_rex = {"REX", 0, 0};
static const CartridgePortClaim claim_super_games = {"Super Games", 1, 1};
static const CartridgePortClaim claim_comal80 = {"Comal-80", 1, 1};
static const CartridgePortClaim claim_zaxxon = {"Zaxxon", 1, 1};
static const CartridgePortClaim claim_ross = {"Ross", 1, 1};
static const CartridgePortClaim claim_magic_formel = {"Magic Formel", 1, 1};
static const CartridgePortClaim claim_dela_ep64 = {"Dela EP64", 1, 0};
static const CartridgePortClaim claim_dela_ep7x8 = {"Dela EP7x8", 1, 0};
static const CartridgePortClaim claim_dela_ep256 = {"Dela EP256", 1, 0};
static const CartridgePortClaim claim_rex_ep256 = {"REX EP256", 1, 0};

// --- language ROMs

// Simon's Basic: reading I/O1 hides the upper 8 KB, writing shows it.
static uint8_t simons_io1_read(uint16_t address)
{
    (void)address;
    config(0, 0);
    return open_bus();
}

static void simons_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    config(1, 1);
}

const CartridgeType cartridge_simons_basic = {
    .code = TYPE_SIMONS_BASIC,
    .claim = &claim_simons_basic,
    .attach_config = attach_16kb,
    .init_config = config_1,
    .io1_read = simons_io1_read,
    .io1_store = simons_io1_store,
};

// Westermann: any read of I/O2 leaves 8 KB.
static uint8_t westermann_io2_read(uint16_t address)
{
    (void)address;
    config(0, 0);
    return open_bus();
}

const CartridgeType cartridge_westermann = {
    .code = CARTRIDGE_WESTERMANN,
    .claim = &claim_westermann,
    .attach_config = attach_16kb,
    .init_config = config_1,
    .io2_read = westermann_io2_read,
};

// Warpspeed: the last two pages of ROML in I/O1 and I/O2; a store in I/O1
// switches the ROM on, one in I/O2 off.
static uint8_t warpspeed_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_WARPSPEED;
    return rom_at(0x1e00, address);
}

static uint8_t warpspeed_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_WARPSPEED;
    return rom_at(0x1f00, address);
}

static void warpspeed_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    config(1, 1);
}

static void warpspeed_io2_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    config(2, 1);
}

const CartridgeType cartridge_warpspeed = {
    .code = CARTRIDGE_WARPSPEED,
    .claim = &claim_warpspeed,
    .io_source = IO_SOURCE_WARPSPEED,
    .attach_config = attach_16kb,
    .init_config = config_1,
    .io1_read = warpspeed_io1_read,
    .io1_store = warpspeed_io1_store,
    .io2_read = warpspeed_io2_read,
    .io2_store = warpspeed_io2_store,
};

// Structured Basic: address bits 0-1 of an I/O1 access pick bank 0, bank 1
// or off.
static void stb_select(uint16_t address)
{
    static const uint8_t modes[4] = {0, 0, 8, 2};
    config(modes[address & 3], 0);
}

static uint8_t stb_io1_read(uint16_t address)
{
    stb_select(address);
    return 0;
}

static void stb_io1_store(uint16_t address, uint8_t value)
{
    (void)value;
    stb_select(address);
}

static void stb_attach(const uint8_t *buffer)
{
    image_roml(buffer, 2 * BANK);
    config_0();
}

const CartridgeType cartridge_structured_basic = {
    .code = CARTRIDGE_STRUCTURED_BASIC,
    .claim = &claim_structured_basic,
    .attach_config = stb_attach,
    .init_config = config_0,
    .io1_read = stb_io1_read,
    .io1_store = stb_io1_store,
};

// Mikro Assembler: the last two pages of ROML in I/O1 and I/O2.
static uint8_t mikro_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_MIKRO_ASSEMBLER;
    return rom_at(0x1e00, address);
}

static uint8_t mikro_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_MIKRO_ASSEMBLER;
    return rom_at(0x1f00, address);
}

const CartridgeType cartridge_mikro_assembler = {
    .code = TYPE_MIKRO_ASSEMBLER,
    .claim = &claim_mikro_assembler,
    .io_source = IO_SOURCE_MIKRO_ASSEMBLER,
    .attach_config = attach_8kb,
    .init_config = config_0,
    .io1_read = mikro_io1_read,
    .io2_read = mikro_io2_read,
};

// Epyx Fastload: the last page of its ROM in I/O2; reading $DF38 switches
// the ROM off, $DF18 on again.
static uint8_t epyx_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_EPYX_FASTLOAD;
    if ((address & 0xff) == 0x18) {
        config(0, 0);
    } else if ((address & 0xff) == 0x38) {
        config(2, 0);
    }
    return rom_at(0x1f00, address);
}

const CartridgeType cartridge_epyx_fastload = {
    .code = CARTRIDGE_EPYX_FASTLOAD,
    .claim = &claim_epyx,
    .io_source = IO_SOURCE_EPYX_FASTLOAD,
    .attach_config = attach_8kb,
    .init_config = config_0,
    .io2_read = epyx_io2_read,
};

// REX: a read of $DF00-$DFBF switches off, $DFC0-$DFFF on.
static uint8_t rex_io2_read(uint16_t address)
{
    config((address & 0xff) < 0xc0 ? 2 : 0, 0);
    return 0;
}

const CartridgeType cartridge_rex = {
    .code = TYPE_REX,
    .claim = &claim_rex,
    .attach_config = attach_8kb,
    .init_config = config_0,
    .io2_read = rex_io2_read,
};

// The IEEE-488 interface: its 4 KB ROM at $8000; its TPI answers the I/O2
// page on its own.
const CartridgeType cartridge_ieee488 = {
    .code = CARTRIDGE_IEEE488,
    .claim = nullptr,
    .io_source = IO_SOURCE_IEEE488,
    .attach_config = attach_8kb,
    .init_config = config_0,
};

// --- game banks

// Bank by value, 16 KB: ROMH shows the same ROML bank as $8000.
static void by_value_16kb_select(int bank)
{
    banks_set(bank);
    export_game = 1;
    export_exrom = 1;
    c128mem_port_config_changed();
    cartridge_ultimax_state.phi1 = 0;
    cartridge_ultimax_state.phi2 = 0;
    machine_update_memory_ptrs();
}

static void by_value_16kb_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    by_value_16kb_select(value & 0x3f);
}

static uint8_t by_value_16kb_romh_read(uint16_t address)
{
    return roml_banks[static_cast<size_t>(romh_bank & 0x3f) * BANK + (address & 0x1fff)];
}

static void scrambled_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    by_value_16kb_select(((value >> 2) & 0x0f) | (value & 1));
}

static void attach_512kb_16(const uint8_t *buffer)
{
    image_512kb(buffer);
    config_1();
}

static void attach_512kb_8(const uint8_t *buffer)
{
    image_512kb(buffer);
    config_0();
}

static void by_value_16kb_init(void)
{
    config_1();
    cartridge_io1_store(0xde00, 0);
}

const CartridgeType cartridge_bank_by_value_16kb = {
    .code = TYPE_BANK_BY_VALUE_16KB,
    .attach_config = attach_512kb_16,
    .init_config = by_value_16kb_init,
    .io1_store = by_value_16kb_io1_store,
    .romh_read = by_value_16kb_romh_read,
};

const CartridgeType cartridge_scrambled_16kb = {
    .code = TYPE_SCRAMBLED_16KB,
    .attach_config = attach_512kb_16,
    .init_config = by_value_16kb_init,
    .io1_store = scrambled_io1_store,
};

// Bank by address, 8 KB: a store's address picks the bank, a read goes
// back to bank 0.
static uint8_t by_address_io1_read(uint16_t address)
{
    (void)address;
    config(0, 0);
    return open_bus();
}

static void by_address_io1_store(uint16_t address, uint8_t value)
{
    (void)value;
    cartridge_roml_bank_set(address & 0x3f);
    export_game = 0;
    export_exrom = 1;
}

static void by_address_init(void)
{
    config_0();
    cartridge_io1_store(0xde00, 0);
}

const CartridgeType cartridge_bank_by_address_8kb = {
    .code = TYPE_BANK_BY_ADDRESS_8KB,
    .attach_config = attach_512kb_16,
    .init_config = by_address_init,
    .io1_read = by_address_io1_read,
    .io1_store = by_address_io1_store,
};

// Bank by read, 8 KB: the address of an I/O1 read picks the bank.
static uint8_t by_read_io1_read(uint16_t address)
{
    cartridge_roml_bank_set(address & 0x0f);
    return open_bus();
}

static void by_read_init(void)
{
    config_0();
    cartridge_io1_read(0xde00);
}

const CartridgeType cartridge_bank_by_read_8kb = {
    .code = TYPE_BANK_BY_READ_8KB,
    .attach_config = attach_512kb_16,
    .init_config = by_read_init,
    .io1_read = by_read_io1_read,
};

// Bank by value, 8 KB; bit 7 switches the cartridge off.
static void switch_off_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    cartridge_roml_bank_set(value & 0x3f);
    lines_set(0, value & 0x80 ? 0 : 1);
}

static void switch_off_init(void)
{
    config_0();
    cartridge_io1_store(0xde00, 0);
}

const CartridgeType cartridge_bank_switch_off_8kb = {
    .code = TYPE_BANK_SWITCH_OFF_8KB,
    .attach_config = attach_512kb_8,
    .init_config = switch_off_init,
    .io1_store = switch_off_io1_store,
};

// Super Games: an I/O2 store gives the 16 KB bank (bits 0-1), 8 KB mode
// (bit 2); $0C switches off.
static void super_games_io2_store(uint16_t address, uint8_t value)
{
    (void)address;
    banks_set(value & 3);
    if (value == 0x0c) {
        lines_set(0, 0);
    } else if (value & 4) {
        lines_set(0, 1);
    } else {
        lines_set(1, 1);
    }
}

static void attach_four_16kb_8(const uint8_t *buffer)
{
    image_16kb_banks(buffer, 4);
    config_0();
}

const CartridgeType cartridge_super_games = {
    .code = TYPE_SUPER_GAMES,
    .claim = &claim_super_games,
    .attach_config = attach_four_16kb_8,
    .init_config = config_0,
    .io2_store = super_games_io2_store,
};

// Comal-80: $80-$83 in I/O1 pick one of four 16 KB banks.
static void comal80_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    if (value >= 0x80 && value <= 0x83) {
        banks_set(value & 3);
    }
}

const CartridgeType cartridge_comal80 = {
    .code = TYPE_COMAL80,
    .claim = &claim_comal80,
    .attach_config = attach_four_16kb_8,
    .init_config = config_1,
    .io1_store = comal80_io1_store,
};

// Zaxxon: a read in $8000-$8FFF selects ROMH bank 0, in $9000-$9FFF bank 1.
static uint8_t zaxxon_roml_read(uint16_t address)
{
    cartridge_romh_bank_set((address >> 12) & 1);
    return roml_banks[static_cast<size_t>(roml_bank & 0x3f) * BANK + (address & 0x1fff)];
}

static void zaxxon_attach(const uint8_t *buffer)
{
    image_roml(buffer, BANK);
    image_romh(buffer + BANK, 2 * BANK);
    config_1();
}

const CartridgeType cartridge_zaxxon = {
    .code = TYPE_ZAXXON,
    .claim = &claim_zaxxon,
    .attach_config = zaxxon_attach,
    .init_config = config_1,
    .roml_read = zaxxon_roml_read,
};

// Ross: reading I/O1 gives the second 16 KB, reading I/O2 switches off.
static uint8_t ross_io1_read(uint16_t address)
{
    (void)address;
    banks_set(1);
    return 0;
}

static uint8_t ross_io2_read(uint16_t address)
{
    (void)address;
    lines_set(0, 0);
    return 0;
}

static void ross_attach(const uint8_t *buffer)
{
    image_16kb_banks(buffer, 2);
    config_0();
}

const CartridgeType cartridge_ross = {
    .code = TYPE_ROSS,
    .claim = &claim_ross,
    .attach_config = ross_attach,
    .init_config = config_1,
    .io1_read = ross_io1_read,
    .io2_read = ross_io2_read,
};

// --- Magic Formel

static int magic_formel_page; // of the first 8 KB of export RAM, in I/O1

static uint8_t magic_formel_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_MAGIC_FORMEL;
    return export_ram[magic_formel_page * 0x100 + (address & 0xff)];
}

static void magic_formel_io1_store(uint16_t address, uint8_t value)
{
    export_ram[magic_formel_page * 0x100 + (address & 0xff)] = value;
}

static uint8_t magic_formel_io2_read(uint16_t address)
{
    (void)address;
    return open_bus();
}

// Only the address counts.
static void magic_formel_io2_store(uint16_t address, uint8_t value)
{
    (void)value;
    unsigned offset = address & 0xff;
    if (offset <= 7) {
        cartridge_romh_bank_set(static_cast<int>(offset));
    } else if (offset == 0x11) {
        config(2, 0);
    } else if (offset >= 0x80) {
        magic_formel_page = static_cast<int>(offset & 0x1f);
    }
}

static void magic_formel_e000_store(uint16_t address, uint8_t value) { export_ram[address & 0x1fff] = value; }

static void magic_formel_d000_store(uint16_t address, uint8_t value)
{
    c128mem_store_without_cart(address, value);
    c128mem_io_store(address, value);
}

static void magic_formel_init(void) { cartridge_config_changed(2, 3, 0); }

static void magic_formel_attach(const uint8_t *buffer)
{
    image_roml(buffer, 8 * BANK);
    image_romh(buffer, 8 * BANK);
    magic_formel_init();
}

int cartridge_magic_formel_page(void) { return magic_formel_page; }

const CartridgeType cartridge_magic_formel = {
    .code = TYPE_MAGIC_FORMEL,
    .claim = &claim_magic_formel,
    .io_source = IO_SOURCE_MAGIC_FORMEL,
    .attach_config = magic_formel_attach,
    .init_config = magic_formel_init,
    .io1_read = magic_formel_io1_read,
    .io1_store = magic_formel_io1_store,
    .io2_read = magic_formel_io2_read,
    .io2_store = magic_formel_io2_store,
    .roml_read = c128mem_read_without_cart,
    .roml_store = c128mem_store_without_cart,
    .ultimax_1000_read = c128mem_read_without_cart,
    .ultimax_1000_store = c128mem_store_without_cart,
    .ultimax_a000_read = c128mem_read_without_cart,
    .ultimax_a000_store = c128mem_store_without_cart,
    .ultimax_e000_store = magic_formel_e000_store,
    .ultimax_d000_read = c128mem_read_without_cart,
    .ultimax_d000_store = magic_formel_d000_store,
};

// --- EPROM boards

// Dela EP64: bit 7 off; bits 0-1 and 4-5 give the chip and its bank.
static void dela_ep64_register(uint8_t value, int from_cpu)
{
    config(value & 0x80 ? 2 : 0, from_cpu);
    int n = ((value & 3) << 2) + ((value >> 4) & 3);
    cartridge_roml_bank_set(n >= 4 && n <= 11 ? n - 3 : 0);
}

static void dela_ep64_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    dela_ep64_register(value, 1);
}

static uint8_t dela_ep64_io1_read(uint16_t address)
{
    (void)address;
    uint8_t value = open_bus();
    dela_ep64_register(value, 0);
    return value;
}

static void dela_ep64_init(void) { dela_ep64_register(0, 0); }

static void dela_ep64_attach(const uint8_t *buffer)
{
    image_roml(buffer, 9 * BANK);
    dela_ep64_init();
}

const CartridgeType cartridge_dela_ep64 = {
    .code = TYPE_DELA_EP64,
    .claim = &claim_dela_ep64,
    .attach_config = dela_ep64_attach,
    .init_config = dela_ep64_init,
    .io1_read = dela_ep64_io1_read,
    .io1_store = dela_ep64_io1_store,
};

static void config_0_bank_0(void)
{
    config_0();
    cartridge_roml_bank_set(0);
}

// Dela EP7x8: the highest 0 bit of the value is the bank; $FF switches off.
static void dela_ep7x8_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    if (value == 0xff) {
        config(2, 1);
        return;
    }
    config(0, 1);
    int bank = 7;
    while (value & (1 << bank)) {
        bank--;
    }
    cartridge_roml_bank_set(bank);
}

static void dela_ep7x8_attach(const uint8_t *buffer)
{
    image_roml(buffer, 8 * BANK);
    config_0_bank_0();
}

const CartridgeType cartridge_dela_ep7x8 = {
    .code = TYPE_DELA_EP7X8,
    .claim = &claim_dela_ep7x8,
    .attach_config = dela_ep7x8_attach,
    .init_config = config_0_bank_0,
    .io1_store = dela_ep7x8_io1_store,
};

// Dela EP256: bits 0-2 the bank in a chip, bits 4-5 the chip (inverted),
// bit 7 off; bank 0 is the base ROM.
static void dela_ep256_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    config(value & 0x80 ? 2 : 0, 1);
    cartridge_roml_bank_set(1 + (value & 7) + 8 * (3 - ((value >> 4) & 3)));
}

static void dela_ep256_attach(const uint8_t *buffer)
{
    image_roml(buffer, 33 * BANK);
    config_0_bank_0();
}

const CartridgeType cartridge_dela_ep256 = {
    .code = TYPE_DELA_EP256,
    .claim = &claim_dela_ep256,
    .attach_config = dela_ep256_attach,
    .init_config = config_0_bank_0,
    .io1_store = dela_ep256_io1_store,
};

// REX EP256: per socket the chip's size and its first bank behind the
// base ROM, as the CRT file had them.
static uint16_t rex_ep256_size[8] = {0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000};
static uint8_t rex_ep256_bank[8] = {0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f};

static void rex_ep256_io2_store(uint16_t address, uint8_t value)
{
    if (address != 0xdfa0) {
        return;
    }
    int socket = value & 0x0f;
    int part = value >> 4;
    if (socket > 7 || part > 3) {
        return;
    }
    int within = rex_ep256_size[socket] == 0x8000 ? part : rex_ep256_size[socket] == 0x4000 ? part & 1 : 0;
    cartridge_roml_bank_set(rex_ep256_bank[socket] + within + 1);
}

static uint8_t rex_ep256_io2_read(uint16_t address)
{
    if (address == 0xdfc0) {
        lines_set(export_game, 0);
    } else if (address == 0xdfe0) {
        lines_set(export_game, 1);
    }
    return 0;
}

static void rex_ep256_attach(const uint8_t *buffer)
{
    const CrtImage *image = cartridge_loaded_crt();
    if (image) {
        memcpy(rex_ep256_size, image->socket_size, sizeof rex_ep256_size);
        memcpy(rex_ep256_bank, image->socket_bank, sizeof rex_ep256_bank);
    }
    image_roml(buffer, 33 * BANK);
    config_0_bank_0();
}

const CartridgeType cartridge_rex_ep256 = {
    .code = TYPE_REX_EP256,
    .claim = &claim_rex_ep256,
    .attach_config = rex_ep256_attach,
    .init_config = config_0_bank_0,
    .io2_read = rex_ep256_io2_read,
    .io2_store = rex_ep256_io2_store,
};
