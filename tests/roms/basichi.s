; Nubo test BASIC high ($8000-$BFFF): a signature and one routine.
        .include "layout.inc"
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST BASICH", ID_BASICHI

        .segment "CODE"
        lda #ID_BASICHI | $80
        rts

; Left zero; the build sets it so that the sum of both BASIC halves is one
; the loader knows.
        .segment "SUMFIX"
        .res 512, 0
