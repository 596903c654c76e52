/*
 * The machine snapshot "C128": one module per stateful part, in a fixed
 * order. Parts that do not exist yet write no module and read none.
 */
#include "core/event.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c64pport.h"
#include "machine/cia.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "serial/iecdevice.h"
#include "serial/tape.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "video/vicii.h"

static constexpr uint8_t SNAP_MAJOR = 0;
static constexpr uint8_t SNAP_MINOR = 0;
static const char SNAP_MACHINE_NAME[] = "C128";

static int write_modules(Snapshot *s, int save_roms, int save_disks, int event_mode)
{
    if (maincpu_snapshot_write_module(s) < 0 || c128mem_snapshot_write_module(s, save_roms) < 0
        || cartridge_snapshot_write_module(s) < 0) {
        return -1;
    }
    if (cia_snapshot_write_module(machine_context.cia1, s) < 0
        || cia_snapshot_write_module(machine_context.cia2, s) < 0) {
        return -1;
    }
    if (sid_snapshot_write(s) < 0 || drive_snapshot_write_module(s, save_disks, save_roms) < 0) {
        return -1;
    }
    if (vicii_snapshot_write(s) < 0 || event_snapshot_write_module(s, event_mode) < 0
        || tape_snapshot_write_module(s, save_disks) < 0) {
        return -1;
    }
    if (kbd_snapshot_write_module(s) < 0 || joystick_snapshot_write_module(s) < 0) {
        return -1;
    }
    // after the modules of older files, which read as before without them
    if (c128mem_snapshot_write_pages_module(s) < 0 || c64pport_snapshot_write_module(s) < 0) {
        return -1;
    }
    return iecdevice_snapshot_write_module(s) < 0 ? -1 : 0;
}

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    Snapshot *s = snapshot_create(name, SNAP_MAJOR, SNAP_MINOR, SNAP_MACHINE_NAME);
    if (!s) {
        return -1;
    }
    sound_snapshot_prepare();
    if (write_modules(s, save_roms, save_disks, event_mode) < 0) {
        // never leave a partial file behind
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s) < 0 ? -1 : 0;
}

static int read_modules(Snapshot *s, int event_mode)
{
    if (maincpu_snapshot_read_module(s) < 0 || c128mem_snapshot_read_module(s) < 0
        || cartridge_snapshot_read_module(s) < 0) {
        return -1;
    }
    if (cia_snapshot_read_module(machine_context.cia1, s) < 0
        || cia_snapshot_read_module(machine_context.cia2, s) < 0) {
        return -1;
    }
    if (sid_snapshot_read(s) < 0 || drive_snapshot_read_module(s) < 0) {
        return -1;
    }
    if (vicii_snapshot_read(s) < 0 || event_snapshot_read_module(s, event_mode) < 0
        || tape_snapshot_read_module(s) < 0) {
        return -1;
    }
    if (kbd_snapshot_read_module(s) < 0 || joystick_snapshot_read_module(s) < 0) {
        return -1;
    }
    // the processor port last: its lines and the C64 configuration they
    // give, over the MMU mode and cartridge lines restored before
    if (c128mem_snapshot_read_pages_module(s) < 0 || c64pport_snapshot_read_module(s) < 0) {
        return -1;
    }
    c128mem_port_config_changed();
    // the line-level devices where the bus protocol had them, over the
    // computer's lines of CIA2
    return iecdevice_snapshot_read_module(s) < 0 ? -1 : 0;
}

int machine_read_snapshot(const char *name, int event_mode)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(name, &major, &minor, SNAP_MACHINE_NAME);
    if (!s) {
        machine_trigger_reset(MACHINE_RESET_SOFT);
        return -1;
    }
    int result = -1;
    uint32_t clock_before = maincpu_clk;
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        log_message(LOG_CHANNEL_DEFAULT, "Snapshot version (%d.%d) not valid: expecting %d.%d.", major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
    } else {
        vicii_snapshot_prepare();
        result = read_modules(s, event_mode);
    }
    snapshot_close(s);
    if (result == 0) {
        sound_snapshot_finish();
    }
    if (result < 0) {
        // Modules already read stay until the reset replaces them. One that
        // moved the clock (the CPU's) leaves the chips' line alarms behind
        // it, and the CPU loop would let them catch up line by line before
        // it serves the reset: so the CPU reset is served here at once, and
        // the machine's reset requested as ever.
        if (maincpu_clk != clock_before) {
            maincpu_do_reset();
        }
        machine_trigger_reset(MACHINE_RESET_SOFT);
        return -1;
    }
    return 0;
}
