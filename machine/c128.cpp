/*
 * The machine layer: what makes the generic program a C128.
 *
 * --- contexts
 * --- settings and options     the fixed registration orders
 * --- init, reset, shutdown
 * --- frame                    the per-frame hook
 * --- timing
 * --- questions of generic code
 */
#include "machine/c128.h"

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "drive/drive.h"
#include "drive/ieee/ieee488.h"
#include "expansion/acia.h"
#include "expansion/cart/cartridge.h"
#include "expansion/digimax.h"
#include "expansion/georam.h"
#include "expansion/mmc64.h"
#include "expansion/printer.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "expansion/rs232drv.h"
#include "expansion/rsuser.h"
#include "expansion/tfe.h"
#include "expansion/tpi.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/functionrom.h"
#include "machine/kbdbuf.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "machine/mouse.h"
#include "monitor/monitor.h"
#include "serial/autostart.h"
#include "serial/datasette.h"
#include "serial/serial.h"
#include "serial/tape.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "ui/c128ui.h"
#include "video/screenshot.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "video/video.h"
#include "z80/z80.h"
#include "z80/z80mem.h"

// Static storage, so its pointers start as null. machine_c128_setup_context fills in the chips,
// and machine_c128_shutdown sets the pointers back to null once the chips are gone. Code that can
// run outside that span has to test them first, as machine_c128_reset does for the CIAs.
MachineContext machine_context;
// All zero until machine_change_timing first copies a table in, which the video standard's setter
// triggers. Whoever divides by these values must allow for zero, as machine_get_line_cycle does.
MachineTiming machine_timing;

// Stays LOG_CHANNEL_NONE until machine_c128_init opens it, although machine_change_timing can run
// earlier, while settings are being registered.
static LogChannel c128_log = LOG_CHANNEL_NONE;

// The values have to agree with each other: 63 cycles by 312 lines is 19656 cycles a frame, and
// 985248 / 19656 gives about 50.12 frames a second. Change one and the others must follow.
static const MachineTiming timing_pal = {63, 19656, 985248, 985248.0 / 19656.0, 312};
static const MachineTiming timing_ntsc = {65, 17095, 1022730, 1022730.0 / 17095.0, 263};

// --- KERNAL traps handed to the serial bus and tape code. The C128 rows patch
// the C128 KERNAL image, the C64 rows the C64-mode KERNAL copy.

#define C128_TRAP c128mem_kernal_trap_read, c128mem_kernal_trap_store
// Each macro stands for the last two fields of a row, the read and store pair that reaches one
// KERNAL image. A row with the wrong macro would apply its addresses to the other image.
#define C64_TRAP c64rom_trap_read, c64rom_trap_store

// No length goes to serial_init, so the row of nulls is what marks the end; new rows belong above
// it. Both KERNALs share the same handlers and differ only in addresses, bytes and access pair.
static const KernalTrap c128_serial_traps[] = {
    {"SerialListen", 0xe355, 0xe5ba, {0x20, 0x73, 0xe5}, serial_trap_attention, C128_TRAP},
    {"SerialSaListen", 0xe37c, 0xe5ba, {0x20, 0x73, 0xe5}, serial_trap_attention, C128_TRAP},
    {"SerialSendByte", 0xe38c, 0xe5ba, {0x20, 0x73, 0xe5}, serial_trap_send, C128_TRAP},
    {"SerialReceiveByte", 0xe43e, 0xe5ba, {0x20, 0x73, 0xe5}, serial_trap_receive, C128_TRAP},
    {"Serial ready", 0xe569, 0xe572, {0xad, 0x00, 0xdd}, serial_trap_ready, C128_TRAP},
    {"Serial ready", 0xe4f5, 0xe572, {0xad, 0x00, 0xdd}, serial_trap_ready, C128_TRAP},
    {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, serial_trap_attention, C64_TRAP},
    {"SerialSaListen", 0xed37, 0xedab, {0x20, 0x8e, 0xee}, serial_trap_attention, C64_TRAP},
    {"SerialSendByte", 0xed41, 0xedab, {0x20, 0x97, 0xee}, serial_trap_send, C64_TRAP},
    {"SerialReceiveByte", 0xee14, 0xedab, {0xa9, 0x00, 0x85}, serial_trap_receive, C64_TRAP},
    {"SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, serial_trap_ready, C64_TRAP},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// Reaches the tape code through c128_tape_params rather than by a call of its own, and also ends
// with a row of nulls.
static const KernalTrap c128_tape_traps[] = {
    {"TapeFindHeader", 0xe8d3, 0xe8d6, {0x20, 0xf2, 0xe9}, tape_find_header_trap, C128_TRAP},
    {"TapeReceive", 0xea60, 0xee57, {0x20, 0x9b, 0xee}, tape_receive_trap, C128_TRAP},
    {"TapeFindHeader", 0xf72f, 0xf732, {0x20, 0x41, 0xf8}, tape_find_header_trap, C64_TRAP},
    {"TapeReceive", 0xf8a1, 0xfc93, {0x20, 0xbd, 0xfc}, tape_receive_trap, C64_TRAP},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

#undef C128_TRAP
#undef C64_TRAP

// Filled by position, so the order must match the struct. The keyboard buffer addresses 0x034a and
// 0x00d0 are given again to kbdbuf_init and have to stay the same in both places. The pulse limits
// are three pairs that do not overlap: 288 to 432, 440 to 584 and 592 to 800.
static const TapeInitParams c128_tape_params = {
    0x00b2, // tape buffer pointer
    0x0090, // status byte
    0x0093, // verify flag
    0x0a09, 0, // set by the header trap
    0x00c1, // start address pointer
    0x00ae, // end address pointer
    0x034a, // keyboard buffer
    0x00d0, // keyboard buffer count
    c128_tape_traps,
    288, 432, 440, 584, 592, 800, // short, medium, long pulses in cycles
};

// --- contexts

void machine_c128_setup_context(void)
{
    cia1_setup_context();
    cia2_setup_context();
    machine_context.cia1 = cia1_get_context();
    machine_context.cia2 = cia2_get_context();
    // Takes the whole machine context rather than handing back a pointer, unlike the CIAs. The
    // init, reset and shutdown code below then works with machine_context.tpi.
    tpi_ieee488_setup_context(&machine_context);
}

// --- settings and options

int machine_resources_register(void)
{
    // The || chains run from left to right and stop at the first failure, so the written order is
    // the registration order. On -1 the later groups are not registered, and nothing here undoes
    // the earlier ones.
    if (traps_resources_init() < 0 || vsync_resources_init() < 0 || machine_video_resources_register() < 0) {
        return -1;
    }
    // The port's claims are cleared before any expansion registers. Done later, this would wipe
    // the ROML claim that the MMC64 makes at the end of this function.
    if (machine_settings_register() < 0 || cartridge_port_reset_claims() < 0) {
        return -1;
    }
    if (reu_resources_init() < 0 || georam_resources_init() < 0 || ramcart_resources_init() < 0
        || digimax_resources_init() < 0 || tfe_resources_init() < 0) {
        return -1;
    }
    if (vicii_resources_init() < 0 || vdc_resources_init() < 0 || sound_resources_init() < 0
        || sid_resources_init() < 0) {
        return -1;
    }
    if (acia_resources_init() < 0 || acia_mode_resources_init() < 0 || rs232drv_resources_init() < 0
        || rsuser_resources_init() < 0) {
        return -1;
    }
    if (serial_resources_init() < 0 || printer_resources_init() < 0 || mouse_resources_register() < 0
        || drive_resources_init() < 0 || datasette_resources_init() < 0
        || cartridge_resources_init() < 0) {
        return -1;
    }
    if (mmu_resources_register() < 0 || z80mem_resources_register() < 0
        || functionrom_resources_register() < 0) {
        return -1;
    }
    // the MMC64 after the cartridge port, whose ROML line it claims
    if (mmc64_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// Releases what belongs to the settings; the chips and expansions themselves go in
// machine_c128_shutdown. Some modules, such as the VIC-II, the VDC and the mouse, register
// settings but have no call here.
void machine_resources_free(void)
{
    serial_shutdown();
    video_empty_hook();
    machine_settings_free();
    reu_resources_shutdown();
    georam_resources_shutdown();
    ramcart_resources_shutdown();
    sound_resources_shutdown();
    rs232drv_resources_shutdown();
    printer_resources_shutdown();
    drive_resources_shutdown();
    cartridge_resources_shutdown();
    mmc64_resources_shutdown();
    functionrom_resources_shutdown();
}

// Function ROM options come before the Z80 memory's here, after them among
// the settings.
int machine_cmdline_options_register(void)
{
    if (traps_cmdline_options_init() < 0 || vsync_cmdline_options_init() < 0
        || ddcanvas_cmdline_options_init() < 0) {
        return -1;
    }
    if (machine_options_register() < 0) {
        return -1;
    }
    if (reu_cmdline_options_init() < 0 || georam_cmdline_options_init() < 0
        || ramcart_cmdline_options_init() < 0 || digimax_cmdline_options_init() < 0
        || tfe_cmdline_options_init() < 0) {
        return -1;
    }
    if (vicii_cmdline_options_init() < 0 || vdc_cmdline_options_init() < 0
        || sound_cmdline_options_init() < 0 || sid_cmdline_options_init() < 0) {
        return -1;
    }
    if (acia_cmdline_options_init() < 0 || rs232drv_cmdline_options_init() < 0
        || rsuser_cmdline_options_init() < 0) {
        return -1;
    }
    if (serial_cmdline_options_init() < 0 || printer_cmdline_options_init() < 0
        || mouse_cmdline_options_register() < 0 || drive_cmdline_options_init() < 0
        || datasette_cmdline_options_init() < 0 || cartridge_cmdline_options_init() < 0
        || mmc64_cmdline_options_init() < 0) {
        return -1;
    }
    if (mmu_cmdline_options_register() < 0 || functionrom_cmdline_options_register() < 0
        || z80mem_cmdline_options_register() < 0) {
        return -1;
    }
    return 0;
}

// --- init, reset, shutdown

int machine_c128_init(void)
{
    c128_log = log_open("C128");

    // the loader has logged every image that is missing
    if (c128mem_load() < 0) {
        return -1;
    }
    if (z80mem_init() < 0) {
        return -1;
    }
    // Traps follow the memory load because their rows patch the KERNAL images, which must already
    // be in place.
    traps_init();
    if (serial_init(c128_serial_traps) < 0) {
        return -1;
    }
    serial_init_iec_devices(0x00a4);
    serial_dispatch_init();

    rs232drv_init();
    cia2_rsuser_init();
    printer_init();
    tape_init(&c128_tape_params);
    datasette_init();
    drive_init();
    // three seconds of PAL cycles before autostart looks at the screen
    autostart_init(2955744, 1, 0x0a27, 0x00e0, 0x00ec, 0x00ee);

    // These two report failure as zero, not as a negative number like the calls above. A test with
    // < 0 would let a failed chip pass.
    if (!vdc_init() || !vicii_init(1)) {
        return -1;
    }
    screenshot_set_machine_fill(machine_screenshot);

    // Without a main alarm context the CIAs exist but are not initialised. That is the case the
    // ta_alarm tests in machine_c128_reset cover, beyond the null pointers.
    if (main_alarm_context) {
        cia1_init();
        cia2_init();
    }
    tpi_ieee488_init(machine_context.tpi);
    acia_init();
    restore_key_init();

    MonitorInterface *drive_interfaces[4];
    for (int i = 0; i < 4; i++) {
        drive_interfaces[i] = drivecpu_monitor_interface_get(i);
    }
    // Static, so the descriptions and their list outlive this call. The null entry ends the list.
    static MonitorCpuType cpu_6502;
    static MonitorCpuType cpu_z80;
    static MonitorCpuType *cpu_types[] = {&cpu_6502, &cpu_z80, nullptr};
    mon_cputype_6502_setup(&cpu_6502);
    mon_cputype_z80_setup(&cpu_z80);
    mon_init(maincpu_monitor_interface, drive_interfaces, cpu_types);

    vsync_init(machine_c128_vsync_hook);
    // Only passes the timing on: the video standard's setter must have filled machine_timing
    // before init, or the rates given here and to the sound core would be zero.
    vsync_set_machine_parameter(machine_timing.frames_per_second, machine_timing.cycles_per_second);
    sound_init(static_cast<unsigned int>(machine_timing.cycles_per_second),
               static_cast<unsigned int>(machine_timing.cycles_per_frame));
    // Frame length times frame rate gives the cycles in a second again, for PAL 19656 * 50.12...,
    // about 985248. The cast drops any fraction.
    kbdbuf_init(0x034a, 0x00d0, 10,
                static_cast<uint32_t>(machine_timing.cycles_per_frame * machine_timing.frames_per_second));

    c128ui_init();
    reu_init();
    georam_init();
    ramcart_init();
    tfe_init();
    video_empty_hook();
    iec_install_update_ports();
    fastserial_init();
    cartridge_init();
    mmu_init();
    return 0;
}

void machine_c128_reset(void)
{
    serial_reset();
    // the CIAs are reset in board order, CIA1 first
    if (machine_context.cia1 && machine_context.cia1->ta_alarm) {
        cia_reset(machine_context.cia1);
    }
    if (machine_context.cia2 && machine_context.cia2->ta_alarm) {
        cia_reset(machine_context.cia2);
    }
    sid_reset();
    // the emulated devices first: the computer's lines let go in a bus at rest
    ieee488_devices_reset();
    tpi_reset(machine_context.tpi);
    acia_reset();
    rs232drv_reset();
    rsuser_reset();
    printer_reset();
    vdc_reset();
    vicii_reset();
    cartridge_reset();
    drive_reset();
    datasette_reset();
    reu_reset();
    georam_reset();
    ramcart_reset();
    z80mem_initialize();
    z80_reset();
}

void machine_c128_powerup(void) {}

void machine_c128_shutdown(void)
{
    // The tape image is detached first, while the rest of the machine still exists.
    tape_image_detach_internal(1);
    cia1_shutdown();
    cia2_shutdown();
    // the hooks and the reset must not reach the freed chips
    machine_context.cia1 = nullptr;
    machine_context.cia2 = nullptr;
    // The shutdown needs the pointer, so it is cleared only afterwards.
    tpi_shutdown(machine_context.tpi);
    machine_context.tpi = nullptr;
    vicii_shutdown();
    vdc_shutdown();
    reu_shutdown();
    georam_shutdown();
    ramcart_shutdown();
    mmc64_shutdown();
    tfe_shutdown();
    acia_shutdown();
    rsuser_shutdown();
    cartridge_shutdown();
}

// --- frame

void machine_c128_vsync_hook(void)
{
    drive_vsync_hook();
    autostart_advance();
    screenshot_record_frame();
    // The guard returns how many cycles it took off the main clock, and 0 stands in when there is
    // no guard. The drives are told the same amount, or their view of the main clock would no
    // longer match it.
    uint32_t amount = main_clock_guard ? clock_guard_prevent_overflow(main_clock_guard) : 0;
    drivecpu_prevent_clk_overflow_all(amount);
}

// --- timing

void machine_change_timing(int timing)
{
    switch (timing) {
    case MACHINE_SYNC_PAL:
        machine_timing = timing_pal;
        break;
    case MACHINE_SYNC_NTSC:
        machine_timing = timing_ntsc;
        break;
    default:
        // The old timing stays, but the steps below still run, the reset included.
        // set_video_standard refuses unknown values before they get this far.
        log_error(c128_log, "Unknown machine timing.");
        break;
    }
    vsync_set_machine_parameter(machine_timing.frames_per_second, machine_timing.cycles_per_second);
    sound_set_machine_parameter(machine_timing.cycles_per_second, machine_timing.cycles_per_frame);
    drive_set_machine_parameter(machine_timing.cycles_per_second);
    iecdevice_set_clock_factor(machine_timing.cycles_per_second);
    sid_set_machine_clock(machine_timing.cycles_per_second);
    // The guard can still be missing when the factory video standard is applied during
    // registration. With a PAL base of 19656, a clock of 100 * 19656 + 500 may lose 30 whole
    // frames and still stand at cycle 500 of its frame.
    if (main_clock_guard) {
        // subtractions stay whole frames, so the raster position survives
        clock_guard_set_base(main_clock_guard, static_cast<uint32_t>(machine_timing.cycles_per_frame));
    }
    vicii_change_timing();
    // Requested on each call, even if nothing changed. It is set_video_standard that returns early
    // for an equal value and so avoids a needless reset.
    machine_trigger_reset(MACHINE_RESET_HARD);
}

int machine_get_cycles_per_second(void) { return machine_timing.cycles_per_second; }

void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, double *frame_position)
{
    uint32_t per_line = machine_timing.cycles_per_line;
    uint32_t lines = machine_timing.screen_lines;
    // Before a timing is set both are zero, and the divisions below would fail.
    if (per_line == 0 || lines == 0) {
        *line = 0;
        *cycle = 0;
        *frame_position = 0.0;
        return;
    }
    uint32_t c = maincpu_clk;
    uint32_t per_frame = per_line * lines;
    *line = (c / per_line) % lines;
    *cycle = c % per_line;
    if (!vicii_fast_mode) {
        *frame_position = static_cast<double>(c % per_frame);
    } else {
        // In fast mode the clock runs ahead of the raster, so only the cycles since the last
        // scaled clock are divided by the stretch. With l = 20000, c = 20010, no remainder and a
        // stretch of 2, the position is 344 + 5 = 349. Line and cycle above still use the unscaled
        // clock.
        uint32_t l = vicii_last_scaled_clk;
        *frame_position = static_cast<double>(l % per_frame)
                          + static_cast<double>(c - l + vicii_scale_remainder) / vicii_clock_stretch;
    }
}

// --- questions of generic code

int machine_autodetect_psid(const char *name)
{
    (void)name;
    // The name is ignored, so every file gets the same negative answer.
    return -1;
}

int machine_screenshot(Screenshot *screenshot, VideoCanvas *canvas)
{
    // The null test comes first because a chip without a canvas could return null as well, and
    // would then match a null argument.
    if (canvas && canvas == vicii_get_canvas()) {
        return vicii_fill_screenshot(screenshot);
    }
    if (canvas && canvas == vdc_get_canvas()) {
        return vdc_fill_screenshot(screenshot);
    }
    // The canvas belongs to neither video chip, so the screenshot is left unfilled.
    return -1;
}

// Only the VIC-II is asked to catch up here; the VDC and the CIAs get no call.
void machine_handle_pending_alarms(int cycles) { vicii_run_pending_alarms(cycles); }
void machine_update_memory_ptrs(void) { vicii_refresh_memory_pointers(); }
void machine_set_restore_key(int pressed) { restore_key_set(pressed); }
int machine_has_restore_key(void) { return 1; }
int machine_num_keyboard_mappings(void) { return 2; }
uint8_t machine_tape_type_default(void) { return 3; }

// --- test seam

void machine_c128_reset_state(void)
{
    machine_timing = MachineTiming{};
    c128_log = LOG_CHANNEL_NONE;
    // Goes together with clearing machine_timing. If the old standard stayed stored, setting it
    // again would count as no change and the timing would remain zero.
    machine_settings_reset_state();
}
