/*
 * The GEORAM settings dialog.
 */
#include "ui/dlg-georam.h"

#include "ui/dlg-expansion.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// Describes the GEORAM dialog as tables of sizes, rows, one page and one sheet, and leaves running
// it to dlgexp_run, which shows the page disabled when a setting named in the rows is not
// registered. The page's own code is small: init puts the unit behind each size, and enable makes
// the other rows follow the check box.
static const DlgChoice georam_sizes[] = {
    {64, 0, "64"},     {128, 0, "128"},   {256, 0, "256"},   {512, 0, "512"},
    {1024, 0, "1024"}, {2048, 0, "2048"}, {4096, 0, "4096"}, {0, 0, nullptr},
};

static void georam_init(DlgPage *page) { dlgexp_size_entries(page, DLGGEORAM_SIZE); }

static void georam_enable(DlgPage *page)
{
    // The state is used unchecked, so georam_controls must keep its DLGGEORAM_ENABLE row.
    int on = dlgpage_state(page, DLGGEORAM_ENABLE)->index > 0;
    dlgpage_enable(page, DLGGEORAM_SIZE, on);
    dlgpage_enable(page, DLGGEORAM_FILE, on);
    dlgpage_enable(page, DLGGEORAM_BROWSE, on);
}

// The browse row names the file row as its target. default_choice is an index, so 0 means the 64
// entry.
static const DlgControl georam_controls[] = {
    {.id = DLGGEORAM_ENABLE, .kind = DLG_CHECK, .text_id = IDS_ENABLE_GEORAM, .setting = "GEORAM"},
    {.id = DLGGEORAM_SIZE, .kind = DLG_LIST, .text_id = IDS_GEORAM_SIZE, .setting = "GEORAMsize",
     .choices = georam_sizes, .default_choice = 0},
    {.id = DLGGEORAM_FILE, .kind = DLG_STRING, .text_id = IDS_GEORAM_FILE, .setting = "GEORAMfilename"},
    {.id = DLGGEORAM_BROWSE, .kind = DLG_BROWSE, .text_id = LANGRES_STR(4), .flags = DLG_SAME_ROW,
     .target = DLGGEORAM_FILE, .title_id = IDS_SELECT_FILE_FOR_GEORAM, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc georam_page = {
    .title_id = IDS_GEORAM_SETTINGS,
    .controls = georam_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = georam_init,
    .enable = georam_enable,
};

static const DlgPageDesc *const georam_pages[] = {&georam_page, nullptr};

const DlgSheetDesc dlggeoram_sheet = {.title_id = IDS_GEORAM_SETTINGS, .pages = georam_pages};

int dlg_georam_settings(GtkWidget *window) { return dlgexp_run(&dlggeoram_sheet, window, nullptr); }
