// A 1541 running the test DOS: it waits for SYNC and reads a header and a
// sector of a D64 and of a G64 through VIA2 and the byte-ready flag, writes
// a sector back (the image then differs in exactly that sector), and
// answers an ATN handshake from the computer's side of the bus.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/driveimage.h"
#include "serial/serial.h"
#include "tests/support/testsupport.h"
#include "tests/drive/drivetest.h"

using namespace drivetest;

namespace {

constexpr unsigned int TRACK = 18;
constexpr unsigned int SECTOR = 3;

std::vector<uint8_t> pattern(uint8_t seed) { return sector_bytes(13, seed); }

class Drive1541 : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path;
    DiskImage *image = nullptr;
    uint8_t id[2] = {0, 0};

    void SetUp() override { start(0); }
    void TearDown() override
    {
        if (image) {
            drive_image_detach(image, 8);
            close_image(image);
        }
        stop();
    }

    // Creates the image with a pattern in the test sector and attaches it.
    void attach(int type, const char *name)
    {
        path = dir.file(name);
        ASSERT_EQ(diskimage_create_image(path.c_str(), type), 0);
        {
            DiskImage *writer = open_image(path);
            ASSERT_NE(writer, nullptr);
            ASSERT_EQ(diskimage_write_sector(writer, pattern(1).data(), TRACK, SECTOR), 0);
            close_image(writer);
        }
        image = open_image(path);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(drive_image_attach(image, 8), 0);
        // past the window in which a new disk reads nothing
        run(1900000, 10000);
        // the ID of a sector image comes from its BAM; a G64 carries its own
        if (type == DISK_IMAGE_TYPE_G64) {
            id[0] = id[1] = 0xa0;
        } else {
            id[0] = unit8()->drive->disk_id[0];
            id[1] = unit8()->drive->disk_id[1];
        }
        const std::vector<uint8_t> want = gcr_header(TRACK, SECTOR, id);
        memcpy(ram() + WANT, want.data(), want.size());
    }

    void expect_header_read(void)
    {
        ASSERT_TRUE(run_job(JOB_HEADER));
        uint8_t header[8];
        gcr_convert_gcr_to_4bytes(ram() + HEADER, header);
        gcr_convert_gcr_to_4bytes(ram() + HEADER + 5, header + 4);
        EXPECT_EQ(header[0], GCR_HEADER_BLOCK_ID);
        EXPECT_EQ(header[3], TRACK);
        EXPECT_LT(header[2], 19) << "a sector of track 18";
        EXPECT_EQ(header[1], header[2] ^ header[3] ^ header[4] ^ header[5]) << "its check sum";
        EXPECT_EQ(header[5], id[0]);
        EXPECT_EQ(header[4], id[1]);
    }

    void expect_sector_read(const std::vector<uint8_t> &data)
    {
        ASSERT_TRUE(run_job(JOB_READ));
        uint8_t id = 0;
        EXPECT_EQ(decode_block(ram() + BLOCK, &id), data);
        EXPECT_EQ(id, GCR_DATA_BLOCK_ID);
    }

    void write_sector(const std::vector<uint8_t> &data)
    {
        const std::vector<uint8_t> gcr = gcr_block(data.data());
        memcpy(ram() + BLOCK, gcr.data(), gcr.size());
        ASSERT_TRUE(run_job(JOB_WRITE));
        EXPECT_EQ(unit8()->drive->track_dirty, 1);
        // the head steps off the track: it goes back into the image
        drive_move_head(2, unit8()->drive);
        drive_move_head(-2, unit8()->drive);
        EXPECT_EQ(unit8()->drive->track_dirty, 0);
    }
};

TEST_F(Drive1541, ReadsAHeaderAndASectorOfAD64)
{
    attach(DISK_IMAGE_TYPE_D64, "read.d64");
    expect_header_read();
    expect_sector_read(pattern(1));
}

TEST_F(Drive1541, ReadsAHeaderAndASectorOfAG64)
{
    attach(DISK_IMAGE_TYPE_G64, "read.g64");
    expect_header_read();
    expect_sector_read(pattern(1));
}

TEST_F(Drive1541, NoSyncIsFoundRightAfterTheAttach)
{
    path = dir.file("late.d64");
    ASSERT_EQ(diskimage_create_image(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
    image = open_image(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(drive_image_attach(image, 8), 0);
    EXPECT_FALSE(run_job(JOB_HEADER, 1000000)) << "the disk is still going in";
    run(1000000, 10000);
    EXPECT_EQ(ram()[JOB], 0) << "the waiting job ends once the disk is in";
}

TEST_F(Drive1541, WrittenSectorIsTheOnlyChangeOfTheD64)
{
    attach(DISK_IMAGE_TYPE_D64, "write.d64");
    const std::vector<uint8_t> before = read_file(path);
    write_sector(pattern(77));
    const std::vector<uint8_t> after = read_file(path);
    ASSERT_EQ(after.size(), before.size());
    const int index = diskimage_sector_index(image, TRACK, SECTOR);
    ASSERT_GE(index, 0);
    const size_t first = static_cast<size_t>(index) * 256;
    for (size_t i = 0; i < after.size(); i++) {
        if (i >= first && i < first + 256) {
            ASSERT_EQ(after[i], pattern(77)[i - first]) << i;
        } else {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the sector";
        }
    }
    expect_sector_read(pattern(77));
}

TEST_F(Drive1541, WrittenSectorGoesBackIntoTheG64)
{
    attach(DISK_IMAGE_TYPE_G64, "write.g64");
    write_sector(pattern(99));
    drive_image_detach(image, 8);
    close_image(image);
    image = nullptr;
    DiskImage *reader = open_image(path);
    ASSERT_NE(reader, nullptr);
    uint8_t buffer[256];
    ASSERT_EQ(diskimage_read_sector(reader, buffer, TRACK, SECTOR), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(99));
    ASSERT_EQ(diskimage_read_sector(reader, buffer, TRACK, SECTOR + 1), 0);
    EXPECT_EQ(buffer[0] | buffer[100] | buffer[255], 0) << "its neighbour is untouched";
    close_image(reader);
}

// The computer's CIA 2 port A as it drives the bus: bits 3 ATN, 4 CLK,
// 5 DATA out (1 pulls the line); reads give bit 6 CLK, bit 7 DATA in.
void cia2_port_out(uint8_t pa) { iecbus_callback_write(static_cast<uint8_t>(~pa), maincpu_clk); }
uint8_t cia2_port_in(void) { return iecbus_callback_read(maincpu_clk); }

TEST_F(Drive1541, AtnReachesTheDosAndItsAnswerComesBack)
{
    cia2_port_out(0x00);
    run(1000);
    ASSERT_EQ(ram()[ATN_SEEN], 0);
    EXPECT_EQ(cia2_port_in() & 0xc0, 0xc0) << "both lines released";

    cia2_port_out(0x08); // ATN
    run(2000);
    EXPECT_EQ(ram()[ATN_SEEN], 1) << "the ATN interrupt through VIA1's CA1";
    EXPECT_EQ(ram()[ATN_PRB] & 0x80, 0x80) << "ATN in reads 1 while the line is low";
    EXPECT_EQ(cia2_port_in() & 0x80, 0x00) << "the drive holds DATA";

    ram()[JOB] = JOB_ATN;
    run(2000);
    EXPECT_NE(ram()[JOB], 0) << "the DOS waits while ATN is held";
    cia2_port_out(0x00);
    run(2000);
    EXPECT_EQ(ram()[JOB], 0);
    EXPECT_EQ(cia2_port_in() & 0xc0, 0x80) << "the drive answers: CLK held, DATA released";
    EXPECT_EQ(ram()[ATN_SEEN], 1) << "ATN going high is no interrupt";
}

} // namespace
