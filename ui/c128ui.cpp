/*
 * The C128's part of the emulator window: the settings its menu switches,
 * the cartridge menu (ui/cartui.cpp) with its mode radio group, and the
 * command hook that routes the cartridge commands and its settings dialogs
 * (which come with the dialogs; until then the hook only knows their
 * numbers).
 */
#include "ui/c128ui.h"

#include "ui/cartui.h"
#include "ui/dlg-c128.h"
#include "ui/dlg-rom.h"
#include "ui/fullscreen-page.h"
#include "ui/uimenu.h"
#include "video/vdc.h"
#include "video/vicii.h"

static const UiMenuToggle c128_toggles[] = {
    {"EmuID", 233},
    {"VICIIDoubleSize", 124},
    {"VICIIDoubleScan", 125},
    {"VICIIVideoCache", 127},
    {"VICIIScale2x", 264},
    {"PALEmulation", 256},
    {"IEEE488", 234},
    {"Mouse", 235},
    {"Mouse", UI_ACCEL + 235}, // Alt+Q
    {"CartridgeReset", 160},
    {"VDCDoubleSize", 238},
    {"VDCDoubleScan", 239},
    {"VDC64KB", 237},
    {"InternalFunctionROM", 252},
    {"ExternalFunctionROM", 254},
    {nullptr, 0},
};

void c128ui_command(int command, GtkWidget *window)
{
    // the cartridge commands (129-140, 147-149, 156, 208 and its accelerator)
    cartui_command(command, window);
    // the other settings dialogs (128, 198, 225-228, 251, 260, 272-274, 276,
    // 325) open with the dialogs
    switch (command) {
    case 257:
        fullscreen_settings_dialog(window);
        break;
    case 267:
        dlg_c128_settings(window);
        break;
    case 271:
        dlgrom_command(window);
        break;
    default:
        break;
    }
}

void c128ui_init(void)
{
    cartui_register_mode_radio();
    mainwin_set_command_hook(c128ui_command);
    mainwin_set_machine_toggles(c128_toggles);
}

VideoCanvas *c128ui_canvas(int index)
{
    switch (index) {
    case 0:
        return vicii_get_canvas();
    case 1:
        return vdc_get_canvas();
    default:
        return nullptr;
    }
}
