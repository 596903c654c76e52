/*
 * The serial printers: units 4 and 5 of the serial device table, reached by
 * the KERNAL serial traps and by the line-level IEC devices alike. A print
 * job is one open and one close of the slot's driver; a byte sent to a
 * printer not opened opens it first.
 */
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/printer/printer-internal.h"
#include "serial/serial.h"

namespace {

constexpr unsigned int SERIAL_PRINTERS = 2;

int printer_setting[SERIAL_PRINTERS];
bool printer_open[SERIAL_PRINTERS];
LogChannel interface_log = LOG_CHANNEL_NONE;

unsigned int unit_of(unsigned int index) { return index + 4; }

int open_printer(unsigned int index, unsigned int secondary)
{
    if (printer_open[index]) {
        log_error(interface_log, "Open printer #%i while still open - ignoring.", unit_of(index));
        return 0;
    }
    if (printer_driver_open(index, secondary) < 0) {
        log_error(interface_log, "Couldn't open device #%i.", unit_of(index));
        return -1;
    }
    printer_open[index] = true;
    return 0;
}

int put_byte(unsigned int index, uint8_t byte, unsigned int secondary)
{
    if (!printer_open[index]) {
        log_message(interface_log, "Auto-opening printer #%i.", unit_of(index));
        if (open_printer(index, secondary) < 0) {
            return -1;
        }
    }
    return printer_driver_putc(index, secondary, byte);
}

int close_printer(unsigned int index, unsigned int secondary)
{
    if (!printer_open[index]) {
        log_error(interface_log, "Close printer #%i while being closed - ignoring.", unit_of(index));
        return 0;
    }
    printer_driver_close(index, secondary);
    printer_open[index] = false;
    return 0;
}

void flush_printer(unsigned int index, unsigned int secondary)
{
    if (!printer_open[index]) {
        log_error(interface_log, "Flush printer #%i while being closed - ignoring.", unit_of(index));
        return;
    }
    printer_driver_flush(index, secondary);
}

// LISTEN and UNLISTEN: what the job sent so far goes out to the output, so
// that it is there when the job ends and not only at exit.
void transfer_done(unsigned int index, unsigned int secondary)
{
    if (printer_open[index]) {
        printer_driver_flush(index, secondary);
    }
}

// The device table's handlers, one set per unit.
template <unsigned int index> int table_open(Vdrive *, const uint8_t *, unsigned int, unsigned int secondary)
{
    return open_printer(index, secondary);
}
template <unsigned int index> int table_put(Vdrive *, uint8_t byte, unsigned int secondary)
{
    return put_byte(index, byte, secondary);
}
template <unsigned int index> int table_get(Vdrive *, uint8_t *, unsigned int) { return SERIAL_ST_NOT_PRESENT; }
template <unsigned int index> int table_close(Vdrive *, unsigned int secondary)
{
    return close_printer(index, secondary);
}
template <unsigned int index> void table_flush(Vdrive *, unsigned int secondary)
{
    flush_printer(index, secondary);
}
template <unsigned int index> void table_listen(Vdrive *, unsigned int secondary)
{
    transfer_done(index, secondary);
}

int set_printer(int value, void *param)
{
    auto index = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(param));
    if (index >= SERIAL_PRINTERS || value < 0 || value > 2) {
        return -1;
    }
    int old = printer_setting[index];
    if (old == 1 && value != 1 && printer_serial_detach(index) < 0) {
        return -1;
    }
    if (value == 1 && old != 1 && printer_serial_attach(index) < 0) {
        return -1;
    }
    printer_setting[index] = value;
    return 0;
}

const ResourceIntDecl serial_settings[] = {
    {"Printer4", 0, RES_EVENT_STRICT, 0, &printer_setting[0], set_printer, reinterpret_cast<void *>(0)},
    {"Printer5", 0, RES_EVENT_STRICT, 0, &printer_setting[1], set_printer, reinterpret_cast<void *>(1)},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const CmdlineOption serial_options[] = {
    {"-device4", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer4", 0, TEXT_DEVICE_TYPE_PARAM,
     TEXT_PRINTER_SET_DEVICE_TYPE_4},
    {"-device5", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer5", 0, TEXT_DEVICE_TYPE_PARAM,
     TEXT_PRINTER_SET_DEVICE_TYPE_5},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

} // namespace

int printer_serial_resources_init(void) { return resources_register_int(serial_settings); }

int printer_serial_cmdline_options_init(void) { return cmdline_register_options(serial_options); }

void printer_serial_init(void) { interface_log = log_open("Serial Interface"); }

int printer_serial_attach(unsigned int index)
{
    int result = -1;
    if (index < SERIAL_PRINTERS) {
        printer_open[index] = false;
        if (index == 0) {
            result = serial_device_attach(4, "Printer #4 device", table_get<0>, table_put<0>, table_open<0>,
                                          table_close<0>, table_flush<0>, table_listen<0>);
        } else {
            result = serial_device_attach(5, "Printer #5 device", table_get<1>, table_put<1>, table_open<1>,
                                          table_close<1>, table_flush<1>, table_listen<1>);
        }
    }
    if (result != 0) {
        log_error(interface_log, "Cannot attach serial printer #%i.", static_cast<int>(index) + 4);
        return -1;
    }
    return 0;
}

int printer_serial_detach(unsigned int index)
{
    if (index >= SERIAL_PRINTERS) {
        return -1;
    }
    if (printer_open[index]) {
        flush_printer(index, 0);
        close_printer(index, 0);
    }
    serial_device_detach(static_cast<int>(unit_of(index)));
    return 0;
}

int printer_serial_attach_enabled(void)
{
    for (unsigned int index = 0; index < SERIAL_PRINTERS; index++) {
        if (printer_setting[index] != 0 && printer_serial_attach(index) < 0) {
            return -1;
        }
    }
    return 0;
}
