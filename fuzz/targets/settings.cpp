/*
 * The settings file over the machine's full registry: every setting and its
 * setter as the program registers them, the factory values before each
 * input.
 */
#include "core/resources.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::machine_register(); // the factory values again
    std::string path = fuzz::write_input("nubo.ini", data, size);
    resources_load(path.c_str());
    return 0;
}
