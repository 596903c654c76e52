/*
 * The sound and SID settings dialogs.
 *
 * --- sound dialog
 * --- SID sheet: General page
 * --- SID sheet: ReSID page
 * --- SID sheet: HardSID page
 * --- sheets
 */
#include "ui/dlg-sound.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/translate.h"
#include "sound/sid/hardsid.h"
#include "ui/dlgview.h"
#include "ui/langres.h"
#include "ui/ui.h"

// --- sound dialog

// a rate or size the list does not hold shows, and is written, as 44100 Hz or 350 msec
static const DlgChoice sample_rate_choices[] = {
    {8000, 0, "8000 Hz"},   {11025, 0, "11025 Hz"}, {22050, 0, "22050 Hz"}, {44100, 0, "44100 Hz"},
    {48000, 0, "48000 Hz"}, {96000, 0, "96000 Hz"}, {0, 0, nullptr},
};

// SoundBufferSize holds the milliseconds themselves, not the row. The default in sound_controls is
// a row number, though: 5 is the 350 msec row, so inserting a size above it means changing that
// number too.
static const DlgChoice buffer_size_choices[] = {
    {100, 0, "100 msec"}, {150, 0, "150 msec"}, {200, 0, "200 msec"}, {250, 0, "250 msec"},
    {300, 0, "300 msec"}, {350, 0, "350 msec"}, {0, 0, nullptr},
};

// The setting is the exponent of the factor: 3 gives 8x. The list is stored by index, so a row's
// position must equal its value. The first row also has value 0, so it is the missing text that
// sets the last row apart.
static const DlgChoice oversample_choices[] = {
    {0, LANGRES_STR(1), nullptr}, {1, 0, "2x"}, {2, 0, "4x"}, {3, 0, "8x"}, {0, 0, nullptr},
};

static const DlgChoice sync_choices[] = {
    {0, IDS_SOUND_FLEXIBLE, nullptr},
    {1, IDS_SOUND_ADJUSTING, nullptr},
    {2, IDS_SOUND_EXACT, nullptr},
    {0, 0, nullptr},
};

// The row numbers are what sound_init and sound_changed work with: 1 stands for the name "wmm", 0
// for "dx".
static const DlgChoice driver_choices[] = {
    {0, IDS_SOUND_DIRECTX_DRIVER, nullptr},
    {1, IDS_SOUND_WMM_DRIVER, nullptr},
    {0, 0, nullptr},
};

static const DlgControl sound_controls[] = {
    // the driver is written the moment it is clicked, by the page's own function
    {.id = SOUNDDLG_DRIVER, .kind = DLG_RADIO, .text_id = 0, .setting = nullptr, .flags = DLG_INDEX,
     .choices = driver_choices, .default_choice = 0},
    {.id = SOUNDDLG_SAMPLE_RATE, .kind = DLG_LIST, .text_id = IDS_SOUND_SAMPLE_FREQUENCY,
     .setting = "SoundSampleRate", .choices = sample_rate_choices, .default_choice = 3},
    {.id = SOUNDDLG_BUFFER_SIZE, .kind = DLG_LIST, .text_id = IDS_SOUND_BUFFER_SIZE, .setting = "SoundBufferSize",
     .choices = buffer_size_choices, .default_choice = 5},
    {.id = SOUNDDLG_OVERSAMPLE, .kind = DLG_LIST, .text_id = IDS_SOUND_OVERSAMPLING, .setting = "SoundOversample",
     .flags = DLG_INDEX, .choices = oversample_choices, .default_choice = -1},
    {.id = SOUNDDLG_SYNC_METHOD, .kind = DLG_LIST, .text_id = IDS_SOUND_SYNC_METHOD,
     .setting = "SoundSpeedAdjustment", .choices = sync_choices, .default_choice = 0},
    {.id = 0, .kind = DLG_END},
};

// The driver as the dialog found it, and whether a click changed it.
static std::string saved_device_name;
static int driver_clicked;

// Remembers the driver name for sound_cancelled and picks the radio button. Only "wmm", in upper
// or lower case, selects the second button; another name, or none at all, shows as DirectX.
static void sound_init(DlgPage *page)
{
    const char *name = nullptr;
    if (resources_get_string("SoundDeviceName", &name) != 0) {
        name = nullptr;
    }
    // A copy of the text, because a click overwrites the setting before sound_cancelled needs the
    // old name.
    saved_device_name = name ? name : "";
    driver_clicked = 0;
    int wmm = name && strcasecmp(name, "wmm") == 0;
    dlgpage_state(page, SOUNDDLG_DRIVER)->index = wmm ? 1 : 0;
}

// Only the driver acts here; the other controls name their settings in sound_controls and are
// written on Apply.
static void sound_changed(DlgPage *page, int id)
{
    if (id != SOUNDDLG_DRIVER) {
        return;
    }
    // applied at once: Cancel takes it back
    driver_clicked = 1;
    int wmm = dlgpage_index(page, SOUNDDLG_DRIVER) == 1;
    resources_set_string("SoundDeviceName", wmm ? "wmm" : "dx");
    ui_show_status_message(translate_text(wmm ? IDS_SOUND_DRIVER_WMM : IDS_SOUND_DRIVER_DIRECTX), 1);
}

// Without a click the setting was never touched, so nothing is written. After one, the exact old
// text returns, even a name other than "wmm" or "dx" that the radio pair could not express.
static void sound_cancelled(DlgPage *page)
{
    (void)page;
    if (driver_clicked) {
        resources_set_string("SoundDeviceName", saved_device_name.c_str());
        ui_show_status_message("", 0); // the click's message goes with it
    }
}

static const DlgPageDesc sound_page = {
    .title_id = IDS_SOUND_SETTINGS_TITLE,
    .controls = sound_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = sound_init,
    .changed = sound_changed,
    .cancelled = sound_cancelled,
};

static const DlgPageDesc *const sound_pages[] = {&sound_page, nullptr};

const DlgSheetDesc sounddlg_sheet = {
    .title_id = IDS_SOUND_SETTINGS_TITLE,
    .pages = sound_pages,
    .flags = 0,
};

int dlg_sound_settings(GtkWidget *window) { return dlgview_run(&sounddlg_sheet, window); }

// --- SID sheet: General page

static const DlgChoice engine_choices[] = {
    {0, 0, "Fast SID"},         {1, 0, "reSID"},           {2, 0, "Catweasel MK3"},
    {3, 0, "HardSID"},          {4, 0, "ParSID on Port 1"}, {5, 0, "ParSID on Port 2"},
    {6, 0, "ParSID on Port 3"}, {0, 0, nullptr},
};

static const DlgChoice model_choices[] = {
    {0, LANGRES_STR(1564), nullptr},
    {1, LANGRES_STR(1565), nullptr},
    {0, 0, nullptr},
};

// Row i must name the address siddlg_stereo_address(i) returns; the two are kept in step by hand.
static const char *const stereo_address_texts[SIDDLG_STEREO_ADDRESSES] = {
    "$D420", "$D440", "$D460", "$D480", "$D4A0", "$D4C0", "$D4E0", "$DE00", "$DE20", "$DE40", "$DE60", "$DE80",
    "$DEA0", "$DEC0", "$DEE0", "$DF00", "$DF20", "$DF40", "$DF60", "$DF80", "$DFA0", "$DFC0", "$DFE0",
};

// Turns a list row into the second chip's address, in steps of $20, or -1 for a row outside the
// list.
int siddlg_stereo_address(int index)
{
    if (index < 0 || index >= SIDDLG_STEREO_ADDRESSES) {
        return -1;
    }
    // $D400 is the first chip's own: the $D4 page starts at $D420
    if (index < 7) {
        // Seven rows, 0 to 6: row 6 is $D420 + 6 * $20 = $D4E0.
        return 0xd420 + index * 0x20;
    }
    index -= 7;
    // Eight rows for each page. Row 7 becomes 0 and gives $DE00, row 15 becomes 8 and gives $DF00,
    // and row 22 becomes 15, giving $DF00 + 7 * $20 = $DFE0.
    return (index < 8 ? 0xde00 : 0xdf00) + (index % 8) * 0x20;
}

// The stereo box names no setting because general_changed toggles SidStereo itself, and the
// address list has no choices because general_init fills it. Engine and model are written at once,
// which is why general_cancelled has to undo them.
static const DlgControl general_controls[] = {
    {.id = SIDDLG_ENGINE_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1561)},
    {.id = SIDDLG_ENGINE, .kind = DLG_LIST, .text_id = 0, .setting = "SidEngine", .flags = DLG_INDEX | DLG_IMMEDIATE,
     .choices = engine_choices, .default_choice = -1},
    {.id = 1001, .kind = DLG_GROUP_END},
    {.id = SIDDLG_MODEL_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1562)},
    // any model but 0 checks the 8580
    {.id = SIDDLG_MODEL, .kind = DLG_RADIO, .text_id = 0, .setting = "SidModel", .flags = DLG_INDEX | DLG_IMMEDIATE,
     .choices = model_choices, .default_choice = 1},
    {.id = 1002, .kind = DLG_GROUP_END},
    {.id = SIDDLG_STEREO_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1563)},
    {.id = SIDDLG_STEREO, .kind = DLG_CHECK, .text_id = LANGRES_STR(1566), .setting = nullptr},
    {.id = SIDDLG_STEREO_ADDRESS, .kind = DLG_LIST, .text_id = 0, .setting = "SidStereoAddressStart",
     .flags = DLG_SAME_ROW, .choices = nullptr, .default_choice = -1},
    {.id = 1003, .kind = DLG_GROUP_END},
    {.id = SIDDLG_FILTERS, .kind = DLG_CHECK, .text_id = LANGRES_STR(1567), .setting = "SidFilters"},
    {.id = 0, .kind = DLG_END},
};

// Reads an integer setting, giving the fallback when it cannot be read. Callers pass -1 where they
// must tell that case from a real value.
static int get_setting(const char *name, int fallback)
{
    int value = fallback;
    if (resources_get_int(name, &value) < 0) {
        return fallback;
    }
    return value;
}

// The settings the General page writes at once, as the sheet found them or
// as the last Apply left them.
static int saved_engine, saved_model, saved_stereo;

// Runs both when the page is set up and after Apply, so Cancel goes back to the last applied state
// rather than to the one at opening. A setting that cannot be read is kept as -1, which
// general_cancelled skips.
static void general_save(DlgPage *page)
{
    (void)page;
    saved_engine = get_setting("SidEngine", -1);
    saved_model = get_setting("SidModel", -1);
    saved_stereo = get_setting("SidStereo", -1);
}

static void general_init(DlgPage *page)
{
    // Must come before the user can touch a control, since engine, model and stereo change their
    // settings directly.
    general_save(page);
    std::vector<std::string> entries(stereo_address_texts, stereo_address_texts + SIDDLG_STEREO_ADDRESSES);
    std::vector<int> values;
    int start = get_setting("SidStereoAddressStart", -1);
    // Stays -1, no row selected, when the stored address is not one of the list's.
    int selected = -1;
    for (int i = 0; i < SIDDLG_STEREO_ADDRESSES; i++) {
        values.push_back(siddlg_stereo_address(i));
        if (values.back() == start) {
            selected = i;
        }
    }
    dlgpage_fill(page, SIDDLG_STEREO_ADDRESS, entries, values, selected);
    dlgpage_state(page, SIDDLG_STEREO)->index = get_setting("SidStereo", 0) != 0;
}

static void general_enable(DlgPage *page)
{
    // Follows the setting rather than the box; general_changed brings both to the same state after
    // a click.
    dlgpage_enable(page, SIDDLG_STEREO_ADDRESS, get_setting("SidStereo", 0) != 0);
}

static void general_changed(DlgPage *page, int id)
{
    if (id == SIDDLG_ENGINE) {
        // an engine the host cannot give (no card, no library) was refused: the list shows the one in use
        int engine = get_setting("SidEngine", -1);
        DlgControlState *list = dlgpage_state(page, SIDDLG_ENGINE);
        // Engine numbers equal row positions, so the number serves as the index; one outside the
        // list leaves no row selected.
        list->index = engine >= 0 && engine < static_cast<int>(list->entries.size()) ? engine : -1;
    }
    if (id == SIDDLG_STEREO) {
        // toggled at once; the box shows what the setting now holds
        int value = 0;
        resources_toggle("SidStereo", &value);
        dlgpage_state(page, SIDDLG_STEREO)->index = get_setting("SidStereo", 0) != 0;
    }
}

static int general_write(DlgPage *page)
{
    // An index of 0 or below counts as off.
    resources_set_int("SidStereo", dlgpage_index(page, SIDDLG_STEREO) > 0 ? 1 : 0);
    return 0;
}

// Cancel puts back what the engine, model and stereo controls set at once.
static void general_cancelled(DlgPage *page)
{
    (void)page;
    const struct {
        const char *name;
        int saved;
    } restored[] = {{"SidEngine", saved_engine}, {"SidModel", saved_model}, {"SidStereo", saved_stereo}};
    for (const auto &r : restored) {
        // Writes only what differs: with engine 1 saved and 3 in use, 1 is set again, while an
        // unchanged engine is not set a second time. The saved value is also the fallback, so a
        // setting that can no longer be read counts as unchanged.
        if (r.saved >= 0 && get_setting(r.name, r.saved) != r.saved) {
            resources_set_int(r.name, r.saved);
        }
    }
}

// Pages of this sheet are written on leaving them, so the other pages can rely on the settings
// instead of on this page's controls.
static const DlgPageDesc general_page = {
    .title_id = LANGRES_STR(1555),
    .controls = general_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .init = general_init,
    .enable = general_enable,
    .changed = general_changed,
    .write = general_write,
    .cancelled = general_cancelled,
    .applied = general_save,
};

// --- SID sheet: ReSID page

static const DlgChoice sampling_choices[] = {
    {0, LANGRES_STR(1557), nullptr}, {1, LANGRES_STR(1558), nullptr}, {2, LANGRES_STR(1559), nullptr},
    {3, LANGRES_STR(1560), nullptr}, {0, 0, nullptr},
};

// The passband names no setting, so resid_init and resid_write carry it; the sampling list is tied
// to its setting by name.
static const DlgControl resid_controls[] = {
    {.id = SIDDLG_RESID_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1568)},
    {.id = SIDDLG_RESID_SAMPLING, .kind = DLG_LIST, .text_id = LANGRES_STR(1569), .setting = "SidResidSampling",
     .flags = DLG_INDEX, .choices = sampling_choices, .default_choice = -1},
    {.id = SIDDLG_RESID_PASSBAND, .kind = DLG_NUMBER, .text_id = LANGRES_STR(1570), .setting = nullptr},
    {.id = 1004, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

static void resid_init(DlgPage *page)
{
    dlgpage_state(page, SIDDLG_RESID_PASSBAND)->text = std::to_string(get_setting("SidResidPassband", 0));
}

// Engine 1 is reSID in engine_choices. Serves as both the enable and the activated function, so it
// must depend on nothing but current settings.
static void resid_enable(DlgPage *page)
{
    int resid = get_setting("SidEngine", -1) == 1;
    dlgpage_enable(page, SIDDLG_RESID_SAMPLING, resid);
    dlgpage_enable(page, SIDDLG_RESID_PASSBAND, resid);
}

static int resid_write(DlgPage *page)
{
    // only the first three characters count: "1234" is 123
    resources_set_int("SidResidPassband", dlgmodel_decimal(dlgpage_text(page, SIDDLG_RESID_PASSBAND).substr(0, 3)));
    return 0;
}

static const DlgPageDesc resid_page = {
    .title_id = IDS_SID_RESID_PAGE,
    .controls = resid_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .init = resid_init,
    .enable = resid_enable,
    .write = resid_write,
    // the engine may have changed on the General page
    .activated = resid_enable,
};

// --- SID sheet: HardSID page

static int (*device_count)(void) = hardsid_device_count;

// Replaces the function that counts the cards; null brings back hardsid_device_count. The count is
// taken in hardsid_init, so a page already set up keeps its old number.
void siddlg_set_device_count(int (*count)(void)) { device_count = count ? count : hardsid_device_count; }

static const DlgControl hardsid_controls[] = {
    {.id = SIDDLG_HARDSID_GROUP, .kind = DLG_GROUP, .text_id = LANGRES_STR(1571)},
    {.id = SIDDLG_HARDSID_MAIN, .kind = DLG_LIST, .text_id = LANGRES_STR(1572), .setting = "SidHardSIDMain",
     .flags = DLG_INDEX, .choices = nullptr, .default_choice = -1},
    {.id = SIDDLG_HARDSID_RIGHT, .kind = DLG_LIST, .text_id = LANGRES_STR(1573), .setting = "SidHardSIDRight",
     .flags = DLG_INDEX, .choices = nullptr, .default_choice = -1},
    {.id = 1005, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

// The card count, kept for the enabling while the page is open.
static int hardsid_cards;

// Offers the cards by number, so two cards give the entries "0" and "1". Values equal positions,
// which lets the stored card number be passed directly as the selected row. Without cards both
// lists are empty and hardsid_enable turns them off.
static void hardsid_init(DlgPage *page)
{
    hardsid_cards = device_count();
    std::vector<std::string> entries;
    std::vector<int> values;
    for (int i = 0; i < hardsid_cards; i++) {
        entries.push_back(std::to_string(i));
        values.push_back(i);
    }
    dlgpage_fill(page, SIDDLG_HARDSID_MAIN, entries, values, get_setting("SidHardSIDMain", -1));
    dlgpage_fill(page, SIDDLG_HARDSID_RIGHT, entries, values, get_setting("SidHardSIDRight", -1));
}

static void hardsid_enable(DlgPage *page)
{
    // Engine 3 is HardSID in engine_choices. The right-hand list also needs SidStereo on, and both
    // settings can change on the General page, so this runs again whenever the page is activated.
    int hardsid = get_setting("SidEngine", -1) == 3 && hardsid_cards > 0;
    dlgpage_enable(page, SIDDLG_HARDSID_MAIN, hardsid);
    dlgpage_enable(page, SIDDLG_HARDSID_RIGHT, hardsid && get_setting("SidStereo", 0) != 0);
}

// Needs no write function: both lists name their settings.
static const DlgPageDesc hardsid_page = {
    .title_id = IDS_SID_HARDSID_PAGE,
    .controls = hardsid_controls,
    .write_moment = DLG_WRITE_ON_LEAVE,
    .init = hardsid_init,
    .enable = hardsid_enable,
    .activated = hardsid_enable,
};

// --- sheets

static const DlgPageDesc *const sid_pages[] = {&general_page, &resid_page, &hardsid_page, nullptr};

const DlgSheetDesc siddlg_sheet = {
    .title_id = LANGRES_STR(1556),
    .pages = sid_pages,
    .flags = DLG_SHEET_TABS,
};

int dlg_sid_settings(GtkWidget *window) { return dlgview_run(&siddlg_sheet, window); }
