/*
 * The IDE64 settings dialog.
 */
#include "ui/dlg-ide64.h"

#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "ui/dlg-expansion.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// A geometry list of the numbers first..last; the entry of the setting's
// value is chosen (none when it is out of range).
static void fill_numbers(DlgPage *page, int id, const char *setting, int first, int last)
{
    std::vector<std::string> entries;
    std::vector<int> values;
    for (int n = first; n <= last; n++) {
        entries.push_back(std::to_string(n));
        values.push_back(n);
    }
    // Starts one below the range so that, if the read leaves it alone, value - first is -1 and no
    // entry is chosen. A stored 16 in the heads list, which starts at 1, becomes index 15; a
    // stored 63 in the sectors list, which starts at 0, stays 63.
    int value = first - 1;
    resources_get_int(setting, &value);
    dlgpage_fill(page, id, entries, values, value - first);
}

// Works from the lists' indexes and not from the settings, so the size follows the choices before
// OK writes them.
static void show_size(DlgPage *page)
{
    int c = dlgpage_index(page, DLGIDE64_CYLINDERS);
    int h = dlgpage_index(page, DLGIDE64_HEADS);
    int s = dlgpage_index(page, DLGIDE64_SECTORS);
    // The + 1 turns an index into a number for cylinders and heads, whose lists start at 1; the
    // sectors list starts at 0. Two sectors make a kilobyte, so the largest choice, indexes 1023,
    // 15 and 63, gives 63 * 16 * 1024 / 2 = 516096.
    long long kb = static_cast<long long>(s) * (h + 1) * (c + 1) / 2;
    char *text = str_format(langres_string(1463), static_cast<int>(kb));
    dlgexp_set_label(page, DLGIDE64_SIZE, text);
    mem_free(text);
}

static void ide64_init(DlgPage *page)
{
    fill_numbers(page, DLGIDE64_CYLINDERS, "IDE64Cylinders", 1, 1024);
    fill_numbers(page, DLGIDE64_HEADS, "IDE64Heads", 1, 16);
    fill_numbers(page, DLGIDE64_SECTORS, "IDE64Sectors", 0, 63);
    // Must come after the three lists are filled, as it reads their indexes.
    show_size(page);
}

static void ide64_enable(DlgPage *page)
{
    // disabled lists are still written at OK
    int chosen = dlgpage_state(page, DLGIDE64_AUTODETECT)->index <= 0;
    // The lists follow the opposite of the check box: a geometry can be picked only while
    // autodetection is off.
    dlgpage_enable(page, DLGIDE64_CYLINDERS, chosen);
    dlgpage_enable(page, DLGIDE64_HEADS, chosen);
    dlgpage_enable(page, DLGIDE64_SECTORS, chosen);
}

// Only the three geometry lists enter into the size, so other rows leave the label alone.
static void ide64_changed(DlgPage *page, int id)
{
    if (id == DLGIDE64_CYLINDERS || id == DLGIDE64_HEADS || id == DLGIDE64_SECTORS) {
        show_size(page);
    }
}

// The size row has no text id and shows what show_size sets. The list rows carry no choices of
// their own, so ide64_init must fill them.
static const DlgControl ide64_controls[] = {
    {.id = DLGIDE64_IMAGE, .kind = DLG_STRING, .text_id = LANGRES_STR(1457), .setting = "IDE64Image"},
    {.id = DLGIDE64_BROWSE, .kind = DLG_BROWSE, .text_id = LANGRES_STR(4), .flags = DLG_SAME_ROW,
     .target = DLGIDE64_IMAGE, .title_id = LANGRES_STR(1464), .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = DLGIDE64_GEOMETRY, .kind = DLG_GROUP, .text_id = LANGRES_STR(1458)},
    {.id = DLGIDE64_AUTODETECT, .kind = DLG_CHECK, .text_id = LANGRES_STR(1459), .setting = "IDE64AutodetectSize"},
    // filled with their numbers when the dialog opens
    {.id = DLGIDE64_CYLINDERS, .kind = DLG_LIST, .text_id = LANGRES_STR(1460), .setting = "IDE64Cylinders",
     .default_choice = -1},
    {.id = DLGIDE64_HEADS, .kind = DLG_LIST, .text_id = LANGRES_STR(1461), .setting = "IDE64Heads",
     .default_choice = -1},
    {.id = DLGIDE64_SECTORS, .kind = DLG_LIST, .text_id = LANGRES_STR(1462), .setting = "IDE64Sectors",
     .default_choice = -1},
    {.id = DLGIDE64_SIZE, .kind = DLG_LABEL},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc ide64_page = {
    .title_id = LANGRES_STR(1456),
    .controls = ide64_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = ide64_init,
    .enable = ide64_enable,
    .changed = ide64_changed,
};

static const DlgPageDesc *const ide64_pages[] = {&ide64_page, nullptr};

const DlgSheetDesc dlgide64_sheet = {.title_id = LANGRES_STR(1456), .pages = ide64_pages};

int dlg_ide64_settings(GtkWidget *window) { return dlgexp_run(&dlgide64_sheet, window, nullptr); }
