; A small 1571 DOS for the tests: jobs the test puts into drive RAM, the
; disk read through VIA2 and byte-ready, the side and clock switches on
; VIA1 port A, and the fast serial link on the CIA's serial port.
;
; $0200 job (0 idle), $0201 jobs done, $0202 last result (0 ok),
; $0203 argument, $0207 scratch
; $0210-$0219 the header in GCR that job 1 looks for
; $0220 fast serial bytes received, $0221 the last one, $0222 interrupts
; $0223 the model this copy was assembled for: $71 the 1571, $73 the
; C128D's 1571CR (assembled with -D MODEL=115, that is $73)
; $0400-$0544 the data block in GCR that job 1 read
;
; Jobs: 1 read the sector of the header at $0210, 2 VIA1 port A := the
; argument (bit 1 fast serial out, bit 2 side, bit 5 2 MHz), 3 shift the
; argument out on the fast serial port, 4 the serial port back to input.

job      = $0200
done     = $0201
result   = $0202
arg      = $0203
first    = $0207
want     = $0210
rx_count = $0220
rx_byte  = $0221
irq_count = $0222
model_id = $0223
block    = $0400

.include "testdos.inc"

.ifndef MODEL
MODEL = $71
.endif

.segment "CODE"

reset:  reset_cpu_and_iec
        lda #$26            ; fast serial direction, side, clock out
        sta via1_ddra
        lda #$00            ; input, side 0, 1 MHz
        sta via1_pra
        lda #$7f
        sta via1_ier
        gcr_via2_init
        fast_serial_init
        lda #MODEL
        sta model_id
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
        fast_serial_send
        beq finish

job_input:
        lda #$00
        sta cia_cra
        sta result
        beq finish

        gcr_sync_first
        gcr_find_and_read
        fast_serial_irq

.segment "VECTORS"
        .word nmi
        .word reset
        .word irq
