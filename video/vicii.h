/*
 * The VIC-IIe video chip (MOS 8564/8566, the C128's VIC-II with the extra
 * keyboard lines of $D02F and the 2 MHz switch of $D030): cycle-exact
 * raster timing for PAL, NTSC and old NTSC, bad lines and sprite DMA with
 * the cycles they steal from the 8502, all text and bitmap modes, sprites
 * with their collisions, raster and light-pen interrupts, and the "VIC-II"
 * snapshot module. Its internals are in video/vicii/vicii-internal.h.
 *
 * In 2 MHz mode the 8502 runs two cycles in each 1 MHz machine cycle;
 * maincpu_clk keeps counting machine cycles, so once per pass the cycles the
 * 8502 added since the last pass are divided by the stretch, with the
 * remainder carried to the next pass.
 */
#pragma once

#include <cstdint>

#include "machine/maincpu.h"
#include "video/vdc.h"

// Non-zero while the VIC-IIe runs the machine at 2 MHz.
extern int vicii_fast_mode;
// Divisor of the Z80's T-states and, in 2 MHz mode, of the 8502's cycles;
// never 0.
extern uint32_t vicii_clock_stretch;
// The clock at the last scaling and the cycles not yet divided.
extern uint32_t vicii_last_scaled_clk;
extern uint32_t vicii_scale_remainder;

// Called by the 8502 loop once per pass, before the fetch.
inline void vicii_scale_fast_mode_cycles(void)
{
    if (vicii_fast_mode) {
        // the alarms ran by the clock before the scaling; the VDC's lines
        // they ran stay run
        if (maincpu_clk > vdc_fast_step_clk) {
            vdc_fast_step_clk = maincpu_clk;
        }
        uint32_t cycles = vicii_scale_remainder + (maincpu_clk - vicii_last_scaled_clk);
        maincpu_clk = vicii_last_scaled_clk + cycles / vicii_clock_stretch;
        vicii_scale_remainder = cycles % vicii_clock_stretch;
    }
    vicii_last_scaled_clk = maincpu_clk;
}

// --- registers and the bus (pages $D000-$D3FF)
uint8_t vicii_read(uint16_t address);
void vicii_store(uint16_t address, uint8_t value);
// Without side effects (the monitor, the screen address).
uint8_t vicii_peek(uint16_t address);
// The byte the chip fetched in the first half of the current cycle: what an
// unconnected address reads. The synced form runs the chip's due alarms first.
uint8_t vicii_phi1_bus_value(void);
uint8_t vicii_phi1_bus_value_synced(void);

// --- memory the chip sees
// The character ROM instead of RAM at every fetch address a with
// (a AND mask) = value; mask = value = $FFFF: never.
void vicii_set_char_rom_window(uint16_t mask, uint16_t value);
// The 64 KB RAM bank the chip fetches from.
void vicii_set_ram_base(uint8_t *bank);
// The 16 KB video window (0-3) within that bank.
void vicii_set_video_bank(int bank);
void vicii_refresh_memory_pointers(void);
// Latches the light-pen position at clock and raises the light-pen interrupt
// (once a frame).
void vicii_trigger_light_pen(uint32_t clock);

// --- catching up before another chip's access
// Runs the chip's alarms due at maincpu_clk - offset; returns 0.
int vicii_run_pending_alarms(int offset);
// The same for a store: offset maincpu_rmw_flag + 1.
void vicii_run_pending_alarms_for_write(void);

// --- test seam of the machine tests
// Puts value on the phase-1 bus in place of the chip's own fetch; $FF hands
// the bus back to the chip. The record is what the memory map last told the
// chip, and how often the light pen was triggered.
void vicii_test_set_bus_value(uint8_t value);
struct ViciiMemoryRecord {
    uint16_t char_rom_mask;
    uint16_t char_rom_value;
    uint8_t *ram_base;
    int video_bank;
    int refreshes; // calls of vicii_refresh_memory_pointers
    int light_pen_triggers;
    uint32_t light_pen_clk; // of the last trigger
};
extern ViciiMemoryRecord vicii_memory_record;

struct MachineTiming;
struct VideoCanvas;

// Lifecycle. vicii_init takes the chip kind (1: the C128's VIC-IIe) and
// hands back its canvas, or null when the chip cannot be created.
int vicii_resources_init(void);
int vicii_cmdline_options_init(void);
VideoCanvas *vicii_init(int kind);
void vicii_reset(void);
void vicii_shutdown(void);
// Re-reads "MachineVideoStandard" (-2 NTSC, -3 old NTSC, else PAL) and
// applies its timing; the machine performs a hard reset afterwards.
void vicii_change_timing(void);
VideoCanvas *vicii_get_canvas(void);
// 1 when the chip runs as the C128's VIC-IIe.
int vicii_is_viciie(void);
struct Screenshot;
// The picture of the chip's canvas for a screenshot; 0 or -1.
int vicii_fill_screenshot(Screenshot *screenshot);
// Called by the CPU loop after each pass over the due alarms; does nothing.
void vicii_cycle_hook(void);
// Recomputes the video mode from $D011/$D016 as of cycle of the line.
void vicii_update_video_mode(int cycle);

// --- snapshot module "VIC-II" (version 1.1)
struct Snapshot;
int vicii_snapshot_write(Snapshot *s);
// Refuses a missing, newer, mismatching (raster position), short or
// malformed module with -1; the chip then keeps running as before.
int vicii_snapshot_read(Snapshot *s);
// Before a read: the three alarms are unset.
void vicii_snapshot_prepare(void);
