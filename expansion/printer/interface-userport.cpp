/*
 * The user-port printer (slot 2): the data lines are CIA2 port B, the
 * strobe is PA2, and each printed byte answers on the FLAG input through the
 * machine's busy callback. The driver stays open while the printer is on.
 */
#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/printer/printer-internal.h"

namespace {

// Holds the last data byte and strobe level written to the port, and hands the byte to the slot's
// driver when the strobe falls. The setting opens and closes that driver, and the strobe path
// tests the same flag, so nothing is printed while it is off. The byte is read at the falling
// edge, so data has to be written before the strobe goes low.
constexpr unsigned int USERPORT_SECONDARY = 4;

int enabled;
uint8_t data;
int strobe;
void (*busy_callback)(int value);

int set_enabled(int value, void *param)
{
    (void)param;
    // Any nonzero value counts as on and is stored as 1.
    int on = value != 0;
    if (on && !enabled) {
        // The flag rises only after a successful open, so after a failed one a later 1 tries
        // again.
        if (printer_driver_open(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY) >= 0) {
            enabled = 1;
        }
    } else if (!on && enabled) {
        printer_driver_close(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY);
        enabled = 0;
    }
    return 0;
}

const ResourceIntDecl userport_settings[] = {
    {"PrinterUserport", 0, RES_EVENT_STRICT, 0, &enabled, set_enabled, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const CmdlineOption userport_options[] = {
    {"-pruser", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", resource_value_int(1), 0,
     TEXT_PRINTER_USERPORT_ENABLE},
    {"+pruser", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", resource_value_int(0), 0,
     TEXT_PRINTER_USERPORT_DISABLE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

} // namespace

int printer_userport_resources_init(void) { return resources_register_int(userport_settings); }

int printer_userport_cmdline_options_init(void) { return cmdline_register_options(userport_options); }

void printer_userport_set_busy_callback(void (*callback)(int value)) { busy_callback = callback; }

void printer_userport_write_data(uint8_t value) { data = value; }

void printer_userport_write_strobe(int line)
{
    // Levels 1, 0, 0 print one byte: the second 0 is no edge.
    if (enabled && strobe != 0 && line == 0) {
        printer_driver_putc(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY, data);
        if (busy_callback) {
            busy_callback(1);
            busy_callback(0);
        }
    }
    // Recorded even while the printer is off, so the first edge after enabling is judged against
    // the real line level.
    strobe = line;
}

uint8_t printer_userport_data(void) { return data; }

int printer_userport_strobe(void) { return strobe; }
