/*
 * The settings dialogs without a toolkit: a dialog is a sheet of pages, each
 * page a table of controls bound to settings. The model reads the settings
 * when a page is first shown, keeps what the user does to the controls and
 * writes the settings at the moments the page asks for (OK, leaving the
 * page, apply). The GTK view (dlgview) only shows a model and reports the
 * user's actions to it, so every dialog's table runs in tests without a
 * display.
 *
 * Settings go only through the settings registry. Texts are held whole
 * (std::string): nothing is cut to a fixed buffer.
 */
#pragma once

#include <string>
#include <vector>

// --- control tables

enum DlgControlKind {
    DLG_END = 0,     // ends a table
    DLG_CHECK,       // check box: integer setting, 1 checked / 0
    DLG_RADIO,       // radio group: integer setting, one button per choice
    DLG_LIST,        // drop-down list of fixed (or filled) choices
    DLG_NUMBER,      // number field shown with "%d"
    DLG_THOUSANDTHS, // number field of a setting in thousandths, shown with "%.3f"
    DLG_STRING,      // text field of a string setting
    DLG_BROWSE,      // button that chooses a file into the field `target'
    DLG_LABEL,       // text only
    DLG_GROUP,       // a framed group of the rows up to DLG_GROUP_END
    DLG_GROUP_END,
    DLG_BUTTON,      // push button: the page's changed function acts on it
    DLG_TEXT,        // read-only multi-line text the page's functions fill
};

enum : unsigned int {
    DLG_INDEX = 1u << 0,     // list or radio: the setting is the entry's index
    DLG_IMMEDIATE = 1u << 1, // written the moment it changes, not at the write step
    DLG_FMT = 1u << 2,       // the setting name is a template taking the page's parameter
    DLG_SCAN = 1u << 3,      // number: written only when the text scans as a number
    DLG_SAME_ROW = 1u << 4,  // shown beside the previous control
};

struct DlgChoice {
    int value = 0;
    int text_id = 0;            // 0: `text' is shown as it stands
    const char *text = nullptr; // null with text_id 0 ends a list
};

struct DlgControl {
    int id = 0; // unique in its page, not 0
    int kind = DLG_END;
    int text_id = 0;               // label (0: none); '&' marks the mnemonic
    const char *setting = nullptr; // null: the page's own functions read and write it
    unsigned int flags = 0;
    const DlgChoice *choices = nullptr; // list and radio
    int default_choice = -1;            // entry when no value matches (-1: none)
    // browse buttons
    int target = 0;        // the field the chosen path goes to
    int title_id = 0;      // the selector's title
    unsigned int mask = 0; // the selector's filters (FILESEL_FILTER_*)
    int mode = 0;          // FILESEL_MODE_OPEN or FILESEL_MODE_SAVE
    const char *text = nullptr; // label the same in every language (text_id 0)
};

struct DlgPage;

// When a page writes its settings.
enum DlgWriteMoment {
    DLG_WRITE_ON_APPLY = 0, // at OK and Apply only (a modal dialog's OK)
    DLG_WRITE_ON_LEAVE = 1, // also whenever the user switches to another page
};

struct DlgPageDesc {
    int title_id = 0;
    const DlgControl *controls = nullptr;
    int write_moment = DLG_WRITE_ON_APPLY;
    int param = 0; // the value DLG_FMT templates take (a unit number, for example)
    // Each may be null. init: after the settings are read (fill lists that
    // depend on the system). enable: the dependent controls, after init and
    // after every change. changed: after the user changed control id.
    // write: after the table's settings are written; 0 accepts, 1 refuses
    // (the sheet then stays open on this page). activated: each time the
    // page comes to the front, after init the first time.
    void (*init)(DlgPage *page) = nullptr;
    void (*enable)(DlgPage *page) = nullptr;
    void (*changed)(DlgPage *page, int id) = nullptr;
    int (*write)(DlgPage *page) = nullptr;
    void (*activated)(DlgPage *page) = nullptr;
    // left: a number or text field lost the focus.
    void (*left)(DlgPage *page, int id) = nullptr;
    // Cancel (or Esc) ended the sheet: undo what the page applied at once.
    // The close box does not run it.
    void (*cancelled)(DlgPage *page) = nullptr;
    // OK or Apply was accepted: what the page applied at once now stays.
    void (*applied)(DlgPage *page) = nullptr;
};

enum : unsigned int {
    DLG_SHEET_TABS = 1u << 0,         // a property sheet: page tabs and an Apply button
    DLG_SHEET_NO_APPLY = 1u << 1,     // tabs without the Apply button
    DLG_SHEET_NO_OK = 1u << 2,        // no OK button: the page's own buttons end it
    DLG_SHEET_CLOSE_WRITES = 1u << 3, // the close box writes (as OK, whatever the pages answer)
};

struct DlgSheetDesc {
    int title_id = 0;
    const DlgPageDesc *const *pages = nullptr; // null ends the list
    unsigned int flags = 0;
    int *remembered_page = nullptr; // may be null: the sheet opens on the first page
};

// --- the state of an open dialog

struct DlgControlState {
    int index = -1;    // check: 0 or 1; list and radio: the chosen entry, -1 none
    std::string text;  // number and text fields
    int enabled = 1;
    std::vector<std::string> entries; // list and radio entries as shown
    std::vector<int> values;          // their values
    std::vector<int> entry_enabled;   // radio: per entry (empty: all follow `enabled')
};

struct DlgPage {
    const DlgPageDesc *desc = nullptr;
    std::vector<DlgControlState> controls; // one per row of desc->controls
    int created = 0; // shown once: read, and written at the write moments
    int ended = 0;   // an action of the page ended the dialog (dlgpage_end)
    int focus = 0;   // the control that gets the focus when the page is shown (0: the toolkit's choice)
    int refused = 0; // its write refused when it was left: OK and Apply write it again
    void *user = nullptr; // the dialog's own data
};

struct DlgSheet {
    const DlgSheetDesc *desc = nullptr;
    std::vector<DlgPage> pages;
    int current = 0;
    int refused_page = -1; // the page that refused the last OK or Apply
};

// --- pages

// A page of desc, not yet shown.
void dlgpage_prepare(DlgPage *page, const DlgPageDesc *desc);
// Reads the settings into the controls, runs init and enable; once.
void dlgpage_create(DlgPage *page);
// Writes the table's settings, then the page's write; 0 accepted, 1 refused.
int dlgpage_write(DlgPage *page);

// The row and state of control id, or null.
const DlgControl *dlgpage_row(const DlgPage *page, int id);
DlgControlState *dlgpage_state(DlgPage *page, int id);
const DlgControlState *dlgpage_state(const DlgPage *page, int id);

// What the user does; each writes an immediate control at once and then
// runs changed and enable. -1 for an unknown control or entry.
int dlgpage_set_check(DlgPage *page, int id, int checked);
int dlgpage_choose(DlgPage *page, int id, int index);
int dlgpage_set_text(DlgPage *page, int id, const std::string &text);
// An action button: runs changed and enable; -1 for an unknown button.
int dlgpage_press(DlgPage *page, int id);
// For a page's action: the dialog ends after it, nothing more is written.
void dlgpage_end(DlgPage *page);
// A browse button through the file selector (style 0); 0 when a path was
// chosen into the target field, -1 when cancelled.
int dlgpage_browse(DlgPage *page, int id);
// A field lost the focus: runs left, then enable; -1 for an unknown field.
int dlgpage_leave_field(DlgPage *page, int id);

// For the page's own functions: the controls without notifications.
void dlgpage_enable(DlgPage *page, int id, int enabled);
int dlgpage_enabled(const DlgPage *page, int id);
// One button of a radio group (the group itself must be enabled too).
void dlgpage_enable_entry(DlgPage *page, int id, int index, int enabled);
int dlgpage_entry_enabled(const DlgPage *page, int id, int index);
void dlgpage_fill(DlgPage *page, int id, const std::vector<std::string> &entries, const std::vector<int> &values,
                  int index);
int dlgpage_index(const DlgPage *page, int id);
// The chosen entry's text, "" when none.
std::string dlgpage_entry_text(const DlgPage *page, int id);
const std::string &dlgpage_text(const DlgPage *page, int id);
// The chosen entry's value, or fallback when none is chosen.
int dlgpage_value(const DlgPage *page, int id, int fallback);

// --- sheets

// Opens the sheet on its remembered page (the first when none or out of
// range); that page is created.
void dlgsheet_open(DlgSheet *sheet, const DlgSheetDesc *desc);
int dlgsheet_page_count(const DlgSheet *sheet);
DlgPage *dlgsheet_page(DlgSheet *sheet, int index);
// The user switches pages: a page that writes when left writes now; the
// new page is created when first shown.
void dlgsheet_select(DlgSheet *sheet, int index);
// OK and Apply: the current page is left (when it writes then), then every
// shown page that writes at apply writes. 0 when all accepted; otherwise
// the first page that refused becomes the current one and -1.
int dlgsheet_apply(DlgSheet *sheet);
// Cancel: the cancelled functions of the pages shown run.
void dlgsheet_cancel(DlgSheet *sheet);
// 1 when an action of a page ended the sheet.
int dlgsheet_ended(const DlgSheet *sheet);
// The sheet ends (after an accepted OK, or Cancel): only the page is
// remembered, nothing is written.
void dlgsheet_close(DlgSheet *sheet);

// --- conversions

// Leading blanks, an optional sign, digits up to the first other
// character; 0 when there are none.
int dlgmodel_decimal(const std::string &text);
// A "%d" scan: 1 with *value set, 0 when the text holds no number.
int dlgmodel_scan_int(const std::string &text, int *value);
// A field in thousandths: "%f" read as single precision, times 1000, + 0.5,
// its integer part (0 when the text holds no number).
int dlgmodel_thousandths(const std::string &text);
std::string dlgmodel_format_thousandths(int value);
// The label text of a table text id with the mnemonic marker.
const char *dlgmodel_text(int text_id);
// A row's label: its literal text, else the text of its text id.
const char *dlgmodel_row_text(const DlgControl *row);
