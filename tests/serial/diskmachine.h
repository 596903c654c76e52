/*
 * The whole machine over the test ROM set with the disk layers started on
 * it: the serial device table, disk images, the virtual drive, the
 * host-directory drive and the attach layer. Header-only: the ROM folder is
 * the test target's.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/interrupt.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/support/testmachine.h"

namespace serialtest {

// fsdevice_settings: the host-directory drive's settings are registered
// too. Call it under ASSERT_NO_FATAL_FAILURE.
inline void start_machine_with_disks(bool fsdevice_settings)
{
    test::WholeMachine::register_all();
    ASSERT_EQ(attach_resources_init(), 0);
    if (fsdevice_settings) {
        ASSERT_EQ(fsdevice_resources_init(), 0);
    }
    main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
    test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    serial_device_table_init();
    diskimage_init();
    vdrive_init();
    fsdevice_init();
    attach_init();
}

} // namespace serialtest
