; Nubo test C64 BASIC ($A000-$BFFF): a signature only.
        .include "layout.inc"
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST C64BAS", ID_BASIC64
