/*
 * The Action Replay family of freezers: a control register in I/O1 whose
 * value is a configuration byte (bits 0-1 mode, 3-4 bank, 5 cartridge RAM,
 * 6 releases the freeze NMI), ROM banks in both windows, cartridge RAM, and
 * a lock bit that disables the register until the next reset or freeze.
 *
 * --- Action Replay      32 KB, 8 KB RAM, lock bit 2
 * --- Action Replay III  16 KB, no RAM, bank bit 0, on/off bit 3
 * --- Action Power       32 KB, 8 KB RAM, $22 maps RAM at $A000
 * --- Retro Replay       64 KB, 32 KB RAM, the $DE01 settings
 */
#include <cstring>

#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartstate.h"
#include "expansion/tfe.h"
#include "machine/c128io.h"
#include "video/vicii.h"

// Emulates four freezer cartridges, each exposed as a table of callbacks that the cartridge core
// calls. Stores to the register page become calls to cartridge_config_changed, and the reads then
// follow the shared roml_bank and export_ram_enabled to choose between ROM and cartridge RAM.
// Attach copies the image into the shared bank arrays and sets the power-up state; init sets that
// state again without an image. Where a variant has a lock flag, its I/O handlers test it first
// and answer with the video chip's bus value while locked.
static uint8_t io_answer(int source, uint8_t value)
{
    io_read_source = source;
    return value;
}

// Both windows get the same image, so a bank number selects the same 8 KB in either. The buffer
// must hold at least size bytes.
static void copy_both_windows(const uint8_t *buffer, size_t size)
{
    memcpy(roml_banks, buffer, size);
    memcpy(romh_banks, buffer, size);
}

// The mask lets callers pass a full CPU address: $DF10 & $1FFF is $1F10, so the I/O2 page falls on
// the last page of the bank and $DE00 on the page before it.
static uint8_t bank_byte(int bank, unsigned offset)
{
    return roml_banks[static_cast<size_t>(bank) * CARTRIDGE_BANK_SIZE + (offset & 0x1fff)];
}

// --- Action Replay

static int ar_enabled;

static void ar_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    if (ar_enabled) {
        // The configuration is applied before the lock bit is looked at, so the store that locks
        // the register still takes effect: $0C selects bank 1 and then locks.
        cartridge_config_changed(value & 3, value, 1);
        if (value & 4) {
            ar_enabled = 0;
        }
    }
}

static uint8_t ar_io2_read(uint16_t address)
{
    if (!ar_enabled) {
        return vicii_phi1_bus_value_synced();
    }
    // The I/O2 page mirrors the last page of the current 8 KB, RAM or ROM. With ROM bank 2, $DF80
    // reads image offset $4000 + $1F80 = $5F80.
    unsigned offset = 0x1f00 + (address & 0xff);
    return io_answer(IO_SOURCE_ACTION_REPLAY, export_ram_enabled ? export_ram[offset] : bank_byte(roml_bank & 3, offset));
}

static void ar_io2_store(uint16_t address, uint8_t value)
{
    if (ar_enabled && export_ram_enabled) {
        export_ram[0x1f00 + (address & 0xff)] = value;
    }
}

// A cartridge plugged in powers up with its register unlocked.
static void ar_attach(const uint8_t *buffer)
{
    // $8000 bytes are four banks, which is why the reads mask roml_bank with 3.
    copy_both_windows(buffer, 0x8000);
    ar_enabled = 1;
    cartridge_config_changed(0, 0, 0);
}

static void ar_init(void)
{
    ar_enabled = 1;
    cartridge_config_changed(0, 0, 0);
}

// Only the lock is lifted here; the configuration itself is set in ar_init.
static void ar_reset(void) { ar_enabled = 1; }

static void ar_freeze(void)
{
    // The program may have locked the register, and the freezer's own code needs it to change
    // banks, so a freeze unlocks it first.
    ar_enabled = 1;
    // $23 is mode 3 with bank 0 and cartridge RAM on. The last argument is 0 because no CPU store
    // caused the change.
    cartridge_config_changed(0x23, 0x23, 0);
}

static const CartStateVar ar_state[] = {{&ar_enabled, 1}};
// The final count must match the number of entries in the table, here and in the other variants.
static int ar_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTAR", ar_state, 1); }
static int ar_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTAR", ar_state, 1); }

static const CartridgePortClaim claim_ar = {"Action Replay", 1, 1};

const CartridgeType cartridge_action_replay = {
    .code = CARTRIDGE_ACTION_REPLAY,
    .claim = &claim_ar,
    .io_source = IO_SOURCE_ACTION_REPLAY,
    .attach_config = ar_attach,
    .init_config = ar_init,
    .reset = ar_reset,
    .io1_store = ar_io1_store,
    .io2_read = ar_io2_read,
    .io2_store = ar_io2_store,
    .freeze = ar_freeze,
    .snapshot_write = ar_snapshot_write,
    .snapshot_read = ar_snapshot_read,
};

// --- Action Replay III

static int ar3_enabled;

static void ar3_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    if (ar3_enabled) {
        // Rearranges this cartridge's bits into the common configuration byte: bit 0 moves to bank
        // bit 3, and a clear bit 3 gives mode 2, which is off. So $09 becomes $08 (bank 1, on) and
        // $01 becomes $0A (bank 1, off).
        uint8_t c = static_cast<uint8_t>(((value & 1) << 3) | ((value & 8) ? 0 : 2));
        cartridge_config_changed(c, c, 1);
        if (value & 4) {
            ar3_enabled = 0;
        }
    }
}

static uint8_t ar3_io2_read(uint16_t address)
{
    if (!ar3_enabled) {
        return vicii_phi1_bus_value_synced();
    }
    return io_answer(IO_SOURCE_ACTION_REPLAY, bank_byte(roml_bank & 1, 0x1f00 + (address & 0xff)));
}

static void ar3_attach(const uint8_t *buffer)
{
    copy_both_windows(buffer, 0x4000);
    ar3_enabled = 1;
    // The byte 8 is mode 0 with bank 1, so this cartridge starts from the second half of its 16
    // KB.
    cartridge_config_changed(8, 8, 0);
}

static void ar3_init(void)
{
    ar3_enabled = 1;
    cartridge_config_changed(8, 8, 0);
}

static void ar3_reset(void) { ar3_enabled = 1; }

static void ar3_freeze(void)
{
    ar3_enabled = 1;
    // Unlike the 32 KB models, bit 5 stays clear, as there is no RAM to map.
    cartridge_config_changed(3, 3, 0);
}

static const CartStateVar ar3_state[] = {{&ar3_enabled, 1}};
static int ar3_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTAR3", ar3_state, 1); }
static int ar3_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTAR3", ar3_state, 1); }

static const CartridgePortClaim claim_ar3 = {"Action Replay III", 1, 1};

const CartridgeType cartridge_action_replay3 = {
    .code = CARTRIDGE_ACTION_REPLAY3,
    .claim = &claim_ar3,
    .io_source = IO_SOURCE_ACTION_REPLAY,
    .attach_config = ar3_attach,
    .init_config = ar3_init,
    .reset = ar3_reset,
    .io1_store = ar3_io1_store,
    .io2_read = ar3_io2_read,
    .freeze = ar3_freeze,
    .snapshot_write = ar3_snapshot_write,
    .snapshot_read = ar3_snapshot_read,
};

// --- Action Power

static int ap_ram_at_a000;

static void ap_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    // This value has to be caught before the general case, where $22 & 3 would give mode 2. Any
    // other value withdraws the RAM from $A000 again.
    if (value == 0x22) {
        ap_ram_at_a000 = 1;
        cartridge_config_changed(3, 3, 1);
    } else {
        ap_ram_at_a000 = 0;
        cartridge_config_changed(value & 3, value, 1);
    }
}

// There is no lock flag in this variant, so the page answers on every read.
static uint8_t ap_io2_read(uint16_t address)
{
    unsigned offset = 0x1f00 + (address & 0xff);
    return io_answer(IO_SOURCE_ATOMIC_POWER, export_ram_enabled ? export_ram[offset] : bank_byte(roml_bank & 3, offset));
}

static void ap_io2_store(uint16_t address, uint8_t value)
{
    if (export_ram_enabled) {
        export_ram[0x1f00 + (address & 0xff)] = value;
    }
}

// While the flag is set the 8 KB of RAM replaces ROMH, with $A123 reading RAM offset $0123. This
// does not depend on export_ram_enabled.
static uint8_t ap_romh_read(uint16_t address)
{
    return ap_ram_at_a000 ? export_ram[address & 0x1fff] : cartridge_default_romh_read(address);
}

static uint8_t ap_ultimax_a000_read(uint16_t address)
{
    return ap_ram_at_a000 ? export_ram[address & 0x1fff] : 0x55;
}

// Stores reach the RAM only while the flag is set; otherwise they are dropped.
static void ap_ultimax_a000_store(uint16_t address, uint8_t value)
{
    if (ap_ram_at_a000) {
        export_ram[address & 0x1fff] = value;
    }
}

static void ap_attach(const uint8_t *buffer)
{
    copy_both_windows(buffer, 0x8000);
    ap_ram_at_a000 = 0;
    cartridge_config_changed(0, 0, 0);
}

static void ap_init(void)
{
    ap_ram_at_a000 = 0;
    cartridge_config_changed(0, 0, 0);
}

static void ap_freeze(void) { cartridge_config_changed(0x23, 0x23, 0); }

static const CartStateVar ap_state[] = {{&ap_ram_at_a000, 1}};
static int ap_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTAP", ap_state, 1); }
static int ap_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTAP", ap_state, 1); }

static const CartridgePortClaim claim_ap = {"Action Power", 1, 1};

const CartridgeType cartridge_action_power = {
    .code = CARTRIDGE_ATOMIC_POWER,
    .claim = &claim_ap,
    .io_source = IO_SOURCE_ATOMIC_POWER,
    .attach_config = ap_attach,
    .init_config = ap_init,
    .io1_store = ap_io1_store,
    .io2_read = ap_io2_read,
    .io2_store = ap_io2_store,
    .romh_read = ap_romh_read,
    .ultimax_a000_read = ap_ultimax_a000_read,
    .ultimax_a000_store = ap_ultimax_a000_store,
    .freeze = ap_freeze,
    .snapshot_write = ap_snapshot_write,
    .snapshot_read = ap_snapshot_read,
};

// --- Retro Replay

static int rr_enabled;
// The three settings keep their bit's own value rather than 1, so rr_status can OR two of them
// straight into its result. The snapshot table lists the same values.
static int rr_reu_compatible; // $40 of the $DE01 byte
static int rr_bank_ram;       // $02
static int rr_no_freeze;      // $04
// Set by the first $DE01 store and cleared only in rr_init, so neither reset nor freeze reopens
// the settings.
static int rr_written_once;

// Bits 3-4 are the low bank bits and bit 7 is the third: $98 gives 3 | 4 = bank 7.
static int rr_bank(uint8_t v) { return ((v >> 3) & 3) | ((v >> 5) & 4); }

static void rr_set_banks(int bank)
{
    cartridge_roml_bank_set(bank);
    cartridge_romh_bank_set(bank);
}

// The RAM bank the I/O pages see.
static size_t rr_io_ram(unsigned offset)
{
    // The RAM has four banks, so only two bank bits count. With banking on and ROM bank 5, offset
    // $1F10 lands at $2000 + $1F10 = $3F10; with it off, the I/O pages stay in bank 0 whatever the
    // ROM bank is.
    int bank = rr_bank_ram ? (roml_bank & 3) : 0;
    return static_cast<size_t>(bank) * CARTRIDGE_BANK_SIZE + offset;
}

// The inverse of rr_bank, with the REU and RAM banking bits added: bank 7 reads back as $98.
static uint8_t rr_status(void)
{
    return static_cast<uint8_t>(((roml_bank & 3) << 3) | ((roml_bank & 4) << 5) | rr_reu_compatible | rr_bank_ram);
}

static uint8_t rr_io1_read(uint16_t address)
{
    unsigned offset = address & 0xff;
    if (!rr_enabled) {
        return vicii_phi1_bus_value_synced();
    }
    if (offset < 2) {
        return io_answer(IO_SOURCE_RETRO_REPLAY, rr_status());
    }
    if (offset < 0x10 && tfe_enabled && tfe_as_rr_net) {
        // io_read_source is left alone, so this cartridge does not claim the read.
        return 0; // the Ethernet chip's
    }
    // The $40 setting moves the mirrored page from I/O2 to I/O1, leaving $DF00 free for a REU's
    // registers. Exactly one of the two pages is therefore mirrored at a time.
    if (!rr_reu_compatible) {
        return vicii_phi1_bus_value_synced();
    }
    return io_answer(IO_SOURCE_RETRO_REPLAY,
                     export_ram_enabled ? export_ram[rr_io_ram(0x1e00 + offset)] : bank_byte(roml_bank, address));
}

static void rr_io1_store(uint16_t address, uint8_t value)
{
    unsigned offset = address & 0xff;
    if (!rr_enabled) {
        return;
    }
    switch (offset) {
    case 0:
        cartridge_config_changed(0, value, 1);
        // Must follow the configuration call: the common byte carries only bank bits 3-4, and this
        // adds the third bit from bit 7.
        rr_set_banks(rr_bank(value));
        if (value & 4) {
            rr_enabled = 0;
        }
        break;
    case 1:
        // Only the first store counts, its bank bits included. A first store of $42 turns on REU
        // mapping and RAM banking with bank 0; later ones are ignored until rr_init runs.
        if (!rr_written_once) {
            rr_set_banks(rr_bank(value));
            rr_reu_compatible = value & 0x40;
            rr_bank_ram = value & 0x02;
            rr_no_freeze = value & 0x04;
            rr_written_once = 1;
        }
        break;
    default:
        if (rr_reu_compatible && export_ram_enabled) {
            export_ram[rr_io_ram(0x1e00 + offset)] = value;
        }
        break;
    }
}

static uint8_t rr_io2_read(uint16_t address)
{
    if (!rr_enabled || rr_reu_compatible) {
        return vicii_phi1_bus_value_synced();
    }
    return io_answer(IO_SOURCE_RETRO_REPLAY, export_ram_enabled ? export_ram[rr_io_ram(0x1f00 + (address & 0xff))]
                                                                 : bank_byte(roml_bank, address));
}

static void rr_io2_store(uint16_t address, uint8_t value)
{
    if (rr_enabled && !rr_reu_compatible && export_ram_enabled) {
        export_ram[rr_io_ram(0x1f00 + (address & 0xff))] = value;
    }
}

// The RAM bank here always follows roml_bank, even with RAM banking off, so $8000 and the I/O page
// can show different RAM banks. The lock is not tested either, as it closes only the I/O pages.
static uint8_t rr_roml_read(uint16_t address)
{
    if (export_ram_enabled) {
        return export_ram[static_cast<size_t>(roml_bank & 3) * CARTRIDGE_BANK_SIZE + (address & 0x1fff)];
    }
    return bank_byte(roml_bank, address);
}

static void rr_roml_store(uint16_t address, uint8_t value)
{
    if (export_ram_enabled) {
        export_ram[static_cast<size_t>(roml_bank & 3) * CARTRIDGE_BANK_SIZE + (address & 0x1fff)] = value;
    }
}

static void rr_init(void);

static void rr_attach(const uint8_t *buffer)
{
    copy_both_windows(buffer, 0x10000);
    rr_init();
}

static void rr_init(void)
{
    rr_enabled = 1;
    cartridge_config_changed(0, 0, 0);
    rr_written_once = rr_no_freeze = rr_reu_compatible = rr_bank_ram = 0;
}

// The $DE01 settings survive a reset; only the $DE00 lock is lifted.
static void rr_reset(void) { rr_enabled = 1; }

static int rr_freeze_allowed(void) { return !rr_no_freeze; }

static void rr_freeze(void)
{
    rr_enabled = 1;
    cartridge_config_changed(0x23, 0x23, 0);
}

static const CartStateVar rr_state[] = {
    {&rr_enabled, 1}, {&rr_reu_compatible, 0x40}, {&rr_bank_ram, 0x02}, {&rr_no_freeze, 0x04}, {&rr_written_once, 1},
};
static int rr_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTRR", rr_state, 5); }
static int rr_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTRR", rr_state, 5); }

static const CartridgePortClaim claim_rr = {"Retro Replay", 1, 1};

const CartridgeType cartridge_retro_replay = {
    .code = CARTRIDGE_RETRO_REPLAY,
    .claim = &claim_rr,
    .io_source = IO_SOURCE_RETRO_REPLAY,
    .attach_config = rr_attach,
    .init_config = rr_init,
    .reset = rr_reset,
    .io1_read = rr_io1_read,
    .io1_store = rr_io1_store,
    .io2_read = rr_io2_read,
    .io2_store = rr_io2_store,
    .roml_read = rr_roml_read,
    .roml_store = rr_roml_store,
    .freeze_allowed = rr_freeze_allowed,
    .freeze = rr_freeze,
    .snapshot_write = rr_snapshot_write,
    .snapshot_read = rr_snapshot_read,
};
