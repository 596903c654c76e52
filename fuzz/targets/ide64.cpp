/*
 * IDE64 disk images and the commands a program gives the controller, in
 * the whole machine: the first two bytes (little-endian) are the length of
 * a program of three-byte steps, the rest of the input is the disk image.
 * A step's first byte picks the access (0 a store at $DE00 + the second
 * byte of the third, 1 a read there, 2 a read of the ROML, ROMH and Ultimax
 * windows at the second byte's page, 3 a run of 256 data-word reads or
 * stores through the latch). Each input attaches the interface over its
 * image with the geometry detection on, runs the program and detaches.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"

static std::string rom_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    std::string rom(0x10000, '\0');
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = static_cast<char>(0x60); // RTS everywhere
    }
    rom_path = fuzz::folder() + "/ide64.rom";
    fuzz::write_text(rom_path, rom);
    return 0;
}

static void run_program(const uint8_t *p, size_t length)
{
    for (size_t i = 0; i + 3 <= length; i += 3) {
        uint8_t kind = p[i] & 3;
        uint8_t offset = p[i + 1];
        uint8_t value = p[i + 2];
        uint16_t address = static_cast<uint16_t>(0xde00 | offset);
        switch (kind) {
        case 0:
            cartridge_io1_store(address, value);
            break;
        case 1:
            cartridge_io1_read(address);
            break;
        case 2: {
            uint16_t page = static_cast<uint16_t>(offset << 8 | value);
            cartridge_roml_read(static_cast<uint16_t>(0x8000 | (page & 0x1fff)));
            cartridge_romh_read(static_cast<uint16_t>(0xa000 | (page & 0x1fff)));
            cartridge_ultimax_a000_read(static_cast<uint16_t>(0xa000 | (page & 0x1fff)));
            cartridge_ultimax_1000_read(static_cast<uint16_t>(0x1000 + (page % 0x7000)));
            cartridge_ultimax_1000_store(static_cast<uint16_t>(0xc000 | (page & 0x0fff)), value);
            break;
        }
        default:
            for (int w = 0; w < 256; w++) {
                if (value & 1) {
                    cartridge_io1_store(0xde30, static_cast<uint8_t>(w));
                    cartridge_io1_store(0xde20, 0);
                } else {
                    cartridge_io1_read(0xde20);
                }
            }
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    size_t length = static_cast<size_t>(data[0] | data[1] << 8);
    if (length > size - 2) {
        length = size - 2;
    }
    std::string image = fuzz::write_input("disk.hdd", data + 2 + length, size - 2 - length);

    resources_set_int("CartridgeReset", 0);
    resources_set_string("IDE64Config", "");
    resources_set_int("IDE64Cylinders", 256);
    resources_set_int("IDE64Heads", 4);
    resources_set_int("IDE64Sectors", 16);
    resources_set_int("IDE64AutodetectSize", 1);
    resources_set_string("IDE64Image", image.c_str());
    if (cartridge_attach_file(CARTRIDGE_IDE64, rom_path.c_str()) < 0 || cartridge_active_type != CARTRIDGE_IDE64) {
        abort();
    }
    run_program(data + 2, length);
    cartridge_detach();
    fuzz::machine_restore(0);
    return 0;
}
