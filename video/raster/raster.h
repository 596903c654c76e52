/*
 * Raster library: turns a video chip's register state into palette indexes
 * of its canvas's draw buffer, one raster line at a time.
 *
 * Each chip owns one Raster and calls raster_draw_line once per emulated
 * line from its line alarm. A visible line is drawn through the chip's mode
 * functions; register writes in the middle of a line take effect at their
 * pixel or character column through the change lists; an unchanged line
 * costs only a comparison through the line cache (raster-cache.cpp); the
 * changed pixels are collected in the update area, which at the end of a
 * shown frame goes to the host canvas for conversion.
 *
 * Draw-buffer lines hold the extra left border, the screen and the extra
 * right border; line_ptr points at screen pixel 0, so the extra borders lie
 * at negative x and beyond the screen width.
 *
 * --- line cache records
 * --- sprites
 * --- modes and change lists
 * --- the raster
 * --- set-up, per line and frame, queries and end of life
 * --- line cache
 * --- per-chip settings and options
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/raster/raster-changes.h"
#include "video/screenshot.h"
#include "video/video.h"

struct Raster;
struct RasterChipSettings;
struct VideoChipCap;

// --- line cache records

constexpr int RASTER_CACHE_MAX_SPRITES = 8;
// Room for the chip's own data of one line (for the VIC-IIe the colours,
// foreground and colour data of 40 columns; for the VDC 100 columns).
constexpr size_t RASTER_CACHE_CHIP_DATA_SIZE = 512;
constexpr size_t RASTER_MASK_SIZE = 256;

struct RasterSpriteCache {
    int mc_sprite_color_1;
    int mc_sprite_color_2;
    int color;
    uint32_t data; // the sprite's data word for the line
    int x_expanded;
    int x;
    int visible; // drawn on the line
    int in_background;
    int multicolor;
};

// What a screen line was last drawn from.
struct RasterCache {
    int gfx_line;
    int is_dirty;
    uint8_t xsmooth_color;
    uint8_t idle_background_color;
    int xsmooth;
    int video_mode;
    int blank; // drawn as an all-border line
    int display_xstart;
    int display_xstop;
    int num_sprites;
    int sprite_mask; // bit n: sprite n was active on the line
    RasterSpriteCache sprites[RASTER_CACHE_MAX_SPRITES];
    uint8_t *mask_copy; // RASTER_MASK_SIZE bytes; only with a sprite status
    uint8_t ss_collisions;
    uint8_t sb_collisions;
    const void *chip_pointer; // compared by the chip (the VIC-IIe's character generator)
    int row_counter;
    int open_right_border;
    int open_left_border;
    int border_color;
    uint8_t chip_data[RASTER_CACHE_CHIP_DATA_SIZE]; // the chip's fill_cache and draw_cached own it
};

// --- sprites

struct RasterSprite {
    int x; // first pixel on the line
    int y;
    int x_expanded;
    int y_expanded;
    int x_shift;     // chip-owned
    int x_shift_sum; // chip-owned
    int multicolor;
    int in_background;
    int color;
    int memptr;
    int memptr_inc;
    int exp_flag;
    int dma_flag;
};

using RasterSpriteDrawFn = void (*)(uint8_t *line_ptr, uint8_t *mask);
using RasterSpriteDrawPartialFn = void (*)(uint8_t *line_ptr, uint8_t *mask, int xs, int xe);
using RasterSpriteCacheFn = void (*)(RasterCache *cache);
using RasterSpriteCacheInitFn = void (*)(RasterSpriteCache *cache);
using RasterSpriteCollideFn = void (*)(void);

struct RasterSpriteStatus {
    unsigned int num_sprites;
    RasterSprite *sprites;
    RasterSpriteDrawFn draw_function;
    RasterSpriteCacheFn cache_function; // replays a cache entry's collisions into the chip
    RasterSpriteDrawPartialFn draw_partial_function;
    uint8_t visible_msk;
    uint8_t dma_msk;
    uint8_t new_dma_msk;
    int mc_sprite_color_1;
    int mc_sprite_color_2;
    uint8_t sprite_sprite_collisions; // of the line being drawn
    uint8_t sprite_background_collisions;
    uint32_t *sprite_data_1; // the two arrays of num_sprites data words
    uint32_t *sprite_data_2;
    uint32_t *sprite_data;     // current line
    uint32_t *new_sprite_data; // being fetched
    RasterSpriteCacheInitFn cache_init_function;
    // The collisions of a line of a skipped frame, without drawing it, called
    // when a sprite has DMA on the line; null: the sprites are drawn into the
    // scratch line.
    RasterSpriteCollideFn collide_function;
};

// --- modes and change lists

using RasterFillCacheFn = int (*)(RasterCache *cache, int *xs, int *xe, int rr);
using RasterDrawCachedFn = void (*)(RasterCache *cache, int xs, int xe);
using RasterDrawLineFn = void (*)(void);
using RasterDrawSpanFn = void (*)(int xs, int xe);

// One video mode of a chip; a missing function is skipped.
struct RasterModeEntry {
    // Compares the chip's data of the line with the entry in character
    // columns, copies what differs, widens [*xs, *xe] to the changed
    // columns; rr refills everything. Non-zero when anything differed or rr.
    RasterFillCacheFn fill_cache;
    RasterDrawCachedFn draw_cached;  // character columns xs..xe from the entry
    RasterDrawLineFn draw_line;      // the graphics of the whole line, live
    RasterDrawSpanFn draw_background; // pixels xs..xe
    RasterDrawSpanFn draw_foreground; // character columns xs..xe
};

struct RasterModes {
    unsigned int count;
    RasterModeEntry *entries;
    unsigned int idle_mode;
};

// The five change lists of a line (the lists themselves: raster-changes.h).
struct RasterChangeLists {
    RasterChangeList background; // pixel x, between draw_background calls
    RasterChangeList foreground; // character column, between draw_foreground calls
    RasterChangeList border;     // pixel x, while the borders are filled
    RasterChangeList sprites;    // pixel x from -extra_left, between partial sprite draws
    RasterChangeList next_line;  // after the line
    int have_on_this_line;
};

struct RasterArea {
    unsigned int xs, ys, xe, ye;
    int is_null;
};

// --- the raster


using RasterFillLineCacheFn = int (*)(Raster *raster, int *xs, int *xe);
using RasterDrawCachedSpritesFn = void (*)(Raster *raster, RasterCache *cache);
using RasterUpdateSpriteCacheFn = int (*)(Raster *raster, RasterCache *cache, int *xs, int *xe);

struct Raster {
    VideoViewport *viewport; // the canvas's, shared
    VideoGeometry *geometry; // the canvas's, shared
    RasterModes modes;
    RasterSpriteStatus *sprite_status; // null for a chip without sprites
    RasterChangeLists changes;
    VideoCanvas *canvas;
    RasterChipSettings *chip_settings;
    uint8_t *line_ptr;     // screen pixel 0 of the current line
    uint8_t *scratch_line; // a whole draw-buffer line for off-screen sprites

    int xsmooth;
    int ysmooth;
    int xsmooth_shift_left;
    int xsmooth_shift_right;
    int skip_frame;
    // A chip whose state depends on its drawing through its sprites alone
    // sets this: the lines of a skipped frame are then not drawn, their
    // sprites only collide (collide_function); a line whose sprites meet
    // changes in the middle of it is drawn, as only the draw follows them.
    int skip_drawing;
    unsigned int current_line;

    int border_color; // palette indexes
    int background_color;
    int idle_background_color;
    int xsmooth_color;

    int vblank;
    int blank_this_line;
    int open_right_border;
    int open_left_border;
    int display_forced;
    int display_disabled;
    int display_ystart;
    int display_ystop;
    int display_xstart; // left border: 0 .. display_xstart - 1
    int display_xstop;  // right border: display_xstop .. screen width - 1
    int idle_state;
    int row_counter;
    int video_mode;

    RasterCache *cache; // one entry per screen line
    unsigned int cache_lines;
    int cache_enabled;
    int force_repaint;
    int repainted_lines;
    RasterArea update_area;

    uint8_t fg_mask[RASTER_MASK_SIZE];
    uint8_t zero_mask[RASTER_MASK_SIZE];

    RasterFillLineCacheFn fill_line_cache;
    RasterDrawCachedSpritesFn draw_cached_sprites;
    RasterUpdateSpriteCacheFn update_sprite_cache;

    int realized;
};

// --- set-up

RasterSpriteStatus *raster_sprite_status_new(Raster *raster, unsigned int num_sprites);
void raster_sprite_status_set_draw_function(RasterSpriteStatus *status, RasterSpriteDrawFn function);
void raster_sprite_status_set_cache_function(RasterSpriteStatus *status, RasterSpriteCacheFn function);
void raster_sprite_status_set_collide_function(RasterSpriteStatus *status, RasterSpriteCollideFn function);
void raster_sprite_status_set_draw_partial_function(RasterSpriteStatus *status,
                                                    RasterSpriteDrawPartialFn function);
void raster_sprite_status_destroy(Raster *raster);

int raster_init(Raster *raster, unsigned int num_modes);
void raster_reset(Raster *raster);
void raster_modes_register(RasterModes *modes, unsigned int index, RasterFillCacheFn fill_cache,
                           RasterDrawCachedFn draw_cached, RasterDrawLineFn draw_line,
                           RasterDrawSpanFn draw_background, RasterDrawSpanFn draw_foreground);
int raster_modes_set_idle_mode(RasterModes *modes, unsigned int index);
void raster_set_geometry(Raster *raster, unsigned int canvas_width, unsigned int canvas_height,
                         unsigned int screen_width, unsigned int screen_height,
                         unsigned int gfx_width, unsigned int gfx_height, unsigned int text_width,
                         unsigned int text_height, unsigned int gfx_x, unsigned int gfx_y,
                         int gfx_area_moves, unsigned int first_displayed_line,
                         unsigned int last_displayed_line, unsigned int extra_left,
                         unsigned int extra_right);
void raster_set_window_title(Raster *raster, const char *machine_name);
int raster_realize_canvas(Raster *raster);

// --- per line and frame

void raster_draw_line(Raster *raster);

// Whether line lies in the drawn part of the canvas.
inline bool raster_line_shown(const Raster *raster, unsigned int line)
{
    const VideoGeometry *g = raster->geometry;
    const VideoDrawBuffer *db = raster->canvas->draw_buffer;
    return db->buffer != nullptr && line < db->buffer_height && line < raster->cache_lines
           && line >= g->first_displayed_line && line <= g->last_displayed_line;
}

// The raster moves past n lines from its current one without drawing them,
// as raster_draw_line would line by line; only the first of them may be
// the display window's first or last line. shown_idle: the first line is
// shown and in idle state (its idle colour is kept for the next line's
// smooth scroll).
inline void raster_move_past_lines(Raster *raster, unsigned int n, bool shown_idle)
{
    int line = static_cast<int>(raster->current_line);
    if (line == raster->display_ystart && (raster->display_disabled == 0 || raster->display_forced)) {
        raster->vblank = 0;
    }
    if (line == raster->display_ystop) {
        raster->vblank = 1;
    }
    if (shown_idle) {
        raster->xsmooth_color = raster->idle_background_color;
    }
    raster->current_line += n;
    raster->open_left_border = n == 1 ? raster->open_right_border : 0;
    raster->open_right_border = 0;
    raster->blank_this_line = 0;
}

// A line with no changes queued and no sprite DMA that raster_draw_line
// would not draw (a skipped frame's, or one outside the shown lines), and
// not the frame's last: the raster moves on as raster_draw_line would, 1.
// Else nothing happens, 0: the line goes through raster_draw_line. Inline:
// the chips' line ends of skipped frames take this path.
inline int raster_pass_line(Raster *raster)
{
    const VideoGeometry *g = raster->geometry;
    const RasterSpriteStatus *status = raster->sprite_status;
    unsigned int line = raster->current_line;
    if (g == nullptr || raster->canvas == nullptr || raster->changes.have_on_this_line
        || raster->changes.next_line.count != 0 || line + 1 >= g->screen_height
        || (status != nullptr && (status->dma_msk | status->new_dma_msk) != 0)) {
        return 0;
    }
    bool shown = raster_line_shown(raster, line);
    if (shown && (!raster->skip_frame || !raster->skip_drawing || screenshot_is_recording())) {
        return 0;
    }
    raster_move_past_lines(raster, 1, shown && raster->idle_state);
    return 1;
}

void raster_set_skip_frame(Raster *raster, int skip);
void raster_force_repaint(Raster *raster);
void raster_set_cache_enabled(Raster *raster, int enabled);
int raster_force_repaint_all(void);

// Apply-or-queue: a write that takes effect at position where of the
// current line. Before the list's range it is stored at once, inside it is
// queued, at or beyond its end it waits for the next line.
void raster_add_change_background(Raster *raster, int where, int *target, int value);
void raster_add_change_foreground(Raster *raster, int where, int *target, int value);
void raster_add_change_border(Raster *raster, int where, int *target, int value);
void raster_add_change_sprites(Raster *raster, int where, int *target, int value);
void raster_add_ptr_change_background(Raster *raster, int where, void **target, void *value);
void raster_add_ptr_change_foreground(Raster *raster, int where, void **target, void *value);
void raster_add_ptr_change_border(Raster *raster, int where, void **target, void *value);
void raster_add_ptr_change_sprites(Raster *raster, int where, void **target, void *value);
void raster_add_change_next_line(Raster *raster, int *target, int value);
void raster_add_ptr_change_next_line(Raster *raster, void **target, void *value);

// --- end of life

void raster_shutdown(Raster *raster);

// --- update area

void raster_area_update(RasterArea *area, unsigned int line, unsigned int xs, unsigned int xe);

// --- line cache (raster-cache.cpp)

void raster_enable_sprite_cache(Raster *raster);
void raster_use_plain_line_cache(Raster *raster);
int raster_fill_cache_plain(Raster *raster, int *xs, int *xe);
int raster_fill_cache_sprites(Raster *raster, int *xs, int *xe);
void raster_draw_cached_sprites(Raster *raster, RasterCache *cache);
int raster_update_sprite_cache(Raster *raster, RasterCache *cache, int *xs, int *xe);
// Draws the current line through the cache; the raster library calls it
// for a visible line without changes while the cache is enabled.
void raster_cache_draw_line(Raster *raster);

// Shared with the cache: the mode in use (the idle mode in idle state) or
// null for an index without an entry, and the fills of a line.
const RasterModeEntry *raster_current_mode(const Raster *raster);
int raster_current_mode_index(const Raster *raster);
void raster_fill_span(Raster *raster, int xs, int xe, int color);
void raster_draw_borders(Raster *raster);
void raster_fill_xsmooth_area(Raster *raster);

// --- per-chip settings and options (raster-resources.cpp)

struct RasterChipSettings {
    Raster *raster;
    int video_cache; // "<prefix>VideoCache"
};

// Creates the chip's canvas and registers "<prefix>VideoCache" and the
// display settings.
int raster_chip_resources_init(const char *prefix, Raster *raster, const VideoChipCap *cap);
int raster_video_cache_set(int value, void *param);
int raster_chip_cmdline_options_init(const char *prefix, const VideoChipCap *cap);
void raster_chip_settings_free(Raster *raster);
