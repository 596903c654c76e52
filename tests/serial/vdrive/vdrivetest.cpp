/*
 * Drives the virtual drive through its serial handlers on an image file, and separately decodes
 * that file's raw bytes, so tests can compare what the drive reports with what it stored. Drive
 * owns the DiskImage and Vdrive pair: attach() builds it, the destructor and reopen() take it
 * down, and the I/O helpers go through the handlers in between. Layout turns track and sector into
 * a file offset, and directory(), check_disk() and free_lost_blocks() build on that without
 * calling the drive code. A Layout holds a snapshot of the bytes, so the file must be read again
 * after further writes.
 */
#include "tests/serial/vdrive/vdrivetest.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vdtest {

// Tries each PATH entry in turn, with a fixed pair of folders when PATH is unset. Empty entries,
// as in "/usr/bin::/bin", are skipped rather than taken as the current folder.
bool tool_installed(const char *name)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

Bytes read_file(const std::string &path)
{
    std::string s = test::read_file(path);
    return Bytes(s.begin(), s.end());
}

void write_file(const std::string &path, const Bytes &data)
{
    test::write_file(path, std::string(data.begin(), data.end()));
}

Bytes random_bytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    // The + 1 gives seed 0 a start state of 1; the xorshift steps below would keep a state of 0 at
    // 0 for ever. Equal seeds give equal bytes, so tests can regenerate the expected data instead
    // of keeping it.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 8);
    }
    return out;
}

// --- Drive

Drive::Drive(int type, int unit) : path_(dir_.file("disk.img")), unit_(unit)
{
    diskimage_init();
    vdrive_init();
    EXPECT_EQ(image_create(path_.c_str(), type), 0);
    attach(0);
    EXPECT_EQ(vdrive_command_format(vdrive_, "TEST DISK,ID"), 0);
    // Reads away the reply to the format, so that the next error() shows the outcome of the test's
    // own operation.
    error();
}

Drive::Drive(const std::string &path, int unit, int read_only) : path_(path), unit_(unit)
{
    diskimage_init();
    vdrive_init();
    attach(read_only);
}

void Drive::attach(int read_only)
{
    image_ = diskimage_new();
    image_->read_only = read_only;
    image_->device = DISK_IMAGE_DEVICE_FS;
    image_->type = -1;
    diskimage_media_create(image_);
    diskimage_set_file_name(image_, str_dup(path_.c_str()));
    EXPECT_EQ(diskimage_open(image_), 0) << path_;
    // Allocated on the first attach only: reopen() comes through here with the same Vdrive, so a
    // pointer taken from vd() stays valid across it.
    if (vdrive_ == nullptr) {
        vdrive_ = static_cast<Vdrive *>(mem_alloc_zeroed(1, sizeof(Vdrive)));
    }
    vdrive_device_setup(vdrive_, static_cast<unsigned int>(unit_));
    EXPECT_EQ(vdrive_attach_image(image_, static_cast<unsigned int>(unit_), vdrive_), 0);
    // the computer has read the power-up message
    error();
    error();
}

Drive::~Drive()
{
    // The drive is detached while the image still exists, because the detach is given both; the
    // image is closed and freed after that.
    if (vdrive_ != nullptr) {
        vdrive_detach_image(image_, static_cast<unsigned int>(unit_), vdrive_);
        vdrive_free_buffers(vdrive_);
        mem_free(vdrive_);
    }
    if (image_ != nullptr) {
        diskimage_close(image_);
        diskimage_media_destroy(image_);
        diskimage_free(image_);
    }
}

void Drive::reopen()
{
    // Saved first, since the DiskImage that holds it is freed below and attach() makes a new one.
    int read_only = image_->read_only;
    vdrive_detach_image(image_, static_cast<unsigned int>(unit_), vdrive_);
    diskimage_close(image_);
    diskimage_media_destroy(image_);
    diskimage_free(image_);
    attach(read_only);
}

int Drive::open(const std::string &name, unsigned int secondary)
{
    // The name goes with its length, not as a C string, so binary parts such as the record length
    // after "RECORDS,L," pass unchanged.
    return vdrive_iec_open(vdrive_, reinterpret_cast<const uint8_t *>(name.data()),
                           static_cast<unsigned int>(name.size()), secondary);
}

Bytes Drive::read_all(unsigned int secondary, int *status, size_t limit)
{
    Bytes out;
    int st = 0;
    for (size_t i = 0; i < limit; i++) {
        uint8_t b = 0;
        st = vdrive_iec_read(vdrive_, &b, secondary);
        // A timeout means no byte was delivered, so b is dropped. With another nonzero status,
        // such as EOI, the byte is valid and is kept before the loop ends. When the limit ends the
        // loop, the status is still 0.
        if (st & SERIAL_ST_TIMEOUT) {
            break;
        }
        out.push_back(b);
        if (st != 0) {
            break;
        }
    }
    if (status != nullptr) {
        *status = st;
    }
    return out;
}

// Stops at the first byte refused and returns its status; the bytes after it are not sent.
int Drive::write_all(unsigned int secondary, const Bytes &data)
{
    for (uint8_t b : data) {
        int st = vdrive_iec_write(vdrive_, b, secondary);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

Bytes Drive::load(const std::string &name, int *status)
{
    // A failed open returns no data and leaves without a close; a null status is allowed on both
    // paths.
    int st = open(name, 0);
    if (st != 0) {
        if (status != nullptr) {
            *status = st;
        }
        return {};
    }
    Bytes out = read_all(0, status);
    close(0);
    return out;
}

int Drive::save(const std::string &name, const Bytes &data)
{
    // A write that fails still leads to the close, and its status is returned. The result of the
    // close is dropped, so an error that first arises there has to be read with error().
    int st = open(name, 1);
    if (st != 0) {
        return st;
    }
    st = write_all(1, data);
    close(1);
    return st;
}

std::string Drive::command_bytes(const Bytes &text)
{
    // The statuses of the writes are ignored: the outcome of a command is the reply read after the
    // flush.
    for (uint8_t b : text) {
        vdrive_iec_write(vdrive_, b, 15);
    }
    vdrive_iec_write(vdrive_, '\r', 15);
    vdrive_iec_flush(vdrive_, 15);
    return error();
}

std::string Drive::command(const std::string &text) { return command_bytes(bytes_of(text)); }

std::string Drive::error()
{
    Bytes b = read_all(15, nullptr, 300);
    return std::string(b.begin(), b.end());
}

Bytes Drive::sector(unsigned int track, unsigned int sector) const
{
    // Reads the whole file anew on each call, so it shows what has reached the file. Offsets count
    // from the file's first byte, which suits flat images only. A block outside the image gives an
    // empty result.
    Layout l{image_->type, read_file(path_)};
    const uint8_t *b = l.block(track, sector);
    return b ? Bytes(b, b + 256) : Bytes{};
}

// --- Layout

static unsigned int sectors_1541(unsigned int t) { return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17; }

unsigned int Layout::tracks() const
{
    switch (type) {
    case DISK_IMAGE_TYPE_D71:
        return 70;
    case DISK_IMAGE_TYPE_D81:
        return 80;
    default:
        // 35 tracks hold 683 sectors; five more of 17 make 768, and 768 * 256 = 196608 bytes.
        return image.size() >= 196608 ? 40 : 35;
    }
}

unsigned int Layout::sectors(unsigned int track) const
{
    if (track < 1 || track > tracks()) {
        return 0;
    }
    switch (type) {
    case DISK_IMAGE_TYPE_D71:
        // The second side repeats the zones of the first: track 53 counts as 18 and has 19
        // sectors.
        return sectors_1541(track > 35 ? track - 35 : track);
    case DISK_IMAGE_TYPE_D81:
        return 40;
    default:
        return sectors_1541(track);
    }
}

long Layout::offset(unsigned int track, unsigned int sector) const
{
    // sectors() is 0 for a track off the disk, so this one test rejects bad tracks as well as bad
    // sectors. For 18/0 on a D64 the sum is 17 * 21 = 357 sectors, offset 91392.
    if (sector >= sectors(track)) {
        return -1;
    }
    long index = 0;
    for (unsigned int t = 1; t < track; t++) {
        index += sectors(t);
    }
    return (index + sector) * 256;
}

// The pointer leads into image and holds only while that vector is neither resized nor destroyed.
// Null also covers a file cut short before the block's end.
const uint8_t *Layout::block(unsigned int track, unsigned int sector) const
{
    long at = offset(track, sector);
    if (at < 0 || static_cast<size_t>(at) + 256 > image.size()) {
        return nullptr;
    }
    return image.data() + at;
}

// A start on track 0 succeeds with no data and 0 blocks, so callers that need a real file must
// test the track themselves. On failure data keeps what was gathered so far and blocks is not set.
bool Layout::chain(unsigned int track, unsigned int sector, Bytes *data, unsigned int *blocks) const
{
    unsigned int n = 0, total = 0;
    for (unsigned int t = 1; t <= tracks(); t++) {
        total += sectors(t);
    }
    data->clear();
    while (track != 0) {
        const uint8_t *b = block(track, sector);
        // A chain without a loop cannot visit more blocks than the disk has, so passing that total
        // proves a loop.
        if (b == nullptr || ++n > total) {
            return false;
        }
        if (b[0] == 0) {
            // In the last block b[1] is the index of the last used byte: 255 gives 254 data bytes,
            // 2 gives one, and below 2 there are none.
            if (b[1] >= 2) {
                data->insert(data->end(), b + 2, b + b[1] + 1);
            }
        } else {
            data->insert(data->end(), b + 2, b + 256);
        }
        track = b[0];
        sector = b[1];
    }
    *blocks = n;
    return true;
}

std::vector<DirEntry> directory(const Layout &layout)
{
    std::vector<DirEntry> out;
    // Starts at the fixed first directory block, where check_disk() follows the link in the header
    // instead. The guard ends a directory chain that loops.
    unsigned int track = layout.type == DISK_IMAGE_TYPE_D81 ? 40 : 18;
    unsigned int sector = layout.type == DISK_IMAGE_TYPE_D81 ? 3 : 1;
    for (unsigned int guard = 0; track != 0 && guard < 300; guard++) {
        const uint8_t *b = layout.block(track, sector);
        if (b == nullptr) {
            break;
        }
        for (unsigned int k = 0; k < 8; k++) {
            const uint8_t *e = b + 32 * k;
            // Only a type byte of 0 marks an unused slot; unclosed files have a nonzero type and
            // are listed too.
            if (e[2] == 0) {
                continue;
            }
            DirEntry d;
            for (unsigned int i = 0; i < 16 && e[5 + i] != 0xa0; i++) {
                d.name.push_back(static_cast<char>(e[5 + i]));
            }
            d.type = e[2];
            d.track = e[3];
            d.sector = e[4];
            d.blocks = e[30] | (e[31] << 8);
            d.record_length = e[23];
            d.ss_track = e[21];
            d.ss_sector = e[22];
            out.push_back(d);
        }
        track = b[0];
        sector = b[1];
    }
    return out;
}

// --- BAM check

namespace {

struct BamPlace {
    long count;  // file offset of the free count
    long bitmap; // of the bitmap, 1 = free
    bool count_with_bitmap; // both in one block (a 1571 keeps 36-70 apart)
};

bool bam_place(const Layout &layout, unsigned int track, BamPlace *place)
{
    if (layout.type == DISK_IMAGE_TYPE_D81) {
        // Six bytes per track, the count and then five of bitmap for 40 sectors; track 41 is the
        // first entry of 40/2.
        long block = layout.offset(40, track <= 40 ? 1 : 2);
        *place = {block + 16 + 6 * ((track - 1) % 40), block + 17 + 6 * ((track - 1) % 40), true};
        return track >= 1 && track <= 80;
    }
    long bam = layout.offset(18, 0);
    if (track >= 1 && track <= 35) {
        *place = {bam + 4 * track, bam + 4 * track + 1, true};
        return true;
    }
    // Track 53, for example, has its count at 0xdd + 17 in 18/0 and its three bitmap bytes at 51
    // in 53/0.
    if (layout.type == DISK_IMAGE_TYPE_D71 && track >= 36 && track <= 70) {
        *place = {bam + 0xdd + (track - 36), layout.offset(53, 0) + 3 * (track - 36), false};
        return true;
    }
    return false;
}

bool marked_free(const Layout &layout, unsigned int track, unsigned int sector)
{
    BamPlace place;
    if (!bam_place(layout, track, &place)) {
        return false;
    }
    // Sector 10 is bit 2 of the second bitmap byte. A track without a BAM entry reads as used,
    // through the return above.
    return (layout.image[place.bitmap + sector / 8] >> (sector % 8)) & 1;
}

std::string block_name(unsigned int track, unsigned int sector)
{
    return std::to_string(track) + "/" + std::to_string(sector);
}

} // namespace

// Owners are given out in a fixed order: system blocks, directory, then files. A file that runs
// into one of the earlier blocks is therefore the one reported. The image must be long enough to
// hold its header and BAM blocks.
DiskCheck check_disk(const Layout &layout)
{
    DiskCheck check;
    const bool d81 = layout.type == DISK_IMAGE_TYPE_D81;
    // bam_place() knows 35 tracks of a D64, so a chain that goes on to track 36 counts as off the
    // disk even in a 40-track image.
    const unsigned int tracks = layout.type == DISK_IMAGE_TYPE_D64 ? 35 : layout.tracks();
    // Indexed by track * 64 + sector, which leaves room for the 40 sectors of a D81 track; an
    // empty string means unclaimed.
    std::vector<std::string> owner(static_cast<size_t>(tracks + 1) * 64);
    // False tells the caller to stop following the chain. A block that is already owned ends it,
    // which also breaks loops: the second visit finds the chain's own name. A block marked free is
    // reported but still claimed, so the rest of the chain gets checked.
    auto claim = [&](unsigned int track, unsigned int sector, const std::string &who) {
        if (track < 1 || track > tracks || sector >= layout.sectors(track)) {
            check.problems.push_back(who + " reaches " + block_name(track, sector) + ", off the disk");
            return false;
        }
        std::string &o = owner[track * 64 + sector];
        if (!o.empty()) {
            check.problems.push_back(who + " reaches " + block_name(track, sector) + " of " + o);
            return false;
        }
        o = who;
        if (marked_free(layout, track, sector)) {
            check.problems.push_back(who + " has " + block_name(track, sector) + ", free in the BAM");
        }
        return true;
    };
    auto walk = [&](unsigned int track, unsigned int sector, const std::string &who, bool side) {
        while (track != 0 && claim(track, sector, who)) {
            if (side) {
                check.side_sectors.push_back({track, sector});
            }
            const uint8_t *b = layout.block(track, sector);
            track = b[0];
            sector = b[1];
        }
    };
    // the header and BAM blocks, then the directory chain from the header
    if (d81) {
        claim(40, 0, "the header");
        claim(40, 1, "the BAM");
        claim(40, 2, "the BAM");
    } else {
        claim(18, 0, "the BAM");
        if (layout.type == DISK_IMAGE_TYPE_D71) {
            claim(53, 0, "the BAM");
        }
    }
    const uint8_t *header = layout.block(d81 ? 40 : 18, 0);
    struct Chain {
        std::string name;
        unsigned int track, sector;
        bool side;
    };
    // Collected here and walked after the directory is done, so that every directory block reached
    // has its owner before a file can claim it.
    std::vector<Chain> files;
    for (unsigned int track = header[0], sector = header[1]; track != 0;) {
        if (!claim(track, sector, "the directory")) {
            break;
        }
        const uint8_t *b = layout.block(track, sector);
        for (unsigned int k = 0; k < 8; k++) {
            const uint8_t *e = b + 32 * k;
            if (e[2] == 0) {
                continue;
            }
            std::string name = "file \"";
            for (unsigned int i = 0; i < 16 && e[5 + i] != 0xa0; i++) {
                name.push_back(static_cast<char>(e[5 + i]));
            }
            name += "\"";
            if (e[3] == 0) {
                check.problems.push_back(name + " starts on track 0");
                continue;
            }
            files.push_back({name, e[3], e[4], false});
            // The low three bits hold the file type and 4 is a relative file, closed (0x84) or not
            // (0x04). Its side sectors form a second chain, which would otherwise show up as lost
            // blocks.
            if ((e[2] & 7) == 4 && e[21] != 0) {
                files.push_back({name + " side sectors", e[21], e[22], true});
            }
        }
        track = b[0];
        sector = b[1];
    }
    for (const Chain &c : files) {
        walk(c.track, c.sector, c.name, c.side);
    }
    for (unsigned int t = 1; t <= tracks; t++) {
        BamPlace place;
        if (!bam_place(layout, t, &place)) {
            continue;
        }
        if (layout.type == DISK_IMAGE_TYPE_D71 && t == 53) {
            continue; // the 1571 keeps the BAM track, used or not
        }
        unsigned int free_bits = 0;
        for (unsigned int s = 0; s < layout.sectors(t); s++) {
            if (marked_free(layout, t, s)) {
                free_bits++;
            } else if (owner[t * 64 + s].empty()) {
                check.lost.push_back({t, s});
            }
        }
        // Only a count kept next to its bitmap is compared, so tracks 36 to 70 of a D71 can add
        // lost blocks but no count problem.
        if (place.count_with_bitmap && layout.image[place.count] != free_bits) {
            check.problems.push_back("track " + std::to_string(t) + " counts " +
                                     std::to_string(layout.image[place.count]) + " free, its bitmap " +
                                     std::to_string(free_bits));
        }
    }
    return check;
}

Bytes free_lost_blocks(const Layout &layout, const DiskCheck &check)
{
    Bytes out = layout.image;
    for (auto [track, sector] : check.lost) {
        BamPlace place;
        if (bam_place(layout, track, &place)) {
            out[place.bitmap + sector / 8] |= static_cast<uint8_t>(1u << (sector % 8));
            // Adds one for each pair without looking at the old bit, so the list must hold blocks
            // marked used, each once. A caller may append side_sectors to lost: those blocks have
            // an owner, so the two lists do not overlap.
            out[place.count]++;
        }
    }
    return out;
}

} // namespace vdtest
