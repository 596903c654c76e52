/*
 * VIC-IIe registers $D000-$D03F (the I/O dispatch mirrors them through
 * $D3FF).
 *
 * A write first brings the chip up to the write cycle; then its effect on
 * the picture is applied at once when the line has not reached the
 * register's position yet, queued in one of the raster's change lists at
 * that pixel or column, or put off to the next line. With c the cycle of
 * the write, the positions are: pixel 8c - 104 (colours, xsmooth right
 * shift, mode, priority), 8c - 98 (sprite multicolour and X expansion),
 * 8c - 103 (sprite colours), column c - 15 (mode), c - 16 (extended
 * colours, xsmooth, mode on an MCM change), c - 17 (xsmooth left shift).
 *
 * --- helpers
 * --- video mode and display window
 * --- store
 * --- read and peek
 */
#include "machine/cia1.h"
#include "video/vdc.h"
#include "video/vicii/vicii-internal.h"
#include "video/vicii/vicii-sprites.h"

// --- helpers

static inline int pixel_of(int cycle) { return 8 * cycle - 104; }

// Cycle 20 lands on pixel 8 * 20 - 104 = 56. The change carries the address of the raster field,
// so target must stay valid until the change has been made.
static void background_change(int cycle, int *target, int value)
{
    raster_add_change_background(&vicii.raster, pixel_of(cycle), target, value);
}

// --- video mode and display window

void vicii_update_video_mode(int cycle)
{
    // The three mode bits fold into 0 to 7: $D011 gives 4 (ECM) and 2 (BMM), $D016 gives 1 (MCM).
    // $D011 = 0x3b with $D016 = 0x18 gives 0x30 >> 4 = 3. Both registers are read from regs, so a
    // caller has to store the new value before it calls.
    int m = ((vicii.regs[0x11] & 0x60) | (vicii.regs[0x16] & 0x10)) >> 4;
    if (m == vicii.last_video_mode) {
        return;
    }
    int idle_bg;
    int xsmooth_color;
    switch (m) {
    case VICII_HIRES_BITMAP_MODE:
        idle_bg = 0;
        // Hires bitmap takes its background from the low nibble of a matrix byte, so the strip
        // uncovered by xsmooth gets the colour of the last byte fetched. The 2 stored below lets
        // store_d016 pick the same colour for an opened right border.
        xsmooth_color = vicii.last_vbuf_byte & 15;
        vicii.get_background_from_vbuf = 2;
        vicii.idle_background_forced_black = 1;
        break;
    case VICII_EXTENDED_TEXT_MODE:
        idle_bg = vicii.regs[0x21] & 15;
        // The top two bits of the matrix byte choose among $D021 to $D024: 0xc1 >> 6 = 3 selects
        // $D024.
        xsmooth_color = vicii.regs[0x21 + (vicii.last_vbuf_byte >> 6)] & 15;
        vicii.get_background_from_vbuf = 4;
        vicii.idle_background_forced_black = 0;
        break;
    case VICII_ILLEGAL_TEXT_MODE:
    case VICII_ILLEGAL_BITMAP_MODE_1:
    case VICII_ILLEGAL_BITMAP_MODE_2:
        idle_bg = 0;
        xsmooth_color = 0;
        vicii.get_background_from_vbuf = 0;
        // While this flag is set, store_d021 leaves the idle and xsmooth colours alone, so a write
        // to $D021 cannot undo the black chosen here.
        vicii.idle_background_forced_black = 1;
        break;
    default:
        idle_bg = vicii.regs[0x21] & 15;
        xsmooth_color = idle_bg;
        vicii.get_background_from_vbuf = 0;
        vicii.idle_background_forced_black = 0;
        break;
    }
    Raster *raster = &vicii.raster;
    background_change(cycle, &raster->idle_background_color, idle_bg);
    background_change(cycle, &raster->xsmooth_color, xsmooth_color);
    background_change(cycle, &raster->video_mode, m);

    // After a snapshot load last_video_mode is -1. There is no earlier mode to compare with then,
    // so the load does not count as an MCM change.
    bool mcm_changed = vicii.last_video_mode >= 0 && ((m ^ vicii.last_video_mode) & 1);
    // A change of MCM takes effect one column earlier than other mode changes: at cycle 20 it goes
    // to column 4 instead of 5. In cycle 0 both kinds use column -15.
    int column = (mcm_changed && cycle > 0) ? cycle - 16 : cycle - 15;
    raster_add_change_foreground(raster, column, &raster->video_mode, m);

    if (vicii.idle_data_location != VICII_IDLE_NONE) {
        // With ECM set the idle fetch address has bits 9 and 10 low, which turns 0x3fff into
        // 0x39ff. The byte is read from RAM now and queued as a value, so a later write to that
        // address does not alter this entry.
        int offset = (m & 4) ? 0x39ff : 0x3fff;
        raster_add_change_foreground(raster, column, &vicii.idle_data, vicii.ram_base_phi2[vicii.vbank_phi2 + offset]);
    }
    vicii.last_video_mode = m;
}

// Moves the vertical display window between 25 and 24 rows when RSEL changes. The change is found
// by comparing value with the old $D011, so this must run before regs[0x11] is overwritten.
// display_disabled also still reflects the previous write at this point.
static void update_row_select(int value, int line, int cycle)
{
    Raster *raster = &vicii.raster;
    if (!((value ^ vicii.regs[0x11]) & 0x08)) {
        return;
    }
    if (value & 0x08) {
        raster->display_ystart = vicii.row_25_start_line;
        raster->display_ystop = vicii.row_25_stop_line;
        // From cycle 1 on, the stop line of the old window has already taken effect, so the border
        // closes even though the new stop line lies further on. In cycle 0 just the limits change.
        if (line == vicii.row_24_stop_line && cycle > 0) {
            raster->vblank = 1;
        } else if (!raster->display_disabled && line == vicii.row_24_start_line && cycle > 0) {
            raster->vblank = 0;
        }
    } else {
        raster->display_ystart = vicii.row_24_start_line;
        raster->display_ystop = vicii.row_24_stop_line;
        // The mirror case: the 25-row window has already opened or closed on this line, and vblank
        // records that. On a line that is neither its start nor its stop, a switch to 24 rows
        // leaves vblank as it is.
        if (!raster->display_disabled && line == vicii.row_25_start_line && cycle > 0) {
            raster->vblank = 0;
        } else if (line == vicii.row_25_stop_line && cycle > 0) {
            raster->vblank = 1;
        }
    }
}

// Handles $D011 in a fixed order: raster compare, bad line, YSCROLL, row select, then the register
// itself and the mode. The middle steps compare value with the old state, while the mode update
// reads the new register.
static void store_d011(int value, int line, int cycle)
{
    Raster *raster = &vicii.raster;
    vicii_set_raster_irq_line_bits(value, 1);

    int old_allow = vicii.allow_bad_lines;
    // DEN is sampled with the clock one cycle back. A write in cycle 0 of the line after
    // first_dma_line therefore still allows bad lines, and one in cycle 0 of first_dma_line itself
    // does not. Nothing here clears the flag again.
    if (vicii_line_of(maincpu_clk - 1) == vicii.first_dma_line && (value & 0x10)) {
        vicii.allow_bad_lines = 1;
    }
    // A new YSCROLL, or bad lines that have just become allowed, can make or break a bad line in
    // the middle of the line. The test needs the old ysmooth, which is why the assignment follows
    // it. Outside the DMA lines a change is merely recorded.
    if (((value & 7) != raster->ysmooth || old_allow != vicii.allow_bad_lines) && line >= vicii.first_dma_line
        && line <= vicii.last_dma_line) {
        vicii_bad_line_change(value, cycle, line, old_allow);
    }
    raster->ysmooth = value & 7;
    update_row_select(value, line, cycle);
    vicii.regs[0x11] = value;
    raster->display_disabled = !(value & 0x10);
    vicii_update_video_mode(cycle);
}

// Splits $D016 into fine scroll, column select and mode. The register is stored after the first
// two, which need the old value, and before vicii_update_video_mode, which reads the new one.
static void store_d016(int value, int cycle)
{
    Raster *raster = &vicii.raster;
    int old = vicii.regs[0x16];
    int o = old & 7;
    int n = value & 7;
    if (n != o) {
        // A larger scroll pushes the picture right and uncovers background: 2 to 5 queues a right
        // shift of 3. A smaller one pulls it left: 5 to 2 queues a left shift of 3, one column
        // ahead of the new xsmooth itself, and from cycle 56 on that shift is left out.
        if (n > o) {
            background_change(cycle, &raster->xsmooth_shift_right, n - o);
        } else if (cycle < 56) {
            raster_add_change_foreground(raster, cycle - 17, &raster->xsmooth_shift_left, o - n);
        }
        raster_add_change_foreground(raster, cycle - 16, &raster->xsmooth, n);
    }

    if ((value ^ old) & 0x08) {
        // 40 columns span pixels 32 to 352, which is 320 wide; 38 columns span 39 to 343, which is
        // 304 wide.
        int xstart = (value & 0x08) ? 32 : 39;
        int xstop = (value & 0x08) ? 352 : 343;
        // Cycle 17 is pixel 32, the left edge of the wide window, so up to there the new start
        // still counts for this line. Later writes must not disturb an edge that has already been
        // passed. The right edge follows the same rule with cycle 56, pixel 344.
        if (cycle <= 17) {
            raster->display_xstart = xstart;
        } else {
            raster_add_change_next_line(raster, &raster->display_xstart, xstart);
        }
        if (cycle <= 56) {
            raster->display_xstop = xstop;
        } else {
            raster_add_change_next_line(raster, &raster->display_xstop, xstop);
        }
        if (value & 0x08) {
            if (cycle == 17) {
                // the left border has already started to close
                raster->blank_this_line = 1;
            }
        } else if (cycle == 56 && (!raster->vblank || raster->open_left_border)) {
            raster->open_right_border = 1;
            // The opened area needs a background from pixel 344 on. In the two modes that take it
            // from the matrix byte it is worked out here, with the mode that was valid before this
            // write.
            if (vicii.get_background_from_vbuf == 2) {
                raster_add_change_background(raster, 344, &raster->xsmooth_color, vicii.last_vbuf_byte & 15);
            } else if (vicii.get_background_from_vbuf == 4) {
                raster_add_change_background(raster, 344, &raster->xsmooth_color,
                                             vicii.regs[0x21 + (vicii.last_vbuf_byte >> 6)] & 15);
            }
        }
    }
    vicii.regs[0x16] = value & 0xff;
    vicii_update_video_mode(cycle);
}

// Queues the new background at the write's pixel. background_color follows in each mode, but the
// idle and xsmooth colours are touched just when the current mode does not force the idle
// background black. Rewriting the same colour queues nothing.
static void store_d021(int value, int cycle)
{
    Raster *raster = &vicii.raster;
    if (vicii.regs[0x21] == value) {
        return;
    }
    if (!vicii.idle_background_forced_black) {
        background_change(cycle, &raster->idle_background_color, value);
        background_change(cycle, &raster->xsmooth_color, value);
    }
    background_change(cycle, &raster->background_color, value);
    vicii.regs[0x21] = value;
}

static void store_ext_background(int reg, int value, int cycle)
{
    if (vicii.regs[reg] == value) {
        return;
    }
    // Stored before the lookup below, because the matrix byte may select this very register: 0x80
    // >> 6 = 2 picks $D023.
    vicii.regs[reg] = value;
    if (vicii.last_video_mode == VICII_EXTENDED_TEXT_MODE) {
        background_change(cycle, &vicii.raster.xsmooth_color, vicii.regs[0x21 + (vicii.last_vbuf_byte >> 6)] & 15);
    }
    // the foreground rule: at once, queued or next line by column c - 16
    raster_add_change_foreground(&vicii.raster, cycle - 16, &vicii.ext_background_color[reg - 0x22], value);
}

// Shared by $D01B (priority) and $D01C (multicolour). Changes are made for flipped bits alone, so
// 0x03 to 0x01 touches just sprite 1. The register is stored last because old and value are
// compared all through the loop.
static void store_sprite_bits(int reg, int value, int cycle)
{
    RasterSpriteStatus *status = vicii.raster.sprite_status;
    int old = vicii.regs[reg];
    if (old == value) {
        return;
    }
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        int bit = 1 << n;
        if (!((old ^ value) & bit)) {
            continue;
        }
        RasterSprite *sprite = &status->sprites[n];
        // At cycle 20, pixel 56, a sprite at x = 100 takes its new priority at once, and one at x
        // = 40 keeps the old priority until the next line.
        if (reg == 0x1b) {
            // a sprite that has not started on this line takes the new
            // priority now, one that has on the next line
            if (sprite->x >= pixel_of(cycle)) {
                sprite->in_background = (value & bit) ? 1 : 0;
            } else {
                raster_add_change_next_line(&vicii.raster, &sprite->in_background, (value & bit) ? 1 : 0);
            }
        } else {
            raster_add_change_sprites(&vicii.raster, pixel_of(cycle) + 6, &sprite->multicolor, (value & bit) ? 1 : 0);
        }
    }
    vicii.regs[reg] = value;
}

// --- store

void vicii_store(uint16_t address, uint8_t byte)
{
    // Six address bits select the register, so $D061 reaches $D021.
    int reg = address & 0x3f;
    int value = byte;
    // Before the chip is initialised a write lands unmasked in regs and has no other effect: no
    // alarm, raster list or sprite is touched.
    if (!vicii.initialized) {
        vicii.regs[reg] = value;
        return;
    }
    // Work that is due must run with the old register contents. If the store came first, cycles
    // before the write would already see the new value.
    vicii_run_pending_alarms_for_write();
    vicii_line_end_if_due();
    int cycle = vicii_cycle_of(maincpu_clk);
    int line = vicii_line_of(maincpu_clk);
    RasterSpriteStatus *status = vicii.raster.sprite_status;

    switch (reg) {
    case 0x00: case 0x02: case 0x04: case 0x06:
    case 0x08: case 0x0a: case 0x0c: case 0x0e:
        if (vicii.regs[reg] != value) {
            int n = reg >> 1;
            vicii.regs[reg] = value;
            // The ninth bit of X comes from the sprite's bit in $D010. With $D010 = 0x04, writing
            // 0x20 to $D004 places sprite 2 at 0x120 = 288.
            vicii_set_sprite_x(n, value | (((vicii.regs[0x10] >> n) & 1) << 8), pixel_of(cycle));
        }
        break;
    case 0x01: case 0x03: case 0x05: case 0x07:
    case 0x09: case 0x0b: case 0x0d: case 0x0f:
        // The offset is added on the way in, modulo 256, and vicii_read and vicii_peek subtract it
        // again, so the CPU gets back the number it wrote.
        vicii_sprites_store_sprite_y(reg >> 1, (value + vicii.sprite_y_offset) & 0xff, cycle);
        break;
    case 0x10:
        if (vicii.regs[0x10] != value) {
            vicii.regs[0x10] = value;
            // The X of all eight sprites is put together again, and those whose high bit did not
            // change simply receive the same position once more.
            for (int n = 0; n < VICII_NUM_SPRITES; n++) {
                vicii_set_sprite_x(n, vicii.regs[n * 2] | (((value >> n) & 1) << 8), pixel_of(cycle));
            }
        }
        break;
    case 0x11:
        // YSCROLL and DEN may start a bad line: its fetch goes back on time
        vicii_fetch_unfold();
        store_d011(value, line, cycle);
        break;
    case 0x12:
        if (vicii.regs[0x12] != value) {
            vicii.regs[0x12] = value;
            vicii_set_raster_irq_line_bits(value, 0);
        }
        break;
    case 0x15:
        // sprites switched on need the fetch machine from this line's fetch on
        vicii_fetch_unfold();
        vicii_sprites_store_d015(value, cycle);
        break;
    case 0x16:
        store_d016(value, cycle);
        break;
    case 0x17:
        vicii_store_d017(value, cycle);
        break;
    case 0x18:
        if (vicii.regs[0x18] != value) {
            vicii.regs[0x18] = value;
            vicii_update_memory_pointers(cycle);
        }
        break;
    case 0x19:
        vicii_irq_acknowledge(value);
        break;
    case 0x1a:
        // Four enable bits are kept. The IRQ line has to be worked out again because a flag
        // already latched in irq_status may now be enabled, or may have lost its enable.
        vicii.regs[0x1a] = value & 0x0f;
        vicii_update_irq_line();
        break;
    case 0x1b:
    case 0x1c:
        store_sprite_bits(reg, value, cycle);
        break;
    case 0x1d:
        vicii_sprites_store_d01d(value, cycle);
        break;
    case 0x20:
        // Masked before the comparison, so that writing 0xf6 over colour 6 does not count as a
        // change.
        value &= 15;
        if (vicii.regs[0x20] != value) {
            vicii.regs[0x20] = value;
            raster_add_change_border(&vicii.raster, pixel_of(cycle), &vicii.raster.border_color, value);
        }
        break;
    case 0x21:
        store_d021(value & 15, cycle);
        break;
    case 0x22:
    case 0x23:
    case 0x24:
        store_ext_background(reg, value & 15, cycle);
        break;
    case 0x25:
    case 0x26:
        value &= 15;
        if (vicii.regs[reg] != value) {
            int *target = reg == 0x25 ? &status->mc_sprite_color_1 : &status->mc_sprite_color_2;
            raster_add_change_sprites(&vicii.raster, pixel_of(cycle) + 1, target, value);
            vicii.regs[reg] = value;
        }
        break;
    case 0x27: case 0x28: case 0x29: case 0x2a:
    case 0x2b: case 0x2c: case 0x2d: case 0x2e:
        value &= 15;
        if (vicii.regs[reg] != value) {
            raster_add_change_sprites(&vicii.raster, pixel_of(cycle) + 1, &status->sprites[reg - 0x27].color, value);
            vicii.regs[reg] = value;
        }
        break;
    case 0x2f:
        // On other chips than the VIC-IIe the write is dropped. Here the unused bits are stored as
        // 1, so 0x05 becomes 0xfd, and CIA 1 receives that whole byte for the extra keyboard
        // lines.
        if (vicii.vicii_is_viciie) {
            vicii.regs[0x2f] = value | 0xf8;
            cia1_set_extended_keyboard_mask(static_cast<uint8_t>(vicii.regs[0x2f]));
        }
        break;
    case 0x30:
        if (vicii.vicii_is_viciie) {
            vicii.regs[0x30] = value | 0xfc;
            // Bit 0 selects fast mode. The VDC is told with the same write, so that both video
            // chips agree on the CPU speed.
            vicii_fast_mode = value & 1;
            vdc_set_fast_mode(vicii_fast_mode);
        }
        break;
    default:
        // $D013, $D014, $D01E, $D01F, $D031-$D03F
        break;
    }
}

// --- read and peek

// The raster line as $D011/$D012 show it: cycle 0 of line 0 still reads
// the last line of the frame.
static int read_line(void)
{
    int line = vicii_line_of(maincpu_clk);
    if (line == 0 && vicii_cycle_of(maincpu_clk) == 0) {
        return vicii.screen_height - 1;
    }
    return line;
}

// Builds $D019 from the latched flags plus the unused bits 0x70. A raster match that is due by the
// clock but not yet latched is added: 0x01 for the source and, if $D01A enables it, 0x80 for the
// interrupt. It changes no state, so vicii_peek can share it.
static int read_d019(void)
{
    if (vicii_line_of(maincpu_clk) == vicii.raster_irq_line && vicii.raster_irq_clk != VICII_NO_CLK
        && maincpu_clk >= vicii.raster_irq_clk) {
        // the raster alarm may not have run yet
        return (vicii.regs[0x1a] & 1) ? (vicii.irq_status | 0xf1) : (vicii.irq_status | 0x71);
    }
    return vicii.irq_status | 0x70;
}

// Indexed by register number and ORed into the stored value by vicii_peek. vicii_read does not use
// this table but has the bits in its switch, so a change to a register's unused bits concerns both
// places.
static const uint8_t peek_masks[0x40] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // $00-$0F
    0, 0, 0, 0, 0, 0, 0xc0, 0, 0x01, 0, 0xf0, 0, 0, 0, 0, 0, // $10-$1F
    0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0,          // $20-$27
    0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf8,          // $28-$2F
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,          // $30-$37
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,          // $38-$3F
};

// A CPU read, with side effects: it brings the chip up to date first, and reading $D01E or $D01F
// empties the collision latch. Code that just wants to look must use vicii_peek.
uint8_t vicii_read(uint16_t address)
{
    int reg = address & 0x3f;
    if (!vicii.initialized) {
        return vicii_phi1_bus_value();
    }
    vicii_catch_up(0);
    int value;
    switch (reg) {
    case 0x01: case 0x03: case 0x05: case 0x07:
    case 0x09: case 0x0b: case 0x0d: case 0x0f:
        value = (vicii.regs[reg] - vicii.sprite_y_offset) & 0xff;
        break;
    case 0x11:
        value = (vicii.regs[0x11] & 0x7f) | ((read_line() & 0x100) >> 1);
        vicii.last_read_value = static_cast<uint8_t>(value);
        break;
    case 0x12:
        value = read_line() & 0xff;
        vicii.last_read_value = static_cast<uint8_t>(value);
        break;
    case 0x13:
        value = vicii.light_pen_x & 0xff;
        break;
    case 0x14:
        value = vicii.light_pen_y & 0xff;
        break;
    case 0x16:
        value = vicii.regs[0x16] | 0xc0;
        break;
    case 0x18:
        value = vicii.regs[0x18] | 0x01;
        break;
    case 0x19:
        // A collision up to this cycle can still set a flag, so the collisions are evaluated
        // before the flags are read.
        vicii_sprites_catch_up_collisions();
        value = read_d019();
        vicii.last_read_value = static_cast<uint8_t>(value);
        break;
    case 0x1a:
        value = vicii.regs[0x1a] | 0xf0;
        break;
    case 0x1e:
        // The order matters: collisions up to now are evaluated, then the interrupt is cleared,
        // then the latch is returned and emptied. Without the first step a collision from before
        // this read would show up in the next one. The latch is emptied even when checking is off
        // and the read gives 0. $D01F works alike.
        vicii_sprites_catch_up_collisions();
        vicii_clear_ss_irq();
        if (vicii.check_ss_collisions) {
            value = vicii.sprite_sprite_collisions;
            vicii.regs[0x1e] = value;
        } else {
            value = 0;
        }
        vicii.sprite_sprite_collisions = 0;
        break;
    case 0x1f:
        vicii_sprites_catch_up_collisions();
        vicii_clear_sb_irq();
        if (vicii.check_sb_collisions) {
            value = vicii.sprite_background_collisions;
            vicii.regs[0x1f] = value;
        } else {
            value = 0;
        }
        vicii.sprite_background_collisions = 0;
        break;
    case 0x2f:
        // the unused bits read 1 also before the first write
        value = vicii.vicii_is_viciie ? (vicii.regs[0x2f] | 0xf8) : 0xff;
        break;
    case 0x30:
        value = vicii.vicii_is_viciie ? (vicii.regs[0x30] | 0xfc) : 0xff;
        break;
    default:
        // Colour registers have four real bits and read 1 in the upper half. The registers from
        // $D031 up read 0xff, and the rest come back as stored.
        if (reg >= 0x20 && reg <= 0x2e) {
            value = vicii.regs[reg] | 0xf0;
        } else if (reg >= 0x31) {
            value = 0xff;
        } else {
            value = vicii.regs[reg];
        }
        break;
    }
    return static_cast<uint8_t>(value);
}

// Reads a register without catching up, clearing a latch or noting last_read_value. The raster
// line and $D019 are still current, since they are derived from the clock, but the collision
// latches show just what has been evaluated so far.
uint8_t vicii_peek(uint16_t address)
{
    int reg = address & 0x3f;
    if (!vicii.initialized) {
        return static_cast<uint8_t>(vicii.regs[reg] | peek_masks[reg]);
    }
    switch (reg) {
    case 0x11:
        return static_cast<uint8_t>((vicii.regs[0x11] & 0x7f) | ((read_line() & 0x100) >> 1));
    case 0x12:
        return static_cast<uint8_t>(read_line() & 0xff);
    case 0x13:
        return static_cast<uint8_t>(vicii.light_pen_x);
    case 0x14:
        return static_cast<uint8_t>(vicii.light_pen_y);
    case 0x19:
        return static_cast<uint8_t>(read_d019());
    case 0x1e:
        return vicii.sprite_sprite_collisions;
    case 0x1f:
        return vicii.sprite_background_collisions;
    case 0x2f:
        return static_cast<uint8_t>(vicii.vicii_is_viciie ? (vicii.regs[0x2f] | 0xf8) : 0xff);
    case 0x01: case 0x03: case 0x05: case 0x07:
    case 0x09: case 0x0b: case 0x0d: case 0x0f:
        return static_cast<uint8_t>(vicii.regs[reg] - vicii.sprite_y_offset);
    default:
        return static_cast<uint8_t>(vicii.regs[reg] | peek_masks[reg]);
    }
}
