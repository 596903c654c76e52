/*
 * The attach layer for units 8 to 11: what kind of device answers on the
 * bus (0 virtual drive on a disk image, 1 host-directory drive, 2 a real
 * drive on the PC cable), the read-only flag of attached images, and the
 * attach and detach of disk images. A real drive that cannot be opened falls
 * back to the host-directory drive. An image is offered to the true drive,
 * the virtual drive and the machine's drive controllers; it attaches when
 * any of them takes it.
 *
 * --- units and images
 * --- settings
 * --- options
 * --- attach and detach
 * --- life cycle
 */
#include "serial/attach.h"

#include <cstdint>
#include <cstring>

#include "core/cmdline.h"
#include "core/event.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "core/traps.h"
#include "drive/drive.h"
#include "machine/c128.h"
#include "serial/diskimage.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/realdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "ui/ui.h"

// Two things are kept apart for a unit: its configured type in device_type, and the type the
// serial layer serves now, which an attached image forces to the virtual drive. Setters store
// configuration even before attach_init, which creates the Vdrive records and applies what was
// stored. The public attach and detach calls deal with event playback and netplay, then hand over
// to internal functions that event replay calls directly. An attached image hangs on its Vdrive's
// image pointer and is freed through it. Detaching runs the type setter again, so the unit returns
// to its configured type.
static LogChannel attach_log = LOG_CHANNEL_NONE;
// Set as the last step of attach_init and cleared by attach_shutdown; while it is 0, changing
// between the virtual and host-directory types only stores the value.
static int attach_initialised;
// The configured types, indexed by unit - 8. Attaching an image leaves them alone, which is how
// the detach knows what to go back to.
static int device_type[4] = {SERIAL_DEVICE_FS, SERIAL_DEVICE_FS, SERIAL_DEVICE_FS, SERIAL_DEVICE_FS};
static int attach_readonly[4];

// Set-up and the command line run before the layer's init: the channel is
// opened by whoever speaks first.
static LogChannel log_channel(void)
{
    if (attach_log == LOG_CHANNEL_NONE) {
        attach_log = log_open("Attach");
    }
    return attach_log;
}

// --- units and images

static Vdrive *unit_vdrive[4];

// Null for units outside 8 to 11, and also for valid units before attach_init and after
// attach_shutdown, so callers test the result instead of the range.
static Vdrive *vdrive_of(unsigned int unit) { return (unit >= 8 && unit <= 11) ? unit_vdrive[unit - 8] : nullptr; }

static void attach_release_disk_image(Vdrive *vdrive, unsigned int unit);
static int attach_serial_device(unsigned int unit, int type);

// --- settings

static unsigned int unit_of(void *param) { return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param)); }

// A unit that is up and holds no image serves its new type at once; with an
// image it keeps serving the image until the detach.
static void apply_type(unsigned int unit, int type)
{
    Vdrive *vdrive = vdrive_of(unit);
    // With an image in place nothing happens here, but the caller still stores the new type;
    // attach_detach_unit later runs the setter again with that stored value, and then this test
    // passes.
    if (attach_initialised && vdrive != nullptr && vdrive->image == nullptr) {
        vdrive_device_setup(vdrive, unit);
        serial_device_set_type(type, unit);
        attach_serial_device(unit, type);
    }
}

// Setter of the "FileSystemDevice" resources, also called by attach_detach_unit with the value
// already stored. Returning -1 leaves the stored type unchanged.
static int attach_set_device_type(int value, void *param)
{
    unsigned int unit = unit_of(param);
    int &stored = device_type[unit - 8];
    switch (value) {
    case SERIAL_DEVICE_VIRT:
    case SERIAL_DEVICE_FS:
        break;
    case SERIAL_DEVICE_REAL:
        // Enabling comes first, so when it fails the unit's image has not been touched and the
        // request continues as a host-directory one.
        if (realdevice_enable() < 0) {
            log_message(log_channel(), "Falling back to fs device.");
            value = SERIAL_DEVICE_FS;
            break;
        }
        // Unlike the other two types, a real drive does not wait for a detach: an attached image
        // is thrown out at once. Before attach_init there is no Vdrive, hence the null test.
        if (Vdrive *vdrive = vdrive_of(unit); vdrive != nullptr && vdrive->image != nullptr) {
            attach_release_disk_image(vdrive, unit);
            ui_status_disk_image(unit - 8, "");
            vdrive_device_setup(vdrive, unit);
        }
        serial_device_set_type(SERIAL_DEVICE_REAL, unit);
        stored = SERIAL_DEVICE_REAL;
        return 0;
    default:
        return -1; // 3 (raw) among them
    }
    // Tests the old type, so it has to run before stored is overwritten: leaving the real drive
    // gives up the access that realdevice_enable obtained.
    if (stored == SERIAL_DEVICE_REAL) {
        realdevice_disable();
    }
    apply_type(unit, value);
    stored = value;
    return 0;
}

// An image takes its read-only flag when it is opened, so changing the flag of an attached image
// means reopening it. The result is then that of the new attach.
static int attach_set_readonly(int value, void *param)
{
    unsigned int unit = unit_of(param);
    value = value ? 1 : 0;
    if (attach_readonly[unit - 8] == value) {
        return 0;
    }
    const char *name = attach_get_disk_image_name(unit);
    if (name == nullptr) {
        attach_readonly[unit - 8] = value;
        return 0;
    }
    // the image goes out and in again with the new flag
    char *copy = str_dup(name);
    // The detach frees the image that owns name, which is why the attach below works from a copy.
    // The flag must change between the two calls, because attach_open_disk_image reads it.
    attach_detach_disk_image(static_cast<int>(unit));
    attach_readonly[unit - 8] = value;
    int result = attach_disk_image(static_cast<int>(unit), copy);
    mem_free(copy);
    return result;
}

// The callback parameter is the unit number itself cast to a pointer, and unit_of casts it back.
// With n = 9 the rows are "AttachDevice9Readonly" on attach_readonly[1] and "FileSystemDevice9" on
// device_type[1].
#define ATTACH_RESOURCES(n)                                                                        \
    {"AttachDevice" #n "Readonly", 0, RES_EVENT_SAME, 0, &attach_readonly[n - 8], attach_set_readonly, \
     reinterpret_cast<void *>(static_cast<intptr_t>(n))},                                         \
    {"FileSystemDevice" #n, SERIAL_DEVICE_FS, RES_EVENT_STRICT, SERIAL_DEVICE_FS, &device_type[n - 8], \
     attach_set_device_type, reinterpret_cast<void *>(static_cast<intptr_t>(n))}

static const ResourceIntDecl attach_resources[] = {
    ATTACH_RESOURCES(8), ATTACH_RESOURCES(9), ATTACH_RESOURCES(10), ATTACH_RESOURCES(11),
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

#undef ATTACH_RESOURCES

int attach_resources_init(void) { return resources_register_int(attach_resources); }

// --- options

#define ATTACH_OPTIONS(n)                                                                          \
    {"-device" #n, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FileSystemDevice" #n, 0,             \
     TEXT_DEVICE_TYPE_PARAM, TEXT_SET_DEVICE_TYPE_##n},                                           \
    {"-attach" #n "ro", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly",    \
     resource_value_int(1), 0, TEXT_ATTACH_READ_ONLY_##n},                                        \
    {"-attach" #n "rw", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly",    \
     resource_value_int(0), 0, TEXT_ATTACH_READ_WRITE_##n}

// The options work by setting the resources above, so their values pass through the same setters;
// the row with the null name ends the table.
static const CmdlineOption attach_options[] = {
    ATTACH_OPTIONS(8), ATTACH_OPTIONS(9), ATTACH_OPTIONS(10), ATTACH_OPTIONS(11),
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

#undef ATTACH_OPTIONS

int attach_cmdline_options_init(void) { return cmdline_register_options(attach_options); }

// --- attach and detach

static int attach_serial_device(unsigned int unit, int type)
{
    // A type other than these two, such as a real drive, needs no emulated device here and returns
    // 0 straight away.
    if (type == SERIAL_DEVICE_VIRT) {
        if (vdrive_iec_attach(unit, "CBM Disk Drive") != 0) {
            log_error(log_channel(), "Could not initialize vdrive emulation for device #%i.", static_cast<int>(unit));
            return -1;
        }
    } else if (type == SERIAL_DEVICE_FS) {
        if (fsdevice_attach(unit, "FS Drive") != 0) {
            log_error(log_channel(), "Could not initialize FS drive for device #%i.", static_cast<int>(unit));
            return -1;
        }
    }
    return 0;
}

// Takes the image away from its three users before closing it, so none of them is left attached to
// a closed image. The DiskImage structure itself survives; the caller clears its pointer and frees
// it.
static void attach_close_disk_image(DiskImage *image, Vdrive *vdrive, unsigned int unit)
{
    if (image == nullptr) {
        return;
    }
    if (unit >= 8 && unit <= 11) {
        machine_drive_image_detach(image, unit);
        drive_image_detach(image, unit);
        vdrive_detach_image(image, unit, vdrive);
    }
    diskimage_close(image);
    diskimage_media_destroy(image);
}

// Does nothing for an empty unit, so it can be called repeatedly. The pointer is cleared before
// the structure is freed, leaving no dangling image in the Vdrive.
static void attach_release_disk_image(Vdrive *vdrive, unsigned int unit)
{
    if (vdrive == nullptr || vdrive->image == nullptr) {
        return;
    }
    DiskImage *image = vdrive->image;
    attach_close_disk_image(image, vdrive, unit);
    vdrive->image = nullptr;
    diskimage_free(image);
}

// Opens the new image before releasing the old one: a missing name or a failed open leaves the
// previous image attached. Once the old image is out, a refusal by all takers leaves the unit
// empty.
static int attach_open_disk_image(Vdrive *vdrive, const char *name, unsigned int unit, int type)
{
    if (name == nullptr || name[0] == 0) {
        log_error(log_channel(), "No name, cannot attach floppy image.");
        return -1;
    }
    DiskImage *image = diskimage_new();
    image->read_only = attach_readonly[unit - 8];
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    (void)type;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(name));
    if (diskimage_open(image) < 0) {
        diskimage_media_destroy(image);
        diskimage_free(image);
        return -1;
    }
    attach_release_disk_image(vdrive, unit);
    vdrive->image = image;
    int true_drive = drive_image_attach(image, unit);
    int virtual_drive = vdrive_attach_image(image, unit, vdrive);
    int controllers = machine_drive_image_attach(image, unit);
    // Bitwise AND keeps the sign bit only if all three results are negative. For example -1 & 0 &
    // -1 is 0, so one taker is enough, while -1 & -1 & -1 is -1 and the image is closed and freed.
    int result = true_drive & virtual_drive & controllers;
    if (result < 0) {
        attach_close_disk_image(image, vdrive, unit);
        vdrive->image = nullptr;
        diskimage_free(image);
    }
    return result;
}

int attach_unit_has_drive(unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        return 0;
    }
    int line_level = 0;
    // The lookup returns 0 on success, so a machine without this resource simply moves on to the
    // next checks.
    if (resources_get_int_fmt("IECDevice%d", &line_level, static_cast<int>(unit)) == 0 && line_level) {
        return 1;
    }
    // with true drive emulation on, the traps serve only the printers
    if (drive_true_emulation && !drive_rom_none_loaded) {
        const DriveContext *context = drive_context[unit - 8];
        return context && context->type != DRIVE_TYPE_NONE && machine_drive_rom_check_loaded(context->type) == 0;
    }
    // Reached with true drive emulation off or with no drive ROM loaded; the virtual drive can
    // then be heard only if the KERNAL's serial traps are in place.
    return traps_name_installed("SerialListen");
}

// Does not check the unit itself: it assumes attach_unit_has_drive returned 0. The condition below
// is the same as in that function, and both must change together for the text to name the right
// cause.
std::string attach_no_drive_text(unsigned int unit)
{
    std::string n = std::to_string(unit);
    if (drive_true_emulation && !drive_rom_none_loaded) {
        // the traps serve only the printers: the unit's own drive is missing
        return "unit " + n + " has no drive: true drive emulation is on and the unit's drive type is none or has"
               + " no DOS ROM; -iecdevice" + n + " serves it on the bus";
    }
    return "unit " + n + " has no drive: the KERNAL takes no traps and no drive ROM is installed; -iecdevice" + n
           + " serves it on the bus";
}

// Event replay enters here directly, past the checks of attach_disk_image. The name is used again
// after the previous image has been freed, so it must not point into that image.
static int attach_disk_image_internal(unsigned int unit, const char *name)
{
    Vdrive *vdrive = vdrive_of(unit);
    if (vdrive == nullptr) {
        return -1;
    }
    const int old_type = serial_device_get_type(unit);
    vdrive_device_setup(vdrive, unit);
    // Serves the unit as a virtual drive whatever its configured type. With "FileSystemDevice9" at
    // 1, unit 9 is switched to 0 here while device_type[1] stays 1, and the detach brings 1 back.
    serial_device_set_type(SERIAL_DEVICE_VIRT, unit);
    if (attach_open_disk_image(vdrive, name, unit, device_type[unit - 8]) < 0) {
        // An image still present means the open failed before the old one was released; the unit
        // then goes on serving that one as a virtual drive.
        if (vdrive->image == nullptr) {
            // nothing is in the unit: it serves its own type again
            serial_device_set_type(old_type, unit);
        }
        return -1;
    }
    attach_serial_device(unit, SERIAL_DEVICE_VIRT);
    fliplist_set_current(unit, name);
    ui_status_disk_image(unit - 8, name);
    // Only a warning: the image stays attached and the call still succeeds.
    if (!attach_unit_has_drive(unit)) {
        // attached, but a LOAD would find no device
        std::string text = attach_no_drive_text(unit);
        log_warning(log_channel(), "%s", text.c_str());
        ui_show_status_message(text.c_str(), 0);
    }
    event_record_attach_image(unit, name, vdrive->image->read_only);
    return 0;
}

int attach_disk_image(int unit, const char *name)
{
    if (event_playback_active()) {
        return -1;
    }
    if (unit < 8 || unit > 11) {
        return -1;
    }
    // Here 0 means only that the request was recorded; neither the name nor the file has been
    // checked yet.
    if (netplay_is_connected()) {
        netplay_record_attach(static_cast<unsigned int>(unit), name);
        return 0;
    }
    return attach_disk_image_internal(static_cast<unsigned int>(unit), name);
}

// The image has to go first, because the setter applies a virtual or host-directory type only to
// an empty unit. Passing the stored type back in ends the forced virtual drive.
static void attach_detach_unit(unsigned int unit)
{
    attach_release_disk_image(vdrive_of(unit), unit);
    attach_set_device_type(device_type[unit - 8], reinterpret_cast<void *>(static_cast<intptr_t>(unit)));
    ui_status_disk_image(unit - 8, "");
}

static void attach_detach_disk_image_internal(int unit)
{
    if (unit == -1) {
        for (unsigned int u = 8; u <= 11; u++) {
            attach_detach_unit(u);
        }
    } else if (unit < 8 || unit > 11) {
        log_message(log_channel(), "Cannot detach unit %i.", unit);
    } else {
        attach_detach_unit(static_cast<unsigned int>(unit));
    }
    // The zero second byte is an empty name, which replay reads as a detach. Unit 9 gives {9, 0};
    // -1 for all units becomes {255, 0}, and attach_event_playback turns 255 back into -1.
    const uint8_t payload[2] = {static_cast<uint8_t>(unit), 0};
    event_record(EV_ATTACH_DISK, payload, 2);
}

// Refusal during playback is reported as 1 here, not as the -1 that attach_disk_image returns.
int attach_detach_disk_image(int unit)
{
    if (event_playback_active()) {
        return 1;
    }
    if (netplay_is_connected()) {
        const uint8_t payload[2] = {static_cast<uint8_t>(unit), 0};
        netplay_record_event(EV_ATTACH_DISK, payload, 2);
        return 0;
    }
    attach_detach_disk_image_internal(unit);
    return 0;
}

// Calls the internal functions because the public ones refuse to work while playback is active.
void attach_event_playback(unsigned int unit, const char *name)
{
    if (name != nullptr && name[0] != 0) {
        attach_disk_image_internal(unit, name);
    } else {
        attach_detach_disk_image_internal(unit == 0xff ? -1 : static_cast<int>(unit)); // $FF: all units
    }
}

// The string belongs to the image and is gone after a detach or a new attach; copy it to keep it
// longer.
const char *attach_get_disk_image_name(unsigned int unit)
{
    Vdrive *vdrive = vdrive_of(unit);
    if (vdrive == nullptr || vdrive->image == nullptr || vdrive->image->device != DISK_IMAGE_DEVICE_FS) {
        return nullptr;
    }
    return diskimage_get_file_name(vdrive->image);
}

// Gives -1 when the unit has no Vdrive; otherwise the result is that of the BAM routine.
int attach_read_disk_id(unsigned int unit, uint8_t *id)
{
    return vdrive_of(unit) != nullptr ? vdrive_bam_get_disk_id(unit, id) : -1;
}

int attach_write_disk_id(unsigned int unit, const uint8_t *id)
{
    return vdrive_of(unit) != nullptr ? vdrive_bam_set_disk_id(unit, id) : -1;
}

// --- life cycle

void attach_init(void)
{
    attach_log = log_open("Attach");
    for (unsigned int unit = 8; unit < 12; unit++) {
        Vdrive *&vdrive = unit_vdrive[unit - 8];
        if (vdrive == nullptr) {
            // Zeroed memory makes the image pointer null, which the release and type functions
            // take to mean an empty unit. A record that already exists is kept and only set up
            // again.
            vdrive = static_cast<Vdrive *>(mem_alloc_zeroed(1, sizeof(Vdrive)));
        }
        vdrive_device_setup(vdrive, unit);
        serial_device_set_type(device_type[unit - 8], unit);
        attach_serial_device(unit, device_type[unit - 8]);
    }
    attach_initialised = 1;
}

// Goes around the detach path, so no event is recorded, no type is restored and the status display
// is not updated. An image on a unit configured as a real drive is left for attach_shutdown.
void attach_detach_all_at_shutdown(void)
{
    for (unsigned int unit = 8; unit < 12; unit++) {
        if (device_type[unit - 8] == SERIAL_DEVICE_REAL) {
            realdevice_disable();
        } else {
            attach_release_disk_image(vdrive_of(unit), unit);
        }
    }
}

void attach_shutdown(void)
{
    // The loop variable is a reference, so the null assignment reaches the table and a second call
    // finds nothing to free. The image goes before the Vdrive because its release still needs that
    // record.
    for (Vdrive *&vdrive : unit_vdrive) {
        if (vdrive != nullptr) {
            attach_release_disk_image(vdrive, static_cast<unsigned int>(vdrive->unit));
            vdrive_free_buffers(vdrive);
            mem_free(vdrive);
            vdrive = nullptr;
        }
    }
    attach_initialised = 0;
}

Vdrive *attach_get_vdrive(unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        log_message(log_channel(), "Wrong unit for vdrive");
        return nullptr;
    }
    // Still null for a valid unit before attach_init or after attach_shutdown, and without a
    // message.
    return unit_vdrive[unit - 8];
}

// Reports the configured type, not the one being served: a unit set to 1 still answers 1 while an
// image makes it a virtual drive.
int attach_get_device_type(unsigned int unit) { return (unit >= 8 && unit < 12) ? device_type[unit - 8] : -1; }
