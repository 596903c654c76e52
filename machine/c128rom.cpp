/*
 * System ROM loading and the national variants.
 *
 * --- images and lookup
 * --- loading       one loader per image, c128mem_load
 * --- selection     "MachineType": the KERNAL file and the character ROM
 * --- checks        checksums of KERNAL, BASIC and editor
 * --- access        ROM reads by address
 * --- settings      the fifteen file names, "MachineType", their options
 */
#include "machine/c128rom.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "machine/c128mem.h"
#include "z80/z80mem.h"

// --- images and lookup

uint8_t c128rom_kernal_files[C128_MACHINE_TYPES][C128ROM_KERNAL_FILE_SIZE];
// The images of all machine types stay in memory side by side; selecting a type copies its images
// to where the machine reads them, so a change of type needs no file access unless an earlier load
// failed.
uint8_t c128rom_chargens[C128ROM_CHARGENS][C128ROM_CHARGEN_SIZE];

// Gate for the loaders and the two select functions. While it is 0 they return 0 without touching
// any image, so names and the machine type can be set before the memory map is built; c128mem_load
// sets it and then loads everything.
static int roms_loaded;
// 1 while an image's last load failed: the machine types that use it cannot
// be chosen until a load succeeds. An empty name leaves an image empty on
// purpose, which is no failure.
static int kernal_file_missing[C128_MACHINE_TYPES];
static int chargen_missing[C128ROM_CHARGENS];
// Backing variable of the "MachineType" setting. It indexes c128rom_kernal_files and
// chargen_of_type, so c128rom_set_machine_type checks the range before storing it.
static int machine_type;
static LogChannel c128rom_log = LOG_CHANNEL_NONE;

// KERNAL file index = machine type; the character ROM per machine type.
static const int chargen_of_type[C128_MACHINE_TYPES] = {
    C128ROM_CHARGEN_INT, // international
    C128ROM_CHARGEN_SE,  // Finnish
    C128ROM_CHARGEN_FR,  // French
    C128ROM_CHARGEN_DE,  // German
    C128ROM_CHARGEN_FR,  // Italian
    C128ROM_CHARGEN_SE,  // Norwegian
    C128ROM_CHARGEN_SE,  // Swedish
};

// The KERNAL file index is the type itself; only the range check adds something. The -1 for a bad
// type matches no row in c128mem_load, so no file would count as required.
int c128rom_kernal_of_type(int type) { return (type >= 0 && type < C128_MACHINE_TYPES) ? type : -1; }

int c128rom_chargen_of_type(int type)
{
    // Several types share a character ROM: Italian gives the French one, Norwegian and Finnish the
    // Swedish one. The range check comes first because the table has no entry for other values.
    return (type >= 0 && type < C128_MACHINE_TYPES) ? chargen_of_type[type] : -1;
}

int c128rom_loaded(void) { return roms_loaded; }
// Closes the gate again and forgets earlier load failures. The images and the file names stay as
// they are; the log channel is dropped so that the next c128mem_load opens a new one.
void c128rom_reset_loaded_flag(void)
{
    roms_loaded = 0;
    c128rom_log = LOG_CHANNEL_NONE;
    memset(kernal_file_missing, 0, sizeof kernal_file_missing);
    memset(chargen_missing, 0, sizeof chargen_missing);
}
int c128rom_machine_type(void) { return machine_type; }

// --- loading

// An optional image (a national one that the machine type does not use)
// that fails to load only warns and is left empty; a required one is an
// error.
static int load_image(const char *name, uint8_t *dest, int size, const char *what, int optional = 0)
{
    // Both cases count as success and leave dest as it was. A caller cannot tell them from a real
    // load, so loaders with work to do afterwards test roms_loaded themselves.
    if (!roms_loaded || name == nullptr || *name == '\0') {
        return 0;
    }
    if (sysfile_load(name, dest, size, size) < 0) {
        if (optional) {
            // Clearing keeps a partial or earlier image from passing for the one that was asked
            // for. The -1 below still reaches the caller, which marks the image as missing.
            memset(dest, 0, static_cast<size_t>(size));
            log_warning(c128rom_log, "Couldn't load %s `%s'; the machine types that use it cannot be chosen.", what,
                        name);
        } else {
            log_error(c128rom_log, "Couldn't load %s `%s'.", what, name);
        }
        return -1;
    }
    return 0;
}

static int load_kernal_file(int type, const char *name, int optional = 0)
{
    // Not left to load_image: its 0 for "not loaded yet" would be recorded below as a successful
    // load.
    if (!roms_loaded) {
        return 0;
    }
    int result = load_image(name, c128rom_kernal_files[type], C128ROM_KERNAL_FILE_SIZE, "kernal ROM", optional);
    // Rewritten after each attempt, so a later success makes the types using this file selectable
    // again. An empty name also clears the flag.
    kernal_file_missing[type] = result < 0;
    return result;
}

// Works like load_kernal_file, but one flag here can block several machine types, since they share
// character ROMs.
static int load_chargen(int index, const char *name, int optional = 0)
{
    if (!roms_loaded) {
        return 0;
    }
    int result = load_image(name, c128rom_chargens[index], C128ROM_CHARGEN_SIZE, "character ROM", optional);
    chargen_missing[index] = result < 0;
    return result;
}

// The loaders by name treat their image as required, so a failure is logged as an error. They fill
// only the stored file; c128rom_select_kernal must follow before the machine sees it.
int c128rom_load_kernal_int(const char *name) { return load_kernal_file(C128_MACHINE_INT, name); }
int c128rom_load_kernal_de(const char *name) { return load_kernal_file(C128_MACHINE_GERMAN, name); }
int c128rom_load_kernal_fi(const char *name) { return load_kernal_file(C128_MACHINE_FINNISH, name); }
int c128rom_load_kernal_fr(const char *name) { return load_kernal_file(C128_MACHINE_FRENCH, name); }
int c128rom_load_kernal_it(const char *name) { return load_kernal_file(C128_MACHINE_ITALIAN, name); }
int c128rom_load_kernal_no(const char *name) { return load_kernal_file(C128_MACHINE_NORWEGIAN, name); }
int c128rom_load_kernal_se(const char *name) { return load_kernal_file(C128_MACHINE_SWEDISH, name); }

int c128rom_load_basic_lo(const char *name)
{
    // Loads straight into the mapped image, which is indexed by CPU address, so no select step
    // follows. The checksum waits for the high half.
    return load_image(name, c128mem_rom128 + 0x4000, C128ROM_BASIC_HALF_SIZE, "basic ROM");
}

int c128rom_load_basic_hi(const char *name)
{
    // Without this return the checksum would run over memory that holds no BASIC yet and log a
    // false warning.
    if (!roms_loaded) {
        return 0;
    }
    if (load_image(name, c128mem_rom128 + 0x8000, C128ROM_BASIC_HALF_SIZE, "basic ROM") < 0) {
        return -1;
    }
    // The check sums both halves and also reads the KERNAL revision and the editor, so the low
    // half and the selected KERNAL should already be in place; c128mem_load keeps that order.
    return c128mem_check_basic();
}

int c128rom_load_chargen_int(const char *name) { return load_chargen(C128ROM_CHARGEN_INT, name); }
int c128rom_load_chargen_de(const char *name) { return load_chargen(C128ROM_CHARGEN_DE, name); }
int c128rom_load_chargen_fr(const char *name) { return load_chargen(C128ROM_CHARGEN_FR, name); }
int c128rom_load_chargen_se(const char *name) { return load_chargen(C128ROM_CHARGEN_SE, name); }

int c128rom_load_kernal64(const char *name)
{
    // Tested here as well as in load_image, so that the trap copy is not rebuilt when nothing was
    // loaded.
    if (!roms_loaded) {
        return 0;
    }
    if (load_image(name, c64mem_kernal, C128ROM_KERNAL64_SIZE, "C64 kernal ROM") < 0) {
        return -1;
    }
    // the trap copy follows the image; the installed traps are carried over
    c64mem_kernal_changed();
    return 0;
}

int c128rom_load_basic64(const char *name)
{
    return load_image(name, c64mem_basic, C128ROM_BASIC64_SIZE, "C64 basic ROM");
}

using RomLoader = int (*)(const char *name);

// Pairs a setting with its loader, for images that every machine type needs and that have no
// national index.
struct RomFileSetting {
    const char *name;
    RomLoader load;
};

// The seven KERNAL files in the order they are loaded, with their machine
// types; the four character ROMs by their index.
struct NationalSetting {
    const char *name;
    int index;
};

// The rows are not in machine type order: German is second here but fourth in chargen_of_type. A
// row must therefore be found by its index field, as kernal_setting_of_type does, and not by
// position.
static const NationalSetting kernal_settings[C128_MACHINE_TYPES] = {
    {"KernalIntName", C128_MACHINE_INT},     {"KernalDEName", C128_MACHINE_GERMAN},
    {"KernalFIName", C128_MACHINE_FINNISH},  {"KernalFRName", C128_MACHINE_FRENCH},
    {"KernalITName", C128_MACHINE_ITALIAN},  {"KernalNOName", C128_MACHINE_NORWEGIAN},
    {"KernalSEName", C128_MACHINE_SWEDISH},
};

// Here the order matters: images_of_type_loadable uses the character ROM index as the row number,
// so row n must hold the image with index n.
static const NationalSetting chargen_settings[C128ROM_CHARGENS] = {
    {"ChargenIntName", C128ROM_CHARGEN_INT},
    {"ChargenDEName", C128ROM_CHARGEN_DE},
    {"ChargenFRName", C128ROM_CHARGEN_FR},
    {"ChargenSEName", C128ROM_CHARGEN_SE},
};

static const char *kernal_setting_of_type(int type)
{
    for (const NationalSetting &setting : kernal_settings) {
        if (setting.index == type) {
            return setting.name;
        }
    }
    return nullptr;
}

static int setting_name(const char *setting, const char **name)
{
    *name = nullptr;
    return resources_get_string(setting, name);
}

// Loads every image, so that one run names every file that is missing. The
// KERNAL file and character ROM of the machine type, BASIC and the C64 ROMs
// are required; the other national images only warn when they are missing.
int c128mem_load(void)
{
    // Opened once and kept over repeated loads; it must come before the loaders, which log to it.
    if (c128rom_log == LOG_CHANNEL_NONE) {
        c128rom_log = log_open("C128MEM");
    }
    c128mem_powerup();
    c128mem_initialize_memory();
    // Must come before the first loader call, or each of them would return 0 without reading its
    // file.
    roms_loaded = 1;

    // A failed required image is only noted here and the loop goes on. A setting that cannot be
    // read ends the whole load at once.
    int result = 0;
    const char *name;
    for (const NationalSetting &setting : kernal_settings) {
        if (setting_name(setting.name, &name) < 0) {
            return -1;
        }
        // With the Italian type, for example, only "KernalITName" is required; a failure of the
        // other six is logged as a warning and leaves the result at 0.
        int required = setting.index == c128rom_kernal_of_type(machine_type);
        if (load_kernal_file(setting.index, name, !required) < 0 && required) {
            result = -1;
        }
    }
    // Comes before BASIC because c128mem_check_basic reads the revision byte at $FF80 and sums the
    // editor, and both are put in place by this call.
    c128rom_select_kernal();

    // Low before high: loading the high half triggers the checksum over both.
    static const RomFileSetting basic_settings[] = {
        {"BasicLoName", c128rom_load_basic_lo},
        {"BasicHiName", c128rom_load_basic_hi},
    };
    for (const RomFileSetting &setting : basic_settings) {
        if (setting_name(setting.name, &name) < 0) {
            return -1;
        }
        if (setting.load(name) < 0) {
            result = -1;
        }
    }

    for (const NationalSetting &setting : chargen_settings) {
        if (setting_name(setting.name, &name) < 0) {
            return -1;
        }
        // The character ROM is looked up through the type, so the Italian type makes
        // "ChargenFRName" the required one here.
        int required = setting.index == c128rom_chargen_of_type(machine_type);
        if (load_chargen(setting.index, name, !required) < 0 && required) {
            result = -1;
        }
    }
    c128rom_select_chargen();

    static const RomFileSetting c64_settings[] = {
        {"Kernal64Name", c128rom_load_kernal64},
        {"Basic64Name", c128rom_load_basic64},
    };
    for (const RomFileSetting &setting : c64_settings) {
        if (setting_name(setting.name, &name) < 0) {
            return -1;
        }
        if (setting.load(name) < 0) {
            result = -1;
        }
    }
    return result;
}

// A machine type whose KERNAL file or character ROM failed to load gets one
// more try at loading it, which names the file when it fails again.
static int images_of_type_loadable(int type)
{
    // Before the first load nothing can be judged, so each type is accepted; c128mem_load then
    // reports what is missing for the type chosen.
    if (!roms_loaded) {
        return 1;
    }
    const char *name;
    int kernal = c128rom_kernal_of_type(type);
    // Only an image marked as missing is loaded again. The retry leaves out the optional flag, so
    // another failure is logged as an error, and a success clears the mark.
    if (kernal_file_missing[kernal]
        && (setting_name(kernal_setting_of_type(kernal), &name) < 0 || load_kernal_file(kernal, name) < 0)) {
        return 0;
    }
    int chargen = c128rom_chargen_of_type(type);
    if (chargen_missing[chargen]
        && (setting_name(chargen_settings[chargen].name, &name) < 0 || load_chargen(chargen, name) < 0)) {
        return 0;
    }
    return 1;
}

// --- selection

int c128rom_select_kernal(void)
{
    if (!roms_loaded) {
        return 0;
    }
    // Takes the type from machine_type, not from a parameter, so the setter must store the new
    // value before it calls this.
    int type = machine_type;
    if (type < 0 || type >= C128_MACHINE_TYPES) {
        log_error(c128rom_log, "Unknown machine type %i.", type);
        return -1;
    }
    // The user's value is saved, the setting is held at 1 while the images are exchanged, and the
    // value is put back at the end. When it cannot be read, both writes are skipped. A new early
    // return between the two would leave the setting changed.
    int virtual_devices = 0;
    int have_virtual_devices = resources_get_int("VirtualDevices", &virtual_devices) == 0;
    if (have_virtual_devices) {
        resources_set_int("VirtualDevices", 1);
    }

    // One file holds three parts: the first 4 KB are the screen editor for $C000-$CFFF, the next 4
    // KB the Z80 BIOS, and from offset $2000 the 8 KB KERNAL for $E000-$FFFF.
    const uint8_t *file = c128rom_kernal_files[type];
    memcpy(c128mem_rom128 + 0xc000, file, 0x1000);
    memcpy(z80_bios_rom, file + 0x1000, 0x1000);
    memcpy(c128mem_kernal, file + 0x2000, C128MEM_KERNAL_SIZE);
    // takes the traps out of the old copy and puts them into the new one
    c128mem_kernal_changed();
    // Reads the KERNAL just copied, so it has to come after the memcpy. Its result only affects
    // the log.
    c128mem_check_kernal();

    if (have_virtual_devices) {
        resources_set_int("VirtualDevices", virtual_devices);
    }
    return 0;
}

int c128rom_select_chargen(void)
{
    if (!roms_loaded) {
        return 0;
    }
    // The cast turns a negative type into a very large number, so the single comparison below
    // rejects both ends of the range.
    unsigned int type = static_cast<unsigned int>(machine_type);
    if (type >= C128_MACHINE_TYPES) {
        log_error(c128rom_log, "Unknown machine type %i.", machine_type);
        return -1;
    }
    memcpy(c128mem_chargen, c128rom_chargens[chargen_of_type[type]], C128MEM_CHARGEN_SIZE);
    return 0;
}

// --- checks

static unsigned int sum16(const uint8_t *data, size_t size)
{
    // The sum of all bytes modulo 65536: 65535 plus a byte of 2 gives 1. The order of the bytes
    // does not matter, so swapped data goes unnoticed.
    unsigned int sum = 0;
    for (size_t i = 0; i < size; i++) {
        sum = (sum + data[i]) & 0xffff;
    }
    return sum;
}

int c128mem_check_kernal(void)
{
    unsigned int sum = sum16(c128mem_kernal, C128MEM_KERNAL_SIZE);
    // Address $FF80 is byte $1F80 of the KERNAL image and holds the revision number.
    int rev = c128mem_rom_read(0xff80);
    log_message(c128rom_log, "Kernal rev #%d.", rev);
    // The known sums apply to revision 1 only; other revisions are logged but not judged. A
    // mismatch never fails the load, so modified KERNALs can be used.
    if (rev == 1 && sum != 22098 && sum != 22353 && sum != 24139) {
        log_error(c128rom_log, "Warning: Kernal image may be corrupted. Sum: %u.", sum);
    }
    return 0;
}

int c128mem_check_basic(void)
{
    // Sums the low and the high half as one block starting at $4000.
    unsigned int sum = sum16(c128mem_rom128 + 0x4000, 2 * C128ROM_BASIC_HALF_SIZE);
    if (sum != 38592 && sum != 2496) {
        log_error(c128rom_log, "Warning: Unknown Basic image.  Sum: %u ($%04X).", sum, sum);
    }
    // The editor comes from the KERNAL file, so its sums are compared only when that KERNAL
    // reports revision 1.
    if (c128mem_rom_read(0xff80) == 1) {
        unsigned int editor_sum = sum16(c128mem_rom128 + 0xc000, 0x1000);
        if (editor_sum != 9364 && editor_sum != 9619 && editor_sum != 56682) {
            log_error(c128rom_log, "Warning: EDITOR image may be corrupted. Sum: %u.", editor_sum);
            log_error(c128rom_log, "Check your Basic ROM.");
        }
    }
    return 0;
}

// --- access

uint8_t c128mem_kernal_read(uint16_t address) { return c128mem_kernal[address & 0x1fff]; }

uint8_t c128mem_rom128_read(uint16_t address)
{
    // the image is indexed by the address itself and ends at $CFFF
    return address < C128MEM_ROM128_END ? c128mem_rom128[address] : 0;
}

uint8_t c128mem_kernal_trap_read(uint16_t address)
{
    // Only $E000-$FFFF belongs to the copy. Without this test the mask below would fold other
    // addresses onto it: $C123 would give the same byte as $E123.
    uint16_t area = address & 0xf000;
    if (area == 0xe000 || area == 0xf000) {
        return c128mem_kernal_trap[address & 0x1fff];
    }
    return 0;
}

// Changes the trap copy only, so a patched byte is seen when code runs from there, while
// c128mem_kernal_read still gives the loaded byte. Stores outside $E000-$FFFF are ignored.
void c128mem_kernal_trap_store(uint16_t address, uint8_t value)
{
    uint16_t area = address & 0xf000;
    if (area == 0xe000 || area == 0xf000) {
        c128mem_kernal_trap[address & 0x1fff] = value;
    }
}

uint8_t c128mem_rom_read(uint16_t address)
{
    // Chosen by 4 KB block. $0000-$0FFF is the Z80 BIOS, and blocks without a case, such as $1000
    // or $D000, read as 0.
    switch (address & 0xf000) {
    case 0x0000:
        return z80mem_bios_read(address);
    case 0x4000:
    case 0x5000:
    case 0x6000:
    case 0x7000:
    case 0x8000:
    case 0x9000:
    case 0xa000:
    case 0xb000:
        return c128mem_rom128[address];
    case 0xe000:
    case 0xf000:
        return c128mem_kernal[address & 0x1fff];
    default:
        return 0;
    }
}

// --- settings

enum {
    // These numbers index both rom_names and name_settings, so the rows of name_settings must keep
    // this order.
    NAME_CHARGEN_INT,
    NAME_CHARGEN_DE,
    NAME_CHARGEN_FR,
    NAME_CHARGEN_SE,
    NAME_KERNAL_INT,
    NAME_KERNAL_DE,
    NAME_KERNAL_FI,
    NAME_KERNAL_FR,
    NAME_KERNAL_IT,
    NAME_KERNAL_NO,
    NAME_KERNAL_SE,
    NAME_BASIC_LO,
    NAME_BASIC_HI,
    NAME_KERNAL64,
    NAME_BASIC64,
    NAME_COUNT,
};

// What a name change does after the load.
enum { FOLLOW_NONE, FOLLOW_CHARGEN, FOLLOW_KERNAL };

struct NameSetting {
    // The loader is called with the new name; follow then tells which select function must copy
    // the image into use. BASIC and the C64 ROMs need none, as their loaders write to the final
    // place.
    RomLoader load;
    int follow;
};

// Strings owned by this module: set_rom_name replaces them through str_set and
// c128rom_resources_shutdown frees them.
static char *rom_names[NAME_COUNT];

static const NameSetting name_settings[NAME_COUNT] = {
    {c128rom_load_chargen_int, FOLLOW_CHARGEN}, {c128rom_load_chargen_de, FOLLOW_CHARGEN},
    {c128rom_load_chargen_fr, FOLLOW_CHARGEN},  {c128rom_load_chargen_se, FOLLOW_CHARGEN},
    {c128rom_load_kernal_int, FOLLOW_KERNAL},   {c128rom_load_kernal_de, FOLLOW_KERNAL},
    {c128rom_load_kernal_fi, FOLLOW_KERNAL},    {c128rom_load_kernal_fr, FOLLOW_KERNAL},
    {c128rom_load_kernal_it, FOLLOW_KERNAL},    {c128rom_load_kernal_no, FOLLOW_KERNAL},
    {c128rom_load_kernal_se, FOLLOW_KERNAL},    {c128rom_load_basic_lo, FOLLOW_NONE},
    {c128rom_load_basic_hi, FOLLOW_NONE},       {c128rom_load_kernal64, FOLLOW_NONE},
    {c128rom_load_basic64, FOLLOW_NONE},
};

static int set_rom_name(const char *value, void *param)
{
    // The setting's parameter is the index itself carried in a pointer, as ROM_NAME_ROW packs it,
    // not an address to follow.
    int which = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (which < 0 || which >= NAME_COUNT) {
        return -1;
    }
    // A null value is stored as an empty name, which the loaders accept as "no image wanted".
    if (str_set(&rom_names[which], value ? value : "") < 0) {
        return 0; // the same name: nothing to load
    }
    const NameSetting &setting = name_settings[which];
    // Before the first c128mem_load this returns 0 without reading a file, so setting a name then
    // only stores it.
    if (setting.load(rom_names[which]) < 0) {
        return -1;
    }
    // The select copies the image of the current machine type, whichever national file was just
    // loaded.
    if (setting.follow == FOLLOW_CHARGEN) {
        return c128rom_select_chargen() < 0 ? -1 : 0;
    }
    if (setting.follow == FOLLOW_KERNAL) {
        return c128rom_select_kernal() < 0 ? -1 : 0;
    }
    return 0;
}

int c128rom_set_machine_type(int value, void *param)
{
    (void)param;
    if (value < 0 || value >= C128_MACHINE_TYPES) {
        return -1;
    }
    // a type whose images are missing is refused; the current one stays
    if (!images_of_type_loadable(value)) {
        return -1;
    }
    // Stored before the two selects because both read the type from this variable.
    machine_type = value;
    // The type doubles as a flag here: 0 turns the following of the CAPS key off, any other type
    // turns it on.
    c128mem_set_chargen_follows_caps(value);
    int result = 0;
    // The character ROM is selected even when the KERNAL step fails; either failure makes the
    // result -1.
    if (c128rom_select_kernal() < 0) {
        result = -1;
    }
    if (c128rom_select_chargen() < 0) {
        result = -1;
    }
    return result;
}

// Builds a row whose storage and setter parameter use the same index, so a name cannot end up in
// one slot while another slot's loader runs. The cast through intptr_t brings the index to pointer
// width first.
#define ROM_NAME_ROW(setting, factory, which)                                                                        \
    {setting, factory, RES_EVENT_NONE, nullptr, &rom_names[which], set_rom_name,                                     \
     reinterpret_cast<void *>(static_cast<intptr_t>(which))}

static const ResourceStringDecl rom_resources_string[] = {
    ROM_NAME_ROW("ChargenIntName", "chargen", NAME_CHARGEN_INT),
    ROM_NAME_ROW("ChargenDEName", "chargde", NAME_CHARGEN_DE),
    ROM_NAME_ROW("ChargenFRName", "chargfr", NAME_CHARGEN_FR),
    ROM_NAME_ROW("ChargenSEName", "chargse", NAME_CHARGEN_SE),
    ROM_NAME_ROW("KernalIntName", "kernal", NAME_KERNAL_INT),
    ROM_NAME_ROW("KernalDEName", "kernalde", NAME_KERNAL_DE),
    ROM_NAME_ROW("KernalFIName", "kernalfi", NAME_KERNAL_FI),
    ROM_NAME_ROW("KernalFRName", "kernalfr", NAME_KERNAL_FR),
    ROM_NAME_ROW("KernalITName", "kernalit", NAME_KERNAL_IT),
    ROM_NAME_ROW("KernalNOName", "kernalno", NAME_KERNAL_NO),
    ROM_NAME_ROW("KernalSEName", "kernalse", NAME_KERNAL_SE),
    ROM_NAME_ROW("BasicLoName", "basiclo", NAME_BASIC_LO),
    ROM_NAME_ROW("BasicHiName", "basichi", NAME_BASIC_HI),
    ROM_NAME_ROW("Kernal64Name", "kernal64", NAME_KERNAL64),
    ROM_NAME_ROW("Basic64Name", "basic64", NAME_BASIC64),
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

#undef ROM_NAME_ROW

// The setting writes through c128rom_set_machine_type, which may refuse a value and keep the old
// one.
static const ResourceIntDecl rom_resources_int[] = {
    {"MachineType", C128_MACHINE_INT, RES_EVENT_SAME, 0, &machine_type, c128rom_set_machine_type, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int c128rom_resources_register_names(void) { return resources_register_string(rom_resources_string); }

int c128rom_resources_register_type(void) { return resources_register_int(rom_resources_int); }

int c128rom_resources_register(void)
{
    // The type is registered only when the names were; the first failure gives -1.
    return c128rom_resources_register_names() < 0 ? -1 : c128rom_resources_register_type();
}

void c128rom_resources_shutdown(void)
{
    // A reference to the array element, so that the null assigned below reaches rom_names and no
    // freed pointer stays behind.
    for (char *&name : rom_names) {
        mem_free(name);
        name = nullptr;
    }
}

// Each option takes one argument and assigns it to the named setting, so a name from the command
// line takes the same path through set_rom_name as any other.
#define ROM_NAME_OPTION(option, setting, text)                                                                       \
    {option, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, setting, 0, TEXT_NAME_PARAM, text}

static const CmdlineOption rom_cmdline_options[] = {
    ROM_NAME_OPTION("-kernal", "KernalIntName", TEXT_SPECIFY_INT_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalde", "KernalDEName", TEXT_SPECIFY_DE_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalfi", "KernalFIName", TEXT_SPECIFY_FI_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalfr", "KernalFRName", TEXT_SPECIFY_FR_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalit", "KernalITName", TEXT_SPECIFY_IT_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalno", "KernalNOName", TEXT_SPECIFY_NO_KERNAL_NAME),
    ROM_NAME_OPTION("-kernalse", "KernalSEName", TEXT_SPECIFY_SE_KERNAL_NAME),
    ROM_NAME_OPTION("-basiclo", "BasicLoName", TEXT_SPECIFY_BASIC_LO_NAME),
    ROM_NAME_OPTION("-basichi", "BasicHiName", TEXT_SPECIFY_BASIC_HI_NAME),
    ROM_NAME_OPTION("-chargen", "ChargenIntName", TEXT_SPECIFY_INT_CHARGEN_NAME),
    ROM_NAME_OPTION("-chargde", "ChargenDEName", TEXT_SPECIFY_DE_CHARGEN_NAME),
    ROM_NAME_OPTION("-chargfr", "ChargenFRName", TEXT_SPECIFY_FR_CHARGEN_NAME),
    ROM_NAME_OPTION("-chargse", "ChargenSEName", TEXT_SPECIFY_SE_CHARGEN_NAME),
    ROM_NAME_OPTION("-kernal64", "Kernal64Name", TEXT_SPECIFY_C64_KERNAL_NAME),
    ROM_NAME_OPTION("-basic64", "Basic64Name", TEXT_SPECIFY_C64_BASIC_NAME),
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

#undef ROM_NAME_OPTION

int c128rom_cmdline_options_register(void) { return cmdline_register_options(rom_cmdline_options); }
