// The drive snapshot with a 1571 on unit 8 and a 1581 on unit 9, both
// running their test DOSes: a snapshot taken while the 1571 reads a sector
// of the second side at 2 MHz continues cycle for cycle as the
// uninterrupted run, on both units, and the 1581's D81 travels in its
// image module. A 1571CR comes back from a snapshot with its own ROM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/chips/via.h"
#include "machine/cia.h"
#include "serial/attach.h"
#include "serial/vdrive.h"
#include "tests/drive/drivetest.h"
#include "tests/drive/iecdrivetest.h"

namespace {

using namespace iectest;

// Checks that saving and loading the drives' state in mid-read changes nothing that follows. A
// test runs on from the save and captures both units, winds the main clock back, loads the file,
// runs the same cycles again and compares the two captures. Further tests look into the file and
// the attached image for the D81, and change a unit's type to see which ROM a load brings back.
// The disks have to be attached and settled before a read job is started.
struct UnitState {
    drivetest::CpuState cpu;
    std::vector<uint8_t> ram, cia, via1, via2, track;
    drivetest::HeadState head;
    int side;

    bool operator==(const UnitState &) const = default;
};

// The caller gives the RAM size to suit the unit: 0x800 for the 1571, 0x2000 for the 1581.
// Everything is copied out, so a capture stays valid when a load overwrites the drive. The VIA and
// track vectors stay empty for a 1581 and then compare equal.
UnitState capture(unsigned int dnr, uint32_t ram_size)
{
    DriveContext *c = drive_context[dnr];
    DriveState *d = c->drive;
    UnitState s{};
    s.cpu = drivetest::cpu_state(c);
    s.ram.assign(c->cpu_memory->drive_ram, c->cpu_memory->drive_ram + ram_size);
    const CiaContext *cia = c->type == DRIVE_TYPE_1581 ? c->cia1581 : c->cia1571;
    s.cia.assign(cia->regs, cia->regs + 16);
    if (c->type == DRIVE_TYPE_1571) {
        s.via1.assign(c->via1d1541->regs, c->via1d1541->regs + 16);
        s.via2.assign(c->via2->regs, c->via2->regs + 16);
        s.track.assign(d->track_data, d->track_data + d->track_size);
    }
    s.head = drivetest::head_state(dnr);
    s.side = d->side;
    return s;
}

class DriveSnapshotIec : public IecDrives {
protected:
    test::TempDir dir_;

    void attach_disks()
    {
        const std::string d71 = dir_.file("disk.d71");
        const std::string d81 = dir_.file("disk.d81");
        test::write_file(d71, d71_contents());
        test::write_file(d81, d81_contents());
        ASSERT_EQ(attach_disk_image(8, d71.c_str()), 0);
        ASSERT_EQ(attach_disk_image(9, d81.c_str()), 0);
        run(300000);
    }

    std::string save(const char *name) { return drivetest::save_drive_snapshot(dir_.file(name), 1, 1); }
    static int load(const std::string &file) { return drivetest::load_drive_snapshot(file); }
};

TEST_F(DriveSnapshotIec, ReadingOnTheSecondSideAt2MhzContinuesAsTheUninterruptedRun)
{
    attach_disks();
    ASSERT_TRUE(run_job_with(d1571(), JOB71_PRA, 0x24)); // side 1, 2 MHz
    ASSERT_EQ(d1571()->drive->side, 1);
    ASSERT_EQ(d1571()->drive->clock_frequency, 2);
    const std::vector<uint8_t> header = drivetest::gcr_header(53, 4, d1571()->drive->disk_id);
    std::memcpy(ram(d1571()) + WANT, header.data(), header.size());
    // The job is placed by hand, not through run_job(), because the snapshot has to fall in the
    // middle of the read.
    ram(d1571())[JOB] = JOB71_READ;
    run(6000, 250);
    ASSERT_NE(ram(d1571())[JOB], 0) << "still reading";

    const uint32_t main_at_save = maincpu_clk;
    const std::string file = save("iec.ysf");
    run(30000, 250);
    const UnitState straight71 = capture(0, 0x800);
    const UnitState straight81 = capture(1, 0x2000);

    // The main clock is wound back by hand before the load, so that the resumed run covers the
    // same 30000 cycles, in the same steps of 250, as the uninterrupted one.
    maincpu_clk = main_at_save;
    ASSERT_EQ(load(file), 0);
    run(30000, 250);
    const UnitState resumed71 = capture(0, 0x800);
    const UnitState resumed81 = capture(1, 0x2000);
    EXPECT_TRUE(resumed71 == straight71) << "1571: clock " << resumed71.cpu.clk << " / " << straight71.cpu.clk
                                         << ", PC " << resumed71.cpu.pc << " / " << straight71.cpu.pc << ", head "
                                         << resumed71.head.head_offset << " / " << straight71.head.head_offset;
    EXPECT_TRUE(resumed81 == straight81) << "1581: clock " << resumed81.cpu.clk << " / " << straight81.cpu.clk
                                         << ", PC " << resumed81.cpu.pc << " / " << straight81.cpu.pc;

    // Lets the resumed read finish, giving up after 6000 * 500 = 3000000 main cycles so that a
    // stuck job fails the test instead of hanging it.
    for (int i = 0; i < 6000 && ram(d1571())[JOB] != 0; i++) {
        run(500);
    }
    ASSERT_EQ(ram(d1571())[JOB], 0);
    uint8_t id = 0;
    const std::vector<uint8_t> data = drivetest::decode_block(ram(d1571()) + BLOCK, &id);
    for (unsigned int i = 0; i < 256; i++) {
        ASSERT_EQ(data[i], pattern(53, 4, i)) << i;
    }
}

TEST_F(DriveSnapshotIec, The1581sDiskTravelsInItsImageModule)
{
    attach_disks();
    const std::string file = save("disk.ysf");
    const std::vector<uint8_t> bytes = drivetest::read_file(file);
    const std::string text(bytes.begin(), bytes.end());
    // The explicit length 7 includes the closing zero byte, which a plain C string would lose; the
    // search thus needs the name to end there and does not take a longer one such as IMAGE10.
    EXPECT_NE(text.find(std::string("IMAGE1\0", 7)), std::string::npos);
    EXPECT_NE(text.find(std::string("GCRIMAGE0\0", 10)), std::string::npos);

    // With the original disk gone, an image found on unit 9 after the load must have come from the
    // file.
    attach_detach_disk_image(9);
    ASSERT_EQ(load(file), 0);
    Vdrive *vdrive = attach_get_vdrive(9);
    ASSERT_NE(vdrive, nullptr);
    ASSERT_NE(vdrive->image, nullptr) << "a temporary D81 is attached";
    const std::string d81 = d81_contents();
    for (unsigned int t : {1u, 40u, 80u}) {
        for (unsigned int s : {0u, 17u, 39u}) {
            uint8_t sector[256];
            ASSERT_EQ(diskimage_read_sector(vdrive->image, sector, t, s), 0);
            EXPECT_EQ(memcmp(sector, d81.data() + d81_offset(t, s), 256), 0) << t << "/" << s;
        }
    }
}

class DriveSnapshot1571cr : public DriveSnapshotIec {
protected:
    // The fixture's constructor runs before SetUp(), so the type is in place when the machine is
    // built.
    DriveSnapshot1571cr() { unit8_type_ = DRIVE_TYPE_1573; }
};

// A snapshot without ROMs taken with a 1571CR on unit 8, read while unit 8
// is a 1571: the unit is a 1571CR again and runs the 1571CR's ROM.
TEST_F(DriveSnapshot1571cr, TheUnitComesBackWithItsOwnRom)
{
    run(10000);
    ASSERT_EQ(ram(d1571())[MODEL_ID], 0x73);
    // Saved without disks and ROMs, so the 1571CR's ROM has to be found from the unit's type on
    // loading.
    const std::string file = drivetest::save_drive_snapshot(dir_.file("cr.ysf"), 0, 0);
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), 0);
    run(10000);
    ASSERT_EQ(ram(d1571())[MODEL_ID], 0x71) << "the 1571's own DOS after the type change";
    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(d1571()->type, DRIVE_TYPE_1573);
    const std::string rom = test::read_file(std::string(NUBO_DRIVE_IEC_TEST_ROMS_DIR) + "/d1571cr");
    ASSERT_EQ(rom.size(), 0x8000u);
    EXPECT_EQ(std::memcmp(d1571()->drive->rom, rom.data(), rom.size()), 0);
    // Wipes the mark the DOS left, so that the 0x73 below proves the DOS has started again and
    // written it.
    ram(d1571())[MODEL_ID] = 0;
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1573), 0) << "the setting, still 1571, takes the unit's type";
    run(10000);
    EXPECT_EQ(ram(d1571())[MODEL_ID], 0x73);
}

} // namespace
