/*
 * Counts what each printer slot sends and, for drivers that print dot rows, aborts on a stray byte
 * or a row of the wrong length. printer_sink_register has to run before a driver's output can
 * reach the sink. printer_fresh then resets one slot and chooses its check, and after the driver
 * has run the byte count and the bounds are asked for per slot.
 */
#include "fuzz/fuzz-printer.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/resources.h"
#include "expansion/printer.h"
#include "expansion/printer/printer-mps803.h"
#include "expansion/printer/printer-nl10.h"

namespace fuzz {

namespace {

struct Sink {
    size_t bytes;
    size_t row_length;
    unsigned int line_width;
    bool dot_rows;
};

Sink sinks[PRINTER_SLOTS];

int sink_open(unsigned int slot, PrinterOutputParams *params)
{
    // Rows are measured against the width of the latest open. Null params give 0, and with dot
    // rows on, only empty rows pass then.
    sinks[slot].line_width = params ? params->width : 0;
    return 0;
}
int sink_close(unsigned int slot)
{
    (void)slot;
    return 0;
}
// Every dot of every row passes here; the check is the harness's own, so
// the sanitizers leave it out (the slot is checked by the output layer).
#if defined(__clang__)
__attribute__((no_sanitize("address", "undefined")))
#endif
int sink_putc(unsigned int slot, uint8_t byte)
{
    Sink &s = sinks[slot];
    s.bytes++;
    if (!s.dot_rows) {
        return 0;
    }
    if (byte == 10) {
        // an empty line end or a whole row of the paper's width
        if (s.row_length != 0 && s.row_length != s.line_width) {
            abort();
        }
        s.row_length = 0;
    } else {
        if (byte != '*' && byte != ' ') {
            abort();
        }
        s.row_length++;
    }
    return 0;
}
int sink_getc(unsigned int slot, uint8_t *byte)
{
    (void)slot;
    (void)byte;
    return -1;
}
int sink_flush(unsigned int slot)
{
    (void)slot;
    return 0;
}

const PrinterOutput sink = {
    .name = "sink", .open = sink_open, .close = sink_close, .putc = sink_putc, .getc = sink_getc, .flush = sink_flush};

} // namespace

void printer_sink_register(void)
{
    static bool registered;
    if (!registered) {
        printer_output_register(&sink);
        registered = true;
    }
    for (const char *name : {"Printer4Output", "Printer5Output", "PrinterUserportOutput"}) {
        if (resources_set_string(name, "sink") < 0) {
            abort();
        }
    }
}

void printer_fresh(unsigned int slot, bool dot_rows)
{
    *drv_mps803_state(slot) = Mps803State{};
    Nl10State *nl10 = drv_nl10_state(slot);
    nl10->command_count = 0;
    nl10->half = 0;
    nl10->country = 0;
    nl10->phase = 0;
    nl10->rows_sent = 0;
    nl10->output_open = false;
    drv_nl10_reset(slot);
    // Cleared after the driver's reset, so bytes that reset might send are not counted; line_width
    // stays 0 until the next open.
    sinks[slot] = Sink{};
    sinks[slot].dot_rows = dot_rows;
}

size_t printer_output_bytes(unsigned int slot) { return sinks[slot].bytes; }

void printer_check_bounds(unsigned int slot)
{
    // A position equal to MPS803_COLUMNS passes, and so do equal margins.
    const Nl10State *nl10 = drv_nl10_state(slot);
    if (nl10->head < 0 || nl10->margin_left > nl10->margin_right || nl10->country > 7
        || drv_mps803_state(slot)->position > MPS803_COLUMNS) {
        abort();
    }
}

} // namespace fuzz
