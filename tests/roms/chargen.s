; Nubo test character ROM: two 4 KiB halves of our own block patterns (not
; letters): character c of a half has rows c, c XOR $FF, $81, $42, $24, $18,
; the half number and 0. The first 18 bytes of each half hold the signature,
; id and country; byte $050B of each half is the half's probe byte, read at
; $D50B with I/O off.
;
; Built with FONT (the set that idles), the second 2 KiB of each half, the
; place of the lower case set, hold our own font (font.inc) and its reverse
; characters, for the note the idle editor writes; without FONT they are blank.
        .include "layout.inc"
        .include "sig.inc"

; One glyph row from a picture of 8 pixels, '#' set.
.macro ROW bits
        .assert .strlen(bits) = 8, error, "a glyph row has 8 pixels"
        row_value .set 0
    .repeat 8, column
        row_value .set row_value | ((.strat(bits, column) = '#') << (7 - column))
    .endrepeat
        .byte row_value ^ font_xor
.endmacro

.macro PATTERNS id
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
.endmacro

        .segment "CODE"
        PATTERNS ID_CHARGEN1
        .include "lowerset.inc"
        PATTERNS ID_CHARGEN2
        .include "lowerset.inc"
