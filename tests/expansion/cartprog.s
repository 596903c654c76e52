; A C64 game cartridge of our own: 8 KB at $8000 (EXROM). The C64 KERNAL
; finds "CBM80" at $8004 and starts it through its vector at $8000. It
; writes "CART" and what it sees beside itself into the mailbox at $0400
; (C64 BASIC's id at $A010, the C64 KERNAL's at $E010, its own last byte)
; then sums its own ROM 16 times over (a running program to snapshot:
; MB+8/9 count the steps, MB+10 holds the sum) and stops on the JAM at PASS
; when it ran in C64 mode, at FAIL otherwise.
MB      = $0400
BASIC_ID  = $1A
KERNAL_ID = $19

        .segment "HEADER"
        .word cold, warm
        .byte $C3, $C2, $CD, $38, $30   ; "CBM80"

        .segment "CODE"
cold:   sei
        ldx #$FF
        txs
        cld
        lda #$2F
        sta $00
        lda #$37
        sta $01
        ldx #3
@text:  lda text,x
        sta MB,x
        dex
        bpl @text
        lda $A010
        sta MB + 4
        lda $E010
        sta MB + 5
        lda last
        sta MB + 6
        lda #$A5
        sta MB + 7
        lda #0
        sta MB + 8
        sta MB + 9
        sta MB + 10
        ldy #0
        ldx #16
@sum:   lda $8000,y
        clc
        adc MB + 10
        sta MB + 10
        inc MB + 8
        bne @next
        inc MB + 9
@next:  iny
        bne @sum
        dex
        bne @sum
        lda MB + 4
        cmp #BASIC_ID
        bne fail
        lda MB + 5
        cmp #KERNAL_ID
        bne fail
        jmp pass
fail:   jmp stop_fail
warm:   rti

text:   .byte "CART"

        .segment "STOPS"
pass:   .byte $02               ; $9F00
        .res 15, $EA
stop_fail:
        .byte $02               ; $9F10

        .segment "TAIL"
last:   .byte $C7
