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
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"

namespace test {

struct WholeMachine {
    // Registers and sets the factory values; the caller's ASSERTs see a failure.
    static void register_all(void)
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
        // the keyboard buffer the init armed types nothing into the next machine
        kbdbuf_shutdown();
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
