/*
 * MMC64 card images and the SPI byte streams a program sends, in the whole
 * machine: the first byte's bit 0 makes the card read-only; the next two
 * (little-endian) are the length of a program of two-byte steps, the rest of
 * the input is the card image. A step's first byte picks the access by its
 * low two bits (0 a store of the second byte at $DF10 + bits 2-3, 1 a read
 * there, 2 a ROML read at the second byte's page, 3 the second byte times 8
 * reads of $DF10). Each input switches the unit on over its image, runs the
 * program and switches it off again.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/resources.h"
#include "expansion/mmc64.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"

static std::string bios_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    bios_path = fuzz::folder() + "/mmc64.bin";
    fuzz::write_text(bios_path, std::string(0x2000, '\x60'));
    return 0;
}

static void run_program(const uint8_t *p, size_t length)
{
    for (size_t i = 0; i + 2 <= length; i += 2) {
        uint8_t kind = p[i] & 3;
        uint16_t address = static_cast<uint16_t>(0xdf10 + ((p[i] >> 2) & 3));
        uint8_t value = p[i + 1];
        switch (kind) {
        case 0:
            mmc64_io2_store(address, value);
            break;
        case 1:
            mmc64_io2_read(address);
            break;
        case 2:
            mmc64_roml_read(static_cast<uint16_t>(0x8000 | value << 5));
            break;
        default:
            for (int n = 0; n < value * 8; n++) {
                mmc64_io2_read(0xdf10);
            }
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    size_t length = static_cast<size_t>(data[1] | data[2] << 8);
    if (length > size - 3) {
        length = size - 3;
    }
    std::string image = fuzz::write_input("card.img", data + 3 + length, size - 3 - length);

    resources_set_int("MMC64_RO", data[0] & 1);
    resources_set_string("MMC64BIOSfilename", bios_path.c_str());
    resources_set_string("MMC64imagefilename", image.c_str());
    if (resources_set_int("MMC64", 1) < 0 || !mmc64_enabled) {
        abort();
    }
    run_program(data + 3, length);
    resources_set_int("MMC64", 0);
    fuzz::machine_restore(0);
    return 0;
}
