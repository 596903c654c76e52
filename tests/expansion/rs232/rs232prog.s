; Terminal programs of our own for the RS-232 tests, run from RAM at $1000
; with I/O at $D000 and RAM everywhere else (MMU CR $3E), the vectors in
; RAM. The test fills in the parameters and the bytes to send, starts one
; entry point and reads the results:
;   $1000  ACIA: send each byte and wait for its echo, received in the
;          interrupt handler (IRQ or NMI, whichever the cartridge is wired to)
;   $1003  user port: each byte sent bit by bit on PA2 at the bit time of
;          CIA2's timer A, its echo read from PB0 after the FLAG edge at the
;          bit time of timer B
; Both stop in a loop at DONE with $AA in FLAG_DONE.

P_CTRL   = $0F00        ; ACIA control register
P_CMD    = $0F01        ; ACIA command register (DTR on)
P_EXT    = $0F02        ; Turbo232 extended register
P_COUNT  = $0F03        ; bytes to send
P_BIT    = $0F04        ; user port: bit time in cycles (word)
P_BIT15  = $0F06        ; user port: 1.5 bit times (word)
RCOUNT   = $0F08        ; bytes received
NMIS     = $0F09        ; NMIs taken
IRQS     = $0F0A        ; IRQs taken
STATUS   = $0F0B        ; the ACIA status bits seen by the handler, ORed
FLAG_DONE = $0F0C
ICRACC   = $0F0D        ; CIA2's interrupt flags read so far (a read clears them)
SHIFT    = $0F0E
PASHADOW = $0F0F
SENDBUF  = $0F10        ; bytes to send
RECVBUF  = $0F80        ; bytes received

ACIA     = $DE00
CIA2     = $DD00

        .segment "CODE"
        jmp acia_main
        jmp user_main

; --- ACIA

acia_main:
        sei
        cld
        ldx #$FF
        txs
        lda #$00                ; no VIC interrupts
        sta $D01A
        lda #$FF
        sta $D019
        lda #<acia_nmi
        sta $FFFA
        lda #>acia_nmi
        sta $FFFB
        lda #<acia_irq
        sta $FFFE
        lda #>acia_irq
        sta $FFFF
        lda #$7F                ; CIA interrupts off
        sta $DC0D
        sta $DD0D
        lda $DC0D
        lda $DD0D
        lda #0
        sta RCOUNT
        sta NMIS
        sta IRQS
        sta STATUS
        sta FLAG_DONE
        sta ACIA+1              ; programmed reset
        sta ACIA+3              ; control 0: the extended register takes a write
        lda P_EXT
        sta ACIA+7              ; (on a plain ACIA or a Swiftlink: the control register)
        lda P_CTRL
        sta ACIA+3
        lda P_CMD
        sta ACIA+2              ; DTR on: the device opens
        cli
        ldy #0
@next:  lda SENDBUF,y
        sta ACIA
        iny
@wait:  cpy RCOUNT              ; until the echo came
        bne @wait
        cpy P_COUNT
        bne @next
        lda #0
        sta ACIA+2              ; DTR off: the device closes
        jmp done

acia_nmi:
        inc NMIS
        jmp acia_int
acia_irq:
        inc IRQS
acia_int:
        pha
        txa
        pha
        lda ACIA+1              ; status: releases the interrupt line
        tax
        ora STATUS
        sta STATUS
        txa
        and #$08                ; receive data register full
        beq @out
        lda ACIA
        ldx RCOUNT
        sta RECVBUF,x
        inc RCOUNT
@out:   pla
        tax
        pla
        rti

; --- user port

user_main:
        sei
        cld
        ldx #$FF
        txs
        lda #$00                ; no VIC interrupts
        sta $D01A
        lda #$FF
        sta $D019
        lda #$7F
        sta $DC0D
        sta CIA2+$0D
        lda #0
        sta RCOUNT
        sta FLAG_DONE
        sta ICRACC
        lda #$07                ; VIC bank 0, transmit line idle (1)
        sta PASHADOW
        sta CIA2
        lda #$3F
        sta CIA2+2
        lda #$06                ; PB1 RTS and PB2 DTR out, PB0 in
        sta CIA2+3
        sta CIA2+1
        lda #$02                ; DTR falls: the line opens
        sta CIA2+1
        lda P_BIT               ; timer A runs on at the bit time
        sta CIA2+4
        lda P_BIT+1
        sta CIA2+5
        lda #$11
        sta CIA2+$0E
        lda CIA2+$0D
        ldy #0
@next:  lda SENDBUF,y
        jsr send_byte
        jsr recv_byte
        ldx RCOUNT
        sta RECVBUF,x
        inc RCOUNT
        iny
        cpy P_COUNT
        bne @next
        lda #0
        sta CIA2+$0E
        jmp done

; CIA2's flags, kept: a read of the register clears all of them.
get_icr:
        lda CIA2+$0D
        ora ICRACC
        sta ICRACC
        rts

; Waits for an underflow of timer A (bit 0) and takes it.
tick_a:
        jsr get_icr
        and #$01
        beq tick_a
        lda ICRACC
        and #$FE
        sta ICRACC
        rts

tick_b:
        jsr get_icr
        and #$02
        beq tick_b
        lda ICRACC
        and #$FD
        sta ICRACC
        rts

; Start bit, 8 data bits from bit 0 up, each one tick long, then the stop
; bit, which the line holds until the next start bit.
send_byte:
        sta SHIFT
        jsr get_icr             ; an underflow from long ago does not count:
        and #$FE                ; the start bit begins at a fresh one
        sta ICRACC
        jsr tick_a
        lda PASHADOW
        and #$FB
        sta PASHADOW
        sta CIA2
        ldx #8
@bit:   jsr tick_a
        lda PASHADOW
        and #$FB
        lsr SHIFT
        bcc @zero
        ora #$04
@zero:  sta PASHADOW
        sta CIA2
        dex
        bne @bit
        jsr tick_a
        lda PASHADOW
        ora #$04
        sta PASHADOW
        sta CIA2
        rts                     ; the echo's FLAG edge cannot come before the stop bit

; FLAG marks the start bit; the bits are read 1.5, 2.5, ... bit times later.
recv_byte:
        jsr get_icr
        and #$10
        beq recv_byte
        lda ICRACC
        and #$EF
        sta ICRACC
        lda P_BIT15
        sta CIA2+6
        lda P_BIT15+1
        sta CIA2+7
        lda #$11                ; timer B continuous, loaded now
        sta CIA2+$0F
        lda P_BIT               ; from its first underflow on: one bit time
        sta CIA2+6
        lda P_BIT+1
        sta CIA2+7
        ldx #8
@bit:   jsr tick_b
        lda CIA2+1
        lsr a
        ror SHIFT
        dex
        bne @bit
        lda #0
        sta CIA2+$0F
        lda SHIFT
        rts

done:   lda #$AA
        sta FLAG_DONE
@loop:  jmp @loop
