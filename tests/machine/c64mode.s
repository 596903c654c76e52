; C64 mode entered from C128 mode as the KERNAL's GO64 does, then one of
; three runs, chosen by the byte at `mode` (the test sets it):
;   0  an idle loop with the port at $2F/$37, as at READY
;   1  the same loop copied to $A000 and run there with BASIC banked out
;      ($01 = $36)
;   2  the serial bus job that the test put at `script`, sent on the lines
;      as the KERNAL's LISTEN, SECOND, CIOUT (one byte held back, the last
;      one with EOI) and UNLISTEN send it; then the idle loop
; The loop counts in `ticks`, goes through the stack and logs what it reads
; of $00, $01, $A010 and $E010 into a ring at $0800 (four bytes per round).
;
; A script is a list of steps, each a code and most with a byte:
;   $01 n  LISTEN unit n      $02 s  SECOND s       $03 b  CIOUT b
;   $04    UNLISTEN           $05    count `ticks` up to 200 first
;   $00    end
; A device that does not answer ends the job with a BRK.

PORTDIR = $00
PORT    = $01
MCR     = $D505
PA      = $DD00
DDRA    = $DD02

; the KERNAL's serial work cells
c3po    = $94           ; a byte is held back
bsour   = $95           ; the byte to send
r2d2    = $A3           ; send with EOI
count   = $A5

ticks   = $FB           ; and $FC
sp_lo   = $FD           ; the script position
ring    = $0800
script  = $0A00
LOOP_RAM = $A000

        .segment "CODE"
start:  jmp main
mode:   .byte 0

main:   sei
        lda #$2F
        sta PORTDIR
        lda #$37
        sta PORT
        lda #$F1                ; C64 mode, the 8502
        sta MCR
        ; C64 mode: this code goes on from the same RAM
        ldx #$FF
        txs
        lda #$3F
        sta DDRA
        lda #$07                ; VIC bank 0, ATN, CLK and DATA released
        sta PA
        lda #0
        sta c3po
        sta r2d2
        sta ticks
        sta ticks + 1
        lda mode
        cmp #1
        beq banked
        cmp #2
        bne idle
        jsr print_job
idle:   ldy #0
        jmp loop

; the loop under BASIC: copied into the RAM below it first
banked: ldx #loop_end - loop - 1
@copy:  lda loop,x
        sta LOOP_RAM,x
        dex
        bpl @copy
        lda #$36
        sta PORT
        ldy #0
        jmp LOOP_RAM

; position independent: it runs here and at LOOP_RAM
loop:   inc ticks
        bne @log
        inc ticks + 1
@log:   pha                     ; through the stack page
        pla
        lda PORTDIR
        sta ring,y
        lda PORT
        sta ring + 1,y
        lda $A010
        sta ring + 2,y
        lda $E010
        sta ring + 3,y
        iny
        iny
        iny
        iny
        clc
        bcc loop
loop_end:

; --- the bus job
print_job:
        lda #<script
        sta sp_lo
        lda #>script
        sta sp_lo + 1
@step:  ldy #0
        lda (sp_lo),y
        beq @end
        pha
        iny
        lda (sp_lo),y           ; the step's byte, if it has one
        tax
        pla
        cmp #$04
        bcs @single
        pha
        lda #2
        jsr advance
        pla
        cmp #$01
        bne @second
        txa
        jsr listen
        jmp @step
@second:
        cmp #$02
        bne @ciout
        txa
        jsr second
        jmp @step
@ciout: txa
        jsr ciout
        jmp @step
@single:
        pha
        lda #1
        jsr advance
        pla
        cmp #$04
        bne @pause
        jsr unlisten
        jmp @step
@pause: inc ticks
        lda ticks
        cmp #200
        bne @pause
        jmp @step
@end:   rts

advance:
        clc
        adc sp_lo
        sta sp_lo
        bcc @done
        inc sp_lo + 1
@done:  rts

listen: ora #$20
list1:  pha
        bit c3po
        bpl @list2
        sec                     ; the byte held back goes with EOI
        ror r2d2
        jsr isour
        lsr c3po
        lsr r2d2
@list2: pla
        sta bsour
        jsr datahi
        cmp #$3F
        bne @list5
        jsr clkhi
@list5: lda PA                  ; ATN
        ora #$08
        sta PA
isoura: jsr clklo
        jsr datahi
        jsr w1ms
isour:  jsr datahi
        jsr debpia
        bcs nodev               ; nobody holds DATA
        jsr clkhi               ; ready to send
        bit r2d2
        bpl @noeoi
@isr02: jsr debpia              ; the listener's EOI pulse
        bcc @isr02
@isr03: jsr debpia
        bcs @isr03
@noeoi: jsr debpia              ; listener ready for data
        bcc @noeoi
        jsr clklo
        lda #8
        sta count
@isr01: lda PA
        cmp PA
        bne @isr01
        asl a
        bcc frmerr              ; DATA must be released
        ror bsour
        bcs @isrhi
        jsr datalo
        bne @isrclk
@isrhi: jsr datahi
@isrclk:
        jsr clkhi
        nop
        nop
        nop
        nop
        lda PA
        and #$DF                ; DATA released and CLK pulled in one store
        ora #$10
        sta PA
        dec count
        bne @isr01
@isr04: jsr debpia              ; the listener takes the byte
        bcs @isr04
        rts
nodev:
frmerr: brk

second: sta bsour
        jsr isoura
scatn:  lda PA                  ; ATN released
        and #$F7
        sta PA
        rts

ciout:  bit c3po
        bmi @send
        sec
        ror c3po
        bne @keep
@send:  pha
        jsr isour
        pla
@keep:  sta bsour
        clc
        rts

unlisten:
        lda #$3F
        jsr list1
        jsr scatn
        txa
        ldx #10
@wait:  dex
        bne @wait
        tax
        jsr clkhi
        jmp datahi

clkhi:  lda PA
        and #$EF
        sta PA
        rts
clklo:  lda PA
        ora #$10
        sta PA
        rts
datahi: lda PA
        and #$DF
        sta PA
        rts
datalo: lda PA
        ora #$20
        sta PA
        rts
debpia: lda PA
        cmp PA
        bne debpia
        asl a                   ; carry: DATA
        rts
w1ms:   txa
        ldx #$B8
@w:     dex
        bne @w
        tax
        rts
