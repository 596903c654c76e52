/*
 * The C128D's built-in 1571 (drive type 1573, "1571CR"): the same drive as
 * the 1571 on the serial bus, with a DOS ROM of its own. The IEC family
 * serves its chips and memory map; this module loads, checks and copies its
 * ROM, and owns the ROM's setting and option.
 *
 * --- ROM        loading, reading, copying into the units
 * --- settings   "DosName1571cr", "RomsetDosName1571cr", "-dos1571cr"
 */
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/translate-texts.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/driveimage.h"

// --- ROM

static constexpr int ROM_SIZE = 0x8000;

static uint8_t rom_image[ROM_SIZE];
static int rom_loaded;
static char *rom_name;
static int romset_flag;

static LogChannel rom_log = LOG_CHANNEL_NONE;

static void open_log(void)
{
    if (rom_log == LOG_CHANNEL_NONE) {
        rom_log = log_open("IEC128DCRDriveROM");
    }
}

static void copy_rom(DriveContext *context) { memcpy(context->drive->rom, rom_image, ROM_SIZE); }

void iec128dcr_rom_setup_image(unsigned int unit)
{
    if (!drive_init_was_called || unit >= DRIVE_NUM || !drive_context[unit]) {
        return;
    }
    if (drive_context[unit]->type == DRIVE_TYPE_1573) {
        copy_rom(drive_context[unit]);
    }
}

// Nothing is loaded before the drives' ROM load has begun: the setting only
// keeps the name until then.
static int load_rom(void)
{
    if (!drive_rom_load_ok) {
        return 0;
    }
    open_log();
    if (sysfile_load(rom_name, rom_image, ROM_SIZE, ROM_SIZE) < 0) {
        log_detail(rom_log, LOG_LEVEL_ERROR,
                   "1571CR ROM image not found.  Hardware-level 1571CR emulation is not available.");
        drive_rom_note_missing("1571CR");
        rom_loaded = 0;
        return -1;
    }
    rom_loaded = 1;
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (drive_init_was_called && context && context->type == DRIVE_TYPE_1573) {
            copy_rom(context);
            drive_rom_idle_trap_patch(context->drive);
        }
    }
    return 0;
}

void iec128dcr_rom_load(void) { load_rom(); }

int iec128dcr_rom_read(int type, uint16_t address, uint8_t *data)
{
    if (type != DRIVE_TYPE_1573) {
        return -1;
    }
    *data = rom_image[address & 0x7fff];
    return 0;
}

// Type 9999 asks whether any ROM is there. Before drive emulation starts
// every type of the family passes, so a saved type survives start-up.
int iec128dcr_rom_check_loaded(int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (type == 9999) {
        if (!drive_init_was_called && !drive_rom_load_ok) {
            return 0;
        }
        return rom_loaded ? 0 : -1;
    }
    if (type != DRIVE_TYPE_1573) {
        return -1;
    }
    if (!drive_init_was_called && !drive_rom_load_ok) {
        return 0;
    }
    return rom_loaded ? 0 : -1;
}

void iec128dcr_init(DriveContext *drive)
{
    // one channel for all units, opened with the first
    if (drive && drive->unit == 0) {
        rom_log = log_open("IEC128DCRDriveROM");
    }
    open_log();
}

// --- settings

static int set_rom_name(const char *value, void *param)
{
    (void)param;
    if (str_set(&rom_name, value) < 0) {
        return 0;
    }
    // a missing file is logged and leaves the type without a ROM, which the
    // type check then refuses
    load_rom();
    return 0;
}

static int set_romset_flag(int value, void *param)
{
    (void)param;
    romset_flag = value;
    return 0;
}

int iec128dcr_resources_init(void)
{
    static const ResourceStringDecl names[] = {
        {"DosName1571cr", "d1571cr", 0, nullptr, &rom_name, set_rom_name, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    static const ResourceIntDecl flags[] = {
        {"RomsetDosName1571cr", 0, 0, 0, &romset_flag, set_romset_flag, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    if (resources_register_string(names) < 0 || resources_register_int(flags) < 0) {
        return -1;
    }
    return 0;
}

void iec128dcr_resources_shutdown(void)
{
    mem_free(rom_name);
    rom_name = nullptr;
}

int iec128dcr_cmdline_options_init(void)
{
    static const CmdlineOption options[] = {
        {"-dos1571cr", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DosName1571cr", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_1571CR_DOS_ROM},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    return cmdline_register_options(options);
}
