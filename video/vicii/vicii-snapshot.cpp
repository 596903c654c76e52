/*
 * The VIC-IIe's snapshot module "VIC-II", version 1.1: the registers and
 * the internal state that cannot be derived from them. Colour copies,
 * sprite attributes, the display window and the alarms are rebuilt from
 * the registers and the main clock when the module is read.
 *
 * Snapshots come from files and netplay peers, so the reader takes the
 * whole module into a local record first and checks every value that
 * becomes a pointer base, bank, index or counter. A module that fails is
 * refused with nothing applied, and the chip's alarms are scheduled again
 * so that the machine keeps running.
 *
 * --- layout
 * --- write
 * --- read: parse, check, apply
 * --- prepare
 */
#include <cstring>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/cia1.h"
#include "video/vdc.h"
#include "video/vicii/vicii-internal.h"
#include "video/vicii/vicii-sprites.h"

// --- layout

static const char SNAP_MODULE_NAME[] = "VIC-II";
// The reader refuses a higher major or minor number. Minor 1 appended the two phase-2 fields, and
// parse supplies them for minor 0. A further field belongs at the end with a new minor number, or
// older modules would be read out of step.
constexpr uint8_t SNAP_MAJOR = 1;
constexpr uint8_t SNAP_MINOR = 1;
constexpr int COLOR_RAM_BYTES = 1024;

// One module as plain values, in the order of the stream. The fields are read one at a time, so
// padding inside the struct does not matter. Nothing in it has been checked until check() has
// accepted it.
struct ViciiSnapshotData {
    uint8_t allow_bad_lines;
    uint8_t bad_line;
    uint8_t vblank;
    uint8_t cbuf[VICII_SCREEN_TEXTCOLS];
    uint8_t color_ram[COLOR_RAM_BYTES];
    uint8_t idle_state;
    uint8_t light_pen_triggered;
    uint8_t light_pen_x;
    uint8_t light_pen_y;
    uint8_t vbuf[VICII_SCREEN_TEXTCOLS];
    uint8_t new_dma_msk;
    // An offset into c128mem_ram, not a pointer, because a host address means nothing in another
    // run or on another machine.
    uint32_t ram_offset_phi1;
    uint8_t cycle;
    uint16_t line;
    uint8_t regs[0x40];
    uint8_t sprite_background_collisions;
    uint8_t dma_msk;
    uint8_t sprite_sprite_collisions;
    uint16_t vbank_phi1;
    uint16_t mem_counter;
    uint8_t mem_counter_inc;
    uint16_t memptr;
    uint8_t irq_status;
    uint8_t sprite[VICII_NUM_SPRITES][3]; // memptr, memptr_inc, exp_flag
    // Relative to the clock and unsigned: a fetch 3 cycles overdue is saved as 0xfffffffd, and
    // adding it to the clock wraps back to the right cycle.
    uint32_t fetch_delta;                 // fetch_clk - main clock
    uint8_t fetch_state;
    uint32_t ram_offset_phi2;
    uint16_t vbank_phi2;
};

// Each base other than the start of the second bank is saved as offset 0. valid_ram_offset accepts
// exactly these two results.
static uint32_t ram_offset_of(const uint8_t *base)
{
    return base == c128mem_ram + C128MEM_BANK_SIZE ? C128MEM_BANK_SIZE : 0;
}

// --- write

int vicii_snapshot_write(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // line ends and a folded matrix fetch that are due have run, as their
    // alarms would have
    vicii_run_waiting_lines();
    // Due work runs before the first field is written, since it can move the fetch clock and
    // change the buffers. All the fields must describe the same moment.
    if (vicii.fetch_state == VICII_FETCH_MATRIX && vicii.fetch_clk <= maincpu_clk && vicii_fetch_folded()) {
        vicii_fetch_alarm_handler(0, nullptr);
    }
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    uint8_t color_ram[COLOR_RAM_BYTES];
    c128mem_color_ram_to_snapshot(color_ram);
    uint8_t regs[0x40];
    for (int i = 0; i < 0x40; i++) {
        regs[i] = static_cast<uint8_t>(vicii.regs[i]);
    }
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);

    // Results are collected with OR. A negative one leaves the sign bit set, so a single test at
    // the end finds a failure in any of the writes.
    int r = 0;
    r |= snapshot_module_write_byte(m, vicii.allow_bad_lines);
    r |= snapshot_module_write_byte(m, vicii.bad_line);
    r |= snapshot_module_write_byte(m, vicii.raster.vblank);
    r |= snapshot_module_write_byte_array(m, vicii.cbuf, sizeof vicii.cbuf);
    r |= snapshot_module_write_byte_array(m, color_ram, sizeof color_ram);
    r |= snapshot_module_write_byte(m, vicii.idle_state);
    r |= snapshot_module_write_byte(m, vicii.light_pen_triggered);
    r |= snapshot_module_write_byte(m, vicii.light_pen_x);
    r |= snapshot_module_write_byte(m, vicii.light_pen_y);
    r |= snapshot_module_write_byte_array(m, vicii.vbuf, sizeof vicii.vbuf);
    r |= snapshot_module_write_byte(m, status->new_dma_msk);
    r |= snapshot_module_write_dword(m, ram_offset_of(vicii.ram_base_phi1));
    // Cycle and line let the reader verify that the module belongs to the restored main clock.
    // parse compares them with the same formulas.
    r |= snapshot_module_write_byte(m, static_cast<int>(maincpu_clk % cpl));
    r |= snapshot_module_write_word(m, static_cast<uint16_t>(vicii_line_of(maincpu_clk)));
    r |= snapshot_module_write_byte_array(m, regs, sizeof regs);
    r |= snapshot_module_write_byte(m, vicii.sprite_background_collisions);
    r |= snapshot_module_write_byte(m, status->dma_msk);
    r |= snapshot_module_write_byte(m, vicii.sprite_sprite_collisions);
    r |= snapshot_module_write_word(m, static_cast<uint16_t>(vicii.vbank_phi1));
    r |= snapshot_module_write_word(m, static_cast<uint16_t>(vicii.mem_counter));
    r |= snapshot_module_write_byte(m, vicii.mem_counter_inc);
    r |= snapshot_module_write_word(m, static_cast<uint16_t>(vicii.memptr));
    r |= snapshot_module_write_byte(m, vicii.irq_status);
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        const RasterSprite *sprite = &status->sprites[n];
        r |= snapshot_module_write_byte(m, sprite->memptr);
        r |= snapshot_module_write_byte(m, sprite->memptr_inc);
        r |= snapshot_module_write_byte(m, sprite->exp_flag);
    }
    r |= snapshot_module_write_dword(m, vicii.fetch_clk - maincpu_clk);
    r |= snapshot_module_write_byte(m, vicii.fetch_state);
    // The minor 1 fields come last, so that a module of minor 0 is simply a shorter one.
    r |= snapshot_module_write_dword(m, ram_offset_of(vicii.ram_base_phi2));
    r |= snapshot_module_write_word(m, static_cast<uint16_t>(vicii.vbank_phi2));
    if (r < 0) {
        // The module is closed on the failing path too, and the write error is what gets reported.
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// --- read: parse, check, apply

static int parse(SnapshotModule *m, ViciiSnapshotData *d, uint8_t minor)
{
    // The order and widths must mirror vicii_snapshot_write exactly, as the stream has no field
    // names and one wrong size shifts everything behind it.
    int r = 0;
    r |= snapshot_module_read_byte(m, &d->allow_bad_lines);
    r |= snapshot_module_read_byte(m, &d->bad_line);
    r |= snapshot_module_read_byte(m, &d->vblank);
    r |= snapshot_module_read_byte_array(m, d->cbuf, sizeof d->cbuf);
    r |= snapshot_module_read_byte_array(m, d->color_ram, sizeof d->color_ram);
    r |= snapshot_module_read_byte(m, &d->idle_state);
    r |= snapshot_module_read_byte(m, &d->light_pen_triggered);
    r |= snapshot_module_read_byte(m, &d->light_pen_x);
    r |= snapshot_module_read_byte(m, &d->light_pen_y);
    r |= snapshot_module_read_byte_array(m, d->vbuf, sizeof d->vbuf);
    r |= snapshot_module_read_byte(m, &d->new_dma_msk);
    r |= snapshot_module_read_dword(m, &d->ram_offset_phi1);
    r |= snapshot_module_read_byte(m, &d->cycle);
    r |= snapshot_module_read_word(m, &d->line);
    // Checked before the comparison below, which would otherwise judge fields that were not read.
    if (r < 0) {
        return -1;
    }
    // the position comes first: a snapshot of another moment is refused
    // with its own message before the rest is looked at
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    // The main clock must already be restored when this module is read. With 63 cycles per line,
    // clock 1000 is cycle 55 of its line, and a module saved in another cycle is refused.
    int cycle = static_cast<int>(maincpu_clk % cpl);
    int line = vicii_line_of(maincpu_clk);
    if (d->cycle != (cycle & 0xff)) {
        log_error(vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.", d->cycle, cycle);
        return -1;
    }
    if (d->line != line) {
        log_error(vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.", d->line, line);
        return -1;
    }
    r |= snapshot_module_read_byte_array(m, d->regs, sizeof d->regs);
    r |= snapshot_module_read_byte(m, &d->sprite_background_collisions);
    r |= snapshot_module_read_byte(m, &d->dma_msk);
    r |= snapshot_module_read_byte(m, &d->sprite_sprite_collisions);
    r |= snapshot_module_read_word(m, &d->vbank_phi1);
    r |= snapshot_module_read_word(m, &d->mem_counter);
    r |= snapshot_module_read_byte(m, &d->mem_counter_inc);
    r |= snapshot_module_read_word(m, &d->memptr);
    r |= snapshot_module_read_byte(m, &d->irq_status);
    for (auto &sprite : d->sprite) {
        r |= snapshot_module_read_byte_array(m, sprite, 3);
    }
    r |= snapshot_module_read_dword(m, &d->fetch_delta);
    r |= snapshot_module_read_byte(m, &d->fetch_state);
    if (r < 0) {
        return -1;
    }
    // A module of minor 0 ends here, so reading on would fail.
    if (minor >= 1) {
        r |= snapshot_module_read_dword(m, &d->ram_offset_phi2);
        r |= snapshot_module_read_word(m, &d->vbank_phi2);
        if (r < 0) {
            return -1;
        }
    } else {
        // both bus phases see the same RAM and bank
        d->ram_offset_phi2 = d->ram_offset_phi1;
        d->vbank_phi2 = d->vbank_phi1;
    }
    return 0;
}

// Logs the reason and returns -1, so that check() can pass the result straight on.
static int refuse(const char *what, long value)
{
    log_error(vicii.log, "Snapshot module refused: %s (%ld) out of range.", what, value);
    return -1;
}

// apply() adds the offset to c128mem_ram without a further test, so another value could point
// outside the RAM.
static bool valid_ram_offset(uint32_t offset) { return offset == 0 || offset == C128MEM_BANK_SIZE; }
// A bank starts on a 16 KB boundary: 0x4000 passes, 0x5000 leaves 0x1000 and is refused. Even the
// highest bank, 0xc000, plus a 14-bit offset then stays within 64 KB.
static bool valid_bank(uint16_t bank) { return (bank & 0x3fff) == 0; }

// The number of sprite fetch groups of mask that lie within the line.
static int groups_in_line(uint8_t mask)
{
    const ViciiSpriteFetchGroup *g = vicii_sprite_fetch_groups(mask);
    int n = 0;
    // The index test comes first, because a list of four groups need not contain the -1 that ends
    // shorter ones. With a sprite check in cycle 54 and 63 cycles per line, offset 9 still counts
    // and offset 10 belongs to the next line.
    while (n < 4 && g[n].offset != -1 && vicii.sprite_fetch_cycle + g[n].offset <= vicii.cycles_per_line) {
        n++;
    }
    return n;
}

// In the middle of a sprite fetch the pending group is the one whose start,
// counted from the sprite check of this line or of the line before (groups
// run on into the next line), is the saved fetch clock. -1 when no group of
// mask starts there.
static int pending_sprite_group(uint8_t mask, uint32_t fetch_clk, uint32_t *sprite_fetch_clk)
{
    uint32_t clk = maincpu_clk;
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    // Start of the current line plus the cycle of the sprite check. For clock 1000, 63 cycles per
    // line and a check in cycle 54, this is 945 + 54 = 999, and the check of the line before is
    // 936.
    uint32_t check = clk - clk % cpl + static_cast<uint32_t>(vicii.sprite_fetch_cycle);
    const uint32_t checks[2] = {check, check - cpl};
    const ViciiSpriteFetchGroup *g = vicii_sprite_fetch_groups(mask);
    // The check of this line is tried first and wins if both would fit. On a match the caller also
    // receives the clock of that check; on -1 its variable is left untouched.
    for (uint32_t c : checks) {
        for (int i = 0; i < 4 && g[i].offset != -1; i++) {
            if (c + static_cast<uint32_t>(g[i].offset) == fetch_clk) {
                *sprite_fetch_clk = c;
                return i;
            }
        }
    }
    return -1;
}

// Looks at the record without changing the chip and stops at the first bad value. apply() has no
// way to fail, so a field that it uses as an offset, index or counter must be limited here.
static int check(const ViciiSnapshotData *d)
{
    if (!valid_ram_offset(d->ram_offset_phi1)) {
        return refuse("RAM base of phase 1", static_cast<long>(d->ram_offset_phi1));
    }
    if (!valid_ram_offset(d->ram_offset_phi2)) {
        return refuse("RAM base of phase 2", static_cast<long>(d->ram_offset_phi2));
    }
    if (!valid_bank(d->vbank_phi1)) {
        return refuse("video bank of phase 1", d->vbank_phi1);
    }
    if (!valid_bank(d->vbank_phi2)) {
        return refuse("video bank of phase 2", d->vbank_phi2);
    }
    // The video counter and its base are ten bits wide and address the 1024 bytes of the video
    // matrix. 0x3ff is therefore the last legal value for both.
    if (d->mem_counter > 0x3ff) {
        return refuse("video counter", d->mem_counter);
    }
    if (d->memptr > 0x3ff) {
        return refuse("video counter base", d->memptr);
    }
    if (d->mem_counter_inc > VICII_SCREEN_TEXTCOLS) {
        return refuse("video counter step", d->mem_counter_inc);
    }
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        // The sprite data counter has six bits, so 63 is still legal.
        if (d->sprite[n][0] > 63) {
            return refuse("sprite data counter", d->sprite[n][0]);
        }
        // Unlike the flags that apply() reduces to 0 or 1, this one is copied as it is, so it has
        // to be right already.
        if (d->sprite[n][2] > 1) {
            return refuse("sprite expansion flip-flop", d->sprite[n][2]);
        }
    }
    if (d->fetch_state > VICII_FETCH_SPRITE) {
        return refuse("fetch state", d->fetch_state);
    }
    // apply() repeats this search and stores its result as the group index. Without the refusal
    // here, a clock on which no group starts would put -1 there.
    if (d->fetch_state == VICII_FETCH_SPRITE) {
        uint32_t check_clk = 0;
        if (pending_sprite_group(d->new_dma_msk, maincpu_clk + d->fetch_delta, &check_clk) < 0) {
            return refuse("sprite fetch clock", static_cast<long>(static_cast<int32_t>(d->fetch_delta)));
        }
    }
    // a fetch far in the past would make the fetch alarm catch up line by
    // line for hours; far in the future would stop the picture
    int32_t delta = static_cast<int32_t>(d->fetch_delta);
    int32_t frame = vicii.cycles_per_line * vicii.screen_height;
    // Read as signed, the distance may reach from one line back to one frame ahead. With 63 cycles
    // and 312 lines that is -63 to 19656.
    if (delta < -vicii.cycles_per_line || delta > frame) {
        return refuse("fetch clock", static_cast<long>(delta));
    }
    return 0;
}

// Copies the checked record into the chip and rebuilds what follows from it. The order counts:
// registers first, since most of the rest is derived from them, then the change lists are emptied,
// and then the functions that may queue new changes run.
static void apply(const ViciiSnapshotData *d, uint8_t minor)
{
    (void)minor;
    Raster *raster = &vicii.raster;
    RasterSpriteStatus *status = raster->sprite_status;
    uint32_t clk = maincpu_clk;
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);

    vicii.allow_bad_lines = d->allow_bad_lines ? 1 : 0;
    vicii.bad_line = d->bad_line ? 1 : 0;
    raster->vblank = d->vblank ? 1 : 0;
    memcpy(vicii.cbuf, d->cbuf, sizeof vicii.cbuf);
    vicii.idle_state = d->idle_state ? 1 : 0;
    // The raster has its own copy of the idle state, and the two must agree.
    raster->idle_state = vicii.idle_state;
    vicii.light_pen_triggered = d->light_pen_triggered ? 1 : 0;
    vicii.light_pen_x = d->light_pen_x;
    vicii.light_pen_y = d->light_pen_y;
    memcpy(vicii.vbuf, d->vbuf, sizeof vicii.vbuf);
    status->new_dma_msk = d->new_dma_msk;
    c128mem_color_ram_from_snapshot(d->color_ram);

    for (int i = 0; i < 0x40; i++) {
        vicii.regs[i] = d->regs[i];
    }
    // The same unused bits are set as in vicii_store. The keyboard mask lives in CIA 1, so
    // restoring the register alone would not bring it back.
    if (vicii.vicii_is_viciie) {
        vicii.regs[0x2f] |= 0xf8;
        vicii.regs[0x30] |= 0xfc;
        cia1_set_extended_keyboard_mask(static_cast<uint8_t>(vicii.regs[0x2f]));
    }
    vicii.sprite_background_collisions = d->sprite_background_collisions;
    status->dma_msk = d->dma_msk;
    vicii.sprite_sprite_collisions = d->sprite_sprite_collisions;
    vicii.collision_x = -VICII_EXTRA_LEFT;
    vicii.mem_counter = d->mem_counter;
    vicii.mem_counter_inc = d->mem_counter_inc;
    vicii.memptr = d->memptr;
    vicii.irq_status = d->irq_status;

    // raster compare
    int compare = vicii.regs[0x12] | ((vicii.regs[0x11] & 0x80) << 1);
    // The old compare is forgotten first. Line -1 matches no compare value, so
    // vicii_set_raster_irq has to set up the loaded line from scratch.
    vicii.raster_irq_clk = VICII_NO_CLK;
    vicii.raster_irq_line = -1;
    vicii_set_raster_irq(compare);
    // the line-start compare of this line has fired when the line is the
    // compare line (no second match for it in this line)
    vicii.raster_irq_fired_line_clk = VICII_NO_CLK;
    if (compare == vicii_line_of(maincpu_clk) && (compare != 0 || vicii_cycle_of(maincpu_clk) >= 1)) {
        vicii.raster_irq_fired_line_clk = maincpu_clk - static_cast<uint32_t>(vicii_cycle_of(maincpu_clk));
    }

    // memory view, the phase-2 fields of newer modules included
    vicii.ram_base_phi1 = c128mem_ram + d->ram_offset_phi1;
    vicii.vbank_phi1 = d->vbank_phi1;
    vicii.ram_base_phi2 = c128mem_ram + d->ram_offset_phi2;
    vicii.vbank_phi2 = d->vbank_phi2;
    // Old and new bank are made equal so that the load does not look like a bank switch in
    // mid-line.
    vicii.old_vbank_phi2 = vicii.vbank_phi2;
    // With no idle location set, the call of vicii_update_video_mode below skips its idle byte.
    vicii.idle_data_location = VICII_IDLE_NONE;

    // sprites
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        RasterSprite *sprite = &status->sprites[n];
        int bit = 1 << n;
        // The last argument is the raster position, which vicii_store gives as the pixel of the
        // write. A value far to the left means that the beam has passed no sprite yet.
        vicii_set_sprite_x(n, vicii.regs[2 * n] | (((vicii.regs[0x10] >> n) & 1) << 8), -65535);
        sprite->y = vicii.regs[2 * n + 1];
        // These flags receive the mask bit itself: sprite 3 gets 8, not 1. Code that uses them has
        // to test for nonzero.
        sprite->x_expanded = vicii.regs[0x1d] & bit;
        sprite->y_expanded = vicii.regs[0x17] & bit;
        sprite->multicolor = vicii.regs[0x1c] & bit;
        sprite->in_background = vicii.regs[0x1b] & bit;
        sprite->color = vicii.regs[0x27 + n] & 15;
        sprite->dma_flag = d->new_dma_msk & bit;
        sprite->memptr = d->sprite[n][0];
        // The step was saved as a byte, and the signed cast brings a negative one back: 0xff
        // becomes -1.
        sprite->memptr_inc = static_cast<int8_t>(d->sprite[n][1]);
        sprite->exp_flag = d->sprite[n][2];
    }
    // The default is the sprite check of the line before, with the index standing behind the
    // groups that fell within that line. For clock 1000, 63 cycles per line and check cycle 54
    // this is 54 + 63 * 14 = 936.
    vicii.sprite_fetch_clk = static_cast<uint32_t>(vicii.sprite_fetch_cycle) + cpl * (clk / cpl - 1);
    vicii.sprite_fetch_msk = d->new_dma_msk;
    vicii.sprite_fetch_idx = groups_in_line(d->new_dma_msk);
    // A load in the middle of a sprite fetch replaces both defaults: the index through the return
    // value and the check clock through the pointer.
    if (d->fetch_state == VICII_FETCH_SPRITE) {
        // check() made sure that a group starts at the saved fetch clock
        vicii.sprite_fetch_idx = pending_sprite_group(d->new_dma_msk, clk + d->fetch_delta, &vicii.sprite_fetch_clk);
    }

    raster->ysmooth = vicii.regs[0x11] & 7;
    raster->xsmooth = vicii.regs[0x16] & 7;
    // Shifts belong to a scroll change within a line. The loaded state has none under way, so
    // xsmooth alone sets the position.
    raster->xsmooth_shift_left = 0;
    raster->xsmooth_shift_right = 0;
    raster->current_line = static_cast<unsigned int>(vicii_line_of(clk));
    status->visible_msk = static_cast<uint8_t>(vicii.regs[0x15]);
    raster->border_color = vicii.regs[0x20] & 15;
    raster->background_color = vicii.regs[0x21] & 15;
    for (int i = 0; i < 3; i++) {
        vicii.ext_background_color[i] = vicii.regs[0x22 + i] & 15;
    }
    status->mc_sprite_color_1 = vicii.regs[0x25] & 15;
    status->mc_sprite_color_2 = vicii.regs[0x26] & 15;
    raster->display_disabled = !(vicii.regs[0x11] & 0x10);

    if (raster->video_mode < 5 || raster->video_mode == 8) {
        raster->idle_background_color = raster->background_color;
        vicii.idle_background_forced_black = 0;
    } else {
        raster->idle_background_color = 0;
        vicii.idle_background_forced_black = 1;
    }
    // The same limits as in update_row_select, but vblank is not touched, as it was loaded from
    // the module.
    if (vicii.regs[0x11] & 0x08) {
        raster->display_ystart = vicii.row_25_start_line;
        raster->display_ystop = vicii.row_25_stop_line;
    } else {
        raster->display_ystart = vicii.row_24_start_line;
        raster->display_ystop = vicii.row_24_stop_line;
    }
    if (vicii.regs[0x16] & 0x08) {
        raster->display_xstart = 32;
        raster->display_xstop = 352;
    } else {
        raster->display_xstart = 39;
        raster->display_xstop = 343;
    }

    vicii.memory_fetch_done = 0;
    // the loaded row starts at column 0
    vicii.vbuf_start = 0;
    // nothing of the old line's queued changes belongs to the loaded state
    raster_changes_remove_all(&raster->changes.background);
    raster_changes_remove_all(&raster->changes.foreground);
    raster_changes_remove_all(&raster->changes.border);
    raster_changes_remove_all(&raster->changes.sprites);
    raster_changes_remove_all(&raster->changes.next_line);
    // Goes together with the lists, which are all empty now.
    raster->changes.have_on_this_line = 0;
    // No mode equals -1, so the call below cannot return early and sets up all that depends on the
    // mode. It must come after the lists are emptied, or the changes it may queue would be thrown
    // away with the old ones.
    vicii.last_video_mode = -1;
    vicii_update_video_mode(0);
    // a pointer change dropped with the lists above must not count as made
    vicii.old_chargen_ptr = nullptr;
    vicii.old_bitmap_low_ptr = nullptr;
    vicii.old_bitmap_high_ptr = nullptr;
    vicii_update_memory_pointers(0);

    // Alarms run on absolute clock values, so the old ones are useless after a load. The draw
    // alarm is placed anew from the start of the current line.
    vicii.draw_clk = clk - clk % cpl + static_cast<uint32_t>(vicii.draw_cycle);
    vicii.line_start_clk = vicii.draw_clk - cpl;
    alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
    // Unsigned addition undoes the subtraction made when saving: 1000 + 0xfffffffd wraps to 997, a
    // fetch 3 cycles overdue.
    vicii.fetch_clk = clk + d->fetch_delta;
    vicii.fetch_state = d->fetch_state;
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);

    // Bit 7 says that the chip was holding its interrupt line, which the interrupt status has to
    // learn separately from the register value.
    if (vicii.irq_status & 0x80) {
        interrupt_restore_irq(main_interrupt_status, vicii.int_num, 1);
    }

    // Counting of scaled clock cycles starts afresh at the loaded clock, without a remainder from
    // before. The fast bit is honoured on a VIC-IIe alone, and the VDC is told as in vicii_store.
    vicii_last_scaled_clk = clk;
    vicii_scale_remainder = 0;
    vicii_fast_mode = (vicii.vicii_is_viciie && (vicii.regs[0x30] & 1)) ? 1 : 0;
    vdc_set_fast_mode(vicii_fast_mode);
    // The picture on screen stems from the state before the load, so lines that seem unchanged
    // must be drawn again as well.
    raster_force_repaint(raster);
}

// After a refused module: whatever vicii_snapshot_prepare took away is
// scheduled again from the current clock, so frames keep coming.
static void reschedule_alarms(void)
{
    uint32_t clk = maincpu_clk;
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    uint32_t line_start = clk - clk % cpl;
    // VICII_NO_CLK is the mark left by vicii_snapshot_prepare. A draw clock with a real value is
    // still scheduled and stays as it is; the fetch below is treated alike.
    if (vicii.draw_clk == VICII_NO_CLK) {
        vicii.raster.current_line = static_cast<unsigned int>(vicii_line_of(clk));
        vicii.line_start_clk = line_start;
        vicii.draw_clk = line_start + static_cast<uint32_t>(vicii.draw_cycle);
        alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
    }
    if (vicii.fetch_clk == VICII_NO_CLK) {
        vicii.fetch_state = VICII_FETCH_MATRIX;
        vicii.fetch_clk = line_start + VICII_FETCH_CYCLE;
        // A fetch cycle that has been reached already moves to the next line. With the line start
        // at 945 and the clock at 1000, cycle 55 or earlier is moved by one line and cycle 56
        // stays.
        if (vicii.fetch_clk <= clk) {
            vicii.fetch_clk += cpl;
        }
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    }
    if (vicii.raster_irq_clk == VICII_NO_CLK) {
        // vicii_snapshot_prepare clears the clock but keeps the compare line, so the line can be
        // set again from here. It is replaced by -1 first, as in apply(), so that the same line is
        // not taken for an unchanged one.
        int line = vicii.raster_irq_line;
        vicii.raster_irq_line = -1;
        vicii_set_raster_irq(line);
    }
}

int vicii_snapshot_read(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    // This and each later failure before apply() schedules the alarms again. Without that, a chip
    // that was prepared for loading would have no draw or fetch alarm left and would stand still.
    if (m == nullptr) {
        reschedule_alarms();
        return -1;
    }
    if (major > SNAP_MAJOR || minor > SNAP_MINOR) {
        log_error(vicii.log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        snapshot_module_close(m);
        reschedule_alarms();
        return -1;
    }
    // zero-initialised: no field of the record is left undefined
    static ViciiSnapshotData data;
    // The record is static and still holds the previous load, so it is cleared each time. It also
    // means that two loads cannot run at once.
    memset(&data, 0, sizeof data);
    // check() runs just when parse() succeeded, so it does not judge a half-read record.
    if (parse(m, &data, minor) < 0 || check(&data) < 0) {
        snapshot_module_close(m);
        reschedule_alarms();
        return -1;
    }
    apply(&data, minor);
    // By now the state has been applied. If closing fails, -1 is returned all the same, but the
    // chip keeps the loaded state and its alarms are already set.
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// --- prepare

void vicii_snapshot_prepare(void)
{
    // Called before a load, while the alarms still refer to the old main clock. The three clocks
    // are marked as unset for reschedule_alarms, and raster_irq_line is kept on purpose because
    // the compare is restored from it after a refusal.
    vicii.fetch_clk = VICII_NO_CLK;
    vicii.draw_clk = VICII_NO_CLK;
    vicii.raster_irq_clk = VICII_NO_CLK;
    // An alarm may not have been created yet, so each pointer is tested before use.
    if (vicii.raster_fetch_alarm) {
        alarm_unset(vicii.raster_fetch_alarm);
    }
    if (vicii.raster_draw_alarm) {
        alarm_unset(vicii.raster_draw_alarm);
    }
    if (vicii.raster_irq_alarm) {
        alarm_unset(vicii.raster_irq_alarm);
    }
}
