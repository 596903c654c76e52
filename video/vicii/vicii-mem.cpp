/*
 * VIC-IIe memory access, bad lines and cycle stealing.
 *
 * The chip reads RAM through one base pointer per bus phase (the MMU picks
 * the 64 KB bank), a 16 KB bank from CIA2, the character ROM where the
 * memory configuration puts its window, and a cartridge's ROMH in Ultimax
 * mode. The video matrix and colour RAM are read in phase 2 (they steal
 * the CPU's cycles on a bad line), characters, bitmaps and sprite pointers
 * in phase 1.
 *
 * Phase-1 fetches of the 16 KB bank by cycle: sprite pointers 3-7 in
 * cycles 0-8 (even), DRAM refresh in 10-14, graphics in 15-54, sprite
 * pointers 0-2 in 57-61 (odd), the idle byte $3FFF in between.
 *
 * --- Ultimax and memory views
 * --- memory pointers
 * --- row fetch and bad lines
 * --- cycle stealing
 * --- fetch alarm
 * --- phase-1 bus value
 */
#include <cstring>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/cia1.h"
#include "video/vicii/vicii-internal.h"
#include "video/vicii/vicii-sprites.h"

// --- Ultimax and memory views

// The chip's A12 and A13 are high for $3000-$3FFF of its bank, and so are
// the cartridge's: the fetches read what the CPU sees at $F000-$FFFF.
const uint8_t *vicii_ultimax_romh(int phase)
{
    const CartridgeUltimaxState *u = &cartridge_ultimax_state;
    int on = phase == 1 ? u->phi1 : u->phi2;
    // ROMH counts as present only when it is switched on for this phase, has an image and selects
    // an existing bank. Otherwise the result is null, which callers take as "no Ultimax mapping in
    // this phase".
    if (!on || u->romh == nullptr || u->romh_bank < 0 || u->romh_bank >= u->romh_banks) {
        return nullptr;
    }
    // Banks are 8 KB and the chip sees only their upper half, so the pointer goes 4 KB into the
    // bank: bank 2 gives offset $5000. Callers add just the low 12 address bits.
    return u->romh + static_cast<size_t>(u->romh_bank) * 0x2000 + 0x1000;
}

// Rounds a clock down to cycle 0 of its raster line: at 63 cycles per line, clock 200 becomes 189.
static uint32_t line_start_of(uint32_t clk)
{
    return clk - clk % static_cast<uint32_t>(vicii.cycles_per_line);
}

static int current_cycle(void) { return vicii_cycle_of(maincpu_clk); }

// The two bank bits select a 16 KB step, so bank 3 becomes $C000. Before initialisation the bank
// is only stored, with no drawing state to bring up to date.
void vicii_set_video_bank(int bank)
{
    vicii_memory_record.video_bank = bank;
    if (!vicii.initialized) {
        vicii.vbank_phi1 = vicii.vbank_phi2 = (bank & 3) * 0x4000;
        return;
    }
    // The catch-up has to come before the bank changes, so that whatever it processes still sees
    // the old bank. The pointers are derived from the bank and are rebuilt last.
    vicii_catch_up(maincpu_rmw_flag + 1);
    vicii_line_end_if_due();
    vicii.vbank_phi1 = vicii.vbank_phi2 = (bank & 3) * 0x4000;
    vicii_update_memory_pointers(current_cycle());
}

// A null base is recorded but leaves the current RAM pointers alone. Otherwise the order is the
// same as for a bank change: catch up, switch, rebuild pointers.
void vicii_set_ram_base(uint8_t *base)
{
    vicii_memory_record.ram_base = base;
    if (base == nullptr) {
        return;
    }
    if (!vicii.initialized) {
        vicii.ram_base_phi1 = vicii.ram_base_phi2 = base;
        return;
    }
    vicii_catch_up(maincpu_rmw_flag + 1);
    vicii_line_end_if_due();
    vicii.ram_base_phi1 = vicii.ram_base_phi2 = base;
    vicii_update_memory_pointers(current_cycle());
}

// An address lies in the character ROM when (address & mask) == value. Mask $7000 with value
// $1000, for example, matches $1000-$1FFF and $9000-$9FFF.
void vicii_set_char_rom_window(uint16_t mask, uint16_t value)
{
    vicii_memory_record.char_rom_mask = mask;
    vicii_memory_record.char_rom_value = value;
    vicii.chargen_mask_phi1 = vicii.chargen_mask_phi2 = mask;
    vicii.chargen_value_phi1 = vicii.chargen_value_phi2 = value;
    vicii_refresh_memory_pointers();
}

void vicii_refresh_memory_pointers(void)
{
    vicii_memory_record.refreshes++;
    if (vicii.initialized) {
        vicii_update_memory_pointers(current_cycle());
    }
}

// --- memory pointers

// Where a video address reads in one phase; rom_mask keeps the offset
// inside the character ROM (1 KB steps for the matrix, 2 KB for characters).
static uint8_t *phase_source(int phase, uint16_t address, uint16_t rom_mask)
{
    // With ROMH mapped the character ROM is not considered at all: an address outside $3000-$3FFF
    // of the bank falls through to RAM.
    const uint8_t *romh = vicii_ultimax_romh(phase);
    if (romh != nullptr) {
        if ((address & 0x3fff) >= 0x3000) {
            return const_cast<uint8_t *>(romh) + (address & 0xfff);
        }
    } else {
        uint16_t mask = phase == 1 ? vicii.chargen_mask_phi1 : vicii.chargen_mask_phi2;
        uint16_t value = phase == 1 ? vicii.chargen_value_phi1 : vicii.chargen_value_phi2;
        if ((address & mask) == value) {
            return c128mem_vicii_chargen + (address & rom_mask);
        }
    }
    // The address already includes the 16 KB bank, so it is an offset from the base of the whole
    // 64 KB.
    return (phase == 1 ? vicii.ram_base_phi1 : vicii.ram_base_phi2) + address;
}

// Left of the display the new pointer takes effect at once, within the text columns it is queued
// for that column, and past them it waits for the next line. Columns already passed thus keep the
// old data.
static void change_pointer(int column, uint8_t **target, uint8_t *value)
{
    if (column <= 0) {
        *target = value;
    } else if (column < VICII_SCREEN_TEXTCOLS) {
        raster_add_ptr_change_foreground(&vicii.raster, column, reinterpret_cast<void **>(target), value);
    } else {
        raster_add_ptr_change_next_line(&vicii.raster, reinterpret_cast<void **>(target), value);
    }
}

// Rebuilds every pointer from $D018, the banks and the ROM windows. The matrix pointers switch
// immediately, because fetches copy the matrix into vbuf; the character and bitmap pointers are
// read while drawing and so go through change_pointer.
void vicii_update_memory_pointers(int cycle)
{
    int d018 = vicii.regs[0x18];
    // The high nibble of $D018 counts 1 KB steps for the matrix, bits 1-3 count 2 KB steps for
    // characters. $D018 = $15 in bank 0 gives the matrix at $0400 and characters at $1000; in bank
    // 1, $4400 and $5000.
    uint16_t screen_addr = static_cast<uint16_t>(
        ((((d018 & 0xf0) << 6) + vicii.vbank_phi2) & vicii.vaddr_mask_phi2) | vicii.vaddr_offset_phi2);
    uint16_t char_addr = static_cast<uint16_t>(
        ((((d018 & 0x0e) << 10) + vicii.vbank_phi1) & vicii.vaddr_mask_phi1) | vicii.vaddr_offset_phi1);
    // Only bit 3 of $D018 and the bank survive the mask, so a character address of $3800 yields a
    // bitmap at $2000.
    uint16_t bitmap_base = char_addr & 0xe000;

    vicii.screen_ptr = phase_source(2, screen_addr, 0xc00);
    vicii.screen_ptr_phi1 = phase_source(1, screen_addr, 0xc00);
    uint8_t *chargen_ptr = phase_source(1, char_addr, 0x800);
    uint8_t *bitmap_low_ptr = vicii.ram_base_phi1 + bitmap_base;
    uint8_t *bitmap_high_ptr;
    // The 8 KB bitmap is handled as two 4 KB halves. The lower comes straight from RAM, while the
    // upper may fall into ROMH or the character ROM and is tested for both.
    uint16_t high = static_cast<uint16_t>(bitmap_base + 0x1000);
    const uint8_t *romh = vicii_ultimax_romh(1);
    if (romh != nullptr && (high & 0x3fff) >= 0x3000) {
        bitmap_high_ptr = const_cast<uint8_t *>(romh);
    } else if (romh == nullptr && (high & vicii.chargen_mask_phi1) == vicii.chargen_value_phi1) {
        bitmap_high_ptr = c128mem_vicii_chargen;
    } else {
        bitmap_high_ptr = bitmap_low_ptr + 0x1000;
    }

    int column = cycle - 15;
    // The idle byte lives in the video bank, so a bank change during idle display needs a new
    // value from this column on.
    if (vicii.idle_data_location != VICII_IDLE_NONE && vicii.vbank_phi2 != vicii.old_vbank_phi2) {
        int offset = vicii.idle_data_location == VICII_IDLE_39FF ? 0x39ff : 0x3fff;
        raster_add_change_foreground(&vicii.raster, column, &vicii.idle_data,
                                     vicii.ram_base_phi2[vicii.vbank_phi2 + offset]);
    }
    vicii.old_vbank_phi2 = vicii.vbank_phi2;

    // The old_ copies hold the pointer last requested, which may still be queued and not yet in
    // force. Comparing with them keeps repeated calls from queueing the same change twice.
    if (chargen_ptr != vicii.old_chargen_ptr) {
        change_pointer(column, &vicii.chargen_ptr, chargen_ptr);
        vicii.old_chargen_ptr = chargen_ptr;
    }
    if (bitmap_low_ptr != vicii.old_bitmap_low_ptr) {
        change_pointer(column, &vicii.bitmap_low_ptr, bitmap_low_ptr);
        vicii.old_bitmap_low_ptr = bitmap_low_ptr;
    }
    if (bitmap_high_ptr != vicii.old_bitmap_high_ptr) {
        change_pointer(column, &vicii.bitmap_high_ptr, bitmap_high_ptr);
        vicii.old_bitmap_high_ptr = bitmap_high_ptr;
    }
}

// --- row fetch and bad lines

static int is_bad_line(int line, int allow, int ysmooth)
{
    return allow && line >= vicii.first_dma_line && line <= vicii.last_dma_line && (line & 7) == ysmooth;
}

// The background seen beside the last column depends on the last matrix byte: its low nibble in
// one case, its top two bits choosing one of $D021-$D024 in the other. Byte $80 selects $D023.
static void next_line_xsmooth_color(void)
{
    if (vicii.get_background_from_vbuf == 2) {
        raster_add_change_next_line(&vicii.raster, &vicii.raster.xsmooth_color, vicii.last_vbuf_byte & 15);
    } else if (vicii.get_background_from_vbuf == 4) {
        raster_add_change_next_line(&vicii.raster, &vicii.raster.xsmooth_color,
                                    vicii.regs[0x21 + (vicii.last_vbuf_byte >> 6)] & 15);
    }
}

// Fills num columns of vbuf and cbuf from col on. The first delay columns do not reach the matrix:
// with col 0, num 40 and delay 3, columns 0-2 read $FF and columns 3-39 come from mem_counter + 3
// onwards. A request outside the row is dropped whole.
void vicii_fetch_matrix(int col, int num, int delay)
{
    if (col < 0 || num <= 0 || col + num > VICII_SCREEN_TEXTCOLS) {
        return;
    }
    int cpu_columns = delay > 0 ? (delay < num ? delay : num) : 0;
    if (cpu_columns > 0) {
        // the CPU still drives the bus: the matrix reads $FF, the colour
        // nibble what the CPU fetches at its program counter
        uint8_t cpu_byte = vicii.ram_base_phi2[maincpu_regs.pc & 0xffff];
        for (int i = 0; i < cpu_columns; i++) {
            vicii.vbuf[col + i] = 0xff;
            vicii.cbuf[col + i] = cpu_byte & 0x0f;
        }
        if (num <= delay) {
            vicii.last_vbuf_byte = 0xff;
        }
    }
    const uint8_t *colorram = c128mem_vicii_colorram;
    int start = cpu_columns;
    int first = (vicii.mem_counter + col + (delay > 0 ? delay : 0)) & 0x3ff;
    // The matrix counter has ten bits. Starting at 1000, 40 columns would end at 1040, beyond
    // 1024, so such a row is read byte by byte with the offset masked.
    if (first + (num - start) <= 0x400) {
        // the row does not wrap around the matrix: straight copies
        const uint8_t *colors = colorram + first;
        uint8_t *cbuf = vicii.cbuf + col + start;
        memcpy(vicii.vbuf + col + start, vicii.screen_ptr + first, static_cast<size_t>(num - start));
        for (int i = 0; i < num - start; i++) {
            cbuf[i] = colors[i] & 0x0f;
        }
    } else {
        for (int i = start; i < num; i++) {
            int offset = (vicii.mem_counter + col + (delay > 0 ? delay : 0) + (i - start)) & 0x3ff;
            vicii.vbuf[col + i] = vicii.screen_ptr[offset];
            vicii.cbuf[col + i] = colorram[offset] & 0x0f;
        }
    }
    if (num > delay) {
        vicii.last_vbuf_byte = vicii.vbuf[VICII_SCREEN_TEXTCOLS - 1];
    }
    // Only a fetch that reaches the last column can affect the background of the next line.
    if (col + num >= VICII_SCREEN_TEXTCOLS) {
        next_line_xsmooth_color();
    }
}

// Runs at most once per line: memory_fetch_done is 0 before the check, 1 after it and 2 once the
// row has been fetched. Returns 1 only if this call started a bad line.
int vicii_check_bad_line(int sub)
{
    if (vicii.memory_fetch_done) {
        return 0;
    }
    vicii.memory_fetch_done = 1;
    vicii.mem_counter = vicii.memptr;
    if (!is_bad_line(static_cast<int>(vicii.raster.current_line), vicii.allow_bad_lines, vicii.raster.ysmooth)) {
        return 0;
    }
    vicii_fetch_matrix(0, VICII_SCREEN_TEXTCOLS, 0);
    vicii.raster.idle_state = 0;
    vicii.raster.row_counter = 0;
    vicii.idle_state = 0;
    vicii.idle_data_location = VICII_IDLE_NONE;
    vicii.ycounter_reset_checked = 1;
    vicii.memory_fetch_done = 2;
    // sub shortens the steal by the cycles it starts late, so the end stays put: with sub 2, 41
    // cycles are taken from fetch_clk + 2, still ending at fetch_clk + 43.
    vicii_steal_cycles(vicii.fetch_clk, 43 - sub, sub);
    vicii.bad_line = 1;
    return 1;
}

// The line leaves idle state from column/pixel of cycle c on.
static void leave_idle_state(int column, int pixel)
{
    // The drawn idle state changes through the queue, in columns for the foreground and pixels for
    // the background, while vicii.idle_state changes at once. Code that needs the former state
    // must read it before this call.
    raster_add_change_foreground(&vicii.raster, column, &vicii.raster.idle_state, 0);
    raster_add_change_background(&vicii.raster, pixel, &vicii.raster.idle_state, 0);
    vicii.idle_state = 0;
    vicii.idle_data_location = VICII_IDLE_NONE;
}

// Handles a change of scroll or display enable in mid-line. Call it with allow_bad_lines already
// updated but raster.ysmooth still old, since the old scroll is read from there and the new one
// from value.
void vicii_bad_line_change(int value, int cycle, int line, int old_allow_bad_lines)
{
    int was = is_bad_line(line, old_allow_bad_lines, vicii.raster.ysmooth);
    int now = is_bad_line(line, vicii.allow_bad_lines, value & 7);
    if (was == now) {
        return;
    }
    int c = cycle;
    if (was) {
        // cancelled: the line stays in display state
        if (c < VICII_FETCH_CYCLE) {
            vicii.bad_line = 0;
        }
        // A cancellation in cycle 0 leaves no trace of the bad line. Later, display state has
        // already been entered, and past cycle 13 the row counter is reset as well, once per line.
        if (c > 0) {
            leave_idle_state(c - 15, 8 * c - 104);
            if (c > 13 && !vicii.ycounter_reset_checked) {
                vicii.ycounter_reset_checked = 1;
                vicii.raster.row_counter = 0;
            }
        }
        return;
    }
    // started
    if (c >= VICII_FETCH_CYCLE && c < 54) {
        vicii.bad_line = 1;
        if (c <= 13) {
            vicii.raster.row_counter = 0;
        }
        vicii.ycounter_reset_checked = 1;
        // The steal ends at cycle 54 however late it begins: a start in cycle 20 takes 34 cycles.
        int n = 54 - c;
        vicii_steal_cycles(maincpu_clk, n, 0);
        vicii.mem_counter = vicii.memptr;
        // Before cycle 14 the whole row is read. Later, in display state, the fetch joins the row
        // at its own column: cycle 20 fills columns 6-39, the first three with $FF. From idle
        // state the same 34 bytes go to the start of vbuf, vbuf_start remembers column 6, and the
        // counter advances by only 34.
        if (c < 14) {
            vicii_fetch_matrix(0, VICII_SCREEN_TEXTCOLS, c - 11);
            vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        } else if (!vicii.idle_state) {
            vicii_fetch_matrix(c - 14, n, 3);
            vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        } else {
            vicii_fetch_matrix(0, n, 3);
            vicii.mem_counter_inc = n;
            vicii.vbuf_start = c - 14;
        }
        leave_idle_state(c - 14, 8 * c - 96);
        // This keeps the fetch alarm from fetching the row a second time on this line.
        vicii.memory_fetch_done = 2;
        // No matrix data is read here. Before the fetch cycle the alarm still does that; from
        // cycle 54 to 57 it is too late, but the line still goes to display state, with a zero
        // counter step if it was idle.
        vicii.raster.display_forced = 1;
    } else if (c < VICII_FETCH_CYCLE || c <= 57) {
        vicii.bad_line = 1;
        if (vicii.idle_state) {
            vicii.mem_counter_inc = 0;
        }
        leave_idle_state(c - 14, 8 * c - 96);
    } else {
        vicii.force_display_state = 1;
    }
}

// --- cycle stealing

void vicii_steal_cycles(uint32_t start, int num, int sub)
{
    // With writes covering the whole steal, nothing is left to take.
    if (num <= 0) {
        return;
    }
    uint32_t n = static_cast<uint32_t>(num);
    // The steal really begins at s, after the CPU's write cycles; start stays the nominal clock
    // and is used to recognise a steal that continues the previous one.
    uint32_t s = start + static_cast<uint32_t>(sub);
    InterruptStatus *st = main_interrupt_status;
    if (st == nullptr) {
        maincpu_clk += n;
        vicii_last_scaled_clk += n;
        return;
    }
    if (start == st->stolen_end_clk) {
        st->last_stolen_cycles += n;
    } else {
        st->last_stolen_cycles = n;
    }
    // The entry records how far the CPU had already run past s, so it must be added before
    // maincpu_clk moves. The count tested below includes it.
    interrupt_add_dma_entry(st, maincpu_clk - s, s);

    uint32_t d = (maincpu_last_opcode_info & INTERRUPT_OPINFO_DELAYS_INTERRUPT) ? 2 : 1;
    bool first = st->num_dma_entries == 1;
    bool irq_flag = st->irq_clk >= start && s == maincpu_clk - d && first;
    bool nmi_flag = st->nmi_clk >= start && s == maincpu_clk - d && first;

    // Both clocks move by the same amount, so the stolen cycles do not count as elapsed time
    // between them.
    maincpu_clk += n;
    vicii_last_scaled_clk += n;
    st->stolen_end_clk = s + n;

    // An interrupt raised up to s keeps its distance from the CPU clock; one raised later is moved
    // to the end of the steal. With s = 100 and n = 43, clock 90 becomes 133 and 120 becomes 143,
    // or one less when the flag computed above is set.
    st->irq_clk = st->irq_clk > s ? s + n : st->irq_clk + n;
    st->nmi_clk = st->nmi_clk > s ? s + n : st->nmi_clk + n;
    if (irq_flag) {
        st->irq_clk--;
    }
    if (nmi_flag) {
        st->nmi_clk--;
    }
}

// --- fetch alarm

void vicii_fetch_next_after_sprites(void)
{
    int line = static_cast<int>(vicii.raster.current_line);
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    // One line of margin on each side of the DMA range still gets a matrix check. Elsewhere only
    // the sprite check is needed, one line later at the same cycle.
    if (line >= vicii.first_dma_line - 1 && line <= vicii.last_dma_line + 1) {
        vicii.fetch_state = VICII_FETCH_MATRIX;
        vicii.fetch_clk = line_start_of(vicii.sprite_fetch_clk) + cpl + VICII_FETCH_CYCLE;
    } else {
        vicii.fetch_state = VICII_CHECK_SPRITE_DMA;
        vicii.fetch_clk = vicii.sprite_fetch_clk + cpl;
    }
}

void vicii_fetch_folded_line(void)
{
    if (!vicii.memory_fetch_done) {
        vicii_check_bad_line(0);
    }
    vicii_skip_to_next_dma_line();
}

void vicii_fetch_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    if (vicii_resync_if_stale()) {
        return;
    }
    // the CPU's write cycles at the end of the instruction that ran over
    // the fetch clock cannot be stolen
    bool window = false;
    uint32_t ws = 0;
    uint32_t we = 0;
    // A late alarm may fall on write cycles. BRK pushes three bytes and then reads its vector,
    // hence clk - 5 to clk - 3; JSR pushes two and then reads the high target byte. For other
    // opcodes the writes are the final cycles.
    if (offset > 0) {
        uint32_t clk = maincpu_clk;
        int op = static_cast<int>(maincpu_last_opcode_info & 0xff);
        if (op == 0x00) {
            window = true;
            ws = clk - 5;
            we = clk - 3;
        } else if (op == 0x20) {
            window = true;
            ws = clk - 3;
            we = clk - 2;
        } else if (opcode_write_cycles[static_cast<size_t>(op)] != 0) {
            window = true;
            ws = clk - opcode_write_cycles[static_cast<size_t>(op)];
            we = clk - 1;
        }
    }

    // One call works through every fetch that has already come due, since a steal moves
    // maincpu_clk on and can make the next fetch due too.
    for (;;) {
        int sub = 0;
        if (window && vicii.fetch_clk >= ws && vicii.fetch_clk <= we) {
            // The fetch waits until the writes are over: with writes at 99-101 and a fetch at 100,
            // sub is 2.
            sub = static_cast<int>(we - vicii.fetch_clk + 1);
        }
        int move = 0;
        RasterSpriteStatus *status = vicii.raster.sprite_status;
        switch (vicii.fetch_state) {
        case VICII_FETCH_MATRIX:
            // With sprites active, this line's sprite check comes next. Without them the handler
            // can go straight to the next line that needs a matrix check.
            if (status->visible_msk != 0 || status->dma_msk != 0) {
                int started = vicii_check_bad_line(sub);
                vicii.fetch_state = VICII_CHECK_SPRITE_DMA;
                vicii.fetch_clk = line_start_of(vicii.fetch_clk) + static_cast<uint32_t>(vicii.sprite_fetch_cycle);
                if (vicii.fetch_clk <= maincpu_clk && offset != 0) {
                    // A steal ahead of the writes pushes them 43 cycles back, so the window moves
                    // too. A steal delayed by sub begins after the writes, and the window stays.
                    move = (started && sub == 0) ? 43 : 0;
                    break;
                }
                alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
                return;
            }
            if (!vicii.memory_fetch_done) {
                vicii_check_bad_line(sub);
            }
            vicii_skip_to_next_dma_line();
            alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
            return;
        case VICII_CHECK_SPRITE_DMA:
            vicii.sprite_fetch_clk = line_start_of(vicii.fetch_clk) + static_cast<uint32_t>(vicii.sprite_fetch_cycle);
            vicii_sprites_check();
            if (vicii.fetch_clk <= maincpu_clk && offset != 0) {
                break;
            }
            alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
            return;
        default: {
            ViciiSpriteFetchResult result = vicii_fetch_sprite_group(offset, sub);
            if (!result.go_on) {
                return;
            }
            move = result.window_move;
            break;
        }
        }
        ws += static_cast<uint32_t>(move);
        we += static_cast<uint32_t>(move);
    }
}

// --- phase-1 bus value

static uint8_t ram1(int offset)
{
    return vicii.ram_base_phi1[(vicii.vbank_phi1 + offset) & 0xffff];
}

static uint8_t sprite_pointer(int n)
{
    // The eight sprite pointers end the 1 KB matrix: with $D018 = $14, sprite 2 is read at $07FA
    // of the bank.
    return ram1((((vicii.regs[0x18] & 0xf0) << 6) + 0x3f8 + n) & 0xffff);
}

static uint8_t graphics_byte(int k, int line)
{
    (void)line;
    int row = vicii.raster.row_counter;
    bool idle = vicii.idle_state != 0;
    switch (vicii.raster.video_mode) {
    case 0:
    case 1:
        return idle ? ram1(0x3fff) : vicii.chargen_ptr[vicii.vbuf[k] * 8 + row];
    case 2:
    case 3:
    case 6:
    case 7: {
        if (idle) {
            // Modes 4 and up are the extended colour modes, which hold address bits 9 and 10 low:
            // $3FFF becomes $39FF, and the bitmap mask $FFF becomes $9FF.
            return ram1(vicii.raster.video_mode >= 6 ? 0x39ff : 0x3fff);
        }
        // Bit 12 of the bitmap offset selects the half: memptr 520 with k and row 0 gives $1040,
        // which is byte $40 of the upper half.
        int a = ((vicii.memptr + k) * 8 + row) & 0x1fff;
        int mask = vicii.raster.video_mode >= 6 ? 0x9ff : 0xfff;
        return (a & 0x1000) ? vicii.bitmap_high_ptr[a & mask] : vicii.bitmap_low_ptr[a & mask];
    }
    case 4:
    case 5:
        return idle ? ram1(0x39ff) : vicii.chargen_ptr[(vicii.vbuf[k] & 0x3f) * 8 + row];
    default:
        return ram1(0x3fff);
    }
}

uint8_t vicii_phi1_bus_value(void)
{
    if (vicii_test_bus_value >= 0) {
        return static_cast<uint8_t>(vicii_test_bus_value);
    }
    if (!vicii.initialized || vicii.ram_base_phi1 == nullptr) {
        return 0xff;
    }
    int c = vicii_cycle_of(maincpu_clk);
    int line = vicii_line_of(maincpu_clk);
    if (c <= 8) {
        // Even cycles step through the pointers: cycle 0 reads sprite 3, cycle 4 sprite 5 and
        // cycle 8 sprite 7.
        return (c & 1) ? ram1(0x3fff) : sprite_pointer(3 + c / 2);
    }
    if (c == 9) {
        return ram1(0x3fff);
    }
    if (c <= 14) {
        return ram1(0x3f00 + ((255 - 5 * line - (c - 10)) & 255));
    }
    if (c <= 54) {
        return graphics_byte(c - 15, line);
    }
    switch (c) {
    case 57:
        return sprite_pointer(0);
    case 59:
        return sprite_pointer(1);
    case 61:
        return sprite_pointer(2);
    case 55:
    case 56:
    case 58:
    case 60:
    case 62:
        return ram1(0x3fff);
    default:
        return 0x40; // the extra cycles of NTSC lines
    }
}

uint8_t vicii_phi1_bus_value_synced(void)
{
    // Due alarms run first, because the graphics byte depends on vbuf, the row counter and the
    // idle state that a fetch may still have to update.
    vicii_run_pending_alarms(0);
    return vicii_phi1_bus_value();
}
