/*
 * Menu commands: every menu item and accelerator of an emulator window
 * arrives here as one command number. A menu item sends its bare number, an
 * accelerator the number with bit 16 set (UI_ACCEL + number).
 *
 * The dispatch runs the machine's hook first, then the fixed commands, then
 * the tables that bind an item to an integer setting, as an on/off switch
 * (toggle) or as one value of a setting (radio item). The same tables give
 * the check marks each time a menu opens.
 */
#pragma once

#include <cstddef>

typedef struct _GtkWidget GtkWidget;

enum { UI_ACCEL = 0x10000 };

struct UiMenuToggle {
    const char *name; // setting; null ends a table
    int command;
};

struct UiMenuRadioValue {
    int value;
    int command; // 0 ends a list
};

struct UiMenuRadio {
    const char *name; // setting; null ends a table
    const UiMenuRadioValue *values;
    int no_match_command; // checked when the setting has none of the values; 0: none
};

struct UiLanguageItem {
    const char *code; // null ends the table
    int command;
};

using UiCommandHook = void (*)(int command, GtkWidget *window);

// --- tables
extern const UiMenuToggle uimenu_toggles[];
extern const UiMenuRadio uimenu_radios[];
extern const UiLanguageItem uimenu_languages[];

void mainwin_set_machine_toggles(const UiMenuToggle *table);
void mainwin_set_machine_radios(const UiMenuRadio *table);
void mainwin_set_command_hook(UiCommandHook hook);
// Commands the machine has nothing for (0 ends the list): greyed.
void mainwin_set_machine_absent(const int *commands);

// --- dispatch
void mainwin_command(int command, long lparam, GtkWidget *window);
// 1 when a table row took the command.
int mainwin_toggle_or_radio(int command);
void mainwin_select_language(int command);
void mainwin_reset_command(int command);
// 1 when the command does something now (its dialog exists, its setting is
// registered, the attached cartridge has the button); the menu asks each
// time it opens and shows the others disabled.
int mainwin_command_available(int command);

// --- check marks
// Calls mark(command, checked) in the order the menu applies them: toggles,
// radio groups, pause, languages. A later call for the same command wins;
// a command never named keeps its state.
using UiCheckMark = void (*)(int command, int checked, void *context);
void uimenu_compute_checks(UiCheckMark mark, void *context);

// --- menu layout
enum UiMenuKind {
    UIMENU_END = 0,  // ends a submenu (or the whole table)
    UIMENU_SUBMENU,  // opens a submenu; label only
    UIMENU_ITEM,     // a command
    UIMENU_CHECK,    // a command with a check mark
    UIMENU_RADIO,    // a command with a radio mark
    UIMENU_SEPARATOR,
};

struct UiMenuEntry {
    int kind;
    int command;
    int label; // text id
};

struct UiAccelerator {
    unsigned int keyval; // GDK key value
    unsigned int mods;   // GDK modifier mask
    int command;         // without UI_ACCEL
};

extern const UiMenuEntry uimenu_c128_menu[];
extern const size_t uimenu_c128_menu_size;
extern const UiAccelerator uimenu_c128_accels[];
extern const int uimenu_c128_accel_count;
// The label text id of a command's menu item, 0 when the menu has none.
int uimenu_label_of(int command);

// --- test seams: what the fixed commands and the hook reached
struct UiCommandTrace {
    int last_unserved;   // a command that nothing took
    int reset_calls;
    int last_reset_kind; // 1 hard, 0 soft
    int monitor_requests;
    int close_requests;
};
UiCommandTrace *uimenu_trace(void);
