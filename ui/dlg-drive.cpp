/*
 * Drive and peripheral settings.
 *
 * --- services
 * --- drive sheet
 * --- printer pages
 * --- drive pages of the peripheral sheet
 * --- sheets and commands
 */
#include "ui/dlg-drive.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "core/resources.h"
#include "core/translate.h"
#include "drive/drive.h"
#include "machine/c128.h"
#include "expansion/printer.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "serial/iecbus.h"
#include "serial/opencbm.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/langres.h"
#include "ui/uimenu.h"
#include "ui/ui.h"

// Defines two sheets as tables with callbacks: the drive settings for units 8 to 11, and the
// peripheral settings with printer and file system pages. A page's param holds its unit, so one
// set of callbacks serves several pages. The drive sheet writes at the click, while the peripheral
// pages gather values and store them in their write callbacks. Actions such as attaching a disk or
// sending a formfeed go through the services table, which dlg_drive_set_services can change. The
// printer pages share their text device names, which dlg_peripheral_settings clears before and
// after a run.
enum { TEXT_ATTACH_DISK_IMAGE = 197 };

// --- services

static std::string choose_folder(GtkWidget *owner, const char *title)
{
    // Without a display GTK cannot build the chooser. The caller gets the same empty string as
    // after Cancel, and treats both as no change.
    if (!gdk_display_get_default()) {
        return std::string();
    }
    GtkWindow *parent = owner && GTK_IS_WINDOW(owner) ? GTK_WINDOW(owner) : nullptr;
    GtkWidget *chooser = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                     dlgmodel_text(IDS_BUTTON_CANCEL), GTK_RESPONSE_CANCEL,
                                                     dlgmodel_text(IDS_BUTTON_OK), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    std::string path;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // The name can be null even after OK, for a place that has no local path; path then stays
        // empty.
        if (name) {
            path = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(chooser);
    // without a trailing separator ("/" itself stays)
    while (path.size() > 1 && path.back() == '/') {
        // "/tmp/disks//" loses both separators here; the size test stops at one character.
        path.pop_back();
    }
    return path;
}

// Gives the call the signature of the table's slot. The argument is a printer slot as printer_slot
// returns it, not a unit number.
static int formfeed(unsigned int slot) { return printer_formfeed(slot); }

static const DlgDriveServices real_services = {
    .attach_disk = attach_disk_image,
    .detach_disk = attach_detach_disk_image,
    .disk_image_name = attach_get_disk_image_name,
    .autostart = autostart_autodetect,
    .formfeed = formfeed,
    .opencbm_loaded = opencbm_is_loaded,
    .choose_folder = choose_folder,
};

// The working copy the pages call through; real_services stays unchanged so that it can be
// restored.
static DlgDriveServices services = real_services;

void dlg_drive_set_services(const DlgDriveServices *table)
{
    // Starts from the real table at each call, so an earlier replacement does not linger. A null
    // table therefore restores the real services.
    services = real_services;
    if (!table) {
        return;
    }
    // a null slot keeps the real service
#define TAKE(slot) if (table->slot) services.slot = table->slot
    // Each slot of the structure needs its own TAKE; one left out would silently keep the real
    // service.
    TAKE(attach_disk); TAKE(detach_disk); TAKE(disk_image_name); TAKE(autostart); TAKE(formfeed);
    TAKE(opencbm_loaded); TAKE(choose_folder);
#undef TAKE
}

// A setting that cannot be read gives the fallback. The callers here pass 0, so an unknown switch
// counts as off.
static int get_int(const char *name, int fallback)
{
    int value = fallback;
    return resources_get_int(name, &value) == 0 ? value : fallback;
}

// The same for settings numbered by unit: "IECDevice%d" with unit 9 reads "IECDevice9".
static int get_int_unit(const char *format, int unit, int fallback)
{
    int value = fallback;
    return resources_get_int_fmt(format, &value, unit) == 0 ? value : fallback;
}

// --- drive sheet

static const DlgChoice drive_type_choices[] = {
    {1541, 0, "1&541"}, {1542, 0, "1541-&II"}, {1570, 0, "1570"},  {1571, 0, "15&71"}, {1573, 0, "15&71cr"},
    {1581, 0, "&1581"}, {2031, 0, "20&31"},    {2040, 0, "20&40"}, {3040, 0, "30&40"}, {4040, 0, "40&40"},
    {1001, 0, "1&001"}, {8050, 0, "&8050"},    {8250, 0, "8&250"}, {0, IDS_NONE_BUTTON, nullptr},
    {0, 0, nullptr},
};
// The index of the "None" entry, which has to stay last in the choices: thirteen types come first,
// at 0 to 12, and it follows at 13.
static const int drive_type_none = DRIVEDLG_TYPES - 1;

static const DlgChoice extend_choices[] = {
    {0, IDS_NEVER_EXTEND, nullptr}, {1, IDS_ASK_ON_EXTEND, nullptr}, {2, IDS_EXTEND_ON_ACCESS, nullptr},
    {0, 0, nullptr},
};

// note the order: "Trap idle" is method 2, "Skip cycles" method 1
static const DlgChoice idle_choices[] = {
    {0, LANGRES_STR(1), nullptr}, {2, IDS_TRAP_IDLE, nullptr}, {1, IDS_SKIP_CYCLES, nullptr}, {0, 0, nullptr},
};

// Every control writes the moment it is clicked; the check boxes toggle
// their setting rather than set it from the box.
static const DlgControl drive_controls[] = {
    {.id = DRIVEDLG_TYPE, .kind = DLG_RADIO, .setting = "Drive%dType", .flags = DLG_FMT | DLG_IMMEDIATE,
     .choices = drive_type_choices},
    {.id = DRIVEDLG_EXTEND, .kind = DLG_RADIO, .setting = "Drive%dExtendImagePolicy",
     .flags = DLG_FMT | DLG_IMMEDIATE, .choices = extend_choices},
    {.id = DRIVEDLG_IDLE, .kind = DLG_RADIO, .setting = "Drive%dIdleMethod", .flags = DLG_FMT | DLG_IMMEDIATE,
     .choices = idle_choices},
    {.id = DRIVEDLG_PARALLEL, .kind = DLG_CHECK, .text_id = IDS_PARALLEL_CABLE},
    {.id = DRIVEDLG_RAM2000, .kind = DLG_CHECK, .text = "$2000-$3FFF &RAM"},
    {.id = DRIVEDLG_RAM4000, .kind = DLG_CHECK, .text = "$&4000-$5FFF RAM"},
    {.id = DRIVEDLG_RAM6000, .kind = DLG_CHECK, .text = "$&6000-$7FFF RAM"},
    {.id = DRIVEDLG_RAM8000, .kind = DLG_CHECK, .text = "$8000-$9FFF RA&M"},
    {.id = DRIVEDLG_RAMA000, .kind = DLG_CHECK, .text = "$&A000-$BFFF RAM"},
    {.id = DRIVEDLG_ROM_NOTE, .kind = DLG_LABEL},
    {.id = 0, .kind = DLG_END},
};

// Ties a check box to its numbered setting and to the test that tells whether a drive type has the
// option.
struct DriveToggle {
    int id;
    const char *setting;
    // Takes a type number such as 1571, not an index; nonzero means the box may be used.
    int (*allowed)(int type);
};

// drive_init, drive_enable and drive_changed walk this table. A new check box needs a row here as
// well as its control, or it would be neither filled nor written.
static const DriveToggle drive_toggles[] = {
    {DRIVEDLG_PARALLEL, "Drive%dParallelCable", drive_check_parallel_cable},
    {DRIVEDLG_RAM2000, "Drive%dRAM2000", drive_check_expansion2000},
    {DRIVEDLG_RAM4000, "Drive%dRAM4000", drive_check_expansion4000},
    {DRIVEDLG_RAM6000, "Drive%dRAM6000", drive_check_expansion6000},
    {DRIVEDLG_RAM8000, "Drive%dRAM8000", drive_check_expansion8000},
    {DRIVEDLG_RAMA000, "Drive%dRAMA000", drive_check_expansionA000},
};

// Whether the type's drive ROM is in memory. Without any drive ROM the
// drives were never started and the families answer for none of them.
static int drive_rom_present(int type)
{
    // The first test settles the case without any ROM, so the second is asked only when at least
    // one is loaded; it answers 0 for a ROM that is present.
    return !drive_rom_none_loaded && machine_drive_rom_check_loaded(type) == 0;
}

// A button's text without its mnemonic mark.
static std::string plain_text(const char *text)
{
    // "15&71cr" becomes "1571cr", and a null text gives an empty string.
    std::string out;
    for (const char *c = text; c && *c; c++) {
        if (*c != '&') {
            out += *c;
        }
    }
    return out;
}

static void drive_init(DlgPage *page)
{
    int unit = page->desc->param;
    int iec = get_int_unit("IECDevice%d", unit, 0);
    int tde = get_int("DriveTrueEmulation", 0);
    // the type buttons serve only true drive emulation of a non-IEC unit
    if (tde && !iec) {
        std::string missing;
        for (int i = 0; i < drive_type_none; i++) {
            int type = drive_type_choices[i].value;
            // The drive functions count from 0 where the pages use units: unit 8 is drive 0, unit
            // 11 is drive 3.
            int usable = drive_check_type(type, unit - 8);
            if (!drive_rom_present(type)) {
                // a type whose ROM is missing cannot be chosen; the note
                // names those the unit's bus would take
                usable = 0;
                if (drive_check_bus(type, unit - 8, machine_bus_types())) {
                    // The separator is put in front from the second name on, which gives "1541,
                    // 1571" without a trailing comma.
                    missing += (missing.empty() ? "" : ", ") + plain_text(drive_type_choices[i].text);
                }
            }
            dlgpage_enable_entry(page, DRIVEDLG_TYPE, i, usable);
        }
        // "None" stays available whatever ROMs are missing, so a drive can still be switched off.
        dlgpage_enable_entry(page, DRIVEDLG_TYPE, drive_type_none, 1);
        if (!missing.empty()) {
            dlgpage_state(page, DRIVEDLG_ROM_NOTE)->text = "No drive ROM installed for " + missing
                                                           + " (Settings > ROM settings... names the files)";
        }
    } else {
        // Here the type buttons have no effect on the unit, so the group is greyed and shows
        // "None" instead of a type that is not in use.
        dlgpage_enable(page, DRIVEDLG_TYPE, 0);
        dlgpage_state(page, DRIVEDLG_TYPE)->index = drive_type_none;
    }
    for (const DriveToggle &t : drive_toggles) {
        // The check boxes name no setting in drive_controls, so their state has to be loaded here;
        // an unreadable setting leaves the box off.
        dlgpage_state(page, t.id)->index = get_int_unit(t.setting, unit, 0) != 0;
    }
}

// The options the checked type has.
static void drive_enable(DlgPage *page)
{
    // The value is the type number, 0 for "None" and also when no button is checked; the tests
    // below then decide for type 0.
    int type = dlgpage_value(page, DRIVEDLG_TYPE, 0);
    dlgpage_enable(page, DRIVEDLG_EXTEND, drive_check_extend_policy(type));
    dlgpage_enable(page, DRIVEDLG_IDLE, drive_check_idle_method(type));
    for (const DriveToggle &t : drive_toggles) {
        dlgpage_enable(page, t.id, t.allowed(type));
    }
}

static void drive_changed(DlgPage *page, int id)
{
    // The ids of the radio groups match no row and fall through, because those controls carry
    // DLG_IMMEDIATE and a setting of their own.
    for (const DriveToggle &t : drive_toggles) {
        if (t.id == id) {
            char name[64];
            // On the page of unit 9 the $4000 box gives "Drive9RAM4000".
            snprintf(name, sizeof name, t.setting, page->desc->param);
            resources_toggle(name, nullptr);
        }
    }
}

// The four pages share the controls and callbacks; the unit in param is what makes them differ.
#define DRIVE_PAGE(title, unit)                                                                                \
    {.title_id = title, .controls = drive_controls, .write_moment = DLG_WRITE_ON_APPLY, .param = unit,         \
     .init = drive_init, .enable = drive_enable, .changed = drive_changed}

static const DlgPageDesc drive_pages[] = {
    DRIVE_PAGE(IDS_DRIVE_8, 8),
    DRIVE_PAGE(IDS_DRIVE_9, 9),
    DRIVE_PAGE(IDS_DRIVE_10, 10),
    DRIVE_PAGE(IDS_DRIVE_11, 11),
};
static const DlgPageDesc *const drive_page_list[] = {&drive_pages[0], &drive_pages[1], &drive_pages[2],
                                                     &drive_pages[3], nullptr};

static const DlgSheetDesc drive_sheet = {
    .title_id = IDS_DRIVE_SETTINGS,
    .pages = drive_page_list,
    .flags = DLG_SHEET_TABS,
    .remembered_page = nullptr,
};

// Hands out the description without opening a window.
const DlgSheetDesc *dlg_drive_sheet(void) { return &drive_sheet; }

int dlg_drive_settings(GtkWidget *window) { return dlgview_run(&drive_sheet, window); }

// --- printer pages

// The three text-device names, shared by all printer pages while the
// peripheral sheet is open.
static std::string text_devices[3];

static const DlgChoice emulation_choices[] = {
    {0, LANGRES_STR(1), nullptr}, {1, IDS_FILE_SYSTEM, nullptr}, {2, IDS_REAL_IEC_DEVICE, nullptr},
    {0, 0, nullptr},
};
static const DlgChoice driver_choices[] = {{0, 0, "ASCII"}, {1, 0, "MPS803"}, {2, 0, "NL10"}, {0, 0, nullptr}};
// Must run parallel to driver_choices: the index of the list picks the name stored, so entry 1,
// shown as "MPS803", is saved as "mps803".
static const char *const driver_names[] = {"ascii", "mps803", "nl10"};
static const DlgChoice output_choices[] = {{0, 0, "Text"}, {1, 0, "Graphics"}, {0, 0, nullptr}};
// Parallel to output_choices in the same way.
static const char *const output_names[] = {"text", "graphics"};
static const DlgChoice text_device_choices[] = {{0, 0, "1"}, {1, 0, "2"}, {2, 0, "3"}, {0, 0, nullptr}};

// The user-port printer's page has no IEC box.
#define PRINTER_CONTROLS                                                                                         \
    {.id = PRINTERDLG_EMULATION, .kind = DLG_LIST, .text_id = IDS_PRINTER_EMULATION, .flags = DLG_INDEX,        \
     .choices = emulation_choices},                                                                              \
    {.id = PRINTERDLG_FORMFEED, .kind = DLG_BUTTON, .text_id = IDS_SEND_FORMFEED},                              \
    {.id = 1, .kind = DLG_GROUP, .text_id = IDS_FILE_SYSTEM_PRINTER},                                           \
    {.id = PRINTERDLG_DRIVER, .kind = DLG_LIST, .text_id = IDS_PRINTER_DRIVER, .flags = DLG_INDEX,              \
     .choices = driver_choices},                                                                                 \
    {.id = PRINTERDLG_OUTPUT, .kind = DLG_LIST, .text_id = IDS_PRINTER_OUTPUT, .flags = DLG_INDEX,              \
     .choices = output_choices},                                                                                 \
    {.id = PRINTERDLG_TEXT_DEVICE, .kind = DLG_LIST, .text_id = IDS_OUTPUT_TO_FILE, .flags = DLG_INDEX,         \
     .choices = text_device_choices},                                                                            \
    {.id = PRINTERDLG_FILE1, .kind = DLG_STRING, .text_id = IDS_OUTPUT_FILE_1_NAME},                            \
    {.id = PRINTERDLG_FILE2, .kind = DLG_STRING, .text_id = IDS_OUTPUT_FILE_2_NAME},                            \
    {.id = PRINTERDLG_FILE3, .kind = DLG_STRING, .text_id = IDS_OUTPUT_FILE_3_NAME},                            \
    {.id = 2, .kind = DLG_GROUP_END},                                                                            \
    {.id = 0, .kind = DLG_END}

static const DlgControl userport_printer_controls[] = {PRINTER_CONTROLS};
// The IEC box exists only on these pages. Code shared with the user-port page has to allow for its
// absence.
static const DlgControl serial_printer_controls[] = {
    {.id = PRINTERDLG_USE_IEC, .kind = DLG_CHECK, .text_id = IDS_USE_IEC_DEVICE},
    PRINTER_CONTROLS,
};

// Position i belongs to text_devices[i] and to the setting "PrinterTextDevice" with number i + 1.
static const int text_device_ids[3] = {PRINTERDLG_FILE1, PRINTERDLG_FILE2, PRINTERDLG_FILE3};

// The base name of a page's printer settings: kind 0 the user-port printer,
// 4 and 5 the serial ones.
static std::string printer_base(const DlgPage *page)
{
    // Kind 4 gives "Printer4", the emulation setting itself; with a suffix it becomes
    // "Printer4Driver", "Printer4Output" or "Printer4TextDevice".
    int kind = page->desc->param;
    return kind == 0 ? std::string("PrinterUserport") : "Printer" + std::to_string(kind);
}

// Tests bit 0 of the machine's bus types. Without it the IEC boxes stay off and the "IECDevice"
// settings are not written.
static int iec_bus(void) { return (machine_bus_types() & 1) != 0; }

// The index of the name among names (compared exactly), or -1.
static int name_index(const char *value, const char *const *names, int count)
{
    // A null value skips the loop. As case counts, a stored "ASCII" does not match "ascii" and
    // gives -1.
    for (int i = 0; value && i < count; i++) {
        if (std::string(value) == names[i]) {
            return i;
        }
    }
    return -1;
}

static void printer_init(DlgPage *page)
{
    std::string base = printer_base(page);
    int kind = page->desc->param;
    int value = 0;
    if (resources_get_int(base.c_str(), &value) == 0) {
        // The list has entries 0 to 2. A stored 3 shows no selection, and printer_write then keeps
        // the stored value.
        dlgpage_state(page, PRINTERDLG_EMULATION)->index = value >= 0 && value < 3 ? value : -1;
    }
    const char *text = nullptr;
    // A failed read leaves text null, which name_index turns into no selection.
    resources_get_string((base + "Driver").c_str(), &text);
    dlgpage_state(page, PRINTERDLG_DRIVER)->index = name_index(text, driver_names, 3);
    text = nullptr;
    resources_get_string((base + "Output").c_str(), &text);
    dlgpage_state(page, PRINTERDLG_OUTPUT)->index = name_index(text, output_names, 2);
    if (resources_get_int((base + "TextDevice").c_str(), &value) == 0) {
        dlgpage_state(page, PRINTERDLG_TEXT_DEVICE)->index = value >= 0 && value < 3 ? value : -1;
    }
    // The state is null on the user-port page, which has no such box.
    if (DlgControlState *iec = dlgpage_state(page, PRINTERDLG_USE_IEC)) {
        iec->index = kind != 0 && iec_bus() && get_int_unit("IECDevice%d", kind, 0) != 0;
    }
    for (int i = 0; i < 3; i++) {
        text = nullptr;
        // an absent name leaves the buffer as it is
        if (resources_get_string_fmt("PrinterTextDevice%d", &text, i + 1) == 0 && text) {
            // Cut to 259 characters, the same limit that printer_changed puts on an edited name.
            text_devices[i] = std::string(text).substr(0, 259);
        }
    }
}

static void printer_enable(DlgPage *page)
{
    int tde = get_int("DriveTrueEmulation", 0);
    int vd = get_int("VirtualDevices", 0);
    int iec = dlgpage_index(page, PRINTERDLG_USE_IEC) > 0;
    // The user-port printer can be set up regardless. A serial one needs either virtual devices
    // without true drive emulation, or its IEC box checked.
    int usable = page->desc->param == 0 || (!tde && vd) || iec;
    dlgpage_enable(page, PRINTERDLG_EMULATION, usable);
    if (!usable) {
        // Has to come before the index is read below: with the choice reset to entry 0, the file
        // system controls are greyed too.
        dlgpage_state(page, PRINTERDLG_EMULATION)->index = 0;
    }
    // Entry 1 is the file system printer, the one emulation that uses the driver, the output and
    // the files.
    int file = dlgpage_index(page, PRINTERDLG_EMULATION) == 1;
    for (int id : {PRINTERDLG_FORMFEED, PRINTERDLG_DRIVER, PRINTERDLG_OUTPUT, PRINTERDLG_TEXT_DEVICE,
                   PRINTERDLG_FILE1, PRINTERDLG_FILE2, PRINTERDLG_FILE3}) {
        dlgpage_enable(page, id, file);
    }
}

// The printer slot of a page: unit 4 slot 0, unit 5 slot 1, the user port 2.
static unsigned int printer_slot(const DlgPage *page)
{
    switch (page->desc->param) {
    case 4:
        return 0;
    case 5:
        return 1;
    default:
        return PRINTER_SLOT_USERPORT;
    }
}

static void printer_changed(DlgPage *page, int id)
{
    if (id == PRINTERDLG_FORMFEED) {
        // Takes effect at the click, not when the sheet is applied.
        services.formfeed(printer_slot(page));
        return;
    }
    // an edit goes to the shared names at once, so the other pages see it
    for (int i = 0; i < 3; i++) {
        if (id == text_device_ids[i]) {
            // Every other control leaves the shared names alone, since its id matches none of the
            // three.
            text_devices[i] = dlgpage_text(page, id).substr(0, 259);
        }
    }
}

// Copies the shared names into the fields when the page comes to the front. Without this, a name
// edited on the "Printer 4" page would still show its old text on "Printer 5".
static void printer_activated(DlgPage *page)
{
    for (int i = 0; i < 3; i++) {
        dlgpage_state(page, text_device_ids[i])->text = text_devices[i];
    }
}

static int printer_write(DlgPage *page)
{
    std::string base = printer_base(page);
    int kind = page->desc->param;
    int emulation = dlgpage_index(page, PRINTERDLG_EMULATION);
    // Here and below, -1 means no selection, and the setting keeps a value the list could not
    // show. The test also keeps -1 from indexing the name tables.
    if (emulation >= 0) {
        resources_set_int(base.c_str(), emulation);
    }
    int driver = dlgpage_index(page, PRINTERDLG_DRIVER);
    if (driver >= 0) {
        resources_set_string((base + "Driver").c_str(), driver_names[driver]);
    }
    int output = dlgpage_index(page, PRINTERDLG_OUTPUT);
    if (output >= 0) {
        resources_set_string((base + "Output").c_str(), output_names[output]);
    }
    int device = dlgpage_index(page, PRINTERDLG_TEXT_DEVICE);
    if (device >= 0) {
        resources_set_int((base + "TextDevice").c_str(), device);
    }
    for (int i = 0; i < 3; i++) {
        // Each printer page writes the three names. They come from text_devices and not from the
        // page's own fields, so a page with older text cannot undo an edit made on another.
        resources_set_string_fmt("PrinterTextDevice%d", text_devices[i].c_str(), i + 1);
    }
    // The user-port printer has no IEC unit, and a machine without the bus keeps its stored
    // setting.
    if (kind != 0 && iec_bus()) {
        resources_set_int_fmt("IECDevice%d", dlgpage_index(page, PRINTERDLG_USE_IEC) > 0, kind);
    }
    return 0;
}

// The kind in param selects the settings' base name and the printer slot; the table decides
// whether the page has the IEC box.
#define PRINTER_PAGE(title, kind, table)                                                                       \
    {.title_id = title, .controls = table, .write_moment = DLG_WRITE_ON_APPLY, .param = kind,                  \
     .init = printer_init, .enable = printer_enable, .changed = printer_changed, .write = printer_write,       \
     .activated = printer_activated}

static const DlgPageDesc userport_printer_page = PRINTER_PAGE(IDS_PRINTER_USERPORT, 0, userport_printer_controls);
static const DlgPageDesc printer4_page = PRINTER_PAGE(IDS_PRINTER_4, 4, serial_printer_controls);
static const DlgPageDesc printer5_page = PRINTER_PAGE(IDS_PRINTER_5, 5, serial_printer_controls);

// --- drive pages of the peripheral sheet

static const DlgChoice kind_choices[] = {
    {0, IDS_DISK_IMAGE, nullptr},
    {1, IDS_DIRECTORY, nullptr},
    {2, IDS_REAL_IEC_DEVICE_BUTTON, nullptr},
    {3, IDS_NONE_BUTTON, nullptr},
    {0, 0, nullptr},
};

// The page reads and writes its settings itself: a failed attach writes
// nothing else.
static const DlgControl fs_controls[] = {
    {.id = FSDLG_USE_IEC, .kind = DLG_CHECK, .text_id = IDS_USE_IEC_DEVICE},
    {.id = FSDLG_KIND, .kind = DLG_RADIO, .flags = DLG_INDEX, .choices = kind_choices},
    {.id = FSDLG_IMAGE, .kind = DLG_STRING},
    {.id = FSDLG_BROWSE_IMAGE, .kind = DLG_BUTTON, .text_id = IDS_BROWSE_IMAGE, .flags = DLG_SAME_ROW},
    {.id = FSDLG_AUTOSTART, .kind = DLG_BUTTON, .text_id = IDS_AUTOSTART},
    {.id = FSDLG_READ_ONLY, .kind = DLG_CHECK, .text_id = IDS_ATTACH_READ_ONLY, .flags = DLG_SAME_ROW},
    {.id = FSDLG_DIR, .kind = DLG_STRING},
    {.id = FSDLG_BROWSE_DIR, .kind = DLG_BUTTON, .text_id = IDS_BROWSE_DIRECTORY, .flags = DLG_SAME_ROW},
    {.id = 1, .kind = DLG_GROUP, .text_id = IDS_OPTIONS},
    {.id = FSDLG_CONVERT_P00, .kind = DLG_CHECK, .text_id = IDS_READ_P00_FILES},
    {.id = FSDLG_SAVE_P00, .kind = DLG_CHECK, .text_id = IDS_WRITE_P00_FILES},
    {.id = FSDLG_HIDE_CBM, .kind = DLG_CHECK, .text_id = IDS_HIDE_NON_P00_FILES},
    {.id = 2, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

// Ties a check box to its numbered setting; fs_init and fs_write walk the table, so a new row is
// loaded and stored by both.
struct FsCheck {
    int id;
    const char *setting;
};

static const FsCheck fs_checks[] = {
    {FSDLG_CONVERT_P00, "FSDevice%dConvertP00"},
    {FSDLG_SAVE_P00, "FSDevice%dSaveP00"},
    {FSDLG_HIDE_CBM, "FSDevice%dHideCBMFiles"},
    {FSDLG_READ_ONLY, "AttachDevice%dReadonly"},
};

static std::string attached_name(int unit)
{
    // A null name, for no image, becomes an empty string; the callers test just for empty.
    const char *name = services.disk_image_name(static_cast<unsigned int>(unit));
    return name ? name : "";
}

static void fs_init(DlgPage *page)
{
    int unit = page->desc->param;
    // The four pages pass 8 to 11; another number would build names of settings for units this
    // sheet does not handle.
    if (unit < 8 || unit > 11) {
        return;
    }
    std::string image = attached_name(unit);
    dlgpage_state(page, FSDLG_IMAGE)->text = image;
    const char *dir = nullptr;
    dlgpage_state(page, FSDLG_DIR)->text =
        resources_get_string_fmt("FSDevice%dDir", &dir, unit) == 0 && dir ? dir : "";
    for (const FsCheck &c : fs_checks) {
        dlgpage_state(page, c.id)->index = get_int_unit(c.setting, unit, 0) != 0;
    }
    int kind;
    // The stored value has no separate number for an image and a directory, as fs_write saves 1
    // for both. An attached image tells them apart: 1 with an empty image name shows the directory
    // button.
    switch (get_int_unit("FileSystemDevice%d", unit, 0)) {
    case 1:
        kind = image.empty() ? FSDLG_KIND_DIR : FSDLG_KIND_IMAGE;
        break;
    case 2:
        kind = FSDLG_KIND_REAL;
        break;
    default:
        kind = FSDLG_KIND_NONE;
        break;
    }
    dlgpage_state(page, FSDLG_KIND)->index = kind;
    // On a machine without the IEC bus the box starts off, whatever the setting says.
    dlgpage_state(page, FSDLG_USE_IEC)->index = iec_bus() && get_int_unit("IECDevice%d", unit, 0) != 0;
}

static void fs_enable(DlgPage *page)
{
    // An image and a directory exclude each other, so at most one of the two groups below is
    // usable. The "real device" and "None" kinds grey both.
    int kind = dlgpage_index(page, FSDLG_KIND);
    for (int id : {FSDLG_IMAGE, FSDLG_BROWSE_IMAGE, FSDLG_AUTOSTART, FSDLG_READ_ONLY}) {
        dlgpage_enable(page, id, kind == FSDLG_KIND_IMAGE);
    }
    for (int id : {FSDLG_DIR, FSDLG_BROWSE_DIR, FSDLG_CONVERT_P00, FSDLG_SAVE_P00, FSDLG_HIDE_CBM}) {
        dlgpage_enable(page, id, kind == FSDLG_KIND_DIR);
    }
    dlgpage_enable(page, FSDLG_USE_IEC, iec_bus());
    // the kind buttons serve the traps, or an IEC unit
    int usable = (get_int("DriveTrueEmulation", 0) == 0 && get_int("VirtualDevices", 0) != 0)
                 || dlgpage_index(page, FSDLG_USE_IEC) > 0;
    // Reads the IEC box, so checking it makes the kind buttons usable even under true drive
    // emulation.
    dlgpage_enable(page, FSDLG_KIND, usable);
    // A real drive can be chosen only while the OpenCBM library is loaded. The entry number is the
    // kind itself, as the choices stand in the order of the kinds.
    dlgpage_enable_entry(page, FSDLG_KIND, FSDLG_KIND_REAL, services.opencbm_loaded());
}

static void fs_changed(DlgPage *page, int id)
{
    switch (id) {
    case FSDLG_BROWSE_IMAGE:
    case FSDLG_AUTOSTART: {
        int title = id == FSDLG_AUTOSTART ? static_cast<int>(IDS_AUTOSTART_DISK_IMAGE)
                                          : static_cast<int>(TEXT_ATTACH_DISK_IMAGE);
        std::string path = filesel_choose(dlgview_active_dialog(), translate_text(title),
                                          FILESEL_FILTER_ALL | FILESEL_FILTER_DISK | FILESEL_FILTER_ZIP,
                                          FILESEL_MODE_OPEN, FILESEL_STYLE_DISK);
        // Cancel gives an empty path, and the name in the field stays.
        if (path.empty()) {
            return;
        }
        // Set before the autostart, so the field keeps the chosen image even if starting it fails.
        // Browsing alone attaches nothing; that waits for fs_write.
        dlgpage_state(page, FSDLG_IMAGE)->text = path;
        if (id == FSDLG_AUTOSTART && services.autostart(path.c_str(), "*", 0, 0) < 0) {
            ui_show_error("%s", translate_text(IDS_CANNOT_AUTOSTART_FILE));
        }
        return;
    }
    case FSDLG_BROWSE_DIR: {
        std::string path = services.choose_folder(dlgview_active_dialog(), translate_text(IDS_SELECT_FS_DIRECTORY));
        if (!path.empty()) {
            dlgpage_state(page, FSDLG_DIR)->text = path;
        }
        return;
    }
    default:
        return;
    }
}

static int fs_write(DlgPage *page)
{
    int unit = page->desc->param;
    if (unit < 8 || unit > 11) {
        return 0;
    }
    int kind = dlgpage_index(page, FSDLG_KIND);
    if (kind == FSDLG_KIND_IMAGE) {
        // the name as a 260-byte buffer held it
        std::string name = dlgpage_text(page, FSDLG_IMAGE).substr(0, 259);
        // The attach comes before the settings are touched. On failure the 1 returned skips the
        // rest, so unit and settings stay as they were.
        if (services.attach_disk(unit, name.c_str()) < 0) {
            ui_show_error("%s", translate_text(IDS_CANNOT_ATTACH_FILE));
            return 1;
        }
    } else if (kind == FSDLG_KIND_DIR && !attached_name(unit).empty()) {
        // Without the detach, fs_init would find the old image the next time and show the image
        // button instead of the directory.
        services.detach_disk(unit);
    }
    if (iec_bus()) {
        resources_set_int_fmt("IECDevice%d", dlgpage_index(page, FSDLG_USE_IEC) > 0, unit);
    }
    // Reduces four kinds to three stored values: a real device gives 2, an image or a directory 1,
    // "None" or no selection 0.
    int fs = kind == FSDLG_KIND_REAL ? 2 : kind == FSDLG_KIND_IMAGE || kind == FSDLG_KIND_DIR ? 1 : 0;
    resources_set_int_fmt("FileSystemDevice%d", fs, unit);
    for (const FsCheck &c : fs_checks) {
        // Written for each kind, so boxes greyed for the chosen one are stored as well.
        resources_set_int_fmt(c.setting, dlgpage_index(page, c.id) > 0, unit);
    }
    resources_set_string_fmt("FSDevice%dDir", dlgpage_text(page, FSDLG_DIR).substr(0, 259).c_str(), unit);
    return 0;
}

// As with the drive pages, the unit in param is all that differs between the four.
#define FS_PAGE(title, unit)                                                                                   \
    {.title_id = title, .controls = fs_controls, .write_moment = DLG_WRITE_ON_APPLY, .param = unit,            \
     .init = fs_init, .enable = fs_enable, .changed = fs_changed, .write = fs_write}

static const DlgPageDesc fs_pages[] = {
    FS_PAGE(IDS_DRIVE_8, 8),
    FS_PAGE(IDS_DRIVE_9, 9),
    FS_PAGE(IDS_DRIVE_10, 10),
    FS_PAGE(IDS_DRIVE_11, 11),
};

// --- sheets and commands

static int userport_printer = -1; // -1 not looked up yet

// Makes the next dlg_peripheral_settings ask again whether the user-port printer's setting is
// registered.
void dlg_peripheral_forget_userport(void) { userport_printer = -1; }

// Rebuilt at each run. Eight places are just enough: three printer pages, four drive pages and the
// closing null.
static const DlgPageDesc *peripheral_page_list[8];
static int peripheral_start_page;
static const DlgSheetDesc peripheral_sheet = {
    .title_id = IDS_PERIPHERAL_SETTINGS,
    .pages = peripheral_page_list,
    .flags = DLG_SHEET_TABS,
    .remembered_page = &peripheral_start_page,
};

int dlg_peripheral_settings(GtkWidget *window)
{
    // printer_init leaves the entry of an absent setting untouched, so a name from an earlier run
    // would otherwise reappear.
    for (std::string &name : text_devices) {
        name.clear();
    }
    // Asked once and remembered, because the lookup re-applies the setting and does not merely
    // read it.
    if (userport_printer < 0) {
        // a setting that re-applies is registered
        userport_printer = resources_reapply("PrinterUserport") >= 0 ? 1 : 0;
    }
    int n = 0;
    if (userport_printer) {
        peripheral_page_list[n++] = &userport_printer_page;
    }
    peripheral_page_list[n++] = &printer4_page;
    peripheral_page_list[n++] = &printer5_page;
    // the sheet opens on "Drive 8"
    peripheral_start_page = n;
    for (const DlgPageDesc &page : fs_pages) {
        peripheral_page_list[n++] = &page;
    }
    // The list is static and may be shorter than last time, so the end has to be set anew.
    peripheral_page_list[n] = nullptr;
    int result = dlgview_run(&peripheral_sheet, window);
    // Runs after the sheet has closed, when no page needs the names any more; shrink_to_fit asks
    // for their memory back too.
    for (std::string &name : text_devices) {
        name.clear();
        name.shrink_to_fit();
    }
    return result;
}

void dlg_peripheral_command(GtkWidget *window, int command)
{
    switch (command) {
    case 177:
        dlg_peripheral_settings(window);
        break;
    // The two accelerators send a formfeed without opening the sheet: 268 goes to slot 0, the
    // printer at unit 4, and 269 to slot 1, unit 5. Other commands are ignored.
    case UI_ACCEL + 268:
        services.formfeed(0);
        break;
    case UI_ACCEL + 269:
        services.formfeed(1);
        break;
    default:
        break;
    }
}
