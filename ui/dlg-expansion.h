/*
 * What the expansion and user-port settings dialogs share: a dialog runs
 * only when the settings it reads and writes are registered (the emulation
 * behind them is built in); otherwise its page is shown with every control
 * disabled, the reason above them, and OK writes nothing.
 */
#pragma once

#include "ui/dlgmodel.h"

typedef struct _GtkWidget GtkWidget;

// UI texts of these dialogs (translate_text).
enum {
    IDS_EXPANSION_RS232_DEVICE_I = 669,
    IDS_EXPANSION_KB_SUFFIX = 1133,
    IDS_SELECT_FILE_FOR_GEORAM = 1448,
    IDS_EXPANSION_NOT_AVAILABLE_S = 2951,
    IDS_GEORAM_SETTINGS = 2952,
    IDS_ENABLE_GEORAM = 2953,
    IDS_GEORAM_SIZE = 2954,
    IDS_GEORAM_FILE = 2955,
    IDS_MMC64_SETTINGS = 2956,
    IDS_ENABLE_MMC64 = 2957,
    IDS_MMC64_BIOS_REVISION = 2958,
    IDS_MMC64_FLASH_JUMPER = 2959,
    IDS_MMC64_SAVE_BIOS = 2960,
    IDS_MMC64_BIOS_FILE = 2961,
    IDS_MMC64_BROWSE = 2962,
    IDS_MMC64_IMAGE_READ_ONLY = 2963,
    IDS_MMC64_IMAGE_FILE = 2964,
    IDS_SELECT_MMC64_BIOS = 2965,
    IDS_SELECT_MMC64_IMAGE = 2966,
    IDS_TFE_SUPPORT = 2967,
    IDS_TFE_NOT_AVAILABLE = 2968,
    IDS_ETHERNET_DISABLED = 2969,
};

// The reason label of a page whose settings are missing.
enum { DLGEXP_REASON = 9999 };

// The first setting named by the page's rows or by extra (null-ended, may
// be null) that is not registered; null when all are.
const char *dlgexp_missing_setting(const DlgPageDesc *page, const char *const *extra);

// The page shown in place of page while setting is missing: its controls
// without settings, all disabled, the reason above them; no functions.
const DlgPageDesc *dlgexp_unavailable_page(const DlgPageDesc *page, const char *setting);

// Runs the one-page sheet modally over window, or its unavailable form
// when a setting is missing. 1 when OK wrote the settings.
int dlgexp_run(const DlgSheetDesc *sheet, GtkWidget *window, const char *const *extra);

// The entries of a size list: each number followed by text 1133 " kB".
void dlgexp_size_entries(DlgPage *page, int id);
// The four RS-232 devices (index 0-3): their entries are text 669
// "RS232 device %i" with 1 to 4, set by dlgexp_device_entries.
extern const DlgChoice dlgexp_device_choices[];
void dlgexp_device_entries(DlgPage *page, int id);
// Bindings written in an order of their own by a page function.
struct DlgexpBinding {
    int id;
    const char *setting;
};
// Reads or writes the bound controls (check box, list by index, text field)
// in table order; a list without a chosen entry is not written.
void dlgexp_read(DlgPage *page, const DlgexpBinding *bindings);
void dlgexp_write(const DlgPage *page, const DlgexpBinding *bindings);
// Sets a label's text (a DLG_LABEL row without a text id shows it).
void dlgexp_set_label(DlgPage *page, int id, const std::string &text);
