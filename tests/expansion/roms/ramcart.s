; Pages through a 128 KB RAMCART: every one of the 512 pages gets its page
; number (low byte) at $DF00 and its high bit EOR $FF at $DFFF; then every
; page is read back. errors counts the bytes that differ, done is 1 at the end.

bank_lo = $de00
bank_hi = $de01
win     = $df00

done    = $0300
errors  = $0301         ; word
hi      = $fb
lo      = $fc

.segment "CODE"

start:  sei
        lda #0
        sta done
        sta errors
        sta errors + 1
        lda #0
        sta hi
wh:     lda hi
        sta bank_hi
        lda #0
        sta lo
wl:     lda lo
        sta bank_lo
        sta win
        lda hi
        eor #$ff
        sta win + $ff
        inc lo
        bne wl
        inc hi
        lda hi
        cmp #2
        bne wh

        lda #0
        sta hi
rh:     lda hi
        sta bank_hi
        lda #0
        sta lo
rl:     lda lo
        sta bank_lo
        cmp win
        beq ok1
        jsr bad
ok1:    lda hi
        eor #$ff
        cmp win + $ff
        beq ok2
        jsr bad
ok2:    inc lo
        bne rl
        inc hi
        lda hi
        cmp #2
        bne rh
        lda #1
        sta done
hang:   jmp hang

bad:    inc errors
        bne :+
        inc errors + 1
:       rts
