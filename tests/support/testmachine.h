/*
 * The whole machine inside a test process: its contexts, alarms and
 * interrupt status, every machine setting and option registered with their
 * factory values, and, on request, the machine's init over a ROM folder.
 * Header-only, so each test target may pass its own folders.
 */
#pragma once

#include <gtest/gtest.h>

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

namespace test {

struct WholeMachine {
    // "IEEE488" asks for the REU's setting, which comes with the expansions.
    static inline int reu_setting;
    static int set_reu(int value, void *param)
    {
        (void)param;
        reu_setting = value;
        return 0;
    }

    // Registers and sets the factory values; the caller's ASSERTs see a failure.
    static void register_all(void)
    {
        static const ResourceIntDecl reu_resources[] = {
            {"REU", 0, RES_EVENT_NONE, 0, &reu_setting, set_reu, nullptr},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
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
        // tests run without a sound card: samples go nowhere
        ASSERT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
    }

    // The machine's init over the system-file path, without the reset the
    // first CPU pass would serve.
    static void init(const char *directory)
    {
        ASSERT_EQ(resources_set_string("Directory", directory), 0);
        ASSERT_EQ(machine_c128_init(), 0);
        main_interrupt_status->pending &= ~static_cast<uint32_t>(IK_RESET);
    }

    static void shut_down(void)
    {
        machine_c128_shutdown();
        traps_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        machine_resources_free();
        sysfile_resources_shutdown();
        sysfile_shutdown();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        c128rom_reset_loaded_flag();
        machine_c128_reset_state();
        log_close_all();
    }
};

} // namespace test
