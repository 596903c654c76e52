/*
 * The DIGIMAX settings dialog.
 */
#include "ui/dlg-digimax.h"

#include "ui/dlg-expansion.h"
#include "ui/langres.h"

// $DD00 is the user port; then every 32 bytes of I/O1 and I/O2
static const DlgChoice digimax_bases[] = {
    {0xdd00, 0, "Userport"}, {0xde00, 0, "$DE00"}, {0xde20, 0, "$DE20"}, {0xde40, 0, "$DE40"},
    {0xde60, 0, "$DE60"},    {0xde80, 0, "$DE80"}, {0xdea0, 0, "$DEA0"}, {0xdec0, 0, "$DEC0"},
    {0xdee0, 0, "$DEE0"},    {0xdf00, 0, "$DF00"}, {0xdf20, 0, "$DF20"}, {0xdf40, 0, "$DF40"},
    {0xdf60, 0, "$DF60"},    {0xdf80, 0, "$DF80"}, {0xdfa0, 0, "$DFA0"}, {0xdfc0, 0, "$DFC0"},
    {0xdfe0, 0, "$DFE0"},    {0, 0, nullptr},
};

// The address matters only while the cartridge is on, so the list follows the check box. An index
// of 0 or below greys it.
static void digimax_enable(DlgPage *page)
{
    dlgpage_enable(page, DLGDIGIMAX_BASE, dlgpage_state(page, DLGDIGIMAX_ENABLE)->index > 0);
}

// The base list has no DLG_INDEX, so the address itself is the setting's value: "$DE20" stands for
// 0xde20, not for its position 2.
static const DlgControl digimax_controls[] = {
    {.id = DLGDIGIMAX_ENABLE, .kind = DLG_CHECK, .text_id = LANGRES_STR(1651), .setting = "DIGIMAX"},
    // an address the list does not offer shows as the first
    {.id = DLGDIGIMAX_BASE, .kind = DLG_LIST, .text_id = LANGRES_STR(1652), .setting = "DIGIMAXbase",
     .choices = digimax_bases, .default_choice = 0},
    {.id = 0, .kind = DLG_END},
};

// The two controls name their settings, so the page needs no init or write callback of its own.
static const DlgPageDesc digimax_page = {
    .title_id = LANGRES_STR(1650),
    .controls = digimax_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .enable = digimax_enable,
};

static const DlgPageDesc *const digimax_pages[] = {&digimax_page, nullptr};

const DlgSheetDesc dlgdigimax_sheet = {.title_id = LANGRES_STR(1650), .pages = digimax_pages};

// The null stands where other callers pass a list of needed settings.
int dlg_digimax_settings(GtkWidget *window) { return dlgexp_run(&dlgdigimax_sheet, window, nullptr); }
