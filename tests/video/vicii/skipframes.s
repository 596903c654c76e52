; Everything a program sees of the VIC-IIe, frame after frame, run by the
; test KERNAL from $2000 (CR $00), I set. An extended-colour text screen of
; our own glyphs
; ($0400, characters $3000) under eight sprites ($3800-$39FF: multicolour,
; expanded, behind the graphics by turns) that overlap each other and the
; text and move every frame; the raster interrupt splits the background
; colour and the X expansion in the middle of line 100 (and XSCROLL there
; in odd frames) and
; puts the colour back in line 160; XSCROLL goes back to 0 and YSCROLL moves
; at the frame's end; the collision interrupts are on. Every
; $D019 the handler sees and the collision registers it and the main loop
; read (in line 120, within the sprites) go into a log at $4000 that wraps.

.include "textscreen.inc"

FRAME    = $FC

        .segment "CODE"
start:  take_machine

        ; glyphs and sprite data from $3000, the screen and its colours
        fill_text_screen 10
        ldx #7
@ptrs:  txa
        ora #$e0                ; sprite n from $3800 + 64n
        sta SCREEN + $3f8,x
        dex
        bpl @ptrs

        ; sprite n at X 16n + 40, Y 8n + 70, colour n + 2
        ldx #7
@spr:   txa
        asl
        tay
        asl
        asl
        asl
        adc #40
        sta VIC + $00,y
        txa
        asl
        asl
        asl
        adc #70
        sta VIC + $01,y
        txa
        adc #2
        sta VIC + $27,x
        dex
        bpl @spr
        lda #$00
        sta VIC + $10
        lda #$aa                ; multicolour
        sta VIC + $1c
        lda #$0c                ; X expanded
        sta VIC + $1d
        lda #$30                ; Y expanded
        sta VIC + $17
        lda #$55                ; behind the graphics
        sta VIC + $1b
        lda #$05
        sta VIC + $25
        lda #$0e
        sta VIC + $26
        lda #$ff
        sta VIC + $15
        lda #$1c                ; screen $0400, characters $3000
        sta VIC + $18
        lda #$5b                ; extended colour text
        sta VIC + $11
        lda #$09
        sta VIC + $22
        lda #$0a
        sta VIC + $23
        lda #$0d
        sta VIC + $24
        lda #$08
        sta VIC + $16
        lda #$0e
        sta VIC + $20
        lda #$06
        sta VIC + $21
        lda #100
        sta VIC + $12
        lda #$0f
        sta VIC + $19
        lda #$07                ; raster, sprite-background, sprite-sprite
        sta VIC + $1a
        lda #$00
        sta LOGX
        sta FRAME
        cli

main:   lda VIC + $12
        cmp #250
        bne main
        ; sprite n moves n + 1 pixels right
        ldx #7
@move:  txa
        asl
        tay
        txa
        sec
        adc VIC + $00,y
        sta VIC + $00,y
        dex
        bpl @move
        inc FRAME
        lda FRAME
        and #$07
        ora #$58                ; display on, 25 rows, YSCROLL moves
        sta VIC + $11
        lda #$08                ; XSCROLL 0
        sta VIC + $16
@mid:   lda VIC + $12
        cmp #120
        bne @mid
        ldx LOGX
        lda VIC + $1e
        sta LOG,x
        inx
        lda VIC + $1f
        sta LOG,x
        inx
        stx LOGX
        jmp main

irq:    pha
        txa
        pha
        ldx LOGX
        lda VIC + $19
        sta VIC + $19
        sta LOG,x
        inx
        lsr
        bcc @coll
        lda VIC + $12
        cmp #150
        bcs @back
        lda #$02                ; line 100: split
        sta VIC + $21
        lda FRAME               ; X expansion under the sprites
        sta VIC + $1d
        lda FRAME
        lsr
        bcc @even
        and #$03                ; odd frames: XSCROLL grows
        ora #$09
        sta VIC + $16
@even:  lda #160
        sta VIC + $12
        bne @coll
@back:  lda #$06                ; line 160: back
        sta VIC + $21
        lda #100
        sta VIC + $12
@coll:  lda VIC + $1e
        sta LOG,x
        inx
        stx LOGX
        pla
        tax
        pla
        rti

; x pages from PTR: byte y of page p holds y eor (p's high byte)
        fill_routine
