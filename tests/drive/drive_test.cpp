// The drive units: head bounds by type, the track buffer, the LED duty in
// 64 bits, the autostart hand-over clamped to the GCR image, the type rules
// and type settings, and the 40-track extension question.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "tests/support/testsupport.h"
#include "tests/drive/drivetest.h"

using namespace drivetest;

namespace {

// stop() runs after every test, even one cut short by a failed ASSERT, so what must be undone
// belongs in TearDown rather than at the end of a test body.
class DriveUnit : public ::testing::Test {
protected:
    void SetUp() override { start(0); }
    void TearDown() override { stop(); }
};

TEST_F(DriveUnit, HalfTrackBoundsByType)
{
    struct Case {
        int type;
        int half_track;
        int expected;
    };
    // Each row asks for a half-track and gives the one the head ends on. The lower bound is 2
    // (track 1); the upper one is 84 for a 1541 or 2031 and 140 for a 1571. The 1581 has no limit
    // of its own and stops at 141.
    const Case cases[] = {
        {DRIVE_TYPE_1541, 85, 84}, {DRIVE_TYPE_1541, 84, 84}, {DRIVE_TYPE_1541, 0, 2},  {DRIVE_TYPE_1541, -5, 2},
        {DRIVE_TYPE_2031, 90, 84}, {DRIVE_TYPE_1571, 141, 140}, {DRIVE_TYPE_1571, 100, 100},
        {DRIVE_TYPE_1581, 141, 141}, {DRIVE_TYPE_1581, 500, 141},
    };
    DriveState *drive = unit8()->drive;
    for (const Case &c : cases) {
        unit8()->type = c.type;
        drive_set_half_track(c.half_track, drive);
        EXPECT_EQ(drive->current_half_track, c.expected) << c.type << " " << c.half_track;
        // One past the last byte of the GCR buffer. A whole track of the largest size must fit
        // between track_data and this end, whatever half-track was asked for.
        const uint8_t *end = drive->gcr->data + sizeof drive->gcr->data;
        EXPECT_TRUE(drive->track_data >= drive->gcr->data && drive->track_data + GCR_MAX_TRACK_SIZE <= end);
    }
}

// Zones differ in track length, so a step scales the offset to keep the angle: 3000 * 6250 / 7692
// = 2437.6, cut to 2437. An offset carried over unscaled would stay at 3000.
TEST_F(DriveUnit, HeadKeepsItsPlaceOnTheCircle)
{
    DriveState *drive = unit8()->drive;
    drive_set_half_track(2, drive); // zone 3, 7692 bytes
    ASSERT_EQ(drive->track_size, 7692u);
    drive->head_offset = 3000;
    drive_set_half_track(62, drive); // track 31, zone 0, 6250 bytes
    EXPECT_EQ(drive->track_size, 6250u);
    EXPECT_EQ(drive->head_offset, 2437u);
}

// Half-track 70 is track 35 and 72 is track 36. A step that would land on 71 is refused from
// either side and leaves the head where it was, while 73 is reached normally.
TEST_F(DriveUnit, A1571HeadNeverStandsOnHalfTrack71)
{
    DriveState *drive = unit8()->drive;
    unit8()->type = DRIVE_TYPE_1571;
    drive_set_half_track(70, drive);
    drive_move_head(1, drive);
    EXPECT_EQ(drive->current_half_track, 70);
    drive_set_half_track(72, drive);
    drive_move_head(-1, drive);
    EXPECT_EQ(drive->current_half_track, 72);
    drive_move_head(1, drive);
    EXPECT_EQ(drive->current_half_track, 73);
}

// lit ticks x 1000 overflow 32 bits after 4.3 million cycles
TEST_F(DriveUnit, LedDutyOfALongLitPeriodIsFull)
{
    DriveState *drive = unit8()->drive;
    // Read once, as all the stamps below are relative to it. Where lit is larger than the clock
    // the subtraction wraps, and the unsigned difference still comes out as lit.
    const uint32_t clk = *drive->clk;
    // 1000 is the plain case. At 4300000 the product is 4300000000, which 32 bits would cut to
    // 5032704, giving a duty of 1 instead of 1000.
    for (uint32_t lit : {1000u, 4300000u, 5000000u, 100000000u}) {
        drive->led_status = 1;
        drive->led_last_change_clk = clk - lit;
        drive->led_last_uiupdate_clk = clk - lit;
        drive->led_active_ticks = 0;
        drive_update_ui_status();
        EXPECT_EQ(drive->led_last_pwm, 1000u) << lit;
    }
    // With the LED off, the last 300 cycles add nothing, so the 250 ticks already counted over a
    // period of 1000 give 250 per mille.
    drive->led_status = 0;
    drive->led_last_change_clk = clk - 300;
    drive->led_last_uiupdate_clk = clk - 1000;
    drive->led_active_ticks = 250;
    drive_update_ui_status();
    EXPECT_EQ(drive->led_last_pwm, 250u);
    // The clock has not moved since the last update, so there is no period to divide by and the
    // earlier duty has to stay.
    drive_update_ui_status();
    EXPECT_EQ(drive->led_last_pwm, 250u) << "a period of 0 changes nothing";
}

TEST_F(DriveUnit, HandOverCopiesTheLastSectorAndClampsTheTrack)
{
    DriveContext *context = unit8();
    DriveState *drive = context->drive;
    uint8_t buffer[256];
    for (int i = 0; i < 256; i++) {
        // All 256 values differ, so a shifted or shortened copy fails the comparison below.
        buffer[i] = static_cast<uint8_t>(i ^ 0xa5);
    }
    const uint8_t id[2] = {'X', 'Y'};
    drive_put_disk_id(id, 17, 3, context);
    EXPECT_EQ(ram()[0x12], 'X');
    EXPECT_EQ(ram()[0x17], 'Y');
    EXPECT_EQ(ram()[0x18], 17);
    EXPECT_EQ(ram()[0x19], 3);
    EXPECT_EQ(ram()[0x22], 17);
    drive_put_last_read(17, 3, buffer, context);
    EXPECT_EQ(drive->current_half_track, 34);
    EXPECT_EQ(memcmp(ram() + 0x400, buffer, 256), 0);

    // Track 255 would be half-track 510.
    drive_put_last_read(255, 0, buffer, context);
    EXPECT_EQ(drive->current_half_track, 84) << "a 1541's last half-track";

    // a type without bounds of its own: the GCR image's last track, unsized
    context->type = DRIVE_TYPE_1581;
    // Here the track is limited to 70 before it is doubled, hence 140 and not the 141 that
    // drive_set_half_track allows this type.
    drive_put_last_read(200, 0, buffer, context);
    EXPECT_EQ(drive->current_half_track, 140);
    EXPECT_EQ(drive->track_size, 0u) << "track 70 of a GCR image sized for 42";
    drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
    *drive->clk += 50000;
    // With a track size of 0 there is no circle to wrap the head on, so turning the disk for 50000
    // cycles must leave the offset alone.
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 0u);
}

TEST_F(DriveUnit, TypeRules)
{
    struct Case {
        int type;
        // Two columns serve two checks each: exp2000 also covers the expansion at $A000, and
        // exp4000 the one at $6000.
        int iec, ieee, tcbm, dual, exp2000, exp4000, cable, extend, idle;
    };
    const Case cases[] = {
        {DRIVE_TYPE_1541, 1, 0, 0, 0, 1, 1, 1, 1, 1}, {DRIVE_TYPE_1541II, 1, 0, 0, 0, 1, 1, 1, 1, 1},
        {DRIVE_TYPE_1570, 1, 0, 0, 0, 0, 1, 1, 1, 0}, {DRIVE_TYPE_1571, 1, 0, 0, 0, 0, 1, 1, 1, 0},
        {DRIVE_TYPE_1573, 1, 0, 0, 0, 0, 1, 1, 1, 0}, {DRIVE_TYPE_1581, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {DRIVE_TYPE_1551, 0, 0, 1, 0, 0, 0, 0, 1, 1}, {DRIVE_TYPE_2031, 0, 1, 0, 0, 0, 0, 0, 1, 0},
        {DRIVE_TYPE_1001, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {DRIVE_TYPE_8050, 0, 1, 0, 1, 0, 0, 0, 0, 0},
        {DRIVE_TYPE_8250, 0, 1, 0, 1, 0, 0, 0, 0, 0}, {DRIVE_TYPE_2040, 0, 1, 0, 1, 0, 0, 0, 0, 0},
        {DRIVE_TYPE_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(drive_check_bus_iec(c.type), c.iec);
        EXPECT_EQ(drive_check_bus_ieee(c.type), c.ieee);
        EXPECT_EQ(drive_check_bus_tcbm(c.type), c.tcbm);
        EXPECT_EQ(drive_check_dual(c.type), c.dual);
        EXPECT_EQ(drive_check_expansion2000(c.type), c.exp2000);
        EXPECT_EQ(drive_check_expansionA000(c.type), c.exp2000);
        EXPECT_EQ(drive_check_expansion4000(c.type), c.exp4000);
        EXPECT_EQ(drive_check_expansion6000(c.type), c.exp4000);
        EXPECT_EQ(drive_check_parallel_cable(c.type), c.cable);
        EXPECT_EQ(drive_check_extend_policy(c.type), c.extend);
        EXPECT_EQ(drive_check_idle_method(c.type), c.idle);
    }
    // Bit 0 of the last argument alone does not let the IEEE-only 8050 pass; with bit 1 added it
    // does. An empty unit needs no bus.
    EXPECT_EQ(drive_check_bus(DRIVE_TYPE_8050, 0, 1), 0);
    EXPECT_EQ(drive_check_bus(DRIVE_TYPE_8050, 0, 3), 1);
    EXPECT_EQ(drive_check_bus(DRIVE_TYPE_NONE, 2, 0), 1);
}

TEST_F(DriveUnit, TypeAllowedOnAUnit)
{
    // The second argument counts units from 0, so 0 is unit 8 and 2 is unit 10.
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_NONE, 2), 1);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1541, 1), 1);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1571, 0), 0) << "no 1571 ROM";
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_8050, 0), 0) << "no IEEE-488 bus";
    // Written straight into the field, because the Drive8Type setting would turn an IEEE type into
    // a 1541 while there is no such bus.
    unit8()->type = DRIVE_TYPE_8250;
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_NONE, 2), 0) << "a dual drive on unit 8 takes the others";
    unit8()->type = DRIVE_TYPE_1541;
}

TEST_F(DriveUnit, TypeSettings)
{
    int type = 0;
    // An unknown type is refused and the old value stays.
    EXPECT_EQ(resources_set_int("Drive9Type", 1234), -1);
    ASSERT_EQ(resources_get_int("Drive9Type", &type), 0);
    EXPECT_EQ(type, DRIVE_TYPE_NONE);

    // no IEEE-488 bus: an IEEE drive on unit 8 becomes a 1541
    EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_8050), 0);
    ASSERT_EQ(resources_get_int("Drive8Type", &type), 0);
    EXPECT_EQ(type, DRIVE_TYPE_1541);

    DriveState *drive = unit8()->drive;
    drive_set_half_track(50, drive);
    EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
    EXPECT_EQ(drive->current_half_track, 50) << "the same type leaves the head";

    // Policies run from 0 to 2.
    EXPECT_EQ(resources_set_int("Drive8ExtendImagePolicy", 3), -1);
    EXPECT_EQ(resources_set_int("Drive8ExtendImagePolicy", 2), 0);
    EXPECT_EQ(drive->extend_image_policy, 2);
    EXPECT_EQ(resources_set_int("Drive8ExtendImagePolicy", 0), 0);
}

TEST_F(DriveUnit, MemoryMapOf1541)
{
    DriveContext *context = unit8();
    ram()[0x0005] = 0x99;
    EXPECT_EQ(drivecpu_monitor_read(0, 0x2005, context), 0x99) << "RAM mirror";
    // Open bus reads as the high byte of the address, here $28. The RAM mirror covers $2000 to
    // $27FF only.
    EXPECT_EQ(drivecpu_monitor_read(0, 0x2805, context), 0x28) << "beyond the mirror: open bus";
    EXPECT_EQ(drivecpu_monitor_read(0, 0x1234, context), 0x12) << "open bus";
    drivecpu_monitor_store(0, 0x1234, 0x55, context);
    EXPECT_EQ(drivecpu_monitor_read(0, 0x1234, context), 0x12);
    EXPECT_EQ(drivecpu_monitor_read(0, 0x8000, context), drivecpu_monitor_read(0, 0xc000, context))
        << "a 16 KiB ROM at both halves";
    // VIA1's DDRB through a mirror
    EXPECT_EQ(drivecpu_monitor_read(0, 0x3802, context), drivecpu_monitor_read(0, 0x1802, context));
    ASSERT_EQ(resources_set_int("Drive8RAM2000", 1), 0);
    // The expansion's array starts at $2000, so offset $0805 is address $2805. It is filled after
    // the setting is switched on, since switching on clears it.
    context->drive->drive_ram2[0x0805] = 0x44;
    EXPECT_EQ(drivecpu_monitor_read(0, 0x2805, context), 0x44) << "the expansion's byte";
    ASSERT_EQ(resources_set_int("Drive8RAM2000", 0), 0);
    ASSERT_EQ(resources_set_int("Drive8RAM2000", 1), 0);
    EXPECT_EQ(context->drive->drive_ram2[0x0805], 0) << "a rebuilt map clears the expansion";
    ASSERT_EQ(resources_set_int("Drive8RAM2000", 0), 0);
}

class ExtendQuestion : public DriveUnit {
protected:
    // Static because the query is a plain function without a data argument. The values outlive a
    // test, so SetUp clears asked and each test sets answer before its first write.
    static int asked;
    static int answer;
    static int query(void)
    {
        asked++;
        return answer;
    }
    test::TempDir dir;
    std::string path;
    DiskImage *image = nullptr;

    void SetUp() override
    {
        DriveUnit::SetUp();
        asked = 0;
        drive_set_extend_image_query(query);
        path = dir.file("short.d64");
        ASSERT_EQ(diskimage_create_image(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
        image = open_image(path);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->tracks, 35);
        ASSERT_EQ(drive_image_attach(image, 8), 0);
        // Policy 1 is the one that puts the question.
        unit8()->drive->extend_image_policy = 1;
    }
    void TearDown() override
    {
        // The image is detached while it is still open, and the drive is stopped last because the
        // lines before it still use unit 8.
        drive_image_detach(image, 8);
        close_image(image);
        drive_set_extend_image_query(nullptr);
        unit8()->drive->extend_image_policy = 0;
        DriveUnit::TearDown();
    }
    void write_track_36(void)
    {
        // Half-track 72 is track 36, the first beyond a 35-track image. The dirty flag is set
        // after the move, so it stands for this track.
        drive_set_half_track(72, unit8()->drive);
        unit8()->drive->track_dirty = 1;
        drive_gcr_data_writeback(unit8()->drive);
    }
};
int ExtendQuestion::asked;
int ExtendQuestion::answer;

TEST_F(ExtendQuestion, AskedOncePerAttachAfterNo)
{
    answer = 0;
    write_track_36();
    write_track_36();
    write_track_36();
    // A No is remembered until the next attach, so the two later writes do not ask.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(image->tracks, 35);
    EXPECT_EQ(unit8()->drive->track_dirty, 1) << "the track is not written";
    // 683 sectors of 256 bytes, the size of an unextended image.
    EXPECT_EQ(read_file(path).size(), 174848u);
    ASSERT_EQ(drive_image_attach(image, 8), 0);
    write_track_36();
    EXPECT_EQ(asked, 2) << "a new attach asks again";
}

TEST_F(ExtendQuestion, YesExtendsTheImageTo40Tracks)
{
    answer = 1;
    write_track_36();
    write_track_36();
    // The second write finds track 36 already in the image and has nothing to ask.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(image->tracks, 40);
    // Tracks 36 to 40 add 5 * 17 = 85 sectors: 768 * 256 = 196608.
    EXPECT_EQ(read_file(path).size(), 196608u);
    EXPECT_EQ(unit8()->drive->track_dirty, 0);
}

} // namespace
