/*
 * The parallel cable and the add-on drive family.
 *
 * --- cable       the wired AND, the computer's and the drives' sides
 * --- ProfDOS     the 8 KB ROM and its address latch
 * --- settings    cable type, ProfDOS switch and ROM name, options
 * --- hooks       init, reset, memory map
 */
#include "drive/parallel-cable.h"

#include <cstdint>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "core/util.h"
#include "drive/chips/mc6821.h"
#include "drive/chips/via.h"
#include "drive/drive-common.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "machine/c128.h"
#include "machine/cia.h"
#include "machine/maincpu.h"

// --- cable

uint8_t parallel_cable_cpu_byte = 0xff;
// Indexed by unit. A byte counts only while its drive passes cabled(), so the entry of a disabled
// drive has no effect on the cable.
uint8_t parallel_cable_drive_byte[4] = {0xff, 0xff, 0xff, 0xff};

// The handshake into VIA1's CB1 is taken on the falling edge.
static constexpr int EDGE_FALLING = 0;

// These types take the handshake at their CIA instead of VIA1, and they are also the ones that can
// map the ProfDOS ROM.
static bool has_cia_port(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573;
}

// Tests the pointers before the setting, so callers may pass any entry of drive_context, null
// included.
static bool cabled(const DriveContext *drive)
{
    return drive && drive->enabled && drive->drive && drive->drive->parallel_cable != 0;
}

uint8_t parallel_cable_value(void)
{
    // With the computer at $F0 and one cabled drive at $3C the cable reads $30. Without a cabled
    // drive the computer reads back its own byte.
    uint8_t value = parallel_cable_cpu_byte;
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (cabled(drive_context[dnr])) {
            value &= parallel_cable_drive_byte[dnr];
        }
    }
    return value;
}

static void strobe_computer(void)
{
    if (machine_context.cia2) {
        cia_set_flag(machine_context.cia2);
    }
}

void parallel_cable_drive_write(uint8_t byte, int mode, unsigned int dnr)
{
    // The strobe does not depend on dnr: a number out of range stores no byte but still signals
    // the computer.
    if (mode == PARALLEL_WRITE_HS || mode == PARALLEL_HS) {
        strobe_computer();
    }
    if ((mode == PARALLEL_WRITE || mode == PARALLEL_WRITE_HS) && dnr < DRIVE_NUM) {
        parallel_cable_drive_byte[dnr] = byte;
    }
}

uint8_t parallel_cable_drive_read(int strobe)
{
    if (strobe) {
        strobe_computer();
    }
    return parallel_cable_value();
}

// The computer's accesses see the drives as they are at this cycle.
void parallel_cable_cpu_execute(void)
{
    for (DriveContext *drive : drive_context) {
        if (cabled(drive)) {
            drivecpu_execute(drive, maincpu_clk);
        }
    }
}

void parallel_cable_cpu_write(uint8_t value)
{
    // The drives run up to this cycle while the old byte is still on the cable; storing first
    // would show them the new byte too early.
    parallel_cable_cpu_execute();
    parallel_cable_cpu_byte = value;
}

uint8_t parallel_cable_cpu_read(void)
{
    // Lets the drives carry out the port writes due before this cycle, so that their bytes are
    // part of the answer.
    parallel_cable_cpu_execute();
    return parallel_cable_value();
}

void parallel_cable_cpu_pulse(void)
{
    // The drives catch up first, so the edge reaches them at the present cycle and not in their
    // past.
    parallel_cable_cpu_execute();
    for (DriveContext *drive : drive_context) {
        if (!cabled(drive)) {
            continue;
        }
        // The cable type is tested before the drive type: with type 2 the PIA gets the pulse even
        // in a drive that has a CIA port.
        if (drive->drive->parallel_cable == 2) {
            mc6821_set_signal(drive, MC6821_SIG_CA1);
        } else if (has_cia_port(drive->type)) {
            if (drive->cia1571) {
                cia_set_flag(drive->cia1571);
            }
        } else if (drive->via1d1541) {
            via_signal(drive->via1d1541, VIA_SIG_CB1, EDGE_FALLING);
        }
    }
}

// Sets the byte without running the drives, unlike parallel_cable_cpu_write.
void parallel_cable_cpu_undump(uint8_t value) { parallel_cable_cpu_byte = value; }

// --- ProfDOS

static uint8_t profdos_image[PROFDOS_ROM_SIZE];
// One nibble per unit, kept in 0..15 by the masks in profdos_read and cleared by
// drive_addon_reset.
static unsigned int profdos_latches[DRIVE_NUM];
static char *profdos_name;

const uint8_t *profdos_rom(void) { return profdos_image; }

unsigned int profdos_latch(unsigned int dnr) { return dnr < DRIVE_NUM ? profdos_latches[dnr] : 0; }

// $6000-$6FFF is the ROM's lower half as it stands. In $7000-$7FFF every
// read takes address bits 4-7 from the latch that the previous such read
// left and latches a new nibble: address bits 0-3 below $7800, bits 4-7
// from $7800.
uint8_t profdos_read(DriveContext *drive, uint16_t address)
{
    // A reference, so the nibble latched below lasts until the next read. The mask keeps the index
    // inside the array and relies on DRIVE_NUM being a power of two.
    unsigned int &latch = profdos_latches[drive->unit & (DRIVE_NUM - 1)];
    unsigned int a = address;
    if (address >= 0x7800) {
        // With latch 3, a read of $7A5C becomes $7A35 and leaves 5 in the latch; address bits 0-3
        // (the $C) play no part.
        a = (address & 0xff00u) | (latch << 4) | ((address >> 4) & 0x0fu);
        latch = a & 0x0fu;
    } else if (address >= 0x7000) {
        // With latch 5, a read of $7234 becomes $7254 and leaves 4 in the latch.
        a = (address & 0xff0fu) | (latch << 4);
        latch = a & 0x0fu;
    }
    // The mask turns the address into a ROM offset: $6000 gives 0 and $7254 gives $1254.
    return profdos_image[a & (PROFDOS_ROM_SIZE - 1)];
}

// --- settings

static DriveContext *unit_context(void *param)
{
    // The parameter is the unit index itself packed into a pointer by unit_param, never an address
    // to follow.
    const intptr_t dnr = reinterpret_cast<intptr_t>(param);
    return (dnr >= 0 && dnr < DRIVE_NUM) ? drive_context[dnr] : nullptr;
}

// A cable or ProfDOS change reshapes the map of a type that can take it.
static void rebuild_map(DriveContext *drive)
{
    // Until the drive's CPU and its alarm context exist there is no map to rebuild, and the
    // setting is merely stored.
    if (drive->type != DRIVE_TYPE_NONE && drive_check_parallel_cable(drive->type) && drive->cpu
        && drive->cpu->alarm_context) {
        drivemem_init(drive, drive->type);
        // Comes after drivemem_init so that it works on the rebuilt map.
        drivecpu_set_bank_base(drive);
    }
}

static int set_parallel_cable(int value, void *param)
{
    DriveContext *drive = unit_context(param);
    if (!drive || value < 0 || value > 2) {
        return -1;
    }
    // Stored before the rebuild, so the new map is made with the new value. A rejected value
    // leaves the old setting and map alone.
    drive->drive->parallel_cable = value;
    rebuild_map(drive);
    return 0;
}

static int set_profdos(int value, void *param)
{
    DriveContext *drive = unit_context(param);
    if (!drive) {
        return -1;
    }
    // Any non-zero value switches the ROM on, since drive_addon_mem_init only tests for zero.
    drive->drive->profdos = value;
    rebuild_map(drive);
    return 0;
}

static int set_profdos_name(const char *name, void *param)
{
    (void)param;
    // A negative answer ends the call as a success without loading anything.
    if (str_set(&profdos_name, name) < 0) {
        return 0;
    }
    // An empty name is accepted and leaves the ROM image as it was.
    if (!profdos_name || !*profdos_name) {
        return 0;
    }
    return load_file(profdos_name, profdos_image, PROFDOS_ROM_SIZE, 0) < 0 ? -1 : 0;
}

// Per unit: the cable setting, then the ProfDOS setting. The strings are kept here because the
// command line options refer to the settings by these same names.
static char *setting_names[DRIVE_NUM][2];
// Per unit: the cable option, then ProfDOS on and ProfDOS off.
static char *option_names[DRIVE_NUM][3];

static void *unit_param(int dnr) { return reinterpret_cast<void *>(static_cast<intptr_t>(dnr)); }

int drive_addon_resources_init(void)
{
    for (int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        DriveContext *drive = drive_context[dnr];
        if (!drive) {
            return -1;
        }
        // Names are built once and reused if this runs again. Index 0 gives "Drive8ParallelCable"
        // and "Drive8ProfDOS".
        if (!setting_names[dnr][0]) {
            setting_names[dnr][0] = str_format("Drive%iParallelCable", dnr + 8);
            setting_names[dnr][1] = str_format("Drive%iProfDOS", dnr + 8);
        }
        const ResourceIntDecl rows[] = {
            {setting_names[dnr][0], 0, 1, 0, &drive->drive->parallel_cable, set_parallel_cable, unit_param(dnr)},
            {setting_names[dnr][1], 0, 1, 0, &drive->drive->profdos, set_profdos, unit_param(dnr)},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        if (resources_register_int(rows) < 0) {
            return -1;
        }
    }
    // One ROM name for all units, as they share a single image; only the latches are per drive.
    const ResourceStringDecl names[] = {
        {"DriveProfDOS1571Name", "", 0, nullptr, &profdos_name, set_profdos_name, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    return resources_register_string(names);
}

void drive_addon_resources_shutdown(void)
{
    mem_free(profdos_name);
    profdos_name = nullptr;
    drive_free_names(setting_names);
    drive_free_names(option_names);
}

int drive_addon_cmdline_options_init(void)
{
    for (int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        // The options need the setting names, so drive_addon_resources_init has to run before
        // this.
        if (!setting_names[dnr][0]) {
            return -1;
        }
        if (!option_names[dnr][0]) {
            option_names[dnr][0] = str_format("-parallel%i", dnr + 8);
            option_names[dnr][1] = str_format("-drive%iprofdos", dnr + 8);
            option_names[dnr][2] = str_format("+drive%iprofdos", dnr + 8);
        }
        // The cable option takes its value from the next argument, while the ProfDOS pair carries
        // fixed values, 1 for "-" and 0 for "+".
        const CmdlineOption rows[] = {
            {option_names[dnr][0], CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, setting_names[dnr][0], 0,
             TEXT_DEVICE_TYPE_PARAM, TEXT_SET_PARALLEL_CABLE_TYPE},
            {option_names[dnr][1], CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting_names[dnr][1],
             resource_value_int(1), 0, TEXT_ENABLE_PROFESSIONAL_DOS},
            {option_names[dnr][2], CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting_names[dnr][1],
             resource_value_int(0), 0, TEXT_DISABLE_PROFESSIONAL_DOS},
            {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
        };
        if (cmdline_register_options(rows) < 0) {
            return -1;
        }
    }
    static const CmdlineOption rom[] = {
        {"-profdos1571", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DriveProfDOS1571Name", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_PROFDOS_1571_ROM},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    return cmdline_register_options(rom);
}

// --- hooks

void drive_addon_init(DriveContext *drive)
{
    if (drive) {
        mc6821_init(drive);
    }
}

void drive_addon_reset(DriveContext *drive)
{
    if (!drive) {
        return;
    }
    // After a reset the first read in $7000-$7FFF therefore uses 0 for address bits 4-7.
    profdos_latches[drive->unit & (DRIVE_NUM - 1)] = 0;
    mc6821_reset(drive);
}

void drive_addon_mem_init(DriveContext *drive, int type)
{
    if (!drive || !drive->drive || !drive->cpu_memory) {
        return;
    }
    // The type comes from the argument and not from drive->type, so the caller decides which drive
    // the map is made for.
    if (has_cia_port(type) && drive->drive->profdos) {
        // The range is in pages with the end left out, $6000-$7FFF. Writes there go to
        // drivemem_store_none.
        drivemem_set_func(drive->cpu_memory, 0x60, 0x80, profdos_read, drivemem_store_none);
    }
}
