/*
 * The REU settings dialog.
 */
#include "ui/dlg-reu.h"

#include "ui/dlg-expansion.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// Describes a one-page sheet whose controls name their settings themselves, so only the size list
// and the greying of fields need code here. The sizes double from 128 to 16384, and the null text
// ends the list.
static const DlgChoice reu_sizes[] = {
    {128, 0, "128"},   {256, 0, "256"},   {512, 0, "512"},   {1024, 0, "1024"},
    {2048, 0, "2048"}, {4096, 0, "4096"}, {8192, 0, "8192"}, {16384, 0, "16384"},
    {0, 0, nullptr},
};

// Refers to the size list by its id, so the control table must keep a DLGREU_SIZE row.
static void reu_init(DlgPage *page) { dlgexp_size_entries(page, DLGREU_SIZE); }

static void reu_enable(DlgPage *page)
{
    // An index of 0 or below counts as off and greys size, file and browse; the check box stays
    // usable so that the unit can be switched on.
    int on = dlgpage_state(page, DLGREU_ENABLE)->index > 0;
    dlgpage_enable(page, DLGREU_SIZE, on);
    dlgpage_enable(page, DLGREU_FILE, on);
    dlgpage_enable(page, DLGREU_BROWSE, on);
}

static const DlgControl reu_controls[] = {
    {.id = DLGREU_ENABLE, .kind = DLG_CHECK, .text_id = LANGRES_STR(1550), .setting = "REU"},
    // a size the list does not offer shows as the first
    {.id = DLGREU_SIZE, .kind = DLG_LIST, .text_id = LANGRES_STR(1551), .setting = "REUsize", .choices = reu_sizes,
     .default_choice = 0},
    {.id = DLGREU_FILE, .kind = DLG_STRING, .text_id = LANGRES_STR(1552), .setting = "REUfilename"},
    {.id = DLGREU_BROWSE, .kind = DLG_BROWSE, .text_id = LANGRES_STR(4), .flags = DLG_SAME_ROW,
     .target = DLGREU_FILE, .title_id = LANGRES_STR(1553), .mask = FILESEL_FILTER_ALL, .mode = FILESEL_MODE_SAVE},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc reu_page = {
    .title_id = LANGRES_STR(1549),
    .controls = reu_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = reu_init,
    .enable = reu_enable,
};

static const DlgPageDesc *const reu_pages[] = {&reu_page, nullptr};

const DlgSheetDesc dlgreu_sheet = {.title_id = LANGRES_STR(1549), .pages = reu_pages};

// The null stands for the list of setting names, which is not needed while the controls carry
// their own.
int dlg_reu_settings(GtkWidget *window) { return dlgexp_run(&dlgreu_sheet, window, nullptr); }
