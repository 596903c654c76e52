; The raster compare against writes of $D012, run by the test KERNAL from
; $2000 with the system ROMs, I/O and RAM bank 0 (CR $00), I set.
; The screen is off (no bad lines), no sprites. Results from $3000:
;   $3000  $D019 after a write of 120 in line 120, the enable on
;   $3001  $D019 after acknowledging and writing 121, then 120 again
;   $3002  $D012 after that (still 120: all of it in one line)
;   $3003  $D019 after a write of 130 in line 130, the enable off
;   $3004  $D019 as the interrupt handler read it
;   $3005  interrupts taken
;   $3006  $D019 in line 140, matched at its start, the enable on
;   $3007  $D019 after acknowledging and writing 141, then 140 again
;   $3008  $D012 after that (140)
;   $3009  $D019 in line 150 after 150 was written there (the next line
;          that matches fires as always)

VIC_D011 = $D011
VIC_D012 = $D012
VIC_D015 = $D015
VIC_D019 = $D019
VIC_D01A = $D01A
MMU_CR   = $FF00
RES      = $3000

        .segment "CODE"
start:  sei
        lda #$3e                ; RAM bank 0 everywhere, I/O: our own vectors
        sta MMU_CR
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        lda #$0b                ; screen off, compare bit 8 clear
        sta VIC_D011
        lda #$00
        sta VIC_D015
        sta VIC_D01A
        sta RES + 5
        lda #200
        sta VIC_D012
        lda #$0f
        sta VIC_D019

        ; at most once per line, matched by a write
        lda #$01
        sta VIC_D01A
        ldx #120
        jsr wait_line
        lda #120
        sta VIC_D012
        lda VIC_D019
        sta RES + 0
        lda #$01
        sta VIC_D019
        lda #121
        sta VIC_D012
        lda #120
        sta VIC_D012
        lda VIC_D019
        sta RES + 1
        lda VIC_D012
        sta RES + 2
        lda #$0f
        sta VIC_D019

        ; matched by a write with the enable off: latched, then enabled
        lda #$00
        sta VIC_D01A
        ldx #130
        jsr wait_line
        lda #130
        sta VIC_D012
        lda VIC_D019
        sta RES + 3
        cli
        lda #$01
        sta VIC_D01A            ; the handler runs here
        nop
        nop
        sei

        ; at most once per line, matched at the line start
        lda #140
        sta VIC_D012
        lda #$0f
        sta VIC_D019
        ldx #140
        jsr wait_line
        lda VIC_D019
        sta RES + 6
        lda #$01
        sta VIC_D019
        lda #141
        sta VIC_D012
        lda #140
        sta VIC_D012
        lda VIC_D019
        sta RES + 7
        lda VIC_D012
        sta RES + 8
        lda #$0f
        sta VIC_D019

        ; another line matched by a write: fires
        ldx #150
        jsr wait_line
        lda #150
        sta VIC_D012
        lda VIC_D019
        sta RES + 9
        lda #$0f
        sta VIC_D019
done:   jmp done

; Returns early in line X (bit 8 of the line clear).
wait_line:
@wait:  cpx VIC_D012
        bne @wait
        rts

irq:    pha
        inc RES + 5
        lda VIC_D019
        sta RES + 4
        lda #$0f
        sta VIC_D019
        pla
        rti
