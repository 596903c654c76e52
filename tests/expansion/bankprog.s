; A bank-switching C64 game cartridge of our own: 8 KB banks at $8000
; (EXROM), the bank chosen by the value stored at $DE00, bit 7 switching
; the cartridge off. Started from bank 0 by "CBM80", it copies a stub to
; RAM at $C000 and runs it there: the stub selects banks 1-3 in turn and
; writes each bank's byte at $8123 into the mailbox at $0401-$0403, then
; switches the cartridge off, writes what $8123 shows now (RAM) to $0404,
; "B" to $0400, and stops on a JAM.
MB      = $0400
STUB    = $C000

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
        ldx #STUB_LEN - 1
@copy:  lda stub,x
        sta STUB,x
        dex
        bpl @copy
        jmp STUB
warm:   rti

stub:
        .org STUB
        ldx #1
@bank:  stx $DE00
        lda $8123
        sta MB,x
        inx
        cpx #4
        bne @bank
        lda #$80
        sta $DE00
        lda $8123
        sta MB + 4
        lda #'B'
        sta MB
        .byte $02
stub_last:
        .reloc
STUB_LEN = stub_last - STUB

        .segment "STOPS"
        .byte $02

        .segment "TAIL"
        .byte $C7
