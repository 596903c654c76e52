// The VIC-IIe's interrupt and collision registers on the whole machine,
// booted from the test ROM set, with programs of our own
// (rastercompare.s, collisions.s) that the test KERNAL starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/resources.h"
#include "machine/c128mem.h"
#include "tests/support/testmachine.h"
#include "tests/support/testprogram.h"

namespace {

constexpr uint32_t PAL_FRAME = 19656;

class ViciiProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }

    void TearDown() override { test::WholeMachine::shut_down(); }

    static uint8_t result(int n) { return c128mem_ram[0x3000 + n]; }
};

TEST_F(ViciiProgram, RasterCompareFiresOncePerLineAndLatchesWithTheEnableOff)
{
    ASSERT_TRUE(test::load_test_program("rastercompare"));
    test::run_from_reset(6 * PAL_FRAME, PAL_FRAME);
    struct Row {
        int at;
        uint8_t want;
        const char *what;
    };
    const Row rows[] = {
        {0, 0xf1, "a write of the current line fires"},
        {1, 0x70, "a second match by a write in the same line does not"},
        {2, 120, "both in line 120"},
        {3, 0x71, "a write match with the enable off latches bit 0"},
        {4, 0xf1, "the enable then asserts the IRQ"},
        {5, 1, "interrupts taken"},
        {6, 0xf1, "the line-start compare fires"},
        {7, 0x70, "a write match in the line that fired at its start does not"},
        {8, 140, "both in line 140"},
        {9, 0xf1, "the next line matched by a write fires"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(result(r.at), r.want) << "$" << std::hex << 0x3000 + r.at << ": " << r.what;
    }
}

} // namespace
