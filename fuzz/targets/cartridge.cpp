/*
 * Cartridge images through the port's attach in the whole machine: the
 * first byte picks the kind (0 a CRT file, 1 a raw 8 KB image, 2 a raw
 * 16 KB image, 3-7 the raw images of Epyx Fastload, Westermann, Warpspeed,
 * Structured Basic and the IEEE-488 interface), the rest is the file. Each
 * input starts with a good 8 KB cartridge plugged in; a refused image must
 * leave it exactly as it was (type, lines, file name, the ROML bytes the
 * CPU reads), else the target aborts. An accepted one has its registers
 * worked by the input's last bytes (stores and reads in I/O1 and I/O2,
 * reads of ROML and ROMH), runs a few CPU passes and is detached. The CRT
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
#include "machine/c128io.h"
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

// Up to 16 accesses of three bytes each from the end of the input: the
// page and the kind, the offset, a value.
static void work_registers(const uint8_t *data, size_t size)
{
    size_t count = size / 3 < 16 ? size / 3 : 16;
    const uint8_t *p = data + size - count * 3;
    for (size_t i = 0; i < count; i++, p += 3) {
        uint16_t address = static_cast<uint16_t>(0xde00 | ((p[0] & 1) << 8) | p[1]);
        switch ((p[0] >> 1) & 3) {
        case 0:
            (address < 0xdf00 ? io1_store : io2_store)(address, p[2]);
            break;
        case 1:
            (void)(address < 0xdf00 ? io1_read : io2_read)(address);
            break;
        case 2:
            (void)cartridge_roml_read(static_cast<uint16_t>(0x8000 | (p[1] << 5) | (p[2] & 0x1f)));
            break;
        default:
            (void)cartridge_romh_read(static_cast<uint16_t>(0xa000 | (p[1] << 5) | (p[2] & 0x1f)));
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const int kinds[8] = {CARTRIDGE_CRT,      CARTRIDGE_GENERIC_8KB,  CARTRIDGE_GENERIC_16KB,
                                 CARTRIDGE_EPYX_FASTLOAD, CARTRIDGE_WESTERMANN, CARTRIDGE_WARPSPEED,
                                 CARTRIDGE_STRUCTURED_BASIC, CARTRIDGE_IEEE488};
    int kind = kinds[data[0] % 8];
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
        work_registers(data + 1, size - 1);
        fuzz::machine_run_briefly();
    }
    cartridge_detach();
    fuzz::machine_restore(0);
    return 0;
}
