/*
 * The RS-232 devices dialog.
 */
#include "ui/dlg-rs232.h"

#include <cstdio>
#include <string>

#include "core/resources.h"
#include "core/translate.h"
#include "ui/dlgmodel.h"
#include "ui/dlgview.h"

// Edits the four device names as plain text rows. Each run first builds the row labels and setting
// names, then hands the sheet to dlgview_run. rs232_init and rs232_write both go through those
// setting names, so they must be filled before the sheet opens. Whether RsDevice1 is registered
// decides if the rows are read and written at all.
enum {
    TXT_RS232_SETTINGS = 2926,
    TXT_RS232_DEVICE_D = 2927,
    TXT_RS232_NOT_AVAILABLE = 2928,
};

enum { DEVICES = 4 };

// "RS232 device %d" in the current language, per row; set before each run.
static std::string labels[DEVICES];
static char setting_names[DEVICES][12];

// The first setting stands for all four.
static int devices_registered(void) { return resources_get_type("RsDevice1") >= 0; }

static void rs232_init(DlgPage *page)
{
    int on = devices_registered();
    for (int i = 0; i < DEVICES; i++) {
        DlgControlState *s = dlgpage_state(page, DLGRS232_DEVICE1 + i);
        const char *value = nullptr;
        if (on && resources_get_string(setting_names[i], &value) < 0) {
            value = nullptr;
        }
        s->text = value ? value : "";
        dlgpage_enable(page, DLGRS232_DEVICE1 + i, on);
    }
    // the reason shows only while the page is off
    dlgpage_state(page, DLGRS232_REASON)->text = on ? "" : translate_text(TXT_RS232_NOT_AVAILABLE);
}

static int rs232_write(DlgPage *page)
{
    if (!devices_registered()) {
        return 0; // nothing would read them
    }
    for (int i = 0; i < DEVICES; i++) {
        resources_set_string(setting_names[i], dlgpage_text(page, DLGRS232_DEVICE1 + i).c_str());
    }
    return 0;
}

// Not const: dlg_rs232_settings sets the text of the first four rows, so row i here must stay
// device i + 1.
static DlgControl rs232_controls[] = {
    {.id = DLGRS232_DEVICE1, .kind = DLG_STRING},
    {.id = DLGRS232_DEVICE1 + 1, .kind = DLG_STRING},
    {.id = DLGRS232_DEVICE1 + 2, .kind = DLG_STRING},
    {.id = DLGRS232_DEVICE1 + 3, .kind = DLG_STRING},
    {.id = DLGRS232_REASON, .kind = DLG_LABEL},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc rs232_page = {
    .title_id = TXT_RS232_SETTINGS,
    .controls = rs232_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = rs232_init,
    .enable = nullptr,
    .changed = nullptr,
    .write = rs232_write,
};

static const DlgPageDesc *const rs232_pages[] = {&rs232_page, nullptr};

static const DlgSheetDesc rs232_sheet = {
    .title_id = TXT_RS232_SETTINGS,
    .pages = rs232_pages,
    .flags = 0,
    .remembered_page = nullptr,
};

int dlg_rs232_settings(GtkWidget *window)
{
    for (int i = 0; i < DEVICES; i++) {
        std::string format = translate_text(TXT_RS232_DEVICE_D);
        size_t at = format.find("%d");
        // Only the first %d is replaced and the text never serves as a printf format; a
        // translation without it is kept as it is.
        if (at != std::string::npos) {
            format.replace(at, 2, std::to_string(i + 1));
        }
        labels[i] = format;
        // Taken after the assignment, which may move the string's buffer; labels is static, so the
        // pointer outlives this function's locals.
        rs232_controls[i].text = labels[i].c_str();
        snprintf(setting_names[i], sizeof setting_names[i], "RsDevice%d", i + 1);
    }
    return dlgview_run(&rs232_sheet, window);
}
