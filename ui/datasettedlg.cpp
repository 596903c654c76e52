/*
 * The datasette settings dialog.
 */
#include "ui/datasettedlg.h"

#include "ui/dlgview.h"
#include "ui/langres.h"

// Describes the datasette dialog purely as tables, which dlgview_run reads to show the controls
// and to load and store the settings they name. The tables nest from choices to controls, page and
// sheet, and each list ends with a terminator entry.
static const DlgChoice speed_tuning_choices[] = {
    {0, 0, "0"}, {1, 0, "1"}, {2, 0, "2"}, {3, 0, "3"}, {4, 0, "4"}, {5, 0, "5"}, {6, 0, "6"}, {7, 0, "7"},
    {0, 0, nullptr},
};

// The value is stored, not the position: "20000" is entry 4, and default_choice below counts on
// that position.
static const DlgChoice zero_gap_choices[] = {
    {1000, 0, "1000"},   {2000, 0, "2000"},   {5000, 0, "5000"},     {10000, 0, "10000"},
    {20000, 0, "20000"}, {50000, 0, "50000"}, {100000, 0, "100000"}, {0, 0, nullptr},
};

static const DlgControl datasette_controls[] = {
    {.id = DATASETTEDLG_RESET_WITH_CPU, .kind = DLG_CHECK, .text_id = IDS_RESET_DATASETTE_WITH_CPU,
     .setting = "DatasetteResetWithCPU"},
    // the setting is the list's index
    {.id = DATASETTEDLG_SPEED_TUNING, .kind = DLG_LIST, .text_id = IDS_DATASETTE_SPEED_TUNING,
     .setting = "DatasetteSpeedTuning", .flags = DLG_INDEX, .choices = speed_tuning_choices, .default_choice = -1},
    // a delay the list does not offer shows as 20000
    {.id = DATASETTEDLG_ZERO_GAP_DELAY, .kind = DLG_LIST, .text_id = IDS_DATASETTE_ZERO_GAP_DELAY,
     .setting = "DatasetteZeroGapDelay", .choices = zero_gap_choices, .default_choice = 4},
    {.id = 0, .kind = DLG_END},
};

// There are no callbacks here, since each control names its setting and no control depends on
// another.
static const DlgPageDesc datasette_page = {
    .title_id = IDS_DATASETTE_SETTINGS,
    .controls = datasette_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
};

static const DlgPageDesc *const datasette_pages[] = {&datasette_page, nullptr};

// Not static, so the sheet can also be used without going through dlg_datasette_settings.
const DlgSheetDesc datasettedlg_sheet = {
    .title_id = IDS_DATASETTE_SETTINGS,
    .pages = datasette_pages,
    .flags = 0,
    .remembered_page = nullptr,
};

int dlg_datasette_settings(GtkWidget *window) { return dlgview_run(&datasettedlg_sheet, window); }
