/*
 * The C128's part of the emulator window: the settings its menu switches,
 * the cartridge menu (ui/cartui.cpp) with its mode radio group, and the
 * command hook that routes the cartridge commands and the settings dialogs
 * of its expansions and user port.
 */
#include "ui/c128ui.h"

#include "ui/cartui.h"
#include "ui/dlg-acia.h"
#include "ui/dlg-c128.h"
#include "ui/dlg-digimax.h"
#include "ui/dlg-drive.h"
#include "ui/dlg-ethernet.h"
#include "ui/dlg-georam.h"
#include "ui/dlg-ide64.h"
#include "ui/dlg-joystick.h"
#include "ui/dlg-mmc64.h"
#include "ui/dlg-ramcart.h"
#include "ui/dlg-reu.h"
#include "ui/dlg-rom.h"
#include "ui/dlg-rs232user.h"
#include "ui/dlg-sound.h"
#include "ui/dlg-video.h"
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

// The C128 runs PAL or NTSC only: no old NTSC-M.
static const int c128_absent[] = {203, 0};

void c128ui_command(int command, GtkWidget *window)
{
    // the cartridge commands (129-140, 147-149, 156, 208 and its accelerator)
    cartui_command(command, window);
    // the settings dialogs of the machine (128, 198, 225-228, 251, 257, 260,
    // 267, 271-274, 276, 325)
    switch (command) {
    case 128:
        dlg_drive_settings(window);
        break;
    case 276:
        dlg_keyboard_settings(window, &c128_keymap_settings);
        break;
    case 198:
        dlg_vicii_settings(window);
        break;
    case 251:
        dlg_sid_settings(window);
        break;
    case 257:
        dlg_video_settings(window, 0, 3);
        break;
    case 225:
        dlg_reu_settings(window);
        break;
    case 226:
        dlg_georam_settings(window);
        break;
    case 227:
        dlg_ramcart_settings(window);
        break;
    case 228:
        dlg_mmc64_settings(window);
        break;
    case 260:
        dlg_ethernet_settings(window);
        break;
    case 272:
        dlg_ide64_settings(window);
        break;
    case 273:
        // the C128 offers no location for the ACIA
        dlg_acia_settings(window, 1, 0, 1, 1);
        break;
    case 274:
        dlg_rs232_userport_settings(window);
        break;
    case 325:
        dlg_digimax_settings(window);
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
    mainwin_set_machine_absent(c128_absent);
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
