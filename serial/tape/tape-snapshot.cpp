/*
 * The tape's snapshot modules: "TAPE" (the attached image's state),
 * "TAPIMAGE" (a TAP file whole, on request) and, through the datasette,
 * "DATASETTE".
 *
 * A TAP restored from "TAPIMAGE" lives in a temporary file that the tape
 * layer removes again when that tape is detached.
 *
 * --- TAPIMAGE
 * --- TAPE
 */
#include <cstdio>

#include "arch/platform.h"
#include "core/ioutil.h"
#include "core/lib.h"
#include "core/snapshot.h"
#include "serial/datasette.h"
#include "serial/tape.h"
#include "serial/tape/datasette-int.h"
#include "serial/tape/tap.h"
#include "serial/tape/tape-int.h"

// Saves and restores the tape in drive 1 along with its play state. On writing, a TAP's bytes can
// go out first, then the image's flags and TAP fields, then the datasette's own module. Reading
// follows the same order, because the "TAPE" step checks its values against whatever image is
// attached by then. Both directions work on the shared tape_image_dev1, and a negative result from
// any step ends the whole operation.
static constexpr uint8_t SNAP_MAJOR = 1;
static constexpr uint8_t SNAP_MINOR = 0;

// Null when there is no image, when it has no name, or when it is of another kind. The kind has to
// be tested before the cast, since it alone tells what object points to.
static TapImage *attached_tap(void)
{
    if (tape_image_dev1 && tape_image_dev1->name && tape_image_dev1->kind == TAPE_TYPE_TAP) {
        return static_cast<TapImage *>(tape_image_dev1->object);
    }
    return nullptr;
}

// --- TAPIMAGE

int tape_snapshot_write_tapimage(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, "TAPIMAGE", SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    TapImage *tap = attached_tap();
    if (!tap || !tap->fd) {
        log_error(tape_log, "Cannot open tapfile for reading");
        snapshot_module_close(m);
        return -1;
    }
    // Copying moves the file position that the running tape depends on, so it is kept here and put
    // back after the copy.
    long saved = tap->file_pos;
    // This goes to the file directly and leaves file_pos stale; the tap_seek to 0 below brings the
    // two together again before tap_fread is used.
    if (fflush(tap->fd) != 0 || fseek(tap->fd, 0, SEEK_END) != 0) {
        log_error(tape_log, "Cannot move to end of tapfile");
        snapshot_module_close(m);
        return -1;
    }
    long length = ftell(tap->fd);
    if (length < 0 || snapshot_module_write_dword(m, static_cast<uint32_t>(length)) < 0) {
        log_error(tape_log, "Cannot write size of tap image");
    }
    if (tap_seek(tap, 0) < 0) {
        log_error(tape_log, "Cannot move to beginning of tapfile");
        snapshot_module_close(m);
        return -1;
    }
    uint8_t piece[256];
    long left = length;
    while (left > 0) {
        // The last piece may be short: 600 bytes go out as 256, 256 and 88. The comparison is done
        // in long because left is signed.
        size_t want = left < static_cast<long>(sizeof piece) ? static_cast<size_t>(left) : sizeof piece;
        if (tap_fread(tap, piece, want) != want || snapshot_module_write_byte_array(m, piece, want) < 0) {
            log_error(tape_log, "Cannot write tap image");
            tap_seek(tap, saved);
            snapshot_module_close(m);
            return -1;
        }
        left -= static_cast<long>(want);
    }
    tap_seek(tap, saved);
    return snapshot_module_close(m);
}

// Returns 0 both when an image was restored and when the snapshot holds none; in the latter case
// the attached image stays as it is.
int tape_snapshot_read_tapimage(Snapshot *s)
{
    uint8_t major, minor;
    SnapshotModule *m = snapshot_module_open(s, "TAPIMAGE", &major, &minor);
    if (!m) {
        return 0;
    }
    // A version mismatch is only logged, and loading goes on.
    if (major > SNAP_MAJOR || minor != SNAP_MINOR) {
        log_warning(tape_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
                    SNAP_MINOR);
    }
    char *name = nullptr;
    FILE *f = platform_create_temp_file(&name, "wb");
    if (!f) {
        log_error(tape_log, "Could not create temporary file!");
        snapshot_module_close(m);
        return -1;
    }
    uint32_t size;
    bool ok = snapshot_module_read_dword(m, &size) == 0;
    uint8_t piece[256];
    // If the length could not be read, ok is false and size, still unset, is not looked at. A
    // length of 300 is copied as 256 and 44 bytes.
    while (ok && size > 0) {
        size_t want = size < sizeof piece ? size : sizeof piece;
        if (snapshot_module_read_byte_array(m, piece, want) < 0 || fwrite(piece, 1, want, f) != want) {
            ok = false;
            break;
        }
        size -= static_cast<uint32_t>(want);
    }
    // Buffered bytes may fail to reach the disk only at this point, so the result counts. The file
    // also has to be complete before it is attached by name below.
    if (fclose(f) != 0) {
        ok = false;
    }
    snapshot_module_close(m);
    if (!ok) {
        log_error(tape_log, "Could not create temporary file");
        log_error(tape_log, "filename=%s", name);
        fs_remove(name);
        mem_free(name);
        return -1;
    }
    // Until the attach succeeds the temporary file belongs to this function, which therefore
    // deletes it on failure.
    if (tape_image_attach(1, name) < 0) {
        fs_remove(name);
        mem_free(name);
        return -1;
    }
    // removed again when this tape is detached
    tape_own_temp_file(name);
    mem_free(name);
    return 0;
}

// --- TAPE

int tape_snapshot_write_module(Snapshot *s, int save_images)
{
    if (!tape_image_dev1 || !tape_image_dev1->name) {
        return 0;
    }
    TapImage *tap = attached_tap();
    // Testing tap first lets other image kinds pass without a "TAPIMAGE" module; the writer would
    // treat them as an error.
    if (save_images && tap && tape_snapshot_write_tapimage(s) < 0) {
        return -1;
    }
    SnapshotModule *m = snapshot_module_create(s, "TAPE", SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    // Failures are collected in r so that the module is closed at one place.
    int r = 0;
    if (snapshot_module_write_byte(m, tape_image_dev1->read_only) < 0
        || snapshot_module_write_byte(m, tape_image_dev1->kind) < 0) {
        r = -1;
    }
    if (r == 0 && tap) {
        // The reader takes these fields in exactly this order and width. With the two bytes above,
        // a TAP's module holds 40 bytes of data: 4 bytes each for nine values and 1 each for four.
        if (snapshot_module_write_dword(m, static_cast<uint32_t>(tap->size)) < 0
            || snapshot_module_write_byte(m, tap->version) < 0 || snapshot_module_write_byte(m, tap->system) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->current_file_seek_position)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->offset)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->cycle_counter)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->cycle_counter_total)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->counter)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->mode)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->read_only)) < 0
            || snapshot_module_write_dword(m, static_cast<uint32_t>(tap->has_changed)) < 0) {
            r = -1;
        }
    }
    // The close stands first in the condition so that it also runs when r is already negative.
    if (snapshot_module_close(m) < 0 || r < 0) {
        return -1;
    }
    return datasette_snapshot_write_module(s);
}

// Restores "TAPIMAGE" before "TAPE", as the temporary copy must be attached before its state can
// be set.
int tape_snapshot_read_module(Snapshot *s)
{
    if (tape_snapshot_read_tapimage(s) < 0) {
        return -1;
    }
    uint8_t major, minor;
    SnapshotModule *m = snapshot_module_open(s, "TAPE", &major, &minor);
    if (!m) {
        // The writer leaves out "TAPE" when no tape is attached, so its absence means an empty
        // drive. The datasette module is not read in that case.
        tape_image_detach_internal(1);
        return 0;
    }
    uint8_t read_only, kind;
    if (snapshot_module_read_byte(m, &read_only) < 0 || snapshot_module_read_byte(m, &kind) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // The kind also decides whether TAP fields follow in the module, so it must agree with the
    // attached image before more is read.
    if (!tape_image_dev1 || !tape_image_dev1->name || tape_image_dev1->kind != kind) {
        log_error(tape_log, "No tape image attached or type not correct.");
        snapshot_module_close(m);
        return -1;
    }
    tape_image_dev1->read_only = read_only;
    TapImage *tap = attached_tap();
    if (tap) {
        // Everything is read into locals first, so a short module or a rejected value leaves the
        // TapImage fields untouched.
        uint32_t size, position, data_start, counter_pos, total, counter, mode, ro, changed;
        uint8_t version, system;
        if (snapshot_module_read_dword(m, &size) < 0 || snapshot_module_read_byte(m, &version) < 0
            || snapshot_module_read_byte(m, &system) < 0 || snapshot_module_read_dword(m, &position) < 0
            || snapshot_module_read_dword(m, &data_start) < 0 || snapshot_module_read_dword(m, &counter_pos) < 0
            || snapshot_module_read_dword(m, &total) < 0 || snapshot_module_read_dword(m, &counter) < 0
            || snapshot_module_read_dword(m, &mode) < 0 || snapshot_module_read_dword(m, &ro) < 0
            || snapshot_module_read_dword(m, &changed) < 0) {
            snapshot_module_close(m);
            return -1;
        }
        // the values index the file: nothing that points outside a TAP
        if (data_start != TAP_HDR_SIZE || size > 0x7fffffffu || position > size || mode > 4
            || counter_pos > static_cast<uint32_t>(DATASETTE_MAX_UNITS)
            || total > static_cast<uint32_t>(DATASETTE_MAX_UNITS)) {
            log_error(tape_log, "No tape image attached or type not correct.");
            snapshot_module_close(m);
            return -1;
        }
        tap->size = static_cast<int>(size);
        tap->version = version;
        tap->system = system;
        tap->current_file_seek_position = static_cast<int>(position);
        tap->offset = static_cast<int>(data_start);
        tap->cycle_counter = static_cast<int>(counter_pos);
        tap->cycle_counter_total = static_cast<int>(total);
        // Brings any stored value into 0-999, so 1234 becomes 234.
        tap->counter = static_cast<int>(counter % 1000);
        tap->mode = static_cast<int>(mode);
        tap->read_only = ro ? 1 : 0;
        tap->has_changed = changed ? 1 : 0;
    }
    snapshot_module_close(m);
    return datasette_snapshot_read_module(s);
}
