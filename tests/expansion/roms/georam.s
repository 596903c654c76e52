; Pages through a 512 KB GEORAM: every page of every block gets its block
; number at $DE00 and its page number EOR $FF at $DEFF; then every page is
; read back. errors counts the bytes that differ, done is 1 at the end.

page    = $dffe
block   = $dfff
win     = $de00

done    = $0300
errors  = $0301         ; word
blk     = $fb
pg      = $fc

.segment "CODE"

start:  sei
        lda #0
        sta done
        sta errors
        sta errors + 1
        ; write
        lda #0
        sta blk
wb:     lda blk
        sta block
        lda #0
        sta pg
wp:     lda pg
        sta page
        lda blk
        sta win
        lda pg
        eor #$ff
        sta win + $ff
        inc pg
        lda pg
        cmp #64
        bne wp
        inc blk
        lda blk
        cmp #32
        bne wb
        ; read back
        lda #0
        sta blk
rb:     lda blk
        sta block
        lda #0
        sta pg
rp:     lda pg
        sta page
        lda win
        cmp blk
        beq ok1
        jsr bad
ok1:    lda pg
        eor #$ff
        cmp win + $ff
        beq ok2
        jsr bad
ok2:    inc pg
        lda pg
        cmp #64
        bne rp
        inc blk
        lda blk
        cmp #32
        bne rb
        lda #1
        sta done
hang:   jmp hang

bad:    inc errors
        bne :+
        inc errors + 1
:       rts
