/*
 * The autostart name of the command line: the "image:program" split at the
 * last ':' when an image of that name exists, the program's name turned to
 * PETSCII with its "$xx" escapes decoded, then the autostart of that name
 * on the machine of the test ROM set (a populated D64 in the folder, found
 * as "disk.d64" and under the name the input gives before its ':'), with
 * the program picked from the image by the decoded name.
 *
 * The input is the name (up to 1024 bytes, no NUL). The target traps when
 * a split's program name is longer than the input's.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "core/main.h"
#include "core/resources.h"
#include "fuzz/fuzz-disks.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "serial/attach.h"
#include "serial/autostart.h"

static std::string disk_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    if (attach_resources_init() < 0) {
        fprintf(stderr, "autostart-name: the attach settings failed\n");
        abort();
    }
    fuzz::machine_start();
    attach_init();
    resources_set_int("DriveTrueEmulation", 0);
    // a restore keeps the true drive off
    fuzz::machine_rebase();
    disk_path = fuzz::folder() + "/disk.d64";
    fuzz::write_text(disk_path, fuzz::populated_disks()[0].image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024 || memchr(data, '\0', size)) {
        return 0;
    }
    const std::string name(reinterpret_cast<const char *>(data), size);
    fuzz::machine_restore(0);
    // the image before the last ':' exists when the input names one in the folder
    size_t colon = name.rfind(':');
    std::string made;
    if (colon != std::string::npos && colon > 0 && name.find('/') == std::string::npos
        && name.substr(0, colon).find('\0') == std::string::npos) {
        made = fuzz::folder() + "/" + name.substr(0, colon);
        // a name that is no file ("..", too long) makes nothing
        const std::string &image = fuzz::populated_disks()[0].image;
        FILE *f = made.size() < 4096 ? fopen(made.c_str(), "wb") : nullptr;
        if (f && fwrite(image.data(), 1, image.size(), f) == image.size()) {
            fclose(f);
        } else {
            if (f) {
                fclose(f);
            }
            made.clear();
        }
    }
    const std::string full = made.empty() ? name : fuzz::folder() + "/" + name;
    char *file = nullptr;
    char *program = nullptr;
    if (main_split_autostart_name(full.c_str(), &file, &program)) {
        if (strlen(program) > size) {
            __builtin_trap(); // the decoded name is never longer than the text it came from
        }
        autostart_autodetect(file, program, 0, AUTOSTART_MODE_LOAD);
        mem_free(program);
        mem_free(file);
    } else {
        autostart_autodetect(full.c_str(), nullptr, 0, AUTOSTART_MODE_LOAD);
    }
    autostart_reset();
    attach_detach_disk_image(8);
    if (!made.empty()) {
        remove(made.c_str());
    }
    return 0;
}
