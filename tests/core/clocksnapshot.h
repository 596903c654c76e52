/*
 * The event tests' machine snapshot: only the main clock (module "TESTCLK")
 * and the event module, so a recording's start and end can be written and
 * read back without a machine behind them.
 */
#pragma once

#include <cstdint>

#include "core/event.h"
#include "core/snapshot.h"
#include "machine/maincpu.h"

namespace eventtest {

// 0 when the file holds the clock and the event module, -1 otherwise.
inline int write_clock_snapshot(const char *name, int event_mode)
{
    Snapshot *s = snapshot_create(name, 0, 0, "C128");
    if (!s) {
        return -1;
    }
    SnapshotModule *m = snapshot_module_create(s, "TESTCLK", 0, 0);
    if (!m || snapshot_module_write_dword(m, maincpu_clk) < 0 || snapshot_module_close(m) < 0
        || event_snapshot_write_module(s, event_mode) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

// Sets the main clock from the file and reads its event module: that
// module's result, -1 when the file or its clock does not read.
inline int read_clock_snapshot(const char *name, int event_mode)
{
    uint8_t major, minor;
    Snapshot *s = snapshot_open(name, &major, &minor, "C128");
    if (!s) {
        return -1;
    }
    SnapshotModule *m = snapshot_module_open(s, "TESTCLK", &major, &minor);
    uint32_t clk = 0;
    int result = (m && snapshot_module_read_dword(m, &clk) == 0) ? 0 : -1;
    if (m) {
        snapshot_module_close(m);
    }
    if (result == 0) {
        maincpu_clk = clk;
        result = event_snapshot_read_module(s, event_mode);
    }
    snapshot_close(s);
    return result;
}

} // namespace eventtest
