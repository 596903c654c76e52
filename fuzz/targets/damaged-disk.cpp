/*
 * A damaged disk under the virtual drive, and the image-contents reader
 * over damaged disks and tapes.
 *
 * The first byte picks the medium: 0-7 a populated disk of the eight
 * formats (D64, D67, D71, D80, D81, D82, X64, G64) whose bytes from its
 * header block on (on a G64 from track 18's data) are overwritten by the
 * rest of the input; 8 a T64 archive overwritten from its directory on; 9
 * a TAP file of the input after its header. Bit 4 write-protects a disk.
 *
 * On a disk the drive then works as a program would: the directory listed,
 * every file of the contents reader's listing read, the relative file
 * positioned and read, a file written, and the V, C: and S: commands run;
 * the contents reader lists the medium and picks every file by its number.
 * The target traps when the error channel never ends, when a listing names
 * more files than a disk can hold, and when a write-protected image changed.
 */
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
#include "serial/imagecontents.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

static const unsigned int unit = 8;
// more entries than the largest directory (a D82's) holds
static const unsigned int most_files = 2000;

static std::string t64_path, tap_path;
static std::string t64_template;


// A T64 archive of two programs; its directory starts at byte 64.
static std::string make_t64(void)
{
    const std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15);
    std::string t(64 + 2 * 32, '\0');
    memcpy(&t[0], "C64 tape image file", 19);
    t[32] = 0x01;
    t[33] = 0x01;
    t[34] = 2;
    t[36] = 2;
    memcpy(&t[40], "FUZZ TAPE               ", 24);
    for (int i = 0; i < 2; i++) {
        char *e = &t[64 + 32 * i];
        const unsigned int start = 0x0801, end = start + 13;
        const unsigned int offset = 64 + 2 * 32 + 13 * i;
        e[0] = 1;
        e[1] = static_cast<char>(0x82);
        e[2] = static_cast<char>(start & 0xff);
        e[3] = static_cast<char>(start >> 8);
        e[4] = static_cast<char>(end & 0xff);
        e[5] = static_cast<char>(end >> 8);
        e[8] = static_cast<char>(offset & 0xff);
        e[9] = static_cast<char>(offset >> 8);
        memcpy(e + 16, i ? "SECOND          " : "FIRST           ", 16);
    }
    return t + program.substr(2) + program.substr(2);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::disk_layers_start();
    t64_path = fuzz::folder() + "/tape.t64";
    tap_path = fuzz::folder() + "/tape.tap";
    t64_template = make_t64();
    return 0;
}

static void append(std::string *ops, unsigned int kind, unsigned int channel, const std::string &bytes)
{
    *ops += static_cast<char>(kind | (channel << 4));
    *ops += static_cast<char>(bytes.size() > 255 ? 255 : bytes.size());
    *ops += bytes.substr(0, 255);
}

// The contents reader over the medium: the listing, then every file by number.
static unsigned int read_contents(int kind, const std::string &path, std::string *names)
{
    char *text = image_contents_read_string(kind, path.c_str(), 0, 1);
    mem_free(text);
    ImageContents *contents = image_contents_read(kind, path.c_str(), 0);
    unsigned int count = 0;
    if (contents) {
        for (ImageContentsFile *f = contents->files; f && count <= most_files; f = f->next) {
            count++;
        }
        image_contents_free(contents);
    }
    if (count > most_files) {
        __builtin_trap(); // a listing that never ends
    }
    for (unsigned int n = 1; n <= count + 1; n++) {
        char *name = image_contents_filename_by_number(kind, path.c_str(), 0, n);
        if (name) {
            if (names && names->size() < 4096) {
                names->append(name, strnlen(name, 17));
                names->push_back('\0');
            }
            mem_free(name);
        }
    }
    return count;
}

static void on_disk(fuzz::PopulatedDisk &f, int read_only, const uint8_t *data, size_t size)
{
    fuzz::disk_put(f, f.header, data, size);

    std::string names;
    read_contents(IMAGE_CONTENTS_DISK, f.path, &names);

    // what a program does on it: list, read every file, the relative file,
    // a write, and the commands that walk the whole disk
    std::string ops;
    append(&ops, 1, 0, "$");
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.substr(at, names.find('\0', at) - at);
        at += name.size() + 1;
        std::string cbm = name;
        while (!cbm.empty() && static_cast<unsigned char>(cbm.back()) == 0xa0) {
            cbm.pop_back();
        }
        if (!cbm.empty()) {
            append(&ops, 1, 2, cbm);
        }
    }
    append(&ops, 3, 4, "RECORDS");
    append(&ops, 0, 15, std::string("P\x04\x05\x00\x01", 5));
    append(&ops, 4, 4, "\x02");
    append(&ops, 6, 4, "");
    append(&ops, 2, 1, std::string("\x03NEW") + std::string(300, 'N'));
    append(&ops, 0, 15, "V");
    append(&ops, 0, 15, "C:COPY=PROG");
    append(&ops, 0, 15, "S:TEXT");
    append(&ops, 0, 15, "V");

    resources_set_int("AttachDevice8Readonly", read_only);
    if (attach_disk_image(unit, f.path.c_str()) == 0) {
        fuzz::BusProgram program;
        program.unit = unit;
        fuzz::bus_run(program, reinterpret_cast<const uint8_t *>(ops.data()), ops.size());
        attach_detach_disk_image(unit);
    }
    static std::string after; // its storage kept from input to input
    const int changed = fuzz::disk_check(f, &after);
    if (read_only && changed) {
        __builtin_trap(); // a write-protected image stays as it was
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const unsigned int medium = data[0] & 0x0f;
    if (medium < fuzz::POPULATED_DISKS) {
        on_disk(fuzz::populated_disks()[medium], (data[0] >> 4) & 1, data + 1, size - 1);
    } else if (medium == 8) {
        // the directory and what follows it from the input, the rest as it was
        std::string t64 = t64_template.substr(0, 64) + std::string(reinterpret_cast<const char *>(data + 1), size - 1);
        if (t64.size() < t64_template.size()) {
            t64 += t64_template.substr(t64.size());
        }
        fuzz::write_text(t64_path, t64);
        read_contents(IMAGE_CONTENTS_TAPE, t64_path, nullptr);
        read_contents(IMAGE_CONTENTS_AUTO, t64_path, nullptr);
    } else {
        const size_t length = size - 1;
        std::string tap("C64-TAPE-RAW\x01\0\0\0", 16);
        for (int i = 0; i < 4; i++) {
            tap += static_cast<char>((length >> (8 * i)) & 0xff);
        }
        fuzz::write_text(tap_path, tap + std::string(reinterpret_cast<const char *>(data + 1), length));
        read_contents(IMAGE_CONTENTS_TAPE, tap_path, nullptr);
    }
    return 0;
}
