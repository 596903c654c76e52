// The host-file back end: type detection by size and header, error
// information as DOS errors, sectors outside the image, read-only images,
// blank images of every type and packed images.

#include "serial/diskimage/fsimage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <string>

#include "serial/diskimage.h"
#include "serial/diskimage/fsimage-gcr.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"

namespace {

using imagetest::Bytes;
using imagetest::Opened;

class FsImageTest : public ::testing::Test {
protected:
    void SetUp() override { diskimage_init(); }
    std::string path(const char *name) const { return dir.file(name); }
    test::TempDir dir;
};

// A file of the given size whose sectors carry their own index.
Bytes numbered(size_t size, size_t header = 0)
{
    Bytes bytes(size, 0);
    // Blocks of 256 bytes are filled as long as a whole one fits, so bytes appended for error
    // information are partly filled too. At size 175531 the 683 bytes after the last sector hold
    // two patterned blocks and then 171 zeros.
    for (size_t i = header; i + 256 <= size; i += 256) {
        size_t index = (i - header) / 256;
        for (int j = 0; j < 256; j++) {
            bytes[i + j] = static_cast<uint8_t>(index + j * 7);
        }
        // The pattern repeats every 256 sectors, so the first two bytes are replaced by the full
        // index, low byte first. Sector 357 begins 0x65 0x01 and sector 101 begins 0x65 0x00,
        // which lets a compare tell them apart.
        bytes[i] = static_cast<uint8_t>(index);
        bytes[i + 1] = static_cast<uint8_t>(index >> 8);
    }
    return bytes;
}

// One file size and what opening it must yield. For sizes that must be refused, tracks and
// error_info are not looked at.
struct ProbeCase {
    size_t size;
    int type;       // -1: not recognised
    int tracks;
    bool error_info;
};

TEST_F(FsImageTest, SizesProbeAsTheirTypes)
{
    // Sizes are sectors times 256, plus one byte per sector when error information follows: 683 *
    // 256 = 174848 and 174848 + 683 = 175531. Each track past 35 adds 17 sectors, so 4352 bytes,
    // or 4369 with error bytes; seven of them give 42 tracks. The refused sizes include one byte
    // too many for a D64 and one sector too many for a D81.
    const ProbeCase cases[] = {
        {174848, DISK_IMAGE_TYPE_D64, 35, false},
        {175531, DISK_IMAGE_TYPE_D64, 35, true},
        {196608, DISK_IMAGE_TYPE_D64, 40, false},
        {197376, DISK_IMAGE_TYPE_D64, 40, true},
        {174848 + 4352 * 7, DISK_IMAGE_TYPE_D64, 42, false},
        {175531 + 4369 * 7, DISK_IMAGE_TYPE_D64, 42, true},
        {176640, DISK_IMAGE_TYPE_D67, 35, false},
        {349696, DISK_IMAGE_TYPE_D71, 70, false},
        {351062, DISK_IMAGE_TYPE_D71, 70, true},
        {819200, DISK_IMAGE_TYPE_D81, 80, false},
        {533248, DISK_IMAGE_TYPE_D80, 77, false},
        {1066496, DISK_IMAGE_TYPE_D82, 154, false},
        {174849, -1, 0, false},
        {0, -1, 0, false},
        {819456, -1, 0, false},
    };
    for (const auto &c : cases) {
        // Every case goes through the same file name, so the name can give no hint of the type and
        // the result has to come from the file itself.
        std::string p = path("probe.img");
        imagetest::write_bytes(p, numbered(c.size));
        Opened image(imagetest::open_image(p));
        if (c.type < 0) {
            EXPECT_FALSE(image) << c.size;
            continue;
        }
        ASSERT_TRUE(image) << c.size;
        EXPECT_EQ(image->type, c.type) << c.size;
        EXPECT_EQ(image->tracks, c.tracks) << c.size;
        // The pointer doubles as the flag: it is set when error bytes follow the sectors and null
        // otherwise, so code using it must check it first.
        EXPECT_EQ(image->media->error_info != nullptr, c.error_info) << c.size;
    }
}

TEST_F(FsImageTest, RecognitionLineAndUnknownImage)
{
    std::string p = path("forty.d64");
    // 196608 bytes are 768 sectors: 683 on the first 35 tracks and 5 * 17 on the next five, hence
    // the 40 tracks in the expected line.
    imagetest::write_bytes(p, numbered(196608));
    test::DebugCapture capture;
    {
        Opened image(imagetest::open_image(p, 1));
        ASSERT_TRUE(image);
    }
    EXPECT_TRUE(imagetest::logged(capture.lines(), "Filesystem Image Probe",
                                  "D64 disk image recognised: " + p + ", 40 tracks (read only)."))
        << capture.joined();
    std::string q = path("junk.bin");
    // 1000 bytes match no sector image size, and a fill of 1 forms no header, so both ways of
    // recognising an image fail. The message differs from the one for a file that cannot be opened
    // at all, checked below.
    imagetest::write_bytes(q, Bytes(1000, 1));
    EXPECT_EQ(imagetest::open_image(q), nullptr);
    EXPECT_TRUE(imagetest::logged(capture.lines(), "Filesystem Image", "Unknown disk image `" + q + "'."))
        << capture.joined();
    EXPECT_EQ(imagetest::open_image(path("missing.d64")), nullptr);
    EXPECT_NE(capture.joined().find("Cannot open file `" + path("missing.d64") + "'."), std::string::npos);
}

TEST_F(FsImageTest, X64HeaderAndLengthAreChecked)
{
    // The track count in the header and the file length must agree. 174912 is 64 + 683 * 256 for
    // 35 tracks, 768 sectors make 40 tracks and 802 make 42. One byte less than 174912 is refused,
    // and so is a count of zero although the length would suit 35 tracks.
    struct Case {
        uint8_t tracks;
        size_t size;
        bool recognised;
    } cases[] = {
        {35, 174912, true},
        {40, 64 + 256 * 768, true},
        {42, 64 + 256 * 802, true},
        {43, 64 + 256 * 802, false},  // more tracks than any 1541 disk
        {40, 174912, false},          // the file does not hold 40 tracks
        {35, 174911, false},
        {0, 174912, false},
    };
    for (const auto &c : cases) {
        // Passing 64 as the header size starts the sector numbering behind the header, so sector 0
        // of the pattern is track 1, sector 0. The first nine bytes are then replaced, with the
        // track count at byte 7.
        Bytes bytes = numbered(c.size, 64);
        const uint8_t header[9] = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, c.tracks, 1};
        memcpy(bytes.data(), header, sizeof header);
        std::string p = path("image.x64");
        imagetest::write_bytes(p, bytes);
        Opened image(imagetest::open_image(p));
        EXPECT_EQ(static_cast<bool>(image), c.recognised) << int(c.tracks) << " " << c.size;
        // A refused image leaves the wrapper empty, so its fields can be read only on this branch.
        if (image) {
            EXPECT_EQ(image->type, DISK_IMAGE_TYPE_X64);
            EXPECT_EQ(image->tracks, c.tracks);
            // sector data follows the 64-byte header
            uint8_t buffer[256];
            ASSERT_EQ(diskimage_read_sector(image.image, buffer, 18, 0), 0);
            // Tracks 1 to 17 have 21 sectors each, so 18/0 is sector 17 * 21 = 357. Its data lies
            // at 64 + 357 * 256 = 91456 in the file.
            EXPECT_EQ(0, memcmp(buffer, bytes.data() + 64 + 357 * 256, 256));
        }
    }
}

TEST_F(FsImageTest, ErrorInformationMapsToDosErrors)
{
    // Pairs of error byte and DOS error. The result is not simply the byte plus a constant: 2 to 5
    // and 7 to 11 give 20 to 23 and 25 to 29, while 15 gives 74 and 16 gives 24. Bytes without an
    // error of their own, up to 255, must give 0.
    const int mapping[][2] = {{0, 0},  {1, 0},  {2, 20},  {3, 21},  {4, 22},  {5, 23},  {6, 0},
                              {7, 25}, {8, 26}, {9, 27},  {10, 28}, {11, 29}, {12, 0},  {13, 0},
                              {14, 0}, {15, 74}, {16, 24}, {17, 0}, {255, 0}};
    for (const auto &m : mapping) {
        EXPECT_EQ(fsimage_error_info_to_dos(static_cast<uint8_t>(m[0])), m[1]) << m[0];
    }
    // each mapping through a read of 18/0, with the data still delivered
    Bytes bytes = numbered(175531);
    std::string p = path("errors.d64");
    for (const auto &m : mapping) {
        // The error bytes start behind the 683 sectors, one per sector in disk order. Sector 18/0
        // is number 357, so its byte is at 174848 + 357 = 175205.
        bytes[683 * 256 + 357] = static_cast<uint8_t>(m[0]);
        imagetest::write_bytes(p, bytes);
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        uint8_t buffer[256] = {};
        // The DOS error is the return value, but the buffer is filled all the same. A caller that
        // takes a nonzero result to mean that no data arrived would lose a sector the image does
        // hold.
        EXPECT_EQ(diskimage_read_sector(image.image, buffer, 18, 0), m[1]) << m[0];
        EXPECT_EQ(0, memcmp(buffer, bytes.data() + 357 * 256, 256));
        // The neighbour proves that the error belongs to one sector. Its own byte is number 358,
        // which the fill pattern sets to (684 + 102 * 7) mod 256 = 118, a value that must count as
        // no error.
        EXPECT_EQ(diskimage_read_sector(image.image, buffer, 18, 1), 0);
    }
}

TEST_F(FsImageTest, D71ErrorInformationCoversBothSides)
{
    Bytes bytes = numbered(351062);
    // The second side continues the track numbers at 36, so 53/0 is 18/0 of that side: sector 683
    // + 357 = 1040. The error bytes for both sides follow all 1366 sectors, and byte value 5 reads
    // as DOS error 23.
    bytes[1366 * 256 + 683 + 357] = 5;  // 53/0
    std::string p = path("errors.d71");
    imagetest::write_bytes(p, bytes);
    Opened image(imagetest::open_image(p));
    ASSERT_TRUE(image);
    uint8_t buffer[256];
    EXPECT_EQ(diskimage_read_sector(image.image, buffer, 53, 0), 23);
    // The same sector on the first side must stay free of the error. Its byte comes from the fill
    // pattern, (1367 + 101 * 7) mod 256 = 26, and maps to 0.
    EXPECT_EQ(diskimage_read_sector(image.image, buffer, 18, 0), 0);
}

struct OutOfRange {
    const char *name;
    int type;
    size_t size;
    unsigned int track;
    unsigned int sector;
};

TEST_F(FsImageTest, SectorsOutsideTheImageReadAs66AndNeverWrite)
{
    // Each entry is just past a limit or at track 0, which lies below the first track. Sectors
    // count from 0, so 1/21 is the first one missing on a track of 21 and 1/40 the first one
    // missing on a D81. On the 175531-byte file, 36/0 would be sector 683, offset 174848, where
    // the first error byte lies.
    const OutOfRange cases[] = {
        {"d64", DISK_IMAGE_TYPE_D64, 174848, 36, 0},
        {"d64", DISK_IMAGE_TYPE_D64, 174848, 42, 0},
        {"d64", DISK_IMAGE_TYPE_D64, 174848, 0, 0},
        {"d64", DISK_IMAGE_TYPE_D64, 174848, 1, 21},
        {"d64e", DISK_IMAGE_TYPE_D64, 175531, 36, 0},  // would land on the error information
        {"d64-40", DISK_IMAGE_TYPE_D64, 196608, 41, 0},
        {"x64", DISK_IMAGE_TYPE_X64, 174912, 36, 0},
        {"d71", DISK_IMAGE_TYPE_D71, 349696, 71, 0},
        {"d81", DISK_IMAGE_TYPE_D81, 819200, 1, 40},
        {"d81", DISK_IMAGE_TYPE_D81, 819200, 81, 0},
        {"d67", DISK_IMAGE_TYPE_D67, 176640, 36, 0},
        {"d80", DISK_IMAGE_TYPE_D80, 533248, 78, 0},
        {"d82", DISK_IMAGE_TYPE_D82, 1066496, 155, 0},
    };
    for (const auto &c : cases) {
        std::string p = path("range.img");
        Bytes bytes = numbered(c.size, c.type == DISK_IMAGE_TYPE_X64 ? 64 : 0);
        if (c.type == DISK_IMAGE_TYPE_X64) {
            const uint8_t header[9] = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1};
            memcpy(bytes.data(), header, sizeof header);
        }
        imagetest::write_bytes(p, bytes);
        test::DebugCapture capture;
        {
            Opened image(imagetest::open_image(p));
            ASSERT_TRUE(image) << c.name;
            ASSERT_EQ(image->type, c.type);
            uint8_t buffer[256];
            // The marker shows that a refused read leaves the buffer alone. The same buffer is
            // then offered for writing, so a write that slipped through would show up as 0xee
            // bytes in the file comparison below.
            memset(buffer, 0xee, sizeof buffer);
            EXPECT_EQ(diskimage_read_sector(image.image, buffer, c.track, c.sector), 66) << c.name;
            EXPECT_EQ(buffer[0], 0xee);
            EXPECT_EQ(diskimage_write_sector(image.image, buffer, c.track, c.sector), -1) << c.name;
        }
        char read_line[80], write_line[80];
        // The two messages differ by a colon after Track and Sector, so each search can match only
        // its own operation. Changing one text to look like the other would merge the two checks.
        snprintf(read_line, sizeof read_line, "Track %u, Sector %u out of bounds.", c.track, c.sector);
        snprintf(write_line, sizeof write_line, "Track: %u, Sector: %u out of bounds.", c.track, c.sector);
        EXPECT_NE(capture.joined().find(read_line), std::string::npos) << capture.joined();
        EXPECT_NE(capture.joined().find(write_line), std::string::npos) << capture.joined();
        // The comparison waits until the block with the open image has ended, so it sees the file
        // as closing leaves it.
        EXPECT_EQ(imagetest::read_bytes(p), bytes) << c.name;
    }
}

TEST_F(FsImageTest, WritesLandOnTheirSectorOnly)
{
    // Offsets are worked out by hand from the track layouts: D81 40/3 is 39 * 40 + 3 = 1563, D80
    // 39/0 is 38 * 29 = 1102, and D82 78/1 is the second sector of the second side, 2083 + 1. D67
    // 18/19 exists because track 18 has 20 sectors there. X64 1/0 starts right behind the 64-byte
    // header.
    struct Case {
        int type;
        unsigned int track, sector;
        long offset;
    } cases[] = {
        {DISK_IMAGE_TYPE_D64, 18, 0, 357 * 256},    {DISK_IMAGE_TYPE_D71, 53, 0, (683 + 357) * 256},
        {DISK_IMAGE_TYPE_D81, 40, 3, 1563 * 256},   {DISK_IMAGE_TYPE_D67, 18, 19, 376 * 256},
        {DISK_IMAGE_TYPE_D80, 39, 0, 1102 * 256},   {DISK_IMAGE_TYPE_D82, 78, 1, 2084 * 256},
        {DISK_IMAGE_TYPE_X64, 1, 0, 64},
    };
    for (const auto &c : cases) {
        std::string p = path("write.img");
        ASSERT_EQ(diskimage_create_image(p.c_str(), c.type), 0);
        Bytes before = imagetest::read_bytes(p);
        Bytes data = imagetest::random_bytes(256, static_cast<uint32_t>(c.type));
        {
            Opened image(imagetest::open_image(p));
            ASSERT_TRUE(image);
            ASSERT_EQ(diskimage_write_sector(image.image, data.data(), c.track, c.sector), 0) << c.type;
            uint8_t back[256];
            ASSERT_EQ(diskimage_read_sector(image.image, back, c.track, c.sector), 0);
            EXPECT_EQ(0, memcmp(back, data.data(), 256));
        }
        Bytes after = imagetest::read_bytes(p);
        ASSERT_EQ(after.size(), before.size());
        // The expected file is the old one with the 256 new bytes laid over it. Comparing whole
        // files catches a wrong offset as well as any byte changed elsewhere, which reading the
        // sector back would miss.
        std::copy(data.begin(), data.end(), before.begin() + c.offset);
        EXPECT_EQ(after, before) << c.type;
    }
}

TEST_F(FsImageTest, BlankImagesHaveTheirSizesAndProbeBack)
{
    // The G64 size is 684 bytes of header and tables plus 42 blocks of 7930, so 333744. An X64 is
    // a D64 with 64 bytes in front. Blank images carry no error information, so the shorter size
    // of each sector type applies.
    struct Case {
        int type;
        size_t size;
        int tracks;
    } cases[] = {
        {DISK_IMAGE_TYPE_D64, 174848, 35}, {DISK_IMAGE_TYPE_X64, 174912, 35}, {DISK_IMAGE_TYPE_D71, 349696, 70},
        {DISK_IMAGE_TYPE_D81, 819200, 80}, {DISK_IMAGE_TYPE_D67, 176640, 35}, {DISK_IMAGE_TYPE_D80, 533248, 77},
        {DISK_IMAGE_TYPE_D82, 1066496, 154}, {DISK_IMAGE_TYPE_G64, 333744, 42},
    };
    for (const auto &c : cases) {
        std::string p = path("blank.img");
        ASSERT_EQ(diskimage_create_image(p.c_str(), c.type), 0) << c.type;
        Bytes bytes = imagetest::read_bytes(p);
        EXPECT_EQ(bytes.size(), c.size) << c.type;
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image) << c.type;
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->tracks, c.tracks);
        EXPECT_EQ(image->media->error_info, nullptr);
        if (c.type == DISK_IMAGE_TYPE_X64) {
            const uint8_t header[9] = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1};
            EXPECT_EQ(0, memcmp(bytes.data(), header, 9));
            for (int i = 9; i < 64; i++) {
                EXPECT_EQ(bytes[i], 0);
            }
        }
    }
}

TEST_F(FsImageTest, CreationRefusesUnknownTypesAndUnwritablePaths)
{
    test::DebugCapture capture;
    // An unknown type must fail without leaving a file behind, which the path check below
    // confirms.
    EXPECT_EQ(diskimage_create_image(path("x.d99").c_str(), 1234), -1);
    EXPECT_TRUE(imagetest::logged(capture.lines(), "Disk Create",
                                  "Error -  Wrong image type.  Cannot create disk image."))
        << capture.joined();
    EXPECT_FALSE(test::path_exists(path("x.d99")));
    std::string bad = path("no/such/dir/x.d64");
    EXPECT_EQ(diskimage_create_image(bad.c_str(), DISK_IMAGE_TYPE_D64), -1);
    EXPECT_NE(capture.joined().find("Cannot create disk image `" + bad + "'."), std::string::npos);
    // image_create takes the same type numbers and for a D64 ends in the same 683 * 256 bytes.
    EXPECT_EQ(image_create(path("y.d64").c_str(), DISK_IMAGE_TYPE_D64), 0);
    EXPECT_EQ(imagetest::read_bytes(path("y.d64")).size(), 174848u);
}

TEST_F(FsImageTest, TapeTypeNeverMakesADisk)
{
    std::string p = path("blank.tap");
    // The result depends on what is linked into the test program, so both outcomes are accepted: a
    // tape file, recognised by its first 12 bytes, or -1 with no file left. The length is asserted
    // before the compare so that it cannot read past a short file.
    int result = image_create(p.c_str(), 1531);
    if (result == 0) {
        // with the tape module linked: its blank TAP
        Bytes bytes = imagetest::read_bytes(p);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(0, memcmp(bytes.data(), "C64-TAPE-RAW", 12));
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(test::path_exists(p));
    }
}

TEST_F(FsImageTest, ReadOnlyImagesRefuseWrites)
{
    std::string p = path("ro.d64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_D64), 0);
    Bytes before = imagetest::read_bytes(p);
    test::DebugCapture capture;
    {
        // The second argument asks for read-only access although the file itself could be written,
        // so the refusal has to come from the image's own state.
        Opened image(imagetest::open_image(p, 1));
        ASSERT_TRUE(image);
        uint8_t data[256] = {9};
        EXPECT_EQ(diskimage_write_sector(image.image, data, 1, 0), -1);
    }
    EXPECT_NE(capture.joined().find("Attempt to write to read-only disk image."), std::string::npos);
    EXPECT_EQ(imagetest::read_bytes(p), before);
}

TEST_F(FsImageTest, ClosedImagesAnswerDriveNotReady)
{
    std::string p = path("closed.d64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_D64), 0);
    // A plain pointer is used because the test closes the image itself and goes on using it.
    DiskImage *image = imagetest::open_image(p);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(diskimage_close(image), 0);
    test::DebugCapture capture;
    uint8_t buffer[256];
    // Closing ends access to the file but leaves the DiskImage allocated, so later calls must
    // answer with errors: 74 for a read, -1 for a write and -1 for a second close.
    EXPECT_EQ(diskimage_read_sector(image, buffer, 1, 0), 74);
    EXPECT_EQ(diskimage_write_sector(image, buffer, 1, 0), -1);
    EXPECT_EQ(diskimage_close(image), -1);
    EXPECT_NE(capture.joined().find("Attempt to read without disk image."), std::string::npos);
    EXPECT_NE(capture.joined().find("Attempt to write without disk image."), std::string::npos);
    EXPECT_NE(capture.joined().find("Cannot close file `" + p + "'."), std::string::npos);
    // The media is reached through the image, so it is released first and the image after it.
    // Closing does neither of these.
    diskimage_media_destroy(image);
    diskimage_free(image);
}

TEST_F(FsImageTest, ShortD64IsNotRecognised)
{
    // a D64 name and size that cannot be read to its end: a gzip stream cut short
    std::string p = path("cut.d64.gz");
    gzFile gz = gzopen(p.c_str(), "wb");
    Bytes bytes = numbered(174848);
    gzwrite(gz, bytes.data(), static_cast<unsigned int>(bytes.size()));
    gzclose(gz);
    Bytes packed = imagetest::read_bytes(p);
    // The first half keeps the gzip header, so the file still looks packed and the damage appears
    // only while its contents are being unpacked.
    packed.resize(packed.size() / 2);
    imagetest::write_bytes(p, packed);
    EXPECT_EQ(imagetest::open_image(p), nullptr);
}

TEST_F(FsImageTest, GzippedImageIsWrittenBackOnClose)
{
    std::string p = path("packed.d64.gz");
    Bytes bytes = numbered(174848);
    gzFile gz = gzopen(p.c_str(), "wb");
    gzwrite(gz, bytes.data(), static_cast<unsigned int>(bytes.size()));
    gzclose(gz);
    Bytes data = imagetest::random_bytes(256, 44);
    {
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D64);
        // A gzip file can be packed again, so the image stays writable, unlike one from a zip
        // archive.
        EXPECT_EQ(image->read_only, 0);
        uint8_t buffer[256];
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 18, 0), 0);
        EXPECT_EQ(0, memcmp(buffer, bytes.data() + 357 * 256, 256));
        ASSERT_EQ(diskimage_write_sector(image.image, data.data(), 18, 0), 0);
    }
    // The file is read again only after the block has ended, since the change reaches the packed
    // file when the image is closed.
    gz = gzopen(p.c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    // The ten spare bytes let gzread return more than 174848 if the repacked data has grown. With
    // an exact buffer, extra bytes at the end would go unnoticed.
    Bytes unpacked(bytes.size() + 10);
    int got = gzread(gz, unpacked.data(), static_cast<unsigned int>(unpacked.size()));
    gzclose(gz);
    ASSERT_EQ(got, static_cast<int>(bytes.size()));
    unpacked.resize(static_cast<size_t>(got));
    std::copy(data.begin(), data.end(), bytes.begin() + 357 * 256);
    EXPECT_EQ(unpacked, bytes);
}

TEST_F(FsImageTest, CloseReportsAFailedPackingBack)
{
    // the unpacked copy stays behind when packing back fails: keep it in the test folder
    test::ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    std::string p = path("gone.d64.gz");
    Bytes bytes = numbered(174848);
    gzFile gz = gzopen(p.c_str(), "wb");
    gzwrite(gz, bytes.data(), static_cast<unsigned int>(bytes.size()));
    gzclose(gz);
    // The image is held by a plain pointer because the return value of the close is what the test
    // is about. The sector write before it succeeds, so the failure can be reported only on
    // closing.
    DiskImage *image = imagetest::open_image(p);
    ASSERT_NE(image, nullptr);
    uint8_t data[256] = {1, 2, 3};
    ASSERT_EQ(diskimage_write_sector(image, data, 1, 0), 0);
    // the packed file vanished while the image was open
    ASSERT_EQ(unlink(p.c_str()), 0);
    EXPECT_EQ(diskimage_close(image), -1);
    // A failed close still leaves the media and the image to be released by the caller.
    diskimage_media_destroy(image);
    diskimage_free(image);
}

TEST_F(FsImageTest, ZippedImageOpensReadOnly)
{
    std::string d64 = path("inner.d64");
    Bytes bytes = numbered(174848);
    imagetest::write_bytes(d64, bytes);
    std::string zip = path("disk.zip");
    // The -j option stores the file without its folders, so the archive holds just inner.d64.
    // Where the program cannot be run, the test is skipped and does not fail.
    auto run = test::run_program({"zip", "-q", "-j", zip, d64});
    if (run.status != 0) {
        GTEST_SKIP() << "zip is not available";
    }
    Bytes packed = imagetest::read_bytes(zip);
    {
        Opened image(imagetest::open_image(zip));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D64);
        // a zip archive cannot be packed again, so the image is only read
        EXPECT_NE(image->read_only, 0);
        uint8_t buffer[256];
        // 35/16 is the last sector, number 682, so a correct read shows that the archive was
        // unpacked to its end.
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 35, 16), 0);
        EXPECT_EQ(0, memcmp(buffer, bytes.data() + 682 * 256, 256));
        EXPECT_EQ(diskimage_write_sector(image.image, buffer, 1, 0), -1);
    }
    EXPECT_EQ(imagetest::read_bytes(zip), packed);
}

TEST_F(FsImageTest, FailedWriteCutsTheFileBackToItsSize)
{
    std::string p = path("grow.bin");
    imagetest::write_bytes(p, Bytes(1000, 0x11));
    FILE *f = fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // a file size limit lets only part of the block reach the file
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    // The write wants bytes 900 to 1199 of a 1000-byte file, but nothing may go past 1100. At most
    // 200 of the 300 bytes can land, which leaves the file longer than before unless it is cut
    // back.
    limit.rlim_cur = 1100;
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with an error
    // that the code can handle.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    uint8_t data[300];
    memset(data, 0x22, sizeof data);
    int failed = fsimage_write_at(f, 900, data, sizeof data);
    // Limit and handler are restored before any check runs, because they hold for the whole
    // process and would also affect files written by later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(failed, -1);
    Bytes after = imagetest::read_bytes(p);
    EXPECT_EQ(after.size(), 1000u);
    // The same call on the same open file must work once the limit is gone, so the failure may not
    // leave the stream unusable. The file then ends at 900 + 300 = 1200.
    EXPECT_EQ(fsimage_write_at(f, 900, data, sizeof data), 0);
    fclose(f);
    EXPECT_EQ(imagetest::read_bytes(p).size(), 1200u);
}

} // namespace
