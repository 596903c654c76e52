; A small DOS for the DOS processor of the 8050 (also the 1001 and 8250)
; for the tests of the IEEE-488 interface: it answers the disk controller's
; start-up handshake, listens and talks on the IEEE-488 bus through its two
; RIOTs, and for a talk after an open of "$" reads the header block (39/0)
; and the first directory block (39/1) through controller jobs and sends
; the disk name and the name of every used directory entry, each ended by
; a carriage return, the last byte with EOI. A talk after any other name
; sends "?" with EOI.
;
; RIOT1 port A: data in, port B: data out (both as the lines: active low).
; RIOT2 port A out: PA0 ATN acknowledge, PA1 NDAC (pulled by a 1), PA2
; NRFD, PA3 EOI, PA4 DAV (pulled by a 0); in: PA5 EOI, PA6 DAV (1 while
; released), PA7 ATN (1 while asserted). Port B in: PB7 NRFD, PB6 NDAC (1
; while released), PB0 the drive's number (0 for unit 8).

r1pa    = $0200
r1ddra  = $0201
r1pb    = $0202
r1ddrb  = $0203
r2pa    = $0280
r2ddra  = $0281
r2pb    = $0282
r2ddrb  = $0283

hs      = $1000         ; the controller's handshake byte
jobs    = $1003         ; job codes, slot i at jobs + i
head0   = $1021         ; slot 0 header: ID (2), track, sector
head1   = $1029
data0   = $1100         ; slot 0 data
data1   = $1200

; RIOT2 port A values
IDLE    = $1c           ; NDAC and NRFD released, EOI and DAV released
ATNRDY  = $1f           ; acknowledged, NDAC pulled, ready for a byte
ATNBSY  = $1b           ; acknowledged, NDAC and NRFD pulled
ATNACC  = $19           ; acknowledged, byte accepted (NDAC released)
LRDY    = $1e
LBSY    = $1a
LACC    = $18
TDAV    = $0c           ; talker: DAV pulled
TDAVEOI = $04           ; talker: DAV and EOI pulled

; zero page (the RIOT RAM: page 1 is page 0, so the stack is above $40)
devnum    = $10
listening = $11
talking   = $12
secondary = $13
namelen   = $14
name      = $15
held      = $16
have      = $17
byte      = $18
outpa     = $19

.segment "CODE"

reset:  sei
        cld
        ldx #$ff
        txs
        lda #0
        ldx #$3f
clear:  sta $00,x
        dex
        bpl clear
        lda #IDLE
        sta r2pa
        lda #$1f
        sta r2ddra
        lda #0
        sta r2ddrb
        sta r1ddra
        lda #$ff
        sta r1pb
        sta r1ddrb
        lda r2pb
        and #$01
        ora #$08
        sta devnum
main:   jsr fdc_poll
        bit r2pa
        bpl main
        jsr attention
        jmp main

; The controller's start-up handshake.
fdc_poll:
        lda hs
        cmp #$02
        beq fdc_ack
        cmp #$01
        beq fdc_ack
        cmp #$3f
        beq fdc_ack40
        rts
fdc_ack:
        lda #0
        sta hs
        rts
fdc_ack40:
        lda #$d0
        sta jobs
        lda #0
        sta hs
        rts

; --- ATN

attention:
        lda #ATNRDY
        sta r2pa
atn_next:
        jsr receive_atn
        bcs atn_end
        jsr command
        jmp atn_next
atn_end:
        lda listening
        beq atn_talk
        lda #LRDY
        sta r2pa
        jmp listen_data
atn_talk:
        lda #IDLE
        sta r2pa
        lda talking
        beq atn_done
        jmp talk
atn_done:
        rts

; A byte under ATN in A (carry clear), or carry set when ATN went away.
receive_atn:
        lda r2pa
        bpl atn_gone
        and #$40
        bne receive_atn
        lda #ATNBSY
        sta r2pa
        lda r1pa
        eor #$ff
        sta byte
        lda #ATNACC
        sta r2pa
atn_dav:
        lda r2pa
        and #$40
        beq atn_dav
        lda #ATNRDY
        sta r2pa
        lda byte
        clc
        rts
atn_gone:
        sec
        rts

command:
        cmp #$3f
        beq unlisten
        cmp #$5f
        beq untalk
        tax
        and #$e0
        cmp #$20
        beq listen
        cmp #$40
        beq talkcmd
        stx secondary
        txa
        and #$f0
        cmp #$f0
        bne cmd_done
        lda #0
        sta namelen
cmd_done:
        rts
listen: txa
        and #$1f
        cmp devnum
        bne unlisten
        lda #1
        sta listening
        lda #0
        sta talking
        rts
unlisten:
        lda #0
        sta listening
        rts
talkcmd:
        txa
        and #$1f
        cmp devnum
        bne untalk
        lda #1
        sta talking
        lda #0
        sta listening
        rts
untalk: lda #0
        sta talking
        rts

; --- listener: data bytes until ATN; after an open the first is kept

listen_data:
        lda r2pa
        bmi listen_end
        and #$40
        bne listen_data
        lda #LBSY
        sta r2pa
        lda r1pa
        eor #$ff
        tax
        lda secondary
        and #$f0
        cmp #$f0
        bne listen_acc
        lda namelen
        bne listen_acc
        stx name
        inc namelen
listen_acc:
        lda #LACC
        sta r2pa
listen_dav:
        lda r2pa
        and #$40
        beq listen_dav
        lda #LRDY
        sta r2pa
        jmp listen_data
listen_end:
        rts

; --- talker

talk:   lda #0
        sta have
        lda namelen
        beq talk_other
        lda name
        cmp #'$'
        beq directory
talk_other:
        lda #'?'
        jsr put
        jmp finish

directory:
        lda #39                 ; the disk ID from a seek
        sta head0 + 2
        lda #0
        sta head0 + 3
        lda #$b0
        sta jobs
        jsr wait_jobs
        lda head0
        sta head1
        lda head0 + 1
        sta head1 + 1
        lda #39
        sta head0 + 2
        sta head1 + 2
        lda #0
        sta head0 + 3
        lda #1
        sta head1 + 3
        lda #$80                ; read 39/0 into slot 0, 39/1 into slot 1
        sta jobs
        sta jobs + 1
        jsr wait_jobs

        ldx #0
disk_name:
        lda data0 + 6,x
        jsr put
        inx
        cpx #16
        bne disk_name
        lda #$0d
        jsr put
        ldx #0
entry:  lda data1 + 2,x         ; file type 0: an unused entry
        beq next_entry
        txa
        pha
        ldy #16
file_name:
        lda data1 + 5,x
        jsr put
        inx
        dey
        bne file_name
        lda #$0d
        jsr put
        pla
        tax
next_entry:
        txa
        clc
        adc #32
        tax
        bne entry

finish: lda held
        sec
        jsr send
        lda #0
        sta talking
        rts

wait_jobs:
        lda jobs
        bmi wait_jobs
        lda jobs + 1
        bmi wait_jobs
        rts

; Sends the byte held before and holds the one in A; keeps X and Y.
put:    pha
        lda have
        beq put_first
        lda held
        clc
        jsr send
put_first:
        pla
        sta held
        lda #1
        sta have
        rts

; Sends A with the handshake, with EOI when the carry is set.
send:   sta byte
        lda #TDAV
        bcc send_plain
        lda #TDAVEOI
send_plain:
        sta outpa
        lda byte
        eor #$ff
        sta r1pb
send_nrfd:
        lda r2pb                ; wait until every listener is ready
        bpl send_nrfd
        lda outpa
        sta r2pa
send_ndac:
        lda r2pb                ; wait until every listener took it
        and #$40
        beq send_ndac
        lda #IDLE
        sta r2pa
        lda #$ff
        sta r1pb
        rts

irq:    rti

.segment "VECTORS"
        .word irq, reset, irq
