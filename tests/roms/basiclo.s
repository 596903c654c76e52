; Nubo test BASIC low ($4000-$7FFF): a signature and one routine.
        .include "layout.inc"
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST BASICL", ID_BASICLO

        .segment "CODE"
        lda #ID_BASICLO | $80
        rts
