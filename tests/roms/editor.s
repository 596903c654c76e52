; Nubo test screen editor ($C000-$CFFF): a signature and one routine.
        .include "layout.inc"
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST EDITOR", ID_EDITOR

        .segment "CODE"
        lda #ID_EDITOR | $80
        rts

; Left zero; the build sets it so that the editor sum is one the loader knows.
        .segment "SUMFIX"
        .res 512, 0
