/*
 * Formats and fills one disk image per format through the virtual drive, then keeps each image's
 * bytes in memory as the reference. disk_put lays a patch over the image on its file, and
 * disk_check, called after it, compares the file with image and patch and takes the patch off
 * again. Both share the clean flag and the stored patch, which spare a full rewrite of the file
 * for each input. The layers must be initialised before the first disk is made.
 */
#include "fuzz/fuzz-disks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/resources.h"
#include "fuzz/fuzz.h"
#include "serial/attach.h"
#include "serial/fsdevice.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

namespace fuzz {

namespace {

// clean starts false, so the first disk_put writes the whole image. Callers get these entries
// themselves, and their state lasts from one input to the next.
PopulatedDisk disks[POPULATED_DISKS] = {
    {DISK_IMAGE_TYPE_D64, "d64", {}, {}, 0, false, 0, {}}, {DISK_IMAGE_TYPE_D67, "d67", {}, {}, 0, false, 0, {}},
    {DISK_IMAGE_TYPE_D71, "d71", {}, {}, 0, false, 0, {}}, {DISK_IMAGE_TYPE_D80, "d80", {}, {}, 0, false, 0, {}},
    {DISK_IMAGE_TYPE_D81, "d81", {}, {}, 0, false, 0, {}}, {DISK_IMAGE_TYPE_D82, "d82", {}, {}, 0, false, 0, {}},
    {DISK_IMAGE_TYPE_X64, "x64", {}, {}, 0, false, 0, {}}, {DISK_IMAGE_TYPE_G64, "g64", {}, {}, 0, false, 0, {}},
};
bool made;

// Does not return, so callers go on without handling the failure.
void fail(const char *what, const char *detail)
{
    fprintf(stderr, "populated disks: %s %s failed\n", what, detail);
    abort();
}


void put_file(Vdrive *vdrive, const char *name, const std::string &data, unsigned int channel)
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

// Leaves channel 15 open; populate closes it at the end.
void command(Vdrive *vdrive, const char *text)
{
    vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(text), static_cast<unsigned int>(strlen(text)), 15);
    vdrive_iec_flush(vdrive, 15);
}

void populate(PopulatedDisk &f)
{
    f.path = fuzz::folder() + "/disk." + f.extension;
    if (vdrive_internal_create_format_disk_image(f.path.c_str(), "FUZZ DISK,FZ", f.type) < 0) {
        fail("formatting", f.extension);
    }
    Vdrive *vdrive = vdrive_internal_open_disk_image(f.path.c_str(), VDRIVE_TEMPORARY_UNIT, 0);
    if (vdrive == nullptr) {
        fail("opening", f.extension);
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15);
    // Makes 615 bytes in all, more than two blocks of 254 data bytes, so the file's chain has
    // three blocks.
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
    // Channel 6, record 30 as low and high byte, position 1. The array holds a zero, so its size
    // is passed: command, with its strlen, would stop after three bytes.
    const char position[] = {'P', 6, 30, 0, 1};
    vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(position), sizeof position, 15);
    vdrive_iec_flush(vdrive, 15);
    for (const char *p = "LAST RECORD"; *p; p++) {
        vdrive_iec_write(vdrive, static_cast<uint8_t>(*p), 6);
    }
    vdrive_iec_close(vdrive, 6);
    vdrive_iec_close(vdrive, 15);
    // The image is closed before it is read back, so that the reference holds everything written.
    vdrive_internal_close_disk_image(vdrive);
    f.image = read_text(f.path);
    if (f.image.empty()) {
        fail("reading back", f.extension);
    }
}

// The header block: the one that holds the disk's name (an X64's blocks
// start after its 64-byte header); on a G64, where the name is GCR, the
// start of track 18's data from the track table.
size_t header_of(const PopulatedDisk &f)
{
    if (f.type == DISK_IMAGE_TYPE_G64) {
        // Twelve bytes precede the track table, which has two 4-byte entries per track (whole and
        // half): track 18's is at 148. The entry is a little-endian file offset; one outside the
        // image gives 0, as does a name not found below.
        const size_t entry = 12 + 4 * 2 * (18 - 1);
        if (f.image.size() < entry + 4) {
            return 0;
        }
        const unsigned char *p = reinterpret_cast<const unsigned char *>(f.image.data()) + entry;
        size_t offset = p[0] | p[1] << 8 | static_cast<size_t>(p[2]) << 16 | static_cast<size_t>(p[3]) << 24;
        return offset < f.image.size() ? offset : 0;
    }
    size_t at = f.image.find("FUZZ DISK");
    if (at == std::string::npos) {
        return 0;
    }
    const size_t start = f.type == DISK_IMAGE_TYPE_X64 ? 64 : 0;
    // Rounds down to a 256-byte block, counted from the end of an X64's header: a name at 91600
    // there is 91536 into the blocks, so the block starts at 91392 + 64 = 91456.
    return start + ((at - start) & ~static_cast<size_t>(255));
}

} // namespace

PopulatedDisk *populated_disks(void)
{
    if (!made) {
        for (PopulatedDisk &f : disks) {
            populate(f);
            f.header = header_of(f);
        }
        made = true;
    }
    return disks;
}

void disk_put(PopulatedDisk &f, size_t offset, const uint8_t *bytes, size_t length)
{
    // The offset is cut first, so the subtraction below cannot wrap: 20 bytes at 174840 of a
    // 174848-byte image become 8.
    if (offset > f.image.size()) {
        offset = f.image.size();
    }
    length = std::min(length, f.image.size() - offset);
    // The file is in an unknown state or still patched, so the whole image goes back before the
    // new patch.
    if (!f.clean) {
        write_text(f.path, f.image);
        f.clean = true;
    }
    f.patch_offset = offset;
    f.patch.assign(reinterpret_cast<const char *>(bytes), length);
    if (length > 0) {
        write_at(f.path, offset, bytes, length);
        f.clean = false;
    }
}

int disk_check(PopulatedDisk &f, std::string *after)
{
    const bool readable = read_file(f.path, after) == 0;
    if (!readable || after->size() != f.image.size()) {
        f.clean = false;
        return -1;
    }
    const char *a = after->data();
    const char *image = f.image.data();
    const size_t at = f.patch_offset;
    const size_t length = f.patch.size();
    const size_t rest = at + length;
    // The patch's range is left out here: a drive that wrote only inside it gives 1, yet the file
    // can still be mended below. disk_put's cuts keep rest within the image.
    const bool around = memcmp(a, image, at) == 0 && memcmp(a + rest, image + rest, f.image.size() - rest) == 0;
    const bool patch = memcmp(a + at, f.patch.data(), length) == 0;
    if (around) {
        // No write is needed when the patch equalled the image or the drive put the old bytes
        // back.
        if (memcmp(a + at, image + at, length) != 0) {
            write_at(f.path, at, image + at, length);
        }
        f.clean = true;
    } else {
        f.clean = false;
    }
    return around && patch ? 0 : 1;
}

void disk_layers_start(void)
{
    setup_process();
    // The defaults are set after both layers have registered their settings, and the disks come
    // last because making them needs the virtual drive.
    if (resources_init("C128") < 0 || attach_resources_init() < 0 || fsdevice_resources_init() < 0
        || resources_set_defaults() < 0) {
        fail("the settings of", "the disk layers");
    }
    serial_device_table_init();
    diskimage_init();
    vdrive_init();
    fsdevice_init();
    attach_init();
    populated_disks();
}

} // namespace fuzz
