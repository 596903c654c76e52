/*
 * Placeholders of the C128 machine until the memory map and the machine
 * layer exist: the start-up spine calls these at fixed points, and each does
 * the least that keeps start-up, the 8502 and shutdown honest.
 *
 * --- machine layer   settings, init with a frame alarm that paces the run
 * --- the memory map's hooks
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/signals.h"
#include "core/traps.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/functionrom.h"
#include "machine/cia2.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "machine/mouse.h"
#include "machine/ram.h"
#include "z80/z80.h"
#include "z80/z80mem.h"
#include "video/vicii.h"
#include "video/video.h"

// --- machine layer

static LogChannel c128_log = LOG_CHANNEL_NONE;

// No machine context record yet: each CIA keeps its own.
void machine_c128_setup_context(void)
{
    cia1_setup_context();
    cia2_setup_context();
}

// The machine's modules in their fixed order; the steps of modules that do
// not exist yet are left out.
int machine_resources_register(void)
{
    if (traps_resources_init() < 0 || machine_video_resources_register() < 0) {
        return -1;
    }
    // the machine's own settings: ROM files, "MachineType", "EmuID", keymaps
    if (c128rom_resources_register() < 0 || c128io_resources_register() < 0
        || kbd_keymap_resources_register() < 0) {
        return -1;
    }
    if (mouse_resources_register() < 0) {
        return -1;
    }
    if (mmu_resources_register() < 0 || z80mem_resources_register() < 0
        || functionrom_resources_register() < 0) {
        return -1;
    }
    return 0;
}

int machine_cmdline_options_register(void)
{
    if (traps_cmdline_options_init() < 0) {
        return -1;
    }
    if (c128rom_cmdline_options_register() < 0 || c128io_cmdline_options_register() < 0
        || kbd_keymap_cmdline_options_register() < 0) {
        return -1;
    }
    if (mouse_cmdline_options_register() < 0) {
        return -1;
    }
    if (mmu_cmdline_options_register() < 0 || functionrom_cmdline_options_register() < 0
        || z80mem_cmdline_options_register() < 0) {
        return -1;
    }
    return 0;
}

void machine_resources_free(void)
{
    c128rom_resources_shutdown();
    kbd_keymap_resources_shutdown();
    functionrom_resources_shutdown();
}

// Until the video chip ends the frames and frame pacing exists, an alarm
// once per PAL frame keeps the machine near real time, asks the clock guard
// and ends the program when SIGINT or SIGTERM asked for it.
static constexpr uint32_t PLACEHOLDER_CYCLES_PER_FRAME = 19656;
static constexpr uint32_t PLACEHOLDER_CYCLES_PER_SECOND = 985248;
static constexpr int64_t FRAME_NS
    = int64_t(PLACEHOLDER_CYCLES_PER_FRAME) * 1000000000 / PLACEHOLDER_CYCLES_PER_SECOND;
// Further behind than this the pacing starts afresh instead of hurrying.
static constexpr int64_t FRAME_RESYNC_NS = 100 * 1000 * 1000;

static Alarm *frame_alarm;
static int64_t frame_deadline_ns;

static int64_t monotonic_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

static void frame_pace(void)
{
    int64_t now = monotonic_ns();
    frame_deadline_ns += FRAME_NS;
    if (frame_deadline_ns < now - FRAME_RESYNC_NS || frame_deadline_ns > now + FRAME_RESYNC_NS) {
        frame_deadline_ns = now;
        return;
    }
    if (frame_deadline_ns <= now) {
        return; // behind: never sleep
    }
    struct timespec until;
    until.tv_sec = static_cast<time_t>(frame_deadline_ns / 1000000000);
    until.tv_nsec = static_cast<long>(frame_deadline_ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        if (signals_exit_requested()) {
            break;
        }
    }
}

static void frame_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    alarm_set(frame_alarm, maincpu_clk - offset + PLACEHOLDER_CYCLES_PER_FRAME);
    kbdbuf_flush(); // the user interface's once-a-frame call, before the wait
    frame_pace();
    if (signals_exit_requested()) {
        exit(0);
    }
    clock_guard_prevent_overflow(main_clock_guard);
}

int machine_c128_init(void)
{
    c128_log = log_open("C128");
    // ROM loading (c128mem_load, which fails without the system files)
    // takes this place once the program's data folder holds a ROM set; until
    // then the machine starts with empty ROMs.
    c128mem_initialize_memory();
    if (z80mem_init() < 0) {
        return -1;
    }
    traps_init();
    cia2_rsuser_init();
    if (main_alarm_context && !frame_alarm) {
        frame_alarm = alarm_new(main_alarm_context, "Frame", frame_alarm_handler, nullptr);
        frame_deadline_ns = monotonic_ns();
        alarm_set(frame_alarm, maincpu_clk + PLACEHOLDER_CYCLES_PER_FRAME);
    }
    if (main_alarm_context) {
        cia1_init();
        cia2_init();
    }
    restore_key_init();
    kbdbuf_init(0x034a, 0x00d0, 10, PLACEHOLDER_CYCLES_PER_SECOND);
    fastserial_init();
    mmu_init();
    return 0;
}

// The CPU reset puts the clock back to 6; the frame goes on from there.
void machine_c128_reset(void)
{
    if (frame_alarm) {
        alarm_set(frame_alarm, maincpu_clk + PLACEHOLDER_CYCLES_PER_FRAME);
    }
    if (cia1_get_context() && cia1_get_context()->ta_alarm) {
        cia_reset(cia1_get_context()); // then CIA2's, as on the board's reset line
    }
    if (cia2_get_context() && cia2_get_context()->ta_alarm) {
        cia_reset(cia2_get_context());
    }
    z80mem_initialize();
    z80_reset();
}

void machine_c128_powerup(void) {}

// The alarm context frees the frame alarm with itself.
void machine_c128_shutdown(void)
{
    cia1_shutdown();
    cia2_shutdown();
    frame_alarm = nullptr;
}

int machine_autodetect_psid(const char *name)
{
    (void)name;
    return -1;
}

// The render modes: the VDC's double size, 2x2 without PAL emulation, then
// 1x1 and 2x2.
void machine_video_init(void)
{
    video_render_register_1x2();
    video_render_register_2x2_plain();
    video_render_register_1x1_2x2();
}

int machine_video_resources_register(void)
{
    if (video_color_resources_init() < 0 || video_platform_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// The serial bus is not there yet to be told.
void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    (void)enable;
}

// --- the machine's hooks of the memory map: the VIC-IIe has no alarms yet
// to catch up with.

void machine_handle_pending_alarms(int cycles) { (void)cycles; }
void machine_update_memory_ptrs(void) { vicii_refresh_memory_pointers(); }
