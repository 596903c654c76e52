// The "VIC-II" snapshot module: a round trip at the same raster position
// (2 MHz mode and the raster compare included), an older minor version
// that loads, newer versions and other positions that are refused, and a
// table of malformed modules that are refused while the chip keeps
// running.

#include "tests/video/vicii/vicii_fixture.h"

#include <string>

#include "core/snapshot.h"
#include "tests/support/testsupport.h"

namespace vicii_test {
namespace {

// Where the fields sit in the module's data.
constexpr size_t OFF_RAM_PHI1 = 1112;
constexpr size_t OFF_REGS = 1119;
constexpr size_t OFF_NEW_DMA = 1111;
constexpr size_t OFF_VBANK1 = 1186;
constexpr size_t OFF_MEM_COUNTER = 1188;
constexpr size_t OFF_MEM_COUNTER_INC = 1190;
constexpr size_t OFF_MEMPTR = 1191;
// Each of the eight sprites takes three bytes, so the block ends at 1194 + 8 * 3 = 1218, where the
// fetch delta starts. The malformed cases index it as sprite * 3 + field: + 9 is the data counter
// of sprite 3, + 2 the flip-flop of sprite 0.
constexpr size_t OFF_SPRITES = 1194;
constexpr size_t OFF_FETCH_DELTA = 1218;
constexpr size_t OFF_FETCH_STATE = 1222;
constexpr size_t OFF_RAM_PHI2 = 1223;
constexpr size_t OFF_VBANK2 = 1227;
// Minor version 1 appends six bytes to the older layout, a four-byte RAM base and a two-byte bank
// for phase 2: 1223 + 4 + 2 = 1229. Cutting the data at 1223 therefore gives a complete module of
// minor version 0.
constexpr size_t DATA_SIZE_1_1 = 1229;
constexpr size_t DATA_SIZE_1_0 = 1223;
constexpr size_t DATA_START = SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE;

// Writes snapshot files into a temporary directory, either through the chip's own writer or from
// hand-made bytes, and reads them back into the running chip. Tests take the bytes of a good
// module, change them and wrap them up again, so a refusal can be traced to the one thing that was
// changed.
class ViciiSnapshot : public ViciiChip {
protected:
    test::TempDir dir;

    std::string save(const char *name = "vic.ysf")
    {
        std::string path = dir.file(name);
        Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(vicii_snapshot_write(s), 0);
        EXPECT_EQ(snapshot_close(s), 0);
        return path;
    }

    // The machine's order: prepare, then read.
    int load(const std::string &path)
    {
        uint8_t major = 0;
        uint8_t minor = 0;
        Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
        // A container that does not open gives -2, so a test that expects -1 cannot pass by
        // accident on a file problem.
        if (s == nullptr) {
            return -2;
        }
        vicii_snapshot_prepare();
        int result = vicii_snapshot_read(s);
        snapshot_close(s);
        return result;
    }

    // A module of the given version holding data.
    std::string write_module(const std::string &data, uint8_t major, uint8_t minor, const char *name)
    {
        std::string path = dir.file(name);
        Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
        SnapshotModule *m = snapshot_module_create(s, "VIC-II", major, minor);
        EXPECT_NE(m, nullptr);
        // The bytes go in raw and the module is as long as the data, so truncated data makes a
        // module that ends early.
        snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(data.data()), data.size());
        snapshot_module_close(m);
        EXPECT_EQ(snapshot_close(s), 0);
        return path;
    }

    std::string module_data(const std::string &path)
    {
        std::string file = test::read_file(path);
        // This holds because the chip's module is the one module in the file. If the layout grows,
        // this check fails first and the offsets at the top have to be worked out again.
        EXPECT_EQ(file.size(), DATA_START + DATA_SIZE_1_1) << "the module layout";
        return file.substr(DATA_START, DATA_SIZE_1_1);
    }

    // A state worth saving, at line 100, cycle 20 of frame 1.
    void set_up_state()
    {
        vicii_store(0xd011, 0x1b);
        vicii_store(0xd018, 0x14);
        vicii_store(0xd020, 0x05);
        vicii_store(0xd021, 0x07);
        vicii_store(0xd012, 10);
        vicii_store(0xd01a, 0x01);
        vicii_set_video_bank(1);
        c128mem_colorram[3] = 9;
        spend_until(clock_at(1, 100, 20));
        // 2 MHz mode is switched on last, when the chip already stands at its position, so the
        // saved state has it on.
        vicii_store(0xd030, 0x01); // 2 MHz
    }

    static bool alarms_pending(void)
    {
        // A negative pending index means that the alarm is not scheduled. The chip needs both
        // alarms: one draws the lines, the other does the fetches.
        return vicii.raster_draw_alarm->pending_index >= 0 && vicii.raster_fetch_alarm->pending_index >= 0;
    }

    // The chip goes on drawing lines and ending frames.
    void expect_running(void)
    {
        EXPECT_TRUE(alarms_pending());
        unsigned int line = vicii.raster.current_line;
        uint32_t from = maincpu_clk;
        spend_until(from + frame_cycles() + 5 * static_cast<uint32_t>(vicii.cycles_per_line));
        EXPECT_EQ(vicii.raster.current_line, (line + 5) % static_cast<unsigned int>(vicii.screen_height));
        // The line counter is also compared with the line worked out from the clock, which catches
        // a chip that runs but is out of step with the CPU.
        EXPECT_EQ(vicii.raster.current_line, static_cast<unsigned int>(vicii_line_of(maincpu_clk)));
    }
};

TEST_F(ViciiSnapshot, RoundTripAtTheSamePositionRestoresTheChip)
{
    start();
    set_up_state();
    uint32_t saved_at = maincpu_clk;
    // The distance to the next fetch is compared, not its clock, because the load happens three
    // frames later on the clock.
    uint32_t fetch_delta = vicii.fetch_clk - saved_at;
    std::string path = save();

    // the machine goes on and changes things
    vicii_store(0xd020, 0x01);
    vicii_store(0xd030, 0x00);
    vicii_set_video_bank(0);
    c128mem_colorram[3] = 0;
    // The chip runs up to 30 cycles before the target, so its alarms and lines belong to the later
    // frame when the clock is put on the saved position.
    spend_until(saved_at + 3 * frame_cycles() - 30);
    // the CPU module puts the clock back on the same raster position
    maincpu_clk = saved_at + 3 * frame_cycles();
    // Cleared by hand, so that the 1 expected after the load can come from the module alone.
    vicii_fast_mode = 0;
    vicii.vbuf_start = 6; // a row that started late on the running line

    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(vicii.vbuf_start, 0);
    EXPECT_EQ(vicii.regs[0x20], 0x05);
    EXPECT_EQ(vicii.raster.border_color, 0x05);
    EXPECT_EQ(vicii.raster.background_color, 0x07);
    EXPECT_EQ(vicii.vbank_phi1, 0x4000);
    EXPECT_EQ(vicii.vbank_phi2, 0x4000);
    // Bank 1 starts at $4000 and $D018 = $14 puts the matrix at $0400 within the bank, hence
    // $4400. The live chip was on bank 0 before the load.
    EXPECT_EQ(vicii.screen_ptr, c128mem_ram + 0x4400);
    EXPECT_EQ(c128mem_colorram[3], 9);
    EXPECT_EQ(vicii_fast_mode, 1) << "2 MHz mode resumes";
    EXPECT_EQ(vicii.fetch_clk - maincpu_clk, fetch_delta);
    EXPECT_EQ(vicii.raster.current_line, 100u);
    // the compare line 10 has passed in this frame: the next frame's
    uint32_t frame_start = maincpu_clk - maincpu_clk % frame_cycles();
    EXPECT_EQ(vicii.raster_irq_clk, frame_start + frame_cycles() + 10 * 63);
    EXPECT_TRUE(alarms_pending());
    vicii_store(0xd030, 0x00);
    expect_running();
}

TEST_F(ViciiSnapshot, ModuleOfTheFirstMinorVersionLoadsWithOneBank)
{
    start();
    set_up_state();
    std::string data = module_data(save());
    std::string path = write_module(data.substr(0, DATA_SIZE_1_0), 1, 0, "old.ysf");
    // Bank 2 is live during the load. If phase 2 kept the live bank instead of taking over that of
    // phase 1, it would show $8000 here.
    vicii_set_video_bank(2);
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(vicii.vbank_phi1, 0x4000);
    EXPECT_EQ(vicii.vbank_phi2, 0x4000) << "phase 2 sees the phase-1 bank";
    EXPECT_EQ(vicii.ram_base_phi2, vicii.ram_base_phi1);
    expect_running();
}

struct VersionCase {
    uint8_t major;
    uint8_t minor;
    const char *message;
};

TEST_F(ViciiSnapshot, NewerVersionsAreRefusedWithTheirMessage)
{
    // The data is complete and the raster position matches, so the version is the one reason left
    // for a refusal. One case is newer in the minor number, the other in the major number.
    const VersionCase cases[] = {
        {1, 2, "Snapshot module version (1.2) newer than 1.1."},
        {2, 0, "Snapshot module version (2.0) newer than 1.1."},
    };
    start();
    set_up_state();
    std::string data = module_data(save());
    for (const VersionCase &k : cases) {
        std::string path = write_module(data, k.major, k.minor, "new.ysf");
        test::DebugCapture capture;
        EXPECT_EQ(load(path), -1);
        EXPECT_NE(capture.joined().find(k.message), std::string::npos) << capture.joined();
        // The refusal comes after vicii_snapshot_prepare() has run, so the read has to leave both
        // alarms scheduled on its error path too.
        EXPECT_TRUE(alarms_pending());
    }
    expect_running();
}

TEST_F(ViciiSnapshot, AnotherRasterPositionIsRefused)
{
    start();
    set_up_state();
    std::string path = save();
    spend_until(maincpu_clk + 2); // cycle 22
    {
        test::DebugCapture capture;
        EXPECT_EQ(load(path), -1);
        EXPECT_NE(capture.joined().find("Not matching raster cycle (20) in snapshot; should be 22."),
                  std::string::npos)
            << capture.joined();
    }
    expect_running();
    // Cycle 20 now matches and the line differs by one, so the line check must refuse on its own;
    // the case above had the right line and the wrong cycle.
    maincpu_clk = clock_at(9, 101, 20);
    {
        test::DebugCapture capture;
        EXPECT_EQ(load(path), -1);
        EXPECT_NE(capture.joined().find("VIC-II: Not matching raster line (100) in snapshot; should be 101."),
                  std::string::npos)
            << capture.joined();
    }
    expect_running();
}

struct MalformedCase {
    const char *name;
    size_t offset;
    std::string bytes; // written over the data at offset
    size_t truncate;   // keep only this many bytes; 0: all
};

TEST_F(ViciiSnapshot, MalformedModulesAreRefusedAndTheChipKeepsRunning)
{
    // Multi-byte values are stored low byte first: 00 04 is 1024 and d0 07 is 2000. The strings
    // are built with an explicit length because a plain literal would end at its first zero byte.
    // The case called empty keeps one byte, since a truncate of 0 means that nothing is cut.
    const MalformedCase cases[] = {
        {"RAM base of phase 1 not a bank", OFF_RAM_PHI1, std::string("\x00\x80\x00\x00", 4), 0},
        {"RAM base of phase 2 beyond the RAM", OFF_RAM_PHI2, std::string("\x00\x00\x02\x00", 4), 0},
        {"video bank of phase 1 not a 16 KB step", OFF_VBANK1, std::string("\x34\x12", 2), 0},
        {"video bank of phase 2 not a 16 KB step", OFF_VBANK2, std::string("\x00\x01", 2), 0},
        {"video counter 1024", OFF_MEM_COUNTER, std::string("\x00\x04", 2), 0},
        {"video counter base 2000", OFF_MEMPTR, std::string("\xd0\x07", 2), 0},
        {"video counter step 41", OFF_MEM_COUNTER_INC, std::string("\x29", 1), 0},
        {"sprite 3 data counter 64", OFF_SPRITES + 9, std::string("\x40", 1), 0},
        {"sprite 0 flip-flop 2", OFF_SPRITES + 2, std::string("\x02", 1), 0},
        {"fetch state 3", OFF_FETCH_STATE, std::string("\x03", 1), 0},
        {"sprite fetch without a group", OFF_FETCH_STATE, std::string("\x02", 1), 0},
        {"fetch clock far ahead", OFF_FETCH_DELTA, std::string("\xff\xff\xff\x7f", 4), 0},
        {"fetch clock far behind", OFF_FETCH_DELTA, std::string("\x00\x00\xff\xff", 4), 0},
        {"short: ends in the registers", 0, "", OFF_REGS + 10},
        {"short: ends before the phase-2 fields", 0, "", DATA_SIZE_1_1 - 3},
        {"empty", 0, "", 1},
    };
    start();
    set_up_state();
    uint32_t saved_at = maincpu_clk;
    std::string good = module_data(save());
    // The case with a sprite fetch but no group relies on this: fetch state 2 is contradictory
    // only while no sprite is in DMA.
    ASSERT_EQ(static_cast<uint8_t>(good[OFF_NEW_DMA]), 0) << "no sprite DMA in the saved state";
    // the module's border colour is 5; the running chip's 1
    vicii_store(0xd020, 0x01);

    for (const MalformedCase &k : cases) {
        SCOPED_TRACE(k.name);
        std::string data = good;
        // As many bytes are replaced as are inserted, so the fields behind them stay at their
        // offsets.
        data.replace(k.offset, k.bytes.size(), k.bytes);
        if (k.truncate) {
            data.resize(k.truncate);
        }
        std::string path = write_module(data, 1, 1, "bad.ysf");
        // The clock goes to the saved raster position of a later frame; otherwise the position
        // check would refuse the module before its malformed field mattered.
        maincpu_clk = saved_at + frame_cycles() * 4;
        EXPECT_EQ(load(path), -1);
        EXPECT_EQ(vicii.regs[0x20], 0x01) << "nothing of the module applied";
        EXPECT_EQ(vicii.vbank_phi1, 0x4000);
        expect_running();
        saved_at = maincpu_clk - maincpu_clk % frame_cycles() + 100 * 63 + 20;
    }
    // and a good one still loads afterwards
    maincpu_clk = saved_at + frame_cycles();
    std::string path = write_module(good, 1, 1, "good.ysf");
    EXPECT_EQ(load(path), 0);
    EXPECT_EQ(vicii.regs[0x20], 0x05);
}

TEST_F(ViciiSnapshot, ModuleTakenBetweenTwoSpriteGroupsGoesOnWithTheNextGroup)
{
    // sprites 0 and 3 ($09) are fetched in two groups (cycles 54 and 60),
    // sprites 0 and 7 ($81) in cycle 54 and in cycle 5 of the next line
    struct Case {
        const char *name;
        uint8_t mask;
        uint32_t line;
        uint32_t cycle;
    };
    const Case cases[] = {
        {"$09 in cycle 59", 0x09, 105, 59},
        {"$81 in cycle 2 of the next line", 0x81, 106, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        for (int n = 0; n < 8; n++) {
            c128mem_ram[0x07f8 + n] = 0xc0;
            store_at(clock_at(0, 2, 20 + static_cast<uint32_t>(n)), static_cast<uint16_t>(2 * n + 1), 100);
        }
        store_at(clock_at(0, 5, 20), 0x15, c.mask);
        spend_until(clock_at(0, c.line, c.cycle));
        // State 2 is the sprite fetch: the first group is done and the second still waits, which
        // is the state the module has to carry.
        ASSERT_EQ(vicii.fetch_state, 2);
        uint32_t saved_at = maincpu_clk;
        std::string path = save();

        maincpu_clk = saved_at + 2 * frame_cycles();
        ASSERT_EQ(load(path), 0);
        // $09 is saved in cycle 59 with its second group due in cycle 60, one cycle on. $81 is
        // saved in cycle 2 with its group due in cycle 5, so 1 + 2 = 3 cycles on.
        EXPECT_EQ(vicii.fetch_clk, maincpu_clk + 1 + (c.mask == 0x81 ? 2 : 0));
        EXPECT_EQ(spend_until(clock_at(2, 106, 30)), 5u) << "the second group's cycles";
        EXPECT_EQ(spend_until(clock_at(2, 107, 30)), 10u) << "both groups on the next line";
        // Each case gets a fresh chip. The last SetUp() is matched by the TearDown() that the test
        // framework calls after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiSnapshot, PointerChangeQueuedBeforeTheLoadDoesNotStick)
{
    start();
    vicii_store(0xd018, 0x14);
    spend_until(clock_at(1, 100, 20));
    uint8_t *saved_chargen = vicii.chargen_ptr;
    std::string path = save();

    // the next frame: another character base, then the saved one again,
    // queued for column 3 of the line
    store_at(clock_at(2, 100, 5), 0x18, 0x18);
    ASSERT_NE(vicii.chargen_ptr, saved_chargen);
    store_at(clock_at(2, 100, 18), 0x18, 0x14);
    // Back at cycle 20, the saved position, while the change of cycle 18 is still queued.
    spend_until(clock_at(2, 100, 20));
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(vicii.chargen_ptr, saved_chargen);
    // Two lines later a change left in the queue would have been applied, so the pointer is
    // checked once more.
    spend_until(clock_at(2, 102, 20));
    EXPECT_EQ(vicii.chargen_ptr, saved_chargen);
}

TEST_F(ViciiSnapshot, BankRestoredByTheCiaModuleBeforeTheChipsModuleTakesEffect)
{
    start();
    vicii_store(0xd018, 0x14);
    vicii_set_video_bank(1);
    spend_until(clock_at(1, 100, 20));
    uint8_t *saved_chargen = vicii.chargen_ptr;
    uint8_t *saved_bitmap = vicii.bitmap_low_ptr;
    std::string path = save();

    vicii_set_video_bank(0);
    spend_until(clock_at(2, 100, 20));
    ASSERT_NE(vicii.chargen_ptr, saved_chargen);
    // the machine reads CIA2 first, which sets the saved bank in the middle
    // of the line, then the chip's module
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    // load() cannot be used here, because the bank has to change between the prepare and the read.
    vicii_snapshot_prepare();
    vicii_set_video_bank(1);
    EXPECT_EQ(vicii_snapshot_read(s), 0);
    snapshot_close(s);
    EXPECT_EQ(vicii.chargen_ptr, saved_chargen);
    EXPECT_EQ(vicii.bitmap_low_ptr, saved_bitmap);
}

TEST_F(ViciiSnapshot, MissingModuleIsRefusedAndTheAlarmsComeBack)
{
    start();
    std::string path = dir.file("none.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_EQ(snapshot_close(s), 0);
    // The file itself opens, so the result is the -1 of the module read and not the -2 of load().
    EXPECT_EQ(load(path), -1);
    expect_running();
}

} // namespace
} // namespace vicii_test
