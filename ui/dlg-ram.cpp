/*
 * The RAM settings dialog. The lists set their settings the moment they
 * change; Cancel (or Esc) puts back what the settings were when the dialog
 * opened, the close box keeps them.
 */
#include "ui/dlg-ram.h"

#include "core/resources.h"
#include "machine/ram.h"
#include "ui/dlgmodel.h"
#include "ui/dlgview.h"

// Edits the three settings of the RAM power-up pattern and shows the pattern they give. ram_init
// keeps the values found at opening, then draws the preview; each list change draws it again, and
// ram_cancelled restores the kept values. The lists carry DLG_IMMEDIATE, so the page has no write
// step.
enum {
    TXT_RAM_SETTINGS = 2921,
    TXT_INITIALIZATION_AT_POWERUP = 2922,
    TXT_VALUE_OF_FIRST_BYTE = 2923,
    TXT_LENGTH_OF_CONSTANT_VALUES = 2924,
    TXT_LENGTH_OF_CONSTANT_PATTERN = 2925,
};

// The names are shared by the controls and by the save and restore code, so both sides work on the
// same settings.
static const char *const SETTING_START = "RAMInitStartValue";
static const char *const SETTING_VALUE_INVERT = "RAMInitValueInvert";
static const char *const SETTING_PATTERN_INVERT = "RAMInitPatternInvert";

// The first number is the value stored, not the position: picking the second entry gives 255. The
// null text ends the list.
static const DlgChoice first_bytes[] = {{0, 0, "0"}, {255, 0, "255"}, {0, 0, nullptr}};

// Zero and the powers of two up to 1024, used by both length lists.
static const DlgChoice run_lengths[] = {
    {0, 0, "0"},     {1, 0, "1"},     {2, 0, "2"},     {4, 0, "4"},       {8, 0, "8"},       {16, 0, "16"},
    {32, 0, "32"},   {64, 0, "64"},   {128, 0, "128"}, {256, 0, "256"},   {512, 0, "512"},   {1024, 0, "1024"},
    {0, 0, nullptr},
};

// The settings as the dialog found them.
static int saved_start, saved_value_invert, saved_pattern_invert;

static void show_preview(DlgPage *page)
{
    // The preview call takes no arguments, so the text depends on the settings and not on the
    // page's fields. A null result shows as empty text.
    const char *text = ram_init_preview_text();
    dlgpage_state(page, DLGRAM_PREVIEW)->text = text ? text : "";
}

static void ram_init(DlgPage *page)
{
    // The values must be taken before a list can change them, and they are taken anew at each
    // opening.
    resources_get_int(SETTING_START, &saved_start);
    resources_get_int(SETTING_VALUE_INVERT, &saved_value_invert);
    resources_get_int(SETTING_PATTERN_INVERT, &saved_pattern_invert);
    show_preview(page);
}

static void ram_changed(DlgPage *page, int id)
{
    (void)id;
    // Every list affects the whole pattern, so the preview is redrawn whichever control changed.
    show_preview(page);
}

static void ram_cancelled(DlgPage *page)
{
    (void)page;
    // All three are set back without checking which one changed; an untouched setting just gets
    // its own value again.
    resources_set_int(SETTING_START, saved_start);
    resources_set_int(SETTING_VALUE_INVERT, saved_value_invert);
    resources_set_int(SETTING_PATTERN_INVERT, saved_pattern_invert);
}

static const DlgControl ram_controls[] = {
    {.id = DLGRAM_GROUP, .kind = DLG_GROUP, .text_id = TXT_INITIALIZATION_AT_POWERUP},
    {.id = DLGRAM_START_VALUE, .kind = DLG_LIST, .text_id = TXT_VALUE_OF_FIRST_BYTE, .setting = SETTING_START,
     .flags = DLG_IMMEDIATE, .choices = first_bytes},
    {.id = DLGRAM_VALUE_INVERT, .kind = DLG_LIST, .text_id = TXT_LENGTH_OF_CONSTANT_VALUES,
     .setting = SETTING_VALUE_INVERT, .flags = DLG_IMMEDIATE, .choices = run_lengths},
    {.id = DLGRAM_PATTERN_INVERT, .kind = DLG_LIST, .text_id = TXT_LENGTH_OF_CONSTANT_PATTERN,
     .setting = SETTING_PATTERN_INVERT, .flags = DLG_IMMEDIATE, .choices = run_lengths},
    {.id = DLGRAM_PREVIEW, .kind = DLG_TEXT},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc ram_page = {
    .title_id = TXT_RAM_SETTINGS,
    .controls = ram_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = ram_init,
    .enable = nullptr,
    .changed = ram_changed,
    .write = nullptr,
    .activated = nullptr,
    .cancelled = ram_cancelled,
};

static const DlgPageDesc *const ram_pages[] = {&ram_page, nullptr};

static const DlgSheetDesc ram_sheet = {
    .title_id = TXT_RAM_SETTINGS,
    .pages = ram_pages,
    .flags = 0,
    .remembered_page = nullptr,
};

int dlg_ram_settings(GtkWidget *window) { return dlgview_run(&ram_sheet, window); }
