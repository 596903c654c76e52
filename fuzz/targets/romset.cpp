/*
 * ROM set files (".yrs") and ROM set archives (".yra") over the machine's
 * full registry: the file applied as settings lines, the archive read,
 * listed and each entry selected. The first byte picks the
 * kind (bit 0: archive; bit 1: select its first entry on loading).
 */
#include <cstdlib>

#include "core/lib.h"
#include "core/romset.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    if (romset_resources_init() < 0) {
        abort();
    }
    romset_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::machine_register(); // the factory values again
    romset_archive_clear();
    if (size < 1) {
        return 0;
    }
    if (data[0] & 1) {
        std::string path = fuzz::write_input("in.yra", data + 1, size - 1);
        if (romset_archive_load(path.c_str(), data[0] & 2) == 0) {
            int count = romset_archive_count();
            for (int i = 0; i < count && i < 8; i++) {
                const char *name = romset_archive_item_name(i);
                if (name) {
                    romset_archive_select(name);
                }
            }
            mem_free(romset_archive_text());
        }
    } else {
        std::string path = fuzz::write_input("in.yrs", data + 1, size - 1);
        romset_file_load(path.c_str());
        mem_free(machine_romset_file_list());
    }
    romset_archive_clear();
    return 0;
}
