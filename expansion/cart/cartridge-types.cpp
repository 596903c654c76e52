/*
 * The table of the cartridge types that are built, by type code.
 */
#include "expansion/cart/cartridge-types.h"
#include "expansion/ide64.h"

static const CartridgeType *const cartridge_types[] = {
    &cartridge_generic_8kb,
    &cartridge_generic_16kb,
    &cartridge_generic_ultimax,
    &cartridge_ide64,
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
