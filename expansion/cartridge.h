/*
 * The cartridge port: what the memory map uses of it. EXROM and GAME are 1
 * while the cartridge asserts the line.
 */
#pragma once

#include <cstdint>

extern int cartridge_exrom;
extern int cartridge_game;

// Puts the active cartridge into its start-up configuration (its EXROM and
// GAME lines through c128mem_port_config_changed).
void cartridge_init_config(void);

// ROML ($8000-$9FFF) and ROMH ($A000-$BFFF, or $E000-$FFFF in Ultimax mode).
uint8_t cartridge_roml_read(uint16_t address);
void cartridge_roml_store(uint16_t address, uint8_t value);
uint8_t cartridge_romh_read(uint16_t address);
// Ultimax mode: $1000-$7FFF and $C000-$CFFF, $A000-$BFFF, $E000-$FFFF, and
// the I/O pages other than $D400-$D7FF.
uint8_t cartridge_ultimax_lo_read(uint16_t address);
void cartridge_ultimax_lo_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_a000_read(uint16_t address);
void cartridge_ultimax_a000_store(uint16_t address, uint8_t value);
void cartridge_ultimax_hi_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_io_read(uint16_t address);
void cartridge_ultimax_io_store(uint16_t address, uint8_t value);
// The ROML and ROMH images at address AND $1FFF, for the monitor's bank
// "cart"; 0 without a cartridge.
uint8_t cartridge_roml_image_read(uint16_t address);
uint8_t cartridge_romh_image_read(uint16_t address);

// The port's Ultimax state as the VIC-IIe sees it: one flag per bus phase,
// the current ROMH bank and the ROMH image (8 KB a bank, romh_banks of
// them). A change is followed by machine_update_memory_ptrs.
struct CartridgeUltimaxState {
    int phi1;
    int phi2;
    int romh_bank;
    const uint8_t *romh;
    int romh_banks;
};
extern CartridgeUltimaxState cartridge_ultimax_state;

// --- I/O1 and I/O2
// Types the I/O dispatch tells apart.
enum {
    CARTRIDGE_NONE = -1,
    CARTRIDGE_RETRO_REPLAY = -5,
};
// The active cartridge type, CARTRIDGE_NONE without one.
extern int mem_cartridge_type;
uint8_t cartridge_io1_read(uint16_t address);
void cartridge_io1_store(uint16_t address, uint8_t value);
uint8_t cartridge_io2_read(uint16_t address);
void cartridge_io2_store(uint16_t address, uint8_t value);
// Detaches the active cartridge (after an I/O read collision).
void cartridge_detach(void);

// Clears the claims on the expansion port's ROM lines; always 0.
int cartridge_port_reset_claims(void);
int cartridge_resources_init(void);
void cartridge_resources_shutdown(void);
int cartridge_cmdline_options_init(void);
void cartridge_init(void);
void cartridge_reset(void);
