// The VIC-IIe inside the machine: the machine's init creates it over the
// project's test ROMs, its three alarms replace the old frame alarm, and
// its frame end runs frame pacing, whose per-frame hook rebases the main
// clock by whole frames without moving the raster position.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "machine/c128.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"

namespace {

class ViciiMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        // the ROMs of the test set, the palettes of the source tree
        std::string source = __FILE__;
        source.resize(source.rfind("tests/video/vicii/"));
        std::string path = std::string(NUBO_TEST_ROMS_DIR) + ":" + source + "data/C128";
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(path.c_str());
    }

    void TearDown() override { test::WholeMachine::shut_down(); }

    static int pending_named(const char *name)
    {
        int n = 0;
        for (uint32_t i = 0; i < main_alarm_context->pending_count; i++) {
            if (strcmp(main_alarm_context->pending[i].alarm->name, name) == 0) {
                n++;
            }
        }
        return n;
    }
};

TEST_F(ViciiMachine, MachineRunsTheChipsThreeAlarmsAndNoOtherFrameAlarm)
{
    maincpu_clk = 6;
    machine_c128_reset();
    EXPECT_EQ(pending_named("VicIIRasterDraw"), 1);
    EXPECT_EQ(pending_named("VicIIRasterFetch"), 1);
    EXPECT_EQ(pending_named("VicIIRasterIrq"), 1);
    EXPECT_EQ(pending_named("Raster"), 0);
    EXPECT_EQ(vicii_clock_stretch, 2u);
}

TEST_F(ViciiMachine, FrameEndRebasesTheClockByWholeFrames)
{
    const uint32_t frame = 19656;
    // the reset comes a few cycles after a frame boundary near the guard's limit
    const uint32_t start = 0xfff00000u - 0xfff00000u % frame + 6;
    maincpu_clk = start;
    machine_c128_reset();
    maincpu_clk = start - 6 + frame;
    alarm_context_run_due(main_alarm_context, &maincpu_clk);
    uint32_t amount = start - 6 + frame - maincpu_clk;
    EXPECT_GT(amount, 0u) << "the frame's end asks the clock guard";
    EXPECT_EQ(amount % frame, 0u);
    EXPECT_EQ(vicii.raster.current_line, 0u);
    EXPECT_EQ(vicii.draw_clk, maincpu_clk + 63) << "the next line ends one line on, in the rebased clock";
    maincpu_clk = 0;
}

} // namespace
