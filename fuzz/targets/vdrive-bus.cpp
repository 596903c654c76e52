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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lib.h"
#include "core/resources.h"
#include "fuzz/fuzz-bus.h"
#include "fuzz/fuzz.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

static const unsigned int unit = 8;

struct Format {
    int type;
    const char *extension;
    std::string path;
    std::string image; // the populated image
};

static Format formats[8] = {
    {DISK_IMAGE_TYPE_D64, "d64", {}, {}}, {DISK_IMAGE_TYPE_D67, "d67", {}, {}},
    {DISK_IMAGE_TYPE_D71, "d71", {}, {}}, {DISK_IMAGE_TYPE_D80, "d80", {}, {}},
    {DISK_IMAGE_TYPE_D81, "d81", {}, {}}, {DISK_IMAGE_TYPE_D82, "d82", {}, {}},
    {DISK_IMAGE_TYPE_X64, "x64", {}, {}}, {DISK_IMAGE_TYPE_G64, "g64", {}, {}},
};

static void fail(const char *what, const char *detail = "")
{
    fprintf(stderr, "vdrive-bus: %s %s failed\n", what, detail);
    abort();
}

static std::string slurp(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return s;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        s.append(buffer, n);
    }
    fclose(f);
    return s;
}

// --- populating a fresh image with our own drive

static void put_file(Vdrive *vdrive, const char *name, const std::string &data, unsigned int channel)
{
    if (vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(name), static_cast<unsigned int>(strlen(name)),
                        channel) != SERIAL_ST_OK) {
        fail("writing", name);
    }
    for (unsigned char c : data) {
        vdrive_iec_write(vdrive, c, channel);
    }
    vdrive_iec_close(vdrive, channel);
}

static void command(Vdrive *vdrive, const char *text)
{
    vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(text), static_cast<unsigned int>(strlen(text)), 15);
    vdrive_iec_flush(vdrive, 15);
}

static void populate(Format &f)
{
    f.path = fuzz::folder() + "/disk." + f.extension;
    if (vdrive_internal_create_format_disk_image(f.path.c_str(), "FUZZ DISK,FZ", f.type) < 0) {
        fail("formatting", f.extension);
    }
    Vdrive *vdrive = vdrive_internal_open_disk_image(f.path.c_str(), VDRIVE_TEMPORARY_UNIT, 0);
    if (vdrive == nullptr) {
        fail("opening", f.extension);
    }
    std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15);
    for (int i = 0; i < 600; i++) {
        program += static_cast<char>(i * 7);
    }
    put_file(vdrive, "PROG,P,W", program, 2);
    put_file(vdrive, "TEXT,S,W", std::string(300, 'T') + "\r", 3);
    put_file(vdrive, "USER,U,W", std::string(40, 'U'), 4);
    put_file(vdrive, "GONE,S,W", "SCRATCHED", 5);
    command(vdrive, "S:GONE");
    // a relative file of 20-byte records, with its last record set
    const char rel[] = "RECORDS,L,\x14";
    vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(rel), sizeof rel - 1, 6);
    const char position[] = {'P', 6, 30, 0, 1};
    vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(position), sizeof position, 15);
    vdrive_iec_flush(vdrive, 15);
    for (const char *p = "LAST RECORD"; *p; p++) {
        vdrive_iec_write(vdrive, static_cast<uint8_t>(*p), 6);
    }
    vdrive_iec_close(vdrive, 6);
    vdrive_iec_close(vdrive, 15);
    vdrive_internal_close_disk_image(vdrive);
    f.image = slurp(f.path);
    if (f.image.empty()) {
        fail("reading back", f.extension);
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    if (resources_init("C128") < 0 || attach_resources_init() < 0 || fsdevice_resources_init() < 0
        || resources_set_defaults() < 0) {
        fail("the settings");
    }
    serial_device_table_init();
    diskimage_init();
    vdrive_init();
    fsdevice_init();
    attach_init();
    for (Format &f : formats) {
        populate(f);
    }
    return 0;
}

static void reattach(void *context)
{
    const Format *f = static_cast<const Format *>(context);
    attach_detach_disk_image(unit);
    attach_disk_image(unit, f->path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Format &f = formats[data[0] & 7];
    const int read_only = (data[0] >> 3) & 1;
    size_t at = 1;
    std::string image = f.image;
    if ((data[0] & 0x10) && size >= at + 4) {
        size_t offset = (data[at] | data[at + 1] << 8 | static_cast<size_t>(data[at + 2]) << 16) % image.size();
        size_t length = data[at + 3];
        at += 4;
        length = std::min(length, std::min(size - at, image.size() - offset));
        memcpy(&image[offset], data + at, length);
        at += length;
    }
    fuzz::write_text(f.path, image);
    resources_set_int("AttachDevice8Readonly", read_only);
    if (attach_disk_image(unit, f.path.c_str()) == 0) {
        fuzz::BusProgram program;
        program.unit = unit;
        program.own_operation = reattach;
        program.context = &f;
        fuzz::bus_run(program, data + at, size - at);
        attach_detach_disk_image(unit);
    }
    std::string after = slurp(f.path);
    if (after.size() != image.size()) {
        __builtin_trap(); // the image keeps its format
    }
    if (read_only && after != image) {
        __builtin_trap(); // a write-protected image stays as it was
    }
    return 0;
}
