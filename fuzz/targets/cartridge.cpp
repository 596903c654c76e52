/*
 * Cartridge images through the port's attach in the whole machine: the
 * first byte picks the kind (0 a CRT file, 1 a raw 8 KB image, 2 a raw
 * 16 KB image), the rest is the file. Each input starts with a good 8 KB
 * cartridge plugged in; a refused image must leave it exactly as it was
 * (type, lines, file name, the ROML bytes the CPU reads), else the target
 * aborts. An accepted one runs a few CPU passes and is detached. The CRT
 * reader also reads the bytes from memory.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "expansion/cart/crt.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128mem.h"

static std::string good_path;
static std::vector<uint8_t> staging(CARTRIDGE_STAGING_SIZE);

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    // a generic 8 KB CRT of one packet, every byte its offset's low byte
    std::string crt("C64 CARTRIDGE   \0\0\0\x40\x01\x00\x00\x00\x00\x01", 26);
    crt.append(38, '\0');
    crt += std::string("CHIP\0\0\x20\x10\0\0\0\0\x80\0\x20\0", 16);
    for (int i = 0; i < 0x2000; i++) {
        crt.push_back(static_cast<char>(i & 0xff));
    }
    good_path = fuzz::folder() + "/good.crt";
    fuzz::write_text(good_path, crt);
    return 0;
}

static void plug_good(void)
{
    if (cartridge_attach_file(CARTRIDGE_CRT, good_path.c_str()) < 0 || cartridge_active_type != CARTRIDGE_GENERIC_8KB) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const int kinds[3] = {CARTRIDGE_CRT, CARTRIDGE_GENERIC_8KB, CARTRIDGE_GENERIC_16KB};
    int kind = kinds[data[0] % 3];
    std::string path = fuzz::write_input("in.crt", data + 1, size - 1);

    CrtImage image;
    crt_read_image(data + 1, size - 1, staging.data(), &image);

    resources_set_int("CartridgeReset", 0);
    plug_good();
    if (cartridge_attach_file(kind, path.c_str()) < 0) {
        // nothing of the plugged cartridge may have changed
        if (cartridge_type != CARTRIDGE_CRT || cartridge_active_type != CARTRIDGE_GENERIC_8KB
            || crt_hardware_type != CARTRIDGE_GENERIC_8KB || cartridge_get_file_name() == nullptr
            || good_path != cartridge_get_file_name() || cartridge_port_romh_owner() != nullptr
            || strcmp(cartridge_port_roml_owner() ? cartridge_port_roml_owner() : "", "Generic 8KB") != 0
            || export_exrom != 1 || export_game != 0) {
            abort();
        }
        for (uint16_t a = 0x8000; a < 0xa000; a += 0x101) {
            if (cartridge_roml_read(a) != (a & 0xff)) {
                abort();
            }
        }
    } else {
        fuzz::machine_run_briefly();
    }
    cartridge_detach();
    fuzz::machine_restore(0);
    return 0;
}
