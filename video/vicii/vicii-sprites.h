/*
 * VIC-IIe sprites: the DMA of the eight sprites at the end of each line and
 * the cycles it takes from the CPU, the per-sprite data counter with Y
 * expansion and its crunch step, mid-line register effects, and drawing into
 * the raster line with sprite-sprite priority, background priority and the
 * two collision kinds.
 *
 * The chip core (vicii.cpp) owns the state; these functions read and change
 * the ViciiState fields and the raster's sprite status. Positions are raster
 * x values (8 × cycle - 104); a sprite's x is X + 8, so X = 24 is pixel 32,
 * the first pixel of the display window.
 *
 * --- life cycle
 * --- per line
 * --- fetch alarm
 * --- register effects
 * --- drawing (raster callbacks)
 */
#pragma once

#include <cstdint>

struct RasterCache;

// --- life cycle

// Builds the doubling, multicolour-mask and fetch tables (once) and installs
// the drawing and cache callbacks in the raster's sprite status. The core
// calls it from vicii_init after raster_sprite_status_new.
void vicii_sprites_init(void);

// --- per line

// Clears every sprite's x_shift and x_shift_sum and the sprite status'
// per-line collision bytes. The core calls it at every line end, before
// raster_draw_line.
void vicii_sprites_reset_line(void);

// --- fetch alarm

// Fetch state 1, the sprite check at sprite_fetch_clk (the alarm's clock at
// line start + sprite_fetch_cycle): swaps the data buffers, advances the DMA
// of every sprite, clears the sprite line buffer when sprites are active and
// leaves fetch_state/fetch_clk at the next step (0 at the next line's cycle
// 11 near the DMA lines, 1 at the next line's check, 2 at the first sprite
// group). It does not schedule the alarm: the fetch alarm loop goes on when
// fetch_clk has passed and the alarm ran late, else schedules it.
void vicii_sprites_check(void);

// The DMA step of the check alone: starts, advances and ends each sprite's
// DMA into new_dma_msk; nothing when neither visible_msk nor dma_msk is set.
void vicii_check_sprite_dma(void);

// What one sprite group fetch tells the fetch alarm loop.
struct ViciiSpriteFetchResult {
    int window_move; // cycles to move the write window by (the group's cycles when sub was 0)
    int go_on;       // 1: fetch_clk has passed, run the loop again; 0: the alarm is scheduled, stop
};

// Fetch state 2: fetches the data of sprite group sprite_fetch_idx of
// sprite_fetch_msk's row and steals its cycles (sub of them are CPU write
// cycles that cannot be stolen). offset is how late the fetch alarm runs.
// Runs the line-end handler and the raster interrupt handler itself when
// they are due, so that a late alarm keeps events in order; schedules the
// fetch alarm when it tells the loop to stop.
ViciiSpriteFetchResult vicii_fetch_sprite_group(uint32_t offset, int sub);

// The fetch groups of a DMA mask: up to four {offset, cycles, first, last},
// ended by offset -1. offset is in cycles after sprite_fetch_clk.
struct ViciiSpriteFetchGroup {
    int offset;
    int cycles;
    int first;
    int last;
};
const ViciiSpriteFetchGroup *vicii_sprite_fetch_groups(uint8_t mask);

// --- register effects (cycle c: main clock modulo cycles_per_line, after
// the core's synchronisation)

// Sets sprite n's x from a 9-bit X value written at raster x position. The
// X registers and $D010 call it with 8c - 104, the snapshot reader with
// -65535 (at once, no queued change).
void vicii_set_sprite_x(int n, int value, int position);

// The whole $D015 write: brings the sprite check back when the value turns
// sprites on, then stores visible_msk and regs[$15].
void vicii_sprites_store_d015(int value, int cycle);

// The whole write of sprite n's Y ($D001 + 2n), value with sprite_y_offset
// already added: nothing when unchanged; repeats the sprite check when
// written in cycle sprite_fetch_cycle + 1 with the low byte of the current
// line; stores the sprite's y and regs[$01 + 2n].
void vicii_sprites_store_sprite_y(int n, int value, int cycle);

// The whole $D017 write: Y expansion with the crunch step of a sprite whose
// expansion goes off while its flip-flop is clear; stores regs[$17].
void vicii_store_d017(int value, int cycle);

// The whole $D01D write: X expansion through the sprite list at 8c - 98,
// with the shift of a sprite already started on this line; stores regs[$1D].
void vicii_sprites_store_d01d(int value, int cycle);

// The memory-pointer increment the crunch step takes at memptr (0-63).
int vicii_sprite_crunch_step(int memptr);

// --- collisions before the line end

// A read of $D019, $D01E or $D01F: the collisions of the current line's
// pixels output before the read's cycle (from collision_x on) go into the
// registers and $D019 as the chip sets them, and collision_x moves on; the
// line's draw reports only the pixels after it. Needs neither the frame
// buffer nor the line being drawn.
void vicii_sprites_catch_up_collisions(void);

// A line of a skipped frame: the collisions its draw would report, from
// collision_x to the line end, go into the registers and $D019 without
// drawing anything; nothing to do when no sprite has DMA on the line.
void vicii_sprites_collide_line(void);

// --- drawing (installed as the sprite status' callbacks)

// All sprites over the whole line, pixels -104 .. 8 × cycles_per_line - 105.
void vicii_draw_sprites(uint8_t *line_ptr, uint8_t *mask);
// The part of every sprite that lies in pixels xs..xe.
void vicii_draw_sprites_range(uint8_t *line_ptr, uint8_t *mask, int xs, int xe);
// A line drawn from the cache: its saved collisions go into the chip's
// collision registers.
void vicii_sprites_apply_cached_collisions(RasterCache *cache);
