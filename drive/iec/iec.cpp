/*
 * The serial-bus drive family: the machine's family hooks, the family's
 * settings and options, and its DOS ROMs.
 *
 * --- ROMs       loading, checksum, copying into the units
 * --- settings   idle method, RAM expansions, ROM names
 * --- hooks      init, contexts, reset, map, snapshot, bus defaults
 */
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate-texts.h"
#include "drive/chips/via.h"
#include "drive/chips/wd1770.h"
#include "drive/drive-common.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/iec/cia1571d.h"
#include "drive/iec/cia1581d.h"
#include "drive/iec/iec.h"
#include "machine/cia.h"
#include "serial/iecbus.h"

// --- ROMs

namespace {

// Holds one ROM image per serial-bus drive model in a shared table and copies it into the units of
// that model, so that a unit can have its own copy patched by the idle trap while the table stays
// as loaded. The settings callbacks receive a unit number or a table row packed into their pointer
// parameter, and act at once on units that are already set up. The hooks create, reset, save and
// free the chips of a unit. All units carry the chips of all models, and the drive type decides
// which are reset and which disabled. iec_drive_setup_context has to come before iec_drive_init,
// and a null via1d1541 marks a unit without chips.
struct IecRom {
    int type;
    const char *setting;
    const char *factory;
    const char *romset_setting;
    // The smallest file accepted; the largest is 0x8000 for every model.
    int min_size;
    const char *model;
    // Filled from the end: a 16K file occupies 0x4000-0x7FFF, so a DOS address in $C000-$FFFF has
    // the same offset for both sizes.
    uint8_t image[0x8000];
    int loaded;
    // Bytes in the file, 0 while nothing is loaded. It decides between the mirrored and the full
    // copy.
    int size;
    // Owned by the table; iec_drive_resources_shutdown frees it.
    char *name;
    int romset_flag;
};

} // namespace

// The 1541 has to stay in row 0, because the checksum functions use roms[0] directly. The row
// number is also the parameter of the name and romset callbacks, which index the table with it
// unchecked.
static IecRom roms[] = {
    {DRIVE_TYPE_1541, "DosName1541", "dos1541", "RomsetDosName1541", 0x4000, "1541", {}, 0, 0, nullptr, 0},
    {DRIVE_TYPE_1541II, "DosName1541ii", "d1541II", "RomsetDosName1541ii", 0x4000, "1541-II", {}, 0, 0, nullptr, 0},
    {DRIVE_TYPE_1570, "DosName1570", "dos1570", "RomsetDosName1570", 0x8000, "1570", {}, 0, 0, nullptr, 0},
    {DRIVE_TYPE_1571, "DosName1571", "dos1571", "RomsetDosName1571", 0x8000, "1571", {}, 0, 0, nullptr, 0},
    {DRIVE_TYPE_1581, "DosName1581", "dos1581", "RomsetDosName1581", 0x8000, "1581", {}, 0, 0, nullptr, 0},
};

// Plain sum of the bytes of the known 1541 ROM; another sum only gives a warning.
static constexpr unsigned long ROM_1541_SUM = 1988651;

static LogChannel rom_log = LOG_CHANNEL_NONE;

// Null for a type without a row, DRIVE_TYPE_1573 among them, so callers have to test the result.
static IecRom *rom_of_type(int type)
{
    for (IecRom &rom : roms) {
        if (rom.type == type) {
            return &rom;
        }
    }
    return nullptr;
}

static void checksum_1541(void)
{
    const IecRom &rom = roms[0];
    unsigned long sum = 0;
    // Starts at the first byte of the file: 0x4000 for a 16K image, 0 for a 32K one.
    for (int i = 0x8000 - rom.size; i < 0x8000; i++) {
        sum += rom.image[i];
    }
    if (sum != ROM_1541_SUM) {
        log_warning(rom_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
    }
}

// Fills the unit's whole 32K ROM and so overwrites any idle trap bytes in it. A caller that needs
// the trap has to patch again afterwards.
static void copy_rom(DriveContext *context, const IecRom &rom)
{
    uint8_t *dest = context->drive->rom;
    // A 16K DOS appears twice, at $8000 and at $C000. A 1541 with a larger image takes the
    // straight copy below, like the other models.
    if ((rom.type == DRIVE_TYPE_1541 || rom.type == DRIVE_TYPE_1541II) && rom.size <= 0x4000) {
        memcpy(dest, rom.image + 0x4000, 0x4000);
        memcpy(dest + 0x4000, rom.image + 0x4000, 0x4000);
    } else {
        memcpy(dest, rom.image, 0x8000);
    }
}

// Refreshes one unit from the table without reading a file. A type that has no row leaves the
// unit's ROM alone.
void iec_drive_rom_setup_image(unsigned int unit)
{
    if (!drive_init_was_called || unit >= DRIVE_NUM || !drive_context[unit]) {
        return;
    }
    DriveContext *context = drive_context[unit];
    const IecRom *rom = rom_of_type(context->type);
    if (rom) {
        copy_rom(context, *rom);
    }
}

// Reads the file into the table, then refreshes the units of that model. Returns -1 only when the
// file could not be loaded; a call that comes too early counts as success.
static int load_rom(IecRom &rom)
{
    // Names set before loading is allowed are only stored; iec_drive_rom_load reads the files
    // later.
    if (!drive_rom_load_ok) {
        return 0;
    }
    int size = sysfile_load(rom.name, rom.image, rom.min_size, 0x8000);
    if (size < 0) {
        // one line per ROM in the log; drive_rom_load_images names them all
        // in one line for the terminal
        log_detail(rom_log, LOG_LEVEL_ERROR, "%s ROM image not found.  Hardware-level %s emulation is not available.",
                   rom.model, rom.model);
        drive_rom_note_missing(rom.model);
        // Clearing loaded makes iec_drive_rom_check_loaded refuse the model. Units of this type
        // keep the ROM copy they have, since the loop below is not reached.
        rom.loaded = 0;
        rom.size = 0;
        return -1;
    }
    rom.loaded = 1;
    rom.size = size;
    if (rom.type == DRIVE_TYPE_1541) {
        checksum_1541();
    }
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (drive_init_was_called && context && context->type == rom.type) {
            // The order matters: the copy brings back the plain DOS bytes, so the idle patch has
            // to follow it.
            copy_rom(context, rom);
            drive_rom_idle_trap_patch(context->drive);
        }
    }
    return 0;
}

void iec_drive_rom_load(void)
{
    if (rom_log == LOG_CHANNEL_NONE) {
        rom_log = log_open("IECDriveROM");
    }
    // Results are ignored on purpose of the loop: one missing ROM does not keep the others from
    // loading.
    for (IecRom &rom : roms) {
        load_rom(rom);
    }
}

// Reads the table, not a unit's copy, so idle trap bytes never show up here. On -1 the caller's
// byte is left unchanged.
int iec_drive_rom_read(int type, uint16_t address, uint8_t *data)
{
    const IecRom *rom = rom_of_type(type);
    if (!rom) {
        return -1;
    }
    // Both forms reach the same offset for the DOS: $EAE4 gives 0x4000 + 0x2AE4 = 0x6AE4 here and
    // 0x6AE4 with the 32K mask. For a 16K image, $AAE4 gives that offset too.
    if ((type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II) && rom->size <= 0x4000) {
        *data = rom->image[0x4000 + (address & 0x3fff)];
    } else {
        *data = rom->image[address & 0x7fff];
    }
    return 0;
}

// Returns 0 when a drive type may be selected and -1 when not. No drive at all is always allowed.
int iec_drive_rom_check_loaded(int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    // This value asks whether at least one model of the family has its ROM.
    if (type == 9999) {
        if (!drive_init_was_called && !drive_rom_load_ok) {
            return 0;
        }
        for (const IecRom &rom : roms) {
            if (rom.loaded) {
                return 0;
            }
        }
        return -1;
    }
    const IecRom *rom = rom_of_type(type);
    // A type outside the table fails even before loading, unlike the known ones.
    if (!rom) {
        return -1;
    }
    // before the ROMs were loaded (the settings file is read first) every
    // known type passes; once a load was tried, also one that failed
    if (!drive_init_was_called && !drive_rom_load_ok) {
        return 0;
    }
    return rom->loaded ? 0 : -1;
}

void iec_drive_rom_do_checksum(unsigned int unit)
{
    if (unit < DRIVE_NUM && drive_context[unit] && drive_context[unit]->type == DRIVE_TYPE_1541 && roms[0].loaded) {
        checksum_1541();
    }
}

// --- settings

static int set_rom_name(const char *value, void *param)
{
    IecRom &rom = roms[reinterpret_cast<intptr_t>(param)];
    // A negative result ends the call as a success, without loading the file.
    if (str_set(&rom.name, value) < 0) {
        return 0;
    }
    // the name is kept either way; a missing file is logged and leaves the
    // model without a ROM, which the type check then refuses
    load_rom(rom);
    return 0;
}

static int set_romset_flag(int value, void *param)
{
    roms[reinterpret_cast<intptr_t>(param)].romset_flag = value;
    return 0;
}

// The parameter is the unit number itself, 0 to DRIVE_NUM - 1, and not an address. Null for a
// number out of range or a unit without a context.
static DriveContext *unit_context(void *param)
{
    intptr_t unit = reinterpret_cast<intptr_t>(param);
    return (unit >= 0 && unit < DRIVE_NUM) ? drive_context[unit] : nullptr;
}

// The unit's ROM array begins at $8000, so $EC9B is index 0x6C9B. Only save slots 0 and 4 to 7 are
// used here.
static void restore_idle_bytes(DriveState *drive)
{
    uint8_t *rom = drive->rom;
    rom[0xec9b - 0x8000] = drive->rom_idle_save[0];
    rom[0xeae4 - 0x8000] = drive->rom_idle_save[4];
    rom[0xeae5 - 0x8000] = drive->rom_idle_save[5];
    rom[0xeae8 - 0x8000] = drive->rom_idle_save[6];
    rom[0xeae9 - 0x8000] = drive->rom_idle_save[7];
}

// Accepts 0 to 2 and stores the value for any type, but touches the ROM only on the 1541 and
// 1541-II. Method 2 is the one that works through patched ROM bytes.
static int set_idling_method(int value, void *param)
{
    DriveContext *context = unit_context(param);
    if (!context || value < 0 || value > 2) {
        return -1;
    }
    DriveState *drive = context->drive;
    const int old = drive->idling_method;
    drive->idling_method = value;
    if (drive_init_was_called && (context->type == DRIVE_TYPE_1541 || context->type == DRIVE_TYPE_1541II)) {
        if (value == 2) {
            // The new method is already stored at this point, as the patch function gets nothing
            // but the drive state.
            drive_rom_idle_trap_patch(drive);
        } else if (old == 2 || drive->rom[0xec9b - 0x8000] == 0x00) {
            restore_idle_bytes(drive);
        }
    }
    return 0;
}

// The callback parameter carries the unit, so the expansion has to come from N: 0 for $2000 up to
// 4 for $A000. This order matches the indexes used by the memory map.
template <int N> static int set_ram(int value, void *param)
{
    DriveContext *context = unit_context(param);
    if (!context) {
        return -1;
    }
    int *flags[5] = {&context->drive->drive_ram2_enabled, &context->drive->drive_ram4_enabled,
                     &context->drive->drive_ram6_enabled, &context->drive->drive_ram8_enabled,
                     &context->drive->drive_ramA_enabled};
    *flags[N] = value ? 1 : 0;
    // A unit that is already set up gets its new map at once, and the CPU's bank base is set after
    // it, once the new map is in place. Otherwise only the flag is kept.
    if (context->type != DRIVE_TYPE_NONE && context->cpu && context->cpu->alarm_context) {
        drivemem_init(context, context->type);
        drivecpu_set_bank_base(context);
    }
    return 0;
}

// Setting names by unit: slot 0 is the idle method, slots 1 to 5 the RAM expansions.
static char *unit_names[DRIVE_NUM][6];
// Slot 0 is the idle option; each expansion i then has its enabling option at 1 + 2i and its
// disabling one at 2 + 2i.
static char *option_names[DRIVE_NUM][11];

static const char *const ram_settings[5] = {"Drive%iRAM2000", "Drive%iRAM4000", "Drive%iRAM6000", "Drive%iRAM8000",
                                            "Drive%iRAMA000"};
static const ResourceSetIntFn ram_setters[5] = {set_ram<0>, set_ram<1>, set_ram<2>, set_ram<3>, set_ram<4>};

// Formats a name on first use and keeps it, so the settings and the command line options share one
// string. Unit 0, slot 1 gives "Drive8RAM2000". The strings live until
// iec_drive_resources_shutdown.
static const char *unit_name(int unit, int slot)
{
    if (!unit_names[unit][slot]) {
        unit_names[unit][slot] = str_format(slot == 0 ? "Drive%iIdleMethod" : ram_settings[slot - 1], unit + 8);
    }
    return unit_names[unit][slot];
}

// Needs the contexts of all units, because the settings are registered with pointers into their
// drive states; a missing one ends it with -1.
int iec_drive_resources_init(void)
{
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        DriveContext *context = drive_context[unit];
        if (!context) {
            return -1;
        }
        void *param = reinterpret_cast<void *>(static_cast<intptr_t>(unit));
        DriveState *d = context->drive;
        int *flags[5] = {&d->drive_ram2_enabled, &d->drive_ram4_enabled, &d->drive_ram6_enabled,
                         &d->drive_ram8_enabled, &d->drive_ramA_enabled};
        // Six settings and a zeroed row that ends the list.
        ResourceIntDecl rows[7] = {};
        rows[0] = {unit_name(unit, 0), 2, 1, 0, &d->idling_method, set_idling_method, param};
        for (int i = 0; i < 5; i++) {
            rows[1 + i] = {unit_name(unit, 1 + i), 0, 1, 0, flags[i], ram_setters[i], param};
        }
        if (resources_register_int(rows) < 0) {
            return -1;
        }
    }
    for (intptr_t i = 0; i < static_cast<intptr_t>(sizeof roms / sizeof roms[0]); i++) {
        // Here the parameter is the table row, not the unit, as set_rom_name and set_romset_flag
        // expect.
        const ResourceStringDecl names[] = {
            {roms[i].setting, roms[i].factory, 0, nullptr, &roms[i].name, set_rom_name, reinterpret_cast<void *>(i)},
            {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        };
        const ResourceIntDecl flags[] = {
            {roms[i].romset_setting, 0, 0, 0, &roms[i].romset_flag, set_romset_flag, reinterpret_cast<void *>(i)},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        if (resources_register_string(names) < 0 || resources_register_int(flags) < 0) {
            return -1;
        }
    }
    return 0;
}

void iec_drive_resources_shutdown(void)
{
    for (IecRom &rom : roms) {
        mem_free(rom.name);
        // Cleared so that no freed name stays in the static table.
        rom.name = nullptr;
    }
    drive_free_names(unit_names);
    drive_free_names(option_names);
}

int iec_drive_cmdline_options_init(void)
{
    static const char *const ram_options[5] = {"2000", "4000", "6000", "8000", "a000"};
    static const int enable_texts[5] = {TEXT_ENABLE_DRIVE_RAM_2000, TEXT_ENABLE_DRIVE_RAM_4000,
                                        TEXT_ENABLE_DRIVE_RAM_6000, TEXT_ENABLE_DRIVE_RAM_8000,
                                        TEXT_ENABLE_DRIVE_RAM_A000};
    static const int disable_texts[5] = {TEXT_DISABLE_DRIVE_RAM_2000, TEXT_DISABLE_DRIVE_RAM_4000,
                                         TEXT_DISABLE_DRIVE_RAM_6000, TEXT_DISABLE_DRIVE_RAM_8000,
                                         TEXT_DISABLE_DRIVE_RAM_A000};
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        // Eleven options and a zeroed row that ends the list.
        CmdlineOption rows[12] = {};
        // Slot 0 stands for all eleven names of the unit: they are made together, so a second call
        // formats none of them again.
        if (!option_names[unit][0]) {
            option_names[unit][0] = str_format("-drive%iidle", unit + 8);
            for (int i = 0; i < 5; i++) {
                // For i = 1 on unit 0 this gives "-drive8ram4000" in slot 3 and "+drive8ram4000"
                // in slot 4.
                option_names[unit][1 + 2 * i] = str_format("-drive%iram%s", unit + 8, ram_options[i]);
                option_names[unit][2 + 2 * i] = str_format("+drive%iram%s", unit + 8, ram_options[i]);
            }
        }
        rows[0] = {option_names[unit][0], CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, unit_name(unit, 0), 0,
                   TEXT_METHOD_PARAM, TEXT_SET_DRIVE_IDLE_METHOD};
        for (int i = 0; i < 5; i++) {
            rows[1 + 2 * i] = {option_names[unit][1 + 2 * i], CMDLINE_SET_RESOURCE, 0, nullptr, nullptr,
                               unit_name(unit, 1 + i), resource_value_int(1), 0, enable_texts[i]};
            rows[2 + 2 * i] = {option_names[unit][2 + 2 * i], CMDLINE_SET_RESOURCE, 0, nullptr, nullptr,
                               unit_name(unit, 1 + i), resource_value_int(0), 0, disable_texts[i]};
        }
        if (cmdline_register_options(rows) < 0) {
            return -1;
        }
    }
    static const CmdlineOption dos[] = {
        {"-dos1541", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1541", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1541_DOS_ROM},
        {"-dos1541II", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1541II", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1541II_DOS_ROM},
        {"-dos1570", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1570", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1570_DOS_ROM},
        {"-dos1571", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1571", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1571_DOS_ROM},
        {"-dos1581", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1581", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1581_DOS_ROM},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    return cmdline_register_options(dos);
}

// --- hooks

void iec_drive_init(DriveContext *drive)
{
    // one channel for all units, opened with the first
    if (rom_log == LOG_CHANNEL_NONE || (drive && drive->unit == 0)) {
        rom_log = log_open("IECDriveROM");
    }
    // Without chips or an alarm context the call only sees to the log channel, which makes a null
    // drive acceptable.
    if (drive && drive->via1d1541 && drive->cpu && drive->cpu->alarm_context) {
        iec_drive_via1_init(drive);
        iec_drive_cia1571_init(drive);
        iec_drive_cia1581_init(drive);
        wd1770_init(drive);
    }
}

// Creates the chips but does not start them; iec_drive_init does that. They are made for every
// unit whatever its type, so a later change of type needs no new ones.
void iec_drive_setup_context(DriveContext *drive)
{
    if (drive && drive->drive && drive->cpu) {
        iec_drive_via1_setup_context(drive);
        iec_drive_cia1571_setup_context(drive);
        iec_drive_cia1581_setup_context(drive);
    }
}

void iec_drive_shutdown(DriveContext *drive)
{
    if (!drive) {
        return;
    }
    via_shutdown(drive->via1d1541);
    // The null pointer also tells the reset, init and snapshot hooks that this unit has no chips
    // left.
    drive->via1d1541 = nullptr;
    cia_shutdown(drive->cia1571);
    drive->cia1571 = nullptr;
    cia_shutdown(drive->cia1581);
    drive->cia1581 = nullptr;
}

// Used for both reset and snapshots, so a model added here gets its CIA reset, saved and restored
// alike.
static bool has_cia1571(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573;
}

// Brings the chips in line with the current type: those the model has are reset, the others
// disabled. After a 1571 becomes a 1581, VIA1 and the first CIA go quiet and the second CIA is
// reset.
void iec_drive_reset(DriveContext *drive)
{
    if (!drive || !drive->via1d1541) {
        return;
    }
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
        via_reset(drive->via1d1541);
        break;
    default:
        via_disable(drive->via1d1541);
        break;
    }
    if (drive->cia1571) {
        if (has_cia1571(drive->type)) {
            cia_reset(drive->cia1571);
        } else {
            cia_disable(drive->cia1571);
        }
    }
    if (drive->cia1581) {
        if (drive->type == DRIVE_TYPE_1581) {
            cia_reset(drive->cia1581);
        } else {
            cia_disable(drive->cia1581);
        }
    }
    // Called for all types, also those that do not map this controller.
    wd1770_reset(drive);
}

void iec_drive_mem_init(DriveContext *drive, int type)
{
    // iec_drive_mem_map uses these pointers without testing them.
    if (drive && drive->cpu_memory && drive->drive) {
        iec_drive_mem_map(drive, type);
    }
}

void iec_drive_idling_method(unsigned int unit)
{
    if (unit >= DRIVE_NUM || !drive_context[unit] || !drive_context[unit]->drive) {
        return;
    }
    // Sets the unit's idle method to the value it already has, by way of the setting whose setter
    // is set_idling_method. Unit 0 is "Drive8IdleMethod".
    resources_set_int_fmt("Drive%iIdleMethod", drive_context[unit]->drive->idling_method, static_cast<int>(unit) + 8);
}

// The 1581's index pulse.
void iec_drive_vsync_hook(void) { wd1770_vsync_hook(); }

// The same types whose VIA1 iec_drive_reset resets; the two lists have to stay in step.
static bool has_via1(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || has_cia1571(type);
}

// VIA1 of the 1541 family, the 1570/1571's CIA, the 1581's CIA.
int iec_drive_snapshot_write(DriveContext *drive, Snapshot *s)
{
    // A unit without chips writes nothing and still counts as a success.
    if (!drive || !drive->via1d1541) {
        return 0;
    }
    if (has_via1(drive->type) && via_snapshot_write_module(drive->via1d1541, s) < 0) {
        return -1;
    }
    if (has_cia1571(drive->type) && cia_snapshot_write_module(drive->cia1571, s) < 0) {
        return -1;
    }
    if (drive->type == DRIVE_TYPE_1581 && cia_snapshot_write_module(drive->cia1581, s) < 0) {
        return -1;
    }
    return 0;
}

// Picks the modules by the same type tests as the write, so drive->type must already be the type
// that was saved. A failure returns at once and leaves the chips read before it in their new
// state.
int iec_drive_snapshot_read(DriveContext *drive, Snapshot *s)
{
    if (!drive || !drive->via1d1541) {
        return 0;
    }
    if (has_via1(drive->type) && via_snapshot_read_module(drive->via1d1541, s) < 0) {
        return -1;
    }
    if (has_cia1571(drive->type) && cia_snapshot_read_module(drive->cia1571, s) < 0) {
        return -1;
    }
    if (drive->type == DRIVE_TYPE_1581 && cia_snapshot_read_module(drive->cia1581, s) < 0) {
        return -1;
    }
    return 0;
}

// The 1581's controller takes D81 images; the GCR drives take theirs in
// drive_image_attach.
int iec_drive_image_attach(DiskImage *image, unsigned int unit) { return wd1770_attach_image(image, unit); }

int iec_drive_image_detach(DiskImage *image, unsigned int unit) { return wd1770_detach_image(image, unit); }

void iec_drive_port_default(DriveContext *drive)
{
    if (!drive) {
        return;
    }
    IecBusState *bus = iec_get_bus_state();
    // Units 0 to 3 use bus entries 8 to 11; the mask keeps the index in that range.
    const unsigned int unit = 8 + static_cast<unsigned int>(drive->unit & 3);
    // All ones means no line is held: the bus state is the AND of all drives' entries, so 0xff
    // does not change it. The combined ports are not computed again here.
    bus->drive_bus[unit] = 0xff;
    bus->drive_data[unit] = 0xff;
}
