/*
 * The cartridge menu commands.
 */
#include "ui/cartui.h"

#include <string>

#include "core/translate.h"
#include "expansion/cart/cartridge.h"
#include "machine/kbd.h"
#include "ui/filesel.h"
#include "ui/uimenu.h"
#include "ui/ui.h"

// Turns the cartridge menu's command numbers into calls on the cartridge code and tells the menu
// which of them can act. An attach command goes on to a table lookup, which supplies the type,
// title and filters for the file selector. The Expert is attached without a file, and its modes
// belong to a radio group instead of the command switch. A failed attach ends in an error box.
enum {
    IDS_INVALID_CARTRIDGE = 221,
    IDS_BAD_CARTRIDGE_CONFIG = 229,
    IDS_INVALID_CARTRIDGE_IMAGE = 237,
};

static constexpr unsigned int CRT_FILTERS = FILESEL_FILTER_ALL | FILESEL_FILTER_CRT;
static constexpr unsigned int RAW_FILTERS = FILESEL_FILTER_ALL | FILESEL_FILTER_BIN;

// The lookup goes by command, so 140 may stand before 138. The row with command 0 has to stay
// last, as the search has no other bound.
const UiCartridgeMenuEntry cartui_c128_entries[] = {
    {129, CARTRIDGE_CRT, 677, CRT_FILTERS},
    {130, CARTRIDGE_GENERIC_8KB, 685, RAW_FILTERS},
    {131, CARTRIDGE_GENERIC_16KB, 693, RAW_FILTERS},
    {132, CARTRIDGE_ACTION_REPLAY, 701, RAW_FILTERS},
    {133, CARTRIDGE_ACTION_REPLAY3, 709, RAW_FILTERS},
    {134, CARTRIDGE_ATOMIC_POWER, 717, RAW_FILTERS},
    {135, CARTRIDGE_EPYX_FASTLOAD, 725, RAW_FILTERS},
    {136, CARTRIDGE_IEEE488, 733, RAW_FILTERS},
    {137, CARTRIDGE_RETRO_REPLAY, 741, RAW_FILTERS},
    {140, CARTRIDGE_IDE64, 749, RAW_FILTERS},
    {138, CARTRIDGE_SUPER_SNAPSHOT, 757, RAW_FILTERS},
    {139, CARTRIDGE_SUPER_SNAPSHOT_V5, 765, RAW_FILTERS},
    {147, CARTRIDGE_STRUCTURED_BASIC, 773, RAW_FILTERS},
    {0, 0, 0, 0},
};

void cartui_attach_with_selector(int command, GtkWidget *window, const UiCartridgeMenuEntry *table)
{
    const UiCartridgeMenuEntry *row = table;
    while (row->command != 0 && row->command != command) {
        row++;
    }
    // The search stopped at the end row, so no row has this command; command 0 itself ends up here
    // too.
    if (row->command == 0) {
        ui_show_error("%s", translate_text(IDS_BAD_CARTRIDGE_CONFIG));
        return;
    }
    std::string path =
        filesel_choose(window, translate_text(row->title_id), row->filters, FILESEL_MODE_OPEN, FILESEL_STYLE_CART);
    // An empty path skips the attach without an error box.
    if (!path.empty() && cartridge_attach_file(row->type, path.c_str()) < 0) {
        // a raw image of the wrong size says the size found and the size expected
        const char *why = cartridge_attach_error();
        if (why && *why) {
            ui_show_error("%s: %s", translate_text(IDS_INVALID_CARTRIDGE_IMAGE), why);
        } else {
            ui_show_error("%s", translate_text(IDS_INVALID_CARTRIDGE_IMAGE));
        }
    }
}

void cartui_attach(int command, GtkWidget *window, const UiCartridgeMenuEntry *table)
{
    // Command 156 has no row in cartui_c128_entries, so it must be caught before the lookup, which
    // would report a bad configuration.
    if (command == 156) {
        // the Expert cartridge needs no image
        if (cartridge_attach_file(CARTRIDGE_EXPERT, nullptr) < 0) {
            ui_show_error("%s", translate_text(IDS_INVALID_CARTRIDGE));
        }
        return;
    }
    cartui_attach_with_selector(command, window, table);
}

void cartui_command(int command, GtkWidget *window)
{
    switch (command) {
    case 129: case 130: case 131: case 132: case 133: case 134: case 135: case 136: case 137: case 138:
    case 139: case 140: case 147: case 156:
        cartui_attach(command, window, cartui_c128_entries);
        break;
    case 148:
        cartridge_make_default();
        break;
    case 149:
        cartridge_detach();
        break;
    case 208:
    case UI_ACCEL + 208: // Alt+Z
        // no key may stay held while the freezer's menu runs
        kbd_clear_keymatrix();
        cartridge_press_freeze();
        break;
    default:
        break;
    }
}

int cartui_command_available(int command, int *available)
{
    // The return value says whether the command belongs here. *available is written only when that
    // is 1, so a caller must not rely on it after 0.
    switch (command) {
    case 129: case 130: case 131: case 132: case 133: case 134: case 135: case 136: case 137: case 138:
    case 139: case 140: case 147: case 148: case 149: case 156:
        *available = 1;
        return 1;
    case 208:
    case UI_ACCEL + 208:
        *available = cartridge_can_freeze();
        return 1;
    case 157: case 158: case 159:
        // the Expert's switch
        *available = cartridge_active_type == CARTRIDGE_EXPERT;
        return 1;
    default:
        return 0;
    }
}

// The first row also begins with 0, so it is the 0 in second place that sets the end row apart.
static const UiMenuRadioValue cartridge_mode_values[] = {
    {0, 157}, {1, 158}, {2, 159}, {0, 0},
};

static const UiMenuRadio cartridge_radios[] = {
    {"CartridgeMode", cartridge_mode_values, 0},
    {nullptr, nullptr, 0},
};

void cartui_register_mode_radio(void) { mainwin_set_machine_radios(cartridge_radios); }
