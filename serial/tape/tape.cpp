/*
 * The tape unit: the attached image, the one interface over T64 and TAP,
 * attach and detach with their events, and the KERNAL tape traps.
 *
 * The traps put a T64 file straight into RAM bank 0. Addresses wrap at 16
 * bits: a header or a file never runs from $FFFF into bank 1.
 *
 * --- state
 * --- the tape image interface
 * --- unit 1
 * --- traps
 */
#include "serial/tape.h"

#include <cstring>

#include "core/event.h"
#include "core/ioutil.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/traps.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "serial/datasette.h"
#include "serial/tape/t64.h"
#include "serial/tape/tap.h"
#include "serial/tape/tape-int.h"
#include "ui/ui.h"

// --- state

LogChannel tape_log = LOG_CHANNEL_NONE;
// Null while the tape layer is down. Between tape_init and tape_shutdown it points to one struct
// that is reused for each tape, and a null name in it means that no tape is attached.
TapeImage *tape_image_dev1 = nullptr;

// A shallow copy of the caller's struct, so the trap table behind params.traps has to outlive the
// tape layer.
static TapeInitParams params;
static int traps_installed;
// One shared result: the pointer handed out by tape_image_get_current_file_record stays the same,
// and the next call overwrites what it points to.
static TapeFileRecord file_record;
static char *owned_temp_file;

static constexpr uint8_t P_CARRY = 0x01;
static constexpr uint8_t P_INTERRUPT = 0x04;
static constexpr uint8_t ST_EOF = 0x40;
static constexpr uint8_t ST_SHORT = 0x10;

// --- the tape image interface

TapeImage *tape_image_new(const char *name, int read_only)
{
    // The zeroed struct starts with a null object. When the open fails there is no object to
    // close, so only the name and the struct are freed.
    TapeImage *image = static_cast<TapeImage *>(mem_alloc_zeroed(1, sizeof(TapeImage)));
    image->name = str_dup(name ? name : "");
    image->read_only = read_only;
    if (tape_image_open(image) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Cannot open file `%s'", image->name);
        mem_free(image->name);
        mem_free(image);
        return nullptr;
    }
    return image;
}

// Frees an image made by tape_image_new. The close has to come first because it releases the
// object and the name, which are reachable only through the struct.
void tape_image_free(TapeImage *image)
{
    if (!image) {
        return;
    }
    tape_image_close(image);
    mem_free(image);
}

// Tries T64 first and then TAP; whichever opens decides kind and object. On failure the name still
// belongs to the caller, who must free it.
int tape_image_open(TapeImage *image)
{
    if (!image || !image->name) {
        return -1;
    }
    // t64_open gets the flag by address and may change it even when it rejects the file, so the
    // caller's wish is kept and put back before the TAP attempt.
    int read_only = image->read_only;
    T64Image *t64 = t64_open(image->name, &image->read_only);
    if (t64) {
        image->kind = TAPE_TYPE_T64;
        image->object = t64;
        return 0;
    }
    image->read_only = read_only;
    TapImage *tap = tap_open(image->name, &image->read_only);
    if (tap) {
        image->kind = TAPE_TYPE_TAP;
        image->object = tap;
        return 0;
    }
    return -1;
}

// Releases the object and the name but not the struct, which the caller may own, embed or reuse.
// The kind is left as it was, so it says nothing about whether a tape is attached.
int tape_image_close(TapeImage *image)
{
    int result = 0;
    if (image->object) {
        if (image->kind == TAPE_TYPE_T64) {
            result = t64_close(static_cast<T64Image *>(image->object));
        } else {
            result = tap_close(static_cast<TapImage *>(image->object));
        }
        image->object = nullptr;
    }
    mem_free(image->name);
    image->name = nullptr;
    return result;
}

void tape_image_get_header(TapeImage *image, uint8_t *name)
{
    if (image->kind == TAPE_TYPE_T64) {
        t64_get_tape_name(static_cast<T64Image *>(image->object), name);
    } else {
        tap_get_signature(static_cast<TapImage *>(image->object), name);
    }
}

TapeFileRecord *tape_image_get_current_file_record(TapeImage *image)
{
    // Clearing first means that an empty unit or an unselected file yields a record of zeros;
    // callers never get null.
    memset(&file_record, 0, sizeof file_record);
    if (!image->object) {
        return &file_record;
    }
    if (image->kind == TAPE_TYPE_T64) {
        T64FileRecord *rec = t64_current_entry(static_cast<T64Image *>(image->object));
        if (rec) {
            memcpy(file_record.name, rec->cbm_name, 16);
            // Entry type 1 is passed on as 1 and every other T64 entry type becomes 0.
            file_record.type = rec->entry_type == 1 ? 1 : 0;
            file_record.encoding = 0;
            file_record.start_addr = rec->start_addr;
            file_record.end_addr = rec->end_addr;
        }
    } else {
        TapImage *tap = static_cast<TapImage *>(image->object);
        // A negative number means that no file is selected, so there is no file info to ask for.
        if (tap->current_file_number >= 0) {
            TapFileInfo *info = tap_current_file_info(tap);
            memcpy(file_record.name, info->name, 16);
            file_record.type = info->type;
            file_record.encoding = info->encoding;
            file_record.start_addr = info->start_addr;
            file_record.end_addr = info->end_addr;
        }
    }
    return &file_record;
}

int tape_image_rewind(TapeImage *image)
{
    if (!image->object) {
        return -1;
    }
    if (image->kind == TAPE_TYPE_T64) {
        return t64_rewind(static_cast<T64Image *>(image->object));
    }
    return tap_rewind(static_cast<TapImage *>(image->object));
}

int tape_image_seek_to_file(TapeImage *image, int n)
{
    if (!image->object) {
        return -1;
    }
    if (image->kind == TAPE_TYPE_T64) {
        return t64_select_file(static_cast<T64Image *>(image->object), n);
    }
    return tap_select_file(static_cast<TapImage *>(image->object), n);
}

int tape_image_seek_to_next_file(TapeImage *image, int wrap)
{
    if (!image->object) {
        return -1;
    }
    if (image->kind == TAPE_TYPE_T64) {
        return t64_select_next_file(static_cast<T64Image *>(image->object), wrap);
    }
    return tap_select_next_file(static_cast<TapImage *>(image->object), wrap);
}

int tape_image_read(TapeImage *image, uint8_t *buffer, int count)
{
    if (!image->object) {
        return -1;
    }
    if (image->kind == TAPE_TYPE_T64) {
        return t64_read(static_cast<T64Image *>(image->object), buffer, count);
    }
    return tap_read(static_cast<TapImage *>(image->object), buffer, count);
}

int tape_image_create_tap(const char *name) { return tap_create_blank(name); }

// --- unit 1

void tape_own_temp_file(const char *name)
{
    // Drops only the remembered name; the file it named stays on disk. Deleting is done by
    // remove_owned_temp_file and tape_shutdown.
    mem_free(owned_temp_file);
    owned_temp_file = name ? str_dup(name) : nullptr;
}

// The snapshot's temporary TAP goes when its tape goes.
static void remove_owned_temp_file(const char *closed_name)
{
    // The match is on the exact text, so the temporary file has to be attached under the same
    // spelling that was given to tape_own_temp_file.
    if (owned_temp_file && closed_name && strcmp(owned_temp_file, closed_name) == 0) {
        fs_remove(owned_temp_file);
        mem_free(owned_temp_file);
        owned_temp_file = nullptr;
    }
}

int tape_init(const TapeInitParams *init)
{
    tape_log = log_open("Tape");
    // A repeated init closes the tape left from the last one. The name is copied beforehand
    // because the close frees it, yet it is still needed to find the temporary file.
    if (tape_image_dev1) {
        if (tape_image_dev1->name) {
            char *name = str_dup(tape_image_dev1->name);
            tape_image_close(tape_image_dev1);
            remove_owned_temp_file(name);
            mem_free(name);
        }
        mem_free(tape_image_dev1);
    }
    tape_image_dev1 = static_cast<TapeImage *>(mem_alloc_zeroed(1, sizeof(TapeImage)));
    // Must precede tape_traps_install, which reads the trap table from params.
    params = *init;
    const int bounds[6] = {init->pulse_short_min, init->pulse_short_max, init->pulse_medium_min,
                           init->pulse_medium_max, init->pulse_long_min, init->pulse_long_max};
    tap_set_pulse_bounds(bounds);
    // a fresh machine starts with a fresh trap list
    traps_installed = 0;
    // With the flag still set from an earlier init this call would return at once and add nothing.
    tape_traps_install();
    return 0;
}

void tape_shutdown(void)
{
    if (tape_image_dev1) {
        // The datasette holds a plain pointer to the TAP object, so it is told to let go before
        // the close destroys that object.
        if (tape_tap_attached()) {
            datasette_set_tape_image(nullptr);
        }
        char *name = tape_image_dev1->name ? str_dup(tape_image_dev1->name) : nullptr;
        tape_image_close(tape_image_dev1);
        remove_owned_temp_file(name);
        mem_free(name);
        mem_free(tape_image_dev1);
        tape_image_dev1 = nullptr;
    }
    // a snapshot's copy that never became the attached tape
    if (owned_temp_file) {
        fs_remove(owned_temp_file);
    }
    tape_own_temp_file(nullptr);
}

// The name has to be tested as well as the kind: after a TAP is detached the struct still says
// TAPE_TYPE_TAP, and only the null name shows that the unit is empty.
int tape_tap_attached(void)
{
    return tape_image_dev1 && tape_image_dev1->name && tape_image_dev1->kind == TAPE_TYPE_TAP;
}

void tape_traps_install(void)
{
    if (traps_installed || !params.traps) {
        return;
    }
    // The table ends at the first entry with a null handler.
    for (const KernalTrap *t = params.traps; t->handler; t++) {
        traps_add(t);
    }
    traps_installed = 1;
}

void tape_traps_remove(void)
{
    if (!traps_installed || !params.traps) {
        return;
    }
    for (const KernalTrap *t = params.traps; t->handler; t++) {
        traps_remove(t);
    }
    traps_installed = 0;
}

int tape_image_detach_internal(int unit)
{
    if (unit != 1) {
        return -1;
    }
    // Detaching an empty unit succeeds and records no event.
    if (!tape_image_dev1 || !tape_image_dev1->name) {
        return 0;
    }
    switch (tape_image_dev1->kind) {
    case TAPE_TYPE_T64:
        log_message(tape_log, "Detaching T64 image `%s'.", tape_image_dev1->name);
        machine_tape_set_tape_sense(0);
        break;
    case TAPE_TYPE_TAP:
        log_message(tape_log, "Detaching TAP image `%s'.", tape_image_dev1->name);
        datasette_set_tape_image(nullptr);
        // Undoes the removal done when the TAP was attached, so that a T64 attached next finds the
        // traps in place.
        tape_traps_install();
        break;
    default:
        log_error(tape_log, "Unknown tape type %i.", tape_image_dev1->kind);
        break;
    }
    // The close frees the image's own name, while the temporary file may be deleted only after it
    // has been closed; the copy bridges the two steps.
    char *name = str_dup(tape_image_dev1->name);
    int result = tape_image_close(tape_image_dev1);
    remove_owned_temp_file(name);
    mem_free(name);
    ui_status_tape_image("");
    // A detach is recorded as an attach event made of unit 1 and a zero byte. On playback,
    // tape_image_event_playback treats a missing name as a detach.
    static const uint8_t event_data[2] = {1, 0};
    event_record(EV_ATTACH_TAPE, event_data, sizeof event_data);
    return result;
}

int tape_image_attach_internal(int unit, const char *name)
{
    // also refused while the tape layer is down (before tape_init, after
    // tape_shutdown): a replayed event can ask for it then
    if (unit != 1 || !name || !*name || tape_image_dev1 == nullptr) {
        return -1;
    }
    // The new file is opened into a local struct first, so a file that cannot be opened leaves the
    // present tape attached and untouched.
    TapeImage image = {};
    image.name = str_dup(name);
    image.read_only = 0;
    if (tape_image_open(&image) < 0) {
        mem_free(image.name);
        log_error(tape_log, "Cannot open file `%s'", name);
        return -1;
    }
    // If a tape was attached, this also records its detach event ahead of the attach event below.
    // The struct copy that follows hands name and object over to tape_image_dev1, so the local
    // image must not be closed or freed afterwards.
    tape_image_detach_internal(1);
    *tape_image_dev1 = image;
    ui_status_tape_image(name);

    switch (image.kind) {
    case TAPE_TYPE_TAP: {
        TapImage *tap = static_cast<TapImage *>(image.object);
        // Lends the object only; tape_image_dev1 remains the owner, which is why detach and
        // shutdown reset this pointer before they close.
        datasette_set_tape_image(tap);
        log_message(tape_log, "TAP image '%s' attached.", name);
        log_message(tape_log, "TAP image version: %i, system: %i.", tap->version, tap->system);
        // The traps serve T64 images only. Left in place, they would answer the KERNAL with end of
        // tape while a TAP is attached.
        tape_traps_remove();
        break;
    }
    case TAPE_TYPE_T64:
        log_message(tape_log, "T64 image '%s' attached.", name);
        machine_tape_set_tape_sense(1);
        break;
    default:
        log_error(tape_log, "Unknown tape type %i.", image.kind);
        return -1;
    }
    // Reached only after a successful attach, and it records the read-only state the open settled
    // on, not the one asked for.
    event_record_attach_image(1, name, image.read_only);
    return 0;
}

int tape_image_attach(int unit, const char *name)
{
    // The user may not change tapes during playback; replayed events enter through
    // tape_image_event_playback, which calls the internal functions directly.
    if (event_playback_active()) {
        return -1;
    }
    if (netplay_is_connected()) {
        // Under netplay the request is only passed on. The 0 returned here does not mean that the
        // file exists or could be opened.
        netplay_record_attach(static_cast<unsigned int>(unit), name);
        return 0;
    }
    return tape_image_attach_internal(unit, name);
}

int tape_image_detach(int unit)
{
    if (unit != 1 || event_playback_active()) {
        return -1;
    }
    if (netplay_is_connected()) {
        static const uint8_t event_data[2] = {1, 0};
        netplay_record_event(EV_ATTACH_TAPE, event_data, sizeof event_data);
        return 0;
    }
    return tape_image_detach_internal(1);
}

void tape_image_event_playback(int unit, const char *name)
{
    if (name && *name) {
        tape_image_attach_internal(unit, name);
    } else {
        tape_image_detach_internal(unit);
    }
}

// --- traps

static uint16_t read_word(uint16_t address)
{
    // Low byte first: $01 followed by $08 gives $0801. The cast makes the second read wrap from
    // $FFFF to $0000.
    return static_cast<uint16_t>(c128mem_read(address) | (c128mem_read(static_cast<uint16_t>(address + 1)) << 8));
}

// RAM bank 0, wrapping at 16 bits
static void ram0_store(unsigned int address, uint8_t value) { c128mem_ram[address & 0xffff] = value; }

static void set_irq_save(void)
{
    // An address of 0 means that there is no such location to fill; otherwise the value is stored
    // low byte first.
    if (params.irq_tmp_address != 0) {
        c128mem_store(params.irq_tmp_address, static_cast<uint8_t>(params.irq_tmp_value & 0xff));
        c128mem_store(static_cast<uint16_t>(params.irq_tmp_address + 1),
                      static_cast<uint8_t>((params.irq_tmp_value >> 8) & 0xff));
    }
}

// Null when the unit is empty or holds a TAP, which both traps treat as having no tape.
static T64Image *attached_t64(void)
{
    if (tape_image_dev1 && tape_image_dev1->name && tape_image_dev1->kind == TAPE_TYPE_T64) {
        return static_cast<T64Image *>(tape_image_dev1->object);
    }
    return nullptr;
}

int tape_find_header_trap(void)
{
    unsigned int buffer = read_word(params.buffer_pointer_address);
    T64Image *t64 = attached_t64();
    T64FileRecord *rec = nullptr;
    // Every call moves on to another entry, with wrapping requested, so repeated searches step
    // through the image. The entry chosen here is the one tape_receive_trap reads later.
    if (t64 && t64_select_next_file(t64, 1) == 0) {
        rec = t64_current_entry(t64);
    }
    if (rec) {
        // The header takes 21 bytes: type at 0, start address at 1 and 2, end address at 3 and 4,
        // name at 5 to 20. With the buffer at $FFFE, the low start byte goes to $FFFF and the high
        // one wraps to $0000.
        ram0_store(buffer, machine_tape_type_default());
        ram0_store(buffer + 1, static_cast<uint8_t>(rec->start_addr & 0xff));
        ram0_store(buffer + 2, static_cast<uint8_t>(rec->start_addr >> 8));
        ram0_store(buffer + 3, static_cast<uint8_t>(rec->end_addr & 0xff));
        ram0_store(buffer + 4, static_cast<uint8_t>(rec->end_addr >> 8));
        for (unsigned int i = 0; i < 16; i++) {
            ram0_store(buffer + 5 + i, rec->cbm_name[i]);
        }
    } else {
        ram0_store(buffer, 5); // end of tape
    }
    // The receive trap ORs its result into this status byte, so old bits have to be cleared here.
    c128mem_store(params.status_address, 0);
    c128mem_store(params.verify_flag_address, 0);
    set_irq_save();

    // Carry stays clear at the end of the tape too; that case is told by the type byte 5 in the
    // buffer. Carry is set only when a STOP code, 3, is found among the waiting keys, which are
    // left in the keyboard buffer.
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~P_CARRY);
    unsigned int keys = c128mem_read(params.keyboard_buffer_count_address);
    for (unsigned int i = 0; i < keys; i++) {
        if (c128mem_read(static_cast<uint16_t>(params.keyboard_buffer_address + i)) == 3) {
            maincpu_regs.p |= P_CARRY; // STOP
            break;
        }
    }
    maincpu_regs.z_source = 0;
    return 1;
}

// Reads count bytes of the selected entry into bank 0 from start on; the
// number read.
static unsigned int load_into_ram(T64Image *t64, unsigned int start, unsigned int count)
{
    uint8_t chunk[256];
    unsigned int done = 0;
    while (done < count) {
        // A count of 600 is read as 256, 256 and 88 bytes.
        unsigned int want = count - done < sizeof chunk ? count - done : static_cast<unsigned int>(sizeof chunk);
        int got = t64_read(t64, chunk, static_cast<int>(want));
        if (got <= 0) {
            break;
        }
        for (int i = 0; i < got; i++) {
            ram0_store(start + done + static_cast<unsigned int>(i), chunk[i]);
        }
        done += static_cast<unsigned int>(got);
        // A short read ends the load without another try. The bytes already stored stay in RAM,
        // and the smaller return value tells the caller about the truncation.
        if (static_cast<unsigned int>(got) < want) {
            break;
        }
    }
    return done;
}

// Loads the data of the entry that tape_find_header_trap selected. The target range comes from the
// KERNAL's pointers in memory and not from the T64 entry, so a relocated load works.
int tape_receive_trap(void)
{
    uint16_t start = read_word(params.start_address_pointer);
    uint16_t end = read_word(params.end_address_pointer);
    uint8_t st;
    if (maincpu_regs.x == 0x0e) {
        // The end address is exclusive and the difference is taken modulo 65536: $0801 to $0A00 is
        // 511 bytes, $FF00 to $0000 is 256. Equal addresses give 0, which skips the read and still
        // counts as complete when a T64 is attached.
        unsigned int length = static_cast<uint16_t>(end - start);
        T64Image *t64 = attached_t64();
        unsigned int got = 0;
        if (t64 && length > 0) {
            got = load_into_ram(t64, start, length);
        }
        if (t64 && got == length) {
            st = ST_EOF;
        } else {
            log_warning(tape_log, "Unexpected end of tape: file may be truncated.");
            st = ST_SHORT;
        }
    } else {
        log_error(tape_log, "Kernal command %x not supported.", maincpu_regs.x);
        // An unsupported command leaves the target RAM alone and reports end of file.
        st = ST_EOF;
    }
    set_irq_save();
    c128mem_store(params.status_address, static_cast<uint8_t>(c128mem_read(params.status_address) | st));
    // Carry is cleared even after a short load, so the failure shows only in the status byte.
    // Clearing the interrupt flag lets IRQs through again.
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~(P_CARRY | P_INTERRUPT));
    return 1;
}
