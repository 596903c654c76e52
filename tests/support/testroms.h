/*
 * A machine over the project's own test ROM set, for tests that boot it:
 * the settings the ROM loader needs, "Directory" pointed at the built ROM
 * folder, the main CPU's interrupt status and alarms, the MMU, and a JAM
 * question that notes the first JAM instead of asking. Header-only: the
 * ROM folder comes from each test target's NUBO_TEST_ROMS_DIR.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "machine/c128rom.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

namespace test {

class TestRomMachine : public ::testing::Test {
protected:
    static inline int jam_asked;
    static inline uint16_t jam_pc; // of the first JAM

    static int catch_jam(const char *format, ...)
    {
        (void)format;
        if (jam_asked++ == 0) {
            jam_pc = static_cast<uint16_t>(maincpu_regs.pc);
        }
        return JAM_NONE;
    }

    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        sysfile_init("C128");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(mmu_resources_register(), 0);
        ASSERT_EQ(c128rom_resources_register(), 0);
        ASSERT_EQ(functionrom_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_string("Directory", NUBO_TEST_ROMS_DIR), 0);

        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        mmu_init(); // as the machine's init: the version register
        jam_asked = 0;
        jam_pc = 0;
        maincpu_set_jam_query(catch_jam);
    }

    void TearDown() override
    {
        maincpu_set_jam_query(nullptr);
        c128rom_reset_loaded_flag();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        functionrom_resources_shutdown();
        c128rom_resources_shutdown();
        sysfile_resources_shutdown();
        resources_shutdown();
        sysfile_shutdown();
        log_close_all();
    }

    // The machine reset as the first pass serves it, then passes until the
    // first JAM (or the bound).
    void boot(uint32_t max_passes = 200000)
    {
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        for (uint32_t done = 0; done < max_passes && jam_asked == 0; done += 1000) {
            maincpu_run_passes(1000);
        }
    }
};

} // namespace test
