// The turning disk: bit tables by zone and clock, bytes per zone, the
// fraction committed with whole bytes only (so the poll rate does not
// change the disk's speed), read and write mode, SYNC across byte edges,
// the attach and swap windows and an unsized track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/rotation.h"
#include "tests/drive/drivetest.h"

using namespace drivetest;

namespace {

class Rotation : public ::testing::Test {
protected:
    DriveState *drive = nullptr;

    void SetUp() override
    {
        start(0);
        drive = unit8()->drive;
        drive->attach_clk = drive->attach_detach_clk = drive->detach_clk = 0;
        drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
        drive->read_write_mode = 0x20;
        rotation_init(0, 0);
        rotation_reset(drive);
    }
    void TearDown() override { stop(); }
    void advance(uint32_t cycles) { *drive->clk += cycles; }
    // Head bytes passed in cycles, polling every poll cycles.
    uint32_t bytes_passed(uint32_t cycles, uint32_t poll)
    {
        uint32_t passed = 0;
        uint32_t last = drive->head_offset;
        for (uint32_t t = 0; t < cycles; t += poll) {
            advance(cycles - t < poll ? cycles - t : poll);
            rotation_rotate_disk(drive);
            passed += (drive->head_offset + drive->track_size - last) % drive->track_size;
            last = drive->head_offset;
        }
        return passed;
    }
};

TEST_F(Rotation, BitTableEntries)
{
    struct Case {
        unsigned int zone;
        unsigned int cycles;
        uint32_t bits;
        uint32_t fraction;
    };
    const Case cases[] = {{3, 1, 0, 20164}, {3, 26, 7, 65535}, {3, 4095, 1259, 65453}, {0, 8, 2, 0}, {0, 32, 8, 0}};
    for (const Case &c : cases) {
        const RotationEntry *e = rotation_zone_entry(0, c.zone, c.cycles);
        EXPECT_EQ(e->bits, c.bits) << c.zone << "/" << c.cycles;
        EXPECT_EQ(e->fraction, c.fraction) << c.zone << "/" << c.cycles;
    }
}

TEST_F(Rotation, BytesPerZoneAtOneAndTwoMegahertz)
{
    const double rates[2][4] = {{250000, 266667, 285714, 307692}, {125000, 133333, 142857, 153846}};
    for (int freq = 0; freq < 2; freq++) {
        rotation_init(freq, 0);
        for (unsigned int zone = 0; zone < 4; zone++) {
            rotation_reset(drive);
            rotation_speed_zone_set(zone, 0);
            const uint32_t cycles = 200000;
            const double expected = cycles * rates[freq][zone] / 1e6 / 8;
            const uint32_t passed = bytes_passed(cycles, 29);
            EXPECT_NEAR(passed, expected, 1.0) << "zone " << zone << " freq " << freq;
        }
    }
}

TEST_F(Rotation, AByteTakes26Or27CyclesInZone3And32InZone0)
{
    rotation_speed_zone_set(0, 0);
    EXPECT_EQ(bytes_passed(31, 31), 0u);
    EXPECT_EQ(bytes_passed(1, 1), 1u);
    rotation_reset(drive);
    rotation_speed_zone_set(3, 0);
    EXPECT_EQ(bytes_passed(26, 26), 0u);
    EXPECT_EQ(bytes_passed(1, 1), 1u);
}

// The fraction is committed only with a whole byte: polling every cycle
// turns the disk no faster than polling rarely.
TEST_F(Rotation, PollRateDoesNotChangeTheDiskSpeed)
{
    const uint32_t cycles = 100000;
    const double expected = cycles * 307692.0 / 1e6 / 8;
    for (uint32_t poll : {1u, 3u, 7u, 26u, 100u, 4095u, 10000u}) {
        rotation_reset(drive);
        rotation_speed_zone_set(3, 0);
        const uint32_t passed = bytes_passed(cycles, poll);
        EXPECT_NEAR(passed, expected, 1.0) << "poll every " << poll;
    }
}

TEST_F(Rotation, LongIntervalIsTakenInTableSteps)
{
    rotation_speed_zone_set(1, 0);
    uint32_t bits = 0;
    uint32_t fraction = 0;
    for (unsigned int step : {4095u, 4095u, 1810u}) {
        const RotationEntry *e = rotation_zone_entry(0, 1, step);
        bits += e->bits;
        fraction += e->fraction;
        if (fraction >= 65536) {
            fraction -= 65536;
            bits++;
        }
    }
    drive->head_offset = 0;
    advance(10000);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, bits / 8);
    EXPECT_EQ(rotation_accum_bits(0), bits % 8);
}

TEST_F(Rotation, ReadModeLatchesOnlyTheLastByteAndWrapsTheTrack)
{
    rotation_speed_zone_set(0, 0);
    for (uint32_t i = 0; i < drive->track_size; i++) {
        drive->track_data[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    drive->head_offset = drive->track_size - 10;
    drive->byte_ready_level = 0;
    advance(32 * 25);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 15u);
    EXPECT_EQ(drive->gcr_read, drive->track_data[15]);
    EXPECT_EQ(drive->byte_ready_level, 1);
}

TEST_F(Rotation, WriteModeStoresTheLatchInEveryPassingByte)
{
    rotation_speed_zone_set(0, 0);
    memset(drive->track_data, 0xff, drive->track_size);
    drive->head_offset = 100;
    drive->write_latch = 0x5a;
    // the mode change finishes one byte in read mode first
    drive->read_write_mode = 0;
    rotation_rotate_disk_mode(0);
    advance(32 * 11);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 111u);
    EXPECT_EQ(drive->track_data[100], 0xff) << "the byte in flight was read";
    for (int i = 101; i < 111; i++) {
        EXPECT_EQ(drive->track_data[i], 0x5a) << i;
    }
    EXPECT_EQ(drive->track_data[111], 0xff);
    EXPECT_EQ(drive->track_dirty, 1);
    EXPECT_EQ(rotation_sync_bit(drive), 0x80) << "no SYNC while writing";
}

TEST_F(Rotation, SyncIsTenOnesAcrossByteEdges)
{
    rotation_speed_zone_set(0, 0); // one bit every 4 cycles
    struct Case {
        uint8_t prev, cur, next;
        uint32_t bits_of_next;
        uint8_t sync;
    };
    const Case cases[] = {
        {0x03, 0xff, 0x00, 0, 0x00}, // 2 + 8 ones
        {0x01, 0xff, 0x00, 0, 0x80}, // 1 + 8
        {0xfe, 0xff, 0xff, 1, 0x80}, // 8 + 1 of the next
        {0xfe, 0xff, 0xff, 2, 0x00}, // 8 + 2 of the next
        {0x00, 0x0f, 0xff, 5, 0x80}, // 4 + 5
        {0x00, 0x3f, 0xff, 4, 0x00}, // 6 + 4
        {0x00, 0x3f, 0xff, 3, 0x80},
        {0xff, 0xc0, 0x00, 0, 0x00}, // 8 + the top 2
        {0xff, 0x80, 0x00, 0, 0x80}, // 8 + the top 1
        {0x00, 0x07, 0xff, 7, 0x00}, // the low 3 + 7 of the next
        {0x00, 0x06, 0xff, 7, 0x80}, // ones short of the low edge + 7
    };
    for (const Case &c : cases) {
        drive->head_offset = 200;
        drive->track_data[199] = c.prev;
        drive->track_data[200] = c.cur;
        drive->track_data[201] = c.next;
        rotation_reset(drive);
        advance(4 * c.bits_of_next);
        rotation_rotate_disk(drive);
        ASSERT_EQ(drive->head_offset, 200u);
        EXPECT_EQ(rotation_sync_bit(drive), c.sync) << std::hex << int(c.prev) << " " << int(c.cur) << " "
                                                     << int(c.next) << " +" << c.bits_of_next;
    }
}

// A reset of the rotation, and a new clock for it, start the bits of the
// byte under the head again: the SYNC those bits gave before is gone, as a
// snapshot round trip of that state has it too.
TEST_F(Rotation, AResetStartsTheBitsOfTheByteUnderTheHeadAgain)
{
    rotation_speed_zone_set(0, 0); // one bit every 4 cycles
    for (int by_init = 0; by_init < 2; by_init++) {
        drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
        drive->head_offset = 200;
        drive->track_data[199] = 0x00;
        drive->track_data[200] = 0x0f; // 4 ones and 6 of the next: SYNC
        drive->track_data[201] = 0xff;
        rotation_reset(drive);
        advance(4 * 7);
        rotation_rotate_disk(drive);
        ASSERT_EQ(drive->head_offset, 200u);
        ASSERT_EQ(rotation_sync_bit(drive), 0x00) << "7 bits of the next byte";
        // the motor stops, then the rotation starts over
        drive->byte_ready_active = 0;
        if (by_init) {
            rotation_init(0, 0);
        } else {
            rotation_reset(drive);
        }
        EXPECT_EQ(rotation_accum_bits(0), 0u);
        EXPECT_EQ(rotation_sync_bit(drive), 0x80) << "by init " << by_init;
        uint32_t zones[DRIVE_NUM];
        rotation_table_get(zones);
        rotation_table_set(zones);
        EXPECT_EQ(rotation_sync_bit(drive), 0x80) << "by init " << by_init << ", read back";
    }
}

TEST_F(Rotation, PortAReadsZeroDuringTheAttachWindow)
{
    drive->gcr_read = 0x77;
    drive->attach_clk = *drive->clk;
    advance(1000);
    rotation_read_byte(drive);
    EXPECT_EQ(drive->gcr_read, 0);
    EXPECT_EQ(rotation_sync_bit(drive), 0x80);
    drive->gcr_read = 0x66;
    advance(1800000);
    rotation_read_byte(drive);
    EXPECT_EQ(drive->attach_clk, 0u);
    EXPECT_EQ(drive->gcr_read, 0x66) << "the first read after the window does not rotate";
}

// A disk swapped for another: port A reads 0 until the swap window closes.
TEST_F(Rotation, PortAReadsZeroDuringTheSwapWindow)
{
    drive->gcr_read = 0x77;
    drive->attach_detach_clk = *drive->clk;
    advance(1000);
    rotation_read_byte(drive);
    EXPECT_EQ(drive->gcr_read, 0);
    drive->gcr_read = 0x66;
    advance(1200000);
    rotation_read_byte(drive);
    EXPECT_EQ(drive->attach_detach_clk, 0u);
    EXPECT_EQ(drive->gcr_read, 0x66) << "the first read after the window does not rotate";
}

TEST_F(Rotation, AnUnsizedTrackNeverDividesOrIndexes)
{
    const uint32_t size = drive->track_size;
    uint8_t *data = drive->track_data;
    drive->track_size = 0;
    drive->head_offset = 0;
    advance(100000);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 0u);
    EXPECT_EQ(rotation_sync_bit(drive), 0x80);
    drive->track_size = size;
    drive->track_data = data;
}

} // namespace
