/*
 * The VIC-IIe: chip core, timing of the three video standards, life cycle
 * and the line clock.
 *
 * Nothing runs per cycle. Three alarms on the main CPU's context fire where
 * something happens: "VicIIRasterDraw" at cycle 0 of every line (the line
 * that has just ended is drawn and the next one set up), "VicIIRasterFetch"
 * at the matrix fetch of cycle 11 and at the sprite DMA near the end of a
 * line, "VicIIRasterIrq" at the raster compare. A line without sprites that
 * is not a bad line has its fetch run by the line end instead, and a line
 * that is not drawn and has nothing queued skips the drawing code; in a
 * skipped frame the line alarm waits over such lines and runs their ends
 * together. Every CPU access to the chip, and every change of memory the
 * chip depends on, first brings the chip up to the access cycle
 * (vicii_catch_up), which brings a waiting line alarm back.
 *
 * --- state and shared words
 * --- settings and options
 * --- timing
 * --- synchronisation
 * --- line end
 * --- init, power-up, reset, shutdown
 * --- test seam
 */
#include "video/vdc.h"
#include "video/vicii.h"

#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/kbdbuf.h"
#include "video/raster/raster.h"
#include "video/screenshot.h"
#include "video/vicii/vicii-draw.h"
#include "video/vicii/vicii-internal.h"
#include "video/vicii/vicii-sprites.h"

// --- state and shared words

// the line end's parts, in its two handlers
#define VICII_INLINE inline __attribute__((always_inline))

ViciiState vicii;

int vicii_fast_mode = 0;
uint32_t vicii_clock_stretch = 1;
uint32_t vicii_last_scaled_clk = 0;
uint32_t vicii_scale_remainder = 0;

// what the memory map last told the chip, for the machine tests
ViciiMemoryRecord vicii_memory_record = {0xffff, 0xffff, nullptr, 0, 0, 0, 0};

static VideoChipCap vicii_video_chip_cap;

// --- settings and options

static int set_check_ss_collisions(int value, void *param)
{
    (void)param;
    vicii.check_ss_collisions = value ? 1 : 0;
    return 0;
}

static int set_check_sb_collisions(int value, void *param)
{
    (void)param;
    vicii.check_sb_collisions = value ? 1 : 0;
    return 0;
}

static int set_new_luminances(int value, void *param)
{
    (void)param;
    vicii.new_luminances = value ? 1 : 0;
    // before init there is no palette yet; init builds it
    if (!vicii.initialized) {
        return 0;
    }
    return vicii_update_palette(vicii.raster.canvas);
}

static const ResourceIntDecl vicii_resources_int[] = {
    {"VICIICheckSsColl", 1, RES_EVENT_SAME, 0, &vicii.check_ss_collisions, set_check_ss_collisions, nullptr},
    {"VICIICheckSbColl", 1, RES_EVENT_SAME, 0, &vicii.check_sb_collisions, set_check_sb_collisions, nullptr},
    {"VICIINewLuminances", 1, RES_EVENT_NONE, 0, &vicii.new_luminances, set_new_luminances, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int vicii_resources_init(void)
{
    VideoChipCap *cap = &vicii_video_chip_cap;
    cap->dsize_allowed = 1;
    cap->dsize_default = 0;
    cap->dsize_limit_width = 0;
    cap->dsize_limit_height = 0;
    cap->dscan_allowed = 1;
    cap->hwscale_allowed = 0;
    cap->scale2x_allowed = 1;
    cap->internal_palette_allowed = 1;
    cap->palemulation_allowed = 1;
    cap->external_palette_name = "default";
    cap->single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
    cap->double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
    vicii.video_chip_cap = cap;
    if (raster_chip_resources_init("VICII", &vicii.raster, cap) < 0) {
        return -1;
    }
    return resources_register_int(vicii_resources_int);
}

static const CmdlineOption vicii_cmdline_options[] = {
    {"-VICIIcheckss", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", resource_value_int(1),
     TEXT_NONE, TEXT_ENABLE_SPRITE_SPRITE_COLLISIONS},
    {"+VICIIcheckss", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", resource_value_int(0),
     TEXT_NONE, TEXT_DISABLE_SPRITE_SPRITE_COLLISIONS},
    {"-VICIIchecksb", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", resource_value_int(1),
     TEXT_NONE, TEXT_ENABLE_SPRITE_BACKGROUND_COLLISIONS},
    {"+VICIIchecksb", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", resource_value_int(0),
     TEXT_NONE, TEXT_DISABLE_SPRITE_BACKGROUND_COLLISIONS},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int vicii_cmdline_options_init(void)
{
    VideoChipCap *cap = vicii.video_chip_cap ? vicii.video_chip_cap : &vicii_video_chip_cap;
    if (raster_chip_cmdline_options_init("VICII", cap) < 0) {
        return -1;
    }
    return cmdline_register_options(vicii_cmdline_options) < 0 ? -1 : 0;
}

// --- timing

struct ViciiTiming {
    int cycles_per_line;
    int screen_height;
    int line_width;
    int draw_cycle;
    int sprite_fetch_cycle;
    int first_displayed_line;
    int last_displayed_line;
};

static const ViciiTiming timing_pal = {63, 312, 504, 63, 54, 16, 287};
static const ViciiTiming timing_ntsc = {65, 263, 520, 65, 55, 32, 258};
static const ViciiTiming timing_ntsc_old = {64, 262, 512, 64, 54, 32, 258};

void vicii_apply_video_standard(void)
{
    int standard = MACHINE_SYNC_PAL;
    if (resources_get_int("MachineVideoStandard", &standard) < 0) {
        standard = MACHINE_SYNC_PAL;
    }
    const ViciiTiming *t = &timing_pal;
    if (standard == VICII_SYNC_NTSC) {
        t = &timing_ntsc;
    } else if (standard == VICII_SYNC_NTSC_OLD) {
        t = &timing_ntsc_old;
    }
    vicii.cycles_per_line = t->cycles_per_line;
    vicii.screen_height = t->screen_height;
    vicii.line_width = t->line_width;
    vicii.draw_cycle = t->draw_cycle;
    vicii.sprite_fetch_cycle = t->sprite_fetch_cycle;
    vicii.first_displayed_line = t->first_displayed_line;
    vicii.last_displayed_line = t->last_displayed_line;
    vicii.row_25_start_line = 51;
    vicii.row_25_stop_line = 251;
    vicii.row_24_start_line = 55;
    vicii.row_24_stop_line = 247;
    vicii.screen_border_width = 32;
    vicii.first_dma_line = 48;
    vicii.last_dma_line = 247;
    vicii.sprite_y_offset = 0;

    if (vicii.sprite_line_buffer_size != vicii.line_width) {
        vicii.sprite_line_buffer = static_cast<uint8_t *>(
            mem_resize(vicii.sprite_line_buffer, static_cast<size_t>(vicii.line_width)));
        vicii.sprite_line_buffer_size = vicii.line_width;
    }
    memset(vicii.sprite_line_buffer, 0, static_cast<size_t>(vicii.sprite_line_buffer_size));
}

static void set_geometry(void)
{
    unsigned int lines = static_cast<unsigned int>(vicii.last_displayed_line - vicii.first_displayed_line + 1);
    unsigned int extra_right = static_cast<unsigned int>(vicii.line_width - 64 - 424);
    raster_set_geometry(&vicii.raster, VICII_SCREEN_WIDTH, lines, VICII_SCREEN_WIDTH,
                        static_cast<unsigned int>(vicii.screen_height), 320, 200, VICII_SCREEN_TEXTCOLS,
                        VICII_SCREEN_TEXTLINES, static_cast<unsigned int>(vicii.screen_border_width),
                        static_cast<unsigned int>(vicii.row_25_start_line), 0,
                        static_cast<unsigned int>(vicii.first_displayed_line),
                        static_cast<unsigned int>(vicii.last_displayed_line), VICII_EXTRA_LEFT, extra_right);
}

void vicii_change_timing(void)
{
    if (vicii.initialized) {
        vicii_run_waiting_lines();
    }
    vicii_apply_video_standard();
    if (vicii.initialized) {
        set_geometry();
        raster_force_repaint_all();
    }
}

// --- synchronisation

void vicii_catch_up(int offset)
{
    if (offset <= 0) {
        for (;;) {
            if (maincpu_clk >= vicii.draw_clk && vicii.draw_clk < vicii.fetch_clk) {
                // a long instruction (the Z80's) passed the line end and the
                // fetch: the line ends first, the fetch is of the new line
                vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
                continue;
            }
            bool ran = false;
            if (maincpu_clk >= vicii.fetch_clk) {
                vicii_fetch_alarm_handler(0, nullptr);
                ran = true;
            }
            if (maincpu_clk >= vicii.draw_clk) {
                vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
                ran = true;
            }
            if (!ran) {
                vicii_line_alarm_back();
                return;
            }
        }
    }
    // the access happens offset cycles before the current clock: the fetch
    // counts as due only strictly before that cycle, the line end at it too
    uint32_t n = static_cast<uint32_t>(offset);
    if (n > maincpu_clk) {
        n = maincpu_clk; // never before clock 0
    }
    maincpu_clk -= n;
    for (;;) {
        if (maincpu_clk >= vicii.draw_clk && vicii.draw_clk < vicii.fetch_clk) {
            vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
            continue;
        }
        bool ran = false;
        if (maincpu_clk > vicii.fetch_clk) {
            vicii_fetch_alarm_handler(0, nullptr);
            ran = true;
        }
        if (maincpu_clk >= vicii.draw_clk) {
            vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
            ran = true;
        }
        if (!ran) {
            break;
        }
    }
    maincpu_clk += n;
    vicii_line_alarm_back();
}

int vicii_run_pending_alarms(int offset)
{
    if (vicii.initialized) {
        vicii_catch_up(offset);
    }
    return 0;
}

void vicii_run_pending_alarms_for_write(void)
{
    vicii_run_pending_alarms(maincpu_rmw_flag + 1);
}

void vicii_line_end_if_due(void)
{
    if (maincpu_clk >= vicii.draw_clk) {
        vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }
}

void vicii_cycle_hook(void) {}

static void clk_overflow_callback(unsigned int amount, void *data)
{
    (void)data;
    vicii.raster_irq_clk = clock_rebase(vicii.raster_irq_clk, amount);
    // a line that fired before the new clock 0 is over
    vicii.raster_irq_fired_line_clk = vicii.raster_irq_fired_line_clk > amount
                                          ? clock_rebase(vicii.raster_irq_fired_line_clk, amount)
                                          : VICII_NO_CLK;
    vicii.line_start_clk = clock_rebase(vicii.line_start_clk, amount);
    vicii.fetch_clk = clock_rebase(vicii.fetch_clk, amount);
    vicii.draw_clk = clock_rebase(vicii.draw_clk, amount);
    vicii.sprite_fetch_clk = clock_rebase(vicii.sprite_fetch_clk, amount);
    vicii_last_scaled_clk = clock_rebase(vicii_last_scaled_clk, amount);
}

// --- line end

// The display state machine after a visible line: VC moves on, the row
// counter counts the row's lines, the row ends in idle state unless the
// next line is a bad line.
static VICII_INLINE void advance_display_state(void)
{
    if (!vicii.idle_state) {
        vicii.mem_counter = (vicii.mem_counter + vicii.mem_counter_inc) & 0x3ff;
    }
    vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
    if (vicii.raster.row_counter == 7) {
        vicii.memptr = vicii.mem_counter;
        vicii.idle_state = 1;
        if (vicii.bad_line) {
            vicii.raster.row_counter = (vicii.raster.row_counter + 1) & 7;
            vicii.idle_state = 0;
        }
    } else if (!vicii.idle_state || vicii.bad_line) {
        vicii.raster.row_counter = (vicii.raster.row_counter + 1) & 7;
        vicii.idle_state = 0;
    }
    if (vicii.force_display_state) {
        vicii.force_display_state = 0;
        vicii.idle_state = 0;
    }
    vicii.raster.idle_state = vicii.idle_state;
    vicii.bad_line = 0;
}

int vicii_resync_stale_alarms(void)
{
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    uint32_t frame = cpl * static_cast<uint32_t>(vicii.screen_height);
    uint32_t line_start = maincpu_clk - maincpu_clk % cpl;
    int resynced = 0;
    if (vicii_alarm_stale(vicii.draw_clk, frame)) {
        vicii.raster.current_line = static_cast<unsigned int>(vicii_line_of(maincpu_clk));
        vicii.line_start_clk = line_start;
        vicii.draw_clk = line_start + static_cast<uint32_t>(vicii.draw_cycle);
        alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
        resynced = 1;
    }
    if (vicii_alarm_stale(vicii.fetch_clk, frame)) {
        vicii.fetch_state = VICII_FETCH_MATRIX;
        vicii.fetch_clk = line_start + VICII_FETCH_CYCLE;
        if (vicii.fetch_clk <= maincpu_clk) {
            vicii.fetch_clk += cpl;
        }
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
        resynced = 1;
    }
    if (vicii_alarm_stale(vicii.raster_irq_clk, frame)) {
        int line = vicii.raster_irq_line;
        vicii.raster_irq_line = -1;
        vicii.raster_irq_clk = VICII_NO_CLK;
        vicii_set_raster_irq(line);
        resynced = 1;
    }
    return resynced;
}

// The line's drawing (or, in a skipped frame, its sprites' collisions), the
// frame's end after the last line, and the collision interrupts of the line.
static VICII_INLINE void draw_line(Raster *raster, RasterSpriteStatus *status)
{
    uint8_t prev_ss = vicii.sprite_sprite_collisions;
    uint8_t prev_sb = vicii.sprite_background_collisions;

    raster->xsmooth_shift_left = 0;
    vicii_sprites_reset_line();
    // a read told the collisions of the line's first pixels: its draw counts
    // the rest, and the line cache neither replays nor keeps a part
    bool told = vicii.collision_x > -VICII_EXTRA_LEFT;
    unsigned int drawn_line = raster->current_line;
    if (told && raster->cache != nullptr && drawn_line < raster->cache_lines) {
        raster->cache[drawn_line].is_dirty = 1;
    }
    raster_draw_line(raster);
    if (told && raster->cache != nullptr && drawn_line < raster->cache_lines) {
        raster->cache[drawn_line].is_dirty = 1;
    }
    vicii.collision_x = -VICII_EXTRA_LEFT;

    if (raster->current_line == 0) {
        // a new frame: the user interface's keyboard buffer, then pacing
        kbdbuf_flush();
        raster_set_skip_frame(raster, vsync_end_of_frame(raster->canvas, raster->skip_frame));
        vicii.memptr = 0;
        vicii.mem_counter = 0;
        vicii.light_pen_triggered = 0;
        raster->display_forced = 0;
    }

    if (status != nullptr) {
        if (vicii.check_ss_collisions && status->sprite_sprite_collisions != 0 && prev_ss == 0) {
            vicii_raise_ss_irq();
        }
        if (vicii.check_sb_collisions && status->sprite_background_collisions != 0 && prev_sb == 0) {
            vicii_raise_sb_irq();
        }
    }
}

int vicii_fold_lines = 1;
int vicii_wait_lines = 1;
uint32_t vicii_waited_lines = 0;

// The chip's side of a line end once the raster has moved on: the display
// state of a visible line, the idle byte and the clocks of the next line.
static VICII_INLINE void start_next_line(bool visible)
{
    Raster *raster = &vicii.raster;
    if (visible) {
        advance_display_state();
    }
    vicii.ycounter_reset_checked = 0;
    vicii.memory_fetch_done = 0;
    vicii.vbuf_start = 0;

    if (static_cast<int>(raster->current_line) == vicii.first_dma_line) {
        vicii.allow_bad_lines = !raster->display_disabled;
    }

    // the idle byte of the next line
    if (vicii.idle_state) {
        if (vicii.regs[0x11] & 0x40) {
            vicii.idle_data_location = VICII_IDLE_39FF;
            vicii.idle_data = vicii.ram_base_phi2[vicii.vbank_phi2 + 0x39ff];
        } else {
            vicii.idle_data_location = VICII_IDLE_3FFF;
            vicii.idle_data = vicii.ram_base_phi2[vicii.vbank_phi2 + 0x3fff];
        }
    } else {
        vicii.idle_data_location = VICII_IDLE_NONE;
    }

    vicii.line_start_clk += static_cast<uint32_t>(vicii.cycles_per_line);
    vicii.draw_clk = vicii.line_start_clk + static_cast<uint32_t>(vicii.draw_cycle);
}

// One line end: the line that just ended is drawn (or passed), the next one
// set up. True when the next line's matrix fetch folds into its end.
static VICII_INLINE bool end_line(bool *parked_out)
{
    bool parked = vicii.fetch_clk < vicii.draw_clk && vicii.fetch_state == VICII_FETCH_MATRIX && vicii_fetch_folded();
    *parked_out = parked;
    if (parked) {
        vicii_fetch_folded_line();
    }
    Raster *raster = &vicii.raster;
    RasterSpriteStatus *status = raster->sprite_status;
    int line = static_cast<int>(raster->current_line);
    bool visible = line >= vicii.first_displayed_line && line <= vicii.last_displayed_line;

    // a line without sprites, changes or collisions told that is not drawn
    // only moves the raster on
    bool quiet = !raster->changes.have_on_this_line && status != nullptr
                 && (status->dma_msk | status->new_dma_msk) == 0 && vicii.sprite_shift_line_ends == 0
                 && vicii.collision_x == -VICII_EXTRA_LEFT && vicii_fold_lines;
    if (quiet && raster_pass_line(raster)) {
        raster->xsmooth_shift_left = 0;
        status->sprite_sprite_collisions = 0;
        status->sprite_background_collisions = 0;
    } else {
        draw_line(raster, status);
    }

    start_next_line(visible);
    // The next line's matrix fetch is folded into its end when it can only
    // copy VCBASE to VC: no sprites, no bad line (only a $D011 write can
    // make one; it ends the fold, as a $D015 write does, and any access
    // after the fetch clock runs the fetch on its way).
    return status != nullptr && (status->visible_msk | status->dma_msk) == 0 && vicii.fetch_state == VICII_FETCH_MATRIX
           && vicii.fetch_clk == vicii.line_start_clk + VICII_FETCH_CYCLE
           && !vicii_is_bad_line(static_cast<int>(raster->current_line)) && vicii_fold_lines;
}

// Where the line alarm may wait: the end of the current line, or of a later
// line of a skipped frame when every line in between ends quietly (no
// sprites, no changes, no bad line to set up, no matrix fetch of its own),
// so that their ends can all run at that alarm. Every access that catches
// the chip up brings the alarm back to the current line's end; what such a
// line end reads from memory, the idle byte, only a drawn line shows.
static uint32_t line_alarm_clk(bool fold)
{
    const Raster *raster = &vicii.raster;
    const RasterSpriteStatus *status = raster->sprite_status;
    uint32_t target = vicii.draw_clk;
    if (!raster->skip_frame || status == nullptr || (status->visible_msk | status->dma_msk | status->new_dma_msk) != 0
        || !raster->skip_drawing || raster->changes.have_on_this_line
        || raster->changes.next_line.count != 0 || vicii.sprite_shift_line_ends != 0
        || vicii.collision_x != -VICII_EXTRA_LEFT || vicii.fetch_state != VICII_FETCH_MATRIX || !vicii_fold_lines
        || !vicii_wait_lines || raster->geometry == nullptr || raster->canvas == nullptr || screenshot_is_recording()) {
        return target;
    }
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    int line = static_cast<int>(raster->current_line);
    // the frame's end runs at its time
    int last = vicii.screen_height - 1;
    // a line that may become a bad line is set up by a line end at its time
    // (DEN may allow bad lines from the first DMA line on)
    if (vicii.allow_bad_lines || !raster->display_disabled) {
        int first = line + 1 > vicii.first_dma_line ? line + 1 : vicii.first_dma_line;
        first += (raster->ysmooth - first) & 7;
        if (first <= vicii.last_dma_line && first - 1 < last) {
            last = first - 1;
        }
    }
    if (last <= line) {
        return target;
    }
    uint32_t lines = static_cast<uint32_t>(last - line);
    // a matrix fetch on its own alarm comes after the last line end
    if (!fold) {
        if (vicii.fetch_clk <= target) {
            return target;
        }
        uint32_t room = (vicii.fetch_clk - target - 1) / cpl;
        lines = room < lines ? room : lines;
    }
    return target + lines * cpl;
}

// unfold: the fetch alarm waits behind the line end but the next fetch does
// not fold
static VICII_INLINE void set_line_alarms(bool fold, bool unfold, uint32_t target)
{
    // a folded fetch waits behind the alarm of the line end that runs it,
    // set before the line alarm so that one rescan of the pending alarms
    // serves both
    if (fold) {
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk + static_cast<uint32_t>(vicii.cycles_per_line)
                                                + (target - vicii.draw_clk));
    } else if (unfold) {
        vicii_fetch_unfold();
    }
    alarm_set(vicii.raster_draw_alarm, target);
}

// A line end while the line alarm waits: what end_line does for a quiet
// line of a skipped frame that is not the frame's last, which
// line_alarm_clk made sure of, without asking again.
static VICII_INLINE void end_waiting_line(void)
{
    Raster *raster = &vicii.raster;
    unsigned int line = raster->current_line;
    if (vicii.fetch_clk < vicii.draw_clk) {
        // the folded fetch of a line that is no bad line
        vicii.mem_counter = vicii.memptr;
        vicii_skip_to_next_dma_line();
    }
    raster_move_past_lines(raster, 1, raster->idle_state && raster_line_shown(raster, line));
    raster->xsmooth_shift_left = 0;
    raster->sprite_status->sprite_sprite_collisions = 0;
    raster->sprite_status->sprite_background_collisions = 0;

    start_next_line(static_cast<int>(line) >= vicii.first_displayed_line
                    && static_cast<int>(line) <= vicii.last_displayed_line);
}

// The line ends up to the alarm's clock due: those of the quiet lines the
// alarm waited over, then the line's own, which sets the alarms again (at
// the next line end unless MAY_WAIT).
template <bool MAY_WAIT> static void run_line_ends(uint32_t due)
{
    if (vicii_resync_if_stale()) {
        return;
    }
    bool waited = false;
    if (MAY_WAIT && vicii.draw_clk < due) {
        // only the chip's own alarm waits: one of an earlier init is left
        // to run a line at a time
        const AlarmContext *context = vicii.raster_draw_alarm->context;
        if (context->pending[context->next_index].alarm == vicii.raster_draw_alarm) {
            do {
                end_waiting_line();
                vicii_waited_lines++;
            } while (vicii.draw_clk < due);
            waited = true;
        }
    }
    bool parked;
    bool fold = end_line(&parked);
    if (!MAY_WAIT) {
        set_line_alarms(fold, parked, vicii.draw_clk);
        return;
    }
    // after a wait the fetch alarm may still wait behind it for a fetch
    // that left the DMA lines
    if (waited) {
        parked = vicii.fetch_state == VICII_FETCH_MATRIX;
    }
    set_line_alarms(fold, parked, line_alarm_clk(fold));
}

void vicii_line_draw_alarm_handler(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    run_line_ends<false>(0);
}

// "VicIIRasterDraw".
static void line_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    run_line_ends<true>(maincpu_clk - offset);
}

bool vicii_line_alarm_waits(void)
{
    const Alarm *a = vicii.raster_draw_alarm;
    return a != nullptr && a->pending_index >= 0 && a->context->pending[a->pending_index].clk != vicii.draw_clk;
}

void vicii_line_alarm_back(void)
{
    if (vicii_line_alarm_waits()) {
        alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
    }
}

void vicii_run_waiting_lines(void)
{
    if (!vicii_line_alarm_waits()) {
        return;
    }
    const Alarm *a = vicii.raster_draw_alarm;
    uint32_t due = a->context->pending[a->pending_index].clk;
    while (vicii.draw_clk < due && vicii.draw_clk <= maincpu_clk) {
        vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }
    vicii_line_alarm_back();
}

// --- init, power-up, reset, shutdown

static void powerup(void)
{
    memset(vicii.regs, 0, sizeof vicii.regs);
    vicii.irq_status = 0;
    vicii.ram_base_phi1 = c128mem_ram;
    vicii.ram_base_phi2 = c128mem_ram;
    vicii.raster_irq_line = 0;
    vicii.raster_irq_fired_line_clk = VICII_NO_CLK;
    vicii.vaddr_mask_phi1 = 0xffff;
    vicii.vaddr_mask_phi2 = 0xffff;
    vicii.vaddr_offset_phi1 = 0;
    vicii.vaddr_offset_phi2 = 0;
    vicii.allow_bad_lines = 0;
    vicii.sprite_sprite_collisions = 0;
    vicii.sprite_background_collisions = 0;
    vicii.collision_x = -VICII_EXTRA_LEFT;
    vicii.fetch_state = VICII_FETCH_MATRIX;
    vicii.bad_line = 0;
    vicii.idle_state = 0;
    vicii.force_display_state = 0;
    vicii.memory_fetch_done = 0;
    vicii.memptr = 0;
    vicii.mem_counter = 0;
    vicii.mem_counter_inc = 0;
    vicii.ycounter_reset_checked = 0;
    vicii.light_pen_triggered = 0;
    vicii.light_pen_x = 0;
    vicii.light_pen_y = 0;
    vicii.vbank_phi1 = 0;
    vicii.vbank_phi2 = 0;
    vicii.old_vbank_phi2 = 0;
    vicii.idle_data = 0;
    vicii.idle_data_location = VICII_IDLE_NONE;
    vicii.line_start_clk = 0;

    vicii_reset();

    vicii.raster.ysmooth = 0;
    vicii.raster.display_disabled = 1;
    vicii.raster.display_ystart = vicii.row_24_start_line;
    vicii.raster.display_ystop = vicii.row_24_stop_line;
}

VideoCanvas *vicii_init(int flag)
{
    vicii.vicii_is_viciie = flag == 1;
    if (vicii.vicii_is_viciie) {
        vicii.log = log_open("VIC-IIe");
        vicii_clock_stretch = 2;
    } else {
        vicii.log = log_open("VIC-II");
        vicii_clock_stretch = 1;
    }
    if (main_alarm_context == nullptr || vicii.raster.canvas == nullptr) {
        return nullptr;
    }

    if (vicii_irq_init() < 0) {
        return nullptr;
    }
    vicii.raster_fetch_alarm = alarm_new(main_alarm_context, "VicIIRasterFetch", vicii_fetch_alarm_handler, nullptr);
    vicii.raster_draw_alarm = alarm_new(main_alarm_context, "VicIIRasterDraw", line_alarm_handler, nullptr);

    Raster *raster = &vicii.raster;
    video_color_set_canvas(raster->canvas);
    raster_sprite_status_new(raster, VICII_NUM_SPRITES);
    raster_enable_sprite_cache(raster);
    if (raster_init(raster, VICII_NUM_VMODES) < 0) {
        return nullptr;
    }
    raster_modes_set_idle_mode(&raster->modes, VICII_IDLE_MODE);
    // a skipped frame's lines make only their sprites' collisions
    raster->skip_drawing = 1;
    resources_reapply("VICIIVideoCache");
    vicii_apply_video_standard();
    set_geometry();
    if (vicii_update_palette(raster->canvas) < 0) {
        log_error(vicii.log, "Cannot load palette.");
        return nullptr;
    }
    raster_set_window_title(raster, "C128");
    if (raster_realize_canvas(raster) < 0) {
        return nullptr;
    }
    raster->display_ystart = vicii.row_25_start_line;
    raster->display_ystop = vicii.row_25_stop_line;
    raster->display_xstart = 32;
    raster->display_xstop = 352;

    powerup();

    vicii.last_video_mode = -1;
    vicii_update_video_mode(0);
    vicii_update_memory_pointers(0);

    vicii_draw_modes_init();
    vicii_draw_tables_init();
    vicii_sprites_init();

    vicii.vbuf_start = 0;
    vicii.initialized = 1;
    if (main_clock_guard != nullptr) {
        clock_guard_add_callback(main_clock_guard, clk_overflow_callback, nullptr);
    }
    return raster->canvas;
}

// raster_reset drops the changes still queued on the current line and
// clears the raster's copies, while the registers (but $D011, $D012 and
// $D01A) live on: their copies are set again at once, so that a later write
// of the same value, which changes nothing, finds them right.
static void apply_kept_registers(void)
{
    Raster *raster = &vicii.raster;
    raster->border_color = vicii.regs[0x20] & 15;
    raster->background_color = vicii.regs[0x21] & 15;
    for (int i = 0; i < 3; i++) {
        vicii.ext_background_color[i] = vicii.regs[0x22 + i] & 15;
    }
    raster->xsmooth = vicii.regs[0x16] & 7;
    raster->display_xstart = (vicii.regs[0x16] & 0x08) ? 32 : 39;
    raster->display_xstop = (vicii.regs[0x16] & 0x08) ? 352 : 343;
    RasterSpriteStatus *status = raster->sprite_status;
    if (status != nullptr) {
        status->mc_sprite_color_1 = vicii.regs[0x25] & 15;
        status->mc_sprite_color_2 = vicii.regs[0x26] & 15;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            RasterSprite *sprite = &status->sprites[n];
            int bit = 1 << n;
            vicii_set_sprite_x(n, vicii.regs[2 * n] | (((vicii.regs[0x10] >> n) & 1) << 8), -65535);
            sprite->color = vicii.regs[0x27 + n] & 15;
            sprite->multicolor = (vicii.regs[0x1c] & bit) ? 1 : 0;
            sprite->x_expanded = (vicii.regs[0x1d] & bit) ? 1 : 0;
            sprite->in_background = (vicii.regs[0x1b] & bit) ? 1 : 0;
            sprite->x_shift = 0;
            sprite->x_shift_sum = 0;
        }
    }
    vicii.last_video_mode = -1;
    vicii_update_video_mode(0);
    vicii.old_chargen_ptr = nullptr;
    vicii.old_bitmap_low_ptr = nullptr;
    vicii.old_bitmap_high_ptr = nullptr;
    vicii_update_memory_pointers(0);
}

void vicii_reset(void)
{
    raster_reset(&vicii.raster);
    // $D011 becomes 0: the screen is off until DEN is set again, so no bad
    // lines steal cycles from the restarted machine
    vicii.raster.display_disabled = 1;
    vicii.allow_bad_lines = 0;

    // The CPU reset restarts the main clock near 0, so line 0 starts at the
    // frame boundary at or before the reset clock: clock 0 in the machine,
    // and never a catch-up of more than a frame when reset comes late.
    uint32_t frame = static_cast<uint32_t>(vicii.cycles_per_line) * static_cast<uint32_t>(vicii.screen_height);
    uint32_t base = frame ? maincpu_clk - maincpu_clk % frame : 0;

    vicii.line_start_clk = base;
    vicii.draw_clk = base + static_cast<uint32_t>(vicii.draw_cycle);
    if (vicii.raster_draw_alarm) {
        alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
    }

    vicii.fetch_clk = base + VICII_FETCH_CYCLE;
    if (vicii.raster_fetch_alarm) {
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    }
    vicii.fetch_state = VICII_FETCH_MATRIX;
    vicii.sprite_fetch_idx = 0;
    vicii.sprite_fetch_msk = 0;
    vicii.sprite_fetch_clk = VICII_NO_CLK;

    // compare line 0 matches in cycle 1 of line 0
    vicii.raster_irq_line = 0;
    vicii.raster_irq_clk = base + 1;
    vicii.raster_irq_fired_line_clk = VICII_NO_CLK;
    vicii.regs[0x11] = 0;
    vicii.regs[0x12] = 0;
    if (vicii.raster_irq_alarm) {
        alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
    }

    vicii.raster.display_ystart = vicii.row_25_start_line;
    vicii.raster.display_ystop = vicii.row_25_stop_line;
    vicii.force_display_state = 0;
    vicii.light_pen_triggered = 0;
    vicii.light_pen_x = 0;
    vicii.light_pen_y = 0;
    vicii.regs[0x1a] = 0;
    if (vicii.initialized || vicii.raster_irq_alarm) {
        vicii_update_irq_line();
    }
    vicii_fast_mode = 0;
    vdc_set_fast_mode(0);
    vicii_scale_remainder = 0;
    vicii_last_scaled_clk = maincpu_clk;
    if (vicii.initialized) {
        apply_kept_registers();
    }
}

void vicii_shutdown(void)
{
    // the alarm context lives on: nothing of the chip may stay due in it
    if (vicii.initialized) {
        alarm_destroy(vicii.raster_fetch_alarm);
        alarm_destroy(vicii.raster_draw_alarm);
        alarm_destroy(vicii.raster_irq_alarm);
    }
    mem_free(vicii.sprite_line_buffer);
    vicii.sprite_line_buffer = nullptr;
    vicii.sprite_line_buffer_size = 0;
    raster_sprite_status_destroy(&vicii.raster);
    // the colour settings must not recompute a palette on a freed canvas
    video_color_set_canvas(nullptr);
    raster_shutdown(&vicii.raster);
    vicii.initialized = 0;
    vicii.raster_fetch_alarm = nullptr;
    vicii.raster_draw_alarm = nullptr;
    vicii.raster_irq_alarm = nullptr;
    // without the chip the 8502 runs at 1 MHz, unscaled
    vicii_fast_mode = 0;
    vicii_clock_stretch = 1;
    vicii_scale_remainder = 0;
    vicii_last_scaled_clk = 0;
}

VideoCanvas *vicii_get_canvas(void) { return vicii.raster.canvas; }

int vicii_is_viciie(void) { return vicii.vicii_is_viciie; }

int vicii_fill_screenshot(Screenshot *screenshot) { return raster_fill_screenshot(&vicii.raster, screenshot); }

// --- test seam

// -1: the chip's own phase-1 value; else the byte a test wants on the bus
int vicii_test_bus_value = -1;

void vicii_test_set_bus_value(uint8_t value)
{
    // $FF hands the bus back to the chip
    vicii_test_bus_value = value == 0xff ? -1 : value;
}
