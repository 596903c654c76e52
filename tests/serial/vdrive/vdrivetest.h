// Helpers of the virtual drive tests: a drive on an image file in a
// temporary folder, the serial handlers called as the bus would, and an
// independent reader of the disk layout (sector offsets from the drives'
// zone tables, chains followed with a cap).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/support/testsupport.h"

namespace vdtest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

bool tool_installed(const char *name);
Bytes read_file(const std::string &path);
void write_file(const std::string &path, const Bytes &data);
Bytes random_bytes(size_t count, uint32_t seed);

// A virtual drive on its own image file.
class Drive {
public:
    // A fresh image of the type, formatted "TEST DISK,ID" by the drive itself.
    explicit Drive(int type, int unit = 8);
    // An existing image file.
    Drive(const std::string &path, int unit, int read_only);
    ~Drive();
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;

    Vdrive *vd() const { return vdrive_; }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return dir_.file(name); }

    // The handlers as the bus calls them.
    int open(const std::string &name, unsigned int secondary);
    int close(unsigned int secondary) { return vdrive_iec_close(vdrive_, secondary); }
    // Bytes up to and with the one that came with EOI (or a refusal); the
    // last status in *status. At most limit reads.
    Bytes read_all(unsigned int secondary, int *status = nullptr, size_t limit = 1 << 20);
    int write_all(unsigned int secondary, const Bytes &data);
    // LOAD: open on 0, read, close.
    Bytes load(const std::string &name, int *status = nullptr);
    // SAVE: open on 1, write, close; the open status.
    int save(const std::string &name, const Bytes &data);
    // A command on channel 15 as a PRINT# would send it, then the reply.
    std::string command(const std::string &text);
    std::string command_bytes(const Bytes &text);
    // The error channel read to its EOI.
    std::string error();
    // Closes the image and opens it again (what a re-attach sees).
    void reopen();

    // The image's sectors straight from the file.
    Bytes sector(unsigned int track, unsigned int sector) const;

private:
    void attach(int read_only);
    test::TempDir dir_;
    std::string path_;
    DiskImage *image_ = nullptr;
    Vdrive *vdrive_ = nullptr;
    int unit_;
};

// Independent layout reader over a flat image file.
struct Layout {
    int type;  // DiskImageType
    Bytes image;
    unsigned int tracks() const;
    unsigned int sectors(unsigned int track) const;
    long offset(unsigned int track, unsigned int sector) const;
    const uint8_t *block(unsigned int track, unsigned int sector) const;
    // The data bytes of the chain, or false when it leaves the image or
    // runs longer than the disk.
    bool chain(unsigned int track, unsigned int sector, Bytes *data, unsigned int *blocks) const;
};

struct DirEntry {
    std::string name; // without the $A0 fill
    uint8_t type;
    unsigned int track, sector, blocks;
    uint8_t record_length;
    unsigned int ss_track, ss_sector;
};

std::vector<DirEntry> directory(const Layout &layout);

// The BAM of a flat D64 (35 tracks), D71 or D81 against its directory:
// every directory block and every block of a listed file's chain (closed
// or not) lies on the disk, belongs to no other chain and is marked used;
// no listed file starts on track 0; each free count matches its bitmap.
// Blocks marked used that nothing reaches are lost space, listed apart
// (but on the 1571's BAM track 53).
struct DiskCheck {
    std::vector<std::string> problems; // empty: the disk is consistent
    std::vector<std::pair<unsigned int, unsigned int>> lost;
    std::vector<std::pair<unsigned int, unsigned int>> side_sectors; // of relative files
};
DiskCheck check_disk(const Layout &layout);
// The image with the lost blocks of the check marked free again.
Bytes free_lost_blocks(const Layout &layout, const DiskCheck &check);

} // namespace vdtest
