/*
 * The machine's own settings and options: the ROM images and the national
 * version (kept by the ROM module), the video standard, the keyboard maps,
 * the expansion switches and the flags that say which ROMs a ROM set file
 * holds.
 */
#include <cstdint>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/acia.h"
#include "expansion/tpi.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128rom.h"
#include "machine/keymap.h"
#include "sound/sid/sid.h"

// Not the factory value, so that the factory value's setter sets the timing.
static int video_standard;

static constexpr int ROMSET_FLAG_COUNT = 15;
static int romset_flags[ROMSET_FLAG_COUNT];

static int set_video_standard(int value, void *param)
{
    (void)param;
    if (value != MACHINE_SYNC_PAL && value != MACHINE_SYNC_NTSC) {
        return -1;
    }
    if (value == video_standard) {
        return 0;
    }
    video_standard = value;
    machine_change_timing(value);
    return 0;
}

static int set_romset_flag(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// The IEEE-488 cartridge and the REU share the expansion port's I/O.
static int set_ieee488(int value, void *param)
{
    (void)param;
    if (!value) {
        ieee488_enabled = 0;
        return 0;
    }
    int reu = 0;
    if (resources_get_int("REU", &reu) == 0 && reu) {
        return -1;
    }
    ieee488_enabled = 1;
    return 0;
}

static int set_acia1_enable(int value, void *param)
{
    (void)param;
    // an unplugged cartridge neither holds its connection nor interrupts
    if (acia_de_enabled && !value) {
        acia_reset();
    }
    acia_de_enabled = value;
    return 0;
}

#define ROMSET_FLAG_ROW(name, index) {name, 0, RES_EVENT_NONE, 0, &romset_flags[index], set_romset_flag, &romset_flags[index]}

static const ResourceIntDecl machine_resources_int_standard[] = {
    {"MachineVideoStandard", MACHINE_SYNC_PAL, RES_EVENT_SAME, 0, &video_standard, set_video_standard, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// "RomseChargenDENamet" is spelled as settings files know it.
static const ResourceIntDecl machine_resources_int[] = {
    ROMSET_FLAG_ROW("RomsetChargenIntName", 0),
    ROMSET_FLAG_ROW("RomseChargenDENamet", 1),
    ROMSET_FLAG_ROW("RomsetChargenFRName", 2),
    ROMSET_FLAG_ROW("RomsetChargenSEName", 3),
    ROMSET_FLAG_ROW("RomsetKernalIntName", 4),
    ROMSET_FLAG_ROW("RomsetKernalDEName", 5),
    ROMSET_FLAG_ROW("RomsetKernalFIName", 6),
    ROMSET_FLAG_ROW("RomsetKernalFRName", 7),
    ROMSET_FLAG_ROW("RomsetKernalITName", 8),
    ROMSET_FLAG_ROW("RomsetKernalNOName", 9),
    ROMSET_FLAG_ROW("RomsetKernalSEName", 10),
    ROMSET_FLAG_ROW("RomsetBasicLoName", 11),
    ROMSET_FLAG_ROW("RomsetBasicHiName", 12),
    ROMSET_FLAG_ROW("RomsetKernal64Name", 13),
    ROMSET_FLAG_ROW("RomsetBasic64Name", 14),
    {"IEEE488", 0, RES_EVENT_SAME, 0, &ieee488_enabled, set_ieee488, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

#undef ROMSET_FLAG_ROW

static const ResourceIntDecl machine_resources_int_late[] = {
    {"Acia1Enable", 0, RES_EVENT_STRICT, 0, &acia_de_enabled, set_acia1_enable, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl machine_resources_int_sid[] = {
    {"SidStereoAddressStart", 0xde00, RES_EVENT_SAME, 0, &sid_stereo_address_start, sid_set_sid_stereo_address, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// ROM names and "MachineType" live with the ROMs, "EmuID" with the I/O
// areas and the keymap settings with the keyboard; they are registered
// here in the machine's order: the strings, then the integers.
int machine_settings_register(void)
{
    if (c128rom_resources_register_names() < 0 || kbd_keymap_resources_register_files() < 0) {
        return -1;
    }
    if (resources_register_int(machine_resources_int_standard) < 0 || c128rom_resources_register_type() < 0
        || resources_register_int(machine_resources_int) < 0 || c128io_resources_register() < 0
        || resources_register_int(machine_resources_int_late) < 0 || kbd_keymap_resources_register_index() < 0
        || resources_register_int(machine_resources_int_sid) < 0) {
        return -1;
    }
    return 0;
}

void machine_settings_free(void)
{
    c128rom_resources_shutdown();
    kbd_keymap_resources_shutdown();
}

static const CmdlineOption machine_options_sync[] = {
    {"-pal", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", resource_value_int(MACHINE_SYNC_PAL),
     0, TEXT_USE_PAL_SYNC_FACTOR},
    {"-ntsc", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard",
     resource_value_int(MACHINE_SYNC_NTSC), 0, TEXT_USE_NTSC_SYNC_FACTOR},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// No setting "KernalRev" exists, so "-kernalrev" fails as an unknown setting.
static const CmdlineOption machine_options_expansions[] = {
    {"-ieee488", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IEEE488", resource_value_int(1), 0,
     TEXT_ENABLE_IEEE488},
    {"+ieee488", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IEEE488", resource_value_int(0), 0,
     TEXT_DISABLE_IEEE488},
    {"-kernalrev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "KernalRev", 0, TEXT_REVISION_PARAM,
     TEXT_PATCH_KERNAL_TO_REVISION},
    {"-acia1", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Acia1Enable", resource_value_int(1), 0,
     TEXT_ENABLE_DE_ACIA},
    {"+acia1", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Acia1Enable", resource_value_int(0), 0,
     TEXT_DISABLE_DE_ACIA},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int machine_options_register(void)
{
    if (cmdline_register_options(machine_options_sync) < 0 || c128rom_cmdline_options_register() < 0
        || c128io_cmdline_options_register() < 0 || cmdline_register_options(machine_options_expansions) < 0
        || kbd_keymap_cmdline_options_register() < 0) {
        return -1;
    }
    return 0;
}

// --- test seam: the stored video standard goes with the timing
void machine_settings_reset_state(void) { video_standard = 0; }
