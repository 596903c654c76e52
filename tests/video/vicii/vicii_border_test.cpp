// VIC-IIe picture timing: border and background splits at the pixel of
// the write cycle, the side border opened by a $D016 write in cycle 56,
// and effect programs on the real 8502: the top and bottom border opened
// by switching to 24 rows at the right line, and FLD.

#include "tests/video/vicii/vicii_fixture.h"

#include <vector>

namespace vicii_test {
namespace {

constexpr uint8_t BORDER = 14;
constexpr uint8_t BACKGROUND = 6;
constexpr uint8_t SPLIT = 2;

class ViciiPicture : public ViciiChip {
protected:
    // Text mode, 25 rows, 40 columns, an empty screen in RAM.
    void picture_on()
    {
        vicii_set_char_rom_window(0xffff, 0xffff);
        vicii_store(0xd011, 0x1b);
        vicii_store(0xd016, 0x08);
        vicii_store(0xd018, 0x14); // matrix $0400, characters $1000
        vicii_store(0xd020, BORDER);
        vicii_store(0xd021, BACKGROUND);
    }

    // Through the end of line of frame 1.
    void draw_through(unsigned int line) { spend_until(clock_at(1, line + 1, 1)); }

    // The first line from 40 on whose first window pixel shows the
    // character.
    static int first_text_line(void)
    {
        for (unsigned int line = 40; line < 120; line++) {
            if (pixel(line, 32) == 1) {
                return static_cast<int>(line);
            }
        }
        return -1;
    }

    void load_program(const std::vector<uint8_t> &code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            c128mem_ram[0xc000 + i] = code[i];
        }
        maincpu_regs.pc = 0xc000;
    }
};

struct SplitCase {
    const char *name;
    uint16_t reg;
    uint32_t cycle;
    // expected colours: left border, window start, window end, right border,
    // and the next line's left border
    uint8_t left, window_left, window_right, right, next_left;
    int split_x; // where the window changes colour, -1: nowhere
};

TEST_F(ViciiPicture, ColourWritesSplitTheLineAtTheirPixel)
{
    const SplitCase cases[] = {
        {"border in cycle 10: at once", 0x20, 10, SPLIT, BACKGROUND, BACKGROUND, SPLIT, SPLIT, -1},
        {"border in cycle 20: from pixel 56", 0x20, 20, BORDER, BACKGROUND, BACKGROUND, SPLIT, SPLIT, -1},
        {"border in cycle 62: the next line", 0x20, 62, BORDER, BACKGROUND, BACKGROUND, BORDER, SPLIT, -1},
        {"background in cycle 30: from pixel 136", 0x21, 30, BORDER, BACKGROUND, SPLIT, BORDER, BORDER, 136},
        {"background in cycle 50: from pixel 296", 0x21, 50, BORDER, BACKGROUND, SPLIT, BORDER, BORDER, 296},
    };
    for (const SplitCase &k : cases) {
        SCOPED_TRACE(k.name);
        start();
        picture_on();
        store_at(clock_at(1, 100, k.cycle), k.reg, SPLIT);
        draw_through(101);
        EXPECT_EQ(pixel(100, 0), k.left);
        EXPECT_EQ(pixel(100, 31), k.left);
        EXPECT_EQ(pixel(100, 32), k.window_left);
        EXPECT_EQ(pixel(100, 351), k.window_right);
        EXPECT_EQ(pixel(100, 352), k.right);
        EXPECT_EQ(pixel(100, 383), k.right);
        EXPECT_EQ(pixel(101, 0), k.next_left);
        if (k.split_x >= 0) {
            EXPECT_EQ(first_change(100, 32, 352), k.split_x);
        } else {
            EXPECT_EQ(first_change(100, 32, 352), 352) << "one colour across the window";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiPicture, SameBackgroundColourQueuesNothing)
{
    start();
    picture_on();
    spend_until(clock_at(1, 100, 30));
    vicii_store(0xd021, BACKGROUND);
    EXPECT_EQ(vicii.raster.changes.background.count, 0u);
    EXPECT_EQ(vicii.raster.changes.have_on_this_line, 0);
}

struct SideBorderCase {
    uint32_t cycle;
    bool open;
};

TEST_F(ViciiPicture, ThirtyEightColumnsInCycle56OpenTheRightBorder)
{
    const SideBorderCase cases[] = {{56, true}, {57, false}, {55, false}};
    for (const SideBorderCase &k : cases) {
        SCOPED_TRACE(k.cycle);
        start();
        picture_on();
        store_at(clock_at(1, 100, k.cycle), 0x16, 0x00);
        store_at(clock_at(1, 102, 5), 0x16, 0x08);
        draw_through(103);
        uint8_t expected = k.open ? BACKGROUND : BORDER;
        for (int x : {352, 360, 383}) {
            EXPECT_EQ(pixel(100, x), expected) << "x " << x;
        }
        EXPECT_EQ(pixel(100, 31), BORDER) << "the left border of that line";
        EXPECT_EQ(pixel(103, 360), BORDER) << "40 columns again";
        TearDown();
        SetUp();
    }
}

// Waits for line 249, switches to 24 rows, waits for line 252 and goes
// back to 25 rows: the bottom border never starts.
const std::vector<uint8_t> OPEN_BORDERS = {
    0x78,             // C000 SEI
    0xa9, 0x1b,       // C001 LDA #$1B
    0x8d, 0x11, 0xd0, // C003 STA $D011
    0xad, 0x12, 0xd0, // C006 LDA $D012
    0xc9, 0xf9,       // C009 CMP #249
    0xd0, 0xf9,       // C00B BNE $C006
    0xa9, 0x13,       // C00D LDA #$13
    0x8d, 0x11, 0xd0, // C00F STA $D011
    0xad, 0x12, 0xd0, // C012 LDA $D012
    0xc9, 0xfc,       // C015 CMP #252
    0xd0, 0xf9,       // C017 BNE $C012
    0xa9, 0x1b,       // C019 LDA #$1B
    0x8d, 0x11, 0xd0, // C01B STA $D011
    0x4c, 0x06, 0xc0, // C01E JMP $C006
};

// The same without the switch.
const std::vector<uint8_t> CLOSED_BORDERS = {
    0x78, 0xa9, 0x1b, 0x8d, 0x11, 0xd0, // SEI, LDA #$1B, STA $D011
    0x4c, 0x06, 0xc0,                   // C006 JMP $C006
};

TEST_F(ViciiPicture, EffectProgramOpensTopAndBottomBorder)
{
    start();
    picture_on();
    load_program(CLOSED_BORDERS);
    cpu_run_until(clock_at(2, 30, 0));
    EXPECT_EQ(pixel(260, 100), BORDER) << "closed: the bottom border";
    EXPECT_EQ(pixel(20, 100), BORDER) << "closed: the top border";
    EXPECT_EQ(pixel(100, 100), BACKGROUND);

    load_program(OPEN_BORDERS);
    cpu_run_until(clock_at(4, 30, 0));
    EXPECT_EQ(pixel(260, 100), BACKGROUND) << "the bottom border is open";
    EXPECT_EQ(pixel(280, 200), BACKGROUND);
    EXPECT_EQ(pixel(20, 100), BACKGROUND) << "and the top border up to line 51";
    EXPECT_EQ(pixel(260, 10), BORDER) << "the side borders stay";
    EXPECT_EQ(pixel(260, 370), BORDER);
}

// Flexible line distance: from line 47 on, for 16 lines, YSCROLL is set
// to (line - 1) AND 7 each line, so that no line is a bad line; then back
// to YSCROLL 3. The first text row moves down to the next line with
// (line AND 7) = 3 after that.
const std::vector<uint8_t> FLD = {
    0x78,             // C000 SEI
    0xa9, 0x1b,       // C001 LDA #$1B
    0x8d, 0x11, 0xd0, // C003 STA $D011
    0xad, 0x12, 0xd0, // C006 LDA $D012
    0xc9, 0x2e,       // C009 CMP #46
    0xd0, 0xf9,       // C00B BNE $C006
    0xa2, 0x10,       // C00D LDX #16
    0xad, 0x12, 0xd0, // C00F LDA $D012
    0xcd, 0x12, 0xd0, // C012 CMP $D012
    0xf0, 0xfb,       // C015 BEQ $C012
    0xad, 0x12, 0xd0, // C017 LDA $D012
    0x18,             // C01A CLC
    0x69, 0x07,       // C01B ADC #7
    0x29, 0x07,       // C01D AND #7
    0x09, 0x18,       // C01F ORA #$18
    0x8d, 0x11, 0xd0, // C021 STA $D011
    0xca,             // C024 DEX
    0xd0, 0xe8,       // C025 BNE $C00F
    0xa9, 0x1b,       // C027 LDA #$1B
    0x8d, 0x11, 0xd0, // C029 STA $D011
    0x4c, 0x06, 0xc0, // C02C JMP $C006
};

TEST_F(ViciiPicture, FldMovesTheFirstTextRowDown)
{
    start();
    picture_on();
    c128mem_ram[0x0400] = 1;  // top left: character 1 in white
    c128mem_colorram[0] = 1;
    for (int row = 0; row < 8; row++) {
        c128mem_ram[0x1008 + row] = 0xff;
    }
    load_program(CLOSED_BORDERS);
    cpu_run_until(clock_at(2, 120, 0));
    EXPECT_EQ(first_text_line(), 51);
    EXPECT_EQ(pixel(58, 32), 1) << "eight lines of the character";
    EXPECT_EQ(pixel(59, 32), BACKGROUND);

    load_program(FLD);
    cpu_run_until(clock_at(4, 120, 0));
    EXPECT_EQ(first_text_line(), 67);
    EXPECT_EQ(pixel(51, 32), BACKGROUND) << "idle lines where the row was";
    EXPECT_EQ(pixel(74, 32), 1);
    EXPECT_EQ(pixel(75, 32), BACKGROUND);
}

} // namespace
} // namespace vicii_test
