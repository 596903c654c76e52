; A small 1571 DOS for the tests: jobs the test puts into drive RAM, the
; disk read through VIA2 and byte-ready, the side and clock switches on
; VIA1 port A, and the fast serial link on the CIA's serial port.
;
; $0200 job (0 idle), $0201 jobs done, $0202 last result (0 ok),
; $0203 argument, $0207 scratch
; $0210-$0219 the header in GCR that job 1 looks for
; $0220 fast serial bytes received, $0221 the last one, $0222 interrupts
; $0400-$0544 the data block in GCR that job 1 read
;
; Jobs: 1 read the sector of the header at $0210, 2 VIA1 port A := the
; argument (bit 1 fast serial out, bit 2 side, bit 5 2 MHz), 3 shift the
; argument out on the fast serial port, 4 the serial port back to input.

via1_prb  = $1800
via1_pra  = $1801
via1_ddrb = $1802
via1_ddra = $1803
via1_ier  = $180E
via2_prb  = $1C00
via2_pra  = $1C01
via2_ddrb = $1C02
via2_ddra = $1C03
via2_pcr  = $1C0C
cia_tal   = $4004
cia_tah   = $4005
cia_sdr   = $400C
cia_icr   = $400D
cia_cra   = $400E

job      = $0200
done     = $0201
result   = $0202
arg      = $0203
first    = $0207
want     = $0210
rx_count = $0220
rx_byte  = $0221
irq_count = $0222
block    = $0400

.segment "CODE"

reset:  sei
        cld
        ldx #$ff
        txs
        lda #$1a            ; DATA out, CLK out, ATN acknowledge
        sta via1_ddrb
        lda #$00
        sta via1_prb
        lda #$26            ; fast serial direction, side, clock out
        sta via1_ddra
        lda #$00            ; input, side 0, 1 MHz
        sta via1_pra
        lda #$7f
        sta via1_ier
        lda #$6f            ; stepper, motor, LED, zone out; protect, SYNC in
        sta via2_ddrb
        lda #$4c            ; motor and LED on, zone 2 (track 18)
        sta via2_prb
        lda #$00
        sta via2_ddra
        lda #$ee            ; read mode, byte-ready on
        sta via2_pcr
        lda #$7f
        sta cia_icr
        lda #$88            ; serial port interrupt on
        sta cia_icr
        lda #$00            ; serial port input
        sta cia_cra
        cli
idle:   lda job
        beq idle
        cmp #1
        beq job_read
        cmp #2
        beq job_pra
        cmp #3
        beq job_send
        cmp #4
        beq job_input
finish: lda #0
        sta job
        inc done
        jmp idle

job_pra:
        lda arg
        sta via1_pra
        lda #0
        sta result
        beq finish

job_send:
        lda #4
        sta cia_tal
        lda #0
        sta cia_tah
        lda #$51            ; serial out, force load, start
        sta cia_cra
        lda arg
        sta cia_sdr
        lda #0
        sta result
        beq finish

job_input:
        lda #$00
        sta cia_cra
        sta result
        beq finish

; waits for a SYNC and for the first byte behind it (expected in A): the
; latch may already hold it when the SYNC ends
sync_first:
        sta first
:       bit via2_prb
        bmi :-
        clv
        lda via2_pra
        cmp first
        beq :+
sfwait: bvc sfwait
        clv
        lda via2_pra
:       rts

; finds the header at want
find_header:
        lda #$52
        jsr sync_first
        ldy #0
        beq fcmp
floop:  bvc floop
        clv
        lda via2_pra
fcmp:   cmp want,y
        bne find_header
        iny
        cpy #10
        bne floop
        rts

job_read:
        jsr find_header
        lda #$55
        jsr sync_first
        ldy #0
        beq rstore1
rloop1: bvc rloop1
        clv
        lda via2_pra
rstore1:
        sta block,y
        iny
        bne rloop1
rloop2: bvc rloop2
        clv
        lda via2_pra
        sta block+256,y
        iny
        cpy #69
        bne rloop2
        lda #0
        sta result
        jmp finish

; bytes from the computer's fast serial line; a byte of our own shifted
; out sets the same flag and is not counted
irq:    pha
        inc irq_count
        lda cia_icr
        and #$08
        beq :+
        lda cia_cra
        and #$40
        bne :+
        lda cia_sdr
        sta rx_byte
        inc rx_count
:       pla
nmi:    rti

.segment "VECTORS"
        .word nmi
        .word reset
        .word irq
