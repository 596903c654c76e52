/*
 * Keymap files (".ykm") through the keyboard's loader: key lines, keywords
 * and "!INCLUDE" of files in the same folder. The input is
 * "in.ykm"; a second file "other.ykm" holds the input's second half, so
 * includes have something else to name.
 */
#include <cstdlib>

#include "core/resources.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/kbd.h"
#include "machine/keymap.h"

static const KbdLayout empty_layout = {0, 0, 0, 0, KBD_VSHIFT_NONE, -1, -1, -1, -1};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    std::string empty = fuzz::folder() + "/empty.ykm";
    fuzz::write_text(empty, "");
    if (resources_set_string("KeymapSymFile", empty.c_str()) < 0 || kbd_init() < 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // names without a folder are found here
    resources_set_string("Directory", fuzz::folder().c_str());
    kbd_layout = empty_layout;
    fuzz::write_input("other.ykm", data + size / 2, size - size / 2);
    fuzz::write_input("in.ykm", data, size);
    kbd_load_keymap_file("in.ykm");
    kbd_keymap_free();
    kbd_keymap_alloc();
    return 0;
}
