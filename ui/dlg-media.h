/*
 * Media commands of the File and Snapshot menus: attach, detach and
 * autostart disk and tape images, the fliplist of unit 8, the datasette
 * buttons, snapshots chosen in a file dialog, ten rotating quick snapshots
 * and the event history. Each command asks the user through the file
 * selector, then calls the media or core service that does the work;
 * commands that change the machine's state run inside a CPU trap, between
 * two instructions of the main CPU.
 *
 * Quick snapshots are "quicksnap0.ysf" .. "quicksnap9.ysf" in the user's
 * data folder of the machine ($XDG_DATA_HOME/nubo/C128).
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/interrupt.h"

typedef struct _GtkWidget GtkWidget;

// --- commands (a bare menu number or UI_ACCEL + the number)
// 104 autostart; 111-114 attach to units 8-11; 115 attach tape; 116 detach
// tape; 118-121 detach units 8-11; 122 detach all four.
void dlg_media_attach_command(GtkWidget *window, int command);
// 219 add, 220 remove, 221 next, 222 previous (unit 8); 223 load, 224 save.
void dlg_fliplist_command(GtkWidget *window, int command);
// Writes every fliplist to the default fliplist file (after "Save current settings").
void dlg_fliplist_save_default(void);
// 212 play, 213 stop, 214 forward, 215 rewind, 216 record, 217 reset, 218 reset counter.
void dlg_datasette_command(GtkWidget *window, int command);
void dlg_snapshot_load(GtkWidget *window);
void dlg_snapshot_save(GtkWidget *window);
void dlg_quickload(GtkWidget *window);
void dlg_quicksave(GtkWidget *window);
// 164 starts a recording when none runs; 165 stops the running one; 166
// starts or stops playback; 171 sets the milestone; 172 back to the milestone.
void dlg_event_history_command(GtkWidget *window, int command);
// 1 for the recording items (164, 165); *available: start only when nothing
// runs, stop only while a recording runs.
int dlg_event_history_available(int command, int *available);
// Shows a running recording or playback in the status bar; called each frame.
void dlg_event_history_status(void);

// The whole set: runs a media command and gives 1, or 0 for any other number.
int dlg_media_dispatch(GtkWidget *window, int command);
// 1 when the number (bare or with UI_ACCEL) is a media command.
int dlg_media_is_command(int command);

// --- quick snapshots
enum { QUICKSNAP_SLOTS = 10 };

struct QuicksnapSlot {
    std::string name; // bare file name, "quicksnap<n>.ysf"
    int present;
};

struct QuicksnapScan {
    QuicksnapSlot slots[QUICKSNAP_SLOTS];
    int count; // files found
    int last;  // highest slot found, -1 for none
};

// The folder of the quick snapshots, with its trailing "/" (made on use).
std::string dlg_quicksnap_dir(void);
void dlg_quicksnap_scan(const std::string &folder, QuicksnapScan *scan);
// Chooses the slot the next quick snapshot goes to, renaming and deleting
// files of the folder to make room as the ring rotates; the slot, or -1 when
// a rename or delete failed (the files already moved stay where they are and
// nothing is to be written).
int dlg_quicksnap_rotate(const std::string &folder, QuicksnapScan *scan);

// --- the save options of the snapshot dialog (remembered for the run)
void dlg_snapshot_save_options(int *save_disks, int *save_roms);

// --- test seam: the services the commands call (null slots and a null
// table: the real ones).
struct DlgMediaServices {
    int (*attach_disk)(int unit, const char *name);
    int (*detach_disk)(int unit);
    int (*autostart)(const char *name, const char *program, int index, int mode);
    int (*attach_tape)(int unit, const char *name);
    int (*detach_tape)(int unit);
    void (*fliplist_add)(unsigned int unit);
    void (*fliplist_remove)(unsigned int unit, const char *name);
    void (*fliplist_next)(unsigned int unit, int direction);
    int (*fliplist_load)(int unit, const char *name, int attach);
    int (*fliplist_save)(int unit, const char *name);
    int (*datasette)(int command);
    int (*read_snapshot)(const char *name, int event_mode);
    int (*write_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
    int (*record_active)(void);
    int (*record_start)(void);
    int (*record_stop)(void);
    int (*playback_active)(void);
    int (*playback_start)(void);
    int (*playback_stop)(void);
    int (*set_milestone)(void);
    int (*reset_to_milestone)(void);
    void (*trap)(InterruptTrapCallback callback, void *data);
    int (*rename_file)(const char *from, const char *to);
    int (*remove_file)(const char *name);
};
void dlg_media_set_services(const DlgMediaServices *services);
