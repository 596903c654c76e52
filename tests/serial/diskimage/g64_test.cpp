// G64 images: blank creation, sector access through the GCR codec, whole
// images into a GcrImage with speed zones, track write-back, and files with
// hostile headers and tables.

#include "serial/diskimage/fsimage-gcr.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "drive/gcr.h"
#include "serial/diskimage.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"

namespace {

using imagetest::Bytes;
using imagetest::Opened;

void put32(Bytes &b, size_t at, uint32_t v)
{
    // Numbers in a G64 are stored low byte first, whatever the host's byte order. 684 is 0x2AC and
    // becomes AC 02 00 00.
    for (int i = 0; i < 4; i++) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t get32(const Bytes &b, size_t at)
{
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted
    // by 24 does not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A track of the given length holding every 1541 sector of track t with
// random data; the data per sector is kept.
struct FormattedTrack {
    Bytes bytes;
    // Indexed by sector number, so sectors[7] is what a read of sector 7 on this track must
    // return.
    std::vector<Bytes> sectors;
    // The track is first filled with 0x55, and the sectors are laid over it from the start without
    // gaps between them. What remains at the end keeps the fill.
    FormattedTrack(unsigned int t, unsigned int length, uint32_t seed) : bytes(length, 0x55)
    {
        unsigned int count = diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t);
        // a track too short for its sectors carries as many as fit
        count = std::min(count, length / GCR_SECTOR_SIZE);
        for (unsigned int s = 0; s < count; s++) {
            Bytes data = imagetest::random_bytes(256, seed + s);
            // The raw block is the block ID, 256 data bytes at 1 to 256 and their XOR checksum at
            // 257. Bytes behind the checksum stay zero through the initialiser.
            uint8_t raw[GCR_RAW_SECTOR_SIZE] = {GCR_DATA_BLOCK_ID};
            uint8_t sum = 0;
            for (int i = 0; i < 256; i++) {
                raw[1 + i] = data[i];
                sum ^= data[i];
            }
            raw[257] = sum;
            gcr_convert_sector_to_gcr(raw, &bytes[GCR_SECTOR_SIZE * s], t, s, 0x41, 0x42, 0);
            sectors.push_back(data);
        }
    }
};

// A G64 file assembled by hand: header, tables, then blocks and maps.
struct G64File {
    uint8_t version = 0;
    uint8_t entries;
    // The defaults make a valid header, and tests overwrite version or field to break one thing at
    // a time. 7928 is the largest track field accepted; 7929 is refused further down.
    uint16_t field = 7928;
    // Entries count half tracks, so whole track t sits at 2 * (t - 1): track 1 at 0, track 2 at 2,
    // track 5 at 8. Entries that are not set stay 0, which marks an absent track.
    std::vector<uint32_t> offsets, speeds;
    Bytes tail;
    explicit G64File(uint8_t e) : entries(e), offsets(e, 0), speeds(e, 0) {}
    // The file offset at which the next addition will start: 12 header bytes, 4 bytes of offset
    // and 4 of speed per entry, and the blocks so far. With 84 entries and no blocks this is 684.
    uint32_t end() const { return static_cast<uint32_t>(12 + 8 * entries + tail.size()); }
    // a block of room bytes after the length, for whole track t
    uint32_t add_track(unsigned int t, const Bytes &data, unsigned int room, uint32_t speed,
                       unsigned int length = 0)
    {
        // The offset has to be taken before the tail grows, or the table would point behind the
        // block.
        uint32_t at = end();
        // A nonzero length is stored in place of the real one, which lets a test claim 4999 bytes
        // for a block that holds 7928.
        unsigned int len = length ? length : static_cast<unsigned int>(data.size());
        tail.push_back(static_cast<uint8_t>(len));
        tail.push_back(static_cast<uint8_t>(len >> 8));
        // The block always takes 2 + room bytes, 7930 with the usual room. Shorter data is padded
        // with zeros and longer data is cut off.
        Bytes body(room, 0);
        std::copy(data.begin(), data.begin() + std::min<size_t>(data.size(), room), body.begin());
        tail.insert(tail.end(), body.begin(), body.end());
        offsets[2 * (t - 1)] = at;
        speeds[2 * (t - 1)] = speed;
        return at;
    }
    // Only the offset is returned; no table is changed. The caller enters it where it belongs, for
    // example as a speed map.
    uint32_t add_raw(const Bytes &raw)
    {
        uint32_t at = end();
        tail.insert(tail.end(), raw.begin(), raw.end());
        return at;
    }
    Bytes bytes() const
    {
        // The file is put together anew on every call, so fields and table entries changed after
        // add_track still count.
        Bytes b(12 + 8 * entries, 0);
        memcpy(b.data(), "GCR-1541", 8);
        b[8] = version;
        b[9] = entries;
        b[10] = static_cast<uint8_t>(field);
        b[11] = static_cast<uint8_t>(field >> 8);
        for (unsigned int i = 0; i < entries; i++) {
            put32(b, 12 + 4 * i, offsets[i]);
            // The speed table follows the whole offset table. With 84 entries it starts at 12 + 4
            // * 84 = 348, which later tests use to reach entries directly.
            put32(b, 12 + 4 * (entries + i), speeds[i]);
        }
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }
};

class G64Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        diskimage_init();
        gcr = gcr_create_image();
    }
    // Images opened in a test body are local to it and gone by the time this runs. An image that
    // outlived the body would be left with a pointer to a destroyed GcrImage.
    void TearDown() override { gcr_destroy_image(gcr); }
    std::string write(const G64File &file, const char *name = "image.g64")
    {
        std::string p = dir.file(name);
        imagetest::write_bytes(p, file.bytes());
        return p;
    }
    test::TempDir dir;
    GcrImage *gcr = nullptr;
};

TEST_F(G64Test, BlankImageLayout)
{
    std::string p = dir.file("blank.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    Bytes b = imagetest::read_bytes(p);
    ASSERT_EQ(b.size(), G64_BLANK_SIZE);
    // Behind the eight signature bytes come version 0, 0x54 = 84 entries and the track field
    // 0x1EF8 = 7928, low byte first.
    EXPECT_EQ(0, memcmp(b.data(), "GCR-1541\0\x54\xf8\x1e", 12));
    for (unsigned int e = 0; e < 84; e++) {
        uint32_t offset = get32(b, 12 + 4 * e);
        uint32_t speed = get32(b, 12 + 4 * 84 + 4 * e);
        // Odd entries stand for the half tracks between whole ones, and a blank image has none of
        // them, so both tables hold 0 there.
        if (e % 2 || e >= 84) {
            EXPECT_EQ(offset, 0u) << e;
            EXPECT_EQ(speed, 0u) << e;
            continue;
        }
        unsigned int t = e / 2 + 1;
        // Blocks follow the tables in track order, 7930 bytes each: track 18 begins at 684 + 7930
        // * 17 = 135494.
        EXPECT_EQ(offset, 684 + 7930 * (t - 1)) << t;
        EXPECT_EQ(speed, diskimage_speed_map_1541(t - 1)) << t;
        unsigned int length = b[offset] | (b[offset + 1] << 8);
        EXPECT_EQ(length, gcr_track_sizes[speed]) << t;
        // the disk ID $A0 $A0 in the header of the track's first sector
        uint8_t header[4];
        // The offset skips the two length bytes, five sync bytes and the first five GCR bytes.
        // Five GCR bytes decode to four plain ones, so this reaches the second half of the sector
        // header, where the ID starts.
        gcr_convert_gcr_to_4bytes(&b[offset + 2 + 5 + 5], header);
        EXPECT_EQ(header[0], 0xa0);
        EXPECT_EQ(header[1], 0xa0);
    }
}

TEST_F(G64Test, BlankImageReadsZeroSectorsThroughFileAndGcrImage)
{
    std::string p = dir.file("blank.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    // The first pass has no GcrImage, so sectors must come from the file. The second loads the
    // tracks into memory and must give the same results. The order matters for the checks after
    // the loop, which look at what the second pass loaded.
    for (GcrImage *with : {static_cast<GcrImage *>(nullptr), gcr}) {
        Opened image(imagetest::open_image(p, 0, with));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, DISK_IMAGE_TYPE_G64);
        EXPECT_EQ(image->tracks, 42);
        for (unsigned int t = 1; t <= 42; t++) {
            for (unsigned int s = 0; s < diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
                uint8_t buffer[256];
                // The fill makes sure that the zeros checked next were put there by the read and
                // were not in the buffer already.
                memset(buffer, 0x99, sizeof buffer);
                ASSERT_EQ(diskimage_read_sector(image.image, buffer, t, s), 0) << t << "/" << s;
                ASSERT_EQ(buffer[0] | buffer[255], 0) << t << "/" << s;
            }
        }
    }
    // Arrays are indexed from track 1 at 0. Track 1 has the fastest zone and 7692 bytes, track 42
    // the slowest and 6250, and index 17 is track 18 in zone 2.
    EXPECT_EQ(gcr->track_size[0], 7692u);
    EXPECT_EQ(gcr->track_size[41], 6250u);
    EXPECT_EQ(gcr->speed_zone[17 * GCR_MAX_TRACK_SIZE + 100], 2);
}

TEST_F(G64Test, SectorWritesChangeOnlyTheirSector)
{
    std::string p = dir.file("write.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    Bytes data = imagetest::random_bytes(256, 77);
    Bytes data2 = imagetest::random_bytes(256, 78);
    Bytes data3 = imagetest::random_bytes(256, 79);
    {
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        uint8_t buffer[256];
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 18, 5), 0);
        ASSERT_EQ(diskimage_write_sector(image.image, data.data(), 18, 5), 0);
        // each write starts from the track as the last one left it
        ASSERT_EQ(diskimage_write_sector(image.image, data3.data(), 18, 6), 0);
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 18, 5), 0);
        EXPECT_EQ(0, memcmp(buffer, data.data(), 256));
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 18, 6), 0);
        EXPECT_EQ(0, memcmp(buffer, data3.data(), 256));
    }
    {
        // through a drive's GcrImage: changed in place and in the file
        Opened image(imagetest::open_image(p, 0, gcr));
        ASSERT_TRUE(image);
        ASSERT_EQ(diskimage_write_sector(image.image, data2.data(), 35, 16), 0);
        uint8_t buffer[256];
        // The sector is read straight from memory, at index 34 for track 35. A write that changed
        // just the file would leave the drive with old data.
        ASSERT_EQ(gcr_read_sector(gcr->data + 34 * GCR_MAX_TRACK_SIZE, gcr->track_size[34], buffer, 35, 16), 0);
        EXPECT_EQ(0, memcmp(buffer, data2.data(), 256));
    }
    EXPECT_EQ(imagetest::read_bytes(p).size(), G64_BLANK_SIZE);
    Opened image(imagetest::open_image(p));
    ASSERT_TRUE(image);
    for (unsigned int t = 1; t <= 42; t++) {
        for (unsigned int s = 0; s < diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            uint8_t buffer[256];
            ASSERT_EQ(diskimage_read_sector(image.image, buffer, t, s), 0);
            // All sectors of all 42 tracks are compared: the three written ones with their data,
            // the rest with zeros. A sector write goes through its whole track, so damage to
            // neighbours is the thing to look for.
            const Bytes expected = t == 18 && s == 5   ? data
                                   : t == 18 && s == 6 ? data3
                                   : t == 35 && s == 16 ? data2
                                                        : Bytes(256, 0);
            ASSERT_EQ(0, memcmp(buffer, expected.data(), 256)) << t << "/" << s;
        }
    }
}

TEST_F(G64Test, SeventyEntriesLoadThirtyFiveTracks)
{
    // The track count is half the number of entries, rounded down. 70 and 71 both give 35, so an
    // odd entry at the end does not add a track.
    for (uint8_t entries : {70, 71}) {
        G64File file(entries);
        std::vector<FormattedTrack> tracks;
        for (unsigned int t = 1; t <= 35; t++) {
            // Seeds are 1000 apart and a track uses at most 21 of them, so no two sectors share a
            // seed and data from a wrong track would be noticed.
            tracks.emplace_back(t, gcr_track_sizes[diskimage_speed_map_1541(t - 1)], 1000 * t);
            file.add_track(t, tracks.back().bytes, 7928, diskimage_speed_map_1541(t - 1));
        }
        std::string p = write(file);
        // The GcrImage serves both rounds of the loop, so it is cleared to keep the 0xff bytes of
        // the first round from satisfying the checks in the second.
        memset(gcr->data, 0, sizeof gcr->data);
        Opened image(imagetest::open_image(p, 0, gcr));
        ASSERT_TRUE(image) << int(entries);
        EXPECT_EQ(image->tracks, 35);
        // Tracks 36 to 42 have no data in the file, yet the GcrImage must describe them: 6250
        // bytes long, filled with 0xff well beyond that length, and in zone 0.
        for (unsigned int i = 35; i < 42; i++) {
            EXPECT_EQ(gcr->track_size[i], 6250u);
            EXPECT_EQ(gcr->data[i * GCR_MAX_TRACK_SIZE + 7927], 0xff);
            EXPECT_EQ(gcr->speed_zone[i * GCR_MAX_TRACK_SIZE], 0);
        }
        EXPECT_EQ(gcr->track_size[0], 7692u);
        uint8_t buffer[256];
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 20, 3), 0);
        EXPECT_EQ(0, memcmp(buffer, tracks[19].sectors[3].data(), 256));
        test::DebugCapture capture;
        // outside the disk, as for the sector images
        EXPECT_EQ(diskimage_read_sector(image.image, buffer, 36, 0), 66);
        EXPECT_NE(capture.joined().find("Track 36, Sector 0 out of bounds."), std::string::npos);
        // The inner function is called directly here and answers -1 with a message of its own. The
        // 66 above comes from the range check of the general read.
        EXPECT_EQ(fsimage_gcr_read_sector(image.image, buffer, 36, 0), -1);
        EXPECT_NE(capture.joined().find("Track 36 out of bounds.  Cannot read GCR track."), std::string::npos);
    }
}

TEST_F(G64Test, HeadersThatAreRefused)
{
    // Each case breaks one header value just beyond a limit: 69 and 85 entries lie outside 70 to
    // 84, and 7929 is one above the largest track field.
    struct Case {
        uint8_t version;
        uint8_t entries;
        uint16_t field;
        const char *message;
    } cases[] = {
        {1, 84, 7928, "Import GCR: Unknown GCR image version 1."},
        {0, 69, 7928, "Import GCR: Invalid number of tracks (69)."},
        {0, 85, 7928, "Import GCR: Invalid number of tracks (85)."},
        {0, 84, 7929, "Import GCR: Invalid track field number 7929."},
        {0, 84, 4999, "Import GCR: Invalid track field number 4999."},
    };
    for (const auto &c : cases) {
        G64File file(c.entries);
        file.version = c.version;
        file.field = c.field;
        // The file gets a proper first track, so the header value is the only reason left for
        // refusing it.
        file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7928, 3);
        std::string p = write(file);
        test::DebugCapture capture;
        EXPECT_EQ(imagetest::open_image(p), nullptr) << c.message;
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
    }
    // the tables cut short by the end of the file
    G64File file(84);
    Bytes cut = file.bytes();
    // At 300 bytes the 12-byte header is complete, but the offset table alone would need to reach
    // 348, so the failure comes from reading the tables.
    cut.resize(300);
    imagetest::write_bytes(dir.file("cut.g64"), cut);
    EXPECT_EQ(imagetest::open_image(dir.file("cut.g64")), nullptr);
    // other writers' smaller track field
    file.field = 7692;
    file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7692, 3);
    Opened image(imagetest::open_image(write(file)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->tracks, 42);
}

TEST_F(G64Test, TrackLengthsOutsideTheRangeStopLoading)
{
    for (unsigned int length : {4999u, 7929u}) {
        G64File file(84);
        // The block really has 7928 bytes and only its stored length is out of range, so the check
        // has to look at the length itself and not at the end of the file.
        file.add_track(1, Bytes(7928, 0xff), 7928, 3, length);
        std::string p = write(file);
        test::DebugCapture capture;
        // Opening with a GcrImage loads every track, so one bad length fails the whole open.
        // Without one, the track is first looked at when a sector on it is read, which is why the
        // open below succeeds and the read returns -1.
        EXPECT_EQ(imagetest::open_image(p, 0, gcr), nullptr) << length;
        EXPECT_NE(capture.joined().find("Track field length " + std::to_string(length) + " is not supported."),
                  std::string::npos)
            << capture.joined();
        // without a GcrImage the sector read meets the same length
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        uint8_t buffer[256];
        EXPECT_EQ(diskimage_read_sector(image.image, buffer, 1, 0), -1);
    }
}

TEST_F(G64Test, SpeedZonesOfWholeTracksAndMaps)
{
    G64File file(84);
    file.add_track(1, FormattedTrack(1, 7000, 5).bytes, 7928, 2);
    // A map holds two bits per track byte, four track bytes to a map byte, rounded up: (7000 + 3)
    // / 4 = 1750 bytes. 0x55 gives zone 1 four times over.
    Bytes map((7000 + 3) / 4, 0x55);
    // 0xe4 is 11 10 01 00 in binary. The top pair belongs to the first track byte, so the zones
    // run 3, 2, 1, 0.
    map[0] = 0xe4;
    uint32_t at = file.add_raw(map);
    file.add_track(2, FormattedTrack(2, 7000, 6).bytes, 7928, 0);
    // Small values in the speed table are zones, larger ones file offsets of a map. The entry is
    // set after add_track, which would otherwise overwrite it with its own speed.
    file.speeds[2] = at;
    Opened image(imagetest::open_image(write(file), 0, gcr));
    ASSERT_TRUE(image);
    // A zone given for the whole track covers all 7928 bytes of room and not just the 7000 in use.
    for (unsigned int i = 0; i < 7928; i++) {
        ASSERT_EQ(gcr->speed_zone[i], 2) << i;
    }
    const uint8_t *zones = gcr->speed_zone + GCR_MAX_TRACK_SIZE;
    EXPECT_EQ(zones[0], 3);
    EXPECT_EQ(zones[1], 2);
    EXPECT_EQ(zones[2], 1);
    EXPECT_EQ(zones[3], 0);
    EXPECT_EQ(zones[4], 1);
    // The last byte of the track takes its zone from the last map byte, 6999 / 4 = 1749.
    EXPECT_EQ(zones[6999], 1);
    EXPECT_EQ(gcr->track_size[1], 7000u);
}

TEST_F(G64Test, SpeedMapOutsideTheFileStopsLoading)
{
    G64File file(84);
    file.add_track(1, FormattedTrack(1, 7000, 5).bytes, 7928, 0);
    // The value is far too large for a zone, so it is taken as a map offset, and it points 100
    // bytes behind the end. The track data is sound; the missing map alone makes loading fail.
    file.speeds[0] = file.end() + 100;
    std::string p = write(file);
    test::DebugCapture capture;
    EXPECT_EQ(imagetest::open_image(p, 0, gcr), nullptr);
    EXPECT_NE(capture.joined().find("Could not read GCR disk image."), std::string::npos);
}

TEST_F(G64Test, TrackWritesWithChangingOrMappedZonesLeaveTheFile)
{
    std::string p = dir.file("zones.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    {
        Opened image(imagetest::open_image(p, 0, gcr));
        ASSERT_TRUE(image);
        Bytes before = imagetest::read_bytes(p);
        memset(gcr->data, 0x33, 7692);
        // One byte in zone 1 amid zone 3 is enough: the table has room for a single zone per
        // track, and the write must fail before anything reaches the file.
        gcr->speed_zone[5000] = 1;
        test::DebugCapture capture;
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7692, gcr->speed_zone, gcr->data), -1);
        EXPECT_NE(capture.joined().find("Saving different speed zones is not supported yet."), std::string::npos);
        EXPECT_EQ(imagetest::read_bytes(p), before);
        // a change after the track's end does not count
        gcr->speed_zone[5000] = 3;
        // Byte 7700 lies behind the track's 7692 bytes, so its different zone must not stop the
        // write.
        gcr->speed_zone[7700] = 1;
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7692, gcr->speed_zone, gcr->data), 0);
    }
    Bytes b = imagetest::read_bytes(p);
    // 684 is the start of track 1's block and the data follows its two length bytes.
    EXPECT_EQ(b[684 + 2], 0x33);
    EXPECT_EQ(b.size(), G64_BLANK_SIZE);
    // a track with a speed map cannot take a zone map
    put32(b, 12 + 4 * 84, 684 + 7930 * 41 + 7930);
    imagetest::write_bytes(p, b);
    {
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        // All zones are made equal, so the refusal can come only from the map in the file and not
        // from a change within the track.
        memset(gcr->speed_zone, 3, GCR_MAX_TRACK_SIZE);
        test::DebugCapture capture;
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7692, gcr->speed_zone, gcr->data), -1);
        EXPECT_NE(capture.joined().find("Adding new speed zones is not supported yet."), std::string::npos);
    }
    EXPECT_EQ(imagetest::read_bytes(p), b);
}

TEST_F(G64Test, TracksOutsideTheTableAreRefused)
{
    std::string p = dir.file("range.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    Bytes before = imagetest::read_bytes(p);
    Bytes data(GCR_MAX_TRACK_SIZE, 0x5a);
    {
        Opened image(imagetest::open_image(p, 0, gcr));
        ASSERT_TRUE(image);
        // 84 entries hold 42 whole tracks, so 43 is the first one outside. Track 0 and 0xffffffff
        // test the arithmetic: the index is built from track - 1 and doubled, which can wrap round
        // to a small number in unsigned values.
        for (unsigned int track : {0u, 43u, 44u, 71u, 1000u, 0xffffffffu}) {
            // Writes are tried with a zone map and without, as the two differ in where the speed
            // comes from and both must check the track.
            EXPECT_EQ(diskimage_write_gcr_track(image.image, track, 7000, gcr->speed_zone, data.data()), -1) << track;
            EXPECT_EQ(diskimage_write_gcr_track(image.image, track, 7000, nullptr, data.data()), -1) << track;
            uint8_t buffer[GCR_MAX_TRACK_SIZE];
            unsigned int size = 0;
            EXPECT_EQ(fsimage_gcr_read_track(image.image, track, buffer, &size), -1) << track;
            EXPECT_EQ(diskimage_read_sector(image.image, buffer, track, 0), 66) << track;
            EXPECT_EQ(fsimage_gcr_read_sector(image.image, buffer, track, 0), -1) << track;
            EXPECT_EQ(fsimage_gcr_write_sector(image.image, buffer, track, 0), -1) << track;
        }
        // lengths the reader would refuse are not written
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 4999, nullptr, data.data()), -1);
        // 7929 is one more than a block can hold and 4999 is one below the lowest length. Writing
        // either would leave a track that this code could not load again.
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7929, nullptr, data.data()), -1);
    }
    EXPECT_EQ(imagetest::read_bytes(p), before);
    // a 70-entry image refuses track 36 for writing
    G64File file(70);
    file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7928, 3);
    std::string q = write(file, "seventy.g64");
    Bytes seventy = imagetest::read_bytes(q);
    {
        Opened image(imagetest::open_image(q));
        ASSERT_TRUE(image);
        // The limit comes from the opened file and not from the format: with 70 entries, track 36
        // has no place in the tables.
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 36, 7000, nullptr, data.data()), -1);
    }
    EXPECT_EQ(imagetest::read_bytes(q), seventy);
}

TEST_F(G64Test, AppendedTrackGetsOffsetAndSpeedZone)
{
    G64File file(84);
    file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7928, 3);
    std::string p = write(file);
    Bytes before = imagetest::read_bytes(p);
    FormattedTrack track5(5, 7142, 50);
    // Everything behind the first 7142 bytes is 0xc3. If the writer stored more of the buffer than
    // the given length, these bytes would appear in the file where zeros are expected.
    Bytes caller(GCR_MAX_TRACK_SIZE, 0xc3);
    std::copy(track5.bytes.begin(), track5.bytes.end(), caller.begin());
    Bytes caller_copy = caller;
    // The map covers all tracks and is 1 throughout, so the zone stored for track 6 can be told
    // from the usual 3.
    Bytes zones(GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE, 1);
    {
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        // Track 5 has no block yet, so one is added at the end of the file. Without a zone map the
        // speed comes from the 1541 layout, which is zone 3 for this track.
        ASSERT_EQ(diskimage_write_gcr_track(image.image, 5, 7142, nullptr, caller.data()), 0);
        ASSERT_EQ(diskimage_write_gcr_track(image.image, 6, 7142, zones.data(), caller.data()), 0);
        // the caller's buffer is not touched past the length
        EXPECT_EQ(caller, caller_copy);
        uint8_t buffer[256];
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 5, 7), 0);
        EXPECT_EQ(0, memcmp(buffer, track5.sectors[7].data(), 256));
        // the open image knows the new block: a second write goes into it
        FormattedTrack again(5, 7142, 90);
        ASSERT_EQ(diskimage_write_gcr_track(image.image, 5, 7142, nullptr, again.bytes.data()), 0);
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 5, 7), 0);
        EXPECT_EQ(0, memcmp(buffer, again.sectors[7].data(), 256));
        ASSERT_EQ(diskimage_write_gcr_track(image.image, 5, 7142, nullptr, caller.data()), 0);
    }
    Bytes after = imagetest::read_bytes(p);
    // Two new blocks of 7930 bytes for four writes: the later writes to track 5 reuse its block.
    // The new blocks take the full room although the tracks have only 7142 bytes.
    ASSERT_EQ(after.size(), before.size() + 2 * 7930);
    EXPECT_EQ(get32(after, 12 + 4 * 8), before.size());
    EXPECT_EQ(get32(after, 12 + 4 * 84 + 4 * 8), 3u);           // the zone of track 5
    EXPECT_EQ(get32(after, 12 + 4 * 10), before.size() + 7930);
    EXPECT_EQ(get32(after, 12 + 4 * 84 + 4 * 10), 1u);          // the zone map's zone
    EXPECT_EQ(after[before.size()], 7142 & 0xff);
    EXPECT_EQ(after[before.size() + 2 + 7142], 0);               // zero behind the length
    // The signature, the header and the entries of tracks 1 to 4 must be as before; the first
    // entry allowed to change is number 8, for track 5.
    EXPECT_EQ(0, memcmp(after.data(), before.data(), 12 + 4 * 8));
}

TEST_F(G64Test, FailedAppendLeavesTheFileAsItWas)
{
    G64File file(84);
    file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7928, 3);
    std::string p = write(file);
    Bytes before = imagetest::read_bytes(p);
    Bytes data(GCR_MAX_TRACK_SIZE, 0x55);
    Opened image(imagetest::open_image(p));
    ASSERT_TRUE(image);
    // room for only part of the new block
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    // The new block needs 7930 bytes and only 1000 fit, so the write breaks off midway through the
    // block.
    limit.rlim_cur = before.size() + 1000;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked only after limit and signal handler are back, because both
    // affect the whole process, including any file a failing check might write.
    int result = diskimage_write_gcr_track(image.image, 2, 7692, nullptr, data.data());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1);
    // The bytes that did arrive must be cut off again and the table entry must still be 0.
    // Otherwise track 2 would point at half a block.
    EXPECT_EQ(imagetest::read_bytes(p), before);
    // and the track is still absent for the next write
    ASSERT_EQ(diskimage_write_gcr_track(image.image, 2, 7692, nullptr, data.data()), 0);
    EXPECT_EQ(imagetest::read_bytes(p).size(), before.size() + 7930);
}

TEST_F(G64Test, HostileOffsetsAreRefused)
{
    // Blocks can start no earlier than 684, so 4 and 100 would make header or table bytes pass for
    // a track. 0xfffffff0 tests overflow: adding 16 in 32 bits already gives 0, so a check that
    // adds first would accept it.
    struct Case {
        const char *what;
        uint32_t offset;
    } cases[] = {
        {"inside the header", 4},
        {"inside the tables", 100},
        {"past the file", 0x7ffffff0},
        {"at the very end", 0xfffffff0},
    };
    for (const auto &c : cases) {
        G64File file(84);
        file.add_track(1, FormattedTrack(1, 7692, 1).bytes, 7928, 3);
        file.offsets[2] = c.offset;
        std::string p = write(file);
        Bytes before = imagetest::read_bytes(p);
        {
            test::DebugCapture capture;
            // Loading all tracks meets the bad offset and fails the open. Without a GcrImage the
            // open succeeds, and each access to track 2 has to refuse it by itself.
            EXPECT_EQ(imagetest::open_image(p, 0, gcr), nullptr) << c.what;
            Opened image(imagetest::open_image(p));
            ASSERT_TRUE(image) << c.what;
            uint8_t buffer[GCR_MAX_TRACK_SIZE];
            unsigned int size = 0;
            EXPECT_EQ(fsimage_gcr_read_track(image.image, 2, buffer, &size), -1) << c.what;
            EXPECT_EQ(diskimage_read_sector(image.image, buffer, 2, 0), -1) << c.what;
            Bytes data(GCR_MAX_TRACK_SIZE, 0x77);
            // A nonzero offset means the track is present, so the write must not add a block
            // instead, and following the offset would overwrite the header or tables.
            EXPECT_EQ(diskimage_write_gcr_track(image.image, 2, 7692, nullptr, data.data()), -1) << c.what;
            // track 1 still reads
            EXPECT_EQ(diskimage_read_sector(image.image, buffer, 1, 0), 0);
        }
        EXPECT_EQ(imagetest::read_bytes(p), before) << c.what;
    }
}

TEST_F(G64Test, CompactBlocksAreWrittenWithinTheirRoom)
{
    // blocks as long as the track, as other writers lay them out
    G64File file(84);
    // With a field of 7692 a block takes 7694 bytes, so track 2 starts at 684 + 7694 = 8378, right
    // behind the last byte of track 1.
    file.field = 7692;
    FormattedTrack t1(1, 7692, 10), t2(2, 7692, 20);
    file.add_track(1, t1.bytes, 7692, 3);
    file.add_track(2, t2.bytes, 7692, 3);
    std::string p = write(file);
    Bytes before = imagetest::read_bytes(p);
    Bytes data = imagetest::random_bytes(256, 99);
    {
        Opened image(imagetest::open_image(p));
        ASSERT_TRUE(image);
        // Sector 20 is the last on track 1 and so the one nearest to the next block. Padding the
        // rewritten track to 7928 bytes would run into track 2.
        ASSERT_EQ(diskimage_write_sector(image.image, data.data(), 1, 20), 0);
        // a longer track no longer fits its block
        Bytes longer(GCR_MAX_TRACK_SIZE, 0x55);
        // 7800 is a valid length in itself but 108 bytes more than this block has, and those bytes
        // would land on the length and data of track 2.
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7800, nullptr, longer.data()), -1);
        uint8_t buffer[256];
        ASSERT_EQ(diskimage_read_sector(image.image, buffer, 1, 20), 0);
        EXPECT_EQ(0, memcmp(buffer, data.data(), 256));
        for (unsigned int s = 0; s < 21; s++) {
            ASSERT_EQ(diskimage_read_sector(image.image, buffer, 2, s), 0);
            EXPECT_EQ(0, memcmp(buffer, t2.sectors[s].data(), 256)) << s;
        }
    }
    Bytes after = imagetest::read_bytes(p);
    ASSERT_EQ(after.size(), before.size());
    size_t second = file.offsets[2];
    // Everything from track 2's block to the end must be the same byte for byte, including its
    // length, which the sector reads above would not fully show.
    EXPECT_EQ(0, memcmp(after.data() + second, before.data() + second, before.size() - second));
}

TEST_F(G64Test, ReadOnlyAndClosedImagesRefuseTrackWrites)
{
    std::string p = dir.file("ro.g64");
    ASSERT_EQ(diskimage_create_image(p.c_str(), DISK_IMAGE_TYPE_G64), 0);
    Bytes data(GCR_MAX_TRACK_SIZE, 0x55);
    {
        Opened image(imagetest::open_image(p, 1));
        ASSERT_TRUE(image);
        test::DebugCapture capture;
        EXPECT_EQ(diskimage_write_gcr_track(image.image, 1, 7692, nullptr, data.data()), -1);
        EXPECT_NE(capture.joined().find("Attempt to write to read-only disk image."), std::string::npos);
    }
    DiskImage *image = imagetest::open_image(p);
    ASSERT_NE(image, nullptr);
    diskimage_close(image);
    // After closing, the image still exists but has no file to write to, so the call must return
    // -1. Media and image are then released by hand, in that order.
    EXPECT_EQ(diskimage_write_gcr_track(image, 1, 7692, nullptr, data.data()), -1);
    diskimage_media_destroy(image);
    diskimage_free(image);
}

} // namespace
