/*
 * The VIC-IIe's internal state, shared by the chip's source files
 * (vicii.cpp, vicii-mem.cpp, vicii-irq.cpp, vicii-snapshot.cpp,
 * vicii-sprites.cpp, vicii-draw.cpp). Nothing outside video/vicii/ includes
 * this; the machine uses video/vicii.h.
 *
 * Coordinates: for a main clock value the cycle within the line is the
 * clock modulo cycles_per_line and the raster line is the clock divided by
 * cycles_per_line, modulo screen_height; line 0 of a frame starts at a
 * multiple of cycles_per_line * screen_height. The raster x of cycle c is
 * 8c - 104: cycle 13 is pixel 0 of the 384-pixel screen, the 320-pixel
 * window starts at pixel 32 (cycle 17).
 *
 * --- constants
 * --- ViciiState
 * --- cartridge ROMH in Ultimax mode
 * --- core and timing (vicii.cpp)
 * --- memory access, bad lines, cycle stealing (vicii-mem.cpp)
 * --- interrupts, light pen, colours (vicii-irq.cpp)
 */
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/log.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "video/raster/raster.h"
#include "video/vicii.h"
#include "video/video.h"

// --- constants

constexpr int VICII_NUM_SPRITES = 8;
constexpr int VICII_NUM_COLORS = 16;
constexpr int VICII_SCREEN_WIDTH = 384; // visible pixels of a line
constexpr int VICII_EXTRA_LEFT = 104;   // off-screen pixels before pixel 0
constexpr int VICII_SCREEN_TEXTCOLS = 40;
constexpr int VICII_SCREEN_TEXTLINES = 25;
constexpr int VICII_FETCH_CYCLE = 11;   // matrix fetch decision of a line
constexpr uint32_t VICII_NO_CLK = 0xffffffffu;
// "MachineVideoStandard": every other value is PAL
constexpr int VICII_SYNC_NTSC = -2;
constexpr int VICII_SYNC_NTSC_OLD = -3;

// Video modes (ECM, BMM, MCM) and the idle mode.
enum {
    VICII_NORMAL_TEXT_MODE = 0,
    VICII_MULTICOLOR_TEXT_MODE = 1,
    VICII_HIRES_BITMAP_MODE = 2,
    VICII_MULTICOLOR_BITMAP_MODE = 3,
    VICII_EXTENDED_TEXT_MODE = 4,
    VICII_ILLEGAL_TEXT_MODE = 5,
    VICII_ILLEGAL_BITMAP_MODE_1 = 6,
    VICII_ILLEGAL_BITMAP_MODE_2 = 7,
    VICII_IDLE_MODE = 8,
    VICII_NUM_VMODES = 9,
};

// Where the idle byte comes from.
enum { VICII_IDLE_NONE = 0, VICII_IDLE_3FFF = 1, VICII_IDLE_39FF = 2 };

// fetch_state
enum { VICII_FETCH_MATRIX = 0, VICII_CHECK_SPRITE_DMA = 1, VICII_FETCH_SPRITE = 2 };

// --- ViciiState

struct ViciiState {
    // life cycle and links
    int initialized;
    Raster raster;
    LogChannel log;
    Alarm *raster_fetch_alarm; // "VicIIRasterFetch"
    Alarm *raster_draw_alarm;  // "VicIIRasterDraw"
    Alarm *raster_irq_alarm;   // "VicIIRasterIrq"
    int int_num;               // interrupt source "VICII"
    VideoChipCap *video_chip_cap;

    // registers and interrupt
    int regs[0x40];  // low 8 bits used
    int irq_status;  // bits 0-3 raster, s-b, s-s, light pen; bit 7 any enabled
    int raster_irq_line;       // 0-511
    uint32_t raster_irq_clk;   // VICII_NO_CLK when it cannot occur
    uint8_t last_read_value;   // of $D011, $D012, $D019
    int light_pen_triggered;
    int light_pen_x;
    int light_pen_y;

    // memory view: what the chip sees in each bus phase
    uint8_t *ram_base_phi1; // into the 128 KB RAM: c128mem_ram or + 64 KB
    uint8_t *ram_base_phi2;
    uint16_t vaddr_mask_phi1; // $FFFF
    uint16_t vaddr_mask_phi2;
    uint16_t vaddr_offset_phi1; // 0
    uint16_t vaddr_offset_phi2;
    // character ROM window: (address & mask) == value reads the ROM
    uint16_t chargen_mask_phi1;
    uint16_t chargen_mask_phi2;
    uint16_t chargen_value_phi1;
    uint16_t chargen_value_phi2;
    int vbank_phi1; // 0, $4000, $8000, $C000
    int vbank_phi2;

    uint8_t *screen_ptr;      // video matrix (phase 2)
    uint8_t *screen_ptr_phi1; // sprite pointers (phase 1)
    uint8_t *chargen_ptr;
    uint8_t *bitmap_low_ptr;
    uint8_t *bitmap_high_ptr;
    // previous values, so that unchanged pointers queue nothing
    uint8_t *old_chargen_ptr;
    uint8_t *old_bitmap_low_ptr;
    uint8_t *old_bitmap_high_ptr;
    int old_vbank_phi2;

    uint8_t vbuf[VICII_SCREEN_TEXTCOLS]; // matrix bytes of the row
    uint8_t cbuf[VICII_SCREEN_TEXTCOLS]; // colour nibbles of the row
    int vbuf_start;       // first valid column of a row that started late
    int last_vbuf_byte;   // matrix byte of column 39 as last fetched
    int get_background_from_vbuf; // 0, 2 (hires bitmap), 4 (extended text)
    int idle_data;          // int so that it can sit in a change list
    int idle_data_location; // VICII_IDLE_*

    // display state machine
    int allow_bad_lines;
    int bad_line;
    int idle_state;
    int force_display_state;
    int memory_fetch_done; // 0 undecided, 1 decided, 2 row fetched
    int memptr;            // VCBASE 0-1023
    int mem_counter;       // VC
    int mem_counter_inc;   // 40 or fewer
    int ycounter_reset_checked;
    int idle_background_forced_black;
    int last_video_mode; // -1 after init
    uint8_t sprite_sprite_collisions;     // as accumulated for $D01E
    uint8_t sprite_background_collisions; // for $D01F
    int ext_background_color[3];          // $D022-$D024 & 15

    // scheduling
    int fetch_state; // VICII_FETCH_MATRIX, VICII_CHECK_SPRITE_DMA, VICII_FETCH_SPRITE
    int sprite_fetch_idx;
    int sprite_fetch_msk;
    uint32_t fetch_clk;
    uint32_t draw_clk;
    uint32_t sprite_fetch_clk;
    uint32_t line_start_clk;

    // timing of the video standard
    int screen_height;
    int first_displayed_line;
    int last_displayed_line;
    int row_25_start_line;
    int row_25_stop_line;
    int row_24_start_line;
    int row_24_stop_line;
    int screen_border_width;
    int cycles_per_line;
    int draw_cycle;
    int sprite_fetch_cycle;
    int line_width;
    int first_dma_line;
    int last_dma_line;
    int sprite_y_offset;

    // VIC-IIe; vicii_fast_mode, vicii_clock_stretch and the two stretch
    // words (vicii_last_scaled_clk, vicii_scale_remainder) are globals of
    // video/vicii.h because the CPU loops read them on their hot paths
    int vicii_is_viciie;

    // settings
    int new_luminances;
    int check_ss_collisions;
    int check_sb_collisions;

    // one byte per pixel of the whole line (extra left border included):
    // bit n set where sprite n drew; line_width bytes, resized with the timing
    uint8_t *sprite_line_buffer;
    int sprite_line_buffer_size;

    // kept here, behind the fields of the per-cycle path
    uint32_t raster_irq_fired_line_clk; // start of the line whose compare last fired, or VICII_NO_CLK
    int collision_x; // raster x: the line's pixels before it told their collisions at a read

    // --- sprite and draw-mode state (owned by vicii-sprites/vicii-draw)
    int sprite_shift_line_ends; // line ends that must still clear the sprites' x shifts
};

extern ViciiState vicii;

// -1, or the byte a machine test put on the bus (vicii_test_set_bus_value)
extern int vicii_test_bus_value;

// --- cartridge ROMH in Ultimax mode

// The upper 4 KB of the current ROMH bank (the CPU's $F000-$FFFF) when the
// cartridge runs Ultimax in that bus phase (phase 1 or 2), else null. The
// video addresses $3000-$3FFF of each 16 KB bank read it at offset
// (address & $FFF).
const uint8_t *vicii_ultimax_romh(int phase);

// --- core and timing (vicii.cpp)

// Brings the chip up to maincpu_clk - offset (no initialized test).
void vicii_catch_up(int offset);
// "VicIIRasterDraw": the line that just ended is drawn, the next one set
// up. May be called directly with the cycles it is late.
void vicii_line_draw_alarm_handler(uint32_t offset, void *data);
// A clock more than a frame past one of the chip's alarms: the clock jumped
// (a machine reset or a snapshot of the CPU alone), and drawing every line
// in between could take minutes. An alarm is never more than two frames
// ahead of the clock.
inline bool vicii_alarm_stale(uint32_t clk, uint32_t frame)
{
    uint32_t behind = maincpu_clk - clk;
    return clk != VICII_NO_CLK && behind > frame && behind < 0u - 2 * frame;
}
// Restarts every stale alarm at the clock's raster position; 1 when it did.
int vicii_resync_stale_alarms(void);
// The same; each alarm handler asks first, so the usual answer is inline:
// a clock behind by frame + 1 .. 2^32 - 2 * frame - 1 is taken to the
// exact test (a frame of 0 always is).
inline int vicii_resync_if_stale(void)
{
    uint32_t frame = static_cast<uint32_t>(vicii.cycles_per_line) * static_cast<uint32_t>(vicii.screen_height);
    uint32_t window = 0u - 3 * frame - 1;
    uint32_t base = maincpu_clk - frame - 1;
    int suspect = static_cast<int>(base - vicii.draw_clk < window) + static_cast<int>(base - vicii.fetch_clk < window)
                  + static_cast<int>(base - vicii.raster_irq_clk < window && vicii.raster_irq_clk != VICII_NO_CLK);
    return suspect != 0 ? vicii_resync_stale_alarms() : 0;
}
// Whether the line alarm waits at a later line end than draw_clk (quiet
// lines of a skipped frame end at its time).
bool vicii_line_alarm_waits(void);
// The line alarm back at draw_clk: the chip's state may change.
void vicii_line_alarm_back(void);
// The waiting line ends up to the clock run, as their alarms would have,
// and the alarm back at draw_clk.
void vicii_run_waiting_lines(void);
// Line ends that ran at a later line's alarm (the tests count them).
extern uint32_t vicii_waited_lines;
// 0 keeps the line alarm at every line end (the tests compare both ways).
extern int vicii_wait_lines;
// Runs the line-end handler when maincpu_clk has reached draw_clk.
void vicii_line_end_if_due(void);
// The cycle and raster line of a clock.
inline int vicii_cycle_of(uint32_t clk) { return static_cast<int>(clk % static_cast<uint32_t>(vicii.cycles_per_line)); }
inline int vicii_line_of(uint32_t clk)
{
    return static_cast<int>((clk / static_cast<uint32_t>(vicii.cycles_per_line)) % static_cast<uint32_t>(vicii.screen_height));
}
// Reads "MachineVideoStandard" and applies its timing table.
void vicii_apply_video_standard(void);

// --- memory access, bad lines, cycle stealing (vicii-mem.cpp)

// "VicIIRasterFetch".
void vicii_fetch_alarm_handler(uint32_t offset, void *data);
// The matrix fetch of a line that cannot become a bad line and has no
// sprites runs in that line's end event: the fetch alarm then waits at a
// later clock than fetch_clk. Any alarm_set to fetch_clk ends the fold.
inline bool vicii_fetch_folded(void)
{
    const Alarm *a = vicii.raster_fetch_alarm;
    return a->pending_index >= 0 && a->context->pending[a->pending_index].clk != vicii.fetch_clk;
}
// The next matrix fetch without sprites: lines that cannot be bad lines
// get no alarm.
inline void vicii_skip_to_next_dma_line(void)
{
    int line = static_cast<int>(vicii.raster.current_line);
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    uint32_t lines;
    if (line < vicii.first_dma_line) {
        lines = static_cast<uint32_t>(vicii.first_dma_line - line);
    } else if (line >= vicii.last_dma_line) {
        lines = static_cast<uint32_t>(vicii.screen_height - line + vicii.first_dma_line);
    } else {
        lines = 1;
    }
    vicii.fetch_clk += lines * cpl;
}
// The folded fetch, as the alarm would have run it at fetch_clk.
void vicii_fetch_folded_line(void);
// Whether the line is a bad line with the display state as it stands.
inline bool vicii_is_bad_line(int line)
{
    return vicii.allow_bad_lines && line >= vicii.first_dma_line && line <= vicii.last_dma_line
           && (line & 7) == vicii.raster.ysmooth;
}
// Ends a fold: the fetch alarm back at fetch_clk (a register write before
// the fetch may start a bad line).
inline void vicii_fetch_unfold(void)
{
    if (vicii_fetch_folded()) {
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    }
}
// 0 keeps every matrix fetch on its own alarm and every line on the drawing
// code (the tests compare both ways).
extern int vicii_fold_lines;
// Takes num cycles from the CPU from clock start; the first sub cycles at
// the start were CPU write cycles.
void vicii_steal_cycles(uint32_t start, int num, int sub);
// Fills vbuf/cbuf columns col .. col + num - 1; the first delay columns
// are still the CPU's.
void vicii_fetch_matrix(int col, int num, int delay);
// A $D011 write in line line, cycle cycle, that may start or cancel a bad
// line.
void vicii_bad_line_change(int value, int cycle, int line, int old_allow_bad_lines);
// The bad-line decision of the line (cycle 11, or later when late); sub
// is the number of write cycles that cannot be stolen. 1 when a bad line
// was started.
int vicii_check_bad_line(int sub);
// Recomputes the memory pointers as of cycle cycle of the current line.
void vicii_update_memory_pointers(int cycle);
// The next fetch clock after a matrix fetch or an empty sprite row: cycle
// 11 of the next line near the DMA lines, else the next sprite check.
void vicii_fetch_next_after_sprites(void);

// --- interrupts, light pen, colours (vicii-irq.cpp)

int vicii_irq_init(void);
void vicii_update_irq_line(void);
void vicii_raise_raster_irq(uint32_t clock);
void vicii_raise_lightpen_irq(uint32_t clock);
void vicii_raise_sb_irq(void);
void vicii_clear_sb_irq(void);
void vicii_raise_ss_irq(void);
void vicii_clear_ss_irq(void);
void vicii_set_raster_irq(int line);
void vicii_set_raster_irq_line_bits(int value, int high);
void vicii_next_frame_raster_irq(void);
// "VicIIRasterIrq"; also run by a late sprite fetch to keep events in order.
void vicii_raster_irq_alarm_handler(uint32_t offset, void *data);
// $D019 write.
void vicii_irq_acknowledge(int value);
int vicii_update_palette(VideoCanvas *canvas);
// The colour model of the older (0) or newer (1) luminances.
const VideoChipColors *vicii_chip_colors(int new_luminances);
