/*
 * The RAMCART settings dialog.
 */
#include "ui/dlg-ramcart.h"

#include "ui/dlg-expansion.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// Describes a one-page sheet whose controls name their settings directly, so the page needs no
// write callback. Its own code only prepares the size list and greys the fields while the unit is
// off.
static const DlgChoice ramcart_sizes[] = {{64, 0, "64"}, {128, 0, "128"}, {0, 0, nullptr}};

static void ramcart_init(DlgPage *page) { dlgexp_size_entries(page, DLGRAMCART_SIZE); }

static void ramcart_enable(DlgPage *page)
{
    // Only an index above 0 counts as on. The check box itself is not greyed below, so the unit
    // can be switched on again.
    int on = dlgpage_state(page, DLGRAMCART_ENABLE)->index > 0;
    dlgpage_enable(page, DLGRAMCART_READ_ONLY, on);
    dlgpage_enable(page, DLGRAMCART_SIZE, on);
    dlgpage_enable(page, DLGRAMCART_FILE, on);
    dlgpage_enable(page, DLGRAMCART_BROWSE, on);
}

// Sizes are matched by value, as DLG_INDEX is not set; default_choice 0 points at the first entry,
// 64. The browse row fills the file field named in .target.
static const DlgControl ramcart_controls[] = {
    {.id = DLGRAMCART_ENABLE, .kind = DLG_CHECK, .text_id = LANGRES_STR(1544), .setting = "RAMCART"},
    {.id = DLGRAMCART_READ_ONLY, .kind = DLG_CHECK, .text_id = LANGRES_STR(1545), .setting = "RAMCART_RO",
     .flags = DLG_SAME_ROW},
    {.id = DLGRAMCART_SIZE, .kind = DLG_LIST, .text_id = LANGRES_STR(1546), .setting = "RAMCARTsize",
     .choices = ramcart_sizes, .default_choice = 0},
    {.id = DLGRAMCART_FILE, .kind = DLG_STRING, .text_id = LANGRES_STR(1547), .setting = "RAMCARTfilename"},
    {.id = DLGRAMCART_BROWSE, .kind = DLG_BROWSE, .text_id = LANGRES_STR(4), .flags = DLG_SAME_ROW,
     .target = DLGRAMCART_FILE, .title_id = LANGRES_STR(1548), .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc ramcart_page = {
    .title_id = LANGRES_STR(1543),
    .controls = ramcart_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = ramcart_init,
    .enable = ramcart_enable,
};

static const DlgPageDesc *const ramcart_pages[] = {&ramcart_page, nullptr};

const DlgSheetDesc dlgramcart_sheet = {.title_id = LANGRES_STR(1543), .pages = ramcart_pages};

// Passes no list of setting names, as each control here has its own .setting.
int dlg_ramcart_settings(GtkWidget *window) { return dlgexp_run(&dlgramcart_sheet, window, nullptr); }
