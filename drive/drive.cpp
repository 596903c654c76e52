/*
 * The drive units.
 *
 * --- state        contexts, clocks, LED colours
 * --- life cycle   set-up, init, reset, enable, disable, type change
 * --- head         half-tracks and the track buffer
 * --- write-back   GCR tracks into D64, X64 and G64 images
 * --- display      LED and track for the status bar, the frame hook
 * --- clocks       overflow callbacks
 * --- autostart    the virtual drive's last sector handed over
 */
#include "drive/drive.h"

#include <cstring>
#include <initializer_list>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/main.h"
#include "core/resources.h"
#include "drive/drive-families.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/gcr.h"
#include "drive/rotation.h"
#include "machine/c128.h"
#include "machine/cia.h"
#include "serial/diskimage.h"
#include "ui/ui.h"

// --- state

DriveContext *drive_context[DRIVE_NUM];
// Both the DriveContext and the DriveState of a unit point at its entry here, so whoever advances
// or resets the clock through one pointer is seen through the other.
uint32_t drive_clk[DRIVE_NUM];
InterruptStatus *drive_int_status[DRIVE_NUM];
int drive_true_emulation;
int drive_init_was_called;
int drive_led_colour[DRIVE_NUM];
int drive_rom_none_loaded;

static LogChannel drive_log = LOG_CHANNEL_NONE;
// Called through a pointer so that a caller can answer the question without the user interface.
// The setter swaps null for the default, so it is never null and the write-back calls it
// unchecked.
static int (*extend_image_query)(void) = ui_ask_extend_image;

void drive_set_extend_image_query(int (*query)(void)) { extend_image_query = query ? query : ui_ask_extend_image; }

// --- life cycle

static void drive_setup_context(DriveContext *drive, int index)
{
    // The state gets its own copies of the unit index and the clock pointer next to the back
    // pointer, because the head, LED and write-back code is handed only a DriveState.
    drive->unit = index;
    drive->drive = static_cast<DriveState *>(mem_alloc_zeroed(1, sizeof(DriveState)));
    drive->drive->context = drive;
    drive->drive->unit = index;
    drive->drive->clk = &drive_clk[index];
    drive->drive->log = LOG_CHANNEL_NONE;
    drive->clk = &drive_clk[index];
    drivecpu_setup_context(drive);
    machine_drive_setup_context(drive);
}

// Can be called again at no cost: a unit that already has a context keeps it, which is why
// drive_init may repeat the call. New contexts are zeroed, so they start disabled and with type
// DRIVE_TYPE_NONE.
void drive_setup_contexts(void)
{
    for (int i = 0; i < DRIVE_NUM; i++) {
        if (drive_context[i]) {
            continue;
        }
        drive_context[i] = static_cast<DriveContext *>(mem_alloc_zeroed(1, sizeof(DriveContext)));
        drive_setup_context(drive_context[i], i);
    }
}

void drivecpu_early_init_all(void)
{
    // An existing alarm context marks a CPU that has been through this step, so a second call
    // passes it over.
    for (DriveContext *drive : drive_context) {
        if (drive && !drive->cpu->alarm_context) {
            drivecpu_early_init(drive);
        }
    }
}

// Works in two passes: every CPU is shut down and every GCR image destroyed before the first
// context is freed. The drive state goes after its expansion blocks, since those are reached
// through the context while the state still exists.
void drive_shutdown(void)
{
    for (DriveContext *drive : drive_context) {
        if (!drive) {
            continue;
        }
        drivecpu_shutdown(drive);
        if (drive->drive) {
            gcr_destroy_image(drive->drive->gcr);
            drive->drive->gcr = nullptr;
        }
    }
    // The loop variable is a reference to the array slot, so setting it to null empties the slot
    // and a later drive_setup_contexts allocates a new context there.
    for (DriveContext *&drive : drive_context) {
        if (!drive) {
            continue;
        }
        if (drive->drive) {
            for (int i = 0; i < 5; i++) {
                uint8_t **block = drivemem_expansion_block(drive, i);
                mem_free(*block);
                *block = nullptr;
            }
        }
        mem_free(drive->drive);
        mem_free(drive);
        drive = nullptr;
    }
    drive_init_was_called = 0;
    // the next init loads the ROMs and gives the bus to the drives as in a
    // new process
    drive_rom_load_ok = 0;
    drive_rom_none_loaded = 0;
}

// Changes nothing despite its name: it returns the clock in MHz, 2 for the 1551 and 1581 and 1 for
// the rest, DRIVE_TYPE_NONE included.
static int set_clock_frequency_by_type(int type) { return (type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1581) ? 2 : 1; }

// Runs in three stages: shared preparation and ROM loading, then plain defaults for every unit,
// then the settings that depend on each unit's type. A failed ROM load returns before
// drive_init_was_called is set, so drive_enable keeps refusing and a later call to this function
// tries again.
int drive_init(void)
{
    if (drive_init_was_called) {
        return 0;
    }
    // a start without the early steps (tools, tests) gets them here
    drive_setup_contexts();
    drivecpu_early_init_all();
    drive_rom_init();
    drive_image_init();
    drive_log = log_open("Drive");
    for (int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (!context) {
            return -1;
        }
        char *name = str_format("Drive %i", i + 8);
        context->drive->log = log_open(name);
        mem_free(name);
        drive_clk[i] = 0;
        context->drive->clk = &drive_clk[i];
        context->drive->unit = i;
    }
    if (drive_rom_load_images() < 0) {
        resources_set_int("Drive8Type", DRIVE_TYPE_NONE);
        resources_set_int("Drive9Type", DRIVE_TYPE_NONE);
        // without any DOS ROM the disk units are left to the virtual drive
        // (with the bus given to the drives they would have no drive at
        // all); the setting itself is kept as the user chose it
        drive_rom_none_loaded = 1;
        machine_bus_status_truedrive_set(0);
        return -1;
    }
    drive_rom_none_loaded = 0;
    log_message(drive_log, "Finished loading ROM images.");
    // Has to be set before the last loop below, because drive_enable returns -1 while it is 0.
    drive_init_was_called = 1;
    drive_register_clk_overflow_callbacks();

    for (int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        for (int b = 0; b < 5; b++) {
            uint8_t **block = drivemem_expansion_block(context, b);
            mem_free(*block);
            *block = nullptr;
        }
        machine_drive_port_default(context);
        // A type that is not allowed on this unit is changed to none through the setting, so that
        // the stored setting and the unit agree.
        if (drive_check_type(context->type, i) != 1) {
            resources_set_int_fmt("Drive%iType", DRIVE_TYPE_NONE, i + 8);
        }
        machine_drive_rom_setup_image(static_cast<unsigned int>(i));
    }
    for (int i = 0; i < DRIVE_NUM; i++) {
        DriveState *drive = drive_context[i]->drive;
        // The GCR image is created once and then kept. The lines below and drive_set_half_track
        // take their track buffer from it.
        if (!drive->gcr) {
            drive->gcr = gcr_create_image();
        }
        drive->byte_ready_edge = 1;
        drive->byte_ready_level = 1;
        drive->track_dirty = 0;
        drive->write_latch = 0x55;
        drive->track_data = drive->gcr->data;
        // A size of 0 tells drive_set_half_track that there is no earlier track to scale from, so
        // the head starts at offset 0.
        drive->track_size = 0;
        drive->attach_clk = drive->detach_clk = drive->attach_detach_clk = 0;
        drive->old_led_status = 0;
        drive->old_half_track = 0;
        drive->side = 0;
        drive->gcr_image_loaded = 0;
        drive->read_only = 0;
        drive->clock_frequency = 1;
        drive->led_last_change_clk = *drive->clk;
        drive->led_last_uiupdate_clk = *drive->clk;
        drive->led_active_ticks = 0;
        rotation_reset(drive);
        // Comes before the head is placed, since drive_set_half_track reads the length of the
        // track it lands on from the GCR image. Half-track 36 is track 18, the directory track of
        // a 1541 disk.
        drive_image_track_sizes_1541(drive);
        drive_set_half_track(36, drive);
        drive_led_colour[i] = 0;
    }
    for (int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        DriveState *drive = context->drive;
        drive_rom_idle_trap_patch(drive);
        // Replaces the 1 MHz default from the loop above. The rotation code is told of the faster
        // clock by a flag, 1 for 2 MHz and 0 for 1 MHz.
        drive->clock_frequency = set_clock_frequency_by_type(context->type);
        rotation_init(drive->clock_frequency == 2 ? 1 : 0, static_cast<unsigned int>(i));
        drive_mem_setup(context, context->type);
        drivecpu_set_clk_ratio(context);
        if (context->enabled) {
            drive_enable(context);
        }
    }
    return 0;
}

void drive_reset(void)
{
    // Units whose CPU has not been through the early step are left alone, so a reset before
    // drive_init does no harm to them.
    for (DriveContext *context : drive_context) {
        if (!context || !context->cpu || !context->cpu->alarm_context) {
            continue;
        }
        drivecpu_reset(context);
        DriveState *drive = context->drive;
        // The LED clocks are read after the CPU reset, so the next brightness period starts from
        // whatever value the reset left in the drive clock.
        drive->led_last_change_clk = *drive->clk;
        drive->led_last_uiupdate_clk = *drive->clk;
        drive->led_active_ticks = 0;
    }
}

// Returns one bit per enabled unit, so units 8 and 10 give 1 + 4 = 5. It also sets the remembered
// LED status and half-track of those units to -1, which no real value equals, so the next
// drive_update_ui_status sends both again.
static unsigned int enabled_mask_and_refresh(void)
{
    unsigned int mask = 0;
    for (int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (context && context->enabled) {
            mask |= 1u << i;
            context->drive->old_led_status = -1;
            context->drive->old_half_track = -1;
        }
    }
    return mask;
}

// Does not set enabled itself; the caller has done that, and the mask for the status bar relies on
// it. With true drive emulation off or no drive type it returns 0 without doing anything.
int drive_enable(DriveContext *context)
{
    if (!drive_init_was_called) {
        return -1;
    }
    if (!drive_true_emulation || context->type == DRIVE_TYPE_NONE) {
        return 0;
    }
    DriveState *drive = context->drive;
    // An image the unit already holds is attached again before the CPU wakes up, so the drive
    // finds its disk in place when it starts to run.
    if (drive->image) {
        drive_image_attach(drive->image, static_cast<unsigned int>(context->unit + 8));
    }
    drivecpu_wake_up(context);
    unsigned int mask = enabled_mask_and_refresh();
    // Must come before the status bar call, which is passed the whole colour array.
    drive_set_led_colour(context->type, context->unit);
    ui_status_drives_enable(mask, drive_led_colour);
    return 0;
}

// Clears enabled first so that the mask built at the end no longer contains the unit. The
// write-back saves a changed track that is so far only in the GCR buffer.
void drive_disable(DriveContext *context)
{
    context->enabled = 0;
    if (drive_init_was_called) {
        machine_drive_port_default(context);
        drive_gcr_data_writeback(context->drive);
    }
    unsigned int mask = enabled_mask_and_refresh();
    ui_status_drives_enable(mask, drive_led_colour);
}

// Returns -1 with the unit unchanged when the ROM check for the new type fails. Otherwise it
// switches clock, ROM, memory map and LED colour together.
int drive_change_type(int type, DriveContext *context)
{
    if (machine_drive_rom_check_loaded(type) < 0) {
        return -1;
    }
    DriveState *drive = context->drive;
    // A turning disk is brought up to the present moment while the old clock frequency still
    // holds; after the change the elapsed cycles would be counted at the wrong speed.
    if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_disk(drive);
    }
    drive->clock_frequency = set_clock_frequency_by_type(type);
    rotation_init(0, static_cast<unsigned int>(context->unit));
    // Stored before the ROM set-up, which gets only the unit index and so can learn the new type
    // only from the context.
    context->type = type;
    drive->side = 0;
    machine_drive_rom_setup_image(static_cast<unsigned int>(context->unit));
    drivecpu_set_clk_ratio(context);
    drive_set_led_colour(type, context->unit);
    drive_mem_setup(context, type);
    return 0;
}

void drive_set_led_colour(int type, int unit)
{
    // A unit outside 0 to 3 is ignored, which keeps the write inside the array.
    if (unit >= 0 && unit < DRIVE_NUM) {
        drive_led_colour[unit] = (type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1581) ? 1 : 0;
    }
}

// --- head

uint32_t drive_update_track_size(DriveState *drive)
{
    int track = drive->current_half_track / 2;
    if (!drive->gcr || track < 1 || track > static_cast<int>(GCR_NUM_TRACKS)) {
        drive->track_size = 0;
        return 0;
    }
    uint32_t size = drive->gcr->track_size[track - 1];
    drive->track_size = size <= GCR_MAX_TRACK_SIZE ? size : GCR_MAX_TRACK_SIZE;
    return drive->track_size;
}

// Clamps the position to what the type can reach, points track_data at the track's buffer and
// carries the angle of the disk over to the new track. Returns the new track's length, or 0
// without a GCR image. It does not save a changed track, so callers write that back first.
uint32_t drive_set_half_track(int half_track, DriveState *drive)
{
    const int type = drive->context ? drive->context->type : DRIVE_TYPE_NONE;
    if ((type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1570
         || type == DRIVE_TYPE_2031)
        && half_track > 84) {
        half_track = 84;
    }
    if ((type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573) && half_track > 140) {
        half_track = 140;
    }
    // The lower limit keeps the buffer calculation below from going negative: half-track 2 is
    // track 1 at offset 0.
    if (half_track < 2) {
        half_track = 2;
    }
    // the GCR image has 70 tracks: half-tracks above 141 have no buffer
    if (half_track > 2 * static_cast<int>(GCR_NUM_TRACKS) + 1) {
        half_track = 2 * static_cast<int>(GCR_NUM_TRACKS) + 1;
    }
    drive->current_half_track = half_track;
    if (!drive->gcr) {
        drive->track_size = 0;
        drive->head_offset = 0;
        return 0;
    }
    // An odd half-track shares the buffer of the track below it: 36 and 37 both give 18 and start
    // 17 buffers into the data.
    drive->track_data = drive->gcr->data + (half_track / 2 - 1) * GCR_MAX_TRACK_SIZE;
    const uint32_t old_size = drive->track_size;
    int track = half_track / 2;
    uint32_t new_size = drive->gcr->track_size[track - 1];
    if (new_size > GCR_MAX_TRACK_SIZE) {
        new_size = GCR_MAX_TRACK_SIZE;
    }
    if (old_size != 0) {
        // Keeps the head at the same fraction of a turn when track lengths differ. Offset 3846 of
        // 7692 bytes becomes 3571 on a track of 7142. The product is formed in 64 bits so that it
        // cannot overflow.
        drive->head_offset = static_cast<uint32_t>(static_cast<uint64_t>(drive->head_offset) * new_size / old_size);
    } else {
        drive->head_offset = 0;
    }
    // Scaling keeps a valid offset below the new length, so this catches only an offset that was
    // already past the end of the old track.
    if (new_size != 0 && drive->head_offset >= new_size) {
        drive->head_offset = 0;
    }
    return drive_update_track_size(drive);
}

void drive_move_head(int step, DriveState *drive)
{
    // The dirty flag belongs to the track under the head, so the track is saved before
    // current_half_track changes.
    drive_gcr_data_writeback(drive);
    const int type = drive->context ? drive->context->type : DRIVE_TYPE_NONE;
    // Half-track 71 lies between track 35, the last of the first side, and track 36, the first of
    // the second. Refusing it stops single steps at 70 going inwards and at 72 going outwards, so
    // the head cannot step from one side to the other.
    if ((type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1573) && drive->current_half_track + step == 71) {
        return;
    }
    drive_set_half_track(drive->current_half_track + step, drive);
}

// --- write-back

static void drive_extend_disk_image(DriveState *drive)
{
    static const uint8_t zeros[256] = {};
    // Adds tracks 36 to 40 as zeroed sectors. At 17 sectors a track that is 85 sectors, or 21760
    // bytes. A sector that fails to write is logged and the rest still follow.
    drive->image->tracks = 40;
    for (unsigned int track = 36; track <= 40; track++) {
        unsigned int sectors = diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, track);
        for (unsigned int sector = 0; sector < sectors; sector++) {
            if (diskimage_write_sector(drive->image, zeros, track, sector) < 0) {
                log_error(drive->log, "Could not update T:%d S:%d.", track, sector);
            }
        }
    }
}

// Saves the track under the head if it was written to. A G64 takes the raw GCR track as it is; the
// sector formats have each sector searched for, decoded and written separately. Anything that
// moves the head, changes the disk or stops the drive has to call this first, as only the current
// track is looked at.
void drive_gcr_data_writeback(DriveState *drive)
{
    if (!drive || !drive->image || !drive->track_dirty || !drive->gcr) {
        return;
    }
    DiskImage *image = drive->image;
    const unsigned int track = static_cast<unsigned int>(drive->current_half_track / 2);
    if (track < 1 || track > GCR_NUM_TRACKS) {
        return;
    }
    uint8_t *track_start = drive->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
    const unsigned int size = drive->gcr->track_size[track - 1];

    if (image->type == DISK_IMAGE_TYPE_G64) {
        diskimage_write_gcr_track(image, track, size, drive->gcr->speed_zone, track_start);
        drive->track_dirty = 0;
        return;
    }
    unsigned int sectors = 0;
    if (image->type == DISK_IMAGE_TYPE_D64 || image->type == DISK_IMAGE_TYPE_X64) {
        if (track > 40) {
            return;
        }
        sectors = diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, track);
        // Reached for tracks 36 to 40 when the image has fewer. Once extended, tracks is 40 and
        // the test no longer succeeds, so an image is extended only once.
        if (track > static_cast<unsigned int>(image->tracks)) {
            switch (drive->extend_image_policy) {
            case 1:
                // ask_extend_disk_image is 1 while the question may still be put. Either answer
                // clears it, so after a no the user is not asked again at each later write-back.
                if (drive->ask_extend_disk_image != 1) {
                    return;
                }
                if (!extend_image_query()) {
                    drive->ask_extend_disk_image = 0;
                    return;
                }
                drive->ask_extend_disk_image = 0;
                drive_extend_disk_image(drive);
                break;
            case 2:
                drive->ask_extend_disk_image = 1;
                drive_extend_disk_image(drive);
                break;
            default:
                // The question is armed again, so it will be asked if the policy is later changed
                // to 1.
                drive->ask_extend_disk_image = 1;
                return;
            }
        }
    } else if (image->type == DISK_IMAGE_TYPE_D71) {
        if (track > 70) {
            return;
        }
        sectors = diskimage_sectors_per_track(DISK_IMAGE_TYPE_D71, track);
    } else {
        // Other image types get nothing from here; the flag is cleared so that the change is
        // dropped and not looked at again.
        drive->track_dirty = 0;
        return;
    }
    // Cleared before the sectors are tried, so one that cannot be decoded is not attempted again
    // until the drive writes to the track once more.
    drive->track_dirty = 0;
    if (size == 0) {
        return;
    }
    // Each sector stands alone: if its header, data sync or block ID is not found, the error is
    // logged, the image keeps its old contents for that sector and the loop goes on.
    for (unsigned int sector = 0; sector < sectors; sector++) {
        uint8_t *header = gcr_find_sector_header(track, sector, track_start, size);
        if (!header) {
            log_error(drive->log, "Could not find header of T:%d S:%d.", track, sector);
            continue;
        }
        // The search starts at the header, so the sync it finds is the next one on the track,
        // which leads the sector's data block.
        uint8_t *data = gcr_find_sync(header, track_start, size);
        if (!data) {
            log_error(drive->log, "Could not find data sync of T:%d S:%d.", track, sector);
            continue;
        }
        uint8_t raw[GCR_RAW_SECTOR_SIZE];
        gcr_convert_gcr_to_sector(raw, data, track_start, size);
        if (raw[0] != GCR_DATA_BLOCK_ID) {
            log_error(drive->log, "Could not find data block id of T:%d S:%d.", track, sector);
            continue;
        }
        // Skips the block ID in raw[0]; the 256 data bytes follow it.
        if (diskimage_write_sector(image, raw + 1, track, sector) < 0) {
            log_error(drive->log, "Could not update T:%d S:%d.", track, sector);
        }
    }
}

void drive_gcr_data_writeback_all(void)
{
    if (!drive_init_was_called) {
        return;
    }
    for (DriveContext *context : drive_context) {
        if (context) {
            drive_gcr_data_writeback(context->drive);
        }
    }
}

// --- display

static void drive_led_update(DriveState *drive, unsigned int index)
{
    const int status = drive->idling_method == 1 ? 0 : drive->led_status;
    const uint32_t clk = *drive->clk;
    // Adds the stretch since the last recorded change, so an LED that stayed on through the whole
    // period still counts as lit.
    if (drive->led_status) {
        drive->led_active_ticks += clk - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = clk;
    const uint32_t period = clk - drive->led_last_uiupdate_clk;
    drive->led_last_uiupdate_clk = clk;
    // The drive clock has not moved since the last call, so there is no period to divide by. The
    // ticks are kept for the next call.
    if (period == 0) {
        return;
    }
    // in 64 bits: a lit LED's ticks times 1000 pass 32 bits within seconds
    uint64_t duty = static_cast<uint64_t>(drive->led_active_ticks) * 1000u / period;
    const uint32_t value = duty > 1000 ? 1000 : static_cast<uint32_t>(duty);
    drive->led_active_ticks = 0;
    if (value != drive->led_last_pwm || status != drive->old_led_status) {
        // The second LED has no measured brightness: bit 1 of the status shows it fully on or off.
        ui_status_drive_led(index, value, (status & 2) ? 1000 : 0);
        drive->led_last_pwm = value;
        drive->old_led_status = status;
    }
}

void drive_update_ui_status(void)
{
    if (console_mode || sid_player_mode) {
        return;
    }
    DriveContext *unit8 = drive_context[0];
    // A dual drive as unit 8 also uses the display of unit 9, which is therefore updated below
    // even though unit 9 itself is not enabled.
    const bool dual8 = unit8 && unit8->enabled && drive_check_dual(unit8->type);
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        DriveContext *context = drive_context[i];
        if (!context || !context->drive) {
            continue;
        }
        if (!context->enabled && !(i == 1 && dual8)) {
            continue;
        }
        DriveState *drive = context->drive;
        drive_led_update(drive, i);
        if (drive->current_half_track != drive->old_half_track) {
            drive->old_half_track = drive->current_half_track;
            ui_status_drive_track(i, (i < 2 && dual8) ? 0 : 8, static_cast<unsigned int>(drive->current_half_track));
        }
    }
}

// The status bar is updated first, so it shows the drives as they stood before this frame's
// catch-up. Units with idling method 1 are not run here and advance only when something else asks
// them to.
void drive_vsync_hook(void)
{
    drive_update_ui_status();
    for (DriveContext *context : drive_context) {
        if (context && context->enabled && context->drive && context->drive->idling_method != 1) {
            drivecpu_execute(context, maincpu_clk);
        }
    }
    machine_drive_vsync_hook();
}

// --- clocks

static void drive_clk_overflow_callback(unsigned int amount, void *data)
{
    DriveContext *context = static_cast<DriveContext *>(data);
    DriveState *drive = context->drive;
    // The disk's rotation is caught up first, while its stored clocks and the drive clock still
    // match.
    if (drive->byte_ready_active == DRIVE_BYTE_READY_ROTATING) {
        rotation_rotate_disk(drive);
    }
    rotation_overflow_callback(amount, static_cast<unsigned int>(context->unit));
    uint32_t *clocks[] = {&drive->attach_clk, &drive->detach_clk, &drive->attach_detach_clk,
                          &drive->led_last_change_clk, &drive->led_last_uiupdate_clk};
    for (uint32_t *c : clocks) {
        // 0 means that no clock is recorded, and subtracting from it would turn it into a huge
        // bogus time. A real value simply moves: 1500 with an amount of 1000 becomes 500.
        if (*c) {
            *c -= amount;
        }
    }
    // the CIAs catch their timers up on the old clock values, so they go
    // before the alarms and interrupt clocks move
    for (CiaContext *cia : {context->cia1571, context->cia1581}) {
        if (cia) {
            cia_clock_overflow(amount, cia);
        }
    }
    // The -1 is the direction: pending alarms and interrupt times go back by amount.
    alarm_context_time_warp(context->cpu->alarm_context, amount, -1);
    interrupt_clock_warp(context->cpu->int_status, amount, -1);
}

// The context itself is passed as the callback's data. It never moves and is freed only in
// drive_shutdown, after the CPU has been shut down.
void drive_register_clk_overflow_callbacks(void)
{
    for (DriveContext *context : drive_context) {
        if (context && context->cpu && context->cpu->clk_guard) {
            clock_guard_add_callback(context->cpu->clk_guard, drive_clk_overflow_callback, context);
        }
    }
}

// --- autostart

static bool takes_hand_over(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571
           || type == DRIVE_TYPE_1573;
}

// Puts the ID and position of a sector read by the virtual drive into the drive's zero page, as if
// its own DOS had read it. The ID and the track are each stored in two places.
void drive_put_disk_id(const uint8_t *id, unsigned int track, unsigned int sector, DriveContext *context)
{
    if (!context || !context->cpu_memory || !id || !takes_hand_over(context->type)) {
        return;
    }
    uint8_t *ram = context->cpu_memory->drive_ram;
    ram[0x12] = id[0];
    ram[0x13] = id[1];
    ram[0x16] = id[0];
    ram[0x17] = id[1];
    ram[0x18] = static_cast<uint8_t>(track);
    ram[0x19] = static_cast<uint8_t>(sector);
    ram[0x22] = static_cast<uint8_t>(track);
}

void drive_put_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer, DriveContext *context)
{
    (void)sector;
    if (!context || !context->drive) {
        return;
    }
    DriveState *drive = context->drive;
    // The head is about to be moved directly and not through drive_move_head, so a changed track
    // is saved here.
    drive_gcr_data_writeback(drive);
    // a track from the caller is clamped to the half-tracks the type has
    const unsigned int max_track = GCR_NUM_TRACKS;
    // Limited before doubling, so that a huge track number cannot overflow. Track 18 gives
    // half-track 36; track 80 becomes 70 and then 140, which a 1541 cuts further to 84; track 0
    // ends at half-track 2.
    drive_set_half_track(static_cast<int>(2 * (track > max_track ? max_track : track)), drive);
    if (buffer && takes_hand_over(context->type)) {
        memcpy(context->cpu_memory->drive_ram + 0x400, buffer, 256);
    }
}
