; A small 1581 DOS for the tests: jobs the test puts into drive RAM, the
; D81 sectors read and written through the WD1770, the side on the CIA's
; port A and the fast serial link on its serial port.
;
; $0200 job (0 idle), $0201 jobs done, $0202 last result (the WD1770
; status after the job), $0203 argument, $0204 track, $0205 sector
; $0220 fast serial bytes received, $0221 the last one, $0222 interrupts
; $0400-$05FF the sector read (job 1), $0600-$07FF the sector to write (job 2)
;
; Jobs: 1 read sector, 2 write sector (track and sector registers from
; $0204/$0205, the side from port A), 3 port A := the argument (bit 0 side,
; bit 6 LED), 4 shift the argument out on the fast serial port (PB5 out),
; 5 the serial port back to input (PB5 in).

wd_cmd    = $6000
wd_track  = $6001
wd_sector = $6002
wd_data   = $6003

job      = $0200
done     = $0201
result   = $0202
arg      = $0203
track    = $0204
sector   = $0205
rx_count = $0220
rx_byte  = $0221
irq_count = $0222
rbuf     = $0400
wbuf     = $0600

.include "testdos.inc"

.segment "CODE"

reset:  sei
        cld
        ldx #$ff
        txs
        lda #$41            ; side and LED out
        sta cia_ddra
        lda #$40            ; LED on, side 0
        sta cia_pra
        lda #$3a            ; DATA out, CLK out, ATN acknowledge, fast direction
        sta cia_ddrb
        lda #$00
        sta cia_prb
        fast_serial_init
idle:   lda job
        beq idle
        cmp #1
        bne :+
        jmp job_read
:       cmp #2
        bne :+
        jmp job_write
:       cmp #3
        bne :+
        jmp job_pra
:       cmp #4
        bne :+
        jmp job_send
:       cmp #5
        bne finish
        jmp job_input
finish: lda #0
        sta job
        inc done
        jmp idle

setup:  lda track
        sta wd_track
        lda sector
        sta wd_sector
        ldx #0
        ldy #0
        rts

job_read:
        jsr setup
        lda #$88            ; read sector, motor on
        sta wd_cmd
rloop:  lda wd_cmd
        lsr a               ; busy
        bcc rend
        lsr a               ; data request
        bcc rloop
        lda wd_data
        cpx #0
        bne rhigh
        sta rbuf,y
        jmp rnext
rhigh:  sta rbuf+256,y
rnext:  iny
        bne rloop
        inx
        cpx #2
        bne rloop
rend:   lda wd_cmd
        sta result
        jmp finish

job_write:
        jsr setup
        lda #$a8            ; write sector, motor on
        sta wd_cmd
wloop:  lda wd_cmd
        lsr a
        bcc wend
        lsr a
        bcc wloop
        cpx #0
        bne whigh
        lda wbuf,y
        jmp wput
whigh:  lda wbuf+256,y
wput:   sta wd_data
        iny
        bne wloop
        inx
        cpx #2
        bne wloop
wend:   lda wd_cmd
        sta result
        jmp finish

job_pra:
        lda arg
        sta cia_pra
        lda #0
        sta result
        jmp finish

job_send:
        lda #$20            ; fast serial direction out
        sta cia_prb
        fast_serial_send
        jmp finish

job_input:
        lda #$00
        sta cia_cra
        sta cia_prb
        sta result
        jmp finish

        fast_serial_irq

.segment "VECTORS"
        .word nmi
        .word reset
        .word irq
