/*
 * Disk images of the eight formats our drive writes (D64, D67, D71, D80,
 * D81, D82, X64, G64), each populated by the virtual drive itself with a
 * PRG, a SEQ, a USR and a REL file and a scratched entry, for the targets
 * that drive a disk. Built once per process, in the target's folder.
 */
#pragma once

#include <cstddef>
#include <string>

namespace fuzz {

struct PopulatedDisk {
    int type;              // DISK_IMAGE_TYPE_*
    const char *extension; // "d64" ...
    std::string path;      // where the target writes its copy
    std::string image;     // the populated image's bytes
    size_t header;         // offset of the header block (on a G64: of track 18's GCR data)
    // what disk_put left on the file: the image with patch at patch_offset;
    // clean when the file holds the image itself
    bool clean = false;
    size_t patch_offset = 0;
    std::string patch;
};

enum { POPULATED_DISKS = 8 };

// The eight disks, made on first use; aborts when our drive cannot make one.
PopulatedDisk *populated_disks(void);

// Once per process, for the targets that attach disks without the machine:
// the settings of the attach layer and the host-directory drive, the serial
// bus's unit table, the disk image, virtual drive, host-directory and attach
// layers, and the populated disks; aborts when one fails.
void disk_layers_start(void);

// The image on its file with length bytes replaced at offset (none when
// length is 0; cut to the image). A file that holds the image gets only
// the patch written.
void disk_put(PopulatedDisk &f, size_t offset, const uint8_t *bytes, size_t length);

// After the drive: the file read into *after (its storage reused); -1 when
// its size changed, 1 when its contents differ from what disk_put left, else
// 0. Where only the patch differs from the image, the patch is undone on the
// file, so the next disk_put writes no more than its own.
int disk_check(PopulatedDisk &f, std::string *after);

} // namespace fuzz
