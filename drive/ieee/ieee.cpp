/*
 * The IEEE-488 drive family: the machine's family hooks, the DOS ROM
 * settings and options, and the five ROM images (2031, 2040, 3040, 4040,
 * and 1001 for the 1001, 8050 and 8250).
 *
 * --- ROMs       loading, copying into the units, reading for the monitor
 * --- settings   ROM names and ROM set flags, options
 * --- hooks      contexts, init, reset, map, snapshot, images, ATN
 */
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate-texts.h"
#include "drive/chips/riot.h"
#include "drive/chips/via.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/ieee/fdc.h"
#include "drive/ieee/ieee.h"
#include "drive/ieee/ieee488.h"

// --- ROMs

namespace {

struct IeeeRom {
    const char *model;   // in the error text
    const char *setting;
    const char *factory;
    const char *romset_setting;
    int size;
    uint16_t window;     // the CPU address of the image's first byte
    uint8_t image[0x4000];
    int loaded;
    char *name;
    int romset_flag;
};

} // namespace

enum { ROM_2031, ROM_2040, ROM_3040, ROM_4040, ROM_1001, ROMS };

static IeeeRom roms[ROMS] = {
    {"2031", "DosName2031", "dos2031", "RomsetDosName2031", 0x4000, 0xc000, {}, 0, nullptr, 0},
    {"2040", "DosName2040", "dos2040", "RomsetDosName2040", 0x2000, 0xe000, {}, 0, nullptr, 0},
    {"3040", "DosName3040", "dos3040", "RomsetDosName3040", 0x3000, 0xd000, {}, 0, nullptr, 0},
    {"4040", "DosName4040", "dos4040", "RomsetDosName4040", 0x3000, 0xd000, {}, 0, nullptr, 0},
    {"1001", "DosName1001", "dos1001", "RomsetDosName1001", 0x4000, 0xc000, {}, 0, nullptr, 0},
};

static LogChannel rom_log = LOG_CHANNEL_NONE;

static IeeeRom *rom_of_type(int type)
{
    switch (type) {
    case DRIVE_TYPE_2031:
        return &roms[ROM_2031];
    case DRIVE_TYPE_2040:
        return &roms[ROM_2040];
    case DRIVE_TYPE_3040:
        return &roms[ROM_3040];
    case DRIVE_TYPE_4040:
        return &roms[ROM_4040];
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return &roms[ROM_1001];
    default:
        return nullptr;
    }
}

// The DriveState's rom holds $8000-$FFFF.
static void copy_rom(DriveContext *context, const IeeeRom &rom)
{
    memcpy(context->drive->rom + (rom.window - 0x8000), rom.image, static_cast<size_t>(rom.size));
}

void ieee_drive_rom_setup_image(unsigned int unit)
{
    if (!drive_init_was_called || unit >= DRIVE_NUM || !drive_context[unit] || !drive_context[unit]->drive) {
        return;
    }
    DriveContext *context = drive_context[unit];
    const IeeeRom *rom = rom_of_type(context->type);
    if (rom) {
        copy_rom(context, *rom);
    }
}

static int load_rom(IeeeRom &rom)
{
    if (!drive_rom_load_ok) {
        return 0;
    }
    if (rom_log == LOG_CHANNEL_NONE) {
        rom_log = log_open("IEEEDriveROM");
    }
    if (sysfile_load(rom.name, rom.image, rom.size, rom.size) < 0) {
        // one line per ROM in the log; drive_rom_load_images names them all
        // in one line for the terminal
        if (&rom == &roms[ROM_1001]) {
            log_detail(rom_log, LOG_LEVEL_ERROR,
                       "1001 ROM image not found.  Hardware-level 1001/8050/8250 emulation is not available.");
            drive_rom_note_missing("1001/8050/8250");
        } else {
            log_detail(rom_log, LOG_LEVEL_ERROR,
                       "%s ROM image not found.  Hardware-level %s emulation is not available.", rom.model,
                       rom.model);
            drive_rom_note_missing(rom.model);
        }
        return -1;
    }
    rom.loaded = 1;
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (drive_init_was_called && context && context->drive && rom_of_type(context->type) == &rom) {
            copy_rom(context, rom);
        }
    }
    return 0;
}

void ieee_drive_rom_load(void)
{
    for (IeeeRom &rom : roms) {
        load_rom(rom);
    }
}

int ieee_drive_rom_read(int type, uint16_t address, uint8_t *data)
{
    const IeeeRom *rom = rom_of_type(type);
    // an address below the type's window has no ROM byte (it would index
    // in front of the image)
    if (!rom || !data || address < rom->window) {
        return -1;
    }
    *data = rom->image[(address - rom->window) % rom->size];
    return 0;
}

int ieee_drive_rom_check_loaded(int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (type == 9999) {
        for (const IeeeRom &rom : roms) {
            if (rom.loaded) {
                return 0;
            }
        }
        // asked by the drive init right after loading (before it counts as
        // done): "none loaded" must be told then, or a machine without any
        // DOS ROM would hand its disk units to drives that cannot run
        return (drive_init_was_called || drive_rom_load_ok) ? -1 : 0;
    }
    const IeeeRom *rom = rom_of_type(type);
    if (!rom) {
        return -1;
    }
    if (rom->loaded) {
        return 0;
    }
    return (drive_init_was_called || drive_rom_load_ok) ? -1 : 0;
}

// --- settings

static int set_rom_name(const char *value, void *param)
{
    IeeeRom &rom = roms[reinterpret_cast<intptr_t>(param)];
    if (str_set(&rom.name, value) < 0) {
        return 0;
    }
    // as with the serial-bus drives, the name is kept and the setting
    // succeeds: a missing file is logged and leaves the model without a ROM,
    // which the type check then refuses (restoring the factory values must
    // not fail for a ROM that is simply not there)
    load_rom(rom);
    return 0;
}

static int set_romset_flag(int value, void *param)
{
    roms[reinterpret_cast<intptr_t>(param)].romset_flag = value;
    return 0;
}

int ieee_drive_resources_init(void)
{
    ResourceStringDecl names[ROMS + 1] = {};
    ResourceIntDecl flags[ROMS + 1] = {};
    for (intptr_t i = 0; i < ROMS; i++) {
        void *param = reinterpret_cast<void *>(i);
        names[i] = {roms[i].setting, roms[i].factory, 0, nullptr, &roms[i].name, set_rom_name, param};
        flags[i] = {roms[i].romset_setting, 0, 0, 0, &roms[i].romset_flag, set_romset_flag, param};
    }
    if (resources_register_string(names) < 0 || resources_register_int(flags) < 0) {
        return -1;
    }
    return 0;
}

void ieee_drive_resources_shutdown(void)
{
    for (IeeeRom &rom : roms) {
        mem_free(rom.name);
        rom.name = nullptr;
    }
}

int ieee_drive_cmdline_options_init(void)
{
    static const CmdlineOption options[] = {
        {"-dos2031", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName2031", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_2031_DOS_ROM},
        {"-dos2040", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName2040", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_2040_DOS_ROM},
        {"-dos3040", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName3040", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_3040_DOS_ROM},
        {"-dos4040", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName4040", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_4040_DOS_ROM},
        {"-dos1001", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1001", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1001_DOS_ROM},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    return cmdline_register_options(options);
}

// --- hooks

static bool has_chips(const DriveContext *drive)
{
    return drive && drive->drive && drive->cpu && drive->via1d2031 && drive->riot1 && drive->riot2;
}

void ieee_drive_setup_context(DriveContext *drive)
{
    if (!drive || !drive->drive || !drive->cpu || drive->riot2) {
        return;
    }
    drive->func = ieee488_drive_bus_ops(drive->unit);
    via1d2031_setup_context(drive);
    riot1_setup_context(drive);
    riot2_setup_context(drive);
}

void ieee_drive_init(DriveContext *drive)
{
    // one channel for all units, opened with the first
    if (rom_log == LOG_CHANNEL_NONE || (drive && drive->unit == 0)) {
        rom_log = log_open("IEEEDriveROM");
    }
    if (!has_chips(drive) || !drive->cpu->alarm_context || !drive->cpu_memory) {
        return;
    }
    via1d2031_init(drive);
    fdc_init(drive);
    riot1_init(drive);
    riot2_init(drive);
}

void ieee_drive_reset(DriveContext *drive)
{
    if (!has_chips(drive) || !drive->cpu->alarm_context) {
        return;
    }
    if (drive->type == DRIVE_TYPE_2031) {
        via_reset(drive->via1d2031);
    } else {
        via_disable(drive->via1d2031);
    }
    fdc_reset(drive->unit, drive->type);
    if (drive_check_ieee_controller(drive->type)) {
        riot_reset(drive->riot1);
        riot_reset(drive->riot2);
    } else {
        riot_disable(drive->riot1);
        riot_disable(drive->riot2);
    }
}

void ieee_drive_shutdown(DriveContext *drive)
{
    if (!drive) {
        return;
    }
    fdc_shutdown(drive->unit);
    via_shutdown(drive->via1d2031);
    riot_shutdown(drive->riot1);
    riot_shutdown(drive->riot2);
    drive->via1d2031 = nullptr;
    drive->riot1 = nullptr;
    drive->riot2 = nullptr;
    // the next drive init loads the ROMs afresh: a file missing then leaves
    // its type without a ROM
    for (IeeeRom &rom : roms) {
        rom.loaded = 0;
    }
}

void ieee_drive_mem_init(DriveContext *drive, int type)
{
    if (has_chips(drive) && drive->cpu_memory) {
        ieee_drive_mem_map(drive, type);
    }
}

int ieee_drive_snapshot_write(DriveContext *drive, Snapshot *s)
{
    if (!has_chips(drive)) {
        return 0;
    }
    if (drive->type == DRIVE_TYPE_2031) {
        return via_snapshot_write_module(drive->via1d2031, s) < 0 ? -1 : 0;
    }
    if (drive_check_ieee_controller(drive->type)) {
        if (riot_snapshot_write_module(drive->riot1, s) < 0 || riot_snapshot_write_module(drive->riot2, s) < 0
            || fdc_snapshot_write_module(s, drive->unit) < 0) {
            return -1;
        }
    }
    return 0;
}

int ieee_drive_snapshot_read(DriveContext *drive, Snapshot *s)
{
    if (!has_chips(drive)) {
        return 0;
    }
    if (drive->type == DRIVE_TYPE_2031) {
        return via_snapshot_read_module(drive->via1d2031, s) < 0 ? -1 : 0;
    }
    if (drive_check_ieee_controller(drive->type)) {
        if (riot_snapshot_read_module(drive->riot1, s) < 0 || riot_snapshot_read_module(drive->riot2, s) < 0
            || fdc_snapshot_read_module(s, drive->unit) < 0) {
            return -1;
        }
    }
    return 0;
}

int ieee_drive_image_attach(DiskImage *image, unsigned int unit) { return fdc_attach_image(image, unit); }
int ieee_drive_image_detach(DiskImage *image, unsigned int unit) { return fdc_detach_image(image, unit); }

void ieee_drive_atn_change(int asserted, DriveContext *drive)
{
    if (!has_chips(drive)) {
        return;
    }
    via1d2031_atn(drive->via1d2031, asserted);
    riot2_atn(drive->riot2, asserted);
}
