/*
 * The cartridge port of C64 mode: which cartridge is plugged in, its ROM and
 * RAM images, the GAME and EXROM lines, the ROML ($8000-$9FFF) and ROMH
 * ($A000-$BFFF, or $E000-$FFFF in Ultimax mode) windows, the cartridge's
 * answers in I/O1 ($DE00-$DEFF) and I/O2 ($DF00-$DFFF), the freeze button
 * and who owns the ROML and ROMH lines.
 *
 * A cartridge type is a row of handlers (cartridge-types.h); the port
 * dispatches by the active type code. Positive codes are the hardware types
 * of CRT files, negative ones exist only as raw images or as what a generic
 * CRT file turns into.
 */
#pragma once

#include <cstdint>
#include <cstdio>

struct Snapshot;

// --- type codes
enum {
    CARTRIDGE_ACTION_REPLAY3 = -29,
    CARTRIDGE_IEEE488 = -11,
    CARTRIDGE_IDE64 = -7,
    CARTRIDGE_ULTIMAX = -6,
    CARTRIDGE_RETRO_REPLAY = -5,
    CARTRIDGE_SUPER_SNAPSHOT = -4,
    CARTRIDGE_GENERIC_8KB = -3,
    CARTRIDGE_GENERIC_16KB = -2,
    CARTRIDGE_NONE = -1,
    CARTRIDGE_CRT = 0,
    CARTRIDGE_ACTION_REPLAY = 1,
    CARTRIDGE_KCS_POWER = 2,
    CARTRIDGE_FINAL_III = 3,
    CARTRIDGE_EXPERT = 6,
    CARTRIDGE_ATOMIC_POWER = 9,
    CARTRIDGE_EPYX_FASTLOAD = 10,
    CARTRIDGE_WESTERMANN = 11,
    CARTRIDGE_FINAL_I = 13,
    CARTRIDGE_WARPSPEED = 16,
    CARTRIDGE_SUPER_SNAPSHOT_V5 = 20,
    CARTRIDGE_STRUCTURED_BASIC = 22,
    CARTRIDGE_CRT_LAST_TYPE = 28, // the highest hardware type of a CRT file
};

// --- port state, read by the memory map, the video chip and the types
extern int cartridge_type;        // as the user chose it: -1 none, 0 a CRT file
extern int crt_hardware_type;     // the attached CRT file's (generic: -3, -2, -6)
extern int cartridge_active_type; // what the dispatch switches on; -1 none
extern int roml_bank;             // 8 KB banks in the ROML and ROMH windows
extern int romh_bank;
extern int export_ram_enabled;    // the cartridge RAM replaces ROML
extern uint8_t export_game;       // 1 while the cartridge asserts GAME
extern uint8_t export_exrom;      // 1 while the cartridge asserts EXROM

// The cartridge memory, fixed for the whole run.
enum {
    CARTRIDGE_ROML_BANKS = 64,
    CARTRIDGE_ROMH_BANKS = 16,
    CARTRIDGE_BANK_SIZE = 0x2000,
    CARTRIDGE_EXPORT_RAM_SIZE = 0x8000,
    // every attach reads its image into a buffer this big: the ROML banks
    // and 32 KB more
    CARTRIDGE_STAGING_SIZE = 0x88000,
};
extern uint8_t roml_banks[CARTRIDGE_ROML_BANKS * CARTRIDGE_BANK_SIZE];
extern uint8_t romh_banks[CARTRIDGE_ROMH_BANKS * CARTRIDGE_BANK_SIZE];
extern uint8_t export_ram[CARTRIDGE_EXPORT_RAM_SIZE];

// The port's Ultimax state as the VIC-IIe sees it: phi1 and phi2 are the
// port's cart_ultimax_phi1/phi2 (the chip's fetches of $3000-$3FFF of its
// bank see the upper 4 KB of the ROMH bank), with the current ROMH bank and
// image. The port keeps it current; a change is followed by
// machine_update_memory_ptrs.
struct CartridgeUltimaxState {
    int phi1;
    int phi2;
    int romh_bank;
    const uint8_t *romh;
    int romh_banks;
};
extern CartridgeUltimaxState cartridge_ultimax_state;

// --- life cycle (the machine's fixed order)
int cartridge_port_reset_claims(void); // always 0
int cartridge_resources_init(void);
void cartridge_resources_shutdown(void);
int cartridge_cmdline_options_init(void);
void cartridge_init(void);
// Forgets the machine's alarm and NMI line, which are freed after it.
void cartridge_shutdown(void);
void cartridge_reset(void);
// The active type's start-up configuration; the last step of every
// rebuild of the memory tables.
void cartridge_init_config(void);
// Once at start-up, after the settings file and the command line: attaches
// the cartridge the command line named, or else the default cartridge of
// "CartridgeType" and "CartridgeFile". 0 or -1 (logged).
int cartridge_attach_startup(void);

// --- commands
// 0 or -1; nothing changes on -1 (a port line held by another unit says so
// in an error box). An empty name attaches nothing and gives 0.
int cartridge_attach_file(int type, const char *name);
// Why the last refused attach refused its image, "" when nothing more is known.
const char *cartridge_attach_error(void);
void cartridge_detach(void);
void cartridge_make_default(void);
void cartridge_press_freeze(void);
// Whether the attached cartridge has a freeze button that acts now.
int cartridge_can_freeze(void);
// The attach options' handler: the attach is made at start-up by
// cartridge_attach_startup.
int cartridge_option_attach(const char *name, void *param);
// The attached image's file name, or null.
const char *cartridge_get_file_name(void);

// --- memory (the C64 configurations' page functions)
uint8_t cartridge_roml_read(uint16_t address);
void cartridge_roml_store(uint16_t address, uint8_t value);
uint8_t cartridge_romh_read(uint16_t address);
// Ultimax mode: $1000-$7FFF and $C000-$CFFF, $A000-$BFFF, $E000-$FFFF, and
// $D000-$DFFF (the I/O chips unless the type says otherwise).
uint8_t cartridge_ultimax_1000_read(uint16_t address);
void cartridge_ultimax_1000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_a000_read(uint16_t address);
void cartridge_ultimax_a000_store(uint16_t address, uint8_t value);
void cartridge_ultimax_e000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_d000_read(uint16_t address);
void cartridge_ultimax_d000_store(uint16_t address, uint8_t value);
// The ROML and ROMH images at address AND $1FFF in the current banks, for
// the monitor's bank "cart"; 0 without a cartridge.
uint8_t cartridge_roml_image_read(uint16_t address);
uint8_t cartridge_romh_image_read(uint16_t address);

// --- I/O1 and I/O2 (asked while cartridge_active_type is not -1; an
// answering read sets io_read_source to the type's id)
uint8_t cartridge_io1_read(uint16_t address);
void cartridge_io1_store(uint16_t address, uint8_t value);
uint8_t cartridge_io2_read(uint16_t address);
void cartridge_io2_store(uint16_t address, uint8_t value);

// --- configuration
// A configuration byte for each bus phase: bits 0-1 mode (0 8 KB, 1 16 KB,
// 2 off, 3 Ultimax), bit 2 (phase 1 only) no Ultimax in phase 2, bits 3-4
// the bank, bit 5 export RAM, bit 6 releases the cartridge NMI. from_cpu:
// the change comes from a CPU store, so the video chip is caught up to the
// cycle before it (two before on a read-modify-write).
void cartridge_config_changed(uint8_t mode_phi1, uint8_t mode_phi2, int from_cpu);
void cartridge_roml_bank_set(int bank);
void cartridge_romh_bank_set(int bank);
void cartridge_nmi_raise(void);
void cartridge_nmi_release(void);

// --- the port lines
struct CartridgePortClaim {
    const char *name;
    int uses_roml;
    int uses_romh;
};
// -1 with the error box "Resource %s blocked by %s." when a line the claim
// uses is held by a unit of another name.
int cartridge_port_check(const CartridgePortClaim *claim);
int cartridge_port_claim(const CartridgePortClaim *claim);
int cartridge_port_release(const CartridgePortClaim *claim);
// The line's owner, or null.
const char *cartridge_port_roml_owner(void);
const char *cartridge_port_romh_owner(void);

// --- snapshot: the module "CARTRIDGE" and the active type's own
int cartridge_snapshot_write_module(Snapshot *s);
int cartridge_snapshot_read_module(Snapshot *s);
