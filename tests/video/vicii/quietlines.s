; Long stretches without a chip access, run by the test KERNAL from $2000
; (CR $00), I set. A text screen of our own glyphs ($0400, characters
; $3000) without sprites most of the time. The main loop waits from about
; 20 to 320 raster lines, reads $D012, $D011, $D019, $D01E and $D01F into
; a log at $4000 that wraps, writes the idle bytes $39FF and $3FFF (RAM,
; which the chip is not told of), YSCROLL (which starts and cancels bad
; lines, now and then with the display off or ECM on), the border colour,
; and every eighth pass switches sprite 0 on below the line read, then off
; again. The raster interrupt moves its line by 37 each time and the
; collision interrupts are on; the handler logs $D019 and $D012.

.include "textscreen.inc"

DELAY    = $FC
PASS     = $FA

        .segment "CODE"
start:  take_machine

        ; glyphs and sprite data from $3000, the screen and its colours
        fill_text_screen 9
        lda #$e0                ; sprite 0 from $3800
        sta SCREEN + $3f8
        lda #100
        sta VIC + $00
        lda #$00
        sta VIC + $10
        sta VIC + $15
        lda #$02
        sta VIC + $27
        lda #$1c                ; screen $0400, characters $3000
        sta VIC + $18
        lda #$1b
        sta VIC + $11
        lda #$08
        sta VIC + $16
        lda #$0e
        sta VIC + $20
        lda #$06
        sta VIC + $21
        lda #90
        sta VIC + $12
        lda #$0f
        sta VIC + $19
        lda #$07                ; raster, sprite-background, sprite-sprite
        sta VIC + $1a
        lda #$00
        sta LOGX
        sta DELAY
        sta PASS
        cli

main:   inc DELAY
        lda DELAY
        and #$0f
        tay
        iny
@outer: ldx #0                  ; about 1280 cycles a step
@inner: dex
        bne @inner
        dey
        bne @outer
        ldx LOGX
        lda VIC + $12
        sta LOG,x
        inx
        lda VIC + $11
        sta LOG,x
        inx
        lda VIC + $19
        sta LOG,x
        inx
        lda VIC + $1e
        sta LOG,x
        inx
        lda VIC + $1f
        sta LOG,x
        inx
        stx LOGX

        lda DELAY               ; the idle bytes change behind the chip's back
        sta $3fff
        eor #$ff
        sta $39ff

        inc PASS
        lda PASS
        and #$07
        bne @off
        ; sprite 0 on from the line after the one read
        lda VIC + $12
        clc
        adc #2
        sta VIC + $01
        lda #$01
        sta VIC + $15
        bne @scroll
@off:   lda #$00
        sta VIC + $15
@scroll:
        ; YSCROLL from the pass, the display off or ECM on now and then
        lda PASS
        and #$0f
        cmp #$05
        beq @blank
        cmp #$0b
        beq @ecm
        lda DELAY
        and #$07
        ora #$18
        bne @d011
@blank: lda #$0b
        bne @d011
@ecm:   lda #$5b
@d011:  sta VIC + $11
        lda DELAY
        sta VIC + $20
        jmp main

irq:    pha
        txa
        pha
        ldx LOGX
        lda VIC + $19
        sta VIC + $19
        sta LOG,x
        inx
        lda VIC + $12
        sta LOG,x
        inx
        stx LOGX
        clc
        adc #37                 ; the next compare 37 lines on
        sta VIC + $12
        pla
        tax
        pla
        rti

; x pages from PTR: byte y of page p holds y eor (p's high byte)
        fill_routine
