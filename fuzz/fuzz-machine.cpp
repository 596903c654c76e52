/*
 * The machine for the fuzz targets, set up the way the machine tests do it
 * (tests/support/testmachine.h), without the test framework.
 */
#include "fuzz/fuzz-machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "drive/ieee/ieee488.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "serial/parallel.h"
#include "serial/serial.h"
#include "z80/z80.h"

#ifndef NUBO_TEST_IDLE_ROMS_DIR
#error "the machine targets need NUBO_TEST_IDLE_ROMS_DIR"
#endif

namespace fuzz {

static int registered;
static int started;
static std::string baseline;
static std::string baseline_with_roms;
// settings the SID module sets from a snapshot
static int baseline_sound;
static int baseline_engine;

static void check(int result, const char *what)
{
    if (result < 0) {
        fprintf(stderr, "fuzz set-up: %s failed\n", what);
        abort();
    }
}

static void set_defaults(void)
{
    check(resources_set_defaults(), "resources_set_defaults");
    // no sound card: samples go nowhere
    check(resources_set_string("SoundDeviceName", "dummy"), "SoundDeviceName");
}

void machine_register(void)
{
    setup_process();
    if (!registered) {
        log_close_all();
        c128rom_reset_loaded_flag();
        machine_c128_reset_state();
        check(resources_init("C128"), "resources_init");
        check(cmdline_init(), "cmdline_init");
        sysfile_init("C128");
        check(sysfile_resources_init(), "sysfile_resources_init");
        machine_c128_setup_context();
        machine_main_alarms_init();
        maincpu_int_status_create();
        maincpu_int_status_init();
        check(machine_resources_register(), "machine_resources_register");
        check(machine_cmdline_options_register(), "machine_cmdline_options_register");
        registered = 1;
    }
    set_defaults();
}

// The host timer of the frame pacing: time runs a frame per call, so no
// frame waits, and a Z80 that never gives the bus back is stopped after a
// few frames of a brief run (the passes of the 8502 are counted, the Z80's
// loop runs until the MMU selects the 8502 again). The 8502's passes are a
// fraction of a frame; an input's Z80 gets 2 frames (a whole one and the
// start of the next), the first start's hand-over from the Z80 to the 8502
// more.
static int brief_run;
static int frame_calls;
static int frame_limit = 2;
static uint32_t fake_ticks;

static int32_t fake_now(void)
{
    if (brief_run && ++frame_calls > frame_limit) {
        z80_return_to_8502();
    }
    fake_ticks += 20000; // wraps, as a host timer does
    return static_cast<int32_t>(fake_ticks);
}

static void no_sleep(int32_t ticks) { (void)ticks; }

static int no_jam_answer(const char *format, ...)
{
    (void)format;
    return JAM_RESET;
}

void machine_start(void)
{
    machine_register();
    if (started) {
        return;
    }
    // the set whose KERNAL idles after its self test, and a JAM that
    // never waits for an answer
    check(resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR ":" NUBO_DRIVE_TEST_ROMS_DIR ":$$"), "Directory");
    maincpu_set_jam_query(no_jam_answer);
    vsync_set_timer_hooks(fake_now, no_sleep, 1000000);
    // the program's start fills the device table before the machine's init
    serial_device_table_init();
    check(machine_c128_init(), "machine_c128_init");
    main_interrupt_status->pending &= ~static_cast<uint32_t>(IK_RESET);
    // settle the machine through its first reset before the baseline
    frame_limit = 16;
    machine_run_briefly();
    frame_limit = 2;
    baseline = folder() + "/../" + folder().substr(folder().rfind('/') + 1) + "-baseline.vsf";
    baseline_with_roms = baseline + "-roms";
    machine_rebase();
    atexit([] {
        remove(baseline.c_str());
        remove(baseline_with_roms.c_str());
    });
    started = 1;
}

void machine_rebase(void)
{
    check(machine_write_snapshot(baseline.c_str(), 0, 0, 0), "baseline snapshot");
    check(machine_write_snapshot(baseline_with_roms.c_str(), 1, 0, 0), "baseline snapshot with the ROMs");
    check(resources_get_int("Sound", &baseline_sound), "Sound");
    check(resources_get_int("SidEngine", &baseline_engine), "SidEngine");
}

void machine_restore(int roms)
{
    // the snapshot holds neither the IEEE-488 bus's lines nor the state of
    // its emulated devices: both back to the program's start
    int virtual_devices = 1;
    resources_get_int("VirtualDevices", &virtual_devices);
    ieee488_bus_init();
    ieee488_set_virtual_devices(virtual_devices);
    ieee488_parallel_reset();
    resources_set_int("Sound", baseline_sound);
    resources_set_int("SidEngine", baseline_engine);
    check(machine_read_snapshot((roms ? baseline_with_roms : baseline).c_str(), 0), "baseline snapshot read");
    main_interrupt_status->pending &= ~static_cast<uint32_t>(IK_RESET);
}

void machine_run_briefly(void)
{
    brief_run = 1;
    frame_calls = 0;
    maincpu_run_passes(64);
    brief_run = 0;
}

} // namespace fuzz
