/*
 * Media commands.
 *
 * --- texts
 * --- services
 * --- disks and tapes
 * --- fliplist
 * --- datasette
 * --- snapshots
 * --- quick snapshots
 * --- event history
 * --- dispatch
 */
#include "ui/dlg-media.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>

#include "arch/platform.h"
#include "core/event.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/translate.h"
#include "core/util.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "serial/datasette.h"
#include "serial/fliplist.h"
#include "serial/tape.h"
#include "ui/filesel.h"
#include "ui/fullscreen.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"
#include "ui/ui.h"

// --- texts

enum {
    // Message numbers that translate_text turns into the text shown. They have to agree with the
    // message table, so none can be renumbered here alone.
    IDS_ATTACH_DISK_IMAGE = 197,
    IDS_ATTACH_TAPE_IMAGE = 205,
    IDS_AUTOSTART_IMAGE = 213,
    IDS_LOAD_FLIPLIST_FILE = 269,
    IDS_CANNOT_READ_FLIPLIST = 277,
    IDS_SAVE_FLIPLIST_FILE = 285,
    IDS_CANNOT_WRITE_FLIPLIST = 293,
    IDS_CANT_WRITE_SNAPSHOT_FILE = 485,
    IDS_CANNOT_READ_SNAPSHOT_IMAGE = 493,
    IDS_SAVE_SNAPSHOT_IMAGE = 589,
    // The _S texts are used as formats with a single string argument, a file or folder name, so a
    // translation has to keep exactly one string placeholder.
    IDS_CANNOT_WRITE_SNAPSHOT_S = 597,
    IDS_LOAD_SNAPSHOT_IMAGE = 605,
    IDS_SELECT_START_SNAPSHOT = 797,
    IDS_SELECT_END_SNAPSHOT = 805,
    IDS_SNAPSHOT_FILES_FILTER = 1005,
    IDS_SAVE_ATTACHED_DISKS = 2401,
    IDS_SAVE_LOADED_ROMS = 2409,
    IDS_QUICKSNAP_ROTATE_FAILED_S = 2417,
    IDS_SNAPSHOT_SAVED_S = 2425,
    IDS_SNAPSHOT_LOADED_S = 2433,
};

// --- services

static int rename_file(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : -1; }
// Like rename_file, narrows the C library's "nonzero on failure" to 0 or -1, because the quick
// snapshot code tests these slots with "< 0".
static int remove_file(const char *name) { return remove(name) == 0 ? 0 : -1; }

// The functions used in normal running. The commands in this file reach the emulator through a
// copy of this table, so a test can replace single entries without a machine behind them.
static const DlgMediaServices real_services = {
    .attach_disk = attach_disk_image,
    .detach_disk = attach_detach_disk_image,
    .autostart = autostart_autodetect,
    .attach_tape = tape_image_attach,
    .detach_tape = tape_image_detach,
    .fliplist_add = fliplist_add_current_image,
    .fliplist_remove = fliplist_remove_image,
    .fliplist_next = fliplist_attach_next,
    .fliplist_load = fliplist_load_file,
    .fliplist_save = fliplist_save_file,
    .datasette = datasette_control,
    .read_snapshot = machine_read_snapshot,
    .write_snapshot = machine_write_snapshot,
    .record_active = event_record_active,
    .record_start = event_record_start,
    .record_stop = event_record_stop,
    .playback_active = event_playback_active,
    .playback_start = event_playback_start,
    .playback_stop = event_playback_stop,
    .set_milestone = event_set_milestone,
    .reset_to_milestone = event_reset_to_milestone,
    .trap = interrupt_maincpu_trigger_trap,
    .rename_file = rename_file,
    .remove_file = remove_file,
};

// The table in force. It starts as the real one and is changed only by dlg_media_set_services.
static DlgMediaServices services = real_services;

void dlg_media_set_services(const DlgMediaServices *table)
{
    services = real_services;
    if (!table) {
        return;
    }
    // a null slot keeps the real service
#define TAKE(slot) if (table->slot) services.slot = table->slot
    TAKE(attach_disk); TAKE(detach_disk); TAKE(autostart); TAKE(attach_tape); TAKE(detach_tape);
    TAKE(fliplist_add); TAKE(fliplist_remove); TAKE(fliplist_next); TAKE(fliplist_load);
    TAKE(fliplist_save); TAKE(datasette); TAKE(read_snapshot); TAKE(write_snapshot);
    TAKE(record_active); TAKE(record_start); TAKE(record_stop); TAKE(playback_active);
    TAKE(playback_start); TAKE(playback_stop); TAKE(set_milestone); TAKE(reset_to_milestone);
    TAKE(trap); TAKE(rename_file); TAKE(remove_file);
#undef TAKE
}

// Returns a pointer into the string's own storage, valid only while path lives and is unchanged.
// For "/a/b.ysf" the last slash is at 2, so the result starts at 3, "b.ysf"; without a slash it is
// the whole string.
static const char *base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// A refusal is said in a box and stays in the status bar.
static void show_failure(const char *text)
{
    ui_show_status_message(text, 0);
    // Passed through "%s" because the text may hold a file name, and a percent sign in it would
    // otherwise be read as a format.
    ui_show_error("%s", text);
}

// Reports success in the status bar only, with no box to dismiss. A caller may pass a plain char
// pointer as path: the temporary string lasts until this call returns, which is long enough for
// base_name.
static void show_done(int format, const std::string &path)
{
    char *text = str_format(translate_text(format), base_name(path));
    ui_show_status_message(text, 1);
    mem_free(text);
}

// --- disks and tapes

static void attach_disk(GtkWidget *window, int unit)
{
    // Has to be matched by fullscreen_dialog_end on every way out, so this function has no early
    // return: a cancelled dialog and a failed attach both run down to the end call.
    fullscreen_dialog_begin(window);
    // Names the read-only setting of this one drive, such as "AttachDevice8Readonly" for unit 8.
    // The file dialog receives the pointer, so the string is freed only after the dialog is done.
    char *setting = str_format("AttachDevice%dReadonly", unit);
    // Tells the two ways of closing the dialog apart: still negative afterwards means a plain
    // attach, zero or more means that the user asked to autostart that entry of the image.
    int autostart_index = -1;
    std::string path = filesel_run(window, translate_text(IDS_ATTACH_DISK_IMAGE),
                                   FILESEL_FILTER_ALL | FILESEL_FILTER_DISK | FILESEL_FILTER_ZIP, FILESEL_MODE_OPEN,
                                   FILESEL_STYLE_DISK, &autostart_index, setting);
    if (!path.empty()) {
        if (autostart_index < 0) {
            if (services.attach_disk(unit, path.c_str()) < 0) {
                show_failure(translate_text(IDS_CANNOT_ATTACH_FILE));
            }
        } else if (services.autostart(path.c_str(), nullptr, autostart_index, AUTOSTART_MODE_RUN) < 0) {
            show_failure(translate_text(IDS_CANNOT_AUTOSTART_FILE));
        }
    }
    fullscreen_dialog_end(window);
    mem_free(setting);
}

// Same course as attach_disk, but with tape port 1 fixed and no read-only setting, hence the null
// last argument.
static void attach_tape(GtkWidget *window)
{
    fullscreen_dialog_begin(window);
    int autostart_index = -1;
    std::string path = filesel_run(window, translate_text(IDS_ATTACH_TAPE_IMAGE),
                                   FILESEL_FILTER_ALL | FILESEL_FILTER_TAPE | FILESEL_FILTER_ZIP, FILESEL_MODE_OPEN,
                                   FILESEL_STYLE_TAPE, &autostart_index, nullptr);
    if (!path.empty()) {
        if (autostart_index < 0) {
            if (services.attach_tape(1, path.c_str()) < 0) {
                show_failure(translate_text(IDS_CANNOT_ATTACH_FILE));
            }
        } else if (services.autostart(path.c_str(), nullptr, autostart_index, AUTOSTART_MODE_RUN) < 0) {
            show_failure(translate_text(IDS_CANNOT_AUTOSTART_FILE));
        }
    }
    fullscreen_dialog_end(window);
}

static void autostart(GtkWidget *window)
{
    // Starts at 0 and not at -1, since here the image is autostarted whatever happens: if the
    // dialog leaves the index alone, 0 is what gets passed on.
    int autostart_index = 0;
    std::string path = filesel_run(window, translate_text(IDS_AUTOSTART_IMAGE),
                                   FILESEL_FILTER_ALL | FILESEL_FILTER_DISK | FILESEL_FILTER_TAPE
                                       | FILESEL_FILTER_ZIP,
                                   FILESEL_MODE_OPEN, FILESEL_STYLE_AUTOSTART, &autostart_index, nullptr);
    if (!path.empty()
        && services.autostart(path.c_str(), nullptr, autostart_index, AUTOSTART_MODE_RUN) < 0) {
        show_failure(translate_text(IDS_CANNOT_AUTOSTART_FILE));
    }
}

// Takes the command with or without the accelerator bit, as only the low 16 bits are looked at;
// whether an accelerator is allowed for it is decided beforehand in entry_of.
void dlg_media_attach_command(GtkWidget *window, int command)
{
    switch (command & 0xffff) {
    case 104:
        autostart(window);
        break;
    case 111: case 112: case 113: case 114:
        // The four commands are consecutive, like the units: 111 gives 8 + 111 - 111 = 8 and 114
        // gives 11.
        attach_disk(window, 8 + (command & 0xffff) - 111);
        break;
    case 115:
        attach_tape(window);
        break;
    case 116:
        services.detach_tape(1);
        break;
    case 118: case 119: case 120: case 121:
        // Same arithmetic from 118: 118 detaches unit 8, 121 detaches unit 11.
        services.detach_disk(8 + (command & 0xffff) - 118);
        break;
    case 122:
        // Goes through the same four units that 118 to 121 reach one by one, without asking first
        // whether a drive holds an image.
        for (int unit = 8; unit <= 11; unit++) {
            services.detach_disk(unit);
        }
        break;
    default:
        break;
    }
}

// --- fliplist

static void fliplist_load(GtkWidget *window)
{
    std::string path = filesel_choose(window, translate_text(IDS_LOAD_FLIPLIST_FILE), FILESEL_FILTER_FLIPLIST,
                                      FILESEL_MODE_OPEN, FILESEL_STYLE_DEFAULT);
    // The fliplist services report failure with any nonzero value, unlike the attach and snapshot
    // services, which are tested for a negative one.
    if (!path.empty() && services.fliplist_load(-1, path.c_str(), 0) != 0) {
        show_failure(translate_text(IDS_CANNOT_READ_FLIPLIST));
    }
}

static void fliplist_save(GtkWidget *window)
{
    std::string path = filesel_choose(window, translate_text(IDS_SAVE_FLIPLIST_FILE), FILESEL_FILTER_FLIPLIST,
                                      FILESEL_MODE_SAVE, FILESEL_STYLE_DEFAULT);
    if (path.empty()) {
        return;
    }
    // The name with the extension is a separate allocation, released below after both success and
    // failure.
    char *name = path_with_extension(path.c_str(), "yfl");
    if (services.fliplist_save(-1, name) != 0) {
        show_failure(translate_text(IDS_CANNOT_WRITE_FLIPLIST));
    }
    mem_free(name);
}

// The menu's fliplist commands work on unit 8 only. 221 and 222 share one service and differ in
// the direction flag, 1 or 0.
void dlg_fliplist_command(GtkWidget *window, int command)
{
    switch (command & 0xffff) {
    case 219:
        services.fliplist_add(8);
        break;
    case 220:
        services.fliplist_remove(8, nullptr);
        break;
    case 221:
        services.fliplist_next(8, 1);
        break;
    case 222:
        services.fliplist_next(8, 0);
        break;
    case 223:
        fliplist_load(window);
        break;
    case 224:
        fliplist_save(window);
        break;
    default:
        break;
    }
}

// Writes the list to the platform's default path without a dialog, and without a message about the
// outcome.
void dlg_fliplist_save_default(void)
{
    char *name = platform_default_fliplist_path();
    services.fliplist_save(-1, name);
    mem_free(name);
}

// --- datasette

void dlg_datasette_command(GtkWidget *window, int command)
{
    (void)window;
    // Indexed by command number minus 212, so the order is fixed by the commands: 216 gives index
    // 4, which is RECORD. A new control belongs at the end, with the next command number.
    static const int controls[] = {
        DATASETTE_CONTROL_START, DATASETTE_CONTROL_STOP, DATASETTE_CONTROL_FORWARD, DATASETTE_CONTROL_REWIND,
        DATASETTE_CONTROL_RECORD, DATASETTE_CONTROL_RESET, DATASETTE_CONTROL_RESET_COUNTER,
    };
    int index = (command & 0xffff) - 212;
    // The lower bound matters too: a command below 212 gives a negative index.
    if (index >= 0 && index < static_cast<int>(sizeof controls / sizeof controls[0])) {
        services.datasette(controls[index]);
    }
}

// --- snapshots

static int save_disks;
// Both choices last for the run of the program. The check boxes write to them directly, so a
// change is kept even when the save dialog is then cancelled.
static int save_roms;

// Copies out the current choices; either pointer may be null when the caller wants just the other.
void dlg_snapshot_save_options(int *disks, int *roms)
{
    if (disks) {
        *disks = save_disks;
    }
    if (roms) {
        *roms = save_roms;
    }
}

// Runs the whole load: dialog, reading, message. The owner is null when called during a pause, and
// the window when called from the trap.
static void load_snapshot_now(GtkWidget *owner)
{
    fullscreen_dialog_begin(owner);
    std::string path = filesel_choose(owner, translate_text(IDS_LOAD_SNAPSHOT_IMAGE),
                                      FILESEL_FILTER_ALL | FILESEL_FILTER_SNAPSHOT, FILESEL_MODE_OPEN,
                                      FILESEL_STYLE_SNAPSHOT);
    if (!path.empty()) {
        if (services.read_snapshot(path.c_str(), 0) < 0) {
            log_error(LOG_CHANNEL_DEFAULT, "Snapshot: cannot read `%s'.", path.c_str());
            show_failure(translate_text(IDS_CANNOT_READ_SNAPSHOT_IMAGE));
        } else {
            show_done(IDS_SNAPSHOT_LOADED_S, path);
        }
    }
    fullscreen_dialog_end(owner);
}

// Adapter to the trap's signature; data is the window given to services.trap, not an allocation,
// so nothing is freed here.
static void load_snapshot_trap(uint16_t pc, void *data)
{
    (void)pc;
    load_snapshot_now(static_cast<GtkWidget *>(data));
}

void dlg_snapshot_load(GtkWidget *window)
{
    // A queued trap would wait for the end of the pause, so a paused machine is loaded at once
    // from here. While it runs, the load is handed to the trap, so that the state is not replaced
    // in the middle of emulation.
    if (mainwin_is_paused()) {
        load_snapshot_now(nullptr);
    } else {
        services.trap(load_snapshot_trap, window);
    }
}

static void on_option_toggled(GtkToggleButton *button, gpointer data)
{
    *static_cast<int *>(data) = gtk_toggle_button_get_active(button) ? 1 : 0;
}

static GtkWidget *option_box(int text, int *option)
{
    GtkWidget *box = gtk_check_button_new_with_label(translate_text(text));
    // Set before the handler is connected, so that showing the stored value does not count as a
    // toggle.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), *option != 0);
    // GTK keeps the bare pointer, so option has to outlive the check box; the two file-level
    // variables do.
    g_signal_connect(box, "toggled", G_CALLBACK(on_option_toggled), option);
    return box;
}

// The two check boxes under the save dialog's file list; null without a display.
static GtkWidget *save_options_widget(void)
{
    if (!mainwin_gui_active()) {
        return nullptr;
    }
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(box), option_box(IDS_SAVE_ATTACHED_DISKS, &save_disks), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), option_box(IDS_SAVE_LOADED_ROMS, &save_roms), FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    // A new widget has only a floating reference. Taking it over here gives the caller one of its
    // own, so the box stays valid after the dialog that contained it is destroyed.
    g_object_ref_sink(box);
    return box;
}

// Runs from the trap, so the dialog and the writing both happen at a point where the machine state
// can be saved. The options are read after the dialog closes, when the check boxes have had their
// effect.
static void save_snapshot_trap(uint16_t pc, void *data)
{
    (void)pc;
    GtkWidget *window = static_cast<GtkWidget *>(data);
    fullscreen_dialog_begin(window);
    vsync_suspend_speed_eval();
    GtkWidget *extra = save_options_widget();
    FileselPlainRequest request = {window, translate_text(IDS_SAVE_SNAPSHOT_IMAGE),
                                   translate_text(IDS_SNAPSHOT_FILES_FILTER), "*.ysf", FILESEL_MODE_SAVE, extra};
    std::string path = filesel_plain_dialog(request);
    if (extra) {
        // Gives back the reference taken in save_options_widget. Without a display there was no
        // widget and nothing to release.
        g_object_unref(extra);
    }
    if (!path.empty()) {
        char *name = path_with_extension(path.c_str(), "ysf");
        // The ROM choice comes before the disk choice here, the reverse of the check boxes' order
        // on screen. Both are ints, so a swap would compile without complaint.
        if (services.write_snapshot(name, save_roms, save_disks, 0) < 0) {
            char *text = str_format(translate_text(IDS_CANNOT_WRITE_SNAPSHOT_S), name);
            show_failure(text);
            mem_free(text);
        } else {
            show_done(IDS_SNAPSHOT_SAVED_S, name);
        }
        mem_free(name);
    }
    fullscreen_dialog_end(window);
}

void dlg_snapshot_save(GtkWidget *window)
{
    // while paused the dialog opens when the pause ends
    services.trap(save_snapshot_trap, window);
}

// --- quick snapshots

static std::string slot_name(int slot) { return "quicksnap" + std::to_string(slot) + ".ysf"; }

// The result ends in a slash, which the scan and the rotation rely on: they append a bare file
// name to it.
std::string dlg_quicksnap_dir(void)
{
    char *dir = platform_user_data_dir("C128");
    std::string folder = std::string(dir) + "/";
    mem_free(dir);
    return folder;
}

// "quicksnap?.ysf"
static int matches_pattern(const char *name)
{
    static const char prefix[] = "quicksnap";
    static const char suffix[] = ".ysf";
    // The length is checked first: 9 + 1 + 4 = 14 characters. Only then is it sure that name + 10
    // lies inside the string; sizeof prefix counts the closing zero, so it lands just past the
    // wildcard character.
    return strlen(name) == sizeof prefix - 1 + 1 + sizeof suffix - 1 && strncmp(name, prefix, sizeof prefix - 1) == 0
           && strcmp(name + sizeof prefix, suffix) == 0;
}

// Fills scan from the folder's present contents: which slots have a file, how many, and the
// highest number, which is the newest snapshot because the rotation keeps numbers in order of age.
void dlg_quicksnap_scan(const std::string &folder, QuicksnapScan *scan)
{
    scan->count = 0;
    scan->last = -1;
    // Absent slots get their name as well, so each entry holds a usable file name.
    for (int i = 0; i < QUICKSNAP_SLOTS; i++) {
        scan->slots[i].name = slot_name(i);
        scan->slots[i].present = 0;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        // A folder that cannot be opened looks like an empty one: count 0 and last -1. Quick load
        // then does nothing and quick save picks slot 0.
        return;
    }
    while (const struct dirent *entry = readdir(dir)) {
        if (!matches_pattern(entry->d_name)) {
            continue;
        }
        // the digit before ".ysf"
        char c = entry->d_name[strlen(entry->d_name) - 5];
        // The pattern lets any character stand in the digit's place, so "quicksnapA.ysf" gets this
        // far and is dropped here, before the character is used as an index.
        if (c < '0' || c > '9') {
            continue;
        }
        int d = c - '0';
        scan->slots[d].name = entry->d_name;
        scan->slots[d].present = 1;
        scan->count++;
        if (d > scan->last) {
            scan->last = d;
        }
    }
    closedir(dir);
}

// Renames one file and updates the scan to match. On POSIX a rename replaces an existing target
// silently, so the caller must make sure that slot "to" is vacant.
static int move_slot(const std::string &folder, QuicksnapScan *scan, int from, int to)
{
    std::string source = folder + scan->slots[from].name;
    std::string target = folder + slot_name(to);
    if (services.rename_file(source.c_str(), target.c_str()) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "Quick snapshot: cannot rename `%s' to `%s': %s.", source.c_str(),
                  target.c_str(), strerror(errno));
        return -1;
    }
    scan->slots[to].name = slot_name(to);
    scan->slots[to].present = 1;
    scan->slots[from].present = 0;
    return 0;
}

// Frees a slot above all present snapshots and returns its number, or -1 when a file could not be
// moved or removed. Only renames and removals happen here; the caller writes the new file.
int dlg_quicksnap_rotate(const std::string &folder, QuicksnapScan *scan)
{
    int s;
    if (scan->last < 0) {
        s = 0;
    } else if (scan->last == QUICKSNAP_SLOTS - 1 && scan->count == QUICKSNAP_SLOTS) {
        // the oldest goes, every other moves down one number
        std::string oldest = folder + scan->slots[0].name;
        if (services.remove_file(oldest.c_str()) < 0) {
            log_error(LOG_CHANNEL_DEFAULT, "Quick snapshot: cannot remove `%s': %s.", oldest.c_str(),
                      strerror(errno));
            return -1;
        }
        scan->slots[0].present = 0;
        // Ascending order is essential: each move goes into the slot that the step before has just
        // vacated. If one fails, the files stay in order with a gap, which the next call closes
        // through the branch below.
        for (int j = 1; j < QUICKSNAP_SLOTS; j++) {
            if (move_slot(folder, scan, j, j - 1) < 0) {
                return -1;
            }
        }
        s = QUICKSNAP_SLOTS - 1;
    } else if (scan->last == QUICKSNAP_SLOTS - 1) {
        // close the gaps, keeping the order
        int i = 0;
        // Ends inside the array: the last slot is taken but not all are, so there is a gap
        // somewhere below it.
        while (scan->slots[i].present) {
            i++;
        }
        // i is the lowest free slot and j looks for the next file above it. With slots 0, 2, 5 and
        // the last one present, 2 moves to 1, 5 to 2 and the last to 3, leaving i = 4 for the new
        // snapshot.
        for (int j = i + 1; j < QUICKSNAP_SLOTS; j++) {
            if (!scan->slots[j].present) {
                continue;
            }
            if (move_slot(folder, scan, j, i) < 0) {
                return -1;
            }
            i++;
        }
        s = i;
    } else {
        // Gaps further down are left alone while there is room at the top: with files 0 and 3 the
        // new one is 4, not 1, so that a higher number still means a newer snapshot.
        s = scan->last + 1;
    }
    // Only the name and last are set. present and count stay as they were, since the file does not
    // exist until the caller has written it.
    scan->slots[s].name = slot_name(s);
    scan->last = s;
    return s;
}

// Owns the path string handed over by dlg_quickload and deletes it after either outcome.
static void quickload_trap(uint16_t pc, void *data)
{
    (void)pc;
    std::string *path = static_cast<std::string *>(data);
    if (services.read_snapshot(path->c_str(), 0) < 0) {
        show_failure(translate_text(IDS_CANNOT_READ_SNAPSHOT_IMAGE));
    } else {
        show_done(IDS_SNAPSHOT_LOADED_S, *path);
    }
    delete path;
}

void dlg_quickload(GtkWidget *window)
{
    (void)window;
    std::string folder = dlg_quicksnap_dir();
    QuicksnapScan scan;
    dlg_quicksnap_scan(folder, &scan);
    // Without this check last could be -1 and would index before the array.
    if (scan.count > 0) {
        // The path goes on the heap because the trap runs after this function has returned and its
        // locals are gone.
        services.trap(quickload_trap, new std::string(folder + scan.slots[scan.last].name));
    }
}

// Makes room, then writes into the freed slot. Owns the folder string, which is deleted at the end
// whichever way the save went.
static void quicksave_trap(uint16_t pc, void *data)
{
    (void)pc;
    std::string *folder = static_cast<std::string *>(data);
    // scanned again here: a save queued before this one has moved the files
    QuicksnapScan scan;
    dlg_quicksnap_scan(*folder, &scan);
    int slot = dlg_quicksnap_rotate(*folder, &scan);
    if (slot < 0) {
        // writing now would go over a snapshot that could not move away
        char *text = str_format(translate_text(IDS_QUICKSNAP_ROTATE_FAILED_S), folder->c_str());
        show_failure(text);
        mem_free(text);
    } else {
        std::string path = *folder + scan.slots[slot].name;
        // Quick snapshots always go without ROMs and disks; the check boxes of the save dialog
        // have no influence on them.
        if (services.write_snapshot(path.c_str(), 0, 0, 0) < 0) {
            show_failure(translate_text(IDS_CANT_WRITE_SNAPSHOT_FILE));
        } else {
            show_done(IDS_SNAPSHOT_SAVED_S, path);
        }
    }
    delete folder;
}

void dlg_quicksave(GtkWidget *window)
{
    (void)window;
    services.trap(quicksave_trap, new std::string(dlg_quicksnap_dir()));
}

// --- event history

void dlg_event_history_command(GtkWidget *window, int command)
{
    (void)window;
    switch (command & 0xffff) {
    case 164:
        // the snapshot names are the event settings'; the start mode says
        // whether a new snapshot begins the history
        if (!services.record_active() && !services.playback_active()) {
            services.record_start();
        }
        break;
    case 165:
        if (services.record_active()) {
            services.record_stop();
        }
        break;
    case 166:
        // One command both starts and stops playback, depending on whether it is running.
        if (services.playback_active()) {
            services.playback_stop();
        } else {
            services.playback_start();
        }
        break;
    case 171:
        services.set_milestone();
        break;
    case 172:
        services.reset_to_milestone();
        break;
    default:
        break;
    }
}

// Returns 1 when the command's availability is decided here and stores it in available. For other
// commands it returns 0 and leaves available untouched. The command is compared whole, so one with
// the accelerator bit counts as unknown.
int dlg_event_history_available(int command, int *available)
{
    switch (command) {
    case 164:
        *available = !services.record_active() && !services.playback_active();
        return 1;
    case 165:
        *available = services.record_active() != 0;
        return 1;
    default:
        return 0;
    }
}

void dlg_event_history_status(void)
{
    // Remembers the mode last sent, so repeated calls reach the status bar only on a change. It
    // starts at 0, idle, and recording takes precedence over playback.
    static int shown = 0;
    int mode = services.record_active() ? 1 : services.playback_active() ? 2 : 0;
    if (mode != shown) {
        shown = mode;
        statusbar_set_event_mode(mode);
    }
}

// --- dispatch

enum MediaEntry { ENTRY_NONE, ENTRY_ATTACH, ENTRY_FLIPLIST, ENTRY_DATASETTE, ENTRY_SNAPSHOT_LOAD,
                  ENTRY_SNAPSHOT_SAVE, ENTRY_QUICKLOAD, ENTRY_QUICKSAVE, ENTRY_EVENT };

// Maps a command to the group that handles it. Some commands are taken only from the menu: with
// the accelerator bit set they give ENTRY_NONE, so 116 detaches the tape but the same number as an
// accelerator is not handled here.
static MediaEntry entry_of(int command)
{
    int accel = (command & UI_ACCEL) != 0;
    switch (command & 0xffff) {
    case 104: case 116: case 118: case 119: case 120: case 121:
        return accel ? ENTRY_NONE : ENTRY_ATTACH;
    case 111: case 112: case 113: case 114: case 115: case 122:
        return ENTRY_ATTACH;
    case 219: case 220: case 221: case 222:
        return ENTRY_FLIPLIST;
    case 223: case 224:
        return accel ? ENTRY_NONE : ENTRY_FLIPLIST;
    case 212: case 213: case 214: case 215: case 216: case 217: case 218:
        return accel ? ENTRY_NONE : ENTRY_DATASETTE;
    case 161:
        return ENTRY_SNAPSHOT_LOAD;
    case 162:
        return ENTRY_SNAPSHOT_SAVE;
    case 210:
        return ENTRY_QUICKLOAD;
    case 209:
        return ENTRY_QUICKSAVE;
    case 171: case 172:
        return ENTRY_EVENT;
    case 164: case 165: case 166:
        return accel ? ENTRY_NONE : ENTRY_EVENT;
    default:
        return ENTRY_NONE;
    }
}

int dlg_media_is_command(int command)
{
    // Refuses a value with any bit beyond the accelerator flag and the low 16 bits. entry_of masks
    // those bits away and would otherwise accept it.
    return (command & ~(UI_ACCEL | 0xffff)) == 0 && entry_of(command) != ENTRY_NONE;
}

// Returns 1 when the command belongs to this module, even if the user cancelled or the action
// failed; failures are reported by the handlers themselves. 0 leaves the command to the caller.
int dlg_media_dispatch(GtkWidget *window, int command)
{
    if (!dlg_media_is_command(command)) {
        return 0;
    }
    switch (entry_of(command)) {
    case ENTRY_ATTACH:
        dlg_media_attach_command(window, command);
        break;
    case ENTRY_FLIPLIST:
        dlg_fliplist_command(window, command);
        break;
    case ENTRY_DATASETTE:
        dlg_datasette_command(window, command);
        break;
    case ENTRY_SNAPSHOT_LOAD:
        dlg_snapshot_load(window);
        break;
    case ENTRY_SNAPSHOT_SAVE:
        dlg_snapshot_save(window);
        break;
    case ENTRY_QUICKLOAD:
        dlg_quickload(window);
        break;
    case ENTRY_QUICKSAVE:
        dlg_quicksave(window);
        break;
    case ENTRY_EVENT:
        dlg_event_history_command(window, command);
        break;
    case ENTRY_NONE:
        break;
    }
    return 1;
}
