; Sprite collisions polled within their line, run by the test KERNAL from
; $2000 (CR $00: system ROMs, I/O, RAM bank 0 below $4000), I set.
; Hires bitmap at $0000 with the screen (and sprite pointers) at $0C00;
; sprites 0 and 1 overlap at X = $20 and sprite 2 lies at X = $60 on set
; bitmap pixels (bitmap row 6, columns 9-11), all with Y = 100. Three frames,
; each polling one register from line 96 to line 116 after clearing the
; collisions and acknowledging in line 200: $D01E, then $D019, then $D01F.
; The test records every read with its clock; $3000 is $FF at the end.

VIC      = $D000
BITMAP   = $0000
SCREEN   = $0C00
SPRITE   = $3800                ; pointer $E0
RES      = $3000

        .segment "CODE"
start:  sei
        lda #$00
        sta RES
        ; sprite data: all pixels set
        ldx #63
        lda #$ff
@data:  sta SPRITE,x
        dex
        bpl @data
        ; bitmap row 6: clear, then columns 9-11 set
        ldx #0
        lda #$00
@row:   sta BITMAP + $0780,x
        sta BITMAP + $0780 + $40,x
        inx
        bne @row
        ldx #23
        lda #$ff
@cols:  sta BITMAP + $0780 + 9 * 8,x
        dex
        bpl @cols
        lda #$e0
        sta SCREEN + $3f8
        sta SCREEN + $3f9
        sta SCREEN + $3fa
        lda #$20
        sta VIC + $00           ; sprite 0 X
        sta VIC + $02           ; sprite 1 X
        lda #$60
        sta VIC + $04           ; sprite 2 X
        lda #100
        sta VIC + $01
        sta VIC + $03
        sta VIC + $05
        lda #$00
        sta VIC + $10           ; X bit 8
        sta VIC + $17           ; no expansion
        sta VIC + $1d
        sta VIC + $1b           ; sprites before the graphics
        sta VIC + $1c           ; hires sprites
        sta VIC + $1a           ; no interrupts
        lda #$07
        sta VIC + $15
        lda #$30                ; screen $0C00, bitmap $0000
        sta VIC + $18
        lda #$3b                ; bitmap, display on, 25 rows, YSCROLL 3
        sta VIC + $11
        lda #$08                ; 40 columns, XSCROLL 0
        sta VIC + $16

        jsr clear
@a:     lda VIC + $1e
        ldy VIC + $12
        cpy #117
        bne @a

        jsr clear
@b:     lda VIC + $19
        ldy VIC + $12
        cpy #117
        bne @b

        jsr clear
@c:     lda VIC + $1f
        ldy VIC + $12
        cpy #117
        bne @c

        lda #$ff
        sta RES
done:   jmp done

; In line 200: both collision registers read, $D019 acknowledged; returns
; in line 96.
clear:  ldx #200
        jsr wait_line
        lda VIC + $1e
        lda VIC + $1f
        lda #$0f
        sta VIC + $19
        ldx #96
        jsr wait_line
        rts

wait_line:
@wait:  cpx VIC + $12
        bne @wait
        rts
