/*
 * The C128 settings sheet. Both pages write when they are left.
 */
#include "ui/dlg-c128.h"

#include "ui/dlgmodel.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// Builds the C128 sheet from two table-driven pages, one for the machine type and one for the
// function ROMs. The controls name their settings, so loading and storing is left to dlgview_run;
// the one callback here keeps the file name controls in step with their check boxes.
enum {
    TXT_SELECT_INTERNAL_FUNCTION_ROM = 1392,
    TXT_SELECT_EXTERNAL_FUNCTION_ROM = 1400,
    TXT_MACHINE_TYPE = 1408,
    TXT_FUNCTION_ROM = 1416,
    TXT_C128_SETTINGS = 1424,
    TXT_INTERNAL_FUNCTION_ROM = 2916,
    TXT_ENABLE_INTERNAL_FUNCTION_ROM = 2917,
    TXT_FILE_NAME = 2918,
    TXT_EXTERNAL_FUNCTION_ROM = 2919,
    TXT_ENABLE_EXTERNAL_FUNCTION_ROM = 2920,
};

// The value of "MachineType" is the entry's index.
static const DlgChoice machine_types[] = {
    {0, 0, "International"}, {1, 0, "Finnish"}, {2, 0, "French"}, {3, 0, "German"},
    {4, 0, "Italian"},       {5, 0, "Norwegian"}, {6, 0, "Swedish"}, {0, 0, nullptr},
};

// With DLG_INDEX the position is what gets stored: "German" is entry 3 and is saved as 3.
// Reordering the choices would change the meaning of saved settings.
static const DlgControl machine_controls[] = {
    {.id = DLGC128_MACHINE_TYPE, .kind = DLG_LIST, .text_id = TXT_MACHINE_TYPE, .setting = "MachineType",
     .flags = DLG_INDEX, .choices = machine_types},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc machine_page = {
    .title_id = TXT_MACHINE_TYPE,
    .controls = machine_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
};

// The two ROMs are handled independently: a box that is off greys its own name field and browse
// button and leaves the other pair alone. The test for > 0 makes an index of -1 count as off.
static void function_rom_enable(DlgPage *page)
{
    int internal = dlgpage_index(page, DLGC128_INTERNAL_ON) > 0;
    int external = dlgpage_index(page, DLGC128_EXTERNAL_ON) > 0;
    dlgpage_enable(page, DLGC128_INTERNAL_NAME, internal);
    dlgpage_enable(page, DLGC128_INTERNAL_BROWSE, internal);
    dlgpage_enable(page, DLGC128_EXTERNAL_NAME, external);
    dlgpage_enable(page, DLGC128_EXTERNAL_BROWSE, external);
}

// Each browse button names the string control that belongs to it in target. Both ids have to be on
// this page, and the pairs must not be crossed, or a file picked for one ROM would land in the
// other's field.
static const DlgControl function_rom_controls[] = {
    {.id = DLGC128_INTERNAL_GROUP, .kind = DLG_GROUP, .text_id = TXT_INTERNAL_FUNCTION_ROM},
    {.id = DLGC128_INTERNAL_ON, .kind = DLG_CHECK, .text_id = TXT_ENABLE_INTERNAL_FUNCTION_ROM,
     .setting = "InternalFunctionROM"},
    {.id = DLGC128_INTERNAL_NAME, .kind = DLG_STRING, .text_id = TXT_FILE_NAME, .setting = "InternalFunctionName"},
    {.id = DLGC128_INTERNAL_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_BROWSE, .flags = DLG_SAME_ROW,
     .target = DLGC128_INTERNAL_NAME, .title_id = TXT_SELECT_INTERNAL_FUNCTION_ROM, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_OPEN},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = DLGC128_EXTERNAL_GROUP, .kind = DLG_GROUP, .text_id = TXT_EXTERNAL_FUNCTION_ROM},
    {.id = DLGC128_EXTERNAL_ON, .kind = DLG_CHECK, .text_id = TXT_ENABLE_EXTERNAL_FUNCTION_ROM,
     .setting = "ExternalFunctionROM"},
    {.id = DLGC128_EXTERNAL_NAME, .kind = DLG_STRING, .text_id = TXT_FILE_NAME, .setting = "ExternalFunctionName"},
    {.id = DLGC128_EXTERNAL_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_BROWSE, .flags = DLG_SAME_ROW,
     .target = DLGC128_EXTERNAL_NAME, .title_id = TXT_SELECT_EXTERNAL_FUNCTION_ROM, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_OPEN},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc function_rom_page = {
    .title_id = TXT_FUNCTION_ROM,
    .controls = function_rom_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .param = 0,
    .init = nullptr,
    .enable = function_rom_enable,
};

// The order is that of the tabs, and the null ends the list.
static const DlgPageDesc *const c128_pages[] = {&machine_page, &function_rom_page, nullptr};

// Since both pages write on leaving, values can already be stored while the sheet is still open,
// so the sheet goes without an apply step.
static const DlgSheetDesc c128_sheet = {
    .title_id = TXT_C128_SETTINGS,
    .pages = c128_pages,
    .flags = DLG_SHEET_TABS | DLG_SHEET_NO_APPLY,
    .remembered_page = nullptr,
};

int dlg_c128_settings(GtkWidget *window) { return dlgview_run(&c128_sheet, window); }
