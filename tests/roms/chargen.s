; Nubo test character ROM: two 4 KiB halves of our own block patterns (not
; letters): character c of a half has rows c, c XOR $FF, $81, $42, $24, $18,
; the half number and 0. The first 18 bytes of each half hold the signature,
; id and country; byte $050B of each half is the half's probe byte, read at
; $D50B with I/O off.
        .include "layout.inc"
        .include "sig.inc"

.macro HALF id
        SIGNATURE "NUBO TEST CHARGN", id
        ; rest of characters 0-2 (signature and id take the first 18 bytes)
        .res 6, 0
        .repeat 253, n
            .if (n + 3) = $A1
                ; character $A1 holds the probe byte at its row 3
                .byte $A1, $A1 ^ $FF, $81, id, $24, $18, id - ID_CHARGEN1, 0
            .else
                .byte n + 3, (n + 3) ^ $FF, $81, $42, $24, $18, id - ID_CHARGEN1, 0
            .endif
        .endrepeat
        .res $800, 0            ; the reverse characters are left blank
.endmacro

        .segment "CODE"
        HALF ID_CHARGEN1
        HALF ID_CHARGEN2
