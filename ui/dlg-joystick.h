/*
 * The joystick and keyboard settings: the joystick dialog (command 204)
 * chooses per port what drives it (none, the keypad, keyset A or B, a host
 * joystick) with the host joystick's fire button and autofire; the keyset
 * dialog and its key-capture dialog define the nine keys of a keyset; the
 * swap command (232, Alt+J) exchanges the ports' settings; the keyboard
 * sheet (276) chooses the symbolic or positional keymap file and writes the
 * current keymap to a file.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

// --- texts
enum {
    IDS_SELECT_KEYMAP_FILE = 301,
    IDS_SAVE_KEYMAP_FILE = 309,
    IDS_CANNOT_WRITE_KEYMAP_FILE = 317,
    IDS_MAPPING = 325,
    IDS_KEYBOARD_SETTINGS = 333,
    IDS_PRESS_KEY_NORTHWEST = 869, // + 8 per direction, to 933 (fire)
    IDS_NUMPAD_RCTRL = 941,
    IDS_KEYSET_A = 949,
    IDS_KEYSET_B = 957,
    IDS_ALL_BUTTONS_FIRE = 965,
    IDS_AUTOFIRE_NUMERIC = 973,
    IDS_AUTOFIRE_NO_BUTTON = 981,
    IDS_CONFIGURE_KEYSET_A = 1141,
    IDS_CONFIGURE_KEYSET_B = 1149,
    IDS_JOYSTICK_SETTINGS = 2829,
    IDS_JOYSTICK_PORT_1 = 2830,
    IDS_JOYSTICK_PORT_2 = 2831,
    IDS_SELECT_FIRE_BUTTON = 2832,
    IDS_AUTOFIRE_SETTINGS = 2833,
    IDS_AUTOFIRE_SPEED = 2834,
    IDS_CONFIG_KEYSET_A = 2835,
    IDS_CONFIG_KEYSET_B = 2836,
    IDS_CALIBRATE_JOYSTICKS = 2837,
    IDS_SOUTH_WEST = 2838, // the keyset dialog's buttons in its table order, to 2846
    IDS_SYMBOLIC = 2847,
    IDS_POSITIONAL = 2848,
    IDS_DUMP_KEYSET = 2849,
};

// --- the joystick dialog's controls (port 1, port 2)
enum {
    JOYDLG_DEVICE1 = 210,
    JOYDLG_DEVICE2 = 211,
    JOYDLG_CALIBRATE = 212,
    JOYDLG_KEYSET_A = 213,
    JOYDLG_KEYSET_B = 214,
    JOYDLG_SPEED1 = 215,
    JOYDLG_SPEED2 = 216,
    JOYDLG_AXIS1 = 217,
    JOYDLG_AXIS2 = 218,
    JOYDLG_FIRE1 = 219,
    JOYDLG_FIRE2 = 220,
    JOYDLG_AUTOFIRE1 = 221,
    JOYDLG_AUTOFIRE2 = 222,
};
// A device value of this or more is a host joystick.
enum { JOYDLG_HOST_DEVICE = 4 };

// --- the keyset dialog: button 223 + i and label 232 + i for the i-th row
// of its table (south west, south, south east, west, east, north west,
// north, north east, fire).
enum { KEYSETDLG_BUTTON = 223, KEYSETDLG_LABEL = 232, KEYSETDLG_ROWS = 9 };
// Directions of a keyset's working copy, in the order of its settings.
enum { KEYSET_DIRECTIONS = 9 };

// --- the keyboard sheet
struct UiKeymapFileRow {
    int radio_id;
    int edit_id;
    int browse_id;
    const char *setting;
};

struct UiKeymapSettings {
    int resource;
    int rows;
    const UiKeymapFileRow *row;
    int dump_id;
};

// The C128's table: symbolic and positional keymap files.
extern const UiKeymapSettings c128_keymap_settings;

// --- commands
// 1 when OK ended the dialog. Cancel sets the device settings back to what
// they were when the dialog opened (the device lists write at once).
int dlg_joystick_settings(GtkWidget *window);
void dlg_joystick_swap(void);
// keyset 0 (A) or 1 (B); 1 when OK wrote its nine keys.
int dlg_keyset_settings(GtkWidget *window, int keyset);
// Waits for a key for a direction (0-8) of the keyset being edited: Esc
// clears it, the close box keeps it. 1 when a key was taken.
int dlg_key_capture(GtkWidget *window, int direction);
int dlg_keyboard_settings(GtkWidget *window, const UiKeymapSettings *settings);

// The keyset dialog's working copy (key numbers; 0 no key).
const int *dlg_keyset_working_copy(void);

// --- test seams
// Stands in for the key-capture dialog: the key number pressed (1 is Esc),
// or -1 for the close box.
using DlgKeyCaptureDriver = int (*)(int direction);
void dlg_joystick_set_capture_driver(DlgKeyCaptureDriver driver);
// Writes the keymap to a file (null: kbd_keymap_dump).
void dlg_keyboard_set_dump(int (*dump)(const char *name));
