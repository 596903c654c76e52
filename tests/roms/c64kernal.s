; Nubo test C64 KERNAL ($E000-$FFFF of C64 mode). A cartridge with "CBM80"
; at $8004 is started through its vector at $8000, as by the real KERNAL.
; Otherwise, after the reset it sets up
; the processor port, puts RAM markers under its probe addresses ($B1 at
; $A010, $B3 at $D50B, $B2 at $E010), then switches through the port
; configurations of the table from a routine in RAM and writes, per entry k,
; 4 bytes to MB_ENTRIES + 4k: $01 read back, $A010, $D50B, $E010. It stops on
; the JAM at JAM_DONE, like the C128 KERNAL.
        .include "layout.inc"
        .include "sig.inc"

PORTDIR = $00
PORT    = $01
zp_res  = $F0           ; $F0-$F3
zp_ptr  = $FA
zp_index = $FC

        .segment "SIG"
        SIGNATURE "NUBO TEST C64KRN", ID_KERNAL64

        .segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        ldx #4
@cbm80: lda $8004,x
        cmp cbm80_text,x
        bne @nocart
        dex
        bpl @cbm80
        jmp ($8000)
@nocart:
        lda #$2F
        sta PORTDIR
        lda #$37
        sta PORT
        ldx #0
        txa
@clear: sta MB,x
        inx
        bne @clear
        ldx #3
@sig:   lda c64_text,x
        sta MB_MAGIC,x
        dex
        bpl @sig

        lda #$33                ; character ROM instead of I/O
        sta PORT
        lda #$B1
        sta $A010
        lda #$B3
        sta $D50B
        lda #$B2
        sta $E010
        lda #$37
        sta PORT
        ldx #0
@copy:  lda __PROBE_LOAD__,x
        sta __PROBE_RUN__,x
        inx
        cpx #<__PROBE_SIZE__
        bne @copy

        lda #<MB_ENTRIES
        sta zp_ptr
        lda #>MB_ENTRIES
        sta zp_ptr + 1
        ldx #0
@next:  lda table_port,x
        beq @done
        stx zp_index
        jsr PROBE_RAM
        ldy #3
@res:   lda zp_res,y
        sta (zp_ptr),y
        dey
        bpl @res
        clc
        lda zp_ptr
        adc #4
        sta zp_ptr
        ldx zp_index
        inx
        stx MB_COUNT
        bne @next
@done:  lda #MB_DONE_VALUE
        sta MB_DONE
        jmp JAM_DONE

c64_text:
        .byte "C64K"

cbm80_text:
        .byte $C3, $C2, $CD, $38, $30

; port values; ends with 0
table_port:
        .byte $37, $33, $36, $35, $31, $30, 0

        .import __PROBE_LOAD__, __PROBE_RUN__, __PROBE_SIZE__

; From RAM at PROBE_RAM: A = port value; returns with the port at $37.
        .segment "PROBE"
        sta PORT
        lda PORT
        sta zp_res
        lda $A010
        sta zp_res + 1
        lda $D50B
        sta zp_res + 2
        lda $E010
        sta zp_res + 3
        lda #$37
        sta PORT
        rts

        .segment "JAMS"
        .byte $02               ; JAM_DONE
        .res 7, $EA
        .byte $02               ; JAM_BRK
        .res 7, $EA
        .byte $02               ; JAM_NMI

        .segment "VECTORS"
        .word JAM_NMI, reset, JAM_BRK
