// A 1581 running the test DOS: D81 sectors read and written through the
// WD1770, the side from its CIA's port A, and the CIA's other inputs and
// outputs (device number, disk change, write protect, the bus lines).
#include <gtest/gtest.h>

#include "core/snapshot.h"
#include "drive/chips/wd1770.h"
#include "drive/drive-families.h"
#include "machine/cia.h"
#include "machine/cia2.h"
#include "serial/attach.h"
#include "serial/iecbus.h"
#include "tests/drive/iecdrivetest.h"

namespace {

using namespace iectest;

// Exercises a 1581 on unit 9 of the whole machine, mostly by giving its test DOS a job through the
// drive's RAM and comparing the result with the D81, and otherwise by reading and writing its CIA
// directly. The base fixture provides the machine and run() moves both clocks on, so a test first
// runs some cycles to let the DOS come up. A side chosen with set_side() stays in force for the
// reads and writes that follow it. Bus tests work against the shared bus state, where unit 8's
// 1571 is present too.
class Drive1581 : public IecDrives {
protected:
    // The read-only setting is made before the attach and is not taken back here, so a later
    // writable attach has to clear it first. The 200000 main cycles are roughly 406000 drive
    // cycles at 2 MHz, so the disk change line may still report a change on return. A failed
    // ASSERT leaves only this helper and the calling test goes on.
    void attach_d81(bool read_only = false)
    {
        path_ = dir_.file("disk.d81");
        test::write_file(path_, d81_contents());
        if (read_only) {
            ASSERT_EQ(resources_set_int("AttachDevice9Readonly", 1), 0);
        }
        ASSERT_EQ(attach_disk_image(9, path_.c_str()), 0);
        ASSERT_NE(wd1770_get_image(1), nullptr);
        run(200000);
    }

    static CiaContext *cia() { return d1581()->cia1581; }

    // Bit 0 of port A is the side; 0x40 keeps the LED on, so changing sides does not alter it.
    void set_side(int side) { ASSERT_TRUE(run_job_with(d1581(), JOB81_PRA, static_cast<uint8_t>(0x40 | side))); }

    // The 512 bytes of physical sector (t, s) on a side, as the D81 holds them.
    static std::vector<uint8_t> expected(unsigned int t, unsigned int s, int side)
    {
        std::vector<uint8_t> v;
        for (unsigned int half = 0; half < 2; half++) {
            // Physical tracks count from 0 and sectors from 1, while a D81 counts tracks from 1
            // and sectors from 0 with 256 bytes each. Track 12, sector 6, side 1 gives 2 * 5 + 20
            // = 30 for the first half and 31 for the second, both on D81 track 13.
            const unsigned int d81s = 2 * (s - 1) + 20 * side + half;
            for (unsigned int i = 0; i < 256; i++) {
                v.push_back(pattern(t + 1, d81s, i));
            }
        }
        return v;
    }

    // Track and sector go into the DOS's RAM before the job starts. The side is no parameter: the
    // job reads whichever side was set last. A failed job is recorded, yet the buffer is still
    // returned, whatever it holds.
    std::vector<uint8_t> dos_read(unsigned int t, unsigned int s)
    {
        ram(d1581())[TRACK] = static_cast<uint8_t>(t);
        ram(d1581())[SECTOR] = static_cast<uint8_t>(s);
        EXPECT_TRUE(run_job(d1581(), JOB81_READ));
        return std::vector<uint8_t>(ram(d1581()) + RBUF, ram(d1581()) + RBUF + 512);
    }

    test::TempDir dir_;
    std::string path_;
};

TEST_F(Drive1581, DosReadsSectorsOfBothSides)
{
    attach_d81();
    set_side(0);
    // Covers both ends of the sector range on side 0: sector 1 is D81 track 40, sectors 0 and 1,
    // and sector 10 is track 1, sectors 18 and 19. The read on side 1 below is track 80, sectors
    // 26 and 27.
    EXPECT_EQ(dos_read(39, 1), expected(39, 1, 0));
    EXPECT_EQ(dos_read(0, 10), expected(0, 10, 0));
    set_side(1);
    EXPECT_EQ(wd1770_context(1)->side, 1);
    EXPECT_EQ(dos_read(79, 4), expected(79, 4, 1));
    EXPECT_EQ(ram(d1581())[RESULT] & (WD1770_ST_INDEX_DRQ | WD1770_ST_RNF), 0);
}

TEST_F(Drive1581, DosWriteTouchesExactlyTheTwoD81Sectors)
{
    attach_d81();
    set_side(1);
    for (int i = 0; i < 512; i++) {
        ram(d1581())[WBUF + i] = static_cast<uint8_t>(0xc3 ^ i);
    }
    ram(d1581())[TRACK] = 12;
    ram(d1581())[SECTOR] = 6;
    ASSERT_TRUE(run_job(d1581(), JOB81_WRITE));

    // The file is read while the disk is still attached, so the write has to have reached the host
    // file by the end of the job. The original contents are generated again instead of being saved
    // beforehand.
    const std::string before = d81_contents();
    const std::string after = test::read_file(path_);
    ASSERT_EQ(after.size(), before.size());
    // physical track 12, sector 6, side 1: D81 track 13, sectors 30 and 31
    const unsigned int first = d81_offset(13, 30);
    for (unsigned int i = 0; i < before.size(); i++) {
        if (i >= first && i < first + 512) {
            ASSERT_EQ(static_cast<uint8_t>(after[i]), static_cast<uint8_t>(0xc3 ^ (i - first))) << "at " << i;
        } else {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the two sectors changed";
        }
    }
    EXPECT_EQ(dos_read(12, 6), std::vector<uint8_t>(ram(d1581()) + WBUF, ram(d1581()) + WBUF + 512));
}

TEST_F(Drive1581, DeviceNumberOnPortA)
{
    run(10000);
    EXPECT_EQ(cia_peek(cia(), CIA_PRA) & 0x18, 0x08) << "unit 9 reads 01";
}

TEST_F(Drive1581, DiskChangeSenseAfterAnAttach)
{
    run(10000);
    // cia_read() is used instead of cia_peek() because a read of port A has an effect here: once
    // the window has passed it clears attach_clk, which the end of the test checks.
    EXPECT_EQ(cia_read(cia(), CIA_PRA) & 0x80, 0) << "no disk";
    path_ = dir_.file("disk.d81");
    test::write_file(path_, d81_contents());
    ASSERT_EQ(attach_disk_image(9, path_.c_str()), 0);
    const uint32_t attached = wd1770_context(1)->attach_clk;
    ASSERT_NE(attached, 0u);
    // The unsigned difference stays right even if the drive's clock wraps. Steps of 200 main
    // cycles are about 406 drive cycles, so the loop ends well before 1800000 and the next read
    // still falls inside the window.
    while (*d1581()->clk - attached < 1799000) {
        run(200, 200);
    }
    EXPECT_EQ(cia_read(cia(), CIA_PRA) & 0x80, 0) << "still changing";
    while (*d1581()->clk - attached < 1800000) {
        run(10, 10);
    }
    EXPECT_EQ(cia_read(cia(), CIA_PRA) & 0x80, 0x80);
    EXPECT_EQ(wd1770_context(1)->attach_clk, 0u) << "the first read after the window forgets the attach";
}

TEST_F(Drive1581, WriteProtectOnPortB)
{
    attach_d81(true);
    EXPECT_EQ(cia_peek(cia(), CIA_PRB) & 0x40, 0) << "read-only";
    ASSERT_EQ(attach_detach_disk_image(9), 0);
    // attach_d81(false) does not touch the setting, so without this line the second attach would
    // still be read-only.
    ASSERT_EQ(resources_set_int("AttachDevice9Readonly", 0), 0);
    attach_d81(false);
    EXPECT_EQ(cia_peek(cia(), CIA_PRB) & 0x40, 0x40);
}

TEST_F(Drive1581, AtnAcknowledgeGatesData)
{
    run(10000);
    IecBusState *bus = iec_get_bus_state();
    // Makes the computer's outputs on port A drive the bus; a 1 in bits 3, 4 and 5 of $DD00 pulls
    // ATN, CLK and DATA low. No cycles run between a store and its check in this test, so the
    // stores themselves have to update the bus.
    cia2_store(0xdd02, 0x3f);
    cia2_store(0xdd00, 0x08); // ATN held by the computer
    ASSERT_EQ(bus->cpu_bus & 0x10, 0);
    cia_store(cia(), CIA_PRB, 0x10); // PB1 0, PB4 1
    EXPECT_EQ(bus->drive_bus[9] & 0x80, 0) << "the drive pulls DATA";
    cia_store(cia(), CIA_PRB, 0x00);
    EXPECT_EQ(bus->drive_bus[9] & 0x80, 0x80) << "released";
    cia2_store(0xdd00, 0x00); // ATN released
    cia_store(cia(), CIA_PRB, 0x10);
    EXPECT_EQ(bus->drive_bus[9] & 0x80, 0x80);
    cia_store(cia(), CIA_PRB, 0x02); // DATA out
    EXPECT_EQ(bus->drive_bus[9] & 0x80, 0);
    EXPECT_EQ(bus->cpu_port & 0x80, 0) << "the computer sees DATA low";
    cia_store(cia(), CIA_PRB, 0x08); // CLK out
    // In drive_bus bit 7 is DATA and bit 6 is CLK, with 1 meaning released. CLK out alone
    // therefore leaves 0x80.
    EXPECT_EQ(bus->drive_bus[9] & 0xc0, 0x80);
}

TEST_F(Drive1581, BusLinesReadInvertedOnPortB)
{
    run(10000);
    cia2_store(0xdd02, 0x3f);
    cia2_store(0xdd00, 0x08); // ATN low
    run(100);
    EXPECT_EQ(cia_peek(cia(), CIA_PRB) & 0x84, 0x80) << "ATN in reads 1 while low";
    EXPECT_EQ(cia_peek(cia(), CIA_PRB) & 0x01, 0x01) << "the 1571 on unit 8 answers ATN on DATA";
    cia2_store(0xdd00, 0x30); // CLK and DATA low, ATN released
    run(100);
    // Mask 0x85 takes ATN in (bit 7), CLK in (bit 2) and DATA in (bit 0). With CLK and DATA pulled
    // low and ATN high the inverted inputs read 0x05.
    EXPECT_EQ(cia_peek(cia(), CIA_PRB) & 0x85, 0x05);
    cia2_store(0xdd00, 0x00);
}

TEST_F(Drive1581, LedFromPortA)
{
    run(10000);
    ASSERT_TRUE(run_job_with(d1581(), JOB81_PRA, 0x00));
    EXPECT_EQ(d1581()->drive->led_status, 0);
    ASSERT_TRUE(run_job_with(d1581(), JOB81_PRA, 0x40));
    EXPECT_EQ(d1581()->drive->led_status, 1);
}

// The chips' modules of both units; a read puts the 1581's lines and side
// back as they were written.
TEST_F(Drive1581, ChipModulesOfTheUnitsRoundTrip)
{
    run(10000);
    IecBusState *bus = iec_get_bus_state();
    ASSERT_TRUE(run_job_with(d1581(), JOB81_PRA, 0x41)); // side 1, LED on
    cia_store(cia(), CIA_PRB, 0x0a);                      // DATA and CLK out
    const uint8_t lines = bus->drive_bus[9];
    ASSERT_EQ(lines & 0xc0, 0);

    const std::string path = dir_.file("chips.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(iec_drive_snapshot_write(d1571(), s), 0);
    ASSERT_EQ(iec_drive_snapshot_write(d1581(), s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    // The lines are released and side 0 is chosen before the load, so the values checked
    // afterwards can only come from the snapshot.
    cia_store(cia(), CIA_PRB, 0x00);
    ASSERT_TRUE(run_job_with(d1581(), JOB81_PRA, 0x40));
    ASSERT_EQ(bus->drive_bus[9] & 0xc0, 0xc0);

    uint8_t major = 0;
    uint8_t minor = 0;
    s = snapshot_open(path.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    for (const char *name : {"1541VIA1D0", "CIA1571D0", "CIA1581D1"}) {
        SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
        EXPECT_NE(m, nullptr) << name;
        if (m) {
            snapshot_module_close(m);
        }
    }
    EXPECT_EQ(iec_drive_snapshot_read(d1571(), s), 0);
    EXPECT_EQ(iec_drive_snapshot_read(d1581(), s), 0);
    snapshot_close(s);
    EXPECT_EQ(bus->drive_bus[9], lines) << "the drive holds its lines again";
    EXPECT_EQ(wd1770_context(1)->side, 1);
    // 0x3a makes PB1, PB3, PB4 and PB5 outputs. The test never writes this register, so it is the
    // value the DOS set up.
    EXPECT_EQ(cia_peek(cia(), CIA_DDRB), 0x3a);
}

// The drive's clock guard moves the clocks back: the CIA's timer keeps
// interrupting on time after it.
TEST_F(Drive1581, CiaTimerInterruptsGoOnAfterTheClockIsRebased)
{
    run(10000);
    cia_store(cia(), CIA_TAL, 0x88);
    cia_store(cia(), CIA_TAH, 0x13); // 5000 cycles
    cia_store(cia(), CIA_ICR, 0x81);
    cia_store(cia(), CIA_CRA, 0x11);
    // 20000 main cycles are about 40600 drive cycles, room for 8 periods of 5000. The bounds of 7
    // and 9 leave one interrupt either way for where the first period starts.
    run(20000);
    const int before = ram(d1581())[IRQ_COUNT];
    EXPECT_GE(before, 7);

    *d1581()->clk = 0xfff00000u + 1234;
    drivecpu_prevent_clk_overflow_all(0);
    ASSERT_LT(*d1581()->clk, 0x10000000u) << "the guard moved the clock back";
    // Counted again after the guard, so that only interrupts from the moved clock onwards enter
    // the difference.
    const int at_rebase = ram(d1581())[IRQ_COUNT];
    run(20000);
    const int after = ram(d1581())[IRQ_COUNT] - at_rebase;
    EXPECT_GE(after, 7) << "interrupts every 5000 drive cycles, 2 MHz";
    EXPECT_LE(after, 9);
}

} // namespace
