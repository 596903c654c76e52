/*
 * The table of the cartridge types that are built, by type code.
 */
#include "expansion/cart/cartridge-types.h"

static const CartridgeType *const cartridge_types[] = {
    &cartridge_generic_8kb,
    &cartridge_generic_16kb,
    &cartridge_generic_ultimax,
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
};

const CartridgeType *cartridge_type_find(int code)
{
    for (const CartridgeType *row : cartridge_types) {
        if (row->code == code) {
            return row;
        }
    }
    return nullptr;
}
