/*
 * The printer core: the lists of drivers and outputs, the three slots with
 * the driver and output their settings chose, and the dispatch between the
 * interfaces, the drivers and the outputs.
 *
 * --- registry
 * --- settings and options
 * --- dispatch
 * --- life cycle
 */
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/printer.h"
#include "expansion/printer/printer-internal.h"
#include "machine/c128.h"

namespace {

// Keeps the registered drivers and outputs in two linked lists and lets the settings pick one of
// each for a slot by name. Selecting copies the whole function table into the slot, and the
// dispatch functions call through that copy, returning -1 when the slot is out of range or the
// entry is null. Registration therefore has to come before selection, while dispatch no longer
// needs the lists. The life-cycle functions at the end fix the order in which modules register,
// start and stop.
struct DriverNode {
    PrinterDriver driver;
    DriverNode *next;
};

struct OutputNode {
    PrinterOutput output;
    OutputNode *next;
};

DriverNode *driver_list;
OutputNode *output_list;

// Each slot holds copies, so the lists can go without touching the slots.
PrinterDriver slot_driver[PRINTER_SLOTS];
// Zeroed at program start, so a slot with nothing selected yet has null entries and its dispatch
// calls return -1.
PrinterOutput slot_output[PRINTER_SLOTS];
// The selected names, owned here: str_set replaces them and printer_resources_shutdown frees them.
char *driver_setting[PRINTER_SLOTS];
char *output_setting[PRINTER_SLOTS];

LogChannel driver_select_log = LOG_CHANNEL_NONE;

// The slot number itself travels in the pointer value, so there is no storage to own and the
// result must not be dereferenced; slot_param(2) comes back from param_slot as 2.
void *slot_param(unsigned int slot) { return reinterpret_cast<void *>(static_cast<uintptr_t>(slot)); }
unsigned int param_slot(void *param) { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(param)); }

} // namespace

// --- registry

void printer_driver_register(const PrinterDriver *driver)
{
    // The zeroed node has a null next, which is what ends the list once it is linked in.
    auto *node = static_cast<DriverNode *>(mem_alloc_zeroed(1, sizeof(DriverNode)));
    node->driver = *driver;
    // Walks the links rather than the nodes, so an empty list needs no special case: tail then
    // still points at driver_list itself.
    DriverNode **tail = &driver_list;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = node;
}

// Appends a copy as for drivers. Searches run from the head, so of two outputs with the same name
// the one registered first is found.
void printer_output_register(const PrinterOutput *output)
{
    auto *node = static_cast<OutputNode *>(mem_alloc_zeroed(1, sizeof(OutputNode)));
    node->output = *output;
    OutputNode **tail = &output_list;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = node;
}

// Setter of the driver settings, with the slot in param. An unknown or null name returns -1 and
// leaves both the stored name and the slot's driver as they were.
int printer_driver_select(const char *name, void *param)
{
    unsigned int slot = param_slot(param);
    if (name == nullptr || slot >= PRINTER_SLOTS) {
        return -1;
    }
    for (DriverNode *node = driver_list; node; node = node->next) {
        if (strcmp(node->driver.name, name) == 0) {
            str_set(&driver_setting[slot], name);
            slot_driver[slot] = node->driver;
            return 0;
        }
    }
    return -1;
}

int printer_output_select(const char *name, void *param)
{
    unsigned int slot = param_slot(param);
    if (name == nullptr || slot >= PRINTER_SLOTS) {
        return -1;
    }
    for (OutputNode *node = output_list; node; node = node->next) {
        if (strcmp(node->output.name, name) == 0) {
            // Name and function table change together and only on a match, so the setting tells
            // which output the slot really uses.
            str_set(&output_setting[slot], name);
            slot_output[slot] = node->output;
            return 0;
        }
    }
    return -1;
}

static void free_lists(void)
{
    while (driver_list) {
        // The link is read before its node is freed. Both heads end up null, so a further call
        // does nothing.
        DriverNode *next = driver_list->next;
        mem_free(driver_list);
        driver_list = next;
    }
    while (output_list) {
        OutputNode *next = output_list->next;
        mem_free(output_list);
        output_list = next;
    }
}

// --- settings and options

static const ResourceStringDecl driver_settings[] = {
    {"Printer4Driver", "ascii", RES_EVENT_NONE, nullptr, &driver_setting[0], printer_driver_select, slot_param(0)},
    {"Printer5Driver", "ascii", RES_EVENT_NONE, nullptr, &driver_setting[1], printer_driver_select, slot_param(1)},
    {"PrinterUserportDriver", "ascii", RES_EVENT_NONE, nullptr, &driver_setting[2], printer_driver_select,
     slot_param(2)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// The default "text" has to be in output_list before it can be selected, hence the order in
// printer_resources_init.
static const ResourceStringDecl output_settings[] = {
    {"Printer4Output", "text", RES_EVENT_NONE, nullptr, &output_setting[0], printer_output_select, slot_param(0)},
    {"Printer5Output", "text", RES_EVENT_NONE, nullptr, &output_setting[1], printer_output_select, slot_param(1)},
    {"PrinterUserportOutput", "text", RES_EVENT_NONE, nullptr, &output_setting[2], printer_output_select,
     slot_param(2)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const CmdlineOption output_options[] = {
    {"-pr4output", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer4Output", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_OUTPUT_4},
    {"-pr5output", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer5Output", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_OUTPUT_5},
    {"-pruseroutput", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportOutput", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_OUTPUT_USERPORT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

static const CmdlineOption driver_options[] = {
    {"-pr4drv", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer4Driver", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_DRIVER_4},
    {"-pr5drv", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer5Driver", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_DRIVER_5},
    {"-pruserdrv", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportDriver", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_DRIVER_USERPORT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// --- dispatch

int printer_driver_open(unsigned int slot, unsigned int secondary)
{
    // The range test comes first, as it guards the array access after it.
    if (slot >= PRINTER_SLOTS || slot_driver[slot].open == nullptr) {
        return -1;
    }
    return slot_driver[slot].open(slot, secondary);
}

int printer_driver_close(unsigned int slot, unsigned int secondary)
{
    if (slot >= PRINTER_SLOTS || slot_driver[slot].close == nullptr) {
        return -1;
    }
    return slot_driver[slot].close(slot, secondary);
}

int printer_driver_putc(unsigned int slot, unsigned int secondary, uint8_t byte)
{
    if (slot >= PRINTER_SLOTS || slot_driver[slot].putc == nullptr) {
        return -1;
    }
    // The secondary address goes through unchanged; the user port passes 4.
    return slot_driver[slot].putc(slot, secondary, byte);
}

int printer_driver_flush(unsigned int slot, unsigned int secondary)
{
    if (slot >= PRINTER_SLOTS || slot_driver[slot].flush == nullptr) {
        return -1;
    }
    return slot_driver[slot].flush(slot, secondary);
}

int printer_driver_formfeed(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_driver[slot].formfeed == nullptr) {
        return -1;
    }
    return slot_driver[slot].formfeed(slot);
}

// The graphics output keeps the palette pointer from params and reads it while converting rows, so
// the palette must live as long as the output is open. The other fields are copied during the
// call.
int printer_output_open(unsigned int slot, PrinterOutputParams *params)
{
    if (slot >= PRINTER_SLOTS || slot_output[slot].open == nullptr) {
        return -1;
    }
    return slot_output[slot].open(slot, params);
}

// Closing can still write: the graphics output fills an open page with blank rows, and the text
// output writes the blank rows it held back.
int printer_output_close(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_output[slot].close == nullptr) {
        return -1;
    }
    return slot_output[slot].close(slot);
}

int printer_output_putc(unsigned int slot, uint8_t byte)
{
    if (slot >= PRINTER_SLOTS || slot_output[slot].putc == nullptr) {
        return -1;
    }
    return slot_output[slot].putc(slot, byte);
}

// A result of 0 does not mean that a byte was stored: the graphics output returns 0 and leaves
// *byte alone, while the text output returns -1 at end of file.
int printer_output_getc(unsigned int slot, uint8_t *byte)
{
    if (slot >= PRINTER_SLOTS || slot_output[slot].getc == nullptr) {
        return -1;
    }
    return slot_output[slot].getc(slot, byte);
}

int printer_output_flush(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_output[slot].flush == nullptr) {
        return -1;
    }
    return slot_output[slot].flush(slot);
}

// Goes to the driver, not straight to the output, so the output sees only what the driver sends
// for it.
int printer_formfeed(unsigned int slot) { return printer_driver_formfeed(slot); }

// --- life cycle

int printer_resources_init(void)
{
    free_lists(); // a registration again after a run without shutdown starts afresh
    output_graphics_register();
    // Registers the text output along with its device settings, so both outputs are listed before
    // the output settings follow.
    if (output_text_resources_init() < 0) {
        return -1;
    }
    if (resources_register_string(output_settings) < 0) {
        return -1;
    }
    // The drivers must be listed before driver_settings is registered, as its default "ascii" is
    // looked up by name.
    drv_ascii_register();
    drv_mps803_register();
    drv_nl10_register();
    if (resources_register_string(driver_settings) < 0) {
        return -1;
    }
    return machine_printer_resources_register();
}

// Frees the names only. The function tables in the slots stay, so dispatch keeps working after
// this.
void printer_resources_shutdown(void)
{
    output_text_resources_shutdown();
    for (int slot = 0; slot < PRINTER_SLOTS; slot++) {
        mem_free(driver_setting[slot]);
        // Cleared so that a later selection or a second shutdown does not meet a freed pointer.
        driver_setting[slot] = nullptr;
        mem_free(output_setting[slot]);
        output_setting[slot] = nullptr;
    }
}

int printer_cmdline_options_init(void)
{
    // Stops at the first failure, leaving the option tables after it unregistered.
    if (output_text_cmdline_options_init() < 0 || cmdline_register_options(output_options) < 0
        || cmdline_register_options(driver_options) < 0) {
        return -1;
    }
    return machine_printer_cmdline_options_register();
}

void printer_init(void)
{
    // Frees and zeroes the page state, so it has to run before any output is opened; a page open
    // at this point would be lost.
    output_graphics_init();
    drv_ascii_init();
    drv_mps803_init();
    drv_nl10_init();
    driver_select_log = log_open("Driver Select");
    machine_printer_init();
}

void printer_reset(void) { drv_nl10_reset_all(); }

void printer_shutdown(void)
{
    drv_mps803_shutdown();
    drv_nl10_shutdown();
    // the serial printers still open finish their jobs before the files go
    machine_printer_serial_shutdown();
    // Completes and closes pages still open, so the drivers must have sent their last rows by now.
    output_graphics_shutdown();
    // Closes the files without writing held-back blank rows; those are written only when a slot's
    // output is closed, which has to happen earlier.
    output_text_shutdown();
    free_lists();
}
