/*
 * Raster line cache: every screen line's entry records what the line was
 * last drawn from (its frame: mode, scroll, colours, window, borders; the
 * chip's data, through the mode's fill_cache; the sprites on it). A visible
 * line without queued changes is compared with its entry instead of drawn:
 * only the character columns and sprites that differ are redrawn, and only
 * that span goes to the update area. An unchanged line writes no pixel, so
 * an unchanged frame sends nothing to the host.
 *
 * --- line through the cache
 * --- without sprites
 * --- with sprites
 */
#include "video/raster/raster.h"

// --- line through the cache

static int sprite_width(int x_expanded)
{
    // Width in screen pixels, used for a sprite's new position as well as the one kept in its
    // cache slot.
    return x_expanded ? 48 : 24;
}

static void add_span(Raster *raster, int xs, int xe)
{
    // Both ends are inclusive and are clipped to the screen. On a screen of 384 pixels, -8 to 15
    // becomes 0 to 15, while 390 to 400 becomes 390 to 383, which is empty and adds nothing.
    int last = static_cast<int>(raster->geometry->screen_width) - 1;
    if (xs < 0) {
        xs = 0;
    }
    if (xe > last) {
        xe = last;
    }
    if (xs <= xe) {
        raster_area_update(&raster->update_area, raster->current_line, static_cast<unsigned int>(xs),
                           static_cast<unsigned int>(xe));
    }
}

void raster_cache_draw_line(Raster *raster)
{
    const VideoGeometry *g = raster->geometry;
    RasterCache *entry = &raster->cache[raster->current_line];
    int mode_index = raster_current_mode_index(raster);
    const RasterModeEntry *mode = raster_current_mode(raster);
    int gfx_line = static_cast<int>(raster->current_line) - raster->ysmooth - static_cast<int>(g->gfx_y) - 1;

    // A difference in any of these affects more than single columns, so the line is drawn in full.
    // An entry recorded as blank or with an open border is also drawn in full. The two colours are
    // narrowed to 8 bits here just as when stored; otherwise a larger value would differ from its
    // own record on every frame.
    bool refill = entry->is_dirty || raster->force_repaint || entry->gfx_line != gfx_line
                  || entry->xsmooth != raster->xsmooth || entry->video_mode != mode_index
                  || entry->blank || entry->row_counter != raster->row_counter
                  || entry->border_color != raster->border_color
                  || entry->display_xstart != raster->display_xstart
                  || entry->display_xstop != raster->display_xstop || entry->open_right_border
                  || entry->open_left_border
                  || entry->xsmooth_color != static_cast<uint8_t>(raster->xsmooth_color)
                  || entry->idle_background_color != static_cast<uint8_t>(raster->idle_background_color);

    if (refill) {
        entry->gfx_line = gfx_line;
        entry->xsmooth = raster->xsmooth;
        entry->video_mode = mode_index;
        entry->blank = 0;
        entry->row_counter = raster->row_counter;
        entry->border_color = raster->border_color;
        entry->display_xstart = raster->display_xstart;
        entry->display_xstop = raster->display_xstop;
        entry->open_right_border = raster->open_right_border;
        entry->open_left_border = raster->open_left_border;
        entry->xsmooth_color = static_cast<uint8_t>(raster->xsmooth_color);
        entry->idle_background_color = static_cast<uint8_t>(raster->idle_background_color);

        // From here the line is built from back to front: scroll gap, graphics, sprites, then the
        // borders, which must come last to cover what reaches into them.
        raster_fill_xsmooth_area(raster);
        if (raster->sprite_status != nullptr && raster->update_sprite_cache != nullptr) {
            int sxs = 0, sxe = 0;
            // Brings the sprite slots up to date so that the next frame compares with what is
            // drawn now. The span is not needed, as the whole line goes to the update area.
            raster->update_sprite_cache(raster, entry, &sxs, &sxe);
        }
        int xs = 0;
        int xe = static_cast<int>(g->text_width) - 1;
        if (mode != nullptr && mode->fill_cache != nullptr) {
            // The last argument is 1 here because the whole line is drawn, whether or not the
            // chip's data differ from the entry.
            mode->fill_cache(entry, &xs, &xe, 1);
        }
        if (mode != nullptr && mode->draw_cached != nullptr) {
            mode->draw_cached(entry, xs, xe);
        }
        if (raster->sprite_status != nullptr && raster->draw_cached_sprites != nullptr) {
            raster->draw_cached_sprites(raster, entry);
        }
        raster_draw_borders(raster);
        add_span(raster, 0, static_cast<int>(g->screen_width) - 1);
        entry->is_dirty = 0;
        return;
    }

    int xs = 0;
    int xe = 0;
    // One of the two functions that choose the line cache must have run before, as this pointer is
    // called without a test. A result of 0 means that nothing was drawn, and the span is then not
    // used.
    if (!raster->fill_line_cache(raster, &xs, &xe)) {
        return;
    }
    add_span(raster, xs, xe);
    entry->is_dirty = 0;
}

// --- without sprites

void raster_use_plain_line_cache(Raster *raster)
{
    // All three pointers are set together, so that switching back from the sprite cache leaves no
    // sprite function in use.
    raster->fill_line_cache = raster_fill_cache_plain;
    raster->draw_cached_sprites = nullptr;
    raster->update_sprite_cache = nullptr;
}

int raster_fill_cache_plain(Raster *raster, int *xs, int *xe)
{
    const VideoGeometry *g = raster->geometry;
    RasterCache *entry = &raster->cache[raster->current_line];
    const RasterModeEntry *mode = raster_current_mode(raster);
    // Starts as an empty span, first beyond last, for the mode to replace with the columns that
    // changed.
    int first = static_cast<int>(g->text_width);
    int last = 0;
    int changed = 0;
    if (mode != nullptr && mode->fill_cache != nullptr) {
        changed = mode->fill_cache(entry, &first, &last, 0);
    }
    if (changed) {
        if (mode->draw_cached != nullptr) {
            mode->draw_cached(entry, first, last);
        }
        // Columns are 8 pixels wide and last is inclusive. With gfx_x 32, xsmooth 3 and columns 2
        // to 4, the span is 32 + 16 + 3 = 51 to 32 + 32 + 3 + 7 = 74, which is 24 pixels.
        int gfx_x = static_cast<int>(g->gfx_x);
        *xs = gfx_x + 8 * first + raster->xsmooth;
        *xe = gfx_x + 8 * last + raster->xsmooth + 7;
        // Scrolled columns can run past the text area: with gfx_x 32, 40 columns and xsmooth 7,
        // the last one ends at 358 instead of 351. The borders are therefore drawn over them
        // again.
        raster_draw_borders(raster);
    }
    return changed;
}

// --- with sprites

void raster_enable_sprite_cache(Raster *raster)
{
    raster->fill_line_cache = raster_fill_cache_sprites;
    raster->draw_cached_sprites = raster_draw_cached_sprites;
    raster->update_sprite_cache = raster_update_sprite_cache;
}

void raster_draw_cached_sprites(Raster *raster, RasterCache *cache)
{
    RasterSpriteStatus *status = raster->sprite_status;
    if (status == nullptr || status->draw_function == nullptr || cache->mask_copy == nullptr) {
        return;
    }
    status->draw_function(raster->line_ptr, cache->mask_copy);
    // Kept with the line, so that raster_fill_cache_sprites can report the same collisions on
    // later frames in which the sprites do not change. They must be read after draw_function has
    // run.
    cache->ss_collisions = status->sprite_sprite_collisions;
    cache->sb_collisions = status->sprite_background_collisions;
}

int raster_update_sprite_cache(Raster *raster, RasterCache *cache, int *xs, int *xe)
{
    RasterSpriteStatus *status = raster->sprite_status;
    int width = static_cast<int>(raster->geometry->screen_width);
    int min = width;
    int max = 0;
    int any_changed = 0;
    if (status == nullptr) {
        *xs = min;
        *xe = width - 1;
        return 0;
    }
    // The entry has a fixed number of slots, so sprites beyond it are neither compared nor
    // recorded.
    unsigned int count = status->num_sprites < static_cast<unsigned int>(RASTER_CACHE_MAX_SPRITES)
                             ? status->num_sprites
                             : static_cast<unsigned int>(RASTER_CACHE_MAX_SPRITES);
    cache->num_sprites = static_cast<int>(status->num_sprites);
    // a slot is visible exactly where sprite_mask has its bit: with no
    // sprite on the line, then or now, nothing changed
    unsigned int in_use = count < 32 ? (1u << count) - 1 : ~0u;
    // The span returned here is empty, from the screen width down to 0, so a caller that takes the
    // minimum and maximum with it gains nothing.
    if ((status->dma_msk & in_use) == 0 && cache->sprite_mask == 0) {
        *xs = min;
        *xe = width > 0 ? 0 : width - 1;
        return 0;
    }
    // Rebuilt from the sprites present now. Once the last one has left, the mask is 0 and the
    // early return above applies again from the next frame.
    cache->sprite_mask = 0;

    // Grows the common span to take in one more sprite, with positions left of the screen moved to
    // 0: -10 to 14 counts as 0 to 14.
    auto widen = [&min, &max](int start, int end) {
        if (start < 0) {
            start = 0;
        }
        if (end < 0) {
            end = 0;
        }
        if (start < min) {
            min = start;
        }
        if (end > max) {
            max = end;
        }
    };

    for (unsigned int n = 0; n < count; n++) {
        const RasterSprite *sprite = &status->sprites[n];
        RasterSpriteCache *slot = &cache->sprites[n];
        if (status->dma_msk & (1u << n)) {
            int changed = 0;
            cache->sprite_mask |= 1 << n;
            int start = sprite->x;
            int end = sprite->x + sprite_width(sprite->x_expanded);
            // A move must cover both places. An unexpanded sprite going from 100 to 110 gives 100
            // to 134, so its old pixels are replaced as well. This reads the old width from the
            // slot and so must come before the slot is overwritten below.
            if (sprite->x != slot->x) {
                if (slot->visible) {
                    // the old position is redrawn too
                    int old_end = slot->x + sprite_width(slot->x_expanded);
                    if (slot->x < start) {
                        start = slot->x;
                    }
                    if (old_end > end) {
                        end = old_end;
                    }
                }
                slot->x = sprite->x;
                changed = 1;
            }
            if (!slot->visible) {
                slot->visible = 1;
                changed = 1;
            }
            uint32_t data = status->sprite_data ? status->sprite_data[n] : 0;
            // Each pair holds the present value and the one last drawn. The two shared multicolour
            // values are kept per slot, so changing one marks each sprite on the line as changed.
            const int fields[][2] = {
                {sprite->x_expanded, slot->x_expanded},
                {sprite->multicolor, slot->multicolor},
                {sprite->in_background, slot->in_background},
                {sprite->color, slot->color},
                {status->mc_sprite_color_1, slot->mc_sprite_color_1},
                {status->mc_sprite_color_2, slot->mc_sprite_color_2},
            };
            for (const auto &field : fields) {
                if (field[0] != field[1]) {
                    changed = 1;
                }
            }
            if (data != slot->data) {
                changed = 1;
            }
            // Stored after all comparisons; storing earlier would hide the very changes being
            // looked for.
            slot->x_expanded = sprite->x_expanded;
            slot->multicolor = sprite->multicolor;
            slot->in_background = sprite->in_background;
            slot->color = sprite->color;
            slot->mc_sprite_color_1 = status->mc_sprite_color_1;
            slot->mc_sprite_color_2 = status->mc_sprite_color_2;
            slot->data = data;
            // An unchanged sprite adds nothing to the span.
            if (changed) {
                widen(start, end);
                any_changed = 1;
            }
        } else if (slot->visible) {
            // a sprite that went away is redrawn as background
            slot->visible = 0;
            // The slot still holds the position and width last drawn, which is the area to
            // restore.
            widen(slot->x, slot->x + sprite_width(slot->x_expanded));
            any_changed = 1;
        }
    }

    *xe = max < width ? max : width - 1;
    *xs = min;
    return any_changed;
}

int raster_fill_cache_sprites(Raster *raster, int *xs, int *xe)
{
    const VideoGeometry *g = raster->geometry;
    int width = static_cast<int>(g->screen_width);
    RasterCache *entry = &raster->cache[raster->current_line];
    RasterSpriteStatus *status = raster->sprite_status;
    const RasterModeEntry *mode = raster_current_mode(raster);

    int sprite_min = width;
    int sprite_max = 0;
    // Must run before the mode's fill_cache, which is told through its last argument whether
    // sprites changed.
    int sprites_changed = raster_update_sprite_cache(raster, entry, &sprite_min, &sprite_max);
    if (sprite_max > width - 1) {
        sprite_max = width - 1;
    }

    int first = static_cast<int>(g->text_width);
    int last = 0;
    int changed = 0;
    if (mode != nullptr && mode->fill_cache != nullptr) {
        // The redraw below depends on this result alone. A mode therefore has to report a change
        // when sprites_changed is set, even if its own data are the same, or moved sprites would
        // stay as they were on the screen.
        changed = mode->fill_cache(entry, &first, &last, sprites_changed);
    }
    if (changed) {
        if (mode->draw_cached != nullptr) {
            mode->draw_cached(entry, first, last);
        }
        raster_fill_xsmooth_area(raster);
        // The graphics just drawn may have overwritten sprites that did not change, so the sprites
        // of the line are drawn again, and the borders after them.
        raster_draw_cached_sprites(raster, entry);
        raster_draw_borders(raster);
        int gfx_x = static_cast<int>(g->gfx_x);
        *xs = gfx_x + 8 * first + raster->xsmooth;
        *xe = gfx_x + 8 * last + raster->xsmooth + 7;
        // The span is widened to hold the sprites and then cut to the display window. Columns at
        // 51 to 74 and sprites at 100 to 134 give 51 to 134; a sprite start of 10 with
        // display_xstart 32 gives 32.
        if (sprites_changed) {
            if (raster->open_left_border) {
                *xs = 0;
            }
            if (raster->open_right_border) {
                *xe = width - 1;
            }
            if (sprite_min < *xs) {
                *xs = sprite_min;
            }
            if (sprite_max > *xe) {
                *xe = sprite_max;
            }
            if (*xs < raster->display_xstart) {
                *xs = raster->display_xstart;
            }
            if (*xe > raster->display_xstop) {
                *xe = raster->display_xstop;
            }
        }
    } else if (status != nullptr && status->cache_function != nullptr) {
        // Called only when the line was not redrawn; it gets the entry in place of a drawing pass.
        status->cache_function(entry);
    }
    // A line left alone draws no sprites, so nothing works out its collisions anew. They are put
    // back from the entry, and sprites that stay in contact go on reporting it on each frame.
    if (!sprites_changed && status != nullptr) {
        status->sprite_sprite_collisions = entry->ss_collisions;
        status->sprite_background_collisions = entry->sb_collisions;
    }
    return changed;
}
