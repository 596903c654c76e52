/*
 * The printer interfaces feeding each driver: serial units 4 and 5 through
 * the bus's device table, and the user-port printer through CIA 2 (data on
 * port B, the strobe on PA2, the busy answer on FLAG), in the whole machine.
 * Byte 0: bits 0-1 the interface (0 unit 4, 1 unit 5, 2 and 3 the user
 * port), bits 2-3 the driver ("ascii", "mps803", "nl10"; 3 is "nl10" too).
 *
 * On the serial bus the rest is a program of operations, each a code byte
 * (bits 0-1: 0 open with the bytes as name, 1 write the bytes, 2 close,
 * 3 talk and read a byte; bits 4-7 the secondary address), a length and
 * that many bytes; on the user port the rest is the byte stream, each byte
 * latched on port B and printed by a PA2 edge, with the interrupt register
 * read after it. Every dot row is checked against the driver's line, the
 * heads and margins against their bounds; feeding stops after about 1 MiB
 * of output. Each input starts from the printer just switched on.
 */
#include <cstdint>
#include <cstdlib>

#include "core/resources.h"
#include "expansion/printer.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-printer.h"
#include "fuzz/fuzz.h"
#include "machine/cia2.h"
#include "serial/serial.h"

namespace {

// as in the printer target: each dot row the NL-10's paper moves costs a
// pass over its head's band
constexpr size_t OUTPUT_BUDGET = 1024u * 1024;

const char *const drivers[4] = {"ascii", "mps803", "nl10", "nl10"};

void ignore_status(uint8_t status) { (void)status; }

bool over_budget(unsigned int slot) { return fuzz::printer_output_bytes(slot) >= OUTPUT_BUDGET; }

void run_serial(unsigned int unit, const uint8_t *data, size_t size)
{
    const unsigned int slot = unit - 4;
    const unsigned int listen = 0x20 | unit;
    const unsigned int talk = 0x40 | unit;
    size_t at = 0;
    while (at + 2 <= size && !over_budget(slot)) {
        const unsigned int kind = data[at] & 3;
        const unsigned int secondary = data[at] >> 4;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        const uint8_t *bytes = data + at;
        at += length;
        switch (kind) {
        case 0:
            serial_open(listen, 0xf0 | secondary, ignore_status);
            for (size_t i = 0; i < length; i++) {
                serial_write(listen, 0xf0 | secondary, bytes[i], ignore_status);
            }
            serial_unlisten(listen, 0xf0 | secondary, ignore_status);
            break;
        case 1:
            serial_listen(listen, 0x60 | secondary, ignore_status);
            for (size_t i = 0; i < length && !over_budget(slot); i++) {
                serial_write(listen, 0x60 | secondary, bytes[i], ignore_status);
                fuzz::printer_check_bounds(slot);
            }
            serial_unlisten(listen, 0x60 | secondary, ignore_status);
            break;
        case 2:
            serial_close(listen, 0xe0 | secondary, ignore_status);
            break;
        default:
            serial_talk(talk, 0x60 | secondary, ignore_status);
            (void)serial_read(talk, 0x60 | secondary, ignore_status);
            serial_untalk(talk, 0x60 | secondary, ignore_status);
            break;
        }
        fuzz::printer_check_bounds(slot);
    }
    for (unsigned int secondary = 0; secondary < 16; secondary++) {
        serial_close(listen, 0xe0 | secondary, ignore_status);
    }
}

void run_userport(const uint8_t *data, size_t size)
{
    cia2_store(0xdd03, 0xff);                                              // port B out
    cia2_store(0xdd02, static_cast<uint8_t>(cia2_peek(0xdd02) | 0x04)); // PA2 out
    const uint8_t pa = cia2_peek(0xdd00);
    for (size_t i = 0; i < size && !over_budget(PRINTER_SLOT_USERPORT); i++) {
        cia2_store(0xdd01, data[i]);
        cia2_store(0xdd00, static_cast<uint8_t>(pa & ~0x04));
        cia2_store(0xdd00, static_cast<uint8_t>(pa | 0x04)); // the strobe's edge prints
        (void)cia2_read(0xdd0d);
        fuzz::printer_check_bounds(PRINTER_SLOT_USERPORT);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    fuzz::machine_restore(0); // the baseline, without the start's reset pending
    fuzz::printer_sink_register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned int interface = data[0] & 3;
    const char *driver = drivers[(data[0] >> 2) & 3];
    const bool dot_rows = ((data[0] >> 2) & 3) != 0;
    if (interface < 2) {
        const unsigned int unit = 4 + interface;
        const char *setting = unit == 4 ? "Printer4" : "Printer5";
        if (resources_set_string(unit == 4 ? "Printer4Driver" : "Printer5Driver", driver) < 0) {
            abort();
        }
        fuzz::printer_fresh(interface, dot_rows);
        if (resources_set_int(setting, 1) < 0) {
            abort();
        }
        run_serial(unit, data + 1, size - 1);
        printer_formfeed(interface);
        resources_set_int(setting, 0);
    } else {
        if (resources_set_string("PrinterUserportDriver", driver) < 0) {
            abort();
        }
        fuzz::printer_fresh(PRINTER_SLOT_USERPORT, dot_rows);
        if (resources_set_int("PrinterUserport", 1) < 0) {
            abort();
        }
        run_userport(data + 1, size - 1);
        printer_formfeed(PRINTER_SLOT_USERPORT);
        resources_set_int("PrinterUserport", 0);
        fuzz::machine_restore(0);
    }
    return 0;
}
