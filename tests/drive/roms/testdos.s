; A small drive DOS for the tests of the true 1541: jobs that the test puts
; into drive RAM, the disk read and written through VIA2 and the byte-ready
; flag, and the ATN handshake on VIA1.
;
; $0200 job (0 idle), $0201 jobs done, $0202 last result (0 ok)
; $0205 ATN interrupts seen, $0206 VIA1 port B at the last one, $0207 scratch
; $0210-$0219 the header in GCR that job 2 and 3 look for
; $0300-$0309 the header in GCR that job 1 read
; $0400-$0544 the data block in GCR, read (job 2) or to write (job 3)
;
; Jobs: 1 read the next header, 2 read the sector of the header at $0210,
; 3 write the data block at $0400 behind that header, 4 answer ATN: wait
; for ATN released, then hold CLK and release DATA; 5 read every byte that
; passes the head, for ever (counting them at $0208-$0209).

job      = $0200
done     = $0201
result   = $0202
atn_seen = $0205
atn_prb  = $0206
first    = $0207
want     = $0210
header   = $0300
block    = $0400

.include "testdos.inc"

.segment "CODE"

reset:  reset_cpu_and_iec
        lda #$01            ; CA1 (ATN) on its rising edge
        sta via1_pcr
        lda #$7f
        sta via1_ifr
        lda #$82
        sta via1_ier
        gcr_via2_init
        cli
        jmp idle

dispatch:
        cmp #1
        beq job_header
        cmp #2
        beq job_read
        cmp #3
        bne :+
        jmp job_write
:       cmp #4
        bne :+
        jmp job_atn
:       cmp #5
        bne finish
        jmp job_stream

finish: lda #0
        sta job
        inc done
        jmp idle

        gcr_sync_first

job_header:
        lda #$52
        jsr sync_first
        ldy #0
        beq hstore
hloop:  bvc hloop
        clv
        lda via2_pra
hstore: sta header,y
        iny
        cpy #10
        bne hloop
        lda #0
        sta result
        jmp finish

        gcr_find_and_read

job_write:
        jsr find_header
        ldx #8              ; the gap behind the header
gap:    bvc gap
        clv
        dex
        bne gap
        lda #$ce            ; write mode
        sta via2_pcr
        lda #$ff
        sta via2_ddra
        sta via2_pra
        clv
        ldx #5
wsync:  bvc wsync
        clv
        dex
        bne wsync
        ldy #0
wloop1: lda block,y
        sta via2_pra
w1:     bvc w1
        clv
        iny
        bne wloop1
wloop2: lda block+256,y
        sta via2_pra
w2:     bvc w2
        clv
        iny
        cpy #69
        bne wloop2
        lda #$ee            ; read mode again
        sta via2_pcr
        lda #$00
        sta via2_ddra
        sta result
        jmp finish

job_atn:
:       lda via1_prb
        bmi :-              ; ATN still held
        lda #$08            ; CLK held, DATA released, no acknowledge
        sta via1_prb
        lda #0
        sta result
        jmp finish

job_stream:
        bvc job_stream
        clv
        lda via2_pra
        inc $0208
        bne job_stream
        inc $0209
        jmp job_stream

irq:    pha
        lda via1_pra        ; clears the ATN flag
        inc atn_seen
        lda via1_prb
        sta atn_prb
        lda #$12            ; DATA held and ATN acknowledged
        sta via1_prb
        pla
nmi:    rti

; the DOS's idle loop, where the idle trap of method 2 sits
.segment "IDLE"
idle:   lda job
        beq :+
        jmp dispatch
:       jmp idle_end

.segment "IDLE2"
idle_end:
        jmp idle

.segment "VECTORS"
        .word nmi
        .word reset
        .word irq
