/*
 * The expansion port's I/O pages: I/O1 ($DE00-$DEFF) and I/O2 ($DF00-$DFFF).
 *
 * Every enabled expansion whose range covers the address gets each store,
 * in a fixed order. A read asks the devices in a fixed order; a device that
 * drives the data bus says so by setting io_read_source to its id. No answer
 * reads the VIC-IIe's open-bus value, one answer its byte, and two or more
 * are a collision: the user is told and every answering device is switched
 * off (the cartridge detached, the others' settings set to 0).
 *
 * The emulator identification registers ("EmuID") live at $DFA0-$DFFF.
 */
#pragma once

#include <cstdint>

// Ids of the devices that can answer a read.
enum IoSourceId {
    IO_SOURCE_NONE = 0,
    IO_SOURCE_ACIA = 1,
    IO_SOURCE_C64_256K = 2,
    IO_SOURCE_GEORAM = 3,
    IO_SOURCE_RAMCART = 4,
    IO_SOURCE_REU = 5,
    IO_SOURCE_TFE = 6,
    IO_SOURCE_STEREO_SID = 7,
    IO_SOURCE_ACTION_REPLAY = 8,
    IO_SOURCE_ATOMIC_POWER = 9,
    IO_SOURCE_EPYX_FASTLOAD = 10,
    IO_SOURCE_FINAL1 = 11,
    IO_SOURCE_FINAL3 = 12,
    IO_SOURCE_IDE64 = 13,
    IO_SOURCE_IEEE488 = 14,
    IO_SOURCE_KCS_POWER = 15,
    IO_SOURCE_MAGIC_FORMEL = 16,
    IO_SOURCE_RETRO_REPLAY = 17,
    IO_SOURCE_SS4 = 18,
    IO_SOURCE_SS5 = 19,
    IO_SOURCE_WARPSPEED = 20,
    IO_SOURCE_EMUID = 21,
    IO_SOURCE_MIKRO_ASSEMBLER = 22,
    IO_SOURCE_MMC64 = 23,
    IO_SOURCE_DIGIMAX = 24,
};

// How a device is switched off after a collision.
enum {
    IO_DETACH_CART = 0,     // detach the cartridge
    IO_DETACH_RESOURCE = 1, // set the row's setting to 0
};

struct IoSourceEntry {
    int id;
    const char *name;          // display name in the collision message
    int detach_kind;
    const char *resource_name; // for IO_DETACH_RESOURCE, else null
};

// 25 rows, ended by a row with id -1.
extern const IoSourceEntry io_source_table[];

// The id of the device that drove the bus on the last I/O1/I/O2 read;
// every answering read handler sets it, the dispatch takes and clears it.
extern int io_read_source;

// --- the page functions of $DE and $DF
uint8_t io1_read(uint16_t address);
void io1_store(uint16_t address, uint8_t value);
uint8_t io2_read(uint16_t address);
void io2_store(uint16_t address, uint8_t value);

// The row's display name, "Unknown" for an id without a row.
const char *io_source_name(int id);
// The row's position, 0 for an id without a row.
int io_source_index(int id);
// Switches the device off by its row (an unknown id acts as row 0).
void io_source_detach(int id);

// The collision message for the answering ids in dispatch order (count of
// them), built from the translated texts; a heap copy to free.
char *io_collision_text(uint16_t address, const int *ids, int count);

// Appends the enabled expansions' register areas to the monitor's list.
using IoAreaAddFn = void (*)(void *list, const char *name, uint16_t start, uint16_t end);
void io_source_ioreg_list(void *list, IoAreaAddFn add);

// --- emulator identification
constexpr int EMUID_SIZE = 96;
constexpr uint16_t EMUID_BASE = 0xdfa0;
// The block byte at offset (0-95); offset 95 toggles before each read.
uint8_t emuid_read(uint16_t offset);
// Puts the toggling byte back to its start value.
void emuid_reset(void);
int emuid_enabled(void);

// "EmuID" (0 or 1, event class 1) and "-emuid" / "+emuid".
int c128io_resources_register(void);
int c128io_cmdline_options_register(void);
int c128io_set_emuid(int value, void *param);
