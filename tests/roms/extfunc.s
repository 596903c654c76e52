; Nubo test external function ROM (16 KiB, at $8000-$BFFF).
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST EXTFNC", $31
