/*
 * The RAM expansions' modules ("REU", "GEORAM", "RAMCART") read into the
 * units of the machine initialised over the test ROM set, and their image
 * files read at switching on; each input starts from the baseline snapshot
 * with the units off. The first byte picks the work: bit 7 clear, the rest
 * is a snapshot whose modules are read; bit 7 set, the rest is an image
 * file for the unit of bits 0-1 (REU 128 KB, GEORAM 64 KB, RAMCART 64 KB).
 * Then a transfer of the REU and a few CPU passes run.
 */
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/georam.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128io.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_start();
    snapshot_set_decompress_limit(uint64_t(4) << 20);
    return 0;
}

static void units_off(void)
{
    resources_set_int("REU", 0);
    resources_set_int("GEORAM", 0);
    resources_set_int("RAMCART", 0);
    resources_set_string("REUfilename", "");
    resources_set_string("GEORAMfilename", "");
    resources_set_string("RAMCARTfilename", "");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::machine_restore(0);
    units_off();
    if (data[0] & 0x80) {
        static const struct {
            const char *on;
            const char *size;
            const char *file;
            int kb;
        } units[] = {{"REU", "REUsize", "REUfilename", 128},
                     {"GEORAM", "GEORAMsize", "GEORAMfilename", 64},
                     {"RAMCART", "RAMCARTsize", "RAMCARTfilename", 64},
                     {"REU", "REUsize", "REUfilename", 128}};
        const auto &u = units[data[0] & 3];
        std::string path = fuzz::write_input("unit.img", data + 1, size - 1);
        resources_set_int(u.size, u.kb);
        resources_set_string(u.file, path.c_str());
        resources_set_int(u.on, 1);
    } else {
        std::string path = fuzz::write_input("in.vsf", data + 1, size - 1);
        uint8_t major = 0;
        uint8_t minor = 0;
        Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
        if (!s) {
            return 0;
        }
        reu_snapshot_read_module(s);
        georam_snapshot_read_module(s);
        ramcart_snapshot_read_module(s);
        snapshot_close(s);
    }
    // what came back, used: the window reads and a short stash started at once
    georam_io1_read(0x12);
    ramcart_io2_read(0xdf34);
    reu_io2_store(REU_LENGTH_LOW, 0x10);
    reu_io2_store(REU_LENGTH_HIGH, 0x00);
    reu_io2_store(REU_COMMAND, 0x90);
    fuzz::machine_run_briefly();
    units_off();
    return 0;
}
