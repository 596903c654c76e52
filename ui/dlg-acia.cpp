/*
 * The ACIA settings dialog. The controls carry no settings of their own:
 * only those of the controls offered are read and written.
 */
#include "ui/dlg-acia.h"

#include "core/resources.h"
#include "ui/dlg-expansion.h"
#include "ui/langres.h"

// Runs the ACIA dialog for machines that offer different sets of controls. dlg_acia_settings
// stores the caller's choice in these four flags before it starts the sheet, and the page
// callbacks take their decisions from them. acia_init fills the controls, acia_enable greys out
// what is not offered or is switched off, and acia_write stores the offered values. The flags are
// shared static state, so they describe one run at a time.
static int enable_offered, location_offered, interrupt_offered, mode_offered;

static const DlgChoice interrupts[] = {
    {0, LANGRES_STR(1), nullptr}, {1, LANGRES_STR(1381), nullptr}, {2, LANGRES_STR(1382), nullptr}, {0, 0, nullptr},
};

static const DlgChoice modes[] = {
    {0, LANGRES_STR(1383), nullptr}, {1, LANGRES_STR(1384), nullptr}, {2, LANGRES_STR(1385), nullptr},
    {0, 0, nullptr},
};

// Gives a list index from 0 to count - 1, or -1 for no selection when the setting cannot be read
// or lies outside. With count 4 a stored 4 gives -1, and acia_write then leaves the setting alone.
static int read_index(const char *setting, int count)
{
    int value = -1;
    if (resources_get_int(setting, &value) < 0 || value < 0 || value >= count) {
        return -1;
    }
    return value;
}

static void acia_init(DlgPage *page)
{
    // The entries have to be in place before an index is chosen among them below.
    dlgexp_device_entries(page, DLGACIA_DEVICE);
    // Without an enable control the cartridge counts as on. If the control is offered but its
    // setting cannot be read, the box starts unchecked.
    int enabled = 1;
    if (enable_offered && resources_get_int("Acia1Enable", &enabled) < 0) {
        enabled = 0;
    }
    dlgpage_state(page, DLGACIA_ENABLE)->index = enabled != 0;
    dlgpage_state(page, DLGACIA_DEVICE)->index = read_index("Acia1Dev", 4);
    // the lists not offered stay empty
    if (interrupt_offered) {
        dlgpage_state(page, DLGACIA_INTERRUPT)->index = read_index("Acia1Irq", 3);
    } else {
        dlgpage_fill(page, DLGACIA_INTERRUPT, {}, {}, -1);
    }
    if (mode_offered) {
        dlgpage_state(page, DLGACIA_MODE)->index = read_index("Acia1Mode", 3);
    } else {
        dlgpage_fill(page, DLGACIA_MODE, {}, {}, -1);
    }
    // the C128's ACIA sits at $DE00 in I/O 1: the one place it has, shown
    // (the list is offered for a choice only where there is one)
    dlgpage_fill(page, DLGACIA_LOCATION, {"$DE00"}, {0xde00}, 0);
}

static void acia_enable(DlgPage *page)
{
    // The remaining controls follow the box where there is one; a machine without it keeps them
    // usable.
    int on = enable_offered ? dlgpage_state(page, DLGACIA_ENABLE)->index > 0 : 1;
    dlgpage_enable(page, DLGACIA_ENABLE, enable_offered);
    dlgpage_enable(page, DLGACIA_DEVICE, on);
    dlgpage_enable(page, DLGACIA_LOCATION, location_offered && on);
    dlgpage_enable(page, DLGACIA_INTERRUPT, interrupt_offered && on);
    dlgpage_enable(page, DLGACIA_MODE, mode_offered && on);
}

static int acia_write(DlgPage *page)
{
    if (enable_offered) {
        resources_set_int("Acia1Enable", dlgpage_state(page, DLGACIA_ENABLE)->index > 0);
    }
    int device = dlgpage_index(page, DLGACIA_DEVICE);
    // An index of -1 means nothing was chosen, and the stored value stays.
    if (device >= 0) {
        resources_set_int("Acia1Dev", device);
    }
    int interrupt = dlgpage_index(page, DLGACIA_INTERRUPT);
    if (interrupt_offered && interrupt >= 0) {
        resources_set_int("Acia1Irq", interrupt);
    }
    int mode = dlgpage_index(page, DLGACIA_MODE);
    if (mode_offered && mode >= 0) {
        resources_set_int("Acia1Mode", mode);
    }
    return 0;
}

// No control names a setting, so the values pass through acia_init and acia_write alone. A new
// control needs a line in both.
static const DlgControl acia_controls[] = {
    {.id = DLGACIA_ENABLE, .kind = DLG_CHECK, .text_id = LANGRES_STR(1387)},
    {.id = DLGACIA_DEVICE, .kind = DLG_LIST, .text_id = LANGRES_STR(1388), .flags = DLG_INDEX,
     .choices = dlgexp_device_choices, .default_choice = -1},
    // the C128 offers no other location: the list shows the one it has
    {.id = DLGACIA_LOCATION, .kind = DLG_LIST, .text_id = LANGRES_STR(1389), .default_choice = -1},
    {.id = DLGACIA_INTERRUPT, .kind = DLG_LIST, .text_id = LANGRES_STR(1390), .flags = DLG_INDEX,
     .choices = interrupts, .default_choice = -1},
    {.id = DLGACIA_MODE, .kind = DLG_LIST, .text_id = LANGRES_STR(1391), .flags = DLG_INDEX, .choices = modes,
     .default_choice = -1},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc acia_page = {
    .title_id = LANGRES_STR(1386),
    .controls = acia_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = acia_init,
    .enable = acia_enable,
    .write = acia_write,
};

static const DlgPageDesc *const acia_pages[] = {&acia_page, nullptr};

const DlgSheetDesc dlgacia_sheet = {.title_id = LANGRES_STR(1386), .pages = acia_pages};

int dlg_acia_settings(GtkWidget *window, int enable, int location, int interrupt, int mode)
{
    // Must happen before dlgexp_run, because the page callbacks read the flags. The
    // null-terminated list below repeats "Acia1Dev" for a control not offered; a null in its place
    // would end the list early.
    enable_offered = enable;
    location_offered = location;
    interrupt_offered = interrupt;
    mode_offered = mode;
    // the settings of the controls offered must be there
    const char *needed[] = {"Acia1Dev", enable ? "Acia1Enable" : "Acia1Dev", interrupt ? "Acia1Irq" : "Acia1Dev",
                            mode ? "Acia1Mode" : "Acia1Dev", nullptr};
    return dlgexp_run(&dlgacia_sheet, window, needed);
}
