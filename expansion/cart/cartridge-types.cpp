/*
 * The table of the cartridge types that are built, by type code.
 */
#include "expansion/cart/cartridge-types.h"
#include "expansion/ide64.h"

// Maps a type code to the row of handlers the port runs for that cartridge. The table holds
// pointers to constant rows, and cartridge_type_find walks it from the top comparing codes, so the
// order does not follow the codes and a type can be found only when its row is listed.
static const CartridgeType *const cartridge_types[] = {
    &cartridge_generic_8kb,
    &cartridge_generic_16kb,
    &cartridge_generic_ultimax,
    // banked and special ROM cartridges
    &cartridge_simons_basic,
    &cartridge_bank_by_value_16kb,
    &cartridge_scrambled_16kb,
    &cartridge_super_games,
    &cartridge_epyx_fastload,
    &cartridge_westermann,
    &cartridge_rex,
    &cartridge_magic_formel,
    &cartridge_bank_by_address_8kb,
    &cartridge_warpspeed,
    &cartridge_bank_by_read_8kb,
    &cartridge_zaxxon,
    &cartridge_bank_switch_off_8kb,
    &cartridge_comal80,
    &cartridge_structured_basic,
    &cartridge_ross,
    &cartridge_dela_ep64,
    &cartridge_dela_ep7x8,
    &cartridge_dela_ep256,
    &cartridge_rex_ep256,
    &cartridge_mikro_assembler,
    &cartridge_ieee488,
    // freezers
    &cartridge_action_replay,
    &cartridge_action_replay3,
    &cartridge_action_power,
    &cartridge_retro_replay,
    &cartridge_super_snapshot_v4,
    &cartridge_super_snapshot_v5,
    &cartridge_final_v1,
    &cartridge_final_v3,
    &cartridge_kcs_power,
    &cartridge_expert,
    // storage
    &cartridge_ide64,
};

const CartridgeType *cartridge_type_find(int code)
{
    for (const CartridgeType *row : cartridge_types) {
        if (row->code == code) {
            return row;
        }
    }
    // Null is the refusal: the attach and the snapshot reader both give up on such a code before
    // they change the port.
    return nullptr;
}
