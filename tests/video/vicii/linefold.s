; The VIC-IIe read and written at cycles that move from pass to pass, run
; by the test KERNAL from $2000 (CR $00), I set. A text screen of our own
; glyphs ($0400, characters $3000) under four sprites ($3800-$38FF) that
; overlap each other and the text. The main loop waits a growing number of
; cycles, reads $D012, $D011, $D019, $D01E and $D01F into a log at $4000
; that wraps, switches the sprites on (sprite 0 on the next line) and off,
; writes YSCROLL (which starts
; and cancels bad lines, now and then with the display off), logs CIA 1's
; timer A twice and changes the background colour. The raster interrupt moves its line by 37
; each time and the collision interrupts are on; the handler logs $D019
; and $D012.

.include "textscreen.inc"

DELAY    = $FC
PASS     = $FA

        .segment "CODE"
start:  take_machine
        lda #$ff                ; CIA 1 timer A runs on and on: the clock
        sta $dc04               ; the program reads
        sta $dc05
        lda #$11
        sta $dc0e

        ; glyphs and sprite data from $3000, the screen and its colours
        fill_text_screen 9
        ldx #3
@ptrs:  txa
        ora #$e0                ; sprite n from $3800 + 64n
        sta SCREEN + $3f8,x
        dex
        bpl @ptrs

        ; sprite n at the X and Y of its table entry (sprite 0 across the
        ; first DMA line), colour n + 2
        ldx #3
@spr:   txa
        asl
        tay
        lda sprx,x
        sta VIC + $00,y
        lda spry,x
        sta VIC + $01,y
        txa
        clc
        adc #2
        sta VIC + $27,x
        dex
        bpl @spr
        lda #$00
        sta VIC + $10
        lda #$0a                ; Y expanded: the DMA runs 42 lines
        sta VIC + $17
        lda #$0f
        sta VIC + $15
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
        and #$1f
        tax
@wait:  dex                     ; 5 cycles a step: the polls move on
        bpl @wait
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

        inc PASS
        lda PASS
        and #$03
        bne @scroll
        ; every fourth pass the sprites go off or on: some of them, from
        ; the pass count, with sprite 0 moved to the line after the one
        ; read, where the write may land before the fetch
        lda PASS
        and #$10
        beq @sprites
        lda PASS
        lsr
        lsr
        lsr
        and #$0f
        ora #$01
        tay
        lda VIC + $12
        clc
        adc #1
        sta VIC + $01
        sty VIC + $15
        ldy #12                 ; 60 cycles without an access: the line's
@hold:  dey                     ; sprite check comes by itself
        bne @hold
        beq @scroll
@sprites:
        sta VIC + $15
@scroll:
        ; YSCROLL from the wait, the display off in one pass of 64
        lda DELAY
        and #$3f
        beq @off
        lda DELAY
        and #$07
        ora #$18
        sta VIC + $11
        bne @clock
@off:   lda #$0b
        sta VIC + $11
@clock: lda $dc04               ; the cycles after the write: stolen or not
        sta LOG,x
        inx
        lda $dc04
        sta LOG,x
        inx
        stx LOGX
        lda DELAY
        sta VIC + $21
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

sprx:   .byte 60, 80, 100, 120
spry:   .byte 40, 70, 100, 130

; x pages from PTR: byte y of page p holds y eor (p's high byte)
        fill_routine
