; A KERNAL for the serial trap tests ($E000-$FFFF). At the entries of the
; serial routines it holds the first instruction the traps expect there;
; each routine's exit is an RTS, so a JSR to a handled trap returns to its
; caller. Built twice: for the C128 KERNAL and, with -D C64=1, for the
; C64-mode KERNAL. Everything else is NOP.

        .segment "CODE"
        .org $E000

; pads with NOP up to the address
.macro  at address
        .res address - *, $EA
.endmacro

.ifndef C64
        at $E355
listen: jsr $E573               ; SerialListen
        at $E37C
second: jsr $E573               ; SerialSaListen
        at $E38C
ciout:  jsr $E573               ; SerialSendByte
        at $E43E
acptr:  jsr $E573               ; SerialReceiveByte
        at $E4F5
ready2: lda $DD00               ; Serial ready
        at $E569
ready1: lda $DD00               ; Serial ready
        at $E572
        rts                     ; where the ready traps resume
        at $E5BA
        rts                     ; where the byte traps resume
.else
        at $ED24
listen: jsr $EE97               ; SerialListen
        at $ED37
second: jsr $EE8E               ; SerialSaListen
        at $ED41
ciout:  jsr $EE97               ; SerialSendByte
        at $EDAB
        rts                     ; where every trap resumes
        at $EE14
acptr:  lda #$00                ; SerialReceiveByte
        sta $A5
        at $EEA9
ready:  lda $DD00               ; SerialReady
.endif

        at $FF40
irq:    rti

        .segment "VECTORS"
        .word irq, irq, irq
