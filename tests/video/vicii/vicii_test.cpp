// VIC-IIe core: timing of the three standards, the line and frame clock,
// synchronisation, 2 MHz mode, reset, the registers' read side, the raster
// interrupt, light pen and the two luminance sets.

#include "tests/video/vicii/vicii_fixture.h"

#include <cstdio>

#include "core/clkguard.h"
#include "video/palette.h"

namespace vicii_test {
namespace {

class ViciiCore : public ViciiChip {};

// Lives outside the fixture, so it keeps its count between test cases; the test that uses it sets
// it back to 0 for every standard before installing the hook.
int frames_ended;
void count_frame(void) { frames_ended++; }

struct StandardCase {
    const char *name;
    int setting;
    int cycles_per_line;
    int lines;
};

// The last two rows pass settings that match none of the three standards and expect the PAL
// numbers. A frame is cycles times lines: 63 * 312 = 19656 for PAL, 65 * 263 = 17095 for NTSC, 64
// * 262 = 16768 for old NTSC.
const StandardCase STANDARDS[] = {
    {"PAL", PAL, 63, 312},
    {"NTSC", NTSC, 65, 263},
    {"old NTSC", NTSC_OLD, 64, 262},
    {"an unexpected value is PAL", 5, 63, 312},
    {"0 is PAL", 0, 63, 312},
};

TEST_F(ViciiCore, RasterIrqComesAtCycleOneOfLineZeroOncePerFrame)
{
    for (const StandardCase &k : STANDARDS) {
        SCOPED_TRACE(k.name);
        start(k.setting);
        ASSERT_EQ(vicii.cycles_per_line, k.cycles_per_line);
        ASSERT_EQ(vicii.screen_height, k.lines);
        vicii_store(0xd01a, 0x01); // compare 0, enabled
        uint32_t seen[3];
        for (uint32_t &clk : seen) {
            // The clock moves one cycle at a time with the due alarms run after each step, so the
            // recorded clock is the first one at which the flag is set, not just some clock after
            // it.
            while (!(vicii.irq_status & 0x01)) {
                maincpu_clk++;
                run_due();
            }
            clk = maincpu_clk;
            EXPECT_NE(main_interrupt_status->pending & IK_IRQ, 0u);
            // Acknowledging must come before the next pass: with the flag still set, the wait loop
            // would end at once and record the same clock twice. It also has to release the CPU's
            // IRQ line.
            vicii_store(0xd019, 0x01);
            EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u);
        }
        uint32_t frame = static_cast<uint32_t>(k.cycles_per_line * k.lines);
        for (uint32_t clk : seen) {
            // The modulo pins the position inside the frame without fixing which frame came first.
            // For PAL the accepted clocks are 1, 19657, 39313 and so on.
            EXPECT_EQ(clk % frame, 1u) << "cycle 1 of line 0";
        }
        EXPECT_EQ(seen[1] - seen[0], frame);
        EXPECT_EQ(seen[2] - seen[1], frame);
        // The test framework calls these once per test, not once per row, so the loop does it by
        // hand to give the next standard a fresh machine.
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiCore, LineEndsAtCycleZeroAndTheFrameEndsOnceAtItsLength)
{
    for (const StandardCase &k : STANDARDS) {
        SCOPED_TRACE(k.name);
        frames_ended = 0;
        vsync_init(count_frame);
        vsync_set_warp_mode(1, nullptr);
        start(k.setting);
        uint32_t cpl = static_cast<uint32_t>(k.cycles_per_line);
        // The highest line tried is the last but one, because the end of the last line wraps to 0
        // and ends the frame, which is checked separately below. For PAL that is n = 310: at clock
        // 19592 the line is still 310, at 19593 it is 311, and no frame has ended yet.
        for (uint32_t n : {0u, 1u, 100u, static_cast<uint32_t>(k.lines) - 2}) {
            spend_until((n + 1) * cpl - 1);
            EXPECT_EQ(vicii.raster.current_line, n) << "line " << n;
            spend_until((n + 1) * cpl);
            EXPECT_EQ(vicii.raster.current_line, n + 1) << "line " << n;
        }
        EXPECT_EQ(frames_ended, 0);
        spend_until(frame_cycles());
        EXPECT_EQ(vicii.raster.current_line, 0u);
        EXPECT_EQ(frames_ended, 1);
        // One cycle short of three frames must give two frame ends, and the very next cycle the
        // third. This catches a drift that a check of the first frame alone would miss.
        spend_until(3 * frame_cycles() - 1);
        EXPECT_EQ(frames_ended, 2);
        spend_until(3 * frame_cycles());
        EXPECT_EQ(frames_ended, 3);
        TearDown();
        SetUp();
    }
}

// The widths follow from 8 pixels per cycle: 65 * 8 = 520, 64 * 8 = 512, 63 * 8 = 504. With
// extra_left fixed at 104, extra_right takes up the difference: 520 - 104 - 32, 512 - 104 - 24 and
// 504 - 104 - 16 are all 384.
struct GeometryCase {
    int standard;
    int line_width;
    unsigned int screen_height;
    unsigned int canvas_height;
    unsigned int extra_right;
    int sprite_fetch_cycle;
};

TEST_F(ViciiCore, TimingChangeResizesTheGeometryAndTheSpriteLine)
{
    const GeometryCase cases[] = {
        {NTSC, 520, 263, 227, 32, 55},
        {NTSC_OLD, 512, 262, 227, 24, 54},
        {PAL, 504, 312, 272, 16, 54},
    };
    // The chip is started once, outside the loop, so every row changes the timing of a chip that
    // is already running. PAL comes last so that it, too, is reached from another standard.
    start();
    for (const GeometryCase &k : cases) {
        SCOPED_TRACE(k.standard);
        ASSERT_EQ(resources_set_int("MachineVideoStandard", k.standard), 0);
        vicii_change_timing();
        EXPECT_EQ(vicii.line_width, k.line_width);
        EXPECT_EQ(vicii.sprite_line_buffer_size, k.line_width);
        EXPECT_EQ(vicii.sprite_fetch_cycle, k.sprite_fetch_cycle);
        // Fetched again for each row, so the checks don't depend on the geometry object staying
        // the same across a timing change.
        const VideoGeometry *g = vicii.raster.geometry;
        EXPECT_EQ(g->screen_height, k.screen_height);
        EXPECT_EQ(g->extra_left, 104u);
        EXPECT_EQ(g->extra_right, k.extra_right);
        EXPECT_EQ(vicii.raster.canvas->draw_buffer->canvas_height, k.canvas_height);
        EXPECT_EQ(g->gfx_x, 32u);
        EXPECT_EQ(g->gfx_y, 51u);
    }
}

TEST_F(ViciiCore, PlainViciiHasNoExtraRegistersAndNoStretch)
{
    // The second argument of 0 selects the chip without the two extra registers. The stores below
    // must then have no effect: reads give 0xff whatever was written, and the 0x01 that would
    // switch a VIC-IIe to 2 MHz leaves vicii_fast_mode at 0.
    start(PAL, 0);
    EXPECT_EQ(vicii_clock_stretch, 1u);
    vicii_store(0xd02f, 0x00);
    vicii_store(0xd030, 0x01);
    EXPECT_EQ(vicii_read(0xd02f), 0xff);
    EXPECT_EQ(vicii_read(0xd030), 0xff);
    EXPECT_EQ(vicii_peek(0xd02f), 0xff);
    EXPECT_EQ(vicii_fast_mode, 0);
}

TEST_F(ViciiCore, ViciieExtraRegistersKeepTheirForcedBits)
{
    // $D02F forces its upper five bits to 1 (0xf8) and $D030 its upper six (0xfc), so 0x01 reads
    // back as 0xfd and 0x02 as 0xfe. Bit 0 of $D030 alone decides the fast mode: writing 0x02
    // clears that bit and switches it off.
    start();
    EXPECT_EQ(vicii_clock_stretch, 2u);
    // the unused bits read 1 already before the first write
    EXPECT_EQ(vicii_read(0xd02f), 0xf8);
    EXPECT_EQ(vicii_read(0xd030), 0xfc);
    EXPECT_EQ(vicii_peek(0xd02f), 0xf8);
    vicii_store(0xd02f, 0x00);
    EXPECT_EQ(vicii_read(0xd02f), 0xf8);
    vicii_store(0xd030, 0x01);
    EXPECT_EQ(vicii_read(0xd030), 0xfd);
    EXPECT_EQ(vicii_fast_mode, 1);
    vicii_store(0xd030, 0x02);
    EXPECT_EQ(vicii_read(0xd030), 0xfe);
    EXPECT_EQ(vicii_fast_mode, 0);
}

TEST_F(ViciiCore, FastModeDividesTheElapsedCyclesAndCarriesTheRest)
{
    start();
    vicii_store(0xd030, 0x01);
    // Both values are set by hand to give the division a known start. From 1000 to 1007 is 7
    // cycles, which halve to 3 with 1 left over, so the clock is put back to 1000 + 3 = 1003.
    vicii_last_scaled_clk = 1000;
    vicii_scale_remainder = 0;
    maincpu_clk = 1007;
    vicii_scale_fast_mode_cycles();
    EXPECT_EQ(maincpu_clk, 1003u);
    EXPECT_EQ(vicii_scale_remainder, 1u);
    // The clock stands at 1010 here. The second call must measure from the scaled 1003, not from
    // 1000, so the first call has to move vicii_last_scaled_clk along with the clock.
    maincpu_clk += 7; // 7 + the rest of 1: 4 more
    vicii_scale_fast_mode_cycles();
    EXPECT_EQ(maincpu_clk, 1007u);
    EXPECT_EQ(vicii_scale_remainder, 0u);
}

TEST_F(ViciiCore, ResetKeepsAllRegistersButD011D012D01A)
{
    start();
    // The value depends on the register number, so a register that came back with its neighbour's
    // content would show. The interrupt flags and the two collision registers are left out because
    // they don't simply store what is written.
    for (int r = 0; r < 0x2f; r++) {
        if (r != 0x19 && r != 0x1e && r != 0x1f) {
            vicii_store(static_cast<uint16_t>(0xd000 + r), static_cast<uint8_t>(0x21 + r));
        }
    }
    vicii_store(0xd030, 0x01);
    maincpu_clk = 0;
    vicii_reset();
    for (int r = 0; r < 0x2f; r++) {
        // The light pen registers $D013 and $D014 were written above but are not compared, as they
        // hold a latched position and not the written value.
        if (r == 0x19 || r == 0x1e || r == 0x1f || r == 0x13 || r == 0x14) {
            continue;
        }
        int expected = (r == 0x11 || r == 0x12 || r == 0x1a) ? 0 : 0x21 + r;
        // Colour registers keep four bits: $D020 was given 0x41 and is expected as 1.
        if (r >= 0x20) {
            expected &= 15;
        }
        if (r == 0x1a) {
            expected = 0;
        }
        EXPECT_EQ(vicii.regs[r], expected) << "register $" << std::hex << r;
    }
    EXPECT_EQ(vicii_fast_mode, 0);
    EXPECT_EQ(vicii.raster_irq_line, 0);
    // Reset kept 0x36 in $D015, which enables four sprites. They are switched off so that sprite
    // fetches can't take cycles and the 0 below speaks for bad lines alone.
    vicii_store(0xd015, 0x00);
    EXPECT_EQ(spend_until(2 * frame_cycles()), 0u) << "$D011 is 0: no bad lines";
}

TEST_F(ViciiCore, WriteSyncAtTheFetchClockLeavesTheFetchAReadRunsIt)
{
    start();
    spend_until(clock_at(1, 60, 0));
    uint32_t fetch = vicii.fetch_clk;
    ASSERT_EQ(fetch, clock_at(1, 60, 11));
    // The clock is set directly, since spend_until() would run the alarm on the way. Both sync
    // calls then see the same clock, and the order matters: the write sync has to leave the alarm
    // in place for the read sync to find.
    maincpu_clk = fetch; // the alarm is due, but not yet run
    vicii_run_pending_alarms_for_write();
    EXPECT_EQ(vicii.fetch_clk, fetch) << "a write at the fetch cycle comes before it";
    vicii_run_pending_alarms(0);
    EXPECT_NE(vicii.fetch_clk, fetch) << "a read at that cycle sees the fetch";
}

struct ReadLineCase {
    uint32_t line;
    uint32_t cycle;
    uint8_t d012;
    uint8_t d011_bit7;
};

TEST_F(ViciiCore, RasterLineReadsWithCycleZeroOfLineZeroAsTheLastLine)
{
    start();
    // The expected line is split into its low eight bits in $D012 and bit 8 in bit 7 of $D011: 311
    // is 0x137, giving 0x37 and 0x80, and 256 gives 0x00 and 0x80. The rows go forward in time
    // within one frame, so the clock never has to step back.
    const ReadLineCase cases[] = {
        {0, 0, 0x37, 0x80}, // 311
        {0, 1, 0x00, 0x00},
        {255, 10, 0xff, 0x00},
        {256, 0, 0x00, 0x80},
        {311, 62, 0x37, 0x80},
    };
    uint32_t frame = 2;
    for (const ReadLineCase &k : cases) {
        uint32_t clk = clock_at(frame, k.line, k.cycle);
        EXPECT_EQ(read_at(clk, 0x12), k.d012) << "line " << k.line << " cycle " << k.cycle;
        EXPECT_EQ(vicii_read(0xd011) & 0x80, k.d011_bit7) << "line " << k.line << " cycle " << k.cycle;
        EXPECT_EQ(vicii_peek(0xd012), k.d012);
    }
}

TEST_F(ViciiCore, ComparingTheCurrentLineRaisesAtOnceAndOnlyOnChange)
{
    start();
    vicii_store(0xd01a, 0x01);
    spend_until(clock_at(1, 100, 30));
    vicii_store(0xd019, 0x0f);
    ASSERT_EQ(vicii.irq_status & 0x01, 0);
    vicii_store(0xd012, 100);
    // Bit 0 is the raster source; bit 7 is set with it because $D01A enables that source.
    EXPECT_EQ(vicii.irq_status & 0x81, 0x81);
    vicii_store(0xd019, 0x01);
    vicii_store(0xd012, 100);
    EXPECT_EQ(vicii.irq_status & 0x01, 0) << "the same compare again";
    // the next occurrence is the next frame's line 100
    EXPECT_EQ(vicii.raster_irq_clk, clock_at(2, 100, 0));
}

TEST_F(ViciiCore, CompareForALaterLineComesInThisFrameForAPassedOneInTheNext)
{
    start();
    spend_until(clock_at(1, 20, 5));
    vicii_store(0xd012, 10);
    EXPECT_EQ(vicii.raster_irq_clk, clock_at(2, 10, 0));
    vicii_store(0xd012, 30);
    EXPECT_EQ(vicii.raster_irq_clk, clock_at(1, 30, 0));
    vicii_store(0xd011, 0x80); // compare 286
    EXPECT_EQ(vicii.raster_irq_line, 286);
    EXPECT_EQ(vicii.raster_irq_clk, clock_at(1, 286, 0));
    vicii_store(0xd012, 0x40); // 320: beyond the frame, never
    EXPECT_EQ(vicii.raster_irq_clk, VICII_NO_CLK);
}

TEST_F(ViciiCore, ReadModifyWriteOnD019AcknowledgesWhatItRead)
{
    start();
    vicii_store(0xd01a, 0x0f);
    vicii_raise_ss_irq();
    vicii_raise_raster_irq(maincpu_clk);
    // 0x85 is the raster flag 0x01, the sprite collision flag 0x04 and the summary bit 0x80.
    ASSERT_EQ(vicii.irq_status, 0x85);
    // LSR $D019: reads, writes the old value, writes the shifted one (0x42)
    uint8_t read = vicii_read(0xd019);
    EXPECT_EQ(read & 0x0f, 0x05);
    maincpu_rmw_flag = 1;
    // The value 0x00 would acknowledge nothing as a plain store. With the flag set, the store also
    // stands for the write-back of the old value, and that clears both sources.
    vicii_store(0xd019, 0x00);
    maincpu_rmw_flag = 0;
    EXPECT_EQ(vicii.irq_status, 0x00);
    EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u);
}

TEST_F(ViciiCore, ReadModifyWriteOnTheCompareMatchesWithItsFirstWrite)
{
    // The first write of a read-modify-write puts back what was read, the
    // raster line (the line before in cycle 0), one cycle before the real one.
    struct Case {
        const char *name;
        int old_compare;
        uint32_t line;
        uint32_t cycle;
        uint16_t reg;
        uint8_t value; // the instruction's final write
        int rmw;
        int raised;
    };
    const Case cases[] = {
        {"$D012 mid-line: the current line", 99, 100, 30, 0x12, 101, 1, 1},
        {"$D012 mid-line: the current line is the old compare", 100, 100, 30, 0x12, 101, 1, 0},
        {"$D012 in cycle 0: the line before is the old compare", 99, 100, 0, 0x12, 101, 1, 0},
        {"$D012 in cycle 0: the line before", 100, 100, 0, 0x12, 101, 1, 1},
        {"$D012 with another bit 8 in the compare", 0x137, 100, 30, 0x12, 0x65, 1, 0},
        {"$D012 plain store", 99, 100, 30, 0x12, 101, 0, 0},
        {"$D011 in cycle 0 of line 0: line 311", 55, 0, 0, 0x11, 0x80, 1, 1},
        {"$D011 mid-line in line 0", 55, 0, 30, 0x11, 0x80, 1, 0},
    };
    start();
    vicii_store(0xd01a, 0x01);
    uint32_t frame = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Bit 8 of the old compare moves down to bit 7 for $D011: 0x137 >> 1 is 0x9b, and masked
        // 0x80. The cast in the next store keeps the low eight bits, 0x37.
        store_at(clock_at(frame, 10, 5), 0x11, static_cast<uint8_t>((c.old_compare >> 1) & 0x80));
        store_at(clock_at(frame, 10, 6), 0x12, static_cast<uint8_t>(c.old_compare));
        ASSERT_EQ(vicii.raster_irq_line, c.old_compare);
        spend_until(clock_at(frame + 1, c.line, c.cycle));
        vicii_store(0xd019, 0x0f);
        ASSERT_EQ(vicii.irq_status & 0x01, 0);
        maincpu_rmw_flag = c.rmw;
        vicii_store(static_cast<uint16_t>(0xd000 + c.reg), c.value);
        maincpu_rmw_flag = 0;
        EXPECT_EQ(vicii.irq_status & 0x01, c.raised);
        vicii_store(0xd019, 0x0f);
        // A row sets its compare up in one frame and tests it in the next, so two frames are used
        // up and the next row's clocks still lie ahead.
        frame += 2;
    }
}

TEST_F(ViciiCore, AcknowledgeAfterTheCompareClockBeforeItsAlarmSkipsAFrame)
{
    start();
    vicii_store(0xd01a, 0x01);
    spend_until(clock_at(1, 40, 0));
    vicii_store(0xd012, 50);
    uint32_t due = vicii.raster_irq_clk;
    ASSERT_EQ(due, clock_at(1, 50, 0));
    maincpu_clk = due + 3; // the alarm has not run
    EXPECT_EQ(vicii_read(0xd019) & 0x81, 0x81) << "the flag shows before its alarm";
    vicii_store(0xd019, 0x01);
    EXPECT_EQ(vicii.raster_irq_clk, due + frame_cycles());
    run_due();
    EXPECT_EQ(vicii.irq_status & 0x01, 0) << "no second interrupt from the skipped alarm";
}

TEST_F(ViciiCore, LightPenLatchesOncePerFrame)
{
    start();
    vicii_store(0xd01a, 0x08);
    uint32_t clk = clock_at(1, 100, 10);
    spend_until(clk);
    vicii_trigger_light_pen(clk);
    EXPECT_EQ(vicii_read(0xd013), 242); // (80 - 104 + 504) / 2 + 2
    EXPECT_EQ(vicii_read(0xd014), 100);
    EXPECT_EQ(vicii.irq_status & 0x88, 0x88);
    // The latch is still taken from the first edge, so position and line must stay at 242 and 100
    // although this edge is at another place.
    vicii_trigger_light_pen(clock_at(1, 200, 40));
    EXPECT_EQ(vicii_read(0xd013), 242) << "a second edge in the frame";
    EXPECT_EQ(vicii_read(0xd014), 100);
    // A new frame opens the latch again. Cycle 20 is pixel 160, which lies past the offset of 104,
    // so the line width isn't added this time and the result is 30.
    spend_until(clock_at(2, 3, 20));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xd013), (160 - 104) / 2 + 2);
    EXPECT_EQ(vicii_read(0xd014), 3);
}

TEST_F(ViciiCore, LuminanceSettingRebuildsThePalette)
{
    start();
    const Palette *p = vicii.raster.canvas->palette;
    ASSERT_NE(p, nullptr);
    // The sum of the three components serves as a simple measure of brightness, enough to tell
    // which of two versions of a colour is darker.
    auto red_sum = [](const Palette *pal, int i) {
        return pal->entries[i].red + pal->entries[i].green + pal->entries[i].blue;
    };
    int new_red = red_sum(p, 2);   // luminance 74
    int new_grey = red_sum(p, 11); // dark grey 74
    ASSERT_EQ(resources_set_int("VICIINewLuminances", 0), 0);
    // The pointer is fetched again after each change of the setting, because the rebuild may leave
    // an earlier one stale.
    p = vicii.raster.canvas->palette;
    EXPECT_LT(red_sum(p, 2), new_red) << "old red luminance 56";
    EXPECT_LT(red_sum(p, 11), new_grey);
    ASSERT_EQ(resources_set_int("VICIINewLuminances", 1), 0);
    p = vicii.raster.canvas->palette;
    EXPECT_EQ(red_sum(p, 2), new_red);
    EXPECT_EQ(red_sum(p, 11), new_grey);
}

TEST_F(ViciiCore, CollisionRegistersFollowTheirSettings)
{
    start();
    // The latches are filled directly, so no sprites have to be drawn. With the sprite-sprite
    // setting off, the read returns 0 but still empties the latch and clears the flag; the
    // background latch, whose setting is untouched, returns 0x04 once and then 0.
    vicii.sprite_sprite_collisions = 0x03;
    vicii.sprite_background_collisions = 0x04;
    vicii_raise_ss_irq();
    ASSERT_EQ(resources_set_int("VICIICheckSsColl", 0), 0);
    EXPECT_EQ(vicii_read(0xd01e), 0x00);
    EXPECT_EQ(vicii.irq_status & 0x04, 0) << "the read clears the flag all the same";
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0);
    EXPECT_EQ(vicii_peek(0xd01f), 0x04) << "peek does not clear";
    EXPECT_EQ(vicii_read(0xd01f), 0x04);
    EXPECT_EQ(vicii_read(0xd01f), 0x00);
}

TEST_F(ViciiCore, PeekMasksAndNoSideEffects)
{
    start();
    vicii_store(0xd016, 0x08);
    vicii_store(0xd018, 0x14);
    vicii_store(0xd01a, 0x01);
    vicii_store(0xd020, 0x0e);
    // Unused bits read as 1: 0x08 with 0xc0 gives 0xc8, 0x14 with 0x01 gives 0x15, 0x01 with 0xf0
    // gives 0xf1, and 0x0e with 0xf0 gives 0xfe.
    EXPECT_EQ(vicii_peek(0xd016), 0xc8);
    EXPECT_EQ(vicii_peek(0xd018), 0x15);
    EXPECT_EQ(vicii_peek(0xd01a), 0xf1);
    EXPECT_EQ(vicii_peek(0xd020), 0xfe);
    EXPECT_EQ(vicii_peek(0xd03f), 0xff);
    EXPECT_EQ(vicii_read(0xd03f), 0xff);
    // The address works out to $D060, and $60 AND $3F is $20, the border colour again.
    EXPECT_EQ(vicii_peek(0xd440 - 0x400 + 0x20), 0xfe) << "mirrors by address AND $3F";
}

TEST_F(ViciiCore, ColourAndSpriteBitWritesTakeEffectAtTheirPosition)
{
    // with the write in cycle 30 (pixel 136, column 15)
    struct Case {
        const char *name;
        uint16_t reg;
        uint8_t value;
        int list; // 0 foreground, 1 sprites
        int where;
    };
    start();
    RasterSpriteStatus *st = vicii.raster.sprite_status;
    // Column c is 15 and the cycle 30, so the positions are 15 + 15 - 16 = 14 for the background
    // colours, 8 * 30 - 98 = 142 for $D01C and 8 * 30 - 103 = 137 for the sprite colours.
    const Case cases[] = {
        {"$D022 at column c - 16", 0x22, 0x05, 0, 14},
        {"$D024 at column c - 16", 0x24, 0x07, 0, 14},
        {"$D01C at pixel 8c - 98", 0x1c, 0x01, 1, 142},
        {"$D025 at pixel 8c - 103", 0x25, 0x03, 1, 137},
        {"$D026 at pixel 8c - 103", 0x26, 0x04, 1, 137},
        {"$D02E at pixel 8c - 103", 0x2e, 0x06, 1, 137},
    };
    // Runs parallel to cases[]: entry i is the field that row i must change, so a row added or
    // moved there needs the same here.
    int *targets[] = {&vicii.ext_background_color[0], &vicii.ext_background_color[2], &st->sprites[0].multicolor,
                      &st->mc_sprite_color_1, &st->mc_sprite_color_2, &st->sprites[7].color};
    uint32_t line = 100;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        spend_until(clock_at(1, line, 30));
        RasterChangeList *list = c.list ? &vicii.raster.changes.sprites : &vicii.raster.changes.foreground;
        // The count before the store is also the index of the new entry, which lets the test look
        // at that action without knowing what else is queued.
        unsigned int before = list->count;
        int old = *targets[i];
        vicii_store(static_cast<uint16_t>(0xd000 + c.reg), c.value);
        ASSERT_EQ(list->count, before + 1);
        EXPECT_EQ(list->actions[before].where, c.where);
        EXPECT_EQ(list->actions[before].target, targets[i]);
        EXPECT_EQ(*targets[i], old) << "not yet on this line";
        spend_until(clock_at(1, line + 1, 0));
        EXPECT_EQ(*targets[i], c.value) << "after the line";
        line += 2;
    }
}

TEST_F(ViciiCore, PriorityTakesEffectNowOnlyBeforeTheSprite)
{
    start();
    RasterSprite *sprite = &vicii.raster.sprite_status->sprites[0];
    struct Case {
        const char *name;
        int x;
        int now;
    } cases[] = {{"sprite still to come", 200, 1}, {"sprite at the pixel", 136, 1}, {"sprite started", 100, 0}};
    uint32_t line = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Register and flag are cleared directly, not through a store, so nothing is queued and
        // the write of 0x01 is a real change in every row.
        vicii.regs[0x1b] = 0;
        sprite->in_background = 0;
        spend_until(clock_at(1, line, 30)); // pixel 136
        sprite->x = c.x;
        vicii_store(0xd01b, 0x01);
        // At pixel 136 a sprite at 200 or exactly at 136 takes the new priority at once. One at
        // 100 has begun, so its flag stays 0 until the line ends.
        EXPECT_EQ(sprite->in_background, c.now);
        spend_until(clock_at(1, line + 1, 0));
        EXPECT_EQ(sprite->in_background, 1);
        line += 2;
    }
}

TEST_F(ViciiCore, ResetInTheMiddleOfALineAppliesTheKeptRegistersAtOnce)
{
    start();
    vicii_store(0xd018, 0x14);
    vicii_store(0xd016, 0x08);
    vicii_store(0xd000, 40); // sprite 0 at x 48
    uint8_t *chargen_14 = vicii.chargen_ptr;
    // Moves the character pointer away from its first value, so that its return after the reset
    // proves the queued 0x14 was applied.
    store_at(clock_at(1, 100, 5), 0x18, 0x18);
    ASSERT_NE(vicii.chargen_ptr, chargen_14);
    // all of these are still queued on the line when the reset comes
    store_at(clock_at(1, 100, 30), 0x18, 0x14);
    store_at(clock_at(1, 100, 31), 0x20, 0x05);
    store_at(clock_at(1, 100, 32), 0x21, 0x06);
    store_at(clock_at(1, 100, 33), 0x16, 0x03);
    store_at(clock_at(1, 100, 34), 0x00, 100);
    store_at(clock_at(1, 100, 35), 0x27, 0x07);
    ASSERT_NE(vicii.raster.border_color, 5);
    // Reset has to bring the drawing state in line with the registers it keeps. The checks follow
    // from the last stores: $D016 = 0x03 gives a scroll of 3 and, with bit 3 clear, the narrow
    // window starting at 32 + 7 = 39; sprite x 100 becomes 108.
    vicii_reset();
    EXPECT_EQ(vicii.chargen_ptr, chargen_14);
    EXPECT_EQ(vicii.raster.border_color, 5);
    EXPECT_EQ(vicii.raster.background_color, 6);
    EXPECT_EQ(vicii.raster.xsmooth, 3);
    EXPECT_EQ(vicii.raster.display_xstart, 39) << "38 columns";
    EXPECT_EQ(vicii.raster.sprite_status->sprites[0].x, 108);
    EXPECT_EQ(vicii.raster.sprite_status->sprites[0].color, 7);
    // the same values written again change nothing and stay right
    vicii_store(0xd018, 0x14);
    vicii_store(0xd020, 0x05);
    spend_until(3 * frame_cycles());
    EXPECT_EQ(vicii.chargen_ptr, chargen_14);
    EXPECT_EQ(vicii.raster.border_color, 5);
    EXPECT_EQ(pixel(100, 2), 5) << "the border of a drawn line";
}

TEST_F(ViciiCore, ResetAtALateClockStartsLineZeroAtTheFrameBoundary)
{
    start();
    maincpu_clk = 7 * frame_cycles() + 5000;
    vicii_reset();
    EXPECT_EQ(vicii.line_start_clk, 7 * frame_cycles());
    spend_until(8 * frame_cycles() + 100 * 63 + 5);
    EXPECT_EQ(vicii.raster.current_line, 100u) << "a catch-up of one frame, on the clock's raster line";
}

TEST_F(ViciiCore, ClockRebaseKeepsTheRasterPosition)
{
    start();
    vicii_store(0xd01a, 0x01);
    vicii_store(0xd012, 200);
    uint32_t near_limit = 0xfff00000u - 0xfff00000u % frame_cycles() + frame_cycles();
    maincpu_clk = near_limit;
    vicii_reset();
    // Written again because reset clears $D012. It clears $D01A as well, so the last check looks
    // at the raster flag alone and not at the summary bit.
    vicii_store(0xd012, 200);
    spend_until(near_limit + 100 * 63 + 7);
    // Distances to the clock are kept, not absolute clocks: the rebase changes the absolute
    // values, but has to move the clock and the alarms by the same amount.
    uint32_t draw = vicii.draw_clk - maincpu_clk;
    uint32_t fetch = vicii.fetch_clk - maincpu_clk;
    uint32_t irq = vicii.raster_irq_clk - maincpu_clk;
    // With the frame length as base, the amount taken off is a whole number of frames. Any other
    // amount would shift the line and cycle worked out from the clock.
    clock_guard_set_base(main_clock_guard, frame_cycles());
    uint32_t amount = clock_guard_prevent_overflow(main_clock_guard);
    ASSERT_GT(amount, 0u);
    EXPECT_EQ(amount % frame_cycles(), 0u);
    EXPECT_EQ(vicii.draw_clk - maincpu_clk, draw);
    EXPECT_EQ(vicii.fetch_clk - maincpu_clk, fetch);
    EXPECT_EQ(vicii.raster_irq_clk - maincpu_clk, irq);
    EXPECT_EQ(vicii_line_of(maincpu_clk), 100);
    spend_until(maincpu_clk + 101 * 63);
    EXPECT_EQ(vicii.raster.current_line, 201u);
    EXPECT_EQ(vicii.irq_status & 0x01, 0x01) << "the compare of line 200 came on time";
}

TEST_F(ViciiCore, ShutdownLeavesNoAlarmOfTheChipDueAndTheCpuAtOneMegahertz)
{
    start();
    // Fast mode is switched on so that the shutdown has a state to undo; in slow mode the checks
    // on speed and stretch would prove little.
    vicii_store(0xd030, 0x01);
    spend_until(clock_at(0, 100, 5));
    ASSERT_EQ(vicii_fast_mode, 1);
    ASSERT_GT(main_alarm_context->pending_count, 0u);
    vicii_shutdown();
    EXPECT_EQ(main_alarm_context->pending_count, 0u) << "the alarm context outlives the chip";
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
    EXPECT_EQ(vicii_fast_mode, 0);
    EXPECT_EQ(vicii_clock_stretch, 1u);
    EXPECT_EQ(vicii_scale_remainder, 0u);
    // the clock goes on without the chip: none of its handlers runs
    EXPECT_EQ(spend_until(clock_at(2, 0, 0)), 0u);
}

TEST_F(ViciiCore, FrameAfterTheFramePacingStartsAgainIsDrawn)
{
    // Leaves a skipped frame behind, as an earlier machine might, so that the 0 below can come
    // only from vsync_init().
    vsync_set_frame_skipped(1);
    vsync_init(nullptr);
    EXPECT_EQ(vsync_frame_skipped(), 0) << "the skip of an earlier machine's last frame";
}

} // namespace
} // namespace vicii_test
