/*
 * RS-232 on the user port, at the level of its lines: the program drives
 * the transmit line (CIA2 PA2) bit by bit and reads the receive line (PB0,
 * also on FLAG) and the modem lines on port B. Frames are assembled from the
 * transmit line's samples, each byte goes to an RS-232 device (rs232drv),
 * and received bytes are played back on the receive line bit by bit with a
 * FLAG edge at each start bit, then put into CIA2's serial register. Bytes
 * CIA1 shifts out of its serial register join the same frame assembler.
 * One alarm on the main clock ("RSUser"). Bit-level sending works up to
 * 2400 baud.
 */
#pragma once

#include <cstdint>

// Non-zero while "RsUserEnable" is on.
extern int rsuser_enabled;

// Keeps the functions that raise CIA2's FLAG and put a received byte into
// its serial data register.
void rsuser_init(long cycles_per_second, void (*set_flag)(void), void (*set_sdr)(uint8_t value));
// CIA2 port B output (handshake bits 1 and 2); a falling DTR opens the line.
void rsuser_write_ctrl(uint8_t value);
// The transmit bit: CIA2 port A bit 2 as value AND 4.
void rsuser_write_txd(uint8_t bit);
// The input bits of CIA2 port B.
uint8_t rsuser_read_ctrl(void);
// A byte CIA1 shifted out of its serial port.
void rsuser_send_sdr_byte(uint8_t value);

int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
void rsuser_reset(void);
// Closes the device and lets go of the alarm, which goes with the main
// alarm context.
void rsuser_shutdown(void);

// The state of the lines and of the frame assembler, for the monitor and
// the tests.
struct RsUserLines {
    uint8_t dtr;        // 4 or 0
    uint8_t rts;        // 2 or 0
    uint8_t txd;        // the transmit line's level as last written (4 or 0)
    int fd;             // the open RS-232 device, -1 for none
    uint32_t tx_bits;   // the sampled bits, newest in bit 0
    int tx_count;       // bits not yet taken into a frame
    int char_time;      // cycles
    int bit_time;       // cycles
};
void rsuser_lines(RsUserLines *lines);
