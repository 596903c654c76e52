; The computer's side of a directory read over the IEEE-488 interface, as a
; program of the C64 mode would do it with the TPI at $DF00: LISTEN 8, OPEN
; channel 0 with the name "$", UNLISTEN, TALK 8 on channel 0, every byte up
; to the one with EOI into buf, UNTALK. Then count holds the number of bytes
; and done is 1.
;
; Port A: PA0 device, PA1 talker, PA3 ATN, PA4 DAV, PA5 EOI, PA6 NDAC,
; PA7 NRFD, every line active low.

pa      = $df00
pb      = $df01
ddra    = $df03
ddrb    = $df04

count   = $0300         ; word
done    = $0302
shadow  = $0303         ; the port A value without the handshake
buf     = $2000
ptr     = $fb

TALK_ATN = $36          ; controller and talker: DAV and EOI released, ATN pulled
LISTEN_ATN = $04        ; controller and listener, NRFD and NDAC pulled, ATN pulled
ATN     = $08
DAV     = $10
EOI     = $20
NDAC    = $40
NRFD    = $80

.segment "CODE"

start:  sei
        lda #0
        sta count
        sta count + 1
        sta done
        lda #<buf
        sta ptr
        lda #>buf
        sta ptr + 1

        jsr talker_atn
        lda #$28                ; LISTEN 8
        clc
        jsr send
        lda #$f0                ; OPEN channel 0
        clc
        jsr send
        jsr release_atn
        lda #'$'
        sec
        jsr send
        jsr pull_atn
        lda #$3f                ; UNLISTEN
        clc
        jsr send
        lda #$48                ; TALK 8
        clc
        jsr send
        lda #$60                ; channel 0
        clc
        jsr send

        lda #LISTEN_ATN         ; turn around: a listener holding NRFD and NDAC
        sta shadow
        sta pa
        lda #$cf
        sta ddra
        lda #$00
        sta ddrb
        jsr release_atn
next:   lda shadow              ; ready for a byte
        ora #NRFD
        sta pa
wait_dav:
        lda pa
        and #DAV
        bne wait_dav
        ldx pa                  ; EOI with the byte
        lda shadow              ; not ready
        sta pa
        lda pb
        eor #$ff
        ldy #0
        sta (ptr),y
        inc ptr
        bne stored
        inc ptr + 1
stored: inc count
        bne counted
        inc count + 1
counted:
        lda shadow              ; accepted
        ora #NDAC
        sta pa
wait_dav_high:
        lda pa
        and #DAV
        beq wait_dav_high
        lda shadow
        sta pa
        txa
        and #EOI
        bne next

        jsr talker_atn
        lda #$5f                ; UNTALK
        clc
        jsr send
        jsr release_atn
        lda #1
        sta done
end:    jmp end

talker_atn:
        lda #TALK_ATN
        sta shadow
        sta pa
        lda #$3f
        sta ddra
        lda #$ff
        sta ddrb
        rts

pull_atn:
        lda shadow
        and #<~ATN
        sta shadow
        sta pa
        rts

release_atn:
        lda shadow
        ora #ATN
        sta shadow
        sta pa
        rts

; Sends A, with EOI when the carry is set.
send:   eor #$ff
        sta pb
        lda shadow
        and #<~DAV
        bcc send_ready
        and #<~EOI
send_ready:
        tax
wait_nrfd:
        lda pa                  ; every listener ready
        bpl wait_nrfd
        stx pa
wait_ndac:
        lda pa                  ; every listener took it
        and #NDAC
        beq wait_ndac
        lda shadow
        sta pa
        lda #$ff
        sta pb
        rts
