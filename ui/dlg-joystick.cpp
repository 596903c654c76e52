/*
 * Joystick and keyboard settings.
 *
 * --- helpers
 * --- joystick dialog
 * --- swap
 * --- keyset dialog
 * --- key capture
 * --- keyboard sheet
 */
#include "ui/dlg-joystick.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "core/resources.h"
#include "core/translate.h"
#include "machine/keymap.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/hostjoy.h"
#include "ui/hostkbd.h"
#include "ui/langres.h"
#include "ui/ui.h"

// --- helpers

static int get_int(const char *name, int fallback)
{
    int value = fallback;
    // The fallback is returned on a failed read whatever value holds by then.
    return resources_get_int(name, &value) == 0 ? value : fallback;
}

// Entries and values grow in step, so one index means the same choice in both. A pointer to it
// travels as the context of the host joystick functions.
struct ListFill {
    std::vector<std::string> entries;
    std::vector<int> values;
};

// Callback for the hostjoy fill functions; context must point to a ListFill. A null name becomes
// an empty entry, because a std::string cannot be built from null.
static void add_entry(const char *name, int value, void *context)
{
    ListFill *fill = static_cast<ListFill *>(context);
    fill->entries.push_back(name ? name : "");
    fill->values.push_back(value);
}

// --- joystick dialog

struct JoyPort {
    int device, fire, speed, axis, autofire; // control ids
    // The setting names, in the order of the ids above. joy_ports is filled by position, so moving
    // a member here means moving its value there.
    const char *device_setting, *fire_setting, *speed_setting, *axis_setting, *autofire_setting;
};

static const JoyPort joy_ports[2] = {
    {JOYDLG_DEVICE1, JOYDLG_FIRE1, JOYDLG_SPEED1, JOYDLG_AXIS1, JOYDLG_AUTOFIRE1, "JoyDevice1", "JoyFire1Button",
     "JoyAutofire1Speed", "JoyAutofire1Axis", "JoyAutofire1Button"},
    {JOYDLG_DEVICE2, JOYDLG_FIRE2, JOYDLG_SPEED2, JOYDLG_AXIS2, JOYDLG_AUTOFIRE2, "JoyDevice2", "JoyFire2Button",
     "JoyAutofire2Speed", "JoyAutofire2Axis", "JoyAutofire2Button"},
};

// The device settings as they stood before the dialog opened, kept for Cancel.
static int saved_devices[2];

// The rows of one port. The number n is pasted into names and text ids: with 2, the fire row gets
// "JoyFire2Button" and the group IDS_JOYSTICK_PORT_2. The macro also uses group + 1 and group + 2
// as ids, so the groups must lie at least three apart, as 1 and 4 do.
#define JOY_PORT_CONTROLS(group, dev, fire, speed, axis, autofire, n)                                           \
    {.id = group, .kind = DLG_GROUP, .text_id = IDS_JOYSTICK_PORT_##n},                                         \
    {.id = dev, .kind = DLG_LIST, .setting = "JoyDevice" #n, .flags = DLG_INDEX | DLG_IMMEDIATE},              \
    {.id = fire, .kind = DLG_LIST, .text_id = IDS_SELECT_FIRE_BUTTON, .setting = "JoyFire" #n "Button",        \
     .flags = DLG_INDEX},                                                                                        \
    {.id = group + 1, .kind = DLG_LABEL, .text_id = IDS_AUTOFIRE_SETTINGS},                                     \
    {.id = speed, .kind = DLG_NUMBER, .text_id = IDS_AUTOFIRE_SPEED, .setting = "JoyAutofire" #n "Speed"},     \
    {.id = axis, .kind = DLG_LIST, .setting = "JoyAutofire" #n "Axis", .flags = DLG_INDEX},                   \
    {.id = autofire, .kind = DLG_LIST, .setting = "JoyAutofire" #n "Button", .flags = DLG_INDEX},             \
    {.id = group + 2, .kind = DLG_GROUP_END}

static const DlgControl joystick_controls[] = {
    JOY_PORT_CONTROLS(1, JOYDLG_DEVICE1, JOYDLG_FIRE1, JOYDLG_SPEED1, JOYDLG_AXIS1, JOYDLG_AUTOFIRE1, 1),
    JOY_PORT_CONTROLS(4, JOYDLG_DEVICE2, JOYDLG_FIRE2, JOYDLG_SPEED2, JOYDLG_AXIS2, JOYDLG_AUTOFIRE2, 2),
    {.id = JOYDLG_KEYSET_A, .kind = DLG_BUTTON, .text_id = IDS_CONFIG_KEYSET_A},
    {.id = JOYDLG_KEYSET_B, .kind = DLG_BUTTON, .text_id = IDS_CONFIG_KEYSET_B, .flags = DLG_SAME_ROW},
    {.id = JOYDLG_CALIBRATE, .kind = DLG_BUTTON, .text_id = IDS_CALIBRATE_JOYSTICKS},
    {.id = 0, .kind = DLG_END},
};

// A list of a first fixed entry and then what add gives, selecting the
// setting's value as the index.
static void fill_host_list(DlgPage *page, int id, int first_text, const char *setting, int device,
                           int (*fill)(HostjoyListAdd, void *, int))
{
    ListFill list;
    list.entries.push_back(dlgmodel_text(first_text));
    list.values.push_back(0);
    // The host's items follow the fixed entry, so the first of them has index 1.
    fill(add_entry, &list, device);
    dlgpage_fill(page, id, list.entries, list.values, get_int(setting, -1));
}

// Buttons and axes belong to a device, so the three lists are rebuilt together. Both button lists
// come from the same source and differ in their first entry and their setting.
static void fill_port_lists(DlgPage *page, const JoyPort &port, int device)
{
    fill_host_list(page, port.fire, IDS_ALL_BUTTONS_FIRE, port.fire_setting, device, hostjoy_fill_button_list);
    fill_host_list(page, port.axis, IDS_AUTOFIRE_NUMERIC, port.axis_setting, device, hostjoy_fill_axis_list);
    fill_host_list(page, port.autofire, IDS_AUTOFIRE_NO_BUTTON, port.autofire_setting, device,
                   hostjoy_fill_button_list);
}

static void joystick_init(DlgPage *page)
{
    for (int p = 0; p < 2; p++) {
        const JoyPort &port = joy_ports[p];
        ListFill devices;
        for (int text : {LANGRES_STR(1), static_cast<int>(IDS_NUMPAD_RCTRL), static_cast<int>(IDS_KEYSET_A),
                         static_cast<int>(IDS_KEYSET_B)}) {
            devices.entries.push_back(dlgmodel_text(text));
            // The size is read before the push, so the four fixed entries get the values 0 to 3.
            devices.values.push_back(static_cast<int>(devices.values.size()));
        }
        // The host's joysticks must come after the fixed entries: the device setting is used as an
        // index, and a different order would give stored numbers another meaning.
        hostjoy_fill_device_list(add_entry, &devices);
        int device = get_int(port.device_setting, 0);
        dlgpage_fill(page, port.device, devices.entries, devices.values, device);
        fill_port_lists(page, port, device);
        // The range of 1 to 32 is not applied here but in joystick_left, so a stored 0 is shown as
        // 0.
        unsigned int speed = static_cast<unsigned int>(get_int(port.speed_setting, 0));
        dlgpage_state(page, port.speed)->text = std::to_string(speed);
    }
}

// Fire, axis and autofire can be chosen only for a host joystick. The speed field also needs entry
// 0 of the axis list, the fixed numeric one.
static void joystick_enable(DlgPage *page)
{
    for (const JoyPort &port : joy_ports) {
        int host = dlgpage_index(page, port.device) >= JOYDLG_HOST_DEVICE;
        dlgpage_enable(page, port.fire, host);
        dlgpage_enable(page, port.axis, host);
        dlgpage_enable(page, port.autofire, host);
        dlgpage_enable(page, port.speed, host && dlgpage_index(page, port.axis) == 0);
    }
    dlgpage_enable(page, JOYDLG_CALIBRATE, hostjoy_can_calibrate());
}

static void joystick_changed(DlgPage *page, int id)
{
    for (const JoyPort &port : joy_ports) {
        // the device setting is written already; a host joystick's lists follow it
        int device = dlgpage_index(page, port.device);
        // For a device below JOYDLG_HOST_DEVICE the lists keep their old contents; joystick_enable
        // disables them.
        if (id == port.device && device >= JOYDLG_HOST_DEVICE) {
            fill_port_lists(page, port, device);
        }
    }
    switch (id) {
    case JOYDLG_KEYSET_A:
    case JOYDLG_KEYSET_B:
        // The difference of the ids is the keyset number, 0 for A and 1 for B, so button B's id
        // must directly follow A's.
        dlg_keyset_settings(dlgview_active_dialog(), id - JOYDLG_KEYSET_A);
        break;
    default:
        break;
    }
}

// The autofire speed is 1 to 32 once its field is left.
static void joystick_left(DlgPage *page, int id)
{
    if (id != JOYDLG_SPEED1 && id != JOYDLG_SPEED2) {
        return;
    }
    const std::string &text = dlgpage_text(page, id);
    // A minus sign anywhere counts as 0, which is then raised to 1: "-5" becomes 1, "40" becomes
    // 32 and "7" stays 7.
    int value = text.find('-') == std::string::npos ? dlgmodel_decimal(text) : 0;
    if (value > 32) {
        value = 32;
    } else if (value < 1) {
        value = 1;
    }
    dlgpage_state(page, id)->text = std::to_string(value);
}

static const DlgPageDesc joystick_page = {
    .title_id = IDS_JOYSTICK_SETTINGS,
    .controls = joystick_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = joystick_init,
    .enable = joystick_enable,
    .changed = joystick_changed,
    .left = joystick_left,
};
static const DlgPageDesc *const joystick_pages[] = {&joystick_page, nullptr};
static const DlgSheetDesc joystick_sheet = {
    .title_id = IDS_JOYSTICK_SETTINGS,
    .pages = joystick_pages,
    .flags = 0,
    .remembered_page = nullptr,
};

// Gives what the run gave, nonzero for OK. Cancel restores the two device settings only; a keyset
// confirmed in its own dialog meanwhile stays written.
int dlg_joystick_settings(GtkWidget *window)
{
    // Must happen before the run: the device rows are DLG_IMMEDIATE and change their settings
    // while the dialog is open.
    for (int p = 0; p < 2; p++) {
        saved_devices[p] = get_int(joy_ports[p].device_setting, 0);
    }
    int result = dlgview_run(&joystick_sheet, window);
    if (!result) {
        // the device lists wrote at once: Cancel takes that back
        for (int p = 0; p < 2; p++) {
            resources_set_int(joy_ports[p].device_setting, saved_devices[p]);
        }
    }
    return result;
}

// --- swap

void dlg_joystick_swap(void)
{
    static const char *const pairs[][2] = {
        {"JoyDevice1", "JoyDevice2"},
        {"JoyFire1Button", "JoyFire2Button"},
        {"JoyAutofire1Speed", "JoyAutofire2Speed"},
        {"JoyAutofire1Axis", "JoyAutofire2Axis"},
        {"JoyAutofire1Button", "JoyAutofire2Button"},
    };
    for (const auto &pair : pairs) {
        // Both values are read before either is written. If one cannot be read, that pair is left
        // alone and the others are still swapped.
        int one = 0, two = 0;
        if (resources_get_int(pair[0], &one) < 0 || resources_get_int(pair[1], &two) < 0) {
            continue;
        }
        resources_set_int(pair[0], two);
        resources_set_int(pair[1], one);
    }
}

// --- keyset dialog

static const char *const direction_names[KEYSET_DIRECTIONS] = {
    "NorthWest", "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "Fire",
};
// the direction of each row of the dialog
static const int row_direction[KEYSETDLG_ROWS] = {6, 5, 4, 7, 3, 0, 1, 2, 8};

// The keys being edited, indexed by direction, 0 for no key. Captures change only this copy and
// keyset_write alone stores it, so Cancel leaves the settings untouched. Both keysets share it, so
// only one can be edited at a time.
static int working_keys[KEYSET_DIRECTIONS];
// 0 for keyset A, 1 for B. The setting names count from 1, hence the + 1 where they are built.
static int editing_keyset;

const int *dlg_keyset_working_copy(void) { return working_keys; }

// A button and, beside it, the label with its key. The text ids count up from IDS_SOUTH_WEST in
// row order, which has to agree with row_direction: row 0 is direction 6, SouthWest.
#define KEYSET_ROW(i)                                                                                           \
    {.id = KEYSETDLG_BUTTON + (i), .kind = DLG_BUTTON, .text_id = IDS_SOUTH_WEST + (i)},                       \
    {.id = KEYSETDLG_LABEL + (i), .kind = DLG_LABEL, .flags = DLG_SAME_ROW, .text = " "}

static const DlgControl keyset_controls[] = {
    KEYSET_ROW(0), KEYSET_ROW(1), KEYSET_ROW(2), KEYSET_ROW(3), KEYSET_ROW(4),
    KEYSET_ROW(5), KEYSET_ROW(6), KEYSET_ROW(7), KEYSET_ROW(8),
    {.id = 0, .kind = DLG_END},
};

// Goes from row to direction to key: row 3 has direction 7, West, and shows working_keys[7]. Must
// be called after each change of working_keys to keep the labels right.
static void show_key_labels(DlgPage *page)
{
    for (int i = 0; i < KEYSETDLG_ROWS; i++) {
        dlgpage_state(page, KEYSETDLG_LABEL + i)->text = hostkbd_key_label(working_keys[row_direction[i]]);
    }
}

static void keyset_init(DlgPage *page)
{
    // The page's param says which keyset this is; keyset_write relies on the number stored here.
    editing_keyset = page->desc->param;
    for (int d = 0; d < KEYSET_DIRECTIONS; d++) {
        int key = 0;
        // Keyset 0 and direction 1 read "KeySet1North".
        resources_get_int_fmt("KeySet%d%s", &key, editing_keyset + 1, direction_names[d]);
        working_keys[d] = key;
    }
    show_key_labels(page);
}

static void keyset_changed(DlgPage *page, int id)
{
    int row = id - KEYSETDLG_BUTTON;
    // Ids outside the range of the row buttons are not captures and are ignored.
    if (row < 0 || row >= KEYSETDLG_ROWS) {
        return;
    }
    // The capture changes working_keys itself, so its result is not needed: after a closed capture
    // window the labels are just set to the same keys again.
    dlg_key_capture(dlgview_active_dialog(), row_direction[row]);
    show_key_labels(page);
}

// Stores every direction, changed or not, under the names keyset_init read them from.
static int keyset_write(DlgPage *page)
{
    (void)page;
    for (int d = 0; d < KEYSET_DIRECTIONS; d++) {
        resources_set_int_fmt("KeySet%d%s", working_keys[d], editing_keyset + 1, direction_names[d]);
    }
    return 0;
}

// The set number travels in param, which lets both pages share one table of rows and the same
// functions.
#define KEYSET_PAGE(title, set)                                                                                \
    {.title_id = title, .controls = keyset_controls, .write_moment = DLG_WRITE_ON_APPLY, .param = set,         \
     .init = keyset_init, .changed = keyset_changed, .write = keyset_write}

static const DlgPageDesc keyset_pages[2] = {KEYSET_PAGE(IDS_CONFIGURE_KEYSET_A, 0),
                                            KEYSET_PAGE(IDS_CONFIGURE_KEYSET_B, 1)};
static const DlgPageDesc *const keyset_a_pages[] = {&keyset_pages[0], nullptr};
static const DlgPageDesc *const keyset_b_pages[] = {&keyset_pages[1], nullptr};
static const DlgSheetDesc keyset_sheets[2] = {
    {.title_id = IDS_CONFIGURE_KEYSET_A, .pages = keyset_a_pages, .flags = 0, .remembered_page = nullptr},
    {.title_id = IDS_CONFIGURE_KEYSET_B, .pages = keyset_b_pages, .flags = 0, .remembered_page = nullptr},
};

int dlg_keyset_settings(GtkWidget *window, int keyset)
{
    // Any other number would index past the end of keyset_sheets; the 0 looks like a cancelled
    // dialog to the caller.
    if (keyset < 0 || keyset > 1) {
        return 0;
    }
    return dlgview_run(&keyset_sheets[keyset], window);
}

// --- key capture

static DlgKeyCaptureDriver capture_driver;

// A driver takes the place of the whole capture window; null brings the window back.
void dlg_joystick_set_capture_driver(DlgKeyCaptureDriver driver) { capture_driver = driver; }

// A pressed key: Esc clears the direction.
static void take_key(int direction, int key) { working_keys[direction] = key == 1 ? 0 : key; }

struct Capture {
    int key = -1; // -1 none pressed
};

// Stores the key in the Capture that dlg_key_capture holds, then ends its gtk_dialog_run by a
// response. The hardware keycode is used, so the symbol the host's layout gives the key plays no
// part.
static gboolean on_capture_key(GtkWidget *dialog, GdkEventKey *event, gpointer data)
{
    Capture *capture = static_cast<Capture *>(data);
    capture->key = hostkbd_keynum_of_keycode(event->hardware_keycode);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return TRUE; // every key is the capture's, Esc and Return too
}

// Gives 1 when a key went into working_keys, which includes Esc clearing the direction, and 0 when
// nothing changed: a direction out of range, no display, or no key pressed.
int dlg_key_capture(GtkWidget *window, int direction)
{
    if (direction < 0 || direction >= KEYSET_DIRECTIONS) {
        return 0;
    }
    // Comes before the display test, so a driver works without one. A negative number from it
    // means that no key was pressed.
    if (capture_driver) {
        int key = capture_driver(direction);
        if (key < 0) {
            return 0;
        }
        take_key(direction, key);
        return 1;
    }
    if (!gdk_display_get_default()) {
        return 0;
    }
    GtkWindow *owner = window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
    GtkWidget *dialog = gtk_dialog_new();
    // The prompts lie 8 text ids apart in direction order: direction 2 uses
    // IDS_PRESS_KEY_NORTHWEST + 16.
    gtk_window_set_title(GTK_WINDOW(dialog), translate_text(IDS_PRESS_KEY_NORTHWEST + 8 * direction));
    gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 280, 40);
    gtk_widget_set_name(dialog, "nubo-key-capture");
    Capture capture;
    // The handler may point at this local, because the dialog is destroyed before the function
    // returns.
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_capture_key), &capture);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // the close box ends it without a key
    if (capture.key < 0) {
        return 0;
    }
    take_key(direction, capture.key);
    return 1;
}

// --- keyboard sheet

static const UiKeymapFileRow c128_keymap_rows[] = {
    {591, 593, 595, "KeymapSymFile"},
    {592, 594, 596, "KeymapPosFile"},
};

// The 2 is the number of rows and must match c128_keymap_rows; 597 is the id of the dump button.
const UiKeymapSettings c128_keymap_settings = {599, 2, c128_keymap_rows, 597};

// The texts of template 599's radio buttons.
static int radio_text(int radio_id)
{
    switch (radio_id) {
    case 591:
        return IDS_SYMBOLIC;
    case 592:
        return IDS_POSITIONAL;
    default:
        return 0;
    }
}

// The settings of the sheet being shown. The page functions use it unchecked, so
// dlg_keyboard_settings sets it before the run.
static const UiKeymapSettings *keymap_settings;
// Choices and controls are kept at file level because the page's table points into them while the
// sheet is open.
static std::vector<DlgChoice> keymap_choices;
static std::vector<DlgControl> keymap_controls;
// Never null: dlg_keyboard_set_dump turns null back into kbd_keymap_dump.
static int (*keymap_dump)(const char *name) = kbd_keymap_dump;

void dlg_keyboard_set_dump(int (*dump)(const char *name)) { keymap_dump = dump ? dump : kbd_keymap_dump; }

// The radio buttons are one control under the first row's radio id, and its index is the chosen
// row. Only that row's file field and browse button can be used.
static void keymap_enable(DlgPage *page)
{
    const UiKeymapSettings *k = keymap_settings;
    int current = dlgpage_index(page, k->row[0].radio_id);
    for (int i = 0; i < k->rows; i++) {
        dlgpage_enable(page, k->row[i].edit_id, i == current);
        dlgpage_enable(page, k->row[i].browse_id, i == current);
    }
}

// Acts on the dump button alone: asks for a file, completes its name and writes the current keymap
// through keymap_dump.
static void keymap_changed(DlgPage *page, int id)
{
    (void)page;
    if (id != keymap_settings->dump_id) {
        return;
    }
    std::string path = filesel_choose(dlgview_active_dialog(), translate_text(IDS_SAVE_KEYMAP_FILE), FILESEL_FILTER_KEYMAP,
                                      FILESEL_MODE_SAVE, FILESEL_STYLE_DEFAULT);
    // An empty path means that no file was chosen, so nothing is written and no error shown.
    if (path.empty()) {
        return;
    }
    // The length test comes first, as a shorter path would put the pointer before its start.
    // "my.YKM" is kept as it is, while "my" becomes "my.ykm" and "my.txt" becomes "my.txt.ykm".
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".ykm") != 0) {
        path += ".ykm";
    }
    if (keymap_dump(path.c_str()) != 0) {
        ui_show_error("%s", translate_text(IDS_CANNOT_WRITE_KEYMAP_FILE));
    }
}

// Not const, unlike the other pages: its controls are set on each call of dlg_keyboard_settings.
static DlgPageDesc keymap_page = {
    .title_id = IDS_MAPPING,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .enable = keymap_enable,
    .changed = keymap_changed,
};
static const DlgPageDesc *const keymap_pages[] = {&keymap_page, nullptr};
static const DlgSheetDesc keymap_sheet = {
    .title_id = IDS_KEYBOARD_SETTINGS,
    .pages = keymap_pages,
    .flags = DLG_SHEET_TABS,
    .remembered_page = nullptr,
};

int dlg_keyboard_settings(GtkWidget *window, const UiKeymapSettings *settings)
{
    // At least one row is needed, since row[0] gives the radio control its id.
    if (!settings || settings->rows < 1 || !settings->row) {
        return 0;
    }
    keymap_settings = settings;
    // the page's table from the machine's rows: the radio buttons choose
    // "KeymapIndex" (row 0 for a value beyond the rows)
    keymap_choices.clear();
    for (int i = 0; i < settings->rows; i++) {
        keymap_choices.push_back({i, radio_text(settings->row[i].radio_id), nullptr});
    }
    // The entry with neither text id nor name ends the list. It must be in place before data() is
    // taken below, because a later push could move the choices.
    keymap_choices.push_back({0, 0, nullptr});
    keymap_controls.clear();
    keymap_controls.push_back({.id = settings->row[0].radio_id, .kind = DLG_RADIO, .setting = "KeymapIndex",
                               .flags = DLG_INDEX, .choices = keymap_choices.data(), .default_choice = 0});
    for (int i = 0; i < settings->rows; i++) {
        const UiKeymapFileRow &row = settings->row[i];
        // The file field comes just before its browse button, which is placed on the same row and
        // names the field as its target.
        keymap_controls.push_back({.id = row.edit_id, .kind = DLG_STRING, .setting = row.setting});
        keymap_controls.push_back({.id = row.browse_id, .kind = DLG_BROWSE, .text_id = IDS_BROWSE,
                                   .flags = DLG_SAME_ROW, .target = row.edit_id, .title_id = IDS_SELECT_KEYMAP_FILE,
                                   .mask = FILESEL_FILTER_KEYMAP, .mode = FILESEL_MODE_SAVE});
    }
    keymap_controls.push_back({.id = settings->dump_id, .kind = DLG_BUTTON, .text_id = IDS_DUMP_KEYSET});
    keymap_controls.push_back({.id = 0, .kind = DLG_END});
    // Set after the last push_back and on every call, since refilling the vector may have moved
    // the rows.
    keymap_page.controls = keymap_controls.data();
    return dlgview_run(&keymap_sheet, window);
}
