/*
 * What the expansion and user-port settings dialogs share.
 */
#include "ui/dlg-expansion.h"

#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "ui/dlgview.h"
#include "ui/langres.h"

// Checks that a dialog's settings exist before it is shown, swaps in a disabled copy of the page
// when one does not, and moves values between settings and controls for pages that bind them by
// table. dlgexp_run asks for the first unregistered name, then either runs the sheet as given or
// builds a page whose rows carry no settings. That built page lives in file-level variables which
// each build overwrites, so a returned pointer holds good only until the next build. Its init
// makes the reason text from the name the build stored.
static int registered(const char *setting) { return resources_get_type(setting) >= 0; }

const char *dlgexp_missing_setting(const DlgPageDesc *page, const char *const *extra)
{
    for (const DlgControl *row = page->controls; row && row->kind != DLG_END; row++) {
        // A row without a setting, such as a label or a button, has nothing that could be missing.
        if (row->setting && !registered(row->setting)) {
            return row->setting;
        }
    }
    for (const char *const *name = extra; name && *name; name++) {
        if (!registered(*name)) {
            return *name;
        }
    }
    return nullptr;
}

// The unavailable page: one at a time (the dialogs are modal).
static std::vector<DlgControl> unavailable_rows;
// Its controls pointer leads into unavailable_rows, so the rows must not change while this page is
// shown.
static DlgPageDesc unavailable_desc;
static std::string unavailable_setting;

static void unavailable_init(DlgPage *page)
{
    char *reason = str_format(translate_text(IDS_EXPANSION_NOT_AVAILABLE_S), unavailable_setting.c_str());
    dlgexp_set_label(page, DLGEXP_REASON, reason);
    mem_free(reason);
    for (const DlgControl &row : unavailable_rows) {
        if (row.kind != DLG_END && row.id != DLGEXP_REASON) {
            dlgpage_enable(page, row.id, 0);
        }
    }
}

const DlgPageDesc *dlgexp_unavailable_page(const DlgPageDesc *page, const char *setting)
{
    // Kept as a copy because unavailable_init needs the name later, when the page opens.
    unavailable_setting = setting ? setting : "";
    unavailable_rows.clear();
    DlgControl reason;
    reason.id = DLGEXP_REASON;
    reason.kind = DLG_LABEL;
    unavailable_rows.push_back(reason);
    for (const DlgControl *row = page->controls; row && row->kind != DLG_END; row++) {
        DlgControl copy = *row;
        copy.setting = nullptr; // nothing reads them: nothing is written
        unavailable_rows.push_back(copy);
    }
    unavailable_rows.push_back(DlgControl());
    // Starts blank and takes over only the title and the write moment, so the real page's own
    // functions do not run on rows that have lost their settings.
    unavailable_desc = DlgPageDesc();
    unavailable_desc.title_id = page->title_id;
    // Taken after the last push_back, since a growing vector may move its rows.
    unavailable_desc.controls = unavailable_rows.data();
    unavailable_desc.write_moment = page->write_moment;
    unavailable_desc.init = unavailable_init;
    return &unavailable_desc;
}

int dlgexp_run(const DlgSheetDesc *sheet, GtkWidget *window, const char *const *extra)
{
    const DlgPageDesc *page = sheet->pages[0];
    const char *missing = dlgexp_missing_setting(page, extra);
    if (!missing) {
        return dlgview_run(sheet, window);
    }
    const DlgPageDesc *pages[] = {dlgexp_unavailable_page(page, missing), nullptr};
    // The caller's sheet is const, so a copy gets the other page list. Both live on this stack,
    // which is enough because the run is over before the function returns.
    DlgSheetDesc shown = *sheet;
    shown.pages = pages;
    dlgview_run(&shown, window);
    return 0; // nothing was written
}

void dlgexp_size_entries(DlgPage *page, int id)
{
    DlgControlState *s = dlgpage_state(page, id);
    if (!s) {
        return;
    }
    const char *unit = translate_text(IDS_EXPANSION_KB_SUFFIX);
    // Each entry is rebuilt from its number and not from its old text, so a second call does not
    // add the suffix twice.
    for (size_t i = 0; i < s->entries.size(); i++) {
        s->entries[i] = std::to_string(s->values[i]) + unit;
    }
}

const DlgChoice dlgexp_device_choices[] = {{0, 0, "1"}, {1, 0, "2"}, {2, 0, "3"}, {3, 0, "4"}, {0, 0, nullptr}};

void dlgexp_device_entries(DlgPage *page, int id)
{
    DlgControlState *s = dlgpage_state(page, id);
    if (!s) {
        return;
    }
    for (size_t i = 0; i < s->entries.size(); i++) {
        // Index 0 is shown as device 1, index 3 as device 4.
        char *name = str_format(translate_text(IDS_EXPANSION_RS232_DEVICE_I), static_cast<int>(i) + 1);
        s->entries[i] = name;
        mem_free(name);
    }
}

void dlgexp_read(DlgPage *page, const DlgexpBinding *bindings)
{
    for (const DlgexpBinding *b = bindings; b->setting; b++) {
        const DlgControl *row = dlgpage_row(page, b->id);
        DlgControlState *s = dlgpage_state(page, b->id);
        if (!row || !s) {
            // An id without a row or state on this page is passed over and the rest of the table
            // still goes through.
            continue;
        }
        int value = 0;
        const char *text = nullptr;
        switch (row->kind) {
        case DLG_CHECK:
            // A setting that cannot be read counts as off, any nonzero value as on.
            s->index = resources_get_int(b->setting, &value) == 0 && value != 0 ? 1 : 0;
            break;
        case DLG_LIST:
            // The row's default stays when the read fails or the value is no entry: with four
            // entries 0 to 3 are taken, while -1 or 4 leave the default.
            s->index = row->default_choice;
            if (resources_get_int(b->setting, &value) == 0 && value >= 0
                && value < static_cast<int>(s->entries.size())) {
                s->index = value;
            }
            break;
        case DLG_STRING:
            s->text = resources_get_string(b->setting, &text) == 0 && text ? text : "";
            break;
        default:
            break;
        }
    }
}

void dlgexp_write(const DlgPage *page, const DlgexpBinding *bindings)
{
    for (const DlgexpBinding *b = bindings; b->setting; b++) {
        const DlgControl *row = dlgpage_row(page, b->id);
        const DlgControlState *s = dlgpage_state(page, b->id);
        if (!row || !s) {
            continue;
        }
        switch (row->kind) {
        case DLG_CHECK:
            resources_set_int(b->setting, s->index ? 1 : 0);
            break;
        case DLG_LIST:
            // With nothing chosen the setting keeps its former value.
            if (s->index >= 0) {
                resources_set_int(b->setting, s->index);
            }
            break;
        case DLG_STRING:
            resources_set_string(b->setting, s->text.c_str());
            break;
        default:
            break;
        }
    }
}

void dlgexp_set_label(DlgPage *page, int id, const std::string &text)
{
    if (DlgControlState *s = dlgpage_state(page, id)) {
        s->text = text;
    }
}
