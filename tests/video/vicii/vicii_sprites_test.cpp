// VIC-IIe sprites: fetch groups, DMA and its counter, register effects, and
// drawing on a prepared chip state and line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "tests/video/vicii/vicii_fixture.h"
#include "video/vicii/vicii-internal.h"
#include "video/vicii/vicii-sprites.h"

namespace {

constexpr int EXTRA_LEFT = 104;
// 63 cycles of 8 pixels. The same width results from the geometry: 104 extra pixels on the left,
// 384 of screen and 16 extra on the right, so x runs from -104 to 399.
constexpr int PAL_LINE = 504;
constexpr int GFX_X = 32;
// Outside the colour range 0 to 15, so a pixel that was not drawn cannot be taken for one drawn in
// a colour.
constexpr uint8_t UNTOUCHED = 0xee;

// The alarm only has to exist so that its scheduled clock can be read back; the tests call the
// fetch functions themselves.
void no_callback(uint32_t, void *) {}

// Builds just enough of the global chip state by hand to call the sprite functions one at a time:
// geometry, change queues, sprite status, 64 KB of RAM, one pixel line and one claim byte per
// pixel. The global state is saved first and put back afterwards, so tests that use the whole chip
// are not disturbed.
class ViciiSprites : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = std::make_unique<ViciiState>(vicii);
        saved_clk = maincpu_clk;
        saved_status = main_interrupt_status;
        main_interrupt_status = nullptr;
        maincpu_clk = 0;
        vicii = ViciiState{};

        geometry.screen_width = 384;
        geometry.screen_height = 312;
        geometry.gfx_width = 320;
        geometry.gfx_height = 200;
        geometry.text_width = 40;
        geometry.text_height = 25;
        geometry.gfx_x = GFX_X;
        geometry.gfx_y = 51;
        geometry.extra_left = EXTRA_LEFT;
        geometry.extra_right = 16;
        Raster *raster = &vicii.raster;
        raster->geometry = &geometry;
        // The queues have to be initialized before a register store can add to them, and
        // TearDown() frees the same five.
        RasterChangeList *lists[] = {&raster->changes.background, &raster->changes.foreground,
                                     &raster->changes.border, &raster->changes.sprites,
                                     &raster->changes.next_line};
        for (RasterChangeList *list : lists) {
            raster_changes_init(list);
        }
        status = raster_sprite_status_new(nullptr, VICII_NUM_SPRITES);
        raster->sprite_status = status;

        vicii.cycles_per_line = 63;
        vicii.screen_height = 312;
        vicii.line_width = PAL_LINE;
        vicii.sprite_fetch_cycle = 54;
        vicii.first_dma_line = 48;
        vicii.last_dma_line = 247;
        vicii.screen_border_width = 32;
        vicii.draw_clk = VICII_NO_CLK;
        vicii.raster_irq_clk = VICII_NO_CLK;
        vicii.chargen_mask_phi1 = vicii.chargen_mask_phi2 = 0xffff;
        vicii.chargen_value_phi1 = vicii.chargen_value_phi2 = 0xffff;

        ram.assign(0x10000, 0);
        vicii.ram_base_phi1 = ram.data();
        vicii.ram_base_phi2 = ram.data();
        vicii.screen_ptr_phi1 = ram.data() + 0x0400;
        // One byte per pixel of the line. Tests that draw several times clear it in between;
        // otherwise the claims of the previous case would count as sprites already there.
        claims.assign(PAL_LINE, 0);
        vicii.sprite_line_buffer = claims.data();
        vicii.sprite_line_buffer_size = PAL_LINE;
        line.assign(PAL_LINE, UNTOUCHED);
        // Lets x be used as a plain index even when negative: x = -104 is line[0] and x = 399 is
        // line[503].
        raster->line_ptr = line.data() + EXTRA_LEFT;

        context = alarm_context_new("ViciiSpritesTest");
        vicii.raster_fetch_alarm = alarm_new(context, "VicIIRasterFetch", no_callback, nullptr);
        vicii_sprites_init();
    }

    void TearDown() override
    {
        // The destroy function takes a whole Raster, so an otherwise empty one carries the status
        // to it.
        Raster holder{};
        holder.sprite_status = status;
        raster_sprite_status_destroy(&holder);
        Raster *raster = &vicii.raster;
        RasterChangeList *lists[] = {&raster->changes.background, &raster->changes.foreground,
                                     &raster->changes.border, &raster->changes.sprites,
                                     &raster->changes.next_line};
        // Freed before the saved state is copied back, because that copy overwrites the list
        // pointers and their memory would be lost.
        for (RasterChangeList *list : lists) {
            raster_changes_free(list);
        }
        alarm_context_destroy(context);
        vicii = *saved;
        maincpu_clk = saved_clk;
        main_interrupt_status = saved_status;
    }

    RasterSprite &sprite(int n) { return status->sprites[n]; }

    void set_data(uint32_t *data, int n, uint8_t b0, uint8_t b1, uint8_t b2)
    {
        // Filled in memory order: b0, the leftmost eight pixels, goes to the lowest address on any
        // byte order. The fourth byte of the word is left alone.
        auto *bytes = reinterpret_cast<uint8_t *>(&data[n]);
        bytes[0] = b0;
        bytes[1] = b1;
        bytes[2] = b2;
    }

    // A sprite shown on this line with its current data.
    void show(int n, int x, int color, uint8_t b0, uint8_t b1, uint8_t b2)
    {
        // The bit is added to the mask, so sprites shown by earlier calls stay on and several can
        // share a line.
        status->dma_msk |= static_cast<uint8_t>(1 << n);
        sprite(n).x = x;
        sprite(n).color = color;
        set_data(status->sprite_data, n, b0, b1, b2);
    }

    // Draws the whole line as the raster does: spans between the queued
    // sprite changes, each change applied at its pixel.
    void draw_line(uint8_t *mask)
    {
        RasterChangeList *list = &vicii.raster.changes.sprites;
        int x = -EXTRA_LEFT;
        // The last pixel is inclusive: 384 + 16 - 1 = 399.
        int end = 384 + 16 - 1;
        for (unsigned int i = 0; i < list->count; i++) {
            int where = list->actions[i].where;
            // A change at or left of the current pixel has no span in front of it. That also
            // covers two changes queued for the same pixel, where the second is applied straight
            // after the first.
            if (x < where) {
                vicii_draw_sprites_range(vicii.raster.line_ptr, mask, x, where - 1);
                x = where;
            }
            raster_change_apply(&list->actions[i]);
        }
        vicii_draw_sprites_range(vicii.raster.line_ptr, mask, x, end);
        // Emptied so that the changes are not applied a second time on a later line.
        raster_changes_remove_all(list);
    }

    void next_line()
    {
        // Register writes that come too late for the running line wait in this queue, and applying
        // it stands for the start of the next line.
        raster_changes_apply_all(&vicii.raster.changes.next_line);
        raster_changes_remove_all(&vicii.raster.changes.next_line);
    }

    // The pixels from..to as a string: '.' untouched, else the hex colour.
    std::string pixels(int from, int to) const
    {
        std::string out;
        for (int x = from; x <= to; x++) {
            uint8_t v = vicii.raster.line_ptr[x];
            out += v == UNTOUCHED ? '.' : "0123456789abcdef"[v & 15];
        }
        return out;
    }

    uint32_t fetch_alarm_clk() const
    {
        const Alarm *alarm = vicii.raster_fetch_alarm;
        // The clock is read from the context's pending table, which shows that the alarm was
        // really set and not just vicii.fetch_clk.
        return alarm->pending_index < 0 ? VICII_NO_CLK : context->pending[alarm->pending_index].clk;
    }

    std::unique_ptr<ViciiState> saved;
    uint32_t saved_clk = 0;
    InterruptStatus *saved_status = nullptr;
    VideoGeometry geometry{};
    RasterSpriteStatus *status = nullptr;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> claims;
    std::vector<uint8_t> line;
    AlarmContext *context = nullptr;
    // No foreground pixels anywhere, for tests that are not about priority or collisions with the
    // graphics.
    uint8_t zero_mask[RASTER_MASK_SIZE] = {};
};

} // namespace

// --- fetch groups

TEST_F(ViciiSprites, FetchTableGroupsNearbySprites)
{
    // A group is offset, cycles, first and last sprite. In these rows the offset is 2 * first and
    // the length 3 + 2 * (last - first + 1): $05 spans sprites 0 to 2 and takes 3 + 6 = 9 cycles.
    // A gap of one sprite is bridged, while two idle sprites split the fetch, as in $09.
    struct Case {
        int mask;
        std::vector<ViciiSpriteFetchGroup> groups;
    } cases[] = {
        {0x01, {{0, 5, 0, 0}}},
        {0x02, {{2, 5, 1, 1}}},
        {0x05, {{0, 9, 0, 2}}},
        {0x09, {{0, 5, 0, 0}, {6, 5, 3, 3}}},
        {0xff, {{0, 19, 0, 7}}},
        {0x80, {{14, 5, 7, 7}}},
        {0x49, {{0, 5, 0, 0}, {6, 5, 3, 3}, {12, 5, 6, 6}}},
        {0x00, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        const ViciiSpriteFetchGroup *row = vicii_sprite_fetch_groups(static_cast<uint8_t>(c.mask));
        size_t g = 0;
        for (; g < c.groups.size(); g++) {
            EXPECT_EQ(row[g].offset, c.groups[g].offset) << "group " << g;
            EXPECT_EQ(row[g].cycles, c.groups[g].cycles) << "group " << g;
            EXPECT_EQ(row[g].first, c.groups[g].first) << "group " << g;
            EXPECT_EQ(row[g].last, c.groups[g].last) << "group " << g;
        }
        // The row ends with offset -1 right after its last group; for mask 0 that mark is the
        // first entry.
        EXPECT_EQ(row[g].offset, -1) << "end mark";
    }
}

TEST_F(ViciiSprites, SpriteCheckAndGroupFetchStealTheGroupCycles)
{
    // The stolen cycles are the sum over the groups, so $09 costs 5 + 5 = 10 although it has no
    // more sprites than $05 with its 9.
    struct {
        int enabled;
        int first_offset;
        int stolen;
    } cases[] = {{0x80, 14, 5}, {0x05, 0, 9}, {0xff, 0, 19}, {0x09, 0, 10}};
    const uint32_t line_start = 100 * 63;
    for (auto c : cases) {
        SCOPED_TRACE(c.enabled);
        vicii.raster.current_line = 100;
        status->visible_msk = static_cast<uint8_t>(c.enabled);
        status->dma_msk = 0;
        status->new_dma_msk = 0;
        for (int n = 0; n < 8; n++) {
            // The DMA flag left by the previous case would keep the sprite from starting again, so
            // every sprite is reset and its Y set to the current line.
            sprite(n) = RasterSprite{};
            sprite(n).y = 100;
        }
        vicii.fetch_state = VICII_CHECK_SPRITE_DMA;
        vicii.fetch_clk = line_start + 54;
        maincpu_clk = line_start + 54;
        vicii_sprites_check();
        ASSERT_EQ(vicii.fetch_state, VICII_FETCH_SPRITE);
        EXPECT_EQ(vicii.sprite_fetch_clk, line_start + 54);
        // The first group may lie beyond the line end: for $80 it is due at 54 + 14 = 68, which is
        // cycle 5 of the next line.
        EXPECT_EQ(vicii.fetch_clk, line_start + 54 + static_cast<uint32_t>(c.first_offset));
        EXPECT_EQ(status->new_dma_msk, c.enabled);

        // run the groups as their alarms come, counting what they steal
        uint32_t stolen = 0;
        int guard = 0;
        // The guard makes a fetch state that does not advance fail the test instead of hanging it.
        while (vicii.fetch_state == VICII_FETCH_SPRITE && guard++ < 8) {
            // Idle time between groups is skipped and not counted. For $09 the first group runs
            // from 54 to 59 and the second starts at 60.
            if (maincpu_clk < vicii.fetch_clk) {
                maincpu_clk = vicii.fetch_clk;
            }
            uint32_t clk = maincpu_clk;
            ViciiSpriteFetchResult r = vicii_fetch_sprite_group(0, 0);
            EXPECT_EQ(r.go_on, 0) << "an alarm on time stops the loop";
            EXPECT_EQ(static_cast<uint32_t>(r.window_move), maincpu_clk - clk);
            stolen += maincpu_clk - clk;
        }
        EXPECT_EQ(static_cast<int>(stolen), c.stolen);
        EXPECT_EQ(vicii.fetch_state, VICII_FETCH_MATRIX) << "line 100 lies in the DMA lines";
        // Cycle 11 of the next line, 74 cycles after this line's start. Even the longest fetch,
        // all eight sprites, ends before it at 54 + 19 = 73.
        EXPECT_EQ(vicii.fetch_clk, line_start + 63 + 11);
        EXPECT_EQ(fetch_alarm_clk(), vicii.fetch_clk);
    }
}

TEST_F(ViciiSprites, GroupFetchReadsPointerAndThreeBytes)
{
    // pointer $21 of sprite 2 in the matrix at $0400 of bank $4000
    vicii.vbank_phi1 = vicii.vbank_phi2 = 0x4000;
    vicii.screen_ptr_phi1 = ram.data() + 0x4400;
    // Sprite pointers are the last eight bytes of the 1 KB matrix, at $3F8 plus the sprite number.
    // Pointer $21 selects the block at $4000 + $21 * 64 = $4840.
    ram[0x4400 + 0x3f8 + 2] = 0x21;
    for (int i = 0; i < 64; i++) {
        ram[0x4000 + 0x21 * 64 + i] = static_cast<uint8_t>(0x80 + i);
    }
    // The counter wraps inside the 64-byte block: from 62 the bytes come from 62, 63 and 0, so the
    // third is $80 again and not the first byte of the following block.
    struct {
        int memptr;
        uint8_t bytes[3];
    } cases[] = {{0, {0x80, 0x81, 0x82}}, {30, {0x9e, 0x9f, 0xa0}}, {62, {0xbe, 0xbf, 0x80}}};
    for (auto c : cases) {
        SCOPED_TRACE(c.memptr);
        sprite(2).memptr = c.memptr;
        vicii.sprite_fetch_msk = 0x04;
        vicii.sprite_fetch_idx = 0;
        vicii.sprite_fetch_clk = 54;
        // Sprite 2 alone is fetched four cycles after the start of the sprite fetch: 54 + 2 * 2 =
        // 58.
        vicii.fetch_clk = 58;
        maincpu_clk = 58;
        vicii.raster.current_line = 0;
        vicii_fetch_sprite_group(0, 0);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&status->new_sprite_data[2]);
        EXPECT_EQ(bytes[0], c.bytes[0]);
        EXPECT_EQ(bytes[1], c.bytes[1]);
        EXPECT_EQ(bytes[2], c.bytes[2]);
        EXPECT_EQ(vicii.fetch_state, VICII_CHECK_SPRITE_DMA) << "line 0: the next sprite check";
        EXPECT_EQ(vicii.fetch_clk, 54u + 63u);
    }
}

TEST_F(ViciiSprites, GroupFetchSparesTheCpuWriteCycles)
{
    vicii.sprite_fetch_msk = 0x01;
    vicii.sprite_fetch_idx = 0;
    vicii.sprite_fetch_clk = 100 * 63 + 54;
    vicii.fetch_clk = vicii.sprite_fetch_clk;
    vicii.raster.current_line = 100;
    // The group is handled two cycles after its clock, and two cycles are passed in as writes. Of
    // the five cycles three remain to be stolen, so the clock ends at + 5, where a group handled
    // on time ends too.
    maincpu_clk = vicii.fetch_clk + 2;
    ViciiSpriteFetchResult r = vicii_fetch_sprite_group(2, 2);
    EXPECT_EQ(maincpu_clk, vicii.sprite_fetch_clk + 2 + 3) << "5 - 2 cycles stolen";
    EXPECT_EQ(r.window_move, 0);
}

// --- DMA and the data counter

TEST_F(ViciiSprites, DmaRunsTwentyOneLinesOrFortyTwoExpanded)
{
    struct {
        int y_expanded;
        int lines;
    } cases[] = {{0, 21}, {1, 42}};
    for (auto c : cases) {
        SCOPED_TRACE(c.y_expanded);
        sprite(3) = RasterSprite{};
        sprite(3).y = 60;
        sprite(3).y_expanded = c.y_expanded;
        status->visible_msk = 0x08;
        status->dma_msk = 0;
        int shown = 0;
        // The range starts one line before the sprite and runs well past the 42 lines of an
        // expanded one, so both a late start and a late end would change the count.
        for (unsigned int l = 59; l < 160; l++) {
            vicii.raster.current_line = l;
            vicii_check_sprite_dma();
            if (status->new_dma_msk & 0x08) {
                shown++;
                if (l == 60) {
                    EXPECT_EQ(sprite(3).memptr, 0);
                }
            }
            // The mask found on one line becomes the current one on the next; the test hands it
            // over here between two checks.
            status->dma_msk = status->new_dma_msk;
        }
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(sprite(3).dma_flag, 0);
    }
}

// The check of a line, sprite by sprite as the chip steps its counters:
// what vicii_check_sprite_dma must leave, also where it sees at once that
// nothing changes.
void check_sprite_dma_one_by_one(RasterSpriteStatus *status, unsigned int current_line)
{
    if (status->visible_msk == 0 && status->dma_msk == 0) {
        return; // no sprite on and none in DMA: no check
    }
    uint8_t mask = status->dma_msk;
    int line = static_cast<int>(current_line & 0xff);
    // An expanded sprite starts with its flip-flop at 0 and a step of 0. The next check then adds
    // nothing, turns the flip-flop and sets the step to 3, so each row is shown on two lines.
    auto start = [&mask](RasterSprite *sprite, uint8_t bit) {
        mask = static_cast<uint8_t>(mask | bit);
        sprite->dma_flag = 1;
        sprite->memptr = 0;
        sprite->exp_flag = sprite->y_expanded ? 0 : 1;
        sprite->memptr_inc = sprite->exp_flag ? 3 : 0;
    };
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        RasterSprite *sprite = &status->sprites[n];
        uint8_t bit = static_cast<uint8_t>(1 << n);
        bool starts = (status->visible_msk & bit) && sprite->y == line;
        // A Y match while the sprite is already in DMA does not restart it; that takes the counter
        // reaching its end on the same line.
        if (starts && !sprite->dma_flag) {
            start(sprite, bit);
        } else if (sprite->dma_flag) {
            // The step added here was decided on the line before. The flip-flop turns afterwards
            // and picks the step for the line to come, so swapping the two would shift the rows of
            // expanded sprites by a line.
            sprite->memptr = (sprite->memptr + sprite->memptr_inc) & 63;
            if (sprite->y_expanded) {
                sprite->exp_flag = !sprite->exp_flag;
            }
            sprite->memptr_inc = sprite->exp_flag ? 3 : 0;
            // The end is handled before a possible restart. A sprite whose last row is over on a
            // line that matches its Y first loses its bit and then gets it back with the counter
            // at 0.
            if (sprite->memptr == 63) {
                sprite->dma_flag = 0;
                mask = static_cast<uint8_t>(mask & ~bit);
                if (starts) {
                    start(sprite, bit);
                }
            }
        }
    }
    status->new_dma_msk = mask;
}

TEST_F(ViciiSprites, DmaCheckOfAQuietLineChangesNothing)
{
    // A fixed seed repeats the same 20000 rounds on every run, so a round number in a failure
    // message can be looked at again.
    std::mt19937 random(1234);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
    int quiet = 0;
    int busy = 0;
    for (int round = 0; round < 20000; round++) {
        unsigned int current_line = static_cast<unsigned int>(pick(312));
        status->visible_msk = static_cast<uint8_t>(pick(4) == 0 ? 0 : pick(256));
        // The mask is drawn independently of the sprites' own DMA flags, so the check is also
        // compared on states where the two disagree.
        status->dma_msk = static_cast<uint8_t>(pick(2) == 0 ? 0 : pick(256));
        status->new_dma_msk = static_cast<uint8_t>(pick(256));
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            RasterSprite &s = sprite(n);
            s = RasterSprite{};
            // near the line or far from it, in DMA now and then
            s.y = pick(3) == 0 ? static_cast<int>(current_line & 0xff) : pick(256);
            s.dma_flag = pick(6) == 0 ? 1 : 0;
            s.y_expanded = pick(2);
            s.exp_flag = pick(2);
            s.memptr = pick(64);
            s.memptr_inc = pick(2) ? 3 : 0;
        }
        // Copying the status copies the pointer to its sprites, not the sprites. The expected copy
        // is pointed at its own vector; without that the reference would step the real sprites
        // before the chip's check saw them.
        RasterSpriteStatus expected_status = *status;
        std::vector<RasterSprite> expected(status->sprites, status->sprites + VICII_NUM_SPRITES);
        expected_status.sprites = expected.data();
        check_sprite_dma_one_by_one(&expected_status, current_line);
        // Sorted into quiet and busy before the real check runs, while the live status still holds
        // the input.
        bool changes = expected_status.new_dma_msk != status->dma_msk;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            changes = changes || memcmp(&expected[static_cast<size_t>(n)], &sprite(n), sizeof(RasterSprite)) != 0;
        }
        (changes ? busy : quiet)++;

        vicii.raster.current_line = current_line;
        vicii_check_sprite_dma();
        ASSERT_EQ(status->new_dma_msk, expected_status.new_dma_msk) << "round " << round;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            const RasterSprite &a = sprite(n);
            const RasterSprite &b = expected[static_cast<size_t>(n)];
            ASSERT_TRUE(a.dma_flag == b.dma_flag && a.memptr == b.memptr && a.memptr_inc == b.memptr_inc
                        && a.exp_flag == b.exp_flag && a.y == b.y && a.y_expanded == b.y_expanded)
                << "round " << round << ", sprite " << n;
        }
    }
    // Both kinds must turn up often; otherwise the shortcut for quiet lines or the full check
    // would have gone almost untested.
    EXPECT_GT(quiet, 1000) << "lines where nothing changes";
    EXPECT_GT(busy, 1000);
}

TEST_F(ViciiSprites, YExpansionOffInCycle15CrunchesTheCounter)
{
    struct {
        int cycle;
        int memptr;
        int memptr_inc; // before the write
        int next_memptr;
    } cases[] = {
        {15, 5, 0, 5},   // adds 0
        {15, 6, 0, 5},   // adds -1
        {15, 13, 0, 21}, // adds 8
        {14, 6, 0, 9},   // before the crunch cycle: the normal step of 3
        {16, 6, 0, 6},   // after it: the step already decided (0)
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.cycle) + "/" + std::to_string(c.memptr));
        sprite(0) = RasterSprite{};
        sprite(0).dma_flag = 1;
        sprite(0).y = 200;
        sprite(0).y_expanded = 1;
        sprite(0).exp_flag = 0;
        sprite(0).memptr = c.memptr;
        sprite(0).memptr_inc = c.memptr_inc;
        // The register holds the expansion bit before the store of 0, so the write is a real
        // change from on to off.
        vicii.regs[0x17] = 0x01;
        status->visible_msk = 0x01;
        status->dma_msk = 0x01;
        vicii_store_d017(0x00, c.cycle);
        EXPECT_EQ(sprite(0).y_expanded, 0);
        EXPECT_EQ(sprite(0).exp_flag, 1);
        EXPECT_EQ(vicii.regs[0x17], 0x00);
        vicii.raster.current_line = 100;
        vicii_check_sprite_dma();
        EXPECT_EQ(sprite(0).memptr, c.next_memptr);
    }
    // Near the end of the block the step is strongly negative and sends the counter back: 61 - 40
    // = 21 and 62 - 41 = 21. The sprite then misses 63 at the usual place and its DMA goes on
    // longer.
    EXPECT_EQ(vicii_sprite_crunch_step(61), -40);
    EXPECT_EQ(vicii_sprite_crunch_step(62), -41);
}

// --- register effects

TEST_F(ViciiSprites, SpriteXMapsToRasterPixels)
{
    // The raster x is value + 8, and from line width - 104 on the line width is subtracted. On 504
    // pixels 391 gives 399, while 392 gives 400 - 504 = -104. On 520 pixels 400 stays at 408, but
    // 410 gives 418 - 520 = -102. A value beyond the line, such as 505 on 504 pixels, maps to the
    // line width itself, which is past the last pixel.
    struct {
        int line_width;
        int value;
        int x;
    } cases[] = {
        {504, 24, 32},   // first pixel of the display window
        {504, 0, 8},
        {504, 391, 399}, // the last pixel before the wrap
        {504, 392, -104},
        {504, 400, -96},
        {504, 503, 7},
        {504, 505, 504}, // never drawn
        {520, 400, 408}, // NTSC lines are longer
        {520, 410, -102},
        {512, 410, -94},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.line_width) + "/" + std::to_string(c.value));
        vicii.line_width = c.line_width;
        sprite(1).x = 8;
        // A write position far to the left of the line means that nothing has been drawn yet, so
        // the new x applies at once.
        vicii_set_sprite_x(1, c.value, -65535);
        EXPECT_EQ(sprite(1).x, c.x);
        next_line();
        EXPECT_EQ(sprite(1).x, c.x);
    }
}

TEST_F(ViciiSprites, XWriteDuringTheLineTakesEffectWhereItCan)
{
    // The register value 250 is pixel 258. In the second case 58 is already behind the write at
    // pixel 100, so the sprite is parked at 504 and misses this line. The last case shows that a
    // write at position 92 already counts as too late for a sprite at 100.
    struct {
        const char *what;
        int old_x;
        int value;
        int position; // raster x of the write
        int x_now;
    } cases[] = {
        {"not started, new position still ahead", 200, 250, 100, 258},
        {"not started, new position already passed", 200, 50, 100, PAL_LINE},
        {"half drawn: unchanged on this line", 100, 250, 102, 100},
        {"written at its first pixel", 100, 250, 92, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sprite(4).x = c.old_x;
        vicii_set_sprite_x(4, c.value, c.position);
        EXPECT_EQ(sprite(4).x, c.x_now);
        next_line();
        // Whatever happened on the running line, the queued change puts the sprite at the written
        // position for the next one.
        EXPECT_EQ(sprite(4).x, c.value + 8) << "next line";
    }
}

TEST_F(ViciiSprites, EnableInCycle55RepeatsTheSpriteCheck)
{
    const uint32_t line_start = 100 * 63;
    vicii.raster.current_line = 100;
    status->visible_msk = 0x01;
    status->dma_msk = 0x01;
    vicii.fetch_state = VICII_FETCH_MATRIX;
    // The matrix fetch of the next line, which the repeated check has to replace with an earlier
    // event.
    vicii.fetch_clk = line_start + 63 + 11;
    maincpu_clk = line_start + 55;
    // Sprite 1 is new here. The regular check of cycle 54 has already passed without it, so the
    // check runs again in cycle 55 and the sprite can still start on this line.
    vicii_sprites_store_d015(0x03, 55);
    EXPECT_EQ(vicii.fetch_state, VICII_CHECK_SPRITE_DMA);
    EXPECT_EQ(vicii.fetch_clk, line_start + 55);
    EXPECT_EQ(fetch_alarm_clk(), line_start + 55);
    EXPECT_EQ(status->visible_msk, 0x03);
    EXPECT_EQ(vicii.regs[0x15], 0x03);

    // turning a sprite off in that cycle changes nothing of the schedule
    vicii.fetch_state = VICII_FETCH_MATRIX;
    vicii.fetch_clk = line_start + 63 + 11;
    vicii_sprites_store_d015(0x01, 55);
    EXPECT_EQ(vicii.fetch_state, VICII_FETCH_MATRIX);
    EXPECT_EQ(vicii.fetch_clk, line_start + 63 + 11);
}

TEST_F(ViciiSprites, FirstSpriteBringsTheCheckBack)
{
    struct {
        const char *what;
        unsigned int line;
        int cycle;
        int fetch_state;
        uint32_t fetch_clk; // relative to the line start
        int moved;
        uint32_t new_clk;
    } cases[] = {
        {"before the check in a DMA line", 100, 30, 0, 63 + 11, 1, 54},
        {"before cycle 11: the matrix fetch sees it", 100, 5, 0, 11, 0, 11},
        {"outside the DMA lines, after the check", 10, 60, 0, 38 * 63 + 11, 1, 63 + 54},
        {"outside the DMA lines, before the check", 300, 20, 0, 60 * 63 + 11, 1, 54},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t line_start = c.line * 63;
        vicii.raster.current_line = c.line;
        status->visible_msk = 0;
        status->dma_msk = 0;
        vicii.fetch_state = c.fetch_state;
        vicii.fetch_clk = line_start + c.fetch_clk;
        maincpu_clk = line_start + static_cast<uint32_t>(c.cycle);
        vicii_sprites_store_d015(0x01, c.cycle);
        EXPECT_EQ(vicii.fetch_state, c.moved ? VICII_CHECK_SPRITE_DMA : c.fetch_state);
        EXPECT_EQ(vicii.fetch_clk, line_start + c.new_clk);
    }
}

TEST_F(ViciiSprites, YWriteOfTheCurrentLineInCycle55RepeatsTheCheck)
{
    const uint32_t line_start = 100 * 63;
    vicii.raster.current_line = 100;
    // Both conditions are needed: the write falls in cycle 55 and the value equals the current
    // line. The other two cases miss one each and leave the matrix fetch where it was.
    struct {
        int cycle;
        int value;
        int repeated;
    } cases[] = {{55, 100, 1}, {54, 100, 0}, {55, 101, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.cycle) + "/" + std::to_string(c.value));
        vicii.regs[0x05] = 0;
        sprite(2).y = 0;
        vicii.fetch_state = VICII_FETCH_MATRIX;
        vicii.fetch_clk = line_start + 63 + 11;
        maincpu_clk = line_start + static_cast<uint32_t>(c.cycle);
        vicii_sprites_store_sprite_y(2, c.value, c.cycle);
        EXPECT_EQ(sprite(2).y, c.value);
        EXPECT_EQ(vicii.regs[0x05], c.value);
        EXPECT_EQ(vicii.fetch_clk, c.repeated ? line_start + 55 : line_start + 63 + 11);
    }
}

// --- drawing

TEST_F(ViciiSprites, SpritePositionsOnTheLine)
{
    // A single set bit marks the leftmost pixel: 24 + 8 = 32, and 400 + 8 - 504 = -96. For X = 505
    // the whole line from -104 to 399 is searched, because the pixel must not turn up anywhere.
    struct {
        const char *what;
        int value;
        int from, to;
        const char *expected;
    } cases[] = {
        {"X = 24 starts at the first window pixel", 24, 30, 34, "..1.."},
        {"X = 400 is drawn at -96", 400, -98, -94, "..1.."},
        {"X = 505 is never drawn", 505, -104, 399, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line.assign(PAL_LINE, UNTOUCHED);
        claims.assign(PAL_LINE, 0);
        vicii_set_sprite_x(0, c.value, -65535);
        // Passing the sprite's own x back in keeps the position that vicii_set_sprite_x() has just
        // worked out.
        show(0, sprite(0).x, 1, 0x80, 0, 0);
        vicii_draw_sprites(vicii.raster.line_ptr, zero_mask);
        if (c.expected != nullptr) {
            EXPECT_EQ(pixels(c.from, c.to), c.expected);
        } else {
            EXPECT_EQ(pixels(c.from, c.to), std::string(static_cast<size_t>(c.to - c.from + 1), '.'));
        }
    }
}

TEST_F(ViciiSprites, SpritePastTheLineEndContinuesAtItsStart)
{
    // x 390: pixels 390-399 use the data already fetched for the next line
    // (empty here), the rest wraps to -114.. and shows the current data
    status->new_dma_msk = 0x01;
    show(0, 390, 7, 0xff, 0xff, 0xff);
    // Empty data for the next line makes the two parts distinguishable: a draw that took the
    // current data for both would paint pixels 390 to 399.
    set_data(status->new_sprite_data, 0, 0, 0, 0);
    vicii_draw_sprites(vicii.raster.line_ptr, zero_mask);
    EXPECT_EQ(pixels(388, 399), "............");
    // Ten of the 24 pixels lie before the line end, so 14 are left, from -104 to -91.
    EXPECT_EQ(pixels(-104, -89), "77777777777777..");
}

TEST_F(ViciiSprites, SpriteCutAtItsOwnFetch)
{
    // For sprite 0 the cut lies at pixel 363, so k = 363 - x pixels are drawn normally and a tail
    // of seven follows: at x = 360 that is 3 + 7, at x = 357 it is 6 + 7. Each higher sprite
    // number moves the cut 16 pixels to the right. What the tail shows depends on the pixel or
    // pair being shifted out at the cut.
    struct {
        const char *what;
        int n;
        int x_offset; // x = 16n + offset
        int multicolor;
        int x_expanded;
        uint8_t b0;
        const char *expected; // from x on, 16 pixels
    } cases[] = {
        {"hires, 3 pixels and 7 of the third's colour", 0, 360, 0, 0, 0xa0, "1.11111111......"},
        {"hires, third pixel clear: no tail", 0, 360, 0, 0, 0xc0, "11.............."},
        {"hires sprite 1", 1, 360, 0, 0, 0xa0, "1.11111111......"},
        {"hires at 16n + 363: nothing", 0, 363, 0, 0, 0xff, "................"},
        {"multicolour, odd cut: colour 2 after a gap", 0, 360, 1, 0, 0x70, "553.111111......"},
        {"multicolour, even cut: the pair's colour", 0, 359, 1, 0, 0x70, "55333333333....."},
        {"expanded hires, 5 pixels", 0, 358, 0, 1, 0xa0, "11..11111111...."},
        {"expanded multicolour, k mod 4 = 2", 0, 357, 1, 1, 0x70, "555533..33333..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line.assign(PAL_LINE, UNTOUCHED);
        claims.assign(PAL_LINE, 0);
        for (int n = 0; n < 8; n++) {
            sprite(n) = RasterSprite{};
            // Parked past the line end, so that a sprite left over from the previous case cannot
            // draw.
            sprite(n).x = PAL_LINE;
        }
        status->dma_msk = 0;
        status->new_dma_msk = 0;
        status->mc_sprite_color_1 = 5;
        status->mc_sprite_color_2 = 3;
        int x = 16 * c.n + c.x_offset;
        show(c.n, x, 1, c.b0, 0, 0);
        status->new_dma_msk = static_cast<uint8_t>(1 << c.n);
        // The data for this line and the next are the same, so the expected strings do not depend
        // on which of the two is drawn.
        set_data(status->new_sprite_data, c.n, c.b0, 0, 0);
        sprite(c.n).multicolor = c.multicolor;
        sprite(c.n).x_expanded = c.x_expanded;
        vicii_draw_sprites(vicii.raster.line_ptr, zero_mask);
        int last = x + 15 < 399 ? x + 15 : 399;
        std::string expected(c.expected);
        EXPECT_EQ(pixels(x, last), expected.substr(0, static_cast<size_t>(last - x + 1)));
    }
}

TEST_F(ViciiSprites, MulticolourAndExpandedPixels)
{
    // $A5 is 1010 0101, one bit per pixel or two when expanded. $9C is read in pairs: 10 is the
    // sprite's own colour 1, 01 the first shared colour 5, 11 the second one, 10, and 00 is
    // transparent.
    struct {
        const char *what;
        int multicolor;
        int x_expanded;
        uint8_t b0;
        const char *expected; // 16 pixels from x
    } cases[] = {
        {"hires", 0, 0, 0xa5, "1.1..1.1........"},
        {"expanded hires", 0, 1, 0xa5, "11..11....11..11"},
        {"multicolour pairs 10 01 11 00", 1, 0, 0x9c, "1155aa.........."},
        {"expanded multicolour", 1, 1, 0x9c, "11115555aaaa...."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line.assign(PAL_LINE, UNTOUCHED);
        claims.assign(PAL_LINE, 0);
        status->mc_sprite_color_1 = 5;
        status->mc_sprite_color_2 = 10;
        show(0, 100, 1, c.b0, 0, 0);
        sprite(0).multicolor = c.multicolor;
        sprite(0).x_expanded = c.x_expanded;
        vicii_draw_sprites(vicii.raster.line_ptr, zero_mask);
        EXPECT_EQ(pixels(100, 115), c.expected);
    }
}

TEST_F(ViciiSprites, PriorityAndCollisions)
{
    // foreground pixels at 104-107 (graphics column 9, xsmooth 0)
    uint8_t mask[RASTER_MASK_SIZE] = {};
    int column = (104 - GFX_X) / 8;
    // Byte 25 of the mask belongs to graphics column 0 and the highest bit is the leftmost pixel,
    // so $F0 in column 9 covers 32 + 9 * 8 = 104 to 107.
    mask[25 + column] = 0xf0;
    line.assign(PAL_LINE, UNTOUCHED);
    for (int x = 104; x < 108; x++) {
        vicii.raster.line_ptr[x] = 9; // the graphics
    }
    show(0, 100, 1, 0xff, 0, 0); // 100-107
    sprite(0).in_background = 1;
    show(1, 100, 2, 0xff, 0xff, 0); // 100-115
    vicii_draw_sprites(vicii.raster.line_ptr, mask);
    // sprite 0 is hidden by the graphics and still hides sprite 1 there
    EXPECT_EQ(pixels(98, 117), "..1111999922222222..");
    // Collisions do not depend on what is visible: sprite 0 is behind the graphics and sprite 1
    // behind sprite 0, yet both bits are set in both masks.
    EXPECT_EQ(status->sprite_sprite_collisions, 0x03);
    EXPECT_EQ(status->sprite_background_collisions, 0x03);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x03);

    // apart, and away from the graphics: no collision
    line.assign(PAL_LINE, UNTOUCHED);
    claims.assign(PAL_LINE, 0);
    // This clears the collisions of the line. The chip's own registers collect over many lines and
    // are cleared by hand below.
    vicii_sprites_reset_line();
    vicii.sprite_sprite_collisions = 0;
    vicii.sprite_background_collisions = 0;
    sprite(1).x = 200;
    sprite(0).x = 150;
    vicii_draw_sprites(vicii.raster.line_ptr, mask);
    EXPECT_EQ(status->sprite_sprite_collisions, 0);
    EXPECT_EQ(status->sprite_background_collisions, 0);
}

TEST_F(ViciiSprites, ForegroundMaskFollowsXScroll)
{
    uint8_t mask[RASTER_MASK_SIZE] = {};
    mask[25] = 0x80; // the first graphics pixel: 32 + xsmooth
    // The foreground moves right with the scroll value: with 3 the first pixel is at 35, so a
    // sprite pixel at 35 hits it and one at 32 no longer does.
    struct {
        int xsmooth;
        int sprite_x;
        int hit;
    } cases[] = {{0, 32, 1}, {3, 35, 1}, {3, 32, 0}, {7, 39, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.xsmooth) + "/" + std::to_string(c.sprite_x));
        claims.assign(PAL_LINE, 0);
        vicii_sprites_reset_line();
        vicii.raster.xsmooth = c.xsmooth;
        show(0, c.sprite_x, 1, 0x80, 0, 0);
        vicii_draw_sprites(vicii.raster.line_ptr, mask);
        EXPECT_EQ(status->sprite_background_collisions, c.hit);
    }
}

TEST_F(ViciiSprites, CachedCollisionsGoIntoTheRegisters)
{
    RasterCache entry{};
    entry.ss_collisions = 0x06;
    entry.sb_collisions = 0x10;
    vicii.sprite_sprite_collisions = 0x01;
    vicii_sprites_apply_cached_collisions(&entry);
    // The line's cached collisions are added to what the register already holds, $01 | $06 = $07;
    // an assignment would lose sprites that collided earlier.
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x07);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x10);
}

TEST_F(ViciiSprites, XExpansionDuringTheSpriteKeepsDrawnPixels)
{
    // When the sprite shrinks, its first ten pixels have used up five data pixels, 100 to 109
    // showing data 0 to 4. The other 19 follow at single width and end at pixel 128. When it
    // expands, ten data pixels are used and the other 14 take 28 pixels, 110 to 137.
    struct {
        const char *what;
        int expand; // 1: switched on, 0: switched off
        int cycle;
        const char *expected; // 40 pixels from 100
    } cases[] = {
        // 1010... data: the part after pixel 110 continues with data pixel 10
        {"expanded at pixel 110", 1, 26, "1.1.1.1.1.11..11..11..11..11..11..11...."},
        {"shrunk at pixel 110", 0, 26, "11..11..11.1.1.1.1.1.1.1.1.1............"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line.assign(PAL_LINE, UNTOUCHED);
        claims.assign(PAL_LINE, 0);
        vicii_sprites_reset_line();
        show(0, 100, 1, 0xaa, 0xaa, 0xaa);
        sprite(0).x_expanded = !c.expand;
        sprite(0).x_shift = 0;
        vicii.regs[0x1d] = c.expand ? 0 : 1;
        vicii_sprites_store_d01d(c.expand ? 1 : 0, c.cycle);
        EXPECT_EQ(vicii.regs[0x1d], c.expand);
        // The change is queued for a pixel inside the sprite, so the line has to be drawn in
        // spans; a single draw call would use one width for the whole sprite.
        draw_line(zero_mask);
        EXPECT_EQ(pixels(100, 139), c.expected);
        EXPECT_EQ(sprite(0).x_expanded, c.expand);
    }
}

// --- the whole chip

namespace {

// Runs the complete chip, with register writes at exact clocks. The tests here see the sprite code
// through stolen cycles, register reads and drawn pixels instead of calling it directly.
class ViciiSpriteChip : public vicii_test::ViciiChip {
protected:
    // Sprites of mask at Y y and X x (+ spacing per sprite), their data
    // block $C0 ($3000) full, enabled in line 5.
    void sprites_on(int mask, int y, int x, int spacing = 30)
    {
        for (int i = 0; i < 64; i++) {
            c128mem_ram[0x3000 + i] = 0xff;
        }
        uint32_t clk = clock_at(0, 2, 20);
        for (int n = 0; n < 8; n++) {
            c128mem_ram[0x07f8 + n] = 0xc0;
            store_at(clk++, static_cast<uint16_t>(2 * n + 1), static_cast<uint8_t>(y));
            store_at(clk++, static_cast<uint16_t>(2 * n), static_cast<uint8_t>((x + spacing * n) & 0xff));
            store_at(clk++, static_cast<uint16_t>(0x27 + n), static_cast<uint8_t>(n + 1));
        }
        int high = 0;
        // Collects the ninth X bits for $D010. With x = 100 and a spacing of 30, sprites 6 and 7
        // are at 280 and 310, so the value is $C0.
        for (int n = 0; n < 8; n++) {
            high |= ((x + spacing * n) >> 8 & 1) << n;
        }
        store_at(clk++, 0x10, static_cast<uint8_t>(high));
        store_at(clock_at(0, 5, 20), 0x15, static_cast<uint8_t>(mask));
    }
};

} // namespace

TEST_F(ViciiSpriteChip, SpriteDmaStealsTheCyclesOfItsGroups)
{
    struct {
        int mask;
        uint32_t per_line;
    } cases[] = {{0x80, 5}, {0x05, 9}, {0xff, 19}, {0x09, 10}, {0x00, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.mask);
        start();
        sprites_on(c.mask, 100, 40); // screen off: no bad lines
        // Frame 0 contains the setup, so the counting starts with frame 1, where the sprites are
        // on from the first line.
        spend_until(clock_at(1, 0, 0));
        EXPECT_EQ(spend_until(clock_at(2, 0, 0)), 21 * c.per_line) << "21 lines of DMA a frame";
        // Counting from cycle 30 to cycle 30 keeps one line's groups together, including those of
        // high sprites that run into the start of the next line.
        spend_until(clock_at(2, 110, 30));
        EXPECT_EQ(spend_until(clock_at(2, 111, 30)), c.per_line) << "one line";
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiSpriteChip, SpriteShowsFromTheLineAfterItsY)
{
    start();
    // the screen on with empty characters: sprites hide behind the border
    // of a blanked screen
    store_at(clock_at(0, 1, 20), 0x18, 0x18);
    store_at(clock_at(0, 1, 21), 0x11, 0x1b);
    store_at(clock_at(0, 1, 22), 0x20, 14);
    store_at(clock_at(0, 1, 23), 0x21, 6);
    sprites_on(0x01, 100, 24);
    spend_until(clock_at(1, 125, 0));
    EXPECT_EQ(pixel(100, 32), 6) << "line of the Y compare";
    EXPECT_EQ(pixel(101, 31), 14) << "the left border stays";
    // The first and the last of the 21 lines, 101 to 121. X = 24 covers pixels 32 to 55, so pixel
    // 56 is background again.
    for (unsigned int line : {101u, 121u}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(pixel(line, 32), 1) << "X = 24: the first window pixel";
        EXPECT_EQ(pixel(line, 55), 1);
        EXPECT_EQ(pixel(line, 56), 6);
    }
    EXPECT_EQ(pixel(122, 32), 6) << "21 lines";
}

TEST_F(ViciiSpriteChip, CollisionRegistersFollowTheirSettings)
{
    // A sprite is 24 pixels wide, so a spacing of 4 makes the two overlap, while the graphics
    // cases use one sprite over solid characters. With a setting off, neither the register read
    // nor the interrupt bit may show the collision, although the chip still computes it.
    struct {
        const char *setting;
        int on;
        int spacing; // X apart
        uint16_t reg;
        int value;
        int irq_bit; // of $D019
    } cases[] = {
        {"VICIICheckSbColl", 1, 30, 0x1f, 0x01, 0x02},
        {"VICIICheckSbColl", 0, 30, 0x1f, 0x00, 0x02},
        {"VICIICheckSsColl", 1, 4, 0x1e, 0x03, 0x04},
        {"VICIICheckSsColl", 0, 4, 0x1e, 0x00, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.on));
        ASSERT_EQ(resources_set_int(c.setting, c.on), 0);
        start();
        // characters of solid rows at $2000 under sprite 0, the screen on
        for (int i = 0; i < 0x800; i++) {
            c128mem_ram[0x2000 + i] = 0xff;
        }
        store_at(clock_at(0, 1, 20), 0x18, 0x18);
        store_at(clock_at(0, 1, 21), 0x11, 0x1b);
        sprites_on(c.reg == 0x1f ? 0x01 : 0x03, 100, 100, c.spacing);
        spend_until(clock_at(1, 0, 0));
        uint8_t computed = c.reg == 0x1f ? vicii.sprite_background_collisions : vicii.sprite_sprite_collisions;
        EXPECT_EQ(computed, c.reg == 0x1f ? 0x01 : 0x03) << "computed whatever the setting";
        EXPECT_EQ(vicii.irq_status & c.irq_bit, c.on ? c.irq_bit : 0);
        EXPECT_EQ(read_at(clock_at(1, 10, 5), c.reg), c.value);
        EXPECT_EQ(read_at(clock_at(1, 10, 6), c.reg), 0) << "the read cleared it";
        TearDown();
        SetUp();
    }
}

TEST_F(ViciiSpriteChip, LineCacheOnAndOffDrawTheSameRows)
{
    std::vector<uint8_t> rows[2];
    for (int cache = 0; cache < 2; cache++) {
        SCOPED_TRACE(cache);
        ASSERT_EQ(resources_set_int("VICIIVideoCache", cache), 0);
        start();
        ASSERT_EQ(vicii.raster.cache_enabled, cache);
        for (int i = 0; i < 0x800; i++) {
            // Glyphs that differ from row to row, so that a cached line reused in the wrong place
            // shows up in the comparison.
            c128mem_ram[0x2000 + i] = static_cast<uint8_t>(i * 7 + (i >> 3));
        }
        for (int i = 0; i < 1000; i++) {
            c128mem_ram[0x0400 + i] = static_cast<uint8_t>(i);
            c128mem_vicii_colorram[i] = static_cast<uint8_t>(i % 15 + 1);
        }
        store_at(clock_at(0, 1, 20), 0x18, 0x18);
        store_at(clock_at(0, 1, 21), 0x11, 0x1b);
        store_at(clock_at(0, 1, 22), 0x20, 14);
        store_at(clock_at(0, 1, 23), 0x21, 6);
        store_at(clock_at(0, 1, 24), 0x1c, 0x02); // sprite 1 multicolour
        store_at(clock_at(0, 1, 25), 0x1d, 0x02); // and expanded
        store_at(clock_at(0, 1, 26), 0x1b, 0x01); // sprite 0 behind the graphics
        store_at(clock_at(0, 1, 27), 0x25, 3);
        store_at(clock_at(0, 1, 28), 0x26, 4);
        sprites_on(0x03, 90, 60);
        // Two whole frames pass first, so with the cache on its entries are filled before anything
        // changes.
        spend_until(clock_at(2, 0, 0));
        // a frame with changes: a character, a colour, a sprite moved
        c128mem_ram[0x0400 + 45] = 0x41;
        c128mem_vicii_colorram[300] = 2;
        store_at(clock_at(2, 2, 20), 0x00, 80);
        spend_until(clock_at(3, 0, 0));
        const VideoDrawBuffer *db = vicii.raster.canvas->draw_buffer;
        // Copied out before TearDown(), since the two runs use separate chips and are compared at
        // the end.
        rows[cache].assign(db->buffer, db->buffer + static_cast<size_t>(db->buffer_pitch) * db->buffer_height);
        TearDown();
        SetUp();
    }
    ASSERT_EQ(rows[0].size(), rows[1].size());
    // The buffer is 312 lines high, so the size divided by that gives the bytes per line.
    size_t pitch = rows[0].size() / 312;
    for (size_t line = 16; line <= 287; line++) {
        SCOPED_TRACE(line);
        ASSERT_EQ(0, memcmp(&rows[0][line * pitch], &rows[1][line * pitch], pitch)) << "line " << line;
    }
}

TEST_F(ViciiSpriteChip, XWrittenWhileTheSpriteIsDrawnMovesItOnTheNextLine)
{
    start();
    store_at(clock_at(0, 1, 20), 0x18, 0x18);
    store_at(clock_at(0, 1, 21), 0x11, 0x1b);
    store_at(clock_at(0, 1, 23), 0x21, 6);
    sprites_on(0x01, 100, 92); // x 100
    // cycle 27 is pixel 112: the sprite has started
    store_at(clock_at(1, 105, 27), 0x00, 200);
    spend_until(clock_at(1, 108, 0));
    EXPECT_EQ(pixel(105, 100), 1);
    EXPECT_EQ(pixel(105, 208), 6);
    EXPECT_EQ(pixel(106, 100), 6);
    EXPECT_EQ(pixel(106, 208), 1);
}

// A line of a frame that is not shown is not drawn, yet its sprites collide
// with each other and the text as on a shown one; sprite 0 X-expanded in the
// middle of line 110, before it starts there, reaches sprite 1 on that line
// (only the draw follows the change, so that line is drawn in any frame).
TEST_F(ViciiSpriteChip, LinesOfASkippedFrameCollideAsShownOnes)
{
    // Sprite 0 starts at pixel 108. At a spacing of 30 sprite 1 starts at 138, six pixels beyond
    // the end of sprite 0 at 131; expanded, sprite 0 reaches 155 and overlaps it.
    struct {
        const char *name;
        int spacing;
        bool text; // every cell full, else empty
        bool expand;
        uint16_t reg;
        uint8_t want;
    } cases[] = {
        {"overlapping", 20, false, false, 0x1e, 0x03},
        {"apart", 30, false, false, 0x1e, 0x00},
        {"apart, expanded in cycle 15", 30, false, true, 0x1e, 0x03},
        {"on the text", 30, true, false, 0x1f, 0x03},
        {"on empty cells", 30, false, false, 0x1f, 0x00},
    };
    for (const auto &k : cases) {
        for (bool skipped : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (skipped ? ", skipped" : ", shown"));
            start();
            memset(c128mem_ram + 0x2000, k.text ? 0xff : 0x00, 8); // the glyph of screen code 0
            store_at(clock_at(0, 1, 20), 0x18, 0x18);
            store_at(clock_at(0, 1, 21), 0x11, 0x1b);
            sprites_on(0x03, 100, 100, k.spacing);
            spend_until(clock_at(1, 2, 0));
            raster_set_skip_frame(&vicii.raster, skipped ? 1 : 0);
            read_at(clock_at(1, 108, 10), k.reg);
            if (k.expand) {
                store_at(clock_at(1, 110, 15), 0x1d, 0x01);
            }
            EXPECT_EQ(read_at(clock_at(1, 111, 10), k.reg), k.want) << "line 110";
            EXPECT_EQ(vicii.raster.skip_frame, skipped ? 1 : 0);
            TearDown();
            SetUp();
        }
    }
}

// Sprites switched on, off, moved or X-expanded while a frame is not shown,
// and the lines of the next shown frame that the line cache last saw with
// other sprites: each collision read, $D019 and every shown picture are as
// when every frame is drawn.
TEST_F(ViciiSpriteChip, SkippedFramesMatchShownOnesWhileSpritesChange)
{
    // The steps of a frame have to be listed in rising clock order, because each one runs the chip
    // forward to its own time.
    struct Step {
        uint32_t frame, line, cycle;
        bool read; // else a store of value
        uint16_t reg;
        uint8_t value;
    };
    struct Case {
        const char *name;
        int mask; // $D015 from line 5 of frame 0
        int y;
        int spacing;
        std::vector<Step> steps;
        int x = 100;
    };
    // frame 0 starts the display state machine from power-up, frame 1 is the
    // first like every other: the line cache of the frames after it
    const Case cases[] = {
        {"switched on in the middle of a skipped frame", 0x00, 100, 20,
         {{2, 60, 20, false, 0x15, 0x03}, {2, 130, 10, true, 0x1e, 0}, {2, 131, 10, true, 0x1f, 0},
          {3, 130, 10, true, 0x1e, 0}, {3, 131, 10, true, 0x1f, 0}}},
        {"switched off in a skipped frame", 0x03, 100, 20,
         {{2, 60, 20, false, 0x15, 0x00}, {2, 130, 10, true, 0x1e, 0}, {3, 130, 10, true, 0x1e, 0}}},
        {"moved in a skipped frame", 0x03, 100, 20,
         {{2, 60, 20, false, 0x00, 150}, {2, 60, 21, false, 0x02, 20}, {2, 130, 10, true, 0x1e, 0},
          {3, 130, 10, true, 0x1e, 0}}},
        {"unchanged, read in and after skipped frames", 0x03, 100, 20,
         {{1, 130, 10, true, 0x1e, 0}, {1, 131, 10, true, 0x1f, 0}, {2, 90, 10, true, 0x1f, 0},
          {2, 90, 11, true, 0x1e, 0}, {2, 105, 10, true, 0x1f, 0}, {2, 110, 10, true, 0x1e, 0},
          {2, 130, 10, true, 0x1e, 0}, {2, 131, 10, true, 0x1f, 0}, {3, 130, 10, true, 0x1f, 0},
          {4, 130, 10, true, 0x1e, 0}, {4, 131, 10, true, 0x1f, 0}}},
        {"colliding on the first lines after a skipped frame", 0x03, 49, 20,
         {{2, 90, 10, true, 0x1e, 0}, {3, 20, 10, true, 0x1f, 0}, {3, 52, 10, true, 0x1e, 0},
          {3, 53, 10, true, 0x1f, 0},
          {3, 90, 10, true, 0x1e, 0}, {4, 52, 10, true, 0x1e, 0}, {4, 53, 10, true, 0x1f, 0}}},
        // the line of the Y compare shows the starting sprites from there on
        {"at the right border, where the next line's data shows", 0x07, 100, 6,
         {{1, 130, 10, true, 0x1e, 0}, {2, 90, 10, true, 0x1e, 0}, {2, 101, 10, true, 0x1e, 0},
          {2, 130, 10, true, 0x1e, 0}, {3, 90, 10, true, 0x1e, 0}, {3, 101, 10, true, 0x1e, 0},
          {3, 130, 10, true, 0x1e, 0}, {4, 130, 10, true, 0x1e, 0}},
         350},
        {"X-expanded in the middle of the sprite in a skipped frame", 0x03, 100, 30,
         {{2, 102, 10, true, 0x1e, 0}, {2, 105, 26, false, 0x1d, 0x01}, {2, 130, 10, true, 0x1e, 0},
          {3, 130, 10, true, 0x1e, 0}}},
    };
    // Room for frame 0 as a start, frame 1 to fill the cache, two frames that may be skipped and
    // at least one shown frame after them.
    constexpr uint32_t FRAMES = 5;
    struct Run {
        std::vector<int> seen; // each read and $D019 after it
        std::vector<std::vector<uint8_t>> pictures; // the draw buffer after each frame
    };
    auto run = [this](const Case &k, unsigned int skip_mask) {
        Run r;
        start();
        memset(c128mem_ram + 0x2000, 0xff, 8); // the glyph of screen code 0
        // Gaps between the full cells, so that collisions with the graphics depend on where a
        // sprite stands.
        for (int i = 0; i < 1000; i += 3) {
            c128mem_ram[0x0400 + i] = 1; // an empty glyph in every third cell
        }
        store_at(clock_at(0, 1, 20), 0x18, 0x18);
        store_at(clock_at(0, 1, 21), 0x11, 0x1b);
        store_at(clock_at(0, 1, 22), 0x1a, 0x06); // the collision interrupts on
        sprites_on(k.mask, k.y, k.x, k.spacing);
        for (uint32_t f = 0; f < FRAMES; f++) {
            spend_until(clock_at(f, 1, 0));
            // Set again in every frame: bit f of the mask stands for frame f, so $4 skips frame 2
            // and $C skips frames 2 and 3.
            raster_set_skip_frame(&vicii.raster, (skip_mask >> f) & 1);
            for (const Step &s : k.steps) {
                if (s.frame != f) {
                    continue;
                }
                if (s.read) {
                    r.seen.push_back(read_at(clock_at(s.frame, s.line, s.cycle), s.reg));
                    // Recorded after the read, so the list also shows whether the collision
                    // interrupts were raised at the same points in both runs.
                    r.seen.push_back(vicii.irq_status);
                } else {
                    store_at(clock_at(s.frame, s.line, s.cycle), s.reg, s.value);
                }
            }
            spend_until(clock_at(f + 1, 0, 1));
            const VideoDrawBuffer *db = vicii.raster.canvas->draw_buffer;
            r.pictures.emplace_back(db->buffer, db->buffer + static_cast<size_t>(db->buffer_pitch) * db->buffer_height);
        }
        // Collisions that no step has read are still in the registers at the end, so they are
        // compared as well.
        r.seen.push_back(vicii.sprite_sprite_collisions);
        r.seen.push_back(vicii.sprite_background_collisions);
        TearDown();
        SetUp();
        return r;
    };
    int undrawn = 0;
    for (const Case &k : cases) {
        const Run shown = run(k, 0);
        ASSERT_EQ(shown.pictures.size(), FRAMES);
        for (unsigned int skip_mask : {0x4u, 0xcu}) {
            SCOPED_TRACE(std::string(k.name) + ", frames skipped: " + std::to_string(skip_mask));
            const Run skipped = run(k, skip_mask);
            EXPECT_EQ(skipped.seen, shown.seen) << "collision registers and $D019";
            ASSERT_EQ(skipped.pictures.size(), FRAMES);
            for (uint32_t f = 0; f < FRAMES; f++) {
                if ((skip_mask >> f) & 1) {
                    // Counted and not required for each frame, because a skipped frame leaves the
                    // older picture in the buffer and that may happen to look the same.
                    undrawn += skipped.pictures[f] != shown.pictures[f];
                } else {
                    EXPECT_TRUE(skipped.pictures[f] == shown.pictures[f]) << "frame " << f;
                }
            }
        }
    }
    // Without this the comparison could pass simply because skipping had no effect.
    EXPECT_GT(undrawn, 0) << "the skipped frames are not drawn";
}

// A $D01D write while a sprite is drawn shifts it on that line alone.
TEST_F(ViciiSpriteChip, XExpansionShiftEndsWithItsLine)
{
    start();
    store_at(clock_at(0, 1, 20), 0x18, 0x18);
    store_at(clock_at(0, 1, 21), 0x11, 0x1b);
    store_at(clock_at(0, 1, 23), 0x21, 6);
    sprites_on(0x01, 100, 100); // pixels 108-131
    // cycle 26 is pixel 110: the sprite has started
    store_at(clock_at(1, 105, 26), 0x1d, 0x01);
    spend_until(clock_at(1, 110, 0));
    for (unsigned int line : {106u, 107u, 109u}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(pixel(line, 107), 6);
        EXPECT_EQ(pixel(line, 108), 1);
        EXPECT_EQ(pixel(line, 155), 1) << "48 pixels wide";
        EXPECT_EQ(pixel(line, 156), 6);
    }
}
