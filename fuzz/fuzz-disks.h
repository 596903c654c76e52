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
};

enum { POPULATED_DISKS = 8 };

// The eight disks, made on first use; aborts when our drive cannot make one.
PopulatedDisk *populated_disks(void);

} // namespace fuzz
