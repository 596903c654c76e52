/*
 * The MMC64 settings dialog. The controls carry no settings of their own:
 * the file names are written before "MMC64", so switching the unit on
 * loads the BIOS and opens the card image just chosen.
 */
#include "ui/dlg-mmc64.h"

#include "ui/dlg-expansion.h"
#include "ui/filesel.h"
#include "ui/langres.h"

// Builds a one-page sheet and passes it to dlgexp_run, which drives the callbacks below. The
// controls are tied to their settings by this table: mmc64_init reads the page through it and
// mmc64_write stores through the same rows, so a control added to the page needs a row here as
// well. The enable callback follows the main check box and greys the rest of the page.
static const DlgexpBinding mmc64_bindings[] = {
    {DLGMMC64_BIOS_FILE, "MMC64BIOSfilename"},
    {DLGMMC64_IMAGE_FILE, "MMC64imagefilename"},
    {DLGMMC64_ENABLE, "MMC64"},
    {DLGMMC64_FLASH_JUMPER, "MMC64_flashjumper"},
    {DLGMMC64_SAVE_BIOS, "MMC64_bios_write"},
    {DLGMMC64_READ_ONLY, "MMC64_RO"},
    {DLGMMC64_REVISION, "MMC64_revision"},
    {0, nullptr},
};

// The same seven names as in the bindings, ended by a null pointer and handed to dlgexp_run. Keep
// the two lists in step.
static const char *const mmc64_settings[] = {
    "MMC64BIOSfilename", "MMC64imagefilename", "MMC64", "MMC64_flashjumper", "MMC64_bios_write", "MMC64_RO",
    "MMC64_revision", nullptr,
};

// With DLG_INDEX on its control the position is what counts: 0 is Rev A, 1 is Rev B. The row with
// the null text ends the list.
static const DlgChoice revisions[] = {{0, 0, "Rev A"}, {1, 0, "Rev B"}, {0, 0, nullptr}};

static void mmc64_init(DlgPage *page) { dlgexp_read(page, mmc64_bindings); }

static void mmc64_enable(DlgPage *page)
{
    // Only an index above 0 counts as on, so 0 and a negative index both grey the fields.
    int on = dlgpage_state(page, DLGMMC64_ENABLE)->index > 0;
    // DLGMMC64_ENABLE is left out of this list on purpose of use: greyed with the others, it could
    // not be ticked again.
    for (int id : {DLGMMC64_REVISION, DLGMMC64_FLASH_JUMPER, DLGMMC64_SAVE_BIOS, DLGMMC64_BIOS_BROWSE,
                   DLGMMC64_BIOS_FILE, DLGMMC64_READ_ONLY, DLGMMC64_IMAGE_BROWSE, DLGMMC64_IMAGE_FILE}) {
        dlgpage_enable(page, id, on);
    }
}

// Reports success in every case, as nothing on this page is checked before it is stored.
static int mmc64_write(DlgPage *page)
{
    dlgexp_write(page, mmc64_bindings);
    return 0;
}

// Each browse row names in .target the string field that belongs to it.
static const DlgControl mmc64_controls[] = {
    {.id = DLGMMC64_ENABLE, .kind = DLG_CHECK, .text_id = IDS_ENABLE_MMC64},
    {.id = DLGMMC64_REVISION, .kind = DLG_LIST, .text_id = IDS_MMC64_BIOS_REVISION, .flags = DLG_INDEX,
     .choices = revisions, .default_choice = -1},
    {.id = DLGMMC64_FLASH_JUMPER, .kind = DLG_CHECK, .text_id = IDS_MMC64_FLASH_JUMPER},
    {.id = DLGMMC64_SAVE_BIOS, .kind = DLG_CHECK, .text_id = IDS_MMC64_SAVE_BIOS},
    {.id = DLGMMC64_BIOS_FILE, .kind = DLG_STRING, .text_id = IDS_MMC64_BIOS_FILE},
    {.id = DLGMMC64_BIOS_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_MMC64_BROWSE, .flags = DLG_SAME_ROW,
     .target = DLGMMC64_BIOS_FILE, .title_id = IDS_SELECT_MMC64_BIOS, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = DLGMMC64_READ_ONLY, .kind = DLG_CHECK, .text_id = IDS_MMC64_IMAGE_READ_ONLY},
    {.id = DLGMMC64_IMAGE_FILE, .kind = DLG_STRING, .text_id = IDS_MMC64_IMAGE_FILE},
    {.id = DLGMMC64_IMAGE_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_MMC64_BROWSE, .flags = DLG_SAME_ROW,
     .target = DLGMMC64_IMAGE_FILE, .title_id = IDS_SELECT_MMC64_IMAGE, .mask = FILESEL_FILTER_ALL,
     .mode = FILESEL_MODE_SAVE},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc mmc64_page = {
    .title_id = IDS_MMC64_SETTINGS,
    .controls = mmc64_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = mmc64_init,
    .enable = mmc64_enable,
    .write = mmc64_write,
};

static const DlgPageDesc *const mmc64_pages[] = {&mmc64_page, nullptr};

const DlgSheetDesc dlgmmc64_sheet = {.title_id = IDS_MMC64_SETTINGS, .pages = mmc64_pages};

int dlg_mmc64_settings(GtkWidget *window) { return dlgexp_run(&dlgmmc64_sheet, window, mmc64_settings); }
