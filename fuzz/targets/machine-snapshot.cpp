/*
 * The whole machine snapshot read into a machine initialised over the test
 * ROM set; the CPU loop then runs a few passes, so a read that leaves the
 * machine in a state it cannot serve (a reset behind a far clock) shows up
 * as a timeout. Each input starts from the baseline snapshot.
 */
#include <cstring>

#include "core/snapshot.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_start();
    snapshot_set_decompress_limit(uint64_t(4) << 20);
    return 0;
}

// An input with a "C128ROM" module may have replaced the ROM images.
static int roms_touched;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::machine_restore(roms_touched);
    roms_touched = memmem(data, size, "C128ROM", 7) != nullptr;
    std::string path = fuzz::write_input("in.vsf", data, size);
    machine_read_snapshot(path.c_str(), 0);
    fuzz::machine_run_briefly();
    return 0;
}
