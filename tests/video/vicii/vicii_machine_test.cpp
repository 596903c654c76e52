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
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"

namespace {

int reu_setting;
int set_reu(int value, void *param)
{
    (void)param;
    reu_setting = value;
    return 0;
}
const ResourceIntDecl reu_resources[] = {
    {"REU", 0, RES_EVENT_NONE, 0, &reu_setting, set_reu, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

class ViciiMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        c128rom_reset_loaded_flag();
        machine_c128_reset_state();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        sysfile_init("C128");
        ASSERT_EQ(sysfile_resources_init(), 0);
        machine_c128_setup_context();
        machine_main_alarms_init();
        maincpu_int_status_create();
        maincpu_int_status_init();
        ASSERT_EQ(resources_register_int(reu_resources), 0);
        ASSERT_EQ(machine_resources_register(), 0);
        ASSERT_EQ(machine_cmdline_options_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // the ROMs of the test set, the palettes of the source tree
        std::string source = __FILE__;
        source.resize(source.rfind("tests/video/vicii/"));
        std::string path = std::string(NUBO_TEST_ROMS_DIR) + ":" + source + "data/C128";
        ASSERT_EQ(resources_set_string("Directory", path.c_str()), 0);
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        ASSERT_EQ(machine_c128_init(), 0);
        main_interrupt_status->pending &= ~static_cast<uint32_t>(IK_RESET);
    }

    void TearDown() override
    {
        machine_c128_shutdown();
        traps_shutdown();
        cmdline_shutdown();
        sysfile_resources_shutdown();
        resources_shutdown();
        sysfile_shutdown();
        machine_resources_free();
        machine_main_alarms_shutdown();
        c128rom_reset_loaded_flag();
        machine_c128_reset_state();
        log_close_all();
    }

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
