/*
 * Palette files (".ypl") into the VIC-IIe's 16 colours and the VDC's 16.
 */
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "video/palette.h"

// Writes each input to a file once and loads it into two fresh palettes of different sizes,
// freeing each before the next step.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register(); // the system-file search path
    palette_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz::write_input("in.ypl", data, size);
    Palette *palette = palette_create(16, nullptr);
    if (palette) {
        palette_load(path.c_str(), palette);
        palette_free(palette);
    }
    // A file of three colours fits the 16 entries above but has one more than this palette holds.
    Palette *small = palette_create(2, nullptr);
    if (small) {
        palette_load(path.c_str(), small);
        palette_free(small);
    }
    return 0;
}
