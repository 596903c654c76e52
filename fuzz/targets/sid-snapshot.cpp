/*
 * The SID modules ("SID" and "SIDEXTENDED") read into the machine's SID
 * front end and the engine of the settings, on a machine initialised over
 * the test ROM set; each input starts from the baseline snapshot. The
 * first byte picks the engine (bit 0: FastSID or reSID) and the chip model
 * (bits 1-2).
 */
#include "core/resources.h"
#include "core/snapshot.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_start();
    snapshot_set_decompress_limit(uint64_t(4) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::machine_restore(0);
    resources_set_int("SidEngine", data[0] & 1);
    resources_set_int("SidModel", (data[0] >> 1) % 3);
    std::string path = fuzz::write_input("in.vsf", data + 1, size - 1);
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    if (!s) {
        return 0;
    }
    sound_snapshot_prepare();
    if (sid_snapshot_read(s) == 0) {
        sound_snapshot_finish();
    }
    snapshot_close(s);
    fuzz::machine_run_briefly();
    return 0;
}
