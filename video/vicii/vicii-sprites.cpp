/*
 * VIC-IIe sprites.
 *
 * Each sprite's three data bytes of a line are fetched near the end of the
 * line before (from cycle 54 on PAL into the first cycles of the next
 * line), two cycles per sprite plus three to take the bus, and shown on the
 * next line; sprites close enough together share one take-over of the bus
 * (a fetch group). A sprite drawn at or after the point of its own fetch
 * already shows part of the new data, and one drawn across that point is
 * cut off there, trailing a few pixels of the colour it had reached.
 *
 * --- tables
 * --- life cycle
 * --- sprite check and DMA
 * --- sprite group fetch
 * --- register effects
 * --- drawing
 */
#include "video/vicii/vicii-sprites.h"

#include <cstring>

#include "core/alarm.h"
#include "video/vicii/vicii-draw.h"
#include "video/vicii/vicii-internal.h"

namespace {

// --- tables

constexpr int MAX_GROUPS = 5; // at most three groups, and the end mark

ViciiSpriteFetchGroup fetch_table[256][MAX_GROUPS];
int tables_ready;

// Memory counter steps of a sprite whose Y expansion is switched off in
// cycle 15 while its flip-flop is clear ("sprite crunch"): an irregular
// step that depends on where the counter stands.
const int crunch_table[64] = {
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8,  1, 4, 3, 4, 1, 0,
    -1, 0, 1, 4, 3, 4, 1, -8, -9, -8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4,
    1, 8, 7, 8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -40, -41, 0,
};

// the cycle of the line in which $D017 writes crunch a sprite
constexpr int CRUNCH_CYCLE = 15;

// The data of the next line shows from these pixels on (sprite n: + 16n).
constexpr int NEW_DATA_X = 364;
constexpr int OWN_FETCH_X = 374;

} // namespace

static void build_fetch_table(void)
{
    for (int mask = 0; mask < 256; mask++) {
        ViciiSpriteFetchGroup *row = fetch_table[mask];
        int count = 0;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            if (!(mask & (1 << n))) {
                continue;
            }
            // one sprite of gap costs less than giving the bus back
            if (count > 0 && n - row[count - 1].last <= 2) {
                row[count - 1].last = n;
            } else {
                row[count].first = n;
                row[count].last = n;
                count++;
            }
        }
        for (int g = 0; g < count; g++) {
            row[g].offset = 2 * row[g].first;
            row[g].cycles = 3 + 2 * (row[g].last - row[g].first + 1);
        }
        row[count] = {-1, 0, 0, 0};
    }
}

const ViciiSpriteFetchGroup *vicii_sprite_fetch_groups(uint8_t mask)
{
    if (!tables_ready) {
        build_fetch_table();
        tables_ready = 1;
    }
    return fetch_table[mask];
}

int vicii_sprite_crunch_step(int memptr)
{
    return crunch_table[memptr & 63];
}

// --- life cycle

void vicii_sprites_init(void)
{
    vicii_sprite_fetch_groups(0);
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr) {
        return;
    }
    raster_sprite_status_set_draw_function(status, vicii_draw_sprites);
    raster_sprite_status_set_draw_partial_function(status, vicii_draw_sprites_range);
    raster_sprite_status_set_cache_function(status, vicii_sprites_apply_cached_collisions);
    raster_sprite_status_set_collide_function(status, vicii_sprites_collide_line);
}

void vicii_sprites_reset_line(void)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr) {
        return;
    }
    // only a $D01D write shifts a sprite; its shift may come at the next
    // line's start, so two line ends clear it
    if (vicii.sprite_shift_line_ends > 0) {
        vicii.sprite_shift_line_ends--;
        for (unsigned int n = 0; n < status->num_sprites; n++) {
            status->sprites[n].x_shift = 0;
            status->sprites[n].x_shift_sum = 0;
        }
    }
    status->sprite_sprite_collisions = 0;
    status->sprite_background_collisions = 0;
}

// --- sprite check and DMA

static inline RasterSprite *sprite_of(int n)
{
    return &vicii.raster.sprite_status->sprites[n];
}

static void start_sprite_dma(RasterSprite *sprite, uint8_t bit, uint8_t *new_dma_msk)
{
    *new_dma_msk = static_cast<uint8_t>(*new_dma_msk | bit);
    sprite->dma_flag = 1;
    sprite->memptr = 0;
    sprite->exp_flag = sprite->y_expanded ? 0 : 1;
    sprite->memptr_inc = sprite->exp_flag ? 3 : 0;
}

void vicii_check_sprite_dma(void)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr || (status->visible_msk == 0 && status->dma_msk == 0)) {
        return;
    }
    // the masks in locals: a byte store would make every field be read again
    uint8_t new_dma_msk = status->dma_msk;
    const uint8_t visible_msk = status->visible_msk;
    RasterSprite *sprites = status->sprites;
    int line = static_cast<int>(vicii.raster.current_line & 0xff);
    // the usual line: no sprite in DMA and none starting, nothing changes
    int in_dma = 0;
    unsigned int at_line = 0;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        in_dma |= sprites[n].dma_flag;
        at_line |= static_cast<unsigned int>(sprites[n].y == line) << n;
    }
    if (in_dma == 0 && (at_line & visible_msk) == 0) {
        status->new_dma_msk = new_dma_msk;
        return;
    }
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        RasterSprite *sprite = &sprites[n];
        uint8_t bit = static_cast<uint8_t>(1 << n);
        int starts = (visible_msk & bit) && sprite->y == line;
        if (starts && !sprite->dma_flag) {
            start_sprite_dma(sprite, bit, &new_dma_msk);
        } else if (sprite->dma_flag) {
            sprite->memptr = (sprite->memptr + sprite->memptr_inc) & 63;
            if (sprite->y_expanded) {
                sprite->exp_flag = !sprite->exp_flag;
            }
            sprite->memptr_inc = sprite->exp_flag ? 3 : 0;
            if (sprite->memptr == 63) {
                sprite->dma_flag = 0;
                new_dma_msk = static_cast<uint8_t>(new_dma_msk & ~bit);
                if (starts) {
                    start_sprite_dma(sprite, bit, &new_dma_msk);
                }
            }
        }
    }
    status->new_dma_msk = new_dma_msk;
}

static inline uint32_t line_start_of(uint32_t clk)
{
    return clk - static_cast<uint32_t>(vicii_cycle_of(clk));
}

void vicii_sprites_check(void)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    // the check belongs to cycle sprite_fetch_cycle of its line, also when
    // it is repeated one cycle later
    vicii.sprite_fetch_clk = line_start_of(vicii.fetch_clk) + static_cast<uint32_t>(vicii.sprite_fetch_cycle);
    if (status == nullptr) {
        vicii_fetch_next_after_sprites();
        return;
    }
    uint32_t *data = status->sprite_data;
    status->sprite_data = status->new_sprite_data;
    status->new_sprite_data = data;

    vicii_check_sprite_dma();

    if ((status->dma_msk || status->new_dma_msk) && vicii.sprite_line_buffer != nullptr) {
        memset(vicii.sprite_line_buffer, 0, static_cast<size_t>(vicii.sprite_line_buffer_size));
    }

    vicii.sprite_fetch_msk = status->new_dma_msk;
    const ViciiSpriteFetchGroup *groups = vicii_sprite_fetch_groups(status->new_dma_msk);
    if (groups[0].offset < 0) {
        vicii_fetch_next_after_sprites();
    } else {
        vicii.fetch_state = VICII_FETCH_SPRITE;
        vicii.sprite_fetch_idx = 0;
        vicii.fetch_clk = vicii.sprite_fetch_clk + static_cast<uint32_t>(groups[0].offset);
    }
}

// --- sprite group fetch

// Where sprite data block p comes from in one bus phase: ROMH of an Ultimax
// cartridge for the blocks of $3000-$3FFF, the character ROM inside its
// window, else the phase's RAM.
static const uint8_t *sprite_block(int phase, int p)
{
    int vbank = phase == 1 ? vicii.vbank_phi1 : vicii.vbank_phi2;
    const uint8_t *ram = phase == 1 ? vicii.ram_base_phi1 : vicii.ram_base_phi2;
    const uint8_t *romh = vicii_ultimax_romh(phase);
    if (romh != nullptr) {
        if (p >= 0xc0) {
            return romh + 64 * (p - 0xc0);
        }
    } else {
        uint16_t mask = phase == 1 ? vicii.chargen_mask_phi1 : vicii.chargen_mask_phi2;
        uint16_t value = phase == 1 ? vicii.chargen_value_phi1 : vicii.chargen_value_phi2;
        uint16_t address = static_cast<uint16_t>(vbank + 64 * p);
        if ((address & mask) == value && c128mem_vicii_chargen != nullptr) {
            return c128mem_vicii_chargen + 64 * (p & 0x3f);
        }
    }
    return ram + ((vbank + 64 * p) & 0xffff);
}

static void fetch_sprite_data(int n, RasterSpriteStatus *status)
{
    int p = vicii.screen_ptr_phi1 != nullptr ? vicii.screen_ptr_phi1[0x3f8 + n] : 0xff;
    const uint8_t *phi2 = sprite_block(2, p);
    const uint8_t *phi1 = sprite_block(1, p);
    int memptr = sprite_of(n)->memptr & 63;
    auto *bytes = reinterpret_cast<uint8_t *>(&status->new_sprite_data[n]);
    bytes[0] = phi2[memptr];
    bytes[1] = phi1[(memptr + 1) & 63];
    bytes[2] = phi2[(memptr + 2) & 63];
}

ViciiSpriteFetchResult vicii_fetch_sprite_group(uint32_t offset, int sub)
{
    ViciiSpriteFetchResult result = {0, 0};
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    const ViciiSpriteFetchGroup *groups = vicii_sprite_fetch_groups(static_cast<uint8_t>(vicii.sprite_fetch_msk));
    int idx = vicii.sprite_fetch_idx;
    if (idx < 0 || idx >= MAX_GROUPS || groups[idx].offset < 0) {
        // nothing left of this row (a state restored from elsewhere)
        vicii_fetch_next_after_sprites();
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
        return result;
    }
    const ViciiSpriteFetchGroup *group = &groups[idx];

    if (status != nullptr) {
        for (int n = group->first; n <= group->last; n++) {
            if (vicii.sprite_fetch_msk & (1 << n)) {
                fetch_sprite_data(n, status);
            }
        }
    }

    vicii_steal_cycles(vicii.fetch_clk, group->cycles - sub, sub);
    result.window_move = sub == 0 ? group->cycles : 0;

    vicii.sprite_fetch_idx = idx + 1;
    if (groups[idx + 1].offset < 0) {
        vicii_fetch_next_after_sprites();
    } else {
        vicii.fetch_clk = vicii.sprite_fetch_clk + static_cast<uint32_t>(groups[idx + 1].offset);
    }

    if (maincpu_clk >= vicii.draw_clk) {
        vicii_line_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }

    if (vicii.fetch_clk <= maincpu_clk && offset != 0) {
        if (maincpu_clk >= vicii.raster_irq_clk) {
            vicii_raster_irq_alarm_handler(maincpu_clk - vicii.raster_irq_clk, nullptr);
        }
        result.go_on = 1;
    } else {
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    }
    return result;
}

// --- register effects

// Runs the sprite check again in cycle sprite_fetch_cycle + 1.
static void repeat_sprite_check(int cycle)
{
    vicii.fetch_state = VICII_CHECK_SPRITE_DMA;
    vicii.fetch_clk = maincpu_clk - static_cast<uint32_t>(cycle) + static_cast<uint32_t>(vicii.sprite_fetch_cycle) + 1;
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
}

void vicii_set_sprite_x(int n, int value, int position)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr || n < 0 || n >= VICII_NUM_SPRITES) {
        return;
    }
    RasterSprite *sprite = sprite_of(n);
    int new_x = (value & 0x1ff) + 8;
    if (new_x >= vicii.line_width - VICII_EXTRA_LEFT) {
        // in the extra left border, before pixel 0 of the next line
        new_x = new_x < 512 ? new_x - vicii.line_width : vicii.line_width;
    }
    int p = position + 8;
    if (p < sprite->x) {
        // the sprite has not started on this line yet
        sprite->x = p <= new_x ? new_x : vicii.line_width;
    }
    raster_add_change_next_line(&vicii.raster, &sprite->x, new_x);
}

void vicii_sprites_store_d015(int value, int cycle)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    value &= 0xff;
    if (status != nullptr) {
        int old_visible = status->visible_msk;
        int old_dma = status->dma_msk;
        if (cycle == vicii.sprite_fetch_cycle + 1 && (value & ~old_visible)) {
            repeat_sprite_check(cycle);
        }
        if (old_visible == 0 && old_dma == 0 && value != 0) {
            // the fetch alarm only did matrix fetches: bring the check back
            int line = static_cast<int>(vicii.raster.current_line);
            uint32_t now = maincpu_clk;
            if ((vicii.fetch_state == VICII_FETCH_MATRIX && vicii.fetch_clk > now
                 && cycle > VICII_FETCH_CYCLE && cycle <= vicii.sprite_fetch_cycle)
                || line < vicii.first_dma_line || line > vicii.last_dma_line) {
                uint32_t candidate = now - static_cast<uint32_t>(cycle) + static_cast<uint32_t>(vicii.sprite_fetch_cycle);
                if (cycle > vicii.sprite_fetch_cycle) {
                    candidate += static_cast<uint32_t>(vicii.cycles_per_line);
                }
                if (candidate < vicii.fetch_clk) {
                    vicii.fetch_state = VICII_CHECK_SPRITE_DMA;
                    vicii.fetch_clk = candidate;
                    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
                }
            }
        }
        status->visible_msk = static_cast<uint8_t>(value);
    }
    vicii.regs[0x15] = value;
}

void vicii_sprites_store_sprite_y(int n, int value, int cycle)
{
    if (n < 0 || n >= VICII_NUM_SPRITES) {
        return;
    }
    value &= 0xff;
    if (vicii.regs[0x01 + 2 * n] == value) {
        return;
    }
    if (cycle == vicii.sprite_fetch_cycle + 1 && value == static_cast<int>(vicii.raster.current_line & 0xff)) {
        repeat_sprite_check(cycle);
    }
    if (vicii.raster.sprite_status != nullptr) {
        sprite_of(n)->y = value;
    }
    vicii.regs[0x01 + 2 * n] = value;
}

void vicii_store_d017(int value, int cycle)
{
    value &= 0xff;
    if (vicii.regs[0x17] == value) {
        return;
    }
    if (vicii.raster.sprite_status != nullptr) {
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            RasterSprite *sprite = sprite_of(n);
            int bit = (value >> n) & 1;
            sprite->y_expanded = bit;
            if (!bit && !sprite->exp_flag) {
                if (cycle == CRUNCH_CYCLE) {
                    sprite->memptr_inc = crunch_table[sprite->memptr & 63];
                } else if (cycle < CRUNCH_CYCLE) {
                    sprite->memptr_inc = 3;
                }
                sprite->exp_flag = 1;
            }
        }
    }
    vicii.regs[0x17] = value;
}

void vicii_sprites_store_d01d(int value, int cycle)
{
    value &= 0xff;
    int old = vicii.regs[0x1d];
    if (old == value) {
        return;
    }
    if (vicii.raster.sprite_status != nullptr) {
        int p = 8 * cycle - 98;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            int bit = (value >> n) & 1;
            if (bit == ((old >> n) & 1)) {
                continue;
            }
            RasterSprite *sprite = sprite_of(n);
            raster_add_change_sprites(&vicii.raster, p, &sprite->x_expanded, bit);
            if (sprite->x < p) {
                // already started: keep the pixels drawn so far where they are
                int delta = bit ? sprite->x - p : (p - sprite->x) / 2;
                sprite->x_shift_sum += delta;
                raster_add_change_sprites(&vicii.raster, p, &sprite->x_shift, sprite->x_shift_sum);
                vicii.sprite_shift_line_ends = 2;
            }
        }
    }
    vicii.regs[0x1d] = value;
}

// --- drawing

namespace {

// One sprite's pixels on the line: a sprite of 24 or 48 pixels and, when
// cut at its own fetch, a tail of up to 7.
constexpr int MAX_PIXELS = 48 + 7;

struct SpritePixels {
    int count;
    uint8_t opaque[MAX_PIXELS];
    uint8_t color[MAX_PIXELS];
};

} // namespace

// The data bytes sprite n shows at d; 0 when nothing is drawn there.
static int sprite_bytes(const RasterSpriteStatus *status, int n, int d, uint8_t out[3])
{
    uint8_t bit = static_cast<uint8_t>(1 << n);
    const auto *current = reinterpret_cast<const uint8_t *>(&status->sprite_data[n]);
    if ((status->dma_msk & bit) && d < NEW_DATA_X) {
        memcpy(out, current, 3);
        return 1;
    }
    if (!(status->new_dma_msk & bit) || d < NEW_DATA_X) {
        return 0;
    }
    memcpy(out, current, 3);
    if (!(status->dma_msk & bit)) {
        // a sprite starting on this line has no data of its own yet
        out[0] = 0xff;
        out[2] = 0xff;
        out[1] = vicii.ram_base_phi2 != nullptr ? vicii.ram_base_phi2[(vicii.vbank_phi2 + 0x3fff) & 0xffff] : 0xff;
    }
    if (d > 16 * n + OWN_FETCH_X) {
        memcpy(out, &status->new_sprite_data[n], 3);
    }
    return 1;
}

static void build_pixels(const RasterSpriteStatus *status, const RasterSprite *sprite, int n,
                         const uint8_t bytes[3], SpritePixels *px)
{
    uint32_t word = static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
    int expanded = sprite->x_expanded != 0;
    int width = expanded ? 48 : 24;
    int shift = expanded ? 1 : 0;
    const uint8_t pair_colors[4] = {0, static_cast<uint8_t>(status->mc_sprite_color_1 & 15),
                                    static_cast<uint8_t>(sprite->color & 15),
                                    static_cast<uint8_t>(status->mc_sprite_color_2 & 15)};
    auto raw = [word, shift](int i) { return static_cast<int>((word >> (23 - (i >> shift))) & 1); };
    auto pair = [word, shift](int i) { return static_cast<int>((word >> (22 - 2 * (i >> (shift + 1)))) & 3); };

    for (int i = 0; i < width; i++) {
        if (sprite->multicolor) {
            int v = pair(i);
            px->opaque[i] = v != 0;
            px->color[i] = pair_colors[v];
        } else {
            px->opaque[i] = static_cast<uint8_t>(raw(i));
            px->color[i] = static_cast<uint8_t>(sprite->color & 15);
        }
    }
    px->count = width;

    // cut at the sprite's own fetch, decided on x
    int low = 16 * n + (expanded ? 314 : 338);
    int high = 16 * n + 375;
    if (!(sprite->x > low && sprite->x < high)) {
        return;
    }
    int k = 16 * n + 363 - sprite->x;
    if (k <= 0) {
        px->count = 0;
        return;
    }
    if (k > width) {
        k = width;
    }
    int tail_start = k;
    int tail_len = 7;
    uint8_t tail_opaque = px->opaque[k - 1];
    uint8_t tail_color = px->color[k - 1];
    if (sprite->multicolor) {
        // a pair cut in its middle: its second half and the tail's first
        // pixel are lost; a set first bit leaves colour 2 behind
        int phase = expanded ? (k & 3) : (k & 1);
        int odd_cut = phase == 1;
        if (expanded) {
            static const int delay[4] = {0, 1, 2, 1};
            tail_start = k + delay[phase];
            tail_len = 7 - delay[phase];
        } else if (phase) {
            tail_start = k + 1;
            tail_len = 6;
        }
        if (odd_cut) {
            tail_opaque = static_cast<uint8_t>(raw(k - 1));
            tail_color = pair_colors[2];
        }
    }
    for (int i = k; i < tail_start; i++) {
        px->opaque[i] = 0;
    }
    for (int i = tail_start; i < tail_start + tail_len; i++) {
        px->opaque[i] = tail_opaque;
        px->color[i] = tail_color;
    }
    px->count = tail_start + tail_len;
}

// The foreground bit under line position q.
static inline int foreground_at(const uint8_t *mask, int q)
{
    int p = q - vicii.raster.xsmooth + 160;
    if (p < 0) {
        return 0;
    }
    int index = (p >> 3) + 1;
    if (index >= static_cast<int>(RASTER_MASK_SIZE)) {
        return 0;
    }
    return (mask[index] >> (7 - (p & 7))) & 1;
}

static void draw_one_sprite(RasterSpriteStatus *status, int n, int d, uint8_t *line_ptr,
                            const uint8_t *mask, int xs, int xe)
{
    uint8_t bytes[3];
    if (!sprite_bytes(status, n, d, bytes)) {
        return;
    }
    const RasterSprite *sprite = &status->sprites[n];
    SpritePixels px;
    build_pixels(status, sprite, n, bytes, &px);

    int first = xs - d > 0 ? xs - d : 0;
    int last = xe - d < px.count - 1 ? xe - d : px.count - 1;
    uint8_t bit = static_cast<uint8_t>(1 << n);
    uint8_t *claims = vicii.sprite_line_buffer;
    int in_background = sprite->in_background;
    uint8_t collected = 0;
    int background_hit = 0;
    // pixels before collision_x told their collisions at a register read
    const int reported = vicii.collision_x - d;
    for (int i = first; i <= last; i++) {
        if (!px.opaque[i]) {
            continue;
        }
        int q = d + i;
        int fg = foreground_at(mask, q);
        uint8_t owner = claims[VICII_EXTRA_LEFT + q];
        // a lower sprite keeps its pixel even where the graphics hide it
        if (!(in_background && fg) && owner == 0) {
            line_ptr[q] = px.color[i];
        }
        claims[VICII_EXTRA_LEFT + q] = owner | bit;
        if (i >= reported) {
            background_hit |= fg;
            collected |= owner;
        }
    }
    if (background_hit) {
        status->sprite_background_collisions |= bit;
    }
    if (collected) {
        status->sprite_sprite_collisions |= static_cast<uint8_t>(collected | bit);
    }
}

void vicii_draw_sprites_range(uint8_t *line_ptr, uint8_t *mask, int xs, int xe)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr || line_ptr == nullptr || vicii.sprite_line_buffer == nullptr
        || (status->dma_msk == 0 && status->new_dma_msk == 0)) {
        return;
    }
    // stay inside the line and the claim buffer
    int last = 8 * vicii.cycles_per_line - VICII_EXTRA_LEFT - 1;
    if (last > vicii.sprite_line_buffer_size - VICII_EXTRA_LEFT - 1) {
        last = vicii.sprite_line_buffer_size - VICII_EXTRA_LEFT - 1;
    }
    const VideoGeometry *g = vicii.raster.geometry;
    if (g != nullptr) {
        int line_end = static_cast<int>(g->screen_width + g->extra_right) - 1;
        if (last > line_end) {
            last = line_end;
        }
        if (xs < -static_cast<int>(g->extra_left)) {
            xs = -static_cast<int>(g->extra_left);
        }
    }
    if (xs < -VICII_EXTRA_LEFT) {
        xs = -VICII_EXTRA_LEFT;
    }
    if (xe > last) {
        xe = last;
    }
    if (xs <= xe) {
        for (int n = 0; n < VICII_NUM_SPRITES && n < static_cast<int>(status->num_sprites); n++) {
            const RasterSprite *sprite = &status->sprites[n];
            if (sprite->x >= vicii.line_width) {
                continue;
            }
            int d = sprite->x + sprite->x_shift;
            int width = sprite->x_expanded ? 55 : 31;
            // a sprite running past the end of the line goes on at its start
            const int positions[2] = {d, d - vicii.line_width};
            for (int pos : positions) {
                if (xe - pos >= 0 && xs - pos < width) {
                    draw_one_sprite(status, n, pos, line_ptr, mask, xs, xe);
                }
            }
        }
    }
    vicii.sprite_sprite_collisions |= status->sprite_sprite_collisions;
    vicii.sprite_background_collisions |= status->sprite_background_collisions;
}

void vicii_draw_sprites(uint8_t *line_ptr, uint8_t *mask)
{
    vicii_draw_sprites_range(line_ptr, mask, -VICII_EXTRA_LEFT, 8 * vicii.cycles_per_line - VICII_EXTRA_LEFT - 1);
}

// --- collisions up to a register read

namespace {

// bit n where sprite n has a pixel, for the pixels of one catch-up
uint8_t catch_up_claims[1024];

} // namespace

// The foreground mask the line's draw will make, into mask: the current
// mode's live path into the scratch line. False when the line shows no
// graphics, as raster_draw_line decides (its sprites then hit none).
static bool line_foreground(uint8_t *mask)
{
    Raster *raster = &vicii.raster;
    const VideoGeometry *g = raster->geometry;
    if (g == nullptr || raster->canvas == nullptr || raster->canvas->draw_buffer == nullptr
        || raster->scratch_line == nullptr) {
        return false;
    }
    const VideoDrawBuffer *db = raster->canvas->draw_buffer;
    unsigned int line = raster->current_line;
    if (db->buffer == nullptr || line >= db->buffer_height || line >= raster->cache_lines
        || line < g->first_displayed_line || line > g->last_displayed_line) {
        return false;
    }
    int vblank = raster->vblank;
    if (static_cast<int>(line) == raster->display_ystart && (raster->display_disabled == 0 || raster->display_forced)) {
        vblank = 0;
    }
    if (static_cast<int>(line) == raster->display_ystop) {
        vblank = 1;
    }
    if ((raster->blank_this_line || vblank) && !raster->open_left_border) {
        return false;
    }
    const RasterModeEntry *mode = raster_current_mode(raster);
    if (mode == nullptr || mode->draw_line == nullptr) {
        return false;
    }
    uint8_t kept[RASTER_MASK_SIZE];
    memcpy(kept, raster->fg_mask, sizeof kept);
    uint8_t *kept_ptr = raster->line_ptr;
    memset(raster->fg_mask, 0, sizeof raster->fg_mask);
    raster->line_ptr = raster->scratch_line + g->extra_left;
    mode->draw_line();
    memcpy(mask, raster->fg_mask, RASTER_MASK_SIZE);
    memcpy(raster->fg_mask, kept, sizeof kept);
    raster->line_ptr = kept_ptr;
    return true;
}

// The collisions of the current line's pixels from collision_x up to x.
static void catch_up_collisions_to(int x)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status == nullptr) {
        return;
    }
    int from = vicii.collision_x;
    if (x <= from) {
        return;
    }
    vicii.collision_x = x;
    uint8_t active = static_cast<uint8_t>(status->dma_msk | status->new_dma_msk);
    if (active == 0) {
        return;
    }
    // a kind whose register holds every bit these sprites can set gains
    // nothing and raises no interrupt
    bool want_ss = (vicii.sprite_sprite_collisions & active) != active;
    bool want_sb = (vicii.sprite_background_collisions & active) != active;
    if (!want_ss && !want_sb) {
        return;
    }
    if (x - from > static_cast<int>(sizeof catch_up_claims) - VICII_EXTRA_LEFT) {
        return;
    }
    // before the sprite check of this line the data shown is the new
    // buffer, the check swaps it in
    bool checked = vicii.sprite_fetch_clk != VICII_NO_CLK && vicii.sprite_fetch_clk >= vicii.line_start_clk
                   && vicii.sprite_fetch_clk <= maincpu_clk;
    uint8_t mask[RASTER_MASK_SIZE];
    bool graphics = want_sb && line_foreground(mask);
    memset(catch_up_claims + VICII_EXTRA_LEFT + from, 0, static_cast<size_t>(x - from));

    uint8_t ss = 0;
    uint8_t sb = 0;
    for (int n = 0; n < VICII_NUM_SPRITES && n < static_cast<int>(status->num_sprites); n++) {
        const RasterSprite *sprite = &status->sprites[n];
        if (sprite->x >= vicii.line_width) {
            continue;
        }
        uint8_t bit = static_cast<uint8_t>(1 << n);
        int d = sprite->x + sprite->x_shift;
        int width = sprite->x_expanded ? 55 : 31;
        const int positions[2] = {d, d - vicii.line_width};
        for (int pos : positions) {
            if (x - 1 - pos < 0 || from - pos >= width) {
                continue;
            }
            uint8_t bytes[3];
            if (checked) {
                if (!sprite_bytes(status, n, pos, bytes)) {
                    continue;
                }
            } else {
                if (!(status->dma_msk & bit) || pos >= NEW_DATA_X) {
                    continue;
                }
                memcpy(bytes, &status->new_sprite_data[n], 3);
            }
            SpritePixels px;
            build_pixels(status, sprite, n, bytes, &px);
            int first = from - pos > 0 ? from - pos : 0;
            int last = x - 1 - pos < px.count - 1 ? x - 1 - pos : px.count - 1;
            uint8_t collected = 0;
            for (int i = first; i <= last; i++) {
                if (!px.opaque[i]) {
                    continue;
                }
                int q = pos + i;
                uint8_t owner = catch_up_claims[VICII_EXTRA_LEFT + q];
                catch_up_claims[VICII_EXTRA_LEFT + q] = owner | bit;
                collected |= owner;
                if (graphics && foreground_at(mask, q)) {
                    sb |= bit;
                }
            }
            if (collected) {
                ss |= static_cast<uint8_t>(collected | bit);
            }
        }
    }
    if ((ss | sb) == 0) {
        return;
    }
    uint8_t prev_ss = vicii.sprite_sprite_collisions;
    uint8_t prev_sb = vicii.sprite_background_collisions;
    vicii.sprite_sprite_collisions |= ss;
    vicii.sprite_background_collisions |= sb;
    if (vicii.check_ss_collisions && ss != 0 && prev_ss == 0) {
        vicii_raise_ss_irq();
    }
    if (vicii.check_sb_collisions && sb != 0 && prev_sb == 0) {
        vicii_raise_sb_irq();
    }
}

void vicii_sprites_catch_up_collisions(void)
{
    uint32_t cycle = maincpu_clk - vicii.line_start_clk;
    if (cycle < static_cast<uint32_t>(vicii.cycles_per_line)) {
        // the pixels of the cycles before this one are out
        catch_up_collisions_to(8 * static_cast<int>(cycle) - VICII_EXTRA_LEFT);
    }
}

// The line of a skipped frame as a shown frame would take it: through the
// line cache (no changes, no open border, not blank), without a refill, its
// sprites and data as the entry holds them, so that the draw would only
// replay the entry's collisions. Those are the line's own only when no
// sprite shows data of the next line (from NEW_DATA_X on), which the entry
// does not hold. Null when the line is to be collided pixel by pixel.
static const RasterCache *line_replays_cache(void)
{
    const Raster *raster = &vicii.raster;
    const VideoGeometry *g = raster->geometry;
    const RasterSpriteStatus *status = raster->sprite_status;
    unsigned int line = raster->current_line;
    if (g == nullptr || status == nullptr || raster->cache == nullptr || line >= raster->cache_lines
        || !raster->cache_enabled || raster->fill_line_cache != raster_fill_cache_sprites
        || raster->changes.have_on_this_line || raster->open_left_border || raster->open_right_border
        || raster->blank_this_line || raster->vblank || raster->force_repaint
        || vicii.collision_x > -VICII_EXTRA_LEFT) {
        return nullptr;
    }
    const RasterCache *entry = &raster->cache[line];
    int gfx_line = static_cast<int>(line) - raster->ysmooth - static_cast<int>(g->gfx_y) - 1;
    if (entry->is_dirty || entry->gfx_line != gfx_line || entry->xsmooth != raster->xsmooth
        || entry->video_mode != raster_current_mode_index(raster) || entry->blank
        || entry->row_counter != raster->row_counter || entry->border_color != raster->border_color
        || entry->display_xstart != raster->display_xstart || entry->display_xstop != raster->display_xstop
        || entry->open_right_border || entry->open_left_border
        || entry->xsmooth_color != static_cast<uint8_t>(raster->xsmooth_color)
        || entry->idle_background_color != static_cast<uint8_t>(raster->idle_background_color)) {
        return nullptr;
    }
    // the sprites as raster_update_sprite_cache compares them
    for (int n = 0; n < VICII_NUM_SPRITES && n < static_cast<int>(status->num_sprites); n++) {
        const RasterSprite *sprite = &status->sprites[n];
        const RasterSpriteCache *slot = &entry->sprites[n];
        uint8_t bit = static_cast<uint8_t>(1 << n);
        if (!(status->dma_msk & bit)) {
            if (slot->visible) {
                return nullptr;
            }
        } else if (!slot->visible || slot->x != sprite->x || slot->x_expanded != sprite->x_expanded
                   || slot->multicolor != sprite->multicolor || slot->in_background != sprite->in_background
                   || slot->color != sprite->color || slot->mc_sprite_color_1 != status->mc_sprite_color_1
                   || slot->mc_sprite_color_2 != status->mc_sprite_color_2
                   || slot->data != (status->sprite_data != nullptr ? status->sprite_data[n] : 0)) {
            return nullptr;
        }
        if (((status->dma_msk | status->new_dma_msk) & bit) && sprite->x < vicii.line_width
            && sprite->x + sprite->x_shift >= NEW_DATA_X) {
            return nullptr;
        }
    }
    return vicii_draw_line_matches_cache(entry) ? entry : nullptr;
}

void vicii_sprites_collide_line(void)
{
    // the line end the draw would reach: pixel 8 × cycles_per_line - 105
    int end = 8 * vicii.cycles_per_line - VICII_EXTRA_LEFT;
    const RasterSpriteStatus *status = vicii.raster.sprite_status;
    if (status != nullptr && (status->dma_msk | status->new_dma_msk) == 0) {
        // no sprite on the line: the pixels are out without a collision
        if (end > vicii.collision_x) {
            vicii.collision_x = end;
        }
        return;
    }
    const RasterCache *entry = line_replays_cache();
    if (entry != nullptr) {
        // as raster_fill_cache_sprites replays an unchanged line
        RasterSpriteStatus *shown = vicii.raster.sprite_status;
        vicii.sprite_sprite_collisions |= entry->ss_collisions;
        vicii.sprite_background_collisions |= entry->sb_collisions;
        shown->sprite_sprite_collisions = entry->ss_collisions;
        shown->sprite_background_collisions = entry->sb_collisions;
        vicii.collision_x = end;
        return;
    }
    catch_up_collisions_to(end);
}

void vicii_sprites_apply_cached_collisions(RasterCache *cache)
{
    vicii.sprite_sprite_collisions |= cache->ss_collisions;
    vicii.sprite_background_collisions |= cache->sb_collisions;
}
