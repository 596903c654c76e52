/*
 * The C128's system ROMs: loading the images the user supplies as system
 * files, choosing the national KERNAL and character ROM of "MachineType",
 * the checksum checks, and address-based access to the ROMs in use.
 *
 * A KERNAL file (16 KB) holds the screen editor ($C000-$CFFF), the Z80 BIOS
 * (the Z80's $0000-$0FFF) and the KERNAL proper ($E000-$FFFF), in that
 * order. The images in use (editor, KERNAL and its trap copy, character ROM,
 * BASIC, the C64 ROMs) belong to the memory map; this module keeps the seven
 * KERNAL files and the four character ROMs as loaded, and copies the ones
 * the machine type names into place.
 */
#pragma once

#include <cstdint>

// Sizes of the files as loaded.
constexpr int C128ROM_KERNAL_FILE_SIZE = 0x4000;
constexpr int C128ROM_BASIC_HALF_SIZE = 0x4000;
constexpr int C128ROM_CHARGEN_SIZE = 0x2000;
constexpr int C128ROM_KERNAL64_SIZE = 0x2000;
constexpr int C128ROM_BASIC64_SIZE = 0x2000;

// The national variants, in "MachineType" order.
enum {
    C128_MACHINE_INT = 0,
    C128_MACHINE_FINNISH = 1,
    C128_MACHINE_FRENCH = 2,
    C128_MACHINE_GERMAN = 3,
    C128_MACHINE_ITALIAN = 4,
    C128_MACHINE_NORWEGIAN = 5,
    C128_MACHINE_SWEDISH = 6,
    C128_MACHINE_TYPES = 7,
};

// The character ROMs as loaded.
enum {
    C128ROM_CHARGEN_INT = 0,
    C128ROM_CHARGEN_DE = 1,
    C128ROM_CHARGEN_FR = 2,
    C128ROM_CHARGEN_SE = 3,
    C128ROM_CHARGENS = 4,
};

// Machine init of the memory: power-up pattern, tables, then every ROM
// image the settings name. 0 or -1 (the first failure stops the sequence).
int c128mem_load(void);

// Loaders: 0, or -1 after the error line on "C128MEM". Until c128mem_load
// has begun, and for an empty name, they load nothing and return 0.
int c128rom_load_kernal_int(const char *name);
int c128rom_load_kernal_de(const char *name);
int c128rom_load_kernal_fi(const char *name);
int c128rom_load_kernal_fr(const char *name);
int c128rom_load_kernal_it(const char *name);
int c128rom_load_kernal_no(const char *name);
int c128rom_load_kernal_se(const char *name);
int c128rom_load_basic_lo(const char *name);
int c128rom_load_basic_hi(const char *name);
int c128rom_load_chargen_int(const char *name);
int c128rom_load_chargen_de(const char *name);
int c128rom_load_chargen_fr(const char *name);
int c128rom_load_chargen_se(const char *name);
int c128rom_load_kernal64(const char *name);
int c128rom_load_basic64(const char *name);

// Apply "MachineType": 0, or -1 for an unknown type.
int c128rom_select_kernal(void);
int c128rom_select_chargen(void);

// Checksum reports; they never refuse an image. Both return 0.
int c128mem_check_kernal(void);
int c128mem_check_basic(void);

// 1 once c128mem_load has begun.
int c128rom_loaded(void);

// The KERNAL file and character ROM of each variant as loaded.
extern uint8_t c128rom_kernal_files[C128_MACHINE_TYPES][C128ROM_KERNAL_FILE_SIZE];
extern uint8_t c128rom_chargens[C128ROM_CHARGENS][C128ROM_CHARGEN_SIZE];
// Which KERNAL file and character ROM each machine type uses.
int c128rom_kernal_of_type(int type);
int c128rom_chargen_of_type(int type);

// --- ROM access by address
// The KERNAL as loaded, at address AND $1FFF.
uint8_t c128mem_kernal_read(uint16_t address);
// BASIC low, BASIC high or the editor at $4000-$CFFF.
uint8_t c128mem_rom128_read(uint16_t address);
// The trap copy at $E000-$FFFF; elsewhere 0 / nothing.
uint8_t c128mem_kernal_trap_read(uint16_t address);
void c128mem_kernal_trap_store(uint16_t address, uint8_t value);
// $0000 the Z80 BIOS, $4000-$BFFF BASIC, $E000-$FFFF the KERNAL; else 0.
uint8_t c128mem_rom_read(uint16_t address);

// --- settings and options
// The fifteen ROM file names and "MachineType".
int c128rom_resources_register(void);
// The same in two steps, for the machine's order: the ROM names, then
// "MachineType".
int c128rom_resources_register_names(void);
int c128rom_resources_register_type(void);
void c128rom_resources_shutdown(void);
int c128rom_cmdline_options_register(void);
// The setter of "MachineType" (0-6; anything else is refused).
int c128rom_set_machine_type(int value, void *param);
int c128rom_machine_type(void);

// --- test seam
// Forgets that the ROMs were loaded (and the log channel), so a test starts
// like a fresh program.
void c128rom_reset_loaded_flag(void);
