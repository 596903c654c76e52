// A 1571 running the test DOS: both sides of a D71 through VIA1's side
// select, the switch to 2 MHz, its CIA on the C128's fast serial link in
// both directions, and the CIA's time of day on the drive's clock. The
// C128D's 1571CR (type 1573) does the same with its own ROM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/chips/via.h"
#include "machine/c128.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/mmu.h"
#include "serial/attach.h"
#include "tests/drive/drivetest.h"
#include "tests/drive/iecdrivetest.h"

namespace {

using namespace iectest;

class Drive1571 : public IecDrives {
protected:
    void attach_d71()
    {
        path_ = dir_.file("disk.d71");
        test::write_file(path_, d71_contents());
        ASSERT_EQ(attach_disk_image(8, path_.c_str()), 0);
        ASSERT_EQ(d1571()->drive->gcr_image_loaded, 1);
        run(300000); // the DOS is up and the disk change has passed
    }

    // Reads the sector of GCR track t through the DOS and decodes it.
    std::vector<uint8_t> read_sector(unsigned int t, unsigned int s)
    {
        const uint8_t *id = d1571()->drive->disk_id;
        std::vector<uint8_t> header = drivetest::gcr_header(t, s, id);
        std::memcpy(ram(d1571()) + WANT, header.data(), header.size());
        if (!run_job(d1571(), JOB71_READ)) {
            ADD_FAILURE() << "no sector T:" << t << " S:" << s;
            return {};
        }
        uint8_t block_id = 0;
        std::vector<uint8_t> data = drivetest::decode_block(ram(d1571()) + BLOCK, &block_id);
        EXPECT_EQ(block_id, GCR_DATA_BLOCK_ID);
        return data;
    }

    static std::vector<uint8_t> expected(unsigned int t, unsigned int s)
    {
        std::vector<uint8_t> v(256);
        for (unsigned int i = 0; i < 256; i++) {
            v[i] = pattern(t, s, i);
        }
        return v;
    }

    // Drive cycles per main cycle over a stretch of running.
    double clock_rate()
    {
        const uint32_t before = *d1571()->clk;
        run(100000);
        return (*d1571()->clk - before) / 100000.0;
    }

    test::TempDir dir_;
    std::string path_;
};

// The 1571 and the C128D's 1571CR: the same drive, each with its own DOS ROM.
class Drive1571Model : public Drive1571, public ::testing::WithParamInterface<int> {
protected:
    Drive1571Model() { unit8_type_ = GetParam(); }
};

std::string model_name(const ::testing::TestParamInfo<int> &info)
{
    return info.param == DRIVE_TYPE_1573 ? "Type1573" : "Type1571";
}

INSTANTIATE_TEST_SUITE_P(Models, Drive1571Model, ::testing::Values(DRIVE_TYPE_1571, DRIVE_TYPE_1573), model_name);

TEST_P(Drive1571Model, RunsTheDosOfItsOwnRom)
{
    const bool cr = GetParam() == DRIVE_TYPE_1573;
    EXPECT_EQ(drive_check_type(GetParam(), 0), 1);
    const std::string file = test::read_file(std::string(NUBO_DRIVE_IEC_TEST_ROMS_DIR) + (cr ? "/d1571cr" : "/dos1571"));
    ASSERT_EQ(file.size(), 0x8000u);
    EXPECT_EQ(std::memcmp(d1571()->drive->rom, file.data(), file.size()), 0) << "the ROM copy is the model's file";
    uint8_t byte = 0;
    ASSERT_EQ(machine_drive_rom_read(GetParam(), 0xe000, &byte), 0);
    EXPECT_EQ(byte, static_cast<uint8_t>(file[0x6000]));
    run(10000);
    EXPECT_EQ(ram(d1571())[MODEL_ID], cr ? 0x73 : 0x71);
    EXPECT_EQ(d1571()->via1d1541->enabled, 1);
    EXPECT_EQ(d1571()->cia1571->enabled, 1);
}

TEST_P(Drive1571Model, ReadsBothSidesOfAD71)
{
    attach_d71();
    EXPECT_EQ(d1571()->drive->current_half_track, 36);
    EXPECT_EQ(read_sector(18, 3), expected(18, 3));

    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x04)); // side 1
    EXPECT_EQ(d1571()->drive->side, 1);
    EXPECT_EQ(d1571()->drive->current_half_track, 106) << "track 18 of the second side";
    EXPECT_EQ(read_sector(53, 5), expected(53, 5));

    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x00));
    EXPECT_EQ(d1571()->drive->current_half_track, 36);
    EXPECT_EQ(read_sector(18, 10), expected(18, 10));
}

TEST_P(Drive1571Model, SwitchesTo2MHzAndStillReads)
{
    attach_d71();
    const double slow = clock_rate();
    EXPECT_NEAR(slow, 1000000.0 / 985248.0, 0.01);

    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x24)); // 2 MHz, side 1
    EXPECT_EQ(d1571()->drive->clock_frequency, 2);
    const double fast = clock_rate();
    EXPECT_NEAR(fast, 2 * slow, 0.02);
    EXPECT_EQ(read_sector(53, 0), expected(53, 0));
    EXPECT_EQ(read_sector(53, 18), expected(53, 18));

    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x00));
    EXPECT_EQ(d1571()->drive->clock_frequency, 1);
    EXPECT_NEAR(clock_rate(), slow, 0.01);
}

// A D71 written by cc1541: the BAM and directory blocks of both sides come
// through the drive as the image file holds them.
TEST_P(Drive1571Model, ReadsTheBamAndDirectoryOfACc1541D71)
{
    if (!test::program_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 is not installed (scripts/install-deps.sh installs it)";
    }
    std::string data(3000, '\0');
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string prg = dir_.file("file.bin");
    test::write_file(prg, data);
    path_ = dir_.file("peer.d71");
    test::RunResult made = test::run_program(
        {"cc1541", "-q", "-n", "cr peer", "-i", "pq", "-f", "one", "-w", prg, "-f", "two", "-w", prg, path_});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string image = test::read_file(path_);
    ASSERT_EQ(image.size(), d71_offset(71, 0));
    ASSERT_EQ(attach_disk_image(8, path_.c_str()), 0);
    run(300000);
    EXPECT_EQ(d1571()->drive->disk_id[0], 'P');
    EXPECT_EQ(d1571()->drive->disk_id[1], 'Q');
    auto block = [&](unsigned int t, unsigned int s) {
        const size_t at = d71_offset(t, s);
        return std::vector<uint8_t>(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + 256));
    };
    EXPECT_EQ(read_sector(18, 0), block(18, 0)) << "the BAM";
    EXPECT_EQ(read_sector(18, 1), block(18, 1)) << "the directory";
    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x04)); // side 1
    EXPECT_EQ(read_sector(53, 0), block(53, 0)) << "the second side's BAM";
}

TEST_F(IecDrives, StandardCableReadOfPortBStrobesTheComputersFlag)
{
    run(10000);
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    cia2_read(0xdd0d); // clears the flags
    cia_read(d1571()->cia1571, CIA_PRB);
    EXPECT_EQ(cia2_read(0xdd0d) & CIA_IM_FLG, CIA_IM_FLG);
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 0), 0);
    cia_read(d1571()->cia1571, CIA_PRB);
    EXPECT_EQ(cia2_read(0xdd0d) & CIA_IM_FLG, 0) << "no cable, no strobe";
}

// --- fast serial

class FastSerial : public IecDrives {
protected:
    // The MMU's MCR bit 3: the computer's fast serial line an output.
    static void computer_output(bool on)
    {
        const uint8_t mcr = mmu_read(0xd505);
        mmu_store(0xd505, static_cast<uint8_t>(on ? (mcr | 0x08) : (mcr & ~0x08)));
    }

    // CIA1 shifts a byte out at timer A's pace; the ICR read catches it up.
    static void computer_send(uint8_t value)
    {
        cia1_store(0xdc04, 4);
        cia1_store(0xdc05, 0);
        cia1_store(0xdc0e, 0x51);
        cia1_store(0xdc0c, value);
        run(400, 50);
        cia1_read(0xdc0d);
    }
};

TEST_F(FastSerial, ByteFromCia1ArrivesInThe1571sCia)
{
    run(200000);
    computer_output(true);
    computer_send(0xa5);
    run(2000);
    EXPECT_EQ(ram(d1571())[RX_COUNT], 1);
    EXPECT_EQ(ram(d1571())[RX_BYTE], 0xa5);
    EXPECT_EQ(cia_peek(d1571()->cia1571, CIA_SDR), 0xa5);
}

TEST_F(FastSerial, NothingArrivesWhileTheComputersLineIsAnInput)
{
    run(200000);
    computer_output(false);
    computer_send(0x3c);
    run(2000);
    EXPECT_EQ(ram(d1571())[RX_COUNT], 0);
}

TEST_F(FastSerial, ByteFromThe1571ArrivesInCia1)
{
    run(200000);
    computer_output(false);
    cia1_store(0xdc0e, 0x00); // serial input
    cia1_read(0xdc0d);
    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x02)); // the drive's line an output
    ASSERT_TRUE(run_job_with(d1571(), JOB71_SEND, 0x5a));
    run(2000);
    EXPECT_EQ(cia1_read(0xdc0d) & CIA_IM_SDR, CIA_IM_SDR);
    EXPECT_EQ(cia1_read(0xdc0c), 0x5a);
}

TEST_F(FastSerial, The1571sLineAsAnInputKeepsItsBytesAway)
{
    run(200000);
    cia1_store(0xdc0e, 0x00);
    cia1_read(0xdc0d);
    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x00));
    ASSERT_TRUE(run_job_with(d1571(), JOB71_SEND, 0x5a));
    run(2000);
    EXPECT_EQ(cia1_read(0xdc0d) & CIA_IM_SDR, 0);
}

TEST_F(FastSerial, BurstBothWaysWithThe1581)
{
    run(200000);
    computer_output(true);
    computer_send(0x81);
    run(4000);
    EXPECT_EQ(ram(d1581())[RX_COUNT], 1);
    EXPECT_EQ(ram(d1581())[RX_BYTE], 0x81);

    computer_output(false);
    cia1_store(0xdc0e, 0x00);
    cia1_read(0xdc0d);
    ASSERT_TRUE(run_job_with(d1581(), JOB81_SEND, 0x18)); // PB5 out, then the byte
    run(4000);
    EXPECT_EQ(cia1_read(0xdc0d) & CIA_IM_SDR, CIA_IM_SDR);
    EXPECT_EQ(cia1_read(0xdc0c), 0x18);
}

// --- the CIAs' time of day

TEST_F(IecDrives, DriveCiaTimeOfDayTicksEvery100000DriveCycles)
{
    run(10000);
    for (DriveContext *drive : {d1571(), d1581()}) {
        CiaContext *cia = drive->type == DRIVE_TYPE_1581 ? drive->cia1581 : drive->cia1571;
        SCOPED_TRACE(cia->name);
        EXPECT_EQ(cia->tod_period, 100000);
        // right after a tick: set 00:00:00.0 and let it run
        const uint32_t next = cia->tod_clk;
        while (cia->tod_clk == next) {
            run(50, 50);
        }
        cia_store(cia, CIA_TOD_HR, 0x01);
        cia_store(cia, CIA_TOD_MIN, 0);
        cia_store(cia, CIA_TOD_SEC, 0);
        cia_store(cia, CIA_TOD_TEN, 0);
        const uint32_t start = *drive->clk;
        while (*drive->clk - start < 950000) {
            run(100, 100);
        }
        EXPECT_EQ(cia_peek(cia, CIA_TOD_TEN), 9);
        EXPECT_EQ(cia_peek(cia, CIA_TOD_SEC), 0);
        while (*drive->clk - start < 1050000) {
            run(100, 100);
        }
        EXPECT_EQ(cia_peek(cia, CIA_TOD_TEN), 0);
        EXPECT_EQ(cia_peek(cia, CIA_TOD_SEC), 1);
    }
}

TEST_F(IecDrives, CiaNamesCarryTheDriveNumber)
{
    run(1000); // the drives serve their reset
    EXPECT_STREQ(d1571()->cia1571->name, "CIA1571D0");
    EXPECT_STREQ(d1581()->cia1581->name, "CIA1581D1");
    EXPECT_EQ(d1571()->cia1571->enabled, 1);
    EXPECT_EQ(d1571()->cia1581->enabled, 0) << "a 1571 has no 1581 CIA";
    EXPECT_EQ(d1581()->cia1571->enabled, 0);
}

} // namespace
