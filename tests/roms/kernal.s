; Nubo test KERNAL ($E000-$FFFF of C128 mode): no real KERNAL, just enough
; to boot a test. After the reset it maps the system ROMs with I/O, runs a
; test program placed in RAM when one is there, and otherwise its self
; test: it switches through a table of configurations by $FF00, $D500 and
; the preconfiguration registers, reads one probe byte of every ROM area in
; each, and writes what it saw into the mailbox at $0400 of bank 0. It
; stops on the JAM at JAM_DONE; built with IDLE, it waits in a loop instead,
; for the tests that run the whole program. (The idle set's editor routine,
; called early in the self test, writes a note on both screens.)
;
; Before probing, the RAM under each probe address gets a marker ($A0+n in
; bank 0, $C0+n in bank 1), so a probe tells ROM, I/O and RAM of either bank
; apart. Mailbox entry k (MB_ENTRIES + 8k):
;   +0 $FF00 read back   +1 $4010   +2 $8010   +3 $C010
;   +4 $D50B (MMU version with I/O, character ROM or RAM without)
;   +5 $E010   +6 $FF10   +7 k
        .include "layout.inc"
        .include "sig.inc"

CR      = $FF00
MMU     = $D500
MCR     = $D505
VERSION = $D50B

; zero page of the probe routine
zp_method = $F8
zp_value  = $F9
zp_ptr    = $FA         ; and $FB: mailbox entry
zp_index  = $FC
zp_res    = $F0         ; $F0-$F6: probe results

; How a table entry switches: via $FF00, via PCR A-D and a store to
; $FF01-$FF04, or via $D500.
M_FF00 = 0
M_PCRA = 1
M_PCRB = 2
M_PCRC = 3
M_PCRD = 4
M_D500 = 5

        .segment "SIG"
        SIGNATURE "NUBO TEST KERNAL", ID_KERNAL

        .segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta CR                  ; system ROMs, I/O, bank 0
        ldx #3
@magic: lda TESTPRG_MAGIC,x
        cmp testprg_magic,x
        bne selftest
        dex
        bpl @magic
        jmp (TESTPRG_START)

testprg_magic:
        .byte "NTPG"

; The reset vector's first stop, apart from the code above so that its
; layout stays: a C64 cartridge (GAME or EXROM low) starts C64 mode at
; once, from RAM, as the KERNAL's GO64 does.
        .segment "GO64"
reset_go64:
        sei
        lda #$00
        sta CR
        lda MCR
        and #$30
        cmp #$30
        bne @c64
        jmp reset
@c64:   ldx #go64_end - go64 - 1
@copy:  lda go64,x
        sta GO64_RAM,x
        dex
        bpl @copy
        jmp GO64_RAM

; Copied to GO64_RAM: the port as C64 mode wants it, C64 mode with the
; 8502, then the C64 KERNAL's reset.
go64:
        lda #$2F
        sta $00
        lda #$37
        sta $01
        lda #$F1
        sta MCR
        jmp ($FFFC)
go64_end:

        .segment "CODE"

selftest:
        ldx #0
        txa
@clear: sta MB,x
        inx
        bne @clear
        ldx #3
@sig:   lda nubo_text,x
        sta MB_MAGIC,x
        dex
        bpl @sig
        lda MCR
        sta MB_MCR
        lda VERSION
        sta MB_VERSION

        ; code in every ROM area runs
        jsr $4000 + ROUTINE_OFFSET
        sta MB_CALLS
        jsr $8000 + ROUTINE_OFFSET
        sta MB_CALLS + 1
        jsr $C000 + ROUTINE_OFFSET
        sta MB_CALLS + 2

        ; markers and the probe routine into bank 0, then bank 1; I/O off
        ; so that the $D50B store reaches RAM
        lda #$01
        ldy #$A0
        jsr mark_bank
        lda #$41
        ldy #$C0
        jsr mark_bank
        lda #$00
        sta CR

        lda #<MB_ENTRIES
        sta zp_ptr
        lda #>MB_ENTRIES
        sta zp_ptr + 1
        ldx #0
@next:  lda table_method,x
        bmi @done
        stx zp_index
        ldy table_value,x
        jsr PROBE_RAM
        ldy #6
@copy:  lda zp_res,y
        sta (zp_ptr),y
        dey
        bpl @copy
        ldy #7
        lda zp_index
        sta (zp_ptr),y
        clc
        lda zp_ptr
        adc #8
        sta zp_ptr
        ldx zp_index
        inx
        stx MB_COUNT
        bne @next
@done:
        ldx #3
@pcr:   lda CR + 1,x
        sta MB_PCR_FF,x
        lda MMU + 1,x
        sta MB_PCR_D5,x
        dex
        bpl @pcr
        lda #MB_DONE_VALUE
        sta MB_DONE
.ifdef IDLE
        ; the set a running emulator boots: wait with interrupts on
        cli
@idle:  jmp @idle
.else
        jmp JAM_DONE
.endif

; A = CR to use, Y = marker base. Writes the RAM markers under the probe
; addresses and copies the probe routine into this configuration's bank.
mark_bank:
        sta CR
        tya
        ora #1
        sta $4010
        tya
        ora #2
        sta $8010
        tya
        ora #3
        sta $C010
        tya
        ora #4
        sta $D50B
        tya
        ora #5
        sta $E010
        tya
        ora #6
        sta $FF10
        ldx #0
@copy:  lda __PROBE_LOAD__,x
        sta __PROBE_RUN__,x
        inx
        cpx #<__PROBE_SIZE__
        bne @copy
        rts

nubo_text:
        .byte "NUBO"

; method, CR value; ends with $FF
table_method:
        .byte M_FF00, M_FF00, M_FF00, M_FF00, M_FF00, M_FF00, M_FF00, M_FF00
        .byte M_FF00, M_FF00, M_FF00, M_FF00, M_FF00, M_FF00, M_FF00
        .byte M_D500, M_D500, M_D500
        .byte M_PCRA, M_PCRB, M_PCRC, M_PCRD
        .byte $FF
table_value:
        .byte $00, $01, $02, $0C, $30, $31, $3F, $7F
        .byte $40, $4E, $04, $08, $10, $11, $20
        .byte $3E, $7F, $01
        .byte $3F, $7E, $0E, $41

        .import __PROBE_LOAD__, __PROBE_RUN__, __PROBE_SIZE__

; Runs from RAM at PROBE_RAM in both banks, so the code stays visible
; whatever the configuration maps. A = method, Y = CR value. Returns with
; CR = $00 and the probe bytes in zp_res.
        .segment "PROBE"
probe:
        sta zp_method
        sty zp_value
        cmp #M_FF00
        bne @notff
        sty CR
        jmp @read
@notff: ldx #$00                ; the MMU's page needs I/O
        stx CR
        cmp #M_D500
        bne @pcr
        sty MMU
        jmp @read
@pcr:   tax
        tya
        sta MMU,x               ; PCR x := value
        lda #$FF                ; the byte stored is not what gets loaded
        sta CR,x
@read:  lda CR
        sta zp_res
        lda $4010
        sta zp_res + 1
        lda $8010
        sta zp_res + 2
        lda $C010
        sta zp_res + 3
        lda $D50B
        sta zp_res + 4
        lda $E010
        sta zp_res + 5
        lda $FF10
        sta zp_res + 6
        lda #$00
        sta CR
        rts

; Stop points. A test program ends with JMP JAM_DONE.
        .segment "JAMS"
        .byte $02               ; JAM_DONE
        .res 7, $EA
        .byte $02               ; JAM_BRK
        .res 7, $EA
        .byte $02               ; JAM_NMI

; The ROM byte at $FF10 that a probe of the $FF05-$FFFF window reads.
        .segment "FFPROBE"
        .byte ID_KERNALFF

; The revision byte; 1 makes the loader check the sums.
        .segment "REV"
        .byte 1

; Left zero; the build sets it so that the KERNAL sum is one the loader knows.
        .segment "SUMFIX"
        .res 512, 0

        .segment "VECTORS"
        .word JAM_NMI, reset_go64, JAM_BRK
