/*
 * The settings dialogs without a toolkit.
 *
 * --- settings access
 * --- pages
 * --- user actions
 * --- sheets
 * --- conversions
 */
#include "ui/dlgmodel.h"

#include "ui/langres.h"

#include <locale.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/resources.h"
#include "core/translate.h"
#include "ui/filesel.h"

// --- settings access

static int get_int(const DlgPage *page, const DlgControl *row, int *value)
{
    // The four access helpers make the same choice from the row's flags, so a DLG_FMT row reads
    // and writes one and the same setting, named by its template and the page's param.
    if (row->flags & DLG_FMT) {
        return resources_get_int_fmt(row->setting, value, page->desc->param);
    }
    return resources_get_int(row->setting, value);
}

static int set_int(const DlgPage *page, const DlgControl *row, int value)
{
    if (row->flags & DLG_FMT) {
        return resources_set_int_fmt(row->setting, value, page->desc->param);
    }
    return resources_set_int(row->setting, value);
}

static int get_string(const DlgPage *page, const DlgControl *row, const char **value)
{
    if (row->flags & DLG_FMT) {
        return resources_get_string_fmt(row->setting, value, page->desc->param);
    }
    return resources_get_string(row->setting, value);
}

static int set_string(const DlgPage *page, const DlgControl *row, const char *value)
{
    if (row->flags & DLG_FMT) {
        return resources_set_string_fmt(row->setting, value, page->desc->param);
    }
    return resources_set_string(row->setting, value);
}

// --- pages

static int row_count(const DlgControl *rows)
{
    // A null table counts as empty. A table that is not null must end in a DLG_END row, since
    // nothing else stops the count.
    int n = 0;
    while (rows && rows[n].kind != DLG_END) {
        n++;
    }
    return n;
}

static int slot_of(const DlgPage *page, int id)
{
    // Id 0 finds nothing, so rows left at the default id can repeat it without being mistaken for
    // one another.
    if (!page->desc || id == 0) {
        return -1;
    }
    // dlgpage_prepare made one state per table row in the same order, so a slot found in the rows
    // also indexes page->controls. With a repeated id the first row wins.
    const DlgControl *rows = page->desc->controls;
    for (int i = 0; i < static_cast<int>(page->controls.size()); i++) {
        if (rows[i].id == id) {
            return i;
        }
    }
    return -1;
}

const DlgControl *dlgpage_row(const DlgPage *page, int id)
{
    int slot = slot_of(page, id);
    return slot < 0 ? nullptr : &page->desc->controls[slot];
}

DlgControlState *dlgpage_state(DlgPage *page, int id)
{
    int slot = slot_of(page, id);
    return slot < 0 ? nullptr : &page->controls[static_cast<size_t>(slot)];
}

const DlgControlState *dlgpage_state(const DlgPage *page, int id)
{
    int slot = slot_of(page, id);
    return slot < 0 ? nullptr : &page->controls[static_cast<size_t>(slot)];
}

// Binds the page to its table without reading a setting or running a page function; dlgpage_create
// does both later. The table is kept by pointer, so it must outlive the page.
void dlgpage_prepare(DlgPage *page, const DlgPageDesc *desc)
{
    page->desc = desc;
    page->created = 0;
    page->ended = 0;
    page->focus = 0;
    page->controls.assign(static_cast<size_t>(row_count(desc->controls)), DlgControlState());
    for (size_t i = 0; i < page->controls.size(); i++) {
        const DlgControl &row = desc->controls[i];
        DlgControlState &s = page->controls[i];
        // Entries and values are filled in pairs, so an entry's position also finds its value. The
        // index stays -1 until the page is created.
        for (const DlgChoice *c = row.choices; c && (c->text || c->text_id); c++) {
            s.entries.push_back(c->text_id ? dlgmodel_text(c->text_id) : c->text);
            s.values.push_back(c->value);
        }
    }
}

// The entry a setting's value selects.
static int entry_of(const DlgControl &row, const DlgControlState &s, int value)
{
    int count = static_cast<int>(s.values.size());
    // The setting is itself a position here: with three entries, 2 selects the third and 3 falls
    // back to default_choice.
    if (row.flags & DLG_INDEX) {
        return value >= 0 && value < count ? value : row.default_choice;
    }
    // The first match wins. With the values 10, 20 and 40, a setting of 20 gives entry 1, while 30
    // gives default_choice.
    for (int i = 0; i < count; i++) {
        if (s.values[static_cast<size_t>(i)] == value) {
            return i;
        }
    }
    return row.default_choice;
}

static void read_control(const DlgPage *page, const DlgControl &row, DlgControlState &s)
{
    if (!row.setting) {
        return;
    }
    int value = 0;
    const char *text = nullptr;
    switch (row.kind) {
    case DLG_CHECK:
        // A failed read shows as unchecked, and a value other than 0 counts as checked.
        s.index = get_int(page, &row, &value) == 0 && value != 0 ? 1 : 0;
        break;
    case DLG_RADIO:
    case DLG_LIST:
        // This runs before the page's init. A list that init fills has no values yet, so entry_of
        // returns default_choice and init must hand the right index to dlgpage_fill.
        s.index = get_int(page, &row, &value) == 0 ? entry_of(row, s, value) : row.default_choice;
        break;
    case DLG_NUMBER:
        // The result is not looked at. Since value starts at 0, a failed read that leaves it alone
        // shows as 0.
        get_int(page, &row, &value);
        s.text = std::to_string(value);
        break;
    case DLG_THOUSANDTHS:
        get_int(page, &row, &value);
        s.text = dlgmodel_format_thousandths(value);
        break;
    case DLG_STRING:
        // an absent (null) text shows as an empty field
        s.text = get_string(page, &row, &text) == 0 && text ? text : "";
        break;
    default:
        break;
    }
}

// What the setters return is dropped here, so a setting that does not take its value does not make
// the page refuse. Refusing is left to the page's own write function.
static void write_control(const DlgPage *page, const DlgControl &row, const DlgControlState &s)
{
    if (!row.setting) {
        return;
    }
    switch (row.kind) {
    case DLG_CHECK:
        set_int(page, &row, s.index ? 1 : 0);
        break;
    case DLG_RADIO:
    case DLG_LIST:
        // With nothing chosen (index -1) the setting keeps its value.
        if (s.index >= 0 && s.index < static_cast<int>(s.values.size())) {
            set_int(page, &row, (row.flags & DLG_INDEX) ? s.index : s.values[static_cast<size_t>(s.index)]);
        }
        break;
    case DLG_NUMBER:
        // An empty field shows the difference: with DLG_SCAN the setting is left alone, without it
        // dlgmodel_decimal turns the empty text into 0 and that is written.
        if (row.flags & DLG_SCAN) {
            int value;
            if (dlgmodel_scan_int(s.text, &value)) {
                set_int(page, &row, value);
            }
        } else {
            set_int(page, &row, dlgmodel_decimal(s.text));
        }
        break;
    case DLG_THOUSANDTHS:
        set_int(page, &row, dlgmodel_thousandths(s.text));
        break;
    case DLG_STRING:
        set_string(page, &row, s.text.c_str());
        break;
    default:
        break;
    }
}

void dlgpage_create(DlgPage *page)
{
    if (page->created || !page->desc) {
        return;
    }
    // Set before init and enable run, so a call back into this function from either of them
    // returns at once.
    page->created = 1;
    for (size_t i = 0; i < page->controls.size(); i++) {
        read_control(page, page->desc->controls[i], page->controls[i]);
    }
    // init comes after the settings are read, so it can replace what was read, and before enable,
    // so enable judges the final contents.
    if (page->desc->init) {
        page->desc->init(page);
    }
    if (page->desc->enable) {
        page->desc->enable(page);
    }
}

int dlgpage_write(DlgPage *page)
{
    if (!page->created) {
        return 0; // never shown: nothing to write
    }
    for (size_t i = 0; i < page->controls.size(); i++) {
        const DlgControl &row = page->desc->controls[i];
        // an immediate control has written already
        if (!(row.flags & DLG_IMMEDIATE)) {
            write_control(page, row, page->controls[i]);
        }
    }
    // The page's function runs last and finds the table's settings already written. Its answer
    // alone decides whether the page is accepted.
    return page->desc->write ? page->desc->write(page) : 0;
}

// --- user actions

static void after_change(DlgPage *page, int id)
{
    // The order matters: an immediate setting is written first so that changed already finds the
    // new value, and enable comes last so that it sees what changed did to the controls.
    const DlgControl *row = dlgpage_row(page, id);
    if (row && (row->flags & DLG_IMMEDIATE)) {
        write_control(page, *row, *dlgpage_state(page, id));
    }
    if (page->desc->changed) {
        page->desc->changed(page, id);
    }
    if (page->desc->enable) {
        page->desc->enable(page);
    }
}

int dlgpage_set_check(DlgPage *page, int id, int checked)
{
    const DlgControl *row = dlgpage_row(page, id);
    if (!row || row->kind != DLG_CHECK) {
        return -1;
    }
    // A row was found for this id, so its state exists too and needs no null check.
    dlgpage_state(page, id)->index = checked ? 1 : 0;
    after_change(page, id);
    return 0;
}

int dlgpage_choose(DlgPage *page, int id, int index)
{
    const DlgControl *row = dlgpage_row(page, id);
    DlgControlState *s = dlgpage_state(page, id);
    // Index -1 is accepted and clears the choice. The row test comes first because s is null when
    // the row is unknown.
    if (!row || (row->kind != DLG_LIST && row->kind != DLG_RADIO) || index < -1
        || index >= static_cast<int>(s->entries.size())) {
        return -1;
    }
    s->index = index;
    after_change(page, id);
    return 0;
}

int dlgpage_set_text(DlgPage *page, int id, const std::string &text)
{
    const DlgControl *row = dlgpage_row(page, id);
    if (!row || (row->kind != DLG_NUMBER && row->kind != DLG_THOUSANDTHS && row->kind != DLG_STRING)) {
        return -1;
    }
    dlgpage_state(page, id)->text = text;
    after_change(page, id);
    return 0;
}

int dlgpage_press(DlgPage *page, int id)
{
    const DlgControl *row = dlgpage_row(page, id);
    if (!row || row->kind != DLG_BUTTON) {
        return -1;
    }
    after_change(page, id);
    return 0;
}

// Sets a mark and nothing more. The loop that runs the sheet has to ask dlgsheet_ended after the
// action.
void dlgpage_end(DlgPage *page) { page->ended = 1; }

int dlgpage_browse(DlgPage *page, int id)
{
    const DlgControl *row = dlgpage_row(page, id);
    // The target field is checked before the selector opens, so a choice is not asked for when
    // there is nowhere to put it.
    if (!row || row->kind != DLG_BROWSE || !dlgpage_state(page, row->target)) {
        return -1;
    }
    std::string path = filesel_choose(nullptr, dlgmodel_text(row->title_id), row->mask, row->mode,
                                      FILESEL_STYLE_DEFAULT);
    if (path.empty()) {
        return -1;
    }
    // Going through dlgpage_set_text treats the path like typed text: an immediate target is
    // written at once, and changed runs with the target's id, not the button's.
    return dlgpage_set_text(page, row->target, path);
}

int dlgpage_leave_field(DlgPage *page, int id)
{
    const DlgControl *row = dlgpage_row(page, id);
    if (!row || (row->kind != DLG_NUMBER && row->kind != DLG_THOUSANDTHS && row->kind != DLG_STRING)) {
        return -1;
    }
    // Unlike a change, leaving a field writes no setting here, not even for an immediate control,
    // and does not run changed.
    if (page->desc->left) {
        page->desc->left(page, id);
    }
    if (page->desc->enable) {
        page->desc->enable(page);
    }
    return 0;
}

void dlgpage_enable(DlgPage *page, int id, int enabled)
{
    if (DlgControlState *s = dlgpage_state(page, id)) {
        s->enabled = enabled ? 1 : 0;
    }
}

int dlgpage_enabled(const DlgPage *page, int id)
{
    const DlgControlState *s = dlgpage_state(page, id);
    return s ? s->enabled : 0;
}

void dlgpage_enable_entry(DlgPage *page, int id, int index, int enabled)
{
    DlgControlState *s = dlgpage_state(page, id);
    if (!s || index < 0 || index >= static_cast<int>(s->entries.size())) {
        return;
    }
    // The list is made at the first use with the entries set to enabled, so disabling one leaves
    // the others as they were. Later calls keep the earlier marks.
    s->entry_enabled.resize(s->entries.size(), 1);
    s->entry_enabled[static_cast<size_t>(index)] = enabled ? 1 : 0;
}

int dlgpage_entry_enabled(const DlgPage *page, int id, int index)
{
    const DlgControlState *s = dlgpage_state(page, id);
    if (!s || index < 0 || index >= static_cast<int>(s->entries.size())) {
        return 0;
    }
    // A disabled group overrides the marks of its entries, which are kept for when it is enabled
    // again.
    if (!s->enabled) {
        return 0;
    }
    // An entry without a mark counts as enabled.
    return static_cast<size_t>(index) < s->entry_enabled.size() ? s->entry_enabled[static_cast<size_t>(index)] : 1;
}

void dlgpage_fill(DlgPage *page, int id, const std::vector<std::string> &entries, const std::vector<int> &values,
                  int index)
{
    DlgControlState *s = dlgpage_state(page, id);
    if (!s) {
        return;
    }
    s->entries = entries;
    s->values = values;
    // Keeps the two lists equally long: missing values become 0 and surplus ones are dropped.
    // dlgpage_choose checks an index against the entries and write_control against the values, so
    // they must agree.
    s->values.resize(entries.size(), 0);
    // The old marks belonged to the old entries, so the new ones start enabled.
    s->entry_enabled.clear();
    s->index = index >= 0 && index < static_cast<int>(entries.size()) ? index : -1;
}

int dlgpage_index(const DlgPage *page, int id)
{
    const DlgControlState *s = dlgpage_state(page, id);
    return s ? s->index : -1;
}

std::string dlgpage_entry_text(const DlgPage *page, int id)
{
    const DlgControlState *s = dlgpage_state(page, id);
    if (!s || s->index < 0 || s->index >= static_cast<int>(s->entries.size())) {
        return std::string();
    }
    return s->entries[static_cast<size_t>(s->index)];
}

const std::string &dlgpage_text(const DlgPage *page, int id)
{
    // The function returns a reference, so an unknown id needs a string that outlives the call.
    // For a known id the reference follows later changes to the control.
    static const std::string none;
    const DlgControlState *s = dlgpage_state(page, id);
    return s ? s->text : none;
}

int dlgpage_value(const DlgPage *page, int id, int fallback)
{
    const DlgControlState *s = dlgpage_state(page, id);
    if (!s || s->index < 0 || s->index >= static_cast<int>(s->values.size())) {
        return fallback;
    }
    return s->values[static_cast<size_t>(s->index)];
}

// --- sheets

// A page comes to the front: created the first time, then told.
static void activate(DlgPage *page)
{
    // Does nothing from the second time on, so what the user entered survives a switch away and
    // back.
    dlgpage_create(page);
    if (page->desc->activated) {
        page->desc->activated(page);
    }
}

void dlgsheet_open(DlgSheet *sheet, const DlgSheetDesc *desc)
{
    sheet->desc = desc;
    sheet->pages.clear();
    for (const DlgPageDesc *const *p = desc->pages; p && *p; p++) {
        // Adding pages may move the earlier ones in memory, so pointers to pages can be kept only
        // once this loop is done.
        sheet->pages.emplace_back();
        dlgpage_prepare(&sheet->pages.back(), *p);
    }
    // The remembered number may not fit this sheet: with three pages, 2 opens the last one and 3
    // opens the first.
    int start = desc->remembered_page ? *desc->remembered_page : 0;
    sheet->current = start >= 0 && start < dlgsheet_page_count(sheet) ? start : 0;
    sheet->refused_page = -1;
    if (!sheet->pages.empty()) {
        activate(&sheet->pages[static_cast<size_t>(sheet->current)]);
    }
}

int dlgsheet_page_count(const DlgSheet *sheet) { return static_cast<int>(sheet->pages.size()); }

DlgPage *dlgsheet_page(DlgSheet *sheet, int index)
{
    return index >= 0 && index < dlgsheet_page_count(sheet) ? &sheet->pages[static_cast<size_t>(index)] : nullptr;
}

// 0, or 1 when the page refused what it was to write.
static int leave_current(DlgSheet *sheet)
{
    DlgPage *page = dlgsheet_page(sheet, sheet->current);
    if (page && page->desc->write_moment == DLG_WRITE_ON_LEAVE) {
        int result = dlgpage_write(page);
        // Kept because dlgsheet_select moves on even after a refusal; dlgsheet_apply uses the mark
        // to write the page again.
        page->refused = result != 0;
        return result;
    }
    return 0;
}

void dlgsheet_select(DlgSheet *sheet, int index)
{
    // Selecting the current page again neither writes it nor runs activated.
    if (index == sheet->current || !dlgsheet_page(sheet, index)) {
        return;
    }
    leave_current(sheet);
    sheet->current = index;
    activate(dlgsheet_page(sheet, index));
}

int dlgsheet_apply(DlgSheet *sheet)
{
    sheet->refused_page = -1;
    // a page written when left that refuses keeps the sheet open on it
    if (leave_current(sheet) != 0) {
        sheet->refused_page = sheet->current;
        return -1;
    }
    // Suppose page 0 writes on leaving, refused, and the user went on to page 1. Leaving page 1
    // succeeds, then this loop writes page 0 again and, if it still refuses, brings it back to the
    // front.
    for (int i = 0; i < dlgsheet_page_count(sheet); i++) {
        DlgPage *page = dlgsheet_page(sheet, i);
        // a page that refused when it was left and was not written since
        bool left_refused = page->desc->write_moment == DLG_WRITE_ON_LEAVE && page->refused;
        // A page that writes on leaving and was accepted is skipped, so the current page is not
        // written twice in one apply.
        if ((page->desc->write_moment != DLG_WRITE_ON_APPLY && !left_refused) || !page->created) {
            continue;
        }
        if (dlgpage_write(page) != 0) {
            // Pages written before the refusing one stay written; the pages after it are not
            // tried.
            sheet->refused_page = i;
            if (sheet->current != i) {
                sheet->current = i;
                activate(page);
            }
            return -1;
        }
        page->refused = 0;
    }
    // Runs only once no page refused, so applied does not confirm anything while the sheet stays
    // open on a refusal.
    for (DlgPage &page : sheet->pages) {
        if (page.created && page.desc->applied) {
            page.desc->applied(&page);
        }
    }
    return 0;
}

void dlgsheet_cancel(DlgSheet *sheet)
{
    // Writes nothing back by itself. Settings already written, by immediate controls or by leaving
    // a page, change only if a cancelled function does it.
    for (DlgPage &page : sheet->pages) {
        if (page.created && page.desc->cancelled) {
            page.desc->cancelled(&page);
        }
    }
}

int dlgsheet_ended(const DlgSheet *sheet)
{
    for (const DlgPage &page : sheet->pages) {
        if (page.ended) {
            return 1;
        }
    }
    return 0;
}

void dlgsheet_close(DlgSheet *sheet)
{
    if (sheet->desc && sheet->desc->remembered_page) {
        *sheet->desc->remembered_page = sheet->current;
    }
}

// --- conversions

int dlgmodel_decimal(const std::string &text)
{
    size_t at = 0;
    while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) {
        at++;
    }
    int negative = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        at++;
    }
    long long value = 0;
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
        // a long run of digits stays at the limit instead of overflowing
        if (value <= INT_MAX) {
            // The largest value that passes the test is INT_MAX, and ten times that plus 9 fits a
            // long long. For "99999999999" the value reaches 9999999999 at the tenth digit, stops
            // growing and is cut to INT_MAX below.
            value = value * 10 + (text[at] - '0');
        }
        at++;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

int dlgmodel_scan_int(const std::string &text, int *value)
{
    // as a "%d" scan, but a number beyond the int range stays at its limit
    const char *start = text.c_str();
    char *end = nullptr;
    long v = strtol(start, &end, 10);
    // No digits were found, so *value is left untouched. Text after a number is ignored: "12ab"
    // gives 12.
    if (end == start) {
        return 0;
    }
    if (v > INT_MAX) {
        v = INT_MAX;
    } else if (v < INT_MIN) {
        v = INT_MIN;
    }
    *value = static_cast<int>(v);
    return 1;
}

// The "C" locale: the fields take and show a decimal point whatever the
// user's locale (GTK sets the environment's at start-up).
static locale_t c_locale(void)
{
    // Made once and kept for the life of the process. It is null if newlocale fails, which is why
    // the callers test it and then work in the current locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

int dlgmodel_thousandths(const std::string &text)
{
    const char *start = text.c_str();
    char *end = nullptr;
    float v = c_locale() ? strtof_l(start, &end, c_locale()) : strtof(start, &end);
    // "nan" is a valid number to strtof but has no integer value, so it counts as no number.
    if (end == start || std::isnan(v)) {
        return 0;
    }
    // "0.0007" becomes 0.7, then 1.2, and gives 1; "1.5" becomes 1500.5 and gives 1500.
    double scaled = static_cast<double>(v) * 1000.0 + 0.5;
    // The limits are tested on the double because converting an out-of-range value to int is
    // undefined. This also covers "inf".
    if (scaled >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (scaled <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(scaled);
}

std::string dlgmodel_format_thousandths(int value)
{
    char text[32];
    // uselocale changes the calling thread alone, so other threads keep their locale while the
    // number is printed. The old one must be put back before returning.
    locale_t previous = c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(0);
    snprintf(text, sizeof text, "%.3f", value * 0.001);
    if (previous) {
        uselocale(previous);
    }
    return text;
}

const char *dlgmodel_text(int text_id)
{
    const char *text = nullptr;
    // Two sources share one range of ids: those from LANGRES_STRING_BASE up go to langres_string,
    // less the base, and smaller ones to translate_text. Id 0 has no text.
    if (text_id >= LANGRES_STRING_BASE) {
        text = langres_string(text_id - LANGRES_STRING_BASE);
    } else if (text_id) {
        text = translate_text(text_id);
    }
    // Callers pass the result straight on as a string, so a missing text becomes an empty one
    // instead of null.
    return text ? text : "";
}

const char *dlgmodel_row_text(const DlgControl *row)
{
    return row->text ? row->text : dlgmodel_text(row->text_id);
}
