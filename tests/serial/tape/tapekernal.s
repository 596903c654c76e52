; A KERNAL for the tape trap tests ($E000-$FFFF). At the entries of the
; tape header search and tape read it holds the first instruction the traps
; expect there, and an RTS where each trap resumes, so a JSR to a handled
; trap returns to its caller. Built twice: for the C128 KERNAL and, with
; -D C64=1, for the C64-mode KERNAL. Everything else is NOP.

        .segment "CODE"
        .org $E000

; pads with NOP up to the address
.macro  at address
        .res address - *, $EA
.endmacro

.ifndef C64
        at $E8D3
findhd: jsr $E9F2               ; TapeFindHeader
        rts                     ; $E8D6: where it resumes
        at $EA60
rdtape: jsr $EE9B               ; TapeReceive
        at $EE57
        rts                     ; where it resumes
.else
        at $F72F
findhd: jsr $F841               ; TapeFindHeader
        rts                     ; $F732: where it resumes
        at $F8A1
rdtape: jsr $FCBD               ; TapeReceive
        at $FC93
        rts                     ; where it resumes
.endif

        at $FF40
irq:    rti

        .segment "VECTORS"
        .word irq, irq, irq
