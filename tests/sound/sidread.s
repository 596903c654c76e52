; Voice 3's oscillator and envelope as a program reads them, run by the test
; KERNAL from $2000 (CR $00, I set), the screen off (no bad lines).
; Results from $3000:
;   $3000, $3001  OSC3 ($D41B), sawtooth at frequency $4000: two reads 256
;                 cycles apart
;   $3002, $3003  ENV3 ($D41C) after the gate went on with attack 2: two
;                 reads 256 cycles apart
;   $3004         $FF when done

SID      = $D400
VIC_D011 = $D011
RES      = $3000

        .segment "CODE"
start:  sei
        lda #$0b
        sta VIC_D011
        lda #$00
        sta RES + 4
        sta SID + $0e           ; voice 3 frequency $4000
        lda #$40
        sta SID + $0f
        lda #$20                ; sawtooth, gate off
        sta SID + $12
        lda #$20                ; attack 2, decay 0
        sta SID + $13
        lda #$f0                ; sustain 15, release 0
        sta SID + $14

        lda SID + $1b           ; read at cycle T
        sta RES + 0
        jsr wait248
        lda SID + $1b           ; read at T + 256
        sta RES + 1

        lda #$21                ; gate on
        sta SID + $12
        ldx #100                ; some way into the attack
@rise:  dex
        bne @rise
        lda SID + $1c
        sta RES + 2
        jsr wait248
        lda SID + $1c
        sta RES + 3

        lda #$ff
        sta RES + 4
done:   jmp done

; Between the cycles of two reads with STA abs and JSR here before, LDA
; abs after: STA 4, JSR 6, LDX 2, 47 loops (DEX, BNE taken) 5 - 1, RTS 6,
; LDA up to its read 4: 256 cycles.
wait248:
        ldx #47
@loop:  dex
        bne @loop
        .assert >@loop = >*, error, "the loop's branch crosses a page"
        rts
