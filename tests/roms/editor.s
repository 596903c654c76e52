; Nubo test screen editor ($C000-$CFFF): a signature and one routine.
;
; Built with IDLE (the set a running emulator boots when the user's ROMs
; are absent), the routine first writes a note on both screens: that this
; is Nubo's test ROM set, that the C128 ROM images are not installed, and
; where they go. The VIC-IIe shows it in 40 columns over the character
; ROM's lower case set (our font, chargen.s built with FONT); the VDC gets
; that font copied into its RAM and an 80x25 text screen with attributes.
; The KERNAL's self test calls the routine with the system ROMs and I/O
; mapped (CR = $00) and interrupts off; it returns ID_EDITOR | $80 in A and
; leaves the self test's zero page ($F0-$FC) and mailbox alone.
        .include "layout.inc"
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST EDITOR", ID_EDITOR

        .segment "CODE"
.ifdef IDLE
        jsr note
.endif
        lda #ID_EDITOR | $80
        rts

.ifdef IDLE

CR        = $FF00
PORT_DIR  = $00
PORT_DATA = $01
VIC       = $D000
VDC_ADDR  = $D600
VDC_DATA  = $D601

; VIC-IIe: screen at $0800, characters at $1800 of bank 0, where the VIC
; sees the character ROM's lower case set (while port line 2 is low)
VIC_SCREEN  = $0800
VIC_COLORS  = $D800
VIC_D018    = ((VIC_SCREEN / $0400) << 4) | ((($1800 / $0800) & 7) << 1)
VIC_COLUMN  = 1
; the lower case set as the CPU reads it at $D000 with I/O off
ROM_LOWER   = $D800
GLYPHS      = 128

; VDC: screen $0000, attributes $0800, characters $2000 (16 bytes each)
VDC_SCREEN  = $0000
VDC_ATTRS   = $0800
VDC_CHARSET = $2000
VDC_COLUMN  = 21

VDC_R_UPDATE_HI = 18
VDC_R_UPDATE_LO = 19
VDC_R_COPY      = 24
VDC_R_COUNT     = 30
VDC_R_DATA      = 31

; colours: VIC-IIe, VDC attribute (RGBI)
VIC_WHITE  = 1
VIC_YELLOW = 7
VIC_GREY   = 15
VDC_WHITE  = 15
VDC_YELLOW = 13
VDC_GREY   = 14

; zero page of the note, apart from the self test's
zp_line   = $E0         ; and $E1: the line table entry
zp_screen = $E2         ; and $E3: VIC-IIe screen address
zp_color  = $E4         ; and $E5: its colour RAM address
zp_glyph  = $E6         ; and $E7: a glyph in the character ROM
zp_length = $E8
zp_count  = $E9
zp_text   = $EA         ; and $EB: the line's text
zp_vdc    = $EC         ; and $ED: its VDC screen address

; Screen codes of the lower case set, ours for '\', '^', '_', '~'. ASCII
; numbers, since a character constant is itself translated by the map. The
; rest (upper case letters, digits, signs) are their ASCII codes already.
.repeat 26, n
        .charmap $61 + n, 1 + n ; a-z
.endrepeat
        .charmap $40, 0         ; @
        .charmap $5B, 27        ; [
        .charmap $5C, 28        ; \
        .charmap $5D, 29        ; ]
        .charmap $5E, 30        ; ^
        .charmap $5F, 31        ; _
        .charmap $7E, 126       ; ~

note:
        ; port lines 0-2 driven: colour RAM bank 0 for the CPU and the
        ; VIC-IIe (lines 0, 1 high), the character ROM for the VIC-IIe (line 2 low)
        lda #$03
        sta PORT_DATA
        lda #$07
        sta PORT_DIR
        ldx #vic_regs_end - vic_regs - 2
@vic:   ldy vic_regs,x
        lda vic_regs + 1,x
        sta VIC,y
        dex
        dex
        bpl @vic
        ldx #0
@clear: lda #' '
        sta VIC_SCREEN,x
        sta VIC_SCREEN + $100,x
        sta VIC_SCREEN + $200,x
        sta VIC_SCREEN + $300,x
        lda #VIC_GREY
        sta VIC_COLORS,x
        sta VIC_COLORS + $100,x
        sta VIC_COLORS + $200,x
        sta VIC_COLORS + $300,x
        inx
        bne @clear

        jsr vdc_setup
        jsr vdc_font

        lda #<lines
        sta zp_line
        lda #>lines
        sta zp_line + 1
@line:  ldy #1
        lda (zp_line),y         ; a screen address of 0 ends the table
        beq @done
        jsr write_line
        ; the next entry: after the text
        lda zp_text
        clc
        adc zp_length
        sta zp_line
        lda zp_text + 1
        adc #0
        sta zp_line + 1
        jmp @line
@done:  rts

; The VDC's registers, then its screen cleared to spaces and its attributes
; to the body colour by block fills (one byte stored, 8 x 256 filled).
vdc_setup:
        ldy #0
@regs:  ldx vdc_regs,y
        bmi @clear
        lda vdc_regs + 1,y
        jsr vdc_store
        iny
        iny
        bne @regs
@clear: lda #>VDC_SCREEN
        ldy #<VDC_SCREEN
        jsr vdc_address
        lda #' '
        jsr vdc_fill
        lda #>VDC_ATTRS
        ldy #<VDC_ATTRS
        jsr vdc_address
        lda #VDC_GREY
        ; falls through

; A = byte; stores it at the update address, then fills 2048 bytes after it
vdc_fill:
        ldx #VDC_R_DATA
        jsr vdc_store
        lda #8
        sta zp_count
@fill:  ldx #VDC_R_COUNT
        lda #0                  ; 256 bytes
        jsr vdc_store
        dec zp_count
        bne @fill
        rts

; The lower case set from the character ROM into VDC RAM: 8 glyph rows,
; then 8 blank rows, per character. The ROM shows at $D000 only with I/O
; off, the VDC only with I/O on.
vdc_font:
        lda #>VDC_CHARSET
        ldy #<VDC_CHARSET
        jsr vdc_address
        ldx #VDC_R_DATA
        stx VDC_ADDR
        lda #<ROM_LOWER
        sta zp_glyph
        lda #>ROM_LOWER
        sta zp_glyph + 1
        lda #GLYPHS
        sta zp_count
@char:  ldy #0
@row:   lda #$01
        sta CR                  ; character ROM instead of I/O
        lda (zp_glyph),y
        ldx #$00
        stx CR
        jsr vdc_data
        iny
        cpy #8
        bne @row
        lda #0
@blank: jsr vdc_data
        iny
        cpy #16
        bne @blank
        clc
        lda zp_glyph
        adc #8
        sta zp_glyph
        bcc @next
        inc zp_glyph + 1
@next:  dec zp_count
        bne @char
        rts

; The entry of the line table at zp_line: its text into VIC-IIe screen and
; colour RAM, and into VDC screen and attribute RAM. Entry: +0 VIC-IIe
; screen address, +2 VDC screen address, +4 VIC-IIe colour, +5 VDC colour,
; +6 length, +7 the text in screen codes.
write_line:
        ldy #0
        lda (zp_line),y
        sta zp_screen
        sta zp_color
        iny
        lda (zp_line),y
        sta zp_screen + 1
        clc
        adc #>(VIC_COLORS - VIC_SCREEN)
        sta zp_color + 1
        iny
        lda (zp_line),y
        sta zp_vdc
        iny
        lda (zp_line),y
        sta zp_vdc + 1
        ldy #6
        lda (zp_line),y
        sta zp_length
        clc
        lda zp_line
        adc #7
        sta zp_text
        lda zp_line + 1
        adc #0
        sta zp_text + 1

        ldy #4
        lda (zp_line),y
        tax
        ldy #0
@vic:   lda (zp_text),y
        sta (zp_screen),y
        txa
        sta (zp_color),y
        iny
        cpy zp_length
        bne @vic

        lda zp_vdc + 1
        ldy zp_vdc
        jsr vdc_address
        ldx #VDC_R_DATA
        stx VDC_ADDR
        ldy #0
@vdc:   lda (zp_text),y
        jsr vdc_data
        iny
        cpy zp_length
        bne @vdc
        ; the attributes: the colour once, then a fill over the rest
        lda zp_vdc + 1
        clc
        adc #>(VDC_ATTRS - VDC_SCREEN)
        ldy zp_vdc
        jsr vdc_address
        ldy #5
        lda (zp_line),y
        ldx #VDC_R_DATA
        jsr vdc_store
        ldx zp_length
        dex
        txa
        ldx #VDC_R_COUNT
        jmp vdc_store

; A = high byte, Y = low byte of the VDC update address
vdc_address:
        ldx #VDC_R_UPDATE_HI
        jsr vdc_store
        tya
        ldx #VDC_R_UPDATE_LO
        ; falls through

; X = register, A = value
vdc_store:
        stx VDC_ADDR
vdc_data:
        bit VDC_ADDR            ; status bit 7: ready
        bpl vdc_data
        sta VDC_DATA
        rts

; register, value; from the end down
vic_regs:
        .byte $11, $1B          ; text, screen on, 25 rows
        .byte $16, $08          ; 40 columns
        .byte $18, VIC_D018
        .byte $20, 0            ; black border
        .byte $21, 0            ; black background
vic_regs_end:

; register, value; ends with $FF. An 80x25 text screen with attributes
; on a PAL frame of 312 lines, the cursor off.
vdc_regs:
        .byte 0, 126, 1, 80, 2, 102, 3, $49, 4, 38, 5, 0, 6, 25, 7, 32
        .byte 8, 0, 9, 7, 10, $20, 11, 7, 12, >VDC_SCREEN, 13, <VDC_SCREEN
        .byte 20, >VDC_ATTRS, 21, <VDC_ATTRS, 22, $78, 23, 8
        .byte VDC_R_COPY, $20   ; block fills, not copies
        .byte 25, $47, 26, $F0, 27, 0, 28, >VDC_CHARSET, 29, 7
        .byte 34, $7D, 35, $64, 36, 5
        .byte $FF

; row, VIC-IIe colour, VDC colour, text
.macro LINE row, vic, vdc, text
        .assert VIC_COLUMN + .strlen(text) <= 40, error, "a line fits the 40 columns"
        .assert .strlen(text) >= 2, error, "the attribute fill needs 2 characters"
        .word VIC_SCREEN + row * 40 + VIC_COLUMN
        .word VDC_SCREEN + row * 80 + VDC_COLUMN
        .byte vic, vdc
        .byte .strlen(text)
        .byte text
.endmacro

lines:
        LINE  2, VIC_WHITE,  VDC_WHITE,  "This is Nubo's test ROM set."
        LINE  4, VIC_GREY,   VDC_GREY,   "The C128 ROM images are not installed."
        LINE  6, VIC_GREY,   VDC_GREY,   "Copy kernal, basiclo, basichi, chargen,"
        LINE  7, VIC_GREY,   VDC_GREY,   "kernal64 and basic64 into the folder"
        LINE  9, VIC_YELLOW, VDC_YELLOW, "  ~/.local/share/nubo/C128"
        LINE 10, VIC_YELLOW, VDC_YELLOW, "  ($XDG_DATA_HOME/nubo/C128)"
        LINE 12, VIC_GREY,   VDC_GREY,   "and start Nubo again."
        .word 0
.endif

; Left zero; the build sets it so that the editor sum is one the loader knows.
        .segment "SUMFIX"
        .res 512, 0
