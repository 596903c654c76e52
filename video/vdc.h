/* The VDC 80-column video chip: what the machine and the memory map use of it. */
#pragma once

#include <cstdint>

// Page $D6 in both modes: the status register and address latch at even
// addresses, the selected register at odd ones. Both first bring the
// VIC-IIe up to the access cycle.
uint8_t vdc_read(uint16_t address);
void vdc_store(uint16_t address, uint8_t value);
// The VDC's own memory, for the monitor's bank "vdc"; the address is reduced
// to the RAM size, nothing else happens.
uint8_t vdc_ram_read(uint16_t address);
void vdc_ram_write(uint16_t address, uint8_t value);

struct Raster;
struct Screenshot;
struct VideoCanvas;

// Lifecycle. vdc_init hands back the chip's canvas, or null when the chip
// cannot be created (no raster, no palette, no host canvas).
int vdc_resources_init(void);
int vdc_cmdline_options_init(void);
VideoCanvas *vdc_init(void);
void vdc_reset(void);
// Frees the raster and the line alarm; call it before the main alarm
// context goes.
void vdc_shutdown(void);

// Why the line alarm comes at every line (bits, any of them): the 8502 at
// 2 MHz runs its alarms at a clock that the clock scaling then moves back,
// or a test compares that path (which then also steps every line through
// the raster, never passing undrawn lines in one go). Otherwise the chip
// catches up at its accesses.
enum { VDC_PER_LINE_2MHZ = 1, VDC_PER_LINE_TEST = 4 };
void vdc_set_per_line(unsigned int reason, int on);
// While the Z80 runs: the latest clock its loop's alarm steps ran the
// alarms by, which the clock scaling may leave behind; null for the 8502's.
// The chip moves it along when the clock guard rebases the clock.
void vdc_set_alarm_step_clock(uint32_t *clock);
// At 2 MHz the 8502 runs its alarms at a clock that its clock scaling then
// moves back: its loop keeps in vdc_fast_step_clk the latest clock its alarm
// steps ran by (before each scaling), and while vdc_set_fast_mode is on
// the chip catches up to that clock at its accesses, with no alarm at every
// line.
extern uint32_t vdc_fast_step_clk;
void vdc_set_fast_mode(int on);
// Steps the lines due by the current clock, between two instructions:
// before anything reads the chip's picture or changes how it draws.
void vdc_catch_up(void);

// The second window's canvas, and the raster that draws it.
VideoCanvas *vdc_get_canvas(void);
Raster *vdc_get_raster(void);
// The picture of the VDC's canvas for a screenshot; 0 or -1.
int vdc_fill_screenshot(Screenshot *screenshot);
