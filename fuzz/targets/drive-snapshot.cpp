/*
 * The drive snapshot: "DRIVE", "DRIVECPU%d" with the units' chip modules,
 * "GCRIMAGE%i", "IMAGE%i"/"NOIMAGE%i" and "DRIVEROM%i", read into the drive
 * units of a machine initialised over the test ROM set, then a few CPU
 * passes and the drives run up to the main clock.
 *
 * Each input starts from the baseline snapshot with the drives set back by
 * a drive-only snapshot of their own, taken with true drive emulation on.
 * The input is the snapshot file.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/maincpu.h"

static std::string drives_baseline;

static void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "drive-snapshot set-up: %s failed\n", what);
        abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_start();
    snapshot_set_decompress_limit(uint64_t(8) << 20);
    check(resources_set_int("DriveTrueEmulation", 1) == 0, "true drive emulation");
    drives_baseline = fuzz::folder() + "/drives-baseline.vsf";
    Snapshot *s = snapshot_create(drives_baseline.c_str(), 1, 0, "C128");
    check(s && drive_snapshot_write_module(s, 1, 0) == 0 && snapshot_close(s) == 0, "the drives' baseline");
    return 0;
}

static void restore_drives(void)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(drives_baseline.c_str(), &major, &minor, "C128");
    check(s && drive_snapshot_read_module(s) == 0, "the drives' baseline read");
    snapshot_close(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::machine_restore(1);
    restore_drives();
    std::string path = fuzz::write_input("in.vsf", data, size);
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    if (s) {
        drive_snapshot_read_module(s);
        snapshot_close(s);
        fuzz::machine_run_briefly();
        maincpu_clk += 20000;
        drivecpu_execute_all(maincpu_clk);
    }
    return 0;
}
