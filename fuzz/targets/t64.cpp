/*
 * T64 archives through the tape layer: the open with its header and
 * directory checks, the tape name, every selectable file listed and read to
 * its end, then the directory entries one by one.
 */
#include <cstdint>

#include "fuzz/fuzz-tape.h"
#include "fuzz/fuzz.h"
#include "serial/tape/t64.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz::write_input("in.t64", data, size);
    fuzz::tape_walk(path);
    int read_only = 1;
    T64Image *t64 = t64_open(path.c_str(), &read_only);
    if (!t64) {
        return 0;
    }
    uint8_t buffer[256];
    for (int n = -1; n <= t64->header.max_entries && n < 1000; n++) {
        T64FileRecord *rec = t64_get_entry(t64, n);
        if (t64_select_file(t64, n) == 0 && rec) {
            t64_entry_size(rec);
            t64_read(t64, buffer, sizeof buffer);
            t64_read(t64, buffer, 0);
        }
    }
    t64_close(t64);
    return 0;
}
