/*
 * The video settings sheet and the VIC-II dialog.
 *
 * --- video chips
 * --- palette page with colour adjustment and PAL emulation
 * --- colour page
 * --- palette page
 * --- the sheet
 * --- VIC-II dialog
 */
#include "ui/dlg-video.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/translate.h"
#include "machine/maincpu.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/fullscreen-page.h"
#include "ui/langres.h"
#include "ui/ui.h"
#include "video/vicii.h"

// --- video chips

static const char *const vicii_palettes[] = {"default", "c64hq", "c64s", "ccs64", "frodo", "godot", "pc64", "nubo",
                                             nullptr};
static const char *const vdc_palettes[] = {"vdc_deft", nullptr};

// The array index is the row number that callers pass, so the two empty rows must stay to keep the
// VDC entry at index 3.
static const UiPaletteChip chip_rows[UI_PALETTE_CHIP_ROWS] = {
    {vicii_palettes, "VICIIPaletteFile", "VICIIExternalPalette", 0, IDS_VICII_PALETTE},
    {nullptr, nullptr, nullptr, 1, 0},
    {nullptr, nullptr, nullptr, 1, 0},
    {vdc_palettes, "VDCPaletteFile", nullptr, 1, IDS_VDC_PALETTE},
};

// The null test on the palettes turns the empty table rows into absent chips: rows 0 and 3 give an
// entry, while 1 and 2 give null just as -1 or 4 do.
const UiPaletteChip *dlg_video_chip(int row)
{
    if (row < 0 || row >= UI_PALETTE_CHIP_ROWS || !chip_rows[row].palettes) {
        return nullptr;
    }
    return &chip_rows[row];
}

// The page's param is the chip row that pages_of stored there. Pages are built only for rows that
// dlg_video_chip accepts, so the callers use the result without a null check.
static const UiPaletteChip *chip_of(const DlgPage *page) { return dlg_video_chip(page->desc->param); }

// A typed palette name counts up to 100 bytes, cut at a character's start.
static std::string bounded_name(const std::string &text)
{
    if (text.size() <= 100) {
        return text;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte to be dropped is
    // one of them, the cut moves back to that character's lead byte: with a two-byte character at
    // offsets 99 and 100, end goes from 100 to 99 and the whole character is left out.
    size_t end = 100;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        end--;
    }
    return text.substr(0, end);
}

// A page's pending palette name is the box's text until an accepted write
// takes it; page->user marks it taken.
static char taken_marker;

// A null user pointer means that the box's text has not been accepted by the setting yet.
static int pending(const DlgPage *page) { return page->user == nullptr; }

// Loads the stored name, or an empty text when the setting cannot be read or is null. Clearing the
// user pointer makes the loaded name pending, so the first write passes it to the setter even if
// nobody edited it.
static void fill_palette_box(DlgPage *page)
{
    const UiPaletteChip *chip = chip_of(page);
    const char *name = nullptr;
    DlgControlState *box = dlgpage_state(page, VIDEODLG_PALETTE);
    box->text = resources_get_string(chip->file_setting, &name) == 0 && name ? name : "";
    page->user = nullptr;
}

// The palette file setting takes the pending name; 0, or 1 (refused, text 613).
static int write_palette(DlgPage *page)
{
    if (!pending(page)) {
        return 0; // taken by an earlier Apply
    }
    const UiPaletteChip *chip = chip_of(page);
    std::string name = bounded_name(dlgpage_text(page, VIDEODLG_PALETTE));
    // On a refusal the function returns before the marker is set, so the name stays pending and
    // the next write tries it again.
    if (resources_set_string(chip->file_setting, name.c_str()) < 0) {
        ui_show_error("%s", translate_text(IDS_CANNOT_LOAD_PALETTE));
        return 1;
    }
    // Only the address matters, as a non-null value for pending(); the character itself is not
    // read.
    page->user = &taken_marker;
    return 0;
}

// --- palette page with colour adjustment and PAL emulation

static const DlgChoice pal_mode_choices[] = {
    {0, IDS_VIDEO_FAST_PAL, nullptr},
    {1, IDS_VIDEO_PAL_EMULATION, nullptr},
    {0, 0, nullptr},
};

// The external palette check box starts cleared when the chip has no such setting or reading it
// fails. Any nonzero stored value ticks it.
static void adjust_init(DlgPage *page)
{
    const UiPaletteChip *chip = chip_of(page);
    dlgpage_state(page, VIDEODLG_PHASE)->text = translate_text(IDS_VIDEO_NOT_AVAILABLE);
    int flag = 0;
    if (chip->external_setting && resources_get_int(chip->external_setting, &flag) < 0) {
        flag = 0;
    }
    dlgpage_state(page, VIDEODLG_EXTERNAL)->index = flag != 0;
    fill_palette_box(page);
}

// The palette box and its browse button follow the external palette check box, which itself can be
// used only when the chip has a setting to store it in.
static void adjust_enable(DlgPage *page)
{
    const UiPaletteChip *chip = chip_of(page);
    int flag = dlgpage_index(page, VIDEODLG_EXTERNAL) > 0;
    dlgpage_enable(page, VIDEODLG_PHASE, 0); // never read
    dlgpage_enable(page, VIDEODLG_EXTERNAL, chip->external_setting != nullptr);
    dlgpage_enable(page, VIDEODLG_PALETTE, flag);
    dlgpage_enable(page, VIDEODLG_BROWSE, flag);
}

// Clearing the user pointer makes the name pending again after an earlier Apply took it; without
// this, write_palette would skip the new name. Changes to other controls leave both the marker and
// the check box alone.
static void adjust_changed(DlgPage *page, int id)
{
    if (id == VIDEODLG_PALETTE) {
        // a typed or chosen palette is an external one
        page->user = nullptr;
        if (chip_of(page)->external_setting) {
            dlgpage_state(page, VIDEODLG_EXTERNAL)->index = 1;
        }
    }
}

static void write_external(const DlgPage *page)
{
    const UiPaletteChip *chip = chip_of(page);
    if (chip->external_setting) {
        resources_set_int(chip->external_setting, dlgpage_index(page, VIDEODLG_EXTERNAL) > 0 ? 1 : 0);
    }
}

// The check box is written before and after the palette name so that its state has the last word,
// whatever the name's setter does to it. This also happens when the name is refused; the refusal
// is still returned as 1.
static int adjust_write(DlgPage *page)
{
    // gamma, shade, blur and the mode are written by the table
    write_external(page);
    int refused = write_palette(page);
    // the palette's setter may have switched the external palette itself
    write_external(page);
    return refused;
}

// --- colour page

static const DlgControl color_controls[] = {
    {.id = VIDEODLG_SATURATION, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_SATURATION,
     .setting = "ColorSaturation"},
    {.id = 1201, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_2, .flags = DLG_SAME_ROW},
    {.id = VIDEODLG_CONTRAST, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_CONTRAST, .setting = "ColorContrast"},
    {.id = 1202, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_2, .flags = DLG_SAME_ROW},
    {.id = VIDEODLG_BRIGHTNESS, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_BRIGHTNESS,
     .setting = "ColorBrightness"},
    {.id = 1203, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_2, .flags = DLG_SAME_ROW},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc color_page = {
    .title_id = IDS_COLORS,
    .controls = color_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
};

// --- palette page

static void palette_init(DlgPage *page) { fill_palette_box(page); }

// A new name must be marked pending, or a write after an earlier Apply would skip it. This page
// has no external palette check box to tick.
static void palette_changed(DlgPage *page, int id)
{
    if (id == VIDEODLG_PALETTE) {
        page->user = nullptr;
    }
}

static int palette_write(DlgPage *page) { return write_palette(page); }

// --- the sheet

// The tables of a chip row's pages, built once.
struct ChipPages {
    // The page descriptions below hold raw pointers into these vectors, and the control rows point
    // into the palette list. Once built, the vectors must not grow or be reassigned, as that could
    // leave the pointers dangling.
    std::vector<DlgChoice> palettes;
    std::vector<DlgControl> adjust_controls, palette_controls;
    DlgPageDesc adjust, palette;
    // Set on the first pages_of call for the row; later calls return the stored tables unchanged.
    int built = 0;
};

// Static storage keeps the page descriptions at fixed addresses, which the sheet's page list
// relies on after dlg_video_sheet returns.
static ChipPages chip_pages[UI_PALETTE_CHIP_ROWS];

// The row names no setting because the page's own callbacks load and store the name:
// fill_palette_box reads it and write_palette writes it.
static DlgControl palette_box_row(const DlgChoice *choices)
{
    return {.id = VIDEODLG_PALETTE, .kind = DLG_STRING, .text_id = 0, .setting = nullptr, .choices = choices};
}

// The target ties the button to the palette box of the same page, so both rows belong in the same
// control table.
static DlgControl browse_row(void)
{
    return {.id = VIDEODLG_BROWSE, .kind = DLG_BROWSE, .text_id = IDS_VIDEO_BROWSE, .flags = DLG_SAME_ROW,
            .target = VIDEODLG_PALETTE, .title_id = IDS_LOAD_PALETTE_FILE,
            .mask = FILESEL_FILTER_ALL | FILESEL_FILTER_PALETTE, .mode = FILESEL_MODE_OPEN};
}

// Returns the tables of a chip row, building them on first use, or null for a row without a chip.
// Building twice would append the palette names again and could move arrays that existing
// descriptions point to.
static ChipPages *pages_of(int row)
{
    const UiPaletteChip *chip = dlg_video_chip(row);
    if (!chip) {
        return nullptr;
    }
    ChipPages *p = &chip_pages[row];
    if (p->built) {
        return p;
    }
    p->built = 1;
    for (const char *const *name = chip->palettes; *name; name++) {
        p->palettes.push_back({0, 0, *name});
    }
    // The list's end marker has a null name. It must be added before data() is taken below,
    // because push_back may move the array.
    p->palettes.push_back({0, 0, nullptr});
    const DlgChoice *choices = p->palettes.data();

    p->adjust_controls = {
        {.id = VIDEODLG_GAMMA, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_GAMMA, .setting = "ColorGamma"},
        {.id = 1101, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_2, .flags = DLG_SAME_ROW},
        {.id = VIDEODLG_PHASE, .kind = DLG_STRING, .text_id = IDS_VIDEO_PHASE},
        {.id = 1102, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_2, .flags = DLG_SAME_ROW},
        {.id = VIDEODLG_PAL_SHADE, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_PAL_SHADE,
         .setting = "PALScanLineShade"},
        {.id = 1103, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_1, .flags = DLG_SAME_ROW},
        {.id = VIDEODLG_PAL_BLUR, .kind = DLG_THOUSANDTHS, .text_id = IDS_VIDEO_PAL_BLUR, .setting = "PALBlur"},
        {.id = 1104, .kind = DLG_LABEL, .text_id = IDS_VIDEO_RANGE_1, .flags = DLG_SAME_ROW},
        {.id = VIDEODLG_PAL_MODE, .kind = DLG_LIST, .text_id = IDS_VIDEO_PAL_MODE, .setting = "PALMode",
         .flags = DLG_INDEX, .choices = pal_mode_choices, .default_choice = -1},
        {.id = VIDEODLG_EXTERNAL, .kind = DLG_CHECK, .text_id = IDS_VIDEO_EXTERNAL_PALETTE},
        palette_box_row(choices),
        browse_row(),
        {.id = 0, .kind = DLG_END},
    };
    // Both control tables share one choice list, so the adjustment page and the plain palette page
    // offer the same built-in names.
    p->palette_controls = {palette_box_row(choices), browse_row(), {.id = 0, .kind = DLG_END}};

    // The control pointers are taken only after both vectors have their final contents. Passing
    // the row as param lets the same callbacks serve different chips through chip_of.
    p->adjust = DlgPageDesc{.title_id = chip->title_id, .controls = p->adjust_controls.data(),
                            .write_moment = DLG_WRITE_ON_APPLY, .param = row, .init = adjust_init,
                            .enable = adjust_enable, .changed = adjust_changed, .write = adjust_write};
    p->palette = DlgPageDesc{.title_id = chip->title_id, .controls = p->palette_controls.data(),
                             .write_moment = DLG_WRITE_ON_APPLY, .param = row, .init = palette_init,
                             .changed = palette_changed, .write = palette_write};
    return p;
}

// Five entries fit the longest list: the full-screen page, the adjustment page, the colour page,
// the second chip's palette page and the closing null. Another page needs a larger array.
static const DlgPageDesc *video_pages[5];

static DlgSheetDesc video_sheet = {
    .title_id = IDS_VIDEO_SETTINGS,
    .pages = video_pages,
    .flags = DLG_SHEET_TABS,
};

// Fills the shared page list anew on each call, so a sheet returned earlier also shows the latest
// selection. Rows 0 and 3 give full screen, VIC-II adjustment, colours and VDC palette; rows 3 and
// -1 give full screen and VDC palette.
const DlgSheetDesc *dlg_video_sheet(int first, int second)
{
    ChipPages *one = pages_of(first);
    if (!one) {
        return nullptr;
    }
    int n = 0;
    video_pages[n++] = &fullscreen_page_desc;
    if (dlg_video_chip(first)->kind == 0) {
        video_pages[n++] = &one->adjust;
        video_pages[n++] = &color_page;
    } else {
        video_pages[n++] = &one->palette;
    }
    // The second chip gets the plain palette page whatever its kind. A negative row or one without
    // a chip adds nothing and is no error.
    if (ChipPages *two = second >= 0 ? pages_of(second) : nullptr) {
        video_pages[n++] = &two->palette;
    }
    video_pages[n] = nullptr;
    return &video_sheet;
}

// Returns 0 without opening a dialog when the first row names no chip.
int dlg_video_settings(GtkWidget *window, int first, int second)
{
    const DlgSheetDesc *sheet = dlg_video_sheet(first, second);
    return sheet ? dlgview_run(sheet, window) : 0;
}

// --- VIC-II dialog

static const DlgControl vicii_controls[] = {
    {.id = VICIIDLG_COLLISIONS_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1633)},
    {.id = VICIIDLG_SS_COLLISIONS, .kind = DLG_CHECK, .text_id = LANGRES_STR(1634), .setting = "VICIICheckSsColl"},
    {.id = VICIIDLG_SB_COLLISIONS, .kind = DLG_CHECK, .text_id = LANGRES_STR(1635), .setting = "VICIICheckSbColl"},
    {.id = 1301, .kind = DLG_GROUP_END},
    {.id = VICIIDLG_NEW_LUMINANCES, .kind = DLG_CHECK, .text_id = LANGRES_STR(1636),
     .setting = "VICIINewLuminances"},
    {.id = VICIIDLG_FAST_DIVISOR, .kind = DLG_NUMBER, .text_id = LANGRES_STR(1637)},
    {.id = 0, .kind = DLG_END},
};

// The divisor is shown only when the chip is a VIC-IIe; otherwise the box is empty, and
// vicii_enable disables it.
static void vicii_init_page(DlgPage *page)
{
    DlgControlState *divisor = dlgpage_state(page, VICIIDLG_FAST_DIVISOR);
    divisor->text = vicii_is_viciie() ? std::to_string(vicii_clock_stretch) : std::string();
}

static void vicii_enable(DlgPage *page) { dlgpage_enable(page, VICIIDLG_FAST_DIVISOR, vicii_is_viciie()); }

// The divisor is a variable of the running emulation and not a setting, so the page writes it here
// while the check boxes go through their named settings. Bad input also returns 0, so it does not
// count as a refusal.
static int vicii_write(DlgPage *page)
{
    if (!vicii_is_viciie()) {
        return 0;
    }
    // a divisor outside 1-64 or not a number is ignored
    int n = dlgmodel_decimal(dlgpage_text(page, VICIIDLG_FAST_DIVISOR).substr(0, 3));
    // The lower bound is tested before the cast, so a negative number cannot turn into a large
    // unsigned one. An unchanged divisor skips the block, which keeps the scaling clock and
    // remainder running undisturbed.
    if (n >= 1 && n <= 64 && static_cast<uint32_t>(n) != vicii_clock_stretch) {
        vicii_clock_stretch = static_cast<uint32_t>(n);
        // the 2 MHz scaling starts afresh from now
        vicii_last_scaled_clk = maincpu_clk;
        vicii_scale_remainder = 0;
    }
    return 0;
}

static const DlgPageDesc vicii_page = {
    .title_id = LANGRES_STR(1632),
    .controls = vicii_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = vicii_init_page,
    .enable = vicii_enable,
    .write = vicii_write,
};

// The null entry ends the page list, as in video_pages.
static const DlgPageDesc *const vicii_pages[] = {&vicii_page, nullptr};

const DlgSheetDesc viciidlg_sheet = {
    .title_id = LANGRES_STR(1632),
    .pages = vicii_pages,
    .flags = 0,
};

int dlg_vicii_settings(GtkWidget *window) { return dlgview_run(&viciidlg_sheet, window); }
