/*
 * The VDC chip core: registers, RAM, the block copy and fill engine, the
 * frame geometry and the raster-line alarm.
 *
 * --- state
 * --- RAM and the update address
 * --- block copy and fill
 * --- register writes
 * --- register reads
 * --- timing and geometry
 * --- the lines and their alarm
 * --- life cycle
 */
#include "video/vdc.h"

#include <cstring>

#include "arch/canvas.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/maincpu.h"
#include "video/screenshot.h"
#include "video/vdc/vdc-types.h"
#include "video/vicii.h"
#include "video/video.h"

// --- state

VdcState vdc_state;

// The VDC has no colour model of its own: its colours always come from the
// palette file.
static const VideoChipColors vdc_colors = {16, nullptr, 0.0f, 0.0f};

// Until the machine has chosen its video standard the cycles per second
// are 0; the PAL rate keeps the line alarm moving.
static constexpr int VDC_FALLBACK_CYCLES_PER_SECOND = 985248;

// --- RAM and the update address

static void catch_up_access(void);
static void catch_up_quiet_access(void);

static uint16_t update_address(void)
{
    return static_cast<uint16_t>((vdc_state.regs[VDC_R_UPDATE_HI] << 8) | vdc_state.regs[VDC_R_UPDATE_LO]);
}

static void set_update_address(uint32_t address)
{
    vdc_state.regs[VDC_R_UPDATE_HI] = static_cast<uint8_t>((address >> 8) & 0xff);
    vdc_state.regs[VDC_R_UPDATE_LO] = static_cast<uint8_t>(address & 0xff);
}

uint8_t vdc_ram_read(uint16_t address)
{
    return vdc_state.ram[address & vdc_state.address_mask];
}

void vdc_ram_write(uint16_t address, uint8_t value)
{
    vdc_catch_up(); // the monitor, between two instructions
    uint8_t &cell = vdc_state.ram[address & vdc_state.address_mask];
    if (cell != value) {
        cell = value;
        vdc_state.generation++;
    }
}

// --- block copy and fill

// R30: the whole transfer happens within the CPU access. Copies run in
// ascending order, so an overlapping destination repeats bytes forward.
static void block_transfer(uint8_t word_count)
{
    VdcState &s = vdc_state;
    uint32_t count = word_count ? word_count : 256;
    uint32_t address = update_address();
    uint16_t mask = s.address_mask;
    // a transfer that stores what the RAM holds alters no line
    uint8_t changed = 0;

    if (s.regs[VDC_R_SCROLL_V] & 0x80) {
        uint32_t source = static_cast<uint32_t>((s.regs[VDC_R_SOURCE_HI] << 8) | s.regs[VDC_R_SOURCE_LO]);
        for (uint32_t i = 0; i < count; i++) {
            uint8_t &cell = s.ram[(address + i) & mask];
            uint8_t value = s.ram[(source + i) & mask];
            changed |= cell ^ value;
            cell = value;
        }
        s.regs[VDC_R_DATA] = s.ram[(source + count - 1) & mask];
        source += count;
        s.regs[VDC_R_SOURCE_HI] = static_cast<uint8_t>((source >> 8) & 0xff);
        s.regs[VDC_R_SOURCE_LO] = static_cast<uint8_t>(source & 0xff);
    } else {
        uint8_t value = s.regs[VDC_R_DATA];
        for (uint32_t i = 0; i < count; i++) {
            uint8_t &cell = s.ram[(address + i) & mask];
            changed |= cell ^ value;
            cell = value;
        }
    }
    if (changed) {
        s.generation++;
    }
    set_update_address(address + count);
}

// --- register writes

static void frame_change(uint8_t old_value, uint8_t value)
{
    if (old_value != value) {
        vdc_state.update_geometry = 1;
    }
}

static void update_char_stride(void)
{
    vdc_state.char_stride = (vdc_state.regs[VDC_R_CHAR_TOTAL_V] & 0x1f) < 16 ? 16 : 32;
}

// Every register but the data register.
__attribute__((noinline)) static void store_register(unsigned int reg, uint8_t value)
{
    VdcState &s = vdc_state;
    uint8_t old_value = s.regs[reg];
    s.regs[reg] = value;
    // the same value again alters no line; the update and source
    // addresses only say where the next accesses go, the data register and
    // the word count alter lines by what they store in the RAM
    if (value != old_value && reg != VDC_R_UPDATE_HI && reg != VDC_R_UPDATE_LO && reg != VDC_R_WORD_COUNT
        && reg != VDC_R_SOURCE_HI && reg != VDC_R_SOURCE_LO) {
        s.generation++;
    }

    switch (reg) {
    case VDC_R_HTOTAL:
        if (value != old_value && value >= 120 && value <= 127) {
            s.line_chars = value + 1u;
            vdc_calculate_line_period();
        }
        break;
    case VDC_R_HDISPLAYED:
        if (value != old_value && value >= 8 && value <= VDC_MAX_COLUMNS && value != s.columns) {
            s.update_geometry = 1;
        }
        break;
    case VDC_R_VTOTAL:
    case VDC_R_VADJUST:
    case VDC_R_VDISPLAYED:
    case VDC_R_VSYNC:
        frame_change(old_value, value);
        break;
    case VDC_R_CHAR_TOTAL_V:
        update_char_stride();
        frame_change(old_value, value);
        break;
    case VDC_R_CURSOR_HI:
    case VDC_R_CURSOR_LO:
        s.cursor_address = static_cast<uint16_t>(
            ((s.regs[VDC_R_CURSOR_HI] << 8) | s.regs[VDC_R_CURSOR_LO]) & s.address_mask);
        break;
    case VDC_R_SCROLL_V:
        vdc_update_blink_phase();
        if ((old_value ^ value) & 0x1f) {
            s.update_geometry = 1;
        }
        break;
    case VDC_R_MODE: {
        int xshift = 7 - (value & 7);
        if (xshift != s.xshift) {
            s.xshift = xshift;
            s.raster.xsmooth = xshift;
        }
        break;
    }
    case VDC_R_COLORS:
        // the cache entries do not hold the background of text lines
        if (value != old_value && (s.regs[VDC_R_MODE] & 0xc0) != 0xc0) {
            s.force_repaint = 1;
        }
        break;
    case VDC_R_CHARSET:
        s.charset_base = static_cast<uint16_t>(((value & 0xe0) << 8) & s.address_mask);
        break;
    case VDC_R_WORD_COUNT:
        block_transfer(value);
        break;
    default:
        break;
    }
}

// R31: a RAM write at the update address.
static inline void store_data(uint8_t value)
{
    VdcState &s = vdc_state;
    s.regs[VDC_R_DATA] = value;
    uint16_t address = update_address();
    uint8_t &cell = s.ram[address & s.address_mask];
    if (cell != value) {
        cell = value;
        s.generation++;
    }
    // the write advances over all 16 address bits, whatever the RAM size
    set_update_address(address + 1u);
}

// The lines due at an access are stepped first where they could tell: a
// register write changes how the next lines are drawn and counted. A RAM
// write (data register, block copy or fill) changes only lines still to be
// drawn, the register select and the register reads no line at all.
void vdc_store(uint16_t address, uint8_t value)
{
    machine_handle_pending_alarms(maincpu_rmw_flag + 1);
    if ((address & 1) == 0) {
        vdc_state.update_reg = value & 0x3f;
        return;
    }
    unsigned int reg = vdc_state.update_reg;
    if (reg == VDC_R_DATA) {
        catch_up_quiet_access();
        store_data(value);
    } else if (reg == VDC_R_WORD_COUNT) {
        catch_up_quiet_access();
        store_register(reg, value);
    } else {
        catch_up_access();
        store_register(reg, value);
    }
}

// --- register reads

static uint8_t read_status(void)
{
    const VdcState &s = vdc_state;
    unsigned int line = s.raster.current_line;
    uint8_t revision = static_cast<uint8_t>(s.revision & 3);
    // ready and bits 4-3 always; vertical blanking outside the displayed lines
    if (line >= s.first_displayed_line && line <= s.last_displayed_line) {
        return static_cast<uint8_t>(0x98 | revision);
    }
    return static_cast<uint8_t>(0xb8 | revision);
}

uint8_t vdc_read(uint16_t address)
{
    VdcState &s = vdc_state;
    machine_handle_pending_alarms(0);
    if ((address & 1) == 0) {
        catch_up_quiet_access();
        return read_status();
    }
    unsigned int reg = s.update_reg;
    if (reg == VDC_R_DATA) {
        uint16_t update = static_cast<uint16_t>(update_address() & s.address_mask);
        uint8_t value = s.ram[update];
        // unlike a write, a read wraps within the RAM size
        set_update_address((update + 1u) & s.address_mask);
        return value;
    }
    if (reg == VDC_R_CHARSET) {
        return static_cast<uint8_t>(s.regs[reg] | (s.vdc64kb ? 0x1f : 0x0f));
    }
    if (reg < 37) {
        return s.regs[reg];
    }
    return 0xff;
}

// --- timing and geometry

static void arm_line_alarm(void);

// One character lasts 0.5 microseconds.
void vdc_calculate_line_period(void)
{
    int cycles_per_second = machine_get_cycles_per_second();
    if (cycles_per_second <= 0) {
        cycles_per_second = VDC_FALLBACK_CYCLES_PER_SECOND;
    }
    double period = static_cast<double>(cycles_per_second) * vdc_state.line_chars * 0.0000005 * 65536.0;
    vdc_state.line_period = static_cast<uint32_t>(period);
    // the event ahead moves with the period
    arm_line_alarm();
}

// The cursor shows while (frame counter | 1) & mask is nonzero: always,
// never, every 8 frames, every 16 frames.
int vdc_cursor_blink_on(void)
{
    static const uint8_t cursor_blink_mask[4] = {0x01, 0x00, 0x08, 0x10};
    const VdcState &s = vdc_state;
    return ((s.frame_counter | 1) & cursor_blink_mask[(s.regs[VDC_R_CURSOR_START] >> 5) & 3]) != 0;
}

void vdc_update_blink_phase(void)
{
    VdcState &s = vdc_state;
    s.blink_phase = (s.regs[VDC_R_SCROLL_V] & 0x20) ? (s.frame_counter & 0x10) : (s.frame_counter & 0x08);
}

void vdc_update_geometry(void)
{
    VdcState &s = vdc_state;
    const uint8_t *r = s.regs;
    s.generation++;
    vdc_forget_segment();
    if (r[VDC_R_HDISPLAYED] >= 8 && r[VDC_R_HDISPLAYED] <= VDC_MAX_COLUMNS) {
        s.columns = r[VDC_R_HDISPLAYED];
    }
    s.latched_r9 = r[VDC_R_CHAR_TOTAL_V] & 0x1fu;
    s.rows_per_char = s.latched_r9 + 1;
    s.screen_height = (r[VDC_R_VTOTAL] + 1u) * s.rows_per_char + (r[VDC_R_VADJUST] & 0x1fu);
    s.first_displayed_line = VDC_FIRST_DISPLAYED_LINE;
    s.last_displayed_line = (s.screen_height >= 1 && s.screen_height <= VDC_LAST_DISPLAYED_LINE + 1)
                                ? s.screen_height - 1
                                : VDC_LAST_DISPLAYED_LINE;
    s.text_top = ((r[VDC_R_VSYNC] >> 1) & 0x3f) - (r[VDC_R_SCROLL_V] & 0x1f) + static_cast<int>(VDC_FIRST_DISPLAYED_LINE);
    s.text_rows = r[VDC_R_VDISPLAYED];
    s.text_height = s.rows_per_char * s.text_rows;
    s.display_width = VDC_DISPLAY_WIDTH;
    // a sync position far right gives a negative width, which as an
    // unsigned number loses the comparison
    unsigned int by_sync = static_cast<unsigned int>(896 - 8 * static_cast<int>(r[VDC_R_HSYNC]));
    unsigned int by_columns = static_cast<unsigned int>(800 - 8 * static_cast<int>(s.columns));
    s.border_width = by_sync < by_columns ? by_sync : by_columns;
    s.text_left = s.border_width + 8;
    s.update_geometry = 0;
}

void vdc_set_geometry(void)
{
    VdcState &s = vdc_state;
    // fewer lines than the fixed first displayed line leave no visible
    // line; the window keeps one line rather than a size of 0 or less
    unsigned int canvas_height = s.last_displayed_line >= s.first_displayed_line
                                     ? s.last_displayed_line - s.first_displayed_line + 1
                                     : 1;
    raster_set_geometry(&s.raster, VDC_SCREEN_WIDTH, canvas_height, VDC_SCREEN_WIDTH, s.screen_height,
                        VDC_DISPLAY_WIDTH, s.text_height, VDC_MAX_COLUMNS, s.text_rows, s.text_left,
                        static_cast<unsigned int>(s.text_top), 0, s.first_displayed_line,
                        s.last_displayed_line, 0, 0);
    s.raster.display_ystart = s.text_top;
    s.raster.display_ystop = s.text_top + static_cast<int>(s.text_height);
    s.raster.display_xstart = static_cast<int>(s.text_left);
    s.raster.display_xstop = static_cast<int>(s.text_left + 8 * s.columns);
    vdc_forget_segment();
}

// --- the lines and their alarm

// The clock of the line n lines after the next one.
static uint32_t line_clk_ahead(unsigned int n)
{
    const VdcState &s = vdc_state;
    uint64_t carried = static_cast<uint64_t>(s.period_fraction) + static_cast<uint64_t>(n) * s.line_period;
    return s.next_line_clk + static_cast<uint32_t>(carried >> 16);
}

// The next line whose work reaches beyond the chip: line 0 starts a frame
// (the frame skip, the geometry for every raster), the last line sends the
// frame to the canvas.
static uint32_t next_event_clk(void)
{
    const VdcState &s = vdc_state;
    const VideoGeometry *g = s.raster.geometry;
    unsigned int line = s.raster.current_line;
    if (g == nullptr || line == 0 || line + 1 >= g->screen_height) {
        return s.next_line_clk;
    }
    return line_clk_ahead(g->screen_height - 1 - line);
}

// The alarm stays pending for the chip's life, at the next line or the
// next line of an event.
static void arm_line_alarm(void)
{
    VdcState &s = vdc_state;
    Alarm *alarm = s.line_alarm;
    // what an access compares: no line to step while the alarm steps them
    s.catch_up_clk = (s.per_line || alarm == nullptr) ? VDC_NO_CLK : s.next_line_clk;
    s.quiet_clk = s.catch_up_clk;
    if (alarm == nullptr) {
        return;
    }
    uint32_t clock = s.per_line ? s.next_line_clk : next_event_clk();
    // set again only when it moves: the order of alarms due together stays
    if (alarm->pending_index < 0 || alarm->context->pending[alarm->pending_index].clk != clock) {
        alarm_set(alarm, clock);
    }
}

static void step_clock(void)
{
    VdcState &s = vdc_state;
    uint32_t sum = s.period_fraction + s.line_period;
    s.period_fraction = sum & 0xffff;
    s.next_line_clk += sum >> 16;
}

// The next line due late cycles ago, from the current clock.
void vdc_schedule_line_alarm(uint32_t late)
{
    VdcState &s = vdc_state;
    s.next_line_clk = maincpu_clk - late;
    step_clock();
    arm_line_alarm();
}

void vdc_set_per_line(unsigned int reason, int on)
{
    VdcState &s = vdc_state;
    if (on) {
        s.per_line |= reason;
    } else {
        s.per_line &= ~reason;
    }
    // lines left due run at the next alarm step, before any access
    arm_line_alarm();
}

static void start_frame(void)
{
    VdcState &s = vdc_state;
    s.mem_counter = 0;
    s.bitmap_counter = 0;
    s.raster.row_counter = 0;
    s.frame_counter++;
    // nothing of the chip depends on its drawing: a frame that is skipped,
    // or whose window is hidden or iconified, is not drawn (a recording
    // still gets every frame)
    raster_set_skip_frame(&s.raster, vsync_frame_skipped() || !canvas_is_seen(s.raster.canvas));
    vdc_update_blink_phase();
    if (s.update_geometry) {
        vdc_update_geometry();
        s.apply_geometry = 1;
        s.force_repaint = 1;
    }
    if (s.apply_geometry) {
        s.generation++;
        if (s.initialized) {
            vdc_set_geometry();
            raster_force_repaint_all();
        }
        s.apply_geometry = 0;
    }
    if (s.force_repaint) {
        s.force_repaint = 0;
        raster_force_repaint(&s.raster);
    }
}

// The counters step after every displayed text line and choose the mode of
// the next one.
static void advance_counters(void)
{
    VdcState &s = vdc_state;
    Raster &raster = s.raster;
    uint32_t step = s.regs[VDC_R_ROW_INCREMENT] + s.columns;
    s.bitmap_line_width = s.columns;
    if (static_cast<unsigned int>(raster.row_counter) >= s.latched_r9) {
        s.mem_counter += step;
    }
    s.bitmap_counter += step;
    raster.row_counter = static_cast<int>((raster.row_counter + 1u) % s.rows_per_char);
    if (static_cast<unsigned int>(raster.row_counter) > (s.regs[VDC_R_CHAR_TOTAL_V] & 0x1fu)) {
        raster.video_mode = VDC_MODE_BLANK;
    } else {
        raster.video_mode = (s.regs[VDC_R_MODE] & 0x80) ? VDC_MODE_BITMAP : VDC_MODE_TEXT;
    }
}

// One raster line: what the alarm did at every line.
static void step_line(void)
{
    VdcState &s = vdc_state;
    unsigned int line = s.raster.current_line;
    bool visible = line >= s.first_displayed_line && line <= s.last_displayed_line;
    int signed_line = static_cast<int>(line);
    bool in_text = signed_line >= s.text_top && signed_line <= s.text_top + static_cast<int>(s.text_height);

    if (line == 2 * s.first_displayed_line + 1) {
        uint16_t screen = static_cast<uint16_t>(((s.regs[VDC_R_SCREEN_HI] << 8) | s.regs[VDC_R_SCREEN_LO]) & s.address_mask);
        uint16_t attributes = static_cast<uint16_t>(((s.regs[VDC_R_ATTR_HI] << 8) | s.regs[VDC_R_ATTR_LO]) & s.address_mask);
        if (screen != s.screen_start || attributes != s.attribute_start) {
            s.generation++;
        }
        s.screen_start = screen;
        s.attribute_start = attributes;
    }
    if (line == 0) {
        start_frame();
    }
    raster_draw_line(&s.raster);
    if (visible && in_text) {
        advance_counters();
    }
    step_clock();
}

// --- lines that are not drawn

// The lines due by clock from the next one on (the next one is due).
static uint32_t lines_due(uint32_t clock)
{
    const VdcState &s = vdc_state;
    uint32_t ahead = clock - s.next_line_clk;
    // the line after the next one is due no earlier than a whole period on
    if (ahead < (s.line_period >> 16)) {
        return 1;
    }
    // line k is due at next_line_clk + ((fraction + k * period) >> 16)
    uint64_t room = (static_cast<uint64_t>(ahead) + 1) << 16;
    uint64_t n = (room - s.period_fraction + s.line_period - 1) / s.line_period;
    return n < 0xffffffffu ? static_cast<uint32_t>(n) : 0xffffffffu;
}

static void lower_bound_to(unsigned int *end, long long bound, unsigned int line)
{
    if (bound > static_cast<long long>(line) && bound < static_cast<long long>(*end)) {
        *end = static_cast<unsigned int>(bound);
    }
}

// The lines from line on that the geometry treats alike: the same side of
// the displayed and text lines, of the raster's shown lines and of its
// display window, short of line 0, the screen start latch and the frame's
// last line (none when line is one of those).
static void work_out_segment(unsigned int line)
{
    VdcState &s = vdc_state;
    const Raster &raster = s.raster;
    const VideoGeometry *g = raster.geometry;
    s.segment_start = line;
    s.segment_length = 0;
    if (g == nullptr || raster.canvas == nullptr || raster.sprite_status != nullptr || line == 0
        || line + 1 >= g->screen_height || line == 2 * s.first_displayed_line + 1) {
        return;
    }
    unsigned int end = g->screen_height - 1;
    lower_bound_to(&end, 2ll * s.first_displayed_line + 1, line);
    lower_bound_to(&end, s.first_displayed_line, line);
    lower_bound_to(&end, s.last_displayed_line + 1ll, line);
    lower_bound_to(&end, s.text_top, line);
    lower_bound_to(&end, s.text_top + static_cast<long long>(s.text_height) + 1, line);
    lower_bound_to(&end, raster.display_ystart, line);
    lower_bound_to(&end, raster.display_ystop, line);
    lower_bound_to(&end, g->first_displayed_line, line);
    lower_bound_to(&end, g->last_displayed_line + 1ll, line);
    int signed_line = static_cast<int>(line);
    s.segment_length = end - line;
    s.segment_counts = line >= s.first_displayed_line && line <= s.last_displayed_line
                       && signed_line >= s.text_top
                       && signed_line <= s.text_top + static_cast<int>(s.text_height);
    s.segment_shown = line >= g->first_displayed_line && line <= g->last_displayed_line;
}

void vdc_forget_segment(void)
{
    vdc_state.segment_start = 0;
    vdc_state.segment_length = 0;
    vdc_state.quiet_clk = vdc_state.catch_up_clk;
}

// From the current line, the lines the raster draws nothing of (a frame not
// drawn, or lines outside the shown ones) and where the chip only moves its
// counters, all alike; 0 when the current line is none of them. *shown:
// they are shown lines of a frame not drawn.
static inline unsigned int undrawn_run(bool *shown)
{
    VdcState &s = vdc_state;
    const Raster &raster = s.raster;
    unsigned int line = raster.current_line;
    if (line - s.segment_start >= s.segment_length) {
        work_out_segment(line);
        if (s.segment_length == 0) {
            return 0;
        }
    }
    if (raster.changes.have_on_this_line || raster.changes.next_line.count != 0) {
        return 0;
    }
    unsigned int end = s.segment_start + s.segment_length;
    *shown = false;
    if (s.segment_shown) {
        // the draw buffer may shrink or grow between any two instructions
        const VideoDrawBuffer *db = raster.canvas->draw_buffer;
        unsigned int in_buffer_end = db->buffer != nullptr ? db->buffer_height : 0;
        if (raster.cache_lines < in_buffer_end) {
            in_buffer_end = raster.cache_lines;
        }
        if (line < in_buffer_end) {
            if (!raster.skip_frame || !raster.skip_drawing || screenshot_is_recording()) {
                return 0;
            }
            *shown = true;
            if (in_buffer_end < end) {
                end = in_buffer_end;
            }
        }
    }
    return end - line;
}

// n lines of undrawn_run at once: what raster_draw_line and step_line do
// to them line by line.
static void pass_lines(unsigned int n, bool shown)
{
    VdcState &s = vdc_state;
    Raster &raster = s.raster;
    raster_move_past_lines(&raster, n, shown && raster.idle_state);
    s.passed_lines += n;

    if (s.segment_counts) {
        unsigned int left = n;
        // a row counter beyond the rows per character (a reset shrank them)
        // comes back within them in one step
        if (static_cast<unsigned int>(raster.row_counter) >= s.rows_per_char) {
            advance_counters();
            left--;
        }
        if (left > 0) {
            uint32_t step = s.regs[VDC_R_ROW_INCREMENT] + s.columns;
            unsigned int rows = static_cast<unsigned int>(raster.row_counter) + left;
            s.bitmap_line_width = s.columns;
            // the memory counter steps after each last row of a character
            s.mem_counter += step * (rows / s.rows_per_char);
            s.bitmap_counter += step * left;
            raster.row_counter = static_cast<int>(rows % s.rows_per_char);
            if (static_cast<unsigned int>(raster.row_counter) > (s.regs[VDC_R_CHAR_TOTAL_V] & 0x1fu)) {
                raster.video_mode = VDC_MODE_BLANK;
            } else {
                raster.video_mode = (s.regs[VDC_R_MODE] & 0x80) ? VDC_MODE_BITMAP : VDC_MODE_TEXT;
            }
        }
    }
    uint64_t carried = static_cast<uint64_t>(s.period_fraction) + static_cast<uint64_t>(n) * s.line_period;
    s.period_fraction = static_cast<uint32_t>(carried & 0xffff);
    s.next_line_clk += static_cast<uint32_t>(carried >> 16);
}

// Steps the lines due by clock (at least the next one when one is given).
static void vdc_run_lines(uint32_t clock, int at_least_one)
{
    VdcState &s = vdc_state;
    while (at_least_one || s.next_line_clk <= clock) {
        bool shown = false;
        // the line by line path that tests compare with
        unsigned int run = (s.per_line & VDC_PER_LINE_TEST) ? 0 : undrawn_run(&shown);
        if (run == 0) {
            step_line();
        } else {
            uint32_t due = s.next_line_clk <= clock ? lines_due(clock) : 1;
            pass_lines(run < due ? run : due, shown);
        }
        at_least_one = 0;
    }
}

static void catch_up_to(uint32_t clock)
{
    VdcState &s = vdc_state;
    if (s.per_line || s.line_alarm == nullptr) {
        return; // the alarm steps every line
    }
    if (s.next_line_clk <= clock) {
        unsigned int first = s.raster.current_line;
        vdc_run_lines(clock, 0);
        // lines within the frame, short of its last: the alarm stays at the
        // last line's clock (the period and the geometry change only by
        // setting the alarm again or at line 0)
        unsigned int line = s.raster.current_line;
        const VideoGeometry *g = s.raster.geometry;
        if (first != 0 && line > first && g != nullptr && line + 1 < g->screen_height
            && s.line_alarm->pending_index >= 0) {
            s.catch_up_clk = s.next_line_clk;
            s.quiet_clk = s.catch_up_clk;
            return;
        }
        arm_line_alarm();
    }
}

// The clock of the CPU's last alarm step: the start of the current
// instruction. The clock scaling notes it in vicii_last_scaled_clk, which
// the VIC-IIe moves on by the cycles it steals; the runs stolen within the
// instruction (the current opcode's stolen-cycle table, newest last) are
// taken off again. A run stolen by an alarm of that step itself ended
// before the step did, one stolen after the step ends past the noted clock.
static uint32_t last_alarm_step_clk(void)
{
    uint32_t clock = vicii_last_scaled_clk;
    const InterruptStatus *st = main_interrupt_status;
    if (st != nullptr) {
        uint32_t n = st->num_dma_entries < INTERRUPT_MAX_DMA_ENTRIES ? st->num_dma_entries : INTERRUPT_MAX_DMA_ENTRIES;
        uint32_t next_before = 0;
        for (uint32_t i = n; i > 0; i--) {
            uint32_t start = st->dma_start_clk[i - 1];
            uint32_t before = st->dma_cycles_left[i - 1] + start; // the clock the run found
            // the newest run ended at stolen_end_clk; an older one where
            // the next run found the clock
            uint32_t stolen = i == n ? st->stolen_end_clk - start : next_before - before;
            if (before + stolen <= clock) {
                break; // stolen by the alarm step, and so every older one
            }
            clock -= stolen;
            next_before = before;
        }
    }
    return clock < maincpu_clk ? clock : maincpu_clk;
}

static uint32_t *z80_step_clk;
// 1 while the 8502 runs at 2 MHz and keeps vdc_fast_step_clk
static int fast_mode;
uint32_t vdc_fast_step_clk;
// the Z80's step, the 8502's at 2 MHz, or its noted clock, at or past its step
static const uint32_t *step_bound = &vicii_last_scaled_clk;

static void choose_step_bound(void)
{
    step_bound = z80_step_clk != nullptr ? z80_step_clk : fast_mode ? &vdc_fast_step_clk : &vicii_last_scaled_clk;
}

// the Z80's step and the 8502's at 2 MHz may lie past the scaled clock
__attribute__((noinline)) static void catch_up_access_due(void)
{
    catch_up_to(step_bound != &vicii_last_scaled_clk ? *step_bound : last_alarm_step_clk());
}

// An access within an instruction: the lines due by the CPU's last alarm
// step, at the start of the instruction.
static inline void catch_up_access(void)
{
    // most accesses find no line due
    if (vdc_state.catch_up_clk > *step_bound) {
        return;
    }
    catch_up_access_due();
}

// Lines due that all lie in the current line's run of lines the raster
// draws nothing of, short of its last, show the current line's status and
// take no RAM: they stay due until a register write, the run's last line
// or an event steps them, and the accesses that read the status or write
// the RAM compare their clock with that line's.
__attribute__((noinline)) static void catch_up_quiet_access_due(void)
{
    VdcState &s = vdc_state;
    uint32_t clock = step_bound != &vicii_last_scaled_clk ? *step_bound : last_alarm_step_clk();
    if (!s.per_line && s.line_alarm != nullptr && s.next_line_clk <= clock) {
        bool shown = false;
        unsigned int run = undrawn_run(&shown);
        if (run >= 2) {
            uint32_t last = line_clk_ahead(run - 1);
            if (clock < last) {
                s.quiet_clk = last;
                return;
            }
        }
    }
    catch_up_to(clock);
}

static inline void catch_up_quiet_access(void)
{
    if (vdc_state.quiet_clk > *step_bound) {
        return;
    }
    catch_up_quiet_access_due();
}

void vdc_set_alarm_step_clock(uint32_t *clock)
{
    // the lines the Z80's steps ran stay run at 2 MHz
    if (clock == nullptr && z80_step_clk != nullptr && *z80_step_clk > vdc_fast_step_clk) {
        vdc_fast_step_clk = *z80_step_clk;
    }
    z80_step_clk = clock;
    choose_step_bound();
}

void vdc_set_fast_mode(int on)
{
    uint32_t start = last_alarm_step_clk();
    // a step clock more than a line ahead is one from before the clock was
    // set back (a snapshot)
    bool stale = vdc_fast_step_clk > start + (vdc_state.line_period >> 16);
    if (on && (!fast_mode || stale)) {
        // the alarms of the current instruction ran by its start
        vdc_fast_step_clk = start;
    } else if (!on && fast_mode && !stale) {
        // what the steps at 2 MHz ran stays run; from now on an access
        // steps no further than the start of its instruction
        catch_up_to(vdc_fast_step_clk);
    }
    fast_mode = on ? 1 : 0;
    choose_step_bound();
}

void vdc_catch_up(void)
{
    // the run a quiet access found may change between two instructions
    vdc_state.quiet_clk = vdc_state.catch_up_clk;
    uint32_t clock = maincpu_clk;
    // at 2 MHz the last alarm step may lie past the scaled clock
    if (fast_mode && z80_step_clk == nullptr && vdc_fast_step_clk > clock) {
        clock = vdc_fast_step_clk;
    }
    catch_up_to(clock);
}

// Due at the next line, or at the next line of an event with every line
// before it: the lines up to the alarm's clock.
void vdc_line_alarm_handler(uint32_t late, void *data)
{
    (void)data;
    VdcState &s = vdc_state;
    uint32_t clock = maincpu_clk - late;
    // called for a line due now with none due: the lines go on from here
    if (s.next_line_clk > clock) {
        s.next_line_clk = clock;
    }
    vdc_run_lines(clock, 1);
    arm_line_alarm();
}

static void clk_overflow_callback(unsigned int amount, void *data)
{
    (void)data;
    vdc_state.next_line_clk = clock_rebase(vdc_state.next_line_clk, amount);
    vdc_state.catch_up_clk = clock_rebase(vdc_state.catch_up_clk, amount);
    vdc_state.quiet_clk = clock_rebase(vdc_state.quiet_clk, amount);
    vdc_fast_step_clk = clock_rebase(vdc_fast_step_clk, amount);
    if (z80_step_clk != nullptr) {
        *z80_step_clk = clock_rebase(*z80_step_clk, amount);
    }
}

// --- life cycle

static void powerup(void)
{
    VdcState &s = vdc_state;
    memset(s.regs, 0, sizeof s.regs);
    s.update_reg = 0;
    s.mem_counter = 0;
    s.bitmap_line_width = 0;
    s.display_width = VDC_DISPLAY_WIDTH;
    s.first_displayed_line = VDC_FIRST_DISPLAYED_LINE;
    s.last_displayed_line = VDC_LAST_DISPLAYED_LINE;
    s.cursor_address = 0;
    s.charset_base = 0;
    update_char_stride();
    vdc_reset();
}

static int raster_setup(void)
{
    VdcState &s = vdc_state;
    Raster *raster = &s.raster;
    raster_use_plain_line_cache(raster);
    if (raster_init(raster, VDC_NUM_MODES) < 0) {
        return -1;
    }
    raster_modes_set_idle_mode(&raster->modes, VDC_MODE_BLANK);
    raster->skip_drawing = 1;
    resources_reapply("VDCVideoCache");
    vdc_set_geometry();
    video_color_set_chip_colors(raster->canvas, &vdc_colors);
    if (video_color_update_palette(raster->canvas) < 0) {
        log_error(s.log, "Cannot load palette.");
        return -1;
    }
    raster_set_window_title(raster, "C128");
    if (raster_realize_canvas(raster) < 0) {
        return -1;
    }
    raster->border_color = 0;
    return 0;
}

VideoCanvas *vdc_init(void)
{
    VdcState &s = vdc_state;
    s.initialized = 0;
    s.log = log_open("VDC");
    if (s.line_alarm == nullptr && main_alarm_context != nullptr) {
        s.line_alarm = alarm_new(main_alarm_context, "VdcRasterDraw", vdc_line_alarm_handler, nullptr);
        if (main_clock_guard != nullptr) {
            clock_guard_add_callback(main_clock_guard, clk_overflow_callback, nullptr);
        }
    }
    powerup();
    if (raster_setup() < 0) {
        return nullptr;
    }
    s.apply_geometry = 0;
    s.force_repaint = 0;
    vdc_draw_init();
    resources_reapply("VDCDoubleSize");
    s.initialized = 1;
    return s.raster.canvas;
}

void vdc_reset(void)
{
    VdcState &s = vdc_state;
    if (s.initialized) {
        // the lines the alarm steps would have run by now
        if (!s.per_line && s.line_alarm != nullptr) {
            vdc_run_lines(maincpu_clk, 0);
        }
        raster_reset(&s.raster);
    }
    s.frame_counter = 0;
    s.columns = VDC_MAX_COLUMNS;
    s.xshift = 0;
    s.regs[VDC_R_HTOTAL] = 126;
    s.regs[VDC_R_HDISPLAYED] = 102;
    s.line_chars = 127;
    vdc_calculate_line_period();
    s.regs[VDC_R_VTOTAL] = 39;
    s.regs[VDC_R_VADJUST] = 0;
    s.regs[VDC_R_VDISPLAYED] = 25;
    s.regs[VDC_R_CHAR_TOTAL_V] = 7;
    update_char_stride();
    vdc_update_geometry();
    // the raster still has the geometry of before the reset: it takes the
    // reset one at the next line 0 even when software then writes the same
    // values again
    if (s.initialized) {
        s.apply_geometry = 1;
        s.force_repaint = 1;
    }
    vdc_schedule_line_alarm(0);
}

void vdc_shutdown(void)
{
    VdcState &s = vdc_state;
    if (s.line_alarm != nullptr) {
        alarm_destroy(s.line_alarm);
        s.line_alarm = nullptr;
    }
    raster_shutdown(&s.raster);
    s.raster = Raster{};
    s.initialized = 0;
}

VideoCanvas *vdc_get_canvas(void)
{
    return vdc_state.raster.canvas;
}

Raster *vdc_get_raster(void)
{
    return &vdc_state.raster;
}

int vdc_fill_screenshot(Screenshot *screenshot)
{
    vdc_catch_up();
    return raster_fill_screenshot(&vdc_state.raster, screenshot);
}
