/*
 * The virtual drive as a program drives it: unit 8 over the serial bus
 * (LISTEN, OPEN with a name, bytes, UNLISTEN, TALK, reads, CLOSE), on a
 * populated image of one of the eight formats (a PRG, a SEQ, a USR and a
 * REL file and a scratched entry, written by our own drive), optionally
 * write-protected, optionally patched before the attach.
 *
 * The first byte picks the format (bits 0-2: D64, D67, D71, D80, D81, D82,
 * X64, G64), bit 3 write-protects the image, bit 4 patches it: then three
 * bytes of offset (little-endian, taken modulo the image's size), a length
 * byte and that many bytes. Then a bus program (fuzz/fuzz-bus.h) whose own
 * operation (kind 7) detaches the image and attaches it again.
 *
 * The target traps when the error channel never ends, when an image keeps
 * not its size, and when a write-protected image changed.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "core/resources.h"
#include "fuzz/fuzz-bus.h"
#include "fuzz/fuzz-disks.h"
#include "fuzz/fuzz.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

static const unsigned int unit = 8;



extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::disk_layers_start();
    return 0;
}

static void reattach(void *context)
{
    const fuzz::PopulatedDisk *f = static_cast<const fuzz::PopulatedDisk *>(context);
    attach_detach_disk_image(unit);
    attach_disk_image(unit, f->path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::PopulatedDisk &f = fuzz::populated_disks()[data[0] & 7];
    const int read_only = (data[0] >> 3) & 1;
    size_t at = 1;
    size_t offset = 0;
    size_t length = 0;
    const uint8_t *patch = nullptr;
    if ((data[0] & 0x10) && size >= at + 4) {
        offset = (data[at] | data[at + 1] << 8 | static_cast<size_t>(data[at + 2]) << 16) % f.image.size();
        length = data[at + 3];
        at += 4;
        length = std::min(length, std::min(size - at, f.image.size() - offset));
        patch = data + at;
        at += length;
    }
    fuzz::disk_put(f, offset, patch, length);
    resources_set_int("AttachDevice8Readonly", read_only);
    if (attach_disk_image(unit, f.path.c_str()) == 0) {
        fuzz::BusProgram program;
        program.unit = unit;
        program.own_operation = reattach;
        program.context = &f;
        fuzz::bus_run(program, data + at, size - at);
        attach_detach_disk_image(unit);
    }
    static std::string after; // its storage kept from input to input
    const int changed = fuzz::disk_check(f, &after);
    if (changed < 0) {
        __builtin_trap(); // the image keeps its format
    }
    if (read_only && changed) {
        __builtin_trap(); // a write-protected image stays as it was
    }
    return 0;
}
