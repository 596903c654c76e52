/*
 * Autostart. After its own reset it waits until the machine has run for the
 * minimum clock (the KERNAL has cleared the screen and printed its prompt
 * by then), then compares the screen with the text it expects and types
 * the next command into the keyboard buffer:
 *
 *   disk      READY.              -> LOAD"name",8,1  (then RUN: at the first
 *                                    byte under ATN, or RUN at once without traps)
 *   tape      READY.              -> LOAD"name" or LOAD
 *   TAP       PRESS PLAY ON TAPE  -> the datasette's PLAY
 *   tape      READY.              -> RUN
 *   snapshot  READY.              -> the snapshot is read
 *
 * --- state
 * --- helpers
 * --- screen test and typing
 * --- true drive hand-over
 * --- entry points
 * --- per-frame step and reset
 * --- life cycle
 */
#include "serial/autostart.h"

#include <cstring>
#include <string>

#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/cbmdos.h"
#include "serial/datasette.h"
#include "serial/fileio/fileio.h"
#include "serial/fsdevice.h"
#include "serial/imagecontents.h"
#include "serial/tape.h"
#include "serial/vdrive.h"
#include "ui/ui.h"

// --- state

enum ScreenResult { SCREEN_FOUND = 0, SCREEN_OTHER = 1, SCREEN_NOT_YET = 2 };

struct AutostartState {
    int enabled;
    int state;
    uint32_t min_clock;
    int handle_true_drive;
    int saved_true_drive; // -1 until a disk step has seen the setting
    char *program_name;   // heap, or null
    int load_only;
    int reset_pending;
    int own_reset;
    int blink_address;
    int line_pointer_address;
    int column_address;
    int line_length_address;
};

static AutostartState as = {0, AUTOSTART_NONE, 0, 1, -1, nullptr, 0, 0, 0, 0, 0, 0, 0};

// The settings a program file's autostart changed for its run, put back
// when it gives up.
struct ChangedForRun {
    int valid;
    int true_drive;
    int virtual_devices;
    int convert_p00;
    char *folder; // unit 8's host folder, heap
};
static ChangedForRun changed = {0, 0, 0, 0, nullptr};

static void forget_changes(void)
{
    mem_free(changed.folder);
    changed = {0, 0, 0, 0, nullptr};
}
static LogChannel autostart_log = LOG_CHANNEL_NONE;

// --- helpers

static void open_log(void)
{
    if (autostart_log == LOG_CHANNEL_NONE) {
        autostart_log = log_open("AUTOSTART");
    }
}

static void free_name(void)
{
    mem_free(as.program_name);
    as.program_name = nullptr;
}

static int get_int(const char *name)
{
    int value = 0;
    if (resources_get_int(name, &value) < 0) {
        return 0;
    }
    return value;
}

static uint8_t peek(int address) { return c128mem_read(static_cast<uint16_t>(address)); }

static int own_reset_query(void) { return as.own_reset; }

// An image's file name may hold PETSCII control codes and quotation marks;
// typed, they would end the string or act as keys.
static char *typeable_name(const char *name)
{
    size_t length = strlen(name);
    char *out = static_cast<char *>(mem_alloc(length + 1));
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || (c >= 0x80 && c < 0xa0) || c == '"') {
            continue;
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return out;
}

static int types_as_nothing(const char *name)
{
    char *clean = typeable_name(name);
    int empty = clean[0] == '\0';
    mem_free(clean);
    return empty;
}

// --- screen test and typing

// Compares text with the screen line above the cursor (or the cursor's own
// line), as screen codes.
static int check_screen(const char *text, int on_current_line)
{
    unsigned int line = peek(as.line_pointer_address) | (peek(as.line_pointer_address + 1) << 8);
    int column = peek(as.column_address);
    unsigned int width = as.line_length_address < 0 ? static_cast<unsigned int>(-as.line_length_address)
                                                    : peek(as.line_length_address) + 1u;
    if (!kbdbuf_is_empty()) {
        return SCREEN_NOT_YET;
    }
    if (!on_current_line) {
        if (column != 0) {
            return SCREEN_NOT_YET;
        }
        if (as.blink_address != 0 && peek(as.blink_address) != 0) {
            return SCREEN_NOT_YET;
        }
        line = (line - width) & 0xffff;
    }
    for (unsigned int i = 0; text[i] != '\0'; i++) {
        uint8_t screen = peek(static_cast<int>((line + i) & 0xffff));
        if (screen != static_cast<uint8_t>(text[i]) % 64) {
            return screen == 0x20 ? SCREEN_NOT_YET : SCREEN_OTHER;
        }
    }
    return SCREEN_FOUND;
}

static void type_text(const char *first, const char *name, const char *last)
{
    char *clean = name ? typeable_name(name) : nullptr;
    char *text = name ? str_concat(first, "\"", clean, "\"", last, nullptr) : str_concat(first, last, nullptr);
    kbdbuf_feed(text);
    mem_free(text);
    mem_free(clean);
}

// A name that strips to nothing loads as if none was given.
static const char *disk_name(void)
{
    if (as.program_name == nullptr || types_as_nothing(as.program_name)) {
        return "*";
    }
    return as.program_name;
}

static void type_tape_load(void)
{
    const char *name = as.program_name;
    if (name != nullptr && types_as_nothing(name)) {
        name = nullptr;
    }
    if (name != nullptr) {
        type_text("LOAD", name, "\r");
    } else {
        type_text("LOAD\r", nullptr, "");
    }
}

static void type_run(void) { kbdbuf_feed("RUN\r"); }
static void type_run_during_load(void) { kbdbuf_feed("RUN:\r"); }

// --- true drive hand-over

static void set_true_drive(int on) { resources_set_int("DriveTrueEmulation", on); }

// End of the transfer: the true drive takes over where the virtual drive
// stopped. Also the reset's way to put the setting back.
static void finish_load(void)
{
    if (as.handle_true_drive && as.saved_true_drive >= 0) {
        uint8_t id[2] = {0, 0};
        unsigned int track = 0;
        unsigned int sector = 0;
        uint8_t *buffer = nullptr;
        if (as.saved_true_drive) {
            log_message(autostart_log, "Turning true drive emulation on.");
            vdrive_bam_get_disk_id(8, id);
            vdrive_get_last_read(&track, &sector, &buffer);
        }
        set_true_drive(as.saved_true_drive);
        if (as.saved_true_drive) {
            drive_put_disk_id(id, track, sector, drive_context[0]);
            drive_put_last_read(track, sector, buffer, drive_context[0]);
        }
    }
    if (as.state != AUTOSTART_NONE) {
        log_message(autostart_log, as.load_only ? "Program loaded." : "Starting program.");
    }
    as.state = AUTOSTART_DONE;
    machine_bus_eof_callback_set(nullptr);
    // a reset before the first ATN leaves no stale RUN for a later load
    machine_bus_attention_callback_set(nullptr);
}

static void on_first_attention(void)
{
    if (!as.load_only) {
        type_run_during_load();
    }
    machine_bus_attention_callback_set(nullptr);
    machine_bus_eof_callback_set(finish_load);
}

static void disable(void)
{
    as.state = AUTOSTART_ERROR;
    free_name();
    log_error(autostart_log, "Turned off.");
}

// The screen showed another text: what the run changed goes back, and the
// user is told, with the reason when unit 8 has nothing to load from.
static void give_up(int disk)
{
    // the reason is that of the run that failed, before its settings go back
    bool no_drive = (disk || changed.valid) && !attach_unit_has_drive(8);
    if (changed.valid) {
        log_message(autostart_log, "Putting back the settings changed for the program file.");
        fsdevice_set_directory(changed.folder ? changed.folder : "", 8);
        resources_set_int("FSDevice8ConvertP00", changed.convert_p00);
        resources_set_int("VirtualDevices", changed.virtual_devices);
        set_true_drive(changed.true_drive);
        as.saved_true_drive = changed.true_drive;
        forget_changes();
    }
    disable();
    std::string text = "Autostart gave up: the screen does not show READY.";
    if (no_drive) {
        text = "Autostart gave up: " + attach_no_drive_text(8);
    }
    log_warning(autostart_log, "%s", text.c_str());
    ui_show_status_message(text.c_str(), 0);
}

// 1 when the screen shows text; a screen showing another text turns
// autostart off.
static int screen_shows(const char *text, int on_current_line)
{
    int result = check_screen(text, on_current_line);
    if (result == SCREEN_OTHER) {
        give_up(0);
    }
    return result == SCREEN_FOUND;
}

// --- entry points

static void reset_machine(const char *name, int state, int load_only)
{
    if (!as.enabled) {
        return;
    }
    log_message(autostart_log, "Resetting the machine to autostart '%s'", name ? name : "*");
    c128mem_powerup();
    as.own_reset = 1;
    char *copy = (name && name[0]) ? str_dup(name) : nullptr;
    free_name();
    as.program_name = copy;
    // a disk step of this autostart records the setting afresh
    as.saved_true_drive = -1;
    machine_trigger_reset(MACHINE_RESET_SOFT);
    as.state = state;
    as.load_only = load_only;
    as.reset_pending = 1;
}

static int refused(const char *file_name)
{
    return netplay_is_connected() || file_name == nullptr || !as.enabled;
}

// The name to load from an image: the one given, else the image's
// program_number-th file (from 1), else null. Heap.
static char *chosen_name(int kind, const char *file_name, unsigned int unit, const char *program_name,
                         int program_number)
{
    if (program_name) {
        return str_dup(program_name);
    }
    if (program_number > 0) {
        return image_contents_filename_by_number(kind, file_name, unit, static_cast<unsigned int>(program_number));
    }
    return nullptr;
}

// An attach's result: on failure the autostart ends in error and name is
// freed.
static int attached(int result, const char *file_name, const char *kind, char *name)
{
    if (result < 0) {
        as.state = AUTOSTART_ERROR;
        mem_free(name);
        return -1;
    }
    log_message(autostart_log, "Attached file `%s' as a %s image.", file_name, kind);
    return 0;
}

int autostart_disk(const char *file_name, const char *program_name, int program_number, int mode)
{
    open_log();
    if (refused(file_name)) {
        return -1;
    }
    forget_changes();
    char *name = chosen_name(IMAGE_CONTENTS_DISK, file_name, 8, program_name, program_number);
    if (name == nullptr) {
        name = str_dup("*");
    }
    char *fill = strchr(name, static_cast<char>(0xa0));
    if (fill) {
        *fill = '\0';
    }
    if (attached(attach_disk_image(8, file_name), file_name, "disk", name) < 0) {
        return -1;
    }
    reset_machine(name, AUTOSTART_LOADINGDISK, mode == AUTOSTART_MODE_LOAD);
    mem_free(name);
    return 0;
}

int autostart_tape(const char *file_name, const char *program_name, int program_number, int mode)
{
    open_log();
    if (refused(file_name)) {
        return -1;
    }
    forget_changes();
    char *name = chosen_name(IMAGE_CONTENTS_TAPE, file_name, 1, program_name, program_number);
    if (attached(tape_image_attach(1, file_name), file_name, "tape", name) < 0) {
        return -1;
    }
    if (tape_tap_attached()) {
        if (program_number > 0) {
            // the datasette plays from the chosen file: no name to match
            tape_image_seek_to_file(tape_image_dev1, program_number - 1);
            mem_free(name);
            name = nullptr;
        } else {
            tape_image_rewind(tape_image_dev1);
        }
    }
    reset_machine(name, AUTOSTART_LOADINGTAPE, mode == AUTOSTART_MODE_LOAD);
    mem_free(name);
    return 0;
}

int autostart_snapshot(const char *file_name, const char *program_name)
{
    (void)program_name;
    open_log();
    if (refused(file_name)) {
        return -1;
    }
    forget_changes();
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(file_name, &major, &minor, "C128");
    if (s == nullptr) {
        as.state = AUTOSTART_ERROR;
        return -1;
    }
    log_message(autostart_log, "Loading snapshot file `%s'.", file_name);
    snapshot_close(s);
    reset_machine(file_name, AUTOSTART_LOADINGSNAPSHOT, 0);
    return 0;
}

int autostart_prg(const char *file_name, int mode)
{
    open_log();
    if (netplay_is_connected() || file_name == nullptr) {
        return -1;
    }
    FileioInfo *info = fileio_open(file_name, nullptr, FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00,
                                   FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    if (info == nullptr) {
        log_error(autostart_log, "Cannot open `%s'.", file_name);
        return -1;
    }
    const char *slash = strrchr(file_name, '/');
    char *directory;
    if (slash == nullptr) {
        directory = str_dup(".");
    } else if (slash == file_name) {
        directory = str_dup("/");
    } else {
        directory = str_dup(file_name);
        directory[slash - file_name] = '\0';
    }
    forget_changes();
    const char *folder = fsdevice_get_path(8);
    changed = {1, get_int("DriveTrueEmulation"), get_int("VirtualDevices"), get_int("FSDevice8ConvertP00"),
               str_dup(folder ? folder : "")};
    fsdevice_set_directory(directory, 8);
    mem_free(directory);
    set_true_drive(0);
    resources_set_int("VirtualDevices", 1);
    resources_set_int("FSDevice8ConvertP00", 1);
    attach_detach_disk_image(8);
    reset_machine(reinterpret_cast<const char *>(info->name), AUTOSTART_LOADINGDISK, mode == AUTOSTART_MODE_LOAD);
    fileio_close(info);
    log_message(autostart_log, "Preparing to load PRG file `%s'.", file_name);
    return 0;
}

int autostart_autodetect(const char *file_name, const char *program_name, int program_number, int mode)
{
    open_log();
    if (netplay_is_connected() || file_name == nullptr) {
        return -1;
    }
    if (!as.enabled) {
        log_error(autostart_log, "Autostart is not available on this setup.");
        return -1;
    }
    log_message(autostart_log, "Autodetecting image type of `%s'.", file_name);
    if (autostart_disk(file_name, program_name, program_number, mode) == 0) {
        log_message(autostart_log, "`%s' recognized as disk image.", file_name);
        return 0;
    }
    if (autostart_tape(file_name, program_name, program_number, mode) == 0) {
        log_message(autostart_log, "`%s' recognized as tape image.", file_name);
        return 0;
    }
    if (autostart_snapshot(file_name, program_name) == 0) {
        log_message(autostart_log, "`%s' recognized as snapshot image.", file_name);
        return 0;
    }
    if (autostart_prg(file_name, mode) == 0) {
        log_message(autostart_log, "`%s' recognized as program/p00 file.", file_name);
        return 0;
    }
    log_error(autostart_log, "`%s' is not a valid file.", file_name);
    return -1;
}

// --- per-frame step and reset

static void read_snapshot_trap(uint16_t pc, void *data)
{
    (void)pc;
    char *name = static_cast<char *>(data);
    if (machine_read_snapshot(name, 0) < 0) {
        ui_show_error_text("Cannot load snapshot file.");
    }
    mem_free(name);
}

static void advance_disk(void)
{
    int result = check_screen("READY.", 0);
    if (result == SCREEN_NOT_YET) {
        return;
    }
    if (result == SCREEN_OTHER) {
        as.saved_true_drive = get_int("DriveTrueEmulation");
        give_up(1);
        return;
    }
    if (as.program_name) {
        log_message(autostart_log, "Loading program '%s'", as.program_name);
    } else {
        log_message(autostart_log, "Loading program '*'");
    }
    as.saved_true_drive = get_int("DriveTrueEmulation");
    int traps = 1;
    if (as.handle_true_drive) {
        traps = get_int("VirtualDevices");
        if (traps) {
            if (as.saved_true_drive) {
                log_message(autostart_log, "Turning true drive emulation off.");
            }
            set_true_drive(0);
        } else {
            if (!as.saved_true_drive) {
                log_message(autostart_log, "Turning true drive emulation on.");
            }
            set_true_drive(1);
        }
    }
    type_text("LOAD", disk_name(), ",8,1\r");
    if (traps) {
        as.state = AUTOSTART_WAITLOADING;
        machine_bus_attention_callback_set(on_first_attention);
    } else {
        if (!as.load_only) {
            type_run();
        }
        as.state = AUTOSTART_DONE;
    }
    free_name();
}

void autostart_advance(void)
{
    if (!as.enabled) {
        return;
    }
    if (maincpu_clk < as.min_clock) {
        as.reset_pending = 0;
        return;
    }
    if (as.reset_pending) {
        return;
    }
    switch (as.state) {
    case AUTOSTART_LOADINGTAPE:
        if (screen_shows("READY.", 0)) {
            log_message(autostart_log, "Loading file.");
            type_tape_load();
            as.state = tape_tap_attached() ? AUTOSTART_PRESSPLAYONTAPE : AUTOSTART_WAITLOADREADY;
            free_name();
        }
        break;
    case AUTOSTART_PRESSPLAYONTAPE:
        if (screen_shows("PRESS PLAY ON TAPE", 1)) {
            as.state = AUTOSTART_WAITLOADREADY;
            datasette_control(DATASETTE_CONTROL_START);
        }
        break;
    case AUTOSTART_WAITLOADREADY:
        if (screen_shows("READY.", 0)) {
            log_message(autostart_log, "Starting program.");
            type_run();
            as.state = AUTOSTART_DONE;
        }
        break;
    case AUTOSTART_LOADINGDISK:
        advance_disk();
        break;
    case AUTOSTART_LOADINGSNAPSHOT:
        if (screen_shows("READY.", 0)) {
            log_message(autostart_log, "Restoring snapshot.");
            interrupt_maincpu_trigger_trap(read_snapshot_trap, str_dup(as.program_name ? as.program_name : ""));
            as.state = AUTOSTART_DONE;
        }
        break;
    default:
        return;
    }
    if (as.state == AUTOSTART_ERROR && as.handle_true_drive && as.saved_true_drive >= 0) {
        log_message(autostart_log, "Now turning true drive emulation %s.", as.saved_true_drive ? "on" : "off");
        set_true_drive(as.saved_true_drive);
    }
}

void autostart_reset(void)
{
    if (as.enabled && !as.own_reset && as.state != AUTOSTART_NONE && as.state != AUTOSTART_ERROR) {
        int old = as.state;
        as.state = AUTOSTART_NONE;
        if (old != AUTOSTART_DONE) {
            finish_load();
        }
        as.state = AUTOSTART_NONE;
        free_name();
        log_message(autostart_log, "Turned off.");
    }
    as.own_reset = 0;
}

int autostart_get_state(void) { return as.state; }

// --- life cycle

int autostart_init(uint32_t min_clock, int handle_drive_true_emulation, int blink_switch_address,
                   int screen_line_pointer_address, int cursor_column_address, int line_length_address)
{
    // opened on every init: a channel kept from before a log_close_all is stale
    autostart_log = log_open("AUTOSTART");
    as.min_clock = min_clock;
    as.handle_true_drive = handle_drive_true_emulation;
    as.blink_address = blink_switch_address;
    as.line_pointer_address = screen_line_pointer_address;
    as.column_address = cursor_column_address;
    as.line_length_address = line_length_address;
    as.enabled = min_clock != 0;
    as.state = AUTOSTART_NONE;
    as.saved_true_drive = -1;
    as.reset_pending = 0;
    as.own_reset = 0;
    free_name();
    datasette_set_own_reset_query(own_reset_query);
    return 0;
}

void autostart_shutdown(void)
{
    autostart_log = LOG_CHANNEL_NONE;
    free_name();
    forget_changes();
    machine_bus_attention_callback_set(nullptr);
    machine_bus_eof_callback_set(nullptr);
}
