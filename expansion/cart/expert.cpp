/*
 * The Expert cartridge: 8 KB of RAM in ROML bank 0 that the switch
 * ("CartridgeMode": 0 "Off", 1 "Prg", 2 "On") maps. In "Prg" the RAM is
 * visible and writable at $8000; "On" switches to Ultimax whenever the CPU
 * takes an NMI (RESTORE), and survives a reset in Ultimax; any access to
 * I/O1 switches it off again.
 */
#include <cstring>

#include "core/interrupt.h"
#include "core/resources.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartstate.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

enum { EXPERT_OFF = 0, EXPERT_PRG = 1, EXPERT_ON = 2 };

static int expert_reset_pending;

static void expert_mode_config(int mode)
{
    if (mode == EXPERT_OFF || mode == EXPERT_ON) {
        cartridge_config_changed(2, 2, 0);
    } else if (mode == EXPERT_PRG) {
        cartridge_config_changed(0, 0, 0);
    }
}

static uint8_t expert_io1_read(uint16_t address)
{
    (void)address;
    if (cartridge_expert_mode == EXPERT_ON) {
        cartridge_config_changed(2, 2, 0);
    }
    return vicii_phi1_bus_value_synced(); // no answer
}

static void expert_io1_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
    if (cartridge_expert_mode == EXPERT_ON) {
        cartridge_config_changed(2, 2, 0);
    }
}

static uint8_t expert_ram_read(uint16_t address) { return roml_banks[address & 0x1fff]; }
static void expert_ram_store(uint16_t address, uint8_t value) { roml_banks[address & 0x1fff] = value; }

static void expert_nmi_hook(void)
{
    if (cartridge_expert_mode == EXPERT_ON) {
        cartridge_config_changed(3, 3, 0);
    }
}

static void expert_reset_hook(void)
{
    if (cartridge_expert_mode == EXPERT_ON) {
        expert_reset_pending = 1;
    }
}

// A CPU reset clears the hooks with the rest of the interrupt state: they
// go in again after every reset.
static void expert_init(void)
{
    if (main_interrupt_status) {
        interrupt_set_nmi_hook(main_interrupt_status, expert_nmi_hook);
        interrupt_set_reset_hook(main_interrupt_status, expert_reset_hook);
    }
    if (expert_reset_pending) {
        cartridge_config_changed(3, 3, 0);
        expert_reset_pending = 0;
    } else {
        expert_mode_config(cartridge_expert_mode);
    }
}

// With a CRT file the RAM starts with its image and the switch on "On";
// without one, on "Prg" for loading a program into it.
static void expert_attach(const uint8_t *buffer)
{
    if (cartridge_type == CARTRIDGE_CRT) {
        memcpy(roml_banks, buffer, CARTRIDGE_BANK_SIZE);
        resources_set_int("CartridgeMode", EXPERT_ON);
    } else {
        resources_set_int("CartridgeMode", EXPERT_PRG);
    }
}

static void expert_detach(void) { expert_reset_pending = 0; }

static const CartStateVar expert_state[] = {{&expert_reset_pending, 1}};
static int expert_snapshot_write(Snapshot *s) { return cartstate_write(s, "CARTEXPERT", expert_state, 1); }
static int expert_snapshot_read(Snapshot *s) { return cartstate_read(s, "CARTEXPERT", expert_state, 1); }

static const CartridgePortClaim claim_expert = {"Expert", 1, 1};

const CartridgeType cartridge_expert = {
    .code = CARTRIDGE_EXPERT,
    .claim = &claim_expert,
    .io_source = 0,
    .attach_config = expert_attach,
    .init_config = expert_init,
    .detach = expert_detach,
    .io1_read = expert_io1_read,
    .io1_store = expert_io1_store,
    .roml_read = expert_ram_read,
    .roml_store = expert_ram_store,
    .romh_read = expert_ram_read,
    .cpu_nmi_hook = expert_nmi_hook,
    .cpu_reset_hook = expert_reset_hook,
    .mode_changed = expert_mode_config,
    .snapshot_write = expert_snapshot_write,
    .snapshot_read = expert_snapshot_read,
};
