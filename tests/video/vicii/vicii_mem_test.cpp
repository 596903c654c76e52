// VIC-IIe memory access: bad lines and the cycles they steal (a whole
// frame, late fetches after write cycles, $D011 writes in the middle of a
// line), the memory pointers, Ultimax ROMH, and the phase-1 bus byte.

#include "tests/video/vicii/vicii_fixture.h"

#include "core/interrupt.h"
#include "expansion/cart/cartridge.h"

namespace vicii_test {
namespace {

// Adds a known screen to the bare chip. screen_on may be called only after start(), which creates
// the chip its register writes go to.
class ViciiMem : public ViciiChip {
protected:
    // 25 rows, screen on, YSCROLL 3: bad lines 51, 59, ..., 243.
    void screen_on(uint8_t d011 = 0x1b)
    {
        vicii_store(0xd011, d011);
        vicii_store(0xd018, 0x14); // matrix $0400, characters $1000
        // Each matrix byte is its own offset modulo 256 and each colour its offset modulo 15 plus
        // 1, so a fetched value shows where it came from. Colours run from 1 to 15 and cannot be
        // mistaken for cleared memory.
        for (int i = 0; i < 1000; i++) {
            c128mem_ram[0x0400 + i] = static_cast<uint8_t>(i);
            c128mem_colorram[i] = static_cast<uint8_t>(i % 15 + 1);
        }
    }
};

struct FrameCase {
    const char *name;
    int standard;
    uint8_t d011;
    uint32_t stolen;
};

TEST_F(ViciiMem, BadLinesStealFortyThreeCyclesEachWithTheScreenOn)
{
    // Bad lines lie between 48 and 247, 200 lines, so every YSCROLL gives 25 of them: 48, 56, ...,
    // 240 for 0 and 55, 63, ..., 247 for 7. Each takes 43 cycles, 3 to get the bus and 40 for the
    // columns, which makes 1075 a frame.
    const FrameCase cases[] = {
        {"PAL, screen on", PAL, 0x1b, 25 * 43},
        {"PAL, screen off", PAL, 0x0b, 0},
        {"NTSC, screen on", NTSC, 0x1b, 25 * 43},
        {"old NTSC, 24 rows, YSCROLL 7", NTSC_OLD, 0x17, 25 * 43},
        {"PAL, YSCROLL 0: line 48 is a bad line too", PAL, 0x18, 25 * 43},
    };
    for (const FrameCase &k : cases) {
        SCOPED_TRACE(k.name);
        start(k.standard);
        screen_on(k.d011);
        spend_until(frame_cycles()); // DEN is latched at line 48
        EXPECT_EQ(spend_until(2 * frame_cycles()), k.stolen);
        EXPECT_EQ(spend_until(3 * frame_cycles()), k.stolen) << "the next frame";
        // Each case gets a fresh chip. SetUp comes last so that the framework's own TearDown after
        // the loop finds something to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiMem, ScreenOffOnlyAtLine48KeepsBadLinesAway)
{
    start();
    screen_on();
    spend_until(clock_at(1, 47, 0));
    vicii_store(0xd011, 0x0b); // DEN off while line 48 begins
    spend_until(clock_at(1, 49, 5));
    vicii_store(0xd011, 0x1b); // on again: too late for this frame
    // The first bad line would be 51, after both writes, so all 25 are lost although the screen is
    // on again by then. The next frame looks at DEN anew and has them back.
    EXPECT_EQ(spend_until(clock_at(2, 0, 0)), 0u);
    EXPECT_EQ(spend_until(clock_at(3, 0, 0)), 25u * 43u);
}

TEST_F(ViciiMem, StoreInLine48WithScreenOnAllowsBadLines)
{
    start();
    screen_on(0x0b);
    spend_until(clock_at(1, 48, 30));
    vicii_store(0xd011, 0x1b);
    EXPECT_EQ(spend_until(clock_at(2, 0, 0)), 25u * 43u);
}

// Write cycles still go through after the chip asks for the bus, and each one shortens the theft
// at its front: stolen + first_stolen is 43 in every case. JSR ends with two pushes and a read, so
// 3 cycles late puts both pushes in the window (41 stolen), 2 cycles late only one (42 stolen).
struct LateFetchCase {
    const char *name;
    uint8_t opcode;
    uint32_t late; // cycles the instruction ran past the fetch clock
    uint32_t stolen;
    uint32_t first_stolen; // after the fetch clock
};

TEST_F(ViciiMem, WriteCyclesAtTheFetchAreNotStolen)
{
    const LateFetchCase cases[] = {
        {"NOP on time", 0xea, 0, 43, 0},
        {"JSR, both pushes in the window", 0x20, 3, 41, 2},
        {"JSR, one push in the window", 0x20, 2, 42, 1},
        {"STA abs, its write at the fetch", 0x8d, 1, 42, 1},
        {"INC abs, two writes", 0xee, 2, 41, 2},
        {"LDA abs, no writes", 0xad, 2, 43, 0},
        {"BRK, the pushes before its vector fetch", 0x00, 5, 40, 3},
    };
    for (const LateFetchCase &k : cases) {
        SCOPED_TRACE(k.name);
        start();
        screen_on();
        uint32_t fetch = clock_at(1, 99, 11); // bad line (99 & 7 = 3)
        // One cycle short, because spend_until runs the alarms due at its target and would do the
        // fetch on time.
        spend_until(fetch - 1);
        ASSERT_EQ(vicii.fetch_clk, fetch);
        // Puts the clock where an instruction that ran past the fetch would leave it. The opcode
        // has to be set before run_due, as the chip works out the write cycles from it.
        maincpu_clk = fetch + k.late;
        maincpu_last_opcode_info = k.opcode;
        uint32_t before = maincpu_clk;
        run_due();
        EXPECT_EQ(maincpu_clk - before, k.stolen);
        ASSERT_GE(main_interrupt_status->num_dma_entries, 1u);
        EXPECT_EQ(main_interrupt_status->dma_start_clk[0], fetch + k.first_stolen);
        EXPECT_EQ(main_interrupt_status->last_stolen_cycles, k.stolen);
        interrupt_clear_dma_entries(main_interrupt_status);
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiMem, BadLineStartedInTheMiddleOfTheLine)
{
    start();
    screen_on();
    // line 100 (& 7 = 4) becomes a bad line with YSCROLL 4 in cycle 20
    spend_until(clock_at(1, 100, 20));
    uint32_t before = maincpu_clk;
    vicii_store(0xd011, 0x1c);
    // Column 0 belongs to cycle 14, so a write in cycle 20 comes at column 6. Three columns pass
    // before the chip has the bus, and 31 more (9 to 39) are fetched: 3 + 31 = 34 stolen cycles.
    EXPECT_EQ(maincpu_clk - before, 34u);
    EXPECT_EQ(vicii.bad_line, 1);
    EXPECT_EQ(vicii.raster.display_forced, 1);
    EXPECT_EQ(vicii.memory_fetch_done, 2);
    for (int col = 6; col < 9; col++) {
        EXPECT_EQ(vicii.vbuf[col], 0xff) << "column " << col << ": the CPU still had the bus";
    }
    // row 6 of the screen (bad line 99) starts at matrix offset 240
    for (int col = 9; col < 40; col++) {
        EXPECT_EQ(vicii.vbuf[col], static_cast<uint8_t>(240 + col)) << "column " << col;
        EXPECT_EQ(vicii.cbuf[col], (240 + col) % 15 + 1) << "column " << col;
    }
}

struct D011Case {
    const char *name;
    uint32_t line;
    uint32_t cycle;
    uint8_t value;
    bool past_fetch;      // the write comes in the same instruction as the fetch clock
    uint32_t stolen;      // by the write
    uint32_t stolen_rest; // in the rest of the line
    int bad_line;
    int force_display_state;
};

TEST_F(ViciiMem, D011WritesStartOrCancelBadLines)
{
    const D011Case cases[] = {
        {"started in cycle 60: display state from the next line", 100, 60, 0x1c, false, 0, 0, 0, 1},
        {"started in cycle 55: too late to fetch", 100, 55, 0x1c, false, 0, 0, 1, 0},
        {"started in cycle 5: the fetch comes at cycle 11", 100, 5, 0x1c, false, 0, 43, 1, 0},
        {"cancelled in cycle 5", 99, 5, 0x1c, false, 0, 0, 0, 0},
        {"cancelled by a write in cycle 12 before the fetch ran", 99, 12, 0x1c, true, 0, 0, 0, 0},
        {"same YSCROLL: nothing", 100, 20, 0x1b, false, 0, 0, 0, 0},
    };
    for (const D011Case &k : cases) {
        SCOPED_TRACE(k.name);
        start();
        screen_on();
        if (k.past_fetch) {
            spend_until(clock_at(1, k.line, 10));
            // The clock jumps over cycle 11 without running the alarms, so the fetch is due but
            // still waiting when the write cancels it.
            maincpu_clk = clock_at(1, k.line, k.cycle);
        } else {
            spend_until(clock_at(1, k.line, k.cycle));
        }
        uint32_t before = maincpu_clk;
        vicii_store(0xd011, k.value);
        EXPECT_EQ(maincpu_clk - before, k.stolen);
        EXPECT_EQ(vicii.bad_line, k.bad_line);
        EXPECT_EQ(vicii.force_display_state, k.force_display_state);
        EXPECT_EQ(vicii.idle_state, 0) << "the line is in display state";
        EXPECT_EQ(spend_until(clock_at(1, k.line, 62)), k.stolen_rest);
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiMem, BadLineStartedBeforeTheFetchStealsAtCycleEleven)
{
    start();
    screen_on();
    spend_until(clock_at(1, 100, 5));
    vicii_store(0xd011, 0x1c);
    EXPECT_EQ(spend_until(clock_at(1, 100, 60)), 43u);
}

TEST_F(ViciiMem, CatchUpOverTheLineEndAndTheFetchRunsThemInClockOrder)
{
    // a Z80 instruction can run from before the line end of line 98 past the
    // matrix fetch of the bad line 99 before it touches a chip
    struct Case {
        const char *name;
        int offset;
    } cases[] = {{"a read", 0}, {"a write", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        screen_on();
        spend_until(clock_at(1, 98, 62));
        uint32_t access = clock_at(1, 99, 12);
        maincpu_clk = access + static_cast<uint32_t>(c.offset);
        vicii_run_pending_alarms(c.offset);
        EXPECT_EQ(vicii.raster.current_line, 99u);
        EXPECT_EQ(vicii.memory_fetch_done, 2) << "the bad line of line 99";
        EXPECT_EQ(maincpu_clk, access + static_cast<uint32_t>(c.offset) + 43);
        EXPECT_EQ(vicii.vbuf[0], 240) << "row 6";
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiMem, ColourRamOffsetWrapsAtTheEnd)
{
    start();
    screen_on();
    // From 1000 the columns 0 to 23 read offsets 1000 to 1023, and column 24 wraps to 0 as the
    // counter has ten bits. The last column, 39, reads offset 15.
    vicii.mem_counter = 1000;
    vicii_fetch_matrix(0, 40, 0);
    for (int col = 24; col < 40; col++) {
        EXPECT_EQ(vicii.cbuf[col], c128mem_colorram[col - 24] & 15) << "column " << col;
        EXPECT_EQ(vicii.vbuf[col], c128mem_ram[0x0400 + col - 24]) << "column " << col;
    }
    EXPECT_EQ(vicii.last_vbuf_byte, c128mem_ram[0x0400 + 15]);
}

struct PointerCase {
    const char *name;
    int bank;
    uint8_t d018;
    uint16_t mask;
    uint16_t value;
    long screen; // offset into RAM, or -(ROM offset + 1)
    long chars;
};

TEST_F(ViciiMem, MemoryPointersFollowBankD018AndTheRomWindow)
{
    // An address is read from character ROM when address & mask equals value. $D000 & $3000 is
    // $1000, so the second case reads ROM, while its matrix at $C400 gives 0 and stays in RAM.
    // Mask $7000 also tests bit 14, which is clear in banks 0 and 2.
    const PointerCase cases[] = {
        {"bank 3, no window", 3, 0x14, 0xffff, 0xffff, 0xc400, 0xd000},
        {"bank 3, C128 window at $D000", 3, 0x14, 0x3000, 0x1000, 0xc400, -(0x000 + 1)},
        {"bank 0, C64 window: characters at $1800", 0, 0x16, 0x7000, 0x1000, 0x0400, -(0x800 + 1)},
        {"bank 2, matrix in the window at $9C00", 2, 0x70, 0x7000, 0x1000, -(0xc00 + 1), 0x8000},
    };
    for (const PointerCase &k : cases) {
        SCOPED_TRACE(k.name);
        start();
        vicii_set_char_rom_window(k.mask, k.value);
        vicii_set_video_bank(k.bank);
        vicii_store(0xd018, k.d018);
        uint8_t *screen = k.screen >= 0 ? c128mem_ram + k.screen : c128mem_vicii_chargen + (-k.screen - 1);
        uint8_t *chars = k.chars >= 0 ? c128mem_ram + k.chars : c128mem_vicii_chargen + (-k.chars - 1);
        EXPECT_EQ(vicii.screen_ptr, screen);
        EXPECT_EQ(vicii.chargen_ptr, chars);
        EXPECT_EQ(vicii.vbank_phi1, k.bank * 0x4000);
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiMem, UltimaxReadsRomhAtTheTopOfEachBank)
{
    // $3000-$3FFF of the bank read the upper 4 KB of ROMH bank 1 (the
    // CPU's $F000-$FFFF), below it the RAM
    static uint8_t romh[2 * 0x2000];
    const uint8_t *upper = romh + 0x2000 + 0x1000;
    struct {
        const char *what;
        int bank;
        uint8_t d018;
        const uint8_t *screen, *chars, *bitmap_high;
    } cases[] = {
        {"matrix $3C00, characters $3000", 0, 0xfc, upper + 0xc00, upper, upper},
        {"bank 2: matrix $BC00, characters $B000", 2, 0xfc, upper + 0xc00, upper, upper},
        {"matrix $0400, characters $2000", 0, 0x18, c128mem_ram + 0x0400, c128mem_ram + 0x2000, upper},
        {"matrix $7400, characters $5000", 1, 0xd4, upper + 0x400, c128mem_ram + 0x5000, c128mem_ram + 0x5000},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        start();
        cartridge_ultimax_state = {1, 1, 1, romh, 2};
        vicii_set_video_bank(k.bank);
        vicii_store(0xd018, k.d018);
        EXPECT_EQ(vicii.screen_ptr, k.screen);
        EXPECT_EQ(vicii.chargen_ptr, k.chars);
        EXPECT_EQ(vicii.bitmap_high_ptr, k.bitmap_high);
        cartridge_ultimax_state = {0, 0, 0, nullptr, 0};
        TearDown();
        SetUp();
    }
}

struct BusCase {
    uint32_t line;
    uint32_t cycle;
    uint16_t ram; // address in bank 0 the value comes from
};

TEST_F(ViciiMem, PhaseOneBusValueByCycle)
{
    start();
    vicii_store(0xd018, 0x14);
    for (int i = 0; i < 0x4000; i++) {
        // Inside a page the values step by 7 and are all different. The page number is added
        // because i * 7 alone repeats every 256 bytes, and $07FF would then read like $3FFF.
        c128mem_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    const BusCase cases[] = {
        {0, 10, 0x3fff},          // refresh: $3F00 + 255
        {0, 11, 0x3ffe},
        {1, 10, 0x3f00 + 250},
        {20, 0, 0x07fb},          // sprite pointer 3
        {20, 1, 0x3fff},
        {20, 8, 0x07ff},          // sprite pointer 7
        {20, 20, 0x3fff},         // idle state: the idle byte
        {20, 57, 0x07f8},         // sprite pointer 0
        {20, 61, 0x07fa},         // sprite pointer 2
    };
    for (const BusCase &k : cases) {
        spend_until(clock_at(1, k.line, k.cycle));
        EXPECT_EQ(vicii_phi1_bus_value(), c128mem_ram[k.ram]) << "line " << k.line << " cycle " << k.cycle;
    }
    vicii_test_set_bus_value(0x5c);
    EXPECT_EQ(vicii_phi1_bus_value(), 0x5c) << "the machine tests' seam";
    // $FF switches the set value off again. The clock has not moved since the last case, so sprite
    // pointer 2 at $07FA is back.
    vicii_test_set_bus_value(0xff);
    EXPECT_EQ(vicii_phi1_bus_value(), c128mem_ram[0x07fa]);
}

TEST_F(ViciiMem, NtscExtraCyclesFloatHigh)
{
    start(NTSC);
    spend_until(clock_at(1, 20, 63));
    EXPECT_EQ(vicii_phi1_bus_value(), 0x40);
}

TEST_F(ViciiMem, FetchAlarmSkipsLinesThatCannotBeBadLines)
{
    start();
    screen_on();
    spend_until(12);
    EXPECT_EQ(vicii.fetch_clk, clock_at(0, 48, 11)) << "from line 0 straight to the first DMA line";
    // the fetch of a line that is not a bad line may wait for the line's
    // end: an access brings the chip up to the clock
    spend_until(clock_at(0, 246, 12));
    vicii_run_pending_alarms(0);
    EXPECT_EQ(vicii.fetch_clk, clock_at(0, 247, 11));
    spend_until(clock_at(0, 247, 12));
    vicii_run_pending_alarms(0);
    EXPECT_EQ(vicii.fetch_clk, clock_at(1, 48, 11)) << "from the last DMA line to the next frame's first";
}

} // namespace
} // namespace vicii_test
