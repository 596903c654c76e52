/*
 * The Super Snapshot freezers.
 *
 * --- V4  32 KB in two banks of 16 KB, 8 KB RAM, a control counter in I/O2
 * --- V5  64 KB in four banks, 32 KB RAM in four banks, the register in I/O1
 */
#include <cstring>

#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartstate.h"
#include "machine/c128io.h"

// Kept across resets and attaches: only the cartridge program changes them.
static int ss_counter = 0xff;
// Only the V4 counter store reads this back, to change single bits of it; V5 just writes it and
// saves it in its snapshot.
static int ss_config = 9; // the configuration byte last computed (both versions)
// The 8 KB bank of export_ram, 0 to 3. A V5 register store changes it only when bit 1 of the value
// is clear.
static int ss5_ram_bank;

// Image 16 KB at a time: the first 8 KB to ROML, the second to ROMH.
static void copy_16kb_banks(const uint8_t *buffer, int banks)
{
    // With i = 1, image bytes $4000-$5FFF go to ROML bank 1 and $6000-$7FFF to ROMH bank 1, so
    // buffer must hold banks * 16 KB.
    for (int i = 0; i < banks; i++) {
        memcpy(roml_banks + i * CARTRIDGE_BANK_SIZE, buffer + i * 0x4000, CARTRIDGE_BANK_SIZE);
        memcpy(romh_banks + i * CARTRIDGE_BANK_SIZE, buffer + i * 0x4000 + CARTRIDGE_BANK_SIZE, CARTRIDGE_BANK_SIZE);
    }
}

// The mask lets a caller pass a full CPU address or a plain offset: $9E05 and $1E05 give the same
// byte.
static uint8_t bank_byte(int bank, unsigned offset)
{
    return roml_banks[static_cast<size_t>(bank) * CARTRIDGE_BANK_SIZE + (offset & 0x1fff)];
}

// Phase 1 is passed separately because V4 gives it the low two bits of c, while V5 holds it at 1.
static void apply(uint8_t phase1, uint8_t c)
{
    ss_config = c;
    cartridge_config_changed(phase1, c, 1);
}

// --- V4

static uint8_t ss4_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_SS4;
    return export_ram[0x1e00 + (address & 0xff)];
}

static void ss4_io1_store(uint16_t address, uint8_t value) { export_ram[0x1e00 + (address & 0xff)] = value; }

static uint8_t ss4_io2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_SS4;
    unsigned offset = address & 0xff;
    // Offset 1 returns the counter, which the program needs to know to step it; the other offsets
    // show the last page of the current ROM bank.
    return offset == 1 ? static_cast<uint8_t>(ss_counter) : bank_byte(roml_bank, 0x1f00 + offset);
}

static void ss4_io2_store(uint16_t address, uint8_t value)
{
    switch (address & 0xff) {
    case 0: {
        // This start value survives only for stores that reach the default below; 0, 1, 3, 6 and 9
        // replace it, and the counter's $20 with it. Storing 2 while the counter is 0 gives $21.
        uint8_t c = value == 2 ? 1 : 9;
        if (ss_counter == 0) {
            c |= 0x20;
        }
        switch (value & 0x7f) {
        case 0:
            c = 0x23;
            break;
        case 1:
        case 3:
            c = 0;
            break;
        case 6:
            c = 9;
            cartridge_nmi_release();
            break;
        case 9:
            c = 6;
            break;
        default:
            break;
        }
        apply(c & 3, c);
        break;
    }
    case 1: {
        uint8_t c = static_cast<uint8_t>(ss_config);
        // The counter moves only by one step, modulo 256; any other value applies the old
        // configuration again. From counter $FF and configuration 9, storing $FE gives $2B, and
        // storing $FF after that clears bits 1 and 5 and gives 9 again. Both tests cannot match in
        // one store, since the first sets the counter to value.
        if (value == ((ss_counter - 1) & 0xff)) {
            ss_counter = value;
            c |= 0x23;
        }
        if (value == ((ss_counter + 1) & 0xff)) {
            ss_counter = value;
            c &= 0xdd;
        }
        apply(c & 3, c);
        break;
    }
    default:
        break;
    }
}

static void ss4_attach(const uint8_t *buffer)
{
    copy_16kb_banks(buffer, 2);
    // Set by hand because apply() would pass 1 as the last argument, as the store handlers do.
    ss_config = 9;
    cartridge_config_changed(9, 9, 0);
}

static void ss4_init(void)
{
    ss_config = 9;
    cartridge_config_changed(9, 9, 0);
}

// ss_config is left alone, so a V4 counter store after a freeze starts from the configuration
// before it.
static void ss_freeze(void) { cartridge_config_changed(0x23, 0x23, 0); }

static const CartStateVar ss4_state[] = {{&ss_counter, 0xff}, {&ss_config, 0xff}};
static int ss4_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTSS4", ss4_state, 2); }
static int ss4_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTSS4", ss4_state, 2); }

static const CartridgePortClaim claim_ss4 = {"Super Snapshot V4", 1, 1};

const CartridgeType cartridge_super_snapshot_v4 = {
    .code = CARTRIDGE_SUPER_SNAPSHOT,
    .claim = &claim_ss4,
    .io_source = IO_SOURCE_SS4,
    .attach_config = ss4_attach,
    .init_config = ss4_init,
    .io1_read = ss4_io1_read,
    .io1_store = ss4_io1_store,
    .io2_read = ss4_io2_read,
    .io2_store = ss4_io2_store,
    .freeze = ss_freeze,
    .snapshot_write = ss4_snapshot_write,
    .snapshot_read = ss4_snapshot_read,
};

// --- V5

static uint8_t ss5_io1_read(uint16_t address)
{
    io_read_source = IO_SOURCE_SS5;
    return bank_byte(roml_bank, 0x1e00 + (address & 0xff));
}

static void ss5_io1_store(uint16_t address, uint8_t value)
{
    if ((address & 0xff) > 1) {
        return;
    }
    if (value & 1) {
        cartridge_nmi_release();
    }
    // Bit 2 of the value becomes bank bit 0 and bit 4 becomes bank bit 1. Storing $14 selects bank
    // 3 and gives c = 1 + $18 + $22 = $3B, with RAM bank 3; $16 gives $19 and leaves the RAM bank
    // as it was.
    int bank = ((value >> 2) & 1) | ((value >> 3) & 2);
    uint8_t c = (value & 1) ? 0 : 1;
    if (!(value & 8)) {
        c |= static_cast<uint8_t>(bank << 3);
    }
    if (!(value & 2)) {
        ss5_ram_bank = bank;
        c |= 0x22;
    }
    apply(1, c);
}

static uint8_t ss5_roml_read(uint16_t address)
{
    // ROM and RAM banks are tracked apart: roml_bank for the ROM, ss5_ram_bank for the RAM.
    if (export_ram_enabled) {
        return export_ram[static_cast<size_t>(ss5_ram_bank) * CARTRIDGE_BANK_SIZE + (address & 0x1fff)];
    }
    return bank_byte(roml_bank, address);
}

static void ss5_roml_store(uint16_t address, uint8_t value)
{
    // With the RAM off the store is dropped, so the ROM image cannot be overwritten.
    if (export_ram_enabled) {
        export_ram[static_cast<size_t>(ss5_ram_bank) * CARTRIDGE_BANK_SIZE + (address & 0x1fff)] = value;
    }
}

static void ss5_attach(const uint8_t *buffer)
{
    copy_16kb_banks(buffer, 4);
    // The value 2 gives c = 1, 16 KB with bank 0, and its set bit 1 keeps ss5_ram_bank unchanged.
    ss5_io1_store(0xde00, 2);
}

static void ss5_init(void) { ss5_io1_store(0xde00, 2); }

// The counter is left out because no V5 handler uses it.
static const CartStateVar ss5_state[] = {{&ss5_ram_bank, 3}, {&ss_config, 0xff}};
static int ss5_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTSS5", ss5_state, 2); }
static int ss5_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTSS5", ss5_state, 2); }

static const CartridgePortClaim claim_ss5 = {"Super Snapshot V5", 1, 1};

const CartridgeType cartridge_super_snapshot_v5 = {
    .code = CARTRIDGE_SUPER_SNAPSHOT_V5,
    .claim = &claim_ss5,
    .io_source = IO_SOURCE_SS5,
    .attach_config = ss5_attach,
    .init_config = ss5_init,
    .io1_read = ss5_io1_read,
    .io1_store = ss5_io1_store,
    .roml_read = ss5_roml_read,
    .roml_store = ss5_roml_store,
    .freeze = ss_freeze,
    .snapshot_write = ss5_snapshot_write,
    .snapshot_read = ss5_snapshot_read,
};
