; A C128-mode program with an REU: a stash of $2000-$20FF to expansion
; address 0 and a fetch of it back to $3000, each armed to wait for a store
; to $FF00. Timer A of CIA 1 counts around each store to $FF00; the same
; store with nothing armed is the control, so the cycles the CPU lost are
; the difference. The screen is off, so no bad line steals a cycle.

reu     = $df00
ta_lo   = $dc04
ta_hi   = $dc05
cra     = $dc0e
src     = $2000
dst     = $3000

done     = $0300
st_stash = $0301        ; status after the stash
st_again = $0302        ; status read a second time
st_fetch = $0303        ; status after the fetch
t_stash  = $0304        ; timer left after the stash (word)
t_ctrl   = $0306        ; timer left after the control (word)
t_fetch  = $0308        ; timer left after the fetch (word)

.segment "CODE"

start:  sei
        lda #0
        sta done
        ldx #0
fill:   txa
        eor #$a5
        sta src,x
        lda #0
        sta dst,x
        inx
        bne fill
        lda $d011
        and #$ef
        sta $d011
        jsr frame

        lda #<src
        ldy #>src
        jsr setup
        lda #$80                ; stash, wait for $FF00
        sta reu + 1
        jsr timed
        stx t_stash
        sty t_stash + 1
        lda reu
        sta st_stash
        lda reu
        sta st_again

        jsr timed               ; nothing armed
        stx t_ctrl
        sty t_ctrl + 1

        lda #<dst
        ldy #>dst
        jsr setup
        lda #$81                ; fetch, wait for $FF00
        sta reu + 1
        jsr timed
        stx t_fetch
        sty t_fetch + 1
        lda reu
        sta st_fetch

        lda #1
        sta done
hang:   jmp hang

; computer address A/Y, expansion address 0, 256 bytes
setup:  sta reu + 2
        sty reu + 3
        lda #0
        sta reu + 4
        sta reu + 5
        sta reu + 6
        sta reu + 7
        sta reu + 10
        lda #1
        sta reu + 8
        rts

; Timer A from $FFFF around one store to $FF00 (the MMU's configuration,
; stored back as it is); X/Y get what is left.
timed:  lda #$ff
        sta ta_lo
        sta ta_hi
        lda $ff00
        ldx #$11                ; force load, start
        ldy #$00
        stx cra
        sta $ff00
        sty cra                 ; stop
        ldx ta_lo
        ldy ta_hi
        rts

; the raster passes line 0 twice: a frame without the display
frame:  ldx #2
f1:     lda $d012
        bne f1
f2:     lda $d012
        beq f2
        dex
        bne f1
        rts
