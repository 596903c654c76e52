// Images of independent tools: cc1541 writes D64 (35 and 40 tracks), D71,
// D81 and G64 images that must read back sector for sector and file for
// file; images written here must be readable by cbmconvert. The tests skip
// when a tool is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drive/gcr.h"
#include "serial/diskimage.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"

namespace {

using imagetest::Bytes;
using imagetest::Opened;

bool tool_installed(const char *name) { return test::program_on_path(name, "/usr/bin:/bin"); }

// The files put on every disk: name and contents.
std::map<std::string, Bytes> sample_files(bool large)
{
    // A block carries 254 data bytes behind its two link bytes. So gamma fills exactly one block,
    // delta uses a single byte of one, and alpha and beta need chains of 20 and 119 blocks.
    std::map<std::string, Bytes> files = {
        {"alpha", imagetest::random_bytes(5000, 1)},
        {"beta", imagetest::random_bytes(30000, 2)},
        {"gamma", imagetest::random_bytes(254, 3)},
        {"delta", imagetest::random_bytes(1, 4)},
    };
    // The four small files take 141 blocks and epsilon 552, together 693, against the 683 blocks
    // of 35 tracks.
    if (large) {
        // more than 35 tracks hold
        files["epsilon"] = imagetest::random_bytes(140000, 5);
    }
    return files;
}

// Runs cc1541 over the files; the extra options come first.
void make_image(const test::TempDir &dir, const std::string &image, const std::map<std::string, Bytes> &files,
                std::vector<std::string> options)
{
    std::vector<std::string> argv = {"cc1541", "-q", "-n", "NUBO TEST", "-i", "NT"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const auto &[name, data] : files) {
        std::string local = dir.file(name + ".prg");
        imagetest::write_bytes(local, data);
        // Each file adds its name on the disk and the local file to take the contents from. The
        // image path has to follow after all of them.
        argv.insert(argv.end(), {"-f", name, "-w", local});
    }
    argv.push_back(image);
    auto run = test::run_program(argv);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

// The byte offset of a sector in a flat image of the type, from the
// drives' layouts.
long layout_offset(int type, unsigned int track, unsigned int sector)
{
    auto zoned = [](unsigned int t) { return t <= 17 ? 21u : t <= 24 ? 19u : t <= 30 ? 18u : 17u; };
    long blocks = 0;
    if (type == DISK_IMAGE_TYPE_D81) {
        // Every D81 track has 40 blocks. Track 40, sector 3 is block 39 * 40 + 3 = 1563, at offset
        // 400128.
        blocks = (track - 1) * 40L;
    } else {
        unsigned int t = track;
        // The second side of a D71 follows the first, which holds 17 * 21 + 7 * 19 + 6 * 18 + 5 *
        // 17 = 683 blocks. Track 36 then counts as track 1 of that side, so its sector 0 lies at
        // 683 * 256 = 174848.
        if (type == DISK_IMAGE_TYPE_D71 && track > 35) {
            blocks = 683;
            t = track - 35;
        }
        // Adds up the tracks before this one. Track 18, sector 1 is block 17 * 21 + 1 = 358, at
        // offset 91648.
        for (unsigned int i = 1; i < t; i++) {
            blocks += zoned(i);
        }
    }
    return 256 * (blocks + sector);
}

unsigned int sectors_on(int type, unsigned int track)
{
    if (type == DISK_IMAGE_TYPE_D81) {
        return 40;
    }
    // Tracks 36 to 70 of a D71 repeat the zones of 1 to 35. The count comes from the image code,
    // while layout_offset keeps its own numbers.
    unsigned int t = type == DISK_IMAGE_TYPE_D71 && track > 35 ? track - 35 : track;
    return diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t);
}

// Tracks count from 1 and sectors from 0. The file must have the full size of its type, since the
// comparison indexes it without a bounds check; the caller asserts the size first.
void expect_sectors_match_layout(DiskImage *image, const Bytes &file, int type, int tracks)
{
    for (unsigned int t = 1; t <= static_cast<unsigned int>(tracks); t++) {
        for (unsigned int s = 0; s < sectors_on(type, t); s++) {
            uint8_t buffer[256];
            ASSERT_EQ(diskimage_read_sector(image, buffer, t, s), 0) << t << "/" << s;
            ASSERT_EQ(0, memcmp(buffer, file.data() + layout_offset(type, t, s), 256)) << t << "/" << s;
        }
    }
}

// The files of the image's directory, followed along their block chains
// through the image's own sector reads.
std::map<std::string, Bytes> read_files(DiskImage *image, unsigned int dir_track, unsigned int dir_sector)
{
    std::map<std::string, Bytes> files;
    unsigned int t = dir_track, s = dir_sector;
    // Track 0 ends the directory chain. The limit of 100 blocks stops a chain that loops back on
    // itself.
    for (int blocks = 0; t != 0 && blocks < 100; blocks++) {
        uint8_t dir[256];
        if (diskimage_read_sector(image, dir, t, s) != 0) {
            ADD_FAILURE() << "directory block " << t << "/" << s;
            break;
        }
        for (int e = 0; e < 8; e++) {
            // Eight entries of 32 bytes fill the block. The first two bytes of the block are the
            // link to the next one, which is why the entry fields start at 2.
            const uint8_t *entry = dir + 32 * e;
            // The low three bits are the file type; zero marks an unused or deleted entry.
            if ((entry[2] & 7) == 0) {
                continue;
            }
            std::string name;
            // The name has 16 bytes and is padded with 0xa0.
            for (int i = 5; i < 21 && entry[i] != 0xa0; i++) {
                // Unshifted PETSCII letters have the codes of ASCII capitals, so 0x41 becomes 'a'
                // and the names match the lower-case keys of sample_files.
                name += static_cast<char>(entry[i] >= 'A' && entry[i] <= 'Z' ? entry[i] + 32 : entry[i]);
            }
            Bytes data;
            unsigned int ft = entry[3], fs = entry[4];
            // The limit lies above the 3200 blocks of a whole D81, so it cuts off only a looping
            // chain.
            for (int n = 0; ft != 0 && n < 4000; n++) {
                uint8_t block[256];
                if (diskimage_read_sector(image, block, ft, fs) != 0) {
                    ADD_FAILURE() << name << " block " << ft << "/" << fs;
                    break;
                }
                // In the last block the link track is 0 and the second byte is the index of the
                // last byte in use. For delta that index is 2, so used is 3 and one byte is
                // copied. An index of 0 would put the end before the start, so the end is held at
                // 2.
                unsigned int used = block[0] == 0 ? block[1] + 1u : 256u;
                data.insert(data.end(), block + 2, block + (used < 2 ? 2 : used));
                ft = block[0];
                fs = block[1];
            }
            files[name] = data;
        }
        t = dir[0];
        s = dir[1];
    }
    return files;
}

struct Cc1541Case {
    const char *file;
    std::vector<std::string> options;
    int type;
    int tracks;
    size_t size;
    unsigned int dir_track;
    unsigned int dir_sector;
};

class ToolImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running at all.
        if (!tool_installed("cc1541")) {
            GTEST_SKIP() << "cc1541 is not installed";
        }
        diskimage_init();
    }
    test::TempDir dir;
};

TEST_F(ToolImages, Cc1541ImagesProbeAndReadAsWritten)
{
    // The sizes are the block counts times 256: 683 blocks for 35 tracks, 768 for 40, twice 683
    // for a D71 and 80 * 40 for a D81.
    const Cc1541Case cases[] = {
        {"t35.d64", {}, DISK_IMAGE_TYPE_D64, 35, 174848, 18, 1},
        {"t40.d64", {"-4"}, DISK_IMAGE_TYPE_D64, 40, 196608, 18, 1},
        {"disk.d71", {}, DISK_IMAGE_TYPE_D71, 70, 349696, 18, 1},
        {"disk.d81", {}, DISK_IMAGE_TYPE_D81, 80, 819200, 40, 3},
    };
    for (const auto &c : cases) {
        // Only these images get epsilon, which forces data beyond track 35: onto the extra tracks
        // of the D64 or the second side of the D71.
        bool large = c.tracks == 40 || c.type == DISK_IMAGE_TYPE_D71;
        auto files = sample_files(large);
        std::string image_path = dir.file(c.file);
        make_image(dir, image_path, files, c.options);
        Bytes bytes = imagetest::read_bytes(image_path);
        ASSERT_EQ(bytes.size(), c.size) << c.file;
        Opened image(imagetest::open_image(image_path));
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->type, c.type) << c.file;
        EXPECT_EQ(image->tracks, c.tracks) << c.file;
        expect_sectors_match_layout(image.image, bytes, c.type, c.tracks);
        // Comparing the maps catches missing and additional files as well as changed names or
        // contents.
        EXPECT_EQ(read_files(image.image, c.dir_track, c.dir_sector), files) << c.file;
    }
}

TEST_F(ToolImages, Cc1541G64ReadsSectorForSectorAsItsD64)
{
    auto files = sample_files(false);
    std::string d64 = dir.file("disk.d64");
    std::string g64 = dir.file("disk.g64");
    // One run writes both images, so the D64 can serve as the reference for the G64.
    make_image(dir, d64, files, {"-g", g64});
    Opened flat(imagetest::open_image(d64));
    ASSERT_TRUE(flat);
    GcrImage *gcr = gcr_create_image();
    // The same checks run first without a GcrImage attached and then with one. Each pass closes
    // its image at the end of the loop body, before the buffer is destroyed below.
    for (GcrImage *with : {static_cast<GcrImage *>(nullptr), gcr}) {
        Opened raw(imagetest::open_image(g64, 0, with));
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, DISK_IMAGE_TYPE_G64);
        EXPECT_EQ(raw->tracks, 35);
        for (unsigned int t = 1; t <= 35; t++) {
            for (unsigned int s = 0; s < diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
                uint8_t a[256], b[256];
                ASSERT_EQ(diskimage_read_sector(flat.image, a, t, s), 0);
                ASSERT_EQ(diskimage_read_sector(raw.image, b, t, s), 0) << t << "/" << s;
                ASSERT_EQ(0, memcmp(a, b, 256)) << t << "/" << s;
            }
        }
        EXPECT_EQ(read_files(raw.image, 18, 1), files);
    }
    gcr_destroy_image(gcr);

    // a sector written into cc1541's compact layout leaves every other sector
    Bytes before = imagetest::read_bytes(g64);
    Bytes data = imagetest::random_bytes(256, 123);
    {
        Opened raw(imagetest::open_image(g64));
        ASSERT_TRUE(raw);
        // Track 17 has sectors 0 to 20, so this is its last one. The enclosing scope closes the
        // image before the file is read again.
        ASSERT_EQ(diskimage_write_sector(raw.image, data.data(), 17, 20), 0);
    }
    EXPECT_EQ(imagetest::read_bytes(g64).size(), before.size());
    Opened raw(imagetest::open_image(g64));
    ASSERT_TRUE(raw);
    for (unsigned int t = 1; t <= 35; t++) {
        for (unsigned int s = 0; s < diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            uint8_t a[256], b[256];
            ASSERT_EQ(diskimage_read_sector(flat.image, a, t, s), 0);
            ASSERT_EQ(diskimage_read_sector(raw.image, b, t, s), 0) << t << "/" << s;
            // The D64 still holds the old contents of 17/20, so that one sector is compared with
            // the written data instead.
            const uint8_t *expected = t == 17 && s == 20 ? data.data() : a;
            ASSERT_EQ(0, memcmp(expected, b, 256)) << t << "/" << s;
        }
    }
}

// Copies every sector of one open image into another of the same geometry.
void copy_sectors(DiskImage *from, DiskImage *to, int type, int tracks)
{
    for (unsigned int t = 1; t <= static_cast<unsigned int>(tracks); t++) {
        for (unsigned int s = 0; s < sectors_on(type, t); s++) {
            uint8_t buffer[256];
            ASSERT_EQ(diskimage_read_sector(from, buffer, t, s), 0) << t << "/" << s;
            ASSERT_EQ(diskimage_write_sector(to, buffer, t, s), 0) << t << "/" << s;
        }
    }
}

// The files cbmconvert extracts from an image, by name without ".prg".
std::map<std::string, Bytes> cbmconvert_files(const test::TempDir &dir, const std::string &image,
                                              const std::string &subdir)
{
    std::string out = dir.file(subdir);
    test::make_dirs(out);
    std::map<std::string, Bytes> files;
    {
        // The extracted files land in the current directory, so the directory is changed for the
        // run only and restored at the end of this block.
        test::ScopedCwd cwd(out);
        auto run = test::run_program({"cbmconvert", "-N", "-d", image});
        // This function returns a value, which rules out the fatal ASSERT macros. After a failed
        // run it still returns whatever files are there.
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    for (const char *name : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
        std::string p = out + "/" + name + ".prg";
        // A file that wasn't extracted stays out of the map, so the comparison in the caller
        // fails. Files with names outside this list go unnoticed.
        if (test::path_exists(p)) {
            files[name] = imagetest::read_bytes(p);
        }
    }
    return files;
}

TEST_F(ToolImages, ImagesWrittenHereAreReadByCbmconvert)
{
    if (!tool_installed("cbmconvert")) {
        GTEST_SKIP() << "cbmconvert is not installed";
    }
    struct Case {
        const char *source;
        const char *copy;
        int type;
        int tracks;
    } cases[] = {
        {"src.d64", "ours.d64", DISK_IMAGE_TYPE_D64, 35},
        {"src.d71", "ours.d71", DISK_IMAGE_TYPE_D71, 70},
        {"src.d81", "ours.d81", DISK_IMAGE_TYPE_D81, 80},
    };
    for (const auto &c : cases) {
        auto files = sample_files(c.type == DISK_IMAGE_TYPE_D71);
        std::string source = dir.file(c.source);
        make_image(dir, source, files, {});
        std::string copy = dir.file(c.copy);
        // The new image needs no files of its own: the copy brings over every sector, directory
        // and block map included.
        ASSERT_EQ(diskimage_create_image(copy.c_str(), c.type), 0);
        {
            Opened from(imagetest::open_image(source));
            Opened to(imagetest::open_image(copy));
            ASSERT_TRUE(from);
            ASSERT_TRUE(to);
            copy_sectors(from.image, to.image, c.type, c.tracks);
        }
        // Both images are closed by now, so cbmconvert reads the finished file. Each case has its
        // own output directory, because the same file names come back in each and leftovers could
        // hide a failed extraction.
        EXPECT_EQ(cbmconvert_files(dir, copy, std::string("out-") + c.copy), files) << c.copy;
    }
}

TEST_F(ToolImages, SectorsThroughABlankG64ReachCbmconvert)
{
    if (!tool_installed("cbmconvert")) {
        GTEST_SKIP() << "cbmconvert is not installed";
    }
    auto files = sample_files(false);
    std::string source = dir.file("src.d64");
    make_image(dir, source, files, {});
    std::string g64 = dir.file("ours.g64");
    std::string back = dir.file("back.d64");
    // The contents go from D64 to G64 and back to a second D64, because the last step compares and
    // extracts a D64.
    ASSERT_EQ(diskimage_create_image(g64.c_str(), DISK_IMAGE_TYPE_G64), 0);
    ASSERT_EQ(diskimage_create_image(back.c_str(), DISK_IMAGE_TYPE_D64), 0);
    {
        Opened from(imagetest::open_image(source));
        Opened raw(imagetest::open_image(g64));
        ASSERT_TRUE(from);
        ASSERT_TRUE(raw);
        copy_sectors(from.image, raw.image, DISK_IMAGE_TYPE_D64, 35);
    }
    // Filling all 683 sectors must leave the G64 at the size it has here, so sectors are replaced
    // in place and nothing is appended.
    EXPECT_EQ(imagetest::read_bytes(g64).size(), 333744u);
    {
        Opened raw(imagetest::open_image(g64));
        Opened to(imagetest::open_image(back));
        ASSERT_TRUE(raw);
        ASSERT_TRUE(to);
        copy_sectors(raw.image, to.image, DISK_IMAGE_TYPE_D64, 35);
    }
    // A 35-track D64 is nothing but its sectors, so a lossless round trip gives identical files.
    EXPECT_EQ(imagetest::read_bytes(back), imagetest::read_bytes(source));
    EXPECT_EQ(cbmconvert_files(dir, back, "out"), files);
}

} // namespace
