/*
 * The settings of the drive units as a whole and the rules by drive type.
 *
 * --- type rules   buses, dual drives, expansions, policies
 * --- setters      true drive emulation, unit types, extension policy
 * --- registration settings and options
 */
#include <cstdio>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "drive/drive-common.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "machine/c128.h"
#include "serial/iecbus.h"
#include "serial/vdrive.h"

// --- type rules

int drive_check_bus_iec(int type)
{
    // Besides checking a type against the machine, the answer is passed on as the unit's bus
    // status when a type is set or the emulation goes on, so 1551 and IEEE-488 types report 0
    // there.
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_1581:
        return 1;
    default:
        return 0;
    }
}

int drive_check_ieee_controller(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 1;
    default:
        return 0;
    }
}

// The 2031 is on the IEEE-488 bus but not among the controller types, so it is added here. Of the
// controller types, the 1001 is the one that is not dual.
int drive_check_bus_ieee(int type) { return (type == DRIVE_TYPE_2031 || drive_check_ieee_controller(type)) ? 1 : 0; }
int drive_check_bus_tcbm(int type) { return type == DRIVE_TYPE_1551 ? 1 : 0; }
int drive_check_dual(int type) { return (drive_check_ieee_controller(type) && type != DRIVE_TYPE_1001) ? 1 : 0; }

int drive_check_expansion2000(int type) { return (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II) ? 1 : 0; }
int drive_check_expansion8000(int type) { return drive_check_expansion2000(type); }
int drive_check_expansionA000(int type) { return drive_check_expansion2000(type); }

int drive_check_expansion4000(int type)
{
    // The types of the 2000 expansion plus the 1570, 1571 and 1573. The 6000 expansion and the
    // parallel cable follow this answer, so a type added here gains those too.
    return (drive_check_expansion2000(type) || type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571
            || type == DRIVE_TYPE_1573)
               ? 1
               : 0;
}
int drive_check_expansion6000(int type) { return drive_check_expansion4000(type); }
int drive_check_parallel_cable(int type) { return drive_check_expansion4000(type); }

int drive_check_extend_policy(int type)
{
    return (drive_check_expansion4000(type) || type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_2031) ? 1 : 0;
}

int drive_check_idle_method(int type) { return (drive_check_expansion2000(type) || type == DRIVE_TYPE_1551) ? 1 : 0; }

int drive_check_bus(int type, int unit, int bus_mask)
{
    (void)unit;
    // An empty unit fits every machine. For the rest, the mask has bit 0 for IEC, bit 1 for
    // IEEE-488 and bit 2 for TCBM: with mask 1 a 1541 passes and a 1551 does not.
    if (type == DRIVE_TYPE_NONE) {
        return 1;
    }
    if (drive_check_bus_ieee(type) && (bus_mask & 2)) {
        return 1;
    }
    if (drive_check_bus_iec(type) && (bus_mask & 1)) {
        return 1;
    }
    if (drive_check_bus_tcbm(type) && (bus_mask & 4)) {
        return 1;
    }
    return 0;
}

// The IEEE-488 bus knows two drive parties, unit 8 and "the other one",
// and the disk controller serves units 8 and 9 only: on units 10 and 11 an
// IEEE drive would share its lines and data byte with unit 9's.
static bool ieee_unit_refused(int type, int unit) { return drive_check_bus_ieee(type) && unit > 1; }

int drive_check_type(int type, int unit)
{
    // Units count from 0 here, so unit 0 is device 8. The checks have no side effects;
    // set_unit_type applies its own rules and replaces some types where this function refuses
    // them.
    if (!drive_check_bus(type, unit, machine_bus_types())) {
        return 0;
    }
    if (ieee_unit_refused(type, unit)) {
        return 0;
    }
    // A dual drive takes the place of two units: it can only be unit 0, and unit 1 has to be
    // empty.
    if (drive_check_dual(type)) {
        if (unit != 0) {
            return 0;
        }
        if (drive_context[1] && drive_context[1]->type != DRIVE_TYPE_NONE) {
            return 0;
        }
    }
    // The same rule from the other side: while unit 0 is a dual drive, the other units are refused
    // whatever the type.
    if (unit != 0 && drive_context[0] && drive_check_dual(drive_context[0]->type)) {
        return 0;
    }
    // The ROM is asked for last and not for an empty unit, which needs none.
    if (type != DRIVE_TYPE_NONE && machine_drive_rom_check_loaded(type) < 0) {
        return 0;
    }
    return 1;
}

// --- setters

static int set_true_emulation(int value, void *param)
{
    (void)param;
    drive_true_emulation = value ? 1 : 0;
    // The bus is told that true drives are active only if some drive ROM was loaded; the setting
    // itself keeps the value asked for.
    machine_bus_status_truedrive_set(drive_true_emulation && !drive_rom_none_loaded ? 1u : 0u);
    if (drive_true_emulation) {
        for (int i = 0; i < DRIVE_NUM; i++) {
            DriveContext *context = drive_context[i];
            if (context && context->type != DRIVE_TYPE_NONE) {
                // This loop finishes before drive_enable is called for the first unit, so by then
                // the units with a type are marked enabled, their CPUs are resynced and their bus
                // status is set.
                context->enabled = 1;
                if (context->cpu) {
                    drivecpu_resync(context);
                }
                // a type set while the emulation was off is on the bus now
                machine_bus_status_drivetype_set(static_cast<unsigned int>(i + 8),
                                                 drive_check_bus_iec(context->type) ? 1 : 0);
            }
        }
        for (DriveContext *context : drive_context) {
            if (context) {
                drive_enable(context);
            }
        }
    } else {
        for (int i = 0; i < DRIVE_NUM; i++) {
            DriveContext *context = drive_context[i];
            if (!context) {
                continue;
            }
            drive_disable(context);
            if (context->drive && context->drive->image) {
                // The emulated drive may have changed the disk while it ran, so the block map of a
                // unit with an image is read again before the unit is used without true emulation.
                vdrive_bam_reread(static_cast<unsigned int>(i + 8));
            }
        }
    }
    return 0;
}

static int set_unit_type(int type, int unit)
{
    DriveContext *context = drive_context[unit];
    if (!context) {
        return -1;
    }
    // This stands before the bus check, so an IEEE-488 type on units 10 or 11 gives an error and
    // leaves the unit as it was, instead of being swapped for another type.
    if (ieee_unit_refused(type, unit)) {
        log_error(LOG_CHANNEL_DEFAULT, "Drive %d: IEEE-488 drives can only be units 8 and 9.", unit + 8);
        return -1;
    }
    const int bus = machine_bus_types();
    // A type the machine has no bus for is replaced, not refused. With mask 1 a 1551 becomes a
    // 1541; with mask 4 a 1541 on unit 8 leaves the unit empty.
    if (!drive_check_bus(type, unit, bus)) {
        type = (bus & 1) ? DRIVE_TYPE_1541 : (bus & 2) ? DRIVE_TYPE_2031 : DRIVE_TYPE_NONE;
    }
    if (unit == 0) {
        if (drive_check_dual(type)) {
            log_warning(context->drive->log, "Dual disk drive disables second emulated drive");
            // Only unit 1 is emptied, units 2 and 3 keep their types. The inner call is for unit 1
            // and so cannot come back to this branch: the recursion is one level deep.
            set_unit_type(DRIVE_TYPE_NONE, 1);
        }
    } else if (drive_context[0] && drive_context[0]->enabled && drive_check_dual(drive_context[0]->type)) {
        log_warning(context->drive->log, "Dual disk drive disables second emulated drive");
        // The request is turned into an empty unit and goes on into the branch below, so the
        // caller gets 0 and a warning in the log, not a failure.
        type = DRIVE_TYPE_NONE;
    }
    if (type == DRIVE_TYPE_NONE) {
        context->type = DRIVE_TYPE_NONE;
        drive_disable(context);
        machine_bus_status_drivetype_set(static_cast<unsigned int>(unit + 8), 0);
        return 0;
    }
    if (!drive_type_is_model(type)) {
        return -1;
    }
    // A new model starts with its head on half track 36, which is track 18, or on 76, track 38,
    // for the three types named. Setting the same type again leaves the head in place, which is
    // why the comparison comes before context->type is overwritten.
    if (type != context->type) {
        const bool far = type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
        context->drive->current_half_track = far ? 76 : 36;
    }
    context->type = type;
    // With the emulation off only the type is recorded; set_true_emulation enables the unit and
    // reports its bus status when it is switched on.
    if (drive_true_emulation) {
        context->enabled = 1;
        drive_enable(context);
        machine_bus_status_drivetype_set(static_cast<unsigned int>(unit + 8), drive_check_bus_iec(type) ? 1 : 0);
    }
    // A type can be set before the drive CPU has its alarm context. The change of type and the
    // patch of the idle trap are then left out, and the stored type remains.
    if (context->cpu && context->cpu->alarm_context) {
        drive_change_type(type, context);
        drive_rom_idle_trap_patch(context->drive);
    }
    machine_drive_idling_method(static_cast<unsigned int>(unit));
    return 0;
}

static int set_type(int value, void *param)
{
    // The settings pass their unit number in the parameter pointer itself, as registered in the
    // rows below; it is no address and must not be followed.
    const int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (unit < 0 || unit >= DRIVE_NUM) {
        return -1;
    }
    if (value != DRIVE_TYPE_NONE && !drive_type_is_model(value)) {
        return -1;
    }
    return set_unit_type(value, unit);
}

static int set_extend_image_policy(int value, void *param)
{
    const int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (value < 0 || value > 2 || unit < 0 || unit >= DRIVE_NUM || !drive_context[unit]) {
        return -1;
    }
    drive_context[unit]->drive->extend_image_policy = value;
    return 0;
}

// --- registration

static char *unit_names[DRIVE_NUM][4];

// Slot 0 is the type setting, 1 the policy setting, 2 and 3 their command-line options. A name is
// built on first use and then shared, so unit 0, slot 0 gives "Drive8Type" for both the setting
// and its option. drive_resources_shutdown frees the names and nulls the slots.
static const char *unit_name(int unit, int slot, const char *format)
{
    if (!unit_names[unit][slot]) {
        unit_names[unit][slot] = str_format(format, unit + 8);
    }
    return unit_names[unit][slot];
}

int drive_resources_type_init(unsigned int default_type)
{
    // The rows below take the address of each context's type, so the contexts have to exist first.
    // Only unit 0 gets the default passed in; the others start with 0.
    drive_setup_contexts();
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        if (!drive_context[unit]) {
            return -1;
        }
        const ResourceIntDecl rows[] = {
            {unit_name(unit, 0, "Drive%iType"), unit == 0 ? static_cast<int>(default_type) : 0, 1, 0,
             &drive_context[unit]->type, set_type, reinterpret_cast<void *>(static_cast<intptr_t>(unit))},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        if (resources_register_int(rows) < 0) {
            return -1;
        }
    }
    return 0;
}

int drive_resources_init(void)
{
    // the units exist before their settings, also when start-up was not run
    drive_setup_contexts();
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        if (!drive_context[unit]) {
            return -1;
        }
        const ResourceIntDecl rows[] = {
            {unit_name(unit, 1, "Drive%iExtendImagePolicy"), 0, 1, 0,
             &drive_context[unit]->drive->extend_image_policy, set_extend_image_policy,
             reinterpret_cast<void *>(static_cast<intptr_t>(unit))},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        if (resources_register_int(rows) < 0) {
            return -1;
        }
    }
    int result = machine_drive_resources_register();
    static const ResourceIntDecl global[] = {
        {"DriveTrueEmulation", 1, 2, 1, &drive_true_emulation, set_true_emulation, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    // Both registrations run even if the first fails. Or-ing keeps a failure, since -1 combined
    // with 0 stays -1.
    result |= resources_register_int(global);
    return result;
}

void drive_resources_shutdown(void)
{
    machine_drive_resources_free();
    drive_free_names(unit_names);
}

int drive_cmdline_options_init(void)
{
    // The per-unit options take one argument and store it in the setting of the same unit:
    // "-drive8type" leads to "Drive8Type" and from there to set_type.
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        const CmdlineOption rows[] = {
            {unit_name(unit, 2, "-drive%itype"), CMDLINE_SET_RESOURCE, 1, nullptr, nullptr,
             unit_name(unit, 0, "Drive%iType"), 0, TEXT_DEVICE_TYPE_PARAM, TEXT_SET_DRIVE_TYPE_NONE},
            {unit_name(unit, 3, "-drive%iextend"), CMDLINE_SET_RESOURCE, 1, nullptr, nullptr,
             unit_name(unit, 1, "Drive%iExtendImagePolicy"), 0, TEXT_METHOD_PARAM, TEXT_SET_DRIVE_EXTEND_POLICY},
            {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
        };
        if (cmdline_register_options(rows) < 0) {
            return -1;
        }
    }
    if (machine_drive_cmdline_options_register() < 0) {
        return -1;
    }
    // These two take no argument; each carries the fixed value, 1 or 0, that it gives to the
    // setting.
    static const CmdlineOption global[] = {
        {"-truedrive", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", resource_value_int(1), 0,
         TEXT_ENABLE_TRUE_DRIVE_EMULATION},
        {"+truedrive", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", resource_value_int(0), 0,
         TEXT_DISABLE_TRUE_DRIVE_EMULATION},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    return cmdline_register_options(global);
}

// --- machine timing

void drive_set_machine_parameter(int cycles_per_second)
{
    // Zero would be a division by zero below, so such a call leaves the earlier factor and ratios
    // in force.
    if (cycles_per_second <= 0) {
        return;
    }
    // The factor is the number of 1 MHz cycles per machine cycle, with 16 bits of fraction. A
    // machine at 985248 cycles a second gives 1.01497 * 65536, cut down to 66517; one at exactly 1
    // MHz gives 65536.
    drive_sync_factor = static_cast<uint32_t>(65536.0 * (1000000.0 / cycles_per_second));
    for (DriveContext *context : drive_context) {
        if (context && context->cpu_memory && context->drive) {
            // A unit whose clock frequency was not set yet counts as 1 before its ratio is worked
            // out, so the ratio is not based on 0.
            if (context->drive->clock_frequency == 0) {
                context->drive->clock_frequency = 1;
            }
            drivecpu_set_clk_ratio(context);
        }
    }
}
