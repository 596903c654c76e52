/*
 * Menu commands: the tables, the dispatch and the check marks.
 *
 * --- tables
 * --- dispatch
 * --- check marks
 * --- menu layout
 * --- accelerators
 */
#include "ui/fullscreen.h"
#include "ui/uimenu.h"

#include <gdk/gdk.h>

#include <cstring>

#include "core/lib.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "drive/drivecpu.h"
#include "monitor/monitor.h"
#include "ui/cartui.h"
#include "ui/datasettedlg.h"
#include "ui/dlg-drive.h"
#include "ui/dlg-help.h"
#include "ui/dlg-joystick.h"
#include "ui/dlg-netplay.h"
#include "ui/dlg-ram.h"
#include "ui/dlg-rs232.h"
#include "ui/dlg-speed.h"
#include "ui/dlg-media.h"
#include "ui/dlg-sound.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/recorddlg.h"
#include "ui/ui.h"

// --- tables

const UiMenuToggle uimenu_toggles[] = {
    {"Sound", 123},
    {"DriveTrueEmulation", 126},
    {"WarpMode", 197},
    {"WarpMode", UI_ACCEL + 197}, // Alt+W
    {"VirtualDevices", 241},
    {"SaveResourcesOnExit", 247},
    {"ConfirmOnExit", 250},
    {"FullScreenEnabled", 248}, // check mark only: 248 is the full-screen switch
    {"AlwaysOnTop", 249},
    {nullptr, 0},
};

// A list ends at command 0, not at value 0, so the first row (value 0, item 178) is a real choice.
static const UiMenuRadioValue refresh_rate_values[] = {
    {0, 178}, {1, 179}, {2, 180}, {3, 181}, {4, 182}, {5, 183},
    {6, 184}, {7, 185}, {8, 186}, {9, 187}, {10, 188}, {0, 0},
};

// The item numbers fall while the speeds rise: 200 is item 190 and 0 is item 195. A speed that is
// not listed, such as 75, matches no row and the mark goes to 196, the group's no_match_command.
static const UiMenuRadioValue speed_values[] = {
    {0, 195}, {10, 194}, {20, 193}, {50, 192}, {100, 191}, {200, 190}, {0, 0},
};

// The values are negative, so the closing row's value 0 cannot be mistaken for one of them; the
// walk stops on its command 0 anyway.
static const UiMenuRadioValue video_standard_values[] = {
    {-1, 201}, {-2, 202}, {-3, 203}, {0, 0},
};

static const UiMenuRadioValue event_start_values[] = {
    {0, 167}, {1, 168}, {2, 169}, {3, 170}, {0, 0},
};

// Only "Speed" has a no_match_command. Item 196 is missing from speed_values on purpose of the
// walk: radio_in cannot take it as a value, and fixed_command opens the custom speed dialog for it
// instead.
const UiMenuRadio uimenu_radios[] = {
    {"RefreshRate", refresh_rate_values, 0},
    {"Speed", speed_values, 196},
    {"MachineVideoStandard", video_standard_values, 0},
    {"EventStartMode", event_start_values, 0},
    {nullptr, nullptr, 0},
};

// The codes are written to "Language" and compared with it by strcmp, so they have to match the
// setting's spelling exactly. A new row also needs its number in the case lists of fixed_command
// and mainwin_command_available, and a RADIO entry in the menu.
const UiLanguageItem uimenu_languages[] = {
    {"en", 281}, {"de", 282}, {"fr", 283}, {"hu", 284}, {"it", 285},
    {"nl", 286}, {"pl", 287}, {"sv", 288}, {nullptr, 0},
};

// The machine's tables are kept as pointers and not copied, so they must stay alive as long as
// menus and commands are used. Null, the state before the setters run, counts as an empty table.
static const UiMenuToggle *machine_toggles;
static const UiMenuRadio *machine_radios;
static const int *machine_absent;
// Holds a single hook: setting another replaces it, and null switches it off.
static UiCommandHook command_hook;
// Starts out all zero. The counters only go up here, and uimenu_trace hands out the object itself,
// so a caller can reset them.
static UiCommandTrace trace;

void mainwin_set_machine_toggles(const UiMenuToggle *table) { machine_toggles = table; }
void mainwin_set_machine_radios(const UiMenuRadio *table) { machine_radios = table; }
void mainwin_set_machine_absent(const int *commands) { machine_absent = commands; }
void mainwin_set_command_hook(UiCommandHook hook) { command_hook = hook; }
UiCommandTrace *uimenu_trace(void) { return &trace; }

// --- dispatch

static int toggle_in(const UiMenuToggle *table, int command)
{
    // The test of row itself lets a machine table that was never set pass as empty.
    for (const UiMenuToggle *row = table; row && row->name; row++) {
        if (row->command == command) {
            // The result is not looked at: a matching row takes the command even when the setting
            // could not be toggled, and the search ends there.
            resources_toggle(row->name, nullptr);
            return 1;
        }
    }
    return 0;
}

// Searches all groups of the table for the command and stores the value of the first row that has
// it. A command number must therefore belong to one group only.
static int radio_in(const UiMenuRadio *table, int command)
{
    for (const UiMenuRadio *row = table; row && row->name; row++) {
        for (const UiMenuRadioValue *v = row->values; v && v->command; v++) {
            if (v->command == command) {
                resources_set_int(row->name, v->value);
                return 1;
            }
        }
    }
    return 0;
}

// The tables are tried in a fixed order and the first match ends the search, so one command
// changes at most one setting. A machine row that reuses a number from the tables above is never
// reached. Numbers are compared whole, with the accelerator bit: UI_ACCEL + 197 works because it
// has a row of its own, while UI_ACCEL + 126 does not match the row for 126.
int mainwin_toggle_or_radio(int command)
{
    if (toggle_in(uimenu_toggles, command) || toggle_in(machine_toggles, command)
        || radio_in(uimenu_radios, command) || radio_in(machine_radios, command)) {
        return 1;
    }
    // Reached only when none of the four tables has the number, and fixed_command has already
    // declined it when the call comes from mainwin_command.
    trace.last_unserved = command;
    return 0;
}

// A number without a row leaves the language as it is.
void mainwin_select_language(int command)
{
    for (const UiLanguageItem *row = uimenu_languages; row->code; row++) {
        if (row->command == command) {
            resources_set_string("Language", row->code);
            return;
        }
    }
}

void mainwin_reset_command(int command)
{
    vsync_suspend_speed_eval();
    // The mask drops the accelerator bit, so 105 and UI_ACCEL + 105 (0x10069) both give a hard
    // reset. Any other number, 106 included, gives a soft one.
    int hard = (command & 0xffff) == 105;
    trace.reset_calls++;
    trace.last_reset_kind = hard;
    machine_trigger_reset(hard ? 1u : 0u);
}

static void save_settings_command(void)
{
    if (resources_save(nullptr) < 0) {
        ui_show_error("%s", translate_text(IDS_CANNOT_SAVE_SETTINGS));
    } else {
        ui_show_info("%s", translate_text(IDS_SETTINGS_SAVED));
    }
    // Runs after a failed save too: the default flip list does not depend on the settings file.
    dlg_fliplist_save_default();
}

// The fixed commands; 1 when the number is one of them.
static int fixed_command(int command, GtkWidget *window)
{
    // The media dialogs see the number before the switch does; one they take never reaches the
    // cases below.
    if (dlg_media_dispatch(window, command)) {
        return 1;
    }
    // The cases compare the whole number, so a command that also has an accelerator lists both
    // forms. A form that is not listed falls to the default and goes on to the tables.
    switch (command) {
    case 101:
    case UI_ACCEL + 101:
        trace.close_requests++;
        mainwin_post_close(window);
        return 1;
    case 103:
    case UI_ACCEL + 103:
        mainwin_pause_toggle();
        return 1;
    case 105:
    case 106:
    case UI_ACCEL + 105:
    case UI_ACCEL + 106:
        mainwin_reset_command(command);
        return 1;
    case 174:
        save_settings_command();
        return 1;
    case 175:
        if (resources_load(nullptr) < 0) {
            ui_show_error("%s", translate_text(IDS_CANNOT_LOAD_SETTINGS));
        } else {
            ui_show_info("%s", translate_text(IDS_SETTINGS_LOADED));
        }
        return 1;
    case 176:
        resources_set_defaults();
        ui_show_info("%s", translate_text(IDS_DEFAULTS_RESTORED));
        return 1;
    case 207:
    case UI_ACCEL + 207:
        // While paused the request is dropped, but the command still counts as served, so it is
        // not recorded as unserved.
        if (!mainwin_is_paused()) {
            trace.monitor_requests++;
            mon_request_entry();
        }
        return 1;
    // These numbers repeat the rows of uimenu_languages; a number listed here without a row there
    // would be taken and do nothing.
    case 281: case 282: case 283: case 284: case 285: case 286: case 287: case 288:
        mainwin_select_language(command);
        return 1;
    case 327:
        resources_set_string("SoundRecordDeviceName", "");
        ui_show_status_message(translate_text(IDS_SOUND_RECORDING_STOPPED), 1);
        return 1;
    case 107: case 108: case 109: case 110:
        vsync_suspend_speed_eval();
        // The four items map to drive indexes 0 to 3, so command 109 resets index 2.
        drivecpu_trigger_reset(static_cast<unsigned int>(command - 107));
        return 1;
    // Here the accelerator forms of 268 and 269 stand without their bare numbers, because the menu
    // has no items for them.
    case 177: case UI_ACCEL + 268: case UI_ACCEL + 269:
        dlg_peripheral_command(window, command);
        return 1;
    case 204:
        dlg_joystick_settings(window);
        return 1;
    case 232: case UI_ACCEL + 232:
        dlg_joystick_swap();
        return 1;
    // Taken here, 248 never reaches the "FullScreenEnabled" row of uimenu_toggles, so the switch
    // goes through fullscreen_toggle and that row serves the check mark alone.
    case 248: case UI_ACCEL + 248:
        vsync_suspend_speed_eval();
        fullscreen_toggle(window);
        return 1;
    case 102: case 211: case 242: case 243: case 244: case 245:
        dlg_help_command(window, command);
        return 1;
    case 173:
        dlg_netplay_settings(window);
        return 1;
    case 196:
        dlg_custom_speed(window);
        return 1;
    case 259:
        dlg_ram_settings(window);
        return 1;
    case 275:
        dlg_rs232_settings(window);
        return 1;
    case 163:
    case UI_ACCEL + 163:
        // Begin and end form a pair around the dialog; a return between them would leave the
        // full-screen handling open.
        fullscreen_dialog_begin(window);
        dlg_media_command(window);
        fullscreen_dialog_end(window);
        return 1;
    case 236:
        dlg_datasette_settings(window);
        return 1;
    case 205:
        dlg_sound_settings(window);
        return 1;
    case 326:
        dlg_sound_record(window);
        return 1;
    default:
        // Tells mainwin_command to go on to the toggle and radio tables.
        return 0;
    }
}

// Serves both menu items and accelerators. A null window is allowed here and is passed on as null.
void mainwin_command(int command, long lparam, GtkWidget *window)
{
    (void)lparam;
    // what a command opens belongs to the emulator window, not to a menu's popup
    window = window ? mainwin_owner_window(window) : nullptr;
    // the hook sees every number first and never stops the rest
    if (command_hook) {
        // The hook gets the owner window worked out above, not the widget the caller passed, and
        // the number with its accelerator bit.
        command_hook(command, window);
    }
    // The fixed commands come before the tables, so a number present in both runs its fixed action
    // only.
    if (fixed_command(command, window)) {
        return;
    }
    // The result is not needed: a number nobody takes is noted in the trace and otherwise ignored.
    mainwin_toggle_or_radio(command);
}

// 1 only when the setting has a type and its integer value can be read. The type is asked first,
// so a name without one never gets to resources_get_int.
static int setting_readable(const char *name)
{
    int value;
    return resources_get_type(name) >= 0 && resources_get_int(name, &value) == 0;
}

// 1 when a row of the table names the command; *available then says whether
// its setting exists.
static int in_toggles(const UiMenuToggle *table, int command, int *available)
{
    // Finding the row and being available are separate answers. A row whose setting cannot be read
    // returns 1 with *available 0, which ends the caller's search; without a row *available is
    // left untouched.
    for (const UiMenuToggle *row = table; row && row->name; row++) {
        if (row->command == command) {
            *available = setting_readable(row->name);
            return 1;
        }
    }
    return 0;
}

// As in_toggles, but the setting belongs to the group, so all items of a group are enabled or
// greyed together.
static int in_radios(const UiMenuRadio *table, int command, int *available)
{
    for (const UiMenuRadio *row = table; row && row->name; row++) {
        for (const UiMenuRadioValue *v = row->values; v && v->command; v++) {
            if (v->command == command) {
                *available = setting_readable(row->name);
                return 1;
            }
        }
    }
    return 0;
}

// Answers in order of precedence: the machine's absent list, the dialogs and cartridges that know
// their own state, the fixed numbers, then the settings tables. The switch lists bare numbers
// only, so ask with the menu's number and not with an accelerator's.
int mainwin_command_available(int command)
{
    // The absent list overrules everything below, even commands that would otherwise always be
    // enabled. A null list means nothing is absent.
    for (const int *absent = machine_absent; absent && *absent; absent++) {
        if (*absent == command) {
            return 0;
        }
    }
    // Left without a value: it may be read only after a helper has returned nonzero and so filled
    // it in.
    int available;
    if (dlg_event_history_available(command, &available)) {
        return available;
    }
    if (dlg_media_is_command(command)) {
        return 1;
    }
    if (cartui_command_available(command, &available)) {
        return available;
    }
    // Being listed here enables an item but does not serve it. 198, for one, has no case in
    // fixed_command's switch and no row in the tables of this file, so the hook, the media dialogs
    // or the machine's tables have to act on it.
    switch (command) {
    case 101: case 103: case 105: case 106: case 174: case 175: case 176: case 207: case 327:
    case 107: case 108: case 109: case 110:
    case 163: case 236: case 326:
    case 198: case 205: case 251:
    case 281: case 282: case 283: case 284: case 285: case 286: case 287: case 288:
    case 128: case 177: case 204: case 232: case 276:
    case 225: case 226: case 227: case 228: case 260: case 272: case 273: case 274: case 325:
        return 1;
    case 248:
    case 257:
        // Answered here so that 248 depends on the window and not on its "FullScreenEnabled" row
        // in uimenu_toggles.
        return mainwin_gui_active();
    case 102: case 211: case 242: case 243: case 244: case 245: case 173: case 196: case 259: case 275:
    case 267: case 271:
        return 1;
    default:
        break;
    }
    available = 0;
    // Same order as mainwin_toggle_or_radio, so the setting tested is the one the command would
    // change.
    if (in_toggles(uimenu_toggles, command, &available) || in_toggles(machine_toggles, command, &available)
        || in_radios(uimenu_radios, command, &available) || in_radios(machine_radios, command, &available)) {
        return available;
    }
    // A number nothing knows is shown disabled.
    return 0;
}

// --- check marks

static void toggle_checks(const UiMenuToggle *table, UiCheckMark mark, void *context)
{
    for (const UiMenuToggle *row = table; row && row->name; row++) {
        int value = 0;
        // A setting that cannot be read gives an unchecked mark, whereas a radio group in that
        // state is left alone. Rows for accelerators are reported as well, so the callback also
        // sees UI_ACCEL + 197.
        int known = resources_get_type(row->name) >= 0 && resources_get_int(row->name, &value) == 0;
        mark(row->command, known && value != 0, context);
    }
}

// The order matters because a later mark for the same command wins: a machine row can overrule a
// row of the tables above it.
void uimenu_compute_checks(UiCheckMark mark, void *context)
{
    toggle_checks(uimenu_toggles, mark, context);
    toggle_checks(machine_toggles, mark, context);

    for (const UiMenuRadio *row = uimenu_radios; row->name; row++) {
        int value;
        // Without a readable value the whole group is skipped and its items keep the marks they
        // had.
        if (resources_get_type(row->name) < 0 || resources_get_int(row->name, &value) < 0) {
            continue;
        }
        if (row->no_match_command) {
            // Cleared first and set again after the loop if no value fits. With Speed 75, item 196
            // gets 0, the six listed speeds get 0, then 196 gets 1; with Speed 100, 196 stays at 0
            // and 191 gets 1.
            mark(row->no_match_command, 0, context);
        }
        int matched = 0;
        for (const UiMenuRadioValue *v = row->values; v->command; v++) {
            // Only the first row with the value counts as a hit, so a value listed twice still
            // gives a single mark.
            int hit = !matched && v->value == value;
            matched |= hit;
            mark(v->command, hit, context);
        }
        if (!matched && row->no_match_command) {
            mark(row->no_match_command, 1, context);
        }
    }
    for (const UiMenuRadio *row = machine_radios; row && row->name; row++) {
        int value;
        if (resources_get_type(row->name) < 0 || resources_get_int(row->name, &value) < 0) {
            continue;
        }
        for (const UiMenuRadioValue *v = row->values; v->command; v++) {
            // Each row is compared on its own here, so rows that share a value are all marked.
            mark(v->command, v->value == value, context);
        }
    }

    // Pause is not a setting, so its mark comes straight from the window's state.
    mark(103, mainwin_is_paused(), context);

    const char *language = nullptr;
    if (resources_get_string("Language", &language) < 0) {
        // Null after a failed read makes every language below come out unchecked.
        language = nullptr;
    }
    for (const UiLanguageItem *row = uimenu_languages; row->code; row++) {
        mark(row->command, language && strcmp(language, row->code) == 0, context);
    }
}

// --- menu layout

#define SUB(label) {UIMENU_SUBMENU, 0, label}
// Closes the innermost open submenu, so each SUB needs an END of its own; the one left over at the
// end closes the table.
#define END {UIMENU_END, 0, 0}
// The label is computed from the command, so the text ids must keep the same spacing as the
// command numbers: item 104 uses UIMENU_LABEL_BASE + 104.
#define ITEM(c) {UIMENU_ITEM, c, UIMENU_LABEL_BASE + (c)}
#define CHECK(c) {UIMENU_CHECK, c, UIMENU_LABEL_BASE + (c)}
#define RADIO(c) {UIMENU_RADIO, c, UIMENU_LABEL_BASE + (c)}
#define SEP {UIMENU_SEPARATOR, 0, 0}

// The C128's menu bar. Labels are text ids: UIMENU_LABEL_BASE + the command
// for an item, the IDS_MENU_* ids for the submenus.
const UiMenuEntry uimenu_c128_menu[] = {
    SUB(IDS_MENU_FILE),
        ITEM(104), SEP,
        SUB(IDS_MENU_ATTACH_DISK), ITEM(111), ITEM(112), ITEM(113), ITEM(114), END,
        SUB(IDS_MENU_DETACH_DISK), ITEM(118), ITEM(119), ITEM(120), ITEM(121), SEP, ITEM(122), END,
        ITEM(115), ITEM(116),
        SUB(IDS_MENU_DATASETTE), ITEM(212), ITEM(213), ITEM(214), ITEM(215), ITEM(216), ITEM(217),
            ITEM(218), END,
        SEP,
        SUB(IDS_MENU_CARTRIDGE), ITEM(129), ITEM(130), ITEM(131), ITEM(132), ITEM(133), ITEM(134),
            ITEM(135), ITEM(136), ITEM(137), ITEM(138), ITEM(139), ITEM(140), ITEM(147), ITEM(156), SEP, ITEM(148),
            ITEM(149), SEP, RADIO(157), RADIO(158),
            RADIO(159), SEP, CHECK(160), ITEM(208), END,
        SUB(IDS_MENU_FLIPLIST), ITEM(219), ITEM(220), ITEM(221), ITEM(222), SEP, ITEM(223),
            ITEM(224), END,
        SEP,
        SUB(IDS_MENU_RESET), ITEM(105), ITEM(106), SEP, ITEM(107), ITEM(108), ITEM(109), ITEM(110),
            END,
        ITEM(207), CHECK(103), SEP, ITEM(101),
    END,
    SUB(IDS_MENU_SNAPSHOT),
        ITEM(161), ITEM(162), ITEM(210), ITEM(209), SEP, ITEM(163), ITEM(326), ITEM(327), SEP,
        ITEM(164), ITEM(165), ITEM(166), ITEM(171), ITEM(172),
        SUB(IDS_MENU_EVENT_START_MODE), RADIO(167), RADIO(168), RADIO(169), RADIO(170), END,
    END,
    SUB(IDS_MENU_OPTIONS),
        SUB(IDS_MENU_REFRESH_RATE), RADIO(178), SEP, RADIO(179), RADIO(180), RADIO(181), RADIO(182),
            RADIO(183), RADIO(184), RADIO(185), RADIO(186), RADIO(187), RADIO(188), END,
        SUB(IDS_MENU_MAXIMUM_SPEED), RADIO(190), RADIO(191), RADIO(192), RADIO(193), RADIO(194),
            RADIO(195), RADIO(196), END,
        CHECK(197), SEP, CHECK(248), CHECK(249), SEP,
        SUB(IDS_MENU_VIDEO_STANDARD), RADIO(201), RADIO(202), RADIO(203), END,
        SEP, CHECK(123), CHECK(126), CHECK(241), SEP, ITEM(232), CHECK(235), CHECK(233), CHECK(234),
        SEP,
        SUB(IDS_MENU_VICII), CHECK(124), CHECK(125), CHECK(127), CHECK(264), CHECK(256), END,
        SUB(IDS_MENU_VDC), CHECK(238), CHECK(239), CHECK(237), END,
        SEP, CHECK(252), CHECK(254),
    END,
    SUB(IDS_MENU_SETTINGS),
        ITEM(257), ITEM(198), ITEM(271), ITEM(128), ITEM(177), ITEM(204), ITEM(276), ITEM(205),
        ITEM(251), ITEM(259), ITEM(236), ITEM(267), SEP,
        SUB(IDS_MENU_EXPANSIONS), ITEM(225), ITEM(226), ITEM(227), ITEM(228), ITEM(272),
            ITEM(260), ITEM(273), ITEM(274), ITEM(275), ITEM(325), END,
        ITEM(173), SEP, CHECK(247), CHECK(250), SEP, ITEM(174), ITEM(175), ITEM(176),
    END,
    SUB(IDS_MENU_LANGUAGE),
        RADIO(281), RADIO(282), RADIO(283), RADIO(284), RADIO(285), RADIO(286), RADIO(287),
        RADIO(288),
    END,
    SUB(IDS_MENU_HELP),
        ITEM(102), ITEM(211), ITEM(245), SEP, ITEM(242), ITEM(243), ITEM(244),
    END,
    END,
};

// Counts every entry, separators and END rows included. Other files see the array without its
// length and cannot use sizeof on it.
const size_t uimenu_c128_menu_size = sizeof(uimenu_c128_menu) / sizeof(uimenu_c128_menu[0]);

#undef SUB
#undef END
#undef ITEM
#undef CHECK
#undef RADIO
#undef SEP

int uimenu_label_of(int command)
{
    for (const UiMenuEntry &e : uimenu_c128_menu) {
        // The kind test keeps out submenus, separators and END rows. Their command is 0, so
        // without it a query for 0 would return a submenu's text.
        if (e.command == command && (e.kind == UIMENU_ITEM || e.kind == UIMENU_CHECK || e.kind == UIMENU_RADIO)) {
            return e.label;
        }
    }
    return 0;
}

// --- accelerators

// Every key with Alt; hard reset with Ctrl as well.
const UiAccelerator uimenu_c128_accels[] = {
    {GDK_KEY_q, GDK_MOD1_MASK, 235},
    {GDK_KEY_r, GDK_MOD1_MASK | GDK_CONTROL_MASK, 105},
    {GDK_KEY_r, GDK_MOD1_MASK, 106},
    {GDK_KEY_4, GDK_MOD1_MASK, 268},
    {GDK_KEY_5, GDK_MOD1_MASK, 269},
    {GDK_KEY_8, GDK_MOD1_MASK, 111},
    {GDK_KEY_9, GDK_MOD1_MASK, 112},
    {GDK_KEY_0, GDK_MOD1_MASK, 113},
    {GDK_KEY_1, GDK_MOD1_MASK, 114},
    {GDK_KEY_a, GDK_MOD1_MASK, 122},
    {GDK_KEY_t, GDK_MOD1_MASK, 115},
    {GDK_KEY_l, GDK_MOD1_MASK, 210},
    {GDK_KEY_s, GDK_MOD1_MASK, 209},
    {GDK_KEY_m, GDK_MOD1_MASK, 207},
    {GDK_KEY_x, GDK_MOD1_MASK, 101},
    {GDK_KEY_z, GDK_MOD1_MASK, 208}, // a freezer's button
    {GDK_KEY_w, GDK_MOD1_MASK, 197},
    {GDK_KEY_i, GDK_MOD1_MASK, 219},
    {GDK_KEY_k, GDK_MOD1_MASK, 220},
    {GDK_KEY_n, GDK_MOD1_MASK, 221},
    {GDK_KEY_b, GDK_MOD1_MASK, 222},
    {GDK_KEY_j, GDK_MOD1_MASK, 232},
    {GDK_KEY_c, GDK_MOD1_MASK, 163},
    {GDK_KEY_g, GDK_MOD1_MASK, 171},
    {GDK_KEY_h, GDK_MOD1_MASK, 172},
    {GDK_KEY_d, GDK_MOD1_MASK, 248},
    {GDK_KEY_Return, GDK_MOD1_MASK, 248},
    {GDK_KEY_Pause, GDK_MOD1_MASK, 103},
};

// The accelerator table has no closing row, so a walk over it must stop at this count.
const int uimenu_c128_accel_count = static_cast<int>(sizeof(uimenu_c128_accels) / sizeof(uimenu_c128_accels[0]));
