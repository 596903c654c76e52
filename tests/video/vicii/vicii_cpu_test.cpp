// The VIC-IIe with the real 8502 loop: a raster interrupt program, the
// 2 MHz mode that doubles the instructions per frame, and the cycles that
// bad lines take from a counting loop.

#include "tests/video/vicii/vicii_fixture.h"

#include <vector>

namespace vicii_test {
namespace {

class ViciiCpu : public ViciiChip {
protected:
    void load(uint16_t address, const std::vector<uint8_t> &code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            c128mem_ram[address + i] = code[i];
        }
    }

    int counter(void) const { return c128mem_ram[0xfb] | (c128mem_ram[0xfc] << 8); }
};

// Sets the IRQ vector to $C100 and compare line 100, acknowledges what is
// pending, enables the raster interrupt and waits; the handler notes $D012
// and acknowledges.
const std::vector<uint8_t> RASTER_IRQ_MAIN = {
    0x78,             // C000 SEI
    0xa9, 0x00,       // C001 LDA #$00
    0x8d, 0xfe, 0xff, // C003 STA $FFFE
    0xa9, 0xc1,       // C006 LDA #$C1
    0x8d, 0xff, 0xff, // C008 STA $FFFF
    0xa9, 0x64,       // C00B LDA #100
    0x8d, 0x12, 0xd0, // C00D STA $D012
    0xa9, 0x0b,       // C010 LDA #$0B
    0x8d, 0x11, 0xd0, // C012 STA $D011
    0xa9, 0x0f,       // C015 LDA #$0F
    0x8d, 0x19, 0xd0, // C017 STA $D019: the line-0 flag of the reset
    0xa9, 0x01,       // C01A LDA #$01
    0x8d, 0x1a, 0xd0, // C01C STA $D01A
    0x58,             // C01F CLI
    0x4c, 0x20, 0xc0, // C020 JMP $C020
};
const std::vector<uint8_t> RASTER_IRQ_HANDLER = {
    0xad, 0x12, 0xd0, // C100 LDA $D012
    0xa6, 0xfb,       // C103 LDX $FB
    0x9d, 0x00, 0xc2, // C105 STA $C200,X
    0xe6, 0xfb,       // C108 INC $FB
    0xa9, 0x01,       // C10A LDA #$01
    0x8d, 0x19, 0xd0, // C10C STA $D019
    0x40,             // C10F RTI
};

TEST_F(ViciiCpu, RasterInterruptProgramRunsOncePerFrameAtItsLine)
{
    start();
    load(0xc000, RASTER_IRQ_MAIN);
    load(0xc100, RASTER_IRQ_HANDLER);
    maincpu_regs.pc = 0xc000;
    cpu_run_until(clock_at(0, 200, 0));
    EXPECT_EQ(c128mem_ram[0xfb], 1);
    cpu_run_until(clock_at(3, 200, 0));
    EXPECT_EQ(c128mem_ram[0xfb], 4) << "one interrupt per frame";
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(c128mem_ram[0xc200 + i], 100) << "interrupt " << i;
    }
    EXPECT_EQ(vicii.irq_status & 0x81, 0) << "acknowledged";
}

// Counts in $FB/$FC as fast as it can: 8 cycles a count.
const std::vector<uint8_t> COUNT = {
    0xe6, 0xfb,       // C000 INC $FB
    0xd0, 0xfc,       // C002 BNE $C000
    0xe6, 0xfc,       // C004 INC $FC
    0x4c, 0x00, 0xc0, // C006 JMP $C000
};

struct CountCase {
    const char *name;
    uint8_t d011;
    uint8_t d030;
    int low;
    int high;
};

TEST_F(ViciiCpu, CountsPerFrameFollowBadLinesAndTwoMegahertzMode)
{
    const CountCase cases[] = {
        {"1 MHz, screen off", 0x0b, 0x00, 2440, 2460},          // 19656 / 8
        {"1 MHz, screen on", 0x1b, 0x00, 2305, 2325},           // (19656 - 1075) / 8
        {"2 MHz, screen off", 0x0b, 0x01, 4890, 4925},          // twice as many
        {"2 MHz, screen on", 0x1b, 0x01, 4625, 4660},           // the stolen cycles are not doubled
    };
    for (const CountCase &k : cases) {
        SCOPED_TRACE(k.name);
        start();
        vicii_store(0xd011, k.d011);
        vicii_store(0xd030, k.d030);
        load(0xc000, COUNT);
        maincpu_regs.pc = 0xc000;
        cpu_run_until(clock_at(1, 0, 0));
        int from = counter();
        cpu_run_until(clock_at(2, 0, 0));
        int counted = (counter() - from) & 0xffff;
        EXPECT_GE(counted, k.low);
        EXPECT_LE(counted, k.high);
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace vicii_test
