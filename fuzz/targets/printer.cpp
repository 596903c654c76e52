/*
 * Printer command streams into the three drivers: the first byte picks the
 * driver ("ascii", "mps803", "nl10") and the secondary address (bit 7: 7,
 * else 0), the rest goes to printer 4 byte by byte. A counting output takes
 * what the driver sends and checks that every dot row is as long as the
 * driver's line; feeding stops once the output has had about 1 MiB.
 */
#include <cstdlib>

#include "core/resources.h"
#include "expansion/printer.h"
#include "expansion/printer/printer-mps803.h"
#include "expansion/printer/printer-nl10.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"

namespace {

// Each dot row the NL-10's paper moves costs a pass over the head's whole
// band (145 rows of 2432 dots): about 400 rows of either driver, the MPS-803's
// 300 lines; a page end comes from form feeds, vertical tabs and skips.
constexpr size_t OUTPUT_BUDGET = 1024u * 1024;

size_t output_bytes;
size_t row_length;
unsigned int line_width;
bool dot_rows; // the driver sends rows of '*' and blanks

int sink_open(unsigned int slot, PrinterOutputParams *params)
{
    (void)slot;
    line_width = params ? params->width : 0;
    return 0;
}
int sink_close(unsigned int slot)
{
    (void)slot;
    return 0;
}
int sink_putc(unsigned int slot, uint8_t byte)
{
    (void)slot;
    output_bytes++;
    if (!dot_rows) {
        return 0;
    }
    if (byte == 10) {
        // an empty line end or a whole row of the paper's width
        if (row_length != 0 && row_length != line_width) {
            abort();
        }
        row_length = 0;
    } else {
        if (byte != '*' && byte != ' ') {
            abort();
        }
        row_length++;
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

const char *const drivers[3] = {"ascii", "mps803", "nl10"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register(); // the settings and the system-file search path
    printer_init();
    printer_output_register(&sink);
    if (resources_set_string("Printer4Output", "sink") < 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    int driver = (data[0] & 0x7f) % 3;
    unsigned int secondary = (data[0] & 0x80) ? 7 : 0;
    if (resources_set_string("Printer4Driver", drivers[driver]) < 0) {
        abort();
    }
    // every input starts from a printer just switched on
    *drv_mps803_state(0) = Mps803State{};
    Nl10State *nl10 = drv_nl10_state(0);
    nl10->command_count = 0;
    nl10->half = 0;
    nl10->country = 0;
    nl10->phase = 0;
    nl10->rows_sent = 0;
    nl10->output_open = false;
    drv_nl10_reset(0);
    output_bytes = 0;
    row_length = 0;
    dot_rows = driver != 0;
    printer_driver_open(0, secondary);
    for (size_t i = 1; i < size && output_bytes < OUTPUT_BUDGET; i++) {
        printer_driver_putc(0, secondary, data[i]);
        if (nl10->head < 0 || nl10->margin_left > nl10->margin_right || nl10->country > 7
            || drv_mps803_state(0)->position > MPS803_COLUMNS) {
            abort();
        }
    }
    printer_driver_formfeed(0);
    printer_driver_close(0, secondary);
    return 0;
}
