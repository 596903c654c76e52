// The disk image core: geometry of the drive families, linear sector
// numbers of every type bounded by the image's own tracks, the device
// dispatch and the attach and detach lines.

#include "serial/diskimage.h"

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"

namespace {

// Makes an image record by hand with no file behind it. Fields other than device, type and tracks
// stay zero, which is enough for geometry and for devices that never reach a medium.
DiskImage record(int type, int tracks, int device = DISK_IMAGE_DEVICE_FS)
{
    DiskImage image{};
    image.device = device;
    image.type = type;
    image.tracks = tracks;
    return image;
}

struct IndexCase {
    int type;
    // The image's own track count, which limits the valid tracks together with the type.
    int tracks;
    unsigned int track;
    unsigned int sector;
    // Zero-based position of the sector in the image, or -1 when the address is refused.
    int index;
};

TEST(DiskImageGeometry, SectorIndexOfEveryType)
{
    diskimage_init();
    // On a D64, tracks 1 to 17 hold 21 sectors each, so 18/0 is 17 * 21 = 357. A D71 starts its
    // second side at 683, so track 53 is track 18 of that side and 53/18 gives 683 + 357 + 18 =
    // 1058. D67 has 20 sectors on track 18 where D64 has 19, which moves later tracks up: 35/16 is
    // 689 there and 682 on a D64.
    const IndexCase cases[] = {
        {DISK_IMAGE_TYPE_D64, 35, 1, 0, 0},
        {DISK_IMAGE_TYPE_D64, 35, 18, 0, 357},
        {DISK_IMAGE_TYPE_D64, 35, 35, 16, 682},
        {DISK_IMAGE_TYPE_D64, 35, 1, 21, -1},
        {DISK_IMAGE_TYPE_D64, 35, 0, 0, -1},
        {DISK_IMAGE_TYPE_D64, 35, 36, 0, -1},   // beyond the image's own tracks
        {DISK_IMAGE_TYPE_D64, 40, 36, 0, 683},
        {DISK_IMAGE_TYPE_D64, 42, 42, 16, 801},
        {DISK_IMAGE_TYPE_D64, 42, 43, 0, -1},
        {DISK_IMAGE_TYPE_D64, 42, 42, 17, -1},
        {DISK_IMAGE_TYPE_X64, 35, 18, 1, 358},
        {DISK_IMAGE_TYPE_X64, 35, 36, 0, -1},
        {DISK_IMAGE_TYPE_X64, 40, 40, 16, 767},
        {DISK_IMAGE_TYPE_G64, 35, 35, 0, 666},
        {DISK_IMAGE_TYPE_G64, 35, 36, 0, -1},
        {DISK_IMAGE_TYPE_G64, 42, 42, 0, 785},
        {DISK_IMAGE_TYPE_D71, 70, 36, 0, 683},
        {DISK_IMAGE_TYPE_D71, 70, 53, 18, 683 + 357 + 18},
        {DISK_IMAGE_TYPE_D71, 70, 70, 16, 1365},
        {DISK_IMAGE_TYPE_D71, 70, 71, 0, -1},
        {DISK_IMAGE_TYPE_D71, 70, 36, 21, -1},
        {DISK_IMAGE_TYPE_D81, 80, 40, 39, 1599},
        {DISK_IMAGE_TYPE_D81, 80, 80, 39, 3199},
        {DISK_IMAGE_TYPE_D81, 80, 1, 40, -1},
        {DISK_IMAGE_TYPE_D81, 80, 81, 0, -1},
        {DISK_IMAGE_TYPE_D67, 35, 18, 0, 357},
        {DISK_IMAGE_TYPE_D67, 35, 19, 0, 377},
        {DISK_IMAGE_TYPE_D67, 35, 18, 19, 376},
        {DISK_IMAGE_TYPE_D67, 35, 18, 20, -1},
        {DISK_IMAGE_TYPE_D67, 35, 35, 16, 689},
        {DISK_IMAGE_TYPE_D67, 35, 36, 0, -1},
        {DISK_IMAGE_TYPE_D80, 77, 39, 28, 39 * 29 - 1},
        {DISK_IMAGE_TYPE_D80, 77, 77, 22, 2082},
        {DISK_IMAGE_TYPE_D80, 77, 78, 0, -1},
        {DISK_IMAGE_TYPE_D80, 77, 1, 29, -1},
        {DISK_IMAGE_TYPE_D82, 154, 78, 0, 2083},
        {DISK_IMAGE_TYPE_D82, 154, 154, 22, 4165},
        {DISK_IMAGE_TYPE_D82, 154, 155, 0, -1},
        {1234, 35, 1, 0, -1},
    };
    for (const auto &c : cases) {
        // A new record for each row, because the same address can change its answer with the track
        // count: D64 36/0 is -1 with 35 tracks and 683 with 40.
        DiskImage image = record(c.type, c.tracks);
        EXPECT_EQ(diskimage_sector_index(&image, c.track, c.sector), c.index)
            << "type " << c.type << " tracks " << c.tracks << " " << c.track << "/" << c.sector;
    }
    // a negative track or sector seen as unsigned is out of range
    DiskImage d64 = record(DISK_IMAGE_TYPE_D64, 35);
    // The cast gives the largest unsigned value, which an upper bound check catches without a
    // separate test for negatives.
    EXPECT_EQ(diskimage_sector_index(&d64, static_cast<unsigned int>(-1), 0), -1);
    EXPECT_EQ(diskimage_sector_index(&d64, 1, static_cast<unsigned int>(-1)), -1);
}

TEST(DiskImageGeometry, SectorTotalsOfTheTables)
{
    struct Total {
        unsigned int type;
        // Last track to add up. The function takes a type and no image, so D64 can be followed to
        // track 42 whatever size an image has.
        unsigned int last;
        // One more than the highest index of the same geometry in the test above: 683 against 682
        // for 35 tracks of D64, 802 against 801 for 42.
        unsigned int total;
    } totals[] = {
        {DISK_IMAGE_TYPE_D64, 35, 683}, {DISK_IMAGE_TYPE_D64, 42, 802}, {DISK_IMAGE_TYPE_D71, 70, 1366},
        {DISK_IMAGE_TYPE_D67, 35, 690}, {DISK_IMAGE_TYPE_D80, 77, 2083},
    };
    for (const auto &t : totals) {
        unsigned int sum = 0;
        for (unsigned int track = 1; track <= t.last; track++) {
            sum += diskimage_sectors_per_track(t.type, track);
        }
        EXPECT_EQ(sum, t.total) << t.type;
    }
    // Tracks count from 1, so track 0 has no sectors.
    EXPECT_EQ(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, 0), 0u);
    // Track 40 is the first one after the 39 tracks of 29 sectors.
    EXPECT_EQ(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D82, 40), 27u);
}

TEST(DiskImageGeometry, TracksBeyondTheTableAndUnknownTypesLog)
{
    diskimage_init();
    // Created after the init call, so the lines looked for below come from the lookups.
    test::DebugCapture capture;
    // A caller sees just 0 here. The log line is what tells a track past the table from track 0.
    EXPECT_EQ(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D71, 71), 0u);
    EXPECT_TRUE(imagetest::logged(capture.lines(), "Disk Access", "Track 71 exceeds sector map."))
        << capture.joined();
    EXPECT_EQ(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, 43), 0u);
    // D81 has no table in this function and counts as an unknown type, although
    // diskimage_sector_index handles it with 40 sectors on a track.
    EXPECT_EQ(diskimage_sectors_per_track(DISK_IMAGE_TYPE_D81, 1), 0u);
    EXPECT_NE(capture.joined().find("Unknown disk type 1581.  Cannot calculate sectors per track"),
              std::string::npos)
        << capture.joined();
}

TEST(DiskImageGeometry, SpeedZones)
{
    // Pairs of zero-based track and zone, taken at both ends of each zone. Index 16 is track 17,
    // the last with 21 sectors, and index 17 is track 18, where zone 2 begins.
    const unsigned int zones_1541[][2] = {{0, 3}, {16, 3}, {17, 2}, {23, 2}, {24, 1}, {29, 1}, {30, 0}, {41, 0}};
    for (const auto &z : zones_1541) {
        EXPECT_EQ(diskimage_speed_map_1541(z[0]), z[1]) << z[0];
    }
    // The second side repeats the first: index 35, which is track 36, must have the zone of index
    // 0.
    for (unsigned int i = 0; i < 35; i++) {
        EXPECT_EQ(diskimage_speed_map_1571(i), diskimage_speed_map_1541(i));
        EXPECT_EQ(diskimage_speed_map_1571(i + 35), diskimage_speed_map_1541(i));
    }
}

TEST(DiskImageDevices, RealDriveAcceptsEveryWriteWithoutWriting)
{
    DiskImage image = record(DISK_IMAGE_TYPE_D64, 35, DISK_IMAGE_DEVICE_REAL);
    uint8_t buffer[256] = {1, 2, 3};
    EXPECT_EQ(diskimage_write_sector(&image, buffer, 1, 0), 0);
    // Track 99 lies far outside a 35-track image and still gives 0, so the range check does not
    // apply to this device.
    EXPECT_EQ(diskimage_write_sector(&image, buffer, 99, 99), 0);
    EXPECT_EQ(diskimage_check_sector(&image, 99, 99), 0);
    EXPECT_EQ(diskimage_open(&image), 0);
    EXPECT_EQ(diskimage_close(&image), 0);
    test::DebugCapture capture;
    diskimage_attach_log(&image, LOG_CHANNEL_DEFAULT, 8, "D64");
    diskimage_detach_log(&image, LOG_CHANNEL_DEFAULT, 8, "D64");
    // Looks just for the attach and detach wording, so other log output would not fail the test.
    EXPECT_EQ(capture.joined().find("disk image"), std::string::npos) << capture.joined();
}

TEST(DiskImageDevices, UnknownDeviceIsRefusedWithItsMessage)
{
    diskimage_init();
    // Type and track count are valid, which leaves device 7 as the reason for each refusal below.
    DiskImage image = record(DISK_IMAGE_TYPE_D64, 35, 7);
    uint8_t buffer[256] = {};
    test::DebugCapture capture;
    EXPECT_EQ(diskimage_open(&image), -1);
    EXPECT_EQ(diskimage_read_sector(&image, buffer, 1, 0), -1);
    EXPECT_EQ(diskimage_write_sector(&image, buffer, 1, 0), -1);
    EXPECT_EQ(diskimage_close(&image), -1);
    // These two calls have no result checked here. The test needs them to return normally for a
    // device they do not know.
    diskimage_media_create(&image);
    diskimage_media_destroy(&image);
    EXPECT_TRUE(imagetest::logged(capture.lines(), "Disk Access", "Error -  Unknow image device 7."))
        << capture.joined();
    // A null image closes with 0 while an unknown device gives -1, so the pointer has to be tested
    // before the device is read.
    EXPECT_EQ(diskimage_close(nullptr), 0);
    diskimage_media_destroy(nullptr);
}

TEST(DiskImageDevices, AttachAndDetachLinesNameUnitTypeAndFile)
{
    test::TempDir dir;
    std::string path = dir.file("disk.d64");
    ASSERT_EQ(diskimage_create_image(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
    // Declared after the temporary directory and therefore destroyed before it.
    imagetest::Opened image(imagetest::open_image(path));
    ASSERT_TRUE(image);
    // Starts once the image is open, so the lines found below come from the two explicit log
    // calls.
    test::DebugCapture capture;
    // Unit number and type text are printed as passed in, while the path in the line comes from
    // the image.
    diskimage_attach_log(image.image, LOG_CHANNEL_DEFAULT, 9, "D64");
    diskimage_detach_log(image.image, LOG_CHANNEL_DEFAULT, 9, "D64");
    EXPECT_NE(capture.joined().find("Unit 9: D64 disk image attached: " + path + "."), std::string::npos)
        << capture.joined();
    EXPECT_NE(capture.joined().find("Unit 9: D64 disk image detached: " + path + "."), std::string::npos)
        << capture.joined();
    EXPECT_STREQ(diskimage_get_file_name(image.image), path.c_str());
    EXPECT_NE(diskimage_fsimage_fd(image.image), nullptr);
}

} // namespace
