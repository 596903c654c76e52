/*
 * The ROM settings sheet.
 *
 * --- tables
 * --- texts
 * --- romset dialogs
 * --- romset page
 * --- computer and drive pages
 * --- the sheet
 */
#include "ui/dlg-rom.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/romset.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "machine/c128.h"
#include "ui/dlgmodel.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/inputdlg.h"
#include "ui/langres.h"
#include "ui/ui.h"

// --- tables

const UiRomEntry dlgrom_c128_roms[] = {
    {0, "International Kernal", "KernalIntName", 385, 386, 415},
    {0, "German Kernal", "KernalDEName", 387, 388, 416},
    {0, "Finnish Kernal", "KernalFIName", 389, 390, 417},
    {0, "French Kernal", "KernalFRName", 391, 392, 418},
    {0, "Italian Kernal", "KernalITName", 393, 394, 419},
    {0, "Norwegain Kernal", "KernalNOName", 395, 396, 420},
    {0, "Swedish Kernal", "KernalSEName", 397, 398, 421},
    {0, "Basic LO", "BasicLoName", 399, 400, 422},
    {0, "Basic HI", "BasicHiName", 401, 402, 423},
    {0, "International Character", "ChargenIntName", 403, 404, 424},
    {0, "German Character", "ChargenDEName", 405, 406, 425},
    {0, "French Character", "ChargenFRName", 407, 408, 426},
    {0, "Swedish Character", "ChargenSEName", 409, 410, 427},
    {0, "C64 mode Kernal", "Kernal64Name", 411, 412, 428},
    {0, "C64 mode Basic", "Basic64Name", 413, 414, 429},
    {1, "1541", "DosName1541", 508, 509, 532},
    {1, "1541-II", "DosName1541ii", 510, 511, 533},
    {1, "1570", "DosName1570", 514, 515, 535},
    {1, "1571", "DosName1571", 516, 517, 536},
    {1, "1571CR", "DosName1571cr", 518, 519, 537},
    {1, "1581", "DosName1581", 520, 521, 538},
    {1, "2031", "DosName2031", 522, 523, 539},
    {1, "2040", "DosName2040", 524, 525, 540},
    {1, "3040", "DosName3040", 526, 527, 541},
    {1, "4040", "DosName4040", 528, 529, 542},
    {1, "1001", "DosName1001", 530, 531, 543},
    {0, nullptr, nullptr, 0, 0, 0},
};

// The sheet looks only at whether computer and drive are nonzero; romset_enable greys the button
// of one that is 0.
const UiRomsetDialogs dlgrom_c128_romset_dialogs = {403, 525, 0};

// Page templates and dialog resources of the sheet.
enum { TEMPLATE_COMPUTER = 395, TEMPLATE_DRIVE = 477 };

// --- texts

enum {
    TXT_LOAD_S_ROM_IMAGE = 501,
    TXT_SELECT_ROMSET_ARCHIVE = 509,
    TXT_CANNOT_LOAD_ROMSET_ARCHIVE = 517,
    TXT_CANNOT_SAVE_ROMSET_ARCHIVE = 525,
    TXT_CANNOT_LOAD_ROMSET_FILE = 533,
    TXT_CANNOT_SAVE_ROMSET_FILE = 541,
    TXT_SELECT_ROMSET_FILE = 549,
    TXT_ROMSET = 557,
    TXT_COMPUTER = 565,
    TXT_DRIVE = 573,
    TXT_ROM_SETTINGS = 581,
    TXT_ROMSET_ARCHIVE = 2901,
    TXT_LOAD_ARCHIVE = 2902,
    TXT_SAVE_ARCHIVE = 2903,
    TXT_CONFIGURATION = 2904,
    TXT_NEW = 2905,
    TXT_DELETE = 2906,
    TXT_ROMSET_FILE = 2907,
    TXT_LOAD_ROMSET = 2908,
    TXT_SAVE_ROMSET = 2909,
    TXT_COMPUTER_RESOURCES = 2910,
    TXT_COMPUTER_RESOURCES_SAVED = 2911,
    TXT_DRIVE_RESOURCES = 2912,
    TXT_DRIVE_RESOURCES_SAVED = 2913,
    TXT_NEW_CONFIGURATION = 2914,
    TXT_ENTER_CONFIGURATION_NAME = 2915,
    TXT_ROM_FILE_NOT_FOUND = 2980,
};

// The sheet's tables while it runs.
static const UiRomEntry *rom_table = dlgrom_c128_roms;
// May be null while the sheet runs; romset_enable then greys both romset buttons.
static const UiRomsetDialogs *romset_dialogs = &dlgrom_c128_romset_dialogs;

// A text with its "%s" replaced by arg (a translation without one shows
// the text as it stands).
static std::string with_arg(const char *format, const char *arg)
{
    // A null format gives an empty text. Only the first "%s" is replaced, and other percent signs
    // stay as they are because the result is not used as a printf format here.
    std::string text = format ? format : "";
    size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, arg ? arg : "");
    }
    return text;
}

// The translation is passed as an argument and not as the format, so a percent sign in it is
// harmless.
static void show_error(int text_id) { ui_show_error("%s", translate_text(text_id)); }

// --- romset dialogs

// Per page: the flag names and the check boxes.
static std::vector<std::string> flag_names[2];
// The rows point into the strings of flag_names, and the page description points into these rows.
// Both vectors must therefore stay unchanged while the dialog is open.
static std::vector<DlgControl> check_controls[2];

static void romset_checks_init(DlgPage *page)
{
    // For these pages param is the index 0 or 1 that build_romset_dialog put there, which picks
    // the matching rows.
    int p = page->desc->param;
    // a ROM setting without a registered flag cannot be recorded
    for (const DlgControl &row : check_controls[p]) {
        // The kind is tested first because the group and end rows have no setting to look up.
        if (row.kind == DLG_CHECK && resources_get_type(row.setting) < 0) {
            dlgpage_enable(page, row.id, 0);
        }
    }
}

// The contents are filled in at run time, but the addresses are fixed, so the constant page lists
// below can point at them beforehand.
static DlgPageDesc romset_check_pages[2];
static const DlgPageDesc *const romset_check_sheet_pages[2][2] = {
    {&romset_check_pages[0], nullptr},
    {&romset_check_pages[1], nullptr},
};
static DlgSheetDesc romset_check_sheets[2];

// Builds the check box dialog of one ROM page from rom_table: a group, one box per ROM of that
// page, the group's end and a closing row. It works in static storage because the descriptions
// hold bare pointers to it, and it starts by clearing what the last call left.
static void build_romset_dialog(int p)
{
    std::vector<std::string> &names = flag_names[p];
    std::vector<DlgControl> &rows = check_controls[p];
    names.clear();
    rows.clear();
    // All names are collected before a pointer to one is taken. Adding a string later could make
    // the vector move its strings, and the c_str() pointers in the rows would dangle. The setting
    // "KernalIntName", for example, gives the flag "RomsetKernalIntName".
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        if (e->page == p) {
            names.push_back(std::string("Romset") + e->setting);
        }
    }
    DlgControl group;
    group.id = DLGROM_SET_GROUP;
    group.kind = DLG_GROUP;
    group.text_id = p == 0 ? TXT_COMPUTER_RESOURCES_SAVED : TXT_DRIVE_RESOURCES_SAVED;
    rows.push_back(group);
    // Counts only the rows that pass the same page test as the first loop, so names[n] belongs to
    // the entry at hand.
    size_t n = 0;
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        if (e->page != p) {
            continue;
        }
        DlgControl check;
        check.id = e->check_id;
        check.kind = DLG_CHECK;
        check.setting = names[n++].c_str();
        check.text = e->name;
        rows.push_back(check);
    }
    DlgControl end_group;
    end_group.kind = DLG_GROUP_END;
    rows.push_back(end_group);
    // A default row closes the list, in the place where the fixed tables have their DLG_END row.
    rows.push_back(DlgControl());

    DlgPageDesc &page = romset_check_pages[p];
    // Reset first, so no field keeps a value from an earlier build.
    page = DlgPageDesc();
    page.title_id = p == 0 ? TXT_COMPUTER_RESOURCES : TXT_DRIVE_RESOURCES;
    // Taken after the last push_back, since a growing vector may move its rows.
    page.controls = rows.data();
    page.write_moment = DLG_WRITE_ON_APPLY;
    page.param = p;
    page.init = romset_checks_init;
    DlgSheetDesc &sheet = romset_check_sheets[p];
    sheet = DlgSheetDesc();
    sheet.title_id = page.title_id;
    sheet.pages = romset_check_sheet_pages[p];
}

int dlgrom_romset_dialog(int page)
{
    // The number indexes arrays of two, so anything but 0 and 1 is turned away with 0, the dialog
    // not shown.
    if (page < 0 || page > 1) {
        return 0;
    }
    // Built anew at each call, because rom_table can differ from one run of the sheet to the next.
    build_romset_dialog(page);
    return dlgview_run(&romset_check_sheets[page], dlgview_active_dialog());
}

// --- romset page

static int archive_chosen(const DlgPage *page) { return dlgpage_index(page, DLGROM_SOURCE) == 0; }

// Takes over the text: it is released here and must not be used by the caller afterwards. A null
// text gives an empty string, and "a\r\nb" comes back as "a\nb".
static std::string without_cr(char *text)
{
    std::string out;
    for (const char *c = text; c && *c; c++) {
        if (*c != '\r') {
            out += *c;
        }
    }
    mem_free(text);
    return out;
}

static void refresh_text(DlgPage *page)
{
    // Any source other than the archive shows the file list. Both calls hand over a text that
    // without_cr releases.
    char *text = archive_chosen(page) ? romset_archive_text() : machine_romset_file_list();
    dlgpage_state(page, DLGROM_TEXT)->text = without_cr(text);
}

// Rebuilds the configuration list from the archive, selects the active one and then redraws the
// text. Sorting means that a position in the box is not the item's number in the archive, which is
// why the commands in romset_changed pass names and not indexes.
static void refill_list(DlgPage *page)
{
    std::vector<std::string> names;
    for (int i = 0; i < romset_archive_count(); i++) {
        const char *name = romset_archive_item_name(i);
        names.push_back(name ? name : "");
    }
    // a sorted list, as the box sorts it: case does not count first
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        // Names that differ only in case are ordered by plain comparison, "Abc" before "abc", so
        // their order does not depend on the archive.
        return c != 0 ? c < 0 : a < b;
    });
    const char *active = nullptr;
    if (resources_get_string("RomsetArchiveActive", &active) < 0) {
        active = nullptr;
    }
    // The first entry is the fallback when no active name is set or it is not in the list; -1
    // means an empty list. With "beta" and "Alpha" in the archive and "beta" active, the sorted
    // list is Alpha, beta and the selection is 1.
    int selected = names.empty() ? -1 : 0;
    for (size_t i = 0; active && i < names.size(); i++) {
        if (names[i] == active) {
            selected = static_cast<int>(i);
            break;
        }
    }
    dlgpage_fill(page, DLGROM_CONFIG_LIST, names, {}, selected);
    refresh_text(page);
}

static void romset_init(DlgPage *page) { refill_list(page); }

static void romset_enable(DlgPage *page)
{
    // Source 0 opens the archive half and source 1 the file half; with any other index both are
    // greyed.
    int archive = archive_chosen(page);
    int file = dlgpage_index(page, DLGROM_SOURCE) == 1;
    // The loop runs over a range of ids, so the archive and configuration controls must keep
    // consecutive numbers, and an id added between the two ends is switched along with them. The
    // file controls below follow the same rule.
    for (int id = DLGROM_ARCHIVE_NAME; id <= DLGROM_CONFIG_DELETE; id++) {
        dlgpage_enable(page, id, archive);
    }
    dlgpage_enable(page, DLGROM_CONFIG_GROUP, archive);
    for (int id = DLGROM_FILE_NAME; id <= DLGROM_FILE_SAVE; id++) {
        dlgpage_enable(page, id, file);
    }
    dlgpage_enable(page, DLGROM_COMPUTER_SET, romset_dialogs && romset_dialogs->computer != 0);
    dlgpage_enable(page, DLGROM_DRIVE_SET, romset_dialogs && romset_dialogs->drive != 0);
}

// Runs the command of the control that changed. The archive and file names come from the fields as
// they stand, not from the settings, so a name just typed is used before the page has been
// written.
static void romset_changed(DlgPage *page, int id)
{
    const std::string &archive = dlgpage_text(page, DLGROM_ARCHIVE_NAME);
    const std::string &file = dlgpage_text(page, DLGROM_FILE_NAME);
    // A copy of the text, as the list it comes from is refilled by some of the commands below.
    std::string selected = dlgpage_entry_text(page, DLGROM_CONFIG_LIST);
    int has_selection = dlgpage_index(page, DLGROM_CONFIG_LIST) >= 0;
    switch (id) {
    // The text shown depends on the source, and refill_list redraws it along with the list.
    case DLGROM_SOURCE:
        refill_list(page);
        break;
    case DLGROM_ARCHIVE_BROWSE: {
        std::string path = filesel_choose(dlgview_active_dialog(), translate_text(TXT_SELECT_ROMSET_ARCHIVE),
                                          FILESEL_FILTER_ROMSET_ARCHIVE, FILESEL_MODE_SAVE, FILESEL_STYLE_DEFAULT);
        // An empty path means nothing was chosen, and the field keeps its name.
        if (!path.empty()) {
            dlgpage_state(page, DLGROM_ARCHIVE_NAME)->text = path;
        }
        break;
    }
    case DLGROM_ARCHIVE_LOAD:
        if (romset_archive_load(archive.c_str(), 0) < 0) {
            show_error(TXT_CANNOT_LOAD_ROMSET_ARCHIVE);
        }
        refill_list(page); // whatever the archive now holds
        break;
    case DLGROM_ARCHIVE_SAVE:
        if (romset_archive_save(archive.c_str()) < 0) {
            show_error(TXT_CANNOT_SAVE_ROMSET_ARCHIVE);
        }
        break;
    case DLGROM_CONFIG_APPLY:
        // Without a selection there is no name to pass on, so the command does nothing. The list
        // itself stays as it is and only the text is redrawn.
        if (has_selection) {
            romset_archive_select(selected.c_str());
            refresh_text(page);
        }
        break;
    case DLGROM_CONFIG_NEW: {
        InputdlgRequest request = {dlgview_active_dialog(), translate_text(TXT_NEW_CONFIGURATION),
                                   translate_text(TXT_ENTER_CONFIGURATION_NAME), "", 0};
        // The item is created only when the prompt was confirmed; the list is then read again so
        // that the new name appears in its sorted place.
        if (inputdlg_show(&request)) {
            machine_romset_archive_item_create(request.text.c_str());
            refill_list(page);
        }
        break;
    }
    case DLGROM_CONFIG_DELETE:
        if (has_selection) {
            romset_archive_item_delete(selected.c_str());
            // The selection is worked out again from the active setting, so it does not stay on
            // the position of the deleted entry.
            refill_list(page);
        }
        break;
    case DLGROM_FILE_BROWSE: {
        std::string path = filesel_choose(dlgview_active_dialog(), translate_text(TXT_SELECT_ROMSET_FILE), FILESEL_FILTER_ROMSET,
                                          FILESEL_MODE_SAVE, FILESEL_STYLE_DEFAULT);
        if (!path.empty()) {
            dlgpage_state(page, DLGROM_FILE_NAME)->text = path;
        }
        break;
    }
    case DLGROM_FILE_LOAD:
        if (machine_romset_file_load(file.c_str()) < 0) {
            show_error(TXT_CANNOT_LOAD_ROMSET_FILE);
        }
        // Redrawn after a failure too, so the text shows the settings as the load left them.
        refresh_text(page);
        break;
    case DLGROM_FILE_SAVE:
        if (machine_romset_file_save(file.c_str()) < 0) {
            show_error(TXT_CANNOT_SAVE_ROMSET_FILE);
        }
        break;
    case DLGROM_COMPUTER_SET:
    case DLGROM_DRIVE_SET:
        // 0 and 1 are the page numbers used in the ROM table. The dialog's result is ignored and
        // the text redrawn in either case.
        dlgrom_romset_dialog(id == DLGROM_COMPUTER_SET ? 0 : 1);
        refresh_text(page);
        break;
    default:
        break;
    }
}

// The positions are what archive_chosen and romset_enable test: 0 for the archive, 1 for the file.
// The order must not change without them.
static const DlgChoice source_choices[] = {
    {0, TXT_ROMSET_ARCHIVE, nullptr},
    {1, TXT_ROMSET_FILE, nullptr},
    {0, 0, nullptr},
};

static const DlgControl romset_controls[] = {
    {.id = DLGROM_SOURCE, .kind = DLG_RADIO, .setting = "RomsetSourceFile", .flags = DLG_INDEX,
     .choices = source_choices},
    {.id = DLGROM_ARCHIVE_NAME, .kind = DLG_STRING, .text_id = TXT_ROMSET_ARCHIVE, .setting = "RomsetArchiveName"},
    {.id = DLGROM_ARCHIVE_BROWSE, .kind = DLG_BUTTON, .text_id = IDS_BROWSE, .flags = DLG_SAME_ROW},
    {.id = DLGROM_ARCHIVE_LOAD, .kind = DLG_BUTTON, .text_id = TXT_LOAD_ARCHIVE},
    {.id = DLGROM_ARCHIVE_SAVE, .kind = DLG_BUTTON, .text_id = TXT_SAVE_ARCHIVE, .flags = DLG_SAME_ROW},
    {.id = DLGROM_CONFIG_GROUP, .kind = DLG_GROUP, .text_id = TXT_CONFIGURATION},
    {.id = DLGROM_CONFIG_LIST, .kind = DLG_LIST},
    {.id = DLGROM_CONFIG_APPLY, .kind = DLG_BUTTON, .text_id = IDS_BUTTON_APPLY},
    {.id = DLGROM_CONFIG_NEW, .kind = DLG_BUTTON, .text_id = TXT_NEW, .flags = DLG_SAME_ROW},
    {.id = DLGROM_CONFIG_DELETE, .kind = DLG_BUTTON, .text_id = TXT_DELETE},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = DLGROM_FILE_NAME, .kind = DLG_STRING, .text_id = TXT_ROMSET_FILE, .setting = "RomsetFileName"},
    {.id = DLGROM_FILE_BROWSE, .kind = DLG_BUTTON, .text_id = IDS_BROWSE, .flags = DLG_SAME_ROW},
    {.id = DLGROM_FILE_LOAD, .kind = DLG_BUTTON, .text_id = TXT_LOAD_ROMSET},
    {.id = DLGROM_FILE_SAVE, .kind = DLG_BUTTON, .text_id = TXT_SAVE_ROMSET, .flags = DLG_SAME_ROW},
    {.id = DLGROM_TEXT, .kind = DLG_TEXT},
    {.id = DLGROM_COMPUTER_SET, .kind = DLG_BUTTON, .text_id = TXT_COMPUTER},
    {.id = DLGROM_DRIVE_SET, .kind = DLG_BUTTON, .text_id = TXT_DRIVE, .flags = DLG_SAME_ROW},
    {.id = 0, .kind = DLG_END},
};

// Written on leaving the page, while load, save, new and delete act at once from romset_changed.
static const DlgPageDesc romset_page = {
    .title_id = TXT_ROMSET,
    .controls = romset_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .param = 0,
    .init = romset_init,
    .enable = romset_enable,
    .changed = romset_changed,
};

// --- computer and drive pages

static std::vector<DlgControl> file_controls[2];

// Called for every control of the page. Only an id that is some entry's browse button, with its
// name field on this page, opens the file selector; other changes fall through the loop.
static void rom_file_changed(DlgPage *page, int id)
{
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        if (e->browse_id != id || !dlgpage_state(page, e->edit_id)) {
            continue;
        }
        std::string title = with_arg(translate_text(TXT_LOAD_S_ROM_IMAGE), e->name);
        std::string path = filesel_choose(dlgview_active_dialog(), title.c_str(), FILESEL_FILTER_ALL, FILESEL_MODE_OPEN,
                                          FILESEL_STYLE_DEFAULT);
        // The chosen path only goes into the field; rom_files_write looks for the file and stores
        // the name later.
        if (!path.empty()) {
            dlgpage_state(page, e->edit_id)->text = path;
        }
        return;
    }
}

// The names as the settings hold them.
static void rom_files_init(DlgPage *page)
{
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        // The table covers both pages, so an entry of the other page has no field here and is
        // skipped.
        DlgControlState *field = dlgpage_state(page, e->edit_id);
        const char *value = nullptr;
        if (field && resources_get_string(e->setting, &value) == 0) {
            field->text = value ? value : "";
        }
    }
}

// The changed names; a name the ROM search finds no file for is said and
// refused, and then no name of the page is written.
static int rom_files_write(DlgPage *page)
{
    // Works in two passes: the first collects the changed entries and the files not found, the
    // second stores. That split is what keeps a refused page from being half written.
    std::vector<const UiRomEntry *> changed;
    std::string missing;
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        const DlgControlState *field = dlgpage_state(page, e->edit_id);
        const char *value = nullptr;
        // Skips fields of the other page, settings that cannot be read and names left as they
        // were. An unset string counts as empty, so an empty field over it is no change.
        if (!field || resources_get_string(e->setting, &value) != 0 || field->text == (value ? value : "")) {
            continue;
        }
        changed.push_back(e);
        // An emptied name is stored without a search, as there is no file to look for.
        if (field->text.empty()) {
            continue;
        }
        // Opened only to learn whether the file can be found, and closed at once; its contents are
        // not checked.
        FILE *f = sysfile_open(field->text.c_str(), nullptr, "rb");
        if (f) {
            fclose(f);
        } else {
            // One line per ROM, so a single message names them all: "Basic LO: a.bin", then "Basic
            // HI: b.bin" on the next line.
            missing += std::string(missing.empty() ? "" : "\n") + e->name + ": " + field->text;
        }
    }
    if (!missing.empty()) {
        ui_show_error("%s\n%s", translate_text(TXT_ROM_FILE_NOT_FOUND), missing.c_str());
        // A nonzero result reports the refusal; the typed names are still in their fields to be
        // corrected.
        return 1;
    }
    for (const UiRomEntry *e : changed) {
        resources_set_string(e->setting, dlgpage_text(page, e->edit_id).c_str());
    }
    return 0;
}

static DlgPageDesc file_pages[2];

// Builds a page with a name field and a browse button for each ROM whose table page is p. The rows
// live in file_controls because the page description keeps a pointer to them, so a rebuild must
// not happen while the sheet is open.
static void build_file_page(int p, int template_id)
{
    std::vector<DlgControl> &rows = file_controls[p];
    rows.clear();
    for (const UiRomEntry *e = rom_table; e && e->name; e++) {
        if (e->page != p) {
            continue;
        }
        DlgControl edit;
        edit.id = e->edit_id;
        edit.kind = DLG_STRING;
        edit.setting = nullptr; // the page writes it once its file is found
        edit.text = e->name;
        rows.push_back(edit);
        DlgControl browse;
        browse.id = e->browse_id;
        browse.kind = DLG_BUTTON;
        browse.text_id = IDS_BROWSE;
        browse.flags = DLG_SAME_ROW;
        rows.push_back(browse);
    }
    rows.push_back(DlgControl());
    DlgPageDesc &page = file_pages[p];
    page = DlgPageDesc();
    page.title_id = p == 0 ? TXT_COMPUTER : TXT_DRIVE;
    // Valid only because no row is added after this point.
    page.controls = rows.data();
    page.write_moment = DLG_WRITE_ON_LEAVE;
    // Here param carries the template id, unlike the check box pages, where it is the page index.
    // The callbacks of this page find their fields through rom_table instead.
    page.param = template_id;
    page.init = rom_files_init;
    page.changed = rom_file_changed;
    page.write = rom_files_write;
}

// --- the sheet

static const DlgPageDesc *const sheet_pages[] = {&romset_page, &file_pages[0], &file_pages[1], nullptr};

static const DlgSheetDesc rom_sheet = {
    .title_id = TXT_ROM_SETTINGS,
    .pages = sheet_pages,
    .flags = DLG_SHEET_TABS | DLG_SHEET_NO_APPLY,
    .remembered_page = nullptr,
};

// Sets the shared tables, builds the two ROM pages and runs the sheet. A null table means the C128
// one, whereas null dialogs are kept and grey the romset buttons. The table and its strings must
// outlive the run, as the rows point at its names.
int dlg_rom_settings(GtkWidget *window, int computer_template, int drive_template, const UiRomsetDialogs *dialogs,
                     const UiRomEntry *table)
{
    // Must come before the pages are built, as build_file_page walks rom_table, and the callbacks
    // read both pointers during the run.
    rom_table = table ? table : dlgrom_c128_roms;
    romset_dialogs = dialogs;
    build_file_page(0, computer_template);
    build_file_page(1, drive_template);
    return dlgview_run(&rom_sheet, window);
}

// Opens the sheet with the C128 tables; the two template numbers go through translate_resource_id
// first.
int dlgrom_command(GtkWidget *window)
{
    return dlg_rom_settings(window, translate_resource_id(TEMPLATE_COMPUTER), translate_resource_id(TEMPLATE_DRIVE),
                            &dlgrom_c128_romset_dialogs, dlgrom_c128_roms);
}
