// The WD1770 of the 1581 on unit 9, driven register by register at drive
// clocks set by hand (the drive's CPU does not run here): the busy and
// spin-up times, the head commands, sector transfers against a D81, write
// track, force interrupt, read address, the index pulse and the attach rules.
#include <gtest/gtest.h>

#include "drive/chips/wd1770.h"
#include "tests/drive/drivetest.h"
#include "tests/drive/iecdrivetest.h"

namespace {

using namespace iectest;

// Keeps a temporary D81 attached to unit 9, whose drive index is 1, hence drive_clk[1] and
// wd1770_context(1) below. The tests move that clock with at() and later(), so they decide exactly
// how many cycles lie between a command and the next register read.
class Wd1770 : public IecDrives {
protected:
    void SetUp() override
    {
        IecDrives::SetUp();
        wd1770_reset(d1581());
        wd1770_reset(d1571());
        wd1770_set_side(1, 0); // the side survives a reset
        path_ = dir_.file("disk.d81");
        test::write_file(path_, d81_contents());
        image_ = drivetest::open_image(path_);
        ASSERT_NE(image_, nullptr);
        ASSERT_EQ(wd1770_attach_image(image_, 9), 0);
        at(1000);
    }
    void TearDown() override
    {
        // image_ is still null when SetUp stopped at a failed assertion before the open. The chip
        // is detached first because it holds the same pointer that close_image is about to give
        // up.
        if (image_) {
            wd1770_detach_image(image_, 9);
            drivetest::close_image(image_);
        }
        IecDrives::TearDown();
    }

    static void at(uint32_t clock) { drive_clk[1] = clock; }
    static void later(uint32_t cycles) { drive_clk[1] += cycles; }
    static void store(int reg, uint8_t value) { wd1770_store(d1581(), static_cast<uint16_t>(0x6000 + reg), value); }
    static uint8_t read(int reg) { return wd1770_read(d1581(), static_cast<uint16_t>(0x6000 + reg)); }
    static uint8_t status() { return read(WD1770_COMMAND); }
    static Wd1770Context *wd() { return wd1770_context(1); }

    // The target goes through the data register, which must be loaded before the command. Head and
    // track register both stand at the target when the command store returns, so a caller needs no
    // waiting time before using them.
    static void seek(int track)
    {
        store(WD1770_DATA, static_cast<uint8_t>(track));
        store(WD1770_COMMAND, 0x18);
    }

    std::string file() const { return test::read_file(path_); }

    test::TempDir dir_;
    std::string path_;
    DiskImage *image_ = nullptr;
};

// --- timing

struct TimingCase {
    uint8_t command;
    uint32_t after;
    uint8_t bit;
    bool set;
};

TEST_F(Wd1770, BusyAndSpinUpTimes)
{
    // The limits sit side by side: busy is still set 99 cycles after the command and gone at 100,
    // spin-up is absent at 50 and present at 51. Command $00 differs from $08 in the motor bit
    // alone.
    const TimingCase cases[] = {
        {0x08, 99, WD1770_ST_BUSY, true},     {0x08, 100, WD1770_ST_BUSY, false},
        {0x08, 50, WD1770_ST_SPINUP, false},  {0x08, 51, WD1770_ST_SPINUP, true},
        {0x00, 0, WD1770_ST_MOTOR, false},    {0x08, 0, WD1770_ST_MOTOR, true},
    };
    for (const TimingCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "command $" << std::hex << int(c.command) << std::dec << " read " << c.after
                                        << " cycles later, bit $" << std::hex << int(c.bit));
        // A motor left running by the row before would keep its earlier start, as the next test
        // shows, and the 50-cycle row could then see spin-up. Reset and a fixed clock make each
        // row independent.
        wd1770_reset(d1581());
        at(5000);
        store(WD1770_COMMAND, c.command);
        later(c.after);
        EXPECT_EQ((status() & c.bit) != 0, c.set);
    }
}

TEST_F(Wd1770, MotorAlreadyOnKeepsItsSpinUp)
{
    store(WD1770_COMMAND, 0x08);
    later(60);
    EXPECT_TRUE(status() & WD1770_ST_SPINUP);
    store(WD1770_COMMAND, 0x28); // step, motor bit set again
    // Now 61 cycles have passed since the motor started but 1 since this command: spin-up still
    // set proves that the second command did not restart the count.
    later(1);
    EXPECT_TRUE(status() & WD1770_ST_SPINUP);
    store(WD1770_COMMAND, 0x20); // motor bit clear: off
    later(200);
    EXPECT_EQ(status() & (WD1770_ST_SPINUP | WD1770_ST_MOTOR), 0);
}

// --- the head

struct HeadCase {
    int start;
    uint8_t command;
    int head;
    int track_register;
};

TEST_F(Wd1770, HeadCommands)
{
    const HeadCase cases[] = {
        {79, 0x48, 79, 79}, // step in at 79 stays
        {0, 0x68, 0, 0},    // step out at 0 stays
        {30, 0x28, 30, 30}, // step never moves
        {30, 0x58, 31, 31}, // step in with the track register updated
        {30, 0x48, 31, 30}, // ... and without
        {30, 0x78, 29, 29},
        {30, 0x08, 0, 0}, // restore
    };
    for (const HeadCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " command $" << std::hex << int(c.command));
        seek(c.start);
        store(WD1770_COMMAND, c.command);
        EXPECT_EQ(wd()->head_track, c.head);
        EXPECT_EQ(read(WD1770_TRACK), c.track_register);
        // Two half tracks per track, counted from 2: head 0 is half track 2, head 31 is half track
        // 64.
        EXPECT_EQ(d1581()->drive->current_half_track, 2 * c.head + 2);
        later(200);
        EXPECT_EQ((status() & WD1770_ST_TRACK0) != 0, c.head != 0);
    }
}

TEST_F(Wd1770, SeekHasNoBound)
{
    // Stepping in stops at 79, but a seek takes the number as given: 100 becomes half track 2 *
    // 100 + 2 = 202, beyond the 80 tracks of the disk.
    seek(100);
    EXPECT_EQ(wd()->head_track, 100);
    EXPECT_EQ(read(WD1770_TRACK), 100);
    EXPECT_EQ(d1581()->drive->current_half_track, 202);
}

// --- sectors

TEST_F(Wd1770, MultiSectorReadFromSector3)
{
    // The track register counts from 0 and D81 tracks from 1, so 5 reads track 6. No seek is
    // given: the transfer goes by this register.
    store(WD1770_TRACK, 5);
    store(WD1770_SECTOR, 3);
    store(WD1770_COMMAND, 0x98);
    for (unsigned int s = 3; s <= 10; s++) {
        for (unsigned int i = 0; i < 512; i++) {
            ASSERT_TRUE(status() & WD1770_ST_INDEX_DRQ) << "sector " << s << " byte " << i;
            // A sector of the chip is two D81 sectors of 256 bytes, counted from 0. Byte 300 of
            // sector 3 is therefore byte 44 of D81 sector 2 * 2 + 1 = 5.
            const uint8_t want = pattern(6, 2 * (s - 1) + i / 256, i % 256);
            ASSERT_EQ(read(WD1770_DATA), want) << "sector " << s << " byte " << i;
        }
    }
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, 0) << "4096 bytes, then no more";
    later(100);
    EXPECT_EQ(status() & WD1770_ST_BUSY, 0);
}

TEST_F(Wd1770, MultiSectorReadFromSector11DeliversNothing)
{
    store(WD1770_SECTOR, 11);
    store(WD1770_COMMAND, 0x98);
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, 0);
    EXPECT_EQ(wd()->transfer_count, -1);
}

TEST_F(Wd1770, SecondSideMapsToTheUpperD81Sectors)
{
    // Side 1 adds 20 D81 sectors: sector 10 starts at 2 * 9 + 20 = 38. The side stays set after
    // the test, which is why SetUp puts it back to 0.
    wd1770_set_side(1, 1);
    store(WD1770_TRACK, 40);
    store(WD1770_SECTOR, 10);
    store(WD1770_COMMAND, 0x88);
    for (unsigned int i = 0; i < 512; i++) {
        ASSERT_EQ(read(WD1770_DATA), pattern(41, 38 + i / 256, i % 256)) << i;
    }
}

TEST_F(Wd1770, WriteSectorCollectsExactly512Bytes)
{
    const std::string before = file();
    store(WD1770_TRACK, 7);
    store(WD1770_SECTOR, 2);
    store(WD1770_COMMAND, 0xa8);
    for (int i = 0; i < 511; i++) {
        store(WD1770_DATA, static_cast<uint8_t>(i ^ 0x5a));
    }
    EXPECT_EQ(file(), before) << "nothing written before the last byte";
    EXPECT_TRUE(status() & WD1770_ST_INDEX_DRQ);
    store(WD1770_DATA, static_cast<uint8_t>(511 ^ 0x5a));
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, 0);
    const std::string after = file();
    const unsigned int first = d81_offset(8, 2);
    // The whole file is compared, so a sector written to a wrong place fails too. The cast to char
    // drops the high bits as the store did: offset 256 gives $5A again.
    for (unsigned int i = 0; i < after.size(); i++) {
        const char want = (i >= first && i < first + 512) ? static_cast<char>((i - first) ^ 0x5a) : before[i];
        ASSERT_EQ(after[i], want) << "byte " << i;
    }
}

TEST_F(Wd1770, ForceInterruptInTheMiddleOfAWriteWritesNothing)
{
    const std::string before = file();
    store(WD1770_TRACK, 3);
    store(WD1770_SECTOR, 1);
    store(WD1770_COMMAND, 0xa8);
    for (int i = 0; i < 300; i++) {
        store(WD1770_DATA, 0xee);
    }
    store(WD1770_COMMAND, 0xd0);
    // 600 bytes are more than the 212 missing from the sector and more than a whole sector, so a
    // transfer that had survived the interrupt would show in the file.
    for (int i = 0; i < 600; i++) {
        store(WD1770_DATA, 0x11);
    }
    EXPECT_EQ(file(), before);
    EXPECT_EQ(wd()->pending_write, 0);
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, wd()->frame_counter == 0 ? WD1770_ST_INDEX_DRQ : 0)
        << "type I status again: bit 1 is the index";
}

TEST_F(Wd1770, WriteTrackWritesTheDataFieldsInTheOrderFound)
{
    const std::string before = file();
    store(WD1770_TRACK, 20);
    store(WD1770_COMMAND, 0xf8);
    std::vector<uint8_t> track(WD1770_TRACK_BUFFER_SIZE, 0x4e);
    // Position decides, not the ID: the first mark found fills sector 1, the next sector 2, the
    // third sector 3.
    const int marks[] = {100, 1000, 2500};
    for (int n = 0; n < 3; n++) {
        track[marks[n] - 4] = 9; // an ID field that says sector 9: not looked at
        track[marks[n]] = 0xfb;
        // The highest value is 2 * 50 + 63 = 163, or $A3, so no data byte can pass for a mark.
        for (int i = 0; i < 512; i++) {
            track[marks[n] + 1 + i] = static_cast<uint8_t>(n * 50 + (i & 0x3f)); // no $FB inside
        }
    }
    track[6288] = 0xfb; // too late for a sector
    for (uint8_t b : track) {
        store(WD1770_DATA, b);
    }
    const std::string after = file();
    for (int n = 0; n < 3; n++) {
        const unsigned int first = d81_offset(21, 2 * n);
        for (int i = 0; i < 512; i++) {
            ASSERT_EQ(static_cast<uint8_t>(after[first + i]), n * 50 + (i & 0x3f)) << "sector " << n + 1;
        }
    }
    // Three sectors of 512 bytes cover D81 sectors 0 to 5. The rest of the file must be as before,
    // which also shows that the late mark wrote nothing.
    const unsigned int written_end = d81_offset(21, 6);
    for (unsigned int i = 0; i < after.size(); i++) {
        if (i < d81_offset(21, 0) || i >= written_end) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

TEST_F(Wd1770, ReadAddressOnA1581GivesTheIdField)
{
    seek(33);
    store(WD1770_COMMAND, 0xc8);
    // Track, side, sector and size code, where 2 stands for 512 bytes; the two bytes that follow
    // are read below but not compared.
    const uint8_t id[4] = {33, 0, 1, 2};
    for (uint8_t b : id) {
        EXPECT_TRUE(status() & WD1770_ST_INDEX_DRQ);
        EXPECT_EQ(read(WD1770_DATA), b);
    }
    read(WD1770_DATA);
    read(WD1770_DATA);
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, 0) << "six bytes";
}

TEST_F(Wd1770, ReadAddressOnA1571IsRecordNotFound)
{
    wd1770_store(d1571(), 0x2000, 0xc0);
    EXPECT_TRUE(wd1770_read(d1571(), 0x2000) & WD1770_ST_RNF);
    EXPECT_EQ(wd1770_read(d1571(), 0x2000) & WD1770_ST_INDEX_DRQ, 0);
}

TEST_F(Wd1770, IndexPulseOneFrameInEleven)
{
    // A head command makes bit 1 of the status the index pulse. 22 frames are two full rounds of
    // 11, so the count is 2 wherever the frame counter starts.
    store(WD1770_COMMAND, 0x08);
    int pulses_1581 = 0;
    int pulses_1571 = 0;
    for (int frame = 0; frame < 22; frame++) {
        wd1770_vsync_hook();
        pulses_1581 += (status() & WD1770_ST_INDEX_DRQ) ? 1 : 0;
        pulses_1571 += (wd1770_read(d1571(), 0x2000) & WD1770_ST_INDEX_DRQ) ? 1 : 0;
    }
    EXPECT_EQ(pulses_1581, 2);
    EXPECT_EQ(pulses_1571, 22) << "no frame counter on the other types";
}

// --- images

TEST_F(Wd1770, AttachRefusesAnythingButAD81)
{
    const std::string d64 = dir_.file("disk.d64");
    test::write_file(d64, std::string(174848, '\0'));
    DiskImage *other = drivetest::open_image(d64);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(wd1770_attach_image(other, 9), -1);
    EXPECT_EQ(wd1770_get_image(1), image_);
    EXPECT_EQ(wd1770_detach_image(other, 9), -1);
    EXPECT_EQ(wd1770_attach_image(image_, 12), -1);
    EXPECT_EQ(wd1770_attach_image(nullptr, 9), -1);
    EXPECT_EQ(wd1770_detach_image(nullptr, 9), -1);
    EXPECT_EQ(wd1770_get_image(1), image_);
    drivetest::close_image(other);
}

TEST_F(Wd1770, FlushAfterADetachWritesNothing)
{
    const std::string before = file();
    store(WD1770_TRACK, 2);
    store(WD1770_SECTOR, 4);
    store(WD1770_COMMAND, 0xa8);
    for (int i = 0; i < 200; i++) {
        store(WD1770_DATA, 0x99);
    }
    ASSERT_EQ(wd1770_detach_image(image_, 9), 0);
    // 200 + 312 = 512: these bytes would complete the sector and trigger the write if the detach
    // had not ended the transfer.
    for (int i = 0; i < 312; i++) {
        store(WD1770_DATA, 0x99);
    }
    EXPECT_EQ(wd()->pending_write, 0);
    EXPECT_EQ(wd()->transfer_count, -1);
    EXPECT_EQ(file(), before);
    ASSERT_EQ(wd1770_attach_image(image_, 9), 0);
}

TEST_F(Wd1770, ReadsThatTheImageAnswersWithACodeDeliverNothing)
{
    test::DebugCapture log;
    store(WD1770_TRACK, 80); // D81 track 81: outside the image
    store(WD1770_SECTOR, 1);
    store(WD1770_COMMAND, 0x88);
    EXPECT_EQ(status() & WD1770_ST_INDEX_DRQ, 0);
    EXPECT_NE(log.joined().find("Cannot read T:81 S:0 from disk image."), std::string::npos);
}

TEST_F(Wd1770, ReadWithoutADiskDeliversNothing)
{
    ASSERT_EQ(wd1770_detach_image(image_, 9), 0);
    store(WD1770_SECTOR, 1);
    store(WD1770_COMMAND, 0x88);
    EXPECT_EQ(wd()->transfer_count, -1);
    ASSERT_EQ(wd1770_attach_image(image_, 9), 0);
}

TEST_F(Wd1770, WriteToAReadOnlyImageFailsInTheImageLayer)
{
    image_->read_only = 1;
    test::DebugCapture log;
    const std::string before = file();
    store(WD1770_TRACK, 1);
    store(WD1770_SECTOR, 1);
    store(WD1770_COMMAND, 0xa8);
    later(200);
    EXPECT_TRUE(status() & WD1770_ST_WRITE_PROTECT);
    // The chip reports write protect yet still takes the 512 bytes; the refusal comes from the
    // image layer when the full sector is handed over, and the log line shows it.
    for (int i = 0; i < 512; i++) {
        store(WD1770_DATA, 0);
    }
    EXPECT_EQ(file(), before);
    EXPECT_NE(log.joined().find("Cannot write T:2 S:0 to disk image."), std::string::npos);
    image_->read_only = 0;
}

} // namespace
