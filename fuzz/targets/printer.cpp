/*
 * Printer command streams into the three drivers: the first byte picks the
 * driver (bits 0-5 modulo 3: "ascii", "mps803", "nl10"), a form feed at the
 * end (bit 6) and the secondary address (bit 7: 7, else 0), the rest goes
 * to printer 4 byte by byte. A counting output takes
 * what the driver sends and checks that every dot row is as long as the
 * driver's line; feeding stops once the output has had about 1 MiB.
 */
#include <cstdlib>

#include "core/resources.h"
#include "expansion/printer.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-printer.h"
#include "fuzz/fuzz.h"

namespace {

// Each dot row the NL-10's paper moves costs a pass over the head's whole
// band (145 rows of 2432 dots): about 400 rows of either driver, the MPS-803's
// 300 lines; a page end comes from form feeds, vertical tabs and skips.
constexpr size_t OUTPUT_BUDGET = 1024u * 1024;

const char *const drivers[3] = {"ascii", "mps803", "nl10"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register(); // the settings and the system-file search path
    printer_init();
    fuzz::printer_sink_register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    int driver = (data[0] & 0x3f) % 3;
    unsigned int secondary = (data[0] & 0x80) ? 7 : 0;
    if (resources_set_string("Printer4Driver", drivers[driver]) < 0) {
        abort();
    }
    // every input starts from a printer just switched on
    fuzz::printer_fresh(0, driver != 0);
    printer_driver_open(0, secondary);
    for (size_t i = 1; i < size && fuzz::printer_output_bytes(0) < OUTPUT_BUDGET; i++) {
        printer_driver_putc(0, secondary, data[i]);
        fuzz::printer_check_bounds(0);
    }
    if (data[0] & 0x40) {
        printer_driver_formfeed(0); // the rest of the page, the NL-10's whole band
    }
    printer_driver_close(0, secondary);
    return 0;
}
