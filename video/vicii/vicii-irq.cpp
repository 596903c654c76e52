/*
 * VIC-IIe interrupts, light pen and colours.
 *
 * The chip is one IRQ source, "VICII". $D019 bits 0-3 are raster,
 * sprite-background, sprite-sprite and light pen; bit 7 and the IRQ line
 * follow (flags AND $D01A) != 0. The raster compare has an alarm of its
 * own, "VicIIRasterIrq", at the start of the compare line (cycle 1 for line
 * 0), once a frame; a write of the compare bits that matches the current
 * line matches too, and a line matches at most once.
 *
 * --- IRQ line and flags
 * --- raster compare
 * --- acknowledge
 * --- light pen
 * --- colours
 */
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "video/vicii/vicii-internal.h"
#include "video/video.h"

// --- IRQ line and flags

static void update_irq_line_at(uint32_t clock)
{
    if (vicii.irq_status & vicii.regs[0x1a] & 0x0f) {
        vicii.irq_status |= 0x80;
        interrupt_set_irq(main_interrupt_status, vicii.int_num, 1, clock);
    } else {
        vicii.irq_status &= 0x7f;
        interrupt_set_irq(main_interrupt_status, vicii.int_num, 0, clock);
    }
}

void vicii_update_irq_line(void) { update_irq_line_at(maincpu_clk); }

// A compare match at clock, from the line start or a write of the compare
// bits: the chip latches $D019 bit 0 at most once per raster line, whatever
// $D01A says; the line follows the enable.
// line_clk: the start of the raster line that matched.
static void raster_match(uint32_t line_clk, uint32_t clock)
{
    if (line_clk == vicii.raster_irq_fired_line_clk) {
        return;
    }
    vicii.raster_irq_fired_line_clk = line_clk;
    vicii.irq_status |= 0x01;
    update_irq_line_at(clock);
}

void vicii_raise_raster_irq(uint32_t clock)
{
    raster_match(clock - clock % static_cast<uint32_t>(vicii.cycles_per_line), clock);
}

void vicii_raise_lightpen_irq(uint32_t clock)
{
    vicii.irq_status |= 0x08;
    update_irq_line_at(clock);
}

void vicii_raise_sb_irq(void)
{
    vicii.irq_status |= 0x02;
    vicii_update_irq_line();
}

void vicii_clear_sb_irq(void)
{
    vicii.irq_status &= ~0x02;
    vicii_update_irq_line();
}

void vicii_raise_ss_irq(void)
{
    vicii.irq_status |= 0x04;
    vicii_update_irq_line();
}

void vicii_clear_ss_irq(void)
{
    vicii.irq_status &= ~0x04;
    vicii_update_irq_line();
}

// --- raster compare

static uint32_t frame_cycles(void)
{
    return static_cast<uint32_t>(vicii.cycles_per_line) * static_cast<uint32_t>(vicii.screen_height);
}

void vicii_set_raster_irq(int line)
{
    if (line == vicii.raster_irq_line && vicii.raster_irq_clk != VICII_NO_CLK) {
        return;
    }
    if (line >= 0 && line < vicii.screen_height) {
        uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
        uint32_t absolute = maincpu_clk / cpl;
        uint32_t current = absolute % static_cast<uint32_t>(vicii.screen_height);
        vicii.raster_irq_clk = (absolute - current + static_cast<uint32_t>(line)) * cpl;
        if (line == 0) {
            // the line-0 compare matches one cycle late, in the next frame
            vicii.raster_irq_clk += 1 + frame_cycles();
        } else if (static_cast<uint32_t>(line) <= current) {
            vicii.raster_irq_clk += frame_cycles();
        }
        if (vicii.raster_irq_alarm) {
            alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
        }
    } else {
        vicii.raster_irq_clk = VICII_NO_CLK;
        if (vicii.raster_irq_alarm) {
            alarm_unset(vicii.raster_irq_alarm);
        }
    }
    vicii.raster_irq_line = line;
}

void vicii_set_raster_irq_line_bits(int value, int high)
{
    int old_line = vicii.raster_irq_line;
    int new_line = high ? ((old_line & 0xff) | ((value & 0x80) << 1)) : ((old_line & 0x100) | (value & 0xff));
    if (new_line == old_line) {
        return;
    }
    int line = vicii_line_of(maincpu_clk);
    vicii_set_raster_irq(new_line);
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    uint32_t line_clk = maincpu_clk - maincpu_clk % cpl;
    bool trigger = new_line == line && line != old_line;
    if (!trigger && maincpu_rmw_flag) {
        // the read-modify-write's first store wrote the old value one
        // cycle earlier, which is a compare match of its own
        int r = line;
        if (vicii_cycle_of(maincpu_clk) == 0 && (!high || (line & 0xff) == 0)) {
            r = line == 0 ? vicii.screen_height - 1 : line - 1;
        }
        int kept = high ? 0xff : 0x100; // the bits this register does not hold
        if (r != old_line && (r & kept) == (old_line & kept)) {
            trigger = true;
            if (r != line) {
                line_clk -= cpl; // the counter still showed the line before
            }
        }
    }
    if (trigger) {
        raster_match(line_clk, maincpu_clk);
    }
}

void vicii_next_frame_raster_irq(void)
{
    vicii.raster_irq_clk += frame_cycles();
    alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
}

void vicii_raster_irq_alarm_handler(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    if (vicii_resync_if_stale()) {
        return;
    }
    vicii_raise_raster_irq(vicii.raster_irq_clk);
    vicii_next_frame_raster_irq();
}

int vicii_irq_init(void)
{
    vicii.int_num = interrupt_register_source(main_interrupt_status, "VICII");
    vicii.raster_irq_alarm = alarm_new(main_alarm_context, "VicIIRasterIrq", vicii_raster_irq_alarm_handler, nullptr);
    return vicii.raster_irq_alarm ? 0 : -1;
}

// --- acknowledge

// The raster alarm came due but has not run: its flag is acknowledged
// with this write, so the next occurrence is one frame on.
static void skip_due_raster_irq(uint32_t clock)
{
    if (vicii.raster_irq_line < vicii.screen_height && vicii.raster_irq_clk != VICII_NO_CLK
        && clock > vicii.raster_irq_clk) {
        vicii_next_frame_raster_irq();
    }
}

void vicii_irq_acknowledge(int value)
{
    if (maincpu_rmw_flag) {
        vicii.irq_status &= ~((vicii.last_read_value & 0x0f) | 0x80);
        skip_due_raster_irq(maincpu_clk - 1);
    }
    if (value & 0x01) {
        skip_due_raster_irq(maincpu_clk);
    }
    vicii.irq_status &= ~((value & 0x0f) | 0x80);
    vicii_update_irq_line();
}

// --- light pen

void vicii_trigger_light_pen(uint32_t clock)
{
    vicii_memory_record.light_pen_triggers++;
    vicii_memory_record.light_pen_clk = clock;
    if (!vicii.initialized || vicii.light_pen_triggered) {
        return;
    }
    vicii.light_pen_triggered = 1;
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    int x = 8 * static_cast<int>(clock % cpl) - VICII_EXTRA_LEFT;
    if (x < 0) {
        x += vicii.line_width;
    }
    vicii.light_pen_x = x / 2 + 2;
    vicii.light_pen_y = static_cast<int>((clock / cpl) % static_cast<uint32_t>(vicii.screen_height));
    vicii_raise_lightpen_irq(clock);
}

// --- colours

// Luminances of the first chips and of the later ones; the phases are the
// same in both.
static const VideoChipColorEntry colors_old_lum[VICII_NUM_COLORS] = {
    {0.0f, -45.0f, 0, "Black"},        {256.0f, 157.5f, 0, "White"},
    {56.0f, 112.5f, 1, "Red"},         {191.0f, 112.5f, -1, "Cyan"},
    {128.0f, -135.0f, -1, "Purple"},   {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},          {191.0f, 0.0f, -1, "Yellow"},
    {128.0f, -45.0f, -1, "Orange"},    {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"},  {56.0f, 112.5f, 0, "Dark Grey"},
    {128.0f, -135.0f, 0, "Medium Grey"}, {191.0f, -135.0f, 1, "Light Green"},
    {128.0f, 0.0f, 1, "Light Blue"},   {191.0f, 0.0f, 0, "Light Grey"},
};

static const VideoChipColorEntry colors_new_lum[VICII_NUM_COLORS] = {
    {0.0f, -45.0f, 0, "Black"},        {256.0f, 157.5f, 0, "White"},
    {74.0f, 112.5f, 1, "Red"},         {163.0f, 112.5f, -1, "Cyan"},
    {92.0f, -135.0f, -1, "Purple"},    {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},          {199.0f, 0.0f, -1, "Yellow"},
    {92.0f, -45.0f, -1, "Orange"},     {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"},  {74.0f, 112.5f, 0, "Dark Grey"},
    {117.0f, -135.0f, 0, "Medium Grey"}, {199.0f, -135.0f, 1, "Light Green"},
    {117.0f, 0.0f, 1, "Light Blue"},   {163.0f, 0.0f, 0, "Light Grey"},
};

static const VideoChipColors vicii_colors_old = {VICII_NUM_COLORS, colors_old_lum, 48.0f, -4.5f};
static const VideoChipColors vicii_colors_new = {VICII_NUM_COLORS, colors_new_lum, 48.0f, -4.5f};

const VideoChipColors *vicii_chip_colors(int new_luminances)
{
    return new_luminances ? &vicii_colors_new : &vicii_colors_old;
}

int vicii_update_palette(VideoCanvas *canvas)
{
    if (canvas == nullptr) {
        return -1;
    }
    video_color_set_chip_colors(canvas, vicii_chip_colors(vicii.new_luminances));
    return video_color_update_palette(canvas);
}
