/*
 * Machine-wide services of the spine: machine init, the shutdown order, the
 * reset request, the JAM question and the main CPU's alarms and clock guard.
 */
#include "core/machine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arch/platform.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/romset.h"
#include "core/signals.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "core/zfile.h"
#include "drive/drive.h"
#include "expansion/printer.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "monitor/monitor.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/tape.h"
#include "sound/sound.h"
#include "ui/conwin.h"
#include "ui/hostjoy.h"
#include "ui/mainwin.h"
#include "ui/ui.h"
#include "video/gfxoutput.h"

AlarmContext *main_alarm_context;
ClockOverflowGuard *main_clock_guard;

// The main clock is rebased before it gets near the 32-bit wrap.
static constexpr uint32_t MAIN_CLOCK_GUARD_LIMIT = 0xfff00000;

// --- init and shutdown

int machine_init(void)
{
    machine_video_init();
    fsdevice_init();
    attach_init();
    return machine_c128_init();
}

// Runs from the exit handler at every process end, also after a start-up
// that failed early: every step accepts a module that was never initialised.
void machine_shutdown(void)
{
    attach_detach_all_at_shutdown();
    machine_c128_shutdown();
    autostart_shutdown();
    hostjoy_shutdown();
    sound_close();
    printer_shutdown();
    gfxoutput_shutdown();
    fliplist_free_current_name();
    attach_shutdown();
    fsdevice_shutdown();
    tape_shutdown();
    traps_shutdown();
    kbdbuf_shutdown();
    kbd_shutdown();
    mon_shutdown();
    conwin_close_all();
    // the registry goes here; the modules free their setting values below
    cmdline_shutdown();
    resources_shutdown();
    drive_shutdown();
    machine_main_alarms_shutdown();
    sysfile_shutdown();
    log_close_all();
    event_shutdown();
    netplay_shutdown();
    fsdevice_resources_shutdown();
    machine_resources_free();
    sysfile_resources_shutdown();
    zfile_shutdown();
    mainwin_resources_shutdown();
    log_resources_shutdown();
    fliplist_shutdown();
    romset_resources_shutdown();
    platform_shutdown();
}

// --- reset

void machine_trigger_reset(unsigned int mode)
{
    if (event_playback_active()) {
        return;
    }
    uint32_t payload = mode;
    if (netplay_is_connected()) {
        // takes effect when the event comes back from the peer
        netplay_record_event(EV_MACHINE_RESET, &payload, sizeof payload);
        return;
    }
    event_record(EV_MACHINE_RESET, &payload, sizeof payload);
    machine_do_reset(mode);
}

void machine_do_reset(unsigned int mode)
{
    switch (mode) {
    case MACHINE_RESET_HARD:
        c128mem_powerup();
        machine_c128_powerup();
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        break;
    case MACHINE_RESET_SOFT:
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        break;
    default:
        break;
    }
}

void machine_reset_event_playback(int event_type, const void *data)
{
    (void)event_type;
    if (!data) {
        return;
    }
    uint32_t mode;
    memcpy(&mode, data, sizeof mode); // the payload need not be aligned
    machine_do_reset(mode);
}

void machine_after_cpu_reset(void)
{
    log_message(LOG_CHANNEL_DEFAULT, "Main CPU: RESET.");
    machine_c128_reset();
    autostart_reset();
    c128mem_initialize_memory();
    event_reset_hook();
    vsync_suspend_speed_eval();
}

// --- JAM

int machine_jam_query(const char *format, ...)
{
    // A program that jams at once after every reset never ends a frame, where
    // the exit request is served: serve it before asking.
    if (signals_exit_requested()) {
        exit(0);
    }
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    int answer = ui_ask_jam_action(text);
    mem_free(text);
    switch (answer) {
    case 0:
        return JAM_RESET;
    case 1:
        return JAM_HARD_RESET;
    case 2:
        return JAM_MONITOR;
    default:
        return JAM_NONE;
    }
}

// --- main alarms and clock guard

void machine_main_alarms_init(void)
{
    main_alarm_context = alarm_context_new("MainCPU");
    main_clock_guard = clock_guard_new(&maincpu_clk, MAIN_CLOCK_GUARD_LIMIT);
    clock_guard_add_callback(main_clock_guard, machine_main_clock_overflow, nullptr);
}

void machine_main_clock_overflow(unsigned int amount, void *data)
{
    (void)data;
    alarm_context_time_warp(main_alarm_context, amount, -1);
    interrupt_clock_warp(main_interrupt_status, amount, -1);
}

void machine_main_alarms_shutdown(void)
{
    if (main_alarm_context) {
        alarm_context_destroy(main_alarm_context);
        main_alarm_context = nullptr;
    }
    if (main_clock_guard) {
        clock_guard_destroy(main_clock_guard);
        main_clock_guard = nullptr;
    }
    mem_free(maincpu_monitor_interface);
    maincpu_monitor_interface = nullptr;
    maincpu_int_status_free();
}
