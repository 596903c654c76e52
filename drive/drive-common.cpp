/*
 * The drive models' types and the set-up shared by the drive CIAs and VIAs.
 *
 * --- types
 * --- CIAs
 * --- VIAs
 */
#include "drive/drive-common.h"

#include "drive/chips/via.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/cia.h"

// --- types

bool drive_type_is_model(int type)
{
    // This is a list and not a range check, so a number lying between two models is refused. A new
    // model has to be added here before set_type accepts it.
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1573:
    case DRIVE_TYPE_1581:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return true;
    default:
        return false;
    }
}

// --- CIAs

CiaContext *drive_cia_new(DriveContext *drive, const char *name_format, void *owner_data)
{
    CiaContext *cia = static_cast<CiaContext *>(mem_alloc_zeroed(1, sizeof(CiaContext)));
    // The defaults go in first, so the unit's own values set below are the ones that stay.
    cia_setup_defaults(cia);
    cia->name = str_format(name_format, drive->unit);
    cia->tod_period = CIA_TOD_PERIOD;
    cia->irq_kind = CIA_IRQ_KIND_IRQ;
    // The chip follows the unit's clock through this pointer. The clock and the drive's CPU record
    // must exist before the chip is created and must outlive it.
    cia->clk_ptr = drive->clk;
    cia->rmw_flag_ptr = &drive->cpu->rmw_flag;
    cia->owner_data = owner_data;
    cia->owner_context = drive;
    // set_int and restore_int: the core's own on the drive CPU's IRQ
    return cia;
}

void drive_cia_init(DriveContext *drive, CiaContext *cia)
{
    DriveCpuContext *cpu = drive->cpu;
    cia_init(cia, cpu->alarm_context, cpu->int_status, nullptr);
}

// --- VIAs

ViaContext *drive_via_new(DriveContext *drive, void *prv, const char *name_format, const char *module_format)
{
    ViaContext *via = static_cast<ViaContext *>(mem_alloc_zeroed(1, sizeof(ViaContext)));
    via->prv = prv;
    via->context = drive;
    via->name = str_format(name_format, drive->unit);
    via->module_name = str_format(module_format, drive->unit);
    via->clk_ptr = drive->clk;
    via->rmw_flag = &drive->cpu->rmw_flag;
    via->irq_line = 2;
    via_fill_empty_callbacks(via);
    // The two interrupt callbacks are assigned after the empty ones have been filled in, so they
    // are not replaced by them.
    via->set_int = via_drive_set_int;
    via->restore_int = via_drive_restore_int;
    via_context_defaults(via);
    return via;
}

// Unlike drive_cia_init, this hands over the clock guard as well. The CPU's alarm context,
// interrupt status and guard have to be set up by then.
void drive_via_init(DriveContext *drive, ViaContext *via)
{
    DriveCpuContext *cpu = drive->cpu;
    via_init(via, cpu->alarm_context, cpu->int_status, cpu->clk_guard);
}
