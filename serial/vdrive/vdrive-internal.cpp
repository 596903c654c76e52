/*
 * The virtual drive for tools: the drive of a unit 8-11, or a temporary one
 * (unit 100) on an image file that no bus unit sees, for reading a directory
 * or formatting a new image. And the drive's snapshot modules
 * "VDRIVEIMAGE%i", empty, one per unit with an image.
 *
 * --- temporary drives
 * --- format tool
 * --- snapshot modules
 */
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/c128.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/vdrive.h"

// --- temporary drives

Vdrive *vdrive_internal_open_disk_image(const char *name, unsigned int unit, int read_only)
{
    machine_drive_flush();
    // For units 8 to 11 the name and read_only are ignored: the caller borrows the drive already
    // attached there, and the close function below leaves it alone.
    if (unit >= 8 && unit <= 11) {
        return attach_get_vdrive(unit);
    }
    DiskImage *image = diskimage_new();
    image->read_only = read_only;
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    image->gcr = nullptr;
    diskimage_media_create(image);
    diskimage_fsimage_name_set(image, str_dup(name ? name : ""));
    // A failed open undoes the media and the image in the reverse order of their creation, so the
    // caller gets nullptr and owns nothing.
    if (diskimage_open(image) < 0) {
        diskimage_media_destroy(image);
        diskimage_free(image);
        log_error(vdrive_internal_log, "Cannot open file `%s'", name ? name : "");
        return nullptr;
    }
    // Zeroed memory, so the channels' buffer pointers start as null before the first use.
    Vdrive *vdrive = static_cast<Vdrive *>(mem_alloc_zeroed(1, sizeof(Vdrive)));
    vdrive_device_setup(vdrive, VDRIVE_TEMPORARY_UNIT);
    vdrive->image = image;
    vdrive_attach_image(image, VDRIVE_TEMPORARY_UNIT, vdrive);
    return vdrive;
}

int vdrive_internal_close_disk_image(Vdrive *vdrive)
{
    if (vdrive == nullptr) {
        return -1;
    }
    // A borrowed drive still belongs to its unit, so closing it succeeds without touching
    // anything. Callers can therefore pair open and close without knowing which kind they got.
    if (vdrive->unit >= 8 && vdrive->unit <= 11) {
        return 0;
    }
    DiskImage *image = vdrive->image;
    if (image != nullptr) {
        // The drive lets go of the image before the image is closed and freed; the buffers and the
        // drive itself go last.
        vdrive_detach_image(image, VDRIVE_TEMPORARY_UNIT, vdrive);
        vdrive->image = nullptr;
        if (diskimage_close(image) < 0) {
            return -1;
        }
        diskimage_media_destroy(image);
        diskimage_free(image);
    }
    vdrive_free_buffers(vdrive);
    mem_free(vdrive);
    return 0;
}

// --- format tool

int vdrive_internal_format_disk_image(const char *name, const char *format)
{
    // Unit 0 lies outside 8 to 11, so this opens a temporary drive on the named file, writable.
    Vdrive *vdrive = vdrive_internal_open_disk_image(name, 0, 0);
    if (vdrive == nullptr) {
        return -1;
    }
    int result = vdrive_command_format(vdrive, format != nullptr ? format : " ");
    // The drive is closed even when the format command failed; its result is kept and judged only
    // after that.
    if (vdrive_internal_close_disk_image(vdrive) < 0) {
        return -1;
    }
    return result == 0 ? 0 : -1;
}

int vdrive_internal_create_format_disk_image(const char *name, const char *format, int type)
{
    // The file has to exist first, because formatting opens it like any other image.
    if (image_create(name, type) < 0) {
        return -1;
    }
    return vdrive_internal_format_disk_image(name, format);
}

// --- snapshot modules

static char *module_name(int unit) { return str_format("VDRIVEIMAGE%i", unit); }

int vdrive_snapshot_module_write(Snapshot *s, int first_unit)
{
    for (int unit = first_unit; unit <= 11; unit++) {
        Vdrive *vdrive = unit >= 8 ? attach_get_vdrive(static_cast<unsigned int>(unit)) : nullptr;
        if (vdrive == nullptr || vdrive->image == nullptr) {
            continue;
        }
        char *name = module_name(unit);
        SnapshotModule *m = snapshot_module_create(s, name, 1, 0);
        // The name is a heap string from module_name(), freed before the result is checked so that
        // the early return does not leak it.
        mem_free(name);
        if (m == nullptr) {
            return -1;
        }
        // Nothing is written into the module: its presence alone says that the unit had an image.
        snapshot_module_close(m);
    }
    return 0;
}

int vdrive_snapshot_module_read(Snapshot *s, int first_unit)
{
    for (int unit = first_unit; unit <= 11; unit++) {
        char *name = module_name(unit);
        uint8_t major = 0, minor = 0;
        SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
        mem_free(name);
        if (m == nullptr) {
            break;
        }
        // A version mismatch is only logged. The module holds no data, so it is closed and the
        // loop goes on.
        if (major > 1 || minor != 0) {
            log_message(vdrive_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, 1, 0);
        }
        snapshot_module_close(m);
    }
    return 0;
}
