; Nubo test internal function ROM (32 KiB). Its low half appears at
; $8000-$BFFF, its high half at $C000-$FFFF; the probe bytes sit where the
; KERNAL's probes of $8010, $C010, $D50B, $E010 and $FF10 read it.
        .include "sig.inc"

        .segment "SIG"
        SIGNATURE "NUBO TEST INTFNC", $21
        .segment "P4010"
        .byte $22
        .segment "P550B"
        .byte $23
        .segment "P6010"
        .byte $24
        .segment "P7F10"
        .byte $25
