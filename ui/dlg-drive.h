/*
 * The drive and peripheral settings: the "Drive Settings" sheet (command
 * 128) with a page per disk unit 8-11 for true drive emulation (the drive
 * type and the options that type has), the "Peripheral Settings" sheet
 * (command 177) with a page per printer (the user-port printer when it is
 * there, units 4 and 5) and a page per disk unit for the side the KERNAL
 * traps reach (a disk image, a host directory, a real drive or nothing),
 * and the form feed of printers 4 and 5 (Alt+4, Alt+5).
 */
#pragma once

#include <string>

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

// --- texts
enum {
    IDS_AUTOSTART_DISK_IMAGE = 405,
    IDS_SELECT_FS_DIRECTORY = 413,
    IDS_PRINTER_USERPORT = 421,
    IDS_PRINTER_4 = 429,
    IDS_PRINTER_5 = 437,
    IDS_DRIVE_8 = 445,
    IDS_DRIVE_9 = 453,
    IDS_DRIVE_10 = 461,
    IDS_DRIVE_11 = 469,
    IDS_PERIPHERAL_SETTINGS = 477,
    IDS_FILE_SYSTEM = 653,
    IDS_REAL_IEC_DEVICE = 661,
    IDS_DRIVE_SETTINGS = 789,
    IDS_USE_IEC_DEVICE = 2801,
    IDS_PRINTER_EMULATION = 2802,
    IDS_SEND_FORMFEED = 2803,
    IDS_FILE_SYSTEM_PRINTER = 2804,
    IDS_PRINTER_DRIVER = 2805,
    IDS_PRINTER_OUTPUT = 2806,
    IDS_OUTPUT_TO_FILE = 2807,
    IDS_OUTPUT_FILE_1_NAME = 2808,
    IDS_OUTPUT_FILE_2_NAME = 2809,
    IDS_OUTPUT_FILE_3_NAME = 2810,
    IDS_DISK_IMAGE = 2811,
    IDS_DIRECTORY = 2812,
    IDS_REAL_IEC_DEVICE_BUTTON = 2813,
    IDS_NONE_BUTTON = 2814,
    IDS_BROWSE_IMAGE = 2815,
    IDS_AUTOSTART = 2816,
    IDS_ATTACH_READ_ONLY = 2817,
    IDS_BROWSE_DIRECTORY = 2818,
    IDS_OPTIONS = 2819,
    IDS_READ_P00_FILES = 2820,
    IDS_WRITE_P00_FILES = 2821,
    IDS_HIDE_NON_P00_FILES = 2822,
    IDS_NEVER_EXTEND = 2823,
    IDS_ASK_ON_EXTEND = 2824,
    IDS_EXTEND_ON_ACCESS = 2825,
    IDS_TRAP_IDLE = 2826,
    IDS_SKIP_CYCLES = 2827,
    IDS_PARALLEL_CABLE = 2828,
};

// --- controls
// Drive sheet page (unit 8-11). The type buttons 115-129 are the entries of
// radio group 115 (1541, 1541-II, 1570, 1571, 1571cr, 1581, 2031, 2040,
// 3040, 4040, 1001, 8050, 8250, none); 130-132 of group 130; 133-135 of
// group 133 (none, trap idle, skip cycles).
enum {
    DRIVEDLG_TYPE = 115,
    DRIVEDLG_EXTEND = 130,
    DRIVEDLG_IDLE = 133,
    DRIVEDLG_PARALLEL = 139,
    DRIVEDLG_RAM2000 = 205,
    DRIVEDLG_RAM4000 = 206,
    DRIVEDLG_RAM6000 = 207,
    DRIVEDLG_RAM8000 = 208,
    DRIVEDLG_RAMA000 = 209,
    DRIVEDLG_ROM_NOTE = 210, // why types are greyed: the drive ROMs missing
};
enum { DRIVEDLG_TYPES = 14 };

// Printer page (user-port printer, units 4 and 5).
enum {
    PRINTERDLG_EMULATION = 360,
    PRINTERDLG_DRIVER = 361,
    PRINTERDLG_TEXT_DEVICE = 362,
    PRINTERDLG_USE_IEC = 363,
    PRINTERDLG_OUTPUT = 364,
    PRINTERDLG_FORMFEED = 365,
    PRINTERDLG_FILE1 = 366,
    PRINTERDLG_FILE2 = 367,
    PRINTERDLG_FILE3 = 368,
};

// Drive page of the peripheral sheet (unit 8-11). The kind buttons are the
// entries of radio group 102: 0 disk image (102), 1 directory (104), 2 real
// IEC device (105), 3 none (103).
enum {
    FSDLG_BROWSE_IMAGE = 101,
    FSDLG_KIND = 102,
    FSDLG_BROWSE_DIR = 106,
    FSDLG_AUTOSTART = 107,
    FSDLG_IMAGE = 108,
    FSDLG_DIR = 109,
    FSDLG_CONVERT_P00 = 110,
    FSDLG_SAVE_P00 = 111,
    FSDLG_HIDE_CBM = 112,
    FSDLG_READ_ONLY = 113,
    FSDLG_USE_IEC = 114,
};
constexpr int FSDLG_KIND_IMAGE = 0, FSDLG_KIND_DIR = 1, FSDLG_KIND_REAL = 2, FSDLG_KIND_NONE = 3;

// --- commands
// 177 the peripheral sheet; UI_ACCEL + 268 (Alt+4) and UI_ACCEL + 269
// (Alt+5) a form feed on printer 4 or 5; other numbers do nothing.
void dlg_peripheral_command(GtkWidget *window, int command);
// The sheets; 1 when OK ended them.
int dlg_peripheral_settings(GtkWidget *window);
int dlg_drive_settings(GtkWidget *window);

// The drive sheet's description (for tests).
const DlgSheetDesc *dlg_drive_sheet(void);

// --- test seam: the services the pages call (null slots and a null table:
// the real ones).
struct DlgDriveServices {
    int (*attach_disk)(int unit, const char *name);
    int (*detach_disk)(int unit);
    const char *(*disk_image_name)(unsigned int unit);
    int (*autostart)(const char *name, const char *program, int index, int mode);
    int (*formfeed)(unsigned int slot);
    int (*opencbm_loaded)(void);
    // the chosen folder, "" when cancelled
    std::string (*choose_folder)(GtkWidget *owner, const char *title);
};
void dlg_drive_set_services(const DlgDriveServices *services);
// Forgets whether the user-port printer exists (it is looked up once).
void dlg_peripheral_forget_userport(void);
