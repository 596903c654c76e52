/*
 * Raster library.
 *
 * --- change lists
 * --- realized rasters
 * --- set-up
 * --- geometry and draw buffer
 * --- fills
 * --- line kinds     blank, full, with changes
 * --- raster_draw_line
 * --- end of frame
 * --- repaint and end of life
 */
#include "video/raster/raster.h"

#include <cstring>

#include "arch/canvas.h"
#include "core/lib.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video.h"

// --- change lists

void raster_changes_init(RasterChangeList *list)
{
    // An array the list already owns is not freed here, so a list in use has to go through
    // raster_changes_free first, as raster_init does.
    list->count = 0;
    list->capacity = RASTER_CHANGES_INITIAL;
    list->actions = static_cast<RasterChange *>(mem_alloc(RASTER_CHANGES_INITIAL * sizeof(RasterChange)));
}

// The zero capacity matters as much as the null pointer: it sends a later raster_changes_add to
// raster_changes_grow instead of writing through the null array.
void raster_changes_free(RasterChangeList *list)
{
    mem_free(list->actions);
    list->actions = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// Seven doublings lead from 512 to the bound of 65536. The array may move while it grows, so a
// pointer to a queued change must not be kept across an add.
int raster_changes_grow(RasterChangeList *list)
{
    if (list->capacity >= RASTER_CHANGES_MAX) {
        return 0;
    }
    unsigned int capacity = list->capacity ? list->capacity * 2 : RASTER_CHANGES_INITIAL;
    if (capacity > RASTER_CHANGES_MAX) {
        capacity = RASTER_CHANGES_MAX;
    }
    list->actions = static_cast<RasterChange *>(mem_resize(list->actions, capacity * sizeof(RasterChange)));
    list->capacity = capacity;
    return 1;
}

// The order of the two calls matters, as removing first would set the count to 0 and leave nothing
// to apply. The position of each change is ignored.
void raster_changes_flush(RasterChangeList *list)
{
    raster_changes_apply_all(list);
    raster_changes_remove_all(list);
}

// The flag is what makes raster_draw_line take the slower path with changes. It is set even if the
// add had to flush a full list, so the rest of the line is still handled as a line with changes.
static void queue_change(Raster *raster, RasterChangeList *list, int where, int kind, void *target,
                         intptr_t value)
{
    raster_changes_add(list, where, kind, target, value);
    raster->changes.have_on_this_line = 1;
}

// Goes through raster_change_apply so that an immediate store and a queued one convert the value
// in the same way. The position 0 is a filler that the apply step does not read.
static void store_now(int kind, void *target, intptr_t value)
{
    RasterChange change = {0, kind, target, value};
    raster_change_apply(&change);
}

// The 0 for a missing geometry never decides anything, because add_change stores at once in that
// case, before it looks at the end position.
static int screen_width_of(const Raster *raster)
{
    return raster->geometry ? static_cast<int>(raster->geometry->screen_width) : 0;
}

static int text_width_of(const Raster *raster)
{
    return raster->geometry ? static_cast<int>(raster->geometry->text_width) : 0;
}

// The apply-or-queue rule of the three lists that start at position 0.
static void add_change(Raster *raster, RasterChangeList *list, int end, int where, int kind,
                       void *target, intptr_t value)
{
    // With an end of 320, a change at 0 is stored now, one at 100 is queued for this line and one
    // at 320 waits for the next line. The lists are not sorted, so callers have to add changes in
    // rising order of position.
    if (where <= 0 || raster->geometry == nullptr) {
        store_now(kind, target, value);
    } else if (where < end) {
        queue_change(raster, list, where, kind, target, value);
    } else {
        // The position becomes 0 because next_line is applied as a whole between two lines. Adding
        // directly, without queue_change, keeps have_on_this_line clear: the current line is not
        // affected.
        raster_changes_add(&raster->changes.next_line, 0, kind, target, value);
    }
}

// Sprites can reach into the extra columns on both sides, so positions may be negative. With a
// screen width of 384 and 32 extra columns on each side, a change below -32 is stored at once, -32
// to 415 is queued and 416 or more goes to the next line. Unlike in add_change, a change exactly
// at the start is queued.
static void add_sprite_change(Raster *raster, int where, int kind, void *target, intptr_t value)
{
    const VideoGeometry *g = raster->geometry;
    if (g == nullptr) {
        store_now(kind, target, value);
        return;
    }
    int start = -static_cast<int>(g->extra_left);
    int end = static_cast<int>(g->screen_width + g->extra_right);
    if (where < start) {
        store_now(kind, target, value);
    } else if (where < end) {
        queue_change(raster, &raster->changes.sprites, where, kind, target, value);
    } else {
        raster_changes_add(&raster->changes.next_line, 0, kind, target, value);
    }
}

void raster_add_change_background(Raster *raster, int where, int *target, int value)
{
    add_change(raster, &raster->changes.background, screen_width_of(raster),
               where, RASTER_CHANGE_INT, target, value);
}

// Positions here are character columns, not pixels, which is why the end is the text width.
// Passing a pixel position would push most changes to the next line.
void raster_add_change_foreground(Raster *raster, int where, int *target, int value)
{
    add_change(raster, &raster->changes.foreground, text_width_of(raster),
               where, RASTER_CHANGE_INT, target, value);
}

void raster_add_change_border(Raster *raster, int where, int *target, int value)
{
    add_change(raster, &raster->changes.border, screen_width_of(raster),
               where, RASTER_CHANGE_INT, target, value);
}

void raster_add_change_sprites(Raster *raster, int where, int *target, int value)
{
    add_sprite_change(raster, where, RASTER_CHANGE_INT, target, value);
}

void raster_add_ptr_change_background(Raster *raster, int where, void **target, void *value)
{
    add_change(raster, &raster->changes.background, screen_width_of(raster),
               where, RASTER_CHANGE_PTR, target, reinterpret_cast<intptr_t>(value));
}

void raster_add_ptr_change_foreground(Raster *raster, int where, void **target, void *value)
{
    add_change(raster, &raster->changes.foreground, text_width_of(raster),
               where, RASTER_CHANGE_PTR, target, reinterpret_cast<intptr_t>(value));
}

void raster_add_ptr_change_border(Raster *raster, int where, void **target, void *value)
{
    add_change(raster, &raster->changes.border, screen_width_of(raster),
               where, RASTER_CHANGE_PTR, target, reinterpret_cast<intptr_t>(value));
}

void raster_add_ptr_change_sprites(Raster *raster, int where, void **target, void *value)
{
    add_sprite_change(raster, where, RASTER_CHANGE_PTR, target, reinterpret_cast<intptr_t>(value));
}

// The value becomes visible when raster_draw_line has finished the current line, whatever position
// that line has reached.
void raster_add_change_next_line(Raster *raster, int *target, int value)
{
    raster_changes_add(&raster->changes.next_line, 0, RASTER_CHANGE_INT, target, value);
}

void raster_add_ptr_change_next_line(Raster *raster, void **target, void *value)
{
    raster_changes_add(&raster->changes.next_line, 0, RASTER_CHANGE_PTR, target,
                       reinterpret_cast<intptr_t>(value));
}

// Indices 0 to 3 give the lists that belong to the current line. The next_line list is left out on
// purpose of this lookup, since it must survive the clean-up at the end of the line.
static RasterChangeList *the_four_lists(Raster *raster, int i)
{
    switch (i) {
    case 0: return &raster->changes.background;
    case 1: return &raster->changes.foreground;
    case 2: return &raster->changes.border;
    default: return &raster->changes.sprites;
    }
}

// --- realized rasters

struct RasterNode {
    Raster *raster;
    RasterNode *next;
};

// Shared by all rasters so that raster_force_repaint_all can reach them. A node owns itself but
// not its raster, so a raster has to be taken out before its memory goes away.
static RasterNode *realized_list;

static void realized_list_append(Raster *raster)
{
    // Walking the address of each link, not the nodes, lets the empty list and the tail be handled
    // by the same store. A raster that is already listed returns early, so realizing twice does
    // not make it appear twice.
    RasterNode **link = &realized_list;
    for (; *link != nullptr; link = &(*link)->next) {
        if ((*link)->raster == raster) {
            return;
        }
    }
    auto *node = static_cast<RasterNode *>(mem_alloc(sizeof(RasterNode)));
    node->raster = raster;
    node->next = nullptr;
    *link = node;
}

static void realized_list_remove(Raster *raster)
{
    // Link is the pointer that leads to the node, so removing the head needs no special case. A
    // raster that was never realized is not found and nothing happens.
    for (RasterNode **link = &realized_list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->raster == raster) {
            RasterNode *node = *link;
            *link = node->next;
            mem_free(node);
            return;
        }
    }
}

// --- set-up

static void sprite_cache_clear(RasterSpriteCache *cache)
{
    // Default for cache_init_function; a chip whose cache needs other start values can replace the
    // pointer, but must do so before cache_allocate runs.
    memset(cache, 0, sizeof *cache);
}

// Gives the new status to the raster and destroys the one it had, or leaves it with the caller
// when raster is null. Drawing and collision functions start out null and are tested before each
// use in this library.
RasterSpriteStatus *raster_sprite_status_new(Raster *raster, unsigned int num_sprites)
{
    auto *status = static_cast<RasterSpriteStatus *>(mem_alloc_zeroed(1, sizeof(RasterSpriteStatus)));
    // At least one element is allocated, so the arrays exist even for a chip without sprites,
    // while num_sprites keeps the true 0.
    unsigned int n = num_sprites ? num_sprites : 1;
    status->num_sprites = num_sprites;
    status->sprites = static_cast<RasterSprite *>(mem_alloc_zeroed(n, sizeof(RasterSprite)));
    for (unsigned int i = 0; i < num_sprites; i++) {
        status->sprites[i].x = 8;
    }
    status->sprite_data_1 = static_cast<uint32_t *>(mem_alloc_zeroed(n, sizeof(uint32_t)));
    status->sprite_data_2 = static_cast<uint32_t *>(mem_alloc_zeroed(n, sizeof(uint32_t)));
    // These two are views on the arrays above, not owners. They can be exchanged freely, because
    // raster_sprite_status_destroy frees through sprite_data_1 and sprite_data_2.
    status->sprite_data = status->sprite_data_1;
    status->new_sprite_data = status->sprite_data_2;
    status->cache_init_function = sprite_cache_clear;
    if (raster != nullptr) {
        raster_sprite_status_destroy(raster);
        raster->sprite_status = status;
    }
    return status;
}

void raster_sprite_status_set_draw_function(RasterSpriteStatus *status, RasterSpriteDrawFn function)
{
    status->draw_function = function;
}

void raster_sprite_status_set_cache_function(RasterSpriteStatus *status, RasterSpriteCacheFn function)
{
    status->cache_function = function;
}

void raster_sprite_status_set_collide_function(RasterSpriteStatus *status, RasterSpriteCollideFn function)
{
    status->collide_function = function;
}

void raster_sprite_status_set_draw_partial_function(RasterSpriteStatus *status,
                                                    RasterSpriteDrawPartialFn function)
{
    status->draw_partial_function = function;
}

void raster_sprite_status_destroy(Raster *raster)
{
    RasterSpriteStatus *status = raster->sprite_status;
    if (status == nullptr) {
        return;
    }
    mem_free(status->sprites);
    mem_free(status->sprite_data_1);
    mem_free(status->sprite_data_2);
    mem_free(status);
    raster->sprite_status = nullptr;
}

// Queued changes are dropped, not applied, so their targets keep their present values. Buffers,
// line cache, geometry and colours are left alone, which makes this usable both inside raster_init
// and later on its own.
void raster_reset(Raster *raster)
{
    for (int i = 0; i < 4; i++) {
        raster_changes_remove_all(the_four_lists(raster, i));
    }
    raster_changes_remove_all(&raster->changes.next_line);
    raster->changes.have_on_this_line = 0;
    raster->current_line = 0;
    raster->xsmooth = 0;
    raster->ysmooth = 0;
    raster->xsmooth_shift_left = 0;
    raster->xsmooth_shift_right = 0;
    raster->skip_frame = 0;
    raster->display_forced = 0;
    raster->vblank = 0;
    raster->blank_this_line = 0;
    raster->open_right_border = 0;
    raster->open_left_border = 0;
    raster->display_disabled = 0;
    raster->idle_state = 0;
    raster->row_counter = 0;
    raster->video_mode = 0;
}

// Needs the canvas to exist already, which raster_chip_resources_init takes care of. The mode
// table and the change lists are freed before they are made anew, so on the first call those
// pointers must be null, for instance from a zeroed struct.
int raster_init(Raster *raster, unsigned int num_modes)
{
    if (raster == nullptr || raster->canvas == nullptr) {
        return -1;
    }
    raster->realized = 0;
    mem_free(raster->modes.entries);
    raster->modes.count = num_modes;
    raster->modes.entries = static_cast<RasterModeEntry *>(
        mem_alloc_zeroed(num_modes ? num_modes : 1, sizeof(RasterModeEntry)));
    raster->modes.idle_mode = 0;
    // While this is set the corners of the area have no meaning; raster_area_update overwrites
    // them with the first line it gets.
    raster->update_area.is_null = 1;
    RasterChangeList *lists[] = {&raster->changes.background, &raster->changes.foreground,
                                 &raster->changes.border, &raster->changes.sprites,
                                 &raster->changes.next_line};
    for (RasterChangeList *list : lists) {
        raster_changes_free(list);
        raster_changes_init(list);
    }
    raster_reset(raster);

    raster->display_ystart = 0;
    raster->display_ystop = 0;
    raster->display_xstart = 0;
    raster->display_xstop = 0;
    raster->cache_enabled = 0;
    raster->repainted_lines = 0;
    // A null cache makes the next raster_set_geometry allocate one even if the screen height it is
    // given equals the height already stored.
    raster->cache = nullptr;
    raster->cache_lines = 0;
    raster->scratch_line = nullptr;
    raster->border_color = 0;
    raster->background_color = 0;
    raster->idle_background_color = 0;
    raster->xsmooth_color = 0;
    raster->force_repaint = 1;
    memset(raster->fg_mask, 0, sizeof raster->fg_mask);
    memset(raster->zero_mask, 0, sizeof raster->zero_mask);

    // Both pointers are borrowed from the canvas and not owned by the raster. From here on a
    // non-null geometry also tells raster_draw_line and the change functions that the raster is
    // set up.
    raster->viewport = raster->canvas->viewport;
    raster->geometry = raster->canvas->geometry;
    raster->canvas->initialized = 1;
    raster->viewport->update_canvas = 1;
    return 0;
}

// An index outside the table is ignored without a report. Any of the functions may be null: the
// drawing code here then leaves out that part of the line.
void raster_modes_register(RasterModes *modes, unsigned int index, RasterFillCacheFn fill_cache,
                           RasterDrawCachedFn draw_cached, RasterDrawLineFn draw_line,
                           RasterDrawSpanFn draw_background, RasterDrawSpanFn draw_foreground)
{
    if (modes == nullptr || index >= modes->count) {
        return;
    }
    RasterModeEntry *entry = &modes->entries[index];
    entry->fill_cache = fill_cache;
    entry->draw_cached = draw_cached;
    entry->draw_line = draw_line;
    entry->draw_background = draw_background;
    entry->draw_foreground = draw_foreground;
}

// The chosen mode replaces video_mode while idle_state is set; it does not have to be registered
// yet, but its index must lie in the table.
int raster_modes_set_idle_mode(RasterModes *modes, unsigned int index)
{
    if (modes == nullptr || index >= modes->count) {
        return -1;
    }
    modes->idle_mode = index;
    return 0;
}

void raster_set_window_title(Raster *raster, const char *machine_name)
{
    char *title = str_concat("NUBO: ", machine_name ? machine_name : "", " emulator", nullptr);
    video_viewport_set_title(raster->canvas, title);
    mem_free(title);
}

// --- geometry and draw buffer

static void cache_free(Raster *raster)
{
    // Each entry may own a mask copy, so these go before the array that holds the pointers. With
    // no cache the line count is 0 and the loop does not touch the null array.
    for (unsigned int i = 0; i < raster->cache_lines; i++) {
        mem_free(raster->cache[i].mask_copy);
    }
    mem_free(raster->cache);
    raster->cache = nullptr;
    raster->cache_lines = 0;
}

static void cache_allocate(Raster *raster, unsigned int lines)
{
    cache_free(raster);
    raster->cache = static_cast<RasterCache *>(mem_alloc_zeroed(lines ? lines : 1, sizeof(RasterCache)));
    raster->cache_lines = lines;
    // The sprite parts are set up only if a sprite status exists at this moment, so
    // raster_sprite_status_new has to come before the first raster_set_geometry. Otherwise
    // mask_copy stays null in all entries.
    RasterSpriteStatus *status = raster->sprite_status;
    for (unsigned int i = 0; i < lines; i++) {
        RasterCache *entry = &raster->cache[i];
        if (status != nullptr) {
            for (RasterSpriteCache &sprite : entry->sprites) {
                if (status->cache_init_function != nullptr) {
                    status->cache_init_function(&sprite);
                }
            }
            entry->mask_copy = static_cast<uint8_t *>(mem_alloc_zeroed(RASTER_MASK_SIZE, 1));
        }
        // A zeroed entry could by chance match the current colours and border state; the dirty
        // mark makes the first drawing of the line count as a change.
        entry->is_dirty = 1;
    }
}

static void draw_buffer_free(Raster *raster)
{
    VideoCanvas *canvas = raster->canvas;
    VideoDrawBuffer *db = canvas->draw_buffer;
    if (db->buffer != nullptr) {
        const VideoDrawBufferHooks *hooks = canvas->draw_buffer_hooks;
        if (hooks != nullptr && hooks->free != nullptr) {
            hooks->free(canvas, db->buffer);
        } else {
            mem_free(db->buffer);
        }
    }
    // With a null buffer raster_draw_line treats all lines as outside the buffer and aims line_ptr
    // at the scratch line, so drawing can go on between two buffers.
    db->buffer = nullptr;
    db->buffer_width = 0;
    db->buffer_height = 0;
    db->buffer_pitch = 0;
}

// Returns -1 only when the alloc hook fails. A width or height of 0 is no error: the raster is
// then left without a buffer until a geometry with a real size arrives.
static int draw_buffer_allocate(Raster *raster)
{
    VideoCanvas *canvas = raster->canvas;
    VideoDrawBuffer *db = canvas->draw_buffer;
    const VideoGeometry *g = raster->geometry;
    const VideoDrawBufferHooks *hooks = canvas->draw_buffer_hooks;
    draw_buffer_free(raster);

    // A row holds the extra columns too: a screen of 384 with 32 extra on each side needs 448
    // bytes, and screen pixel 0 sits at offset 32.
    unsigned int width = g->screen_width + g->extra_left + g->extra_right;
    unsigned int height = g->screen_height;
    int result = 0;
    if (width != 0 && height != 0) {
        uint8_t *buffer = nullptr;
        // A hook may raise the pitch above the width, for example to align rows, so rows must be
        // addressed through buffer_pitch and not through buffer_width.
        unsigned int pitch = width;
        if (hooks != nullptr && hooks->alloc != nullptr) {
            if (hooks->alloc(canvas, &buffer, width, height, &pitch) < 0 || pitch < width) {
                buffer = nullptr;
                result = -1;
            }
        } else {
            // one spare line under the frame
            buffer = static_cast<uint8_t *>(mem_alloc_zeroed(static_cast<size_t>(width) * (height + 1), 1));
        }
        if (buffer != nullptr) {
            db->buffer = buffer;
            db->buffer_width = width;
            db->buffer_height = height;
            db->buffer_pitch = pitch;
            // The buffer from mem_alloc_zeroed starts out as zeros, but nothing is known of the
            // contents of one from a hook. It is cleared by the clear hook, or else over the full
            // pitch.
            if (hooks != nullptr && hooks->clear != nullptr) {
                hooks->clear(canvas, buffer, 0, width, height, pitch);
            } else if (hooks != nullptr && hooks->alloc != nullptr) {
                memset(buffer, 0, static_cast<size_t>(pitch) * height);
            }
        }
    }
    mem_free(raster->scratch_line);
    // As wide as a buffer row with both extra parts, because line_ptr and the sprite code use the
    // same negative and positive offsets on it.
    raster->scratch_line = static_cast<uint8_t *>(mem_alloc_zeroed(width ? width : 1, 1));
    // the lines the cache remembers are gone with the old buffer
    raster->force_repaint = 1;
    raster->repainted_lines = 0;
    return result;
}

void raster_set_geometry(Raster *raster, unsigned int canvas_width, unsigned int canvas_height,
                         unsigned int screen_width, unsigned int screen_height,
                         unsigned int gfx_width, unsigned int gfx_height, unsigned int text_width,
                         unsigned int text_height, unsigned int gfx_x, unsigned int gfx_y,
                         int gfx_area_moves, unsigned int first_displayed_line,
                         unsigned int last_displayed_line, unsigned int extra_left,
                         unsigned int extra_right)
{
    VideoGeometry *g = raster->geometry;
    // This test must come before the new height is stored below, as it compares against the old
    // one. The cache has one entry for each screen line and is indexed by current_line.
    if (screen_height != g->screen_height || raster->cache == nullptr) {
        cache_allocate(raster, screen_height);
    }
    // Only a change in the size of the draw buffer is worth a new one; moving the graphics area or
    // the displayed lines keeps the pixels. The null test tries again after an allocation that
    // failed earlier.
    if (screen_width != g->screen_width || screen_height != g->screen_height
        || extra_left != g->extra_left || extra_right != g->extra_right
        || raster->canvas->draw_buffer->buffer == nullptr) {
        // These four go in before the call because draw_buffer_allocate reads the size from the
        // geometry, not from arguments.
        g->screen_width = screen_width;
        g->screen_height = screen_height;
        g->extra_left = extra_left;
        g->extra_right = extra_right;
        draw_buffer_allocate(raster);
    }
    g->gfx_width = gfx_width;
    g->gfx_height = gfx_height;
    g->text_width = text_width;
    g->text_height = text_height;
    g->gfx_x = gfx_x;
    g->gfx_y = gfx_y;
    g->gfx_area_moves = gfx_area_moves;
    g->first_displayed_line = first_displayed_line;
    g->last_displayed_line = last_displayed_line;
    raster->canvas->draw_buffer->canvas_width = canvas_width;
    raster->canvas->draw_buffer->canvas_height = canvas_height;
}

int raster_realize_canvas(Raster *raster)
{
    VideoCanvas *canvas = raster->canvas;
    raster->realized = 1;
    // Without output no window is created, but the draw buffer is still allocated below, so lines
    // can be drawn and read back.
    if (!video_output_suppressed()) {
        unsigned int width = canvas->draw_buffer->canvas_width;
        unsigned int height = canvas->draw_buffer->canvas_height;
        VideoCanvas *created = ddcanvas_create(canvas, &width, &height, 1);
        if (created == nullptr) {
            return -1;
        }
        raster->canvas = created;
        created->created = 1;
        canvas = created;
    }
    // Has to follow the assignment of raster->canvas, since the buffer is attached to whatever
    // canvas the raster holds at this point. A raster that fails here or above is not added to the
    // realized list.
    if (draw_buffer_allocate(raster) < 0) {
        return -1;
    }
    video_viewport_recenter(canvas);
    video_canvas_refresh_all(canvas);
    realized_list_append(raster);
    return 0;
}

// --- fills

int raster_current_mode_index(const Raster *raster)
{
    return raster->idle_state ? static_cast<int>(raster->modes.idle_mode) : raster->video_mode;
}

// Returns null when video_mode or the idle mode lies outside the table, so a register value
// without a registered slot draws nothing. Callers have to test the result and then the function
// they want.
const RasterModeEntry *raster_current_mode(const Raster *raster)
{
    int index = raster_current_mode_index(raster);
    if (index < 0 || static_cast<unsigned int>(index) >= raster->modes.count) {
        return nullptr;
    }
    return &raster->modes.entries[index];
}

// Fills pixels xs..xe of the current line, kept inside the line.
void raster_fill_span(Raster *raster, int xs, int xe, int color)
{
    // Both ends are inclusive and 0 is the first screen pixel. With a width of 384 and 32 extra
    // columns on each side the span is cut to -32 to 415. An empty span such as 0 to -1 draws
    // nothing, and callers rely on that instead of testing first.
    const VideoGeometry *g = raster->geometry;
    int first = -static_cast<int>(g->extra_left);
    int last = static_cast<int>(g->screen_width + g->extra_right) - 1;
    if (xs < first) {
        xs = first;
    }
    if (xe > last) {
        xe = last;
    }
    if (xs <= xe && raster->line_ptr != nullptr) {
        memset(raster->line_ptr + xs, static_cast<uint8_t>(color), static_cast<size_t>(xe - xs + 1));
    }
}

// The display window is display_xstart up to, but not including, display_xstop. With 32 and 352 on
// a width of 384 the fills are 0 to 31 and 352 to 383. An open side is left as the graphics and
// sprites drew it.
void raster_draw_borders(Raster *raster)
{
    int width = static_cast<int>(raster->geometry->screen_width);
    if (!raster->open_left_border) {
        raster_fill_span(raster, 0, raster->display_xstart - 1, raster->border_color);
    }
    if (!raster->open_right_border) {
        raster_fill_span(raster, raster->display_xstop, width - 1, raster->border_color);
    }
}

void raster_fill_xsmooth_area(Raster *raster)
{
    // Covers the gap that fine scrolling opens to the left of the graphics: with gfx_x 32 and
    // xsmooth 3 the pixels 32 to 34 are filled.
    if (raster->xsmooth != 0) {
        int gfx_x = static_cast<int>(raster->geometry->gfx_x);
        raster_fill_span(raster, gfx_x, gfx_x + raster->xsmooth - 1, raster->xsmooth_color);
    }
}

void raster_area_update(RasterArea *area, unsigned int line, unsigned int xs, unsigned int xe)
{
    if (area->is_null) {
        area->xs = xs;
        area->ys = line;
        area->xe = xe;
        area->ye = line;
        area->is_null = 0;
        return;
    }
    if (xs < area->xs) {
        area->xs = xs;
    }
    if (line < area->ys) {
        area->ys = line;
    }
    if (xe > area->xe) {
        area->xe = xe;
    }
    if (line > area->ye) {
        area->ye = line;
    }
}

// Columns are screen pixels, without the extra parts of the buffer row. The width test keeps the
// unsigned subtraction from wrapping when the geometry is still empty.
static void add_whole_line(Raster *raster)
{
    unsigned int width = raster->geometry->screen_width;
    raster_area_update(&raster->update_area, raster->current_line, 0, width ? width - 1 : 0);
}

// Runs the sprite code for whatever it does besides drawing, while its pixels land in a line that
// is not shown. The zero mask tells it that no foreground graphics are present.
static void sprites_to_scratch(Raster *raster)
{
    RasterSpriteStatus *status = raster->sprite_status;
    if (status != nullptr && status->draw_function != nullptr && raster->scratch_line != nullptr) {
        status->draw_function(raster->scratch_line + raster->geometry->extra_left, raster->zero_mask);
    }
}

// --- line kinds

static void draw_blank(Raster *raster)
{
    RasterCache *entry = &raster->cache[raster->current_line];
    RasterChangeLists *changes = &raster->changes;
    int width = static_cast<int>(raster->geometry->screen_width);

    // No graphics are visible on a blank line, so changes to them need no position and are applied
    // at once. Only border changes split the line. If there are none, the line goes on to the
    // cached path below with the new values.
    if (changes->have_on_this_line) {
        RasterChangeList *lists[] = {&changes->background, &changes->foreground, &changes->sprites};
        for (RasterChangeList *list : lists) {
            raster_changes_apply_all(list);
            raster_changes_remove_all(list);
        }
        RasterChangeList *border = &changes->border;
        if (border->count > 0) {
            // x is the first pixel not yet filled. With a width of 384, colour 14 and a change to
            // 6 at position 100, pixels 0 to 99 are filled with 14 and 100 to 383 with 6. The
            // change is applied after the fill, so it cannot colour pixels to its left.
            int x = 0;
            for (unsigned int i = 0; i < border->count; i++) {
                int where = border->actions[i].where;
                if (where > width) {
                    where = width;
                }
                if (x < where) {
                    raster_fill_span(raster, x, where - 1, raster->border_color);
                    x = where;
                }
                raster_change_apply(&border->actions[i]);
            }
            if (x <= width - 1) {
                raster_fill_span(raster, x, width - 1, raster->border_color);
            }
            // never a palette index: the next blank line is drawn again
            entry->border_color = 255;
            entry->blank = 1;
            raster_changes_remove_all(border);
            add_whole_line(raster);
            changes->have_on_this_line = 0;
            sprites_to_scratch(raster);
            return;
        }
        changes->have_on_this_line = 0;
    }

    // If the buffer already holds this line blank in the same colour, nothing is filled and
    // nothing is added to the update area. This is what keeps a still border from being sent to
    // the canvas each frame.
    if (raster->force_repaint || entry->is_dirty || entry->border_color != raster->border_color
        || !entry->blank) {
        entry->border_color = raster->border_color;
        entry->blank = 1;
        entry->is_dirty = 0;
        raster_fill_span(raster, 0, width - 1, raster->border_color);
        add_whole_line(raster);
    }
    // The sprite code runs even when the fill was left out, since its effects must not depend on
    // the state of the line cache.
    sprites_to_scratch(raster);
}

// Paints from back to front: scroll gap, opened borders, graphics, sprites and finally the closed
// borders. Moving a step would change what covers what.
static void draw_full(Raster *raster)
{
    const VideoGeometry *g = raster->geometry;
    int width = static_cast<int>(g->screen_width);
    int gfx_x = static_cast<int>(g->gfx_x);
    int color = raster->idle_state ? raster->idle_background_color : raster->xsmooth_color;

    raster_fill_xsmooth_area(raster);
    // Starts at 0 and so also paints over the scroll gap just filled, this time with the idle
    // colour if the chip is idle.
    if (raster->open_left_border) {
        raster_fill_span(raster, 0, gfx_x + raster->xsmooth - 1, color);
    }
    // The right part starts where the shifted graphics end: gfx_x 32, gfx_width 320 and xsmooth 3
    // give 355.
    if (raster->open_right_border) {
        raster_fill_span(raster, gfx_x + static_cast<int>(g->gfx_width) + raster->xsmooth, width - 1, color);
    }
    const RasterModeEntry *mode = raster_current_mode(raster);
    if (mode != nullptr && mode->draw_line != nullptr) {
        mode->draw_line();
    }
    RasterSpriteStatus *status = raster->sprite_status;
    if (status != nullptr && status->draw_function != nullptr) {
        status->draw_function(raster->line_ptr, raster->fg_mask);
    }
    // Comes last so that sprite pixels and shifted graphics which reach under a closed border are
    // covered.
    raster_draw_borders(raster);

    RasterCache *entry = &raster->cache[raster->current_line];
    // The pixels are drawn in any case; the entry only decides how much is reported as changed. If
    // borders and colours match the last drawing and no sprite is active, the graphics columns are
    // enough, otherwise the whole line is added. A colour that gets into this drawing needs a
    // place in both this test and the stores below.
    if (!raster->force_repaint && (status == nullptr || status->dma_msk == 0) && !entry->is_dirty
        && !entry->blank && entry->border_color == raster->border_color
        && entry->open_right_border == raster->open_right_border
        && entry->open_left_border == raster->open_left_border
        && entry->idle_background_color == static_cast<uint8_t>(raster->idle_background_color)
        && entry->xsmooth_color == static_cast<uint8_t>(raster->xsmooth_color)) {
        unsigned int gfx_end = g->gfx_x + g->gfx_width;
        raster_area_update(&raster->update_area, raster->current_line, g->gfx_x, gfx_end ? gfx_end - 1 : 0);
        return;
    }
    // Clearing blank here makes a later draw_blank fill the line again even if the border colour
    // is the same.
    entry->blank = 0;
    entry->is_dirty = 0;
    entry->border_color = raster->border_color;
    entry->open_right_border = raster->open_right_border;
    entry->open_left_border = raster->open_left_border;
    entry->idle_background_color = static_cast<uint8_t>(raster->idle_background_color);
    entry->xsmooth_color = static_cast<uint8_t>(raster->xsmooth_color);
    add_whole_line(raster);
}

// Walks one list over [start, end]: draw(x, where - 1) for the part before
// each change, then the change; draw is absent when only applying.
template <typename Draw>
static void walk_changes(RasterChangeList *list, int start, int end, Draw draw)
{
    // Over 0 to 319, changes at 40, 40 and 100 give: draw 0 to 39, apply two, draw 40 to 99, apply
    // one, draw 100 to 319. Two changes at one position have no drawing between them, so the later
    // value wins. A position left of x is applied without going back.
    int x = start;
    for (unsigned int i = 0; i < list->count; i++) {
        int where = list->actions[i].where;
        if (where > end + 1) {
            where = end + 1;
        }
        if (x < where) {
            draw(x, where - 1);
            x = where;
        }
        raster_change_apply(&list->actions[i]);
    }
    if (x <= end) {
        draw(x, end);
    }
}

// Draws the line in four passes, each with its own list: background, foreground, sprites, border.
// A register that matters to more than one pass needs a change in each of those lists, since each
// pass sees only the steps of its own.
static void draw_with_changes(Raster *raster)
{
    const VideoGeometry *g = raster->geometry;
    RasterChangeLists *changes = &raster->changes;
    int width = static_cast<int>(g->screen_width);
    // The background pass leaves both fields as they are at the end of the line, but the
    // foreground pass has to begin with the values from the start of the line.
    int saved_idle_state = raster->idle_state;
    int saved_video_mode = raster->video_mode;

    walk_changes(&changes->background, 0, width - 1, [raster](int xs, int xe) {
        const RasterModeEntry *mode = raster_current_mode(raster);
        if (mode != nullptr && mode->draw_background != nullptr) {
            mode->draw_background(xs, xe);
        }
    });

    // the foreground list carries its own copies of mode changes
    raster->idle_state = saved_idle_state;
    raster->video_mode = saved_video_mode;

    {
        RasterChangeList *list = &changes->foreground;
        // Counted in characters, to match the positions that raster_add_change_foreground queues;
        // draw_foreground gets character columns too.
        int end = static_cast<int>(g->text_width) - 1;
        int x = 0;
        auto draw = [raster](int xs, int xe) {
            const RasterModeEntry *mode = raster_current_mode(raster);
            if (mode != nullptr && mode->draw_foreground != nullptr) {
                mode->draw_foreground(xs, xe);
            }
        };
        for (unsigned int i = 0; i < list->count; i++) {
            int where = list->actions[i].where;
            if (where > end + 1) {
                where = end + 1;
            }
            if (x < where) {
                draw(x, where - 1);
                x = where;
            }
            // Cleared before the change is applied, not after, so a shift set by a change holds
            // for the span that follows it and ends at the next change. This reset is why the pass
            // does not use walk_changes.
            raster->xsmooth_shift_left = 0;
            raster_change_apply(&list->actions[i]);
        }
        if (x <= end) {
            draw(x, end);
        }
        // The shift of the last span must not reach the next line.
        raster->xsmooth_shift_left = 0;
    }

    RasterSpriteStatus *status = raster->sprite_status;
    // The range matches the one in add_sprite_change, extra columns included, so negative columns
    // index the part of the row before line_ptr. The pass comes before the border so that closed
    // borders cover the sprites.
    walk_changes(&changes->sprites, -static_cast<int>(g->extra_left),
                 static_cast<int>(g->screen_width + g->extra_right) - 1, [raster, status](int xs, int xe) {
                     if (status != nullptr && status->draw_partial_function != nullptr) {
                         status->draw_partial_function(raster->line_ptr, raster->fg_mask, xs, xe);
                     }
                 });

    // border pass: fill up to each change, then apply it; inside the
    // display window the changes are only applied
    {
        RasterChangeList *list = &changes->border;
        // The index is shared by the loops below, so each border change is applied once, wherever
        // the position falls. With xstart 32 and a change at 10, pixels 0 to 9 get the old colour
        // and 10 to 31 the new one.
        unsigned int i = 0;
        int x = 0;
        int xstart = raster->display_xstart;
        int xstop = raster->display_xstop;
        if (!raster->open_left_border) {
            for (; i < list->count && list->actions[i].where <= xstart - 1; i++) {
                int where = list->actions[i].where;
                if (x < where) {
                    raster_fill_span(raster, x, where - 1, raster->border_color);
                    x = where;
                }
                raster_change_apply(&list->actions[i]);
            }
            if (x <= xstart - 1) {
                raster_fill_span(raster, x, xstart - 1, raster->border_color);
            }
        } else {
            for (; i < list->count && list->actions[i].where <= xstart - 1; i++) {
                raster_change_apply(&list->actions[i]);
            }
        }
        if (!raster->open_right_border) {
            // Changes inside the window show nothing but must still take effect before the right
            // border starts. One exactly at xstop belongs here too, so the fill that starts at
            // xstop already has its colour.
            for (; i < list->count && list->actions[i].where <= xstop; i++) {
                raster_change_apply(&list->actions[i]);
            }
            x = xstop;
            for (; i < list->count; i++) {
                int where = list->actions[i].where;
                if (where > width) {
                    where = width;
                }
                if (x < where) {
                    raster_fill_span(raster, x, where - 1, raster->border_color);
                    x = where;
                }
                raster_change_apply(&list->actions[i]);
            }
            if (x <= width - 1) {
                raster_fill_span(raster, x, width - 1, raster->border_color);
            }
        } else {
            for (; i < list->count; i++) {
                raster_change_apply(&list->actions[i]);
            }
        }
    }

    // The lists are emptied after the last pass, not one by one. The next_line list keeps its
    // contents for the end of raster_draw_line.
    for (int i = 0; i < 4; i++) {
        raster_changes_remove_all(the_four_lists(raster, i));
    }
    changes->have_on_this_line = 0;
    // The cache entry has one border colour and cannot describe a line with several, so the next
    // drawing of this line must not be compared with it.
    raster->cache[raster->current_line].is_dirty = 1;
    add_whole_line(raster);
}

// --- raster_draw_line

// kept out of raster_draw_line, whose lines of skipped frames need few registers
#define RASTER_NOINLINE __attribute__((noinline))

RASTER_NOINLINE static void refresh_frame(Raster *raster);

// The changes of a line that is not drawn take effect all at once.
static void apply_line_changes(Raster *raster)
{
    // The background list comes before the foreground list, so where both carry a copy of the same
    // change, the fields end at the value the line would have left after drawing.
    if (raster->changes.have_on_this_line) {
        for (int i = 0; i < 4; i++) {
            RasterChangeList *list = the_four_lists(raster, i);
            raster_changes_apply_all(list);
            raster_changes_remove_all(list);
        }
        raster->changes.have_on_this_line = 0;
    }
}

RASTER_NOINLINE static void draw_shown_line(Raster *raster)
{
    const VideoGeometry *g = raster->geometry;
    // The order of the tests sets the priority. An open left border rules out the blank path,
    // since something other than border colour may show there. Queued changes go before the line
    // cache, which is used for lines with both borders closed and a fill function.
    if ((raster->blank_this_line || raster->vblank) && !raster->open_left_border) {
        draw_blank(raster);
    } else if (raster->changes.have_on_this_line) {
        draw_with_changes(raster);
    } else if (raster->cache_enabled && !raster->open_left_border && !raster->open_right_border
               && raster->fill_line_cache != nullptr) {
        raster_cache_draw_line(raster);
    } else {
        draw_full(raster);
    }
    // Done after the line is drawn, so the idle colour counts for the scroll gap from the next
    // line on. The path for skipped lines repeats it to keep the state equal.
    if (raster->idle_state) {
        raster->xsmooth_color = raster->idle_background_color;
    }
    raster->repainted_lines++;
    if (raster->repainted_lines >= static_cast<int>(g->last_displayed_line - g->first_displayed_line + 1)) {
        raster->force_repaint = 0;
        raster->repainted_lines = 0;
    }
}

// To be called once per raster line, after the line's register writes have been queued. It draws
// the current line, moves on to the next, and then prepares the state that line starts with.
void raster_draw_line(Raster *raster)
{
    if (raster->geometry == nullptr || raster->canvas == nullptr) {
        return; // not initialised
    }
    const VideoGeometry *g = raster->geometry;
    const VideoDrawBuffer *db = raster->canvas->draw_buffer;
    unsigned int line = raster->current_line;
    // a line outside the buffer (the geometry shrank under it) is not drawn
    bool in_buffer = db->buffer != nullptr && line < db->buffer_height && line < raster->cache_lines;
    // Pixel 0 of the screen lies extra_left bytes into the row, so columns down to -extra_left can
    // be written through line_ptr. Lines outside the buffer get the scratch line with the same
    // layout.
    if (in_buffer) {
        raster->line_ptr = db->buffer + static_cast<size_t>(line) * db->buffer_pitch + g->extra_left;
    } else {
        raster->line_ptr = raster->scratch_line ? raster->scratch_line + g->extra_left : nullptr;
    }

    // vblank keeps its state between these two lines, so a display that is disabled at
    // display_ystart stays blank for the whole frame. If both lines are equal the second test wins
    // and the display stays closed.
    if (static_cast<int>(line) == raster->display_ystart
        && (raster->display_disabled == 0 || raster->display_forced)) {
        raster->vblank = 0;
    }
    if (static_cast<int>(line) == raster->display_ystop) {
        raster->vblank = 1;
    }

    bool shown = in_buffer && line >= g->first_displayed_line && line <= g->last_displayed_line;
    RasterSpriteStatus *status = raster->sprite_status;
    // a recording takes every frame from the draw buffer
    bool skipped = shown && raster->skip_frame && raster->skip_drawing
                   && !(raster->changes.have_on_this_line && status != nullptr
                        && (status->dma_msk != 0 || status->new_dma_msk != 0))
                   && !screenshot_is_recording();
    // A line with both queued changes and sprite DMA does not get here even in a skipped frame. It
    // is drawn like a shown one, so the sprite code sees the changes at their positions.
    if (skipped) {
        // The collide function replaces a full sprite drawing. A chip without one pays for drawing
        // into the scratch line instead.
        if (status != nullptr && status->collide_function != nullptr) {
            // without sprite DMA on the line there is nothing to collide
            if ((status->dma_msk | status->new_dma_msk) != 0) {
                status->collide_function();
            }
        } else {
            sprites_to_scratch(raster);
        }
        // Follows the sprite step so that the sprites of this line are still handled with the
        // values the line began with.
        apply_line_changes(raster);
        if (raster->idle_state) {
            raster->xsmooth_color = raster->idle_background_color;
        }
        // not counted as repainted: a pending full repaint waits for a shown frame
    } else if (shown) {
        draw_shown_line(raster);
    } else {
        // Lines outside the displayed range still need their sprite effects and register values,
        // or the next displayed line would start from a wrong state.
        sprites_to_scratch(raster);
        apply_line_changes(raster);
    }

    raster->current_line++;
    // The comparison is not a plain equality because the height may have been made smaller while
    // the line was already past it.
    if (raster->current_line >= g->screen_height) {
        raster->current_line = 0;
        refresh_frame(raster);
    }

    // Applied after the current line is drawn and the line number has moved on, so the values
    // first count for the new line. At the wrap they also come after refresh_frame.
    raster_changes_apply_all(&raster->changes.next_line);
    raster_changes_remove_all(&raster->changes.next_line);

    raster->open_left_border = raster->open_right_border;
    raster->open_right_border = 0;
    if (raster->sprite_status != nullptr) {
        // Sprite DMA decided during a line takes hold from the next one, so drawing and collisions
        // of one line work with one fixed mask.
        raster->sprite_status->dma_msk = raster->sprite_status->new_dma_msk;
    }
    raster->blank_this_line = 0;
}

void raster_set_skip_frame(Raster *raster, int skip)
{
    // On its own this stops the refresh at the end of the frame while the lines are still drawn.
    // The drawing is left out only if skip_drawing is set as well.
    raster->skip_frame = skip;
}

// --- end of frame

static int pal_widening(const Raster *raster)
{
    const VideoChipCap *cap = raster->canvas->render_config->chip_cap;
    return video_get_pal_emulation() && cap != nullptr && cap->palemulation_allowed;
}

RASTER_NOINLINE static void refresh_frame(Raster *raster)
{
    VideoCanvas *canvas = raster->canvas;
    const VideoViewport *vp = raster->viewport;
    // The update area is not cleared on this way out. It goes on growing through skipped frames,
    // so the next refresh covers what changed in all of them.
    if (video_output_suppressed() || raster->skip_frame || !vp->update_canvas) {
        return;
    }
    // Still set here when the repaint has not yet gone through all displayed lines, for example
    // because it began in mid-frame.
    if (raster->force_repaint) {
        video_canvas_refresh_all(canvas);
        return;
    }
    RasterArea *area = &raster->update_area;
    if (area->is_null) {
        return;
    }
    // Signed and wide, because the offsets below can go negative and unsigned differences would
    // wrap. x and y are the source in the draw buffer, xt and yt the target on the canvas; each
    // cut has to move both and shorten the size.
    long long x = area->xs;
    long long y = area->ys;
    long long width = static_cast<long long>(area->xe) - area->xs + 1;
    long long height = static_cast<long long>(area->ye) - area->ys + 1;
    long long xt = static_cast<long long>(area->xs) - vp->first_x;
    long long yt = static_cast<long long>(area->ys) - vp->first_line;

    // the PAL renderers mix neighbouring pixels and the line above
    if (pal_widening(raster)) {
        // Columns 32 to 351 are 320 wide and become 28 to 355, a width of 328. The extra row at
        // the bottom is there because the line below the area takes part of its look from the last
        // changed one.
        x -= 4;
        xt -= 4;
        width += 8;
        height += 1;
    }
    // With xt at -10, ten columns lie left of the visible part: the source moves right by 10, the
    // width shrinks by 10 and the target starts at 0.
    if (xt < 0) {
        x -= xt;
        width += xt;
        xt = 0;
    }
    if (yt < 0) {
        y -= yt;
        height += yt;
        yt = 0;
    }
    // Up to here x counts screen pixels; a buffer row starts extra_left earlier. The viewport
    // offsets are added after the cut, which is made at the edge of the visible picture and not at
    // the edge of the canvas.
    x += raster->geometry->extra_left;
    xt += vp->x_offset;
    yt += vp->y_offset;
    if (x < 0) {
        // never render from before the draw buffer
        width += x;
        xt -= x;
        x = 0;
    }

    long long canvas_width = canvas->draw_buffer->canvas_width;
    long long canvas_height = canvas->draw_buffer->canvas_height;
    // A target that starts beyond the canvas is left out entirely. Otherwise the size is cut to
    // the room that remains, and it can be 0 or less after the cuts above, hence the test before
    // the conversion to unsigned.
    if (xt < canvas_width && yt < canvas_height) {
        if (width > canvas_width - xt) {
            width = canvas_width - xt;
        }
        if (height > canvas_height - yt) {
            height = canvas_height - yt;
        }
        if (width > 0 && height > 0) {
            ddcanvas_refresh_area(canvas, static_cast<unsigned int>(x), static_cast<unsigned int>(y),
                                  static_cast<unsigned int>(xt), static_cast<unsigned int>(yt),
                                  static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        }
    }
    // Cleared even if nothing was visible, so that the next frame collects its own changes.
    area->is_null = 1;
}

// --- repaint and end of life

void raster_force_repaint(Raster *raster)
{
    // The count starts again so that a repaint already under way is not ended early by lines drawn
    // before this call.
    raster->force_repaint = 1;
    raster->repainted_lines = 0;
}

void raster_set_cache_enabled(Raster *raster, int enabled)
{
    // Lines drawn with the other setting may not agree with what the cache entries hold, so all of
    // them are drawn afresh.
    raster->cache_enabled = enabled;
    raster_force_repaint(raster);
}

// One failure does not stop the others: a raster whose palette cannot be set is passed over
// without a repaint, the rest are handled, and the result is then -1. Palettes are set for
// canvases that were really created.
int raster_force_repaint_all(void)
{
    int result = 0;
    for (RasterNode *node = realized_list; node != nullptr; node = node->next) {
        Raster *raster = node->raster;
        VideoCanvas *canvas = raster->canvas;
        if (canvas->palette != nullptr && canvas->created
            && ddcanvas_set_palette(canvas, canvas->palette) < 0) {
            result = -1;
            continue;
        }
        raster_force_repaint(raster);
        if (!video_output_suppressed()) {
            ddcanvas_resize(canvas, canvas->draw_buffer->canvas_width, canvas->draw_buffer->canvas_height);
        }
        video_viewport_recenter(canvas);
    }
    return result;
}

// Releases what the raster owns but not the Raster struct itself. Pointers are cleared as they are
// freed, and a raster that got no canvas is accepted.
void raster_shutdown(Raster *raster)
{
    if (raster == nullptr) {
        return;
    }
    // Comes first so that raster_force_repaint_all cannot meet a raster that is half taken down.
    realized_list_remove(raster);
    VideoCanvas *canvas = raster->canvas;
    if (canvas != nullptr) {
        // Needs the canvas, which holds both the buffer and the hook that may have to free it, so
        // it must run before ddcanvas_destroy.
        draw_buffer_free(raster);
    }
    cache_free(raster);
    mem_free(raster->modes.entries);
    raster->modes.entries = nullptr;
    raster->modes.count = 0;
    RasterChangeList *lists[] = {&raster->changes.background, &raster->changes.foreground,
                                 &raster->changes.border, &raster->changes.sprites,
                                 &raster->changes.next_line};
    for (RasterChangeList *list : lists) {
        raster_changes_free(list);
    }
    mem_free(raster->scratch_line);
    raster->scratch_line = nullptr;
    raster->line_ptr = nullptr;
    raster->update_area.is_null = 1;
    // The chip settings release their share of the canvas through raster->canvas, so the canvas
    // must still be there.
    raster_chip_settings_free(raster);
    if (canvas != nullptr) {
        // The pointer is cleared before the canvas is destroyed, so the destroy step does not find
        // a palette that is already freed.
        palette_free(canvas->palette);
        canvas->palette = nullptr;
        ddcanvas_destroy(canvas);
        raster->canvas = nullptr;
    }
    // These pointed into the canvas that is now gone. With a null geometry a late raster_draw_line
    // returns at once, and the functions that add changes for the current line store directly.
    raster->viewport = nullptr;
    raster->geometry = nullptr;
    raster->realized = 0;
}
