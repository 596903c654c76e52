/*
 * The "ascii" printer driver: every byte goes to the output as it is, and
 * a carriage return gets a line feed after it.
 */
#include "core/log.h"
#include "expansion/printer/printer-internal.h"

namespace {

LogChannel ascii_log = LOG_CHANNEL_NONE;

// per slot: a job holds the output open
bool output_open[PRINTER_SLOTS];

int ascii_open(unsigned int slot, unsigned int secondary)
{
    (void)secondary;
    PrinterOutputParams params = {480, 594, 100, 100, nullptr};
    int result = printer_output_open(slot, &params);
    if (slot < PRINTER_SLOTS) {
        output_open[slot] = result >= 0;
    }
    return result;
}

int ascii_close(unsigned int slot, unsigned int secondary)
{
    (void)secondary;
    if (slot < PRINTER_SLOTS) {
        output_open[slot] = false;
    }
    return printer_output_close(slot);
}

int ascii_putc(unsigned int slot, unsigned int secondary, uint8_t byte)
{
    (void)secondary;
    if (printer_output_putc(slot, byte) < 0) {
        return -1;
    }
    if (byte == 13) {
        return printer_output_putc(slot, 10);
    }
    return 0;
}

int ascii_getc(unsigned int slot, unsigned int secondary, uint8_t *byte)
{
    (void)secondary;
    return printer_output_getc(slot, byte);
}

int ascii_flush(unsigned int slot, unsigned int secondary)
{
    (void)secondary;
    return printer_output_flush(slot);
}

// A form feed byte (12) to the output, as the printer's FF code moves the
// paper; an output not open for a job is opened for it and closed again.
int ascii_formfeed(unsigned int slot)
{
    if (slot < PRINTER_SLOTS && output_open[slot]) {
        // a failed write leaves the job's output as it is
        return printer_output_putc(slot, 12) == 0 ? printer_output_flush(slot) : -1;
    }
    if (ascii_open(slot, 0) < 0) {
        return -1;
    }
    int result = printer_output_putc(slot, 12);
    ascii_close(slot, 0);
    return result;
}

const PrinterDriver ascii_driver = {
    .name = "ascii",
    .open = ascii_open,
    .close = ascii_close,
    .putc = ascii_putc,
    .getc = ascii_getc,
    .flush = ascii_flush,
    .formfeed = ascii_formfeed,
};

} // namespace

void drv_ascii_register(void) { printer_driver_register(&ascii_driver); }

int drv_ascii_init(void)
{
    ascii_log = log_open("Drv-Ascii");
    return 0;
}
