/*
 * The VDC (8563/8568) inside: its state and what its three source files
 * share. The chip has 64 registers behind an address and a data register,
 * 16 or 64 KB of its own RAM that the CPU reaches only through them, a block
 * copy and fill engine, and a display generator for an attributed
 * character mode and a bitmap mode. Light pen, interlace and the sync
 * outputs are not emulated; their registers only store what is written.
 *
 * One raster line is drawn at a time, a whole line at once, so a register
 * write takes effect for the picture from the next line on; the
 * frame-shaping registers take effect at the next line 0. Each line has its
 * due clock; the line alarm is set only for the lines whose work reaches
 * beyond the chip (line 0 starts a frame, the last line sends it to the
 * canvas), and every access of the chip first steps the lines that were
 * due by the CPU's last alarm step, so that what a program sees and what
 * the frame shows are as with an alarm on every line. At 2 MHz, where the
 * 8502 runs the alarms at a clock the clock scaling then moves back, the
 * alarm comes at every line, unless the 8502's loop keeps the latest clock
 * of its alarm steps (vdc_set_fast_mode); the Z80 hands over the clock of
 * its own alarm steps (vdc_set_alarm_step_clock). Lines the raster draws
 * nothing of (those of a frame not drawn, those outside the shown lines)
 * pass in one go: only the counters, the raster's line state and the clock
 * move on.
 */
#pragma once

#include <cstdint>

#include "core/log.h"
#include "video/raster/raster.h"

struct Alarm;

// --- registers

enum {
    VDC_R_HTOTAL = 0,
    VDC_R_HDISPLAYED = 1,
    VDC_R_HSYNC = 2,
    VDC_R_VTOTAL = 4,
    VDC_R_VADJUST = 5,
    VDC_R_VDISPLAYED = 6,
    VDC_R_VSYNC = 7,
    VDC_R_CHAR_TOTAL_V = 9,
    VDC_R_CURSOR_START = 10,
    VDC_R_CURSOR_END = 11,
    VDC_R_SCREEN_HI = 12,
    VDC_R_SCREEN_LO = 13,
    VDC_R_CURSOR_HI = 14,
    VDC_R_CURSOR_LO = 15,
    VDC_R_UPDATE_HI = 18,
    VDC_R_UPDATE_LO = 19,
    VDC_R_ATTR_HI = 20,
    VDC_R_ATTR_LO = 21,
    VDC_R_CHAR_H = 22,
    VDC_R_CHAR_V_DISPLAYED = 23,
    VDC_R_SCROLL_V = 24, // copy/fill, reverse screen, blink rate, vertical scroll
    VDC_R_MODE = 25,     // bitmap, attributes, horizontal scroll
    VDC_R_COLORS = 26,
    VDC_R_ROW_INCREMENT = 27,
    VDC_R_CHARSET = 28,
    VDC_R_UNDERLINE = 29,
    VDC_R_WORD_COUNT = 30,
    VDC_R_DATA = 31,
    VDC_R_SOURCE_HI = 32,
    VDC_R_SOURCE_LO = 33,
    VDC_NUM_REGS = 64,
};

// Video modes registered with the raster.
enum { VDC_MODE_TEXT = 0, VDC_MODE_BITMAP = 1, VDC_MODE_BLANK = 2, VDC_NUM_MODES = 3 };

constexpr unsigned int VDC_RAM_SIZE = 0x10000;
constexpr uint32_t VDC_NO_CLK = 0xffffffffu;
constexpr unsigned int VDC_MAX_COLUMNS = 100;
constexpr unsigned int VDC_SCREEN_WIDTH = 832;
constexpr unsigned int VDC_DISPLAY_WIDTH = 800;
constexpr unsigned int VDC_FIRST_DISPLAYED_LINE = 32;
constexpr unsigned int VDC_LAST_DISPLAYED_LINE = 279;
// Cache entry layout: the foreground byte of every column, then its colours.
constexpr unsigned int VDC_CACHE_FG = 0;
constexpr unsigned int VDC_CACHE_COLOR = VDC_MAX_COLUMNS;
// Lines whose fill generation is kept (more than any frame has).
constexpr unsigned int VDC_GENERATION_LINES = 1024;
// The phases a text line can show: attribute blink off, the cursor on.
constexpr uint8_t VDC_PHASE_BLINK_OFF = 1;
constexpr uint8_t VDC_PHASE_CURSOR_ON = 2;

struct VdcState {
    uint8_t regs[VDC_NUM_REGS];
    unsigned int update_reg; // register select, 0-63
    uint8_t ram[VDC_RAM_SIZE];
    // the factory memory size and revision hold until the settings apply
    uint16_t address_mask = 0xffff; // 0x3FFF with 16 KB, 0xFFFF with 64 KB
    int vdc64kb = 1;                // "VDC64KB"
    int revision = 2;               // "VDCRevision", status bits 0-1
    int initialized;

    uint16_t screen_start;    // latched once per frame
    uint16_t attribute_start; // latched once per frame
    uint16_t cursor_address;
    uint16_t charset_base;
    unsigned int char_stride; // bytes per character in the set: 16 or 32
    unsigned int columns;     // text columns in use, 8-100
    int xshift;               // 7 - (R25 & 7), the raster's xsmooth
    unsigned int line_chars;  // characters per raster line, R0 + 1

    uint32_t line_period;     // CPU cycles per raster line, 16.16 fixed point
    uint32_t period_fraction; // fraction carried from line to line
    uint32_t next_line_clk;   // when the next line is due
    uint32_t catch_up_clk = VDC_NO_CLK; // the same while accesses step the lines
    // What the accesses that read the status or write the RAM compare:
    // catch_up_clk, or the last line of an undrawn run the due lines lie in.
    uint32_t quiet_clk = VDC_NO_CLK;
    unsigned int per_line;    // VDC_PER_LINE_* bits: the alarm at every line
    uint32_t frame_counter;
    uint32_t blink_phase;     // nonzero: attribute blink is in its off phase

    uint32_t mem_counter;    // current character row, from screen and attribute start
    uint32_t bitmap_counter; // current raster line's bitmap bytes, from screen start
    uint32_t bitmap_line_width;

    // geometry, from the registers at the last update
    unsigned int screen_height;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    int text_top;
    unsigned int text_height;
    unsigned int text_rows; // R6
    unsigned int rows_per_char;
    unsigned int latched_r9; // rows per character - 1
    unsigned int display_width;
    unsigned int border_width;
    unsigned int text_left;

    // Moves on with every change that can alter a drawn line (RAM,
    // registers); a line filled at the current generation, and in the blink
    // and cursor phase it was filled in as far as it shows either, needs no
    // comparison with what the cache holds.
    uint32_t generation = 1;
    uint32_t line_generation[VDC_GENERATION_LINES];
    uint8_t line_phase[VDC_GENERATION_LINES];      // VDC_PHASE_* when filled
    uint8_t line_phase_uses[VDC_GENERATION_LINES]; // the VDC_PHASE_* bits the line shows
    uint32_t passed_lines; // lines passed without drawing in one go (for tests)
    uint32_t filled_lines; // lines whose columns were worked out for the cache (for tests)

    // The lines from segment_start on that the geometry treats alike
    // (vdc.cpp: work_out_segment); a change of geometry forgets them.
    unsigned int segment_start;
    unsigned int segment_length;
    bool segment_counts; // displayed text lines: the counters step
    bool segment_shown;  // within the raster's shown lines

    int update_geometry; // a register that shapes the frame changed
    int apply_geometry;  // push the geometry to the raster at line 0
    int force_repaint;   // full repaint at line 0

    Raster raster;
    Alarm *line_alarm;
    LogChannel log = LOG_CHANNEL_NONE;
};

extern VdcState vdc_state;

// --- vdc.cpp
void vdc_update_geometry(void);
void vdc_set_geometry(void);
void vdc_line_alarm_handler(uint32_t late, void *data);
void vdc_schedule_line_alarm(uint32_t late);
void vdc_calculate_line_period(void);
// After a change of the geometry behind the chip's back (tests).
void vdc_forget_segment(void);
void vdc_update_blink_phase(void);
// 1 when the cursor's blink shows it in this frame.
int vdc_cursor_blink_on(void);

// --- vdc-draw.cpp
// The pixel table and the three modes.
void vdc_draw_init(void);
void vdc_build_pixel_table(void);
// Column x of the current text line: the glyph byte after every attribute,
// cursor and screen inversion, and its colours (set colour in bits 3-0,
// clear colour in bits 7-4). The cached and the direct path draw a line by
// the same rule.
void vdc_text_row_pixels(unsigned int x, uint8_t *glyph, uint8_t *colors);
// The same for a bitmap line.
void vdc_bitmap_row_pixels(unsigned int x, uint8_t *bits, uint8_t *colors);

// --- vdc-resources.cpp
extern const VideoChipCap vdc_video_chip_cap;
