/*
 * Helpers for the tests of the control ports: the interrupt status, the
 * main alarms and the joystick layer the port latches run on.
 */
#pragma once

#include "core/alarm.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

namespace test {

// The interrupt status, the main alarms and the joystick layer with every
// port cleared; 0, or -1 when the joystick layer did not start.
inline int start_ports(void)
{
    maincpu_int_status_create();
    maincpu_int_status_init();
    machine_main_alarms_init();
    if (joystick_init() != 0) {
        return -1;
    }
    joystick_clear_all();
    return 0;
}

inline void stop_ports(void)
{
    joystick_shutdown();
    machine_main_alarms_shutdown();
    maincpu_int_status_free();
}

// Runs the main alarms until none is pending: what was latched reaches the ports.
inline void run_pending_alarms(void)
{
    while (main_alarm_context->next_clk != 0xffffffffu) {
        maincpu_clk = main_alarm_context->next_clk;
        alarm_context_run_due(main_alarm_context, &maincpu_clk);
    }
}

// An integer setting; -99 when it cannot be read.
inline int int_setting(const char *name)
{
    int v = -99;
    resources_get_int(name, &v);
    return v;
}

} // namespace test
