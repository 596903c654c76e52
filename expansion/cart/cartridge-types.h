/*
 * What a cartridge type gives the port: one row of handlers, found by type
 * code. A null slot takes the port's default (the ROML/ROMH windows over
 * the current banks, open bus and dropped stores in the I/O pages and the
 * Ultimax areas, configuration 2 at start-up, no freeze, no snapshot of its
 * own). The freezer, banked and special ROM types add their rows to the
 * table in cartridge-types.cpp.
 */
#pragma once

#include <cstdint>

#include "expansion/cart/cartridge.h"

struct Snapshot;
struct CrtImage;

struct CartridgeType {
    int code = CARTRIDGE_NONE;
    const CartridgePortClaim *claim = nullptr; // the lines its attach takes; null: none
    int io_source = 0;                 // its I/O source id, 0 for none

    // Raw image into the staging buffer; null: the size the raw image
    // table gives the type (cartridge_load_raw_image).
    int (*load_raw)(const char *name, uint8_t *buffer) = nullptr;
    // After a successful load: copy from the buffer and set the first
    // configuration.
    void (*attach_config)(const uint8_t *buffer) = nullptr;
    void (*init_config)(void) = nullptr;
    void (*reset)(void) = nullptr;
    void (*detach)(void) = nullptr;

    uint8_t (*io1_read)(uint16_t address) = nullptr;
    void (*io1_store)(uint16_t address, uint8_t value) = nullptr;
    uint8_t (*io2_read)(uint16_t address) = nullptr;
    void (*io2_store)(uint16_t address, uint8_t value) = nullptr;
    uint8_t (*roml_read)(uint16_t address) = nullptr;
    void (*roml_store)(uint16_t address, uint8_t value) = nullptr;
    uint8_t (*romh_read)(uint16_t address) = nullptr;
    uint8_t (*ultimax_1000_read)(uint16_t address) = nullptr;
    void (*ultimax_1000_store)(uint16_t address, uint8_t value) = nullptr;
    uint8_t (*ultimax_a000_read)(uint16_t address) = nullptr;
    void (*ultimax_a000_store)(uint16_t address, uint8_t value) = nullptr;
    void (*ultimax_e000_store)(uint16_t address, uint8_t value) = nullptr;
    uint8_t (*ultimax_d000_read)(uint16_t address) = nullptr;
    void (*ultimax_d000_store)(uint16_t address, uint8_t value) = nullptr;

    // Freeze: whether the button acts now, and the configuration the alarm
    // three cycles after the NMI applies. Null freeze: no freeze button.
    int (*freeze_allowed)(void) = nullptr;
    void (*freeze)(void) = nullptr;

    // The main CPU's hooks the type needs while it is plugged in (the
    // Expert's): the port installs them at the attach and takes them out
    // at the detach.
    void (*cpu_nmi_hook)(void) = nullptr;
    void (*cpu_reset_hook)(void) = nullptr;
    // A new "CartridgeMode" while the type is plugged in (the Expert's).
    void (*mode_changed)(int mode) = nullptr;

    // The type's own snapshot module, written after the port's.
    int (*snapshot_write)(Snapshot *s) = nullptr;
    int (*snapshot_read)(Snapshot *s) = nullptr;
};

// The row of a type code, or null when the type is not built.
const CartridgeType *cartridge_type_find(int code);
// The active type's row (null while cartridge_active_type is -1).
extern const CartridgeType *cartridge_active_row;

// Test seam: plugs a row in as the attached and active cartridge of its
// code, without an image or claims; null takes it out again.
void cartridge_test_plug(const CartridgeType *row);

// A type's raw image into the staging buffer by its size rule: n bytes or
// n + 2 with a load address first; the Retro Replay's also shorter,
// repeated; Structured Basic's exactly n; the IEEE-488 interface's the first
// 4 KB of a file at least that long. -1 for a type without a raw image.
int cartridge_load_raw_image(int type, const char *name, uint8_t *buffer);
// Why the last raw image was refused: the size found and the size the type
// takes ("" after a good image or for a type without a raw image).
const char *cartridge_raw_image_error(void);
// The lines a raw image of the type claims when they are not its own row's
// (Epyx Fastload: "Generic 8KB"; Westermann, Warpspeed: "Generic 16KB").
const CartridgePortClaim *cartridge_raw_claim(int type);

// The generic cartridges (generic.cpp).
extern const CartridgePortClaim cartridge_claim_generic_8kb;
extern const CartridgePortClaim cartridge_claim_generic_16kb;
extern const CartridgeType cartridge_generic_8kb;
extern const CartridgeType cartridge_generic_16kb;
extern const CartridgeType cartridge_generic_ultimax;
extern CartridgePortClaim cartridge_claim_generic_ultimax; // ROML set by the CRT reader

// The freezers (actionreplay.cpp, supersnapshot.cpp, final.cpp, kcs.cpp,
// expert.cpp).
extern const CartridgeType cartridge_action_replay;
extern const CartridgeType cartridge_action_replay3;
extern const CartridgeType cartridge_action_power;
extern const CartridgeType cartridge_retro_replay;
extern const CartridgeType cartridge_super_snapshot_v4;
extern const CartridgeType cartridge_super_snapshot_v5;
extern const CartridgeType cartridge_final_v1;
extern const CartridgeType cartridge_final_v3;
extern const CartridgeType cartridge_kcs_power;
extern const CartridgeType cartridge_expert;

// "CartridgeMode" as the Expert cartridge reads it.
extern int cartridge_expert_mode;

// The default windows (c64cart-mem.cpp), for types that fall back on them.
uint8_t cartridge_default_roml_read(uint16_t address);
uint8_t cartridge_default_romh_read(uint16_t address);

// While a type's attach configuration runs after a CRT file: what the
// reader found beside the banks (the REX EP256's sockets); null after a raw
// image.
const CrtImage *cartridge_loaded_crt(void);

// The banked and special ROM cartridges (banked.cpp).
extern const CartridgeType cartridge_simons_basic;
extern const CartridgeType cartridge_bank_by_value_16kb;
extern const CartridgeType cartridge_scrambled_16kb;
extern const CartridgeType cartridge_super_games;
extern const CartridgeType cartridge_epyx_fastload;
extern const CartridgeType cartridge_westermann;
extern const CartridgeType cartridge_rex;
extern const CartridgeType cartridge_magic_formel;
extern const CartridgeType cartridge_bank_by_address_8kb;
extern const CartridgeType cartridge_warpspeed;
extern const CartridgeType cartridge_bank_by_read_8kb;
extern const CartridgeType cartridge_zaxxon;
extern const CartridgeType cartridge_bank_switch_off_8kb;
extern const CartridgeType cartridge_comal80;
extern const CartridgeType cartridge_structured_basic;
extern const CartridgeType cartridge_ross;
extern const CartridgeType cartridge_dela_ep64;
extern const CartridgeType cartridge_dela_ep7x8;
extern const CartridgeType cartridge_dela_ep256;
extern const CartridgeType cartridge_rex_ep256;
extern const CartridgeType cartridge_mikro_assembler;
extern const CartridgeType cartridge_ieee488;
// The Magic Formel's RAM page in I/O1.
int cartridge_magic_formel_page(void);
