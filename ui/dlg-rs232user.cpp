/*
 * The RS-232 user port settings dialog.
 */
#include "ui/dlg-rs232user.h"

#include "ui/dlg-expansion.h"
#include "ui/langres.h"

// Describes a one-page sheet whose check box and two lists name their settings, so the page has no
// write function of its own. The device list's entries are set up through dlgexp_device_entries
// when the page starts, and dlgexp_run runs the sheet. The device and baud lists are enabled only
// while the box is checked.
static const DlgChoice baud_rates[] = {
    {300, 0, "300"}, {600, 0, "600"}, {1200, 0, "1200"}, {2400, 0, "2400"}, {4800, 0, "4800"}, {9600, 0, "9600"},
    {0, 0, nullptr},
};

static void rsuser_init(DlgPage *page) { dlgexp_device_entries(page, DLGRSUSER_DEVICE); }

static void rsuser_enable(DlgPage *page)
{
    // Reads the box, not RsUserEnable: the page writes on Apply, so the setting can lag behind
    // what is shown.
    int on = dlgpage_state(page, DLGRSUSER_ENABLE)->index > 0;
    dlgpage_enable(page, DLGRSUSER_DEVICE, on);
    dlgpage_enable(page, DLGRSUSER_BAUD, on);
}

static const DlgControl rsuser_controls[] = {
    {.id = DLGRSUSER_ENABLE, .kind = DLG_CHECK, .text_id = LANGRES_STR(1642), .setting = "RsUserEnable"},
    // the device is the list's index; one beyond it shows as the first
    {.id = DLGRSUSER_DEVICE, .kind = DLG_LIST, .text_id = LANGRES_STR(1643), .setting = "RsUserDev",
     .flags = DLG_INDEX, .choices = dlgexp_device_choices, .default_choice = 0},
    {.id = DLGRSUSER_BAUD, .kind = DLG_LIST, .text_id = LANGRES_STR(1644), .setting = "RsUserBaud",
     .choices = baud_rates, .default_choice = 0},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc rsuser_page = {
    .title_id = LANGRES_STR(1641),
    .controls = rsuser_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = rsuser_init,
    .enable = rsuser_enable,
};

static const DlgPageDesc *const rsuser_pages[] = {&rsuser_page, nullptr};

const DlgSheetDesc dlgrsuser_sheet = {.title_id = LANGRES_STR(1641), .pages = rsuser_pages};

int dlg_rs232_userport_settings(GtkWidget *window) { return dlgexp_run(&dlgrsuser_sheet, window, nullptr); }
